/*
 * Checks the menu theme files written by the build, not ones made up in the test. The fixture
 * loads the skin packages from the theme directory; one test then examines the skins' states and
 * colours, and the other loads the theme with those packages and counts its placeholders. A build
 * without menu themes skips both. The element factory for skin buttons is registered once per
 * process, ahead of any loading.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>

#include "authoring/data/theme.h"
#include "cmake/test_main/test_paths.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/skin/skin.h"
#include "graphics/document/skin/skin_button.h"

using authed::data::CTheme;
using graphics::skin::CSkin;

namespace {

// Empty in a build that writes no menu themes.
const std::string kMenuThemes = lumetta::test::path("LUMETTA_MENU_THEMES");

// SetUp runs before each test, but the registration is global. The static local runs its
// initialiser on the first call alone, so later calls add no second factory.
void registerSkinButtonsOnce()
{
    static const bool registered = [] {
        graphics::RegisterElementFactory(
            peru::P<graphics::IGraphicElementFactory>(graphics::skin::CGraphicElementSkinFactory::Create()));
        return true;
    }();
    (void)registered;
}

// The disc's highlight palette counts colours that differ from every one before by more than 19 in
// some channel, alpha included.
void addColour(std::vector<wxColour>& palette, const wxColour& colour)
{
    // A colour is dropped when one known colour is within 19 in all four channels. With red 100 in
    // the palette and the rest equal, 119 is dropped and 120 is added. Dropped colours are not
    // remembered, so the result can depend on the order in which pixels arrive.
    for (const wxColour& known : palette)
        if (std::abs(known.Alpha() - colour.Alpha()) <= 19 && std::abs(known.Red() - colour.Red()) <= 19 &&
            std::abs(known.Green() - colour.Green()) <= 19 && std::abs(known.Blue() - colour.Blue()) <= 19)
            return;
    palette.push_back(colour);
}

// Collects the colours of the state "hover_low" over its picture and text layers; other kinds of
// layer add nothing. The state must exist, which the caller asserts beforehand.
std::vector<wxColour> highlightPalette(const CSkin& skin)
{
    std::vector<wxColour> palette;
    const auto state = skin.GetState("hover_low");
    for (int i = 0; i < state->GetLayerCount(); ++i) {
        const auto layer = state->GetLayer(i);
        if (auto* picture = dynamic_cast<graphics::skin::CAnimationLayer*>(layer.get())) {
            const wxImage image = picture->GetBitmap().ConvertToImage();
            // Pixels that are masked or have an alpha below 10 are skipped as invisible. Half
            // transparent edges do count: white at alpha 255 and white at alpha 200 are two
            // colours. A picture without an alpha channel counts as opaque.
            for (int y = 0; y < image.GetHeight(); ++y)
                for (int x = 0; x < image.GetWidth(); ++x)
                    if (!image.IsTransparent(x, y, 10))
                        addColour(palette, wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
                                                    image.HasAlpha() ? image.GetAlpha(x, y) : 255));
        } else if (auto* text = dynamic_cast<graphics::skin::CTextLayer*>(layer.get())) {
            addColour(palette, text->GetColor());
            // The shadow adds its colour when it is shifted right or down from the text.
            if (text->GetShadowRelPosition().x > 0 || text->GetShadowRelPosition().y > 0)
                addColour(palette, text->GetShadowColor());
        }
    }
    return palette;
}

class ShippedMenuTheme : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the tests can rely on
        // m_packages being set.
        if (kMenuThemes.empty())
            GTEST_SKIP() << "the menu theme is not drawn in this build";
        registerSkinButtonsOnce();
        m_packages = graphics::skin::CPackages::Create();
        m_packages->LoadDirectory(wxFileName::DirName(kMenuThemes), "*.grskn");
    }

    // Loaded anew for each test. The theme test hands these packages to the theme, which finds its
    // skins in them.
    peru::P<graphics::skin::CPackages> m_packages;
};

} // namespace

// The counter of skins runs on across the packages, so the two packages hold two skins in total.
// At least one skin must have a custom layer, which is why inner is gathered over all of them.
TEST_F(ShippedMenuTheme, SkinsHaveTheHighlightStatesInAFewColours)
{
    ASSERT_EQ(m_packages->GetPackageCount(), 2);
    int skins = 0;
    bool inner = false;
    for (int p = 0; p < m_packages->GetPackageCount(); ++p)
        for (int s = 0; s < m_packages->GetPackage(p)->GetSkinCount(); ++s, ++skins) {
            const auto skin = m_packages->GetPackage(p)->GetSkin(s);
            SCOPED_TRACE(skin->GetId().utf8_string());
            for (const char* name : {"normal", "hover", "hover_low"}) {
                // Asserted and not just expected, because the lines after it and highlightPalette
                // use the state without a check.
                ASSERT_TRUE(skin->GetState(name)) << name;
                EXPECT_GT(skin->GetState(name)->GetLayerCount(), 0) << name;
                for (int l = 0; l < skin->GetState(name)->GetLayerCount(); ++l) {
                    // Text and custom layers have no bitmap, so the cast passes over them.
                    if (auto* layer = dynamic_cast<graphics::skin::CAnimationLayer*>(
                            skin->GetState(name)->GetLayer(l).get())) {
                        EXPECT_TRUE(layer->GetBitmap().IsOk()) << name;
                    }
                }
            }
            const auto palette = highlightPalette(*skin);
            EXPECT_GE(palette.size(), 1u);
            // More than three distinct colours, soft edges included, fail the test; a fully
            // invisible highlight fails the lower limit above.
            EXPECT_LE(palette.size(), 3u);
            const auto normal = skin->GetState("normal");
            for (int l = 0; l < normal->GetLayerCount(); ++l)
                inner = inner || normal->GetLayer(l)->GetKind() == graphics::skin::kLayerCustom;
        }
    EXPECT_EQ(skins, 2);
    EXPECT_TRUE(inner) << "a custom layer for the movie inside the button";
}

TEST_F(ShippedMenuTheme, MainMenusOfBothAspectsCarryThePlaceholders)
{
    const auto theme = CTheme::create();
    ASSERT_TRUE(theme->load(m_packages, wxFileName(kMenuThemes, "simplemenu.authedtheme"), false));
    // Log output is a global switch, so loading a theme must leave it on for whatever runs
    // afterwards.
    EXPECT_TRUE(wxLog::IsEnabled());
    EXPECT_EQ(theme->getName(), "simplemenu");
    ASSERT_TRUE(theme->getThumbnail());
    EXPECT_TRUE(theme->getThumbnail()->IsOk());
    for (const int aspect : {0, 1}) {
        SCOPED_TRACE(aspect);
        const auto format = theme->findFormat(aspect, 1);
        ASSERT_TRUE(format);
        const auto document = format->getDocument();
        // Both aspects are checked with the same loop; just the height of the content box differs,
        // 90 for aspect 0 and 120 for aspect 1.
        EXPECT_EQ(document->GetContentBox().height, aspect == 0 ? 90 : 120);
        EXPECT_EQ(format->countMovieSlots(), 1);
        // The checks below are independent, so one element can raise several counters: a large
        // movie button that is also tagged "button" counts under movies and under large.
        int titles = 0, plays = 0, movies = 0, small = 0, large = 0, backgrounds = 0, focused = 0;
        for (int i = 0; i < document->GetCount(); ++i) {
            const auto element = document->GetElement(i);
            const wxString& id = element->GetContentId();
            auto* button = dynamic_cast<graphics::skin::CGraphicSkinButton*>(element.get());
            if (id == "$title") {
                auto* text = dynamic_cast<graphics::CGraphicText*>(element.get());
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(element->GetType(), 3);
                EXPECT_TRUE(text->GetPlainText().Contains("*"));
                ++titles;
            }
            if (id == "$play" && button)
                ++plays;
            // The movie button needs the right id, slot index 0 and the tag "large" together. Its
            // skin must have a custom layer, since a skin without one leaves no place for the
            // movie picture.
            if (id == "$image.movie" && button && element->GetContentIndex() == 0 && element->HasTag("large")) {
                ++movies;
                bool custom = false;
                const auto normal = button->GetSkin()->GetState("normal");
                for (int l = 0; l < normal->GetLayerCount(); ++l)
                    custom = custom || normal->GetLayer(l)->GetKind() == graphics::skin::kLayerCustom;
                EXPECT_TRUE(custom);
            }
            if (button) {
                // Looking the skin up by its id must lead back to the button's own skin, so the
                // theme refers to the loaded packages.
                EXPECT_EQ(button->GetSkin(), m_packages->FindSkin(button->GetSkin()->GetId()));
            }
            // A page's own buttons take their skin from the theme's button with the matching size
            // tag, so each size has to occur once.
            if (element->HasTag("button") && element->HasTag("small") && button)
                ++small;
            if (element->HasTag("button") && element->HasTag("large") && button)
                ++large;
            if (element->HasTag("background"))
                ++backgrounds;
            if (element->HasTag("focused-control"))
                ++focused;
        }
        EXPECT_EQ(titles, 1);
        EXPECT_EQ(plays, 1);
        EXPECT_EQ(movies, 1);
        EXPECT_EQ(small, 1);
        EXPECT_EQ(large, 1);
        EXPECT_EQ(backgrounds, 1);
        EXPECT_EQ(focused, 1);
    }
    // This format can be found as well but has no elements, so its count of 0 reads as false.
    EXPECT_FALSE(theme->findFormat(0, 2)->getDocument()->GetCount());
}
