// The encode's listener without a window: its events go to a plain handler and are read back when the
// handler's pending events are processed.
#include "app/production/encode_progress_listener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <wx/event.h>

#include "app/production/encode_status_dialog.h"
#include "render/encode/status_images.h"

namespace {

struct ListenerPosted
{
    double position;
    int pass;
};

struct ListenerPicture
{
    std::int32_t width, height;
    std::vector<std::uint8_t> pixels;
};

// Collects what the listener posted.
class CListenerSink : public wxEvtHandler
{
public:
    CListenerSink()
    {
        Bind(med::EVT_ENCODE_STATUS_SET_POSITION, [this](med::CEncodeStatusSetPositionEvent& event) {
            positions.push_back({event.getPosition(), event.getPass()});
        });
        Bind(med::EVT_ENCODE_STATUS_SET_PICTURE, [this](med::CEncodeStatusSetPictureEvent& event) {
            const std::size_t bytes = std::size_t(event.getWidth()) * std::size_t(event.getHeight()) * 4;
            const std::uint8_t* p = event.getPixels();
            pictures.push_back({event.getWidth(), event.getHeight(), std::vector<std::uint8_t>(p, p + bytes)});
        });
    }
    // Handles every pending event: the toolkit hands out one a call.
    void pump()
    {
        while (m_pendingEvents && !m_pendingEvents->IsEmpty())
            ProcessPendingEvents();
    }

    std::vector<ListenerPosted> positions;
    std::vector<ListenerPicture> pictures;
};

class EncodeProgressListener : public testing::Test
{
protected:
    peru::P<med::CKestrelEncodeProcess> make(bool twoPass, double duration)
    {
        return peru::adoptPtr(new med::CKestrelEncodeProcess(
            &sink, [this] { return abortFlag; }, twoPass, duration));
    }
    // Eleven calls at one time: the last of them posts.
    void report(med::CKestrelEncodeProcess& listener, double seconds)
    {
        for (int i = 0; i < 11; ++i)
            listener.setPosition(0, seconds);
        sink.pump();
    }

    CListenerSink sink;
    bool abortFlag = false;
};

TEST_F(EncodeProgressListener, MapsTimesOverOneOrTwoPasses)
{
    struct Case
    {
        bool twoPass;
        double duration;
        std::vector<double> times;
        std::vector<ListenerPosted> expected;
    };
    const Case cases[] = {
        // Pass one fills 40 %; the time going back starts pass two, which fills the rest.
        {true, 100.0, {0, 50, 100, 10, 100}, {{0, 1}, {0.2, 1}, {0.4, 1}, {0.46, 2}, {1.0, 2}}},
        // One pass: the time is the progress, limited to the whole.
        {false, 120.0, {60, 120, 200}, {{0.5, 1}, {1.0, 1}, {1.0, 1}}},
        {false, 100.0, {120}, {{1.0, 1}}},
        // A single pass whose time goes back reports pass 2 and still counts t / duration.
        {false, 100.0, {50, 20, 80}, {{0.5, 1}, {0.2, 2}, {0.8, 2}}},
        // No length: no progress, never NaN.
        {true, 0.0, {0, 5, 1}, {{0, 1}, {0, 1}, {0, 2}}},
        {false, 0.0, {0, 5}, {{0, 1}, {0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "two passes " << c.twoPass << ", duration " << c.duration);
        sink.positions.clear();
        peru::P<med::CKestrelEncodeProcess> listener = make(c.twoPass, c.duration);
        for (const double t : c.times)
            report(*listener, t);
        ASSERT_EQ(sink.positions.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_FALSE(std::isnan(sink.positions[i].position));
            EXPECT_NEAR(sink.positions[i].position, c.expected[i].position, 1e-9) << "report " << i;
            EXPECT_EQ(sink.positions[i].pass, c.expected[i].pass) << "report " << i;
        }
    }
}

TEST_F(EncodeProgressListener, PostsOnlyEveryEleventhCallWithThatCallsProgress)
{
    peru::P<med::CKestrelEncodeProcess> listener = make(false, 100.0);
    for (int call = 1; call <= 10; ++call)
        listener->setPosition(0, call);
    sink.pump();
    EXPECT_TRUE(sink.positions.empty()) << "ten calls post nothing";
    listener->setPosition(0, 11);
    sink.pump();
    ASSERT_EQ(sink.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(sink.positions[0].position, 0.11);
    // The count starts again: the 22nd call is the next to post.
    for (int call = 12; call <= 21; ++call)
        listener->setPosition(0, call);
    sink.pump();
    EXPECT_EQ(sink.positions.size(), 1u);
    listener->setPosition(0, 22);
    sink.pump();
    ASSERT_EQ(sink.positions.size(), 2u);
    EXPECT_DOUBLE_EQ(sink.positions[1].position, 0.22);
}

TEST_F(EncodeProgressListener, CopiesRgbPicturesWithoutPaddingAndSwapsRedAndBlue)
{
    peru::P<med::CKestrelEncodeProcess> listener = make(true, 10.0);
    // 3 x 2 pixels in rows of 5 pixels; each pixel B, G, R, A carries its place, the padding is 0xEE.
    std::vector<std::uint8_t> rows(5 * 4 * 2, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = &rows[(y * 5 + x) * 4];
            p[0] = std::uint8_t(10 * y + x); // blue
            p[1] = 100;
            p[2] = std::uint8_t(200 + x); // red
            p[3] = 255;
        }
    peru::P<kestrel::nvxstatus::CRGBImage> image =
        peru::adoptPtr(new kestrel::nvxstatus::CRGBImage(3, 2, rows.data(), 5 * 4));
    listener->setPicture(image.get());
    listener->setPicture(image.get());
    sink.pump();
    ASSERT_EQ(sink.pictures.size(), 2u) << "every picture posts";
    const ListenerPicture& shown = sink.pictures[0];
    EXPECT_EQ(shown.width, 3);
    EXPECT_EQ(shown.height, 2);
    std::vector<std::uint8_t> expected;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            expected.insert(expected.end(), {std::uint8_t(200 + x), 100, std::uint8_t(10 * y + x), 255});
    EXPECT_EQ(shown.pixels, expected);
    EXPECT_EQ(rows[2], 200) << "the engine's picture is left as it was";

    // Only RGB pictures are shown.
    std::vector<std::uint8_t> plane(16, 0);
    peru::P<kestrel::nvxstatus::CYUV420Image> yuv =
        peru::adoptPtr(new kestrel::nvxstatus::CYUV420Image(4, 4, plane.data(), 4, plane.data(), 2, plane.data(), 2));
    listener->setPicture(yuv.get());
    // Rows shorter than the picture say nothing sound about it.
    peru::P<kestrel::nvxstatus::CRGBImage> short_ =
        peru::adoptPtr(new kestrel::nvxstatus::CRGBImage(3, 2, rows.data(), 3 * 4 - 1));
    listener->setPicture(short_.get());
    sink.pump();
    EXPECT_EQ(sink.pictures.size(), 2u);
}

TEST_F(EncodeProgressListener, AnswersAbortWithTheFlagAtTheMomentOfTheCall)
{
    peru::P<med::CKestrelEncodeProcess> listener = make(false, 10.0);
    EXPECT_FALSE(listener->isAborted());
    abortFlag = true;
    EXPECT_TRUE(listener->isAborted());
    abortFlag = false;
    EXPECT_FALSE(listener->isAborted());

    // Without a target nothing is posted and nothing is aborted.
    peru::P<med::CKestrelEncodeProcess> alone =
        peru::adoptPtr(new med::CKestrelEncodeProcess(static_cast<med::CEncodeStatusDialog*>(nullptr), false, 10.0));
    for (int i = 0; i < 11; ++i)
        alone->setPosition(0, 1.0);
    EXPECT_FALSE(alone->isAborted());
}

} // namespace
