/*
 * Makes one structural table change through the grid's control and reverts it by restoring a copy
 * of the whole table, so no action needs an inverse of its own.
 */
#include "graphics/editor/table_operations.h"

namespace graphics::components {

bool COperationTableCtrl::Do()
{
    const peru::P<CGraphicElement> table = m_control->GetTable();
    m_snapshot = table->Clone();
    m_snapshot->Assign(table.get());
    switch (m_action) {
    case kTableDeleteColumns:
        // A false result here keeps the operation out of the history.
        return m_control->DeleteColumns(m_index, m_columnCount);
    case kTableInsertColumns:
        m_control->InsertColumns(m_index, m_columnCount);
        return true;
    case kTableResizeColumn:
        m_control->ResizeColumn(m_resizeColumn, m_width);
        return true;
    case kTableDeleteRows:
        return m_control->DeleteRows(m_index, m_rowCount);
    case kTableInsertRows:
        m_control->InsertRows(m_index, m_rowCount);
        return true;
    case kTableExchangeRows:
        m_control->ExchangeRows(m_firstRow, m_secondRow);
        return true;
    case kTableOwnAction:
        return m_control->DoTableAction(*this);
    // Codes outside 0 to 6 are refused with the table unchanged.
    default:
        return false;
    }
}

void COperationTableCtrl::Undo()
{
    // Before the first Do there is no snapshot to restore.
    if (m_snapshot)
        m_control->GetTable()->Assign(m_snapshot.get());
}

} // namespace graphics::components
