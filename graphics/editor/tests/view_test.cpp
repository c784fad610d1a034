/*
 * Checks CView: how it fits, zooms and scrolls a document, what it paints, what lies under the
 * pointer, how transitions run and how it is built from a layout file. Most cases show a real
 * borderless view of 400 by 300 pixels in a frame, change its state, then paint it into a bitmap
 * and compare pixels or converted coordinates. A small subclass replaces the timer, the mouse and
 * the pointer position with direct calls, so a case need not wait for the event loop. Many
 * expected numbers follow from that window size and from insets of 4 pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/stdpaths.h>
#include <wx/xrc/xmlres.h>

#include "cmake/test_main/test_paths.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_element.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/fast_fade_transition.h"
#include "graphics/editor/view.h"
#include "graphics/editor/xml_handlers.h"
#include "tests/support/window_checks.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// Opens the view's protected parts and puts the pointer where a case wants it.
class CTestView : public CView
{
public:
    using CView::CView;
    // Far outside the window, so the hint bar keeps its normal place until a case moves the
    // pointer.
    wxPoint pointer{-10000, -10000};
    wxPoint GetPointerScreenPosition() const override { return pointer; }

    // Runs one timer tick without waiting. The handler ignores its event, so one made from a local
    // timer that was never started is enough.
    void Tick()
    {
        wxTimer timer;
        wxTimerEvent event(timer);
        OnTransitionTimer(event);
    }
    // ProcessWindowEvent handles the event before it returns, so a case can check the hover state
    // or the zoom on its next line.
    void SendMouse(wxEventType type, int x, int y)
    {
        wxMouseEvent event(type);
        event.SetEventObject(this);
        event.SetPosition(wxPoint(x, y));
        ProcessWindowEvent(event);
    }
    // Uses the same Paint as the paint event, but draws into a bitmap of the client size. Paint
    // also refreshes the transform and the scroll bars, so some cases call this for that effect
    // alone.
    wxImage Render()
    {
        const wxSize size = GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The inner block ends the memory DC before the conversion, because the bitmap must
            // not stay selected into a DC while it is read.
            wxMemoryDC dc(bitmap);
            Paint(dc);
        }
        return bitmap.ConvertToImage();
    }
    // A hit test needs a paint context and that needs a DC, which the scratch bitmap supplies; the
    // context's sizes come from the window. The default mask 17 is the one the mouse handlers
    // pass. The transform is used as last computed, so call DocumentToWindow or Render first.
    peru::P<CGraphicElement> At(const CDoublePoint& window, std::uint32_t flags = 17)
    {
        wxBitmap scratch(4, 4, 24);
        wxMemoryDC dc(scratch);
        CPaintContext context(&dc, this);
        FillPaintContext(context);
        return HitTest(window.x, window.y, context, flags);
    }
    // The returned context still points at dc, so the DC must outlive it.
    CPaintContext Context(wxDC& dc)
    {
        CPaintContext context(&dc, this);
        FillPaintContext(context);
        return context;
    }
};

class CTestScreenControl : public CGraphicScreenControl
{
public:
    int GetControlKind() const override { return 5; }
};

bool near(const wxColour& a, const wxColour& b, int tolerance)
{
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

// The content box is set by hand, so elements may reach past it without changing the fit. The
// scroll bar case relies on this.
peru::P<CGraphicDocument> documentOf(const CDoubleRect& content)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    document->SetContentBox(content);
    return document;
}

peru::P<CGraphicElement> rectangle(const CDoubleRect& rect, const wxColour& colour)
{
    peru::P<CGraphicElement> element(
        peru::adoptPtr<CGraphicElement>(new CGraphicRectangle(rect, wxPen(colour), wxBrush(colour))));
    element->SetFlags(kFlagElement); // a plain rectangle is a helper shape, not hit
    return element;
}

void expectPoint(const CDoublePoint& actual, double x, double y, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
}

// Gives each case a fresh view, so zoom, layers and caches do not carry over. The view has no
// border because GetClientArea would otherwise take a pixel from each side and shift the expected
// coordinates.
class View : public testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "View", wxPoint(0, 0), wxSize(600, 500));
        // A frame's only child would be stretched over the whole frame.
        panel = new wxPanel(frame);
        view = new CTestView(panel, wxID_ANY, wxPoint(0, 0), wxSize(400, 300), wxBORDER_NONE);
        frame->Show();
        DispatchPendingEvents();
    }
    void TearDown() override
    {
        // Destroy only schedules a top-level window for deletion, so pending work is run
        // afterwards. The panel and the view are children and go with the frame; a case must not
        // delete them.
        frame->Destroy();
        DispatchPendingEvents();
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    CTestView* view = nullptr;
};

TEST_F(View, FitsTheContentAndKeepsTheZoomInRange)
{
    ASSERT_EQ(view->GetClientSize(), wxSize(400, 300));
    // The window is wider than high, so the height decides the scale. The spare width is split
    // evenly: 4 + 392 / 2 - 290 / 2 = 55 on the left, and 4 + 292 / 2 - 290 / 2 = 5 at the top.
    view->SetDocument(documentOf(CDoubleRect(0, 0, 100, 100)));
    // Scale min(390, 290) / 100, centred in the 392 x 292 area inside the insets.
    expectPoint(view->DocumentToWindow(CDoublePoint(0, 0)), 55, 5);
    expectPoint(view->DocumentToWindow(CDoublePoint(100, 100)), 345, 295);
    EXPECT_NEAR(view->GetViewTransform().GetScaleX(), 2.9, 1e-9);

    // Zoom 2 fits the part from 25 to 75 in each direction, so the scale doubles and (50, 50)
    // stays in the middle of the window.
    view->SetZoom(2);
    EXPECT_NEAR(view->GetViewTransform().GetScaleX(), 5.8, 1e-9);
    expectPoint(view->DocumentToWindow(CDoublePoint(50, 50)), 200, 150);

    for (const auto& [request, expected] : {std::pair{10.0, 3.0}, {0.1, 0.5}, {1.5, 1.5}}) {
        view->SetZoom(request);
        EXPECT_EQ(view->GetZoom(), expected);
    }
    view->SetZoom(3);
    view->ZoomIn();
    EXPECT_EQ(view->GetZoom(), 3.0);
    view->ZoomAll();
    EXPECT_EQ(view->GetZoom(), 1.0);
    EXPECT_NEAR(view->GetViewTransform().GetScaleX(), 2.9, 1e-9);
}

TEST_F(View, TheDocumentPointUnderTheZoomAnchorStaysPut)
{
    view->SetDocument(documentOf(CDoubleRect(0, 0, 100, 100)));
    const struct
    {
        double from, to;
        CDoublePoint anchor;
    } cases[] = {
        {1, 2, {200, 150}}, {1, 2, {60, 40}}, {1, 3, {390, 290}}, {2, 0.5, {100, 250}}, {3, 1.5, {10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " at " << c.anchor.x << "," << c.anchor.y);
        // The previous case left a shifted visible rectangle behind; ZoomAll drops it so that each
        // case starts from the full content.
        view->ZoomAll();
        view->SetZoom(c.from);
        // Called for its side effect: it brings the transform up to date, which WindowToDocument
        // does not do itself.
        view->DocumentToWindow(CDoublePoint());
        const CDoublePoint before = view->WindowToDocument(c.anchor);
        view->SetZoom(c.to, c.anchor);
        EXPECT_EQ(view->GetZoom(), c.to);
        expectPoint(view->WindowToDocument(c.anchor), before.x, before.y, 1e-3);
    }
}

TEST_F(View, AnEmptyContentKeepsThePreviousTransform)
{
    view->SetDocument(documentOf(CDoubleRect(0, 0, 100, 100)));
    const CDoublePoint shown = view->DocumentToWindow(CDoublePoint(10, 10));
    // Width 0 makes UpdateTransform return before it touches the matrix, so the old mapping must
    // still answer.
    view->SetDocument(documentOf(CDoubleRect(0, 0, 0, 50)));
    expectPoint(view->DocumentToWindow(CDoublePoint(10, 10)), shown.x, shown.y);
    view->SetDocumentArea(CDoubleRect(0, 0, 8, 8)); // nothing left inside the insets
    view->SetDocument(documentOf(CDoubleRect(0, 0, 40, 40)));
    expectPoint(view->DocumentToWindow(CDoublePoint(10, 10)), shown.x, shown.y);
}

TEST_F(View, ScrollIntoViewMovesByTheOverhang)
{
    view->SetDocument(documentOf(CDoubleRect(0, 0, 100, 100)));
    view->SetZoom(2);
    // Two different rectangles: shown is what the window displays at zoom 2, about 67.6 by 50.3
    // units, while before is the unzoomed rectangle that scrolling moves, here the content box of
    // 100 by 100.
    const CDoubleRect shown = view->GetVisibleDocumentRect();
    const CDoubleRect before = view->GetVisibleRect(false);

    view->ScrollIntoView(CDoubleRect(shown.x + 1, shown.y + 1, 5.0, 5.0));
    EXPECT_TRUE(view->GetVisibleRect(false).isNearlyEqual(before));

    // Starts 3 units before the right edge and is 10 wide, so 7 units stick out and the visible
    // rectangle moves right by 7. The height fits, so y stays.
    view->ScrollIntoView(CDoubleRect(shown.x + shown.width - 3, shown.y + 2, 10.0, 4.0));
    EXPECT_NEAR(view->GetVisibleRect(false).x, before.x + 7, 1e-9);
    EXPECT_NEAR(view->GetVisibleRect(false).y, before.y, 1e-9);
    EXPECT_NEAR(view->GetVisibleDocumentRect().x + view->GetVisibleDocumentRect().width, shown.x + shown.width + 7,
                1e-3);

    view->ScrollIntoView(CDoubleRect(shown.x, shown.y - 6, 4.0, 4.0));
    EXPECT_NEAR(view->GetVisibleRect(false).y, shown.y - 6, 1e-9);
}

TEST_F(View, ScrollBarsStayDisabledWithinOneUnit)
{
    view->SetScrollBarMode(3);
    // Mode 3 shows both bars, and the table tells when they are enabled. At zoom 1 the window
    // shows slightly more than the content, so an overhang of 0.8 leaves a difference below 1
    // unit, while 3 exceeds it. At zoom 2 part of the content lies outside in both directions.
    const struct
    {
        double overhang;
        double zoom;
        bool vertical, horizontal;
    } cases[] = {
        {0, 1, false, false},
        {0.8, 1, false, false},
        {3, 1, true, false},
        {0, 2, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.overhang << " at zoom " << c.zoom);
        const peru::P<CGraphicDocument> document = documentOf(CDoubleRect(0, 0, 100, 100));
        document->AddElement(rectangle(CDoubleRect(40.0, 50.0, 10.0, 50 + c.overhang), *wxRED));
        view->SetDocument(document);
        view->SetZoom(c.zoom);
        // SetDocument cleared the painted extent. Painting measures it again and then updates the
        // bars; without this call the overhang would not be known.
        view->Render();
        EXPECT_TRUE(view->GetScrollBar(true)->IsShown());
        EXPECT_EQ(view->GetScrollBar(true)->IsEnabled(), c.vertical);
        EXPECT_EQ(view->GetScrollBar(false)->IsEnabled(), c.horizontal);
        view->ZoomAll();
    }
    view->SetDocument(nullptr);
    view->Render();
    EXPECT_FALSE(view->GetScrollBar(true)->IsEnabled());
}

TEST_F(View, TheCheckerboardStartsWithTheSecondColour)
{
    const wxColour first(250, 200, 10), second(20, 60, 240);
    view->SetColours(CColourPair(first, second, 1));
    const wxImage image = view->Render();
    // Squares are 8 pixels wide, and those where column plus row is even get the second colour.
    // Pixel (4, 4) is in square 0, 0, while (396, 292) is in column 49 and row 36, an odd sum, so
    // it gets the first.
    EXPECT_EQ(testsupport::pixelAt(image, 4, 4), second);
    EXPECT_EQ(testsupport::pixelAt(image, 12, 4), first);
    EXPECT_EQ(testsupport::pixelAt(image, 4, 12), first);
    EXPECT_EQ(testsupport::pixelAt(image, 12, 12), second);
    EXPECT_EQ(testsupport::pixelAt(image, 396, 292), first);
}

TEST_F(View, ALayerOfOrderZeroIsPaintedBelowTheDocumentButHitFirst)
{
    const peru::P<CGraphicDocument> document = documentOf(CDoubleRect(0, 0, 100, 100));
    const peru::P<CGraphicElement> top = rectangle(CDoubleRect(40, 40, 20, 20), *wxRED);
    document->AddElement(top);
    view->SetDocument(document);
    const peru::P<CGraphicDocument> layer = CGraphicDocument::Create();
    const peru::P<CGraphicElement> below = rectangle(CDoubleRect(30, 30, 40, 40), *wxBLUE);
    layer->AddElement(below);
    // The result is the layer's index in the list, not its order.
    EXPECT_EQ(view->AddElementsLayer(0, layer), 0);

    const wxImage image = view->Render();
    const CDoublePoint middle = view->DocumentToWindow(CDoublePoint(50, 50));
    const CDoublePoint edge = view->DocumentToWindow(CDoublePoint(33, 50));
    EXPECT_EQ(testsupport::pixelAt(image, int(middle.x), int(middle.y)), *wxRED);
    EXPECT_EQ(testsupport::pixelAt(image, int(edge.x), int(edge.y)), *wxBLUE);
    // Painting puts orders up to 0 under the document, but hit testing asks orders from 0 upwards
    // before it. At order 0 the pixel is therefore red while the hit is the blue element.
    EXPECT_EQ(view->At(middle), below);

    // Below 0 the document comes first.
    view->GetLayer(0).order = -1;
    EXPECT_EQ(view->At(middle), top);
    EXPECT_EQ(view->At(edge), below);
    view->RemoveLayer(layer.get());
    EXPECT_EQ(view->GetLayerCount(), 0);
    EXPECT_EQ(view->At(edge), nullptr);
}

TEST_F(View, TheHintBarIsTranslucentRedAndGetsOutOfThePointersWay)
{
    const wxColour background(0, 0, 200);
    view->SetColours(CColourPair()); // no second colour: the window's own background
    view->SetBackgroundColour(background);
    view->ShowHintBar(true);
    view->SetHintText("Drag to move");
    // Red becomes 255 * 150 / 255 = 150, and the blue background keeps 200 * 105 / 255, about 82.
    const wxColour bar(150, 0, 82); // stock red at alpha 150 over the background
    // The pointer is placed in screen coordinates: a window manager must have put the frame where it stays.
    ASSERT_TRUE(testsupport::settledOnScreen(*frame, false));

    wxImage image = view->Render();
    EXPECT_TRUE(near(testsupport::pixelAt(image, 395, 290), bar, 2))
        << testsupport::pixelAt(image, 395, 290).GetAsString();
    EXPECT_TRUE(near(testsupport::pixelAt(image, 395, 10), background, 2));
    const wxBitmap* cached = view->GetHintBitmap();
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->GetSize(), wxSize(401, 22));

    // The pointer within 10 pixels of the bar's top: the bar moves up, from the same picture.
    view->pointer = view->ClientToScreen(wxPoint(100, 279 - 9));
    image = view->Render();
    EXPECT_TRUE(near(testsupport::pixelAt(image, 395, 10), bar, 2));
    EXPECT_TRUE(near(testsupport::pixelAt(image, 395, 290), background, 2));
    EXPECT_EQ(view->GetHintBitmap(), cached);

    view->pointer = view->ClientToScreen(wxPoint(100, 279 - 10));
    image = view->Render();
    EXPECT_TRUE(near(testsupport::pixelAt(image, 395, 290), bar, 2));

    // The same text keeps the cached picture, a new text drops it until the next paint, and an
    // empty text removes the bar.
    view->SetHintText("Drag to move");
    EXPECT_EQ(view->GetHintBitmap(), cached);
    view->SetHintText("Drag to copy");
    EXPECT_EQ(view->GetHintBitmap(), nullptr);
    view->SetHintText("");
    EXPECT_TRUE(near(testsupport::pixelAt(view->Render(), 395, 290), background, 2));
}

TEST_F(View, RulerTicksEveryFiveUnitsAndLabelsEveryFifty)
{
    std::vector<CRulerLabel> labels;
    // The sink collects labels while the rulers are painted. It refers to the local vector, so it
    // is cleared right after the one render that needs it.
    SetRulerLabelSink([&](const CRulerLabel& label) { labels.push_back(label); });
    view->SetDocument(documentOf(CDoubleRect(0, 0, 120, 120)));
    view->ShowRulers(true);
    const wxImage image = view->Render();
    SetRulerLabelSink(nullptr);

    // The darkest of three columns, a few rows up from the top ruler's bottom line.
    const auto ink = [&](double x, int y) {
        int darkest = 255;
        for (int dx = -1; dx <= 1; ++dx)
            darkest = std::min(darkest, int(image.GetRed(int(x) + dx, y)));
        return darkest < 128;
    };
    // Ticks at multiples of 5 cross row 18, and the longer ones at multiples of 10 also reach row
    // 15. Halfway between two ticks there must be no ink.
    for (int v = 0; v < 120; v += 5) {
        SCOPED_TRACE(v);
        const double x = view->DocumentToWindow(CDoublePoint(v, 0)).x;
        EXPECT_TRUE(ink(x, 18));
        EXPECT_EQ(ink(x, 15), v % 10 == 0);
        EXPECT_FALSE(ink(view->DocumentToWindow(CDoublePoint(v + 2.5, 0)).x, 18));
    }

    std::vector<double> across, down;
    for (const CRulerLabel& label : labels)
        (label.vertical ? down : across).push_back(label.vertical ? label.y : label.x);
    // Labels at 0, 50 and 100 fit into 120 units, which gives three per ruler. They must arrive in
    // rising order, since index i is compared with the tick at 50 * i.
    ASSERT_EQ(across.size(), 3u);
    ASSERT_EQ(down.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Centred on the tick.
        const CDoublePoint tick = view->DocumentToWindow(CDoublePoint(50 * i, 50 * i));
        EXPECT_LT(across[i], tick.x);
        EXPECT_GT(across[i], tick.x - 30);
        EXPECT_GT(down[i], tick.y);
        EXPECT_LT(down[i], tick.y + 30);
    }
}

TEST(ViewMarkup, TagsSplitIntoTextsWeightsAndPictures)
{
    using K = CMarkupPiece;
    const CMarkupPiece bold{K::Weight, "", wxFONTWEIGHT_BOLD}, normal{K::Weight, "", wxFONTWEIGHT_NORMAL};
    // Tag names are accepted in upper, lower and mixed case. LIGHT gives the bold weight too, an
    // unknown name such as ITALIC disappears with its tag, and a tag without a closing bracket
    // stays plain text.
    const struct
    {
        const char* text;
        std::vector<CMarkupPiece> markup;
    } markup[] = {
        {"", {}},
        {"plain words", {{K::Text, "plain words"}}},
        {"font[BOLD]Bold font[NORMAL]rest", {bold, {K::Text, "Bold "}, normal, {K::Text, "rest"}}},
        {"a font[light]b", {{K::Text, "a "}, bold, {K::Text, "b"}}},
        {"font[ITALIC]x", {{K::Text, "x"}}},
        {"font[BOLD x", {{K::Text, "font[BOLD x"}}},
        {"x font[Normal]", {{K::Text, "x "}, normal}},
    };
    for (const auto& c : markup) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitMarkupText(c.text), c.markup);
    }
    // Hint texts know pictures and not weights: font[BOLD] stays literal here, and an img tag with
    // an empty name yields no piece.
    const struct
    {
        const char* text;
        std::vector<CMarkupPiece> hint;
    } hints[] = {
        {"Press img[KEY_SHIFT] to snap", {{K::Text, "Press "}, {K::Picture, "KEY_SHIFT"}, {K::Text, " to snap"}}},
        {"img[KEY_ALT]img[KEY_ESC]", {{K::Picture, "KEY_ALT"}, {K::Picture, "KEY_ESC"}}},
        {"img[]x", {{K::Text, "x"}}},
        {"img[KEY_ALT", {{K::Text, "img[KEY_ALT"}}},
        {"font[BOLD]img[KEY_CONTROL]", {{K::Text, "font[BOLD]"}, {K::Picture, "KEY_CONTROL"}}},
    };
    for (const auto& c : hints) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitHintText(c.text), c.hint);
    }
}

TEST_F(View, MarkupLeavesItsWeightOnTheDC)
{
    wxBitmap bitmap(200, 40, 24);
    wxMemoryDC dc(bitmap);
    dc.SetFont(view->GetFont());
    const int plain = dc.GetTextExtent("word").x;
    EXPECT_EQ(view->DrawMarkupText(dc, "word", 0, 0), plain);
    EXPECT_EQ(dc.GetFont().GetWeight(), wxFONTWEIGHT_NORMAL);
    // The last check depends on the weight left behind: GetTextExtent measures the word in bold
    // because nothing has reset the font.
    const int mixed = view->DrawMarkupText(dc, "font[BOLD]word", 0, 0);
    EXPECT_EQ(dc.GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(mixed, dc.GetTextExtent("word").x);
}

TEST(FastFade, FadesTheEndPictureInOverTenSteps)
{
    // Makes two pixels, the first opaque and the second with the given alpha, so one picture can
    // test both sides of a threshold.
    const auto opaque = [](int alpha) {
        wxImage image(2, 1);
        image.InitAlpha();
        image.GetAlpha()[0] = 255;
        image.GetAlpha()[1] = static_cast<unsigned char>(alpha);
        return new wxBitmap(image, 32);
    };
    // Each step adds a tenth of 255 and the fraction is cut off: 25.5 gives 25, 51 stays and 76.5
    // gives 76. The last step ends at 254, not 255.
    const int expected[] = {25, 51, 76, 102, 127, 153, 178, 204, 229, 254};
    const peru::P<CFastFadeTransitionController> fade = CFastFadeTransitionController::Create(0, 255);
    fade->Start(opaque(255), opaque(255));
    EXPECT_TRUE(fade->IsRunning());
    for (int step = 0; step < 10; ++step) {
        EXPECT_FALSE(fade->IsFinished());
        fade->Step();
        EXPECT_EQ(fade->GetEndImage().GetAlpha()[0], expected[step]) << step;
    }
    EXPECT_TRUE(fade->IsFinished());
    EXPECT_EQ(fade->GetRepaintDelay(), 5);

    // With a threshold, the pixels at or below it keep their alpha all the way; the others fade on.
    const peru::P<CFastFadeTransitionController> partial = CFastFadeTransitionController::Create(128, 255);
    // The second pixel's alpha is exactly the threshold, so it must not change; the first fades as
    // before.
    partial->Start(opaque(255), opaque(128));
    for (int step = 0; step < 10; ++step) {
        partial->Step();
        EXPECT_EQ(partial->GetEndImage().GetAlpha()[0], expected[step]) << step;
        EXPECT_EQ(partial->GetEndImage().GetAlpha()[1], 128) << step;
    }

    // An end picture without alpha gets one.
    const peru::P<CFastFadeTransitionController> plain = CFastFadeTransitionController::Create(0, 200);
    plain->Start(new wxBitmap(wxImage(2, 2)), new wxBitmap(wxImage(2, 2)));
    plain->Step();
    ASSERT_TRUE(plain->GetEndImage().HasAlpha());
    // An end value of 200 gives 20 after one of ten steps. Index 3 is the last of the four pixels.
    EXPECT_EQ(plain->GetEndImage().GetAlpha()[3], 20);
}

TEST_F(View, ADocumentTransitionEndsOnTheNextDocumentAndKeepsTheVisibleRectangle)
{
    const peru::P<CGraphicDocument> next = documentOf(CDoubleRect(0, 0, 100, 100));
    next->AddElement(rectangle(CDoubleRect(0, 0, 100, 100), *wxGREEN));
    // Without a document the next one shows at once.
    view->TransitionTo(next, CFastFadeTransitionController::Create(0, 255));
    EXPECT_EQ(view->GetDocument(), next);
    EXPECT_FALSE(view->IsTransitionRunning());

    const peru::P<CGraphicDocument> last = documentOf(CDoubleRect(0, 0, 100, 100));
    last->AddElement(rectangle(CDoubleRect(0, 0, 100, 100), *wxRED));
    const CDoubleRect chosen(20, 20, 40, 40);
    view->SetVisibleRect(chosen);
    view->TransitionTo(last, CFastFadeTransitionController::Create(0, 255));
    // TransitionTo only stores the next document here. The old one stays current until the fade
    // has finished.
    EXPECT_EQ(view->GetDocument(), next);
    view->Render(); // starts the fade, one step done
    EXPECT_TRUE(view->IsTransitionRunning());
    int ticks = 0;
    // The limit of 20 turns a transition that never ends into a wrong count instead of a hang.
    while (view->GetDocument() != last && ticks < 20) {
        view->Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 10); // nine more steps, then the tick that finishes
    EXPECT_FALSE(view->IsTransitionRunning());
    // SetDocument alone would forget the chosen rectangle; FinishTransition puts it back.
    EXPECT_TRUE(view->GetVisibleRect(false).isNearlyEqual(chosen));
    const CDoublePoint middle = view->DocumentToWindow(CDoublePoint(40, 40));
    EXPECT_EQ(testsupport::pixelAt(view->Render(), int(middle.x), int(middle.y)), *wxRED);
}

TEST_F(View, ScreenControlsKeepTheirWindowPlaceAtEveryZoom)
{
    view->SetDocument(documentOf(CDoubleRect(0, 0, 100, 100)));
    // The centre is measured from the aligned edge of the area inside the insets, and half the
    // size is then taken off. The corner control gives 396 - 20 - 16 = 360 and 296 - 20 - 16 =
    // 260; the middle one gives 200 + 0 - 16 = 184 and 4 + 10 - 16 = -2.
    CTestScreenControl corner, middle;
    corner.SetSize(32, 32);
    corner.SetCenter(CDoublePoint(-20, -20));
    corner.SetAlignment(kAlignRight | kAlignBottom);
    middle.SetSize(32, 32);
    middle.SetCenter(CDoublePoint(0, 10));
    middle.SetAlignment(kAlignCentreX);
    for (double zoom : {0.5, 1.0, 2.0, 3.0}) {
        SCOPED_TRACE(zoom);
        view->SetZoom(zoom);
        expectPoint(view->GetControlPosition(corner), 360, 260);
        expectPoint(view->GetControlSize(corner), 32, 32);
        expectPoint(view->GetControlPosition(middle), 184, -2);
    }
}

TEST_F(View, HotspotsAreFoundThroughTheMaskAndHoverFollowsThePointer)
{
    const peru::P<CGraphicDocument> document = documentOf(CDoubleRect(0, 0, 100, 100));
    const peru::P<CGraphicElement> element = rectangle(CDoubleRect(70, 70, 20, 20), *wxRED);
    document->AddElement(element);
    view->SetDocument(document);
    // Covers x from 10 to 110 and y from 20 to 70, so (30, 30) lies on the hotspot alone and (85,
    // 85) on the element alone.
    const peru::P<CGraphicHotspot> hotspot = CGraphicHotspot::Create(CDoubleRect(10, 20, 100, 50));
    expectPoint(hotspot->GetCenter(), 60, 45);
    EXPECT_EQ(hotspot->GetSize().width, 100);
    EXPECT_EQ(hotspot->GetSize().height, 50);
    // The usual mask 17 shares the bit 0x10 with this value, which is why the default hit test
    // below finds the hotspot.
    EXPECT_EQ(hotspot->GetFlags(), 0x92u);
    EXPECT_EQ(hotspot->GetControlKind(), 2);
    const peru::P<CGraphicControls> controls = CGraphicControls::Create();
    controls->AddElement(hotspot);
    view->AddEditorControlsLayer(1, controls);

    const CDoublePoint onHotspot = view->DocumentToWindow(CDoublePoint(30, 30));
    EXPECT_EQ(view->At(onHotspot), hotspot);
    EXPECT_EQ(view->At(onHotspot, 0), nullptr);
    EXPECT_EQ(view->At(onHotspot, 0x1), nullptr); // the hotspot carries 0x10 and 0x80, not 0x1
    wxBitmap scratch(4, 4, 24);
    wxMemoryDC dc(scratch);
    CPaintContext context = view->Context(dc);
    EXPECT_EQ(controls->ControlAt(onHotspot.x, onHotspot.y, context, 0), nullptr);
    hotspot->SetVisible(false);
    EXPECT_EQ(controls->ControlAt(onHotspot.x, onHotspot.y, context, 17), nullptr);
    hotspot->SetVisible(true);

    // Over the element, then over the hotspot alone, then out of the window.
    const CDoublePoint onElement = view->DocumentToWindow(CDoublePoint(85, 85));
    view->SendMouse(wxEVT_MOTION, int(onElement.x), int(onElement.y));
    EXPECT_TRUE(element->GetFlagBit2());
    view->SendMouse(wxEVT_MOTION, int(onHotspot.x), int(onHotspot.y));
    EXPECT_FALSE(element->GetFlagBit2());
    EXPECT_TRUE(hotspot->GetFlagBit2());
    const CDoublePoint stillOn = view->DocumentToWindow(CDoublePoint(40, 40));
    // A second move inside the same hotspot must neither clear its flag nor list it twice.
    view->SendMouse(wxEVT_MOTION, int(stillOn.x), int(stillOn.y));
    EXPECT_TRUE(hotspot->GetFlagBit2());
    ASSERT_EQ(view->GetHoveredObjects().size(), 1u);
    view->SendMouse(wxEVT_LEAVE_WINDOW, 0, 0);
    EXPECT_FALSE(hotspot->GetFlagBit2());
    EXPECT_FALSE(element->GetFlagBit2());
    EXPECT_TRUE(view->GetHoveredObjects().empty());
}

TEST_F(View, CommandsCarryTheirTextsAndAccelerators)
{
    EXPECT_EQ(view->GetCommandText(kViewZoomIn, "Ctrl+U"), "Zoom In\tCtrl+U");
    EXPECT_EQ(view->GetCommandText(kViewZoomAll, ""), "Zoom all Objects");
    EXPECT_EQ(view->GetCommandText(4711, "F1"), "");
    std::vector<wxAcceleratorEntry> entries;
    view->CollectAccelerators(entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].GetKeyCode(), WXK_F8);
    EXPECT_EQ(entries[0].GetCommand(), kViewZoomAll);
    EXPECT_EQ(entries[1].GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(entries[1].GetKeyCode(), 'U');

    view->SetDocument(documentOf(CDoubleRect(0, 0, 100, 100)));
    // Sent as a menu command, so the case covers the binding made in Init as well as the step from
    // 1 to 2.
    wxCommandEvent zoom(wxEVT_MENU, kViewZoomIn);
    view->ProcessWindowEvent(zoom);
    EXPECT_EQ(view->GetZoom(), 2.0);
    view->SendMouse(wxEVT_MIDDLE_DCLICK, 10, 10);
    EXPECT_EQ(view->GetZoom(), 1.0);
}

TEST_F(View, ZoomMenuItemsShowTheSkinsPictures)
{
    CSkinManager& skin = *CSkinManager::GetInstance();
    // The skin manager is a shared instance. Its folder is put back before the first assertion, so
    // a failed one cannot leave it changed for later cases.
    const wxFileName saved = skin.GetArtDirectory();
    wxFileName folder(wxStandardPaths::Get().GetExecutablePath());
    folder.AppendDir("skins");
    folder.AppendDir("graphics");
    folder.SetFullName("");
    skin.SetArtDirectory(folder);
    wxMenu menu;
    view->AppendZoomMenuItems(&menu);
    skin.SetArtDirectory(saved);

    const struct
    {
        int id;
        const char* label;
    } items[] = {
        {kViewZoomAll, "Zoom all Objects\tF8"}, {kViewZoomIn, "Zoom In\tCtrl+U"}, {kViewZoomOut, "Zoom Out\tCtrl+J"}};
    ASSERT_EQ(menu.GetMenuItemCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const wxMenuItem* item = menu.FindItemByPosition(i);
        EXPECT_EQ(item->GetId(), items[i].id);
        EXPECT_EQ(item->GetItemLabel(), items[i].label);
        EXPECT_TRUE(item->GetBitmap().IsOk()) << items[i].label;
    }
    // The key pictures of the hint texts.
    for (const char* key : {"KEY_ALT", "KEY_ESC", "KEY_CONTROL", "KEY_SHIFT"})
        EXPECT_NE(skin.GetBitmap(key, true), nullptr) << key;
}

TEST_F(View, IsBuiltFromALayoutFile)
{
    wxXmlResource resources;
    resources.InitAllHandlers();
    AddXmlResourceHandlers(resources);
    ASSERT_TRUE(resources.Load(lumetta::test::path("EDITOR_TEST_DATA") + "/view.xrc"));
    wxPanel* loaded = resources.LoadPanel(panel, "ViewPanel");
    ASSERT_NE(loaded, nullptr);
    // The handler makes an empty view and then calls Create. The scroll bars exist only if Init
    // ran again with a native window, so the checks below cover that route.
    auto* shown = dynamic_cast<CView*>(loaded->FindWindow(XRCID("preview")));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetSize(), wxSize(120, 80));
    EXPECT_EQ(shown->GetPosition(), wxPoint(5, 6));
    EXPECT_NE(shown->GetScrollBar(true), nullptr);
    EXPECT_EQ(shown->GetScrollBar(true)->GetParent(), shown);
    EXPECT_EQ(shown->GetZoom(), 1.0);
}

} // namespace
