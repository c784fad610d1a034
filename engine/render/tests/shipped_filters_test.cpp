/*
 * Checks the shipped fade and black-frame filters by rendering short descriptions and comparing
 * whole frames. A solid picture lies at the bottom, a filter track goes above it, and the result
 * must equal either uniform black or the picture rendered alone. The solid's source comes from the
 * test folder and the filters from the shipped one, so test effects are registered before
 * rendering. The fade's descriptor is also read directly, to tie its code to an existing source
 * file.
 */
#include "engine/render/renderer.h"
#include "engine/render/tests/picture_helpers.h"
#include "engine/render/tests/test_effects.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>

#include "cmake/test_main/test_paths.h"

namespace kestrel::render {
namespace {

using test::filterTrack;
using test::solidTrack;

const std::string kFilters = lumetta::test::path("LUMETTA_DATA") + "/filter";

// The shipped filter folder first (what the writers name), the test sources behind it.
std::unique_ptr<CRenderer> shippedRenderer(const std::string& tracks)
{
    // The frame rate stays at the format's default; the frame numbers used below fit 25 a second,
    // where a fade of 2 s ends with frame 49.
    auto description = parseDescription(test::show(tracks));
    EffectBases bases;
    bases.filterBase = "file://" + kFilters + "/";
    // solidTrack() names a file that sourceFolder() writes, so this second base is what lets it be
    // found.
    bases.animationBase = test::sourceFolder().string();
    resolveEffects(*description, bases);
    RenderFormat format;
    format.width = 48;
    format.height = 27;
    return std::make_unique<CRenderer>(std::move(description), format);
}

bool shippedUniform(const media::CBgraFrame& frame, uint32_t colour)
{
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.pixel(x, y) != colour)
                return false;
    return true;
}

TEST(ShippedFilters, FadeDescriptorNamesItsSourceWithCode100)
{
    TiXmlDocument descriptor;
    ASSERT_TRUE(descriptor.LoadFile((kFilters + "/fade/filter_fade.xml").c_str()));
    // The fatal checks here and below come before the pointers they guard are followed.
    const TiXmlElement* root = descriptor.RootElement();
    ASSERT_STREQ(root->Value(), "filterfile");
    ASSERT_TRUE(root->FirstChildElement("name"));
    EXPECT_STREQ(root->FirstChildElement("name")->Attribute("specialuse"), "100");
    ASSERT_TRUE(root->FirstChildElement("params"));
    EXPECT_STREQ(root->FirstChildElement("params")->Attribute("hide"), "false");
    const TiXmlElement* filter = root->FirstChildElement("filter");
    ASSERT_TRUE(filter && filter->Attribute("src"));
    EXPECT_TRUE(std::filesystem::is_regular_file(kFilters + "/fade/" + filter->Attribute("src")));
}

TEST(ShippedFilters, FadesStartAndEndBlackAndTheBlackFrameIsOpaqueBlack)
{
    test::registerTestEffects();
    const uint32_t kBlack = 0xFF000000u;
    // The low index puts the picture beneath the filter tracks, including the black frame at
    // -99999.
    const std::string picture = solidTrack(0, 4, -100000, "#C86432");
    // The solid does not change with time, so this one frame serves as the reference for every
    // frame number below.
    const auto reference = shippedRenderer(picture)->renderFrame(30);
    ASSERT_FALSE(shippedUniform(reference, kBlack));

    // The writer's opening fade passes "fadein" from the descriptor; the source's default is a fade-in too.
    for (const std::string& params : {std::string("<string name=\"fadein\" value=\"true\"/>"), std::string()}) {
        SCOPED_TRACE(params);
        const auto fadeIn = shippedRenderer(picture + filterTrack(0, 2, 10000000, "fade\\fade.kfilter", params));
        EXPECT_TRUE(shippedUniform(fadeIn->renderFrame(0), kBlack)) << "black at the fade's first frame";
        EXPECT_TRUE(test::sameBytes(fadeIn->renderFrame(49), reference)) << "the source at its last frame";
    }
    // Starts at 3 s and lasts 1 s: frame 75 is its first and frame 99 its last.
    const auto fadeOut = shippedRenderer(
        picture + filterTrack(3, 1, 10000000, "fade\\fade.kfilter", "<string name=\"fadein\" value=\"false\"/>"));
    EXPECT_TRUE(test::sameBytes(fadeOut->renderFrame(75), reference));
    EXPECT_TRUE(shippedUniform(fadeOut->renderFrame(99), kBlack));

    // The ready-made black frame hides what lies below it.
    const auto black =
        shippedRenderer(picture + filterTrack(1, 1, -99999, "blackframefilter\\filter_blackframe.filter"));
    // The black frame covers 1 s to 2 s, so frame 30 lies inside it and frame 60 after it.
    EXPECT_TRUE(shippedUniform(black->renderFrame(30), kBlack));
    EXPECT_TRUE(test::sameBytes(black->renderFrame(60), reference));
}

} // namespace
} // namespace kestrel::render
