/*
 * Drives the move, rubber-band, resize and rotate drag controllers with scripted pointer steps and
 * held keys, and checks the frames, snaps, hints, painted pixels and recorded operations that
 * result. One fixture under several suite names owns the document, the list of moved elements, the
 * history and the key state that the controllers read. A typical drag has a fixed order: add
 * elements, build the drag infos, construct the controller, record the start state, drag, then
 * either restore the start state or commit. Pointer positions are mostly written in document units
 * and turned into window pixels by a common view matrix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/drag_move_controller.h"
#include "graphics/editor/drag_resize_controller.h"
#include "graphics/editor/graphic_controls.h"
#include "graphics/editor/operation_history.h"
#include "graphics/editor/tests/drag_test_elements.h"
#include "tests/support/window_checks.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// Gives the controllers the keys the test says are held, in place of the real keyboard. The set is
// looked up at each query, so changing it between two steps of one drag takes effect on the next
// step.
class CHeldKeys : public IInputState
{
public:
    bool IsKeyDown(wxKeyCode key) override { return keys.count(key) != 0; }
    wxPoint GetPointerPosition() override { return wxPoint(0, 0); }

    std::set<wxKeyCode> keys;
};

// Window = 2 x document + (10, 20).
const CMatrix kView = CMatrix::Multiply(CMatrix::Translate(10, 20), CMatrix::Scale(2, 2));

// Rounds to whole pixels, as a real pointer reports them. With the factor 2, coordinates in halves
// land exactly on a pixel: 30.5 gives 2 x 30.5 + 10 = 71. Other fractions end up to a quarter of a
// unit off.
wxPoint win(double x, double y)
{
    const CDoublePoint p = CMatrix::TransformPoint(kView, CDoublePoint(x, y));
    return wxPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

// Plain shapes are not picked by a band until marked as elements.
peru::P<CGraphicElement> pickable(const peru::P<CGraphicElement>& element)
{
    // Marks the element in place and hands back the same pointer, so the call can be nested inside
    // add.
    element->AddFlags(kFlagElement);
    return element;
}

// The tolerance of 1e-6 absorbs rounding in the matrix arithmetic. The text tells which case of a
// loop has failed.
void expectRect(const CDoubleRect& actual, const CDoubleRect& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-6) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-6) << what;
}

// A document of a 200 x 200 page, the elements to drag and the others, run through a history.
class DragFixture : public ::testing::Test
{
protected:
    // This installs a plain pointer to a member, so TearDown has to take it out again before the
    // fixture and its key set are destroyed.
    void SetUp() override { SetInputState(&keys); }
    void TearDown() override { SetInputState(nullptr); }

    // With moved set, the element is also listed for later infos calls. Without it, it is merely
    // part of the document, as something to snap to or to pick. Call this before infos, which
    // reads the list as it stands at that moment.
    peru::P<CGraphicElement> add(const peru::P<CGraphicElement>& element, bool moved)
    {
        document->AddElement(element);
        if (moved)
            movedElements.push_back(element);
        return element;
    }
    // Each controller gets a CDragInfos of its own. A test that clears movedElements first, as the
    // minimum size case does, can drag a different element in the same document.
    peru::P<CDragInfos> infos(const std::vector<peru::P<CGuideLine>>& lines = {})
    {
        peru::P<CDragInfos> result = CDragInfos::Create();
        result->SetDocument(document);
        for (const auto& element : movedElements)
            result->AddMovedElement(element);
        for (const auto& line : lines)
            result->AddGuideLine(line);
        return result;
    }
    // Puts the start state back, takes the operation and runs it.
    peru::P<COperation> commit(CDragController& controller)
    {
        // The elements go back first because the operation makes the whole change from the start
        // state when the history executes it. Left at their dragged places, they would not show
        // whether the operation itself reproduces the drag. A drag with nothing to record gives
        // null, and then nothing is executed.
        controller.RestoreBeforeCommit();
        peru::P<COperation> operation = controller.GetOperation();
        if (operation) {
            EXPECT_TRUE(history->Execute(operation));
        }
        return operation;
    }

    CHeldKeys keys;
    // The page centre (100, 100), which the Ctrl snap and the centre lines refer to, follows from
    // this content box.
    peru::P<CGraphicDocument> document = [] {
        peru::P<CGraphicDocument> d = CGraphicDocument::Create();
        d->SetContentBox(CDoubleRect(0, 0, 200, 200));
        return d;
    }();
    std::vector<peru::P<CGraphicElement>> movedElements;
    peru::P<COperationHistory> history = peru::adoptPtr(new COperationHistory());
};

// Keeps just the selection, which the rubber band reads and writes. Tests set it before building
// the controller to give a start selection and read it after each step. It reports no guide lines.
class FakeEditor : public IEditor
{
public:
    int GetGuideLineCount() override { return 0; }
    void AddGuideLine(const peru::P<CGuideLine>&) override {}
    void RemoveGuideLine(const peru::P<CGuideLine>&) override {}
    void SetSelection(const std::vector<peru::P<CGraphicElement>>& elements, bool) override { selection = elements; }
    std::vector<peru::P<CGraphicElement>> GetSelection() override { return selection; }

    std::vector<peru::P<CGraphicElement>> selection;
};

} // namespace

using MoveDrag = DragFixture;

TEST_F(MoveDrag, ATinyOffsetRecordsNothing)
{
    add(dragtest::box(10, 10, 20, 20), true);
    // 100 window pixels per unit: one pixel is 0.01.
    const CMatrix fine = CMatrix::Scale(100, 100);
    // The press at pixel 1500 is document position 15. One pixel gives the offset (0.01, -0.01)
    // and no operation, two pixels give (0.02, -0.02) and an operation, so the limit lies between
    // them.
    for (const auto& [pixels, recorded] : {std::pair{1, false}, std::pair{2, true}}) {
        CDragMoveController move(nullptr, infos(), 1500, 1500, fine);
        move.RecordStartState();
        move.OnDrag(1500 + pixels, 1500 - pixels, fine);
        EXPECT_EQ(move.GetOperation() != nullptr, recorded) << pixels;
        // Both rounds drag the same box, so it must be back at its start before the next round
        // builds its infos.
        move.RestoreStartState();
    }
}

TEST_F(MoveDrag, GuideLinesSnapWithoutModifiersAndTheOtherMasksWaitForASlowStep)
{
    // Each case makes two steps to the same place. The first travels far from the press and counts
    // as fast; the second travels 0 pixels and counts as slow, which is when the Ctrl and Alt
    // snaps may act.
    add(dragtest::box(10, 10, 20, 20), true);
    add(dragtest::box(130, 10, 20, 20), false);
    // Offsets: d = 79 puts the centre 1 off the page centre (Ctrl), d = 99 the right edge 1 off
    // the other element's left edge (Alt).
    struct Case
    {
        std::set<wxKeyCode> held;
        double d;
        double fast, slow;
    };
    // The box starts centred at 20 with its right edge at 30. With Ctrl and d = 79 the centre
    // arrives at 99 and snaps to the page centre 100, so the offset is 80. With Alt and d = 99 the
    // right edge arrives at 129 and snaps to the other box's left edge 130, offset 100. The last
    // row shows that Ctrl held together with Alt leaves that edge snap out.
    const Case cases[] = {
        {{}, 79, 79, 79},
        {{WXK_CONTROL}, 79, 79, 80},
        {{WXK_ALT}, 79, 79, 79},
        {{WXK_ALT, WXK_CONTROL}, 79, 79, 80},
        {{}, 99, 99, 99},
        {{WXK_ALT}, 99, 99, 100},
        {{WXK_CONTROL}, 99, 99, 99},
        {{WXK_ALT, WXK_CONTROL}, 99, 99, 99},
    };
    for (const Case& c : cases) {
        keys.keys = c.held;
        CDragMoveController move(nullptr, infos(), win(20, 20).x, win(20, 20).y, kView);
        move.RecordStartState();
        const wxPoint to = win(20 + c.d, 20);
        move.OnDrag(to.x, to.y, kView);
        EXPECT_NEAR(move.GetOffset().x, c.fast, 1e-9) << c.d << " keys " << c.held.size();
        move.OnDrag(to.x, to.y, kView); // at rest
        EXPECT_NEAR(move.GetOffset().x, c.slow, 1e-9) << c.d << " keys " << c.held.size();
        EXPECT_NEAR(move.GetOffset().y, 0, 1e-9);
        move.RestoreStartState();
    }

    // Under 4 pixels since the previous step counts as slow; 8 does not.
    keys.keys = {WXK_CONTROL};
    CDragMoveController move(nullptr, infos(), win(20, 20).x, win(20, 20).y, kView);
    move.RecordStartState();
    // From 95 to 99 is 4 units or 8 pixels, too fast to snap, so the offset stays 79. From 99 to
    // 99.5 is a single pixel, and the centre at 99.5 is pulled to 100, which makes the offset 80.
    move.OnDrag(win(95, 20).x, win(95, 20).y, kView);
    move.OnDrag(win(99, 20).x, win(99, 20).y, kView);
    EXPECT_NEAR(move.GetOffset().x, 79, 1e-9);
    move.OnDrag(win(99.5, 20).x, win(99.5, 20).y, kView);
    EXPECT_NEAR(move.GetOffset().x, 80, 1e-9);
    move.RestoreStartState();

    // A guide line snaps on the first, fast step.
    keys.keys = {};
    // The numbers below count from a box centred at (20, 20).
    movedElements.front()->SetCenter(CDoublePoint(20, 20));
    CDragMoveController guided(nullptr, infos({dragtest::guide(1, 41, 41)}), win(20, 20).x, win(20, 20).y, kView);
    guided.RecordStartState();
    // The pointer moves 10.5 units and puts the right edge at 40.5. The vertical guide line at 41
    // pulls it on by half a unit, so the offset becomes 11, and the snap shows up in the results.
    guided.OnDrag(win(30.5, 20).x, win(30.5, 20).y, kView);
    EXPECT_NEAR(guided.GetOffset().x, 11, 1e-9);
    EXPECT_FALSE(guided.GetResults().empty());
}

TEST_F(MoveDrag, BoundsClampAndSwitchSnappingOff)
{
    peru::P<CGraphicElement> element = add(dragtest::box(10, 10, 20, 20), true);
    CDragMoveController move(nullptr, infos({dragtest::guide(1, 99, 99)}), win(20, 20).x, win(20, 20).y, kView);
    move.SetDragBounds(CDoubleRect(0, 0, 100, 100));
    move.RecordStartState();
    // The raw offset is (280, -70). The box spans 10 to 30 on both axes, so bounds of 0 to 100
    // leave it 70 to the right and 10 upwards.
    move.OnDrag(win(300, -50).x, win(300, -50).y, kView);
    EXPECT_NEAR(move.GetOffset().x, 70, 1e-9);
    EXPECT_NEAR(move.GetOffset().y, -10, 1e-9);
    expectRect(element->GetBoundingRect(), CDoubleRect(80, 0, 20, 20), "clamped");
    // Right edge 1 off the guide line, which a bounded move ignores.
    move.OnDrag(win(88, 20).x, win(88, 20).y, kView);
    // Offsets count from the press at 20, not from the clamped place of the step before: 88 - 20 =
    // 68. The right edge is then at 98, inside the bounds, so no clamping is mixed into this
    // check.
    EXPECT_NEAR(move.GetOffset().x, 68, 1e-9);
    EXPECT_TRUE(move.GetResults().empty());
}

TEST_F(MoveDrag, TheCommittedOperationReproducesTheLastStep)
{
    peru::P<CGraphicElement> a = add(dragtest::box(10, 10, 20, 20), true);
    peru::P<CGraphicElement> b = add(dragtest::box(50, 60, 10, 10), true);
    CDragMoveController move(nullptr, infos(), win(20, 20).x, win(20, 20).y, kView);
    move.RecordStartState();
    move.OnDrag(win(30, 25).x, win(30, 25).y, kView);
    // The steps do not add up: the second replaces the offset (10, 5) by (13, 7). So a goes from
    // (20, 20) to (33, 27) and b from (55, 65) to (68, 72).
    move.OnDrag(win(33, 27).x, win(33, 27).y, kView);
    const CDoublePoint draggedA = a->GetCenter(), draggedB = b->GetCenter();
    EXPECT_NEAR(draggedA.x, 33, 1e-9);
    EXPECT_NEAR(draggedB.y, 72, 1e-9);
    ASSERT_TRUE(commit(move));
    EXPECT_NEAR(a->GetCenter().x, draggedA.x, 1e-9);
    EXPECT_NEAR(a->GetCenter().y, draggedA.y, 1e-9);
    EXPECT_NEAR(b->GetCenter().x, draggedB.x, 1e-9);
    EXPECT_NEAR(b->GetCenter().y, draggedB.y, 1e-9);
    // Both elements were moved by one operation, so a single undo takes both back.
    history->Undo();
    EXPECT_NEAR(a->GetCenter().x, 20, 1e-9);
    EXPECT_NEAR(b->GetCenter().y, 65, 1e-9);
}

using RubberBand = DragFixture;

TEST_F(RubberBand, SelectsWhatItMeetsPlusTheStartSelection)
{
    peru::P<CGraphicElement> a = add(pickable(dragtest::box(10, 10, 20, 20)), false);
    peru::P<CGraphicElement> b = add(pickable(dragtest::box(50, 10, 20, 20)), false);
    peru::P<CGraphicElement> c = add(pickable(dragtest::box(10, 60, 20, 20)), false);
    FakeEditor editor;
    // Has to be set before the controller is built. The band works from the selection it found at
    // the start and not from the result of its previous step; otherwise a and b would still be
    // selected after the last step below.
    editor.selection = {c};
    CDragSelectController band(&editor, nullptr, infos(), win(5, 5).x, win(5, 5).y, kView);
    // A selection is no change of the document, so there is nothing for the history.
    EXPECT_FALSE(band.GetOperation());
    band.OnDrag(win(35, 35).x, win(35, 35).y, kView);
    EXPECT_EQ(editor.selection, (std::vector<peru::P<CGraphicElement>>{a, c}));
    // The band now covers 5 to 60 by 5 to 15 and cuts a and b without enclosing either, which is
    // enough to pick them. Of the elements met, b, which was added later, comes first, and the
    // start selection follows.
    band.OnDrag(win(60, 15).x, win(60, 15).y, kView);
    EXPECT_EQ(editor.selection, (std::vector<peru::P<CGraphicElement>>{b, a, c}));
    // The band now runs left and up from its start and meets nothing, which leaves the start
    // selection.
    band.OnDrag(win(1, 1).x, win(1, 1).y, kView);
    EXPECT_EQ(editor.selection, (std::vector<peru::P<CGraphicElement>>{c}));
}

TEST_F(RubberBand, PaintsATranslucentFillAboveSixPixels)
{
    peru::P<CGraphicElement> a = add(pickable(dragtest::box(10, 10, 20, 20)), false);
    FakeEditor editor;
    // The band alone is painted, onto white, so the black element under it does not appear and the
    // pixels show the band's own colours. The bitmap has to be released from the device context
    // before its pixels are read.
    auto paint = [](CDragSelectController& band) {
        wxBitmap bitmap(200, 200, 24);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CPaintContext context(&dc, nullptr);
        context.matrix = kView;
        band.Paint(context);
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    };

    // 4 window pixels: not drawn, yet it meets the element.
    CDragSelectController small(&editor, nullptr, infos(), win(9, 9).x, win(9, 9).y, kView);
    small.OnDrag(win(11, 11).x, win(11, 11).y, kView);
    EXPECT_EQ(editor.selection, (std::vector<peru::P<CGraphicElement>>{a}));
    const wxImage blank = paint(small);
    // The band would lie at pixels 28 to 32 by 38 to 42, well inside the part checked here.
    for (int y = 20; y < 50; ++y)
        for (int x = 20; x < 50; ++x)
            ASSERT_EQ(blank.GetRed(x, y), 255) << x << "," << y;

    CDragSelectController large(&editor, nullptr, infos(), win(5, 5).x, win(5, 5).y, kView);
    large.OnDrag(win(50, 50).x, win(50, 50).y, kView);
    const wxImage image = paint(large);
    // (25, 25) is window pixel (60, 70), inside the fill and clear of the frame; (5, 5) is (20,
    // 30), the frame's corner.
    const wxPoint inside = win(25, 25), corner = win(5, 5);
    // 50 of 255 of (39, 153, 255) over white.
    EXPECT_NEAR(image.GetRed(inside.x, inside.y), 213, 2);
    // Each channel c gives 255 - (255 - c) x 50 / 255: red 255 - 216 x 50 / 255 = 213, green 255 -
    // 102 x 50 / 255 = 235, and blue stays 255.
    EXPECT_NEAR(image.GetGreen(inside.x, inside.y), 235, 2);
    EXPECT_NEAR(image.GetBlue(inside.x, inside.y), 255, 2);
    // The frame's pen (smoothed by the toolkit's renderer).
    EXPECT_NEAR(image.GetRed(corner.x, corner.y), 39, 20);
    EXPECT_NEAR(image.GetGreen(corner.x, corner.y), 153, 20);
    EXPECT_EQ(image.GetRed(corner.x - 1, corner.y - 1), 255);
}

using ResizeDrag = DragFixture;

TEST_F(ResizeDrag, HandlesMoveTheirCornersAndSides)
{
    struct Case
    {
        int handle;
        double px, py;
        CDoubleRect frame;
    };
    // The frame spans 10 to 50 by 10 to 30. Corner handles 0 to 3 hold the opposite corner and
    // keep the 2:1 shape by taking the smaller factor: handle 1 at (90, 0) asks for 80 x 30,
    // factors 2 and 1.5, and gives 60 x 30. Side handles 5 to 8 follow one coordinate and ignore
    // the other, such as the 99 for handle 5. Handle 4 changes nothing.
    const Case cases[] = {
        {0, 0, 5, {0, 5, 50, 25}},      {1, 90, 0, {10, 0, 60, 30}},  {2, 70, 50, {10, 10, 60, 30}},
        {3, 0, 40, {0, 10, 50, 25}},    {4, 90, 90, {10, 10, 40, 20}}, {5, 0, 99, {0, 10, 50, 20}},
        {6, 99, 0, {10, 0, 40, 30}},    {7, 80, 0, {10, 10, 70, 20}},  {8, 0, 45, {10, 10, 40, 35}},
    };
    peru::P<CGraphicElement> element = add(dragtest::box(10, 10, 40, 20), true);
    for (const Case& c : cases) {
        // The press at the centre has no part in the result, as the dragged corner or side goes to
        // the pointer itself. If the offset from the press counted, handle 7 at 80 would put the
        // right side at 50 + 50 = 100.
        CDragResizeController resize(nullptr, infos(), win(30, 20).x, win(30, 20).y, kView, c.handle);
        resize.RecordStartState();
        resize.OnDrag(win(c.px, c.py).x, win(c.px, c.py).y, kView);
        expectRect(element->GetBoundingRect(), c.frame, "handle " + std::to_string(c.handle));
        resize.RestoreStartState();
        expectRect(element->GetBoundingRect(), CDoubleRect(10, 10, 40, 20), "restored");
    }
}

TEST_F(ResizeDrag, ControlKeepsTheCentreAndAltSnapsAlongTheSideOnly)
{
    peru::P<CGraphicElement> element = add(dragtest::box(10, 10, 40, 20), true);
    add(dragtest::box(100, 100, 10, 10), false);
    // Runs one whole drag and returns the frame it reached, read before the start state is
    // restored. Snap results, if there are any, must be of the x kind for handle 7 and not of that
    // kind for the other handles.
    auto drag = [&](int handle, double px, double py) {
        CDragResizeController resize(nullptr, infos(), 0, 0, kView, handle);
        resize.RecordStartState();
        resize.OnDrag(win(px, py).x, win(px, py).y, kView);
        const CDoubleRect frame = element->GetBoundingRect();
        for (const auto& result : resize.GetResults())
            EXPECT_EQ(IsSnapKindX(result->GetKind()), handle == 7) << handle;
        resize.RestoreStartState();
        return frame;
    };
    keys.keys = {WXK_CONTROL};
    // The pointer asks for 60 x 30, as it does without Ctrl, and that size is laid about the
    // centre (30, 20): 30 - 30 = 0 and 20 - 15 = 5.
    expectRect(drag(2, 70, 50), CDoubleRect(0, 5, 60, 30), "centred");
    keys.keys = {};
    expectRect(drag(7, 99, 101), CDoubleRect(10, 10, 89, 20), "free");
    keys.keys = {WXK_ALT};
    // Alt pulls the side from 99 to the other box's left edge at 100, so the width is 90 and not
    // 89. The pointer's y of 101 is just as near to that box's top edge, but handle 7 does not use
    // it. Unlike a move, the resize snaps on its first step.
    expectRect(drag(7, 99, 101), CDoubleRect(10, 10, 90, 20), "right side snapped");
    expectRect(drag(8, 101, 99), CDoubleRect(10, 10, 40, 90), "bottom side snapped");
}

TEST_F(ResizeDrag, InvalidStepsKeepTheLastValidOneAndMinimumSizesPushOut)
{
    peru::P<CGraphicElement> element = add(dragtest::box(10, 10, 40, 20), true);
    CDragResizeController resize(nullptr, infos(), 0, 0, kView, 2);
    resize.RecordStartState();
    EXPECT_FALSE(resize.GetOperation());
    resize.OnDrag(win(70, 50).x, win(70, 50).y, kView);
    // (5, 5) lies beyond the fixed corner (10, 10), and (14, 14) would leave a frame at most 4
    // wide. Both steps are dropped, and the last accepted 60 x 30 is also what the commit below
    // records.
    for (const auto& [px, py] : {std::pair{5.0, 5.0}, std::pair{14.0, 14.0}}) {
        resize.OnDrag(win(px, py).x, win(px, py).y, kView);
        expectRect(element->GetBoundingRect(), CDoubleRect(10, 10, 60, 30), "kept");
    }
    ASSERT_TRUE(commit(resize));
    expectRect(element->GetBoundingRect(), CDoubleRect(10, 10, 60, 30), "committed");
    history->Undo();
    expectRect(element->GetBoundingRect(), CDoubleRect(10, 10, 40, 20), "undone");

    // Asked for 20 wide from the left, the element stays 30: the frame grows leftwards.
    movedElements.clear();
    peru::P<CGraphicElement> stiff = CGraphicDummy::Create();
    static_cast<CGraphicDummy&>(*stiff).SetMinSize(CDoubleSize(30, 5));
    stiff->SetSize(40, 20);
    stiff->SetCenter(CDoublePoint(120, 20));
    add(stiff, true);
    CDragResizeController left(nullptr, infos(), 0, 0, kView, 5);
    left.RecordStartState();
    // The element spans 100 to 140. Its left side at 120 would mean a width of 20, but the minimum
    // is 30 and the right side stays put, so the left side ends at 140 - 30 = 110.
    left.OnDrag(win(120, 0).x, win(120, 0).y, kView);
    expectRect(stiff->GetBoundingRect(), CDoubleRect(110, 10, 30, 20), "pushed out");
    ASSERT_TRUE(commit(left));
    expectRect(stiff->GetBoundingRect(), CDoubleRect(110, 10, 30, 20), "committed");
}

TEST_F(ResizeDrag, ATurnedFrameReadsThePointerInItsOwnAxes)
{
    peru::P<CGraphicElement> element = add(dragtest::box(10, 10, 40, 20), true);
    // The frame's right side faces down after a quarter turn about the centre.
    CDragResizeController resize(nullptr, infos(), 0, 0, kView, 7);
    // The pivot and the angle describe the frame, not the element, whose own rotation is
    // untouched. Both are set before the start state is recorded.
    resize.SetPivot(CDoublePoint(30, 20));
    resize.SetFrameAngle(90);
    resize.RecordStartState();
    // The pointer is 40 below the pivot. Turned back by 90 degrees that is 40 to its right, x 70
    // in the frame's own axes, so the width becomes 70 - 10 = 60.
    resize.OnDrag(win(30, 60).x, win(30, 60).y, kView);
    expectRect(element->GetBoundingRect(), CDoubleRect(10, 10, 60, 20), "turned");
}

TEST_F(ResizeDrag, AStraightLineScalesAlongItsLength)
{
    // With a width of 0 there is no horizontal factor to form, so the length decides: it goes from
    // 40 to 90 - 10 = 80, while the pointer's x of 30 has no effect.
    peru::P<CGraphicElement> line = add(dragtest::box(10, 10, 0, 40), true);
    CDragResizeController resize(nullptr, infos(), 0, 0, kView, 2);
    resize.RecordStartState();
    resize.OnDrag(win(30, 90).x, win(30, 90).y, kView);
    expectRect(line->GetBoundingRect(), CDoubleRect(10, 10, 0, 80), "longer");
    ASSERT_TRUE(commit(resize));
    expectRect(line->GetBoundingRect(), CDoubleRect(10, 10, 0, 80), "committed");
}

TEST(RotateSnap, SnapsWithinFiveDegreesOfAMultiple)
{
    struct Case
    {
        int step;
        double angle, expected;
        bool snapped;
    };
    // The limit is exclusive: 4.9 away from a multiple snaps, 5.0 does not, and 40.0 is exactly 5
    // short of 45. The result is not wrapped, so 359 with step 90 gives 360; bringing a full turn
    // to 0 is checked on the controller below.
    const Case cases[] = {
        {45, 4.9, 0, true},    {45, 5.0, 5.0, false},  {45, 40.0, 40.0, false}, {45, 40.1, 45, true},
        {45, 44.9, 45, true},  {45, 93, 90, true},     {15, 3, 0, true},        {15, 7.5, 7.5, false},
        {15, 11, 15, true},    {90, 50, 50, false},    {90, 86, 90, true},      {90, 359, 360, true},
    };
    for (const Case& c : cases) {
        bool snapped = false;
        EXPECT_NEAR(CDragRotateController::SnapAngle(c.angle, c.step, snapped), c.expected, 1e-9)
            << c.step << " " << c.angle;
        EXPECT_EQ(snapped, c.snapped) << c.step << " " << c.angle;
    }
}

using RotateDrag = DragFixture;

namespace {
// Degrees run clockwise on screen, since y grows downwards, and 0 points right. Rounding to a
// window pixel at radius 100, which is 200 pixels, shifts the angle by about 0.2 degrees at most,
// so the unsnapped cases allow 0.5.
wxPoint onCircle(const CDoublePoint& centre, double radius, double degrees)
{
    const double a = degrees * M_PI / 180;
    return win(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
}
} // namespace

TEST_F(RotateDrag, ModifiersPickTheStepAndAFullTurnIsStoredAsZero)
{
    peru::P<CGraphicElement> element = add(dragtest::box(0, 0, 40, 40), true);
    const CDoublePoint c(20, 20);
    struct Case
    {
        std::set<wxKeyCode> held;
        double pointer, expected;
    };
    // The press at (60, 20) is angle 0 about the centre (20, 20). Alt turns in steps of 15, Ctrl
    // of 45 and Shift of 90. Under Ctrl 32 is 13 away from 45 and stays, while 42 snaps. Under
    // Shift 358 snaps to the full turn and comes out as 0.
    const Case cases[] = {{{}, 32, 32},    {{WXK_ALT}, 32, 30}, {{WXK_CONTROL}, 32, 32},
                          {{WXK_CONTROL}, 42, 45}, {{WXK_SHIFT}, 358, 0}, {{WXK_SHIFT}, 272, 270}};
    for (const Case& k : cases) {
        keys.keys = k.held;
        CDragRotateController rotate(nullptr, infos(), win(60, 20).x, win(60, 20).y, kView);
        rotate.RecordStartState();
        const wxPoint to = onCircle(c, 100, k.pointer);
        rotate.OnDrag(to.x, to.y, kView);
        EXPECT_NEAR(rotate.GetCurrentAngle(), k.expected, 0.5) << k.pointer;
        // The element receives whole degrees, cut off and not rounded, while the controller keeps
        // the fraction.
        EXPECT_EQ(element->GetRotation(), std::trunc(rotate.GetCurrentAngle())) << k.pointer;
        rotate.RestoreStartState();
    }

    keys.keys = {WXK_SHIFT};
    CDragRotateController full(nullptr, infos(), win(60, 20).x, win(60, 20).y, kView);
    full.RecordStartState();
    EXPECT_FALSE(full.GetOperation());
    const wxPoint to = onCircle(c, 100, 358);
    full.OnDrag(to.x, to.y, kView);
    // A drag that ends on the full turn still gives an operation, though the rotation is 0 before
    // and after.
    ASSERT_TRUE(commit(full));
    EXPECT_EQ(element->GetRotation(), 0);
}

TEST_F(RotateDrag, MixedRotationsTurnByOneDeltaAndTheHandleFollowsTheCircle)
{
    keys.keys = {WXK_SHIFT}; // an exact quarter turn
    peru::P<CGraphicElement> a = add(dragtest::box(0, 0, 20, 20), true);
    peru::P<CGraphicElement> b = add(dragtest::box(60, 0, 20, 20), true);
    a->SetRotation(10);
    b->SetRotation(30);
    peru::P<CDragInfos> dragInfos = infos();
    const CDoublePoint c = dragInfos->GetBoundingRect().getCenter();
    // Elements with different rotations have no common one, so the turn starts from 0 and is added
    // to each: 90 makes 10 into 100 and 30 into 120.
    ASSERT_EQ(dragInfos->GetRotation(), 0);
    peru::P<CGraphicHotspot> handle = CGraphicHotspot::Create(CDoubleRect(0, 0, 8, 8));
    // Pressed 50 right of the centre.
    const wxPoint press = win(c.x + 50, c.y);
    CDragRotateController rotate(handle, dragInfos, press.x, press.y, kView);
    rotate.RecordStartState();
    rotate.UpdateControls();
    // Measured from the controller's own start point, as the press was rounded to a window pixel
    // and need not be exactly 50 away.
    const double radius = std::hypot(rotate.GetStartPoint().x - c.x, rotate.GetStartPoint().y - c.y);
    EXPECT_NEAR(handle->GetCenter().x, c.x + radius, 1e-6);
    const wxPoint to = onCircle(c, 100, 90);
    rotate.OnDrag(to.x, to.y, kView);
    rotate.UpdateControls();
    EXPECT_NEAR(handle->GetCenter().x, c.x, 1e-6);
    EXPECT_NEAR(handle->GetCenter().y, c.y + radius, 1e-6);
    EXPECT_EQ(a->GetRotation(), 100);
    EXPECT_EQ(b->GetRotation(), 120);
    // A quarter turn about the common centre.
    const CDoublePoint draggedA = a->GetCenter();
    // A clockwise quarter turn takes (x, y) to (c.x - (y - c.y), c.y + (x - c.x)), and a was
    // centred at (10, 10).
    EXPECT_NEAR(draggedA.x, c.x - (10 - c.y) * 1, 1e-6);
    EXPECT_NEAR(draggedA.y, c.y + (10 - c.x), 1e-6);
    ASSERT_TRUE(commit(rotate));
    EXPECT_EQ(a->GetRotation(), 100);
    EXPECT_EQ(b->GetRotation(), 120);
    EXPECT_NEAR(a->GetCenter().x, draggedA.x, 1e-6);
    EXPECT_NEAR(a->GetCenter().y, draggedA.y, 1e-6);
    history->Undo();
    EXPECT_EQ(a->GetRotation(), 10);
    EXPECT_NEAR(a->GetCenter().x, 10, 1e-6);
    EXPECT_NEAR(a->GetCenter().y, 10, 1e-6);
}

using DragFeedback = DragFixture;

TEST_F(DragFeedback, HintsNameTheKeysNotHeld)
{
    add(dragtest::box(10, 10, 20, 20), true);
    add(dragtest::box(130, 10, 20, 20), false);
    const wxString alignObjects = "img[KEY_ALT] Align to objects ";
    // The controllers are built once for all cases, so the hints have to follow the keys held at
    // the time of the call. No drag step is needed to get one.
    CDragMoveController move(nullptr, infos(), 0, 0, kView);
    CDragResizeController resize(nullptr, infos(), 0, 0, kView, 2);
    CDragRotateController rotate(nullptr, infos(), 0, 0, kView);
    struct Case
    {
        std::set<wxKeyCode> held;
        wxString move, resize, rotate;
    };
    const wxString allSnaps =
        "img[KEY_ALT] Snap to 15 degree img[KEY_CONTROL] Snap to 45 degree img[KEY_SHIFT] Snap to 90 degree ";
    // A hint offers what a further key would add. The rotation hint is empty as soon as one of the
    // tested modifiers is held, and the spaces at the end of the texts belong to what is compared.
    const Case cases[] = {
        {{}, alignObjects + "img[KEY_CONTROL] Align to centers", alignObjects + "img[KEY_CONTROL] Pin down at center ",
         allSnaps},
        {{WXK_CONTROL}, "img[KEY_SHIFT] Also align to object centers", alignObjects, ""},
        {{WXK_CONTROL, WXK_SHIFT}, "", alignObjects, ""},
        {{WXK_ALT}, "", "img[KEY_CONTROL] Pin down at center ", ""},
    };
    for (const Case& c : cases) {
        keys.keys = c.held;
        EXPECT_EQ(move.GetHintText(), c.move) << c.held.size();
        EXPECT_EQ(resize.GetHintText(), c.resize) << c.held.size();
        EXPECT_EQ(rotate.GetHintText(), c.rotate) << c.held.size();
    }
    keys.keys = {};
    resize.SetModifiersEnabled(false);
    EXPECT_EQ(resize.GetHintText(), "");
}

TEST_F(DragFeedback, ControlShowsCentreLinesAndASnappedTurnDrawsRed)
{
    add(dragtest::box(10, 10, 20, 20), true);
    auto paint = [](CDragController& drag) {
        wxBitmap bitmap(300, 300, 24);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CPaintContext context(&dc, nullptr);
        context.matrix = kView;
        drag.Paint(context);
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    };
    // Reddish pixels down the page centre's column (window x 210), dotted.
    auto redOnCentreColumn = [](const wxImage& image) {
        // The page centre x 100 is column 2 x 100 + 10 = 210. The count covers 280 rows, so a
        // solid line would give about 280; the limits of 50 and 270 below accept a dotted line,
        // but neither a solid one nor a few stray pixels.
        int red = 0;
        for (int y = 20; y < 300; ++y)
            red += image.GetRed(210, y) > 200 && image.GetGreen(210, y) < 120;
        return red;
    };
    // This controller is not dragged at all: holding Ctrl is enough to show the lines.
    CDragMoveController move(nullptr, infos(), 0, 0, kView);
    EXPECT_EQ(redOnCentreColumn(paint(move)), 0);
    keys.keys = {WXK_CONTROL};
    const int dots = redOnCentreColumn(paint(move));
    EXPECT_GT(dots, 50);
    EXPECT_LT(dots, 270);

    // From the centre (20, 20) to the right: window (50, 60) onwards.
    keys.keys = {WXK_SHIFT};
    peru::P<CGraphicHotspot> handle = CGraphicHotspot::Create(CDoubleRect(56, 16, 8, 8));
    CDragRotateController rotate(handle, infos(), win(60, 20).x, win(60, 20).y, kView);
    rotate.RecordStartState();
    // One unit down at a distance of 40 is about 1.4 degrees, which Shift snaps to 0, so the line
    // runs level to the right.
    rotate.OnDrag(win(60, 21).x, win(60, 21).y, kView);
    rotate.UpdateControls();
    EXPECT_EQ(testsupport::pixelAt(paint(rotate), 90, 61), wxColour(255, 0, 0));
    keys.keys = {};
    // Without a key the pointer, 10 down and 40 across, turns by about 14 degrees and does not
    // snap, which a negative snapped angle tells.
    rotate.OnDrag(win(60, 30).x, win(60, 30).y, kView);
    rotate.UpdateControls();
    EXPECT_LT(rotate.GetSnappedAngle(), 0);
    const wxImage free = paint(rotate);
    EXPECT_NE(testsupport::pixelAt(free, 90, 62), wxColour(255, 0, 0));
    EXPECT_NE(testsupport::pixelAt(free, 90, 61), wxColour(255, 0, 0));
}
