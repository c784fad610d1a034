#pragma once
// The linear undo and redo history of one editing view.
#include <vector>

#include "framework/core/object/object.h"
#include "graphics/editor/operation.h"

namespace graphics::components {

class COperationHistory : public peru::CObject
{
public:
    // The most older entries kept when a new one is appended, unless a view sets its own.
    static constexpr int kLimit = 99999;

    void SetLimit(int limit) { m_limit = limit < 0 ? 0 : limit; }
    int GetLimit() const { return m_limit; }

    // Runs the operation and records it when its Do succeeds. A failing or throwing Do leaves
    // the history as it was, redo branch included.
    bool Execute(const peru::P<COperation>& operation);
    bool CanUndo() const { return m_current >= 0; }
    void Undo();
    bool CanRedo() const { return m_current < GetCount() - 1; }
    // Steps forward even when the operation's Do now fails; returns its result.
    bool Redo();
    peru::P<COperation> GetUndoOperation() const;
    peru::P<COperation> GetRedoOperation() const;
    void Clear();

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    int GetCurrent() const { return m_current; }
    peru::P<COperation> GetEntry(int index) const { return m_entries.at(index); }

private:
    std::vector<peru::P<COperation>> m_entries;
    int m_current = -1;
    int m_limit = kLimit;
};

peru::P<COperationHistory>& createOperationHistory(peru::P<COperationHistory>& out);

} // namespace graphics::components
