/*
 * Moves a provisional guide line with the pointer and turns clicks into undoable operations.
 * OnDrag decides the outcome: it snaps the pointer and notes in m_selectedLine whether it landed
 * on an existing line. GetClickOperation, GetClickHint and Paint then read that one field, so the
 * click, the hint and the picture agree. The operations change the editor's lines when they are
 * done or undone.
 */
#include "graphics/editor/guide_line_drag_controller.h"

#include "framework/core/toolkit/glue.h"

namespace graphics::components {

namespace {

wxString text(const char* key, const char* english)
{
    return peru::localizeWx(key, english);
}

} // namespace

CGuideLineDragController::CGuideLineDragController(const peru::P<peru::IBase>& owner,
                                                   const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                   const CMatrix& viewTransform, int orientation)
    : CDragController(owner, dragInfos, x, y, viewTransform), m_orientation(orientation)
{
    m_placedLine = CGuideLine::CreateGuideLine(orientation);
    if (m_placedLine)
        m_placedLine->SetPosition(m_startPoint.x, m_startPoint.y);
    // Selected elements stay where they are during this drag, so they are lines to snap to.
    if (m_dragInfos)
        m_dragInfos->SetIncludeSelected(true);
    m_mode = kModeCachedWithMoved;
}

peru::P<CGuideLineDragController> CGuideLineDragController::Create(const peru::P<peru::IBase>& owner,
                                                                   const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                                   const CMatrix& viewTransform, int orientation)
{
    return peru::adoptPtr(new CGuideLineDragController(owner, dragInfos, x, y, viewTransform, orientation));
}

bool CGuideLineDragController::OnDrag(int x, int y, const CMatrix& viewTransform)
{
    CDoublePoint cur = CMatrix::TransformPoint(CMatrix::Inverse(viewTransform), CDoublePoint(x, y));
    const std::int32_t mask = m_orientation == 1 ? 0x4101 : m_orientation == 0 ? 0x8202 : 0;
    const double threshold = SnapThreshold(viewTransform);
    // Forgotten on each move, so that a click cannot remove a line the pointer has since left.
    m_selectedLine = nullptr;
    double dx = 0, dy = 0;
    // The pointer goes in as an empty rectangle, and the snap reports the shift to apply: a
    // pointer at x = 103 with dx = -3 ends at 100.
    const bool found =
        m_dragInfos && m_dragInfos->SnapRect(mask, CDoubleRect(cur.x, cur.y, 0.0, 0.0), threshold, dx, dy, m_results);
    if (!m_dragInfos)
        m_results.clear();
    if (found) {
        cur = cur + CDoublePoint(dx, dy);
        // The first result with a guide line wins. A snap to something else shifts the point but
        // selects nothing, so a click there still adds a line.
        for (const auto& result : m_results)
            if (result->GetGuideLine()) {
                m_selectedLine = result->GetGuideLine();
                break;
            }
    }
    if (m_placedLine) {
        const CDoublePoint at = m_selectedLine ? m_selectedLine->GetPosition() : cur;
        m_placedLine->SetPosition(at.x, at.y);
    }
    return true;
}

peru::P<COperation> CGuideLineDragController::GetClickOperation(int, int, bool& endDrag)
{
    // The drag goes on after a click, so several lines can be added or removed in one go.
    endDrag = false;
    if (m_selectedLine) {
        peru::P<COperation> remove = peru::adoptPtr<COperation>(new COperationRemoveGuideline(
            text("graphics.CGuideLineDragController.RemoveGuideLine", "Remove Guideline"), m_selectedLine));
        // The removed line must not be offered again: a second click without a move adds a line
        // instead.
        m_selectedLine = nullptr;
        return remove;
    }
    if (!m_placedLine)
        return nullptr;
    // A copy goes into the operation because m_placedLine keeps following the pointer.
    return peru::adoptPtr<COperation>(new COperationAddGuideline(
        text("graphics.CGuideLineDragController.AddGuideLine", "Add Guideline"), m_placedLine->Clone()));
}

wxString CGuideLineDragController::GetClickHint()
{
    if (m_selectedLine)
        return text("graphics.CGuideLineDragController.ClickToRemoveGuideLine", "Click to remove selected guideline");
    return text("graphics.CGuideLineDragController.ClickToAddGuideLine", "Click to add guideline");
}

void CGuideLineDragController::Paint(CPaintContext& context)
{
    if (m_dragInfos)
        for (int i = 0; i < m_dragInfos->GetGuideLineCount(); ++i) {
            const peru::P<CGuideLine> line = m_dragInfos->GetGuideLine(i);
            // The selected line is left out here because it is painted below in the remove state.
            if (line->GetOrientation() == m_orientation && line != m_selectedLine && line != m_placedLine)
                line->Paint(context, CGuideLine::kStatePlacing);
        }
    if (m_selectedLine)
        m_selectedLine->Paint(context, CGuideLine::kStateRemove);
    else if (m_placedLine)
        m_placedLine->Paint(context, CGuideLine::kStatePlacing);
    PaintAlignedFrames(context, m_results);
}

bool COperationAddGuideline::Do()
{
    if (!GetEditor())
        return false;
    GetEditor()->AddGuideLine(m_line);
    return true;
}

void COperationAddGuideline::Undo()
{
    if (GetEditor())
        GetEditor()->RemoveGuideLine(m_line);
}

bool COperationRemoveGuideline::Do()
{
    if (!GetEditor())
        return false;
    // m_line keeps the removed line for Undo, which hands this same object back to the editor.
    GetEditor()->RemoveGuideLine(m_line);
    return true;
}

void COperationRemoveGuideline::Undo()
{
    if (GetEditor())
        GetEditor()->AddGuideLine(m_line);
}

} // namespace graphics::components
