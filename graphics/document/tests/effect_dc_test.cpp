/*
 * Checks how the effect DCs change colours, pictures and text, by painting on small work bitmaps
 * and reading single pixels back. Modes and locks are set on the DC first, then pens, brushes and
 * text are set and drawn, and the result is examined after the DC has gone. The circle text tests
 * collect glyph records through a sink instead of reading pixels; the sink is set before drawing
 * and removed before the vector it fills goes out of scope. Further tests cover nested DCs,
 * graphics contexts taken from a DC, the colour helpers and the limits of work bitmaps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>

#include "graphics/document/drawing_helpers.h"
#include "graphics/document/effect_dc.h"

using namespace graphics;

namespace {

using EffectDcPaint = std::function<void(CEffectBitmapDC&)>;

// With maskPass the canvas starts opaque black instead of transparent. The default suits tests
// that use alpha to find ink. The inner block destroys the DC before the bitmap is converted.
wxImage effectDcRender(int w, int h, const EffectDcPaint& paint, bool maskPass = false)
{
    wxBitmap bitmap = CreateWorkBitmap(w, h, maskPass);
    {
        CEffectBitmapDC dc(bitmap);
        paint(dc);
    }
    return bitmap.ConvertToImage();
}

// Comparing wxColour values includes alpha, and a colour made from three channels has alpha 255.
// An expected value without alpha therefore also demands a fully opaque pixel.
wxColour effectDcPixel(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y), image.GetAlpha(x, y));
}

// The colour where the drawing is most opaque (text stems, line centres).
wxColour inkColour(const wxImage& image)
{
    // Starting at -1 makes the first pixel count even on a blank image, which then yields the
    // transparent colour at 0, 0. Among equally opaque pixels the first in row order wins.
    int bestX = 0, bestY = 0, best = -1;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetAlpha(x, y) > best) {
                best = image.GetAlpha(x, y);
                bestX = x;
                bestY = y;
            }
    return effectDcPixel(image, bestX, bestY);
}

// The row range includes top and excludes bottom, and is clipped to the image; a range wholly
// outside it gives false.
bool hasInk(const wxImage& image, int top, int bottom)
{
    for (int y = std::max(0, top); y < std::min(bottom, image.GetHeight()); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetAlpha(x, y) > 0)
                return true;
    return false;
}

const wxFont& bigFont()
{
    // Made on the first call rather than at program start, because wxFont needs wxWidgets to be
    // initialised. The large bold strokes give fully opaque pixels for inkColour to find.
    static const wxFont font(wxFontInfo(28).Family(wxFONTFAMILY_SWISS).Bold());
    return font;
}

enum class Mode { Plain, Mask, Grey, MaskAndGrey, Locked };

// Call this before setting the pen, brush or text colour, so that those calls already meet the
// mode under test.
void applyMode(CEffectBitmapDC& dc, Mode mode)
{
    // The locks take pointers, so the pen and brush are static and outlive each DC that is given
    // them.
    static const wxPen lockedPen(wxColour(0, 0, 255), 5);
    static const wxBrush lockedBrush(wxColour(0, 0, 255));
    if (mode == Mode::Mask || mode == Mode::MaskAndGrey)
        dc.SetMaskMode(true);
    if (mode == Mode::Grey || mode == Mode::MaskAndGrey)
        dc.SetGreyMode(true);
    if (mode == Mode::Locked) {
        dc.LockPen(&lockedPen);
        dc.LockBrush(&lockedBrush);
    }
}

} // namespace

TEST(EffectDC, ModesChangePenBrushAndTextColours)
{
    const wxColour red(255, 0, 0);
    // Pure red turns into grey 76, from 0.299 times 255. Mask mode wins over grey mode when both
    // are set. A lock replaces the pen and brush colours but leaves text red.
    const struct
    {
        Mode mode;
        wxColour expected;     // pen and brush
        wxColour expectedText; // text (locks do not touch it)
    } cases[] = {
        {Mode::Plain, wxColour(255, 0, 0), wxColour(255, 0, 0)},
        {Mode::Mask, wxColour(255, 255, 255), wxColour(255, 255, 255)},
        {Mode::Grey, wxColour(76, 76, 76), wxColour(76, 76, 76)},
        {Mode::MaskAndGrey, wxColour(255, 255, 255), wxColour(255, 255, 255)},
        {Mode::Locked, wxColour(0, 0, 255), wxColour(255, 0, 0)},
    };
    for (const auto& c : cases) {
        const int mode = static_cast<int>(c.mode);
        const wxImage pen = effectDcRender(20, 20, [&](CEffectBitmapDC& dc) {
            applyMode(dc, c.mode);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.SetPen(wxPen(red, 5));
            // The 5 pixel pen is centred on row 10, so the sampled pixel lies well inside the
            // line, away from soft edges.
            dc.DrawLine(2, 10, 18, 10);
        });
        EXPECT_EQ(effectDcPixel(pen, 10, 10), c.expected) << "pen, mode " << mode;
        const wxImage brush = effectDcRender(20, 20, [&](CEffectBitmapDC& dc) {
            applyMode(dc, c.mode);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(red));
            dc.DrawRectangle(5, 5, 10, 10);
        });
        EXPECT_EQ(effectDcPixel(brush, 10, 10), c.expected) << "brush, mode " << mode;
        // This corner is outside the rectangle: no mode may paint the background.
        EXPECT_EQ(brush.GetAlpha(1, 1), 0) << "mode " << mode;
        const wxImage text = effectDcRender(60, 50, [&](CEffectBitmapDC& dc) {
            applyMode(dc, c.mode);
            dc.SetFont(bigFont());
            dc.SetTextForeground(wxColour(255, 0, 0, 40)); // the colour's own alpha is dropped
            dc.DrawText("H", 5, 2);
        });
        EXPECT_EQ(inkColour(text), c.expectedText) << "text, mode " << mode;
    }
}

TEST(EffectDC, GreyKeepsWhite)
{
    // White is the edge case of the weighted sum: its three parts must add up to 255 again, where
    // a sum cut down just below that would show 254.
    const wxImage image = effectDcRender(10, 10, [](CEffectBitmapDC& dc) {
        dc.SetGreyMode(true);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(0, 0, 10, 10);
    });
    EXPECT_EQ(effectDcPixel(image, 5, 5), wxColour(255, 255, 255, 255));
}

TEST(EffectDC, LockedPenSurvivesMaskMode)
{
    const wxPen blue(wxColour(0, 0, 255), 5);
    const wxImage image = effectDcRender(20, 20, [&](CEffectBitmapDC& dc) {
        // Locked before mask mode is switched on, so the blue pen must survive both the switch to
        // white and the red pen set afterwards.
        dc.LockPen(&blue);
        dc.SetMaskMode(true);
        EXPECT_TRUE(dc.IsPenLocked());
        dc.SetPen(wxPen(*wxRED, 5));
        dc.DrawLine(2, 10, 18, 10);
        // Passing null unlocks, yet the blue pen stays current: the red one requested during the
        // lock is not brought back.
        dc.LockPen(nullptr);
        EXPECT_FALSE(dc.IsPenLocked());
        EXPECT_EQ(dc.GetPen().GetColour(), wxColour(0, 0, 255));
    });
    EXPECT_EQ(effectDcPixel(image, 10, 10), wxColour(0, 0, 255, 255));
}

TEST(EffectDC, BitmapsInMaskMode)
{
    // A picture with a mask colour: its transparent part comes out black, the rest white.
    wxImage masked(4, 4);
    masked.SetRGB(wxRect(0, 0, 4, 4), 10, 200, 30);
    // Overwrites the left two columns with the mask colour. Drawn at 1, 1, they land on columns 1
    // and 2, and the visible half on columns 3 and 4.
    masked.SetRGB(wxRect(0, 0, 2, 4), 255, 0, 255);
    masked.SetMaskColour(255, 0, 255);
    const wxImage fromMask = effectDcRender(6, 6, [&](CEffectBitmapDC& dc) {
        dc.SetMaskMode(true);
        dc.DrawBitmap(wxBitmap(masked), 1, 1);
    });
    EXPECT_EQ(effectDcPixel(fromMask, 1, 2), wxColour(0, 0, 0, 255));
    EXPECT_EQ(effectDcPixel(fromMask, 4, 2), wxColour(255, 255, 255, 255));
    EXPECT_EQ(fromMask.GetAlpha(0, 0), 0);

    // Without alpha and mask: a white rectangle of its size, and the DC stays white.
    wxImage opaque(4, 4);
    opaque.SetRGB(wxRect(0, 0, 4, 4), 10, 20, 30);
    const wxImage fromOpaque = effectDcRender(8, 8, [&](CEffectBitmapDC& dc) {
        dc.SetMaskMode(true);
        dc.DrawBitmap(wxBitmap(opaque), 2, 2);
        // Drawing the replacement rectangle must not leave another brush or pen behind for later
        // shapes.
        EXPECT_EQ(dc.GetBrush().GetColour(), *wxWHITE);
        EXPECT_EQ(dc.GetPen().GetColour(), *wxWHITE);
    });
    EXPECT_EQ(effectDcPixel(fromOpaque, 3, 3), wxColour(255, 255, 255, 255));
    EXPECT_EQ(fromOpaque.GetAlpha(7, 7), 0);

    // With alpha: its coverage as grey.
    wxImage alpha(4, 4);
    alpha.SetRGB(wxRect(0, 0, 4, 4), 200, 0, 0);
    alpha.SetAlpha();
    // One alpha byte for each of the 4 by 4 pixels.
    std::fill(alpha.GetAlpha(), alpha.GetAlpha() + 16, 128);
    const wxImage fromAlpha = effectDcRender(4, 4, [&](CEffectBitmapDC& dc) {
        dc.SetMaskMode(true);
        dc.DrawBitmap(wxBitmap(alpha, 32), 0, 0);
    });
    const wxColour grey = effectDcPixel(fromAlpha, 1, 1);
    // The picture's red of 200 plays no part: both alpha and channels follow its coverage of 128.
    // The tolerances leave room for rounding.
    EXPECT_NEAR(grey.Alpha(), 128, 2);
    EXPECT_NEAR(grey.Red(), 128, 3);
    EXPECT_EQ(grey.Red(), grey.Blue());

    // Outside mask mode the picture is drawn as it is.
    const wxImage plain = effectDcRender(4, 4, [&](CEffectBitmapDC& dc) { dc.DrawBitmap(wxBitmap(opaque), 0, 0); });
    EXPECT_EQ(effectDcPixel(plain, 1, 1), wxColour(10, 20, 30, 255));
}

TEST(EffectDC, ContrastOutlineConditions)
{
    const wxColour white(255, 255, 255);
    // White is the reference colour throughout. Text in that colour is outlined when the brush is
    // transparent or white itself, or when the background mode is transparent. An opaque red brush
    // with a solid background already sets it apart, and red text gets no outline even with
    // nothing behind it.
    const struct
    {
        wxColour text;
        wxBrush brush;
        int backgroundMode;
        bool outlined;
    } cases[] = {
        {white, wxBrush(white), wxBRUSHSTYLE_SOLID, true},
        {white, wxBrush(*wxRED), wxBRUSHSTYLE_SOLID, false},
        {white, wxBrush(*wxRED, wxBRUSHSTYLE_TRANSPARENT), wxBRUSHSTYLE_SOLID, true},
        {white, wxBrush(*wxRED), wxBRUSHSTYLE_TRANSPARENT, true},
        {*wxRED, wxBrush(*wxRED, wxBRUSHSTYLE_TRANSPARENT), wxBRUSHSTYLE_TRANSPARENT, false},
    };
    for (const auto& c : cases) {
        const wxImage image = effectDcRender(60, 50, [&](CEffectBitmapDC& dc) {
            dc.SetContrastOutline(true);
            dc.SetReferenceColour(white);
            dc.SetBrush(c.brush);
            dc.SetBackgroundMode(c.backgroundMode);
            dc.SetTextBackground(*wxGREEN);
            dc.SetFont(bigFont());
            dc.SetTextForeground(c.text);
            dc.DrawText("H", 5, 2);
            // Drawing the outline needs another text colour for a while, so the caller's colour
            // must be back afterwards.
            EXPECT_EQ(dc.GetTextForeground(), wxColour(c.text.Red(), c.text.Green(), c.text.Blue(), 255));
        });
        // The outline (128, 128, 128) for white text shows as opaque mid grey around the letter; over
        // an opaque text background, as that background one pixel beyond the text's box.
        int greys = image.GetAlpha(4, 10) > 200 ? 1 : 0;
        // The range from 100 to 160 brackets the outline's 128, and equal red and green exclude
        // tinted blends. The alpha limit keeps faint edge pixels out of the count.
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetAlpha(x, y) > 200 && image.GetRed(x, y) > 100 && image.GetRed(x, y) < 160 &&
                    image.GetGreen(x, y) == image.GetRed(x, y))
                    ++greys;
        EXPECT_EQ(greys > 0, c.outlined) << c.text.GetAsString().utf8_string() << " on "
                                         << c.brush.GetColour().GetAsString().utf8_string() << " style "
                                         << c.brush.GetStyle() << " mode " << c.backgroundMode;
    }
}

TEST(EffectDC, MultilineTextKeepsEmptyLines)
{
    int lineHeight = 0;
    const wxImage image = effectDcRender(40, 120, [&](CEffectBitmapDC& dc) {
        dc.SetFont(wxFontInfo(14));
        dc.SetTextForeground(*wxBLACK);
        // Read inside the paint call, because the height depends on the font set on this DC.
        lineHeight = dc.GetCharHeight();
        DrawMultilineText(dc, "a\n\nb\n", 2, 0);
    });
    ASSERT_GT(lineHeight, 0);
    EXPECT_TRUE(hasInk(image, 0, lineHeight));
    // Starting one row lower tolerates a soft edge from the line above. Neither letter has a
    // descender that could reach further.
    EXPECT_FALSE(hasInk(image, lineHeight + 1, 2 * lineHeight));
    EXPECT_TRUE(hasInk(image, 2 * lineHeight, 3 * lineHeight));
    EXPECT_FALSE(hasInk(image, 3 * lineHeight + 1, 120));
}

TEST(EffectDC, HaloText)
{
    const wxImage image = effectDcRender(60, 50, [&](CEffectBitmapDC& dc) {
        dc.SetFont(bigFont());
        dc.DrawHaloText("H", 5, 2, *wxBLACK, *wxWHITE);
    });
    // Opaque pixels also include blends where the letter's edge lies over the halo, so the checks
    // ask whether 0 and 255 occur, not whether they are the only values.
    std::set<int> opaqueReds;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetAlpha(x, y) == 255)
                opaqueReds.insert(image.GetRed(x, y));
    EXPECT_TRUE(opaqueReds.count(0));   // the letter
    EXPECT_TRUE(opaqueReds.count(255)); // its halo
}

TEST(ColourHelpers, LumaAndScale)
{
    // The weighted sum is rounded, not cut: green gives 0.587 times 255, or 149.7, and is expected
    // as 150.
    const struct
    {
        wxColour in;
        int grey;
    } luma[] = {{*wxWHITE, 255},
                {wxColour(255, 0, 0), 76},
                {wxColour(0, 255, 0), 150},
                {wxColour(0, 0, 255), 29},
                {*wxBLACK, 0}};
    for (const auto& c : luma) {
        EXPECT_EQ(LumaGrey(c.in), wxColour(c.grey, c.grey, c.grey, 255));
        EXPECT_EQ(ColourToGrey(c.in, 0.299, 0.587, 0.114, 255), wxColour(c.grey, c.grey, c.grey, 255));
    }
    // The sum wraps instead of stopping at 255: 765 less 512 is 253. The last argument becomes the
    // alpha unchanged.
    EXPECT_EQ(ColourToGrey(*wxWHITE, 1, 1, 1, 7), wxColour(253, 253, 253, 7)); // 765 keeps its low 8 bits
    // Channels are clamped and fractions dropped: 250 times 1.2 stops at 255, 3 times 0.5 becomes
    // 1, and a negative factor gives 0. The result is opaque even when the input alpha was 10.
    const struct
    {
        wxColour in;
        double factor;
        wxColour out;
    } scale[] = {
        {wxColour(100, 200, 250, 10), 1.2, wxColour(120, 240, 255, 255)},
        {wxColour(100, 200, 250), 0.8, wxColour(80, 160, 200, 255)},
        {wxColour(3, 3, 3), 0.5, wxColour(1, 1, 1, 255)},
        {wxColour(3, 3, 3), -1, wxColour(0, 0, 0, 255)},
    };
    for (const auto& c : scale)
        EXPECT_EQ(ScaleColour(c.in, c.factor), c.out) << c.factor;
}

TEST(CircleText, SmallRadiusIsFullAndStaysFull)
{
    std::vector<CCircleGlyph> glyphs;
    // The sink refers to the local vector, so it has to be removed before the test returns.
    SetCircleGlyphSink([&](const CCircleGlyph& g) { glyphs.push_back(g); });
    effectDcRender(100, 100, [&](CEffectBitmapDC& dc) {
        dc.SetFont(wxFontInfo(10));
        const CCircleTextState state = dc.DrawCircleText("abc", 50, 50, 14.9, 0, 0, 0);
        // A radius of 14.9 is already too small for a ring, so the state comes back full with its
        // radius unchanged and no glyph is reported.
        EXPECT_TRUE(state.full);
        EXPECT_EQ(state.radius, 14.9);
        dc.SetCircleText(true, 0);
        dc.SetCircleTextCentre({50, 50});
        dc.SetCircleTextRadius(10);
        dc.DrawText("abc", 0, 0);
        dc.SetCircleTextRadius(40);
        dc.DrawText("abc", 0, 0); // full until the circle text is set again
        EXPECT_TRUE(glyphs.empty());
        // Setting the circle text clears the full state but keeps centre and radius: the next run
        // is drawn at radius 40, giving the three glyphs counted below.
        dc.SetCircleText(true, 0);
        dc.DrawText("abc", 0, 0);
    });
    SetCircleGlyphSink(nullptr);
    EXPECT_EQ(glyphs.size(), 3u);
}

TEST(CircleText, RunsContinueAlongTheCircle)
{
    std::vector<CCircleGlyph> whole, pieces;
    auto paint = [](std::vector<CCircleGlyph>& out, std::initializer_list<const char*> runs, int type) {
        SetCircleGlyphSink([&](const CCircleGlyph& g) { out.push_back(g); });
        effectDcRender(200, 200, [&](CEffectBitmapDC& dc) {
            dc.SetFont(wxFontInfo(10));
            dc.SetCircleText(true, type);
            dc.SetCircleTextCentre({100, 100});
            dc.SetCircleTextRadius(80);
            // Set once for all runs. Each DrawText continues at the angle where the previous one
            // stopped, which is why two short runs must match a single long one.
            dc.SetCircleTextAngle(M_PI / 2);
            for (const char* run : runs)
                dc.DrawText(run, 0, 0);
        });
        SetCircleGlyphSink(nullptr);
    };
    paint(whole, {"abcdef"}, 0);
    paint(pieces, {"abc", "def"}, 0);
    // Both sizes are asserted before the loop, which indexes the two vectors together.
    ASSERT_EQ(whole.size(), 6u);
    ASSERT_EQ(pieces.size(), 6u);
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(whole[i].x, pieces[i].x) << i;
        EXPECT_EQ(whole[i].y, pieces[i].y) << i;
        EXPECT_DOUBLE_EQ(whole[i].degrees, pieces[i].degrees) << i;
    }
    // Starting at the bottom (pi/2) and turning clockwise: x decreases, the foot points outward.
    EXPECT_EQ(whole[0].x, 100);
    // Y grows downwards, so the angle pi/2 is the lowest point: 100 plus the radius 80. The 0, 0
    // given to DrawText has no influence on the place.
    EXPECT_EQ(whole[0].y, 180);
    EXPECT_DOUBLE_EQ(whole[0].degrees, 180);
    EXPECT_LT(whole[1].x, whole[0].x);

    // Type 1 runs the other way, upside down relative to type 0, inside by the height of "Q".
    std::vector<CCircleGlyph> reversed;
    paint(reversed, {"ab"}, 1);
    ASSERT_EQ(reversed.size(), 2u);
    // Half a turn more than the 180 degrees of type 0 at the same starting angle.
    EXPECT_DOUBLE_EQ(reversed[0].degrees, 360);
    EXPECT_LT(reversed[0].y, 180);
    EXPECT_GT(reversed[1].x, reversed[0].x);
}

TEST(CircleText, RingStepsInward)
{
    std::vector<CCircleGlyph> glyphs;
    SetCircleGlyphSink([&](const CCircleGlyph& g) { glyphs.push_back(g); });
    // Declared outside the paint call so that the final state can be read after the DC has gone.
    CCircleTextState state;
    effectDcRender(200, 200, [&](CEffectBitmapDC& dc) {
        dc.SetFont(wxFontInfo(10));
        dc.SetCircleText(false, 0);
        // A circle of radius 30 is only about 188 pixels long, too short for sixty wide letters,
        // so the text has to move on to smaller rings.
        state = dc.DrawCircleText(wxString('m', 60), 100, 100, 30, 0, 0, 0);
    });
    SetCircleGlyphSink(nullptr);
    ASSERT_FALSE(glyphs.empty());
    EXPECT_LT(state.radius, 30);
    // The distance from the centre shows the ring on which a glyph sits; the last must be clearly
    // further in than the first.
    const double first = std::hypot(glyphs.front().x - 100, glyphs.front().y - 100);
    const double last = std::hypot(glyphs.back().x - 100, glyphs.back().y - 100);
    EXPECT_LT(last, first - 5);
    // The travelled angle stays within one turn in either direction, however many rings were
    // filled.
    EXPECT_GT(state.travelled, -M_PI * 2);
    EXPECT_LT(state.travelled, M_PI * 2);
}

TEST(EffectDC, NestedContextLeavesNoTransformOrClip)
{
    wxBitmap bitmap = CreateWorkBitmap(20, 20);
    {
        CEffectBitmapDC outer(bitmap);
        {
            CEffectNestedDC inner(outer);
            wxGraphicsContext* gc = inner.GetGraphicsContext();
            ASSERT_TRUE(gc);
            // The order matters: after the move by 10, the 3 by 3 clip covers pixels 10 to 12, so
            // the large rectangle below shows only there.
            gc->Translate(10, 10);
            gc->Clip(0, 0, 3, 3);
            inner.SetPen(*wxTRANSPARENT_PEN);
            inner.SetBrush(*wxBLUE_BRUSH);
            inner.DrawRectangle(0, 0, 20, 20);
        }
        outer.SetPen(*wxTRANSPARENT_PEN);
        outer.SetBrush(*wxRED_BRUSH);
        // A leftover move would shift this square away from the corner, and a leftover clip would
        // cut off both squares.
        outer.DrawRectangle(0, 0, 5, 5);
        outer.DrawRectangle(18, 18, 2, 2);
    }
    const wxImage image = bitmap.ConvertToImage();
    EXPECT_EQ(effectDcPixel(image, 11, 11), wxColour(0, 0, 255, 255)); // inner drew, clipped and moved
    EXPECT_EQ(image.GetAlpha(15, 15), 0);
    EXPECT_EQ(effectDcPixel(image, 1, 1), wxColour(255, 0, 0, 255));   // outer without the inner transform
    EXPECT_EQ(effectDcPixel(image, 19, 19), wxColour(255, 0, 0, 255)); // nor its clip
}

TEST(EffectDC, NestedInheritsMaskModeAndLocks)
{
    wxBitmap bitmap = CreateWorkBitmap(10, 10);
    CEffectBitmapDC outer(bitmap);
    const wxBrush locked(*wxGREEN);
    outer.SetMaskMode(true);
    outer.LockBrush(&locked);
    // Grey mode is switched on only to show that it is not inherited, unlike mask mode and the
    // brush lock.
    outer.SetGreyMode(true);
    CEffectNestedDC inner(outer);
    EXPECT_TRUE(inner.IsMaskMode());
    EXPECT_TRUE(inner.IsBrushLocked());
    EXPECT_FALSE(inner.IsPenLocked());
    EXPECT_FALSE(inner.IsGreyMode());
    // The locked green also wins over the white of the inherited mask mode.
    EXPECT_EQ(inner.GetBrush().GetColour(), *wxGREEN);
}

TEST(EffectDC, BitmapsMeasureAt96PixelsPerInch)
{
    wxBitmap bitmap = CreateWorkBitmap(4, 4);
    CEffectBitmapDC dc(bitmap);
    // Fixed for bitmaps whatever the display, so sizes measured on them do not change with the
    // screen.
    EXPECT_EQ(dc.GetPPI(), wxSize(96, 96));
    // The same 7 wide pen becomes 4 at a scale of 1.0 and keeps its 7 at a scale close to zero.
    EXPECT_EQ(MakeDevicePen(dc, wxPen(*wxRED, 7), 1.0).GetWidth(), 4);
    EXPECT_EQ(MakeDevicePen(dc, wxPen(*wxRED, 7), 0.00001).GetWidth(), 7);
}

TEST(EffectDC, TextWithoutAntialiasingHasTwoAlphas)
{
    const wxImage image = effectDcRender(80, 50, [&](CEffectBitmapDC& dc) {
        dc.SetTextAntialiasing(false);
        // Slanted, curved letters would produce many partly covered pixels if smoothing were still
        // on.
        dc.SetFont(wxFontInfo(20).Family(wxFONTFAMILY_ROMAN).Italic());
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText("So", 2, 2);
    });
    std::set<int> alphas;
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
        alphas.insert(image.GetAlpha()[i]);
    // Comparing the whole set also catches a blank canvas, which would hold only 0.
    EXPECT_EQ(alphas, (std::set<int>{0, 255}));
}

TEST(EffectDC, AntialiasedEdgesArePartlyTransparent)
{
    const wxImage image = effectDcRender(40, 40, [&](CEffectBitmapDC& dc) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawEllipse(3, 3, 33, 33);
    });
    int partial = 0;
    for (int i = 0; i < 40 * 40; ++i)
        if (image.GetAlpha()[i] > 0 && image.GetAlpha()[i] < 255)
            ++partial;
    // A curved outline this size crosses many pixels partly, so ten is a low bar that hard edges
    // would still miss.
    EXPECT_GT(partial, 10);
    EXPECT_EQ(image.GetAlpha(20, 20), 255);
}

TEST(EffectGraphicsContext, NearestFilterKeepsFlatHalves)
{
    wxImage source(2, 1);
    source.SetRGB(0, 0, 0, 0, 0);
    source.SetRGB(1, 0, 255, 255, 255);
    const wxImage image = effectDcRender(8, 1, [&](CEffectBitmapDC& dc) {
        peru::P<TEffectGraphicsContext> gc = GetEffectGraphicsContext(&dc);
        // A failed assertion leaves only this lambda, not the test, so the pixel checks below
        // still run.
        ASSERT_TRUE(gc);
        // Must precede the drawing. Smoothing would blend the two source pixels into greys, while
        // the nearest filter gives each exactly four columns.
        gc->SetInterpolationQuality(wxINTERPOLATION_NONE);
        gc->DrawBitmap(wxBitmap(source), 0, 0, 8, 1);
    });
    for (int x = 0; x < 8; ++x) {
        const int expected = x < 4 ? 0 : 255;
        EXPECT_EQ(effectDcPixel(image, x, 0), wxColour(expected, expected, expected, 255)) << x;
    }
}

TEST(EffectGraphicsContext, MaskModeIsTakenWhenMade)
{
    const wxImage image = effectDcRender(10, 10, [&](CEffectBitmapDC& dc) {
        dc.SetMaskMode(true);
        peru::P<TEffectGraphicsContext> gc = GetEffectGraphicsContext(&dc);
        // Switched off only after the context was made, to show that the context keeps the mode it
        // started with.
        dc.SetMaskMode(false);
        ASSERT_TRUE(gc->IsMaskMode());
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(wxColour(200, 0, 0, 128)));
        // Drawn through the inner context, so the conversion must already have happened in
        // SetBrush: alpha 128 becomes opaque grey 128, and the red of 200 is lost.
        gc->GetContext()->DrawRectangle(0, 0, 10, 10);
    });
    EXPECT_EQ(effectDcPixel(image, 5, 5), wxColour(128, 128, 128, 255));
}

TEST(WorkBitmap, SizesAndBackgrounds)
{
    EXPECT_FALSE(CreateWorkBitmap(0, 10).IsOk());
    {
        // Silences the log for this block, as the refusal may be reported there.
        wxLogNull quiet;
        EXPECT_FALSE(CreateWorkBitmap(kMaxWorkBitmapSide + 1, 1).IsOk());
    }
    {
        // Asked again at every paint, the refusal is said at most once.
        struct CWarnings : wxLog
        {
            int count = 0;
            void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
            {
                count += level == wxLOG_Warning ? 1 : 0;
            }
        } warnings;
        // The previous target is kept and restored before the local one is destroyed; otherwise
        // later messages would go to a dead object.
        wxLog* before = wxLog::SetActiveTarget(&warnings);
        for (int paint = 0; paint < 20; ++paint)
            EXPECT_FALSE(CreateWorkBitmap(2000000, 40).IsOk());
        wxLog::SetActiveTarget(before);
        // Zero is accepted as well, because the refusal above may already have used up the single
        // warning.
        EXPECT_LE(warnings.count, 1);
    }
    // A mask starts as opaque black, meaning nothing covered, whereas an ordinary work bitmap
    // starts fully transparent.
    const wxImage mask = CreateWorkBitmap(2, 2, true).ConvertToImage();
    EXPECT_EQ(effectDcPixel(mask, 1, 1), wxColour(0, 0, 0, 255));
    const wxImage clear = CreateWorkBitmap(2, 2).ConvertToImage();
    EXPECT_EQ(clear.GetAlpha(1, 1), 0);
}

TEST(EffectGraphicsContext, MaskModePictures)
{
    wxImage alpha(4, 4);
    alpha.SetRGB(wxRect(0, 0, 4, 4), 200, 0, 0);
    alpha.SetAlpha();
    std::fill(alpha.GetAlpha(), alpha.GetAlpha() + 16, 255);
    // Clears a single corner pixel. Drawn through the context, it leaves the canvas transparent
    // there, whereas a DC's DrawBitmap paints the masked part of a picture black.
    alpha.SetAlpha(0, 0, 0);
    wxImage opaque(4, 4);
    opaque.SetRGB(wxRect(0, 0, 4, 4), 10, 20, 30);
    const wxImage image = effectDcRender(12, 6, [&](CEffectBitmapDC& dc) {
        dc.SetMaskMode(true);
        peru::P<TEffectGraphicsContext> gc = GetEffectGraphicsContext(&dc);
        // Without smoothing, the transparent corner cannot bleed into its neighbours or be filled
        // by them.
        gc->SetInterpolationQuality(wxINTERPOLATION_NONE);
        gc->DrawBitmap(wxBitmap(alpha, 32), 0, 0, 4, 4);
        gc->DrawBitmap(wxBitmap(opaque), 7, 1, 4, 4); // a white rectangle one pixel up and left
    });
    EXPECT_EQ(effectDcPixel(image, 2, 2), wxColour(255, 255, 255, 255));
    EXPECT_EQ(image.GetAlpha(0, 0), 0);
    EXPECT_EQ(effectDcPixel(image, 6, 0), wxColour(255, 255, 255, 255));
    EXPECT_EQ(image.GetAlpha(11, 5), 0);
}
