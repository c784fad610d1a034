/*
 * Resizes or rotates the dragged elements live while the pointer moves, and turns the result into
 * undoable operations. In both controllers RecordStartState has to run first, because OnDrag
 * computes from the recorded values rather than from the previous step. Resizing builds a new
 * frame from the start rectangle and the grabbed handle, then scales sizes and positions into it;
 * rotating takes the pointer's angle around the frame centre and turns each element about that
 * point. GetOperation measures part of its changes against the elements as they stand, so they
 * must be back in their start state when it is called. Paint reads the snap state that the last
 * OnDrag left behind.
 */
#include "graphics/editor/drag_resize_controller.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/settings.h>

#include "framework/core/toolkit/glue.h"
#include "graphics/document/geometry_helpers.h"
#include "graphics/document/image_painter.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/drag_move_controller.h"
#include "graphics/editor/element_operations.h"

namespace graphics::components {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// A start extent of zero (a straight line) cannot be scaled from: that axis keeps factor 1.
double factor(double now, double start)
{
    return start == 0 ? 1.0 : now / start;
}

// Gives null when the owner is empty or not a graphic element, so callers have to test the result.
// The pointer is borrowed; the owner keeps the reference.
CGraphicBase* ownerElement(const peru::P<peru::IBase>& owner)
{
    return dynamic_cast<CGraphicBase*>(owner.get());
}

} // namespace

CDragResizeController::CDragResizeController(const peru::P<peru::IBase>& owner,
                                             const peru::P<CDragInfos>& dragInfos, int x, int y,
                                             const CMatrix& viewTransform, int handle)
    : CDragController(owner, dragInfos, x, y, viewTransform), m_handle(handle)
{
}

peru::P<CDragResizeController> CDragResizeController::Create(const peru::P<peru::IBase>& owner,
                                                             const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                             const CMatrix& viewTransform, int handle)
{
    return peru::adoptPtr(new CDragResizeController(owner, dragInfos, x, y, viewTransform, handle));
}

// Handles 0 to 3 are the corners clockwise from the top left, and 5 to 8 are the left, top, right
// and bottom edges, as OnDrag uses them. Handle 4 moves no edge there.
int CDragResizeController::GetCursor()
{
    switch (m_handle) {
    case 0:
    case 2:
        return 20; // wxCURSOR_SIZENWSE
    case 1:
    case 3:
        return 18; // wxCURSOR_SIZENESW
    case 4:
        return 6; // wxCURSOR_HAND
    case 5:
    case 7:
        return 21; // wxCURSOR_SIZEWE
    case 6:
    case 8:
        return 19; // wxCURSOR_SIZENS
    default:
        return -1;
    }
}

// An edge handle moves along one axis, so it gets the snap kinds for that axis alone. The corner
// mask is the union of the two: 0x1041 | 0x2082 = 0x30C3.
std::int32_t CDragResizeController::altMask() const
{
    if (m_handle == 5 || m_handle == 7)
        return 0x1041;
    if (m_handle == 6 || m_handle == 8)
        return 0x2082;
    return 0x30C3;
}

// The four values are needed for different steps: extents are scaled, top left corners are placed
// relative to the frame, and centres serve to restore and to work out the move in GetOperation.
// They share the element index, so the list of moved elements must not change during the drag.
void CDragResizeController::RecordStartState()
{
    m_startRect = m_dragInfos->GetBoundingRect();
    m_startCentres.clear();
    m_startExtents.clear();
    m_startTopLefts.clear();
    for (int i = 0; i < m_dragInfos->GetMovedElementCount(); ++i) {
        const peru::P<CGraphicElement> element = m_dragInfos->GetMovedElement(i);
        m_startCentres.push_back(element->GetCenter());
        m_startExtents.push_back(element->GetRotatedExtent());
        m_startTopLefts.push_back(element->GetTopLeft());
    }
}

// The target centres and sizes stay untouched, so GetOperation can still describe the resize after
// the elements are back.
void CDragResizeController::RestoreStartState()
{
    for (std::size_t i = 0; i < m_startCentres.size(); ++i) {
        const peru::P<CGraphicElement> element = m_dragInfos->GetMovedElement(static_cast<int>(i));
        element->SetCenter(m_startCentres[i]);
        element->SetExtent(m_startExtents[i]);
    }
}

bool CDragResizeController::OnDrag(int x, int y, const CMatrix& viewTransform)
{
    const peru::P<CGraphicContainer> document = m_dragInfos->GetDocument();
    if (document)
        document->BeginUpdate();
    CDoublePoint cur = CMatrix::TransformPoint(CMatrix::Inverse(viewTransform), CDoublePoint(x, y));
    // Only the pointer matters here: the frame is rebuilt from the start rectangle.
    if (!IsNearZero(m_frameAngle, 1e-4)) {
        CMatrixStack stack;
        stack.PushMultiply(CMatrix::FromTranslation(m_pivot));
        stack.PushMultiply(CMatrix::Rotate(-m_frameAngle * kDegToRad));
        stack.PushMultiply(CMatrix::FromTranslation(-m_pivot));
        cur = CMatrix::TransformPoint(stack.current, cur);
    }

    const double threshold = SnapThreshold(viewTransform);
    std::int32_t mask = 0;
    // Alt replaces the 0xC000 kinds instead of adding to them, unlike the masks used for moving.
    if (m_modifiersEnabled && IsAltDown())
        mask = altMask();
    else if (m_dragInfos->HasKind(0xC000))
        mask = 0xC000;
    if (mask != 0) {
        double dx = 0, dy = 0;
        if (m_dragInfos->SnapPoint(mask, cur, threshold, dx, dy, m_results))
            cur = cur + CDoublePoint(dx, dy);
    } else {
        m_results.clear();
    }

    const double W0 = m_startRect.width, H0 = m_startRect.height;
    CDoublePoint tl(m_startRect.x, m_startRect.y);
    CDoublePoint br(m_startRect.x + W0, m_startRect.y + H0);
    // Tells on which side the frame grows along each axis: -1 for left or top, 1 for right or
    // bottom, 0 for an axis the handle leaves alone. It is used below to keep the opposite side in
    // place when an element turns out larger than asked.
    CDoublePoint dir;
    switch (m_handle) {
    case 0: tl = cur; dir = {-1, -1}; break;
    case 1: br.x = cur.x; tl.y = cur.y; dir = {1, -1}; break;
    case 2: br = cur; dir = {1, 1}; break;
    case 3: tl.x = cur.x; br.y = cur.y; dir = {-1, 1}; break;
    case 5: tl.x = cur.x; dir = {-1, 0}; break;
    case 6: tl.y = cur.y; dir = {0, -1}; break;
    case 7: br.x = cur.x; dir = {1, 0}; break;
    case 8: br.y = cur.y; dir = {0, 1}; break;
    default: break;
    }

    // Corner handles take one factor for both axes, the smaller of the two. From 100 by 50 dragged
    // to 150 by 100 the factors are 1.5 and 2, so the frame becomes 150 by 75. An axis without
    // extent would divide by zero and leaves the choice to the other one.
    if (m_proportional && m_handle >= 0 && m_handle <= 3) {
        const double fw = br.x - tl.x, fh = br.y - tl.y;
        double s;
        if (W0 == 0 && H0 == 0)
            s = 1;
        else if (W0 == 0)
            s = fh / H0;
        else if (H0 == 0)
            s = fw / W0;
        else
            s = std::min(fw / W0, fh / H0);
        // Both corners go back to the start before the factor is applied, so the corner opposite
        // the handle stays fixed.
        tl = CDoublePoint(m_startRect.x, m_startRect.y);
        br = CDoublePoint(m_startRect.x + W0, m_startRect.y + H0);
        switch (m_handle) {
        case 0: tl = CDoublePoint(br.x - s * W0, br.y - s * H0); break;
        case 1: br.x = tl.x + s * W0; tl.y = br.y - s * H0; break;
        case 2: br = CDoublePoint(tl.x + s * W0, tl.y + s * H0); break;
        case 3: tl.x = br.x - s * W0; br.y = tl.y + s * H0; break;
        default: break;
        }
    }

    // Cuts each edge off at the bounds, so the frame gets smaller instead of being pushed back as
    // in a move.
    if (HasDragBounds()) {
        const CDoubleRect bounds = GetDragBounds();
        tl.x = std::max(tl.x, bounds.x);
        tl.y = std::max(tl.y, bounds.y);
        br.x = std::min(br.x, bounds.x + bounds.width);
        br.y = std::min(br.y, bounds.y + bounds.height);
    }

    CDoubleRect frame = CDoubleRect::fromCorners(tl.x, tl.y, br.x, br.y);
    // The pointer still decides the size as if one side were dragged, and the frame is then
    // centred on the old middle: pulling the right edge out by 20 adds 10 on each side.
    if (m_modifiersEnabled && IsControlDown()) {
        const CDoublePoint centre = m_startRect.getCenter();
        frame.centreOn(centre.x, centre.y);
    }
    CDoublePoint c = frame.getCenter();
    CDoubleSize sz = frame.getSize();
    // An axis that had no extent to begin with (a straight line) is exempt from the minimum.
    const bool valid =
        (sz.width > 5.0 || (W0 == 0 && sz.width == 0)) && (sz.height > 5.0 || (H0 == 0 && sz.height == 0));
    // Too small a frame changes nothing: the elements and the targets stay as the last valid step
    // left them.
    if (valid) {
        CDoubleSize scale(factor(sz.width, W0), factor(sz.height, H0));
        // First pass: ask for the new extent and see what the element accepts. If it stays larger
        // than requested, the frame grows by the excess and its centre shifts by half of it
        // towards the dragged side. Asked for 40 and got 55 with the right handle: width plus 15,
        // centre plus 7.5, left edge unmoved.
        for (std::size_t i = 0; i < m_startExtents.size(); ++i) {
            const peru::P<CGraphicElement> element = m_dragInfos->GetMovedElement(static_cast<int>(i));
            const CDoubleSize req = m_startExtents[i].multiply(scale);
            element->SetExtent(req);
            const CDoubleSize got = element->GetRotatedExtent();
            if (got.width > req.width) {
                sz.width += got.width - req.width;
                c.x += (got.width - req.width) * dir.x * 0.5;
            }
            if (got.height > req.height) {
                sz.height += got.height - req.height;
                c.y += (got.height - req.height) * dir.y * 0.5;
            }
        }
        const CDoubleRect placed = CDoubleRect::fromCentre(c, sz);
        // The factors are taken again because the frame may have grown in the first pass.
        scale = CDoubleSize(factor(sz.width, W0), factor(sz.height, H0));
        m_targetCentres.clear();
        m_targetSizes.clear();
        for (std::size_t i = 0; i < m_startExtents.size(); ++i) {
            const peru::P<CGraphicElement> element = m_dragInfos->GetMovedElement(static_cast<int>(i));
            element->SetExtent(m_startExtents[i].multiply(scale));
            // Distances from the frame's corner scale like the sizes. With the start frame at x
            // 100, an element at 150, factor 1.5 and the new frame at 100, it lands at 175.
            element->SetTopLeft(placed.x + (m_startTopLefts[i].x - m_startRect.x) * scale.width,
                                placed.y + (m_startTopLefts[i].y - m_startRect.y) * scale.height);
            // Read back from the element rather than computed, so the operation holds what the
            // element really took on.
            m_targetCentres.push_back(element->GetCenter());
            m_targetSizes.push_back(element->GetSize());
        }
    }
    if (document)
        document->EndUpdate();
    return true;
}

// Gives null until OnDrag has produced a valid frame. Each element gets its own move and resize,
// since centres and sizes change by different amounts, and the stack joins them under one name.
peru::P<COperation> CDragResizeController::GetOperation()
{
    if (m_targetCentres.empty())
        return nullptr;
    auto stack = peru::adoptPtr(new COperationStackElement(
        m_dragInfos->GetDocument(), peru::localizeWx("graphics.CDragResizeController.Resize", "Resize")));
    for (std::size_t i = 0; i < m_targetCentres.size(); ++i) {
        const peru::P<CGraphicElement> element = m_dragInfos->GetMovedElement(static_cast<int>(i));
        auto move = peru::adoptPtr(new COperationMove(m_dragInfos->GetDocument(), wxString()));
        move->AddElement(element);
        const CDoublePoint offset = m_targetCentres[i] - m_startCentres[i];
        move->SetOffset(offset.x, offset.y);
        stack->Add(move, false);
        auto resize = peru::adoptPtr(new COperationResize(m_dragInfos->GetDocument(), wxString(), 0));
        resize->AddElement(element);
        // The delta is the target less the present size. It would come out as zero if the element
        // still had its dragged size, while the move offset above relies on the recorded centre
        // instead.
        const CDoubleSize size = element->GetSize();
        resize->SetDelta(m_targetSizes[i].width - size.width, m_targetSizes[i].height - size.height);
        stack->Add(resize, false);
    }
    return stack;
}

wxString CDragResizeController::GetHintText()
{
    wxString text;
    if (!m_modifiersEnabled)
        return text;
    // Uses the same mask as OnDrag, so the Alt hint appears when there is a candidate that this
    // handle could snap to.
    if (!IsAltDown() && m_dragInfos->HasKind(altMask()))
        text << KeyHint("graphics.CDragResizeController.ArrangeToObjects", "%ALTKEY% Align to objects", "ALTKEY",
                        "KEY_ALT")
             << " ";
    if (!IsControlDown())
        text << KeyHint("graphics.CDragResizeController.ResizeToCenter", "%CONTROLKEY% Pin down at center",
                        "CONTROLKEY", "KEY_CONTROL")
             << " ";
    return text;
}

void CDragResizeController::Paint(CPaintContext& context)
{
    for (const auto& result : m_results)
        result->Paint(context);
    PaintAlignedFrames(context, m_results);
}

// Needs a dragInfos that is not null. The radius is the distance from the grabbed point to the
// frame centre, and UpdateControls keeps the handle at that distance.
CDragRotateController::CDragRotateController(const peru::P<peru::IBase>& owner,
                                             const peru::P<CDragInfos>& dragInfos, int x, int y,
                                             const CMatrix& viewTransform)
    : CDragController(owner, dragInfos, x, y, viewTransform)
{
    m_startAngle = dragInfos->GetRotation();
    const CDoublePoint v = dragInfos->GetBoundingRect().getCenter() - m_startPoint;
    m_radius = std::hypot(v.x, v.y);
}

peru::P<CDragRotateController> CDragRotateController::Create(const peru::P<peru::IBase>& owner,
                                                             const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                             const CMatrix& viewTransform)
{
    return peru::adoptPtr(new CDragRotateController(owner, dragInfos, x, y, viewTransform));
}

void CDragRotateController::RecordStartState()
{
    m_startAngles.clear();
    m_startCentres.clear();
    for (int i = 0; i < m_dragInfos->GetMovedElementCount(); ++i) {
        const peru::P<CGraphicElement> element = m_dragInfos->GetMovedElement(i);
        m_startAngles.push_back(element->GetRotation());
        m_startCentres.push_back(element->GetCenter());
    }
}

// Both values have to go back, because OnDrag turns an element in place and also carries its
// centre around the pivot.
void CDragRotateController::RestoreStartState()
{
    for (std::size_t i = 0; i < m_startAngles.size(); ++i) {
        const peru::P<CGraphicElement> element = m_dragInfos->GetMovedElement(static_cast<int>(i));
        element->SetRotation(m_startAngles[i]);
        element->SetCenter(m_startCentres[i]);
    }
}

// Moves the pivot to the origin, turns, and moves it back. OnDrag and GetOperation both use this,
// so the preview and the recorded operation are worked out in the same way.
CMatrix CDragRotateController::rotationAboutCentre(double degrees) const
{
    const CDoublePoint c = m_dragInfos->GetBoundingRect().getCenter();
    CMatrixStack stack;
    stack.PushMultiply(CMatrix::FromTranslation(c));
    stack.PushMultiply(CMatrix::Rotate(degrees * kDegToRad));
    stack.PushMultiply(CMatrix::FromTranslation(-c));
    return stack.current;
}

// Pulls an angle onto a multiple of step when it is less than 5 degrees away and otherwise returns
// it unchanged. With step 15, 47 becomes 45 (rest 2), 58 becomes 60 (rest 13, above 10), and 52
// stays (rest 7).
double CDragRotateController::SnapAngle(double angle, int step, bool& snapped)
{
    snapped = false;
    const int n = static_cast<int>(angle);
    const int below = (n / step) * step;
    const double rest = angle - below;
    if (rest < 5) {
        snapped = true;
        return below;
    }
    if (rest > step - 5) {
        snapped = true;
        return (n / step + 1) * step;
    }
    return angle;
}

bool CDragRotateController::OnDrag(int x, int y, const CMatrix& viewTransform)
{
    // When several keys are held, Alt goes before Control and Control before Shift. For Paint, -1
    // in m_snappedAngle means not snapped and -1 in m_snapStep means no steps to draw.
    const int step = IsAltDown() ? 15 : IsControlDown() ? 45 : IsShiftDown() ? 90 : 0;
    m_snappedAngle = -1;
    m_snapStep = step ? step * kDegToRad : -1;
    const CDoublePoint cur = CMatrix::TransformPoint(CMatrix::Inverse(viewTransform), CDoublePoint(x, y));
    const CDoublePoint c = m_dragInfos->GetBoundingRect().getCenter();
    m_currentAngle = RadToDeg(AngleOfLine(c, cur));
    while (m_currentAngle >= 360)
        m_currentAngle -= 360;
    if (step) {
        bool snapped = false;
        const double angle = SnapAngle(m_currentAngle, step, snapped);
        if (snapped)
            m_currentAngle = m_snappedAngle = angle;
    }
    // Needed a second time because snapping can round up to a full turn: 358 with step 45 becomes
    // 360 and then 0.
    while (m_currentAngle >= 360)
        m_currentAngle -= 360;
    // The pointer's angle is taken as the new rotation of the whole selection, and the elements
    // turn by the difference: start 30 and pointer 45 turn each by 15, which keeps their angles to
    // one another.
    const double delta = m_currentAngle - m_startAngle;
    const CMatrix m = rotationAboutCentre(delta);
    for (std::size_t i = 0; i < m_startAngles.size(); ++i) {
        const peru::P<CGraphicElement> element = m_dragInfos->GetMovedElement(static_cast<int>(i));
        element->SetRotation(m_startAngles[i] + delta);
        element->SetCenter(CMatrix::TransformPoint(m, m_startCentres[i]));
    }
    return true;
}

// Places the handle on its circle around the frame centre. A current angle of -1 or less stands
// for no drag yet, and the start angle is used in its place.
bool CDragRotateController::UpdateControls()
{
    const double a = (m_currentAngle > -1 ? m_currentAngle : m_startAngle) * kDegToRad;
    if (CGraphicBase* handle = ownerElement(m_owner)) {
        const CDoublePoint c = m_dragInfos->GetBoundingRect().getCenter();
        handle->SetCenter(CDoublePoint(c.x + m_radius * std::cos(a), c.y + m_radius * std::sin(a)));
    }
    return true;
}

// A negative current angle means that nothing was dragged, so there is nothing to record.
peru::P<COperation> CDragRotateController::GetOperation()
{
    if (m_currentAngle < 0)
        return nullptr;
    const double delta = m_currentAngle - m_startAngle;
    const wxString name = peru::localizeWx("graphics.CDragRotateController.Rotate", "Rotate");
    const peru::P<CGraphicContainer> document = m_dragInfos->GetDocument();
    auto stack = peru::adoptPtr(new COperationStackElement(document, name));
    for (int i = 0; i < m_dragInfos->GetMovedElementCount(); ++i)
        stack->AddElement(m_dragInfos->GetMovedElement(i));
    stack->Add(peru::adoptPtr<COperation>(new COperationRotate(document, name, delta)), true);
    const CMatrix m = rotationAboutCentre(delta);
    // Turning alone would leave each element where it is, so each also gets a move along its arc.
    // The offset starts from the present centre, which is why the elements must be back at their
    // start: one 10 units from the pivot shifts by about 14.1 for 90 degrees, one on the pivot by
    // 0.
    for (int i = 0; i < m_dragInfos->GetMovedElementCount(); ++i) {
        const peru::P<CGraphicElement> element = m_dragInfos->GetMovedElement(i);
        auto move = peru::adoptPtr(new COperationMove(document, wxString()));
        move->AddElement(element);
        const CDoublePoint offset = CMatrix::TransformPoint(m, element->GetCenter()) - element->GetCenter();
        move->SetOffset(offset.x, offset.y);
        stack->Add(move, false);
    }
    return stack;
}

wxString CDragRotateController::GetHintText()
{
    wxString text;
    // Once a key is held its snapping is already in use, so the hints disappear.
    if (IsAltDown() || IsControlDown() || IsShiftDown())
        return text;
    text << KeyHint("graphics.CDragRotateController.SnapTo15Degrees", "%ALTKEY% Snap to 15 degree", "ALTKEY",
                    "KEY_ALT")
         << " "
         << KeyHint("graphics.CDragRotateController.SnapTo45Degrees", "%CONTROLKEY% Snap to 45 degree", "CONTROLKEY",
                    "KEY_CONTROL")
         << " "
         << KeyHint("graphics.CDragRotateController.SnapTo90Degrees", "%SHIFTKEY% Snap to 90 degree", "SHIFTKEY",
                    "KEY_SHIFT")
         << " ";
    return text;
}

void CDragRotateController::Paint(CPaintContext& context)
{
    if (!context.target)
        return;
    wxDC& dc = *context.target;
    const CDoubleRect r = CMatrix::TransformRect(context.matrix, m_dragInfos->GetBoundingRect());
    const double m = std::min(r.width, r.height);
    // Half the diagonal of a square on the shorter side, which scales ticks and labels with the
    // frame: side 100 gives about 70.7.
    const double u = m * std::sqrt(2.0) / 2;
    const CDoublePoint c = r.getCenter().floor();
    CDoublePoint h = c;
    if (CGraphicBase* handle = ownerElement(m_owner))
        h = CMatrix::TransformPoint(context.matrix, handle->GetCenter()).floor();
    if (m_snappedAngle > -1)
        dc.SetPen(wxPen(wxColour(255, 0, 0), 3, wxPENSTYLE_SOLID));
    else
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawLine(static_cast<int>(c.x), static_cast<int>(c.y), static_cast<int>(h.x), static_cast<int>(h.y));
    if (m_snapStep <= 0)
        return;
    double g = m_currentAngle * kDegToRad;
    while (g >= 2 * M_PI)
        g -= 2 * M_PI;
    // Counts the whole steps up to the current angle; the loop then draws four ticks around it. At
    // 50 degrees with step 15, k is 3 and the ticks are at 15, 30, 45 and 60.
    const int k = static_cast<int>(g / m_snapStep);
    const int stepDegrees = static_cast<int>(std::lround(RadToDeg(m_snapStep)));
    dc.SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_DEFAULT).Bold().FaceName("Arial")));
    dc.SetTextForeground(wxColour(255, 0, 0));
    dc.SetPen(wxPen(wxColour(255, 0, 0), 2, wxPENSTYLE_SOLID));
    CDoublePoint previous;
    for (int j = k - 2; j < k + 2; ++j) {
        const double t = j * m_snapStep;
        const double ct = std::cos(t), st = std::sin(t);
        dc.DrawLine(wxRound(c.x + 0.2 * u * ct), wxRound(c.y + 0.2 * u * st), wxRound(c.x + 0.4 * u * ct),
                    wxRound(c.y + 0.4 * u * st));
        if (u <= 50)
            continue;
        const CDoublePoint label(c.x + 0.55 * u * ct, c.y + 0.55 * u * st);
        // Compares with the last label drawn, not the last tick, so crowded labels thin out. With
        // u at 70.7 and step 15, neighbours are about 10 pixels apart and every second one is
        // written.
        if (std::hypot(label.x - previous.x, label.y - previous.y) <= 20)
            continue;
        int degrees = static_cast<int>(RadToDeg(t));
        if (degrees < 0)
            degrees = ((degrees % 360) + 360) % 360;
        // The conversion from radians can land just under a multiple and be cut to 44, so the
        // value is rounded up to the next step: (44 + 14) / 15 * 15 = 45. An exact 45 stays 45.
        degrees = (degrees + stepDegrees - 1) / stepDegrees * stepDegrees;
        dc.DrawText(wxString::Format("%d", degrees), wxRound(label.x), wxRound(label.y));
        previous = label;
    }
}

} // namespace graphics::components
