// The table editor dialog under the virtual X server: its size, its commands on the grid and their refusals,
// the column list, the command states, its keys, and its run through the graphic editor's element-dialog slot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/richtext/richtextformatdlg.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "framework/core/text/wx_string.h"
#include "graphics/dialogs/table/edit_table_dialog.h"
#include "graphics/dialogs/tests/gui/editor_on_a_frame.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/editor_commands.h"
#include "graphics/editor/element_dialogs.h"
#include "graphics/editor/tests/seat_grab.h"

#include "table_test_support.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

using namespace tabletest;

namespace {

// Answers every message box with OK and keeps its text.
class CTableDialogMessages : public wxModalDialogHook
{
public:
    // The hook is active exactly as long as the object lives, so a local in a test covers that
    // test's dialogs and no later ones.
    CTableDialogMessages() { Register(); }
    ~CTableDialogMessages() override { Unregister(); }
    std::vector<wxString> texts;

protected:
    // Returning wxID_NONE lets a dialog run as usual, which the table editor itself needs here.
    // Any other value becomes the dialog's result without the box being shown, so no message box
    // can block the run.
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box)
            return wxID_NONE;
        texts.push_back(box->GetMessage());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Keeps the topics asked for instead of showing them. It is reference counted, so a test can hold
// it along with the dialog and read the list afterwards.
class CTableDialogTopics : public peru::CObject, public peru::IHelp
{
public:
    void showTopic(const peru::String& topic) override { topics.push_back(peru::toWxString(topic)); }
    std::vector<wxString> topics;
};

// Answers the font dialog with bold, or cancels it.
class CTableDialogFont : public wxModalDialogHook
{
public:
    explicit CTableDialogFont(int answer) : m_answer(answer) { Register(); }
    ~CTableDialogFont() override { Unregister(); }
    int calls = 0;

protected:
    // Bold is set whichever answer follows. With Cancel, the dialog thus holds a changed style
    // that the command has to ignore.
    int Enter(wxDialog* dialog) override
    {
        auto* font = dynamic_cast<wxRichTextFormattingDialog*>(dialog);
        if (!font)
            return wxID_NONE;
        ++calls;
        wxRichTextAttr bold;
        bold.SetFontWeight(wxFONTWEIGHT_BOLD);
        font->SetAttributes(bold);
        return m_answer;
    }
    void Exit(wxDialog*) override {}

private:
    int m_answer;
};

// Shared by the dialog tests: SetUp makes the parent frame and a fresh table, and run() opens the
// editor on that table and calls the test's step inside the modal loop. The helpers that read the
// grid are for use in that step, as the grid's pointer is only set there.
class TableDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        parent = new wxFrame(nullptr, wxID_ANY, "Editor", wxPoint(0, 0), wxSize(800, 600));
        parent->Show();
        DispatchPendingEvents();
        source = makeTable();
    }
    void TearDown() override
    {
        // A test that destroys the dialog itself must clear this pointer or call run() again,
        // otherwise the dialog would be destroyed twice.
        if (dialog)
            dialog->Destroy();
        parent->Destroy();
        DispatchPendingEvents();
        // Destroying a top-level window only marks it for deletion; the idle pass deletes it, so
        // that nothing is carried over into the next test.
        wxTheApp->ProcessIdle();
    }
    // Runs the dialog on the table; the step runs inside the modal run, which then ends with the code unless
    // the step ended it.
    bool run(std::function<void()> step, int code = CEditTableDialog::kCodeCancel,
             const peru::P<peru::IHelp>& help = {})
    {
        // The dialog outlives its modal run, so a test can still look at it afterwards. A second
        // run() only overwrites the pointer, which is why the tests destroy the first dialog
        // before it.
        dialog = new CEditTableDialog(help, parent);
        // Queued before the modal run starts, because RunModal blocks. The step is captured by
        // value, so the queued call has its own copy.
        dialog->CallAfter([this, step, code] {
            ctrl = dialog->GetTableCtrl();
            if (step)
                step();
            // A step may have closed the dialog already, for instance with Escape, and a run may
            // be ended only once.
            if (dialog->IsShown())
                dialog->EndModal(code);
        });
        return dialog->RunModal(0, source.get());
    }
    // Sends the command straight to the dialog, past the menu, so it arrives even when its item is
    // disabled. The update afterwards refreshes the enabled and ticked states at once, without
    // waiting for idle time, so that the next line can read them.
    void command(int id, wxEventType type = wxEVT_MENU)
    {
        wxCommandEvent event(type, id);
        event.SetEventObject(dialog);
        dialog->ProcessWindowEvent(event);
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    }
    void button(int id)
    {
        auto* window = dialog->FindWindow(id);
        // A failed assertion leaves only this helper, not the calling test, but it does so before
        // the missing button is used.
        ASSERT_TRUE(dynamic_cast<wxButton*>(window)) << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    }
    wxMenuItem* item(int id) { return dialog->GetMenuBar()->FindItem(id); }
    // Unticks or ticks a column in the list as the user's click does.
    void tick(int index, bool on)
    {
        wxCheckListBox* list = dialog->GetColumnList();
        // Check() changes the tick without sending an event, so the event is built by hand. The
        // tick comes first, because after a real click the handler finds the list already changed.
        list->Check(index, on);
        wxCommandEvent event(wxEVT_CHECKLISTBOX, list->GetId());
        event.SetInt(index);
        event.SetEventObject(list);
        list->ProcessWindowEvent(event);
    }
    // One letter for each column in list order, x for ticked and o for not: oox means that only
    // the third column is shown.
    std::string listState()
    {
        wxString out;
        wxCheckListBox* list = dialog->GetColumnList();
        for (unsigned int i = 0; i < list->GetCount(); ++i)
            out << (list->IsChecked(i) ? "x" : "o");
        return out.utf8_string();
    }
    std::string state() { return tableState(*ctrl->GetTable()); }
    // Column first, then row, the same order SetCurrentCell takes.
    std::string current()
    {
        return wxString::Format("%d,%d", ctrl->GetCurrentColumn(), ctrl->GetCurrentRow()).utf8_string();
    }
    int steps() { return ctrl->GetHistory()->GetCount(); }

    wxFrame* parent = nullptr;
    CEditTableDialog* dialog = nullptr;
    // Belongs to the dialog; it is null before the first step runs and no longer valid once the
    // dialog is gone.
    CTableCtrl* ctrl = nullptr;
    peru::P<CGraphicTable> source;
};

// Equal limits mark the widths that must be clamped. At 96 pixels per inch the tables are about
// 378, 756, 1512 and 38 pixels wide, so only the one of 200 mm falls between 600 and 1024.
TEST_F(TableDialog, TheFrameWidthFollowsTheTableWithin600To1024Pixels)
{
    struct Case
    {
        double width;
        int low, high;
    };
    for (const Case& c : {Case{100, 600, 600}, Case{200, 600, 1024}, Case{400, 1024, 1024}, Case{10, 600, 600}}) {
        SCOPED_TRACE(c.width);
        source->SetSize(c.width, 30);
        int frameWidth = 0, ctrlWidth = 0, frameHeight = 0, toolsWidth = 0;
        double ppmm = 0;
        wxSize decorations;
        run([&] {
            // A window manager frames the window a while after it shows; the toolkit counts the frame in its size
            // once it knows it.
            EXPECT_TRUE(testsupport::settledInItsFrame(*dialog));
            // Without known decorations the size is zero, and the checks below then allow no extra
            // pixels for a frame.
            decorations = testsupport::decorationsOf(*dialog).value_or(wxSize());
            frameWidth = dialog->GetSize().x;
            frameHeight = dialog->GetSize().y;
            ctrlWidth = ctrl->GetSize().x;
            ppmm = ctrl->GetPixelsPerMmX();
            toolsWidth = dialog->GetToolBar()->GetBestSize().x;
        });
        // GTK never makes the frame narrower than its tool bar. Until the window manager has framed a window, the
        // toolkit takes the frame to be as large as the last one of its kind (none for the first), and when it
        // learns otherwise it keeps the window's inner size: width and height stay up to the manager's frame.
        EXPECT_GE(frameWidth, c.low);
        EXPECT_LE(frameWidth, std::max(c.high, toolsWidth) + decorations.x);
        EXPECT_LE(std::abs(frameHeight - 500), decorations.y) << frameHeight;
        // Unclamped, the grid gets the table's true width and 80 pixels.
        if (c.low != c.high) {
            // At 96 pixels per inch, 200 mm give about 756 + 80 = 836 pixels; the one pixel of
            // tolerance is for rounding.
            EXPECT_NEAR(ctrlWidth, ppmm * c.width + 80, 1.0);
        }
        dialog->Destroy();
        // Cleared because the next pass makes a new dialog, and after the last pass TearDown must
        // find nothing to destroy.
        dialog = nullptr;
    }
}

// The grid edits its own copy of the table. The deletion shows in the grid while the dialog runs,
// and it reaches the source only when the run ends with OK.
TEST_F(TableDialog, OkWritesTheEditedTableBackAndCancelLeavesItAlone)
{
    const std::string before = tableState(*source);
    EXPECT_FALSE(run([&] {
        // Nothing is selected, so the row of the current cell, row 0, is the one that goes.
        command(CEditTableDialog::kDeleteRows);
        EXPECT_EQ(ctrl->GetRowCount(), 2);
    }));
    EXPECT_EQ(tableState(*source), before);
    dialog->Destroy();

    EXPECT_TRUE(run([&] { command(CEditTableDialog::kDeleteRows); }, CEditTableDialog::kCodeOk));
    EXPECT_EQ(source->GetRowCount(), 2);
    // The old row 1 has moved up to row 0.
    EXPECT_EQ(cellText(*source, 1, 0), "'B1'");
}

TEST_F(TableDialog, DeletingEveryRowOrColumnIsRefusedAndRecordsNothing)
{
    CTableDialogMessages messages;
    run([&] {
        // With every cell selected, either deletion would leave an empty table, so both are
        // refused with a message and without a step.
        command(CEditTableDialog::kSelectAll);
        const std::string before = state();
        command(CEditTableDialog::kDeleteRows);
        command(CEditTableDialog::kDeleteColumns);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(steps(), 0);

        // Two of three rows go.
        ctrl->SelectAll(false);
        ctrl->SelectRow(0, true);
        ctrl->SelectRow(1, true);
        command(CEditTableDialog::kDeleteRows);
        EXPECT_EQ(ctrl->GetRowCount(), 1);
        EXPECT_EQ(cellText(*ctrl->GetTable(), 0, 0), "'A2'");
    });
    // Exactly two messages: the deletion of two rows out of three went through without one.
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.texts[0], "You need to have at least one row.");
    EXPECT_EQ(messages.texts[1], "You need to have minimum 1 column.");
}

// Cells 1,0 and 3,2 span columns 1 to 3, so column 2 goes as well although none of its cells is
// selected.
TEST_F(TableDialog, ColumnsDeleteAsTheRectangleCoveringTheSelectedCells)
{
    source = makeTable(5, 3);
    run([&] {
        ctrl->GetCell(1, 0)->SetSelected(true);
        ctrl->GetCell(3, 2)->SetSelected(true);
        command(CEditTableDialog::kDeleteColumns);
        ASSERT_EQ(ctrl->GetColumnCount(), 2);
        // The five columns are 30, 40, 50, 60 and 70 wide. A width of 70 shows that the column now
        // at index 1 is the old last one.
        EXPECT_EQ(ctrl->GetColumn(1)->GetWidth(), 70);
        EXPECT_EQ(listState(), "xx");
        ASSERT_TRUE(ctrl->GetUndoOperation());
        EXPECT_EQ(item(CEditTableDialog::kUndo)->GetItemLabelText(), "Undo: Delete columns");
        command(CEditTableDialog::kUndo);
        EXPECT_EQ(ctrl->GetColumnCount(), 5);
        // The column list has to follow an undo as well as the deletion itself.
        EXPECT_EQ(listState(), "xxxxx");
    });
}

// Hiding the current cell's column moves the cell to the next visible column in the same row: 0,1
// becomes 1,1 and then 2,1.
TEST_F(TableDialog, TheColumnListHidesColumnsButNeverTheLastVisibleOne)
{
    CTableDialogMessages messages;
    run([&] {
        EXPECT_EQ(listState(), "xxx");
        EXPECT_EQ(current(), "0,0");
        ctrl->SetCurrentCell(0, 1);
        tick(0, false);
        EXPECT_FALSE(ctrl->GetColumn(0)->IsVisible());
        EXPECT_EQ(current(), "1,1");
        tick(1, false);
        EXPECT_EQ(current(), "2,1");
        EXPECT_TRUE(messages.texts.empty());
        // The last visible column stays, and its tick, already taken away by the click, has to be
        // put back; otherwise the list and the grid would disagree.
        tick(2, false);
        EXPECT_TRUE(ctrl->GetColumn(2)->IsVisible());
        EXPECT_EQ(listState(), "oox");
        // Visibility is no step of the history.
        EXPECT_EQ(steps(), 0);
        tick(0, true);
        EXPECT_EQ(listState(), "xox");
        EXPECT_TRUE(ctrl->GetColumn(0)->IsVisible());
    });
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "You need to have minimum 1 column visible.");
}

// The label of the undo item carries the step's name before the shortcut and falls back to plain
// Undo when there is nothing to undo. The format items are read from the current cell, as nothing
// is selected here.
TEST_F(TableDialog, TheUndoItemNamesTheStepAndTheFormatItemsFollowTheCurrentCell)
{
    run([&] {
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_EQ(item(CEditTableDialog::kUndo)->GetItemLabel(), "Undo\tCtrl+Z");
        EXPECT_FALSE(item(CEditTableDialog::kUndo)->IsEnabled());
        EXPECT_FALSE(item(CEditTableDialog::kRedo)->IsEnabled());
        EXPECT_FALSE(item(CEditTableDialog::kBold)->IsChecked());
        EXPECT_TRUE(dialog->GetColourCombo()->IsEnabled());

        command(CEditTableDialog::kBold);
        EXPECT_EQ(item(CEditTableDialog::kUndo)->GetItemLabel(), "Undo: Change style\tCtrl+Z");
        EXPECT_TRUE(item(CEditTableDialog::kUndo)->IsEnabled());
        EXPECT_TRUE(item(CEditTableDialog::kBold)->IsChecked());
        // The tool bar keeps a state of its own, so it is checked apart from the menu item.
        EXPECT_TRUE(dialog->GetToolBar()->GetToolState(CEditTableDialog::kBold));
        wxRichTextAttr style;
        ASSERT_TRUE(dialog->GetSelectionStyle(style));
        EXPECT_EQ(style.GetFontWeight(), wxFONTWEIGHT_BOLD);

        command(CEditTableDialog::kAlignRight);
        EXPECT_TRUE(item(CEditTableDialog::kAlignRight)->IsChecked());
        EXPECT_FALSE(item(CEditTableDialog::kAlignLeft)->IsChecked());

        // Two steps are on the history. The first undo takes back the alignment and the second the
        // bold style, so Redo then names the style change.
        command(CEditTableDialog::kUndo);
        command(CEditTableDialog::kUndo);
        EXPECT_FALSE(item(CEditTableDialog::kBold)->IsChecked());
        EXPECT_EQ(item(CEditTableDialog::kRedo)->GetItemLabel(), "Redo: Change style\tCtrl+Y");

        // A cell without text has no style: the colour box is off, and Bold on it still records a step.
        ctrl->SetCurrentCell(1, 0);
        // Moving the current cell directly does not go through command(), so the states have to be
        // refreshed by hand.
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_FALSE(dialog->GetColourCombo()->IsEnabled());
    });
}

// Menu, tool bar and button have to end in the same command. Each appends at the bottom, not at
// the current row, so the new row's index is the old row count: 3, then 4, then 5.
TEST_F(TableDialog, EveryWayOfAddingARowAppendsOneAndMakesItsFirstCellCurrent)
{
    run([&] {
        ctrl->SetCurrentCell(2, 1);
        command(CEditTableDialog::kAddRow);
        EXPECT_EQ(ctrl->GetRowCount(), 4);
        EXPECT_EQ(current(), "0,3");
        wxCommandEvent tool(wxEVT_TOOL, CEditTableDialog::kAddRow);
        tool.SetEventObject(dialog->GetToolBar());
        // The event starts at the tool bar and has to travel up to the dialog, as it does after a
        // real click.
        dialog->GetToolBar()->ProcessWindowEvent(tool);
        EXPECT_EQ(ctrl->GetRowCount(), 5);
        EXPECT_EQ(current(), "0,4");
        button(CEditTableDialog::kAddRow);
        EXPECT_EQ(ctrl->GetRowCount(), 6);
        EXPECT_EQ(current(), "0,5");
        // The old rows kept their place.
        EXPECT_EQ(cellText(*ctrl->GetTable(), 1, 1), "'B1'");
        // A new cell holds an empty text, which reads differently from the dash of a cell that has
        // been cleared.
        EXPECT_EQ(cellText(*ctrl->GetTable(), 0, 5), "''");
    });
}

// The current cell travels with its row, so repeated moves carry the same row on. Rows 0, 1, 2
// become 1, 0, 2 and then 1, 2, 0.
TEST_F(TableDialog, RowsMoveWithTheCurrentCellAndNotPastTheEnds)
{
    run([&] {
        ctrl->SetCurrentCell(1, 0);
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_FALSE(item(CEditTableDialog::kMoveRowUp)->IsEnabled());
        EXPECT_FALSE(dialog->GetMoveUpButton()->IsEnabled());
        EXPECT_TRUE(item(CEditTableDialog::kMoveRowDown)->IsEnabled());

        button(CEditTableDialog::kMoveRowDown);
        EXPECT_EQ(current(), "1,1");
        EXPECT_EQ(cellText(*ctrl->GetTable(), 0, 1), "'A0'");
        EXPECT_EQ(cellText(*ctrl->GetTable(), 1, 0), "'B1'");
        EXPECT_TRUE(dialog->GetMoveUpButton()->IsEnabled());

        command(CEditTableDialog::kMoveRowDown);
        EXPECT_EQ(current(), "1,2");
        EXPECT_FALSE(item(CEditTableDialog::kMoveRowDown)->IsEnabled());
        // Sent anyway, the step at the end changes nothing.
        const int before = steps();
        // command() bypasses the disabled item, so the handler itself has to check for the end of
        // the table.
        command(CEditTableDialog::kMoveRowDown);
        EXPECT_EQ(steps(), before);
        command(CEditTableDialog::kMoveRowUp);
        EXPECT_EQ(current(), "1,1");
        // Moving up from the end gives the order 1, 0, 2 again, so the old row 2 is last once
        // more.
        EXPECT_EQ(cellText(*ctrl->GetTable(), 0, 2), "'A2'");
    });
}

// The first and last cells of the selected row are checked along with one cell of the next row,
// which must keep its text.
TEST_F(TableDialog, ClearCellsEmptiesTheSelectionAsOneStep)
{
    run([&] {
        ctrl->SelectRow(0, true);
        command(CEditTableDialog::kClearCells);
        EXPECT_EQ(cellText(*ctrl->GetTable(), 0, 0), "-");
        EXPECT_EQ(cellText(*ctrl->GetTable(), 2, 0), "-");
        EXPECT_EQ(cellText(*ctrl->GetTable(), 1, 1), "'B1'");
        EXPECT_EQ(item(CEditTableDialog::kUndo)->GetItemLabel(), "Undo: Clear cells\tCtrl+Z");
    });
}

TEST_F(TableDialog, TheFontDialogsAnswerIsOneStepAndItsCancelNone)
{
    run([&] {
        {
            // In a scope of its own, so that this hook is gone before the one answering OK is
            // registered and only one of them answers the font dialog.
            CTableDialogFont cancel(wxID_CANCEL);
            command(CEditTableDialog::kFont);
            EXPECT_EQ(cancel.calls, 1);
            EXPECT_EQ(steps(), 0);
        }
        CTableDialogFont ok(wxID_OK);
        command(CEditTableDialog::kFont);
        EXPECT_EQ(steps(), 1);
        // The answer held nothing but bold, so the ticked item shows that it reached the current
        // cell.
        EXPECT_TRUE(item(CEditTableDialog::kBold)->IsChecked());
    });
}

TEST_F(TableDialog, HelpIsThereOnlyWithAHelpObjectAndShowsTheTableTopic)
{
    // Without a help object the button is not merely disabled; the dialog has no such window.
    run([&] { EXPECT_EQ(dialog->FindWindow(CEditTableDialog::kHelp), nullptr); });
    dialog->Destroy();
    // The test keeps its own reference, so the recorded topics can be read whatever the dialog
    // does with its one.
    const peru::P<CTableDialogTopics> topics = peru::adoptPtr(new CTableDialogTopics());
    run([&] { button(CEditTableDialog::kHelp); }, CEditTableDialog::kCodeCancel, peru::P<peru::IHelp>(topics));
    ASSERT_EQ(topics->topics.size(), 1u);
    EXPECT_EQ(topics->topics[0], "graphics_edit_table");
}

// Insert appends a row, Delete removes the current row, Ctrl+C the selected columns, and Escape cancels.
TEST_F(TableDialog, TheKeysOfTheMenusAndTheFrameReachTheirCommands)
{
    const std::string before = tableState(*source);
    bool escaped = false;
    // The run is set to end with OK if Escape fails to close the dialog, so a result of false can
    // only come from the key.
    const bool confirmed = run(
        [&] {
            // The keys go to the window that has the focus, so the grid must have it first. The
            // request is repeated on every pass until it takes effect.
            ASSERT_TRUE(testsupport::pumpUntil(
                [&] {
                    dialog->Raise();
                    ctrl->SetFocus();
                    return wxWindow::FindFocus() == ctrl;
                },
                200));
            CSeatGrab grab(dialog, CSeatGrab::Keyboard);
            ASSERT_TRUE(grab.IsGrabbed());
            wxUIActionSimulator().Char(WXK_INSERT);
            EXPECT_TRUE(testsupport::pumpUntil([&] { return ctrl->GetRowCount() == 4; }, 300));
            EXPECT_EQ(current(), "0,3");
            // The current cell is still in the appended row, so Delete takes that row away and the
            // count returns to 3.
            wxUIActionSimulator().Char(WXK_DELETE);
            EXPECT_TRUE(testsupport::pumpUntil([&] { return ctrl->GetRowCount() == 3; }, 300));
            ctrl->SelectColumn(2, true);
            wxUIActionSimulator().Char('c', wxMOD_CONTROL);
            EXPECT_TRUE(testsupport::pumpUntil([&] { return ctrl->GetColumnCount() == 2; }, 300));
            wxUIActionSimulator().Char(WXK_ESCAPE);
            // Waiting for the dialog to hide makes sure that run() finds it closed and does not
            // end the modal run a second time.
            escaped = testsupport::pumpUntil([&] { return !dialog->IsShown(); }, 300);
        },
        CEditTableDialog::kCodeOk);
    EXPECT_TRUE(escaped);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(tableState(*source), before);
}

// ---- through the graphic editor ----

class TableThroughEditor : public EditorOnAFrame
{
protected:
    // The table is put into the editor as the selected element, so that the edit command finds it.
    // The fixture keeps its own reference, to look at the same element after the command and after
    // the undo.
    void SetUp() override
    {
        EditorOnAFrame::SetUp();
        element = makeTable();
        addSelected(peru::P<CGraphicElement>(element));
    }
    // Deletes the first row in the table editor the command opens, then ends its run with the code.
    void editWith(int code)
    {
        // Queued first, because the edit command blocks while the dialog runs. The editor opens
        // the dialog itself and hands out no pointer to it, so it is looked up among the top-level
        // windows.
        wxTheApp->CallAfter([code] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<CEditTableDialog*>(window); dialog && dialog->IsShown()) {
                    dialog->GetTableCtrl()->DeleteRows(0, 1);
                    dialog->EndModal(code);
                }
        });
        editor->RunCommand(kCmdEdit);
    }

    peru::P<CGraphicTable> element;
};

// Whatever was done inside the dialog reaches the graphic editor as a single step. After Cancel
// the element still has three rows and the history is empty; after OK one undo brings all three
// rows back.
TEST_F(TableThroughEditor, OkRecordsOneChangeTableStepAndCancelNone)
{
    // The edit command opens its dialog through this slot, so without it neither run could show
    // anything.
    ASSERT_TRUE(GetElementDialogs());
    editWith(CEditTableDialog::kCodeCancel);
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 0);
    EXPECT_EQ(element->GetRowCount(), 3);

    editWith(CEditTableDialog::kCodeOk);
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 1);
    ASSERT_TRUE(editor->GetUndoOperation());
    EXPECT_EQ(editor->GetUndoOperation()->GetName(), "Change Table");
    EXPECT_EQ(element->GetRowCount(), 2);
    editor->Undo();
    // Read through the reference taken at the start, so the undo has restored the same element
    // object and not put another in its place.
    EXPECT_EQ(element->GetRowCount(), 3);
}

} // namespace
