#pragma once
// GIF animations composed into whole pictures: each frame is the canvas as a viewer shows it at that
// frame (background, the earlier frames after their disposal, then the frame itself). Works on
// pictures only, without a display.
#include <cstdint>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/stream.h>

namespace graphics::animation {

struct CGifFrames
{
    wxSize size;
    // Canvas-sized, with alpha: transparent where nothing was drawn on a GIF without background colour.
    std::vector<wxImage> frames;
    // Milliseconds as the file gives them (may be 0 or negative when the file names none).
    std::vector<std::int32_t> delays;
};

// False when the stream is not a seekable GIF that decodes completely, or when its canvas times its frames (or its
// images together) exceed the pixel budget (pixel_budget.h), or its frames kMaxAnimationFrames, which is told from
// its blocks before anything is decoded; the result is then untouched. A GIF without frames gives true and no frames.
bool ComposeGifFrames(wxInputStream& stream, CGifFrames& out);

} // namespace graphics::animation
