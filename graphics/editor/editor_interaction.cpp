// The editor's handles, its painting during drags and its mouse and drag handling.
#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/mouse_capture.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/drawing_helpers.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/document/units.h"
#include "graphics/editor/drag_move_controller.h"
#include "graphics/editor/editor.h"

namespace graphics::components {

namespace {

// A mask of two flags. Either bit on a single selected element is enough to leave out the four
// handles in the middle of the sides.
constexpr std::uint32_t kInteractionRestrictedResize = 0x8 | 0x800;
constexpr std::uint32_t kInteractionNoRotate = 0x200;
constexpr int kInteractionTooltipFeature = 0x8000;

animation::IAnimationElement* interactionAnimationOf(CGraphicElement* element)
{
    return element ? animation::castToAnimationElement(static_cast<peru::IBase*>(element), false) : nullptr;
}

wxString interactionLocalized(const char* key, const char* english)
{
    return peru::localizeWx(key, english);
}

} // namespace

void CEditor::bindInteraction()
{
    // The timer is bound by its id, so ticks of other timers sent to this window do not reach
    // OnDragTimer.
    Bind(wxEVT_TIMER, &CEditor::OnDragTimer, this, kDragTimerId);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CEditor::OnMouseCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CEditor::OnKeyDown, this);
    // Key-up and character events end here: none passes on.
    Bind(wxEVT_KEY_UP, [](wxKeyEvent&) {});
    Bind(wxEVT_CHAR, [](wxKeyEvent&) {});
}

// ---- handles ----

void CEditor::RebuildSelectionHandles()
{
    // The container and its layer are made once and kept. Later rebuilds empty and refill it,
    // which matters because PaintLayersAbove finds the handle layer by comparing this pointer.
    if (!m_handleControls) {
        m_handleControls = CGraphicControls::Create();
        AddEditorControlsLayer(1, m_handleControls);
    }
    while (m_handleControls->GetCount() > 0)
        m_handleControls->RemoveElement(m_handleControls->GetElement(0).get());
    m_animationHandles.clear();
    m_rotateHandle = nullptr;

    // Set only when exactly one element is selected and it has an animation. Such an element gets
    // an animation handle and loses the centre handle.
    animation::IAnimationElement* single = nullptr;
    if (m_selection.size() == 1)
        if (animation::IAnimationElement* a = interactionAnimationOf(m_selection.front().get()); a && a->HasAnimation())
            single = a;
    const bool restricted = std::any_of(m_selection.begin(), m_selection.end(), [](const auto& e) {
        return (e->GetFlags() & kInteractionRestrictedResize) != 0;
    });
    // Slots 0 to 3 are the corners, clockwise from the top left, 4 is the centre, and 5 to 8 are
    // the middles of the left, top, right and bottom sides. A slot that does not apply stays null,
    // so each user of m_handles has to test it first.
    for (int i = 0; i < 9; ++i) {
        m_handles[i] = nullptr;
        if (m_selection.empty() || (i == 4 && single) || (restricted && i >= 5))
            continue;
        m_handles[i] = CGraphicHandleMoveResize::Create();
        m_handles[i]->SetHandlePosition(i);
        m_handleControls->AddElement(m_handles[i]);
    }
    // The test for an empty selection is needed because none_of answers true for an empty range.
    // One element with the no-rotate flag removes the handle for the whole selection.
    if (IsFeatureEnabled(kFeatureRotateHandle) && !m_selection.empty() &&
        std::none_of(m_selection.begin(), m_selection.end(),
                     [](const auto& e) { return (e->GetFlags() & kInteractionNoRotate) != 0; })) {
        m_rotateHandle = CGraphicHandleRotate::Create();
        m_handleControls->AddElement(m_rotateHandle);
    }
    if (single) {
        peru::P<animation::IAnimationElement> element(single);
        m_animationHandles.push_back(CGraphicHandleAnimation::Create(element));
        m_handleControls->AddElement(m_animationHandles.back());
    }
    UpdateSelectionHandles();
}

// Moves the existing handles to the current selection and creates none, so it is cheap enough to
// run on each drag step. Which handles exist is decided by RebuildSelectionHandles, so that one
// must run whenever the selection itself changes.
void CEditor::UpdateSelectionHandles()
{
    peru::P<CDragInfos> infos;
    if (!m_selection.empty()) {
        infos = CreateDragInfos();
        const CDoubleRect r = infos->GetBoundingRect();
        const double angle = infos->GetRotation();
        const CDoublePoint c = r.getCenter();
        // The order of these points must match the slot numbers given out in
        // RebuildSelectionHandles, since the index is the only link between the two.
        const CDoublePoint points[9] = {{r.x, r.y},
                                        {r.x + r.width, r.y},
                                        {r.x + r.width, r.y + r.height},
                                        {r.x, r.y + r.height},
                                        c,
                                        {r.x, c.y},
                                        {c.x, r.y},
                                        {r.x + r.width, c.y},
                                        {c.x, r.y + r.height}};
        // The angle is cut to whole degrees first: 90.7 becomes 90 and counts as square, while 45
        // does not. At angles that are not square the side handles 5 to 8 are hidden and the
        // corners and centre stay.
        const bool square = static_cast<long long>(angle) % 90 == 0;
        for (int i = 0; i < 9; ++i) {
            if (!m_handles[i])
                continue;
            m_handles[i]->SetVisible(square || i <= 4);
            m_handles[i]->SetCenter(points[i]);
            m_handles[i]->SetPivot(c);
            m_handles[i]->SetFrameAngle(angle);
        }
        if (m_rotateHandle) {
            const double m = std::min(r.width, r.height);
            // This is 0.6 of half the diagonal of a square built on the shorter side. For a frame
            // of 100 by 300, m is 100, half the diagonal is 70.7 and the radius 42.4, so at angle
            // 0 the handle sits 42.4 to the right of the centre, and at 90 degrees 42.4 below it.
            const double radius = 0.5 * std::sqrt(2.0 * m * m) * 0.6;
            const double radians = angle * 0.017453292519943295;
            m_rotateHandle->SetTopLeft(c.x + radius * std::cos(radians), c.y + radius * std::sin(radians));
            m_rotateHandle->SetAnchor(c);
            m_rotateHandle->SetVisible(true);
            // Called after the default placement, so that a running drag has the last word on
            // where its controls are.
            if (m_dragController)
                m_dragController->UpdateControls();
        }
    }
    if (m_animationHandles.empty())
        return;
    // Placing the animation handles takes a paint context, and this method also runs outside paint
    // events, so a context is built on a client DC just for that.
    wxClientDC dc(this);
    CPaintContext context(&dc, this);
    FillPaintContext(context);
    for (const auto& handle : m_animationHandles)
        handle->UpdatePlacement(context, infos.get());
}

// ---- painting ----

void CEditor::FillPaintContext(CPaintContext& context)
{
    CView::FillPaintContext(context);
    // Only a mode that the base class left at 0 is replaced; a mode already chosen is kept.
    if (context.paintMode == 0)
        context.paintMode = 1;
}

// Keeps animations going: after each paint the repaint timer is started if at least one element is
// playing. A running timer is left alone, because Start would begin its 10 ms interval again. The
// search stops at the first playing element, as one is enough.
void CEditor::Paint(wxDC& dc)
{
    CView::Paint(dc);
    wxTimer* timer = GetRepaintTimer();
    const peru::P<CGraphicContainer> document = GetDocument();
    if (!timer || timer->IsRunning() || !document)
        return;
    for (int i = 0; i < document->GetCount(); ++i)
        if (animation::IAnimationElement* a = interactionAnimationOf(document->GetElement(i).get());
            a && a->IsPlaying()) {
            timer->Start(10);
            return;
        }
}

// Renders what stays the same during a drag into m_dragBackground, so that later paints copy a
// bitmap instead of drawing the document. PaintContent calls it when that bitmap is missing, and
// it needs a running drag, as m_dragController is used without a test. Depending on the controller
// it also prepares m_dragImage, a picture of the moved elements.
void CEditor::RenderDragCache(CPaintContext& context)
{
    const wxSize size = GetClientSize();
    // A bitmap needs at least one pixel each way, and a window can have a client size of zero.
    const int w = std::max(size.x, 1), h = std::max(size.y, 1);
    m_dragBackground = std::make_unique<wxBitmap>(w, h, 24);
    const peru::P<CDragInfos> infos = m_dragController->GetDragInfos();
    std::vector<peru::P<CGraphicElement>> dragged;
    if (infos)
        for (int i = 0; i < infos->GetMovedElementCount(); ++i)
            dragged.push_back(infos->GetMovedElement(i));
    // In every mode but this one the moved elements are kept out of the background and collected
    // in m_draggedElements, so that they can be painted at their current place on top of it.
    const bool hide = m_dragController->GetMode() != CDragController::kModeCachedWithMoved;
    if (hide && !dragged.empty()) {
        // The cache can be rendered more than once in a drag, for example after auto-scrolling, so
        // a container from the previous round is emptied before a new one takes its place.
        releaseDraggedElements();
        m_draggedElements = CGraphicDocument::Create();
        for (const auto& element : dragged) {
            m_draggedElements->AddElement(element);
            element->SetVisible(false);
        }
    }
    {
        CEffectBitmapDC dc(*m_dragBackground);
        CPaintContext local = context.CloneFor(&dc, this);
        PaintBackground(local, w, h);
        PaintLayersBelow(local);
        PaintDocument(local, nullptr);
        // Saved because paints from the cache skip PaintDocument; PaintContent copies the
        // rectangle back into its own context.
        m_dragBackgroundRect = local.contentRect;
    }
    // The elements must be visible again before the drag image is made below, since that paints
    // these same elements.
    for (const auto& element : dragged)
        element->SetVisible(true);
    m_dragImage.reset();
    if (m_dragController->WantsDragImage() && !dragged.empty()) {
        CDoubleRect bounds = dragged.front()->GetBoundingRect();
        for (const auto& element : dragged)
            bounds.unionWith(element->GetBoundingRect());
        const CDoubleRect window = CMatrix::TransformRect(context.matrix, bounds);
        // The cast drops the fraction, so one pixel is added to cover it: a width of 40.7 gives
        // 41.
        const int iw = static_cast<int>(window.width) + 1, ih = static_cast<int>(window.height) + 1;
        wxBitmap colour = CreateWorkBitmap(iw, ih);
        wxBitmap mask = CreateWorkBitmap(iw, ih, true);
        {
            CPaintContext local = context;
            // Shifts the elements to the bitmap's corner by whole pixels. With window.x at 12.4
            // the left edge lands at 0.4, and PaintContent later draws the image at 12, so the
            // fraction is neither lost nor counted twice.
            local.matrix =
                CMatrix::Multiply(CMatrix::Translate(-std::floor(window.x), -std::floor(window.y)), context.matrix);
            local.deviceRect = CDoubleRect(0, 0, iw, ih);
            local.visibleRect = local.deviceRect;
            CEffectBitmapDC dc(colour);
            CPaintContext colourContext = local.CloneFor(&dc, this);
            for (const auto& element : dragged)
                element->Paint(colourContext);
            CEffectBitmapDC maskDC(mask);
            maskDC.SetMaskMode(true);
            // The elements are painted a second time, through the same matrix but in mask mode, so
            // that the colour and mask bitmaps line up pixel for pixel when they are joined.
            CPaintContext maskContext = local.CloneFor(&maskDC, this);
            for (const auto& element : dragged)
                element->Paint(maskContext);
        }
        m_dragImage = std::make_unique<wxBitmap>(MakeAlphaFromMask(colour, mask, 200));
    }
    m_dragCacheValid = true;
}

// While a drag uses a cached background, the order here is the stacking order: the bitmap, the
// controller's own drawing, the moved elements, the scroll arrows, the layers above, the listener
// and last the guide lines. Without such a drag the base class paints the content and the guide
// lines follow.
void CEditor::PaintContent(CPaintContext& context)
{
    if (m_dragController && m_dragController->UsesCachedBackground()) {
        // Resetting m_dragBackground is how other methods ask for a new cache; the next paint
        // arrives here and renders it.
        if (!m_dragBackground)
            RenderDragCache(context);
        context.target->DrawBitmap(*m_dragBackground, 0, 0, false);
        context.contentRect = m_dragBackgroundRect;
        if (!m_dragController->PaintsAfterRulers())
            m_dragController->Paint(context);
        const peru::P<CDragInfos> infos = m_dragController->GetDragInfos();
        if (m_dragImage && infos && infos->GetMovedElementCount() > 0) {
            // The position comes from the bounds the moved elements have now, not from those at
            // the start, so the prepared image follows the drag without being rendered again.
            CDoubleRect bounds = infos->GetMovedElement(0)->GetBoundingRect();
            for (int i = 1; i < infos->GetMovedElementCount(); ++i)
                bounds.unionWith(infos->GetMovedElement(i)->GetBoundingRect());
            const CDoubleRect window = CMatrix::TransformRect(context.matrix, bounds);
            context.target->DrawBitmap(*m_dragImage, static_cast<int>(std::floor(window.x)),
                                       static_cast<int>(std::floor(window.y)), true);
        } else if (m_draggedElements) {
            m_draggedElements->Paint(context);
        }
        if (IsFeatureEnabled(kFeatureAutoScroll) && m_dragController->AllowsAutoScroll())
            PaintScrollArrows(*context.target);
        PaintLayersAbove(context);
        PaintListener(context);
        PaintGuideLines(context);
        return;
    }
    if (IsTransitionRunning()) {
        CView::PaintContent(context);
        PaintGuideLines(context);
        return;
    }
    CView::PaintContent(context);
    PaintGuideLines(context);
}

void CEditor::PaintLayersAbove(CPaintContext& context)
{
    for (int i = 0; i < GetLayerCount(); ++i) {
        const CViewLayer& layer = GetLayer(i);
        if (layer.order < 1 || !layer.visible)
            continue;
        // The drag is painted just before the layer with the handles, so the handles end up on top
        // of it.
        if (m_dragController && m_handleControls && layer.editorControls == m_handleControls)
            m_dragController->Paint(context);
        PaintLayer(context, layer);
    }
}

void CEditor::PaintRulers(CPaintContext& context)
{
    CView::PaintRulers(context);
    // For controllers that have to draw over the rulers. The early controller paint in
    // PaintContent leaves them out by the same test.
    if (m_dragController && m_dragController->PaintsAfterRulers())
        m_dragController->Paint(context);
}

void CEditor::PaintLayer(CPaintContext& context, const CViewLayer& layer)
{
    CView::PaintLayer(context, layer);
    // Identifiers belong to the layer of order 0 only, and they are drawn after the base class so
    // that the layer's content does not cover them.
    if (layer.order == 0 && m_showIdentifiers && layer.paintedContainer)
        PaintIdentifiers(context, *layer.paintedContainer);
}

void CEditor::PaintExtras(CPaintContext& context)
{
    PaintPlaceholderLabels(context);
}

// Labels each background element with its name, flat if it fits, else turned by 90 degrees, else
// not at all. Take a text of 60 by 12. In a box of 100 by 20 it is drawn flat at offset 20, 6. In
// a box of 20 by 100 it is turned and starts at offset 4, 80, because rotated text runs upwards
// from its start, here to 20.
void CEditor::PaintPlaceholderLabels(CPaintContext& context)
{
    if (!m_backgroundLayer || m_backgroundLayer->GetCount() == 0 || !context.target)
        return;
    wxDC& dc = *context.target;
    dc.SetFont(*wxNORMAL_FONT);
    dc.SetTextForeground(wxColour(128, 128, 128));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int i = 0; i < m_backgroundLayer->GetCount(); ++i) {
        const peru::P<CGraphicElement> element = m_backgroundLayer->GetElement(i);
        if (element->HasTag("background"))
            continue;
        const wxString name = element->GetName();
        const CDoubleRect r = CMatrix::TransformRect(context.matrix, element->GetBoundingRect());
        const wxSize text = dc.GetTextExtent(name);
        if (r.width > text.x + 4 && r.height > text.y + 4)
            dc.DrawText(name, static_cast<int>(r.x + (r.width - text.x) / 2),
                        static_cast<int>(r.y + r.height - 2 - text.y));
        else if (r.height > text.x + 4 && r.width > text.y)
            dc.DrawRotatedText(name, static_cast<int>(r.x + (r.width - text.y) / 2),
                               static_cast<int>(r.y + (r.height + text.x) / 2), 90);
    }
}

void CEditor::PaintIdentifierFrame(CPaintContext& context, CGraphicElement& element)
{
    wxDC& dc = *context.target;
    dc.SetPen(wxPen(element.IsModified() ? *wxRED : *wxBLUE));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const CDoubleRect r = CMatrix::TransformRect(context.matrix, element.GetBoundingRect());
    dc.DrawRectangle(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                     static_cast<int>(r.height));
}

void CEditor::PaintIdentifierLabel(CPaintContext& context, CGraphicElement& element, const wxString& text)
{
    wxDC& dc = *context.target;
    dc.SetTextForeground(element.IsModified() ? *wxRED : *wxBLUE);
    const CDoubleRect r = CMatrix::TransformRect(context.matrix, element.GetBoundingRect());
    dc.DrawText(text, static_cast<int>(r.x) + 2, static_cast<int>(r.y) + 2);
}

// Draws a frame and a label over each element. With content id A, index 2, tags x and y and text
// id t the label reads "A#2 @ [x,y] _(t)". An index of 0 or less, an empty tag list and an empty
// text id each drop their part.
void CEditor::PaintIdentifiers(CPaintContext& context, CGraphicContainer& document)
{
    if (!context.target)
        return;
    for (int i = 0; i < document.GetCount(); ++i) {
        CGraphicElement& element = *document.GetElement(i);
        wxString text = element.GetContentId();
        if (element.GetContentIndex() > 0)
            text << wxString::Format("#%d", element.GetContentIndex());
        const std::vector<wxString> tags = element.GetTags();
        if (!tags.empty())
            text << wxString::Format(" @ [%s]", wxJoin(wxArrayString(tags.size(), tags.data()), ','));
        if (!element.GetTextId().empty())
            text << wxString::Format(" _(%s)", element.GetTextId());
        PaintIdentifierFrame(context, element);
        PaintIdentifierLabel(context, element, text);
    }
}

void CEditor::PaintScrollArrows(wxDC& dc)
{
    static const char* const names[4] = {"arrows_left.png", "arrows_top.png", "arrows_right.png", "arrows_bottom.png"};
    // Edges are numbered 0 left, 1 top, 2 right and 3 bottom. CanAutoScroll, GetScrollZone and
    // m_scrollSpeed rely on the same numbers.
    for (int edge = 0; edge < 4; ++edge) {
        if (!CanAutoScroll(edge))
            continue;
        const wxBitmap* picture = CSkinManager::GetInstance()->GetBitmap(names[edge], true);
        if (!picture)
            continue;
        const CDoubleRect zone = GetScrollZone(edge);
        dc.DrawBitmap(*picture, static_cast<int>(zone.x), static_cast<int>(zone.y), true);
    }
}

// ---- drags ----

void CEditor::setHiddenWhileDragging(bool hidden)
{
    // Layers whose option is 0 are not touched. BeginDrag hides the others and EndDrag shows them.
    for (int i = 0; i < GetLayerCount(); ++i)
        if (GetLayer(i).option != 0)
            GetLayer(i).visible = !hidden;
}

// Takes the elements out one by one before letting the container go, so that each is detached
// through RemoveElement. Calling it with no container does nothing.
void CEditor::releaseDraggedElements()
{
    if (!m_draggedElements)
        return;
    while (m_draggedElements->GetCount() > 0)
        m_draggedElements->RemoveElement(m_draggedElements->GetElement(0).get());
    m_draggedElements = nullptr;
}

void CEditor::BeginDrag(const peru::P<CDragController>& controller, int, int)
{
    // A drag still running is cancelled before the new controller is looked at, so a null
    // controller ends the old drag and starts nothing.
    if (m_dragController)
        EndDrag(true);
    if (!controller)
        return;
    m_dragTimer->Start(100);
    SetFocus();
    peru::captureMouse(*this);
    m_dragController = controller;
    // The bounds are handed over before the start state is recorded and the controls are placed,
    // so the controller knows its limits from the beginning.
    if (m_dragBoundsSet)
        controller->SetDragBounds(m_dragBounds);
    controller->RecordStartState();
    controller->UpdateControls();
    SetHintText(controller->GetHintText());
    Refresh(false);
    if (m_listener)
        m_listener->OnDragStarted();
    setHiddenWhileDragging(true);
}

// Ends the drag and undoes what BeginDrag set up. With cancel the start state comes back and
// nothing is executed; otherwise the controller's operation, if it has one, is executed. Without a
// running drag it only stops the timer, clears the scroll speeds and the hint and releases the
// mouse.
void CEditor::EndDrag(bool cancel)
{
    m_dragTimer->Stop();
    std::fill(std::begin(m_scrollSpeed), std::end(m_scrollSpeed), 0.0);
    SetHintText(wxString());
    peru::releaseMouse(*this);
    if (!m_dragController)
        return;
    // Held here: executing the operation may start another drag or end this one again.
    const peru::P<CDragController> controller = m_dragController;
    if (cancel) {
        controller->RestoreStartState();
        m_dragController = nullptr;
    } else {
        // The controller first puts back what it changed for display, then hands out the operation
        // that makes the real change. m_dragController is cleared before that operation runs, so
        // code reached from it no longer sees a drag.
        controller->RestoreBeforeCommit();
        const peru::P<COperation> operation = controller->GetOperation();
        m_dragController = nullptr;
        if (operation)
            ExecuteOperation(operation);
    }
    m_dragBackground.reset();
    m_dragImage.reset();
    releaseDraggedElements();
    m_dragCacheValid = false;
    UpdateSelectionHandles();
    Refresh(false);
    setHiddenWhileDragging(false);
}

// Advances the drag by one step. It reads the pointer position itself instead of taking it from an
// event, so the timer and key presses can call it as well as mouse motion. The controller is asked
// only if the pointer has moved since its last point, but the hint is refreshed each time.
void CEditor::DragStep()
{
    if (!m_dragController)
        return;
    // This reference keeps the controller alive for the hint below, even if the drag ends during
    // the step or the immediate repaint.
    const peru::P<CDragController> controller = m_dragController;
    const wxPoint p = ScreenToClient(graphics::GetPointerPosition());
    if (p != controller->GetLastPoint() && controller->OnDrag(p.x, p.y, GetViewTransform())) {
        UpdateSelectionHandles();
        // No drawing outside paint events on this toolkit: the repaint runs at once instead.
        Refresh(false);
        Update();
    }
    SetHintText(controller->GetHintText());
}

// Tells whether there is more than a margin of 10 left to scroll towards the edge. With a range of
// 500 and a thumb of 100, right and bottom answer true up to position 389; left and top answer
// true from 11.
bool CEditor::CanAutoScroll(int edge)
{
    wxScrollBar* bar = GetScrollBar(edge == 1 || edge == 3);
    if (!bar || !bar->IsShown() || !bar->IsEnabled())
        return false;
    if (edge == 0 || edge == 1)
        return bar->GetThumbPosition() > 10;
    return bar->GetThumbPosition() + bar->GetThumbSize() < bar->GetRange() - 10;
}

// Gives the rectangle in which the pointer triggers scrolling, centred along its edge of the
// document area. PaintScrollArrows draws the arrow at the same place, so picture and active zone
// agree. If the picture is missing the zone is 16 by 16.
CDoubleRect CEditor::GetScrollZone(int edge)
{
    static const char* const names[4] = {"arrows_left.png", "arrows_top.png", "arrows_right.png", "arrows_bottom.png"};
    const wxBitmap* picture = CSkinManager::GetInstance()->GetBitmap(names[edge], true);
    const double w = picture ? picture->GetWidth() : 16, h = picture ? picture->GetHeight() : 16;
    CDoubleRect area;
    GetDocumentArea(area, false);
    // A visible hint takes 22 pixels at the bottom, so the area is cut to keep the lower zone
    // above it.
    if (IsHintBarShown() && !GetHintText().empty())
        area.height -= 22;
    const CDoublePoint middle = area.getCenter();
    switch (edge) {
    case 0:
        return CDoubleRect(area.x, middle.y - h / 2, w, h);
    case 1:
        return CDoubleRect(middle.x - w / 2, area.y, w, h);
    case 2:
        return CDoubleRect(area.x + area.width - w, middle.y - h / 2, w, h);
    default:
        return CDoubleRect(middle.x - w / 2, area.y + area.height - h, w, h);
    }
}

// Runs on each tick of the timer BeginDrag starts, every 100 ms, and scrolls while the pointer
// rests in a zone.
void CEditor::OnDragTimer(wxTimerEvent&)
{
    if (!IsFeatureEnabled(kFeatureAutoScroll))
        return;
    const wxPoint p = ScreenToClient(graphics::GetPointerPosition());
    for (int edge = 0; edge < 4; ++edge) {
        if (!(CanAutoScroll(edge) && GetScrollZone(edge).contains(p.x, p.y))) {
            m_scrollSpeed[edge] = 0;
            continue;
        }
        // The speed grows by 0.5 per tick and reaches its limit of 5 on the tenth; leaving the
        // zone sets it back to 0. From position 100, a speed of 2.5 leads to 102 on the right or
        // bottom edge and to 97 on the left or top, as the cast drops the fraction.
        m_scrollSpeed[edge] = std::min(m_scrollSpeed[edge] + 0.5, 5.0);
        const bool vertical = edge == 1 || edge == 3;
        wxScrollBar* bar = GetScrollBar(vertical);
        const double towards = edge < 2 ? -m_scrollSpeed[edge] : m_scrollSpeed[edge];
        const int position = static_cast<int>(bar->GetThumbPosition() + towards);
        bar->SetThumbPosition(position);
        // The new position is passed to OnScroll as a thumb-track event, so scrolling by drag goes
        // through the same handler as scrolling by hand.
        wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, bar->GetId(), bar->GetThumbPosition(),
                             vertical ? wxVERTICAL : wxHORIZONTAL);
        scroll.SetEventObject(bar);
        OnScroll(scroll);
        // Must come before DragStep, which passes the view transform to the controller.
        UpdateTransform();
        DragStep();
        // The cached background was rendered for the old scroll position, so the next paint has to
        // make a new one.
        m_dragBackground.reset();
    }
}

void CEditor::OnMouseCaptureLost(wxMouseCaptureLostEvent&)
{
    // Without the capture the release of the button might not arrive here, so the drag is
    // cancelled and its operation is not executed.
    EndDrag(true);
}

void CEditor::OnKeyDown(wxKeyEvent&)
{
    if (m_dragController)
        DragStep();
}

// ---- the mouse ----

void CEditor::OnMouseMotion(wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    const int s = GetRulerSize();
    // True in exactly one of the two ruler strips, not in the corner they share. With a size of
    // 20, the point 5, 100 is on the left ruler and 100, 5 on the top one, while 5, 5 is on
    // neither.
    const bool onRuler = AreRulersShown() && x >= 0 && y >= 0 && ((x < s && s < y) || (y < s && s < x));
    if (onRuler) {
        const bool top = x >= s;
        auto* running = dynamic_cast<CGuideLineDragController*>(m_dragController.get());
        // A guide line drag continues only if its orientation fits the ruler under the pointer.
        // Any other drag is replaced, and BeginDrag cancels it on the way.
        if (!running || (running->GetOrientation() != 0) != top) {
            peru::P<CDragController> controller = CGuideLineDragController::Create(
                peru::P<peru::IBase>(), CreateDragInfos(), x, y, GetViewTransform(), top ? 1 : 0);
            BeginDrag(controller, x, y);
        }
        DragStep();
    } else if (m_dragController) {
        // Off the rulers a guide line drag is completed, not cancelled, so its operation is
        // executed if it has one.
        if (dynamic_cast<CGuideLineDragController*>(m_dragController.get()))
            EndDrag(false);
        else
            DragStep();
    }
    CView::OnMouseMotion(event);
}

void CEditor::OnMouseMoved(wxMouseEvent& event, CGraphicElement* object)
{
    const int x = event.GetX(), y = event.GetY();
    // Moving with the left button down starts a drag: a move if the first selected element carries
    // the placeholder flag, or a selection drag if nothing is selected. The centre handle may be
    // missing, as it is for a single animated element, and a null reference is passed then.
    if (!m_dragController && event.LeftIsDown() && !m_readOnly) {
        if (!m_selection.empty()) {
            if (m_selection.front()->GetFlags() & kFlagPlaceholder)
                BeginDrag(CDragMoveController::Create(m_handles[4] ? peru::P<peru::IBase>(m_handles[4].get())
                                                                   : peru::P<peru::IBase>(),
                                                      CreateDragInfos(), x, y, GetViewTransform()),
                          x, y);
        } else {
            BeginDrag(CDragSelectController::Create(this, peru::P<peru::IBase>(), CreateDragInfos(), x, y,
                                                    GetViewTransform()),
                      x, y);
        }
    }
    wxString tip;
    auto* control = dynamic_cast<CGraphicControl*>(object);
    // A running drag decides the tip first, then the object under the pointer. The content size is
    // shown only over empty space and in zoom mode 0.
    if (m_dragController) {
        tip = m_dragController->GetClickHint();
    } else if (IsFeatureEnabled(kInteractionTooltipFeature) || control) {
        if (object) {
            tip = object->GetHint();
        } else if (const peru::P<CGraphicContainer> document = GetDocument(); document && GetZoomMode() == 0) {
            const CDoubleRect box = document->GetContentBox();
            tip = interactionLocalized("graphics.CEditor.Size", "Content: %XPOS% , %YPOS% %WIDTH% x %HEIGHT%");
            tip.Replace("%XPOS%", FormatLengthWithUnit(box.x, true, 1, 2));
            tip.Replace("%YPOS%", FormatLengthWithUnit(box.y, true, 1, 2));
            tip.Replace("%WIDTH%", FormatLengthWithUnit(box.width, true, 1, 2));
            tip.Replace("%HEIGHT%", FormatLengthWithUnit(box.height, true, 1, 2));
        }
    }
    wxToolTip* current = GetToolTip();
    const wxString shown = current ? current->GetTip() : wxString();
    // Mouse moves come in quick succession, so the tooltip is set again only when its text
    // differs, ignoring case.
    if (tip.CmpNoCase(shown) != 0) {
        // The delay has no effect on this toolkit and Enable is process-wide; both are kept as asked.
        wxToolTip::Enable(false);
        SetToolTip(tip);
        wxToolTip::SetDelay(1000);
        if (!tip.empty())
            wxToolTip::Enable(true);
    }
}

void CEditor::OnMouseDown(wxMouseEvent& event)
{
    if (!m_dragController) {
        CView::OnMouseDown(event);
        return;
    }
    bool endDrag = false;
    // During a drag a click belongs to the controller. Its operation is fetched before EndDrag
    // lets the controller go and executed after it, so it works on the restored start state and
    // not on a half-finished drag.
    const peru::P<COperation> operation = m_dragController->GetClickOperation(event.GetX(), event.GetY(), endDrag);
    if (endDrag)
        EndDrag(true);
    if (operation)
        ExecuteOperation(operation);
}

void CEditor::OnMousePressed(wxMouseEvent& event, CGraphicElement* object)
{
    SetFocus();
    const int x = event.GetX(), y = event.GetY();
    auto* control = dynamic_cast<CGraphicControl*>(object);
    CGraphicElement* element = control ? nullptr : object;
    const peru::P<CGraphicContainer> document = GetDocument();
    // Used for both buttons. A control is not selectable, because element is null for it.
    auto selectable = [&] {
        return element && IsFeatureEnabled(kFeatureSelectByPress) && (element->GetFlags() & kFlagPlaceholder) &&
               document && element->HasListener(document.get()) && !element->GetFlagBit1();
    };
    const bool right = event.RightDown();
    // While a drag is running a right press is handled like a left one, so no menu opens in the
    // middle of it.
    if (!right || m_dragController) {
        if (object) {
            if (control && control->IsFlag40()) {
                control->OnClick(this);
                if (control->GetCommandId() >= 0)
                    FireMouseEvent(control, control->GetCommandId());
                UpdateCursor(control);
            }
            if (!m_readOnly) {
                // A handle may decline by returning no controller; then no drag starts.
                if (auto* handle = dynamic_cast<CGraphicHandle*>(control);
                    handle && (control->GetFlags() & 0x8) && !m_dragController)
                    if (peru::P<CDragController> controller =
                            handle->CreateDragController(CreateDragInfos(), x, y, GetViewTransform()))
                        BeginDrag(controller, x, y);
                // Shift leaves the selection as it is, Control adds the element, and a plain press
                // replaces the selection.
                if (selectable() && !graphics::IsShiftDown()) {
                    if (!graphics::IsControlDown())
                        ClearSelection(true);
                    SelectElement(peru::P<CGraphicElement>(element), true);
                    FireSelectionChanged();
                    Refresh(false);
                }
            }
        } else if (!m_selection.empty() && IsFeatureEnabled(kFeatureSelectByPress) && !HitTestSelection(x, y) &&
                   !m_readOnly) {
            ClearSelection(true);
            FireSelectionChanged();
        }
        return;
    }
    // A right press: the context menu.
    if (selectable() && !m_readOnly) {
        ClearSelection(false);
        SelectElement(peru::P<CGraphicElement>(element), true);
        FireSelectionChanged();
        Refresh(false);
    }
    wxMenu menu;
    if (IsFeatureEnabled(kFeatureContextMenu))
        BuildContextMenu(&menu, x, y, true);
    if (control && control->IsFlag80() && m_selection.empty() && control->GetCommandId() >= 0 &&
        !control->GetMenuText().empty()) {
        AppendMenuItem(&menu, kCmdControlCommand, control->GetMenuText());
        // Kept in a member because the menu entry carries only the general command id, not the
        // control it was made for.
        m_menuControl = peru::P<CGraphicControl>(control);
    }
    // PopupMenu handles events until the menu closes, so this flag stops a press arriving
    // meanwhile from opening a second menu.
    if (menu.GetMenuItemCount() > 0 && !m_menuOpen) {
        m_menuOpen = true;
        ShowContextMenu(menu, x, y);
        m_menuOpen = false;
    }
}

void CEditor::ShowContextMenu(wxMenu& menu, int x, int y)
{
    PopupMenu(&menu, x, y);
}

void CEditor::OnMouseDoubleClicked(wxMouseEvent&, CGraphicElement* object)
{
    // Both flags are required, and handles and other controls are excluded, before a double click
    // starts editing.
    if (object && !dynamic_cast<CGraphicControl*>(object) && (object->GetFlags() & kFlagPlaceholder) &&
        (object->GetFlags() & kFlagClickToEdit))
        RunCommand(kCmdEdit);
}

void CEditor::OnMouseUp(wxMouseEvent& event)
{
    // The drag is committed before the base class sees the release, so the base handler runs with
    // no drag active.
    if (m_dragController)
        EndDrag(false);
    CView::OnMouseUp(event);
}

void CEditor::OnLeaveWindow(wxMouseEvent& event)
{
    CView::OnLeaveWindow(event);
    // Leaving the window cancels only those drags whose controller asks for it.
    if (m_dragController && m_dragController->EndsOnLeave())
        EndDrag(true);
}

void CEditor::UpdateCursor(CGraphicElement* object)
{
    if (!m_dragController) {
        CView::UpdateCursor(object);
        return;
    }
    // A negative id, or one for which the skin has no cursor, falls back to the standard cursor.
    const int id = m_dragController->GetCursor();
    const wxCursor* cursor = id >= 0 ? CSkinManager::GetInstance()->GetCursor(id) : nullptr;
    SetCursor(cursor ? *cursor : *wxSTANDARD_CURSOR);
}

} // namespace graphics::components
