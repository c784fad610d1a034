#pragma once
// The undo history of the track list's own edits (deleting items, turning pictures). Each step is an operation on
// the show the list draws, which keeps the show's tracks as they were before and after it; undo and redo put back
// the items' places, times and turns (what else an item holds, its motion or transition, stays as the show has it),
// and the list makes its rows again from the same item objects (found by the show items' ids). A step is only
// taken back (or redone) while the show is as the step left it (or found it): a change that no step holds is never
// lost to an undo.
#include <cstdint>
#include <vector>

#include "app/project/tracklist/track_list_box.h"
#include "app/show/show_operation.h"
#include "framework/core/object/object.h"

namespace med {

class CSlideshowTrackListBox;

class CTrackListHistory
{
public:
    static constexpr int kLimit = 20;

    // Runs an edit of the list's show as a step, taking the show as it stands before and after it. A step that
    // changed nothing is not kept. The stamp orders the step among the other histories of the window. Answers
    // whether the show changed; an edit that throws leaves the show as it was and the error goes on.
    bool record(CSlideshowTrackListBox& list, const wxString& name, CShowOperation::Edit edit, std::int64_t stamp);
    // The stamp of the step undo or redo would take, or -1 when there is none or it does not apply to the list as
    // it is now.
    std::int64_t undoStamp(CSlideshowTrackListBox& list);
    std::int64_t redoStamp(CSlideshowTrackListBox& list);
    // Take back or redo one step, giving it the new stamp; false when there was none that applies.
    bool undo(CSlideshowTrackListBox& list, std::int64_t stamp);
    bool redo(CSlideshowTrackListBox& list, std::int64_t stamp);
    void clear();
    bool canUndo() const { return m_current >= 0; }
    bool canRedo() const { return m_current + 1 < static_cast<int>(m_steps.size()); }

private:
    struct Step
    {
        peru::P<CShowOperation> operation;
        std::int64_t stamp = 0;
        // The row items that drew the show's items before and after the step, handed back to the list when it
        // draws either again.
        CTrackListBox::RowItemsById rows;
    };
    std::vector<Step> m_steps;
    // The last step done; -1 when every step is undone.
    int m_current = -1;
};

} // namespace med
