#pragma once
// The window's one undo history: the track list's own edits (deleting items, turning pictures) and the clip editor's
// steps on the titles, in the order they were made; undo takes back the newest, redo does again the one undone last.
//
// A track-list step is an operation on the show the list draws, which keeps where the show's items stood before and
// after it, and whole only the items it took away or added; undo and redo put back the items' places, times and turns (what else an item holds, its motion or
// transition, stays as the show has it), and the list makes its rows again from the same item objects (found by the
// show items' ids). A step is only taken back (or redone) while the show is as the step left it (or found it): a
// change that no step holds is never lost to an undo.
//
// A clip editor step stays in the editor's own history, which does and undoes it; this history holds its place among
// the others. The editor's history ends with the document it shows, and its steps leave this one with it.
#include <cstdint>
#include <vector>

#include "app/project/tracklist/track_list_box.h"
#include "app/show/show_operation.h"
#include "framework/core/object/object.h"

namespace graphics::components {
class CEditor;
}

namespace med {

class CSlideshowTrackListBox;

class CShowHistory
{
public:
    // The most track-list steps kept: each holds the place of every item of the show twice.
    static constexpr int kShowStepLimit = 20;

    // Runs an edit of the list's show as a step, taking the show as it stands before and after it. A step that
    // changed nothing is not kept. Answers whether the show changed; an edit that throws leaves the show as it was
    // and the error goes on. The editor is the clip editor, whose lost steps leave the history (it may be none).
    bool record(CSlideshowTrackListBox& list, const graphics::components::CEditor* editor, const wxString& name,
                CShowOperation::Edit edit);
    // A step the clip editor has just done for the first time and keeps as its newest.
    void recordEditorStep(const graphics::components::CEditor& editor,
                          const peru::P<graphics::components::COperation>& step);

    // The step undo (or redo) would take, null when there is none or it does not apply to the show as it is now.
    peru::P<graphics::components::COperation> nextStep(bool redo, CSlideshowTrackListBox& list,
                                                       const graphics::components::CEditor* editor);
    enum class Taken { nothing, showStep, editorStep };
    // Takes the newest step back (or does again the one undone last) when it applies.
    Taken step(bool redo, CSlideshowTrackListBox& list, graphics::components::CEditor* editor);
    void clear();
    int getStepCount() const { return static_cast<int>(m_steps.size()); }

private:
    struct Step
    {
        peru::P<graphics::components::COperation> operation;
        // A step of the clip editor's history, else a CShowOperation on the list's show.
        bool ofEditor = false;
        // The row items that drew the items one side of a track-list step has and the other lacks, handed back to
        // the list when it draws that side again.
        CTrackListBox::RowItemsById rows;
    };
    // The editor's steps its history no longer holds leave this one.
    void dropLostEditorSteps(const graphics::components::CEditor* editor);
    void append(Step step);
    // The index of the step undo (or redo) would take when it applies, else -1.
    int applicableStep(bool redo, CSlideshowTrackListBox& list, const graphics::components::CEditor* editor) const;

    std::vector<Step> m_steps;
    // The last step done; -1 when every step is undone.
    int m_current = -1;
    // Whether a track-list step applied to the show when last asked, and what was asked.
    struct Checked
    {
        const CShow* show = nullptr;
        std::uint64_t editCount = 0;
        const graphics::components::COperation* operation = nullptr;
        bool redo = false;
        bool applies = false;
    };
    mutable Checked m_checked;
};

} // namespace med
