#pragma once
// The window that shows one graphic document: zoom, its own scroll bars, extra layers below and
// above the document, rulers, a translucent hint bar, an overlay text, fades to new content and
// the search for what lies under the pointer. Every paint goes into one off-screen frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/accel.h>
#include <wx/bitmap.h>
#include <wx/scrolbar.h>
#include <wx/timer.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include "graphics/document/animation/transition_controller.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_document_mask.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/screen_controls.h"
#include "graphics/editor/event_hub.h"
#include "graphics/editor/graphic_controls.h"

class wxMenu;
class wxToolBar;

namespace graphics::components {

class IView
{
public:
    virtual ~IView() = default;
    virtual peru::P<CGraphicContainer> GetDocument() const = 0;
    virtual void SetDocument(const peru::P<CGraphicContainer>& document) = 0;
    virtual void GetDocumentArea(CDoubleRect& out, bool withInsets) = 0;
    virtual void GetClientArea(CDoubleRect& out) = 0;
};

struct IPainter : public virtual peru::IBase
{
    virtual void Paint(IView* view, CPaintContext& context) = 0;
};

// The look of the rulers.
class CRulerParam : public peru::CObject
{
public:
    static peru::P<CRulerParam> Create(double labelFactor = 1.0);

    int GetThickness() const { return m_thickness; }
    void SetThickness(int thickness) { m_thickness = thickness; }
    double GetLabelFactor() const { return m_labelFactor; }
    void SetLabelFactor(double factor) { m_labelFactor = factor; }
    const wxString& GetUnitText() const { return m_unitText; }
    void SetUnitText(const wxString& text) { m_unitText = text; }
    bool GetShowLabels() const { return m_showLabels; }
    void SetShowLabels(bool show) { m_showLabels = show; }
    bool GetShowTicks() const { return m_showTicks; }
    void SetShowTicks(bool show) { m_showTicks = show; }
    const wxColour& GetBackground() const { return m_background; }
    void SetBackground(const wxColour& colour) { m_background = colour; }
    const wxColour& GetForeground() const { return m_foreground; }
    void SetForeground(const wxColour& colour) { m_foreground = colour; }

private:
    explicit CRulerParam(double labelFactor) : m_labelFactor(labelFactor) {}

    int m_thickness = 20;
    double m_labelFactor;
    wxString m_unitText;
    bool m_showLabels = true;
    bool m_showTicks = true;
    wxColour m_background = *wxWHITE;
    wxColour m_foreground = *wxBLACK;
};

// One extra layer: order 0 or less paints below the document, 1 or more above it.
struct CViewLayer
{
    int order = -1;
    peru::P<CGraphicContainer> paintedContainer;
    peru::P<CGraphicContainer> elementsContainer;
    peru::P<CGraphicControls> editorControls;
    peru::P<CGraphicScreenControls> screenControls;
    peru::P<IPainter> painter;
    bool visible = true;
    bool blink = false;
    std::uint8_t option = 0;
    peru::P<CGraphicDocumentMask> mask;
};

// One piece of a hint line: a text in the current weight, a weight change or a skin picture.
struct CMarkupPiece
{
    enum Kind { Text, Weight, Picture };
    Kind kind;
    wxString text;
    wxFontWeight weight = wxFONTWEIGHT_NORMAL;

    bool operator==(const CMarkupPiece& other) const
    {
        return kind == other.kind && text == other.text && (kind != Weight || weight == other.weight);
    }
};
// "img[name]" tags split from the texts between them.
std::vector<CMarkupPiece> SplitHintText(const wxString& text);
// "font[BOLD]", "font[LIGHT]" and "font[NORMAL]" tags split from the texts; other words drop out.
std::vector<CMarkupPiece> SplitMarkupText(const wxString& text);

// Ruler labels as they are drawn (tests record them; text pixels are not compared).
struct CRulerLabel
{
    wxString text;
    int x = 0;
    int y = 0;
    bool vertical = false;
};
using RulerLabelSink = std::function<void(const CRulerLabel&)>;
void SetRulerLabelSink(RulerLabelSink sink);

enum ViewCommand : int {
    kViewZoomIn = 6099,
    kViewZoomOut = 6100,
    kViewZoomAll = 6101,
};

class CView : public wxWindow, public IView
{
public:
    enum {
        kBlinkTimer = 6102,
        kTransitionTimer = 6103,
        kRepaintTimer = 6104,
        kHorizontalBar = 6105,
        kVerticalBar = 6106
    };

    CView();
    CView(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
          const wxSize& size = wxDefaultSize, long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);
    ~CView() override;

    // IView
    peru::P<CGraphicContainer> GetDocument() const override { return m_document; }
    void SetDocument(const peru::P<CGraphicContainer>& document) override;
    void GetDocumentArea(CDoubleRect& out, bool withInsets) override;
    void GetClientArea(CDoubleRect& out) override;

    virtual void TransitionTo(const peru::P<CGraphicContainer>& next, const peru::P<CTransitionController>& controller);
    virtual void SetDocumentMask(const peru::P<CGraphicDocumentMask>& mask);
    const peru::P<CGraphicDocumentMask>& GetDocumentMask() const { return m_mask; }
    virtual void ClearLayers();
    virtual void Clear();
    virtual CDoubleRect GetPaintedExtent() const { return m_paintedExtent; }
    virtual void SetDocumentArea(const CDoubleRect& rect) { m_documentAreaOverride = rect; }
    virtual bool GetBarsOverlap() const { return m_barsOverlap; }
    virtual void SetBarsOverlap(bool overlap);
    // The whole frame, painted off-screen and copied to the DC at once.
    virtual void Paint(wxDC& dc);
    virtual void AppendZoomTools(wxToolBar* toolBar);
    virtual void AppendZoomMenuItems(wxMenu* menu);
    virtual void CollectAccelerators(std::vector<wxAcceleratorEntry>& entries);
    virtual wxString GetCommandText(int id, const wxString& accelerator);
    // The topmost object under the window point whose flags share a bit with the mask.
    virtual peru::P<CGraphicElement> HitTest(double x, double y, CPaintContext& context, std::uint32_t flags);

    void SetMaskElement(const peru::P<CGraphicElement>& element);
    void SetMaskRectangle(const CDoubleRect& rect);
    void SetViewListener(const peru::P<IPainter>& listener) { m_listener = listener; }
    void SetRulerParam(const peru::P<CRulerParam>& param);
    int GetRulerSize() const { return m_rulerParam ? m_rulerParam->GetThickness() : 20; }

    // Each returns the new layer's index.
    int AddPainterLayer(int order, const peru::P<IPainter>& painter);
    int AddElementsLayer(int order, const peru::P<CGraphicContainer>& container,
                         const peru::P<CGraphicDocumentMask>& mask = {}, bool blink = false);
    int AddEditorControlsLayer(int order, const peru::P<CGraphicControls>& controls, std::uint8_t option = 0);
    int AddControlsLayer(int order, const peru::P<CGraphicScreenControls>& controls, std::uint8_t option = 0);
    void RemoveLayer(const CGraphicContainer* container);
    int GetLayerCount() const { return static_cast<int>(m_layers.size()); }
    CViewLayer& GetLayer(int index) { return m_layers.at(index); }

    void SetVisibleRect(const CDoubleRect& rect);
    // The requested rectangle, else the content box; zoomed: shrunk by the zoom about its centre.
    CDoubleRect GetVisibleRect(bool zoomed) const;
    CDoubleRect GetVisibleDocumentRect();
    void ScrollIntoView(const CDoubleRect& rect);
    // Kept within 0.5 to 3.0; an anchor (a window point with both coordinates above 0) keeps the
    // document point under it.
    void SetZoom(double zoom, const CDoublePoint& anchor = CDoublePoint());
    double GetZoom() const { return m_zoom; }
    void ZoomIn(const CDoublePoint& anchor = CDoublePoint()) { SetZoom(m_zoom * 2, anchor); }
    void ZoomOut(const CDoublePoint& anchor = CDoublePoint()) { SetZoom(m_zoom * 0.5, anchor); }
    void ZoomAll();
    CMatrix GetViewTransform() const { return m_transform.current; }
    CDoublePoint WindowToDocument(const CDoublePoint& point) const;
    CDoublePoint DocumentToWindow(const CDoublePoint& point);
    CDoublePoint GetControlPosition(const CGraphicScreenControl& control);
    CDoublePoint GetControlSize(const CGraphicScreenControl& control);
    void SetPadding(const CMargins& margins) { m_margins = margins; }
    void SetScrollBarMode(int mode);
    int GetScrollBarMode() const { return m_scrollBarMode; }
    wxScrollBar* GetScrollBar(bool vertical) const { return vertical ? m_verticalBar : m_horizontalBar; }
    CDoublePoint GetScrollOrigin() const { return m_scrollOrigin; }
    const peru::P<CCustomEventHub>& GetScrolledEventHub() const { return m_scrolledHub; }
    const peru::P<CCustomEventHub>& GetSizeEventHub() const { return m_sizeHub; }

    void SetColours(const CColourPair& colours);
    const CColourPair& GetColours() const { return m_colours; }
    void ShowRulers(bool show);
    void ShowHintBar(bool show);
    void SetHintText(const wxString& text);
    const wxString& GetHintText() const { return m_hintText; }
    // The cached hint bar, null until painted.
    const wxBitmap* GetHintBitmap() const { return m_hintBitmap.get(); }
    void SetOverlayText(const wxString& text);
    void SetOverlayTextMode(int mode);
    void SetOverlayTextColour(const wxColour& colour) { m_overlayColour = colour; }
    const std::vector<peru::P<CGraphicElement>>& GetHoveredObjects() const { return m_hovered; }

    // Background, layers, the document and the listener into a new bitmap the caller owns.
    wxBitmap* RenderToBitmap(const CPaintContext& context, const peru::P<CGraphicContainer>& document, bool alpha);
    void UpdateAcceleratorTable();

    // Content transitions: the caller changes the document between the two calls.
    wxBitmap* PrepareTransition(const peru::P<CTransitionController>& controller);
    void RunTransition();
    void StopTransition();
    bool IsTransitionRunning() const;

    // Writes a hint line with skin pictures; returns nothing, x advances per piece.
    void DrawHintText(wxDC& dc, const wxString& text, int x, int y);
    // Writes a line with weight tags and returns its width; the weight stays set on the DC.
    int DrawMarkupText(wxDC& dc, const wxString& text, int x, int y);

protected:
    virtual void PaintBackground(CPaintContext& context, int width, int height);
    virtual void PaintContent(CPaintContext& context);
    virtual void PaintDocument(CPaintContext& context, const peru::P<CGraphicContainer>& document);
    virtual void PaintLayersAbove(CPaintContext& context);
    virtual void PaintLayersBelow(CPaintContext& context);
    virtual void PaintRulers(CPaintContext& context);
    virtual void PaintListener(CPaintContext& context);
    virtual void PaintOverlayText(CPaintContext& context);
    virtual void PaintExtras(CPaintContext&) {}
    virtual void PaintHintBar(CPaintContext& context);
    virtual void PaintLayer(CPaintContext& context, const CViewLayer& layer);

    virtual void OnPaint(wxPaintEvent& event);
    virtual void OnScroll(wxScrollEvent& event);
    virtual void OnMouseEvent(wxMouseEvent& event);
    virtual void OnMouseMotion(wxMouseEvent& event);
    virtual void OnMouseDown(wxMouseEvent& event);
    virtual void OnMouseUp(wxMouseEvent& event);
    virtual void OnLeftDoubleClick(wxMouseEvent& event);
    virtual void OnMiddleDoubleClick(wxMouseEvent& event);
    virtual void OnLeaveWindow(wxMouseEvent& event);
    virtual void OnEraseBackground(wxEraseEvent& event) { event.Skip(); }
    virtual void OnMousePressed(wxMouseEvent&, CGraphicElement*) {}
    virtual void OnMouseDoubleClicked(wxMouseEvent&, CGraphicElement*) {}
    virtual void OnMouseReserved(wxMouseEvent&, CGraphicElement*) {}
    virtual void OnMouseEntered(wxMouseEvent&, CGraphicElement*) {}
    virtual void OnMouseMoved(wxMouseEvent&, CGraphicElement*) {}
    virtual void OnMouseReleased(wxMouseEvent&, CGraphicElement*) {}
    virtual void UpdateCursor(CGraphicElement* object);
    virtual void FillPaintContext(CPaintContext& context);
    virtual void UpdateTransform();
    virtual void SetPaintedExtent(const CDoubleRect& rect) { m_paintedExtent = rect; }
    virtual void UpdateScrollBars();
    // A plain view uses no feature bits; an editor keeps its switches here.
    int GetFeatureMask() const { return m_featureMask; }
    void SetFeatureMask(int mask) { m_featureMask = mask; }
    bool AreRulersShown() const { return m_showRulers; }
    bool IsHintBarShown() const { return m_showHintBar; }
    wxTimer* GetRepaintTimer() const { return m_repaintTimer.get(); }
    int GetZoomMode() const { return m_zoomMode; }
    // For views whose transform is not the fitted one of UpdateTransform.
    CMatrixStack& GetTransformStack() { return m_transform; }

    void OnSize(wxSizeEvent& event);
    void OnTransitionTimer(wxTimerEvent& event);
    void FinishTransition();
    void PlaceScrollBars();
    // Where the pointer is on the screen (the hint bar gets out of its way).
    virtual wxPoint GetPointerScreenPosition() const;

private:
    void Init();
    int addLayer(CViewLayer layer);
    void startDocumentTransition(const CPaintContext& context);
    // A paint context of a client DC, filled as for a paint.
    template <class Body> void withClientContext(Body body);

    CColourPair m_colours;
    peru::P<CGraphicContainer> m_document;
    peru::P<CGraphicDocumentMask> m_mask;
    peru::P<IPainter> m_listener;
    peru::P<CRulerParam> m_rulerParam;
    bool m_showRulers = false;
    bool m_showHintBar = false;
    int m_featureMask = 0;
    CMatrixStack m_transform;
    CDoublePoint m_lastMouse;
    std::vector<peru::P<CGraphicElement>> m_hovered;
    std::vector<CViewLayer> m_layers;
    wxString m_overlayText;
    wxColour m_overlayColour;
    int m_insets[4] = {4, 4, 4, 4};
    int m_overlayMode = 0;
    std::unique_ptr<wxTimer> m_blinkTimer;
    std::unique_ptr<wxTimer> m_repaintTimer;
    bool m_blinkPhase = true;
    bool m_barsOverlap = true;
    int m_scrollBarMode = 0;
    peru::P<CCustomEventHub> m_sizeHub;
    peru::P<CCustomEventHub> m_scrolledHub;
    wxScrollBar* m_verticalBar = nullptr;
    wxScrollBar* m_horizontalBar = nullptr;
    CDoubleRect m_paintedExtent;
    CDoubleRect m_visibleRect;
    double m_zoom = 1.0;
    std::unique_ptr<wxBitmap> m_hintBitmap;
    std::unique_ptr<wxBitmap> m_backgroundBitmap;
    wxString m_hintText;
    CDoublePoint m_scrollOrigin;
    CDoubleRect m_documentAreaOverride;
    int m_zoomMode = 0;
    std::unique_ptr<wxTimer> m_transitionTimer;
    peru::P<CGraphicContainer> m_nextDocument;
    mutable std::recursive_mutex m_viewLock;
    peru::P<CTransitionController> m_controller;
    CMargins m_margins;
    CDoubleRect m_transitionExtent;
    std::unique_ptr<wxBitmap> m_transitionStart;

    wxDECLARE_DYNAMIC_CLASS(CView);
};

class CViewXmlHandler : public wxXmlResourceHandler
{
public:
    CViewXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};

} // namespace graphics::components
