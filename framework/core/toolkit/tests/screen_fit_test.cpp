// Window geometry from numbers the program did not choose, held to the screen.
#include <gtest/gtest.h>

#include <climits>

#include <wx/display.h>

#include "framework/core/toolkit/screen_fit.h"

namespace {

TEST(ScreenFit, RectanglesAreShrunkAndMovedIntoTheArea)
{
    // The area starts away from the origin, so mixing up positions and sizes shows. It ends at x =
    // 100 + 1280 = 1380 and y = 50 + 1000 = 1050: a 300x200 window at (1200, 900) moves back to
    // (1380 - 300, 1050 - 200) = (1080, 850).
    const wxRect area(100, 50, 1280, 1000);
    const struct
    {
        wxRect wanted;
        wxRect fitted;
    } cases[] = {
        {{200, 100, 800, 600}, {200, 100, 800, 600}},
        {{0, 0, 800, 600}, {100, 50, 800, 600}},
        {{200, 100, 20000, 20000}, {100, 50, 1280, 1000}},
        {{200, 100, 1000, 40000}, {200, 50, 1000, 1000}},
        {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {100, 50, 1280, 1000}},
        {{INT_MAX - 10, 100, 300, 200}, {1080, 100, 300, 200}},
        {{INT_MIN, INT_MIN, 300, 200}, {100, 50, 300, 200}},
        {{1200, 900, 300, 200}, {1080, 850, 300, 200}},
        {{200, 100, -5, 0}, {200, 100, 1, 1}},
    };
    // The INT_MAX rows have right edges that no int can hold, so the fitting must not add position
    // and width as ints. Empty or negative sizes come out as 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wanted.x << "," << c.wanted.y << " " << c.wanted.width << "x"
                                        << c.wanted.height);
        EXPECT_EQ(peru::fitRectInto(c.wanted, area), c.fitted);
        EXPECT_EQ(peru::fitSizeInto(c.wanted.GetSize(), area), c.fitted.GetSize());
    }
    // A point on no display belongs to the first one.
    EXPECT_EQ(peru::displayAreaAt(wxPoint(INT_MAX, INT_MAX)), wxDisplay(0u).GetClientArea());
}

} // namespace
