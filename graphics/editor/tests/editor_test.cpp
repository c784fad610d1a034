/*
 * Drives a real editor window through its operations, history, selection, guide lines and
 * background layer, and checks what it reports and in which order. The fixture shows a frame, puts
 * a page with three elements into the editor and then connects one recorder both to the hubs and
 * as the listener. The scripted operation writes into the same journal, so its do and undo appear
 * between the notifications around them. Tests mostly compare the whole journal, so an extra or
 * missing call fails as surely as a wrong order. Recorder and journal have to outlive the editor
 * window, which decides the order of the teardown.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "cmake/test_main/test_paths.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/element_operations.h"
#include "graphics/editor/fast_fade_transition.h"
#include "graphics/editor/tests/document_xml.h"
#include "graphics/editor/xml_handlers.h"

using namespace graphics;
using namespace graphics::components;

namespace {

using Journal = std::vector<std::string>;

// Writes every hub and listener call into one journal, so orders can be compared.
class CRecorder : public wxEvtHandler, public IEditorListener
{
public:
    explicit CRecorder(Journal& journal) : m_journal(journal) {}

    void OnElementChangedHub(CNotifyEvent&) { m_journal.push_back("elementChanged"); }
    void OnHistoryHub(CNotifyEvent&) { m_journal.push_back("history"); }
    void OnSelectionHub(CNotifyEvent&) { m_journal.push_back("selection"); }
    void OnContentHub(CNotifyEvent&) { m_journal.push_back("content"); }
    void OnModifiedHub(CNotifyEvent&) { m_journal.push_back("modified"); }
    // Serves both the element-added hub and the mouse hub. The event id tells them apart in the
    // journal: 0 for an added element, the command id for a mouse event.
    void OnValueHub(CNotifyEvent& event)
    {
        m_journal.push_back("value " + std::to_string(event.GetId()) + " " + std::to_string(event.GetValue()));
    }

    bool OnBeforeOperation(COperation*, bool isUndo, bool isRedo) override
    {
        // Written before the answer is given, so a refused operation still leaves its "before"
        // entry.
        m_journal.push_back(std::string("before") + flags(isUndo, isRedo));
        return allow;
    }
    void OnAfterOperation(COperation*, bool isUndo, bool isRedo) override
    {
        m_journal.push_back(std::string("after") + flags(isUndo, isRedo));
    }
    void OnSelectionChanged() override { m_journal.push_back("selectionChanged"); }
    void OnElementAdded(CGraphicElement* element) override
    {
        // The address is written as a number, in the same form as the value a hub event carries,
        // so both entries can be compared with one expected string.
        m_journal.push_back("elementAdded " + std::to_string(reinterpret_cast<wxIntPtr>(element)));
    }

    // The answer of OnBeforeOperation. A test sets it to false to refuse every execution, undo and
    // redo that follows.
    bool allow = true;

private:
    // A plain execution gets an empty suffix, so it reads "before" and "after", while history
    // steps read for example "before(undo)".
    static const char* flags(bool isUndo, bool isRedo) { return isUndo ? "(undo)" : isRedo ? "(redo)" : ""; }
    Journal& m_journal;
};

// Makes the two fire methods callable from tests, reaches the hub members and counts handle
// rebuilds instead of doing them.
class CTestEditor : public CEditor
{
public:
    using CEditor::CEditor;
    using CEditor::FireElementAdded;
    using CEditor::FireMouseEvent;

    // The hubs call the recorder through a plain pointer, so it must stay alive as long as the
    // editor can fire. The last two hubs share OnValueHub because their events carry an id and a
    // value worth checking.
    void Connect(CRecorder* recorder)
    {
        m_elementChangedHub->Connect(&CRecorder::OnElementChangedHub, recorder);
        m_historyHub->Connect(&CRecorder::OnHistoryHub, recorder);
        m_selectionHub->Connect(&CRecorder::OnSelectionHub, recorder);
        m_contentHub->Connect(&CRecorder::OnContentHub, recorder);
        m_modifiedHub->Connect(&CRecorder::OnModifiedHub, recorder);
        m_elementAddedHub->Connect(&CRecorder::OnValueHub, recorder);
        m_mouseHub->Connect(&CRecorder::OnValueHub, recorder);
    }
    // Counts from construction on, so a test that expects an exact number sets it to 0 first or
    // compares with a saved value.
    int rebuilds = 0;
    void RebuildSelectionHandles() override { ++rebuilds; }
};

// Journals its calls; Do answers as told, or throws; may ask for a handle rebuild.
class CScriptedOperation : public COperationElement
{
public:
    CScriptedOperation(const peru::P<CGraphicContainer>& container, Journal& journal)
        : COperationElement(container, "Scripted"), m_journal(journal)
    {}
    bool Do() override
    {
        // Comes first, so the journal shows that Do was reached even when it then throws or
        // answers false.
        m_journal.push_back("do");
        if (throws)
            throw std::runtime_error("broken");
        return succeeds;
    }
    void Undo() override { m_journal.push_back("undo"); }
    bool NeedsRebuild() const override { return rebuild; }

    // With false the editor is expected to leave the operation out of the history and to fire no
    // hub.
    bool succeeds = true;
    bool throws = false;
    // With true the editor empties the selection after the operation, since the selected elements
    // may have been replaced.
    bool rebuild = false;

private:
    Journal& m_journal;
};

// x and y are the corner with the smaller coordinates, not the centre: box(30, 30, 10, 10) has its
// centre at (35, 35).
peru::P<CGraphicElement> box(double x, double y, double w, double h)
{
    peru::P<CGraphicElement> element =
        peru::adoptPtr<CGraphicElement>(new CGraphicRectangle(CDoubleRect(x, y, w, h), *wxBLACK_PEN, *wxBLACK_BRUSH));
    element->SetFlags(kFlagElement | kFlagPlaceholder);
    return element;
}

class Editor : public testing::Test
{
protected:
    void SetUp() override
    {
        // The windows are held by plain pointers because each belongs to its parent: destroying
        // the frame also takes the panel and the editor with it.
        frame = new wxFrame(nullptr, wxID_ANY, "Editor", wxPoint(0, 0), wxSize(600, 500));
        panel = new wxPanel(frame);
        editor = new CTestEditor(panel, wxID_ANY, wxPoint(0, 0), wxSize(400, 300), wxBORDER_NONE);
        frame->Show();
        DispatchPendingEvents();
        document = CGraphicDocument::Create();
        document->SetContentBox(CDoubleRect(0, 0, 200, 150));
        for (int i = 0; i < 3; ++i) {
            // The boxes cover x from 10 to 40, 50 to 80 and 90 to 120, all at y from 10 to 40. The
            // gaps of 10 between them matter to the hit test on the selection.
            elements.push_back(box(10 + 40 * i, 10, 30, 30));
            document->AddElement(elements.back());
        }
        editor->SetDocument(document);
        // Connected only after SetDocument, which itself fires the history and selection hubs.
        // Connecting earlier would leave entries in the journal before a test starts.
        recorder = new CRecorder(journal);
        editor->Connect(recorder);
        editor->SetListener(recorder);
    }
    void TearDown() override
    {
        // Taken off first, so that nothing the editor does while closing reaches the recorder as
        // its listener.
        editor->SetListener(nullptr);
        // Destroy on a frame only schedules the deletion. Pending events are therefore dispatched
        // before the recorder is deleted, as the hubs still point to it.
        frame->Destroy();
        DispatchPendingEvents();
        delete recorder;
    }
    peru::P<CScriptedOperation> scripted() { return peru::adoptPtr(new CScriptedOperation(document, journal)); }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    CTestEditor* editor = nullptr;
    CRecorder* recorder = nullptr;
    Journal journal;
    peru::P<CGraphicDocument> document;
    std::vector<peru::P<CGraphicElement>> elements;
};

} // namespace

TEST_F(Editor, StartsInitialisedWithItsFeatures)
{
    EXPECT_EQ(editor->GetTag(), CEditor::kTagAlive);
    EXPECT_TRUE(editor->IsFeatureEnabled(0x1000000));
    // One common bit is enough for a yes: 0x3000000 is 0x1000000 together with 0x2000000, and the
    // next line shows that the second of these is off.
    EXPECT_TRUE(editor->IsFeatureEnabled(0x3000000));
    EXPECT_FALSE(editor->IsFeatureEnabled(0x2000000));
    editor->DisableFeatures(0x800000);
    EXPECT_FALSE(editor->IsFeatureEnabled(0x800000));
    editor->EnableFeatures(0x20000000);
    EXPECT_TRUE(editor->IsFeatureEnabled(0x20000000));
    EXPECT_FALSE(editor->IsExpertMode());
    EXPECT_EQ(editor->GetEditDialogMode(), 0);
    EXPECT_FALSE(editor->IsReadOnly());
    EXPECT_EQ(editor->GetColours().first, wxColour(218, 235, 253));
    EXPECT_EQ(editor->GetColours().second, wxColour(173, 206, 237));
    EXPECT_EQ(editor->GetColours().mode, 1);
    EXPECT_TRUE(editor->GetOperationHistory());
    EXPECT_TRUE(editor->GetElementChangedEventHub());
    EXPECT_TRUE(editor->GetModifiedEventHub());
    EXPECT_FALSE(editor->HasDragBounds());
    editor->SetDragBounds(CDoubleRect(1.0, 2.0, 3.0, 4.0));
    EXPECT_TRUE(editor->HasDragBounds());
}

TEST_F(Editor, TheElementAddedAndMouseHubsCarryTheirValues)
{
    const std::string element = std::to_string(reinterpret_cast<wxIntPtr>(elements[1].get()));
    editor->FireElementAdded(elements[1].get());
    // The hub is told before the listener, and both get the same element address.
    EXPECT_EQ(journal, Journal({"value 0 " + element, "elementAdded " + element}));
    journal.clear();
    editor->FireMouseEvent(elements[2].get(), 5234);
    // The mouse hub carries the address of the IBase part. The cast to IBase must come before the
    // cast to an integer, because with several base classes that address can differ from the
    // element's own.
    const std::string control =
        std::to_string(reinterpret_cast<wxIntPtr>(static_cast<peru::IBase*>(elements[2].get())));
    EXPECT_EQ(journal, Journal({"value 5234 " + control}));
}

TEST_F(Editor, ShowingOtherContentEmptiesTheSelection)
{
    // Gives the history an entry, so that the count of 0 at the end proves something.
    ASSERT_TRUE(editor->ExecuteOperation(scripted()));
    editor->SelectElement(elements[0], true);
    // The selection has to be empty as soon as this call returns, without waiting for the
    // transition to run. The element that leaves the view loses its mark as well.
    editor->TransitionTo(CGraphicDocument::Create(), CFastFadeTransitionController::Create(10, 255));
    EXPECT_EQ(editor->GetSelectionCount(), 0);
    EXPECT_FALSE(elements[0]->GetFlagBit1());
    editor->Clear();
    EXPECT_FALSE(editor->GetDocument());
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 0);
}

TEST_F(Editor, AVetoChangesNothing)
{
    recorder->allow = false;
    peru::P<CScriptedOperation> operation = scripted();
    // With true as the second argument the change is silent: the journal below holds nothing but
    // "before".
    editor->AddToSelection(elements[0], true);
    EXPECT_FALSE(editor->ExecuteOperation(operation));
    EXPECT_EQ(journal, Journal({"before"}));
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 0);
    // The operation learns its editor only once the listener has agreed, so a refused one is left
    // untouched and could be used elsewhere.
    EXPECT_EQ(operation->GetEditor(), nullptr);
    EXPECT_EQ(editor->GetSelectionCount(), 1);
}

TEST_F(Editor, ExecutionFiresModifiedThenHistoryThenTellsTheListener)
{
    peru::P<CScriptedOperation> operation = scripted();
    EXPECT_TRUE(editor->ExecuteOperation(operation));
    // On a first execution the listener's "after" comes last, behind the hubs. Undo and redo have
    // it the other way round.
    EXPECT_EQ(journal, Journal({"before", "do", "modified", "history", "after"}));
    // GetEditor returns the interface, so the editor pointer is converted before the two are
    // compared.
    EXPECT_EQ(operation->GetEditor(), static_cast<IEditor*>(editor));
    EXPECT_EQ(editor->GetUndoOperation(), operation);

    journal.clear();
    peru::P<CScriptedOperation> unrecorded = scripted();
    unrecorded->succeeds = false;
    EXPECT_FALSE(editor->ExecuteOperation(unrecorded));
    // The listener still gets its "after" when Do answers false, but neither the modified nor the
    // history hub fires. The count stays at 1 from the first operation.
    EXPECT_EQ(journal, Journal({"before", "do", "after"}));
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 1);
}

TEST_F(Editor, AnOperationThatReplacesElementsEmptiesTheSelection)
{
    editor->SelectElement(elements[1], true);
    peru::P<CScriptedOperation> operation = scripted();
    operation->rebuild = true;
    EXPECT_TRUE(editor->ExecuteOperation(operation));
    EXPECT_EQ(editor->GetSelectionCount(), 0);
    EXPECT_FALSE(elements[1]->GetFlagBit1());

    // Without the request the selection stays.
    editor->SelectElement(elements[1], true);
    EXPECT_TRUE(editor->ExecuteOperation(scripted()));
    EXPECT_EQ(editor->GetSelectionCount(), 1);
}

// Only the hubs stay quiet. The operation still goes into the history, which the script test
// relies on when it undoes and redoes a guide line.
TEST_F(Editor, AGuideLineOperationFiresNoHubButReachesTheListener)
{
    peru::P<CGuideLine> line = CGuideLine::CreateGuideLine(1);
    EXPECT_TRUE(editor->ExecuteOperation(peru::adoptPtr<COperation>(new COperationAddGuideline("Add", line))));
    EXPECT_EQ(journal, Journal({"before", "after"}));
    ASSERT_EQ(editor->GetGuideLineCount(), 1);
    EXPECT_EQ(editor->GetGuideLine(0), line);
}

TEST_F(Editor, AnExceptionPassesThroughAndLeavesTheHistory)
{
    peru::P<CScriptedOperation> operation = scripted();
    operation->throws = true;
    EXPECT_THROW(editor->ExecuteOperation(operation), std::runtime_error);
    // There is no "after" here: a listener that pairs its two calls must be ready for the second
    // one to be missing when an operation throws.
    EXPECT_EQ(journal, Journal({"before", "do"}));
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 0);
}

TEST_F(Editor, UndoAndRedoFireHistoryContentSelectionModified)
{
    ASSERT_TRUE(editor->ExecuteOperation(scripted()));
    // Gives the undo a selection to empty. The entries up to here are dropped, so the journal
    // starts with the undo itself.
    editor->AddToSelection(elements[0], true);
    journal.clear();
    editor->Undo();
    // The same five entries follow an undo and a redo, and they come after the listener's "after".
    // They are sent even if the selection was already empty, as it is at the redo below.
    const Journal fired = {"history", "content", "selection", "selectionChanged", "modified"};
    Journal expected = {"before(undo)", "undo", "after(undo)"};
    expected.insert(expected.end(), fired.begin(), fired.end());
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(editor->GetSelectionCount(), 0);
    EXPECT_FALSE(elements[0]->GetFlagBit1());

    journal.clear();
    editor->Undo(); // nothing left to undo
    // With no step left, even the listener is not asked.
    EXPECT_TRUE(journal.empty());

    editor->Redo();
    expected = {"before(redo)", "do", "after(redo)"};
    expected.insert(expected.end(), fired.begin(), fired.end());
    EXPECT_EQ(journal, expected);
    journal.clear();
    editor->Redo();
    EXPECT_TRUE(journal.empty());
}

TEST_F(Editor, AVetoedUndoLeavesIndexSelectionAndHubs)
{
    ASSERT_TRUE(editor->ExecuteOperation(scripted()));
    editor->Undo();
    editor->SelectElement(elements[2], true);
    recorder->allow = false;
    // The undo above leaves one step to redo, so the first pass refuses a redo. The second pass
    // allows that redo and then refuses the undo it has made possible.
    for (bool undo : {false, true}) {
        if (undo) {
            recorder->allow = true;
            editor->Redo();
            recorder->allow = false;
            // The redo that went through has emptied the selection, so it is set again before the
            // refused step is checked.
            editor->SelectElement(elements[2], true);
        }
        journal.clear();
        const int current = editor->GetOperationHistory()->GetCurrent();
        undo ? editor->Undo() : editor->Redo();
        EXPECT_EQ(journal, Journal({undo ? "before(undo)" : "before(redo)"}));
        EXPECT_EQ(editor->GetOperationHistory()->GetCurrent(), current);
        EXPECT_EQ(editor->GetSelectionCount(), 1);
        EXPECT_TRUE(elements[2]->GetFlagBit1());
    }
}

TEST_F(Editor, ANewDocumentClearsTheHistoryAndItsSelectedMarks)
{
    ASSERT_TRUE(editor->ExecuteOperation(scripted()));
    editor->SelectElement(elements[0], true);
    peru::P<CGraphicDocument> next = CGraphicDocument::Create();
    peru::P<CGraphicElement> marked = box(0, 0, 5, 5);
    // Set by hand, without any selection behind it. A document can arrive with such marks, and
    // SetDocument must remove them so that marks and selection agree from the start.
    marked->SetFlagBit1(true);
    next->AddElement(marked);
    journal.clear();
    editor->SetDocument(next);
    // Neither "content" nor "modified" is sent for a new document, unlike after an undo.
    EXPECT_EQ(journal, Journal({"history", "selection", "selectionChanged"}));
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 0);
    EXPECT_FALSE(marked->GetFlagBit1());
    EXPECT_FALSE(elements[0]->GetFlagBit1());
    EXPECT_EQ(editor->GetSelectionCount(), 0);
    EXPECT_EQ(editor->GetDocument(), next);
}

TEST_F(Editor, SelectionKeepsMarksAndPullsGroupPartners)
{
    editor->rebuilds = 0;
    editor->AddToSelection(elements[0], true);
    // Adding an element twice neither lists it twice nor rebuilds the handles again.
    editor->AddToSelection(elements[0], true);
    EXPECT_EQ(editor->GetSelectionCount(), 1);
    EXPECT_EQ(editor->rebuilds, 1);
    EXPECT_TRUE(elements[0]->GetFlagBit1());

    editor->ClearSelection(false);
    EXPECT_FALSE(elements[0]->GetFlagBit1());
    EXPECT_EQ(editor->GetSelectionCount(), 0);

    // The second and third elements share group 4, so selecting one brings in the other, listed
    // after the one asked for. The first element has no group and stays out.
    elements[1]->AddToGroup(4);
    elements[2]->AddToGroup(4);
    elements[2]->AddToGroup(5);
    editor->SelectElement(elements[1], true);
    ASSERT_EQ(editor->GetSelectionCount(), 2);
    EXPECT_EQ(editor->GetSelectedElement(1), elements[2]);
    EXPECT_TRUE(elements[2]->GetFlagBit1());
    EXPECT_FALSE(elements[0]->GetFlagBit1());

    // SetSelection keeps the marks in step with the list.
    editor->SetSelection({elements[0], elements[2]}, true);
    EXPECT_TRUE(elements[0]->GetFlagBit1());
    EXPECT_FALSE(elements[1]->GetFlagBit1());
    EXPECT_TRUE(elements[2]->GetFlagBit1());
    EXPECT_EQ(editor->GetSelection(), (std::vector<peru::P<CGraphicElement>>{elements[0], elements[2]}));
    const int rebuilds = editor->rebuilds;
    // Setting the same list again is recognised as no change, so the handles are not rebuilt.
    editor->SetSelection({elements[0], elements[2]}, true);
    EXPECT_EQ(editor->rebuilds, rebuilds);
}

TEST_F(Editor, SelectionGroupsAndBounds)
{
    elements[0]->AddToGroup(1);
    elements[0]->AddToGroup(2);
    elements[1]->AddToGroup(3);
    elements[1]->AddToGroup(2);
    editor->SetSelection({elements[0], elements[1]}, false);
    // With true only groups common to all selected elements count: {1, 2} and {2, 3} share 2. With
    // false the result is the union, sorted and without duplicates.
    EXPECT_EQ(editor->GetSelectionGroups(true), std::vector<int>({2}));
    EXPECT_EQ(editor->GetSelectionGroups(false), std::vector<int>({1, 2, 3}));
    // The boxes reach from x 10 to 40 and from 50 to 80, which gives a joint width of 70 at a
    // height of 30.
    EXPECT_TRUE(editor->GetSelectionBounds().isNearlyEqual(CDoubleRect(10.0, 10.0, 70.0, 30.0)));

    // (45, 25) lies in the gap between the two selected boxes and still hits, because the joint
    // bounds are tested and not the single elements. (100, 25) lies on the third box, which is not
    // selected.
    const CDoublePoint inside = editor->DocumentToWindow(CDoublePoint(45, 25));
    const CDoublePoint outside = editor->DocumentToWindow(CDoublePoint(100, 25));
    EXPECT_TRUE(editor->HitTestSelection(inside.x, inside.y));
    EXPECT_FALSE(editor->HitTestSelection(outside.x, outside.y));

    peru::P<CDragInfos> infos = editor->CreateDragInfos();
    EXPECT_EQ(infos->GetMovedElementCount(), 2);
    EXPECT_EQ(infos->GetDocument(), peru::P<CGraphicContainer>(document));
    // Selected elements are no candidates: only the page and the third element.
    EXPECT_EQ(infos->GetCandidateCount(), 12);

    editor->ClearSelection(true);
    EXPECT_TRUE(editor->GetSelectionGroups(false).empty());
    EXPECT_FALSE(editor->HitTestSelection(inside.x, inside.y));
}

TEST_F(Editor, FindsAFreePositionAlongTheDiagonal)
{
    peru::P<CGraphicDocument> page = CGraphicDocument::Create();
    page->AddElement(box(30, 30, 10, 10)); // centre (35, 35)
    page->AddElement(box(40, 40, 10, 10)); // centre (45, 45)
    editor->SetDocument(page);
    struct Case
    {
        CDoublePoint from;
        double step;
        double x, y;
    };
    // From (35, 35) with step 10, both (35, 35) and (45, 45) are taken by a centre, so the result
    // is (55, 55). A start off by 0.0005 still counts as taken and keeps its offset, while one off
    // by 1 is free at once. A step of 0 could never get away, so the start comes back unchanged.
    const Case cases[] = {
        {{35, 35}, 10, 55, 55},
        {{35.0005, 35}, 10, 55.0005, 55},
        {{36, 35}, 10, 36, 35},
        {{35, 35}, 0, 35, 35},
    };
    for (const Case& c : cases) {
        const CDoublePoint free = editor->FindFreePosition(c.from, c.step);
        EXPECT_DOUBLE_EQ(free.x, c.x);
        EXPECT_DOUBLE_EQ(free.y, c.y);
    }
}

TEST_F(Editor, VisitsEachBackgroundElementOnce)
{
    elements[0]->AddTag("slot");
    elements[1]->AddTag("background");
    elements[2]->AddTag("background");
    elements[2]->AddTag("slot");
    peru::P<CGraphicDocument> layer = CGraphicDocument::Create();
    peru::P<CGraphicElement> slot = box(0, 0, 10, 10), unnamed = box(0, 0, 10, 10);
    // The layer works through names: a document element counts as background if it has a tag equal
    // to the name of a layer element. The unnamed layer element adds nothing.
    slot->SetName("slot");
    layer->AddElement(unnamed);
    layer->AddElement(slot);

    // Without a layer only the "background" tag counts, which finds the second and third elements.
    COperationDeleteElement withoutLayer(document, "");
    editor->VisitBackgroundElements(withoutLayer);
    ASSERT_EQ(withoutLayer.GetElementCount(), 2);

    editor->SetBackgroundLayer(layer);
    peru::P<COperationDeleteElement> operation = peru::adoptPtr(new COperationDeleteElement(document, ""));
    editor->VisitBackgroundElements(*operation);
    // elements[2] matches by both tags but is collected once. Elements tagged "background" come
    // first, then those found through the layer, hence the order 1, 2, 0.
    ASSERT_EQ(operation->GetElementCount(), 3);
    EXPECT_EQ(operation->GetElement(0), elements[1]);
    EXPECT_EQ(operation->GetElement(1), elements[2]);
    EXPECT_EQ(operation->GetElement(2), elements[0]);

    // Removed and brought back whole.
    const wxString before = editortest::documentXml(*document);
    ASSERT_TRUE(editor->ExecuteOperation(operation));
    EXPECT_EQ(document->GetCount(), 0);
    editor->Undo();
    EXPECT_EQ(editortest::documentXml(*document), before);
}

TEST_F(Editor, TogglesTheTagOfABackgroundLayerElement)
{
    peru::P<CGraphicDocument> layer = CGraphicDocument::Create();
    peru::P<CGraphicElement> first = box(0, 0, 10, 10), second = box(0, 0, 10, 10);
    first->AddTag("left");
    second->AddTag("right");
    layer->AddElement(first);
    layer->AddElement(second);
    editor->SetBackgroundLayer(layer);

    // The id minus kCmdBackgroundTagFirst is the index into the layer, so + 1 means its second
    // element, whose tag is "right".
    editor->ToggleBackgroundTag(kCmdBackgroundTagFirst + 1); // nothing selected
    EXPECT_FALSE(elements[0]->HasTag("right"));

    editor->SetSelection({elements[0], elements[1]}, false);
    editor->ToggleBackgroundTag(kCmdBackgroundTagFirst + 1);
    EXPECT_TRUE(elements[0]->HasTag("right"));
    EXPECT_TRUE(elements[1]->HasTag("right"));
    // Toggling a tag bypasses the history, so Undo cannot take it back; only a second toggle does.
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 0);

    // Through the menu id, as the context menu sends it.
    wxCommandEvent menu(wxEVT_MENU, kCmdBackgroundTagFirst + 1);
    editor->ProcessWindowEvent(menu);
    EXPECT_FALSE(elements[0]->HasTag("right"));
    EXPECT_FALSE(elements[1]->HasTag("right"));

    // An id past the layer's elements does nothing.
    for (int id : {kCmdBackgroundTagFirst + 2, static_cast<int>(kCmdBackgroundTagLast)})
        editor->ToggleBackgroundTag(id);
    EXPECT_TRUE(elements[0]->GetTags().empty());
}

TEST_F(Editor, GuideLinesAreAddedAndRemovedAsUndoableSteps)
{
    peru::P<CDragInfos> infos = editor->CreateDragInfos();
    peru::P<CGuideLineDragController> drag =
        CGuideLineDragController::Create(nullptr, infos, 0, 0, editor->GetViewTransform(), 1);
    // OnDrag expects window pixels, so the point on the page is converted first.
    const CDoublePoint at = editor->DocumentToWindow(CDoublePoint(120, 60));
    drag->OnDrag(static_cast<int>(at.x), static_cast<int>(at.y), editor->GetViewTransform());
    bool endDrag = false;
    ASSERT_TRUE(editor->ExecuteOperation(drag->GetClickOperation(0, 0, endDrag)));
    ASSERT_EQ(editor->GetGuideLineCount(), 1);
    const peru::P<CGuideLine> added = editor->GetGuideLine(0);
    EXPECT_EQ(editor->GetUndoOperation()->GetName(), "Add Guideline");
    editor->Undo();
    EXPECT_EQ(editor->GetGuideLineCount(), 0);
    editor->Redo();
    ASSERT_EQ(editor->GetGuideLineCount(), 1);
    // Redo brings back the very same line object, not a copy. Code that holds on to a line may
    // rely on this.
    EXPECT_EQ(editor->GetGuideLine(0), added);

    // A new drag sees the line and a click on it removes it.
    peru::P<CGuideLineDragController> again =
        CGuideLineDragController::Create(nullptr, editor->CreateDragInfos(), 0, 0, editor->GetViewTransform(), 1);
    const CDoublePoint near = editor->DocumentToWindow(added->GetPosition());
    // One pixel beside the line is still near enough to pick it up, and the click then yields a
    // removal instead of an addition.
    again->OnDrag(static_cast<int>(near.x) + 1, static_cast<int>(near.y), editor->GetViewTransform());
    ASSERT_EQ(again->GetSelectedLine(), added);
    ASSERT_TRUE(editor->ExecuteOperation(again->GetClickOperation(0, 0, endDrag)));
    EXPECT_EQ(editor->GetGuideLineCount(), 0);
    EXPECT_EQ(editor->GetUndoOperation()->GetName(), "Remove Guideline");
    editor->Undo();
    ASSERT_EQ(editor->GetGuideLineCount(), 1);
    EXPECT_EQ(editor->GetGuideLine(0), added);

    // Removing a line the editor does not hold changes nothing.
    editor->RemoveGuideLine(CGuideLine::CreateGuideLine(0));
    EXPECT_EQ(editor->GetGuideLineCount(), 1);
}

TEST_F(Editor, AScriptUndoneGivesTheStartDocumentAndRedoneTheEnd)
{
    const wxString start = editortest::documentXml(*document);
    std::vector<peru::P<COperation>> script;
    auto added = peru::adoptPtr(new COperationNewElement(document, "Add"));
    added->AddElement(box(100, 100, 20, 20));
    script.push_back(added);
    auto moved = peru::adoptPtr(new COperationMove(document, "Move"));
    moved->AddElement(elements[0]);
    moved->AddElement(elements[2]);
    moved->SetOffset(12.5, -3);
    script.push_back(moved);
    auto resized = peru::adoptPtr(new COperationResize(document, "Resize", 0));
    resized->AddElement(elements[1]);
    resized->SetDelta(8, 4);
    script.push_back(resized);
    auto front = peru::adoptPtr(new COperationFrontBack(document, "Front", true));
    front->AddElement(elements[0]);
    script.push_back(front);
    // Deletes the element that was resized before. Undoing the resize works only if undoing the
    // deletion has put that same element back first.
    auto deleted = peru::adoptPtr(new COperationDeleteElement(document, "Delete"));
    deleted->AddElement(elements[1]);
    script.push_back(deleted);
    script.push_back(peru::adoptPtr<COperation>(new COperationAddGuideline("Guide", CGuideLine::CreateGuideLine(0))));
    auto stack = peru::adoptPtr(new COperationStackElement(document, "Both"));
    stack->AddElement(elements[2]);
    stack->Add(peru::adoptPtr<COperation>(new COperationMove(document, "")), true);
    script.push_back(stack);

    for (const auto& operation : script)
        ASSERT_TRUE(editor->ExecuteOperation(operation));
    // The end state is taken from the first run, so redo is measured against what execution really
    // gave.
    const wxString end = editortest::documentXml(*document);
    EXPECT_NE(end, start);
    // Guide lines are held by the editor, so they are counted separately from the document's XML.
    EXPECT_EQ(editor->GetGuideLineCount(), 1);

    for (std::size_t i = 0; i < script.size(); ++i)
        editor->Undo();
    // As many undos as operations must empty the undo side exactly; an operation recorded twice
    // would leave a step here.
    EXPECT_FALSE(editor->GetOperationHistory()->CanUndo());
    EXPECT_EQ(editortest::documentXml(*document), start);
    EXPECT_EQ(editor->GetGuideLineCount(), 0);

    for (std::size_t i = 0; i < script.size(); ++i)
        editor->Redo();
    EXPECT_EQ(editortest::documentXml(*document), end);
    EXPECT_EQ(editor->GetGuideLineCount(), 1);
}

TEST_F(Editor, TheForwarderRefusesReentry)
{
    struct CTarget : public wxEvtHandler
    {
        CCommandEventForwarder* forwarder = nullptr;
        int calls = 0;
        bool inner = true;
        void OnMenu(wxCommandEvent& event)
        {
            ++calls;
            // Sends the event back to the same target while the first Forward is still running.
            // Without the refusal this would call itself without end. inner starts as true, so a
            // false proves that the nested call was turned down.
            inner = forwarder->Forward(event, this);
        }
    } target;
    CCommandEventForwarder forwarder;
    target.forwarder = &forwarder;
    target.Bind(wxEVT_MENU, &CTarget::OnMenu, &target);

    wxCommandEvent menu(wxEVT_MENU, 5209);
    EXPECT_TRUE(forwarder.Forward(menu, &target));
    EXPECT_EQ(target.calls, 1);
    EXPECT_FALSE(target.inner);

    // Idle again: the next one goes through, also with id 0.
    wxCommandEvent zero(wxEVT_MENU, 0);
    // The guard must be released once the first call returns, or the forwarder would stay blocked
    // for good.
    EXPECT_TRUE(forwarder.Forward(zero, &target));
    EXPECT_EQ(target.calls, 2);

    wxCommandEvent button(wxEVT_BUTTON, 5209);
    // Unless forced, a button event is refused before it reaches the target, and so is any event
    // without a target. The unchanged count of calls shows it.
    EXPECT_FALSE(forwarder.Forward(button, &target));
    EXPECT_FALSE(forwarder.Forward(menu, nullptr));
    EXPECT_EQ(target.calls, 2);
    // Forced, any type goes; nothing handles a button here.
    EXPECT_FALSE(forwarder.Forward(button, &target, true));
}

TEST_F(Editor, ComesFromALayout)
{
    wxXmlResource resources;
    resources.InitAllHandlers();
    // InitAllHandlers knows only the toolkit's own classes. The editor's handlers must be added
    // before the panel is loaded, or the layout could not create an editor.
    AddXmlResourceHandlers(resources);
    ASSERT_TRUE(resources.Load(lumetta::test::path("EDITOR_TEST_DATA") + "/editor.xrc"));
    wxPanel* loaded = resources.LoadPanel(panel, "EditorPanel");
    ASSERT_TRUE(loaded);
    auto* fromLayout = dynamic_cast<CEditor*>(loaded->FindWindow(XRCID("editor")));
    ASSERT_TRUE(fromLayout);
    EXPECT_EQ(fromLayout->GetTag(), CEditor::kTagAlive);
    EXPECT_TRUE(fromLayout->IsFeatureEnabled(0x1000000));
    // Position and size come from the layout file, so these numbers must be changed together with
    // editor.xrc.
    EXPECT_EQ(fromLayout->GetPosition(), wxPoint(5, 6));
    EXPECT_EQ(fromLayout->GetSize(), wxSize(160, 90));
    // Takes the editor inside it along, so fromLayout must not be used after this.
    loaded->Destroy();
}
