#include "engine/render/description.h"
#include "engine/render/effects.h"
#include "engine/render/tests/picture_helpers.h"

#include <tinyxml.h>

namespace kestrel::render {
namespace {

using namespace test;

const char* const kFirstSet[] = {"cut", "crossfade", "fadeblack", "wipe", "push"};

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

// The shipped transitions: every descriptor names a source file the engine resolves, and the parameters the
// program writes from the descriptor's defaults win over the source file's own.
TEST(Transitions, ShippedDescriptorsResolveAndDescriptionDefaultsWin)
{
    const std::string animations = std::string(LUMETTA_DATA) + "/animations";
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
    EXPECT_EQ(found, 7);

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

} // namespace
} // namespace kestrel::render
