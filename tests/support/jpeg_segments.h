#pragma once
// Writing EXIF into JPEG files that test fixtures produce.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The EXIF block of a JPEG that holds only an orientation tag (APP1: "Exif\0\0", a little-endian TIFF
// header and one IFD with tag 0x0112).
std::vector<std::uint8_t> exifOrientationSegment(int orientation);

// Inserts the segment after SOI and a leading JFIF APP0, where readers look for EXIF.
// Throws std::runtime_error when the file is no JPEG or cannot be written.
void insertJpegSegment(const std::string& path, const std::vector<std::uint8_t>& segment);

} // namespace testsupport
