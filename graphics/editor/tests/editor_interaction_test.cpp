/*
 * Drives a real editor window with simulated mouse and key input and checks the resulting
 * selection, document, undo history, menus and painted pixels. Input is asynchronous: a helper of
 * the fixture sends an event, then pumps the event loop until a counter in the CDrivenEditor
 * subclass shows that the editor has handled it. Positions are given in document units and turned
 * into window pixels through windowPoint just before use. Menus, drags and timer ticks that need
 * no real input are started by calling the editor directly. The windows must be on the screen
 * before the pointer is used, and a simulated button or key that goes down has to come up again,
 * because its state belongs to the display and not to one test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sstream.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/xml/xml.h>

#include "graphics/document/base64_resources.h"
#include "graphics/document/clipboard.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/graphic_text_circle.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/drag_move_controller.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/element_operations.h"
#include "graphics/editor/tests/document_xml.h"
#include "graphics/editor/tests/seat_grab.h"
#include "tests/support/window_checks.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// Sink for the editor's two notification hubs. It derives from wxEvtHandler so that member
// functions can be connected, and it keeps plain totals which a test compares before and after an
// action.
struct CInteractionSelectionCounter : wxEvtHandler
{
    void OnHub(CNotifyEvent&) { ++count; }
    // Keeps the id and the value of the notification, since the event object itself does not
    // outlive the call.
    void OnMouseHub(CNotifyEvent& event) { mouse.emplace_back(event.GetId(), event.GetValue()); }
    int count = 0;
    std::vector<std::pair<int, wxIntPtr>> mouse;
};

// Counts the mouse events that reached it, records the commands it ran and reads context menus
// instead of showing them.
class CDrivenEditor : public CEditor
{
public:
    using CEditor::CEditor;
    using CEditor::Paint;

    // The base handler runs first and the counter rises last, so a test that sees the new count
    // knows that the editor has finished with the event and that lastMotion is already up to date.
    // The press and release overrides keep the same order.
    void OnMouseMotion(wxMouseEvent& event) override
    {
        CEditor::OnMouseMotion(event);
        lastMotion = event.GetPosition();
        ++motions;
    }
    void OnMouseDown(wxMouseEvent& event) override
    {
        CEditor::OnMouseDown(event);
        ++presses;
    }
    void OnMouseUp(wxMouseEvent& event) override
    {
        CEditor::OnMouseUp(event);
        ++releases;
    }
    // The id is noted before the base class decides, so a command appears in the list even when
    // the editor does not carry it out.
    bool RunCommand(int id) override
    {
        commands.push_back(id);
        return CEditor::RunCommand(id);
    }
    // Does not call the base class, as a popup menu would wait for a user and block the test. Ids
    // and labels are copied out here because the items belong to the menu, which may be gone when
    // the test looks at them.
    void ShowContextMenu(wxMenu& menu, int, int) override
    {
        ++menusShown;
        shownItems.clear();
        for (const wxMenuItem* item : menu.GetMenuItems())
            shownItems.emplace_back(item->GetId(), item->GetItemLabel().ToStdString());
    }
    // The hubs are reached from inside the subclass. The counter is held by plain pointer and
    // therefore has to outlive the editor; as a member of the fixture it does, because TearDown
    // destroys the frame first.
    void ConnectSelection(CInteractionSelectionCounter* counter)
    {
        m_selectionHub->Connect(&CInteractionSelectionCounter::OnHub, counter);
        m_mouseHub->Connect(&CInteractionSelectionCounter::OnMouseHub, counter);
    }

    wxPoint lastMotion;
    int motions = 0, presses = 0, releases = 0, menusShown = 0;
    std::vector<std::pair<int, std::string>> shownItems;
    std::vector<int> commands;
};

// Outline and fill share one colour, so a pixel test can expect the same value at the edge and in
// the middle of the box.
peru::P<CGraphicElement> interactionBox(double x, double y, double w, double h, const wxColour& colour = *wxBLACK)
{
    peru::P<CGraphicElement> element =
        peru::adoptPtr<CGraphicElement>(new CGraphicRectangle(CDoubleRect(x, y, w, h), wxPen(colour), wxBrush(colour)));
    element->SetFlags(kFlagElement | kFlagPlaceholder);
    return element;
}

using InteractionMenuRow = std::tuple<int, std::string, bool>;

// Flattens a menu into rows that compare with ==. Separators become -1 and "-", which keeps the
// expected tables free of the toolkit's own separator id and of its empty label. Submenus are not
// entered; they show up as one row.
std::vector<InteractionMenuRow> interactionRows(const wxMenu& menu)
{
    std::vector<InteractionMenuRow> rows;
    for (const wxMenuItem* item : menu.GetMenuItems())
        rows.emplace_back(item->IsSeparator() ? -1 : item->GetId(),
                          item->IsSeparator() ? std::string("-") : item->GetItemLabel().ToStdString(),
                          item->IsEnabled());
    return rows;
}

// The short form of interactionRows, for tests that care about which items there are and in what
// order, but not about labels or state.
std::vector<int> interactionIds(const wxMenu& menu)
{
    std::vector<int> ids;
    for (const wxMenuItem* item : menu.GetMenuItems())
        ids.push_back(item->IsSeparator() ? -1 : item->GetId());
    return ids;
}

class EditorInteraction : public testing::Test
{
protected:
    // Builds the windows, then the document, then connects the counter, so that notifications sent
    // while the document is set are not counted. If showing the frame fails, the ASSERT leaves
    // SetUp, the test body is skipped and TearDown still runs; the frame exists by then, so
    // TearDown can use it.
    void SetUp() override
    {
        // Away from the corners where the windows of other test programs on the display appear.
        frame = new wxFrame(nullptr, wxID_ANY, "Editor", wxPoint(300, 200), wxSize(520, 420));
        panel = new wxPanel(frame);
        editor = new CDrivenEditor(panel, wxID_ANY, wxPoint(0, 0), wxSize(400, 300), wxBORDER_NONE);
        // Under a window manager the frame is on the screen, where the pointer reaches it, a moment after it shows.
        ASSERT_TRUE(testsupport::showOnScreen(*frame));
        testsupport::flushEvents();
        document = CGraphicDocument::Create();
        // The boxes are 30 units wide and high. Three stand in a row with centres (25, 25), (75,
        // 25) and (125, 25); the fourth lies below the third with its centre at (125, 105). The
        // gaps between them and the lower left area serve as empty space.
        document->SetContentBox(CDoubleRect(0, 0, 200, 150));
        elements = {interactionBox(10, 10, 30, 30), interactionBox(60, 10, 30, 30), interactionBox(110, 10, 30, 30),
                    interactionBox(110, 90, 30, 30)};
        for (const auto& element : elements)
            document->AddElement(element);
        // The last two boxes share group 4, so picking one is expected to bring in the other.
        elements[2]->SetGroups({4});
        elements[3]->SetGroups({4});
        editor->SetDocument(document);
        editor->ConnectSelection(&counter);
        testsupport::flushEvents();
        // One paint before the test body starts, so the tests begin with an editor that has
        // already drawn its document.
        render();
    }
    void TearDown() override
    {
        // A test that stops at an ASSERT between press and release leaves the button down for the
        // whole display, which would turn the next test's moves into drags. It is let go while the
        // window still exists.
        wxUIActionSimulator().MouseUp();
        // Destroy only queues a top-level window for deletion; flushing the events lets the
        // deletion happen before the next test creates its own frame. Panel and editor go with the
        // frame.
        frame->Destroy();
        testsupport::flushEvents();
    }

    wxPoint windowPoint(double x, double y) const
    {
        // Rounds to the nearest pixel, so the result may lie up to half a pixel away from the
        // exact place. Tests that compare positions after a drag allow for this.
        const CDoublePoint p = editor->DocumentToWindow(CDoublePoint(x, y));
        return wxPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    // Under a window manager a lone motion just after the editor grabbed the pointer is now and then lost (the toolkit
    // takes it for the pointer's entry into the grab) and only the next one arrives. A hand moves on: one pixel aside
    // and back.
    bool moveTo(const wxPoint& window)
    {
        // Both conditions are needed: the count shows that a new motion came, the position shows
        // that it was the one asked for and not an earlier one still in the queue. The first wait
        // is kept short because the second attempt covers a lost motion, and also a pointer that
        // already stood at the target and so caused no motion.
        const int before = editor->motions;
        const auto arrived = [&] { return editor->motions > before && editor->lastMotion == window; };
        wxUIActionSimulator().MouseMove(editor->ClientToScreen(window));
        if (testsupport::yieldAndPumpUntil(arrived, 100))
            return true;
        wxUIActionSimulator().MouseMove(editor->ClientToScreen(window + wxPoint(1, 0)));
        wxUIActionSimulator().MouseMove(editor->ClientToScreen(window));
        return testsupport::yieldAndPumpUntil(arrived);
    }
    // Moves there in steps so that every stretch reaches the editor as motion.
    bool glideTo(const wxPoint& from, const wxPoint& to, int steps = 5)
    {
        // Multiplies before dividing so that the last step lands exactly on the target. From 0 to
        // 39 in five steps gives 7, 15, 23, 31 and 39; dividing first would give steps of 7 and
        // end at 35.
        for (int i = 1; i <= steps; ++i)
            if (!moveTo(from + wxPoint((to.x - from.x) * i / steps, (to.y - from.y) * i / steps)))
                return false;
        return true;
    }
    // Acts wherever the pointer is, so moveTo has to come first. If the press lands outside the
    // editor, the count does not rise and the wait ends with false.
    bool press()
    {
        const int before = editor->presses;
        wxUIActionSimulator().MouseDown();
        return testsupport::yieldAndPumpUntil([&] { return editor->presses > before; });
    }
    bool release()
    {
        const int before = editor->releases;
        wxUIActionSimulator().MouseUp();
        return testsupport::yieldAndPumpUntil([&] { return editor->releases > before; });
    }
    // The && chain stops at the first step that fails, so no button goes down at a wrong place.
    bool clickAt(const wxPoint& window) { return moveTo(window) && press() && release(); }
    // Where the pointer and the last motion were, for a move that did not arrive.
    std::string pointerReport()
    {
        const wxPoint pointer = editor->ScreenToClient(wxGetMousePosition());
        const wxPoint place = editor->ClientToScreen(wxPoint());
        return "pointer " + std::to_string(pointer.x) + "," + std::to_string(pointer.y) + " last motion " +
               std::to_string(editor->lastMotion.x) + "," + std::to_string(editor->lastMotion.y) + " of " +
               std::to_string(editor->motions) + " editor at " + std::to_string(place.x) + "," +
               std::to_string(place.y) + (editor->HasCapture() ? " captured" : "") +
               (frame->IsActive() ? " active" : "");
    }
    // The drag starts at the first motion with the button held, one pixel on from the press.
    bool drag(const wxPoint& from, const wxPoint& to)
    {
        // The distance is measured from this first motion and not from the press, so a drag by
        // (40, 20) moves an element by 39 and 19 pixels.
        const wxPoint start = from + wxPoint(1, 1);
        return moveTo(from) && press() && moveTo(start) && glideTo(start, to) && release();
    }
    // Window pixels per document unit. Each of the two points is rounded by up to half a pixel;
    // spreading that over 100 units keeps the error of the result at or below 0.01.
    double scale() { return (windowPoint(100, 0).x - windowPoint(0, 0).x) / 100.0; }
    // Waits until the toolkit itself reports the modifier as down, because code that asks for the
    // key state would otherwise still see the old one. A key other than Shift is checked as
    // Control, so these two are the keys to pass.
    bool holdKey(int key)
    {
        wxUIActionSimulator().KeyDown(key);
        return testsupport::yieldAndPumpUntil([key] { return key == WXK_SHIFT ? IsShiftDown() : IsControlDown(); });
    }
    bool releaseKey(int key)
    {
        wxUIActionSimulator().KeyUp(key);
        return testsupport::yieldAndPumpUntil([key] { return key == WXK_SHIFT ? !IsShiftDown() : !IsControlDown(); });
    }
    std::vector<peru::P<CGraphicElement>> selection() const { return editor->GetSelection(); }
    // Paints the editor into a bitmap of the size of its client area, so a window pixel has the
    // same coordinates in the image. This does not depend on what covers the window on the screen.
    wxImage render()
    {
        const wxSize size = editor->GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The inner block ends the life of the memory DC before the bitmap is converted; a
            // bitmap should not be read while it is still selected into a DC.
            wxMemoryDC dc(bitmap);
            editor->Paint(dc);
        }
        return bitmap.ConvertToImage();
    }

    // The three window pointers own nothing: the frame deletes its children. Document and elements
    // are held by counting pointers, so a test may remove an element from the document and still
    // look at it.
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    CDrivenEditor* editor = nullptr;
    CInteractionSelectionCounter counter;
    peru::P<CGraphicDocument> document;
    std::vector<peru::P<CGraphicElement>> elements;
};

} // namespace

TEST_F(EditorInteraction, PressesSelectWithTheModifiersAndEmptySpace)
{
    // The centre of the first box.
    ASSERT_TRUE(clickAt(windowPoint(25, 25)));
    EXPECT_EQ(selection(), std::vector{elements[0]});
    EXPECT_EQ(counter.count, 1);

    ASSERT_TRUE(holdKey(WXK_SHIFT));
    ASSERT_TRUE(clickAt(windowPoint(75, 25)));
    ASSERT_TRUE(releaseKey(WXK_SHIFT));
    EXPECT_EQ(selection(), std::vector{elements[0]}) << "Shift leaves the selection alone";

    // Ctrl adds to the selection where a plain click replaces it. The click hits the third box,
    // and the fourth joins through group 4 although it was not touched.
    ASSERT_TRUE(holdKey(WXK_CONTROL));
    ASSERT_TRUE(clickAt(windowPoint(125, 25)));
    ASSERT_TRUE(releaseKey(WXK_CONTROL));
    EXPECT_EQ(selection(), (std::vector{elements[0], elements[2], elements[3]})) << "joined with its group partner";

    // The selected boxes span (10, 10) to (140, 120). The point (75, 60) hits no box but lies
    // within that span, so the selection stays and no notification is sent. (180, 140) is outside
    // it and clears the selection with exactly one notification.
    const int fired = counter.count;
    ASSERT_TRUE(clickAt(windowPoint(75, 60)));
    EXPECT_EQ(selection().size(), 3u) << "empty space inside the selection bounds keeps it";
    EXPECT_EQ(counter.count, fired);
    ASSERT_TRUE(clickAt(windowPoint(180, 140)));
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(counter.count, fired + 1);
    EXPECT_TRUE(editor->GetHandleControls()->GetCount() == 0) << "no handles for an empty selection";
}

TEST_F(EditorInteraction, AReadOnlyEditorNeitherSelectsNorDrags)
{
    editor->SetReadOnly(true);
    // Starts on an element, which would move it in an editable document. The second drag below
    // starts on empty space and spans the area of the four boxes, so a rubber band would have
    // caught them.
    ASSERT_TRUE(drag(windowPoint(25, 25), windowPoint(60, 60)));
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(elements[0]->GetCenter().x, 25.0);
    ASSERT_TRUE(drag(windowPoint(5, 140), windowPoint(190, 5)));
    EXPECT_TRUE(selection().empty()) << "no rubber band either";
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 0);
}

TEST_F(EditorInteraction, ALeftDragMovesAsOneUndoableStepThatTheKeysStepThrough)
{
    // The whole document as text, compared after the undo. This catches leftovers that a
    // comparison of the position alone would miss.
    const wxString start = editortest::documentXml(*document);
    editor->SetSelection({elements[0]}, true);
    const double scale = this->scale();
    const wxPoint from = windowPoint(25, 25);
    ASSERT_TRUE(drag(from, from + wxPoint(40, 20)));
    ASSERT_FALSE(editor->GetDragController());
    ASSERT_TRUE(editor->GetOperationHistory()->CanUndo());
    EXPECT_EQ(editor->GetUndoOperation()->GetName(), "Move");
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 1);
    const CDoublePoint moved = elements[0]->GetCenter();
    // 39 and 19 are the dragged pixels less the one that starts the drag. The tolerance is one
    // pixel in document units, which covers the rounding in windowPoint.
    EXPECT_NEAR(moved.x, 25 + 39 / scale, 1.0 / scale + 1e-6);
    EXPECT_NEAR(moved.y, 25 + 19 / scale, 1.0 / scale + 1e-6);

    // Key strokes go to the window with the focus, so the editor takes it before the first one is
    // sent.
    editor->SetFocus();
    CSeatGrab grab(frame, CSeatGrab::Keyboard);
    wxUIActionSimulator().Char('z', wxMOD_CONTROL);
    // The key arrives through the event loop, so the test waits for its effect on the history
    // instead of checking at once.
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return !editor->GetOperationHistory()->CanUndo(); }));
    EXPECT_EQ(editortest::documentXml(*document), start);
    wxUIActionSimulator().Char('y', wxMOD_CONTROL);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return editor->GetOperationHistory()->CanUndo(); }));
    EXPECT_NEAR(elements[0]->GetCenter().x, moved.x, 1e-9);
    EXPECT_NEAR(elements[0]->GetCenter().y, moved.y, 1e-9);
}

TEST_F(EditorInteraction, DroppingNearAGuideLineSnapsOntoIt)
{
    // The guide line stands at x = 100. Pointer motion comes in whole pixels and would hardly
    // bring the edge within 1e-6 of that value, so the tight check below shows that the snap set
    // the position.
    peru::P<CGuideLine> line = CGuideLine::CreateGuideLine(1);
    line->SetPosition(100, 0);
    editor->AddGuideLine(line);
    editor->SetSelection({elements[0]}, true);
    const double scale = this->scale();
    // The right edge (40) lands one document unit short of the line.
    const wxPoint from = windowPoint(25, 25);
    ASSERT_TRUE(drag(from, from + wxPoint(static_cast<int>(std::lround(59 * scale)), 0)));
    EXPECT_NEAR(elements[0]->GetBoundingRect().x + elements[0]->GetBoundingRect().width, 100.0, 1e-6);
}

TEST_F(EditorInteraction, ADragOnEmptySpaceRubberBandsWithoutAnEntry)
{
    // The band from (5, 5) to (95, 45) encloses the first two boxes, which end at x = 40 and x =
    // 90, and stays clear of the third, which begins at 110. Choosing elements is not an edit, so
    // the history stays empty.
    ASSERT_TRUE(drag(windowPoint(5, 5), windowPoint(95, 45)));
    EXPECT_EQ(selection().size(), 2u);
    EXPECT_FALSE(editor->GetOperationHistory()->CanUndo());
}

TEST_F(EditorInteraction, ACornerHandleResizesProportionally)
{
    editor->SetSelection({elements[1]}, true);
    ASSERT_TRUE(editor->GetHandle(2));
    // The second box ends at (90, 40). The pull is uneven on purpose, 30 pixels across and 10
    // down: a free resize would give unequal sides, a proportional one keeps the box square.
    const wxPoint corner = windowPoint(90, 40);
    ASSERT_TRUE(drag(corner, corner + wxPoint(30, 10)));
    const CDoubleSize size = elements[1]->GetSize();
    EXPECT_GT(size.width, 31.0);
    EXPECT_NEAR(size.width, size.height, 0.01);
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 1);
}

TEST_F(EditorInteraction, TheRotationHandleWithCtrlLandsOnMultiplesOf45)
{
    editor->SetSelection({elements[1]}, true);
    const peru::P<CGraphicHandleRotate> handle = editor->GetRotateHandle();
    ASSERT_TRUE(handle);
    const CDoublePoint topLeft = handle->GetTopLeft();
    const wxPoint grip = windowPoint(topLeft.x, topLeft.y);
    ASSERT_TRUE(moveTo(grip));
    ASSERT_TRUE(press());
    // The rotation drag exists right after the press, before the pointer has moved. Ctrl goes down
    // after this point, so the press itself is a plain one and does not change the selection.
    ASSERT_TRUE(editor->GetDragController());
    ASSERT_TRUE(holdKey(WXK_CONTROL));
    // The centre of the box is (75, 25) and the grip lies to the right of it. The target is 1 unit
    // right and 20 below the centre, a turn of about 87 degrees, which Ctrl has to bring to 90.
    ASSERT_TRUE(glideTo(grip, windowPoint(76, 45)));
    ASSERT_TRUE(release());
    ASSERT_TRUE(releaseKey(WXK_CONTROL));
    const double angle = elements[1]->GetRotation();
    // std::remainder gives the signed distance to the nearest multiple, so 89 would yield -1 and
    // not 44. The second check rules out 0 and full turns, which would pass the first one without
    // any rotation.
    EXPECT_NEAR(std::remainder(angle, 45.0), 0.0, 1e-6) << angle;
    EXPECT_GT(std::abs(std::remainder(angle, 360.0)), 1.0) << "it turned";
}

TEST_F(EditorInteraction, LosingTheCaptureMidDragRestoresTheStartAndRecordsNothing)
{
    editor->SetSelection({elements[0]}, true);
    const CDoublePoint centre = elements[0]->GetCenter();
    const wxPoint from = windowPoint(25, 25);
    // No release here: the capture has to be lost while the drag is running. The checks that
    // follow make sure that a drag exists and has already moved the element, otherwise the restore
    // would prove nothing.
    ASSERT_TRUE(moveTo(from) && press() && glideTo(from, from + wxPoint(30, 30)));
    ASSERT_TRUE(editor->GetDragController());
    ASSERT_NE(elements[0]->GetCenter().x, centre.x);
    // The loss is handed to the editor directly. ProcessEvent returns after the handlers have run,
    // so the state can be checked without pumping events.
    wxMouseCaptureLostEvent lost(editor->GetId());
    lost.SetEventObject(editor);
    editor->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(editor->GetDragController());
    EXPECT_FALSE(editor->HasCapture());
    // Compared exactly and not with a tolerance: the old position must come back as it was, not be
    // reached again by moving the element the same way back.
    EXPECT_EQ(elements[0]->GetCenter().x, centre.x);
    EXPECT_EQ(elements[0]->GetCenter().y, centre.y);
    // The simulated button is still down. Its release reaches the editor after the drag has ended
    // and must not add a history entry.
    ASSERT_TRUE(release());
    EXPECT_FALSE(editor->GetOperationHistory()->CanUndo());
}

TEST_F(EditorInteraction, TheRulersRunGuideLineDrags)
{
    editor->ShowRulers(true);
    testsupport::flushEvents();
    const int s = editor->GetRulerSize();
    // Asks the editor anew at each call, because the controller is replaced or dropped as the
    // pointer moves. The cast yields null when no drag runs or when it is of another kind.
    auto guideDrag = [&]() { return dynamic_cast<CGuideLineDragController*>(editor->GetDragController().get()); };
    // Half the ruler size puts the pointer in the middle of the strip. No button is held: entering
    // the ruler is enough to start the drag.
    ASSERT_TRUE(moveTo(wxPoint(150, s / 2))) << pointerReport();
    ASSERT_TRUE(guideDrag());
    EXPECT_EQ(guideDrag()->GetOrientation(), 1);
    ASSERT_TRUE(moveTo(wxPoint(160, s / 2))) << pointerReport();
    // The click drops the guide line at the current place and ends this drag.
    ASSERT_TRUE(press() && release());
    EXPECT_EQ(editor->GetGuideLineCount(), 1);
    const int entries = editor->GetOperationHistory()->GetCount();

    // From the left ruler the pointer moves into the drawing area without a click. That gives the
    // drag up, so the number of guide lines and the number of history entries stay as they were.
    ASSERT_TRUE(moveTo(wxPoint(s / 2, 150)));
    ASSERT_TRUE(guideDrag());
    EXPECT_EQ(guideDrag()->GetOrientation(), 0) << "the left ruler switches it";
    ASSERT_TRUE(moveTo(wxPoint(200, 150)));
    EXPECT_FALSE(editor->GetDragController());
    EXPECT_EQ(editor->GetGuideLineCount(), 1);
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), entries);
}

namespace {

// Stands in for the real input state, so the drag timer sees a pointer that the test places in
// screen coordinates, with no key held.
class CInteractionPointer : public IInputState
{
public:
    bool IsKeyDown(wxKeyCode) override { return false; }
    wxPoint GetPointerPosition() override { return pointer; }
    wxPoint pointer;
};

} // namespace

TEST_F(EditorInteraction, AutoScrollSpeedsUpInTheZoneAndStopsOutsideOrAtTheEnd)
{
    editor->SetScrollBarMode(3);
    editor->SetZoom(3.0);
    editor->SetSelection({elements[0]}, true);
    testsupport::flushEvents();
    wxScrollBar* bar = editor->GetScrollBar(false);
    ASSERT_TRUE(bar->IsShown() && bar->IsEnabled());
    // A quarter of the way along leaves room to scroll towards the end for several ticks.
    bar->SetThumbPosition(bar->GetRange() / 4);
    CInteractionPointer pointer;
    // The editor code keeps using this local object until it is reset at the end of the test. From
    // here on the checks are EXPECT and not ASSERT, so that the reset is reached even after a
    // failure.
    SetInputState(&pointer);
    editor->BeginDrag(
        CDragMoveController::Create(nullptr, editor->CreateDragInfos(), 30, 30, editor->GetViewTransform()), 30, 30);
    // The zone moves up out of the way of the hint bar, which shows the drag's hint.
    const CDoubleRect zone = editor->GetScrollZone(2);
    pointer.pointer = editor->ClientToScreen(
        wxPoint(static_cast<int>(zone.x + zone.width / 2), static_cast<int>(zone.y + zone.height / 2)));
    // The timer is not started; it merely serves to build the event. The test calls the tick
    // handler itself and so decides how many ticks there are.
    wxTimer timer;
    wxTimerEvent tick(timer);
    int position = bar->GetThumbPosition();
    for (int i = 1; i <= 12; ++i) {
        editor->OnDragTimer(tick);
        // The speed grows by 0.5 with each tick up to 5: 0.5 after the first, 5.0 after the tenth,
        // and still 5.0 after the eleventh and twelfth.
        EXPECT_DOUBLE_EQ(editor->GetScrollSpeed(2), std::min(0.5 * i, 5.0));
        if (!editor->CanAutoScroll(2))
            break;
        // Thumb positions are whole numbers, so this allows the thumb to stand still but not to go
        // back. A slow tick may move it by less than one unit.
        EXPECT_GT(bar->GetThumbPosition(), position - 1);
        position = bar->GetThumbPosition();
    }
    EXPECT_GT(bar->GetThumbPosition(), editor->GetScrollBar(false)->GetRange() / 4);
    // The middle of the 400 by 300 editor, outside the scroll zone. A single tick there sets the
    // speed back to 0 instead of slowing down step by step.
    pointer.pointer = editor->ClientToScreen(wxPoint(200, 150));
    editor->OnDragTimer(tick);
    EXPECT_EQ(editor->GetScrollSpeed(2), 0.0);

    pointer.pointer = editor->ClientToScreen(
        wxPoint(static_cast<int>(zone.x + zone.width / 2), static_cast<int>(zone.y + zone.height / 2)));
    // The thumb can go no further than the range less its own size. Five units short of that
    // already count as the end, so the pointer in the zone neither builds up speed nor moves the
    // bar.
    bar->SetThumbPosition(bar->GetRange() - bar->GetThumbSize() - 5);
    const int end = bar->GetThumbPosition();
    EXPECT_FALSE(editor->CanAutoScroll(2));
    editor->OnDragTimer(tick);
    EXPECT_EQ(editor->GetScrollSpeed(2), 0.0);
    EXPECT_EQ(bar->GetThumbPosition(), end);
    editor->EndDrag(true);
    SetInputState(nullptr);
}

TEST_F(EditorInteraction, HandlesFollowTheFrameAngle)
{
    // Rotations of the two boxes, and how many of the nine handles should then be visible.
    struct Case
    {
        double first, second;
        int visible;
    };
    // Both boxes at 30 degrees leave five handles. A shared multiple of 90, or two different
    // angles, gives the full nine.
    for (const Case& c : {Case{30, 30, 5}, Case{90, 90, 9}, Case{180, 180, 9}, Case{10, 20, 9}}) {
        elements[0]->SetRotation(c.first);
        elements[1]->SetRotation(c.second);
        // Emptied first so that the next call is a real change and the handles are made for the
        // new angles.
        editor->SetSelection({}, true);
        editor->SetSelection({elements[0], elements[1]}, true);
        int shown = 0;
        for (int i = 0; i < 9; ++i)
            shown += editor->GetHandle(i) && editor->GetHandle(i)->IsVisible();
        EXPECT_EQ(shown, c.visible) << c.first << "/" << c.second;
        // The first five handles stay visible in each of the cases, so the ones that come and go
        // are 5 to 8.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(editor->GetHandle(i)->IsVisible());
    }
    elements[0]->SetRotation(0);
    editor->SetSelection({elements[0]}, true);
    const CDoublePoint topLeft = editor->GetRotateHandle()->GetTopLeft();
    // Box centre (25, 25), side 30: the handle sits 0.3 times the diagonal of about 42.43 to the
    // right, which is about 12.73, and at the height of the centre.
    EXPECT_NEAR(topLeft.x - 25, 0.3 * std::sqrt(2.0) * 30, 1e-9);
    EXPECT_NEAR(topLeft.y - 25, 0.0, 1e-9);
    // Flags are added while the element is already selected, so another element is selected in
    // between to have the handles built again. Bit 0x200 also turns off the rotate commands in
    // EnableRulesFollowTheSelectionAndTheDocument.
    elements[0]->AddFlags(0x800 | 0x200);
    editor->SetSelection({elements[1]}, true);
    editor->SetSelection({elements[0]}, true);
    EXPECT_FALSE(editor->GetHandle(5));
    EXPECT_FALSE(editor->GetRotateHandle());
}

TEST_F(EditorInteraction, TheDragImageIsBlendedAtAlpha200OverTheCachedBackground)
{
    const wxColour red(255, 0, 0);
    peru::P<CGraphicElement> dragged = interactionBox(60, 60, 40, 40, red);
    document->AddElement(dragged);
    editor->SetSelection({dragged}, true);
    testsupport::flushEvents();
    // Off the handles in the middle and on the edges.
    const wxPoint inside = windowPoint(70, 70);
    // With the element invisible, the picture shows what lies beneath it at the test point. That
    // colour is the lower layer of the expected blend.
    dragged->SetVisible(false);
    const wxImage without = render();
    dragged->SetVisible(true);
    const wxColour under(without.GetRed(inside.x, inside.y), without.GetGreen(inside.x, inside.y),
                         without.GetBlue(inside.x, inside.y));

    // The drag starts at the test point and the pointer does not move, so the drag image covers
    // the same pixel as the element did.
    editor->BeginDrag(
        CDragMoveController::Create(nullptr, editor->CreateDragInfos(), inside.x, inside.y, editor->GetViewTransform()),
        inside.x, inside.y);
    const wxImage during = render();
    editor->EndDrag(true);
    // Alpha 200 of 255 for the image and the remaining 55 for what is under it. Pure red over
    // white would give red 255, green 55 and blue 55. The tolerance of 2 takes up rounding in the
    // drawing.
    auto blend = [](int top, int bottom) { return (top * 200 + bottom * 55) / 255; };
    EXPECT_NEAR(during.GetRed(inside.x, inside.y), blend(255, under.Red()), 2);
    EXPECT_NEAR(during.GetGreen(inside.x, inside.y), blend(0, under.Green()), 2);
    EXPECT_NEAR(during.GetBlue(inside.x, inside.y), blend(0, under.Blue()), 2);
}

TEST_F(EditorInteraction, PlaceholderLabelsAreRotatedOrLeftOutBySize)
{
    peru::P<CGraphicDocument> layer = CGraphicDocument::Create();
    editor->SetBackgroundLayer(layer);
    const double scale = this->scale();
    // Returns the width and height of the area that holds pixels of exactly 128, 128, 128 within
    // the given document rectangle. The boxes are white, so such pixels come from the label.
    // Half-blended edge pixels do not match, which makes the result slightly smaller than the
    // text. Without a match, right stays at -1 and the size is 0 by 0.
    auto greyBox = [&](const CDoubleRect& rect) {
        const wxImage image = render();
        const CDoubleRect window = CMatrix::TransformRect(editor->GetViewTransform(), rect);
        int left = 10000, right = -1, top = 10000, bottom = -1;
        for (int y = static_cast<int>(window.y); y < window.y + window.height; ++y)
            for (int x = static_cast<int>(window.x); x < window.x + window.width; ++x)
                if (x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight() && image.GetRed(x, y) == 128 &&
                    image.GetGreen(x, y) == 128 && image.GetBlue(x, y) == 128) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        return right < 0 ? wxSize(0, 0) : wxSize(right - left + 1, bottom - top + 1);
    };
    const wxString name = "Placeholder name";
    // Dividing by the scale fixes the width at about 40 pixels whatever the zoom is, too narrow
    // for the name to run across, while the height leaves room for it to run upright.
    peru::P<CGraphicElement> tall = interactionBox(150, 0, 40 / scale, 145, *wxWHITE);
    tall->SetName(name);
    layer->AddElement(tall);
    const wxSize rotated = greyBox(tall->GetBoundingRect());
    EXPECT_GT(rotated.y, rotated.x) << "drawn upright along the tall side";
    // The next box starts at the same corner, so this one and its label must go before the pixels
    // are searched again.
    layer->RemoveElement(tall.get());

    // About 8 pixels each way, too small for a label.
    peru::P<CGraphicElement> small = interactionBox(150, 0, 8 / scale, 8 / scale, *wxWHITE);
    small->SetName(name);
    layer->AddElement(small);
    EXPECT_EQ(greyBox(small->GetBoundingRect()), wxSize(0, 0));
}

// ---- the command surface ----

TEST_F(EditorInteraction, EnableRulesFollowTheSelectionAndTheDocument)
{
    // The indices refer to the fixture's elements, and the flags are added to the first selected
    // one only.
    struct Case
    {
        std::vector<int> selected;
        std::uint32_t flags;
        bool readOnly;
        int id;
        bool enabled;
    };
    // Moving to front or back needs something left to pass, so it is off when the four elements
    // are selected together. Bit 0x200 blocks rotation but leaves flipping alone; bit 0x400 blocks
    // the flip.
    const Case cases[] = {
        {{}, 0, false, kCmdSelectAll, true},
        {{}, 0, true, kCmdSelectAll, false},
        {{0}, 0, false, kCmdEdit, true},
        {{0, 1}, 0, false, kCmdEdit, false},
        {{}, 0, false, kCmdDelete, false},
        {{0}, 0, false, kCmdDelete, true},
        {{0}, 0, false, kCmdToFront, true},
        {{0, 1, 2, 3}, 0, false, kCmdToFront, false},
        {{0, 1, 2, 3}, 0, false, kCmdToBack, false},
        {{0}, 0x200, false, kCmdRotateLeft, false},
        {{0}, 0x200, false, kCmdRotateRight, false},
        {{0}, 0x400, false, kCmdFlipVertical, false},
        {{0}, 0x200, false, kCmdFlipVertical, true},
        {{0}, 0, false, kCmdClearBackground, false},
        {{}, 0, false, kCmdAddText, true},
        {{}, 0, true, kCmdAddText, false},
        {{}, 0, false, kCmdUndo, false},
        {{}, 0, false, kCmdPlay, false},
        {{0}, 0, false, kCmdZoomSelection, true},
        {{}, 0, false, kCmdContentTextFirst, true},
    };
    for (const Case& c : cases) {
        std::vector<peru::P<CGraphicElement>> chosen;
        for (int index : c.selected)
            chosen.push_back(elements[index]);
        // Puts the flags of the four elements back to the starting set, so a bit added for one
        // case does not leak into the next.
        for (const auto& element : elements)
            element->SetFlags(kFlagElement | kFlagPlaceholder);
        if (!chosen.empty())
            chosen.front()->AddFlags(c.flags);
        // The read-only state of the previous case is still on at this point. Selecting from code
        // works regardless, unlike a click: the third case follows a read-only one and expects its
        // element to be selected.
        editor->SetSelection(chosen, true);
        editor->SetReadOnly(c.readOnly);
        EXPECT_EQ(editor->IsCommandEnabled(c.id), c.enabled) << c.id << " with " << c.selected.size();
    }
    editor->SetReadOnly(false);
    // The tagged element is not in the selection. The command depends on whether the document has
    // a background, whereas the case above had an element selected and no background.
    elements[2]->AddTag("background");
    EXPECT_TRUE(editor->IsCommandEnabled(kCmdClearBackground));
    // As the clipboard's owner told it: a copy of ours is offered at once, and once the owner is asked, still.
    CClipboard* clipboard = CClipboard::Get();
    editor->SetSelection({elements[0]}, true);
    editor->RunCommand(kCmdCopy);
    EXPECT_TRUE(editor->IsCommandEnabled(kCmdPaste));
    testsupport::flushEvents();
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return editor->IsCommandEnabled(kCmdPaste); }));
    EXPECT_TRUE(clipboard->OffersPaste());
}

TEST_F(EditorInteraction, TheUndoItemNamesTheOperationItWouldUndo)
{
    wxMenu menu;
    editor->AppendEditMenuItems(&menu);
    // UpdateUI asks the editor for label and state of the items. The menu does not follow the
    // history by itself, so the call is repeated after each change.
    menu.UpdateUI(editor);
    EXPECT_EQ(menu.FindItem(kCmdUndo)->GetItemLabel(), "Undo\tCtrl+Z");
    EXPECT_FALSE(menu.FindItem(kCmdUndo)->IsEnabled());

    editor->SetSelection({elements[0], elements[1]}, true);
    peru::P<COperationGroupElements> group;
    createOperation(group, peru::P<CGraphicContainer>(document), "Group Elements");
    // The members are handed over before the operation runs; afterwards it is the entry that the
    // undo item names.
    group->AddElement(elements[0]);
    group->AddElement(elements[1]);
    ASSERT_TRUE(editor->ExecuteOperation(group));
    menu.UpdateUI(editor);
    EXPECT_EQ(menu.FindItem(kCmdUndo)->GetItemLabel(), "Undo: Group Elements\tCtrl+Z");
    EXPECT_TRUE(menu.FindItem(kCmdUndo)->IsEnabled());
    EXPECT_EQ(menu.FindItem(kCmdRedo)->GetItemLabel(), "Redo\tCtrl+Y");
    // The name moves from the undo item to the redo item, as the same operation is now the next
    // one to be redone.
    editor->Undo();
    menu.UpdateUI(editor);
    EXPECT_EQ(menu.FindItem(kCmdRedo)->GetItemLabel(), "Redo: Group Elements\tCtrl+Y");
}

TEST_F(EditorInteraction, MenusFollowTheFeatureBits)
{
    {
        wxMenu menu;
        // Each of the first three blocks turns its bits back on at the end, so that the next one
        // starts with them enabled. Bit 0x1 empties the insert menu as a whole; bit 0x200000 in
        // the next block takes out the shape item alone.
        editor->DisableFeatures(0x1);
        editor->AppendInsertMenuItems(&menu);
        EXPECT_EQ(menu.GetMenuItemCount(), 0u);
        editor->EnableFeatures(0x1);
    }
    {
        wxMenu menu;
        editor->DisableFeatures(0x200000);
        editor->AppendInsertMenuItems(&menu);
        EXPECT_EQ(interactionIds(menu), (std::vector<int>{kCmdAddText, kCmdAddTextCircle, kCmdAddImage, kCmdAddTable}));
        editor->EnableFeatures(0x200000);
    }
    {
        wxMenu menu;
        // With cut, copy, paste and duplicate gone, single separators must remain between the
        // groups, with none doubled or left at either end.
        editor->DisableFeatures(0x800 | 0x1000 | 0x2000 | 0x40000);
        editor->AppendEditMenuItems(&menu);
        EXPECT_EQ(interactionIds(menu), (std::vector<int>{kCmdUndo, kCmdRedo, -1, kCmdDelete, -1, kCmdSelectAll}));
        editor->EnableFeatures(0x800 | 0x1000 | 0x2000 | 0x40000);
    }
    {
        wxMenu menu;
        editor->AppendElementMenuItems(&menu);
        EXPECT_EQ(
            interactionIds(menu),
            (std::vector<int>{kCmdEdit, -1, kCmdClear, -1, kCmdToFront, kCmdToBack, -1, kCmdRotateLeft, kCmdRotateRight,
                              kCmdFlipVertical, kCmdFlipHorizontal, -1, kCmdLoadBackground, kCmdClearBackground}));
        EXPECT_EQ(menu.FindItem(kCmdToFront)->GetItemLabel(), "Send to front\tCtrl+F");
    }
    {
        // Placed at y = 320, below the 300 pixel high editor, so it does not cover it. As a child
        // of the panel it is deleted with the window.
        auto* toolBar = new wxToolBar(panel, wxID_ANY, wxPoint(0, 320), wxSize(500, 40));
        editor->EnableFeatures(0x8000000);
        editor->AppendZoomTools(toolBar);
        std::vector<int> ids;
        for (std::size_t i = 0; i < toolBar->GetToolsCount(); ++i) {
            const wxToolBarToolBase* tool = toolBar->GetToolByPos(static_cast<int>(i));
            ids.push_back(tool->IsSeparator() ? -1 : tool->GetId());
        }
        EXPECT_EQ(ids, (std::vector<int>{
                           kCmdUndo,         kCmdRedo,           -1,           kCmdCut,           kCmdCopy,
                           kCmdPaste,        kCmdDuplicate,      -1,           kCmdDelete,        -1,
                           kViewZoomAll,     kViewZoomIn,        kViewZoomOut, kCmdZoomSelection, -1,
                           kCmdToFront,      kCmdToBack,         -1,           kCmdRotateLeft,    kCmdRotateRight,
                           kCmdFlipVertical, kCmdFlipHorizontal, -1,           kCmdAcquireImage}));
        EXPECT_EQ(toolBar->FindById(kCmdUndo)->GetShortHelp(), "Undo");
    }
    // Label and shortcut are joined by a tab, which wxWidgets uses to find the accelerator in a
    // menu label. An empty shortcut adds no tab.
    EXPECT_EQ(editor->GetCommandText(kCmdZoomSelection, "F5"), "Zoom selection\tF5");
    EXPECT_EQ(editor->GetCommandText(kCmdAddTable, ""), "Table");
}

TEST_F(EditorInteraction, MenuEventsWithTheToolkitsReservedIdsReachTheEditor)
{
    // wxWidgets keeps the ids from 4999 to 5999 for itself. The events are sent by hand to show
    // that commands in that range still arrive at RunCommand, in order and once each.
    for (int id = 5200; id <= 5206; ++id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(editor);
        editor->GetEventHandler()->ProcessEvent(event);
    }
    EXPECT_EQ(editor->commands, (std::vector<int>{5200, 5201, 5202, 5203, 5204, 5205, 5206}));
}

TEST_F(EditorInteraction, TheContextMenuOfAnEmptyPlace)
{
    // The menu shows what the clipboard's owner told when it was asked.
    CClipboard* clipboard = CClipboard::Get();
    testsupport::flushEvents();
    // What the desktop's clipboard holds is not under the test's control, so the expected state of
    // the paste item is read here instead of being fixed.
    const bool paste = clipboard->OffersPaste();
    wxMenu menu;
    editor->BuildContextMenu(&menu, 390, 290, true);
    menu.UpdateUI(editor);
    // The submenu's id is taken from the menu itself, so the row checks its place, label and state
    // but not the number.
    const std::vector<InteractionMenuRow> expected = {
        {menu.FindItemByPosition(0)->GetId(), "&Insert", true},
        {-1, "-", true},
        {kCmdLoadBackground, "&Load Background", true},
        {-1, "-", true},
        {kCmdCut, "Cut\tCtrl+X", false},
        {kCmdCopy, "Copy\tCtrl+C", false},
        {kCmdPaste, "Paste\tCtrl+V", paste},
        {kCmdDuplicate, "Duplicate\tCtrl+D", false},
        {kCmdDelete, "&Delete\tDelete", false},
    };
    EXPECT_EQ(interactionRows(menu), expected);
    ASSERT_TRUE(menu.FindItemByPosition(0)->GetSubMenu());
    EXPECT_EQ(interactionIds(*menu.FindItemByPosition(0)->GetSubMenu()),
              (std::vector<int>{kCmdAddText, kCmdAddTextCircle, kCmdAddTable, kCmdAddImage, kCmdAddShape}));
    // Building the menu also stores the clicked place in document units as the insertion point.
    const CDoublePoint insertion = editor->GetInsertionPoint();
    const CDoublePoint expectedPoint = editor->WindowToDocument(CDoublePoint(390, 290));
    EXPECT_NEAR(insertion.x, expectedPoint.x, 1e-9);
    EXPECT_NEAR(insertion.y, expectedPoint.y, 1e-9);

    wxMenu readOnly;
    // A read-only editor offers no items, yet the insertion point still follows the click.
    editor->SetReadOnly(true);
    editor->BuildContextMenu(&readOnly, 10, 10, true);
    EXPECT_EQ(readOnly.GetMenuItemCount(), 0u);
    EXPECT_NEAR(editor->GetInsertionPoint().x, editor->WindowToDocument(CDoublePoint(10, 10)).x, 1e-9);
}

TEST_F(EditorInteraction, TheContextMenuOffersGroupingByTheSharedGroups)
{
    peru::P<CGraphicElement> first = CGraphicText::Create(), second = CGraphicText::Create();
    first->SetGroups({1});
    second->SetGroups({2});
    document->AddElement(first);
    document->AddElement(second);
    // Uses a new menu for each call, because building appends to the menu it is given.
    auto ids = [&] {
        wxMenu menu;
        editor->BuildContextMenu(&menu, 5, 5, false);
        return interactionIds(menu);
    };
    auto has = [](const std::vector<int>& list, int id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    // The two texts are in groups 1 and 2 and so share none: grouping is offered and ungrouping is
    // not.
    editor->SetSelection({first, second}, true);
    std::vector<int> offered = ids();
    EXPECT_TRUE(has(offered, kCmdConvertToCircularText));
    EXPECT_TRUE(has(offered, kCmdGroup));
    EXPECT_FALSE(has(offered, kCmdUngroup));

    // Both boxes are in group 3. The additional group 5 of the second does not matter; one shared
    // group is enough to offer ungrouping instead.
    elements[0]->SetGroups({3});
    elements[1]->SetGroups({3, 5});
    editor->SetSelection({elements[0], elements[1]}, true);
    offered = ids();
    EXPECT_TRUE(has(offered, kCmdUngroup));
    EXPECT_FALSE(has(offered, kCmdGroup));
    EXPECT_FALSE(has(offered, kCmdConvertToCircularText));

    // The element is the background already and feature bit 0x10000 is off, so loading another
    // background is still offered, while using this one is not.
    elements[0]->AddTag("background");
    editor->DisableFeatures(0x10000);
    editor->SetSelection({elements[0]}, true);
    offered = ids();
    EXPECT_TRUE(has(offered, kCmdLoadBackground));
    EXPECT_FALSE(has(offered, kCmdUseAsBackground));
}

TEST_F(EditorInteraction, TheArrangeSubmenuListsTheControlsUnderTheClickFirst)
{
    peru::P<CGraphicDocument> layer = CGraphicDocument::Create();
    const char* names[] = {"First", "Second", "Third"};
    for (int i = 0; i < 3; ++i) {
        // The controls are 40 units wide and start at x = 10, 70 and 130. The click at (90, 120)
        // is the centre of the one named Second.
        peru::P<CGraphicHotspot> control = CGraphicHotspot::Create(CDoubleRect(10 + 60 * i, 100, 40, 40));
        control->SetMenuText(names[i]);
        layer->AddElement(control);
    }
    editor->SetBackgroundLayer(layer);
    editor->SetSelection({elements[0]}, true);
    const wxPoint click = windowPoint(90, 120);
    {
        wxMenu menu;
        editor->BuildContextMenu(&menu, click.x, click.y, false);
        EXPECT_TRUE(editor->GetArrangePresets().empty()) << "no Shift, no presets";
    }
    // Shift counts at the moment the menu is built, so it is held just around that call. The 18
    // presets are six types for each of the three controls.
    ASSERT_TRUE(holdKey(WXK_SHIFT));
    wxMenu menu;
    editor->BuildContextMenu(&menu, click.x, click.y, false);
    ASSERT_TRUE(releaseKey(WXK_SHIFT));
    ASSERT_EQ(editor->GetArrangePresets().size(), 18u);
    wxMenu* arrange = nullptr;
    for (wxMenuItem* item : menu.GetMenuItems())
        if (item->GetSubMenu() && item->GetItemLabel() == "&Arrange")
            arrange = item->GetSubMenu();
    ASSERT_TRUE(arrange);
    ASSERT_EQ(arrange->GetMenuItemCount(), 6u);
    for (int type = 0; type < 6; ++type) {
        wxMenu* sub = arrange->FindItemByPosition(type)->GetSubMenu();
        // The ids run on without gaps: type 2 starts at 6 and gives 6 to Second, 7 to First and 8
        // to Third. The same number is the index into the list of presets, so the order of the
        // menu and of the list must agree.
        const int base = kCmdArrangePresetFirst + 3 * type;
        EXPECT_EQ(interactionRows(*sub),
                  (std::vector<InteractionMenuRow>{
                      {base, "Second", true}, {-1, "-", true}, {base + 1, "First", true}, {base + 2, "Third", true}}));
        EXPECT_EQ(editor->GetArrangePresets()[3 * type].type, type);
    }
    // The last preset belongs to Third, which starts at 10 + 60 * 2 = 130.
    EXPECT_EQ(editor->GetArrangePresets().back().rect.x, 130.0);
}

TEST_F(EditorInteraction, ArrangePresetsStopBeforeTheAcquireCommands)
{
    peru::P<CGraphicDocument> layer = CGraphicDocument::Create();
    // Twenty controls with six types would need 120 ids, but the range from kCmdArrangePresetFirst
    // to kCmdArrangePresetLast takes 101. The list must stop there; further entries would run into
    // ids of other commands.
    for (int i = 0; i < 20; ++i) {
        peru::P<CGraphicHotspot> control = CGraphicHotspot::Create(CDoubleRect(i, 100, 5, 5));
        control->SetMenuText(wxString::Format("Slot %d", i));
        layer->AddElement(control);
    }
    editor->SetBackgroundLayer(layer);
    editor->SetSelection({elements[0]}, true);
    ASSERT_TRUE(holdKey(WXK_SHIFT));
    wxMenu menu;
    editor->BuildContextMenu(&menu, 1, 1, false);
    ASSERT_TRUE(releaseKey(WXK_SHIFT));
    EXPECT_EQ(editor->GetArrangePresets().size(), 101u);
    EXPECT_FALSE(menu.FindItem(kCmdAcquireImage));
    EXPECT_FALSE(menu.FindItem(kCmdAcquireBackground));
    EXPECT_TRUE(menu.FindItem(kCmdArrangePresetLast));
}

TEST_F(EditorInteraction, ARightPressShowsTheMenuOnceAndSelectsTheElement)
{
    ASSERT_TRUE(moveTo(windowPoint(75, 25)));
    // The press helper uses the left button, so the right one is sent by hand with the same wait.
    const int before = editor->presses;
    wxUIActionSimulator().MouseDown(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return editor->presses > before; }));
    wxUIActionSimulator().MouseUp(wxMOUSE_BTN_RIGHT);
    // Lets the release be handled before counting, so a second menu opened by it would show up.
    testsupport::flushEvents();
    EXPECT_EQ(editor->menusShown, 1);
    EXPECT_EQ(selection(), std::vector{elements[1]});
}

TEST_F(EditorInteraction, ARightPressOnAControlOffersItsCommandWhichReachesTheMouseHub)
{
    peru::P<CGraphicControls> controls = CGraphicControls::Create();
    peru::P<CGraphicHotspot> spot = CGraphicHotspot::Create(CDoubleRect(150, 100, 40, 40));
    spot->SetMenuText("Spot action");
    controls->AddElement(spot);
    editor->AddEditorControlsLayer(2, controls);
    ASSERT_TRUE(moveTo(windowPoint(170, 120)));
    const int before = editor->presses;
    wxUIActionSimulator().MouseDown(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return editor->presses > before; }));
    wxUIActionSimulator().MouseUp(wxMOUSE_BTN_RIGHT);
    testsupport::flushEvents();
    ASSERT_EQ(editor->menusShown, 1);
    ASSERT_FALSE(editor->shownItems.empty());
    // The control's text appears as the last item, under one common id. The editor has to remember
    // which control was hit, because the id alone does not tell.
    EXPECT_EQ(editor->shownItems.back(), std::make_pair(int(kCmdControlCommand), std::string("Spot action")));
    // The menu was only recorded, so choosing the item is played by sending its command.
    wxCommandEvent command(wxEVT_MENU, kCmdControlCommand);
    editor->GetEventHandler()->ProcessEvent(command);
    ASSERT_EQ(counter.mouse.size(), 1u);
    EXPECT_EQ(counter.mouse[0].first, spot->GetCommandId());
    // The value is the address of the control's IBase part. With several base classes it can
    // differ from the address of the object, so the cast to IBase has to come before the cast to a
    // number.
    EXPECT_EQ(counter.mouse[0].second, reinterpret_cast<wxIntPtr>(static_cast<peru::IBase*>(spot.get())));
}

TEST_F(EditorInteraction, AScriptedSessionSavesStablyAndUndoesToTheStart)
{
    const wxString start = editortest::documentXml(*document);
    editor->SetSelection({elements[0]}, true);
    const wxPoint from = windowPoint(25, 25);
    ASSERT_TRUE(drag(from, from + wxPoint(30, 40)));
    editor->SetSelection({elements[1]}, true);
    const wxPoint corner = windowPoint(90, 40);
    ASSERT_TRUE(drag(corner, corner + wxPoint(20, 20)));
    ASSERT_EQ(editor->GetOperationHistory()->GetCount(), 2);

    // The identity attribute is made afresh for every load.
    const std::regex identity(R"( unique="[^"]*")");
    // The identities are cut from both texts before they are compared, which leaves the content
    // that must survive saving and loading.
    const std::string saved = std::regex_replace(editortest::documentXml(*document).ToStdString(), identity, "");
    wxXmlDocument xml;
    wxStringInputStream in(editortest::documentXml(*document));
    ASSERT_TRUE(xml.Load(in));
    peru::P<CGraphicDocument> reloaded = CGraphicDocument::Create();
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    reloaded->LoadXml(xml.GetRoot(), store.get());
    EXPECT_EQ(std::regex_replace(editortest::documentXml(*reloaded).ToStdString(), identity, ""), saved);

    // Undoes until nothing is left. The comparison with the start keeps the identities, as this is
    // the same document and not a loaded one.
    while (editor->GetOperationHistory()->CanUndo())
        editor->Undo();
    EXPECT_EQ(editortest::documentXml(*document), start);
}

TEST_F(EditorInteraction, ACircularTextTurnedFullyByTheKeysPaintsAndPaintsAgainOnceReloaded)
{
    // The boxes are black and would be counted as dark pixels, so they go before the circle is
    // added.
    for (const auto& element : elements)
        document->RemoveElement(element.get());
    const peru::P<CGraphicElement> circle = CGraphicTextCircle::Create();
    circle->SetSize(80, 80);
    circle->SetCenter(CDoublePoint(100, 75));
    castToGraphicText(circle.get())->SetText("Around and around", false);
    document->AddElement(circle);
    editor->SetSelection({circle}, true);

    // Ctrl+R four times, as a user presses it: the last turn reaches 360.
    editor->SetFocus();
    CSeatGrab grab(frame, CSeatGrab::Keyboard);
    // Waits for each turn before sending the next key. The fourth expects 360 and not 0, so the
    // angle is not wrapped, and the painting below runs with that value.
    for (int turn = 1; turn <= 4; ++turn) {
        wxUIActionSimulator().Char('r', wxMOD_CONTROL);
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] {
            return std::abs(circle->GetRotation() - 90.0 * turn) < 1e-9;
        })) << "turn "
            << turn << " reached " << circle->GetRotation();
    }
    // Counts dark pixels in the square around the circle, whose radius is 40 units: the centre is
    // x = 100 and the edge x = 140. The square has to lie within the picture, since the pixels are
    // read without a range check.
    const auto darkInCircle = [this](const wxImage& shot) {
        const wxPoint centre = windowPoint(100, 75);
        const int radius = windowPoint(140, 75).x - centre.x;
        int dark = 0;
        for (int y = centre.y - radius; y <= centre.y + radius; ++y)
            for (int x = centre.x - radius; x <= centre.x + radius; ++x)
                dark += shot.GetRed(x, y) < 100 && shot.GetGreen(x, y) < 100 && shot.GetBlue(x, y) < 100;
        return dark;
    };
    // The window's own repaint, then a picture of it without the selection's marks.
    editor->ClearSelection(false);
    // Refresh marks the window as stale and Update repaints it at once, so the window's own paint
    // path runs before the picture is taken.
    editor->Refresh();
    editor->Update();
    testsupport::flushEvents();
    EXPECT_GT(darkInCircle(render()), 0) << "the letters are drawn";

    // Saved in that state and loaded again, it paints as well.
    wxXmlDocument xml;
    wxStringInputStream in(editortest::documentXml(*document));
    ASSERT_TRUE(xml.Load(in));
    peru::P<CGraphicDocument> reloaded = CGraphicDocument::Create();
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    reloaded->LoadXml(xml.GetRoot(), store.get());
    // The editor now shows the loaded copy, while the fixture's document still refers to the old
    // one.
    editor->SetDocument(reloaded);
    editor->Refresh();
    editor->Update();
    testsupport::flushEvents();
    EXPECT_GT(darkInCircle(render()), 0);
}
