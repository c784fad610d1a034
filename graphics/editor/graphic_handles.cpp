/*
 * Paints the selection handles, tests them against the pointer and starts the drag or click action
 * behind them. A handle keeps its centre in document coordinates, and the paint context's matrix
 * turns it into window pixels for painting and hit testing alike, so handles move with the view
 * but keep their size at any zoom. The move, resize and rotation handles answer a press with a
 * drag controller; the play/stop button inherits the empty answer and acts in OnClick.
 */
#include "graphics/editor/graphic_handles.h"

#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/window.h>

#include "framework/core/toolkit/glue.h"
#include "graphics/document/skin_manager.h"
#include "graphics/editor/drag_move_controller.h"
#include "graphics/editor/drag_resize_controller.h"

namespace graphics::components {

namespace {

CDoublePoint windowCentre(const CGraphicBase& handle, const CPaintContext& context)
{
    return CMatrix::TransformPoint(context.matrix, handle.GetCenter());
}

} // namespace

peru::P<CDragController> CGraphicHandle::CreateDragController(const peru::P<CDragInfos>&, int, int, const CMatrix&)
{
    return nullptr;
}

bool CGraphicHandle::hitSmallBox(double x, double y, CPaintContext& context) const
{
    // A centre at (100.7, 50.2) is floored to (100, 50), so the box starts at (96, 46).
    const CDoublePoint corner = windowCentre(*this, context).floor();
    return CDoubleRect(corner.x - 4, corner.y - 4, 8.0, 8.0).contains(x, y);
}

void CGraphicHandle::setHandleStyle(CPaintContext& context) const
{
    wxDC& dc = *context.target;
    // The bit CGraphicHandleAnimation::Paint reads as hovered; here it turns the fill red.
    if (GetFlags() & 0x4)
        dc.SetBrush(*wxRED_BRUSH);
    else
        dc.SetBrush(wxBrush(wxColour(255, 255, 255), wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION), 1, wxPENSTYLE_SOLID));
}

CGraphicHandleMoveResize::CGraphicHandleMoveResize()
{
    SetFlags(0x9);
}

peru::P<CGraphicHandleMoveResize> CGraphicHandleMoveResize::Create()
{
    return peru::adoptPtr(new CGraphicHandleMoveResize());
}

void CGraphicHandleMoveResize::Paint(CPaintContext& context)
{
    if (!context.target)
        return;
    setHandleStyle(context);
    const CDoublePoint c = windowCentre(*this, context);
    context.target->DrawRectangle(wxRound(c.x - 4), wxRound(c.y - 4), 8, 8);
}

int CGraphicHandleMoveResize::GetCursor() const
{
    // Indexed by handle position in the order of the hint table below: four corners, centre, then
    // left, top, right, bottom. Opposite handles share a cursor, as 0 and 2 do with 20; a position
    // outside 0 to 8 gives -1.
    static const int cursors[9] = {20, 18, 20, 18, 6, 21, 19, 21, 19};
    return m_position >= 0 && m_position < 9 ? cursors[m_position] : -1;
}

wxString CGraphicHandleMoveResize::GetHintText() const
{
    struct Hint
    {
        const char* key;
        const char* english;
    };
    static const Hint hints[9] = {
        {"graphics.CGraphicBase.ResizeTopLeft", "Resize proportional from top left"},
        {"graphics.CGraphicBase.ResizeTopRight", "Resize proportional from top right"},
        {"graphics.CGraphicBase.ResizeBottomRight", "Resize proportional from bottom right"},
        {"graphics.CGraphicBase.ResizeBottomLeft", "Resize proportionally from bottom left"},
        {nullptr, nullptr},
        {"graphics.CGraphicBase.ResizeLeft", "Resize from left"},
        {"graphics.CGraphicBase.ResizeTop", "Resize from top"},
        {"graphics.CGraphicBase.ResizeRight", "Resize from right"},
        {"graphics.CGraphicBase.ResizeBottom", "Resize from bottom"},
    };
    // The centre entry has no key, so the move handle gets an empty hint, as does a position
    // outside the table.
    if (m_position < 0 || m_position >= 9 || !hints[m_position].key)
        return wxString();
    return peru::localizeWx(hints[m_position].key, hints[m_position].english);
}

peru::P<CDragController> CGraphicHandleMoveResize::CreateDragController(const peru::P<CDragInfos>& dragInfos, int x,
                                                                       int y, const CMatrix& viewTransform)
{
    const peru::P<peru::IBase> self(this);
    if (m_position == kHandleCentre)
        return CDragMoveController::Create(self, dragInfos, x, y, viewTransform);
    peru::P<CDragResizeController> resize =
        CDragResizeController::Create(self, dragInfos, x, y, viewTransform, m_position);
    // Create takes neither value, so both must be set before the controller is returned.
    resize->SetPivot(m_pivot);
    resize->SetFrameAngle(m_frameAngle);
    return resize;
}

CGraphicHandleRotate::CGraphicHandleRotate()
{
    SetFlags(0x9);
}

peru::P<CGraphicHandleRotate> CGraphicHandleRotate::Create()
{
    return peru::adoptPtr(new CGraphicHandleRotate());
}

void CGraphicHandleRotate::Paint(CPaintContext& context)
{
    if (!context.target)
        return;
    setHandleStyle(context);
    const CDoublePoint c = windowCentre(*this, context);
    // The line goes first so that the circle covers its end. Until SetAnchor is called there is no
    // document point to run to and the circle stands alone.
    if (m_hasAnchor) {
        const CDoublePoint a = CMatrix::TransformPoint(context.matrix, m_anchor);
        context.target->DrawLine(wxRound(a.x), wxRound(a.y), wxRound(c.x), wxRound(c.y));
    }
    context.target->DrawCircle(wxRound(c.x), wxRound(c.y), 4);
}

wxString CGraphicHandleRotate::GetHintText() const
{
    return peru::localizeWx("graphics.CGraphicHandleRotate.Rotate", "Rotate");
}

peru::P<CDragController> CGraphicHandleRotate::CreateDragController(const peru::P<CDragInfos>& dragInfos, int x,
                                                                   int y, const CMatrix& viewTransform)
{
    return CDragRotateController::Create(peru::P<peru::IBase>(this), dragInfos, x, y, viewTransform);
}

CGraphicHandleAnimation::CGraphicHandleAnimation(const peru::P<animation::IAnimationElement>& element)
    : m_element(element)
{
    SetFlags(0x41);
}

peru::P<CGraphicHandleAnimation> CGraphicHandleAnimation::Create(const peru::P<animation::IAnimationElement>& element)
{
    return peru::adoptPtr(new CGraphicHandleAnimation(element));
}

CDoubleRect CGraphicHandleAnimation::GetWindowBox(const CPaintContext& context) const
{
    // Paint and HitTest share this box, so the picture and the clickable area stay together. A
    // centre at (200.6, 150.3) is floored to (200, 150) and the box starts at (170, 120).
    const CDoublePoint c = windowCentre(*this, context).floor();
    return CDoubleRect(c.x - kSize / 2, c.y - kSize / 2, double(kSize), double(kSize));
}

bool CGraphicHandleAnimation::HitTest(double x, double y, CPaintContext& context)
{
    return GetWindowBox(context).contains(x, y);
}

void CGraphicHandleAnimation::Paint(CPaintContext& context)
{
    if (!context.target || !m_element)
        return;
    const bool playing = m_element->IsPlaying();
    if (playing && !m_element->GetElementFlagBit2())
        return;
    const bool hovered = (GetFlags() & 0x4) != 0;
    const char* name = playing ? (hovered ? "stop_overlay_hover.png" : "stop_overlay_normal.png")
                               : (hovered ? "play_overlay_hover.png" : "play_overlay_normal.png");
    wxBitmap* picture = CSkinManager::GetInstance()->GetBitmap(name, true);
    if (!picture || !picture->IsOk())
        return;
    const CDoublePoint centre = GetWindowBox(context).getCenter();
    // Placed by the picture's own size, so one that is not 60 pixels wide is still centred: 48
    // pixels wide around x = 200 starts at 176.
    context.target->DrawBitmap(*picture, static_cast<int>(centre.x) - picture->GetWidth() / 2,
                               static_cast<int>(centre.y) - picture->GetHeight() / 2, false);
}

wxString CGraphicHandleAnimation::GetHintText() const
{
    if (m_element && m_element->IsPlaying())
        return peru::localizeWx("graphics.CGraphicHandleAnimation.Stop", "Stop");
    return peru::localizeWx("graphics.CGraphicHandleAnimation.Play", "Play");
}

void CGraphicHandleAnimation::OnClick(wxObject* source)
{
    if (!IsVisible() || !m_element)
        return;
    if (m_element->IsPlaying())
        m_element->Stop();
    else
        m_element->Play();
    // The picture depends on IsPlaying, which the calls above may have changed, so the button must
    // be repainted. With a source that is null or no window, playback is switched without a
    // repaint.
    if (auto* window = dynamic_cast<wxWindow*>(source))
        window->Refresh(true);
}

void CGraphicHandleAnimation::UpdatePlacement(CPaintContext& context, CDragInfos* dragInfos)
{
    if (!dragInfos)
        return;
    const CDoubleRect bounds = dragInfos->GetBoundingRect();
    SetCenter(bounds.getCenter());
    // The centre stays in document coordinates but the size is compared in window pixels. A 100 x
    // 40 selection is 40 pixels high at scale 1, which hides the button, and 200 x 80 at scale 2,
    // which shows it.
    const CDoubleRect shown = CMatrix::TransformRect(context.matrix, bounds);
    SetVisible(kSize < shown.width && kSize < shown.height);
}

} // namespace graphics::components
