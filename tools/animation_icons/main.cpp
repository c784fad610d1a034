// Draws the list and menu icons of the shipped transitions at build time: each transition is shown halfway
// between two small scenes, the picture sequences as a framed scene (with the pan-and-zoom view marked).
//
//   make_animation_icons <sequence file> <icon.png> <menu icon.png>
#include "engine/media/bgra_frame.h"
#include "engine/render/effects.h"
#include "engine/render/render_error.h"

#include <FreeImage.h>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

using kestrel::media::CBgraFrame;

uint32_t rgb(int r, int g, int b)
{
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

void put(CBgraFrame& frame, int x, int y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < frame.width() && y < frame.height())
        reinterpret_cast<uint32_t*>(frame.row(y))[x] = colour;
}

// A sky over a hill with a sun: the outgoing picture.
CBgraFrame sceneA(int w, int h)
{
    CBgraFrame frame = CBgraFrame::allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double hill = h * (0.7 - 0.15 * std::sin(3.0 * x / w));
            const double sun = std::hypot(x - 0.72 * w, y - 0.3 * h);
            uint32_t c = rgb(70 + 80 * y / h, 130 + 60 * y / h, 220);
            if (sun < 0.12 * std::min(w, h) + 1)
                c = rgb(255, 230, 120);
            if (y > hill)
                c = rgb(60, 150 - 40 * y / h, 70);
            put(frame, x, y, c);
        }
    return frame;
}

// A warm evening with a dark disc: the incoming picture.
CBgraFrame sceneB(int w, int h)
{
    CBgraFrame frame = CBgraFrame::allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double disc = std::hypot(x - 0.35 * w, y - 0.55 * h);
            put(frame, x, y, disc < 0.25 * std::min(w, h) ? rgb(90, 40, 60) : rgb(240, 140 - 60 * y / h, 50));
        }
    return frame;
}

void outline(CBgraFrame& frame, int x0, int y0, int x1, int y1, uint32_t colour)
{
    for (int x = x0; x <= x1; ++x) {
        put(frame, x, y0, colour);
        put(frame, x, y1, colour);
    }
    for (int y = y0; y <= y1; ++y) {
        put(frame, x0, y, colour);
        put(frame, x1, y, colour);
    }
}

CBgraFrame draw(const kestrel::render::EffectSource& source, int w, int h)
{
    using namespace kestrel::render;
    CBgraFrame out = sceneA(w, h);
    if (source.kind == "picture" || source.kind == "kenburns") {
        outline(out, 0, 0, w - 1, h - 1, rgb(255, 255, 255));
        if (source.kind == "kenburns")
            outline(out, w / 4, h / 4, w - 1 - w / 4, h - 1 - h / 4, rgb(255, 220, 0));
        return out;
    }
    const auto effect = CEffectRegistry::instance().find(source.effect);
    PrepareContext context;
    context.width = w;
    context.height = h;
    const auto instance = effect->prepare(source.defaults, context);
    // A cut is shown as the moment it happens: half of each picture.
    // Halfway a turn is edge-on and shows only black, so its icon is caught earlier.
    const double p = source.effect == "cut" ? 0.0 : source.effect == "turn" ? 0.3 : 0.5;
    instance->transition(out, sceneA(w, h), sceneB(w, h), p);
    if (source.effect == "cut") {
        const CBgraFrame b = sceneB(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = w / 2; x < w; ++x)
                put(out, x, y, b.pixel(x, y));
    }
    return out;
}

bool save(const CBgraFrame& frame, const char* path)
{
    FIBITMAP* bitmap =
        FreeImage_ConvertFromRawBits(const_cast<uint8_t*>(frame.data()), frame.width(), frame.height(), frame.stride(),
                                     32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE);
    const bool saved = bitmap && FreeImage_Save(FIF_PNG, bitmap, path, 0);
    if (bitmap)
        FreeImage_Unload(bitmap);
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <sequence file> <icon.png> <menu icon.png>\n", argv[0]);
        return 2;
    }
    try {
        const auto source = kestrel::render::readEffectSource(argv[1]);
        if (!save(draw(source, 48, 36), argv[2]) || !save(draw(source, 24, 24), argv[3])) {
            std::fprintf(stderr, "%s: cannot write the icons of %s\n", argv[0], argv[1]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
