// The table grid under the virtual X server: keyboard navigation, text editing through the text editor, the
// current cell across structural changes and the geometry of its true-size view.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/uiaction.h>

#include "graphics/editor/tests/seat_grab.h"

#include "table_test_support.h"
#include "tests/support/window_checks.h"

using namespace tabletest;

namespace {

using TableGrid = TableCtrlTest;

// Raises the frame and asks for the focus again on each pass, since focus arrives through events
// and a single request can come to nothing. It reports success only once the toolkit names the
// control as the focus window and the control itself agrees. After twenty passes without that it
// returns false, and the caller has to stop, because simulated keys would then land elsewhere.
bool tableGridTakeFocus(wxFrame* frame, wxWindow* control)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        frame->Raise();
        control->SetFocus();
        if (testsupport::pumpUntil([control] { return wxWindow::FindFocus() == control && control->HasFocus(); }, 50))
            return true;
    }
    return false;
}

// Each case sets its own starting cell, sends one key and compares the cell reached, so no case
// depends on the one before. With column 2 hidden, the visible columns are 0, 1 and 3. Tab from
// 1,0 therefore lands on 3,0, and Tab from 3,0 wraps to 0,1. The arrow keys step over the hidden
// column too, but they stop at the edge of the row instead of wrapping.
TEST_F(TableGrid, KeysMoveOverVisibleColumnsOnlyAndStopAtTheTableEnds)
{
    // Four columns, the third hidden.
    peru::P<CGraphicTable> source = makeTable(4, 3);
    source->GetCol(2)->SetVisible(false);
    load(source);
    struct Case
    {
        int column, row;
        int key;
        bool shift;
        int toColumn, toRow;
    };
    const Case cases[] = {
        {3, 2, WXK_TAB, false, 3, 2},   // last visible column of the last row
        {0, 0, WXK_TAB, true, 0, 0},    // first column of row 0
        {3, 0, WXK_TAB, false, 0, 1},   // end of a row: the next row's first
        {1, 0, WXK_TAB, false, 3, 0},   // over the hidden column
        {3, 1, WXK_TAB, true, 1, 1},    // back over it
        {0, 1, WXK_TAB, true, 3, 0},    // start of a row: the previous row's last
        {1, 2, WXK_RIGHT, false, 3, 2}, //
        {3, 2, WXK_LEFT, false, 1, 2},  //
        {3, 1, WXK_RIGHT, false, 3, 1}, // no column right of the last
        {0, 1, WXK_LEFT, false, 0, 1},  //
        {1, 0, WXK_UP, false, 1, 0},    //
        {1, 0, WXK_DOWN, false, 1, 1},  //
        {1, 2, WXK_DOWN, false, 1, 2},  //
        {3, 2, WXK_UP, false, 3, 1},    //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row << " key " << c.key << (c.shift ? " shift" : ""));
        ctrl->SetCurrentCell(c.column, c.row);
        key(c.key, c.shift);
        EXPECT_EQ(ctrl->GetCurrentColumn(), c.toColumn);
        EXPECT_EQ(ctrl->GetCurrentRow(), c.toRow);
    }
    // Moving the current cell is no edit, so the history is still empty after all the keys.
    EXPECT_EQ(ctrl->GetHistory()->GetCount(), 0);
}

// Tab and Shift+Tab must reach the grid from the keyboard, not move the focus away.
TEST_F(TableGrid, RealKeysReachTheGrid)
{
    wxUIActionSimulator().MouseMove(ctrl->ClientToScreen(wxPoint(300, 300)));
    // An assertion, because the steps below mean nothing while another window has the focus.
    ASSERT_TRUE(tableGridTakeFocus(frame, ctrl));
    CSeatGrab grab(frame, CSeatGrab::Keyboard);
    ASSERT_TRUE(grab.IsGrabbed());
    struct Step
    {
        int key;
        int modifiers;
        const char* expected;
    };
    // The steps form one chain: each starts where the one before ended, with 0,0 as the start. In
    // a table three columns wide the third Tab wraps from 2,0 to 0,1, and Shift+Tab goes back over
    // the same row end.
    const Step steps[] = {
        {WXK_TAB, wxMOD_NONE, "1,0"},  {WXK_TAB, wxMOD_NONE, "2,0"},  {WXK_TAB, wxMOD_NONE, "0,1"},
        {WXK_TAB, wxMOD_SHIFT, "2,0"}, {WXK_DOWN, wxMOD_NONE, "2,1"}, {WXK_LEFT, wxMOD_NONE, "1,1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expected);
        wxUIActionSimulator().Char(step.key, step.modifiers);
        // Simulated input comes back through the event queue, so the current cell is polled
        // instead of being read at once after the key.
        EXPECT_TRUE(testsupport::pumpUntil([&] { return current() == step.expected; }, 500)) << current();
    }
}

// With no visible column to go to, the search for a neighbour has to end without a result and
// leave the cell alone.
TEST_F(TableGrid, WithOnlyHiddenColumnsLeftNavigationDoesNothing)
{
    peru::P<CGraphicTable> source = makeTable(2, 2);
    source->GetCol(0)->SetVisible(false);
    source->GetCol(1)->SetVisible(false);
    load(source);
    // The current cell may stand on a hidden column: setting it is not refused, and 1,0 is what
    // the loop expects to find again after each key.
    ctrl->SetCurrentCell(1, 0);
    for (const int code : {WXK_TAB, WXK_LEFT, WXK_RIGHT}) {
        key(code);
        key(code, true);
        EXPECT_EQ(current(), "1,0") << code;
    }
}

// One cell goes through three rounds: a letter that is cancelled, characters that must not open
// the editor, and a digit that is confirmed and then undone.
TEST_F(TableGrid, ALetterOpensTheEditorWithTheKeyAndCancelRecordsNothing)
{
    ctrl->SetCurrentCell(1, 1);
    wxString seenText;
    auto seen =
        answerTextEditor(wxID_CANCEL, [&](CEditTextDialog& dialog) { seenText = dialog.GetTextCtrl()->GetValue(); });
    character('a');
    EXPECT_EQ(*seen, 1);
    // Only the presence of the typed letter is checked, not its place. Together with the length of
    // 3, two characters of B1 plus the key, this shows that the letter was added and did not
    // replace the text.
    EXPECT_NE(seenText.Find('a'), wxNOT_FOUND) << seenText;
    // The cell's own text is there too.
    EXPECT_EQ(seenText.length(), 3u) << seenText;
    EXPECT_EQ(cellText(table(), 1, 1), "'B1'");
    EXPECT_EQ(ctrl->GetHistory()->GetCount(), 0);

    // Characters that are no letter, digit or backspace open nothing.
    seen = answerTextEditor(wxID_CANCEL, {}, 0);
    character('-');
    character(WXK_SPACE);
    DispatchPendingEvents();
    EXPECT_EQ(*seen, 0);

    seen = answerTextEditor(wxID_OK, [&](CEditTextDialog& dialog) { seenText = dialog.GetTextCtrl()->GetValue(); });
    character('7');
    EXPECT_EQ(*seen, 1);
    // The cell is compared with the text the editor showed when it opened, so the check holds
    // wherever the digit was put.
    EXPECT_EQ(cellText(table(), 1, 1), "'" + seenText + "'");
    EXPECT_NE(seenText.Find('7'), wxNOT_FOUND) << seenText;
    ASSERT_TRUE(ctrl->GetUndoOperation());
    EXPECT_EQ(ctrl->GetUndoOperation()->GetName(), "Change text");
    // Typing leaves the current cell where it is.
    EXPECT_EQ(current(), "1,1");
    ctrl->Undo();
    EXPECT_EQ(cellText(table(), 1, 1), "'B1'");
}

// The start is the last column of row 0, so the move after OK also has to wrap: from 2,0 to 0,1.
TEST_F(TableGrid, EnterOpensTheEditorWithoutAKeyAndOkMovesToTheNextCell)
{
    ctrl->SetCurrentCell(2, 0);
    wxString seenText;
    auto seen = answerTextEditor(wxID_OK, [&](CEditTextDialog& dialog) {
        seenText = dialog.GetTextCtrl()->GetValue();
        // The insertion point goes to the end first, so that the result is C0! whatever position
        // or selection the editor opens with.
        dialog.GetTextCtrl()->SetInsertionPointEnd();
        dialog.GetTextCtrl()->WriteText("!");
    });
    key(WXK_RETURN);
    EXPECT_EQ(*seen, 1);
    EXPECT_EQ(seenText, "C0");
    EXPECT_EQ(cellText(table(), 2, 0), "'C0!'");
    EXPECT_EQ(current(), "0,1");
    // The text change is the only step; the move to the next cell adds none.
    EXPECT_EQ(ctrl->GetHistory()->GetCount(), 1);

    // Cancel has to leave both the current cell and the step count as the confirmed edit left
    // them.
    seen = answerTextEditor(wxID_CANCEL);
    key(WXK_RETURN);
    EXPECT_EQ(*seen, 1);
    EXPECT_EQ(current(), "0,1");
    EXPECT_EQ(ctrl->GetHistory()->GetCount(), 1);
}

// The rectangle's width is the cell's width in pixels, held between 500 and 600. At 96 pixels per
// inch, a 10 mm column is about 38 pixels and is raised to 500, while 250 mm is about 945 and is
// cut to 600.
TEST_F(TableGrid, TheEditorsScreenRectangleIs500To600PixelsWideWhateverTheCell)
{
    struct Case
    {
        double columnWidth;
        int expected;
    };
    const double ppmm = ctrl->GetPixelsPerMmX();
    // A cell narrower than 500 pixels, one between, one wider than 600.
    const double between = std::floor(550 / ppmm);
    const Case cases[] = {{10, 500}, {between, static_cast<int>(std::lround(between * ppmm))}, {250, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columnWidth);
        peru::P<CGraphicTable> source = makeTable();
        source->GetCol(0)->SetSize(c.columnWidth);
        // Set after the column's new size, so that the table is as wide as its visible columns now
        // are; 30 is the height of three rows of 10.
        source->SetSize(source->GetVisibleWidth(), 30);
        load(source);
        ctrl->SetCurrentCell(0, 0);
        const wxRect rect = ctrl->GetTextEditorRect(*ctrl->GetCell(0, 0));
        EXPECT_NEAR(rect.width, c.expected, 1);
        // The editor's text area lies over that rectangle once the window has settled: asked again for a few
        // seconds, while the toolkit goes on with its work and its timers.
        int seenWidth = 0;
        // Queued before the key is sent, because the Enter key does not return until the editor's
        // modal run has ended. The queued call runs inside that run, measures the editor and
        // closes it.
        wxTheApp->CallAfter([&] {
            CEditTextDialog* shown = nullptr;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            testsupport::yieldAndPumpUntil(
                [&] {
                    // Looked up afresh on every pass, so that no pointer to a window that has
                    // since gone is used.
                    shown = nullptr;
                    for (wxWindow* window : wxTopLevelWindows)
                        if (auto* dialog = dynamic_cast<CEditTextDialog*>(window); dialog && dialog->IsShown())
                            shown = dialog;
                    if (shown)
                        seenWidth = shown->GetTextCtrl()->GetSize().x;
                    // The wait ends when the width fits or when four seconds are over. The clock
                    // is part of the condition, and the large limit passed below is only there so
                    // as not to end the wait earlier.
                    return (shown && std::abs(seenWidth - rect.width) <= 1) ||
                           std::chrono::steady_clock::now() >= until;
                },
                1000000);
            if (shown)
                shown->EndModal(wxID_CANCEL);
        });
        key(WXK_RETURN);
        // If no editor was ever shown, the width seen is still 0 and this check fails.
        EXPECT_NEAR(seenWidth, rect.width, 1);
    }
}

// The arguments are the first index and a count. Removing two columns from index 2 leaves columns
// 0 and 1, so a current cell at 3,1 is pulled back to 1,1; removing rows 1 and 2 then pulls it to
// 1,0.
TEST_F(TableGrid, DeletingTheLastTwoOfFourColumnsMovesTheCurrentCellIntoTheTable)
{
    load(makeTable(4, 3));
    ctrl->SetCurrentCell(3, 1);
    ASSERT_TRUE(ctrl->DeleteColumns(2, 2));
    EXPECT_EQ(current(), "1,1");
    ASSERT_TRUE(ctrl->DeleteRows(1, 2));
    EXPECT_EQ(current(), "1,0");
    // The current cell is only ever clamped downwards.
    ctrl->SetCurrentCell(7, 9);
    EXPECT_EQ(current(), "1,0");
}

// Undo does not bring back an earlier current cell. It keeps the present one and only limits it to
// the table as restored.
TEST_F(TableGrid, UndoKeepsTheCurrentCellClampedToTheRestoredTable)
{
    const std::string before = state();
    ctrl->SetCurrentCell(1, 2);
    // An exchange of rows leaves the current cell at its position; it does not follow the row's
    // content.
    ASSERT_TRUE(ctrl->ExchangeRows(0, 2));
    EXPECT_EQ(current(), "1,2");
    ctrl->Undo();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(current(), "1,2");

    ASSERT_TRUE(ctrl->InsertRows(3, 2));
    ASSERT_TRUE(ctrl->InsertColumns(3, 1));
    ctrl->SetCurrentCell(3, 4);
    // Steps are undone last first. Removing the inserted column leaves three columns, so 3,4
    // becomes 2,4; removing the two inserted rows then leaves three rows and gives 2,2.
    ctrl->Undo();
    EXPECT_EQ(current(), "2,4");
    ctrl->Undo();
    EXPECT_EQ(current(), "2,2");
    EXPECT_EQ(state(), before);
}

// Each change is followed at once by a lookup, so positions left over from the old layout would
// show. The columns start at widths 30, 40 and 50 with rows 10 high, which puts cell 1,2 at an
// offset of 30,20.
TEST_F(TableGrid, CellRectanglesAndHitTestsAreCurrentRightAfterAChange)
{
    const CDoublePoint topLeft = table().GetTopLeft();
    EXPECT_EQ(rectText(ctrl->GetCellRect(*ctrl->GetCell(1, 2))),
              rectText(CDoubleRect(topLeft.x + 30, topLeft.y + 20, 40.0, 10.0)));

    // The new column is 20 wide and pushes the old first column to the range 20 to 50. An offset
    // of 25 therefore hits column 1, and 55 hits column 2.
    ASSERT_TRUE(ctrl->InsertColumns(0, 1));
    EXPECT_EQ(rectText(ctrl->GetCellRect(*ctrl->GetCell(1, 0))),
              rectText(CDoubleRect(topLeft.x + 20, topLeft.y, 30.0, 10.0)));
    EXPECT_EQ(ctrl->CellAt(topLeft.x + 25, topLeft.y + 1), ctrl->GetCell(1, 0));
    EXPECT_EQ(ctrl->ColumnAt(topLeft.x + 55), ctrl->GetColumn(2));

    ASSERT_TRUE(ctrl->ResizeColumn(0, 37));
    EXPECT_EQ(ctrl->GetColumn(0)->GetLayoutWidth(), 37);
    // An offset of 36 is just inside the column widened to 37, and 11 is just inside the second
    // row.
    EXPECT_EQ(ctrl->CellAt(topLeft.x + 36, topLeft.y + 11), ctrl->GetCell(0, 1));

    ASSERT_TRUE(ctrl->DeleteRows(0, 1));
    EXPECT_EQ(ctrl->RowAt(topLeft.y + 15), ctrl->GetRow(1));
    EXPECT_EQ(ctrl->GetCellRect(*ctrl->GetCell(0, 1)).y, topLeft.y + 10);

    ctrl->SetColumnVisible(0, false);
    // Here the layout is brought up to date by an explicit call; the inserting, resizing and
    // deleting above are checked without one.
    ctrl->UpdateLayout();
    EXPECT_EQ(ctrl->CellAt(topLeft.x + 1, topLeft.y + 1), ctrl->GetCell(1, 0));
}

// The scale is taken from the device's own resolution, so the expected values hold on any display.
// At 96 pixels per inch, 100 mm come to about 378 pixels.
TEST_F(TableGrid, OneMillimetreOfTheTableIsOneMillimetreOnTheScreen)
{
    wxClientDC dc(ctrl);
    const double ppmmX = dc.GetPPI().x / 25.4;
    const double ppmmY = dc.GetPPI().y / 25.4;
    // Below the headers and inside the view's four-pixel margins.
    const CDoublePoint topLeft = table().GetTopLeft();
    const CDoublePoint origin = ctrl->DocumentToWindow(topLeft);
    // The headers take 42 pixels on the left and 22 at the top; the margin is added to them.
    EXPECT_DOUBLE_EQ(origin.x, 42 + 4);
    EXPECT_DOUBLE_EQ(origin.y, 22 + 4);
    const CDoublePoint far = ctrl->DocumentToWindow(CDoublePoint(topLeft.x + 100, topLeft.y + 20));
    EXPECT_NEAR(far.x - origin.x, 100 * ppmmX, 1e-6);
    EXPECT_NEAR(far.y - origin.y, 20 * ppmmY, 1e-6);

    CDoubleRect area;
    ctrl->GetClientArea(area);
    const wxSize client = ctrl->GetClientSize();
    // The client area starts right at the headers, at 42,22, so the margins still belong to it.
    EXPECT_EQ(rectText(area), rectText(CDoubleRect(42, 22, client.x - 42, client.y - 22)));

    // The right border of the second column, within four pixels on either side.
    const int border = static_cast<int>(std::lround(ctrl->DocumentToWindow(CDoublePoint(topLeft.x + 70, 0)).x));
    EXPECT_EQ(ctrl->ColumnBorderAt(border - 3), 1);
    EXPECT_EQ(ctrl->ColumnBorderAt(border + 3), 1);
    // Ten pixels away is out of reach of this border and still far from the next one, so no column
    // is named.
    EXPECT_EQ(ctrl->ColumnBorderAt(border + 10), -1);
}

} // namespace
