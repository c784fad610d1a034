#pragma once
// The undo history of the track list's own edits (deleting items, turning pictures). A step keeps the rows as
// they were before and after the edit: the items in their order with their times and turns. Undo and redo put
// the same item objects back. A step is only taken back (or redone) while the rows are as the step left them (or
// found them): a change that no step holds is never lost to an undo.
#include <cstdint>
#include <vector>

#include "framework/core/object/object.h"

namespace med {

class CDynamicRowListBoxRowItem;
class CTrackListBox;

class CTrackListState
{
public:
    // The main, credits and subtitle rows of the list as they are now.
    static CTrackListState capture(CTrackListBox& list);
    // Puts the rows back as captured, with the credits' partners linked again. Pictures that come back are
    // handed to the list's resolver again.
    void restore(CTrackListBox& list) const;
    bool operator==(const CTrackListState& other) const;

private:
    struct Entry
    {
        peru::P<CDynamicRowListBoxRowItem> item;
        double start = 0;
        double end = 0;
        double rotation = 0;
        bool operator==(const Entry& other) const = default;
    };
    std::vector<Entry> m_main;
    std::vector<Entry> m_credits;
    std::vector<Entry> m_subtitles;
};

class CTrackListHistory
{
public:
    static constexpr int kLimit = 20;

    // Records an edit; a step whose two states are equal changed nothing and is not kept. The stamp orders the
    // step among the other histories of the window.
    void record(CTrackListState before, CTrackListState after, std::int64_t stamp);
    // The stamp of the step undo or redo would take, or -1 when there is none or it does not apply to the list as
    // it is now.
    std::int64_t undoStamp(CTrackListBox& list);
    std::int64_t redoStamp(CTrackListBox& list);
    // Take back or redo one step, giving it the new stamp; false when there was none that applies.
    bool undo(CTrackListBox& list, std::int64_t stamp);
    bool redo(CTrackListBox& list, std::int64_t stamp);
    void clear();
    bool canUndo() const { return m_current >= 0; }
    bool canRedo() const { return m_current + 1 < static_cast<int>(m_steps.size()); }

private:
    struct Step
    {
        CTrackListState before;
        CTrackListState after;
        std::int64_t stamp = 0;
    };
    std::vector<Step> m_steps;
    // The last step done; -1 when every step is undone.
    int m_current = -1;
};

} // namespace med
