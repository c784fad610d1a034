/*
 * Drags the chosen elements along with the pointer, or pulls out a band that selects what it
 * meets. For a move, RecordStartState takes a snapshot of the frame and the element centres, and
 * it has to run before OnDrag, which starts from that snapshot at each step. OnDrag turns the
 * pointer into document coordinates, applies snapping, then the drag bounds, and sets the new
 * centres. The offset it finds is kept in m_operation for GetOperation, and the snap hits go
 * through m_results to Paint. The band joins the elements it meets to the selection it started
 * with and hands the union to the editor.
 */
#include "graphics/editor/drag_move_controller.h"

#include <algorithm>
#include <cmath>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>

#include "framework/core/toolkit/glue.h"
#include "graphics/document/text_helpers.h"
#include "graphics/document/toolkit_helpers.h"

namespace graphics::components {

// The placeholder name comes without the percent signs that surround it in the text: ALTKEY for
// %ALTKEY%. A translated text has to keep the same name, or there is nothing for the picture to
// replace.
wxString KeyHint(const char* key, const char* english, const wxString& placeholder, const wxString& picture)
{
    return FormatPlaceholder(peru::localizeWx(key, english), placeholder, MakeImageTag(picture));
}

CDragMoveController::CDragMoveController(const peru::P<peru::IBase>& owner, const peru::P<CDragInfos>& dragInfos,
                                         int x, int y, const CMatrix& viewTransform)
    : CDragController(owner, dragInfos, x, y, viewTransform)
{
    m_operation = peru::adoptPtr(new COperationMove(dragInfos ? dragInfos->GetDocument() : nullptr,
                                                    peru::localizeWx("graphics.CDragMoveController.Move", "Move")));
    // A null dragInfos leaves the operation without a document and without elements.
    if (dragInfos)
        for (int i = 0; i < dragInfos->GetMovedElementCount(); ++i)
            m_operation->AddElement(dragInfos->GetMovedElement(i));
}

peru::P<CDragMoveController> CDragMoveController::Create(const peru::P<peru::IBase>& owner,
                                                         const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                         const CMatrix& viewTransform)
{
    return peru::adoptPtr(new CDragMoveController(owner, dragInfos, x, y, viewTransform));
}

// The centres are stored by element index, so the list of moved elements must keep its order and
// length until the drag ends. Clearing first lets the same controller record again.
void CDragMoveController::RecordStartState()
{
    m_startRect = m_dragInfos->GetBoundingRect();
    m_startCentres.clear();
    for (int i = 0; i < m_dragInfos->GetMovedElementCount(); ++i)
        m_startCentres.push_back(m_dragInfos->GetMovedElement(i)->GetCenter());
}

// Puts the elements back but leaves the offset in m_operation alone, so GetOperation still returns
// the move after RestoreBeforeCommit has come through here.
void CDragMoveController::RestoreStartState()
{
    for (std::size_t i = 0; i < m_startCentres.size(); ++i)
        m_dragInfos->GetMovedElement(static_cast<int>(i))->SetCenter(m_startCentres[i]);
}

bool CDragMoveController::OnDrag(int x, int y, const CMatrix& viewTransform)
{
    // BeginUpdate is paired with the EndUpdate at the bottom; an early return added in between
    // would leave the document in its update state.
    const peru::P<CGraphicContainer> document = m_dragInfos->GetDocument();
    if (document)
        document->BeginUpdate();
    CDoublePoint cur = CMatrix::TransformPoint(CMatrix::Inverse(viewTransform), CDoublePoint(x, y));
    const CDoublePoint start = m_startPoint;
    // Distance in window pixels since the previous drag event, not since the start: a step of (3,
    // 2) is about 3.6 and counts as slow, (3, 3) is about 4.2 and does not.
    const bool slow = std::hypot(x - m_lastWindowPoint.x, y - m_lastWindowPoint.y) < 4.0;
    m_lastWindowPoint = CDoublePoint(x, y);
    // Built afresh from the start rectangle at each event, so offsets do not add up and rounding
    // does not creep in.
    CDoubleRect moved = m_startRect;
    moved.x += cur.x - start.x;
    moved.y += cur.y - start.y;
    const double threshold = SnapThreshold(viewTransform);

    std::int32_t mask = 0;
    // Control wins over Alt, and Shift adds the bits 0x300 to the Control mask. When the pointer
    // is fast, a held key is passed over and the chain falls through to 0xC000, whose bits are
    // also part of the other masks.
    if (IsControlDown() && slow)
        mask = IsShiftDown() ? 0xCF30 : 0xCC30;
    else if (IsAltDown() && slow)
        mask = 0xF0C3;
    else if (m_dragInfos->HasKind(0xC000))
        mask = 0xC000;
    if (mask != 0) {
        double dx = 0, dy = 0;
        // The correction is added to the pointer so that it ends up in the offset: start 100,
        // pointer 130 and dx -2 give an offset of 28.
        if (m_dragInfos->SnapRect(mask, moved, threshold, dx, dy, m_results))
            cur = cur + CDoublePoint(dx, dy);
    } else {
        m_results.clear();
    }

    CDoublePoint offset = cur - start;
    // The offset is taken again from the clamped rectangle, which replaces the snapped one; the
    // snap hits are dropped so that Paint shows no alignment that was not applied. The far edges
    // are tested last and so win when the rectangle is larger than the bounds: width 120 in bounds
    // 0 to 100 ends at x = -20.
    if (HasDragBounds()) {
        const CDoubleRect bounds = GetDragBounds();
        CDoubleRect clamped = moved;
        clamped.x = std::max(clamped.x, bounds.x);
        clamped.y = std::max(clamped.y, bounds.y);
        if (clamped.x + clamped.width > bounds.x + bounds.width)
            clamped.x = bounds.x + bounds.width - clamped.width;
        if (clamped.y + clamped.height > bounds.y + bounds.height)
            clamped.y = bounds.y + bounds.height - clamped.height;
        offset = clamped.getCenter() - m_startRect.getCenter();
        m_results.clear();
    }

    m_operation->SetOffset(offset.x, offset.y);
    for (std::size_t i = 0; i < m_startCentres.size(); ++i)
        m_dragInfos->GetMovedElement(static_cast<int>(i))->SetCenter(m_startCentres[i] + offset);
    if (document)
        document->EndUpdate();
    return true;
}

// Returns the operation made in the constructor, not a copy, with the offset of the latest OnDrag.
// One axis is enough to count as a move: (0, 0.02) is returned.
peru::P<COperation> CDragMoveController::GetOperation()
{
    const CDoublePoint offset = m_operation->GetOffset();
    if (std::abs(offset.x) > 0.01 || std::abs(offset.y) > 0.01)
        return m_operation;
    return nullptr;
}

// Names the keys that would add something now: Alt and Control while neither is held, then Shift
// once Control is down. Each hint depends on there being a candidate of the kinds that key turns
// on in OnDrag.
wxString CDragMoveController::GetHintText()
{
    wxString text;
    const bool alt = IsAltDown(), control = IsControlDown();
    if (!alt && !control) {
        if (m_dragInfos->HasKind(0x30C3))
            text << KeyHint("graphics.CDragMoveController.ArrangetoObjects", "%ALTKEY% Align to objects", "ALTKEY",
                            "KEY_ALT")
                 << " ";
        if (m_dragInfos->HasKind(0xC30))
            text << KeyHint("graphics.CDragMoveController.ArrangetoCenter", "%CONTROLKEY% Align to centers",
                            "CONTROLKEY", "KEY_CONTROL");
    } else if (control && !IsShiftDown() && m_dragInfos->HasKind(0x300)) {
        if (!text.empty())
            text << " ";
        text << KeyHint("graphics.CDragMoveController.ArrangeToElementCenters",
                        "%SHIFTKEY% Also align to object centers", "SHIFTKEY", "KEY_SHIFT");
    }
    return text;
}

void CDragMoveController::Paint(CPaintContext& context)
{
    for (const auto& result : m_results)
        result->Paint(context);
    PaintAlignedFrames(context, m_results);
    if (!IsControlDown() || !context.target || !m_dragInfos->GetDocument())
        return;
    wxDC& dc = *context.target;
    const CDoubleRect box = CMatrix::TransformRect(context.matrix, m_dragInfos->GetDocument()->GetContentBox());
    const wxPen red(wxColour(255, 0, 0), 1, wxPENSTYLE_DOT);
    const wxPen grey(wxColour(200, 200, 200), 1, wxPENSTYLE_DOT);
    const bool shift = IsShiftDown();
    // Kinds are compared as whole values here, not as bit masks. The four centre line kinds
    // together make up 0xC30, and the two element centre kinds make up 0x300, which matches what
    // Control and Control with Shift let OnDrag snap to.
    for (int i = 0; i < m_dragInfos->GetCandidateCount(); ++i) {
        const peru::P<CDragInfo> candidate = m_dragInfos->GetCandidate(i);
        const CDoublePoint p = CMatrix::TransformPoint(context.matrix, candidate->GetPosition());
        const std::int32_t kind = candidate->GetKind();
        const bool centreLine = kind == 0x10 || kind == 0x20 || kind == 0x400 || kind == 0x800;
        const bool elementCentre = kind == 0x100 || kind == 0x200;
        if (!centreLine && !(elementCentre && shift))
            continue;
        dc.SetPen(centreLine ? red : grey);
        if (IsSnapKindX(kind))
            dc.DrawLine(wxRound(p.x), wxRound(box.y), wxRound(p.x), wxRound(box.y + box.height));
        else
            dc.DrawLine(wxRound(box.x), wxRound(p.y), wxRound(box.x + box.width), wxRound(p.y));
    }
}

CDragSelectController::CDragSelectController(IEditor* editor, const peru::P<peru::IBase>& owner,
                                             const peru::P<CDragInfos>& dragInfos, int x, int y,
                                             const CMatrix& viewTransform)
    : CDragController(owner, dragInfos, x, y, viewTransform), m_editor(editor)
{
    // The selection at the start is kept for the whole drag. The editor is held as a plain pointer
    // and has to outlive the controller.
    if (m_editor)
        m_startSelection = m_editor->GetSelection();
}

peru::P<CDragSelectController> CDragSelectController::Create(IEditor* editor, const peru::P<peru::IBase>& owner,
                                                             const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                             const CMatrix& viewTransform)
{
    return peru::adoptPtr(new CDragSelectController(editor, owner, dragInfos, x, y, viewTransform));
}

bool CDragSelectController::OnDrag(int x, int y, const CMatrix& viewTransform)
{
    const CDoublePoint cur = CMatrix::TransformPoint(CMatrix::Inverse(viewTransform), CDoublePoint(x, y));
    const CDoublePoint start = m_startPoint;
    // Taking the minimum and the absolute difference allows dragging in any direction: from (50,
    // 80) to (20, 100) gives x 20, y 80, width 30, height 20.
    m_band = CDoubleRect(std::min(start.x, cur.x), std::min(start.y, cur.y), std::abs(start.x - cur.x),
                         std::abs(start.y - cur.y));
    std::vector<peru::P<CGraphicElement>> hits;
    if (m_dragInfos && m_dragInfos->GetDocument())
        hits = m_dragInfos->GetDocument()->GetElementsInRect(m_band.x, m_band.y, m_band.width, m_band.height, 0x1011);
    // Adds the starting selection without duplicates. Since hits is built anew each time, an
    // element leaves the selection again when the band shrinks away from it, unless it was
    // selected at the start.
    for (const auto& element : m_startSelection)
        if (std::find(hits.begin(), hits.end(), element) == hits.end())
            hits.push_back(element);
    if (m_editor)
        m_editor->SetSelection(hits, true);
    return true;
}

void CDragSelectController::Paint(CPaintContext& context)
{
    const CDoubleRect r = CMatrix::TransformRect(context.matrix, m_band);
    // Besides hiding a tiny band, this limit keeps the image below at 4 by 4 pixels or more, since
    // its sides are 2 shorter than the band.
    if (r.width < 6 || r.height < 6 || !context.target)
        return;
    const wxColour blue(39, 153, 255);
    const int x = static_cast<int>(r.x), y = static_cast<int>(r.y);
    const int width = static_cast<int>(r.width), height = static_cast<int>(r.height);
    wxImage fill(width - 2, height - 2);
    fill.SetRGB(wxRect(0, 0, width - 2, height - 2), blue.Red(), blue.Green(), blue.Blue());
    // The alpha channel has to exist before GetAlpha can return a buffer to fill. The value 50 of
    // 255 makes the fill about one fifth opaque.
    fill.InitAlpha();
    std::fill_n(fill.GetAlpha(), (width - 2) * (height - 2), static_cast<unsigned char>(50));
    wxDC& dc = *context.target;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(blue, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(x, y, width, height);
    // Shifted by one pixel so that the fill lies inside the outline.
    dc.DrawBitmap(wxBitmap(fill), x + 1, y + 1, false);
}

} // namespace graphics::components
