#pragma once
// The clip editor as an editor: a graphic editor in the panel whose bottom layer is the composed picture, so
// titles and subtitles are placed on the picture itself. The slideshow variant adds on-screen buttons over the
// picture; the bridge passes the editor's listener and painter calls on to the main window.
#include <wx/filename.h>
#include <wx/gdicmn.h>

#include "app/project/clip_editor/video_editor_panel.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/view.h"

class wxMenu;
class wxToolBar;

namespace med {

class CTrackListBoxSubtitleItem;

struct IVideoEditorPanelEditorPainterListenerBridge
{
    virtual ~IVideoEditorPanelEditorPainterListenerBridge() = default;
    virtual void paintEditor(graphics::components::IView* view, graphics::CPaintContext& context) = 0;
};

// The main window's side of the overlay editor, in the editor listener's terms.
struct IVideoEditorPanelEditorListenerBridge : public IVideoEditorPanelEditorPainterListenerBridge
{
    virtual void onEditorElementAdded(graphics::CGraphicElement* element) = 0;
    // False vetoes the operation.
    virtual bool onEditorBeforeOperation(graphics::components::COperation* operation, bool isUndo, bool isRedo) = 0;
    virtual void onEditorAfterOperation(graphics::components::COperation* operation, bool isUndo, bool isRedo) = 0;
    virtual void onEditorEditElement(peru::P<graphics::components::COperation>& out, graphics::CGraphicElement* element,
                                     bool& handled) = 0;
    virtual void onEditorBuildInsertMenu(wxMenu* menu) = 0;
    virtual void onEditorBuildSelectionMenu(wxMenu* menu) = 0;
    virtual void onEditorSelectionChanged() = 0;
    virtual void onEditorImageFileChosen(int kind, const wxFileName& folder) = 0;
};

class CVideoEditorPanelEditorListenerBridge : public peru::CObject,
                                              public graphics::components::IEditorListener,
                                              public graphics::components::IPainter
{
public:
    explicit CVideoEditorPanelEditorListenerBridge(IVideoEditorPanelEditorListenerBridge* target) : m_target(target) {}

    void OnBuildInsertMenu(wxMenu* menu) override { m_target->onEditorBuildInsertMenu(menu); }
    void OnBuildSelectionMenu(wxMenu* menu) override { m_target->onEditorBuildSelectionMenu(menu); }
    void OnElementAdded(graphics::CGraphicElement* element) override { m_target->onEditorElementAdded(element); }
    bool OnBeforeOperation(graphics::components::COperation* operation, bool isUndo, bool isRedo) override
    {
        return m_target->onEditorBeforeOperation(operation, isUndo, isRedo);
    }
    void OnAfterOperation(graphics::components::COperation* operation, bool isUndo, bool isRedo) override
    {
        m_target->onEditorAfterOperation(operation, isUndo, isRedo);
    }
    void OnMakeEditOperation(peru::P<graphics::components::COperation>& out, graphics::CGraphicElement* element,
                             bool& handled) override
    {
        m_target->onEditorEditElement(out, element, handled);
    }
    void OnSelectionChanged() override { m_target->onEditorSelectionChanged(); }
    // The main window has no part in drags.
    void OnDragStarted() override {}
    void OnImageFileChosen(int kind, const wxFileName& folder) override
    {
        m_target->onEditorImageFileChosen(kind, folder);
    }
    void Paint(graphics::components::IView* view, graphics::CPaintContext& context) override
    {
        m_target->paintEditor(view, context);
    }

private:
    IVideoEditorPanelEditorListenerBridge* m_target;
};

class CVideoEditorPanelEditor : public CVideoEditorPanel
{
public:
    // The target may be null: then the editor tells no one.
    CVideoEditorPanelEditor(wxWindow* parent, IVideoEditorPanelEditorListenerBridge* target);
    ~CVideoEditorPanelEditor() override;

    peru::P<graphics::CGraphicElement> addText() override;
    peru::P<graphics::CGraphicElement> addImage() override;
    peru::P<graphics::CGraphicElement> addShape() override;
    void setDocument(const peru::P<graphics::CGraphicContainer>& document) override;
    void setBackgroundBitmap(const wxBitmap* bitmap) override;

    graphics::components::CEditor* getEditor() const { return m_editor; }
    // Puts the editor's tools on a window's tool bar; that window passes their commands on to the editor. The
    // caller realizes the bar.
    void attachToolBar(wxToolBar* toolBar);
    void clearSelection();
    int getSelectionCount() const;
    void selectSubtitleElements(const CTrackListBoxSubtitleItem* subtitle);
    // The number of selected elements.
    int highlightSelectedSubtitles();
    CTrackListBoxSubtitleItem* getSelectedSubtitle(int index) const;

private:
    void onElementChanged(graphics::components::CNotifyEvent& event);

    graphics::components::CEditor* m_editor = nullptr;
    peru::P<CVideoEditorPanelEditorListenerBridge> m_bridge;
};

class CSlideshowVideoEditorPanelEditor : public CVideoEditorPanelEditor
{
public:
    enum ButtonId : int {
        kRotateLeft = 6212,
        kRotateRight = 6213,
        kNewText = 6203,
        kNewImage = 6204,
        kNewShape = 6205,
        kChangeTransition = 6215,
        kEditKenBurns = 6216,
    };

    CSlideshowVideoEditorPanelEditor(wxWindow* parent, IVideoEditorPanelEditorListenerBridge* target);

    void setTransitionIcon(const wxBitmap* icon) override;
    void fillScreenControls(graphics::components::CGraphicScreenControls& controls) override;
    void showKenBurnsButton(bool show);
    void showRotateButtons(bool show);
    // Window coordinates of the bottom-left corner of the "Change Transition" button.
    wxPoint getTransitionButtonAnchor();
    // The narrowest width at which the on-screen buttons stand whole and apart.
    int leastWidth();
    // The lowest height at which the on-screen buttons stand whole.
    int leastHeight();

private:
    void measureButtons();

    peru::P<graphics::components::CGraphicScreenButton> m_transitionButton;
    peru::P<graphics::components::CGraphicScreenButton> m_rotateRightButton;
    peru::P<graphics::components::CGraphicScreenButton> m_rotateLeftButton;
    peru::P<graphics::components::CGraphicScreenButton> m_kenBurnsButton;
    // The width and height the buttons need, without the view's margins; negative until measured.
    double m_buttonsLeastWidth = -1;
    double m_buttonsLeastHeight = -1;
};

} // namespace med
