#pragma once
// Time texts and picture operations shared by the preview panels and controls.
#include <cstdint>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

namespace kestrel::wx::preview {

// "hh:mm:ss" of the whole seconds.
wxString formatHms(double seconds);
// "mm:ss"; the minutes run on past 59.
wxString formatMs(double seconds);
// Lowers every alpha byte above limit to it (fades a picture).
void limitAlpha(unsigned char* alpha, std::int32_t count, unsigned char limit);
// The picture scaled by the larger of the two size ratios and centred, so that it covers the whole size and the
// overflow is cut off. The image form serves threads that may not touch bitmaps; the result always has alpha.
wxImage scaleToCover(const wxImage& image, const wxSize& size);
wxBitmap scaleToCover(const wxBitmap& bitmap, const wxSize& size);

// The system's millisecond tick; differences are taken unsigned, so it may wrap.
std::uint32_t tickCount();

} // namespace kestrel::wx::preview
