/*
 * Pins down the numbers behind slideshow motion, timing and pictures. Pan and zoom parameters are
 * checked by turning rectangles into parameters and back, so both directions have to change
 * together. The timing tests share a total between pictures and transitions, take out items of
 * fixed length and shift times across cut ranges. The image tests build tiny pictures whose
 * results can be worked out by hand. The hook for random motion is state shared by the whole
 * process, and the test that sets it also clears it.
 */
#include "framework/core/toolkit/slideshow_helpers.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "framework/core/toolkit/hsv.h"

namespace {

TEST(KenBurns, EffectTypeKeysAndNames)
{
    EXPECT_EQ(med::kenBurnsEffectTypeToString(1), "kbet_zoomnoborder");
    EXPECT_EQ(med::kenBurnsEffectTypeToString(4), "kbet_custom");
    // Numbers outside the known range fall back to the key for no effect instead of failing.
    EXPECT_EQ(med::kenBurnsEffectTypeToString(7), "kbet_none");
    EXPECT_EQ(med::kenBurnsEffectTypeToString(-1), "kbet_none");
    // Keys are matched without regard to case, and an unknown key gives 0, the same as the key for
    // no effect.
    EXPECT_EQ(med::kenBurnsEffectTypeFromString("KBET_NONE"), 0);
    EXPECT_EQ(med::kenBurnsEffectTypeFromString("kbet_custom"), 4);
    EXPECT_EQ(med::kenBurnsEffectTypeFromString("kbet_random"), 3);
    EXPECT_EQ(med::kenBurnsEffectTypeFromString("bogus"), 0);
    EXPECT_EQ(med::kenBurnsEffectTypeDisplayName(2), "Zoom with some border");
    // The custom effect has a key but no display name, so an empty name doesn't prove that a type
    // is unknown.
    EXPECT_EQ(med::kenBurnsEffectTypeDisplayName(4), "");
    EXPECT_EQ(med::kenBurnsEffectTypeDisplayName(9), "");
}

TEST(KenBurns, ViewParametersRoundTrip)
{
    double x, y, zoom;
    // The view equal to the whole frame is the neutral case, with no offset and no zoom.
    med::kenBurnsRectToParams(1000, 500, wxRect2DDouble(0, 0, 1000, 500), x, y, zoom);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, 0);
    EXPECT_DOUBLE_EQ(zoom, 0);
    // A centred view of half the frame's size keeps both offsets at 0, but its zoom is 0.275 and
    // not 0.5: the parameter is on a scale of its own and can't be read as the share cut away.
    med::kenBurnsRectToParams(1000, 500, wxRect2DDouble(250, 125, 500, 250), x, y, zoom);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, 0);
    EXPECT_NEAR(zoom, 0.275, 1e-12);
    const wxRect2DDouble whole = med::computeKenBurnsRect(1000, 500, 0, 0, 0);
    EXPECT_DOUBLE_EQ(whole.m_x, 0);
    EXPECT_DOUBLE_EQ(whole.m_y, 0);
    EXPECT_DOUBLE_EQ(whole.m_width, 1000);
    EXPECT_DOUBLE_EQ(whole.m_height, 500);
    // Off centre: the inverse gives the view back.
    med::fitKenBurnsRect(1000, 500, wxRect2DDouble(100, 60, 600, 300), x, y, zoom);
    const wxRect2DDouble back = med::computeKenBurnsRect(1000, 500, x, y, zoom);
    EXPECT_NEAR(back.m_x, 100, 1e-9);
    EXPECT_NEAR(back.m_y, 60, 1e-9);
    EXPECT_NEAR(back.m_width, 600, 1e-9);
    EXPECT_NEAR(back.m_height, 300, 1e-9);
}

// One preset motion: the frame, the size at which the picture is shown in it, the effect type, and
// the views expected at the start and the end, in frame coordinates.
struct PresetCase {
    wxSize frame, shown;
    int type;
    wxRect2DDouble start, end;
};

TEST(KenBurns, PresetMotions)
{
    // Type 1 views take 80% of the frame and type 2 views 90%. In the first row the view is
    // 800x400. It is centred across, at x = (1000 - 800) / 2 = 100, and travels down from y = 0 to
    // 500 - 400 = 100. In the third row it is centred in height, at y = 50, and travels right from
    // x = 0 to 200.
    const PresetCase cases[] = {
        // Picture as high as the frame: top edge to bottom edge.
        {{1000, 500}, {800, 500}, 1, {100, 0, 800, 400}, {100, 100, 800, 400}},
        {{1000, 500}, {800, 500}, 2, {50, 0, 900, 450}, {50, 50, 900, 450}},
        // Picture as wide as the frame: left edge to right edge.
        {{1000, 500}, {1000, 400}, 1, {0, 50, 800, 400}, {200, 50, 800, 400}},
        {{1000, 500}, {1000, 400}, 2, {0, 25, 900, 450}, {100, 25, 900, 450}},
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.type);
        double v[6];
        // The first three outputs describe the start view and the last three the end view, in the
        // order x, y, zoom.
        med::makeKenBurnsRects(c.frame, c.shown, c.type, v[0], v[1], v[2], v[3], v[4], v[5]);
        double e[6];
        med::kenBurnsRectToParams(c.frame.x, c.frame.y, c.start, e[0], e[1], e[2]);
        med::kenBurnsRectToParams(c.frame.x, c.frame.y, c.end, e[3], e[4], e[5]);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(v[i], e[i], 1e-12) << i;
    }
    // The ones would survive if the function returned without writing, so the zeros show that a
    // type without a preset motion still sets its outputs.
    double v[6] = {1, 1, 1, 1, 1, 1};
    for (int type : {0, 4, 9}) {
        med::makeKenBurnsRects({1000, 500}, {800, 500}, type, v[0], v[1], v[2], v[3], v[4], v[5]);
        for (double value : v)
            EXPECT_EQ(value, 0) << type;
    }
}

void fakeRandomMotion(double& a, double& b, double& c, double& d, double& e, double& f)
{
    // Six different values, so outputs passed on in the wrong order are noticed.
    a = 0.1, b = 0.2, c = 0.3, d = 0.4, e = 0.5, f = 0.6;
}

TEST(KenBurns, RandomMotionThroughTheHook)
{
    double v[6] = {1, 1, 1, 1, 1, 1};
    // With no hook installed the random type must not call through the null pointer, and it yields
    // no motion.
    med::setKenBurnsRandomHook(nullptr);
    med::makeKenBurnsRects({1000, 500}, {800, 500}, 3, v[0], v[1], v[2], v[3], v[4], v[5]);
    for (double value : v)
        EXPECT_EQ(value, 0);
    med::setKenBurnsRandomHook(&fakeRandomMotion);
    med::makeKenBurnsRects({1000, 500}, {800, 500}, 3, v[0], v[1], v[2], v[3], v[4], v[5]);
    // The hook outlives the test, so it is cleared before the checks to keep later tests from
    // getting the fake motion.
    med::setKenBurnsRandomHook(nullptr);
    const double expected[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(v[i], expected[i]);
}

TEST(SlideTiming, SplitDuration)
{
    // First row: 0.25 of 20 is 5, which over 3 transitions gives 5/3, and the remaining 15 over 4
    // pictures gives 3.75. In the fourth row 1.5 / 4 = 0.375 is raised to one second, so the
    // pieces add up to more than the 2 asked for.
    struct Case {
        double a;
        int n, m;
        double d;
        bool on;
        double picture, transition;
    } cases[] = {
        {0.25, 4, 3, 20, true, 3.75, 5.0 / 3},
        {0.25, 1, 3, 20, true, 20, 0},
        {0.25, 4, 3, 20, false, 5, 0},
        {0.25, 4, 3, 2, true, 1, 0.5 / 3},  // the picture share is below a second
        {0.25, 4, 0, 20, true, 5, 0},       // transitions on but none to time
        {0.25, 0, 3, 20, true, 0, 0},
        {0.25, -2, 3, 20, false, 0, 0},
        // A share that would make the transitions outlast the pictures stops where both are equal.
        {0.5, 20, 19, 76, true, 76.0 / 39, 76.0 / 39},
        {0.9, 10, 9, 60, true, 60.0 / 19, 60.0 / 19},
        {0.9, 10, 9, 12, true, 1, 12.0 / 19}, // the equal share is below a second
    };
    for (const Case& c : cases) {
        // Neither result is expected to be negative, so -1 reveals an output left unset.
        double picture = -1, transition = -1;
        med::splitSlideDuration(c.a, c.n, c.m, c.d, c.on, picture, transition);
        EXPECT_NEAR(picture, c.picture, 1e-9) << c.n << " " << c.m << " " << c.d;
        EXPECT_NEAR(transition, c.transition, 1e-9) << c.n << " " << c.m << " " << c.d;
    }
}

struct FixedItem {
    double seconds;
};

TEST(SlideTiming, SubtractFixedDurations)
{
    const auto durationOf = [](const FixedItem& item) { return item.seconds; };
    // The fixed lengths add up to 2 + 3 + 1 + 4 = 10, which leaves 20 of 30. Two pictures and one
    // transition leave the counts; the third list takes time but lowers neither count.
    const std::vector<FixedItem> pictures{{2}, {3}}, transitions{{1}}, others{{4}};
    int n = 10, m = 9;
    double d = 30;
    med::subtractFixedDurations(pictures, transitions, others, n, m, d, durationOf);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(m, 8);
    EXPECT_DOUBLE_EQ(d, 20);
    // Exactly nothing left, and less than nothing: everything as it was.
    for (double total : {10.0, 7.0}) {
        // The call changes its arguments in place, so they are set afresh for each total. A total
        // of 10 would leave 0 and a total of 7 would leave -3; both must be refused as a whole,
        // counts included.
        n = 10, m = 9, d = total;
        med::subtractFixedDurations(pictures, transitions, others, n, m, d, durationOf);
        EXPECT_EQ(n, 10);
        EXPECT_EQ(m, 9);
        EXPECT_DOUBLE_EQ(d, total);
    }
}

TEST(SlideTiming, TimesOverCuts)
{
    // Each cut is a start and an end in uncut time. Mapping 10 first adds the 1 of the first cut;
    // the resulting 11 lies past the second cut's start at 10, so its 2 are added too, giving 13.
    // Comparing the bare 10 with the second cut would not be enough.
    const med::CutList cuts{{2, 3}, {10, 12}};
    EXPECT_DOUBLE_EQ(med::mapTimeOverCuts(5, 0, cuts), 6);
    EXPECT_DOUBLE_EQ(med::unmapTimeOverCuts(6, 0, cuts), 5);
    EXPECT_DOUBLE_EQ(med::mapTimeOverCuts(1, 0, cuts), 1);
    EXPECT_DOUBLE_EQ(med::mapTimeOverCuts(2, 0, cuts), 2);  // at a cut's start: not yet inside
    EXPECT_DOUBLE_EQ(med::mapTimeOverCuts(10, 0, cuts), 13);
    EXPECT_DOUBLE_EQ(med::unmapTimeOverCuts(13, 0, cuts), 10);
    // The second argument shifts the start: 4 + 1 = 5 lies past the first cut, which makes it 6.
    // The inverse takes off both again.
    EXPECT_DOUBLE_EQ(med::mapTimeOverCuts(4, 1, cuts), 6);
    EXPECT_DOUBLE_EQ(med::unmapTimeOverCuts(6, 1, cuts), 4);
    EXPECT_DOUBLE_EQ(med::mapTimeOverCuts(4, 0, {}), 4);
}

TEST(Geometry, ComparisonsAndIntersection)
{
    EXPECT_TRUE(areNearlyEqual(1.0, 1.00005));
    EXPECT_FALSE(isNearlyEqual(1.0, 1.0002));
    EXPECT_TRUE(isEqualWithin(1.0, 1.4, 0.5));
    // The limit itself no longer counts as equal: a difference of exactly 0.5 fails with a
    // tolerance of 0.5.
    EXPECT_FALSE(isEqualWithin(1.0, 1.5, 0.5));
    EXPECT_TRUE(isLessThanThree(2));
    EXPECT_FALSE(isLessThanThree(3));
    // Rectangles that merely touch at a corner count as intersecting, whichever is given first.
    EXPECT_TRUE(med::rectsIntersect({0, 0, 10, 10}, {10, 10, 5, 5}));
    EXPECT_TRUE(med::rectsIntersect({10, 10, 5, 5}, {0, 0, 10, 10}));
    EXPECT_TRUE(med::rectsIntersect({0, 0, 10, 10}, {2, 2, 2, 2}));
    EXPECT_FALSE(med::rectsIntersect({0, 0, 10, 10}, {11, 0, 5, 5}));
    // This one ends at y = -6 + 5 = -1, so it stops short of the other's top edge.
    EXPECT_FALSE(med::rectsIntersect({0, 0, 10, 10}, {0, -6, 5, 5}));
}

TEST(Hsv, PrimaryColoursBothWays)
{
    // Hue is a fraction of the full circle, so green is at 1/3 and blue at 2/3. White and black
    // have no hue, and 0 is the agreed answer for them.
    struct Case {
        std::uint8_t r, g, b;
        double h, s, v;
    } cases[] = {
        {255, 0, 0, 0, 1, 1}, {0, 255, 0, 1.0 / 3, 1, 1}, {0, 0, 255, 2.0 / 3, 1, 1}, {255, 255, 255, 0, 0, 1}, {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double h, s, v;
        EXPECT_TRUE(graphics::RgbToHsv(c.r, c.g, c.b, h, s, v));
        EXPECT_NEAR(h, c.h, 1e-12);
        EXPECT_NEAR(s, c.s, 1e-12);
        EXPECT_NEAR(v, c.v, 1e-12);
        std::uint8_t r, g, b;
        graphics::HsvToRgb(h, s, v, r, g, b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
    double h, s, v;
    // The raw hue is (0 - 128) / 255 / 6, about -0.084; adding a full turn brings it to about
    // 0.916.
    graphics::RgbToHsv(255, 0, 128, h, s, v);  // red is the largest, hue wraps around
    EXPECT_GT(h, 0.9);
    EXPECT_LT(h, 1.0);
}

TEST(Images, FitIntoSize)
{
    wxImage wide(40, 20);
    // The smaller of the two ratios wins: 30/40 = 0.75 gives 30x15.
    fitImageIntoSize(wide, {30, 30});
    EXPECT_EQ(wide.GetSize(), wxSize(30, 15));
    wxImage tall(10, 30);
    fitImageIntoSizeHighQuality(tall, {30, 30});
    EXPECT_EQ(tall.GetSize(), wxSize(10, 30));
    wxImage odd(3, 2);
    // Small pictures are enlarged as well: the ratio is min(10/3, 5/2) = 2.5, so the width becomes
    // 7.5 and the height 5.
    fitImageIntoSize(odd, {10, 5});
    EXPECT_EQ(odd.GetSize(), wxSize(8, 5));  // 7.5 rounds up
}

TEST(Images, AverageColour)
{
    wxImage image(2, 1);
    image.SetRGB(0, 0, 200, 0, 0);
    image.SetRGB(1, 0, 0, 0, 0);
    // Mean (100, 0, 0): saturation already full, value 100/255 + 0.1.
    const wxColour colour = averageImageColour(image);
    // The sum is 125.5 and the fraction is cut off, so 125 is expected, not 126.
    EXPECT_EQ(colour.Red(), static_cast<int>((100.0 / 255 + 0.1) * 255));
    EXPECT_EQ(colour.Green(), 0);
    EXPECT_EQ(colour.Blue(), 0);
    EXPECT_EQ(colour.Alpha(), 255);
    wxImage grey(1, 1);
    grey.SetRGB(0, 0, 100, 100, 100);
    // Grey gains saturation 0.4 at hue 0: a reddish tone.
    const wxColour tinted = averageImageColour(grey);
    EXPECT_GT(tinted.Red(), tinted.Green());
    EXPECT_EQ(tinted.Green(), tinted.Blue());
    // An image without pixels gives opaque black, with no division by a pixel count of zero.
    EXPECT_EQ(averageImageColour(wxImage()), wxColour(0, 0, 0, 255));
}

TEST(Images, CopyCappingAlpha)
{
    wxImage plain(2, 1);
    // A picture without an alpha channel counts as fully opaque, so it gains a channel holding the
    // cap. Copies of a wxImage share their pixels, so the source is checked to be still without
    // one.
    const wxImage capped = med::copyImageCappingAlpha(plain, 100);
    ASSERT_TRUE(capped.HasAlpha());
    EXPECT_EQ(capped.GetAlpha(0, 0), 100);
    EXPECT_FALSE(plain.HasAlpha());
    wxImage withAlpha(2, 1);
    withAlpha.InitAlpha();
    withAlpha.SetAlpha(0, 0, 50);
    withAlpha.SetAlpha(1, 0, 200);
    const wxImage both = med::loadImageCappingAlpha(withAlpha, 100);
    // The cap is an upper limit, not a factor: 50 stays 50 and 200 drops to 100.
    EXPECT_EQ(both.GetAlpha(0, 0), 50);
    EXPECT_EQ(both.GetAlpha(1, 0), 100);
    EXPECT_EQ(withAlpha.GetAlpha(1, 0), 200);
}

wxBitmap filled(int width, int height, const wxColour& colour)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image, 24);
}

TEST(Images, DiagonalSplit)
{
    const wxBitmap a = filled(60, 60, *wxRED);
    const wxBitmap b = filled(60, 60, *wxBLUE);
    // The function hands over a bitmap created with new, which the caller must delete.
    std::unique_ptr<wxBitmap> blended(med::blendDiagonalSplit(a, b));
    ASSERT_TRUE(blended && blended->IsOk());
    EXPECT_EQ(blended->GetSize(), wxSize(60, 60));
    const wxImage pixels = blended->ConvertToImage();
    // Below-left of the diagonal A, above-right B, the seam on the diagonal itself darker.
    EXPECT_EQ(wxColour(pixels.GetRed(5, 50), pixels.GetGreen(5, 50), pixels.GetBlue(5, 50)), *wxRED);
    EXPECT_EQ(wxColour(pixels.GetRed(50, 5), pixels.GetGreen(50, 5), pixels.GetBlue(50, 5)), *wxBLUE);
    EXPECT_LT(pixels.GetBlue(30, 30) + pixels.GetRed(30, 30), 128);

    // B smaller than A: A's size, and A's colour where B has no pixel.
    const wxBitmap small = filled(30, 30, *wxBLUE);
    std::unique_ptr<wxBitmap> mixed(med::blendDiagonalSplit(a, small));
    const wxImage mixedPixels = mixed->ConvertToImage();
    EXPECT_EQ(mixed->GetSize(), wxSize(60, 60));
    // The pixel (25, 2) is above the diagonal and inside the 30x30 picture, so it is blue; (50, 5)
    // is above it too but outside, so red shows.
    EXPECT_EQ(mixedPixels.GetBlue(25, 2), 255);
    EXPECT_EQ(mixedPixels.GetRed(50, 5), 255);
    EXPECT_EQ(mixedPixels.GetRed(58, 50), 255);  // right of the diagonal but outside B
}

} // namespace

namespace {

TEST(Windows, CentreWindowOn)
{
    wxFrame reference(nullptr, wxID_ANY, "reference", wxPoint(100, 50), wxSize(301, 200));
    wxFrame window(nullptr, wxID_ANY, "window", wxPoint(0, 0), wxSize(100, 51));
    reference.SetSize(100, 50, 301, 200);
    window.SetSize(0, 0, 100, 51);
    med::centreWindowOn(reference, window);
    // The expected position comes from the geometry the windows really have, since the desktop may
    // not grant the sizes asked for. With those sizes it would be (201 / 2 + 100, 149 / 2 + 50) =
    // (200, 124), the halves rounded down.
    const wxRect r = reference.GetRect();
    const wxSize s = window.GetSize();
    EXPECT_EQ(window.GetPosition(), wxPoint((r.width - s.x) / 2 + r.x, (r.height - s.y) / 2 + r.y));
}

} // namespace
