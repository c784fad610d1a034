#pragma once
// The about box's pictures for a few days of the year, drawn at build time.

namespace common::dialog::wx {

inline constexpr int kDatePictureWidth = 150;
inline constexpr int kDatePictureHeight = 73;

// Red, green, blue and alpha bytes, rows from the top; null on a day without a picture.
// month 1 to 12.
const unsigned char* datePicturePixels(int month, int day);

} // namespace common::dialog::wx
