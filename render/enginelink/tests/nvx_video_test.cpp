/*
 * Checks that a grabber returns the right frame of a clip, in the right size and colours, and that
 * its manager closes it when it is idle. The generated clip carries its frame number in the
 * picture, so each grabbed image can be traced back to a time at 25 frames per second. The fixture
 * shares one engine handler and one media folder among its tests, while each test gets its own
 * manager with a clock it can move. Grabbers open on the first request, register with the manager,
 * and open again on the next request after a clean-up has closed them.
 */
#include "render/enginelink/nvx_video.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/error/error.h"
#include "render/model/plain_host.h"

namespace {

namespace gen = kestrel::media::testgen;

// The frame code of a 90 x 50 grab of a 180 x 100 clip: enlarged twice, its blocks come back at their size.
int codeOf(const wxImage& image)
{
    // Any size other than 90 x 50 gives -2, so a wrongly scaled image fails the comparison instead
    // of being read as some frame.
    if (!image.IsOk() || image.GetWidth() != 90 || image.GetHeight() != 50)
        return -2;
    kestrel::media::CBgraFrame big = kestrel::media::CBgraFrame::allocate(180, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 180; ++x) {
            // Each grabbed pixel fills a 2 x 2 block: the columns 178 and 179 both come from
            // column 89. The target takes blue first, and alpha is set to opaque whatever the
            // image had.
            std::uint8_t* p = big.row(y) + 4 * x;
            p[0] = image.GetBlue(x / 2, y / 2);
            p[1] = image.GetGreen(x / 2, y / 2);
            p[2] = image.GetRed(x / 2, y / 2);
            p[3] = 255;
        }
    return gen::readFrameCode(big);
}

// A clock the test moves; the clean-up thread reads it.
struct TestClock
{
    std::atomic<std::uint32_t> now{0};
    // The returned function refers to this clock, so the clock has to outlive the manager that
    // calls it. The fixture declares m_clock before m_manager, which destroys them in the right
    // order.
    med::CNVXVideoManager::Clock function()
    {
        return [this] { return now.load(); };
    }
};

class FrameGrabber : public ::testing::Test
{
protected:
    // The handler is made once for the whole suite. It is counted by references, so the teardown
    // releases it and does not delete it.
    static void SetUpTestSuite()
    {
        s_folder = new std::string(gen::makeTempFolder("render_engine_grabber"));
        s_handler = new med::CKestrelHandler;
    }
    static void TearDownTestSuite()
    {
        s_handler->release();
        s_handler = nullptr;
        std::filesystem::remove_all(*s_folder);
        delete s_folder;
    }
    static std::string path(const std::string& name) { return *s_folder + "/" + name; }

    // Each test process writes only the media it uses.
    static void writeMedia(const std::string& name)
    {
        if (std::filesystem::exists(path(name)))
            return;
        if (name == "clip.mp4") {
            gen::ClipSpec clip;
            clip.width = 180;
            clip.height = 100;
            // At 25 frames per second 4.4 s are 110 frames, numbered 0 to 109. The expected codes
            // in the tests follow from this: time 3.0 is frame 75.
            clip.seconds = 4.4;
            clip.audio = false;
            gen::writeClip(path(name), clip);
        } else if (name == "red.mp4") {
            static constexpr std::uint32_t kRed[] = {0xFF0000, 0xFF0000, 0xFF0000};
            gen::writeFullRangeColourClip(path(name), kRed, 3, 180, 100);
        } else if (name == "blue.mp4") {
            static constexpr std::uint32_t kBlue[] = {0x0000FF, 0x0000FF, 0x0000FF};
            // This clip is square, unlike the others, so that it cannot fill the wide frame.
            gen::writeFullRangeColourClip(path(name), kBlue, 3, 64, 64);
        } else {
            std::ofstream(path(name)) << "no video here\n";
        }
    }

    // Size mode 2 is the default because it gives the 90 x 50 images that codeOf insists on.
    peru::P<med::CNVXVideo> grabber(const std::string& name, int sizeMode = 2)
    {
        writeMedia(name);
        peru::P<med::CNVXVideo> result;
        peru::createInto<med::CNVXVideo>(result, wxFileName(wxString::FromUTF8(path(name))), sizeMode, *s_handler,
                                         m_manager);
        return result;
    }

    // The clock is set before a grabber can register, so no time from the real clock gets mixed
    // with the test's.
    void SetUp() override
    {
        peru::createInto<med::CNVXVideoManager>(m_manager);
        m_manager->setClock(m_clock.function());
    }

    static std::string* s_folder;
    static med::CKestrelHandler* s_handler;
    TestClock m_clock;
    peru::P<med::CNVXVideoManager> m_manager;
};
std::string* FrameGrabber::s_folder = nullptr;
med::CKestrelHandler* FrameGrabber::s_handler = nullptr;

// The display is 720 wide at 16:9.
TEST_F(FrameGrabber, SinkSizeFollowsTheSizeMode)
{
    const struct
    {
        // Widths are fixed by the mode and heights follow from 16:9, ending on even numbers: 90
        // gives 50.6 and so 50, 50 gives 28.1 and so 28, and 720 gives 405 and so 406. Mode 7 is
        // unknown and is treated like 0.
        int mode, width, height;
    } cases[] = {{1, 96, 54}, {2, 90, 50}, {3, 50, 28}, {0, 720, 406}, {7, 720, 406}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(grabber("clip.mp4", c.mode)->getSinkSize(), wxSize(c.width, c.height));
    }
}

TEST_F(FrameGrabber, FrameAtATimeAndThePictureBeyondTheEnd)
{
    peru::P<med::CNVXVideo> video = grabber("clip.mp4");
    EXPECT_FALSE(video->isOpen()) << "opened on demand";
    const wxImage frame = video->getFrameBitmap(3.0);
    ASSERT_TRUE(frame.IsOk());
    EXPECT_EQ(frame.GetSize(), wxSize(90, 50));
    EXPECT_FALSE(frame.HasAlpha()) << "the picture fills the frame";
    EXPECT_EQ(codeOf(frame), 75);
    EXPECT_TRUE(video->isOpen());

    // The clip ends at 4.4 s. A time beyond that gives a black picture, not an empty image, and in
    // the display's size instead of the sink's.
    const wxImage blank = video->getFrameBitmap(5.0);
    ASSERT_TRUE(blank.IsOk());
    EXPECT_EQ(blank.GetSize(), wxSize(720, 405)) << "the display's size";
    for (const wxPoint p : {wxPoint(0, 0), wxPoint(360, 200), wxPoint(719, 404)})
        EXPECT_EQ(blank.GetRed(p.x, p.y) + blank.GetGreen(p.x, p.y) + blank.GetBlue(p.x, p.y), 0);

    EXPECT_EQ(codeOf(video->getFrameBitmap(1.0)), 25) << "after the end the next request starts over";
}

// The sink takes B, G, R bytes; the image must show the clip's own colour, a narrow picture centred with
// transparent sides.
TEST_F(FrameGrabber, ColoursAndNarrowPictures)
{
    const wxImage red = grabber("red.mp4")->getFrameBitmap(0.0);
    ASSERT_TRUE(red.IsOk());
    EXPECT_EQ(red.GetSize(), wxSize(90, 50));
    EXPECT_GT(red.GetRed(45, 25), 230);
    EXPECT_LT(red.GetGreen(45, 25), 25);
    EXPECT_LT(red.GetBlue(45, 25), 25);
    EXPECT_FALSE(red.HasAlpha());

    // Fitted into 90 x 50, the square is about 50 wide and leaves some 20 columns free on either
    // side. Columns 2 and 87 lie in those margins and column 45 in the picture.
    const wxImage blue = grabber("blue.mp4")->getFrameBitmap(0.0);
    ASSERT_TRUE(blue.IsOk());
    EXPECT_EQ(blue.GetSize(), wxSize(90, 50));
    EXPECT_LT(blue.GetRed(45, 25), 25);
    EXPECT_LT(blue.GetGreen(45, 25), 25);
    EXPECT_GT(blue.GetBlue(45, 25), 230);
    ASSERT_TRUE(blue.HasAlpha()) << "a square clip leaves the sides open";
    EXPECT_EQ(blue.GetAlpha(45, 25), 255);
    EXPECT_EQ(blue.GetAlpha(2, 25), 0);
    EXPECT_EQ(blue.GetAlpha(87, 25), 0);
}

TEST_F(FrameGrabber, ForwardAndBackwardRequestsGiveTheRightFrames)
{
    peru::P<med::CNVXVideo> video = grabber("clip.mp4");
    EXPECT_EQ(codeOf(video->getFrameBitmap(3.0)), 75);
    // The first frame at or after the time: 3.5 s lies between frames 87 and 88.
    EXPECT_EQ(codeOf(video->getFrameBitmap(3.5)), 88) << "0.5 s ahead";
    // Going back needs the earlier frames again. 1.5 s is 37.5 frames and gives 38; 1.52 s is
    // exactly 38, so the grabber must return the frame it has just delivered instead of moving on
    // to 39.
    EXPECT_EQ(codeOf(video->getFrameBitmap(1.5)), 38) << "2 s back";
    EXPECT_EQ(codeOf(video->getFrameBitmap(1.52)), 38) << "the same frame again";
    EXPECT_EQ(codeOf(video->getFrameBitmap(4.36)), 109) << "the last frame";
}

// The two answers are independent: the return value decides whether this frame is kept, and stop
// decides whether another one is offered.
struct StoppingListener : peru::CObject, med::CNVXVideo::IBitmapRangeListener
{
    int offered = 0;
    // With 0 the range is not stopped, since offered is already at least 1 when the two are
    // compared.
    int stopAfter = 0;
    bool frame(const med::CNVXVideo::Frame& record, bool& stop) override
    {
        ++offered;
        stop = offered == stopAfter;
        return codeOf(record.image) % 2 == 0;
    }
};

TEST_F(FrameGrabber, RangesWithAndWithoutListener)
{
    peru::P<med::CNVXVideo> video = grabber("clip.mp4");
    // A frame before the range: nothing of its position may slip into the range.
    EXPECT_EQ(codeOf(video->getFrameBitmap(1.0)), 25);
    // Both ends belong to the range: 2.0 s is frame 50 and 4.0 s is frame 100, which makes 51
    // frames.
    std::vector<med::CNVXVideo::Frame> frames = video->getFrames(2.0, 4.0, nullptr);
    ASSERT_EQ(frames.size(), 51u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(codeOf(frames[i].image), 50 + static_cast<int>(i));
        EXPECT_NEAR(frames[i].time, 2.0 + 0.04 * static_cast<double>(i), 1e-6);
    }

    peru::P<StoppingListener> listener = peru::adoptPtr(new StoppingListener);
    // Ten offers are the frames 50 to 59. The listener keeps the even ones, 50, 52, 54, 56 and 58,
    // so five remain.
    listener->stopAfter = 10;
    frames = video->grabRange(2.0, 4.0, listener.get());
    EXPECT_EQ(listener->offered, 10) << "the stop ends the range";
    ASSERT_EQ(frames.size(), 5u) << "only what the listener kept";
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(codeOf(frames[i].image), 50 + 2 * static_cast<int>(i));
}

TEST_F(FrameGrabber, IdleGrabbersCloseAndReopen)
{
    // Near the clock's wrap, so that only the unsigned difference gets it right.
    const std::uint32_t start = 0xFFFFF000u;
    m_clock.now = start;
    peru::P<med::CNVXVideo> video = grabber("clip.mp4");
    EXPECT_EQ(codeOf(video->getFrameBitmap(1.0)), 25);
    EXPECT_TRUE(m_manager->isRegistered(video.get()));

    m_clock.now = start + 30000;
    m_manager->cleanUp();
    EXPECT_TRUE(video->isOpen()) << "30 s are not yet idle";

    // One second more is past the limit. The clean-up closes the grabber and drops it from the
    // manager, but the object itself stays usable and registers again with its next request.
    m_clock.now = start + 31000;
    m_manager->cleanUp();
    EXPECT_FALSE(video->isOpen());
    EXPECT_FALSE(m_manager->isRegistered(video.get()));

    EXPECT_EQ(codeOf(video->getFrameBitmap(2.0)), 50);
    EXPECT_TRUE(video->isOpen());
    EXPECT_TRUE(m_manager->isRegistered(video.get()));

    // After the reset the pointer may refer to a destroyed object; the test uses it only as an
    // address to look up.
    med::CNVXVideo* raw = video.get();
    video.reset();
    EXPECT_FALSE(m_manager->isRegistered(raw)) << "a grabber leaves the manager when it dies";
}

// The clean-up thread closes a grabber between two requests of another thread, and stops when asked.
TEST_F(FrameGrabber, CleanupThreadClosesIdleGrabbers)
{
    // A short wait step makes the thread look again soon, so the loop below does not have to wait
    // long for the closing.
    m_manager->setWaitStep(1);
    // Starting twice, and stopping twice further down, must do no harm: the calls need not be
    // paired.
    m_manager->startCleanupThread();
    m_manager->startCleanupThread();
    peru::P<med::CNVXVideo> video = grabber("clip.mp4");
    std::thread user([&] {
        EXPECT_EQ(codeOf(video->getFrameBitmap(1.0)), 25);
        // The last request was made at clock 0, so 31000 makes the grabber idle. The clock then
        // stands still, and the request after the closing is stamped with this new time, which
        // keeps the grabber open to the end.
        m_clock.now += 31000;
        // The loop is bounded, so a thread that does not close the grabber leads to a failed check
        // and not to a hang.
        for (int i = 0; i < 100000 && video->isOpen(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(video->isOpen());
        EXPECT_EQ(codeOf(video->getFrameBitmap(2.0)), 50);
    });
    user.join();
    m_manager->stopCleanupThread();
    m_manager->stopCleanupThread();
    EXPECT_TRUE(video->isOpen()) << "touched again after the clock moved";
}

TEST_F(FrameGrabber, AFileWithoutVideoCannotBeOpened)
{
    // Making the grabber succeeds even for a text file, because the file is opened only by the
    // first request. The message ends without a decoder name, as none was found.
    peru::P<med::CNVXVideo> video = grabber("notes.txt");
    try {
        video->getFrameBitmap(0.0);
        FAIL() << "opened";
    } catch (const peru::CError& e) {
        EXPECT_EQ(e.getText(), peru::String("CNVXVideo: could not build NVX Graph with decoder: "));
    }
    EXPECT_FALSE(video->isOpen());
}

// The program makes the manager; grabbers made without one use the host's manager and engine handler.
TEST_F(FrameGrabber, TheHostHandsOverItsManager)
{
    med::CPlainHost host;
    // The handler and the manager are made anew and are not the fixture's, so finding the grabber
    // registered here shows that it took the host's.
    peru::P<med::CKestrelHandler> handler;
    peru::createInto<med::CKestrelHandler>(handler);
    peru::P<med::CNVXVideoManager> manager;
    peru::createInto<med::CNVXVideoManager>(manager);
    host.engineHandler = handler;
    host.videoManager = manager;
    med::setHost(&host);
    {
        // The inner block ends the grabbers' lives while the host is still set and its manager
        // still exists.
        writeMedia("clip.mp4");
        peru::P<med::CNVXVideo> video;
        peru::createInto<med::CNVXVideo>(video, wxFileName(wxString::FromUTF8(path("clip.mp4"))), 2);
        EXPECT_EQ(codeOf(video->getFrameBitmap(0.4)), 10);
        EXPECT_TRUE(manager->isRegistered(video.get()));

        // A grabber takes what its caller read of the file and does not read it again: given nothing, it knows no
        // decoder for the clip.
        peru::P<med::CNVXVideo> given;
        // The third argument is an empty result, which differs from leaving it out: the grabber
        // takes it as the answer and does not probe. The sink size is still right because it
        // follows from the mode and the display.
        peru::createInto<med::CNVXVideo>(given, wxFileName(wxString::FromUTF8(path("clip.mp4"))), 1,
                                         peru::P<med::CKestrelHandlerMovieInfo>());
        EXPECT_EQ(given->getSinkSize(), wxSize(96, 54));
        EXPECT_THROW(given->getFrameBitmap(0.4), peru::CError);
        const peru::P<med::CKestrelHandlerMovieInfo> info =
            handler->readMediaInfo(wxString::FromUTF8(path("clip.mp4")), 0, 0, 0.0, 1, nullptr);
        ASSERT_TRUE(info);
        // The new grabber replaces the one in the same pointer. With the information read by the
        // caller it has a decoder, so the same clip now opens and 0.4 s gives frame 10.
        peru::createInto<med::CNVXVideo>(given, wxFileName(wxString::FromUTF8(path("clip.mp4"))), 2, info);
        EXPECT_EQ(codeOf(given->getFrameBitmap(0.4)), 10);
        EXPECT_TRUE(manager->isRegistered(given.get()));
    }
    // The host is a local object, so it has to be taken back before the test returns and leaves a
    // dangling address behind.
    med::setHost(nullptr);
}

} // namespace
