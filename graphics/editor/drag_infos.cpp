/*
 * Gathers alignment lines from the page, its elements, the background layer and the guide lines
 * into one candidate list, and finds those nearest to a dragged point or rectangle. Most setters
 * just mark the list stale, and the next query rebuilds it through ensureCollected. SnapPoint and
 * SnapRect seed the threshold and pass their probes to FindSnap, which treats x and y separately
 * and yields an offset per axis plus the matched lines. Those results can then be painted as red
 * lines and as frames around the matched elements. SetDocument does not mark the list stale, so
 * set the document before the first query or call Collect.
 */
#include "graphics/editor/drag_infos.h"

#include <algorithm>
#include <cmath>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/pen.h>

#include "graphics/document/graphic_shape.h"
#include "graphics/editor/guide_line.h"

namespace graphics::components {

namespace {

// These must list the same values as SnapKind; FindSnap skips a kind found in neither table. Each
// y kind is its x kind shifted left by one bit.
constexpr std::int32_t kXKinds[] = {0x1, 0x10, 0x40, 0x100, 0x400, 0x1000, 0x4000};
constexpr std::int32_t kYKinds[] = {0x2, 0x20, 0x80, 0x200, 0x800, 0x2000, 0x8000};
// Offsets closer together than this, in document units, count as the same.
constexpr double kTie = 1e-4;

wxPoint toWindow(const CPaintContext& context, const CDoublePoint& point)
{
    return CMatrix::TransformPoint(context.matrix, point).toWxPoint();
}

} // namespace

// Compares whole values, not bits, so a combined mask such as 0x3 is neither an x nor a y kind.
bool IsSnapKindX(std::int32_t kind)
{
    return std::find(std::begin(kXKinds), std::end(kXKinds), kind) != std::end(kXKinds);
}

bool IsSnapKindY(std::int32_t kind)
{
    return std::find(std::begin(kYKinds), std::end(kYKinds), kind) != std::end(kYKinds);
}

double SnapThreshold(const CMatrix& viewTransform)
{
    // The sum is twice the mean scale, so 8 / sum equals 4 / mean: at scale 2 on both axes the
    // result is 8 / 4 = 2 document units, which is 4 pixels. With 0, no distance can be smaller
    // than the threshold.
    const double scale = viewTransform.GetScaleX() + viewTransform.GetScaleY();
    return scale > 0 ? 8.0 / scale : 0.0;
}

peru::P<CDragInfo> CDragInfo::Create()
{
    return peru::adoptPtr(new CDragInfo);
}

peru::P<CDragResult> CDragResult::Create()
{
    return peru::adoptPtr(new CDragResult);
}

void CDragResult::Paint(CPaintContext& context)
{
    // The SnapKind values of element corners (0x1, 0x2), background corners (0x40, 0x80) and page
    // edges (0x1000, 0x2000).
    switch (m_kind) {
    case 0x1:
    case 0x2:
    case 0x40:
    case 0x80:
    case 0x1000:
    case 0x2000:
        break;
    default:
        return;
    }
    wxDC& dc = *context.target;
    dc.SetPen(*wxRED_PEN);
    // Both ends are kept in document units and converted here, so the line fits the view transform
    // of the current paint.
    dc.DrawLine(toWindow(context, m_start), toWindow(context, m_end));
}

void PaintAlignedFrames(CPaintContext& context, const DragResults& results)
{
    wxDC& dc = *context.target;
    for (const auto& result : results) {
        // Matches with the page, the background layer or a guide line carry no element and get no
        // frame.
        const peru::P<CGraphicElement>& element = result->GetElement();
        if (!element || element->HasTag("background"))
            continue;
        dc.SetPen(wxPen(wxColour(255, 0, 0), 3, wxPENSTYLE_SOLID));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        const CDoubleRect frame = CMatrix::TransformRect(context.matrix, element->GetBoundingRect());
        dc.DrawRectangle(frame.toWxRect());
    }
}

peru::P<CDragInfos> CDragInfos::Create()
{
    return peru::adoptPtr(new CDragInfos);
}

void CDragInfos::AddMovedElement(const peru::P<CGraphicElement>& element)
{
    // The first element, also after ClearMovedElements, starts bounds and rotation afresh.
    if (m_movedElements.empty()) {
        m_bounds = element->GetBoundingRect();
        m_rotation = element->GetRotation();
    } else {
        m_bounds.unionWith(element->GetBoundingRect());
        // The common rotation survives while all elements share it. Once one differs it becomes 0
        // and stays so: 30, 45, 30 ends at 0, since the last 30 is compared with 0.
        if (!(std::abs(element->GetRotation() - m_rotation) < 1e-4))
            m_rotation = 0;
    }
    m_movedElements.push_back(element);
    m_collected = false;
}

void CDragInfos::AddGuideLine(const peru::P<CGuideLine>& line)
{
    m_guideLines.push_back(line);
    m_collected = false;
}

void CDragInfos::RemoveGuideLine(const peru::P<CGuideLine>& line)
{
    auto it = std::find(m_guideLines.begin(), m_guideLines.end(), line);
    if (it == m_guideLines.end())
        return;
    m_guideLines.erase(it);
    m_collected = false;
}

void CDragInfos::SetBackgroundLayer(CGraphicContainer* layer)
{
    m_backgroundLayer = layer;
    m_collected = false;
}

void CDragInfos::SetIncludeSelected(bool include)
{
    m_includeSelected = include;
    m_collected = false;
}

bool CDragInfos::IsOblique() const
{
    // The cast drops the fraction before the test, so 90.7 counts as 90 and is not oblique, while
    // 45 and -45 are.
    return static_cast<long long>(m_rotation) % 90 != 0;
}

void CDragInfos::addCandidate(std::int32_t kind, const CDoublePoint& position, const peru::P<CGraphicElement>& element,
                              const peru::P<CGuideLine>& line)
{
    peru::P<CDragInfo> info = CDragInfo::Create();
    info->SetPosition(position.x, position.y);
    info->SetKind(kind);
    info->SetElement(element);
    info->SetGuideLine(line);
    m_candidates.push_back(info);
}

// Rebuilds the list from scratch. Positions are copied, so a candidate does not follow an element
// that moves later until the next collection.
void CDragInfos::Collect()
{
    m_collected = true;
    m_candidates.clear();
    const peru::P<CGraphicElement> none;
    if (m_document && m_document->HasContentBox()) {
        const CDoubleRect page = m_document->GetContentBox();
        addCandidate(kSnapPageCentreX, page.getCenter(), none);
        addCandidate(kSnapPageCentreY, page.getCenter(), none);
        // Two opposite corners, giving one x and one y line each, cover all four page edges.
        for (const CDoublePoint& corner : {page.getPoint(0), page.getPoint(1)}) {
            addCandidate(kSnapPageEdgeX, corner, none);
            addCandidate(kSnapPageEdgeY, corner, none);
        }
    }
    if (m_document) {
        for (int i = 0; i < m_document->GetCount(); ++i) {
            const peru::P<CGraphicElement> element = m_document->GetElement(i);
            // This flag alone decides; the list of moved elements is not consulted.
            if (element->GetFlagBit1() && !m_includeSelected)
                continue;
            const CNinePointBox box = element->GetBox();
            const CDoublePoint centre = element->GetBoundingRect().getCenter();
            addCandidate(kSnapElementCornerX, box.GetPoint(0), element);
            addCandidate(kSnapElementCornerY, box.GetPoint(0), element);
            addCandidate(kSnapElementCentreX, centre, element);
            addCandidate(kSnapElementCentreY, centre, element);
            addCandidate(kSnapElementCornerX, box.GetPoint(2), element);
            addCandidate(kSnapElementCornerY, box.GetPoint(2), element);
            // A free-form shape also offers each of its own points, not just its box corners and
            // centre.
            if (element->GetType() == 10)
                if (auto* shape = dynamic_cast<CGraphicShape*>(element.get()); shape && shape->GetShapeType() == 3)
                    for (const CDoublePoint& point : shape->GetFreeFormPoints()) {
                        addCandidate(kSnapElementCornerX, point, element);
                        addCandidate(kSnapElementCornerY, point, element);
                    }
        }
    }
    if (m_backgroundLayer) {
        for (int i = 0; i < m_backgroundLayer->GetCount(); ++i) {
            const peru::P<CGraphicElement> element = m_backgroundLayer->GetElement(i);
            const CDoublePoint centre = element->GetBoundingRect().getCenter();
            // Passed without the element, so PaintAlignedFrames draws no frame around a background
            // picture.
            addCandidate(kSnapBackgroundCentreX, centre, none);
            addCandidate(kSnapBackgroundCentreY, centre, none);
            const CNinePointBox box = element->GetBox();
            for (int corner : {0, 2}) {
                addCandidate(kSnapBackgroundCornerX, box.GetPoint(corner), none);
                addCandidate(kSnapBackgroundCornerY, box.GetPoint(corner), none);
            }
        }
    }
    for (const auto& line : m_guideLines) {
        // Orientation 1 gives an x line and 0 a y line; any other value adds no candidate.
        if (line->GetOrientation() == 1)
            addCandidate(kSnapGuideLineX, line->GetPosition(), none, line);
        else if (line->GetOrientation() == 0)
            addCandidate(kSnapGuideLineY, line->GetPosition(), none, line);
    }
}

void CDragInfos::ensureCollected()
{
    if (!m_collected)
        Collect();
}

int CDragInfos::GetCandidateCount()
{
    ensureCollected();
    return static_cast<int>(m_candidates.size());
}

peru::P<CDragInfo> CDragInfos::GetCandidate(int index)
{
    ensureCollected();
    // An index out of range throws std::out_of_range.
    return m_candidates.at(index);
}

bool CDragInfos::HasKind(std::int32_t mask)
{
    ensureCollected();
    return std::any_of(m_candidates.begin(), m_candidates.end(),
                       [mask](const peru::P<CDragInfo>& c) { return (c->GetKind() & mask) != 0; });
}

// Say the threshold is 4, the probe x is 100 and the lines lie at 103, 99, 101 and 99. The first
// gives 3 and is kept, the second gives -1 and replaces it. The third is as near but on the other
// side, so it is dropped; the fourth has the same offset and joins the second.
bool CDragInfos::FindSnap(std::int32_t mask, double x, double y, double& bestX, double& bestY, double& dx, double& dy,
                          DragResults& resultsX, DragResults& resultsY)
{
    ensureCollected();
    bool found = false;
    for (const auto& candidate : m_candidates) {
        const std::int32_t kind = candidate->GetKind();
        if ((kind & mask) == 0)
            continue;
        const bool isX = IsSnapKindX(kind);
        if (!isX && !IsSnapKindY(kind))
            continue;
        const CDoublePoint position = candidate->GetPosition();
        // References pick the axis once, so the code below serves x and y alike.
        double& best = isX ? bestX : bestY;
        double& offset = isX ? dx : dy;
        DragResults& results = isX ? resultsX : resultsY;
        // Signed: adding d to the probe puts it on the line.
        const double d = isX ? position.x - x : position.y - y;
        // Only a match can be tied: the seeded threshold itself never is, so a line exactly at
        // the threshold does not snap.
        const bool tie = !results.empty() && std::abs(d - best) < kTie;
        if (!(std::abs(d) < std::abs(best)) && !tie)
            continue;
        if (!tie)
            results.clear();
        // From here best holds a signed offset instead of the positive threshold, hence the
        // std::abs around it in the comparison.
        best = d;
        offset = d;
        peru::P<CDragResult> result = CDragResult::Create();
        result->SetKind(kind);
        result->SetElement(candidate->GetElement());
        result->SetGuideLine(candidate->GetGuideLine());
        result->SetStart(position);
        result->SetEnd(isX ? CDoublePoint(position.x, y) : CDoublePoint(x, position.y));
        results.push_back(result);
        found = true;
    }
    return found;
}

bool CDragInfos::SnapPoint(std::int32_t mask, const CDoublePoint& point, double threshold, double& dx, double& dy,
                           DragResults& results)
{
    results.clear();
    // FindSnap writes an offset just on a match, so an axis without one keeps 0.
    dx = dy = 0;
    double bestX = threshold, bestY = threshold;
    DragResults resultsX, resultsY;
    const bool found = FindSnap(mask, point.x, point.y, bestX, bestY, dx, dy, resultsX, resultsY);
    results = resultsX;
    results.insert(results.end(), resultsY.begin(), resultsY.end());
    return found;
}

bool CDragInfos::SnapRect(std::int32_t mask, const CDoubleRect& rect, double threshold, double& dx, double& dy,
                          DragResults& results)
{
    results.clear();
    dx = dy = 0;
    double bestX = threshold, bestY = threshold;
    DragResults resultsX, resultsY;
    bool found = false;
    // The probes share the best offsets and results. For x from 10 to 30, a threshold of 4 and
    // lines at 12 and 33, the left edge needs 2 and the right edge 3, so dx is 2 with the line at
    // 12. A line at 32 instead of 33 would tie, and both would be kept.
    for (int probe : {0, 1, 2}) {
        const CDoublePoint point = rect.getPoint(probe);
        // The |= does not short-circuit, so every probe is searched even after a match.
        found |= FindSnap(mask, point.x, point.y, bestX, bestY, dx, dy, resultsX, resultsY);
    }
    results = resultsX;
    results.insert(results.end(), resultsY.begin(), resultsY.end());
    return found;
}

} // namespace graphics::components
