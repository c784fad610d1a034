/*
 * Provides predictable effects and ready-made descriptions for render tests. Source files written
 * to a temporary folder name the effects, the string builders produce description XML that refers
 * to those files, and parsing followed by resolving links the two before a renderer is made. The
 * effects are registered once per process, and asking for the folder registers them first, so a
 * caller that goes through the folder needs no setup of its own.
 */
#include "engine/render/tests/test_effects.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace kestrel::render::test {
namespace {

// "#C86432" gives 0x00C86432, with the alpha byte left at 0 for the caller to fill. Text of
// another length or without the '#' gives black; seven characters starting with '#' but without
// hex digits after it make stoul throw.
uint32_t parseColour(const std::string& text)
{
    return text.size() == 7 && text[0] == '#' ? static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16)) : 0;
}

// Fills the frame with one finished pixel value. It serves both the solid and the overlay, so
// opacity is passed in, and an overlay's colour must already be premultiplied.
class CSolid final : public IEffectInstance
{
public:
    CSolid(uint32_t bgra, bool opaque) : m_bgra(bgra), m_opaque(opaque) {}
    void render(media::CBgraFrame& dst, const ItemTime&) const override { dst.fill(m_bgra); }
    bool isStatic() const override { return true; }
    bool isOpaque() const override { return m_opaque; }

private:
    uint32_t m_bgra;
    bool m_opaque;
};

class CRamp final : public IEffectInstance
{
public:
    void render(media::CBgraFrame& dst, const ItemTime& time) const override
    {
        // A tau of 2.5 gives red 25; at 25.6 the value reaches 256 and wraps to 0.
        const auto red = static_cast<uint32_t>(std::lround(time.tau * 10.0)) % 256;
        dst.fill(0xFF000000u | red << 16);
    }
    bool isOpaque() const override { return true; }
};

class CCrossfade final : public IEffectInstance
{
public:
    void transition(media::CBgraFrame& dst, const media::CBgraFrame& a, const media::CBgraFrame& b,
                    double p) const override
    {
        // The weight runs from 0 to 256, so p = 0 returns A's bytes exactly and p = 1 returns B's.
        // At p = 0.5, bytes 10 and 21 give (1280 + 2688 + 128) >> 8 = 16; the 128 rounds to
        // nearest. Alpha is blended like the colours.
        const int weight = static_cast<int>(std::lround(p * 256));
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width() * 4; ++x)
                dst.row(y)[x] = static_cast<uint8_t>((a.row(y)[x] * (256 - weight) + b.row(y)[x] * weight + 128) >> 8);
    }
};

// One class stands for the four test ids. The id chooses the instance in prepare(), and an id that
// matches none of the comparisons there gets the crossfade.
class CTestEffect final : public IEffect
{
public:
    CTestEffect(std::string id, ERole role) : m_id(std::move(id)), m_role(role) {}
    std::string_view id() const override { return m_id; }
    ERole role(const CParams&) const override { return m_role; }
    std::shared_ptr<IEffectInstance> prepare(const CParams& params, const PrepareContext&) const override
    {
        if (m_id == "test.solid")
            return std::make_shared<CSolid>(0xFF000000u | parseColour(params.text("color")), true);
        if (m_id == "test.overlay") {
            // Premultiplied: colour channels scaled by the coverage.
            const uint32_t rgb = parseColour(params.text("color"));
            const int alpha = params.integer("alpha", 128);
            uint32_t bgra = static_cast<uint32_t>(alpha) << 24;
            // The same shift reads a channel and writes it back to its place. With alpha 128, a
            // channel of 100 becomes (12800 + 127) / 255 = 50; the 127 rounds to nearest.
            for (int shift : {0, 8, 16})
                bgra |= static_cast<uint32_t>(((rgb >> shift & 0xFF) * alpha + 127) / 255) << shift;
            return std::make_shared<CSolid>(bgra, false);
        }
        if (m_id == "test.ramp")
            return std::make_shared<CRamp>();
        return std::make_shared<CCrossfade>();
    }

private:
    std::string m_id;
    ERole m_role;
};

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    // Existing folders are accepted and an existing file is overwritten. The temporary stream
    // closes at the end of its statement, so the file is complete on return.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace

void registerTestEffects()
{
    // Tests call this directly and sourceFolder() calls it too; the flag keeps the effects from
    // being added twice.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = CEffectRegistry::instance();
        registry.add(std::make_shared<CTestEffect>("test.solid", ERole::Source));
        registry.add(std::make_shared<CTestEffect>("test.overlay", ERole::Overlay));
        registry.add(std::make_shared<CTestEffect>("test.ramp", ERole::Source));
        registry.add(std::make_shared<CTestEffect>("test.crossfade", ERole::Transition));
    });
}

const std::filesystem::path& sourceFolder()
{
    // Written on first use and kept for the life of the process, so later calls return the same
    // path without touching the disk.
    static const std::filesystem::path folder = [] {
        registerTestEffects();
        // Per process: CTest runs the cases of this executable in parallel processes (a case, or a suite, in each).
        const auto root = std::filesystem::temp_directory_path() / ("render_sources_" + std::to_string(getpid()));
        // The file's own colour is red; solidTrack() passes a "color" on the item to replace it.
        writeFile(root / "solid/solid.kfilter", "<kestrel-filter version=\"1\" effect=\"test.solid\">"
                                                "<param name=\"color\" type=\"string\" value=\"#FF0000\"/>"
                                                "</kestrel-filter>");
        // No parameters here, so without an "alpha" on the item prepare() falls back to 128.
        writeFile(root / "overlay/overlay.kfilter", "<kestrel-filter version=\"1\" effect=\"test.overlay\"/>");
        writeFile(root / "ramp/ramp.kfilter", "<kestrel-filter version=\"1\" effect=\"test.ramp\"/>");
        writeFile(root / "xfade/xfade.kseq",
                  "<kestrel-sequence version=\"1\" kind=\"transition\" effect=\"test.crossfade\"/>");
        writeFile(root / "crossfade/crossfade.kseq",
                  "<kestrel-sequence version=\"1\" kind=\"transition\" effect=\"crossfade\"/>");
        writeFile(root / "fade/fade.kfilter", "<kestrel-filter version=\"1\" effect=\"fade\"/>");
        writeFile(root / "special/special.kfilter", "<kestrel-filter version=\"1\" effect=\"merge\"/>");
        writeFile(root / "still/still.kseq", "<kestrel-sequence version=\"1\" kind=\"picture\" effect=\"still\"/>");
        writeFile(root / "kenburns/kenburns.kseq",
                  "<kestrel-sequence version=\"1\" kind=\"kenburns\" effect=\"kenburns\"/>");
        return root;
    }();
    return folder;
}

EffectBases testBases()
{
    EffectBases bases;
    // The sequences lie in this folder beside the filters, so the .kseq files are within reach of
    // the filter base as well.
    bases.filterBase = sourceFolder().string();
    bases.animationBase = "file:///C:/";
    return bases;
}

std::shared_ptr<Description> parseResolved(const std::string& text)
{
    // Effects are attached to the items by resolveEffects(), so it has to run before the
    // description goes to a renderer.
    auto description = parseDescription(text);
    resolveEffects(*description, testBases());
    return description;
}

std::unique_ptr<CRenderer> makeRenderer(const std::string& text, int width, int height, int fps,
                                        const RenderOptions& options)
{
    RenderFormat format;
    format.width = width;
    format.height = height;
    format.rateNum = fps;
    format.rateDen = 1;
    return std::make_unique<CRenderer>(parseResolved(text), format, options);
}

std::string show(const std::string& tracks, double duration)
{
    char head[96];
    // %g keeps six significant digits: 100.125 is written in full, but 1000.125 loses its last
    // digit.
    std::snprintf(head, sizeof head, "<infile><videotracklist duration=\"%g\" id=\"\">", duration);
    return head + tracks + "</videotracklist></infile>";
}

std::string filterTrack(double start, double duration, int index, const std::string& src, const std::string& params,
                        const std::string& geometry)
{
    char head[160];
    // Geometry is pasted in as ready-made attributes of the track. The whole tag must fit in 159
    // characters, or snprintf cuts it short.
    std::snprintf(head, sizeof head, "<track duration=\"%g\" %s start=\"%g\" index=\"%d\" enabled=\"1\">", duration,
                  geometry.c_str(), start, index);
    char filter[96];
    std::snprintf(filter, sizeof filter, "<filter duration=\"%g\" src=\"", duration);
    // The parentheses make the first + work on a std::string; head + filter would try to add two
    // character arrays. The source and parameters go in unescaped, so callers pass text that is
    // already valid XML.
    return head + (filter + src) + "\">" + params + "</filter></track>";
}

std::string solidTrack(double start, double duration, int index, const char* colour, const std::string& geometry)
{
    return filterTrack(start, duration, index, "solid\\solid.kfilter",
                       std::string("<string name=\"color\" value=\"") + colour + "\"/>", geometry);
}

uint32_t pixelAt(const media::CBgraFrame& frame, int x, int y)
{
    return frame.pixel(x, y);
}

} // namespace kestrel::render::test
