/*
 * Exercises on-screen buttons and their container: best size, place in the visible area, cached
 * look, fades between states, hit testing and click events. Most tests make a button with the
 * helper, change a property, and read pixels either from the cached bitmap through look or from a
 * Canvas the control was painted into. The cache is rendered when asked for and dropped by a
 * change, so tests that check dropping must fill it again first. Changes to the enabled or
 * highlighted flag also start a fade unless animation is off, which is why tests of a final look
 * turn it off before changing flags.
 */
#include <gtest/gtest.h>

#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "framework/core/error/error.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/element_types.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/screen_controls.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// Makes a button without an event target. Its centre is half its size, so with the default
// alignment and a visible area starting at (0, 0) it covers (0, 0) to (w, h), and control pixels
// match canvas pixels.
peru::P<CGraphicScreenButton> button(int kind, double w, double h, const wxString& caption = wxString())
{
    peru::P<CGraphicScreenButton> b = med::createScreenButton(nullptr, 7, kind);
    b->SetCaption(caption);
    b->SetSize(w, h);
    b->SetCenter(CDoublePoint(w / 2, h / 2));
    return b;
}

// Reports alpha 255 for an image without an alpha channel, so the result can be compared with an
// opaque wxColour in both cases.
wxColour screenControlPixel(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
                    image.HasAlpha() ? image.GetAlpha(x, y) : 255);
}

// Asking for the cache renders it if a change has dropped it, so this shows the current state
// without a paint. A missing cache gives an invalid image, which callers can test with IsOk.
wxImage look(CGraphicCachedScreenControl& control)
{
    const wxBitmap* cache = control.GetCache();
    return cache ? cache->ConvertToImage() : wxImage();
}

// Paints the control into a bitmap the size of the visible area and answers the repaint request.
struct Canvas
{
    explicit Canvas(int w = 100, int h = 60) : bitmap(CreateWorkBitmap(w, h)), width(w), height(h) {}
    // A template, so that the container can be painted the same way as a single control. The DC is
    // gone when this returns, before the caller reads the bitmap. The result is 0 when the control
    // asks for no further paint. Nothing here clears the bitmap, so successive calls paint over
    // each other.
    template <class Painted> int paint(Painted& control)
    {
        CEffectBitmapDC dc(bitmap);
        CPaintContext context(&dc, nullptr);
        context.visibleRect = CDoubleRect(0, 0, width, height);
        control.Paint(context);
        return context.repaintAfter;
    }
    wxBitmap bitmap;
    int width, height;
};

// A button's best size, measured on a bitmap DC with the toolkit's normal font.
CDoublePoint bestSize(CGraphicScreenButton& b, wxSize* text = nullptr)
{
    // The bitmap only gives the DC something to draw on; text is measured, not drawn, so 4 x 4 is
    // enough.
    wxBitmap scratch = CreateWorkBitmap(4, 4);
    CEffectBitmapGCDC dc(scratch);
    const CDoublePoint best = b.GetBestSize(dc);
    if (text) {
        // The font is set explicitly so that the caption is measured with the normal font whatever
        // the DC has selected by then.
        dc.SetFont(*wxNORMAL_FONT);
        dc.GetMultiLineTextExtent(b.GetCaption(), &text->x, &text->y);
    }
    return best;
}

// A DC on which every line of text measures 37 x 13 pixels, whatever the font.
class CFixedExtentDCImpl : public wxGCDCImpl
{
public:
    CFixedExtentDCImpl(wxDC* owner, const wxMemoryDC& dc) : wxGCDCImpl(owner, dc) {}
    void DoGetTextExtent(const wxString&, wxCoord* x, wxCoord* y, wxCoord* descent, wxCoord* externalLeading,
                         const wxFont*) const override
    {
        *x = 37;
        *y = 13;
        // Callers may pass null for the descent and the leading when they do not need them.
        if (descent)
            *descent = 3;
        if (externalLeading)
            *externalLeading = 0;
    }
};

class CFixedExtentDC : public wxDC
{
public:
    // The wxDC takes ownership of the implementation and deletes it.
    explicit CFixedExtentDC(const wxMemoryDC& dc) : wxDC(new CFixedExtentDCImpl(this, dc)) {}
};

} // namespace

TEST(ScreenControls, BestSizeOfAKnownCaption)
{
    wxBitmap scratch = CreateWorkBitmap(4, 4);
    wxMemoryDC memory(scratch);
    CFixedExtentDC dc(memory);
    auto b = button(0, 10, 10, "Preview");
    CDoublePoint best = b->GetBestSize(dc);
    // The odd text width 37 is rounded up to 38 and gets 8 more, giving 46. The height 13 becomes
    // 14 + 4 = 18, which the minimum raises to 20.
    EXPECT_DOUBLE_EQ(best.x, 46);
    EXPECT_DOUBLE_EQ(best.y, 20);
    wxBitmap icon(16, 16, 32);
    b->SetLeftIcon(&icon);
    best = b->GetBestSize(dc);
    // Text, icon and gap make 37 + 16 + 4 = 57, rounded up to 58, plus 8. The height follows the
    // taller icon: 16 + 4 = 20.
    EXPECT_DOUBLE_EQ(best.x, 66);
    EXPECT_DOUBLE_EQ(best.y, 20);
    // In a column: 13 + 16 + 4 high, 37 wide.
    b->SetLayoutMode(1);
    best = b->GetBestSize(dc);
    // The wider of text and icon counts here: 37, rounded to 38, plus 8. The stacked height 33 is
    // rounded to 34, plus 4.
    EXPECT_DOUBLE_EQ(best.x, 46);
    EXPECT_DOUBLE_EQ(best.y, 38);
}

TEST(ScreenControls, ScreenRectFollowsTheAlignment)
{
    // The centre is an offset from the aligned edge or middle of the visible area, which runs from
    // (4, 4) to (396, 296). For right and bottom, (-20, -20) puts the centre at (376, 276) and the
    // corner 16 before it, at (360, 260). For the horizontal middle, 4 + 196 = 200 gives x = 184,
    // while y = 4 + 10 - 16 = -2 shows that a control may stick out of the area.
    struct Case
    {
        int alignment;
        CDoublePoint centre;
        CDoubleRect expected;
    } cases[] = {
        {kAlignRight | kAlignBottom, {-20, -20}, {360, 260, 32, 32}},
        {kAlignCentreX, {0, 10}, {184, -2, 32, 32}},
        {kAlignLeft | kAlignTop, {30, 40}, {18, 28, 32, 32}},
        {kAlignCentreY | kAlignRight, {-16, 5}, {364, 139, 32, 32}},
    };
    auto b = button(0, 32, 32);
    CPaintContext context(nullptr, nullptr);
    context.visibleRect = CDoubleRect(4, 4, 392, 292);
    for (const Case& c : cases) {
        b->SetAlignment(c.alignment);
        b->SetCenter(c.centre);
        // The expected rectangle stays the same at each zoom: neither the size nor the offset of a
        // screen control is scaled by the context's zoom or matrix.
        for (double zoom : {0.5, 1.0, 4.0}) {
            context.zoom = zoom;
            context.matrix = CMatrix::Scale(zoom, zoom);
            const CDoubleRect r = b->GetScreenRect(context);
            EXPECT_TRUE(r.isNearlyEqual(c.expected))
                << c.alignment << ": " << r.x << ", " << r.y << ", " << r.width << ", " << r.height;
        }
    }
    // Left and top edges are inside, right and bottom edges are not.
    b->SetAlignment(kAlignRight | kAlignBottom);
    b->SetCenter(CDoublePoint(-20, -20));
    // The context still has zoom 4 from the loop, so these points are screen positions against the
    // unscaled rectangle from (360, 260) to (392, 292).
    EXPECT_TRUE(b->HitTest(360, 260, context));
    EXPECT_TRUE(b->HitTest(391.9, 291.9, context));
    EXPECT_FALSE(b->HitTest(392, 280, context));
    EXPECT_FALSE(b->HitTest(370, 292, context));
    EXPECT_FALSE(b->HitTest(359.9, 270, context));
}

TEST(ScreenControls, ButtonDefaults)
{
    wxEvtHandler target;
    auto b = med::createScreenButton(&target, 42, 1);
    EXPECT_EQ(b->GetCommandId(), 42);
    EXPECT_EQ(b->GetKind(), 1);
    EXPECT_EQ(b->GetControlKind(), 5);
    EXPECT_EQ(b->GetFlags(), 0x51u);
    EXPECT_EQ(b->GetAlignment(), 5);
    EXPECT_EQ(b->GetOpacity(), 200);
    EXPECT_EQ(b->GetCaption(), "Button");
    EXPECT_EQ(b->GetCursor(), wxCURSOR_HAND);
    EXPECT_FALSE(b->GetTransition());
    b->SetHintText("Zoom in");
    EXPECT_EQ(b->GetHint(), "Zoom in");
    // A button refuses to be copied by throwing instead of returning a null pointer.
    EXPECT_THROW(b->Clone(), peru::CError);
}

TEST(ScreenControls, BestSize)
{
    auto b = button(0, 10, 10);
    // With no content only the margin of 8 is left across, and the minimum of 20 down.
    EXPECT_DOUBLE_EQ(bestSize(*b).x, 8);
    EXPECT_DOUBLE_EQ(bestSize(*b).y, 20);

    // Icons alone: a gap only between two of them.
    wxBitmap icon16(16, 16, 32);
    wxBitmap tall(17, 30, 32);
    wxBitmap small(10, 10, 32);
    b->SetLeftIcon(&icon16);
    // A single icon gives 16 + 8 across and 16 + 4 down.
    EXPECT_DOUBLE_EQ(bestSize(*b).x, 24);
    EXPECT_DOUBLE_EQ(bestSize(*b).y, 20);
    b->SetLeftIcon(&tall);
    b->SetRightIcon(&small);
    // The 1 rounds the odd sum 17 + 10 + 4 = 31 up to 32 before the margin is added.
    EXPECT_DOUBLE_EQ(bestSize(*b).x, 17 + 10 + 4 + 1 + 8);
    EXPECT_DOUBLE_EQ(bestSize(*b).y, 34);
    b->SetLayoutMode(1);
    // In a column the wider icon sets the width, 17 rounded to 18, and the heights add up with one
    // gap: 30 + 10 + 4 = 44, plus 4.
    EXPECT_DOUBLE_EQ(bestSize(*b).x, 18 + 8);
    EXPECT_DOUBLE_EQ(bestSize(*b).y, 30 + 10 + 4 + 4);

    // With a caption: its extent rounded up to even, plus 8 across and 4 down, at least 20 high.
    auto even = [](int v) { return v % 2 ? v + 1 : v; };
    // The expected sizes are derived from the measured text, because the normal font differs
    // between systems. The two-line caption covers text whose height matters as well as its width.
    for (const wxString caption : {"OK", "Play all", "Apply\nto all slides", "W"}) {
        auto c = button(0, 10, 10, caption);
        wxSize text;
        CDoublePoint best = bestSize(*c, &text);
        ASSERT_GT(text.x, 0);
        EXPECT_DOUBLE_EQ(best.x, even(text.x) + 8) << caption;
        EXPECT_DOUBLE_EQ(best.y, std::max(20, even(text.y) + 4)) << caption;
        c->SetLeftIcon(&icon16);
        best = bestSize(*c);
        // The 20 is the 16 pixel icon plus the gap of 4; it is added before rounding, so the sum
        // is made even and not the text alone.
        EXPECT_DOUBLE_EQ(best.x, even(text.x + 20) + 8) << caption;
        EXPECT_DOUBLE_EQ(best.y, std::max(20, even(std::max(text.y, 16)) + 4)) << caption;
    }
}

TEST(ScreenControls, CachedLookHasOpacityAndClearCorners)
{
    auto b = button(0, 40, 20);
    wxImage image = look(*b);
    ASSERT_TRUE(image.IsOk());
    ASSERT_TRUE(image.HasAlpha());
    const int w = 40, h = 20;
    // Three pixels at each corner stay clear, which rounds the outline. The checks after the loop
    // at (2, 0) and (1, 1) pin the first covered pixels next to them.
    const int corners[][2] = {{0, 0},     {1, 0},     {0, 1},     {w - 1, 0},     {w - 2, 0},     {w - 1, 1},
                              {0, h - 1}, {1, h - 1}, {0, h - 2}, {w - 1, h - 1}, {w - 2, h - 1}, {w - 1, h - 2}};
    for (const auto& p : corners)
        EXPECT_EQ(image.GetAlpha(p[0], p[1]), 0) << p[0] << "," << p[1];
    EXPECT_EQ(image.GetAlpha(2, 0), 200);
    EXPECT_EQ(image.GetAlpha(1, 1), 200);
    EXPECT_EQ(image.GetAlpha(20, 10), 200);

    b->SetOpacity(90);
    // A new opacity drops the cache, as the alpha is part of the rendered bitmap; the next look
    // renders it again.
    EXPECT_FALSE(b->HasCache());
    EXPECT_EQ(look(*b).GetAlpha(20, 10), 90);

    // Disabled controls show at 150 whatever the opacity.
    b->SetAnimated(false);
    // With animation off the disabled look applies at once, so the very next look can be checked.
    b->SetFlags(b->GetFlags() & ~kControlEnabled);
    EXPECT_EQ(look(*b).GetAlpha(20, 10), 150);
}

TEST(ScreenControls, FacesByKindAndState)
{
    auto flat = button(3, 40, 20);
    // The pixel comparison includes alpha, so the button must be fully opaque to equal a plain
    // wxColour.
    flat->SetOpacity(255);
    flat->SetAnimated(false);
    EXPECT_EQ(screenControlPixel(look(*flat), 20, 10), wxColour(38, 38, 38));
    // No frame: the edge shows the face.
    EXPECT_EQ(screenControlPixel(look(*flat), 0, 10), wxColour(38, 38, 38));
    flat->SetFlags(flat->GetFlags() | kControlHighlighted);
    EXPECT_EQ(screenControlPixel(look(*flat), 20, 10), wxColour(72, 72, 72));
    // A second height with the same colour shows that the highlighted face is flat, without a
    // gradient.
    EXPECT_EQ(screenControlPixel(look(*flat), 20, 2), wxColour(72, 72, 72));

    // Kind 1: two bands, the upper one from 1.2 times the first colour down to it; a grey frame.
    auto blue = button(1, 40, 20);
    blue->SetOpacity(255);
    const wxImage face = look(*blue);
    // Row 2 lies a little below the top of the gradient, hence the tolerances; column 20 is far
    // from the frame and the rounded corners.
    const wxColour top = screenControlPixel(face, 20, 2);
    EXPECT_NEAR(top.Red(), 47, 4);
    EXPECT_NEAR(top.Green(), 130, 4);
    EXPECT_NEAR(top.Blue(), 210, 6);
    EXPECT_NEAR(screenControlPixel(face, 20, 18).Blue(), 145, 6);
    // The face has a red of only about 47 near the top, so a red above 100 at the edge must come
    // from the frame.
    EXPECT_GT(screenControlPixel(face, 0, 10).Red(), 100);

    // Disabled: a grey gradient, light at the bottom.
    blue->SetAnimated(false);
    blue->SetFlags(blue->GetFlags() & ~kControlEnabled);
    const wxImage grey = look(*blue);
    EXPECT_NEAR(screenControlPixel(grey, 20, 2).Red(), 109, 6);
    EXPECT_NEAR(screenControlPixel(grey, 20, 18).Red(), 181, 6);
    // Equal red and blue confirm a neutral grey, not a darkened blue.
    EXPECT_EQ(screenControlPixel(grey, 20, 18).Red(), screenControlPixel(grey, 20, 18).Blue());
}

TEST(ScreenControls, IconsBesideTheCaptionAndGreyWhenDisabled)
{
    auto b = button(3, 60, 24);
    b->SetOpacity(255);
    b->SetAnimated(false);
    wxImage red(10, 10);
    red.SetRGB(wxRect(0, 0, 10, 10), 255, 0, 0);
    const wxBitmap icon(red, 24);
    b->SetLeftIcon(&icon);
    b->SetRightIcon(&icon);
    // No caption: the two icons and one gap centred: x from 30 - 12 = 18 to 42, y from 7.
    wxImage image = look(*b);
    // The left icon covers x 18 to 28, the gap 28 to 32 and the right icon 32 to 42. So 20 and 40
    // hit the icons, 30 the gap, and 17 the face just before the left icon.
    EXPECT_EQ(screenControlPixel(image, 20, 12), wxColour(255, 0, 0));
    EXPECT_EQ(screenControlPixel(image, 30, 12), wxColour(38, 38, 38));
    EXPECT_EQ(screenControlPixel(image, 40, 12), wxColour(255, 0, 0));
    EXPECT_EQ(screenControlPixel(image, 17, 12), wxColour(38, 38, 38));
    b->SetFlags(b->GetFlags() & ~kControlEnabled);
    image = look(*b);
    const wxColour grey = screenControlPixel(image, 20, 12);
    EXPECT_EQ(grey.Red(), grey.Green());
    // Pure red turns into its luminance share, 0.299 x 255 = 76.
    EXPECT_NEAR(grey.Red(), 76, 1);
    // In a column the icons keep their colour even when disabled.
    b->SetLayoutMode(1);
    // The size is swapped to make room for the column: 10 + 4 + 10 = 24 high, centred in 60, so
    // the first icon covers y 18 to 28 and contains (12, 20). The alpha of 150 shows that the
    // button is still disabled.
    b->SetSize(24, 60);
    EXPECT_EQ(screenControlPixel(look(*b), 12, 20), wxColour(255, 0, 0, 150));
    // Other layout modes draw no content.
    b->SetLayoutMode(2);
    EXPECT_LT(screenControlPixel(look(*b), 12, 20).Red(), 200);
}

TEST(ScreenControls, DisablingFadesToTheGreyLook)
{
    auto b = button(2, 40, 20);
    Canvas canvas;
    // A first paint in a settled state asks for no repaint.
    EXPECT_EQ(canvas.paint(*b), 0);
    const wxColour coloured = screenControlPixel(canvas.bitmap.ConvertToImage(), 20, 14);

    b->SetFlags(b->GetFlags() & ~kControlEnabled);
    // Changing the flag starts the fade by itself, before any paint.
    ASSERT_TRUE(b->GetTransition());
    EXPECT_TRUE(b->GetTransition()->IsRunning());
    std::vector<int> requests;
    wxColour middle;
    for (int paint = 1; paint <= 10; ++paint) {
        // The loop does not wait, so the fade advances by one step per paint and not by the clock.
        // Someone who paints more often than requested therefore shortens it.
        requests.push_back(canvas.paint(*b));
        if (paint == 5)
            middle = screenControlPixel(canvas.bitmap.ConvertToImage(), 20, 14);
    }
    // Nine paints ask for the next step after 5, the tenth asks for a last one after 10, and by
    // then the transition has been dropped.
    EXPECT_EQ(requests, (std::vector<int>{5, 5, 5, 5, 5, 5, 5, 5, 5, 10}));
    EXPECT_FALSE(b->GetTransition());
    // Half way the red face has lost half its lead over the grey one.
    EXPECT_LT(middle.Red(), coloured.Red());
    // The grey look has more green than the red face, so green rises while red falls.
    EXPECT_GT(middle.Green(), coloured.Green());

    // A fresh bitmap holds this one paint alone, so the alpha read below is that of the disabled
    // look and not a mix with the fade's paints.
    Canvas after;
    EXPECT_EQ(after.paint(*b), 0);
    const wxColour grey = screenControlPixel(after.bitmap.ConvertToImage(), 20, 14);
    EXPECT_EQ(grey.Alpha(), 150);
    EXPECT_NEAR(grey.Red(), grey.Blue(), 2);

    // The highlight fades too; without fade-on-change it switches at once.
    b->SetFlags(b->GetFlags() | kControlHighlighted);
    // This button is still disabled, so a highlight starts a fade in that state too.
    EXPECT_TRUE(b->GetTransition());
    auto still = button(0, 40, 20);
    still->SetAnimated(false);
    still->SetFlags(still->GetFlags() | kControlHighlighted);
    EXPECT_FALSE(still->GetTransition());
}

TEST(ScreenControls, ContentChangesDropTheCacheWithoutFading)
{
    auto b = button(0, 40, 20, "One");
    Canvas canvas;
    // Painting fills the cache. It is repeated after each change below, since otherwise the next
    // check would pass on a cache that was already gone.
    canvas.paint(*b);
    ASSERT_TRUE(b->HasCache());
    b->SetCaption("Two");
    EXPECT_FALSE(b->HasCache());
    EXPECT_FALSE(b->GetTransition());
    canvas.paint(*b);
    ASSERT_TRUE(b->HasCache());
    // Moving the button drops the cache too, although neither its size nor its content changes.
    b->SetCenter(CDoublePoint(30, 30));
    EXPECT_FALSE(b->HasCache());
    canvas.paint(*b);
    b->SetAlignment(kAlignRight);
    EXPECT_FALSE(b->HasCache());
    canvas.paint(*b);
    // A flag outside highlight and enabled neither fades.
    b->SetFlags(b->GetFlags() | 0x1000);
    EXPECT_FALSE(b->HasCache());
    EXPECT_FALSE(b->GetTransition());
}

TEST(ScreenControls, PaintBlitsTheLookAtItsScreenPlace)
{
    auto b = button(3, 20, 10);
    b->SetOpacity(255);
    b->SetAlignment(kAlignRight | kAlignBottom);
    // The offset from the bottom right corner (100, 60) puts the centre at (85, 50).
    b->SetCenter(CDoublePoint(-15, -10));
    Canvas canvas(100, 60);
    canvas.paint(*b);
    const wxImage image = canvas.bitmap.ConvertToImage();
    // Covers (75, 45) to (95, 55).
    EXPECT_EQ(screenControlPixel(image, 85, 50), wxColour(38, 38, 38));
    // The work bitmap starts out transparent, so alpha 0 just left of the button and at its
    // exclusive right edge shows that nothing was drawn there.
    EXPECT_EQ(screenControlPixel(image, 74, 50).Alpha(), 0);
    EXPECT_EQ(screenControlPixel(image, 95, 50).Alpha(), 0);
}

TEST(ScreenControls, ControlAtFindsTheTopmostMatching)
{
    peru::P<CGraphicScreenControls> controls;
    CGraphicScreenControls::Create(controls);
    ASSERT_TRUE(controls);
    auto lower = button(0, 40, 20);
    auto upper = button(1, 40, 20);
    // The upper button now covers x 10 to 50 and the lower one 0 to 40. So x = 15 hits both, 5
    // only the lower and 60 neither.
    upper->SetCenter(CDoublePoint(30, 10));
    controls->AddElement(lower);
    controls->AddElement(upper);
    CPaintContext context(nullptr, nullptr);
    context.visibleRect = CDoubleRect(0, 0, 200, 100);

    // The control added last lies on top and is found first. The default flags 0x51 share bits
    // with the mask 0x11, so both buttons qualify.
    EXPECT_EQ(controls->ControlAt(15, 5, context, 0x11), upper);
    EXPECT_EQ(controls->ControlAt(5, 5, context, 0x11), lower);
    EXPECT_FALSE(controls->ControlAt(60, 5, context, 0x11));
    // A mask that shares no bit with the flags never finds the control under the point.
    EXPECT_FALSE(controls->ControlAt(15, 5, context, 0x2));
    // An empty mask finds nothing; it does not mean that any control will do.
    EXPECT_FALSE(controls->ControlAt(15, 5, context, 0));
    upper->SetFlags(upper->GetFlags() | 0x2);
    EXPECT_EQ(controls->ControlAt(15, 5, context, 0x2), upper);
    upper->SetVisible(false);
    // A hidden control does not block the point: the search goes on to the one beneath.
    EXPECT_EQ(controls->ControlAt(15, 5, context, 0x11), lower);
    // Access by index ignores visibility, so the hidden button keeps its place.
    EXPECT_EQ(controls->GetControl(1), upper);

    // Painting the container paints the visible controls.
    Canvas canvas(200, 100);
    canvas.paint(*controls);
    EXPECT_GT(screenControlPixel(canvas.bitmap.ConvertToImage(), 5, 10).Alpha(), 0);
    // x = 45 belongs to the upper button alone, so a transparent pixel there shows that the hidden
    // one was skipped.
    EXPECT_EQ(screenControlPixel(canvas.bitmap.ConvertToImage(), 45, 10).Alpha(), 0);
}

namespace {
// An ordinary element that is not a screen control, for checking the casts.
class CPlainElement : public CGraphicElement
{
public:
    peru::P<CGraphicElement> Clone() const override { return nullptr; }
    int GetType() const override { return kTypeRectangle; }
};
} // namespace

TEST(ScreenControls, OtherElementsAreNotControls)
{
    peru::P<CGraphicScreenControls> controls;
    CGraphicScreenControls::Create(controls);
    auto other = peru::adoptPtr<CGraphicElement>(new CPlainElement());
    other->SetSize(1000, 1000);
    // The container accepts an element of another kind; the error comes only when the element is
    // used as a control, by index or by a hit test.
    controls->AddElement(other);
    CPaintContext context(nullptr, nullptr);
    EXPECT_THROW(controls->GetControl(0), peru::CCastError);
    EXPECT_THROW(controls->ControlAt(1, 1, context, 0x11), peru::CCastError);
    EXPECT_THROW(AsGraphicControl(other.get()), peru::CCastError);
    // Null is passed through as null, unlike an element of the wrong kind, which throws.
    EXPECT_FALSE(AsGraphicControl(nullptr));
    auto b = button(0, 10, 10);
    EXPECT_EQ(AsGraphicControl(b.get()).get(), b.get());
}

TEST(ScreenControls, ClickSendsAButtonCommand)
{
    wxEvtHandler target;
    int received = 0;
    long extra = 0;
    wxObject* source = nullptr;
    // Bound without an id, so a command with a wrong id still arrives and fails the check instead
    // of going unnoticed.
    target.Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
        ++received;
        EXPECT_EQ(event.GetId(), 6203);
        extra = event.GetExtraLong();
        source = event.GetEventObject();
    });
    auto b = med::createScreenButton(&target, 6203, 0);
    wxObject origin;
    b->OnClick(&origin);
    // The event is handled before OnClick returns; no event loop runs here. The object passed to
    // OnClick arrives as the event object, and the extra value carries the mouse event type.
    EXPECT_EQ(received, 1);
    EXPECT_EQ(extra, static_cast<long>(wxEVT_LEFT_UP));
    EXPECT_EQ(source, &origin);
    // Without a target a click goes nowhere.
    med::createScreenButton(nullptr, 1, 0)->OnClick(&origin);
}
