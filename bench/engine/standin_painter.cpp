/*
 * Paints a subtitle page in memory and hands it out through a C-style callback. The callback
 * settles the page size, has the painter draw the plate and letter blocks, then copies the pixels
 * into a malloc buffer that travels with its own release function. Painting uses only local data,
 * so calls may overlap; the running totals are the one shared state, and a mutex guards them.
 */
#include "bench/engine/standin_painter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace bench {
namespace {

std::mutex g_mutex;
PainterFigures g_figures;

std::string lineOf(const std::string& xml)
{
    const size_t open = xml.find("<text>");
    // A missing opening tag passes npos on to close, so either tag missing gives an empty line and
    // the page stays transparent.
    const size_t close = open == std::string::npos ? open : xml.find("</text>", open);
    return close == std::string::npos ? std::string() : xml.substr(open + 6, close - open - 6);
}

// Blends a premultiplied colour over the page's pixel.
void put(uint8_t* p, uint32_t argb)
{
    const uint32_t a = argb >> 24;
    const uint8_t src[4] = {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                            static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(a)};
    // Colour bytes must not exceed alpha, or the sum could pass 255. The 127 rounds to nearest:
    // the grey edge (alpha 192) over the plate (alpha 128) gives 192 + (128 * 63 + 127) / 255 =
    // 224.
    for (int c = 0; c < 4; ++c)
        p[c] = static_cast<uint8_t>(src[c] + (p[c] * (255 - a) + 127) / 255);
}

} // namespace

std::vector<uint8_t> paintSubtitle(const std::string& documentXml, int width, int height)
{
    std::vector<uint8_t> page(static_cast<size_t>(width) * height * 4, 0);
    const std::string line = lineOf(documentXml);
    if (line.empty() || width < 16 || height < 16)
        return page;
    // Letters are cells of a twentieth of the height; the plate sits centred in the lower sixth.
    const int cell = std::max(2, height / 20);
    const int glyphW = cell * 6 / 10, gap = cell - glyphW;
    // Capping the text leaves a cell of margin on both sides, so the plate never outgrows the
    // page. At 1920 x 1080 a cell is 54, the cap 1812, and letters after the 33rd are dropped.
    const int textW = std::min(width - 2 * cell, static_cast<int>(line.size()) * cell);
    const int plateW = textW + 2 * cell, plateH = cell * 2;
    const int x0 = (width - plateW) / 2, y0 = height - height / 6 - plateH / 2;
    for (int y = std::max(0, y0); y < std::min(height, y0 + plateH); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x0 + plateW); ++x)
            put(&page[(static_cast<size_t>(y) * width + x) * 4], 0x80000000u); // half-transparent black
    for (size_t i = 0; i < line.size() && static_cast<int>(i + 1) * cell <= textW; ++i) {
        if (line[i] == ' ')
            continue;
        // Glyph stand-ins: a block whose height follows the letter, in white with a soft grey edge.
        const int gx = x0 + cell + static_cast<int>(i) * cell + gap / 2;
        // The byte modulo 5 picks one of five heights: with a cell of 54, 'A' (65) gives 27 and
        // 'D' (68) gives 43. Subtracting it below keeps all blocks on one baseline.
        const int gh = cell / 2 + (static_cast<unsigned char>(line[i]) % 5) * cell / 10;
        const int gy = y0 + plateH / 2 + cell / 2 - gh;
        for (int y = std::max(0, gy); y < std::min(height, gy + gh); ++y)
            for (int x = std::max(0, gx); x < std::min(width, gx + glyphW); ++x) {
                const bool edge = x == gx || x == gx + glyphW - 1 || y == gy || y == gy + gh - 1;
                put(&page[(static_cast<size_t>(y) * width + x) * 4], edge ? 0xC0C0C0C0u : 0xFFFFFFFFu);
            }
    }
    return page;
}

// The height of `<content ... height="H"/>` in document units (a width of 100), or 0.
static double contentBoxHeight(const char* documentXml)
{
    const char* content = std::strstr(documentXml, "<content");
    const char* height = content ? std::strstr(content, " height=\"") : nullptr;
    // 9 is the length of the searched text, so atof starts at the first digit and stops at the
    // closing quote.
    return height ? std::atof(height + 9) : 0.0;
}

int32_t rasterize(void*, const KestrelRasterRequest* request, KestrelRasterResult* out) noexcept
{
    if (!request || !out || !request->documentXml || request->targetWidth <= 0)
        return 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int width = request->targetWidth;
    int height = request->targetHeight > 0 ? request->targetHeight : width * 9 / 16;
    // Scrolling credits ask for the whole content: as tall as the content box, at the asked width.
    double contentHeight = 0;
    // The box height is in hundredths of the width: 150 at 1920 wide gives 2880 rows, replacing
    // the requested height.
    if (request->extentMode == 1 && (contentHeight = contentBoxHeight(request->documentXml)) > 0)
        height = std::max(1, static_cast<int>(std::lround(width * contentHeight / 100.0)));
    std::vector<uint8_t> page = paintSubtitle(request->documentXml, width, height);
    if (request->noAlpha)
        for (size_t i = 3; i < page.size(); i += 4)
            page[i] = 255;
    auto* bytes = static_cast<uint8_t*>(std::malloc(page.size()));
    if (!bytes)
        return 0;
    std::memcpy(bytes, page.data(), page.size());
    out->width = width;
    out->height = height;
    out->stride = width * 4;
    out->bgraPremultiplied = bytes;
    out->contentTop = 0.0;
    out->contentHeight = contentHeight > 0 ? contentHeight : height;
    // The buffer belongs to the receiver until this runs; free must stay paired with the malloc
    // above.
    out->freeResult = [](KestrelRasterResult* r) noexcept {
        std::free(r->bgraPremultiplied);
        r->bgraPremultiplied = nullptr;
    };
    // Taken only after painting, so the lock is held briefly; requests that returned 0 are not
    // counted.
    std::lock_guard lock(g_mutex);
    ++g_figures.documents;
    g_figures.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return 1;
}

PainterFigures painterFigures()
{
    std::lock_guard lock(g_mutex);
    return g_figures;
}

} // namespace bench
