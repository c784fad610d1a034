/*
 * Keeps operations in one line, with m_current at the newest applied entry or at -1: entries up to
 * it can be undone, later ones redone.
 */
#include "graphics/editor/operation_history.h"

namespace graphics::components {

bool COperationHistory::Execute(const peru::P<COperation>& operation)
{
    if (!operation->Do())
        return false;
    // Drops the redo branch: with five entries and m_current at 2, entries 4 and 3 go.
    while (m_current < GetCount() - 1)
        m_entries.pop_back();
    // Trimmed before the append, so a full history holds the limit plus the newest.
    if (GetCount() > m_limit)
        m_entries.erase(m_entries.begin(), m_entries.begin() + (GetCount() - m_limit));
    // Read before the append, the count is the new entry's index; it also replaces an index made
    // stale by the trim.
    m_current = GetCount();
    m_entries.push_back(operation);
    return true;
}

void COperationHistory::Undo()
{
    if (m_entries.empty() || m_current < 0)
        return;
    const int i = m_current;
    // Moved first, so the entry counts as undone even if its Undo throws.
    m_current = i - 1;
    m_entries[i]->Undo();
}

bool COperationHistory::Redo()
{
    if (m_current >= GetCount() - 1)
        return false;
    ++m_current;
    return m_entries[m_current]->Do();
}

peru::P<COperation> COperationHistory::GetUndoOperation() const
{
    return m_current >= 0 ? m_entries[m_current] : nullptr;
}

peru::P<COperation> COperationHistory::GetRedoOperation() const
{
    return m_current < GetCount() - 1 ? m_entries[m_current + 1] : nullptr;
}

void COperationHistory::Clear()
{
    m_entries.clear();
    m_current = -1;
}

peru::P<COperationHistory>& createOperationHistory(peru::P<COperationHistory>& out)
{
    peru::createInto<COperationHistory>(out);
    return out;
}

} // namespace graphics::components
