// The table grid's undoable steps: the structural ones through the grid's own history and the cell steps.
#include <gtest/gtest.h>

#include "framework/core/error/error.h"
#include "graphics/dialogs/table/table_cell_operations.h"
#include "table_test_support.h"

using namespace tabletest;

namespace {

using TableOperations = TableCtrlTest;

// Each test drives the grid through the fixture, which loads a fresh 3x3 table before the test,
// and compares one-line snapshots from state() taken before a step, after it, and after undo and
// redo. Structural commands go straight to the grid, while cell steps are built as operation
// objects, given their cells and passed to ExecuteOperation; both end up in the same history. The
// snapshot holds widths, heights, texts, place and size, but not selection, margins or font
// weight, so tests about those read the cells directly.
TEST_F(TableOperations, EachStructuralCommandIsOneNamedStepThatUndoesAndRedoesExactly)
{
    struct Case
    {
        // Serves both as the trace label and as the exact name the recorded step must carry.
        const char* name;
        std::function<bool(CTableCtrl&)> command;
        int columns;
        int rows;
    };
    // The two numbers are the column and row counts after the command on a 3x3 table: deleting two
    // rows leaves 1, inserting two columns gives 5. Exchanging and resizing keep 3x3, so for them
    // only the snapshot shows that something changed.
    const Case cases[] = {
        {"Delete columns", [](CTableCtrl& c) { return c.DeleteColumns(1, 1); }, 2, 3},
        {"Delete rows", [](CTableCtrl& c) { return c.DeleteRows(0, 2); }, 3, 1},
        {"Insert columns", [](CTableCtrl& c) { return c.InsertColumns(1, 2); }, 5, 3},
        {"Insert rows", [](CTableCtrl& c) { return c.InsertRows(3, 1); }, 3, 4},
        {"Exchange rows", [](CTableCtrl& c) { return c.ExchangeRows(0, 2); }, 3, 3},
        {"Resize column", [](CTableCtrl& c) { return c.ResizeColumn(2, 37); }, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(makeTable());
        // One grid serves all the cases, so the history has to be emptied here for the count of 1
        // below to mean this command alone.
        ctrl->GetHistory()->Clear();
        const std::string before = state();
        ASSERT_TRUE(c.command(*ctrl));
        const std::string after = state();
        // Without a visible change, the undo and redo comparisons below would hold even if neither
        // did anything.
        EXPECT_NE(after, before);
        EXPECT_EQ(ctrl->GetColumnCount(), c.columns);
        EXPECT_EQ(ctrl->GetRowCount(), c.rows);
        ASSERT_TRUE(ctrl->GetUndoOperation());
        EXPECT_EQ(ctrl->GetUndoOperation()->GetName(), c.name);
        EXPECT_EQ(ctrl->GetHistory()->GetCount(), 1);

        ctrl->Undo();
        EXPECT_EQ(state(), before);
        ASSERT_TRUE(ctrl->GetRedoOperation());
        EXPECT_EQ(ctrl->GetRedoOperation()->GetName(), c.name);
        ctrl->Redo();
        EXPECT_EQ(state(), after);
        // A second undo shows that redo left the step able to restore the table again.
        ctrl->Undo();
        EXPECT_EQ(state(), before);
    }
}

TEST_F(TableOperations, InsertingTwoColumnsAndUndoKeepWidthsTextsAndTheElementsPlace)
{
    const std::string before = state();
    // The total width is 30+40+50 = 120 and the height is three rows of 10, which pins the
    // starting point for the widths expected below.
    EXPECT_EQ(before, "cols 30,40,50 | 10: 'A0' - 'C0' | 10: - 'B1' - | 10: 'A2' - - | at 10,20 size 120x30");
    ASSERT_TRUE(ctrl->InsertColumns(1, 2));
    // New columns take the default width and no text; the table grows to the right only.
    EXPECT_EQ(state(), "cols 30,20,20,40,50 | 10: 'A0' - - - 'C0' | 10: - - - 'B1' - | 10: 'A2' - - - - "
                       "| at 10,20 size 160x30");
    ctrl->Undo();
    EXPECT_EQ(state(), before);
    ctrl->Redo();
    EXPECT_EQ(ctrl->GetColumnCount(), 5);
    // 120 plus two new columns of 20 each; redo has to restore the element's size along with the
    // column count.
    EXPECT_EQ(table().GetSize().width, 160);
}

TEST_F(TableOperations, AStepWhoseDoFailsIsNotRecordedAndLeavesTheLayoutAlone)
{
    const std::string before = state();
    // load() has just updated the layout. If the flag were already set here, the check after the
    // failed step would prove nothing.
    ASSERT_FALSE(table().NeedsLayout());
    const peru::P<COperationTableCtrl> unknown =
        peru::adoptPtr(new COperationTableCtrl(ctrl->GetOperationControl(), "Unknown"));
    unknown->SetAction(7);
    EXPECT_FALSE(ctrl->ExecuteOperation(peru::P<COperation>(unknown)));
    EXPECT_EQ(ctrl->GetHistory()->GetCount(), 0);
    EXPECT_FALSE(ctrl->GetUndoOperation());
    EXPECT_FALSE(table().NeedsLayout());
    EXPECT_EQ(state(), before);

    // The grid has no action of its own either.
    unknown->SetAction(kTableOwnAction);
    EXPECT_FALSE(ctrl->ExecuteOperation(peru::P<COperation>(unknown)));
    EXPECT_EQ(ctrl->GetHistory()->GetCount(), 0);

    // A successful step marks the table for a new layout.
    const peru::P<COperationGraphicTableCellClear> clear = COperationGraphicTableCellClear::Create("Clear cells");
    // The step has no cells added to it, yet it counts as successful: it is recorded and asks for
    // a layout.
    EXPECT_TRUE(ctrl->ExecuteOperation(peru::P<COperation>(clear)));
    EXPECT_TRUE(table().NeedsLayout());
    EXPECT_EQ(ctrl->GetHistory()->GetCount(), 1);
}

TEST_F(TableOperations, ClearingCellsWithAndWithoutTextUndoesToTheSameCells)
{
    const peru::P<COperationGraphicTableCellClear> clear = COperationGraphicTableCellClear::Create("Clear cells");
    clear->AddObject(peru::P<CGraphicTable::CTableObject>(ctrl->GetCell(2, 0)));
    clear->AddObject(peru::P<CGraphicTable::CTableObject>(ctrl->GetCell(1, 0)));
    clear->AddObject(peru::P<CGraphicTable::CTableObject>(ctrl->GetCell(0, 0)));
    // Set directly on the cell, not as a step, and missing from the snapshot, so the undo is
    // checked for it separately below.
    ctrl->GetCell(2, 0)->SetMargin(1.5);
    const std::string before = state();
    ASSERT_TRUE(ctrl->ExecuteOperation(peru::P<COperation>(clear)));
    EXPECT_EQ(state(), "cols 30,40,50 | 10: - - - | 10: - 'B1' - | 10: 'A2' - - | at 10,20 size 120x30");
    ctrl->Undo();
    EXPECT_EQ(state(), before);
    // The cell had no text before the clear, so undo must leave it without any, not with an empty
    // one.
    EXPECT_TRUE(ctrl->GetCell(1, 0)->IsEmpty());
    EXPECT_EQ(ctrl->GetCell(2, 0)->GetMargin(), 1.5);
    ctrl->Redo();
    EXPECT_TRUE(ctrl->GetCell(0, 0)->IsEmpty());
    EXPECT_TRUE(ctrl->GetCell(2, 0)->IsEmpty());
}

TEST_F(TableOperations, BoldOnASelectionChangesOnlyCellsWithText)
{
    // Reads the style at the first position of the cell's buffer, and counts a style without a
    // weight as normal. A cell without text may have no buffer, so call this only for cells that
    // hold text.
    const auto weight = [&](int column, int row) {
        wxRichTextAttr style;
        ctrl->GetCell(column, row)->GetRichTextBuffer()->GetStyle(0, style);
        return style.HasFontWeight() ? style.GetFontWeight() : wxFONTWEIGHT_NORMAL;
    };
    ctrl->SelectRow(0, true);
    wxRichTextAttr bold;
    bold.SetFontWeight(wxFONTWEIGHT_BOLD);
    const peru::P<COperationGraphicTableCellSetStyle> style = COperationGraphicTableCellSetStyle::Create(
        "Change style", bold,
        wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_OPTIMIZE | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    // Row 0 gives three objects, including the empty cell in column 1, so the step itself has to
    // pass over that cell.
    for (int column = 0; column < ctrl->GetColumnCount(); ++column)
        if (ctrl->IsCellSelected(column, 0))
            style->AddObject(peru::P<CGraphicTable::CTableObject>(ctrl->GetCell(column, 0)));
    ASSERT_EQ(style->GetObjectCount(), 3);
    const std::string before = state();

    ASSERT_TRUE(ctrl->ExecuteOperation(peru::P<COperation>(style)));
    EXPECT_EQ(weight(0, 0), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(weight(2, 0), wxFONTWEIGHT_BOLD);
    EXPECT_TRUE(ctrl->GetCell(1, 0)->IsEmpty());
    // This cell has text but lies outside the selection.
    EXPECT_NE(weight(1, 1), wxFONTWEIGHT_BOLD);
    // The snapshot carries no font weight, so equality here means that texts and sizes were left
    // alone.
    EXPECT_EQ(state(), before);

    ctrl->Undo();
    EXPECT_NE(weight(0, 0), wxFONTWEIGHT_BOLD);
    EXPECT_NE(weight(2, 0), wxFONTWEIGHT_BOLD);
    EXPECT_TRUE(ctrl->GetCell(1, 0)->IsEmpty());
    EXPECT_EQ(state(), before);
}

TEST_F(TableOperations, ChangeTextOnACellWithoutTextUndoesToAnEmptyCell)
{
    std::unique_ptr<wxRichTextBuffer> source(CopyRichTextBuffer(nullptr));
    source->AddParagraph("new");
    const peru::P<COperationGraphicTableCellSetRichTextBuffer> change =
        COperationGraphicTableCellSetRichTextBuffer::Create("Change text");
    change->AddObject(peru::P<CGraphicTable::CTableObject>(ctrl->GetCell(1, 0)));
    change->SetRichTextBuffer(source.get());
    // The step keeps its own copy.
    source.reset();

    ASSERT_TRUE(ctrl->ExecuteOperation(peru::P<COperation>(change)));
    EXPECT_EQ(cellText(table(), 1, 0), "'new'");
    ctrl->Undo();
    EXPECT_TRUE(ctrl->GetCell(1, 0)->IsEmpty());
    ctrl->Redo();
    EXPECT_EQ(cellText(table(), 1, 0), "'new'");
}

TEST_F(TableOperations, AnObjectThatIsNoCellRaisesTheCastErrorAndNothingIsRecorded)
{
    const peru::P<COperationGraphicTableCellClear> clear = COperationGraphicTableCellClear::Create("Clear cells");
    // A row is accepted as a table object when added; the cast to a cell fails only when the step
    // is executed, and the exception leaves ExecuteOperation before anything is recorded.
    clear->AddObject(peru::P<CGraphicTable::CTableObject>(ctrl->GetRow(0)));
    EXPECT_THROW(ctrl->ExecuteOperation(peru::P<COperation>(clear)), peru::CCastError);
    EXPECT_EQ(ctrl->GetHistory()->GetCount(), 0);
}

} // namespace

namespace {

// An undo of a structural step puts new cell objects into the table: the cell steps recorded before it must
// still reach the cells at their places.
TEST_F(TableOperations, CellStepsBeforeAStructuralStepUndoAndRedoOnTheRightCells)
{
    const std::string before = state();
    const peru::P<COperationGraphicTableCellClear> clear = COperationGraphicTableCellClear::Create("Clear cells");
    clear->AddObject(peru::P<CGraphicTable::CTableObject>(ctrl->GetCell(0, 0)));
    clear->AddObject(peru::P<CGraphicTable::CTableObject>(ctrl->GetCell(1, 1)));
    ASSERT_TRUE(ctrl->ExecuteOperation(peru::P<COperation>(clear)));
    const std::string cleared = state();
    ASSERT_TRUE(ctrl->InsertRows(0, 1));
    // After the insertion at the top, rows 1 and 3 are the former rows 0 and 2, so the cleared
    // cell A0 has now moved twice.
    ASSERT_TRUE(ctrl->ExchangeRows(1, 3));

    ctrl->Undo();
    ctrl->Undo();
    EXPECT_EQ(state(), cleared);
    // The two undos above took back the exchange and the insertion; this one reaches the clear,
    // whose cells have since been replaced by new objects.
    ctrl->Undo();
    EXPECT_EQ(state(), before);
    ctrl->Redo();
    EXPECT_EQ(state(), cleared);
    // With the clear already redone, these two bring back the insertion and the exchange, and the
    // three undos then walk the whole history back once more.
    ctrl->Redo();
    ctrl->Redo();
    ctrl->Undo();
    ctrl->Undo();
    ctrl->Undo();
    EXPECT_EQ(state(), before);
}

} // namespace

namespace {

TEST_F(TableOperations, UndoOfAStructuralStepKeepsTheSelectionOfTheCellsThatStay)
{
    ctrl->SelectRow(0, true);
    ctrl->SelectColumn(2, true);
    ASSERT_TRUE(ctrl->InsertRows(3, 1));
    // This cell exists only until the undo; its flag must vanish with it and not turn up on a
    // remaining cell.
    ctrl->GetCell(0, 3)->SetSelected(true);
    ctrl->Undo();
    // Indexed by row first, while IsCellSelected takes the column first.
    const bool expected[3][3] = {{true, true, true}, {false, false, true}, {false, false, true}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(ctrl->IsCellSelected(column, row), expected[row][column]) << column << "," << row;

    // The flags stay with the places, and restored places start unselected.
    ASSERT_TRUE(ctrl->DeleteRows(0, 1));
    // The deletion moves the former rows 1 and 2, each selected only in column 2, to places 0 and
    // 1. Undo keeps the flags there, so (0,0) is unselected although it was selected before the
    // deletion, (2,1) stays selected, and the restored last row starts unselected.
    ctrl->Undo();
    EXPECT_FALSE(ctrl->IsCellSelected(0, 0));
    EXPECT_TRUE(ctrl->IsCellSelected(2, 1));
    EXPECT_FALSE(ctrl->IsCellSelected(2, 2));
}

} // namespace
