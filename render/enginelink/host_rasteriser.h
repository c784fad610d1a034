#pragma once
// The host's painter of graphic documents for the engine: titles, subtitles, credits pages and
// disc-menu layers reach the engine as document XML, and only the program can paint them. Painting
// happens on the GUI thread; the engine's other threads hand the work over and wait a bounded time.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/include/kestrel_abi.h"

namespace med {

// A painted document: premultiplied B, G, R, A rows of width * 4 bytes.
struct CRasterPicture
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bgra;
    // Document units of the painted rows' top and height.
    double contentTop = 0;
    double contentHeight = 0;
};

// How long a thread other than the GUI thread waits for its painting.
inline constexpr int kRasterWaitMilliseconds = 10000;

// Paints on the calling thread, which must be the GUI thread. The content box (the bounding box
// without one) is stretched onto targetWidth x targetHeight; a height of 0 keeps the box's aspect.
// In extent mode 1 the rows cover every element from the top of their bounding box to its bottom,
// at the same scale. False with the reason when the document cannot be read or painted.
bool rasteriseDocument(const KestrelRasterRequest& request, CRasterPicture& out, std::string& failure);

// The engine's callback: paints directly on the GUI thread, from any other thread through the GUI
// thread's event queue, waiting at most kRasterWaitMilliseconds. Returns 1 with the picture.
std::int32_t rasteriseForEngine(void* user, const KestrelRasterRequest* request, KestrelRasterResult* out) noexcept;

} // namespace med
