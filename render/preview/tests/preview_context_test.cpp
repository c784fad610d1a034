#include <gtest/gtest.h>

#include <wx/filename.h>

#include "framework/core/locale/string_localizer.h"
#include "framework/core/object/services.h"
#include "framework/core/text/wx_string.h"
#include "render/enginelink/preview_handler.h"
#include "render/preview/preview_app.h"
#include "render/preview/preview_error.h"
#include "render/preview/preview_helpers.h"
#include "render/preview/skin_manager.h"

namespace {

using namespace kestrel::wx::preview;

TEST(PreviewHelpers, TimeTexts)
{
    struct Case
    {
        double seconds;
        const char* ms;
        const char* hms;
    } cases[] = {
        {3725, "62:05", "01:02:05"},
        {0, "00:00", "00:00:00"},
        {59.999, "00:59", "00:00:59"},
        {36000 + 61.5, "601:01", "10:01:01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatMs(c.seconds), c.ms) << c.seconds;
        EXPECT_EQ(formatHms(c.seconds), c.hms) << c.seconds;
    }
}

TEST(PreviewHelpers, LimitAlphaLowersOnlyWhatIsAbove)
{
    unsigned char alpha[] = {0, 100, 128, 200, 255};
    limitAlpha(alpha, 5, 128);
    EXPECT_EQ(std::vector<unsigned char>(alpha, alpha + 5), (std::vector<unsigned char>{0, 100, 128, 128, 128}));
}

TEST(PreviewHelpers, CoverScalingCutsTheOverflowAndCentres)
{
    // Left half red, right half blue; scaled by 4 to 400 x 200 and drawn at (-100, 0).
    wxImage image(100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            image.SetRGB(x, y, x < 50 ? 255 : 0, 0, x < 50 ? 0 : 255);
    const wxImage cover = scaleToCover(image, wxSize(200, 200));
    ASSERT_EQ(cover.GetSize(), wxSize(200, 200));
    ASSERT_TRUE(cover.HasAlpha());
    for (const int y : {0, 100, 199}) {
        for (const int x : {0, 50, 95}) {
            EXPECT_EQ(cover.GetRed(x, y), 255) << x << "," << y;
            EXPECT_EQ(cover.GetBlue(x, y), 0) << x << "," << y;
        }
        for (const int x : {105, 150, 199}) {
            EXPECT_EQ(cover.GetRed(x, y), 0) << x << "," << y;
            EXPECT_EQ(cover.GetBlue(x, y), 255) << x << "," << y;
        }
        EXPECT_EQ(cover.GetAlpha(0, y), 255);
    }
    // A tall picture is cut at top and bottom instead.
    wxImage tall(10, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 10; ++x)
            tall.SetRGB(x, y, y < 15 ? 255 : 0, y >= 15 && y < 25 ? 255 : 0, 0);
    const wxImage cut = scaleToCover(tall, wxSize(20, 20));
    EXPECT_EQ(cut.GetGreen(10, 0), 255) << "rows 15 to 24 of the source fill the whole height";
    EXPECT_EQ(cut.GetGreen(10, 19), 255);
}

TEST(PreviewContext, TextsComeFromTheLanguageWithTheTableAsDefault)
{
    CApp app;
    EXPECT_EQ(app.getText("kestrel.wx.preview.skip"), "Skip to %time%");
    EXPECT_EQ(app.getText("kestrel.wx.preview.volume"), "Volume: %volume%%");
    EXPECT_EQ(app.getText("kestrel.wx.preview.buffering"), "Buffering...");
    EXPECT_EQ(app.getText("kestrel.wx.preview.menu.InfileEncodeProcessLabel"), "Creating preview for: %ID%");
    EXPECT_EQ(app.getText("kestrel.wx.preview.nothing"), "untranslated!");

    const peru::P<peru::IStringLocalizer>& localizer = peru::getStringLocalizer();
    localizer->set("kestrel.wx.preview.buffering", u"Puffern...");
    localizer->set("kestrel.wx.preview.other", u"Anderes");
    EXPECT_EQ(app.getText("kestrel.wx.preview.buffering"), "Puffern...");
    EXPECT_EQ(app.getText("kestrel.wx.preview.other"), "untranslated!") << "the table decides which keys exist";
    localizer->set("kestrel.wx.preview.buffering", peru::String(peru::null));
    localizer->set("kestrel.wx.preview.other", peru::String(peru::null));

    const peru::P<CKestrelHandler> handle = app.getEngineHandle();
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle.get(), app.getEngineHandle().get()) << "one handle, shared";
    EXPECT_TRUE(app.getSkinManager());
}

TEST(PreviewError, TypeNamesTheCode)
{
    struct Case
    {
        std::int32_t code;
        const char* type;
    } cases[] = {
        {0, "undefinedError"},   {1, "kestrelerror"},       {2, "invalidSkinManagerPath"},  {3, "invalidSkinFile"},
        {4, "undefined code 4"}, {5, "XMLError"},           {6, "CouldNotCreateExtractor"}, {7, "KestrelError"},
        {8, "undefined code 8"}, {-1, "undefined code -1"},
    };
    for (const Case& c : cases) {
        const CwxPreviewError error(c.code, "the message");
        EXPECT_EQ(error.getType(), peru::String(c.type)) << c.code;
        EXPECT_EQ(error.getText(), peru::String("the message"));
        EXPECT_EQ(error.getCode(), c.code);
        const peru::P<peru::CException> copy = error.clone();
        EXPECT_EQ(copy->getType(), peru::String(c.type));
        EXPECT_NE(dynamic_cast<IwxPreviewError*>(copy.get()), nullptr) << "a copy keeps the preview's marker";
    }
}

TEST(PreviewSkin, ColoursAndFolderErrors)
{
    CSkinManager skin;
    EXPECT_EQ(skin.getColour("audio_analyzer_top"), wxColour(26, 182, 255, 255));
    EXPECT_EQ(skin.getColour("audio_analyzer_bottom"), wxColour(0, 51, 179, 255));
    EXPECT_EQ(skin.getColour("audio_analyzer_peak"), wxColour(26, 182, 255, 255));
    EXPECT_EQ(skin.getColour("no such colour"), *wxBLACK);

    try {
        skin.setSkinPath(wxFileName());
        ADD_FAILURE() << "an invalid folder is refused";
    } catch (const CwxPreviewError& error) {
        EXPECT_EQ(error.getCode(), 2);
        EXPECT_EQ(error.getType(), peru::String("invalidSkinManagerPath"));
        EXPECT_EQ(error.getText(), peru::String("invalid path: "));
    }

    const wxFileName empty = wxFileName::DirName(wxFileName::GetTempDir() + "/preview-skin-empty");
    wxFileName::Mkdir(empty.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    skin.setSkinPath(empty);
    EXPECT_EQ(skin.getSkinPath(), empty);
    try {
        skin.getImage("missing.png");
        ADD_FAILURE() << "a missing picture is refused";
    } catch (const CwxPreviewError& error) {
        EXPECT_EQ(error.getCode(), 3);
        EXPECT_EQ(error.getText(), peru::fromWxString("invalid filename: " + empty.GetPathWithSep() + "missing.png"));
    }
}

} // namespace
