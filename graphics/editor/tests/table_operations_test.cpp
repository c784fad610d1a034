/*
 * Checks the undoable table operations: those that ask a table control to change columns and rows,
 * and those that work on a list of cells. The first kind runs against a fake grid, which logs each
 * call and adds a star to the text of its fake table, so a test can compare both the call made and
 * the state restored by Undo. The second kind uses a real table and a small operation that clears
 * cells. Both are also driven through a history.
 */
#include <gtest/gtest.h>

#include <string>

#include "graphics/document/element_types.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/rich_text.h"
#include "graphics/editor/operation_history.h"
#include "graphics/editor/table_operations.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// A table standing for the real one: its cells are a text.
class CFakeTable : public CGraphicElement
{
public:
    // Goes through Assign, so the copy carries the cells too.
    peru::P<CGraphicElement> Clone() const override
    {
        peru::P<CGraphicElement> copy = peru::adoptPtr<CGraphicElement>(new CFakeTable());
        copy->Assign(this);
        return copy;
    }
    // The operation gets the table as a plain CGraphicElement, so the cells can be saved and
    // restored only through the virtual calls. If cells were not copied here, Undo would leave
    // "abc*" behind.
    void Assign(const CGraphicElement* other) override
    {
        CGraphicElement::Assign(other);
        // For an element of another type, or null, the cast gives null and the cells stay as they
        // are.
        if (auto* table = dynamic_cast<const CFakeTable*>(other))
            cells = table->cells;
    }
    int GetType() const override { return kTypeTable; }
    std::string cells = "abc";
};

// Records the calls; the deleting actions answer as told and change the table.
class CFakeGrid : public ITableOperationControl
{
public:
    peru::P<CGraphicElement> GetTable() override { return table; }
    bool DeleteColumns(int index, int count) override { return record("delcol", index, count, answer); }
    void InsertColumns(int index, int count) override { record("inscol", index, count, true); }
    void ResizeColumn(int column, int width) override { record("resize", column, width, true); }
    bool DeleteRows(int index, int count) override { return record("delrow", index, count, answer); }
    void InsertRows(int index, int count) override { record("insrow", index, count, true); }
    void ExchangeRows(int first, int second) override { record("exchange", first, second, true); }
    // Logs the action code and the index, not the count, so its entry reads differently from the
    // other calls.
    bool DoTableAction(COperationTableCtrl& operation) override
    {
        return record("own", operation.GetAction(), operation.GetIndex(), answer);
    }

    peru::P<CFakeTable> table = peru::adoptPtr(new CFakeTable());
    std::string calls;
    // Returned by the deleting actions and the control's own action; the others have no result to
    // give.
    bool answer = true;

private:
    // Changes the table whatever the result is, so that a refused deletion also leaves something
    // for Undo to restore. One star per call makes the number of changes visible.
    bool record(const char* name, int a, int b, bool result)
    {
        calls += std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
        table->cells += "*";
        return result;
    }
};

TEST(OperationTableCtrl, PerformsTheActionOfTheLastSetterAndUndoRestoresTheTable)
{
    using Setter = void (COperationTableCtrl::*)(std::int32_t, std::int32_t);
    struct Case
    {
        Setter setter;
        int action;
        std::string calls;
        // True for the two deletions, whose Do passes on the control's answer. The other actions
        // return nothing, so Do reports success.
        bool followsAnswer;
    };
    const Case cases[] = {
        {&COperationTableCtrl::SetDeleteColumns, 0, "delcol(2,3)", true},
        {&COperationTableCtrl::SetInsertColumns, 1, "inscol(2,3)", false},
        {&COperationTableCtrl::SetResizeColumn, 2, "resize(2,3)", false},
        {&COperationTableCtrl::SetDeleteRows, 3, "delrow(2,3)", true},
        {&COperationTableCtrl::SetInsertRows, 4, "insrow(2,3)", false},
        {&COperationTableCtrl::SetExchangeRows, 5, "exchange(2,3)", false},
    };
    for (const Case& c : cases) {
        for (bool answer : {true, false}) {
            SCOPED_TRACE(c.calls + (answer ? " true" : " false"));
            CFakeGrid grid;
            grid.answer = answer;
            // The operation keeps working through the address of grid, which is declared first and
            // so outlives it.
            peru::P<COperationTableCtrl> op = peru::adoptPtr(new COperationTableCtrl(&grid, "Change Table"));
            // The first setter's values stay in their fields but are not used.
            op->SetExchangeRows(8, 9);
            (op.get()->*c.setter)(2, 3);
            EXPECT_EQ(op->GetAction(), c.action);
            EXPECT_EQ(op->Do(), c.followsAnswer ? answer : true);
            EXPECT_EQ(grid.calls, c.calls);
            EXPECT_EQ(grid.table->cells, "abc*");
            // Also run after a Do that returned false: the table is put back to "abc" in that case
            // as well.
            op->Undo();
            EXPECT_EQ(grid.table->cells, "abc");
        }
    }
}

TEST(OperationTableCtrl, WithoutASetterDeletesNoColumnsAndOtherCodesFail)
{
    CFakeGrid grid;
    peru::P<COperationTableCtrl> op = peru::adoptPtr(new COperationTableCtrl(&grid, ""));
    // A new operation has action 0 with index and count 0, which is a deletion of no columns, and
    // it still reaches the control.
    EXPECT_TRUE(op->Do());
    EXPECT_EQ(grid.calls, "delcol(0,0)");

    grid.calls.clear();
    // Has the value 6, as the log shows. The control performs this action itself, and its false
    // becomes the result of Do.
    op->SetAction(kTableOwnAction);
    grid.answer = false;
    EXPECT_FALSE(op->Do());
    EXPECT_EQ(grid.calls, "own(6,0)");

    grid.calls.clear();
    // One past the last known code: Do fails without calling the control.
    op->SetAction(7);
    EXPECT_FALSE(op->Do());
    EXPECT_EQ(grid.calls, "");
}

TEST(OperationTableCtrl, RunsThroughAHistoryOfItsOwn)
{
    CFakeGrid grid;
    peru::P<COperationHistory> history;
    createOperationHistory(history);
    // Each operation must remember the table as it was before its own Do: "abc" for the first,
    // "abc*" for the second. Undoing both therefore goes back star by star, and one redo gives
    // "abc*" again.
    for (int i = 0; i < 2; ++i) {
        peru::P<COperationTableCtrl> op = peru::adoptPtr(new COperationTableCtrl(&grid, "Insert"));
        op->SetInsertRows(i, 1);
        ASSERT_TRUE(history->Execute(op));
    }
    EXPECT_EQ(grid.table->cells, "abc**");
    history->Undo();
    history->Undo();
    EXPECT_EQ(grid.table->cells, "abc");
    EXPECT_TRUE(history->Redo());
    EXPECT_EQ(grid.table->cells, "abc*");
}

// A cell operation as the table editor builds them: it clears its cells' texts.
class CClearCells : public COperationGraphicTableObject
{
public:
    using COperationGraphicTableObject::COperationGraphicTableObject;
    bool Do() override
    {
        // A redo calls Do again. Without this the new copies would follow the old ones, and Undo
        // would restore by index from the outdated ones.
        m_copies.clear();
        for (int i = 0; i < GetObjectCount(); ++i) {
            // The cast is unchecked, so only cells may be added to this operation.
            auto* cell = static_cast<CGraphicTable::CCell*>(GetObject(i).get());
            m_copies.push_back(cell->CreateNew());
            // The copy must be filled before ClearContent empties the cell.
            m_copies.back()->Assign(cell);
            cell->ClearContent();
        }
        // Without objects there is nothing to undo, and the failure keeps the operation out of the
        // history.
        return GetObjectCount() > 0;
    }
    // Relies on an earlier Do: copy i belongs to object i, so no object may be added between the
    // two calls.
    void Undo() override
    {
        for (int i = 0; i < GetObjectCount(); ++i)
            GetObject(i)->Assign(m_copies[i].get());
    }

private:
    std::vector<peru::P<CGraphicTable::CTableObject>> m_copies;
};

TEST(OperationGraphicTableObject, HoldsItsCellsInOrderForTheCellOperations)
{
    const peru::P<CGraphicElement> element = CGraphicTable::Create();
    auto* table = static_cast<CGraphicTable*>(element.get());
    table->Resize(2, 2);
    // The buffer is freed when the lambda ends, yet the text is read much later, so the cell has
    // to hold a copy of its own.
    const auto setText = [&](int col, int row, const wxString& content) {
        std::unique_ptr<wxRichTextBuffer> buffer(CopyRichTextBuffer(nullptr));
        buffer->InsertTextWithUndo(0, content, nullptr);
        table->GetCell(col, row)->SetRichTextBuffer(buffer.get());
    };
    setText(0, 0, "top left");
    setText(1, 1, "bottom right");

    const peru::P<CClearCells> op = peru::adoptPtr(new CClearCells("Clear Cells"));
    EXPECT_EQ(op->GetKind(), kOperationPlain);
    // Added against the table's order, so the checks below show that the order of adding is what
    // counts.
    op->AddObject(table->GetCell(1, 1));
    op->AddObject(table->GetCell(0, 0));
    ASSERT_EQ(op->GetObjectCount(), 2);
    EXPECT_EQ(op->GetObject(0), table->GetCell(1, 1));
    EXPECT_EQ(op->GetObject(1), table->GetCell(0, 0));

    peru::P<COperationHistory> history;
    createOperationHistory(history);
    ASSERT_TRUE(history->Execute(op));
    EXPECT_TRUE(table->GetCell(0, 0)->IsEmpty());
    EXPECT_TRUE(table->GetCell(1, 1)->IsEmpty());
    history->Undo();
    ASSERT_FALSE(table->GetCell(1, 1)->IsEmpty());
    // Compares the text itself, since a cell that is merely not empty could hold the wrong
    // content.
    const wxRichTextBuffer* restored = table->GetCell(1, 1)->GetRichTextBuffer();
    EXPECT_EQ(restored->GetTextForRange(restored->GetOwnRange()), "bottom right");
    EXPECT_FALSE(table->GetCell(0, 0)->IsEmpty());
    // Was never filled or added, so clearing and restoring its neighbours must leave it empty.
    EXPECT_TRUE(table->GetCell(1, 0)->IsEmpty());
}

} // namespace
