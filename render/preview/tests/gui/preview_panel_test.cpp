// The preview panels: the player's timing rules against scripted extractors with a tick of the test's own, real
// playback through the engine and the null audio device, the video-player's controls and the painted window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/stdpaths.h>

#include "engine/tests/media_gen/media_gen.h"
#include "render/preview/audio_analyzer.h"
#include "render/preview/buffered_extractor_listener.h"
#include "render/preview/overlay_panel.h"
#include "render/preview/preview_helpers.h"
#include "render/preview/skin_manager.h"

namespace {

using namespace kestrel::wx::preview;
namespace gen = kestrel::media::testgen;

// Milliseconds, moved by hand. Only panels that were given previewTestTick follow it; the others
// run on their own clock.
std::uint32_t g_previewTick = 1000000;
std::uint32_t previewTestTick()
{
    return g_previewTick;
}

// Guards against a hang; never a measure of speed.
constexpr auto kPreviewHang = std::chrono::seconds(60);

// Handles window events on the calling thread until done holds, and gives false after the time
// limit. The short sleep lets the player thread work. done is asked before each round, so if it
// already holds no event is dispatched.
template <class Done> bool pumpUntil(Done done)
{
    const auto limit = std::chrono::steady_clock::now() + kPreviewHang;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A picture source whose time and answers the test sets.
class ScriptedVideo final : public kestrel::IAnimationExtractor
{
public:
    // A single green of 0xC0 without red or blue, which the painting test looks for in the window.
    explicit ScriptedVideo(double length) : m_length(length), m_pixels(32 * 24, 0xFF00C000u) {}
    // Counts without ever deleting, because the object belongs to the fixture or to a test's
    // stack. A count back at 1 shows that the panel has given up the references it took.
    void addRef() noexcept override { ++refs; }
    void release() noexcept override { --refs; }
    void start() noexcept override { ++starts; }
    void shutdown() noexcept override {}
    void rewind() noexcept override { time = 0; }
    // Notes the request and moves the time there, so a test sees both that a seek came and where
    // it went.
    bool seek(double seconds, bool) noexcept override
    {
        seeks.push_back(seconds);
        time = seconds;
        return true;
    }
    bool nextFrame() noexcept override
    {
        // With a step of 0 the picture stands still and the test sets its time itself; a step of
        // 0.04 plays at the pace of frameDuration.
        time += step;
        return true;
    }
    double currentTime() const noexcept override { return time; }
    double frameDuration() const noexcept override { return 0.04; }
    double length() const noexcept override { return m_length; }
    void postMessage(kestrel::IMessage*) noexcept override {}
    std::int32_t width() const noexcept override { return 32; }
    std::int32_t height() const noexcept override { return 24; }
    std::int32_t frameRateNum() const noexcept override { return 25; }
    std::int32_t frameRateDen() const noexcept override { return 1; }
    std::int32_t pixelAspectNum() const noexcept override { return 1; }
    std::int32_t pixelAspectDen() const noexcept override { return 1; }
    bool lockFrame(const std::uint8_t** pixels, std::int32_t* stride) noexcept override
    {
        *pixels = reinterpret_cast<const std::uint8_t*>(m_pixels.data());
        *stride = 32 * 4;
        return true;
    }
    void unlockFrame() noexcept override {}
    double startTime() const noexcept override { return 0.0; }
    void setFrameDrop(double fraction) noexcept override { frameDrops.push_back(fraction); }
    std::int32_t droppedFrames() const noexcept override { return 0; }

    double time = 0;
    double step = 0;
    int refs = 1;
    int starts = 0;
    std::vector<double> seeks;
    std::vector<double> frameDrops;

private:
    double m_length;
    std::vector<std::uint32_t> m_pixels;
};

class ScriptedAudio final : public kestrel::IAudioExtractor
{
public:
    explicit ScriptedAudio(double length) : m_length(length) {}
    void addRef() noexcept override { ++refs; }
    void release() noexcept override { --refs; }
    // There is never a packet, so the sound is silence and the panel's clock runs without data.
    // The tests can then set the picture's time against it.
    kestrel::IAudioPacket* nextPacket() noexcept override { return nullptr; }
    void postMessage(kestrel::IMessage*) noexcept override {}
    void start() noexcept override {}
    void halt() noexcept override {}
    bool hasMore() const noexcept override { return false; }
    void rewind() noexcept override { ++rewinds; }
    bool seek(double seconds) noexcept override
    {
        seeks.push_back(seconds);
        return true;
    }
    double currentTime() const noexcept override { return 0; }
    std::int32_t sampleRate() const noexcept override { return 44100; }
    double length() const noexcept override { return m_length; }

    int refs = 1;
    int rewinds = 0;
    std::vector<double> seeks;

private:
    double m_length;
};

class StartListener final : public IWXMoviePlayerListener
{
public:
    void positionChanged(CwxPreviewPanel*, double, double length) override
    {
        ++reports;
        lastLength = length;
    }
    bool startRequested(CwxPreviewPanel*) override
    {
        ++starts;
        return true;
    }
    void playerClosed(CwxPreviewPanel*) override {}
    int starts = 0;
    int reports = 0;
    double lastLength = 0;
};

// Exposes the fade rule's result.
class FadeProbePanel : public CwxOverlayPreviewPanel
{
public:
    using CwxOverlayPreviewPanel::CwxOverlayPreviewPanel;
    using CwxOverlayPreviewPanel::frameOverlayState;
};

// Sets up a shown frame with a plain host window, in which a test builds its panel. The scripted
// sources are members, so they are still there when TearDown takes down the frame and with it the
// panel that refers to them.
class PreviewPanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The skin manager belongs to the preview context and is shared by the tests, so both
        // folders are set again for each of them. Without an application object there is none, and
        // the test ends here.
        const peru::P<CSkinManager> skin = CSkinManager::getInstance();
        ASSERT_TRUE(skin);
        wxFileName folder = wxFileName::DirName(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
        folder.AppendDir("skins");
        folder.AppendDir("wxpreview");
        skin->setSkinPath(folder);
        // An empty name is not valid, so getImage skips the override folder and pictures come from
        // the skin folder alone.
        skin->setOverrideFolder(wxFileName());
        g_previewTick = 1000000;
        frame = new wxFrame(nullptr, wxID_ANY, "preview", wxDefaultPosition, wxSize(420, 340));
        // The frame would stretch a lone child over its whole client area.
        host = new wxWindow(frame, wxID_ANY);
    }
    void TearDown() override
    {
        // Destroying the panel stops and joins its player thread.
        frame->Destroy();
        pumpUntil([] { return true; });
        // Destroying a top-level window merely queues it; idle processing then deletes it together
        // with its children, before the next test builds its own.
        wxTheApp->ProcessIdle();
    }

    template <class Panel, class... Args> Panel* makePanel(Args... args)
    {
        auto* panel = new Panel(host, wxID_ANY, args...);
        panel->SetSize(0, 0, 400, 300);
        frame->Show();
        // The size event is sent by hand so that the panel has laid itself out before the test
        // goes on, without waiting for the event loop.
        wxSizeEvent size(wxSize(400, 300));
        panel->GetEventHandler()->ProcessEvent(size);
        return panel;
    }

    // A manually driven panel playing the scripted sources.
    template <class Panel, class... Args> Panel* playScripted(double startTime, Args... args)
    {
        Panel* panel = makePanel<Panel>(args...);
        // The clock and the manual mode are set before play begins, so no player thread starts and
        // the test decides when synchronize runs and what time it sees.
        panel->setTickSource(&previewTestTick);
        panel->setManualPlayer(true);
        panel->initialize(false);
        panel->playInfileNode(nullptr, &video, &audio, wxSize(32, 24), "", "", "", startTime, true);
        return panel;
    }

    // Stands in for the engine's report on its ring buffer, given as places filled and places in
    // all.
    void fill(CwxPreviewPanel& panel, int filled, int capacity)
    {
        panel.getBufferListener()->bufferStatus(filled, capacity);
    }

    wxFrame* frame = nullptr;
    wxWindow* host = nullptr;
    ScriptedVideo video{60.0};
    ScriptedAudio audio{60.0};
};

TEST_F(PreviewPanelTest, BufferingStartsBelowTwoAndEndsAboveThreeQuartersOfTheRing)
{
    CwxPreviewPanel* panel = playScripted<CwxPreviewPanel>(0.0);
    ASSERT_TRUE(panel->isPlaying());
    // 6 of 8 is exactly three quarters, which is not yet enough; 7 of 8 is. The end shows right
    // after the report, without a synchronize in between.
    fill(*panel, 6, 8);
    EXPECT_TRUE(panel->isBuffering()) << "play starts buffering";
    fill(*panel, 7, 8);
    EXPECT_FALSE(panel->isBuffering());

    struct Case
    {
        int filled, capacity;
        bool starts;
    } starts[] = {{0, 8, true}, {1, 8, true}, {2, 8, false}, {0, 2, false}, {1, 10, true}};
    // Buffering begins in synchronize. The fill of 2 that follows is below three quarters of 8 or
    // 10, so buffering once begun is still on when it is checked. A ring of two places is full
    // with 2, so nothing is left of it there. The full ring at the end clears the state for the
    // next case.
    for (const Case& c : starts) {
        fill(*panel, c.filled, c.capacity);
        panel->synchronize();
        fill(*panel, 2, c.capacity);
        EXPECT_EQ(panel->isBuffering(), c.starts) << c.filled << " of " << c.capacity;
        fill(*panel, c.capacity, c.capacity);
        EXPECT_FALSE(panel->isBuffering());
    }
    // With ten places it ends at eight.
    fill(*panel, 0, 10);
    panel->synchronize();
    fill(*panel, 7, 10);
    EXPECT_TRUE(panel->isBuffering());
    fill(*panel, 8, 10);
    EXPECT_FALSE(panel->isBuffering());
    // A paused panel never counts as buffering.
    fill(*panel, 0, 8);
    panel->synchronize();
    panel->pause();
    EXPECT_FALSE(panel->isBuffering());
}

TEST_F(PreviewPanelTest, LagsFirstDropBilinearScalingThenRaiseTheFrameDropEveryFourSeconds)
{
    CwxPreviewPanel* panel = playScripted<CwxPreviewPanel>(0.0);
    panel->setAdaptiveFrameDrop(true);
    // Ends the buffering that play began with, so that the lag is what synchronize acts on. The
    // list is cleared next, to count just the changes made from here on.
    fill(*panel, 8, 8);
    video.frameDrops.clear();
    video.time = -0.5; // the picture lags the silent clock by half a second
    panel->synchronize();
    EXPECT_FALSE(panel->isBilinearScaling());
    EXPECT_EQ(panel->getFrameDrop(), 0.0);
    EXPECT_TRUE(video.frameDrops.empty());

    // Exactly 4000 ms after the first reaction is still too early; more than that has to pass.
    g_previewTick += 4000;
    panel->synchronize();
    EXPECT_EQ(panel->getFrameDrop(), 0.0) << "not more often than every 4 s";
    std::vector<double> seen;
    // The drop grows by 0.1 a step and stops at 0.6. The last two steps change nothing and are not
    // passed on to the source, hence 6 calls for 8 steps.
    for (int step = 0; step < 8; ++step) {
        g_previewTick += 4001;
        panel->synchronize();
        seen.push_back(panel->getFrameDrop());
    }
    const std::vector<double> expected = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.6, 0.6};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], expected[i], 1e-9) << i;
    EXPECT_EQ(video.frameDrops.size(), 6u);

    // In step again: nothing more changes.
    video.time = 0;
    g_previewTick += 10000;
    panel->synchronize();
    EXPECT_NEAR(panel->getFrameDrop(), 0.6, 1e-9);
}

TEST_F(PreviewPanelTest, SeekIsLimitedToTwoSecondsBeforeTheEndAndIgnoredUnlessPlaying)
{
    CwxPreviewPanel* panel = playScripted<CwxPreviewPanel>(0.0);
    // 100 lies past the end, so it is held at 60 - 2 = 58, and both sources are sent to the same
    // place.
    panel->seek(100);
    ASSERT_EQ(audio.seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(audio.seeks.back(), 58);
    EXPECT_DOUBLE_EQ(video.seeks.back(), 58);
    EXPECT_TRUE(panel->isBuffering());

    // The seek to 10 comes while paused and the one to 20 after the stop; neither reaches the
    // sound source, whose list keeps its single entry.
    panel->pause();
    panel->seek(10);
    panel->stop();
    panel->seek(20);
    EXPECT_EQ(audio.seeks.size(), 1u);
    EXPECT_TRUE(panel->isStopped());
}

TEST_F(PreviewPanelTest, SeekNeverGoesBeforeTheStartAlsoInAShowShorterThanTwoSeconds)
{
    struct Case
    {
        const char* what;
        double length, request, expected;
    };
    // The upper limit is the length less 2, and 0 wins over it. For a show of 1.5 s the limit
    // would be -0.5, so whatever is asked for, the seek goes to 0.
    const Case cases[] = {
        {"inside a long show", 60, 12.5, 12.5},
        {"before the start", 60, -3, 0},
        {"a show of 1.5 s", 1.5, 1.0, 0},
        {"a show of 1.5 s, past its end", 1.5, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New sources for each case, so the first entry of their lists is the seek under test.
        // They live on the stack, which is why the panel is destroyed before the round ends.
        ScriptedVideo v(c.length);
        ScriptedAudio a(c.length);
        CwxPreviewPanel* panel = makePanel<CwxPreviewPanel>();
        panel->setTickSource(&previewTestTick);
        panel->setManualPlayer(true);
        panel->playInfileNode(nullptr, &v, &a, wxSize(32, 24), "", "", "", 0.0, true);
        panel->seek(c.request);
        ASSERT_EQ(a.seeks.size(), 1u);
        EXPECT_DOUBLE_EQ(a.seeks[0], c.expected);
        EXPECT_DOUBLE_EQ(v.seeks.at(0), c.expected);
        // The reported position is the device's time from the seek on: picture and sound on one clock.
        panel->synchronize();
        EXPECT_DOUBLE_EQ(panel->getPosition(), c.expected);
        panel->Destroy();
    }
}

TEST_F(PreviewPanelTest, StartTimesInsideTheShowSeekAndOthersPlayFromTheStart)
{
    // 0 is the start anyway, -3 lies before it, and 60 equals the length and so is no longer
    // inside. The source is started once and no seek is sent.
    for (const double start : {0.0, -3.0, 60.0, 100.0}) {
        ScriptedVideo v(60.0);
        ScriptedAudio a(60.0);
        CwxPreviewPanel* panel = makePanel<CwxPreviewPanel>();
        panel->setManualPlayer(true);
        panel->playInfileNode(nullptr, &v, &a, wxSize(32, 24), "", "", "", start, true);
        EXPECT_TRUE(a.seeks.empty()) << start;
        EXPECT_EQ(v.starts, 1);
        panel->Destroy();
    }
    // 12 lies between the start and the length, so play sends a single seek there.
    CwxPreviewPanel* panel = playScripted<CwxPreviewPanel>(12.0);
    ASSERT_EQ(audio.seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(audio.seeks[0], 12);
    EXPECT_DOUBLE_EQ(panel->getLength(), 60);
}

TEST_F(PreviewPanelTest, ControlCommandsBecomePanelOperations)
{
    auto* panel = playScripted<CVideoPlayerPreviewPanel>(0.0, 127);
    ASSERT_TRUE(panel->isPlaying());
    // The event is handed to the panel as if the slider had posted it. Sliders count the volume to
    // 100, the panel to 1, so 70 becomes 0.7.
    CwxControlEvent volume(panel->getVolumeSlider(), CVideoPlayerPreviewPanel::volumeCommand);
    volume.setValue(70);
    panel->GetEventHandler()->ProcessEvent(volume);
    EXPECT_NEAR(panel->getVolume(), 0.7, 1e-4) << "the device keeps 16 bits of volume";
    EXPECT_DOUBLE_EQ(panel->getVolumeSlider()->getSliderValue(), 70);

    CwxControlEvent seek(panel->getTimelineSlider(), CVideoPlayerPreviewPanel::seekCommand);
    seek.setValue(12.5);
    panel->GetEventHandler()->ProcessEvent(seek);
    ASSERT_FALSE(audio.seeks.empty());
    EXPECT_DOUBLE_EQ(audio.seeks.back(), 12.5);
    EXPECT_DOUBLE_EQ(panel->getTimelineSlider()->getSliderValue(), 12.5);

    // Pausing swaps the buttons: both play buttons show and the pause button goes. Playing again
    // turns this round, so the row offers either play or pause.
    CwxControlEvent pause(panel->getPauseButton(), CVideoPlayerPreviewPanel::pauseCommand);
    panel->GetEventHandler()->ProcessEvent(pause);
    EXPECT_TRUE(panel->isPaused());
    EXPECT_TRUE(panel->getBigPlayButton()->isVisible());
    EXPECT_TRUE(panel->getSmallPlayButton()->isVisible());
    EXPECT_FALSE(panel->getPauseButton()->isVisible());
    CwxControlEvent play(panel->getSmallPlayButton(), CVideoPlayerPreviewPanel::playCommand);
    panel->GetEventHandler()->ProcessEvent(play);
    EXPECT_TRUE(panel->isPlaying());
    EXPECT_FALSE(panel->getBigPlayButton()->isVisible());
    EXPECT_TRUE(panel->getPauseButton()->isVisible());

    // After stop the timeline and the time display show 0.
    panel->reportPosition();
    CwxControlEvent stop(panel->getStopButton(), CVideoPlayerPreviewPanel::stopCommand);
    panel->GetEventHandler()->ProcessEvent(stop);
    EXPECT_TRUE(panel->isStopped());
    panel->reportPosition();
    EXPECT_EQ(panel->getTimelineSlider()->getSliderValue(), 0);
    EXPECT_EQ(panel->getTimelineSlider()->getSliderMaximum(), 0);
    EXPECT_EQ(panel->getTimeDisplay()->getTimePosition(), 0);
    EXPECT_EQ(panel->getTimeDisplay()->getTimeLength(), 0);
    EXPECT_GT(audio.rewinds, 0);
}

TEST_F(PreviewPanelTest, PositionReportsGoOutAtMostEveryHalfSecond)
{
    CwxPreviewPanel* panel = playScripted<CwxPreviewPanel>(0.0);
    StartListener listener;
    panel->setPlayerListener(&listener);
    // The first report goes out at once. After exactly 500 ms the next one is held back, after 501
    // it goes out.
    panel->reportPosition();
    EXPECT_EQ(listener.reports, 1);
    EXPECT_DOUBLE_EQ(listener.lastLength, 60);
    g_previewTick += 500;
    panel->reportPosition();
    EXPECT_EQ(listener.reports, 1);
    g_previewTick += 1;
    panel->reportPosition();
    EXPECT_EQ(listener.reports, 2);
    // The listener is a local and the panel lives until TearDown, so it is taken off before it
    // goes out of scope.
    panel->setPlayerListener(nullptr);
}

// frameOverlayState gives the opacity of the controls from 0 to 255, or -1 when they are not to be
// drawn at all.
TEST_F(PreviewPanelTest, ControlsFadeInOverTwoHundredMillisecondsWhileTheMouseIsInside)
{
    auto* panel = playScripted<FadeProbePanel>(0.0);
    panel->setControlsAlwaysVisible(false);
    EXPECT_EQ(panel->frameOverlayState(), -1) << "outside and no fade: nothing";
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    panel->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(panel->frameOverlayState(), 0);
    g_previewTick += 100;
    // 100 of 200 ms is half of 255, cut to 127.
    EXPECT_EQ(panel->frameOverlayState(), 127);
    g_previewTick += 100;
    EXPECT_EQ(panel->frameOverlayState(), 255);
    EXPECT_EQ(panel->frameOverlayState(), 255) << "stays while the mouse is inside";

    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    panel->GetEventHandler()->ProcessEvent(leave);
    // The fade out runs over the same 200 ms: after 50 of them three quarters of 255 are left, cut
    // to 191. At its end the answer is -1, not an opacity of 0.
    g_previewTick += 50;
    EXPECT_EQ(panel->frameOverlayState(), 191);
    g_previewTick += 150;
    EXPECT_EQ(panel->frameOverlayState(), -1);

    panel->stop();
    EXPECT_EQ(panel->frameOverlayState(), 255) << "a stopped panel shows its controls";
}

TEST_F(PreviewPanelTest, WithoutControlFlagsOnlyThePictureShowsAndClicksDoNothing)
{
    for (const int flags : {0, int(CVideoPlayerPreviewPanel::bigPlayFlag)}) {
        auto* panel = makePanel<CVideoPlayerPreviewPanel>(flags);
        panel->setManualPlayer(true);
        panel->initialize(false);
        StartListener listener;
        panel->setPlayerListener(&listener);
        ASSERT_TRUE(panel->isStopped());

        wxBitmap painted(400, 300, 24);
        {
            wxMemoryDC dc(painted);
            // Painted into a bitmap instead of the screen, so the result does not depend on what
            // covers the window.
            panel->paintTo(dc);
        }
        const wxImage image = painted.ConvertToImage();
        const wxImage background =
            scaleToCover(CSkinManager::getInstance()->getImage("background.png"), wxSize(384, 284)).ConvertToImage();
        // The big play button is the only thing that may differ from the background.
        int differing = 0;
        // Compares every fourth pixel in both directions. The offset of 8 is the border around the
        // panel's area: 400 x 300 less 8 on each side leaves 384 x 284.
        for (int y = 0; y < 284; y += 4)
            for (int x = 0; x < 384; x += 4)
                differing += image.GetRed(x + 8, y + 8) != background.GetRed(x, y) ||
                             image.GetBlue(x + 8, y + 8) != background.GetBlue(x, y);
        if (flags == 0)
            EXPECT_EQ(differing, 0);
        else
            EXPECT_GT(differing, 0);

        // Pressed and released in the middle of the window, where the big play button stands if it
        // is there at all.
        wxMouseEvent click(wxEVT_LEFT_DOWN);
        click.SetPosition(wxPoint(200, 150));
        panel->GetEventHandler()->ProcessEvent(click);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetPosition(wxPoint(200, 150));
        panel->GetEventHandler()->ProcessEvent(up);
        // The button posts its event, so the listener hears of the click only once the pending
        // events are handled.
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(listener.starts, flags == 0 ? 0 : 1) << flags;
        // Destroyed while the listener, a local of this round, is still there.
        panel->Destroy();
    }
}

TEST_F(PreviewPanelTest, AStoppedPanelWithoutTheBigPlayButtonStartsFromItsSmallPlayButton)
{
    // The bottom row of a player without the big play button and the timeline.
    const int flags = CVideoPlayerPreviewPanel::timeDisplayFlag | CVideoPlayerPreviewPanel::volumeFlag |
                      CVideoPlayerPreviewPanel::pauseFlag | CVideoPlayerPreviewPanel::stopFlag |
                      CVideoPlayerPreviewPanel::bottomStripFlag;
    auto* panel = makePanel<CVideoPlayerPreviewPanel>(flags);
    panel->setManualPlayer(true);
    panel->initialize(false);
    StartListener listener;
    panel->setPlayerListener(&listener);
    ASSERT_TRUE(panel->isStopped());
    // The big button is hidden because its flag is not given. On a stopped panel the small play
    // button shows in place of the pause button, so there is still something to start it with.
    EXPECT_FALSE(panel->getBigPlayButton()->isVisible());
    EXPECT_TRUE(panel->getSmallPlayButton()->isVisible());
    EXPECT_FALSE(panel->getPauseButton()->isVisible());

    // controlRect counts from the corner of the panel's inner area, mouse events from the window's
    // corner; adding 8 for the border leads from one to the other.
    const wxRect play = controlRect(*panel->getSmallPlayButton(), wxRect(0, 0, 384, 284));
    const wxPoint at = play.GetPosition() + wxPoint(8 + play.width / 2, 8 + play.height / 2);
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(at);
    panel->GetEventHandler()->ProcessEvent(click);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(at);
    panel->GetEventHandler()->ProcessEvent(up);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(listener.starts, 1);
    panel->Destroy();
}

TEST_F(PreviewPanelTest, PaintedWindowHasBorderFrameAndControlsInPlace)
{
    auto* panel = playScripted<CVideoPlayerPreviewPanel>(0.0, 127);
    // A full ring ends the buffering that play begins with, so the frame is drawn as in ordinary
    // play.
    fill(*panel, 8, 8);
    ASSERT_FALSE(panel->isBuffering());
    panel->drawFrame(false);
    const wxBitmap published = panel->getPublishedFrame();
    ASSERT_TRUE(published.IsOk());
    // The published frame covers just the area inside the border, 400 - 16 by 300 - 16.
    EXPECT_EQ(published.GetSize(), wxSize(384, 284));

    wxBitmap painted(400, 300, 24);
    {
        wxMemoryDC dc(painted);
        panel->paintTo(dc);
    }
    const wxImage image = painted.ConvertToImage();
    // The border strips come from the border picture scaled to the window.
    const wxImage border =
        scaleToCover(CSkinManager::getInstance()->getImage("borderbackground.png"), wxSize(400, 300)).ConvertToImage();
    // One point in the border on the left, top, right and bottom, all within 8 pixels of the
    // window's edge.
    for (const wxPoint p : {wxPoint(3, 150), wxPoint(200, 3), wxPoint(396, 150), wxPoint(200, 296)}) {
        EXPECT_EQ(image.GetRed(p.x, p.y), border.GetRed(p.x, p.y)) << p.x << "," << p.y;
        EXPECT_EQ(image.GetGreen(p.x, p.y), border.GetGreen(p.x, p.y)) << p.x << "," << p.y;
    }
    // The frame: the 32 x 24 green picture fitted to 378 x 284 at (3, 0) of the area, red and blue swapped back.
    EXPECT_EQ(image.GetGreen(8 + 100, 8 + 60), 0xC0);
    EXPECT_EQ(image.GetRed(8 + 100, 8 + 60), 0);
    EXPECT_NE(image.GetGreen(8 + 1, 8 + 60), 0xC0) << "left of the fitted picture";

    // The bottom strip lies along the area's bottom edge: drawn alone on the same frame it gives the same pixels.
    const int stripHeight = CSkinManager::getInstance()->getImage("bottom_strip.png").GetHeight();
    ASSERT_GT(stripHeight, 2);
    // Starts from the published frame, because the strip may let it show through; painting it on
    // another ground could give other pixels.
    wxBitmap alone = published;
    {
        wxMemoryDC dc(alone);
        panel->getBottomStrip()->paint(wxRect(0, 0, 384, 284), dc, 255);
    }
    const wxImage expected = alone.ConvertToImage();
    // The second row of the strip. Column 4 is just right of the 3 empty columns, so without the
    // strip the frame's green would show here.
    const int y = 284 - stripHeight + 1;
    EXPECT_EQ(image.GetRed(8 + 4, 8 + y), expected.GetRed(4, y));
    EXPECT_EQ(image.GetGreen(8 + 4, 8 + y), expected.GetGreen(4, y));
    EXPECT_EQ(image.GetBlue(8 + 4, 8 + y), expected.GetBlue(4, y));
    EXPECT_NE(expected.GetGreen(4, y), 0xC0) << "the strip covers the frame there";
    EXPECT_EQ(image.GetGreen(8 + 4, 8 + 284 - stripHeight - 30), 0xC0) << "the frame shows above the strip";
}

TEST_F(PreviewPanelTest, ThePlayerThreadJoinsOnEveryStopAndTheSourcesAreReleased)
{
    video.step = 0.04; // the picture runs ahead of the silent clock, so the thread sleeps in step with it
    auto* panel = makePanel<CVideoPlayerPreviewPanel>(127);
    panel->initialize(false);
    panel->playInfileNode(nullptr, &video, &audio, wxSize(32, 24), "", "", "", 0.0, false);
    ASSERT_TRUE(panel->isPlayerThreadRunning());
    // A published frame proves that the thread has come as far as drawing, so what follows
    // interrupts real work and not a thread that has yet to begin.
    ASSERT_TRUE(pumpUntil([&] { return panel->getPublishedFrame().IsOk(); }));
    // Pause, play and seek run one after another while the thread is at work; a frame must still
    // come out afterwards.
    panel->pause();
    panel->play();
    panel->seek(10);
    ASSERT_TRUE(pumpUntil([&] { return panel->getPublishedFrame().IsOk(); }));
    panel->stop();
    EXPECT_FALSE(panel->isPlayerThreadRunning()) << "the window paints a stopped panel's still picture";
    panel->play();
    ASSERT_TRUE(panel->isPlayerThreadRunning());
    // initialize also ends a running player, and play can start it once more without the sources
    // being passed in again.
    panel->initialize(false);
    EXPECT_FALSE(panel->isPlayerThreadRunning());
    panel->play();
    ASSERT_TRUE(panel->isPlayerThreadRunning());
    panel->Destroy();
    // Destroying a child window takes effect at once, so the thread has ended and the counts can
    // be checked here: each source is back to the one reference it began with.
    EXPECT_EQ(video.refs, 1);
    EXPECT_EQ(audio.refs, 1);
}

// ---- real playback through the engine --------------------------------------------------------------------------

struct ShowFiles
{
    std::string clip;
    std::string tone;
};

// 13 frames of pure red, then 13 of pure blue, and a tone of the same length.
const ShowFiles& showFiles()
{
    // Made on the first call and shared by the later tests, so the clip and the tone are written
    // once per run.
    static const ShowFiles files = [] {
        const std::string folder = gen::makeTempFolder("preview-panel");
        ShowFiles f{folder + "/redblue.mp4", folder + "/tone.wav"};
        // 26 frames of 0.04 s make the 1.04 s that the tone and the two track lists below also
        // state; a change to one has to be made in the others.
        std::vector<std::uint32_t> colours(26, 0xFF0000u);
        std::fill(colours.begin() + 13, colours.end(), 0x0000FFu);
        gen::writeFullRangeColourClip(f.clip, colours.data(), int(colours.size()), 64, 48);
        gen::writeWav(f.tone, {44100, 2, 440.0, 0.5, 1.04});
        return f;
    }();
    return files;
}

wxString videoText()
{
    return "<infile><videotracklist duration=\"1.04\"><track start=\"0\" duration=\"1.04\" index=\"0\"><video "
           "duration=\"1.04\" starttime=\"0\" src=\"file://" +
           showFiles().clip + "\"/></track></videotracklist></infile>";
}

wxString audioText()
{
    return "<infile><audiotracklist duration=\"1.04\"><track start=\"0\" duration=\"1.04\" index=\"0\"><audio "
           "duration=\"1.04\" starttime=\"0\" src=\"file://" +
           showFiles().tone + "\"/></track></audiotracklist></infile>";
}

// The colours of the published frames, in order, each once per run of equal frames.
class FrameColours
{
public:
    explicit FrameColours(CwxPreviewPanel* panel) : m_panel(panel)
    {
        panel->Bind(EVT_PREVIEW_FRAME, &FrameColours::onFrame, this);
    }
    std::vector<char> seen;

private:
    void onFrame(wxThreadEvent& event)
    {
        // Lets the event go on to the panel's own handling as well, since this handler just
        // watches.
        event.Skip();
        const wxBitmap frame = m_panel->getPublishedFrame();
        if (!frame.IsOk())
            return;
        const wxImage image = frame.ConvertToImage();
        // The middle pixel is enough, because a frame of the clip has one colour throughout. The
        // limits of 240 and 16 leave room for small shifts from coding and scaling; whatever lies
        // outside them, such as a background, is noted as unknown.
        const int x = image.GetWidth() / 2;
        const int y = image.GetHeight() / 2;
        const int r = image.GetRed(x, y);
        const int g = image.GetGreen(x, y);
        const int b = image.GetBlue(x, y);
        char colour = '?';
        if (r > 240 && g < 16 && b < 16)
            colour = 'r';
        else if (b > 240 && r < 16 && g < 16)
            colour = 'b';
        if (seen.empty() || seen.back() != colour)
            seen.push_back(colour);
    }
    CwxPreviewPanel* m_panel;
};

// Drops the unknown entries and then joins equal neighbours: r, ?, r, b becomes r, b. Without the
// second step the gap would leave red in the list twice.
std::vector<char> withoutUnknown(const std::vector<char>& colours)
{
    std::vector<char> known;
    for (const char c : colours)
        if (c != '?' && (known.empty() || known.back() != c))
            known.push_back(c);
    return known;
}

TEST_F(PreviewPanelTest, PicturesAndToneMayPlayToTheEndShowingRedThenBlue)
{
    CwxPreviewPanel* panel = makePanel<CwxPreviewPanel>();
    panel->initialize(false);
    FrameColours colours(panel);
    panel->playInfileText(videoText(), audioText(), wxSize(64, 48), "", "", "", 0.0);
    EXPECT_TRUE(panel->isPlaying());
    EXPECT_FALSE(panel->isAnalyzerMode());
    EXPECT_NEAR(panel->getLength(), 1.04, 1e-6);
    // Nobody stops the panel here; it has to reach the end of the show and stop by itself.
    ASSERT_TRUE(pumpUntil([&] { return panel->isStopped(); }));
    // Order and number of runs both count: a jump back to red at the end would add a third entry
    // and fail. Single frames dropped on the way do not matter.
    EXPECT_EQ(withoutUnknown(colours.seen), (std::vector<char>{'r', 'b'}));
}

TEST_F(PreviewPanelTest, PicturesAloneMayPlayAgainstSilence)
{
    CwxPreviewPanel* panel = makePanel<CwxPreviewPanel>();
    panel->initialize(false);
    FrameColours colours(panel);
    // With no sound text the panel must still keep time and come to an end, or the wait below runs
    // into its limit.
    panel->playInfileText(videoText(), "", wxSize(64, 48), "", "", "", 0.0);
    EXPECT_TRUE(panel->isPlaying());
    ASSERT_TRUE(pumpUntil([&] { return panel->isStopped(); }));
    EXPECT_EQ(withoutUnknown(colours.seen), (std::vector<char>{'r', 'b'}));
}

TEST_F(PreviewPanelTest, SoundAloneShowsTheAnalyserBars)
{
    CwxPreviewPanel* panel = makePanel<CwxPreviewPanel>();
    panel->initialize(false);
    panel->playInfileText("", audioText(), wxSize(64, 48), "", "", "", 0.0);
    ASSERT_TRUE(panel->isAnalyzerMode());
    // Holds a reference of its own, so the analyser stays there for barsShow whatever the panel
    // does in the meantime.
    const peru::P<CAudioAnalyzerAnimationExtractor> analyzer = panel->getAnalyzer();
    ASSERT_TRUE(analyzer);
    // Asked on this thread while the player thread feeds the analyser. Before the first analysis
    // there are no bars, so the loop finds nothing and the wait goes on.
    const auto barsShow = [&] {
        for (int i = 0; i < analyzer->getBarCount(); ++i)
            if (analyzer->getBarLevel(i) > 0)
                return true;
        return false;
    };
    ASSERT_TRUE(pumpUntil(barsShow));
    ASSERT_TRUE(pumpUntil([&] { return panel->isStopped(); }));
}

TEST_F(PreviewPanelTest, EmptyListsPlayNothingAndRaiseNothing)
{
    CwxPreviewPanel* panel = makePanel<CwxPreviewPanel>();
    panel->initialize(false);
    // Lists without tracks are a valid input: no error, no player thread, and the panel is left
    // stopped.
    EXPECT_NO_THROW(panel->playInfileText("<infile><videotracklist duration=\"0\"/></infile>",
                                          "<infile><audiotracklist duration=\"0\"/></infile>", wxSize(64, 48), "", "",
                                          "", 0.0));
    EXPECT_FALSE(panel->isPlayerThreadRunning());
    EXPECT_TRUE(panel->isStopped());
}

// Dispatches the display's events (paints among them) and the queued ones until done or the span has passed;
// whether done.
template <class Done> bool displayUntil(std::chrono::milliseconds span, Done done)
{
    // One loop shared by the calls, which run one after another on this thread.
    static wxGUIEventLoop display;
    const auto until = std::chrono::steady_clock::now() + span;
    while (!done() && std::chrono::steady_clock::now() < until) {
        // Waits up to 10 ms for an event, so the loop neither spins nor passes the end of the span
        // by much.
        display.DispatchTimeout(10);
        wxTheApp->ProcessPendingEvents();
    }
    // Asked once more after the loop, so a condition met by the last events handled still counts.
    return done();
}
void pumpFor(std::chrono::milliseconds span)
{
    displayUntil(span, [] { return false; });
}

// However a panel came to stop, it holds no player thread and no sound device, and an idle window leaves it alone:
// no frame is published and it is painted at most for its still picture, until the pointer moves over its controls
// or it plays again.
TEST_F(PreviewPanelTest, AStoppedPanelRestsWithoutThreadOrDeviceUntilSomethingChanges)
{
    struct Case
    {
        const char* name;
        // Brings a new panel to a stop in one particular way; the checks after it are the same for
        // the three of them.
        std::function<void(CVideoPlayerPreviewPanel&)> stopping;
    };
    video.step = 0.04;
    const Case cases[] = {
        {"stopped while playing",
         [&](CVideoPlayerPreviewPanel& panel) {
             panel.initialize(false);
             panel.playInfileNode(nullptr, &video, &audio, wxSize(32, 24), "", "", "", 0.0, false);
             // A failed assertion leaves just this function and not the test, so the loop below
             // checks for itself that the panel has stopped.
             ASSERT_TRUE(pumpUntil([&] { return panel.getPublishedFrame().IsOk(); }));
             panel.stop();
         }},
        // The music and Ken Burns dialogs open their panel so.
        {"opened keeping the still picture", [](CVideoPlayerPreviewPanel& panel) { panel.initialize(true); }},
        {"played to its end",
         [](CVideoPlayerPreviewPanel& panel) {
             panel.initialize(false);
             panel.playInfileText(videoText(), audioText(), wxSize(64, 48), "", "", "", 0.0);
             ASSERT_TRUE(pumpUntil([&] { return panel.isStopped(); }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* panel = makePanel<CVideoPlayerPreviewPanel>(127);
        c.stopping(*panel);
        ASSERT_TRUE(panel->isStopped());
        // Lets the events left over from opening and stopping run out, so that they are not
        // counted below.
        pumpFor(std::chrono::milliseconds(300));
        EXPECT_FALSE(panel->isPlayerThreadRunning());
        EXPECT_FALSE(panel->isAudioDeviceOpen());

        // Ahead of the panel's own handler, which takes the paint.
        wxEvtHandler counter;
        int paints = 0, frames = 0;
        // Skipping passes the paint on to the panel, which still has to draw; the handler only
        // counts.
        counter.Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
            ++paints;
            event.Skip();
        });
        panel->PushEventHandler(&counter);
        panel->Bind(EVT_PREVIEW_FRAME, [&](wxThreadEvent& event) {
            ++frames;
            event.Skip();
        });
        // Long enough to show a panel that keeps redrawing itself: at 25 frames a second some 75
        // would be counted.
        pumpFor(std::chrono::seconds(3));
        std::printf("stopped panel, %s: %d paints, %d frames in 3 s\n", c.name, paints, frames);
        EXPECT_EQ(frames, 0);
        EXPECT_LE(paints, 1) << "painted again and again";

        // The pointer over the controls repaints the still picture for their highlight.
        paints = 0;
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(wxPoint(200, 150));
        motion.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(motion);
        // Returns with the first paint; the ten seconds only limit a wait that would otherwise not
        // end.
        EXPECT_TRUE(displayUntil(std::chrono::seconds(10), [&] { return paints > 0; }));
        EXPECT_FALSE(panel->isPlayerThreadRunning());

        // And it plays again as before.
        panel->playInfileNode(nullptr, &video, &audio, wxSize(32, 24), "", "", "", 0.0, false);
        EXPECT_TRUE(panel->isPlayerThreadRunning());
        EXPECT_TRUE(pumpUntil([&] { return frames > 0; }));
        // The pushed handler is a local and has to come off before the panel is destroyed, since a
        // window must not end with a foreign handler still on it.
        panel->PopEventHandler();
        panel->Destroy();
        pumpFor(std::chrono::milliseconds(50));
    }
}

} // namespace
