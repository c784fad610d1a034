#pragma once
// The table editor's record of one structural change to the whole table. The editor's grid is
// reached through ITableOperationControl, which the table editor's grid implements.
#include <cstdint>
#include <vector>

#include "graphics/document/graphic_table.h"
#include "graphics/editor/operation.h"

namespace graphics::components {

class COperationTableCtrl;

// The base of the table editor's cell operations: the cells, rows or columns they change, in the
// order added. Do and Undo are the subclass's.
class COperationGraphicTableObject : public COperation
{
public:
    using COperation::COperation;
    void AddObject(const peru::P<CGraphicTable::CTableObject>& object) { m_objects.push_back(object); }
    int GetObjectCount() const { return static_cast<int>(m_objects.size()); }
    peru::P<CGraphicTable::CTableObject> GetObject(int index) const { return m_objects.at(index); }

private:
    std::vector<peru::P<CGraphicTable::CTableObject>> m_objects;
};

// What the structural table actions need of the table editor's grid.
class ITableOperationControl
{
public:
    virtual ~ITableOperationControl() = default;
    // The edited table, in place.
    virtual peru::P<CGraphicElement> GetTable() = 0;
    virtual bool DeleteColumns(int index, int count) = 0;
    virtual void InsertColumns(int index, int count) = 0;
    virtual void ResizeColumn(int column, int width) = 0;
    virtual bool DeleteRows(int index, int count) = 0;
    virtual void InsertRows(int index, int count) = 0;
    virtual void ExchangeRows(int first, int second) = 0;
    // The table editor's own action (code 6), read from the operation's fields.
    virtual bool DoTableAction(COperationTableCtrl& operation) = 0;
};

enum TableAction : int {
    kTableDeleteColumns = 0,
    kTableInsertColumns = 1,
    kTableResizeColumn = 2,
    kTableDeleteRows = 3,
    kTableInsertRows = 4,
    kTableExchangeRows = 5,
    kTableOwnAction = 6,
};

class COperationTableCtrl : public COperation
{
public:
    COperationTableCtrl(ITableOperationControl* control, const wxString& name) : COperation(name), m_control(control) {}

    // Each setter stores its code and its two values and nothing else, so the last one wins.
    void SetDeleteColumns(std::int32_t index, std::int32_t count)
    {
        set(kTableDeleteColumns, m_index, index, m_columnCount, count);
    }
    void SetInsertColumns(std::int32_t index, std::int32_t count)
    {
        set(kTableInsertColumns, m_index, index, m_columnCount, count);
    }
    void SetResizeColumn(std::int32_t column, std::int32_t width)
    {
        set(kTableResizeColumn, m_resizeColumn, column, m_width, width);
    }
    void SetDeleteRows(std::int32_t index, std::int32_t count)
    {
        set(kTableDeleteRows, m_index, index, m_rowCount, count);
    }
    void SetInsertRows(std::int32_t index, std::int32_t count)
    {
        set(kTableInsertRows, m_index, index, m_rowCount, count);
    }
    void SetExchangeRows(std::int32_t first, std::int32_t second)
    {
        set(kTableExchangeRows, m_firstRow, first, m_secondRow, second);
    }
    // The table editor's own codes.
    void SetAction(std::int32_t action) { m_action = action; }

    std::int32_t GetAction() const { return m_action; }
    std::int32_t GetIndex() const { return m_index; }
    std::int32_t GetResizeColumn() const { return m_resizeColumn; }
    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetFirstRow() const { return m_firstRow; }
    std::int32_t GetSecondRow() const { return m_secondRow; }
    std::int32_t GetColumnCount() const { return m_columnCount; }
    std::int32_t GetRowCount() const { return m_rowCount; }
    const peru::P<CGraphicElement>& GetSnapshot() const { return m_snapshot; }

    // Snapshots the whole table, then performs the recorded action.
    bool Do() override;
    // Gives the table its snapshot back.
    void Undo() override;

private:
    void set(std::int32_t action, std::int32_t& first, std::int32_t a, std::int32_t& second, std::int32_t b)
    {
        m_action = action;
        first = a;
        second = b;
    }

    ITableOperationControl* m_control;
    std::int32_t m_action = 0;
    std::int32_t m_index = 0;
    std::int32_t m_resizeColumn = 0;
    std::int32_t m_width = 0;
    std::int32_t m_firstRow = 0;
    std::int32_t m_secondRow = 0;
    std::int32_t m_columnCount = 0;
    std::int32_t m_rowCount = 0;
    peru::P<CGraphicElement> m_snapshot;
};

} // namespace graphics::components
