#pragma once
// The view turned into an editor of its document: a selection with its group partners, one entry
// point through which every change runs as an undoable operation, an owner that hears of (and may
// veto) each change, the event hubs that announce changes, and the guide lines.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <wx/filename.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "graphics/document/picture_file.h"
#include "graphics/editor/drag_controller.h"
#include "graphics/editor/drag_infos.h"
#include "graphics/editor/editor_commands.h"
#include "graphics/editor/editor_interface.h"
#include "graphics/editor/event_hub.h"
#include "graphics/editor/graphic_handles.h"
#include "graphics/editor/guide_line_drag_controller.h"
#include "graphics/editor/operation.h"
#include "graphics/editor/operation_history.h"
#include "graphics/editor/view.h"

class wxMenu;
class wxToolBar;
class wxRichTextBuffer;

namespace graphics {
class CClipboardWorker;
struct CClipboardContent;
class CGraphicText;
class CGraphicTable;
class CGraphicImage;
class CGraphicShape;
class CFreeForm;
namespace animation {
class CGraphicAnimationImage;
}
} // namespace graphics

namespace graphics::components {

class COperationDeleteElement;

// The owner's side of an editor: it mirrors the editor's changes into its own model and may
// refuse an operation before it runs. Every call has a default that does nothing (or allows).
class IEditorListener
{
public:
    virtual ~IEditorListener() = default;
    virtual void OnBuildInsertMenu(wxMenu*) {}
    virtual void OnBuildSelectionMenu(wxMenu*) {}
    virtual void OnElementAdded(CGraphicElement*) {}
    // False vetoes the operation: nothing runs, nothing fires.
    virtual bool OnBeforeOperation(COperation*, bool /*isUndo*/, bool /*isRedo*/) { return true; }
    // Also after an operation that the history did not record.
    virtual void OnAfterOperation(COperation*, bool /*isUndo*/, bool /*isRedo*/) {}
    virtual void OnMakeEditOperation(peru::P<COperation>& /*out*/, CGraphicElement*, bool& /*handled*/) {}
    virtual void OnSelectionChanged() {}
    virtual void OnDragStarted() {}
    // Kind 0 element pictures, 1 backgrounds; the folder of the chosen file.
    virtual void OnImageFileChosen(int /*kind*/, const wxFileName& /*folder*/) {}
};

// An owner that keeps the editor's steps in one history with edits of its own. The editor's undo and redo (keys,
// menus, tool bar) then take the owner's newest step, which may be one of the editor's own: the owner takes those
// back through StepOwnHistory.
class IHistoryKeeper
{
public:
    virtual ~IHistoryKeeper() = default;
    // Whether undo (or redo) would take a step, and the step's name.
    virtual bool GetStep(bool redo, wxString& name) = 0;
    virtual void TakeStep(bool redo) = 0;
};

// Feature bits the editor core tests; the command surface has one per command besides.
enum EditorFeature : int {
    kFeatureTooltips = 0x8000,
    kFeatureRotateHandle = 0x80000,
    kFeatureAutoScroll = 0x100000,
    kFeatureContextMenu = 0x400000,
    kFeatureSelectByPress = 0x800000,
    kFeaturesDefault = 0x1ffffff,
};

class CEditor : public CView, public IEditor
{
public:
    static constexpr int kTagAlive = 123456;
    static constexpr int kTagDestroyed = -1;

    // Uncreated, for the layout loader; Create, then Init.
    CEditor();
    CEditor(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
            const wxSize& size = wxDefaultSize, long style = 0);
    ~CEditor() override;
    void Init();
    int GetTag() const { return m_tag; }

    // IEditor
    int GetGuideLineCount() override { return static_cast<int>(m_guideLines.size()); }
    void AddGuideLine(const peru::P<CGuideLine>& line) override;
    void RemoveGuideLine(const peru::P<CGuideLine>& line) override;
    void SetSelection(const std::vector<peru::P<CGraphicElement>>& elements, bool rebuild) override;
    std::vector<peru::P<CGraphicElement>> GetSelection() override { return m_selection; }
    peru::P<CGuideLine> GetGuideLine(int index) const { return m_guideLines.at(index); }

    // IView: a new document starts with an empty history and nothing selected.
    void SetDocument(const peru::P<CGraphicContainer>& document) override;
    void TransitionTo(const peru::P<CGraphicContainer>& next,
                      const peru::P<CTransitionController>& controller) override;
    void Clear() override;
    void ClearLayers() override;

    void EnableFeatures(int bits) { SetFeatureMask(GetFeatureMask() | bits); }
    void DisableFeatures(int bits) { SetFeatureMask(GetFeatureMask() & ~bits); }
    // Any of the bits.
    bool IsFeatureEnabled(int bits) const { return (GetFeatureMask() & bits) != 0; }

    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_readOnly; }
    void SetListener(IEditorListener* listener) { m_listener = listener; }
    IEditorListener* GetListener() const { return m_listener; }
    void SetDragBounds(const CDoubleRect& bounds);
    bool HasDragBounds() const { return m_dragBoundsSet; }
    CDoubleRect GetDragBounds() const { return m_dragBounds; }
    void SetBackgroundLayer(const peru::P<CGraphicContainer>& layer) { m_backgroundLayer = layer; }
    const peru::P<CGraphicContainer>& GetBackgroundLayer() const { return m_backgroundLayer; }
    wxFileName GetLastPath(int index) const { return m_lastPaths[index]; }
    void SetLastPath(int index, const wxFileName& name) { m_lastPaths[index] = name; }
    CDoublePoint GetInsertionPoint() const { return m_insertionPoint; }
    void SetInsertionPoint(const CDoublePoint& point) { m_insertionPoint = point; }

    // Selection, in selection order; an element carries its selected mark exactly while listed.
    void ClearSelection(bool rebuild);
    void AddToSelection(const peru::P<CGraphicElement>& element, bool rebuild);
    // With every document element that shares a group with it.
    void SelectElement(const peru::P<CGraphicElement>& element, bool rebuild);
    int GetSelectionCount() const { return static_cast<int>(m_selection.size()); }
    peru::P<CGraphicElement> GetSelectedElement(int index) const { return m_selection.at(index); }
    CDoubleRect GetSelectionBounds() const;
    // The window point lies inside the selection bounds.
    bool HitTestSelection(double x, double y) const;
    // Ascending, each once; commonOnly keeps those every selected element belongs to.
    std::vector<int> GetSelectionGroups(bool commonOnly) const;
    peru::P<CDragInfos> CreateDragInfos();

    // The one road of every change: asks the listener, runs the operation through the history
    // and fires the hubs. An exception of the operation passes through.
    bool ExecuteOperation(const peru::P<COperation>& operation);
    // The newest step back or forth: the keeper's when the editor has one, else the editor's own.
    void Undo();
    void Redo();
    // One step back (undo) or forward through the editor's own history, with the listener's veto and the hubs.
    void StepOwnHistory(bool undo);
    // The keeper took one of the editor's steps back or did it again, outside the editor's own history: the view and
    // the hubs follow as after an undo.
    void FollowKeptStep();
    void SetHistoryKeeper(IHistoryKeeper* keeper) { m_historyKeeper = keeper; }
    IHistoryKeeper* GetHistoryKeeper() const { return m_historyKeeper; }
    const peru::P<COperationHistory>& GetOperationHistory() const { return m_history; }
    peru::P<COperation> GetUndoOperation() const { return m_history->GetUndoOperation(); }
    peru::P<COperation> GetRedoOperation() const { return m_history->GetRedoOperation(); }
    void ClearUndoHistory() { m_history->Clear(); }

    const peru::P<CCustomEventHub>& GetElementChangedEventHub() const { return m_elementChangedHub; }
    const peru::P<CCustomEventHub>& GetModifiedEventHub() const { return m_modifiedHub; }

    void ZoomToSelection();
    void RefreshSelection(bool update);
    // The point, moved along (step, step) until no element's centre sits on it.
    CDoublePoint FindFreePosition(const CDoublePoint& point, double step) const;
    // Each background element once: those tagged "background", then those tagged with the name
    // of a background-layer element.
    void VisitBackgroundElements(COperationElement& operation);
    void StopAnimations();
    // Adds or removes the tag of the background-layer element (id - first id) on the selection.
    void ToggleBackgroundTag(int id);

    // Editing an element's content: the dialog of its kind on a copy, then one operation that
    // applies the result (null when cancelled or when there is nothing to edit).
    peru::P<COperation> MakeEditOperation(CGraphicElement* element);
    virtual peru::P<COperation> EditText(CGraphicText* element);
    virtual peru::P<COperation> LoadAnimation(animation::CGraphicAnimationImage* element);
    // The operation that gives the element the animation of the file (a GIF or a zip of pictures); null, after a box
    // saying why, when the file cannot be read or gives no answer in time.
    peru::P<COperation> LoadAnimationFile(animation::CGraphicAnimationImage* element, const wxString& path);
    virtual peru::P<COperation> EditTable(CGraphicTable* element);
    virtual peru::P<COperation> LoadImage(CGraphicImage* element);
    // The operation that gives the element the file's picture; null, after a box saying why, when the file cannot be
    // read or gives no answer in time.
    peru::P<COperation> LoadImageFile(CGraphicImage* element, const wxString& path);
    virtual peru::P<COperation> EditShape(CGraphicShape* element);
    // The layers below the document and the document itself, the same element objects.
    peru::P<CGraphicDocument> BuildDialogBackdrop(bool withoutSelection);
    void EditSelectedElement();
    void AddSelectionToOperation(COperation& operation);
    // The identifiers of the first selected element; not undoable.
    void InsertTextId();
    void InsertContentIndex();
    void InsertContentId();

    // Insertion: a negative coordinate places the element at a free position. Each returns the
    // inserted element, null when nothing was inserted.
    peru::P<CGraphicElement> AddText(double x, double y, bool select, const wxString& contentId);
    peru::P<CGraphicElement> AddCircularText(double x, double y, bool select, const wxString& contentId);
    peru::P<CGraphicElement> AddTable(double x, double y, const peru::P<CGraphicTable>& table, bool select);
    peru::P<CGraphicElement> AddDefaultTable(double x, double y, bool select);
    peru::P<CGraphicElement> AddShape(double x, double y, bool select, int shapeType,
                                      const peru::P<CFreeForm>& freeForm);
    peru::P<CGraphicElement> AddAnimation(double x, double y, bool select);
    // The element keeps its own copy of the picture; without one the file dialog asks.
    peru::P<CGraphicElement> AddImage(double x, double y, bool select, const wxBitmap* picture);
    peru::P<CGraphicElement> AddMirrorForSelection(bool select);

    // Arrangement of the selection, each one undoable step.
    void RotateSelection(double angle);
    void RotateQuarterTurn(bool left);
    void FlipSelection(bool horizontal);
    void ChangeZOrder(bool front);
    void GroupSelection();
    void UngroupSelection();
    void ConvertToCircularText();
    // Types 0-2 centre the selection in the rectangle, 3-5 fit it to the rectangle.
    void Arrange(int type, const CDoubleRect& rect);
    void ApplyArrangePreset(int id);
    void MoveOrResizeSelection();
    void FitPlaceholderToImage();
    void ChangeScaleMargins();
    void ToggleTransparentHit();

    // The clipboard, deletion and selecting everything. A paste asks the clipboard's owner off the window's thread
    // and puts in what it hands over once it has come, as one step on the document it was asked on: no more than a
    // title holds, with a word to the user when something was left out or nothing could be pasted. Meanwhile the
    // window goes on with its events; a paste asked for again while one waits puts the same in once more.
    void CutSelection();
    void CopySelection();
    void Paste();
    void PasteAndResize();
    // Whether a paste waits for the clipboard's owner.
    bool IsPasting() const;
    // Forgets a paste that waits for the owner, as the user who gives up on it.
    void StopPaste();
    void DuplicateSelection();
    void DeleteSelection();
    void ClearSelectedContent();
    void SelectAll();

    // The background picture: an image tagged "background" covering the background frame at the
    // bottom of the z-order. Without a picture LoadBackground asks for a file.
    peru::P<CGraphicElement> LoadBackground(const wxBitmap* picture);
    // The file's picture as the background; null, after a box saying why, when the file cannot be read or gives no
    // answer in time.
    peru::P<CGraphicElement> LoadBackgroundFile(const wxString& path);
    void ChangeBackground(CGraphicImage* image);
    void ClearBackground();
    peru::P<CGraphicElement> AcquireImage(bool asImage);
    // The layer's content box when there is a background layer, else the document's.
    CDoubleRect GetBackgroundFrame();

    // The on-canvas handles: made afresh for the selection, then placed around it.
    virtual void RebuildSelectionHandles();
    virtual void UpdateSelectionHandles();
    const peru::P<CGraphicControls>& GetHandleControls() const { return m_handleControls; }
    const peru::P<CGraphicHandleMoveResize>& GetHandle(int boxPoint) const { return m_handles[boxPoint]; }
    const peru::P<CGraphicHandleRotate>& GetRotateHandle() const { return m_rotateHandle; }
    int GetAnimationHandleCount() const { return static_cast<int>(m_animationHandles.size()); }

    // Drags: one at a time, holding the mouse capture and the drag timer while it runs.
    virtual void BeginDrag(const peru::P<CDragController>& controller, int x, int y);
    // Cancel puts the start state back and records nothing; otherwise the controller's operation runs.
    void EndDrag(bool cancel);
    // One step from the pointer's current position.
    void DragStep();
    const peru::P<CDragController>& GetDragController() const { return m_dragController; }
    // Edges 0 left, 1 top, 2 right, 3 bottom.
    bool CanAutoScroll(int edge);
    CDoubleRect GetScrollZone(int edge);
    double GetScrollSpeed(int edge) const { return m_scrollSpeed[edge]; }
    void OnDragTimer(wxTimerEvent& event);
    bool IsMenuOpen() const { return m_menuOpen; }

    // The command surface.
    wxString GetCommandText(int id, const wxString& accelerator) override;
    void CollectAccelerators(std::vector<wxAcceleratorEntry>& entries) override;
    void AppendZoomMenuItems(wxMenu* menu) override;
    void AppendZoomTools(wxToolBar* toolBar) override;
    virtual void AppendEditMenuItems(wxMenu* menu);
    virtual void AppendInsertMenuItems(wxMenu* menu);
    virtual void AppendElementMenuItems(wxMenu* menu);
    // Appends the commands that fit the selection for a click at the window point.
    virtual void BuildContextMenu(wxMenu* menu, int x, int y, bool allowInsert);
    // The update-UI rule of the command; true for a command without one.
    bool IsCommandEnabled(int id);
    // The undo (or redo) item's label with the name of the operation it would step over.
    wxString GetUndoRedoText(bool redo);
    bool IsWritable() const { return GetDocument() && !m_readOnly; }
    struct ArrangePreset
    {
        int type = 0;
        CDoubleRect rect;
    };
    const std::vector<ArrangePreset>& GetArrangePresets() const { return m_arrangePresets; }
    virtual bool IsExpertMode() { return m_expertMode; }
    virtual int GetEditDialogMode() { return 0; }
    // Every guide line in its normal state.
    virtual void PaintGuideLines(CPaintContext& context);

protected:
    // Runs a command of the surface; false for an id it does not know.
    virtual bool RunCommand(int id);
    virtual void OnControlCommand();

    void Paint(wxDC& dc) override;
    void PaintContent(CPaintContext& context) override;
    void PaintLayersAbove(CPaintContext& context) override;
    void PaintRulers(CPaintContext& context) override;
    void FillPaintContext(CPaintContext& context) override;
    void PaintExtras(CPaintContext& context) override;
    void PaintLayer(CPaintContext& context, const CViewLayer& layer) override;
    virtual void PaintScrollArrows(wxDC& dc);
    virtual void PaintPlaceholderLabels(CPaintContext& context);
    virtual void PaintIdentifierLabel(CPaintContext& context, CGraphicElement& element, const wxString& text);
    virtual void PaintIdentifierFrame(CPaintContext& context, CGraphicElement& element);
    virtual void PaintIdentifiers(CPaintContext& context, CGraphicContainer& document);
    void RenderDragCache(CPaintContext& context);

    void OnMouseMotion(wxMouseEvent& event) override;
    void OnMouseDown(wxMouseEvent& event) override;
    void OnMouseUp(wxMouseEvent& event) override;
    void OnLeaveWindow(wxMouseEvent& event) override;
    void OnMousePressed(wxMouseEvent& event, CGraphicElement* object) override;
    void OnMouseDoubleClicked(wxMouseEvent& event, CGraphicElement* object) override;
    void OnMouseMoved(wxMouseEvent& event, CGraphicElement* object) override;
    void UpdateCursor(CGraphicElement* object) override;
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    // Shows the popup; a test replaces it to read the menu instead.
    virtual void ShowContextMenu(wxMenu& menu, int x, int y);

    void FireElementChanged();
    void FireHistoryChanged();
    // Then the listener's OnSelectionChanged.
    void FireSelectionChanged();
    void FireContentChanged();
    void FireModified();
    // Then the listener's OnElementAdded.
    void FireElementAdded(CGraphicElement* element);
    void FireMouseEvent(peru::IBase* control, int commandId);

    void OnToggleBackgroundTag(wxCommandEvent& event) { ToggleBackgroundTag(event.GetId()); }

    int m_tag = 0;
    bool m_readOnly = false;
    bool m_menuOpen = false;
    peru::P<CDragController> m_dragController;
    peru::P<CGraphicControls> m_handleControls;
    peru::P<COperationHistory> m_history;
    peru::P<CCustomEventHub> m_elementChangedHub;
    peru::P<CCustomEventHub> m_historyHub;
    peru::P<CCustomEventHub> m_selectionHub;
    peru::P<CCustomEventHub> m_contentHub;
    peru::P<CCustomEventHub> m_modifiedHub;
    peru::P<CCustomEventHub> m_elementAddedHub;
    peru::P<CCustomEventHub> m_mouseHub;
    peru::P<CGraphicContainer> m_backgroundLayer;
    CDoublePoint m_insertionPoint;
    std::vector<peru::P<CGuideLine>> m_guideLines;
    std::vector<peru::P<CGraphicElement>> m_selection;
    wxFileName m_lastPaths[2];
    bool m_expertMode = false;
    std::unique_ptr<wxTimer> m_dragTimer;
    bool m_showIdentifiers = false;
    CDoubleRect m_dragBounds;
    bool m_dragBoundsSet = false;
    IEditorListener* m_listener = nullptr;
    IHistoryKeeper* m_historyKeeper = nullptr;
    double m_scrollSpeed[4] = {0, 0, 0, 0};
    peru::P<CGraphicHandleMoveResize> m_handles[9];
    peru::P<CGraphicHandleRotate> m_rotateHandle;
    std::vector<peru::P<CGraphicHandleAnimation>> m_animationHandles;
    std::unique_ptr<wxBitmap> m_dragBackground;
    CDoubleRect m_dragBackgroundRect;
    std::unique_ptr<wxBitmap> m_dragImage;
    peru::P<CGraphicContainer> m_draggedElements;
    bool m_dragCacheValid = false;
    peru::P<CGraphicControl> m_menuControl;
    std::vector<ArrangePreset> m_arrangePresets;
    // The paste that waits for the clipboard's owner: whether it resizes, how many times it was asked for, and the
    // document it was asked on.
    std::unique_ptr<CClipboardWorker> m_paste;
    bool m_pasteResizes = false;
    int m_pastesAsked = 0;
    peru::P<CGraphicContainer> m_pasteDocument;

private:
    // The box that says a file chosen to be read is no picture (or animation) the editor can load.
    void TellFileUnreadable();
    void readdHandleControls();
    void bindInteraction();
    void setHiddenWhileDragging(bool hidden);
    void releaseDraggedElements();
    // Runs the element's dialog when asked, then inserts it as one step named so; the element
    // is sized and placed already.
    peru::P<CGraphicElement> insertNewElement(const peru::P<CGraphicElement>& element, const wxString& name,
                                              bool withDialog, bool select, bool announceFirst);
    // Selects what a paste inserted, then tells the hubs.
    void selectInserted(const COperationElement& operation);
    void startPaste(bool resize);
    void takePasted(CClipboardContent content);
    // Adds to the step the growth (and, back onto the page, the move) the edited text needs to show whole.
    void fitTextBox(COperationStackElement& stack, const peru::P<CGraphicElement>& element,
                    const wxRichTextBuffer& buffer);
    // The picture as the background, covering the background frame.
    peru::P<CGraphicElement> placeBackground(const wxBitmap& picture, const CPictureBytes& read);
    // Runs the removal, the insertion and the move to the bottom as one step.
    peru::P<CGraphicElement> installBackground(const peru::P<COperationDeleteElement>& removal,
                                               const peru::P<CGraphicElement>& background);

    wxDECLARE_DYNAMIC_CLASS(CEditor);
};

class CEditorXmlHandler : public wxXmlResourceHandler
{
public:
    CEditorXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};

// Passes menu, update-UI, key and check-box events of a frame on to an editor or another
// handler, refusing to forward an event of the type or id it is already forwarding.
class CCommandEventForwarder
{
public:
    CCommandEventForwarder();
    // False when not forwarded or not handled. With force, any event type goes.
    bool Forward(wxEvent& event, wxEvtHandler* target, bool force = false);

private:
    wxEventType m_type = 0;
    int m_id = 0;
    std::set<wxEventType> m_types;
};

} // namespace graphics::components
