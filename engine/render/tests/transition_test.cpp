#include "engine/render/description.h"
#include "engine/render/effects.h"
#include "engine/render/effects/coverage_blend.h"
#include "engine/render/tests/picture_helpers.h"

#include <tinyxml.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "cmake/test_main/test_paths.h"

namespace kestrel::render {
namespace {

using namespace test;

const char* const kFirstSet[] = {"cut",  "crossfade", "fadeblack", "wipe",   "push",    "dissolve", "slide",
                                 "iris", "zoom",      "clock",     "blinds", "checker", "turn"};

struct Pair
{
    media::CBgraFrame a;
    media::CBgraFrame b;
};

const Pair& pictures()
{
    static const Pair pair = [] {
        testgen::PictureSpec spec;
        spec.width = 160;
        spec.height = 90;
        spec.rgb = 0x3366CC;
        Pair p{testgen::makePicture(spec), {}};
        spec.rgb = 0xCC8833;
        p.b = media::orientFrame(testgen::makePicture(spec), 3); // turned, so A and B differ everywhere
        return p;
    }();
    return pair;
}

media::CBgraFrame run(const std::string& id, const CParams& params, double p)
{
    PrepareContext context;
    context.width = 160;
    context.height = 90;
    const auto effect = CEffectRegistry::instance().find(id);
    EXPECT_TRUE(effect);
    EXPECT_EQ(effect->role(params), ERole::Transition);
    const auto instance = effect->prepare(params, context);
    media::CBgraFrame out = media::CBgraFrame::allocate(160, 90);
    const Pair& pair = pictures();
    instance->transition(out, pair.a, pair.b, p);
    return out;
}

int maxDistance(const media::CBgraFrame& x, const media::CBgraFrame& y, int fromX = 0, int toX = 160)
{
    int worst = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = fromX; i < toX; ++i)
            worst = std::max(worst, channelDistance(x.pixel(i, j), y.pixel(i, j)));
    return worst;
}

Param number(const char* name, double value, EParamType type = EParamType::Float)
{
    Param param;
    param.name = name;
    param.type = type;
    param.number = value;
    return param;
}

TEST(Transitions, RunFromAToBAndDifferInBetween)
{
    for (const char* id : kFirstSet) {
        const CParams none;
        EXPECT_LE(maxDistance(run(id, none, 0.0), pictures().a), 1) << id;
        EXPECT_LE(maxDistance(run(id, none, 1.0), pictures().b), 1) << id;
        const auto middle = run(id, none, 0.5);
        if (std::string_view(id) == "cut")
            continue;
        EXPECT_GT(maxDistance(middle, pictures().a), 16) << id;
        EXPECT_GT(maxDistance(middle, pictures().b), 16) << id;
    }
}

bool isA(const media::CBgraFrame& frame, int x, int y)
{
    return channelDistance(frame.pixel(x, y), pictures().a.pixel(x, y)) == 0;
}

bool isB(const media::CBgraFrame& frame, int x, int y)
{
    return channelDistance(frame.pixel(x, y), pictures().b.pixel(x, y)) == 0;
}

CParams paramsOf(std::initializer_list<Param> list)
{
    CParams params;
    for (const Param& param : list)
        params.set(param);
    return params;
}

Param text(const char* name, const char* value)
{
    Param param;
    param.name = name;
    param.type = EParamType::String;
    param.text = value;
    return param;
}

// The shapes at p = 0.5 (e = 0.5): B and A on either side of the edge, two pixels clear of it.
TEST(Transitions, ShapesAtHalfway)
{
    // Iris: the radius is half the distance from the centre to the farthest corner.
    {
        const auto circle = run("iris", paramsOf({number("size", 1, EParamType::Integer)}), 0.5);
        const double radius = 0.5 * std::hypot(80.0, 45.0);
        for (const double angle : {0.0, 0.3, 1.2, 2.5, 4.0}) {
            const auto at = [&](double r, bool b) {
                const int x = static_cast<int>(std::floor(80 + r * std::cos(angle)));
                const int y = static_cast<int>(std::floor(45 + r * std::sin(angle)));
                EXPECT_TRUE(b ? isB(circle, x, y) : isA(circle, x, y)) << angle << " at " << r;
            };
            at(radius - 2, true);
            at(radius + 2, false);
        }
        // Off-centre: the farthest corner from (0.25, 0.5) is a right-hand one.
        const auto left = run("iris", paramsOf({number("OffsetX", 0.25), number("size", 1, EParamType::Integer)}), 0.5);
        const double far = 0.5 * std::hypot(120.0, 45.0);
        EXPECT_TRUE(isB(left, static_cast<int>(40 + far - 2), 45));
        EXPECT_TRUE(isA(left, static_cast<int>(40 + far + 2), 45));
    }
    // Clock: a half turn from 12 o'clock covers the right half clockwise and the left half the other way.
    for (const int sign : {1, -1}) {
        const auto half = run("clock", paramsOf({number("factor_clockwise", sign, EParamType::Integer)}), 0.5);
        for (int y = 5; y < 90; y += 10)
            for (const int x : {10, 77, 83, 150}) {
                const bool right = x > 80;
                EXPECT_TRUE((right == (sign > 0)) ? isB(half, x, y) : isA(half, x, y)) << sign << ": " << x << "," << y;
            }
        // At a quarter only the quadrant after 12 o'clock is B.
        const auto quarter = run("clock", paramsOf({number("factor_clockwise", sign, EParamType::Integer)}), 0.25);
        EXPECT_TRUE(isB(quarter, sign > 0 ? 120 : 40, 20));
        EXPECT_TRUE(isA(quarter, sign > 0 ? 40 : 120, 20));
        EXPECT_TRUE(isA(quarter, sign > 0 ? 120 : 40, 70));
    }
    // Blinds: n bands, each half B; across the bands, B and A alternate 2n times.
    struct BlindsCase
    {
        const char* orientation;
        int count;
    };
    for (const BlindsCase c : {BlindsCase{"h", 5}, BlindsCase{"v", 8}, BlindsCase{"h", 3}}) {
        const bool vertical = std::string_view(c.orientation) == "v";
        const auto frame = run(
            "blinds",
            paramsOf({text("orientation", c.orientation), number("countofitems", c.count, EParamType::Integer)}), 0.5);
        const int length = vertical ? 160 : 90;
        const double band = length / static_cast<double>(c.count);
        for (int k = 0; k < c.count; ++k) {
            const int first = static_cast<int>(std::ceil(k * band)) + 1;       // the band's start is B
            const int last = static_cast<int>(std::floor((k + 1) * band)) - 2; // its end is A
            EXPECT_TRUE(vertical ? isB(frame, first, 30) : isB(frame, 30, first)) << c.orientation << k;
            EXPECT_TRUE(vertical ? isA(frame, last, 30) : isA(frame, 30, last)) << c.orientation << k;
        }
    }
    // Checker: n x n cells, in diagonal order; at the half with n = 4, cells with i + j < 3 are done, > 3 untouched.
    {
        const auto frame = run("checker", paramsOf({number("countofitems", 4, EParamType::Integer)}), 0.5);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const int x = i * 40 + 20;
                const int y = j * 90 / 4 + 11;
                if (i + j < 3)
                    EXPECT_TRUE(isB(frame, x, y)) << i << "," << j;
                else if (i + j > 3)
                    EXPECT_TRUE(isA(frame, x, y)) << i << "," << j;
                else {
                    EXPECT_TRUE(isB(frame, i * 40 + 5, y)) << "the cell on the diagonal is half wiped";
                    EXPECT_TRUE(isA(frame, i * 40 + 35, y));
                }
            }
    }
    // Turn: halfway, the picture is edge-on and only the black behind shows; before, black frames the squeezed A.
    for (const int horizontal : {1, 0}) {
        const CParams params = paramsOf({number("factor_horizontal", horizontal, EParamType::Integer)});
        const auto edgeOn = run("turn", params, 0.5);
        for (int y = 0; y < 90; y += 7)
            for (int x = 0; x < 160; x += 9)
                EXPECT_EQ(edgeOn.pixel(x, y), 0xFF000000u);
        const auto early = run("turn", params, 0.3);
        EXPECT_EQ(early.pixel(horizontal ? 2 : 80, horizontal ? 45 : 2), 0xFF000000u);
        EXPECT_NE(early.pixel(80, 45), 0xFF000000u);
    }
    // Either way round, B ends upright: just before the end it is B, not its mirror image.
    for (const int sign : {1, -1}) {
        const auto late = run("turn", paramsOf({number("factor_clockwise", sign, EParamType::Integer)}), 0.99);
        EXPECT_LE(maxDistance(late, pictures().b, 20, 140), 8) << sign;
    }
}

// Dissolve: the same frame every time, grains of `size` pixels, and a share of B that follows p.
TEST(Transitions, DissolveIsReproducibleInGrains)
{
    for (const int grain : {1, 4}) {
        const CParams params = paramsOf({number("size", grain, EParamType::Integer)});
        const auto first = run("dissolve", params, 0.4);
        EXPECT_TRUE(sameBytes(first, run("dissolve", params, 0.4)));
        int shown = 0;
        for (int y = 0; y < 88; ++y)
            for (int x = 0; x < 160; ++x) {
                shown += isB(first, x, y);
                const int cx = x / grain * grain;
                const int cy = y / grain * grain;
                const bool clear = isA(first, x, y) != isB(first, x, y) && isA(first, cx, cy) != isB(first, cx, cy);
                if (clear) {
                    EXPECT_EQ(isB(first, x, y), isB(first, cx, cy)) << "one grain, one picture";
                }
            }
        EXPECT_NEAR(shown / (88.0 * 160), 0.4, 0.05) << grain;
    }
}

TEST(Transitions, WipeCoversExactlyHalfAtHalfway)
{
    CParams params;
    params.set(number("factorX", 1));
    params.set(number("factorY", 0));
    params.set(number("softness", 0.04));
    const auto half = run("wipe", params, 0.5);
    const int band = static_cast<int>(std::ceil(0.04 * 90 / 2)) + 1; // half the soft band, rounded out
    EXPECT_EQ(maxDistance(half, pictures().b, 0, 80 - band), 0) << "B travels right: the left half is B";
    EXPECT_EQ(maxDistance(half, pictures().a, 80 + band, 160), 0);
    // The other way round.
    params.set(number("factorX", -1));
    const auto back = run("wipe", params, 0.5);
    EXPECT_EQ(maxDistance(back, pictures().a, 0, 80 - band), 0);
    EXPECT_EQ(maxDistance(back, pictures().b, 80 + band, 160), 0);
}

TEST(Transitions, ForwardZeroRunsBackwardsInTime)
{
    for (const char* id : kFirstSet)
        for (double p : {0.2, 0.5, 0.7}) {
            CParams backwards;
            backwards.set(number("forward", 0, EParamType::Integer));
            backwards.set(number("factorY", 1));
            CParams forwards = backwards;
            forwards.set(number("forward", 1, EParamType::Integer));
            PrepareContext context;
            context.width = 160;
            context.height = 90;
            const auto effect = CEffectRegistry::instance().find(id);
            media::CBgraFrame mirrored = media::CBgraFrame::allocate(160, 90);
            media::CBgraFrame reference = media::CBgraFrame::allocate(160, 90);
            effect->prepare(backwards, context)->transition(mirrored, pictures().a, pictures().b, p);
            effect->prepare(forwards, context)->transition(reference, pictures().b, pictures().a, 1.0 - p);
            EXPECT_TRUE(sameBytes(mirrored, reference)) << id << " at " << p;
        }
}

// A transition that says it blends in place gives the same bytes written over A as into a frame of its own, both
// ways round in time, and band by band where it can; the compositor relies on it to let the leaving picture take the
// blend, and the arriving one be drawn into it in bands.
TEST(Transitions, ThoseThatBlendInPlaceGiveTheSameBytesOverA)
{
    int inPlace = 0, inBands = 0;
    for (const char* id : kFirstSet)
        for (const int forward : {1, 0})
            for (double p : {0.0, 0.3, 0.5, 0.8}) {
                CParams params;
                params.set(number("forward", forward, EParamType::Integer));
                PrepareContext context;
                context.width = 160;
                context.height = 90;
                const auto instance = CEffectRegistry::instance().find(id)->prepare(params, context);
                if (!instance->blendsInPlace())
                    continue;
                ++inPlace;
                media::CBgraFrame apart = media::CBgraFrame::allocate(160, 90);
                instance->transition(apart, pictures().a, pictures().b, p);
                media::CBgraFrame over = media::CBgraFrame::allocate(160, 90);
                for (int y = 0; y < 90; ++y)
                    std::memcpy(over.row(y), pictures().a.row(y), 160 * 4);
                instance->transition(over, over, pictures().b, p);
                EXPECT_TRUE(sameBytes(over, apart)) << id << " forward " << forward << " at " << p;
                // In two bands of rows, where the transition can.
                for (int y = 0; y < 90; ++y)
                    std::memcpy(over.row(y), pictures().a.row(y), 160 * 4);
                bool rows = true;
                for (const auto& [from, to] : {std::pair{0, 37}, std::pair{37, 90}})
                    rows =
                        instance->transitionRows(over.row(from), over.stride(), over.row(from), over.stride(),
                                                 pictures().b.row(from), pictures().b.stride(), 160, 90, from, to, p) &&
                        rows;
                if (!rows)
                    continue;
                ++inBands;
                EXPECT_TRUE(sameBytes(over, apart)) << id << " in bands, forward " << forward << " at " << p;
            }
    EXPECT_GE(inPlace, 3 * 2 * 4) << "crossfade, fadeblack and wipe at least";
    EXPECT_GE(inBands, 2 * 2 * 4) << "crossfade and fadeblack at least";
}

// The shipped transitions: every descriptor names a source file the engine resolves, and the parameters the
// program writes from the descriptor's defaults win over the source file's own.
TEST(Transitions, ShippedDescriptorsResolveAndDescriptionDefaultsWin)
{
    const std::string animations = lumetta::test::path("LUMETTA_DATA") + "/animations";
    EffectBases bases;
    bases.animationBase = "file://" + animations + "/";
    int found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(animations)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("transition") || entry.path().extension() != ".xml")
            continue;
        TiXmlDocument descriptor;
        ASSERT_TRUE(descriptor.LoadFile(entry.path().string().c_str())) << name;
        const TiXmlElement* root = descriptor.RootElement();
        ASSERT_STREQ(root->Value(), "transitionfile");
        const TiXmlElement* sequence = root->FirstChildElement("sequence");
        ASSERT_TRUE(sequence && sequence->Attribute("src")) << name;
        // The writer names the source relative to the animations folder, with a backslash.
        const std::string folder = entry.path().parent_path().filename().string();
        const std::string src = folder + "\\" + sequence->Attribute("src");
        auto description = parseDescription(show(filterTrack(0, 1, 0, src)));
        resolveEffects(*description, bases);
        EXPECT_TRUE(description->video->tracks[0].item->effect) << src;
        ++found;
    }
    EXPECT_EQ(found, 16);

    // "move" 1 gives factorX 0, factorY -1 (B travels up) over the source file's 1, 0.
    auto description = parseDescription(show(filterTrack(
        0, 1, 0, "wipe\\wipe.kseq",
        "<float name=\"factorX\" value=\"0\"/><float name=\"factorY\" value=\"-1\"/><integer name=\"forward\" "
        "value=\"1\"/>")));
    resolveEffects(*description, bases);
    const Item& wipe = *description->video->tracks[0].item;
    EXPECT_EQ(wipe.effectiveParams.number("factorX", 9), 0);
    EXPECT_EQ(wipe.effectiveParams.number("factorY", 9), -1);
    EXPECT_EQ(wipe.effectiveParams.number("softness", 9), 0.04) << "the source file's own default stays";
    PrepareContext context;
    context.width = 160;
    context.height = 90;
    media::CBgraFrame up = media::CBgraFrame::allocate(160, 90);
    wipe.effect->prepare(wipe.effectiveParams, context)->transition(up, pictures().a, pictures().b, 0.5);
    EXPECT_EQ(channelDistance(up.pixel(80, 85), pictures().b.pixel(80, 85)), 0) << "B comes from the bottom";
    EXPECT_EQ(channelDistance(up.pixel(80, 5), pictures().a.pixel(80, 5)), 0);
}

// For each shipped source file, a parameter the writer takes from the descriptor wins over the file's default,
// reaches the pixels, and leaves the file's other defaults in place.
TEST(Transitions, DescriptorDefaultsWinOverEverySourceFile)
{
    struct Case
    {
        const char* src;
        const char* written; // parameters as the writer puts them on the item
        const char* name;
        double value;
        const char* kept; // a default of the source file that stays
    };
    const Case cases[] = {
        {"dissolve\\dissolve.kseq", "<integer name=\"size\" value=\"3\"/>", "size", 3, nullptr},
        {"slide\\slide.kseq", "<float name=\"factorX\" value=\"-1\"/>", "factorX", -1, "forward"},
        {"iris\\iris.kseq", "<float name=\"OffsetX\" value=\"0\"/><float name=\"OffsetY\" value=\"0\"/>", "OffsetX", 0,
         "size"},
        {"zoom\\zoom.kseq", "<float name=\"OffsetX\" value=\"1\"/><float name=\"OffsetY\" value=\"1\"/>", "OffsetX", 1,
         "forward"},
        {"clock\\clock.kseq", "<integer name=\"factor_clockwise\" value=\"-1\"/>", "factor_clockwise", -1, "OffsetX"},
        {"blinds\\blinds_vertical.kseq", "<integer name=\"countofitems\" value=\"3\"/>", "countofitems", 3, "forward"},
        {"checker\\checker.kseq", "<integer name=\"countofitems\" value=\"3\"/>", "countofitems", 3, nullptr},
        {"turn\\turn.kseq", "<integer name=\"factor_horizontal\" value=\"0\"/>", "factor_horizontal", 0,
         "factor_clockwise"},
    };
    EffectBases bases;
    bases.animationBase = "file://" + lumetta::test::path("LUMETTA_DATA") + "/animations/";
    PrepareContext context;
    context.width = 160;
    context.height = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        auto written = parseDescription(show(filterTrack(0, 1, 0, c.src, c.written)));
        auto plain = parseDescription(show(filterTrack(0, 1, 0, c.src)));
        resolveEffects(*written, bases);
        resolveEffects(*plain, bases);
        const Item& item = *written->video->tracks[0].item;
        const Item& source = *plain->video->tracks[0].item;
        EXPECT_EQ(item.effectiveParams.number(c.name, 99), c.value);
        EXPECT_NE(source.effectiveParams.number(c.name, 99), c.value) << "the file's own default differs";
        if (c.kept) {
            EXPECT_EQ(item.effectiveParams.number(c.kept, 99), source.effectiveParams.number(c.kept, 98));
        }
        media::CBgraFrame withWritten = media::CBgraFrame::allocate(160, 90);
        media::CBgraFrame withFile = media::CBgraFrame::allocate(160, 90);
        item.effect->prepare(item.effectiveParams, context)->transition(withWritten, pictures().a, pictures().b, 0.3);
        source.effect->prepare(source.effectiveParams, context)->transition(withFile, pictures().a, pictures().b, 0.3);
        EXPECT_FALSE(sameBytes(withWritten, withFile));
    }
}

// A moving edge blends whole runs and works out weights only near it; the bytes are those of blending each
// pixel by its own weight, wherever the edge is: rising, falling, flat, a single step, at either end.
TEST(Transitions, SpanBlendGivesTheBytesOfPixelBlends)
{
    std::mt19937 rng(4);
    std::vector<uint8_t> a(64 * 4), b(64 * 4);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<uint8_t>(rng());
        b[i] = static_cast<uint8_t>(rng());
    }
    const struct
    {
        double at, slope; // weight 256 (x - at) x slope, clamped
    } edges[] = {{10, 0.1}, {30, -0.05}, {-5, 1}, {70, -1}, {20, 0}, {0, 100}, {63.5, 100}, {32, -0.004}};
    for (const auto& e : edges)
        for (const auto& [from, to] : {std::pair{0, 64}, std::pair{5, 6}, std::pair{7, 40}, std::pair{9, 9}}) {
            const auto weightAt = [&](int x) { return media::kernels::weight256((x - e.at) * e.slope); };
            std::vector<uint8_t> spans(a.size(), 7), pixels(a.size(), 7);
            blendMonotoneSpan(spans.data(), a.data(), b.data(), from, to, weightAt);
            for (int x = from; x < to; ++x)
                media::kernels::lerp(pixels.data() + x * 4, a.data() + x * 4, b.data() + x * 4, 4, weightAt(x));
            EXPECT_EQ(spans, pixels) << "edge at " << e.at << " slope " << e.slope << ", pixels " << from << ".." << to;
        }
}

} // namespace
} // namespace kestrel::render
