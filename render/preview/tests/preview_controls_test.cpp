// Where the drawn controls land in the picture area.
#include <gtest/gtest.h>

#include "render/preview/controls.h"

namespace {

using kestrel::wx::preview::controlRect;

TEST(PreviewControlPlacement, FractionsCentreInsideTheAreaAndPixelsOffset)
{
    const wxSize control(40, 40);
    struct Case
    {
        double x, y;
        int left, top;
    } cases[] = {
        {0.5, 0.5, 300, 220}, {0, 0.99, 0, 440},     {100, 0.99, 100, 440},
        {0.01, 0.5, 6, 220},  {0.99, 0.5, 600, 220}, {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const wxRect r = controlRect(wxRect(0, 0, 640, 480), c.x, c.y, control);
        EXPECT_EQ(r, wxRect(c.left, c.top, 40, 40)) << c.x << "," << c.y;
    }
    // The area's own corner shifts every result.
    EXPECT_EQ(controlRect(wxRect(8, 8, 640, 480), 0.5, 0.5, control), wxRect(308, 228, 40, 40));
}

} // namespace
