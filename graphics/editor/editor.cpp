/*
 * Holds the core of the editor: setup and teardown, the selection with its marks, and the paths by
 * which operations run and are announced. A change enters through ExecuteOperation, which asks the
 * listener, runs the operation through the history and then fires hubs. Undo and Redo go to the
 * history keeper when there is one, else to StepOwnHistory, which follows the same pattern. The
 * selection methods keep each element's mark in step with the list and leave announcing the change
 * to their callers. Init has to run before these methods, since it makes the history and the hubs
 * they use without a test. The layout handler and the event forwarder at the end stand apart from
 * this.
 */
#include "graphics/editor/editor.h"

#include <algorithm>
#include <cmath>

#include "framework/core/toolkit/mouse_capture.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/clipboard_read.h"

namespace graphics::components {

wxIMPLEMENT_DYNAMIC_CLASS(CEditor, CView);

// Leaves the tag at 0 and the history and hubs null, so nothing that fires or steps may be called
// until Init has run.
CEditor::CEditor() = default;

CEditor::CEditor(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
    : CView(parent, id, position, size, style)
{
    Init();
}

CEditor::~CEditor()
{
    // What the clipboard's owner may still hand over finds no editor.
    m_paste.reset();
    // The tag is alive only after Init, so an editor that was never initialised skips the walk
    // through the document.
    if (m_tag == kTagAlive)
        StopAnimations();
    m_tag = kTagDestroyed;
    peru::releaseMouse(*this);
    // Null when Init never ran. A running timer is stopped before it is destroyed, so no drag step
    // starts on a half-dismantled editor.
    if (m_dragTimer)
        m_dragTimer->Stop();
    m_dragTimer.reset();
    m_dragController = nullptr;
    releaseDraggedElements();
    m_selection.clear();
    m_guideLines.clear();
}

// Runs once per editor, from the constructor that creates the window or from the layout handler
// after Create. A second run would bind the handlers again and replace the history and the hubs,
// cutting off whoever holds the old ones.
void CEditor::Init()
{
    m_tag = kTagAlive;
    // A listener set before Init is lost here, so SetListener belongs after it.
    m_listener = nullptr;
    m_expertMode = false;
    std::fill(std::begin(m_scrollSpeed), std::end(m_scrollSpeed), 0.0);
    m_dragTimer = std::make_unique<wxTimer>(this, kDragTimerId);
    EnableFeatures(kFeaturesDefault);
    ShowHintBar(true);
    m_menuOpen = m_showIdentifiers = m_dragBoundsSet = m_readOnly = false;
    m_handleControls = nullptr;
    SetToolTip(wxString());
    m_elementChangedHub = CreateCustomEventHub();
    m_historyHub = CreateCustomEventHub();
    m_selectionHub = CreateCustomEventHub();
    m_contentHub = CreateCustomEventHub();
    m_modifiedHub = CreateCustomEventHub();
    m_elementAddedHub = CreateCustomEventHub();
    m_mouseHub = CreateCustomEventHub();
    SetColours(CColourPair(wxColour(218, 235, 253), wxColour(173, 206, 237), 1));
    createOperationHistory(m_history);
    m_dragController = nullptr;
    Bind(wxEVT_MENU, &CEditor::OnToggleBackgroundTag, this, kCmdBackgroundTagFirst, kCmdBackgroundTagLast);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            // An id that RunCommand doesn't know is skipped, so the event goes on to other
            // handlers.
            if (!RunCommand(event.GetId()))
                event.Skip();
        },
        kCmdControlCommand, kCmdAcquireBackground);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            const int id = event.GetId();
            event.Enable(IsCommandEnabled(id));
            // The undo and redo labels name the step they would take, so they are refreshed along
            // with the enabled state.
            if (id == kCmdUndo || id == kCmdRedo)
                event.SetText(GetUndoRedoText(id == kCmdRedo));
        },
        kCmdControlCommand, kCmdAcquireBackground);
    bindInteraction();
    UpdateAcceleratorTable();
}

// ---- guide lines ----

void CEditor::AddGuideLine(const peru::P<CGuideLine>& line)
{
    if (!line)
        return;
    m_guideLines.push_back(line);
    Refresh(false);
}

void CEditor::RemoveGuideLine(const peru::P<CGuideLine>& line)
{
    // An unknown line changes nothing. A line added twice is listed twice, and each call takes out
    // one entry.
    auto it = std::find(m_guideLines.begin(), m_guideLines.end(), line);
    if (it == m_guideLines.end())
        return;
    m_guideLines.erase(it);
    Refresh(false);
}

void CEditor::PaintGuideLines(CPaintContext& context)
{
    for (const auto& line : m_guideLines)
        line->Paint(context, CGuideLine::kStateNormal);
}

// ---- documents ----

void CEditor::SetDocument(const peru::P<CGraphicContainer>& document)
{
    // The history and the selection go while the old document is still in place: ClearSelection
    // stops animations through GetDocument, which would otherwise reach only the new document's
    // elements.
    m_history->Clear();
    ClearSelection(true);
    CView::SetDocument(document);
    // Elements may arrive with the selected mark set, but the selection is empty now, so each mark
    // is cleared to match.
    if (document)
        for (int i = 0; i < document->GetCount(); ++i)
            document->GetElement(i)->SetFlagBit1(false);
    FireHistoryChanged();
    FireSelectionChanged();
    // ClearSelection rebuilt the handles against the old document, so they are made again for the
    // new one.
    RebuildSelectionHandles();
    UpdateSelectionHandles();
}

void CEditor::TransitionTo(const peru::P<CGraphicContainer>& next, const peru::P<CTransitionController>& controller)
{
    // As in SetDocument, this comes before the switch so that the outgoing document's animations
    // stop and its marks are cleared.
    ClearSelection(true);
    RebuildSelectionHandles();
    UpdateSelectionHandles();
    CView::TransitionTo(next, controller);
}

void CEditor::readdHandleControls()
{
    // Called after the base class has cleared, to put the handles' layer back. The pointer is null
    // as long as no handles were built.
    if (m_handleControls)
        AddEditorControlsLayer(1, m_handleControls);
}

void CEditor::Clear()
{
    CView::Clear();
    m_history->Clear();
    readdHandleControls();
}

void CEditor::ClearLayers()
{
    CView::ClearLayers();
    readdHandleControls();
}

// ---- settings ----

void CEditor::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // Sends update-UI events at once, so the handler bound in Init asks IsCommandEnabled again for
    // the new state.
    UpdateWindowUI(wxUPDATE_UI_NONE);
}

void CEditor::SetDragBounds(const CDoubleRect& bounds)
{
    m_dragBounds = bounds;
    m_dragBoundsSet = true;
}

// ---- selection ----

void CEditor::ClearSelection(bool rebuild)
{
    // Animations stop in the whole document, not just in the selection, and even when nothing was
    // selected.
    StopAnimations();
    for (const auto& element : m_selection)
        element->SetFlagBit1(false);
    m_selection.clear();
    if (rebuild)
        RebuildSelectionHandles();
    Refresh(false);
}

void CEditor::AddToSelection(const peru::P<CGraphicElement>& element, bool rebuild)
{
    StopAnimations();
    // Null and already listed elements are turned away, so this path never lists an element twice.
    if (!element || std::find(m_selection.begin(), m_selection.end(), element) != m_selection.end())
        return;
    m_selection.push_back(element);
    element->SetFlagBit1(true);
    if (rebuild)
        RebuildSelectionHandles();
    Refresh(false);
}

void CEditor::SelectElement(const peru::P<CGraphicElement>& element, bool rebuild)
{
    // Adds without rebuilding, so the handles are made once at the end, however many partners
    // follow.
    AddToSelection(element, false);
    const peru::P<CGraphicContainer> document = GetDocument();
    if (element && document && element->HasAnyGroup())
        for (int i = 0; i < document->GetCount(); ++i) {
            const peru::P<CGraphicElement> other = document->GetElement(i);
            // Only direct partners join. With the element in group 1, another in groups 1 and 2 is
            // added, but a third that is only in group 2 stays out.
            if (other != element && element->SharesGroupWith(other.get()))
                AddToSelection(other, false);
        }
    if (rebuild)
        RebuildSelectionHandles();
    Refresh(false);
}

void CEditor::SetSelection(const std::vector<peru::P<CGraphicElement>>& elements, bool rebuild)
{
    // Compared before the list is replaced. Order counts, so the same elements in another order
    // are a change and rebuild the handles.
    const bool changed = elements != m_selection;
    // Only elements that leave the selection lose their mark; those that stay keep it throughout.
    // The new list is taken as it is, so it must hold no null.
    for (const auto& element : m_selection)
        if (std::find(elements.begin(), elements.end(), element) == elements.end())
            element->SetFlagBit1(false);
    m_selection = elements;
    for (const auto& element : m_selection)
        if (!element->GetFlagBit1())
            element->SetFlagBit1(true);
    if (!changed)
        return;
    if (rebuild)
        RebuildSelectionHandles();
    Refresh(false);
}

CDoubleRect CEditor::GetSelectionBounds() const
{
    CDoubleRect bounds;
    for (std::size_t i = 0; i < m_selection.size(); ++i) {
        // The first rectangle replaces the default one instead of being united with it, so the
        // default never widens the bounds. An empty selection returns that default.
        if (i == 0)
            bounds = m_selection[i]->GetBoundingRect();
        else
            bounds.unionWith(m_selection[i]->GetBoundingRect());
    }
    return bounds;
}

bool CEditor::HitTestSelection(double x, double y) const
{
    return CMatrix::TransformRect(GetViewTransform(), GetSelectionBounds()).contains(x, y);
}

std::vector<int> CEditor::GetSelectionGroups(bool commonOnly) const
{
    // The set sorts the groups and drops repeats. For elements in groups {2, 5} and {1, 5} the
    // result is 1, 2, 5, or just 5 with commonOnly.
    std::set<int> groups;
    for (const auto& element : m_selection)
        for (int group : element->GetGroups())
            groups.insert(group);
    std::vector<int> result;
    for (int group : groups)
        if (!commonOnly || std::all_of(m_selection.begin(), m_selection.end(),
                                       [group](const peru::P<CGraphicElement>& e) { return e->IsInGroup(group); }))
            result.push_back(group);
    return result;
}

peru::P<CDragInfos> CEditor::CreateDragInfos()
{
    peru::P<CDragInfos> infos = CDragInfos::Create();
    infos->SetDocument(GetDocument());
    infos->SetBackgroundLayer(m_backgroundLayer.get());
    for (const auto& element : m_selection)
        infos->AddMovedElement(element);
    for (const auto& line : m_guideLines)
        infos->AddGuideLine(line);
    return infos;
}

// ---- operations ----

bool CEditor::ExecuteOperation(const peru::P<COperation>& operation)
{
    if (!operation)
        return false;
    // A veto returns before the operation is bound or run, so OnAfterOperation isn't called
    // either.
    if (m_listener && !m_listener->OnBeforeOperation(operation.get(), false, false))
        return false;
    // Held until the end, also when the operation throws.
    const peru::P<COperation> held = operation;
    // Operations that work on an editor get this one before Execute, as they may need it while
    // running.
    if (auto* bound = dynamic_cast<COperationEditor*>(held.get()))
        bound->SetEditor(this);
    const bool ok = m_history->Execute(held);
    // The hubs fire only for a successful element operation, while the listener below hears of a
    // failed one as well.
    if (ok)
        if (auto* elements = dynamic_cast<COperationElement*>(held.get())) {
            FireModified();
            FireHistoryChanged();
            if (elements->NeedsRebuild())
                ClearSelection(true);
        }
    if (m_listener)
        m_listener->OnAfterOperation(held.get(), false, false);
    Refresh(false);
    return ok;
}

void CEditor::Undo()
{
    // The two flags run opposite ways: TakeStep asks whether it is a redo, StepOwnHistory whether
    // it is an undo.
    if (m_historyKeeper)
        m_historyKeeper->TakeStep(false);
    else
        StepOwnHistory(true);
}

void CEditor::Redo()
{
    if (m_historyKeeper)
        m_historyKeeper->TakeStep(true);
    else
        StepOwnHistory(false);
}

void CEditor::StepOwnHistory(bool undo)
{
    if (undo ? !m_history->CanUndo() : !m_history->CanRedo())
        return;
    // Fetched before the step, because afterwards the history's current undo or redo operation is
    // a different one. The pointer also keeps it alive for OnAfterOperation.
    const peru::P<COperation> operation = undo ? m_history->GetUndoOperation() : m_history->GetRedoOperation();
    if (m_listener && !m_listener->OnBeforeOperation(operation.get(), undo, !undo))
        return;
    if (undo)
        m_history->Undo();
    else
        m_history->Redo();
    if (m_listener)
        m_listener->OnAfterOperation(operation.get(), undo, !undo);
    Refresh(false);
    // An undone insertion takes its element out of the document, so the selection isn't carried
    // over the step. The hubs fire after this and find it already empty.
    ClearSelection(true);
    FireHistoryChanged();
    FireContentChanged();
    FireSelectionChanged();
    FireModified();
}

// ---- hubs ----

namespace {

// The hub must not be null, which holds once Init has run.
void fire(const peru::P<CCustomEventHub>& hub, int id = 0, wxIntPtr value = 0)
{
    CNotifyEvent event(id, value);
    hub->Dispatch(event);
}

} // namespace

void CEditor::FireElementChanged()
{
    fire(m_elementChangedHub);
}

void CEditor::FireHistoryChanged()
{
    fire(m_historyHub);
}

void CEditor::FireSelectionChanged()
{
    fire(m_selectionHub);
    if (m_listener)
        m_listener->OnSelectionChanged();
}

void CEditor::FireContentChanged()
{
    fire(m_contentHub);
}

void CEditor::FireModified()
{
    fire(m_modifiedHub);
}

void CEditor::FireElementAdded(CGraphicElement* element)
{
    // The pointer travels as an integer in the event. Receivers cast it back and get no ownership
    // with it.
    fire(m_elementAddedHub, 0, reinterpret_cast<wxIntPtr>(element));
    if (m_listener)
        m_listener->OnElementAdded(element);
}

void CEditor::FireMouseEvent(peru::IBase* control, int commandId)
{
    fire(m_mouseHub, commandId, reinterpret_cast<wxIntPtr>(control));
}

// ---- other ----

void CEditor::ZoomToSelection()
{
    // Starting from zoom 1 gives SetVisibleRect the same starting point whatever zoom was set
    // before.
    SetZoom(1.0);
    SetVisibleRect(GetSelectionBounds());
}

void CEditor::RefreshSelection(bool update)
{
    if (update)
        UpdateSelectionHandles();
    Refresh(false);
}

// Centres closer than 0.001 on both axes count as occupied. With centres (15, 15) and (10, 10) in
// document order, point (10, 10) and step 5, the second element moves the point to (15, 15), the
// restarted search meets the first and moves it to (20, 20), and that is returned.
CDoublePoint CEditor::FindFreePosition(const CDoublePoint& point, double step) const
{
    const peru::P<CGraphicContainer> document = GetDocument();
    CDoublePoint free = point;
    if (!document)
        return free;
    for (int i = 0; i < document->GetCount(); ++i) {
        const CDoublePoint centre = document->GetElement(i)->GetCenter();
        if (std::abs(centre.x - free.x) < 0.001 && std::abs(centre.y - free.y) < 0.001) {
            const CDoublePoint next = free + CDoublePoint(step, step);
            // A step too small to move the point would search forever.
            if (next.x == free.x && next.y == free.y)
                return free;
            free = next;
            // The loop's increment makes this 0. Elements already passed were compared with the
            // old point, so they must be checked against the new one.
            i = -1;
        }
    }
    return free;
}

void CEditor::VisitBackgroundElements(COperationElement& operation)
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (!document)
        return;
    // An element listed twice would be removed once and put back twice by an undo.
    std::vector<CGraphicElement*> handed;
    auto hand = [&](const peru::P<CGraphicElement>& element) {
        if (std::find(handed.begin(), handed.end(), element.get()) != handed.end())
            return;
        handed.push_back(element.get());
        operation.AddElement(element);
    };
    for (int i = 0; i < document->GetCount(); ++i)
        if (document->GetElement(i)->HasTag("background"))
            hand(document->GetElement(i));
    if (!m_backgroundLayer)
        return;
    for (int j = 0; j < m_backgroundLayer->GetCount(); ++j) {
        const wxString name = m_backgroundLayer->GetElement(j)->GetName();
        // A layer element without a name gives no tag to look for.
        if (name.empty())
            continue;
        for (int i = 0; i < document->GetCount(); ++i)
            if (document->GetElement(i)->HasTag(name))
                hand(document->GetElement(i));
    }
}

void CEditor::StopAnimations()
{
    const peru::P<CGraphicContainer> document = GetDocument();
    if (!document)
        return;
    for (int i = 0; i < document->GetCount(); ++i) {
        const peru::P<CGraphicElement> element = document->GetElement(i);
        // The cast result is tested because most kinds of element are no animation; Stop is called
        // only on one that is playing.
        if (auto* animation = animation::castToAnimationElement(static_cast<peru::IBase*>(element.get()), false);
            animation && animation->IsPlaying())
            animation->Stop();
    }
}

void CEditor::ToggleBackgroundTag(int id)
{
    if (m_selection.empty() || !m_backgroundLayer)
        return;
    const int index = id - kCmdBackgroundTagFirst;
    // The ids are bound for the whole range, whatever the layer holds.
    if (index < 0 || index >= m_backgroundLayer->GetCount())
        return;
    // Only the layer element's first tag is used. The local list keeps it valid while the
    // selection's tags change below.
    const std::vector<wxString> tags = m_backgroundLayer->GetElement(index)->GetTags();
    if (tags.empty())
        return;
    const wxString& tag = tags.front();
    // The first selected element decides for all. If it has the tag, every selected element loses
    // it; if not, every one gets it, so a mixed selection ends up uniform.
    const bool remove = m_selection.front()->HasTag(tag);
    for (const auto& element : m_selection) {
        if (remove)
            element->RemoveTag(tag);
        else
            element->AddTag(tag);
    }
    Refresh(true);
}

// ---- the layout handler ----

CEditorXmlHandler::CEditorXmlHandler()
{
    AddWindowStyles();
}

bool CEditorXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "CEditor");
}

wxObject* CEditorXmlHandler::DoCreateResource()
{
    // The loader may supply an object to fill in. Without one, or when it is of another class, a
    // new editor is made.
    CEditor* editor = m_instance ? dynamic_cast<CEditor*>(m_instance) : nullptr;
    if (!editor)
        editor = new CEditor();
    // Init needs the created window for its tooltip, timer and bindings, so it runs only when
    // Create succeeded.
    if (editor->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize()))
        editor->Init();
    editor->SetName(GetName());
    SetupWindow(editor);
    return editor;
}

// ---- the forwarder ----

CCommandEventForwarder::CCommandEventForwarder()
    : m_types{wxEVT_MENU, wxEVT_UPDATE_UI, wxEVT_KEY_UP, wxEVT_KEY_DOWN, wxEVT_CHECKBOX}
{}

bool CCommandEventForwarder::Forward(wxEvent& event, wxEvtHandler* target, bool force)
{
    if (!target)
        return false;
    if (!force && m_types.count(event.GetEventType()) == 0)
        return false;
    // Only while forwarding: an idle forwarder holds id 0 and type 0, which an event may carry.
    if (m_type != 0 && (event.GetId() == m_id || event.GetEventType() == m_type))
        return false;
    // Remembered during ProcessEvent because the target may let the event climb back to the frame,
    // which would forward it again without end. While menu id 100 is under way, an update-UI event
    // for id 100 is refused by its id and a menu event for id 200 by its type.
    m_type = event.GetEventType();
    m_id = event.GetId();
    const bool handled = target->ProcessEvent(event);
    m_type = 0;
    m_id = 0;
    return handled;
}

} // namespace graphics::components
