// The preview road: the slideshow writer's descriptions played by the preview panel through the real engine and
// the null audio device, as the preview link starts it; what the window shows is read back from its painting.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "render/integration/tests/gui/road_show.h"
#include "render/preview/preview_panel.h"
#include "render/preview/skin_manager.h"

namespace {

using namespace kestrel::wx::preview;
using roadshow::Rgb;

// Picture 1 alone until 1.6 s, picture 2 alone from 2.4 s to 4.8 s, the end at 6.4 s: wide margins for a busy
// machine between the time the panel reports and the screenshot.
constexpr double kPreviewUnit = 0.8;

// Guards against a hang; never a measure of speed.
template <class Done> bool previewRoadPump(Done done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The window painted into a bitmap; the colour at a point of the picture area, given as fractions of it.
Rgb previewRoadScreenshot(CwxPreviewPanel& panel, double fx, double fy)
{
    const wxSize size = panel.GetClientSize();
    wxBitmap bitmap(size, 24);
    {
        wxMemoryDC dc(bitmap);
        panel.paintTo(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    const wxSize area = panel.getPictureAreaSize();
    const int x = (size.x - area.x) / 2 + static_cast<int>(fx * area.x);
    const int y = (size.y - area.y) / 2 + static_cast<int>(fy * area.y);
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

void expectPreviewColour(const Rgb& seen, const Rgb& expected, const char* what)
{
    EXPECT_NEAR(seen.r, expected.r, 3) << what;
    EXPECT_NEAR(seen.g, expected.g, 3) << what;
    EXPECT_NEAR(seen.b, expected.b, 3) << what;
}

TEST(PreviewRoad, TheWrittenShowPlaysSeeksAndStopsAtItsEnd)
{
    // The preview context comes from the host, which this case may be the first to need.
    roadshow::prepareHost();
    const peru::P<CSkinManager> skin = CSkinManager::getInstance();
    ASSERT_TRUE(skin);
    wxFileName skins = roadshow::programFolder();
    skins.AppendDir("skins");
    skins.AppendDir("wxpreview");
    skin->setSkinPath(skins);
    skin->setOverrideFolder(wxFileName());

    const roadshow::Show& show = roadshow::show(kPreviewUnit);
    const roadshow::Descriptions texts = roadshow::writeDescriptions(show);
    const med::CPlainHost& folders = roadshow::host();

    auto* frame = new wxFrame(nullptr, wxID_ANY, "preview", wxDefaultPosition, wxSize(420, 340));
    auto* host = new wxWindow(frame, wxID_ANY);
    auto* panel = new CwxPreviewPanel(host, wxID_ANY);
    panel->SetSize(0, 0, 400, 300);
    frame->Show();
    wxSizeEvent sized(wxSize(400, 300));
    panel->GetEventHandler()->ProcessEvent(sized);
    panel->initialize(false);

    panel->playInfileText(texts.video, texts.audio, wxSize(320, 180),
                          wxString::FromUTF8(roadshow::folderUri(folders.getFilterFolder())),
                          wxString::FromUTF8(roadshow::folderUri(folders.getAnimationsFolder())), "", 0.0);
    EXPECT_NEAR(panel->getLength(), show.length(), 0.05);
    ASSERT_TRUE(previewRoadPump([&] { return panel->getPosition() >= 1.0 || panel->isStopped(); }));
    panel->pause();
    EXPECT_LT(panel->getPosition(), 2 * kPreviewUnit) << "the pump fell behind the show";
    // Pure red stays red on the screen: the engine's blue-green-red order is swapped for the toolkit.
    expectPreviewColour(previewRoadScreenshot(*panel, 0.5, 0.5), roadshow::kPicture1, "picture 1 at 1 s");

    panel->play();
    panel->seek(4 * kPreviewUnit);
    ASSERT_TRUE(previewRoadPump([&] { return panel->getPosition() >= 4.5 * kPreviewUnit || panel->isStopped(); }));
    panel->pause();
    EXPECT_LT(panel->getPosition(), 6 * kPreviewUnit);
    expectPreviewColour(previewRoadScreenshot(*panel, 0.5, 0.35), roadshow::kPicture2, "picture 2 after the seek");

    panel->play();
    EXPECT_TRUE(previewRoadPump([&] { return panel->isStopped(); }));
    EXPECT_GE(panel->getPosition(), 6 * kPreviewUnit) << "played on to the end";

    frame->Destroy();
    previewRoadPump([] { return true; });
    wxTheApp->ProcessIdle();
}

} // namespace
