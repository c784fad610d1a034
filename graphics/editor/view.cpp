/*
 * Shows a graphic document in a window, scaled to fit, with zoom, scrolling, extra layers,
 * animated transitions and hit testing. Setters store state and ask for a repaint; Paint then
 * draws background, layers and document into an off-screen bitmap and copies it to the window. The
 * shared centre is the transform, which UpdateTransform derives from the free window area, the
 * visible rectangle and the zoom. Painting, hit testing and the scroll bars read it, so it must be
 * refreshed before them whenever one of its sources changes. Transition state is guarded by a
 * recursive lock and advanced by a timer.
 */
#include "graphics/editor/view.h"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/toolbar.h>

#include "framework/core/toolkit/glue.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/toolkit_helpers.h"

namespace graphics::components {

wxIMPLEMENT_DYNAMIC_CLASS(CView, wxWindow);

peru::P<CRulerParam> CRulerParam::Create(double labelFactor)
{
    return peru::adoptPtr(new CRulerParam(labelFactor));
}

namespace {
// Compares with a tolerance, so rounding noise does not count as a change and cause needless
// updates.
bool differs(const CDoubleRect& a, const CDoubleRect& b)
{
    return !a.isNearlyEqual(b);
}

wxString localized(const char* key, const char* text)
{
    return peru::localizeWx(key, text);
}

// One row feeds the menu, the tool bar and the command text. The accelerator here is display text;
// the working keys come from CollectAccelerators, so change both together.
struct CommandInfo
{
    int id;
    const char* key;
    const char* text;
    const char* accelerator;
    const char* bitmap;
};
// In the order the menu and the tool bar show them.
const CommandInfo kCommands[] = {
    {kViewZoomAll, "graphics.CView.ZoomSelection", "Zoom all Objects", "F8", "16x16_Zoom_All.png"},
    {kViewZoomIn, "graphics.CView.ZoomPlus", "Zoom In", "Ctrl+U", "16x16_Zoom_Plus.png"},
    {kViewZoomOut, "graphics.CView.ZoomMinus", "Zoom Out", "Ctrl+J", "16x16_Zoom_Minus.png"},
};
} // namespace

// First half of two-step creation: there is no native window yet, so Init sets the plain values
// and returns early. The object is usable after Create.
CView::CView()
{
    Init();
}

CView::CView(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
    : wxWindow(parent, id, position, size, style | wxWANTS_CHARS | wxTAB_TRAVERSAL, wxPanelNameStr)
{
    Init();
}

// Second half of two-step creation. If the native window cannot be made, Init is not run and the
// timers, hubs and scroll bars do not exist, which is why several methods test those pointers.
bool CView::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
{
    // The background style must be chosen before the native window exists.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(parent, id, position, size, wxWANTS_CHARS))
        return false;
    Init();
    return true;
}

// Runs twice when the view is created in two steps. Timers, child windows and event bindings must
// stay behind the handle test: placed before it, the handlers would be bound twice and the bars
// would have no parent window.
void CView::Init()
{
    m_overlayColour = *wxBLACK;
    m_paintedExtent = CDoubleRect();
    m_documentAreaOverride = CDoubleRect();
    m_colours = CColourPair(wxColour(218, 235, 253, 255), wxColour(173, 206, 237, 255), 0);
    m_zoom = 1.0;
    if (!GetHandle()) {
        // Two-step creation: the rest follows in Create.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        return;
    }
    m_blinkTimer = std::make_unique<wxTimer>(this, kBlinkTimer);
    m_repaintTimer = std::make_unique<wxTimer>(this, kRepaintTimer);
    m_transitionTimer = std::make_unique<wxTimer>(this, kTransitionTimer);
    m_sizeHub = CreateCustomEventHub();
    m_scrolledHub = CreateCustomEventHub();
    m_verticalBar = new wxScrollBar(this, kVerticalBar, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    m_horizontalBar = new wxScrollBar(this, kHorizontalBar, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    // The bars start hidden and disabled; UpdateScrollBars shows them according to the mode. As
    // child windows they are deleted with the view.
    for (wxScrollBar* bar : {m_verticalBar, m_horizontalBar}) {
        bar->Hide();
        bar->Disable();
    }
    PlaceScrollBars();
    SetBackgroundStyle(wxBG_STYLE_PAINT);

    Bind(wxEVT_PAINT, [this](wxPaintEvent& e) { OnPaint(e); });
    Bind(wxEVT_ERASE_BACKGROUND, [this](wxEraseEvent& e) { OnEraseBackground(e); });
    Bind(wxEVT_SIZE, &CView::OnSize, this);
    Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& e) { OnScroll(e); });
    Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) { OnScroll(e); });
    // The event type is a run-time value in this loop, so the tag names the event class that Bind
    // cannot deduce from it.
    for (wxEventType type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                             wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN})
        Bind(wxEventTypeTag<wxScrollEvent>(type), [this](wxScrollEvent& e) { OnScroll(e); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { OnMouseDown(e); });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { OnMouseDown(e); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { OnMouseUp(e); });
    Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) { OnMouseUp(e); });
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { OnLeftDoubleClick(e); });
    Bind(wxEVT_MIDDLE_DCLICK, [this](wxMouseEvent& e) { OnMiddleDoubleClick(e); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { OnMouseMotion(e); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) { OnLeaveWindow(e); });
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) { OnMouseEvent(e); });
    // Three timers send their events to this window, and the id at the end of each binding tells
    // them apart.
    Bind(wxEVT_TIMER, &CView::OnTransitionTimer, this, kTransitionTimer);
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            // Blinking layers are painted in one phase and left out in the other, so a flip needs
            // a repaint to show.
            m_blinkPhase = !m_blinkPhase;
            Refresh();
        },
        kBlinkTimer);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { Refresh(); }, kRepaintTimer);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ZoomIn(); }, kViewZoomIn);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ZoomOut(); }, kViewZoomOut);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ZoomAll(); }, kViewZoomAll);
}

// The timers send events to this object, so they are stopped before its members go. StopTransition
// deals with the third one; the pointers are null if Create never ran.
CView::~CView()
{
    StopTransition();
    for (wxTimer* timer : {m_blinkTimer.get(), m_repaintTimer.get()})
        if (timer)
            timer->Stop();
}

// ---- document, layers, appearance ----

void CView::SetDocument(const peru::P<CGraphicContainer>& document)
{
    m_document = document;
    // The extent and the chosen rectangle belong to the old document. With an empty rectangle
    // GetVisibleRect falls back to the new content box, while the zoom is kept. The transform
    // itself is refreshed by the next paint or by DocumentToWindow.
    m_paintedExtent = CDoubleRect();
    m_visibleRect = CDoubleRect();
    Refresh();
}

void CView::SetDocumentMask(const peru::P<CGraphicDocumentMask>& mask)
{
    m_mask = mask;
    Refresh();
}

// Puts the element into a new mask that replaces the old one. This mask applies to the document;
// element layers carry their own.
void CView::SetMaskElement(const peru::P<CGraphicElement>& element)
{
    peru::P<CGraphicDocumentMask> mask = CGraphicDocumentMask::Create();
    mask->AddElement(element);
    SetDocumentMask(mask);
}

void CView::SetMaskRectangle(const CDoubleRect& rect)
{
    SetMaskElement(peru::adoptPtr<CGraphicElement>(new CGraphicRectangle(rect, *wxWHITE_PEN, *wxWHITE_BRUSH)));
}

void CView::ClearLayers()
{
    m_layers.clear();
    Refresh();
}

void CView::Clear()
{
    m_document = nullptr;
    m_mask = nullptr;
    m_layers.clear();
    Refresh();
}

void CView::SetBarsOverlap(bool overlap)
{
    m_barsOverlap = overlap;
    Refresh();
}

void CView::SetRulerParam(const peru::P<CRulerParam>& param)
{
    m_rulerParam = param;
    Refresh();
}

// Returns the layer's index in the list, which stays valid until an earlier layer is removed. The
// layer is made visible whatever the caller set, and no repaint is requested, so it appears with
// the next paint.
int CView::addLayer(CViewLayer layer)
{
    layer.visible = true;
    m_layers.push_back(std::move(layer));
    return static_cast<int>(m_layers.size()) - 1;
}

// The layer has no container, so HitTest passes over it.
int CView::AddPainterLayer(int order, const peru::P<IPainter>& painter)
{
    CViewLayer layer;
    layer.order = order;
    layer.painter = painter;
    return addLayer(layer);
}

// The container is stored twice because painting and hit testing look at different fields. Its
// elements are hit in document coordinates, unlike the controls of the next two methods, which are
// hit in window coordinates.
int CView::AddElementsLayer(int order, const peru::P<CGraphicContainer>& container,
                            const peru::P<CGraphicDocumentMask>& mask, bool blink)
{
    CViewLayer layer;
    layer.order = order;
    layer.paintedContainer = container;
    layer.elementsContainer = container;
    layer.mask = mask;
    layer.blink = blink;
    return addLayer(layer);
}

int CView::AddEditorControlsLayer(int order, const peru::P<CGraphicControls>& controls, std::uint8_t option)
{
    CViewLayer layer;
    layer.order = order;
    layer.paintedContainer = controls;
    layer.editorControls = controls;
    layer.option = option;
    return addLayer(layer);
}

// Setting screenControls also keeps the layer out of the painted extent, so these controls do not
// widen the scroll range.
int CView::AddControlsLayer(int order, const peru::P<CGraphicScreenControls>& controls, std::uint8_t option)
{
    CViewLayer layer;
    layer.order = order;
    layer.paintedContainer = controls;
    layer.screenControls = controls;
    layer.option = option;
    return addLayer(layer);
}

// Removes the first layer that paints this container. Later layers move down by one, so indexes
// kept from the add methods may change.
void CView::RemoveLayer(const CGraphicContainer* container)
{
    const auto found = std::find_if(m_layers.begin(), m_layers.end(),
                                    [&](const CViewLayer& layer) { return layer.paintedContainer.get() == container; });
    if (found != m_layers.end())
        m_layers.erase(found);
}

void CView::SetColours(const CColourPair& colours)
{
    m_colours = colours;
    // The cached checkerboard is checked for its size but not for its colours, so it must be
    // dropped here.
    m_backgroundBitmap.reset();
    Refresh();
}

void CView::ShowRulers(bool show)
{
    m_showRulers = show;
    Refresh();
}

void CView::ShowHintBar(bool show)
{
    m_showHintBar = show;
    Refresh();
}

void CView::SetHintText(const wxString& text)
{
    // An unchanged text keeps the cached picture and avoids a repaint; callers may set the same
    // text again and again.
    if (text == m_hintText)
        return;
    m_hintText = text;
    m_hintBitmap.reset();
    Refresh();
}

void CView::SetOverlayText(const wxString& text)
{
    m_overlayText = text;
    Refresh();
}

void CView::SetOverlayTextMode(int mode)
{
    m_overlayMode = mode;
    Refresh();
}

// ---- geometry ----

void CView::GetClientArea(CDoubleRect& out)
{
    const wxSize size = GetClientSize();
    out = CDoubleRect(0, 0, size.x, size.y);
    // A border costs one pixel on each side. Rulers take space at the left and the top alone:
    // their size plus one pixel.
    if (GetBorder() != wxBORDER_NONE) {
        out.x += 1;
        out.y += 1;
        out.width -= 2;
        out.height -= 2;
    }
    if (m_showRulers) {
        const int t = GetRulerSize() + 1;
        out.x += t;
        out.y += t;
        out.width -= t;
        out.height -= t;
    }
}

void CView::GetDocumentArea(CDoubleRect& out, bool withInsets)
{
    // An override with both sides non-zero replaces the client area, and the scroll bars are then
    // not subtracted.
    if (m_documentAreaOverride.width != 0 && m_documentAreaOverride.height != 0) {
        out = m_documentAreaOverride;
    } else {
        GetClientArea(out);
        if (m_verticalBar && m_verticalBar->IsShown())
            out.width -= m_verticalBar->GetSize().x;
        if (m_horizontalBar && m_horizontalBar->IsShown())
            out.height -= m_horizontalBar->GetSize().y;
    }
    // The insets are left, top, right and bottom and also apply to an override. With 4 on each
    // side, 400 by 300 becomes (4, 4) with 392 by 292.
    if (withInsets) {
        out.x += m_insets[0];
        out.y += m_insets[1];
        out.width -= m_insets[0] + m_insets[2];
        out.height -= m_insets[1] + m_insets[3];
    }
}

// The base is the rectangle set by scrolling or by a caller, or the content box while none is set.
// Zooming shrinks it around its centre: (0, 0, 100, 100) at zoom 2 becomes (25, 25, 50, 50).
// Without a rectangle or a document the result is empty.
CDoubleRect CView::GetVisibleRect(bool zoomed) const
{
    CDoubleRect rect;
    if (m_visibleRect.width > 0.001)
        rect = m_visibleRect;
    else if (m_document)
        rect = const_cast<CGraphicContainer&>(*m_document).GetContentBox();
    if (zoomed) {
        const CDoublePoint centre = rect.getCenter();
        rect = CDoubleRect::fromCentre(centre.x, centre.y, rect.width / m_zoom, rect.height / m_zoom);
    }
    return rect;
}

// The transform must be refreshed before the scroll bars, since they measure the shown part
// through it. An empty rectangle brings back the content box.
void CView::SetVisibleRect(const CDoubleRect& rect)
{
    m_visibleRect = rect;
    Refresh();
    UpdateTransform();
    UpdateScrollBars();
}

// Maps two opposite corners of the window area back to the document, which is enough because the
// transform only scales and shifts. The result is usually larger than GetVisibleRect(true), as the
// area rarely has the content's proportions.
CDoubleRect CView::GetVisibleDocumentRect()
{
    CDoubleRect area;
    GetDocumentArea(area, true);
    const CMatrix inverse = CMatrix::Inverse(m_transform.current);
    const CDoublePoint a = CMatrix::TransformPoint(inverse, CDoublePoint(area.x, area.y));
    const CDoublePoint b = CMatrix::TransformPoint(inverse, CDoublePoint(area.x + area.width, area.y + area.height));
    return CDoubleRect::fromCorners(a.x, a.y, b.x, b.y);
}

// Computes the mapping from document to window. It is called freely before coordinates are needed
// and changes nothing but the transform. Without a document, or with an empty area or content, the
// last transform stays.
void CView::UpdateTransform()
{
    if (!m_document)
        return;
    CDoubleRect a;
    GetDocumentArea(a, true);
    const CDoubleRect v = GetVisibleRect(true);
    if (std::abs(m_margins.left) >= 0.001 || std::abs(m_margins.top) >= 0.001 || std::abs(m_margins.right) >= 0.001 ||
        std::abs(m_margins.bottom) >= 0.001) {
        a.x += m_margins.left;
        a.y += m_margins.top;
        a.width -= m_margins.left + m_margins.right;
        a.height -= m_margins.top + m_margins.bottom;
    }
    // Unless the bars may overlap the drawing, the hint bar takes 22 pixels and an overlay text in
    // mode 1 takes its own height plus 2 from the top.
    if (!m_barsOverlap) {
        if (m_showHintBar && !m_hintText.empty())
            a.height -= 22;
        if (!m_overlayText.empty() && m_overlayMode == 1) {
            wxClientDC dc(this);
            dc.SetFont(GetFont());
            const double h = dc.GetTextExtent(m_overlayText).y + 2;
            a.y += h;
            a.height -= h;
        }
    }
    // An empty area or content would scale by infinity: the last transform stays.
    if (v.width == 0 || v.height == 0 || a.width == 0 || a.height == 0)
        return;
    // The smaller ratio keeps the proportions, and 2 pixels stay free. For an area of 392 by 292
    // and 50 by 50 units, min(390 / 50, 290 / 50) = 5.8. The offset centres the scaled content: 4
    // + 196 - 145 = 55 across and 4 + 146 - 145 = 5 down.
    const double s = std::min((a.width - 2) / v.width, (a.height - 2) / v.height);
    const CDoublePoint offset(a.x + a.width / 2 - s * v.width / 2, a.y + a.height / 2 - s * v.height / 2);
    // A point goes through these factors from last to first: it is moved to the visible corner,
    // scaled, then shifted into the area. With the numbers above and a corner at 25, x = 50 gives
    // (50 - 25) * 5.8 + 55 = 200.
    m_transform.Reset();
    m_transform.PushMultiply(CMatrix::Translate(offset.x, offset.y));
    m_transform.PushMultiply(CMatrix::Scale(s, s));
    m_transform.PushMultiply(CMatrix::Translate(-v.x, -v.y));
}

// Uses the transform as it stands. After a change of size, zoom or document, call UpdateTransform
// or DocumentToWindow first.
CDoublePoint CView::WindowToDocument(const CDoublePoint& point) const
{
    return CMatrix::TransformPoint(CMatrix::Inverse(m_transform.current), point);
}

CDoublePoint CView::DocumentToWindow(const CDoublePoint& point)
{
    UpdateTransform();
    return CMatrix::TransformPoint(m_transform.current, point);
}

void CView::SetZoom(double zoom, const CDoublePoint& anchor)
{
    // The limits hold for all callers, including the zoom commands and the wheel.
    m_zoom = std::clamp(zoom, 0.5, 3.0);
    Refresh();
    // An anchor with a coordinate of 0 or less counts as none, and the zoom then keeps the centre
    // of the visible rectangle.
    if (anchor.x > 0 && anchor.y > 0) {
        // This must run before UpdateTransform, while the old mapping still applies. Going from
        // zoom 1 to 2 at window x = 60, with x = 55 + 2.9 * d before, d1 is 1.72 and d2 is 25.86.
        // Moving the visible rectangle by the difference, -24.14, puts 1.72 back under the anchor.
        const CDoublePoint d1 = WindowToDocument(anchor);
        UpdateTransform();
        const CDoublePoint d2 = WindowToDocument(anchor);
        CDoubleRect visible = GetVisibleRect(false);
        visible.x += d1.x - d2.x;
        visible.y += d1.y - d2.y;
        SetVisibleRect(visible);
    }
    UpdateTransform();
    UpdateScrollBars();
}

void CView::ZoomAll()
{
    SetZoom(1.0, CDoublePoint());
    // SetZoom has already computed a transform from the old rectangle, so clearing it requires the
    // second round of updates.
    m_visibleRect = CDoubleRect();
    Refresh();
    UpdateTransform();
    UpdateScrollBars();
}

void CView::ScrollIntoView(const CDoubleRect& r)
{
    // d is what the window really displays, and v is the unzoomed rectangle that gets moved. They
    // differ in size, so edges are compared against d.
    const CDoubleRect d = GetVisibleDocumentRect();
    if (d.contains(r.x, r.y) && d.contains(r.x + r.width, r.y + r.height))
        return;
    CDoubleRect v = GetVisibleRect(false);
    if (d.x > r.x)
        v.x = r.x;
    // Moves by the part that sticks out: a rectangle ending 7 units past the shown right edge
    // shifts v by 7.
    if (r.x + r.width > d.x + d.width)
        v.x += (r.x + r.width) - (d.x + d.width);
    if (d.y > r.y)
        v.y = r.y;
    if (r.y + r.height > d.y + d.height)
        v.y += (r.y + r.height) - (d.y + d.height);
    SetVisibleRect(v);
}

// Lends a context to code that runs outside painting, for measuring and hit tests. Both the DC and
// the context end with the call, so the body must not keep pointers to them.
template <class Body> void CView::withClientContext(Body body)
{
    wxClientDC dc(this);
    CPaintContext context(&dc, this);
    FillPaintContext(context);
    body(context, dc);
}

CDoublePoint CView::GetControlPosition(const CGraphicScreenControl& control)
{
    CDoublePoint out;
    withClientContext([&](CPaintContext& context, wxDC&) {
        const CDoubleRect r = control.GetScreenRect(context);
        out = CDoublePoint(r.x, r.y);
    });
    return out;
}

CDoublePoint CView::GetControlSize(const CGraphicScreenControl& control)
{
    CDoublePoint out;
    withClientContext([&](CPaintContext& context, wxDC&) {
        const CDoubleRect r = control.GetScreenRect(context);
        out = CDoublePoint(r.width, r.height);
    });
    return out;
}

// Copies the present geometry into the context. The copy does not follow later changes, so Paint
// stores the matrix again after UpdateTransform. visibleRect is in window pixels, not in document
// units.
void CView::FillPaintContext(CPaintContext& context)
{
    const wxSize size = GetClientSize();
    context.deviceRect = CDoubleRect(0, 0, size.x, size.y);
    GetDocumentArea(context.visibleRect, true);
    context.matrix = m_transform.current;
    context.unitMode = m_zoomMode;
    context.zoom = m_zoom;
}

// ---- scroll bars ----

void CView::SetScrollBarMode(int mode)
{
    if (mode == m_scrollBarMode)
        return;
    // Mode 1 means the horizontal bar, 2 the vertical one, 3 both and 0 none. Shown bars are
    // hidden here because UpdateScrollBars returns at once in mode 0 and would leave them on
    // screen.
    m_scrollBarMode = mode;
    if (m_verticalBar && m_verticalBar->IsShown())
        m_verticalBar->Show(mode == 2 || mode == 3);
    if (m_horizontalBar && m_horizontalBar->IsShown())
        m_horizontalBar->Show(mode == 1 || mode == 3);
    PlaceScrollBars();
    UpdateScrollBars();
}

void CView::PlaceScrollBars()
{
    if (m_scrollBarMode == 0 || !m_verticalBar || !m_horizontalBar)
        return;
    CDoubleRect a;
    GetClientArea(a);
    const wxSize vertical = m_verticalBar->GetBestSize();
    const wxSize horizontal = m_horizontalBar->GetBestSize();
    // With both bars, each gives up the thickness of the other, which leaves a free corner that
    // Paint fills. For an area of 400 by 300 and bars 17 thick, the vertical bar is 283 high and
    // the horizontal one 383 wide.
    const double height = m_scrollBarMode == 3 ? a.height - horizontal.y : a.height;
    const double width = m_scrollBarMode == 3 ? a.width - vertical.x : a.width;
    if (m_scrollBarMode == 2 || m_scrollBarMode == 3)
        m_verticalBar->SetSize(static_cast<int>(a.x + a.width - vertical.x), static_cast<int>(a.y), vertical.x,
                               static_cast<int>(height));
    if (m_scrollBarMode == 1 || m_scrollBarMode == 3)
        m_horizontalBar->SetSize(static_cast<int>(a.x), static_cast<int>(a.y + a.height - horizontal.y),
                                 static_cast<int>(width), horizontal.y);
}

void CView::UpdateScrollBars()
{
    if (m_scrollBarMode == 0 || !m_verticalBar || !m_horizontalBar)
        return;
    m_verticalBar->Show(m_scrollBarMode == 2 || m_scrollBarMode == 3);
    m_horizontalBar->Show(m_scrollBarMode == 1 || m_scrollBarMode == 3);
    if (!m_document) {
        m_verticalBar->Disable();
        m_horizontalBar->Disable();
        m_scrollOrigin = CDoublePoint();
        return;
    }
    // The scroll range is the union of what is shown and what was painted, so the thumb stays
    // inside the range even when the view has moved past the content.
    const CDoubleRect d = GetVisibleDocumentRect();
    const CDoubleRect& e = m_paintedExtent;
    const double left = std::min(e.x, d.x), top = std::min(e.y, d.y);
    const double right = std::max(e.x + e.width, d.x + d.width), bottom = std::max(e.y + e.height, d.y + d.height);
    const CDoubleRect u = CDoubleRect::fromCorners(left, top, right, bottom);
    // A scroll bar counts from 0, but the union may start below 0. OnScroll adds this origin back,
    // so both must use the same value.
    m_scrollOrigin = CDoublePoint(u.x, u.y);
    // Positions are whole document units, so a difference of up to one unit is not worth a bar.
    // Showing 100 units of 103 enables it; 100 of 100.8 does not.
    m_verticalBar->Enable(std::abs(d.height - u.height) > 1);
    m_horizontalBar->Enable(std::abs(d.width - u.width) > 1);
    if (m_verticalBar->IsShown() && m_verticalBar->IsEnabled())
        m_verticalBar->SetScrollbar(static_cast<int>(d.y - m_scrollOrigin.y), static_cast<int>(d.height),
                                    static_cast<int>(u.height), static_cast<int>(d.height));
    if (m_horizontalBar->IsShown() && m_horizontalBar->IsEnabled())
        m_horizontalBar->SetScrollbar(static_cast<int>(d.x - m_scrollOrigin.x), static_cast<int>(d.width),
                                      static_cast<int>(u.width), static_cast<int>(d.width));
}

void CView::OnScroll(wxScrollEvent& event)
{
    CDoubleRect v = GetVisibleRect(false);
    const CDoubleRect d = GetVisibleDocumentRect();
    // p is the shown rectangle moved to the bar's position. Its distance from d is applied to v,
    // because v has another size and cannot take the position directly. With origin -10, position
    // 30 and d.y = 5, p.y is 20 and v.y grows by 15.
    CDoubleRect p = d;
    if (event.GetId() == kHorizontalBar)
        p.x = event.GetPosition() + m_scrollOrigin.x;
    else if (event.GetId() == kVerticalBar)
        p.y = event.GetPosition() + m_scrollOrigin.y;
    v.x += p.x - d.x;
    v.y += p.y - d.y;
    if (differs(v, m_visibleRect)) {
        m_visibleRect = v;
        Refresh();
        UpdateTransform();
    }
    // Listeners are told about each scroll event, even if the rectangle did not change.
    CNotifyEvent notify;
    m_scrolledHub->Dispatch(notify);
}

void CView::OnSize(wxSizeEvent& event)
{
    // The bars measure the shown part through the transform, so it comes first. Skip at the end
    // lets the default size handling run too.
    UpdateTransform();
    PlaceScrollBars();
    UpdateScrollBars();
    Refresh(true);
    if (m_sizeHub) {
        CNotifyEvent notify;
        m_sizeHub->Dispatch(notify);
    }
    event.Skip();
}

// ---- commands ----

wxString CView::GetCommandText(int id, const wxString& accelerator)
{
    for (const CommandInfo& command : kCommands) {
        if (command.id != id)
            continue;
        wxString text = localized(command.key, command.text);
        // In a wxWidgets menu label the tab separates the text from the shortcut. An unknown id
        // gives an empty string.
        if (!accelerator.empty())
            text << "\t" << accelerator;
        return text;
    }
    return wxString();
}

void CView::AppendZoomMenuItems(wxMenu* menu)
{
    for (const CommandInfo& command : kCommands)
        AppendMenuItemWithBitmap(menu, command.id, GetCommandText(command.id, command.accelerator),
                                 CSkinManager::GetInstance()->GetBitmap(command.bitmap, true));
}

void CView::AppendZoomTools(wxToolBar* toolBar)
{
    for (const CommandInfo& command : kCommands) {
        const wxBitmap* bitmap = CSkinManager::GetInstance()->GetBitmap(command.bitmap, true);
        // Tool texts carry no shortcut, and a missing picture becomes the null bitmap instead of a
        // null dereference.
        AddToolWithBitmap(toolBar, command.id, GetCommandText(command.id, wxString()), bitmap ? *bitmap : wxNullBitmap);
    }
}

// These are the keys that work; they must match the accelerator texts in kCommands.
void CView::CollectAccelerators(std::vector<wxAcceleratorEntry>& entries)
{
    entries.emplace_back(0, WXK_F8, kViewZoomAll);
    entries.emplace_back(wxACCEL_CTRL, 'U', kViewZoomIn);
    entries.emplace_back(wxACCEL_CTRL, 'J', kViewZoomOut);
}

void CView::UpdateAcceleratorTable()
{
    std::vector<wxAcceleratorEntry> entries;
    CollectAccelerators(entries);
    // The table holds at most 100 entries, and further ones are cut off at the end.
    if (entries.size() > 100)
        entries.resize(100);
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

// ---- painting ----

void CView::OnPaint(wxPaintEvent&)
{
    // A paint handler must create a wxPaintDC; otherwise some platforms keep sending paint events.
    wxPaintDC dc(this);
    Paint(dc);
}

void CView::Paint(wxDC& target)
{
    const wxSize size = GetClientSize();
    // A bitmap needs at least one pixel in each direction, and a window can shrink to nothing.
    const int w = std::max(size.x, 1), h = std::max(size.y, 1);
    wxBitmap frame(w, h, 24);
    std::int32_t repaint = 0;
    {
        // This block must end before the copy below, so that the bitmap is free to be selected
        // into another DC. The calls inside run from bottom to top of the picture.
        CEffectBitmapDC dc(frame);
        CPaintContext context(&dc, this);
        FillPaintContext(context);
        context.deviceRect = CDoubleRect(0, 0, w, h);
        PaintBackground(context, w, h);
        if (m_document) {
            // Starts as the content box and grows in PaintLayer by the bounding box of each
            // painted container. The result becomes the painted extent, which sets the scroll
            // range.
            context.contentRect = m_document->GetContentBox();
            UpdateTransform();
            context.matrix = m_transform.current;
            PaintContent(context);
            const CDoubleRect before = m_paintedExtent;
            SetPaintedExtent(context.contentRect);
            // The bars are updated only when the extent really changed, since this code runs on
            // each paint.
            if (differs(before, m_paintedExtent))
                UpdateScrollBars();
        }
        PaintExtras(context);
        if (m_showHintBar && !m_hintText.empty())
            PaintHintBar(context);
        if (m_showRulers)
            PaintRulers(context);
        if (!m_overlayText.empty())
            PaintOverlayText(context);
        const bool border = GetBorder() != wxBORDER_NONE;
        if (border) {
            dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION), 1));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(0, 0, w, h);
        }
        // Fills the corner between the two bars, which neither of them covers.
        if (m_verticalBar && m_horizontalBar && m_verticalBar->IsShown() && m_horizontalBar->IsShown()) {
            const int inset = border ? 1 : 0;
            const wxSize bar(m_verticalBar->GetSize().x, m_horizontalBar->GetSize().y);
            const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
            dc.SetPen(wxPen(face));
            dc.SetBrush(wxBrush(face));
            dc.DrawRectangle(w - inset - bar.x, h - inset - bar.y, bar.x, bar.y);
        }
        repaint = context.repaintAfter;
    }
    wxMemoryDC source(frame);
    target.Blit(0, 0, w, h, &source, 0, 0, wxCOPY);
    // Painters can ask for another paint through repaintAfter, in milliseconds. Each paint sets
    // the timer anew, so it stops as soon as nobody asks.
    if (m_repaintTimer) {
        if (repaint < 1)
            m_repaintTimer->Stop();
        else
            m_repaintTimer->Start(repaint);
    }
}

void CView::PaintBackground(CPaintContext& context, int width, int height)
{
    wxDC& dc = *context.target;
    // Without a second colour the window's own background is used, and the mode does not matter.
    if (!m_colours.hasSecond) {
        dc.SetPen(wxPen(GetBackgroundColour()));
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        dc.DrawRectangle(0, 0, width, height);
        return;
    }
    if (m_colours.mode == 0) {
        dc.GradientFillLinear(wxRect(0, 0, width, height), m_colours.first, m_colours.second, wxDOWN);
    } else if (m_colours.mode == 1) {
        // The checkerboard is drawn once and kept until the size or the colours change.
        if (!m_backgroundBitmap || m_backgroundBitmap->GetWidth() != width ||
            m_backgroundBitmap->GetHeight() != height) {
            m_backgroundBitmap = std::make_unique<wxBitmap>(width, height, 24);
            wxMemoryDC squares(*m_backgroundBitmap);
            squares.SetPen(*wxTRANSPARENT_PEN);
            for (int y = 0, row = 0; y < height; y += 8, ++row)
                for (int x = 0, column = 0; x < width; x += 8, ++column) {
                    const bool second = (row + column) % 2 == 0;
                    squares.SetBrush(wxBrush(second ? m_colours.second : m_colours.first));
                    squares.DrawRectangle(x, y, 8, 8);
                }
        }
        dc.DrawBitmap(*m_backgroundBitmap, 0, 0);
    }
}

void CView::PaintContent(CPaintContext& context)
{
    {
        // A running transition paints its own pictures in place of layers and document. It reports
        // the extent saved at its start, so the scroll range holds still. The lock is not held
        // during the normal painting below.
        std::lock_guard<std::recursive_mutex> lock(m_viewLock);
        if (m_controller && m_controller->IsRunning()) {
            m_controller->Paint(*context.target);
            context.contentRect = m_transitionExtent;
            return;
        }
    }
    PaintLayersBelow(context);
    PaintDocument(context, nullptr);
    PaintLayersAbove(context);
    PaintListener(context);
    std::lock_guard<std::recursive_mutex> lock(m_viewLock);
    // A controller that is set but not running is waiting for its first picture. It starts after
    // the normal painting, when contentRect already covers the whole content.
    if (m_controller && !m_controller->IsRunning())
        startDocumentTransition(context);
}

// The order only chooses the side of the document. Within a side, layers are painted as they were
// added and are not sorted by number.
void CView::PaintLayersBelow(CPaintContext& context)
{
    for (const CViewLayer& layer : m_layers)
        if (layer.order <= 0 && layer.visible && (!layer.blink || m_blinkPhase))
            PaintLayer(context, layer);
}

void CView::PaintLayersAbove(CPaintContext& context)
{
    for (const CViewLayer& layer : m_layers)
        if (layer.order >= 1 && layer.visible && (!layer.blink || m_blinkPhase))
            PaintLayer(context, layer);
}

void CView::PaintDocument(CPaintContext& context, const peru::P<CGraphicContainer>& document)
{
    // Null stands for the current document; RenderToBitmap passes another one to picture the next
    // document. The temporary layer lets the document share PaintLayer and its mask handling.
    const peru::P<CGraphicContainer> shown = document ? document : m_document;
    if (!shown)
        return;
    CViewLayer layer;
    layer.order = 0;
    layer.paintedContainer = shown;
    layer.elementsContainer = shown;
    layer.mask = m_mask;
    PaintLayer(context, layer);
}

void CView::PaintLayer(CPaintContext& context, const CViewLayer& layer)
{
    if (layer.painter) {
        layer.painter->Paint(this, context);
        return;
    }
    if (layer.mask && layer.elementsContainer)
        layer.elementsContainer->PaintMasked(context, layer.mask.get());
    else if (layer.paintedContainer)
        layer.paintedContainer->Paint(context);
    // Screen controls hold their place in the window, so counting them would stretch the scroll
    // range. Painter layers returned above and do not count either.
    if (!layer.screenControls && layer.paintedContainer)
        context.contentRect.unionWith(layer.paintedContainer->GetBoundingBox());
}

void CView::PaintListener(CPaintContext& context)
{
    if (m_listener)
        m_listener->Paint(this, context);
}

// The caller owns the returned bitmap. The cloned context keeps changes to contentRect away from
// the caller, and rulers, hint bar and overlay text are left out.
wxBitmap* CView::RenderToBitmap(const CPaintContext& context, const peru::P<CGraphicContainer>& document, bool alpha)
{
    const int w = std::max(1, static_cast<int>(context.deviceRect.width));
    const int h = std::max(1, static_cast<int>(context.deviceRect.height));
    auto* bitmap = new wxBitmap(w, h, 32);
    if (alpha)
        bitmap->UseAlpha();
    {
        CEffectBitmapDC dc(*bitmap);
        CPaintContext local = context.CloneFor(&dc, this);
        PaintBackground(local, w, h);
        PaintLayersBelow(local);
        PaintDocument(local, document);
        PaintLayersAbove(local);
        PaintListener(local);
    }
    return bitmap;
}

// ---- transitions ----

void CView::TransitionTo(const peru::P<CGraphicContainer>& next, const peru::P<CTransitionController>& controller)
{
    if (!m_document) {
        SetDocument(next);
        return;
    }
    // Must come before the new controller is stored, because it clears that member. The fade
    // itself starts in the next paint, so the start picture matches the window.
    StopTransition();
    {
        std::lock_guard<std::recursive_mutex> lock(m_viewLock);
        m_controller = controller;
        m_nextDocument = next;
    }
    Refresh();
}

// Called with the lock held. Both pictures use the same matrix, so the next document appears where
// the old one was. The first step is done here, so the first timer tick makes the second one.
void CView::startDocumentTransition(const CPaintContext& context)
{
    const CPaintContext local = context.CloneFor(context.target, this);
    wxBitmap* start = RenderToBitmap(local, m_document, false);
    wxBitmap* end = RenderToBitmap(local, m_nextDocument, false);
    m_transitionExtent = context.contentRect;
    m_controller->Start(start, end);
    m_controller->Step();
    if (m_transitionTimer)
        m_transitionTimer->Start(m_controller->GetRepaintDelay());
}

// Takes the picture before a change to the document; the caller makes the change and then calls
// RunTransition. The view keeps the returned bitmap, and the pointer must not be used after
// RunTransition or StopTransition.
wxBitmap* CView::PrepareTransition(const peru::P<CTransitionController>& controller)
{
    StopTransition();
    withClientContext([&](CPaintContext& context, wxDC&) {
        std::lock_guard<std::recursive_mutex> lock(m_viewLock);
        m_controller = controller;
        if (m_document)
            context.contentRect = m_document->GetContentBox();
        m_transitionStart.reset(RenderToBitmap(context, m_document, false));
        m_transitionExtent = context.contentRect;
    });
    return m_transitionStart.get();
}

void CView::RunTransition()
{
    std::lock_guard<std::recursive_mutex> lock(m_viewLock);
    if (!m_controller || !m_transitionStart)
        return;
    withClientContext([&](CPaintContext& context, wxDC&) {
        wxBitmap* end = RenderToBitmap(context, m_document, false);
        // release gives up the view's hold on the start picture and hands it to the controller, so
        // a second call without PrepareTransition returns early.
        m_controller->Start(m_transitionStart.release(), end);
        m_controller->Step();
    });
    if (m_transitionTimer)
        m_transitionTimer->Start(m_controller->GetRepaintDelay());
}

void CView::StopTransition()
{
    std::lock_guard<std::recursive_mutex> lock(m_viewLock);
    m_controller = nullptr;
    m_transitionStart.reset();
    if (m_transitionTimer)
        m_transitionTimer->Stop();
}

bool CView::IsTransitionRunning() const
{
    std::lock_guard<std::recursive_mutex> lock(m_viewLock);
    return m_controller && m_controller->IsRunning();
}

void CView::OnTransitionTimer(wxTimerEvent&)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_viewLock);
        if (m_controller) {
            // The end is noticed one tick after the last step, which leaves time to paint the
            // final picture. The lock must be recursive, because FinishTransition calls
            // StopTransition, which takes it again.
            if (m_controller->IsFinished())
                FinishTransition();
            else
                m_controller->Step();
        }
    }
    Refresh();
}

void CView::FinishTransition()
{
    // The local reference keeps the document alive while the member is cleared. It is null after
    // RunTransition on an unchanged document, and then nothing is swapped.
    const peru::P<CGraphicContainer> next = m_nextDocument;
    m_nextDocument = nullptr;
    StopTransition();
    if (!next)
        return;
    // SetDocument forgets the visible rectangle, so it is saved and put back to keep the user's
    // place.
    const CDoubleRect visible = m_visibleRect;
    SetDocument(next);
    m_visibleRect = visible;
    Refresh();
    UpdateTransform();
    UpdateScrollBars();
}

// ---- hit testing and the pointer ----

peru::P<CGraphicElement> CView::HitTest(double x, double y, CPaintContext& context, std::uint32_t flags)
{
    const CDoublePoint d = WindowToDocument(CDoublePoint(x, y));
    // Builds the search order: layers from order 0 upwards, last added first, then the document,
    // then layers below 0. A layer of order 0 is painted under the document but still found before
    // it. The list points into m_layers, so layers must not be added or removed during the search.
    std::vector<const CViewLayer*> candidates;
    for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it)
        if (it->order >= 0 && it->visible)
            candidates.push_back(&*it);
    CViewLayer document;
    document.elementsContainer = m_document;
    candidates.push_back(&document);
    for (const CViewLayer& layer : m_layers)
        if (layer.order < 0 && layer.visible)
            candidates.push_back(&layer);
    for (const CViewLayer* layer : candidates) {
        // Elements are looked up in document coordinates and both kinds of controls in window
        // coordinates. The first match ends the search.
        if (layer->elementsContainer)
            if (peru::P<CGraphicElement> found = layer->elementsContainer->ElementAt(d.x, d.y, context, flags))
                return found;
        if (layer->editorControls)
            if (peru::P<CGraphicControl> found = layer->editorControls->ControlAt(x, y, context, flags))
                return found;
        if (layer->screenControls)
            if (peru::P<CGraphicScreenControl> found = layer->screenControls->ControlAt(x, y, context, flags))
                return found;
    }
    return {};
}

void CView::OnMouseEvent(wxMouseEvent& event)
{
    if (event.GetEventType() != wxEVT_MOUSEWHEEL) {
        event.Skip();
        return;
    }
    if (!IsControlDown())
        return;
    const CDoublePoint anchor(event.GetX(), event.GetY());
    // A positive rotation zooms out and a negative one zooms in, both around the pointer. Without
    // Ctrl the wheel event ends here with no effect.
    if (event.GetWheelRotation() > 0)
        ZoomOut(anchor);
    else
        ZoomIn(anchor);
}

void CView::OnMouseDown(wxMouseEvent& event)
{
    if (!m_document)
        return;
    withClientContext([&](CPaintContext& context, wxDC& dc) {
        const wxPoint p = event.GetLogicalPosition(dc);
        // The local reference keeps the hit alive during the callback, which gets a plain pointer,
        // or null where nothing was hit.
        const peru::P<CGraphicElement> hit = HitTest(p.x, p.y, context, 17);
        OnMousePressed(event, hit.get());
    });
}

void CView::OnMouseUp(wxMouseEvent& event)
{
    if (!m_document)
        return;
    withClientContext([&](CPaintContext& context, wxDC& dc) {
        const wxPoint p = event.GetLogicalPosition(dc);
        const peru::P<CGraphicElement> hit = HitTest(p.x, p.y, context, 17);
        OnMouseReleased(event, hit.get());
    });
}

void CView::OnLeftDoubleClick(wxMouseEvent& event)
{
    if (!m_document)
        return;
    withClientContext([&](CPaintContext& context, wxDC& dc) {
        const wxPoint p = event.GetLogicalPosition(dc);
        const peru::P<CGraphicElement> hit = HitTest(p.x, p.y, context, 17);
        OnMouseDoubleClicked(event, hit.get());
    });
}

void CView::OnMiddleDoubleClick(wxMouseEvent&)
{
    ZoomAll();
}

void CView::OnMouseMotion(wxMouseEvent& event)
{
    bool changed = false;
    withClientContext([&](CPaintContext& context, wxDC& dc) {
        const wxPoint p = event.GetLogicalPosition(dc);
        const peru::P<CGraphicElement> hit = HitTest(p.x, p.y, context, 17);
        const CDoublePoint d = WindowToDocument(CDoublePoint(p.x, p.y));
        // Goes backwards because entries are erased on the way. An object that is no longer the
        // hit stays marked while the pointer is still on its shape, so several may be marked at
        // once.
        for (int i = static_cast<int>(m_hovered.size()) - 1; i >= 0; --i) {
            const peru::P<CGraphicElement> object = m_hovered[i];
            if (object == hit)
                continue;
            auto* control = dynamic_cast<CGraphicControl*>(object.get());
            const bool stillOn = control ? control->HitTest(p.x, p.y, context) : object->HitTest(d.x, d.y);
            if (!stillOn) {
                object->SetFlagBit2(false);
                m_hovered.erase(m_hovered.begin() + i);
                changed = true;
            }
        }
        // The flag shows that the object is already listed, which prevents double entries and
        // repeated enter calls.
        if (hit && !hit->GetFlagBit2()) {
            hit->SetFlagBit2(true);
            m_hovered.push_back(hit);
            changed = true;
            OnMouseEntered(event, hit.get());
        }
        OnMouseMoved(event, hit.get());
        UpdateCursor(hit.get());
        m_lastMouse = CDoublePoint(p.x, p.y);
    });
    if (changed)
        Refresh();
}

void CView::OnLeaveWindow(wxMouseEvent&)
{
    // A last position with x above 0 tells that the pointer was inside. Resetting it means a
    // second leave event causes no repaint.
    const bool changed = !m_hovered.empty() || m_lastMouse.x > 0;
    if (m_lastMouse.x > 0)
        m_lastMouse = CDoublePoint();
    for (const auto& object : m_hovered)
        object->SetFlagBit2(false);
    m_hovered.clear();
    SetCursor(wxNullCursor);
    if (changed)
        Refresh();
}

void CView::UpdateCursor(CGraphicElement* object)
{
    // A negative id, a missing object or an unknown cursor all lead to the null cursor, which
    // restores the default one.
    const int id = object ? object->GetCursor() : -1;
    const wxCursor* cursor = id >= 0 ? CSkinManager::GetInstance()->GetCursor(id) : nullptr;
    SetCursor(cursor ? *cursor : wxNullCursor);
}

// A separate virtual method, so that the tests can supply a pointer position of their own.
wxPoint CView::GetPointerScreenPosition() const
{
    return graphics::GetPointerPosition();
}

// ---- the XRC handler ----

CViewXmlHandler::CViewXmlHandler()
{
    AddWindowStyles();
}

bool CViewXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "CView");
}

wxObject* CViewXmlHandler::DoCreateResource()
{
    // An object handed in by the caller is used if it is a CView; otherwise a new one is made
    // without a window. Create must come before SetupWindow, which applies the layout's settings
    // to the native window. The parent window then owns the view.
    CView* view = m_instance ? dynamic_cast<CView*>(m_instance) : nullptr;
    if (!view)
        view = new CView();
    view->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize());
    view->SetName(GetName());
    SetupWindow(view);
    return view;
}

} // namespace graphics::components
