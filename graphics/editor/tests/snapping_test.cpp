/*
 * Checks how snap candidates are collected and chosen while elements are dragged, and what the
 * drag controller base answers by default. A CDragInfos is given a document, a background layer
 * and guide lines, and derives from them a list of candidates, each with a kind bit and a
 * position. SnapPoint and SnapRect then look among the kinds allowed by a mask for the nearest
 * candidate within a threshold, separately for x and y, and return the offsets dx and dy with the
 * results that caused them. The last tests cover the drawing of results and the conversion of the
 * start point from view to document coordinates.
 */
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/editor/drag_controller.h"
#include "graphics/editor/drag_infos.h"
#include "graphics/editor/guide_line_drag_controller.h"
#include "graphics/editor/tests/drag_test_elements.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// Vertical lines x = value (kind 0x4000) and horizontal lines y = value (kind 0x8000), nothing else.
peru::P<CDragInfos> linesAt(const std::vector<double>& xs, const std::vector<double>& ys = {})
{
    peru::P<CDragInfos> infos = CDragInfos::Create();
    // The document has no elements and no content box, so the page adds no candidates of its own.
    infos->SetDocument(CGraphicDocument::Create());
    for (double x : xs)
        infos->AddGuideLine(dragtest::guide(1, x, 0));
    for (double y : ys)
        infos->AddGuideLine(dragtest::guide(0, 0, y));
    return infos;
}

struct Candidate
{
    // A single bit that tells both the source of the candidate and the axis it snaps.
    std::int32_t kind;
    double x, y;
};

void expectCandidates(CDragInfos& infos, const std::vector<Candidate>& expected)
{
    // The sizes must agree before the loop indexes the candidates. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    ASSERT_EQ(infos.GetCandidateCount(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const peru::P<CDragInfo> c = infos.GetCandidate(static_cast<int>(i));
        EXPECT_EQ(c->GetKind(), expected[i].kind) << "candidate " << i;
        EXPECT_NEAR(c->GetPosition().x, expected[i].x, 1e-9) << "candidate " << i;
        EXPECT_NEAR(c->GetPosition().y, expected[i].y, 1e-9) << "candidate " << i;
    }
}

} // namespace

TEST(Snapping, CollectsPageElementsBackgroundAndGuideLinesInOrder)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    // Gives the page corners (0, 0) and (100, 80) and the centre (50, 40).
    document->SetContentBox(CDoubleRect(0, 0, 100, 80));
    peru::P<CGraphicElement> element = dragtest::box(10, 10, 20, 20);
    document->AddElement(element);
    // The raw pointer is kept for the calls that need the shape type; star owns the object.
    auto* shape = new CGraphicShape(CDoubleRect(40, 40, 20, 10), *wxBLACK_PEN, *wxBLACK_BRUSH);
    peru::P<CGraphicElement> star = peru::adoptPtr<CGraphicElement>(shape);
    shape->SetShapeType(3);
    shape->SetFreeForm(CFreeFormTriangle::Create());
    document->AddElement(star);
    peru::P<CGraphicDocument> layer = CGraphicDocument::Create();
    layer->AddElement(dragtest::box(60, 0, 40, 20));
    peru::P<CGuideLine> horizontal = dragtest::guide(0, 0, 33), vertical = dragtest::guide(1, 44, 0);

    peru::P<CDragInfos> infos = CDragInfos::Create();
    infos->SetDocument(document);
    infos->SetBackgroundLayer(layer.get());
    infos->AddGuideLine(horizontal);
    infos->AddGuideLine(vertical);

    // Each position appears twice, first with its x kind, then with its y kind. The page lists its
    // centre before its corners, but an element lists corner, centre, corner: the box at 10 with
    // size 20 gives 10, 20 and 30. That makes 6 entries for the page and 6 for each of the two
    // elements.
    std::vector<Candidate> expected = {
        {0x400, 50, 40}, {0x800, 50, 40}, {0x1000, 0, 0},  {0x2000, 0, 0},  {0x1000, 100, 80}, {0x2000, 100, 80},
        {0x1, 10, 10},   {0x2, 10, 10},   {0x100, 20, 20}, {0x200, 20, 20}, {0x1, 30, 30},     {0x2, 30, 30},
        {0x1, 40, 40},   {0x2, 40, 40},   {0x100, 50, 45}, {0x200, 50, 45}, {0x1, 60, 50},     {0x2, 60, 50},
    };
    const std::vector<CDoublePoint> points = shape->GetFreeFormPoints();
    // An empty list would let the free-form check pass without testing anything.
    ASSERT_FALSE(points.empty());
    // The points of a free form follow the shape's own six entries and carry the same kinds as
    // element corners.
    for (const CDoublePoint& p : points) {
        expected.push_back({0x1, p.x, p.y});
        expected.push_back({0x2, p.x, p.y});
    }
    // The layer's box spans (60, 0) to (100, 20); here the centre (80, 10) comes first, and the
    // kinds differ from those of document elements. Guide lines end the list in the order they
    // were added.
    for (const Candidate& c : std::vector<Candidate>{{0x10, 80, 10},
                                                     {0x20, 80, 10},
                                                     {0x40, 60, 0},
                                                     {0x80, 60, 0},
                                                     {0x40, 100, 20},
                                                     {0x80, 100, 20},
                                                     {0x8000, 0, 33},
                                                     {0x4000, 44, 0}})
        expected.push_back(c);
    expectCandidates(*infos, expected);
    // Entries 0 to 5 belong to the page, so 6 is the box's first corner. Entries 12 to 17 are the
    // star's corners and centre, so 21 is the y entry of its second free-form point. Page entries
    // have no element.
    EXPECT_EQ(infos->GetCandidate(6)->GetElement(), element);
    EXPECT_EQ(infos->GetCandidate(21)->GetElement(), star);
    EXPECT_FALSE(infos->GetCandidate(0)->GetElement());
    EXPECT_EQ(infos->GetCandidate(infos->GetCandidateCount() - 1)->GetGuideLine(), vertical);

    // A removed guide line is no longer a candidate.
    infos->RemoveGuideLine(vertical);
    EXPECT_FALSE(infos->HasKind(0x4000));
    EXPECT_TRUE(infos->HasKind(0x8000));
}

TEST(Snapping, WithoutAContentBoxThePageGivesNothing)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    document->AddElement(dragtest::box(10, 10, 20, 20));
    peru::P<CDragInfos> infos = CDragInfos::Create();
    infos->SetDocument(document);
    // 0x3C00 joins the four page kinds. HasKind needs just one matching bit: of 0x30C3 only 0x1
    // and 0x2 are present here.
    EXPECT_FALSE(infos->HasKind(0x3C00));
    EXPECT_TRUE(infos->HasKind(0x30C3));
    // Two corners and a centre, each once for x and once for y.
    EXPECT_EQ(infos->GetCandidateCount(), 6);
}

TEST(Snapping, SelectedElementsAreCandidatesOnlyWhenIncluded)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CGraphicElement> selected = dragtest::box(10, 10, 20, 20);
    selected->SetFlagBit1(true);
    document->AddElement(selected);
    peru::P<CDragInfos> infos = CDragInfos::Create();
    infos->SetDocument(document);
    // The element is now both flagged and listed as moved, as a dragged selection would be;
    // otherwise it could snap to its own place.
    infos->AddMovedElement(selected);
    double dx = 0, dy = 0;
    DragResults results;
    EXPECT_FALSE(infos->SnapPoint(0x30C3, CDoublePoint(11, 11), 4, dx, dy, results));
    EXPECT_EQ(infos->GetCandidateCount(), 0);
    // Takes effect although the candidates have already been queried: the corner (10, 10) now
    // pulls the probe at (11, 11) back by 1 on both axes.
    infos->SetIncludeSelected(true);
    EXPECT_TRUE(infos->SnapPoint(0x30C3, CDoublePoint(11, 11), 4, dx, dy, results));
    EXPECT_DOUBLE_EQ(dx, -1);
    EXPECT_DOUBLE_EQ(dy, -1);
}

TEST(Snapping, EachMaskSelectsItsKinds)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    document->SetContentBox(CDoubleRect(0, 0, 100, 100));
    document->AddElement(dragtest::box(20, 20, 10, 10));
    peru::P<CGraphicDocument> layer = CGraphicDocument::Create();
    layer->AddElement(dragtest::box(70, 70, 10, 10));
    peru::P<CDragInfos> infos = CDragInfos::Create();
    infos->SetDocument(document);
    infos->SetBackgroundLayer(layer.get());
    infos->AddGuideLine(dragtest::guide(1, 90, 0));
    infos->AddGuideLine(dragtest::guide(0, 0, 90));

    // Probes next to one candidate of each kind; which x kind snapped under each mask.
    struct Probe
    {
        double x, y;
        std::int32_t kindX, kindY;
    };
    // Each probe lies 1 away from its own candidate and at least 4 from the others. The box centre
    // is 25 and its far corner 30, so the probe at 26 is 1 and 4 away. The threshold of 3
    // therefore reaches exactly one candidate per axis.
    const Probe probes[] = {
        {21, 21, 0x1, 0x2},   {26, 26, 0x100, 0x200}, {51, 51, 0x400, 0x800},   {1, 1, 0x1000, 0x2000},
        {76, 76, 0x10, 0x20}, {71, 71, 0x40, 0x80},   {91, 91, 0x4000, 0x8000},
    };
    // The last four masks allow one axis only: 0x1041 and 0x4101 hold x kinds, 0x2082 and 0x8202
    // hold y kinds.
    const std::int32_t masks[] = {0xC000, 0xF0C3, 0xCC30, 0xCF30, 0x30C3, 0x1041, 0x2082, 0x4101, 0x8202};
    for (std::int32_t mask : masks)
        for (const Probe& probe : probes) {
            double dx = 0, dy = 0;
            DragResults results;
            const bool found = infos->SnapPoint(mask, CDoublePoint(probe.x, probe.y), 3, dx, dy, results);
            // With mask 0x1041 the probe at 21 finds kind 0x1 but not 0x2, so dx is set and dy
            // stays 0. As the candidates lie 1 off the probes, a nonzero offset is the same as a
            // snap.
            const bool wantX = (mask & probe.kindX) != 0, wantY = (mask & probe.kindY) != 0;
            EXPECT_EQ(found, wantX || wantY) << std::hex << mask << " at " << probe.x;
            EXPECT_EQ(dx != 0, wantX) << std::hex << mask << " at " << probe.x;
            EXPECT_EQ(dy != 0, wantY) << std::hex << mask << " at " << probe.x;
            for (const auto& result : results)
                EXPECT_NE(result->GetKind() & mask, 0);
        }
}

TEST(Snapping, TiesOnTheSameSideStayAndTheThresholdItselfDoesNotSnap)
{
    struct Case
    {
        const char* name;
        std::vector<double> lines;
        bool found;
        double dx;
        std::vector<double> kept; // x of the retained lines, in order
    };
    // Lines at 3 and 3.00005 count as a tie: both are kept and dx takes the later value. At equal
    // distance on opposite sides the first line wins alone. A clearly nearer line, such as 1 after
    // two at 3, throws out what was kept. The distance must be less than 4, so 4 and -4 give
    // nothing while 3.99 snaps.
    const Case cases[] = {
        {"nearest", {3, 2, 3.5}, true, 2, {2}},
        {"same side tie", {3, 3.00005}, true, 3.00005, {3, 3.00005}},
        {"other side not", {3, -3}, true, 3, {3}},
        {"other side first", {-3, 3}, true, -3, {-3}},
        {"exactly at the threshold", {4, -4}, false, 0, {}},
        {"inside after the threshold", {4, 3.99}, true, 3.99, {3.99}},
        {"strictly nearer drops a tie", {3, 3, 1}, true, 1, {1}},
    };
    for (const Case& c : cases) {
        peru::P<CDragInfos> infos = linesAt(c.lines);
        // Starting from 7 shows that both offsets are overwritten, even if nothing is found.
        double dx = 7, dy = 7;
        DragResults results;
        EXPECT_EQ(infos->SnapPoint(0xC000, CDoublePoint(0, 0), 4, dx, dy, results), c.found) << c.name;
        EXPECT_DOUBLE_EQ(dx, c.dx) << c.name;
        EXPECT_DOUBLE_EQ(dy, 0) << c.name;
        ASSERT_EQ(results.size(), c.kept.size()) << c.name;
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            // The probe is at the origin, so the end point is the probe moved onto the line, with
            // y still 0.
            EXPECT_DOUBLE_EQ(results[i]->GetStart().x, c.kept[i]) << c.name;
            EXPECT_DOUBLE_EQ(results[i]->GetEnd().x, c.kept[i]) << c.name;
            EXPECT_DOUBLE_EQ(results[i]->GetEnd().y, 0) << c.name;
        }
    }
}

TEST(Snapping, AxesAreIndependentAndXResultsComeFirst)
{
    peru::P<CDragInfos> infos = linesAt({13}, {18, 25});
    double dx = 0, dy = 0;
    DragResults results;
    // From (11, 20) the vertical line at 13 is 2 away and the horizontal one at 18 is -2 away; the
    // line at 25 is 5 away, beyond the threshold.
    ASSERT_TRUE(infos->SnapPoint(0xC000, CDoublePoint(11, 20), 4, dx, dy, results));
    EXPECT_DOUBLE_EQ(dx, 2);
    EXPECT_DOUBLE_EQ(dy, -2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]->GetKind(), 0x4000);
    EXPECT_EQ(results[1]->GetKind(), 0x8000);
    // A y result moves only y: its end is (11, 18), not the point (13, 18) that both snaps would
    // give together.
    EXPECT_DOUBLE_EQ(results[1]->GetEnd().x, 11);
    EXPECT_DOUBLE_EQ(results[1]->GetEnd().y, 18);
    EXPECT_TRUE(results[0]->GetGuideLine());
}

TEST(Snapping, SnapRectCarriesTheBestOverItsThreeProbes)
{
    struct Case
    {
        const char* name;
        std::vector<double> lines;
        double dx;
        std::size_t kept;
    };
    // The rectangle spans x 0..10: probes at 0, 10 and 5.
    const Case cases[] = {
        {"bottom-right beats top-left", {-3, 11.5}, 1.5, 1},
        {"centre beats both", {-3, 11.5, 5.5}, 0.5, 1},
        {"a tie across probes stays", {-1, 9}, -1, 2},
        {"opposite sides across probes", {-1, 11}, -1, 1},
    };
    for (const Case& c : cases) {
        peru::P<CDragInfos> infos = linesAt(c.lines);
        double dx = 0, dy = 0;
        DragResults results;
        EXPECT_TRUE(infos->SnapRect(0xC000, CDoubleRect(0.0, 0.0, 10.0, 10.0), 4, dx, dy, results)) << c.name;
        EXPECT_DOUBLE_EQ(dx, c.dx) << c.name;
        EXPECT_EQ(results.size(), c.kept) << c.name;
    }
}

TEST(Snapping, MovedElementsGiveBoundsAndACommonRotation)
{
    struct Case
    {
        std::vector<double> rotations;
        double rotation;
        bool oblique;
    };
    // Elements with different rotations, such as 10 and 20, have a common rotation of 0. Angles as
    // close as 180 and 180.00001 count as equal. Multiples of 90 are not oblique.
    const Case cases[] = {
        {{30}, 30, true}, {{90}, 90, false}, {{10, 20}, 0, false}, {{45, 45}, 45, true}, {{180, 180.00001}, 180, false},
    };
    for (const Case& c : cases) {
        peru::P<CDragInfos> infos = CDragInfos::Create();
        double x = 0;
        for (double rotation : c.rotations) {
            peru::P<CGraphicElement> element = dragtest::box(x, 0, 10, 10);
            element->SetRotation(rotation);
            infos->AddMovedElement(element);
            x += 20;
        }
        EXPECT_NEAR(infos->GetRotation(), c.rotation, 1e-3);
        EXPECT_EQ(infos->IsOblique(), c.oblique) << c.rotations.front();
        EXPECT_EQ(infos->GetMovedElementCount(), static_cast<int>(c.rotations.size()));
    }
    peru::P<CDragInfos> infos = CDragInfos::Create();
    infos->AddMovedElement(dragtest::box(0, 0, 10, 10));
    infos->AddMovedElement(dragtest::box(30, 20, 10, 10));
    // The union of the two boxes reaches from (0, 0) to 30 + 10 and 20 + 10.
    EXPECT_TRUE(infos->GetBoundingRect().isNearlyEqual(CDoubleRect(0.0, 0.0, 40.0, 30.0)));
    // Clearing the list leaves the bounds.
    infos->ClearMovedElements();
    EXPECT_EQ(infos->GetMovedElementCount(), 0);
    EXPECT_TRUE(infos->GetBoundingRect().isNearlyEqual(CDoubleRect(0.0, 0.0, 40.0, 30.0)));
}

TEST(Snapping, TheThresholdIsFourPixelsAndASingularViewSnapsNothing)
{
    EXPECT_DOUBLE_EQ(SnapThreshold(CMatrix::Identity()), 4);
    // At double zoom 4 pixels cover 2 document units, so the distance on the screen stays the
    // same.
    EXPECT_DOUBLE_EQ(SnapThreshold(CMatrix::Scale(2, 2)), 2);
    // A default matrix is not the identity here and gives 0. So does the mirroring scale of -1,
    // although it has an inverse.
    EXPECT_DOUBLE_EQ(SnapThreshold(CMatrix()), 0);
    EXPECT_DOUBLE_EQ(SnapThreshold(CMatrix::Scale(-1, -1)), 0);
    // A line right on the probe does not snap with a zero threshold.
    peru::P<CDragInfos> infos = linesAt({0});
    double dx = 0, dy = 0;
    DragResults results;
    // The distance of 0 is not less than the threshold of 0, which is how a zero threshold turns
    // snapping off.
    EXPECT_FALSE(infos->SnapPoint(0xC000, CDoublePoint(0, 0), 0, dx, dy, results));
    EXPECT_TRUE(results.empty());
}

TEST(Snapping, OnlyCornerAndEdgeResultsDrawTheirSnapLine)
{
    for (std::int32_t kind : {0x1, 0x2, 0x40, 0x80, 0x1000, 0x2000, 0x10, 0x100, 0x400, 0x4000}) {
        wxBitmap bitmap(40, 40, 24);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CPaintContext context(&dc, nullptr);
        // Doubling puts the line from (10, 2) to (10, 15) on pixel column 20, rows 4 to 30, so the
        // pixel (20, 16) read below lies on it.
        context.matrix = CMatrix::Scale(2, 2);
        peru::P<CDragResult> result = CDragResult::Create();
        result->SetKind(kind);
        result->SetStart(CDoublePoint(10, 2));
        result->SetEnd(CDoublePoint(10, 15));
        result->Paint(context);
        // The bitmap must be released from the DC before it is converted to an image.
        dc.SelectObject(wxNullBitmap);
        const wxImage image = bitmap.ConvertToImage();
        // White has full green as well, so red 255 with green 0 can only come from a drawn line.
        const bool drawn = image.GetRed(20, 16) == 255 && image.GetGreen(20, 16) == 0;
        const bool wanted =
            kind == 0x1 || kind == 0x2 || kind == 0x40 || kind == 0x80 || kind == 0x1000 || kind == 0x2000;
        EXPECT_EQ(drawn, wanted) << std::hex << kind;
    }
}

// ---- the drag controller base ----

namespace {

// Fills in the overrides with empty answers, so that the tests reach the behaviour of the base
// class.
class CPlainDrag : public CDragController
{
public:
    using CDragController::CDragController;
    bool OnDrag(int, int, const CMatrix&) override { return false; }
    peru::P<COperation> GetOperation() override { return nullptr; }
    void RecordStartState() override {}
    void RestoreStartState() override {}
    void RestoreBeforeCommit() override {}
    bool WantsDragImage() override { return false; }
};

} // namespace

TEST(DragController, AnswersItsDefaults)
{
    peru::P<CDragInfos> infos = CDragInfos::Create();
    // The same object serves as owner and as drag infos, so both getters can be compared with it.
    peru::P<CPlainDrag> drag = peru::adoptPtr(new CPlainDrag(infos, infos, 5, 6, CMatrix::Identity()));
    EXPECT_EQ(drag->GetOwner().get(), static_cast<peru::IBase*>(infos.get()));
    EXPECT_EQ(drag->GetDragInfos(), infos);
    EXPECT_TRUE(drag->UpdateControls());
    EXPECT_FALSE(drag->EndsOnLeave());
    // Starts as true to show that the call resets it rather than leaving it alone.
    bool endDrag = true;
    EXPECT_FALSE(drag->GetClickOperation(1, 2, endDrag));
    EXPECT_FALSE(endDrag);
    EXPECT_TRUE(drag->GetClickHint().empty());
    EXPECT_TRUE(drag->GetHintText().empty());
    EXPECT_EQ(drag->GetCursor(), -1);
    EXPECT_EQ(drag->GetMode(), 1);
    EXPECT_TRUE(drag->UsesCachedBackground());
    // Mode 1 is the default and uses the cached background; mode 0 does not.
    drag->SetMode(0);
    EXPECT_FALSE(drag->UsesCachedBackground());
    EXPECT_TRUE(drag->GetModifiersEnabled());
    EXPECT_FALSE(drag->SetModifiersEnabled(false));
    EXPECT_FALSE(drag->GetModifiersEnabled());
    EXPECT_FALSE(drag->PaintsAfterRulers());
    EXPECT_TRUE(drag->AllowsAutoScroll());
    EXPECT_EQ(drag->GetLastPoint(), wxPoint(0, 0));
    EXPECT_FALSE(drag->HasDragBounds());
    drag->SetDragBounds(CDoubleRect(1.0, 2.0, 3.0, 4.0));
    EXPECT_TRUE(drag->HasDragBounds());
    EXPECT_TRUE(drag->GetDragBounds().isNearlyEqual(CDoubleRect(1.0, 2.0, 3.0, 4.0)));
}

TEST(DragController, TheStartPointGoesThroughTheInverseViewTransform)
{
    struct Case
    {
        CMatrix view;
        int x, y;
        double docX, docY;
    };
    // The view point (30, 40) goes back through the shift and then the scale: (30 - 10) / 2 = 10
    // and (40 - 20) / 2 = 10. Without an inverse the start point is (0, 0), even for Scale(0, 3),
    // where y alone could be solved.
    const Case cases[] = {
        {CMatrix::Identity(), 5, 6, 5, 6},
        {CMatrix::Multiply(CMatrix::Translate(10, 20), CMatrix::Scale(2, 2)), 30, 40, 10, 10},
        {CMatrix(), 30, 40, 0, 0},
        {CMatrix::Scale(0, 3), 30, 40, 0, 0},
    };
    for (const Case& c : cases) {
        // Neither an owner nor drag infos are needed to work out the start point.
        CPlainDrag drag(nullptr, nullptr, c.x, c.y, c.view);
        EXPECT_NEAR(drag.GetStartPoint().x, c.docX, 1e-5);
        EXPECT_NEAR(drag.GetStartPoint().y, c.docY, 1e-5);
    }
}
