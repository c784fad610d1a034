#include "app/core/dialogs/splash_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/core/dialogs/tests/dialog_test_support.h"

using common::dialog::wx::CSplashFrame;

namespace {

// A clock that moves on by a fixed step at every reading and remembers what it answered.
struct SteppingClock
{
    std::int64_t now = 1000000;
    std::int64_t step = 70;
    std::vector<std::int64_t> readings;

    std::int64_t operator()()
    {
        readings.push_back(now);
        now += step;
        return readings.back();
    }
};

void expectWaitedTwoSeconds(const SteppingClock& clock)
{
    ASSERT_GE(clock.readings.size(), 2u);
    const std::int64_t start = clock.readings.front();
    // The last reading ended the wait; the one before it had not yet reached the end.
    EXPECT_GE(clock.readings.back() - start, 2000);
    EXPECT_LT(clock.readings[clock.readings.size() - 2] - start, 2000);
}

TEST(SplashFrame, ShowAndWaitReturnsOnceTwoSecondsOfTheClockHavePassed)
{
    wxBitmap picture(120, 80);
    for (const bool valid : {true, false}) {
        SCOPED_TRACE(valid ? "picture" : "no picture");
        const wxBitmap& shown = valid ? picture : wxNullBitmap;
        auto* splash = new CSplashFrame(shown);
        EXPECT_FALSE(splash->IsShown());
        // GTK gives a window at least one pixel each way.
        const wxSize size = splash->GetClientSize();
        if (valid)
            EXPECT_EQ(size, wxSize(120, 80));
        else
            EXPECT_TRUE(size.x <= 1 && size.y <= 1) << size.x << "x" << size.y;
        SteppingClock clock;
        splash->setClock([&clock] { return clock(); });
        splash->showAndWait();
        expectWaitedTwoSeconds(clock);
        EXPECT_TRUE(splash->IsShown());
        splash->Destroy();
        dialog_test::settle();
    }
}

TEST(SplashFrame, OpaqueAfterThirtyTwoTicksThenTheTimerStops)
{
    wxBitmap picture(40, 30);
    auto* splash = new CSplashFrame(picture);
    EXPECT_EQ(splash->getOpacity(), 0);
    wxTimer& timer = splash->getFadeTimer();
    EXPECT_EQ(timer.GetId(), CSplashFrame::kFadeTimerId);
    // Ticks are synthesised; the real period is set far out so none comes in between.
    timer.Start(1000000);
    for (int tick = 1; tick <= 32; ++tick) {
        wxTimerEvent event(timer);
        splash->ProcessWindowEvent(event);
        if (tick == 31) {
            EXPECT_EQ(splash->getOpacity(), 248);
            EXPECT_TRUE(timer.IsRunning());
        }
    }
    EXPECT_EQ(splash->getOpacity(), 255);
    EXPECT_FALSE(timer.IsRunning());
    splash->Destroy();
    dialog_test::settle();
}

} // namespace
