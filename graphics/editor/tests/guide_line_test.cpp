/*
 * Checks guide lines at three levels: the line objects and their pens and brushes, the pixels they
 * paint, and the drag that places them from a ruler. The painting tests draw into a white 120 by
 * 80 bitmap and probe single pixels of the resulting image. The drag tests share a fixture whose
 * controller starts at (70, 3). OnDrag settles the placed and selected line there, and the hint,
 * click operation and painting checked afterwards depend on that last move.
 */
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/document/graphic_basic_elements.h"
#include "graphics/editor/guide_line_drag_controller.h"
#include "graphics/editor/tests/drag_test_elements.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// Compares the three channels exactly, with no tolerance, so it suits flat areas such as a knob's
// middle but not smoothed edges. The point must lie inside the image.
bool isColour(const wxImage& image, int x, int y, const wxColour& colour)
{
    return image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
           image.GetBlue(x, y) == colour.Blue();
}

// Paints one line at double scale, so document coordinate 20 lands on pixel 40, while the device
// rectangle stays in bitmap pixels.
wxImage paintLine(CGuideLine& line, int state)
{
    wxBitmap bitmap(120, 80, 24);
    {
        // The inner scope destroys the DC, which releases the bitmap, before ConvertToImage reads
        // it.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CPaintContext context(&dc, nullptr);
        context.matrix = CMatrix::Scale(2, 2);
        context.deviceRect = CDoubleRect(0, 0, 120, 80);
        line.Paint(context, state);
    }
    return bitmap.ConvertToImage();
}

} // namespace

TEST(GuideLine, OrientationsClassesAndClones)
{
    peru::P<CGuideLine> horizontal = CGuideLine::CreateGuideLine(0);
    peru::P<CGuideLine> vertical = CGuideLine::CreateGuideLine(1);
    ASSERT_TRUE(horizontal && vertical);
    // The class names run crosswise to the local names: orientation 0, a line of constant y, is a
    // CGuideLineVertical, and orientation 1, a line of constant x, is a CGuideLineHorizontal.
    EXPECT_TRUE(dynamic_cast<CGuideLineVertical*>(horizontal.get()));
    EXPECT_TRUE(dynamic_cast<CGuideLineHorizontal*>(vertical.get()));
    EXPECT_EQ(horizontal->GetOrientation(), 0);
    EXPECT_EQ(vertical->GetOrientation(), 1);
    // Orientations other than 0 and 1 are answered with a null pointer, tried here just above and
    // just below the range.
    EXPECT_FALSE(CGuideLine::CreateGuideLine(2));
    EXPECT_FALSE(CGuideLine::CreateGuideLine(-1));

    // Both coordinates are set, although a line of orientation 1 is placed by x, to show that the
    // clone carries the whole position and not just the coordinate that matters.
    vertical->SetPosition(12.5, 3);
    peru::P<CGuideLine> copy = vertical->Clone();
    EXPECT_NE(copy, vertical);
    EXPECT_EQ(copy->GetOrientation(), 1);
    EXPECT_DOUBLE_EQ(copy->GetPosition().x, 12.5);
    EXPECT_DOUBLE_EQ(copy->GetPosition().y, 3);
}

TEST(GuideLine, PensAndBrushesByState)
{
    struct Case
    {
        int state;
        wxColour brush, outline;
        int outlineWidth;
        wxColour line;
        int lineWidth;
        wxPenStyle lineStyle;
    };
    const wxColour grey(128, 128, 128), red(255, 0, 0), dark(150, 0, 0), black(0, 0, 0);
    // State 1 differs from state 2 in width and in its solid line; the brush is the same dark red
    // for both. State 7 matches none of the first three rows and shows the fallback: black, one
    // pixel wide, solid.
    const Case cases[] = {
        {0, wxColour(180, 180, 180), grey, 1, grey, 1, wxPENSTYLE_DOT},
        {1, dark, red, 2, red, 2, wxPENSTYLE_SOLID},
        {2, dark, red, 1, red, 1, wxPENSTYLE_DOT},
        {7, black, black, 1, black, 1, wxPENSTYLE_SOLID},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGuideLine::GetBrush(c.state).GetColour(), c.brush) << c.state;
        // The second argument picks the pen: false gives the knob's outline, which is solid in
        // each state, and true gives the line itself, whose style varies.
        const wxPen outline = CGuideLine::GetPen(c.state, false);
        EXPECT_EQ(outline.GetColour(), c.outline) << c.state;
        EXPECT_EQ(outline.GetWidth(), c.outlineWidth) << c.state;
        EXPECT_EQ(outline.GetStyle(), wxPENSTYLE_SOLID) << c.state;
        const wxPen line = CGuideLine::GetPen(c.state, true);
        EXPECT_EQ(line.GetColour(), c.line) << c.state;
        EXPECT_EQ(line.GetWidth(), c.lineWidth) << c.state;
        EXPECT_EQ(line.GetStyle(), c.lineStyle) << c.state;
    }
}

TEST(GuideLine, PaintsItsKnobInTheRulerAndItsLineAcrossTheView)
{
    // A line y = 20 maps to window row 40; its knob sits at x = 7 in the left ruler.
    peru::P<CGuideLine> line = dragtest::guide(0, 0, 20);
    const wxImage normal = paintLine(*line, CGuideLine::kStateNormal);
    EXPECT_TRUE(isColour(normal, 7, 40, wxColour(180, 180, 180)));
    // Row 20 is where the knob would be if the matrix were not applied to the position.
    EXPECT_TRUE(isColour(normal, 7, 20, *wxWHITE));
    int grey = 0, blank = 0;
    // The dots' edges are smoothed: a grey pixel is any neutral one clearly darker than the page.
    for (int x = 20; x < 110; ++x) {
        const int r = normal.GetRed(x, 40);
        const bool neutral = r == normal.GetGreen(x, 40) && r == normal.GetBlue(x, 40);
        (neutral && r < 200 ? grey : blank) += 1;
    }
    // The loop sorts 90 columns, 20 to 109, clear of the knob at x = 7. Asking for more than ten
    // of both kinds proves a broken line without fixing the dot pattern.
    EXPECT_GT(grey, 10);
    EXPECT_GT(blank, 10); // dotted

    const wxImage remove = paintLine(*line, CGuideLine::kStateRemove);
    EXPECT_TRUE(isColour(remove, 7, 40, wxColour(150, 0, 0)));
    for (int x = 20; x < 110; ++x) {
        bool red = false;
        // A column passes if one of five rows around 40 is pure red, so the check does not depend
        // on which rows the pen covers.
        for (int y = 38; y <= 42; ++y)
            red = red || isColour(remove, x, y, wxColour(255, 0, 0));
        EXPECT_TRUE(red) << x; // solid
    }

    // The other orientation: x = 30 maps to column 60, knob at y = 7 in the top ruler.
    peru::P<CGuideLine> vertical = dragtest::guide(1, 30, 0);
    const wxImage turned = paintLine(*vertical, CGuideLine::kStateRemove);
    EXPECT_TRUE(isColour(turned, 60, 7, wxColour(150, 0, 0)));
    bool red = false;
    for (int x = 58; x <= 62; ++x)
        red = red || isColour(turned, x, 60, wxColour(255, 0, 0));
    EXPECT_TRUE(red);
    EXPECT_TRUE(isColour(turned, 40, 60, *wxWHITE));
}

namespace {

// The top ruler's drag over a page with one element (x 10..30, centre 20) and one line x = 50.
class GuideLineDrag : public testing::Test
{
protected:
    // Runs before each test, so each gets a fresh controller. The point (70, 3) lies clear of the
    // element and of the line at x = 50, and the last argument is the orientation of the dragged
    // line.
    void SetUp() override
    {
        document = CGraphicDocument::Create();
        element = dragtest::box(10, 10, 20, 20);
        element->SetFlagBit1(true); // selected elements count in this drag
        document->AddElement(element);
        infos = CDragInfos::Create();
        infos->SetDocument(document);
        existing = dragtest::guide(1, 50, 0);
        infos->AddGuideLine(existing);
        infos->AddGuideLine(dragtest::guide(0, 0, 7)); // the other orientation
        drag = CGuideLineDragController::Create(nullptr, infos, 70, 3, CMatrix::Identity(), 1);
    }

    peru::P<CGraphicDocument> document;
    peru::P<CGraphicElement> element;
    peru::P<CDragInfos> infos;
    peru::P<CGuideLine> existing;
    peru::P<CGuideLineDragController> drag;
};

} // namespace

TEST_F(GuideLineDrag, AnswersAsAGuideLineDrag)
{
    EXPECT_EQ(drag->GetOrientation(), 1);
    EXPECT_EQ(drag->GetMode(), 2);
    EXPECT_TRUE(drag->EndsOnLeave());
    EXPECT_TRUE(drag->PaintsAfterRulers());
    EXPECT_FALSE(drag->AllowsAutoScroll());
    EXPECT_EQ(drag->GetCursor(), 6);
    EXPECT_FALSE(drag->WantsDragImage());
    EXPECT_FALSE(drag->GetOperation());
    EXPECT_TRUE(drag->GetHintText().empty());
    // A placed line exists before the first OnDrag, at the x the drag was created with.
    ASSERT_TRUE(drag->GetPlacedLine());
    EXPECT_EQ(drag->GetPlacedLine()->GetOrientation(), 1);
    EXPECT_DOUBLE_EQ(drag->GetPlacedLine()->GetPosition().x, 70);
}

TEST_F(GuideLineDrag, SnapsOntoElementsAndLinesOfItsAxisOnly)
{
    struct Case
    {
        int x, y;
        double placedX, placedY;
        bool selects;
    };
    // Snapping onto a line takes its whole position, so (52, 3) becomes (50, 0), while snapping
    // onto an element changes x alone: (21, 3) becomes (20, 3). In the last two rows y is one away
    // from the element's edge at 10 and from the other line at 7, yet stays as it is.
    const Case cases[] = {
        {52, 3, 50, 0, true},    // onto the existing line: takes its position
        {21, 3, 20, 3, false},   // element centre
        {32, 3, 30, 3, false},   // element corner
        {70, 11, 70, 11, false}, // no y snapping for a vertical line, and not onto the other orientation
        {70, 8, 70, 8, false},
    };
    // The cases share one controller, so the second also shows that moving off a line drops the
    // selection made by the first.
    for (const Case& c : cases) {
        EXPECT_TRUE(drag->OnDrag(c.x, c.y, CMatrix::Identity()));
        EXPECT_DOUBLE_EQ(drag->GetPlacedLine()->GetPosition().x, c.placedX) << c.x;
        EXPECT_DOUBLE_EQ(drag->GetPlacedLine()->GetPosition().y, c.placedY) << c.x;
        EXPECT_EQ(drag->GetSelectedLine() == existing, c.selects) << c.x;
    }
}

TEST_F(GuideLineDrag, AClickAddsACopyOrRemovesTheLineSnappedOnto)
{
    drag->OnDrag(52, 3, CMatrix::Identity());
    EXPECT_EQ(drag->GetClickHint(), "Click to remove selected guideline");
    // Starts as true so that the false below must have been written by the call.
    bool endDrag = true;
    peru::P<COperation> remove = drag->GetClickOperation(52, 3, endDrag);
    EXPECT_FALSE(endDrag);
    auto* removal = dynamic_cast<COperationRemoveGuideline*>(remove.get());
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->GetName(), "Remove Guideline");
    EXPECT_EQ(removal->GetGuideLine(), existing);
    EXPECT_EQ(removal->GetKind(), 0);
    // Asking for the removal also clears the selection; the next OnDrag decides afresh.
    EXPECT_FALSE(drag->GetSelectedLine());

    drag->OnDrag(21, 3, CMatrix::Identity());
    EXPECT_EQ(drag->GetClickHint(), "Click to add guideline");
    peru::P<COperation> add = drag->GetClickOperation(21, 3, endDrag);
    auto* addition = dynamic_cast<COperationAddGuideline*>(add.get());
    ASSERT_TRUE(addition);
    EXPECT_EQ(addition->GetName(), "Add Guideline");
    // The operation holds a line of its own, so moving the placed line later cannot shift the one
    // being added.
    EXPECT_NE(addition->GetGuideLine(), drag->GetPlacedLine());
    EXPECT_DOUBLE_EQ(addition->GetGuideLine()->GetPosition().x, 20);
    EXPECT_EQ(addition->GetGuideLine()->GetOrientation(), 1);
    // Without an editor the operation changes nothing.
    EXPECT_FALSE(addition->Do());
}

TEST_F(GuideLineDrag, PaintsThePlacedOrSelectedLineAndTheAlignedFrame)
{
    // Paints the drag at scale 1, so document units are pixels. Each call starts from a new white
    // bitmap, and nothing of an earlier drag position can remain.
    auto render = [&] {
        wxBitmap bitmap(120, 80, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            CPaintContext context(&dc, nullptr);
            context.matrix = CMatrix::Identity();
            context.deviceRect = CDoubleRect(0, 0, 120, 80);
            drag->Paint(context);
        }
        return bitmap.ConvertToImage();
    };
    drag->OnDrag(21, 3, CMatrix::Identity());
    wxImage image = render();
    EXPECT_TRUE(isColour(image, 20, 7, wxColour(150, 0, 0)));  // placed knob
    EXPECT_TRUE(isColour(image, 50, 7, wxColour(150, 0, 0)));  // the other line of this ruler, state 2
    // The line y = 7 would have its knob here.
    EXPECT_TRUE(isColour(image, 7, 7, *wxWHITE));              // no line of the other ruler
    // Halfway down the element's left edge, away from both vertical lines.
    EXPECT_TRUE(isColour(image, 10, 20, wxColour(255, 0, 0))); // frame of the aligned element

    drag->OnDrag(52, 3, CMatrix::Identity());
    image = render();
    EXPECT_TRUE(isColour(image, 50, 7, wxColour(150, 0, 0)));
    // With the existing line selected, no knob is left where the last move placed one.
    EXPECT_TRUE(isColour(image, 20, 7, *wxWHITE));
}
