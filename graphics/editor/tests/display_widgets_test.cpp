/*
 * Paints three display widgets into off-screen bitmaps and checks single pixels: a picture box, a
 * quality gauge and a header strip. Small subclasses open each widget's protected paint routine
 * under one common name, so a single template can render them all. The frame's background colour
 * is distinctive, which makes it visible where the gauge leaves its parent showing.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "graphics/editor/display_widgets.h"
#include "tests/support/window_checks.h"

using namespace graphics::components;

namespace {

// Compares each channel on its own and ignores alpha; the tolerance is inclusive.
bool near(const wxColour& a, const wxColour& b, int tolerance = 3)
{
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

wxBitmap solid(int width, int height, const wxColour& colour)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

// Works for any window type with a public Render(wxDC&). The black start colour is used by none of
// the widgets, and the inner block releases the bitmap from the DC before it is read.
template <class Window> wxImage render(Window& window)
{
    const wxSize size = window.GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        window.Render(dc);
    }
    return bitmap.ConvertToImage();
}

class CTestImageDisplay : public CImageDisplay
{
public:
    using CImageDisplay::CImageDisplay;
    void Render(wxDC& dc) { PaintTo(dc); }
};

class CTestGauge : public CQualityControlGauge
{
public:
    using CQualityControlGauge::CQualityControlGauge;
    void Render(wxDC& dc) { PaintTo(dc); }
};

class CTestHeader : public CHeaderWindow
{
public:
    using CHeaderWindow::CHeaderWindow;
    void Render(wxDC& dc) { Paint(dc); }
};

const wxColour kParent(10, 20, 30);
const wxColour kLow(200, 0, 0);
const wxColour kHigh(0, 200, 100);

class DisplayWidgets : public testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Widgets", wxPoint(0, 0), wxSize(500, 400));
        m_frame->SetBackgroundColour(kParent);
        m_frame->Show();
    }
    void TearDown() override { m_frame->Destroy(); }

    // Gives the colour at a fraction of the way from kLow to kHigh, with channels cut to whole
    // numbers. Position 0.5 gives (100, 100, 50) and 0.6 gives (80, 120, 60).
    wxColour GaugeColour(double position) const
    {
        auto channel = [position](int low, int high) { return static_cast<int>(low + (high - low) * position); };
        return wxColour(channel(kLow.Red(), kHigh.Red()), channel(kLow.Green(), kHigh.Green()),
                        channel(kLow.Blue(), kHigh.Blue()));
    }

    wxFrame* m_frame = nullptr;
};

TEST_F(DisplayWidgets, APictureIsScaledToFitAndCentred)
{
    auto* display = new CTestImageDisplay(m_frame);
    display->SetSize(0, 0, 200, 200);
    display->SetColour(wxColour(0, 0, 255));
    // Fitting 400x100 into a width of 200 halves it to 200x50, so it starts at row (200-50)/2 = 75
    // and ends at row 124. The frame line takes column 0, and the picture shows from column 1.
    display->SetBitmap(solid(400, 100, wxColour(255, 0, 0)));
    const wxImage image = render(*display);
    const wxColour frame = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION);
    EXPECT_TRUE(near(testsupport::pixelAt(image, 0, 100), frame));
    EXPECT_EQ(testsupport::pixelAt(image, 100, 74), wxColour(0, 0, 255));
    EXPECT_EQ(testsupport::pixelAt(image, 100, 75), wxColour(255, 0, 0));
    EXPECT_EQ(testsupport::pixelAt(image, 100, 124), wxColour(255, 0, 0));
    EXPECT_EQ(testsupport::pixelAt(image, 100, 125), wxColour(0, 0, 255));
    EXPECT_EQ(testsupport::pixelAt(image, 1, 100), wxColour(255, 0, 0));

    // With no picture, the centre falls back to the plain colour, so nothing of the old picture
    // remains.
    display->SetBitmap(wxNullBitmap);
    EXPECT_EQ(testsupport::pixelAt(render(*display), 100, 100), wxColour(0, 0, 255));
}

TEST_F(DisplayWidgets, TheGaugeFillsItsShareWithAGradientAndRoundsItsCorners)
{
    auto* gauge = new CTestGauge(m_frame, kLow, kHigh);
    gauge->SetSize(0, 0, 200, 30);
    EXPECT_EQ(gauge->GetMaximum(), 100);
    // Start and end are positions between the low and high colours at the two ends of the bar.
    // They shift with the value: a half-full bar runs from 0.5 to 0.6, a full one from 0.8 to 1.0.
    // The value 250 is above the maximum of 100 and must look like 100.
    const struct
    {
        int value;
        int lastFilled;
        double start, end;
    } cases[] = {
        {50, 98, 0.5, 0.6},
        {100, 198, 0.8, 1.0},
        {250, 198, 0.8, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        gauge->SetValue(c.value);
        const wxImage image = render(*gauge);
        // Below the gloss, which covers the top rows.
        const int y = 24;
        EXPECT_TRUE(near(testsupport::pixelAt(image, 2, y), GaugeColour(c.start), 6))
            << testsupport::pixelAt(image, 2, y).GetAsString();
        EXPECT_TRUE(near(testsupport::pixelAt(image, c.lastFilled - 1, y), GaugeColour(c.end), 6));
        // Only the half-full bar has empty columns after it: 98 + 1 = 99 is below 199, so the
        // parent's colour is expected there.
        EXPECT_EQ(testsupport::pixelAt(image, c.lastFilled + 1, y),
                  c.lastFilled + 1 < 199 ? kParent : testsupport::pixelAt(image, 199, y));
        // The right-hand corners follow the end of the bar, not the window, so a half-full bar is
        // rounded at column 98.
        for (const wxPoint& corner : {wxPoint(1, 1), wxPoint(2, 1), wxPoint(1, 3), wxPoint(c.lastFilled, 1),
                                      wxPoint(c.lastFilled, 28), wxPoint(3, 28)})
            EXPECT_EQ(testsupport::pixelAt(image, corner.x, corner.y), kParent) << corner.x << "," << corner.y;
    }
}

TEST_F(DisplayWidgets, TheGaugeGlossesOnlyBarsWiderThanSevenPixels)
{
    // Equal low and high colours make the gradient flat, so any pixel that differs from kLow comes
    // from the gloss.
    auto* gauge = new CTestGauge(m_frame, kLow, kLow);
    // A width of 100 with the default maximum of 100 makes one unit of value about one pixel of
    // bar, which puts the limit between 7 and 8.
    gauge->SetSize(0, 0, 100, 30);
    const struct
    {
        int value;
        bool glossed;
    } cases[] = {{7, false}, {8, true}, {30, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        gauge->SetValue(c.value);
        const wxImage image = render(*gauge);
        // The gloss lightens the bar's top rows towards white from x = 2 on.
        EXPECT_EQ(testsupport::pixelAt(image, 3, 7) != kLow, c.glossed)
            << testsupport::pixelAt(image, 3, 7).GetAsString();
        EXPECT_EQ(testsupport::pixelAt(image, 3, 24), kLow);
    }
}

TEST_F(DisplayWidgets, TheHeaderStretchesANarrowerFillAndClipsAWiderOne)
{
    // Green on the left half of the fill, blue on the right.
    wxImage fill(100, 40);
    fill.SetRGB(wxRect(0, 0, 50, 40), 0, 255, 0);
    fill.SetRGB(wxRect(50, 0, 50, 40), 0, 0, 255);
    auto* header = new CTestHeader(m_frame, wxID_ANY, solid(50, 40, wxColour(255, 0, 0)), wxBitmap(fill));
    // Equal minimum and maximum heights fix the header to the 40 rows of its pictures.
    EXPECT_EQ(header->GetMinSize().y, 40);
    EXPECT_EQ(header->GetMaxSize().y, 40);

    // The left picture takes 50 columns and leaves 250 for the 100-wide fill. Stretched, its green
    // half covers columns 50 to 174 and its blue half reaches column 299.
    header->SetSize(0, 0, 300, 40);
    wxImage image = render(*header);
    EXPECT_EQ(testsupport::pixelAt(image, 49, 20), wxColour(255, 0, 0));
    EXPECT_EQ(testsupport::pixelAt(image, 150, 20), wxColour(0, 255, 0));
    EXPECT_EQ(testsupport::pixelAt(image, 299, 20), wxColour(0, 0, 255));

    // Only 50 columns remain, fewer than the fill's 100. Clipping keeps its green left half, so
    // column 99 is green; squeezing the fill would have put blue there.
    header->SetSize(0, 0, 100, 40);
    image = render(*header);
    EXPECT_EQ(testsupport::pixelAt(image, 99, 20), wxColour(0, 255, 0));
}

} // namespace
