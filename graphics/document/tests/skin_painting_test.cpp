/*
 * Paints skin states into a 200 x 100 bitmap and checks where texts, shadows, halos, custom
 * content and cached pictures end up. A test builds a state from layers and hands it to the paint
 * helper, which returns the image and the repaint delay the painter asked for. Results are read in
 * two ways: from the pixels, and from a text sink that reports each text draw with its colour and
 * position. The sink is global, so the fixture installs it on request and removes it after each
 * test. Stub sources supply the text and the custom content.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "graphics/document/effect_dc.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/skin/skin.h"

using namespace graphics;
using namespace graphics::skin;

namespace {

// Answers each request with the same text and keeps the property names in order, so a test can see
// what a layer asked for.
class CTexts : public peru::CObject, public ITextSource
{
public:
    wxString GetText(const wxString& property) override
    {
        asked.push_back(property);
        return text;
    }
    wxString text = "Hx";
    std::vector<wxString> asked;
};

// Fills whatever it is given with red.
class CRedPainter : public peru::CObject, public ICustomLayerPainter
{
public:
    bool PaintCustomLayer(CLayer*, CPaintContext& context, TEffectGraphicsContext* gc, const CDoubleRect& rect,
                          ITextSource*, IAnimationSource*) override
    {
        gc->SetBrush(*wxRED_BRUSH);
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->GetContext()->DrawRectangle(rect.x, rect.y, rect.width, rect.height);
        // The delay has no effect on the drawing; it is there so that a test can follow it from a
        // layer's content out to the caller's context.
        context.RequestRepaint(70);
        ++calls;
        return true;
    }
    int calls = 0;
};

// Starts inside out, so the first pixel taken in by min and max sets all four sides. A right side
// still at -1 means that no pixel was found. All sides are inclusive.
struct Box
{
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

// The pixels that are not white.
Box inkOf(const wxImage& image)
{
    Box box;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) < 200 || image.GetGreen(x, y) < 200 || image.GetBlue(x, y) < 200) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// True as soon as one pixel matches. Each channel must differ by less than the tolerance: with 40,
// pure red is still found as (216, 39, 39) but not as (215, 0, 0).
bool has(const wxImage& image, const wxColour& colour, int tolerance = 40)
{
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (std::abs(image.GetRed(x, y) - colour.Red()) < tolerance &&
                std::abs(image.GetGreen(x, y) - colour.Green()) < tolerance &&
                std::abs(image.GetBlue(x, y) - colour.Blue()) < tolerance)
                return true;
    return false;
}

// The repaint delay is copied out because the paint context it comes from ends with the painting.
struct Painting
{
    wxImage image;
    std::int32_t repaintAfter = 0;
};

// Paints the state on white, 200 x 100 pixels; unit mode 1 maps the rectangle with the identity.
Painting paint(CStatePainter& painter, CState& state, const CDoubleRect& rect, int unitMode, const CMatrix& matrix,
               ITextSource* text = nullptr, ICustomLayerPainter* custom = nullptr)
{
    wxBitmap target(200, 100, 24);
    Painting result;
    {
        wxMemoryDC memory(target);
        memory.SetBackground(*wxWHITE_BRUSH);
        memory.Clear();
        CEffectNestedDC dc(memory);
        const peru::P<TEffectGraphicsContext> gc = GetEffectGraphicsContext(&dc);
        CPaintContext context(&dc, &painter);
        context.matrix = matrix;
        context.unitMode = unitMode;
        // The context holds a plain pointer; gc is declared before it and so outlives it.
        context.graphicsContext = gc.get();
        painter.Paint(&state, context, gc.get(), rect, text, nullptr, custom);
        // Graphics contexts may buffer their output, so it is flushed into the bitmap before the
        // DCs close and the pixels are read.
        gc->GetContext()->Flush();
        result.repaintAfter = context.repaintAfter;
    }
    result.image = target.ConvertToImage();
    return result;
}

// Alignment runs from 0 to 1 on each axis: 0 is left or top, 0.5 the centre, 1 right or bottom.
// Large bold black text leaves ink that is easy to find.
peru::P<CTextLayer> textLayer(double horizontal, double vertical)
{
    peru::P<CTextLayer> layer = CTextLayer::Create();
    layer->SetFont(wxFont(wxFontInfo(20).Bold()));
    layer->SetColor(*wxBLACK);
    layer->SetAlignment(horizontal, vertical);
    return layer;
}

class SkinPaintingTest : public testing::Test
{
protected:
    // The sink captures the fixture, so it must not stay installed once the fixture is destroyed.
    void TearDown() override { SetTextDrawSink({}); }
    // Forgets earlier draws and listens for new ones, which land in m_draws. Call it just before a
    // painting whose draws are to be counted; without a new call, later paintings add to the same
    // list.
    std::vector<CTextDraw> record()
    {
        m_draws.clear();
        SetTextDrawSink([this](const CTextDraw& draw) { m_draws.push_back(draw); });
        return {};
    }
    std::vector<CTextDraw> m_draws;
};

} // namespace

TEST_F(SkinPaintingTest, TextsSitWhereTheirAlignmentPutsThem)
{
    peru::P<CTexts> texts = peru::adoptPtr(new CTexts());
    // Covers x from 20 to 180 and y from 10 to 90. Its centre is (100, 50) and its last pixel
    // (179, 89), the numbers expected below. The vertical tolerances are wider because a font's
    // line height includes space that carries no ink.
    const CDoubleRect rect(20.0, 10.0, 160.0, 80.0);
    for (double alignment : {0.5, 1.0}) {
        peru::P<CState> state = CState::Create("normal");
        state->AddLayer(textLayer(alignment, alignment));
        peru::P<CStatePainter> painter = CStatePainter::Create();
        const Box ink = inkOf(paint(*painter, *state, rect, 1, CMatrix::Identity(), texts.get()).image);
        ASSERT_FALSE(ink.empty()) << alignment;
        if (alignment == 0.5) {
            EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 4);
            EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 50, 6);
        } else {
            EXPECT_NEAR(ink.right, 179, 4);
            EXPECT_NEAR(ink.bottom, 89, 8);
            EXPECT_LE(ink.right, 179) << "the text is clipped to its content rectangle";
        }
    }
    // The text layers were given no property name, so the source is asked for the empty one.
    EXPECT_EQ(texts->asked.back(), "");
}

TEST_F(SkinPaintingTest, ShadowsNeedAPositiveOffsetAndHalosNeverCoverTheText)
{
    peru::P<CTexts> texts = peru::adoptPtr(new CTexts());
    const CDoubleRect rect(0.0, 0.0, 200.0, 100.0);
    struct Case
    {
        // One positive coordinate is enough for a shadow, even if the other is 0; (-2, -2) gives
        // none, and then the text is the only draw.
        CDoublePoint offset;
        bool shadow;
    } cases[] = {{{-2, -2}, false}, {{2, 0}, true}, {{0, 3}, true}};
    for (const Case& c : cases) {
        peru::P<CState> state = CState::Create("normal");
        peru::P<CTextLayer> layer = textLayer(0.5, 0.5);
        layer->SetShadowColor(*wxRED);
        layer->SetShadowRelPosition(c.offset);
        state->AddLayer(layer);
        record();
        peru::P<CStatePainter> painter = CStatePainter::Create();
        const wxImage image = paint(*painter, *state, rect, 1, CMatrix::Identity(), texts.get()).image;
        ASSERT_EQ(m_draws.size(), c.shadow ? 2u : 1u) << c.offset.x << "," << c.offset.y;
        EXPECT_EQ(has(image, *wxRED), c.shadow);
        if (c.shadow) {
            EXPECT_EQ(m_draws[0].colour, *wxRED);
            // The shadow is drawn first so that the text lies over it. For the offset (2, 0) it
            // sits 2 pixels right of the text at the same height; the identity matrix makes offset
            // units equal pixels.
            EXPECT_EQ(m_draws[0].x, m_draws[1].x + int(c.offset.x));
            EXPECT_EQ(m_draws[0].y, m_draws[1].y + int(c.offset.y));
        }
    }

    peru::P<CState> state = CState::Create("normal");
    peru::P<CTextLayer> layer = textLayer(0.5, 0.5);
    layer->SetHaloEnabled(true);
    layer->SetHaloColor(*wxBLUE);
    state->AddLayer(layer);
    record();
    peru::P<CStatePainter> painter = CStatePainter::Create();
    const wxImage image = paint(*painter, *state, rect, 1, CMatrix::Identity(), texts.get()).image;
    // Eight halo draws and then the text, which has to come last or the halo would cover it.
    ASSERT_EQ(m_draws.size(), 9u);
    const CTextDraw& text = m_draws.back();
    EXPECT_EQ(text.colour, *wxBLACK);
    // Counts each step from the text to a halo draw. Steps stay within one pixel and are never (0,
    // 0), which leaves 3 x 3 - 1 = 8 places, so eight different steps mean each neighbour was used
    // exactly once.
    std::map<std::pair<int, int>, int> around;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m_draws[i].colour, *wxBLUE);
        const std::pair<int, int> step(m_draws[i].x - text.x, m_draws[i].y - text.y);
        EXPECT_NE(step, std::make_pair(0, 0));
        EXPECT_LE(std::abs(step.first), 1);
        EXPECT_LE(std::abs(step.second), 1);
        ++around[step];
    }
    EXPECT_EQ(around.size(), 8u) << "each neighbour once";
    EXPECT_TRUE(has(image, *wxBLUE, 60));
}

TEST_F(SkinPaintingTest, CustomContentIsClippedToTheAlphaOfItsShape)
{
    // The shape: opaque on its left half, transparent on its right half.
    wxImage half(20, 20);
    half.SetRGB(wxRect(0, 0, 20, 20), 255, 255, 255);
    half.SetAlpha();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            half.SetAlpha(x, y, x < 10 ? 255 : 0);
    // The 20 x 20 mask is stretched over the 200 x 100 rectangle, so its edge at column 10 moves
    // to x = 100. The samples keep ten pixels or more away from it, where scaling could blend the
    // two halves.
    peru::P<CSkin> shape = CShapeSkin::Create();
    peru::P<CAnimationLayer> mask = CAnimationLayer::Create();
    mask->SetBitmap(wxBitmap(half, 32));
    shape->GetState("normal")->AddLayer(mask);

    peru::P<CCustomLayer> custom = CCustomLayer::Create();
    custom->SetShape(shape);
    peru::P<CState> state = CState::Create("normal");
    state->AddLayer(custom);
    peru::P<CRedPainter> painter = peru::adoptPtr(new CRedPainter());
    peru::P<CStatePainter> states = CStatePainter::Create();
    const Painting painted =
        paint(*states, *state, CDoubleRect(0.0, 0.0, 200.0, 100.0), 1, CMatrix::Identity(), nullptr, painter.get());
    EXPECT_EQ(painter->calls, 1);
    EXPECT_EQ(painted.repaintAfter, 70) << "the content's repaint request reaches the caller";
    const wxImage& image = painted.image;
    for (int x : {5, 50, 90})
        EXPECT_EQ(wxColour(image.GetRed(x, 50), image.GetGreen(x, 50), image.GetBlue(x, 50)), *wxRED) << x;
    for (int x : {110, 150, 195})
        EXPECT_EQ(wxColour(image.GetRed(x, 50), image.GetGreen(x, 50), image.GetBlue(x, 50)), *wxWHITE) << x;
    // The mask is made at the size of the painted rectangle, not at that of the shape's bitmap.
    EXPECT_EQ(custom->GetShapeMask().GetSize(), wxSize(200, 100));

    // Without a shape the content is painted unclipped.
    custom->SetShape(nullptr);
    const wxImage whole =
        paint(*states, *state, CDoubleRect(0.0, 0.0, 200.0, 100.0), 1, CMatrix::Identity(), nullptr, painter.get())
            .image;
    EXPECT_EQ(wxColour(whole.GetRed(150, 50), whole.GetGreen(150, 50), whole.GetBlue(150, 50)), *wxRED);
}

TEST_F(SkinPaintingTest, PicturesAreCachedAt300DpiUnlessPaintingDirectly)
{
    // 25.4 mm is one inch, 300 pixels at 300 dpi, and 12.7 mm is half of that; the expected cache
    // is one pixel less each way, 299 x 149.
    EXPECT_EQ(CStatePainter::CacheSizeFor(CDoubleRect(0.0, 0.0, 25.4, 12.7)), wxSize(299, 149));

    peru::P<CState> state = CState::Create("normal");
    peru::P<CAnimationLayer> picture = CAnimationLayer::Create();
    picture->SetBitmap(wxBitmap(wxImage(8, 8), 32));
    state->AddLayer(picture);
    peru::P<CTexts> texts = peru::adoptPtr(new CTexts());
    state->AddLayer(textLayer(0, 0));
    // Millimetres to pixels: 4 pixels per millimetre.
    const CMatrix toPixels = CMatrix::Scale(4, 4);
    const CDoubleRect millimetres(1.0, 1.0, 25.4, 12.7);

    peru::P<CStatePainter> painter = CStatePainter::Create();
    record();
    paint(*painter, *state, millimetres, 0, toPixels, texts.get());
    EXPECT_EQ(painter->GetCacheBitmap().GetSize(), wxSize(299, 149));
    ASSERT_EQ(m_draws.size(), 1u) << "the text is drawn on the target, not into the cache";

    // A state whose minimum size is larger gets a larger cache.
    peru::P<CAnimationLayer> wide = CAnimationLayer::Create();
    wide->SetBitmap(wxBitmap(wxImage(400, 20), 32));
    // Without scaling the picture keeps its own 400 x 20 pixels. The cache takes the larger value
    // on each axis: 400 over 299 for the width, 149 over 20 for the height.
    wide->SetScaling(false, false, kScaleResize);
    state->AddLayer(wide);
    paint(*painter, *state, millimetres, 0, toPixels, texts.get());
    EXPECT_EQ(painter->GetCacheBitmap().GetSize(), wxSize(400, 149));

    // Direct painting: no cache, texts in the mapped rectangle.
    peru::P<CStatePainter> direct = CStatePainter::Create();
    // Starts the list afresh, as the cached paintings above also added their text draws to it.
    record();
    paint(*direct, *state, millimetres, 1, toPixels, texts.get());
    EXPECT_FALSE(direct->GetCacheBitmap().IsOk());
    ASSERT_EQ(m_draws.size(), 1u);
    // The rectangle starts at 1 mm, which is pixel 4 at 4 pixels per millimetre, and a layer
    // aligned to (0, 0) draws its text exactly there.
    EXPECT_EQ(m_draws[0].x, 4);
    EXPECT_EQ(m_draws[0].y, 4);
}

TEST_F(SkinPaintingTest, WindowsMeasureTextLayersShownOrNot)
{
    peru::P<CSkin> skin = CButtonSkin::Create();
    skin->GetState("normal")->AddLayer(textLayer(0, 0));
    peru::P<CTexts> texts = peru::adoptPtr(new CTexts());
    auto* frame = new wxFrame(nullptr, wxID_ANY, "skin");
    // Measured before Show on purpose: a window that is not yet on screen has to give nearly the
    // same size as a visible one, within 2 pixels.
    const CDoubleSize hidden = skin->GetMinSizeForWindow(frame, texts.get(), nullptr);
    frame->Show();
    const CDoubleSize shown = skin->GetMinSizeForWindow(frame, texts.get(), nullptr);
    frame->Destroy();
    EXPECT_GT(hidden.width, 10);
    EXPECT_GT(hidden.height, 10);
    EXPECT_NEAR(shown.width, hidden.width, 2);
    EXPECT_NEAR(shown.height, hidden.height, 2);
    EXPECT_EQ(hidden.width, std::floor(hidden.width)) << "whole pixels";
}
