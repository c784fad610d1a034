// The preview skin's pictures from its folders, and the analyser's background taken from it.
#include <gtest/gtest.h>

#include <cstring>

#include <wx/bitmap.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

#include "framework/core/text/wx_string.h"
#include "render/model/plain_host.h"
#include "render/preview/audio_analyzer.h"
#include "render/preview/preview_app.h"
#include "render/preview/preview_error.h"
#include "render/preview/preview_helpers.h"
#include "render/preview/skin_manager.h"

namespace {

using namespace kestrel::wx::preview;

// The program's folders and service table for these tests, as the application object holds them; it lives as long
// as the process, as the program's does.
med::CPlainHost& previewHost()
{
    // The host is made with new and never deleted, so it is still usable while other static
    // objects are destroyed at exit. The lambda runs on the first call only, and med::setHost
    // publishes the same object that every later call returns.
    static med::CPlainHost* const host = [] {
        auto* made = new med::CPlainHost;
        med::setHost(made);
        return made;
    }();
    return *host;
}
// Initialising this flag calls previewHost() before main runs, so the host is installed even for a
// test that never calls it. The comma expression drops the reference and keeps true.
[[maybe_unused]] const bool g_previewHostInstalled = (previewHost(), true);

// Makes a folder under the system's temporary directory. With wxPATH_MKDIR_FULL missing parents
// are created and an existing folder is no error, so a repeated run uses the same folder again.
wxFileName makeFolder(const wxString& name)
{
    const wxFileName folder = wxFileName::DirName(wxFileName::GetTempDir() + "/" + name);
    wxFileName::Mkdir(folder.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return folder;
}

// Saves a one-colour PNG, replacing a file of that name. The assertion needs a function returning
// void, and when it fails it leaves this helper, not the calling test.
void writePicture(const wxFileName& folder, const wxString& name, int width, int height, unsigned char r,
                  unsigned char g, unsigned char b)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    ASSERT_TRUE(image.SaveFile(folder.GetPathWithSep() + name, wxBITMAP_TYPE_PNG));
}

TEST(PreviewSkinPictures, OverrideFolderWinsOnlyForPicturesOfTheSkin)
{
    const wxFileName skinFolder = makeFolder("preview-skin");
    const wxFileName mainFolder = makeFolder("main-skin");
    // Each copy of a picture has its own size, so the size of the loaded bitmap tells which folder
    // it came from: 4x4 is the skin's both.png, 6x6 the main folder's.
    writePicture(skinFolder, "both.png", 4, 4, 10, 20, 30);
    writePicture(mainFolder, "both.png", 6, 6, 40, 50, 60);
    writePicture(skinFolder, "own.png", 3, 2, 1, 2, 3);
    writePicture(mainFolder, "mainonly.png", 5, 5, 1, 2, 3);

    CSkinManager skin;
    skin.setSkinPath(skinFolder);
    skin.setOverrideFolder(mainFolder);
    EXPECT_EQ(skin.getImage("both.png").GetSize(), wxSize(6, 6)) << "from the main skin folder";
    EXPECT_EQ(skin.getImage("own.png").GetSize(), wxSize(3, 2));
    try {
        skin.getImage("mainonly.png");
        // Reached only when getImage returns instead of throwing; without this line a missing
        // exception would pass unnoticed.
        ADD_FAILURE() << "a picture only in the main skin folder is refused";
    } catch (const CwxPreviewError& error) {
        EXPECT_EQ(error.getCode(), 3);
        EXPECT_EQ(error.getText(),
                  peru::fromWxString("invalid filename: " + skinFolder.GetPathWithSep() + "mainonly.png"));
    }

    // Loaded once and kept, even when the file goes.
    const wxBitmap* first = &skin.getImage("own.png");
    // With the file gone a second load could not succeed, so the same address and a valid bitmap
    // show that the answer comes from what the manager kept.
    wxRemoveFile(skinFolder.GetPathWithSep() + "own.png");
    EXPECT_EQ(&skin.getImage("own.png"), first);
    EXPECT_TRUE(skin.getImage("own.png").IsOk());

    // A file that is no picture gives an invalid bitmap, kept like any other.
    wxFile(skinFolder.GetPathWithSep() + "broken.png", wxFile::write).Write("not a picture");
    EXPECT_FALSE(skin.getImage("broken.png").IsOk());
    EXPECT_FALSE(skin.getImage("broken.png").IsOk());

    // A main skin folder that does not exist is passed over.
    CSkinManager noMain;
    // A new manager is needed here, because the first one has already kept the 6x6 both.png. The
    // expected 4x4 is the skin folder's own copy.
    noMain.setSkinPath(skinFolder);
    noMain.setOverrideFolder(wxFileName::DirName(wxFileName::GetTempDir() + "/no-such-skin"));
    EXPECT_EQ(noMain.getImage("both.png").GetSize(), wxSize(4, 4));
}

TEST(PreviewSkinPictures, CoverScalingOfABitmap)
{
    // Left half red, right half blue. To cover 200x200 the picture grows by the larger ratio,
    // 200/50 = 4, to 400x200, and loses 100 columns on each side. The colour edge moves from
    // column 50 to 200 and ends at 100. Columns 90 and 110 lie on either side of it, clear of any
    // blending at the edge.
    wxImage image(100, 50);
    image.SetRGB(wxRect(0, 0, 50, 50), 255, 0, 0);
    image.SetRGB(wxRect(50, 0, 50, 50), 0, 0, 255);
    const wxBitmap cover = scaleToCover(wxBitmap(image), wxSize(200, 200));
    ASSERT_EQ(cover.GetSize(), wxSize(200, 200));
    EXPECT_EQ(cover.GetDepth(), 32);
    const wxImage back = cover.ConvertToImage();
    EXPECT_EQ(back.GetRed(90, 100), 255);
    EXPECT_EQ(back.GetBlue(110, 100), 255);
}

TEST(PreviewSkinPictures, ContextLivesInTheApplicationObject)
{
    const peru::P<CApp> context = CApp::getInstance();
    ASSERT_TRUE(context);
    EXPECT_EQ(CApp::getInstance().get(), context.get());
    // The service table holds the context as peru::IBase, so the context pointer is cast to that
    // base before the addresses are compared.
    EXPECT_EQ(previewHost().getService(med::AppService::previewContext).get(),
              static_cast<peru::IBase*>(context.get()));
    EXPECT_EQ(CSkinManager::getInstance().get(), context->getSkinManager().get());
}

TEST(PreviewSkinPictures, ContextTakesItsFoldersFromTheHost)
{
    const wxFileName program = makeFolder("program");
    for (const char* sub : {"skins/default", "skins/wxpreview", "animations", "profile", "filter", "lang", "themes"})
        wxFileName::Mkdir(program.GetPathWithSep() + sub, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    med::CPlainHost& host = previewHost();
    host.formFolders(program);

    peru::P<peru::IBase> made;
    // The registered creator is called directly because CApp::getInstance() could hand back a
    // context made by an earlier test, before these folders were formed.
    const med::AppServiceCreator creator = med::getAppServiceCreator(med::AppService::previewContext);
    ASSERT_NE(creator, nullptr);
    creator(made);
    const auto* context = dynamic_cast<CApp*>(made.get());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getSkinManager()->getSkinPath().GetFullPath(), program.GetPathWithSep() + "skins/wxpreview/");
    EXPECT_EQ(context->getSkinManager()->getOverrideFolder().GetFullPath(), host.getSkinFolder().GetFullPath());
    EXPECT_EQ(host.getSkinFolder().GetFullPath(), program.GetPathWithSep() + "skins/default/");
}

// The analyser's picture holds the engine's words (0xAARRGGBB), whatever the toolkit's byte order.
std::uint32_t firstWord(CAudioAnalyzerAnimationExtractor& analyzer)
{
    const std::uint8_t* pixels = nullptr;
    std::int32_t stride = 0;
    // The pixel pointer is used only between lockFrame and unlockFrame. The first pixel sits at
    // its start, so the stride is not needed.
    analyzer.lockFrame(&pixels, &stride);
    std::uint32_t word = 0;
    // Copying the bytes avoids reading a byte buffer through a pointer to a wider type, which has
    // alignment and aliasing rules.
    std::memcpy(&word, pixels, 4);
    analyzer.unlockFrame();
    return word;
}

// A packet of zero samples that counts its references and deletes itself when the last one goes,
// so it must be created with new. The sizes agree with the buffer: 1024 samples of 2 bytes are
// 2048 bytes, with both channels counted together.
class SilentPacket final : public kestrel::IAudioPacket
{
public:
    void addRef() noexcept override { ++m_refs; }
    void release() noexcept override
    {
        if (--m_refs == 0)
            delete this;
    }
    const int16_t* data() const noexcept override { return m_samples; }
    int32_t sizeBytes() const noexcept override { return 2048; }
    int32_t sampleCount() const noexcept override { return 1024; }
    int32_t channelCount() const noexcept override { return 2; }
    int32_t sampleRate() const noexcept override { return 44100; }
    double time() const noexcept override { return 0; }

private:
    int16_t m_samples[1024] = {};
    // Starts at one for the creator, who must call release() once.
    int m_refs = 1;
};

// Feeds one silent packet and produces a frame, then reads its first pixel, where the background
// is expected.
std::uint32_t analysedBackground(CAudioAnalyzerAnimationExtractor& analyzer)
{
    analyzer.start();
    SilentPacket* packet = new SilentPacket;
    analyzer.addPacket(0.1, packet);
    // Gives up the creator's reference; from here on the packet lives only as long as someone else
    // holds one.
    packet->release();
    analyzer.nextFrame();
    return firstWord(analyzer);
}

TEST(PreviewSkinPictures, AnalyserBackgroundKeepsTheEngineByteOrder)
{
    // A preview context of the test's own, so no picture an earlier test loaded is kept; dropped again at the end,
    // so later tests do not see this skin.
    struct OwnPreviewContext
    {
        // Emptying the slot first makes the next getInstance() build a new context. As the first
        // local of the test, this object is destroyed last, also when an assertion returns early.
        OwnPreviewContext() { drop(); }
        ~OwnPreviewContext() { drop(); }
        static void drop()
        {
            previewHost().setService(med::AppService::previewContext, peru::P<peru::IBase>());
        }
    } const context;
    const wxFileName red = makeFolder("red-skin");
    writePicture(red, "background.png", 8, 8, 255, 0, 0);
    const peru::P<CSkinManager> shared = CSkinManager::getInstance();
    ASSERT_TRUE(shared);
    shared->setSkinPath(red);
    // An empty override leaves the red folder as the only source of background.png.
    shared->setOverrideFolder(wxFileName());
    peru::P<CAudioAnalyzerAnimationExtractor> fromShared;
    peru::createInto<CAudioAnalyzerAnimationExtractor>(fromShared, 5.0, 64, 48);
    // Opaque red is alpha FF, red FF, green 00, blue 00. With red and blue swapped the word would
    // be 0xFF0000FF.
    EXPECT_EQ(analysedBackground(*fromShared), 0xFFFF0000u);

    const wxFileName blue = makeFolder("blue-skin");
    writePicture(blue, "background.png", 8, 8, 0, 0, 255);
    // The shared manager still points at the red skin, so a blue result shows that the analyser
    // used the manager passed to it.
    peru::P<CSkinManager> own;
    peru::createInto<CSkinManager>(own);
    own->setSkinPath(blue);
    peru::P<CAudioAnalyzerAnimationExtractor> fromOwn;
    peru::createInto<CAudioAnalyzerAnimationExtractor>(fromOwn, 5.0, 64, 48, own, &tickCount);
    EXPECT_EQ(analysedBackground(*fromOwn), 0xFF0000FFu);
}

} // namespace

namespace {

TEST(PreviewSkinPictures, TheShippedSkinHasEveryPicture)
{
    // GetPath() drops the program's file name and DirName treats the rest as a folder, so
    // AppendDir can extend it. The skin must therefore lie in skins/wxpreview beside the test
    // program.
    wxFileName folder = wxFileName::DirName(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    folder.AppendDir("skins");
    folder.AppendDir("wxpreview");
    kestrel::wx::preview::CSkinManager skin;
    skin.setSkinPath(folder);
    const char* names[] = {"background.png",
                           "borderbackground.png",
                           "bottom_strip.png",
                           "bg_playerpanel.png",
                           "big_play_button.png",
                           "big_play_button_hover.png",
                           "small_play_button.png",
                           "small_play_button_hover.png",
                           "small_pause_button.png",
                           "small_pause_button_hover.png",
                           "small_stop_button.png",
                           "small_stop_button_hover.png",
                           "slider_left.png",
                           "slider_middle.png",
                           "slider_right.png",
                           "slider_thumb.png",
                           "slider_thumb_highlight.png",
                           "slider_fill_left.png",
                           "slider_fill_middle.png",
                           "volume_left.png",
                           "volume_middle.png",
                           "volume_right.png",
                           "volume_thumb.png",
                           "volume_thumb_hover.png",
                           "volume_fill_left.png",
                           "volume_fill_middle.png"};
    // A missing file makes getImage throw, which ends the test as failed; a file that is no
    // picture gives an invalid bitmap and fails IsOk(). Only names containing "button" must have
    // alpha, so slider_left.png passes without it.
    for (const char* name : names) {
        const wxBitmap& bitmap = skin.getImage(name);
        EXPECT_TRUE(bitmap.IsOk()) << name;
        // Round buttons need see-through corners.
        EXPECT_TRUE(bitmap.HasAlpha() || !wxString(name).Contains("button")) << name;
    }
    // The track pieces and their fills line up.
    EXPECT_EQ(skin.getImage("slider_middle.png").GetHeight(), skin.getImage("slider_fill_middle.png").GetHeight());
    EXPECT_EQ(skin.getImage("volume_left.png").GetHeight(), skin.getImage("volume_right.png").GetHeight());
}

} // namespace
