#pragma once
// The window's one undo history: the window's edits of its show (deleting items, turning pictures, drops, edge drags,
// adds, the settings dialogs...) and the clip editor's steps on the titles, in the order they were made; undo takes
// back the newest, redo does again the one undone last.
//
// A show step is an operation on the show the list draws, which keeps where the show's items stood before and after
// it, whole only the items it took away or added and those it changed otherwise (a fixed length, a transition), and the
// settings it changed; undo and redo put back the items' places, times and turns and what else the step changed (what
// an item gained since in other ways, a motion, stays as the show has it), and the list's rows follow with the same
// row items (found by the show items' ids), only those of the items the step took out or brought back changing. A step
// is only taken back (or redone) while the show is as the step left it (or found it): a change that no step holds is
// never lost to an undo.
//
// A clip editor step is an operation on the titles' elements that the window hands over once the editor has done it
// (wrapped so that it undoes and redoes itself on the titles, whatever the editor shows by then): it stays within reach
// in the order made when the editor shows another time.
//
// Every step kept, undone or redone is told to the history's listener: the window's "modified" follows the history's
// place, which a save and a load remember, as an undo stack's clean index.
#include <cstdint>
#include <functional>
#include <vector>

#include "app/project/tracklist/track_list_box.h"
#include "app/show/show_operation.h"
#include "framework/core/object/object.h"

namespace med {

class CSlideshowTrackListBox;

class CShowHistory
{
public:
    // The most track-list steps kept, and the most clip editor steps.
    static constexpr int kShowStepLimit = 20;
    static constexpr int kEditorStepLimit = 20;

    // Runs an edit of the list's show as a step, taking the show as it stands before and after it. A step that
    // changed nothing is not kept. Answers whether the show changed; an edit that throws leaves the show as it was
    // and the error goes on. An edit recorded while another is being recorded is part of that one.
    bool record(CSlideshowTrackListBox& list, const wxString& name, CShowOperation::Edit edit);
    // The same for an edit made in the recording's lifetime (a dialog that changes the show's settings itself):
    // the step is kept as the recording ends, or at finish; an exception that ends it puts the show back.
    class Recording
    {
    public:
        Recording(CShowHistory& history, CSlideshowTrackListBox& list, const wxString& name);
        Recording(Recording&& other) noexcept;
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;
        Recording& operator=(Recording&&) = delete;
        ~Recording();
        // Keeps the step now; whether the show changed.
        bool finish();

    private:
        CShowHistory* m_history;
        CSlideshowTrackListBox* m_list;
        peru::P<CShowOperation> m_operation;
        // The row items that left the rows while the recording ran: those of the items the edit took away are handed
        // back by undo.
        std::vector<peru::P<CDynamicRowListBoxRowItem>> m_rows;
        int m_exceptions = 0;
    };
    // Told after a step was kept, undone or redone.
    void setStepListener(std::function<void()> listener) { m_stepListener = std::move(listener); }
    // A step the clip editor has just done for the first time, as an operation that undoes and redoes it.
    void recordEditorStep(const peru::P<graphics::components::COperation>& step);

    // Where the history stands: the step last done (each step kept has a number of its own, and so has none done after
    // a clear) and how often the show changed outside any step. The project is as a save or a load left it exactly
    // when the history stands at the place it stood then.
    struct Place
    {
        std::uint64_t step = 0;
        std::uint64_t unheld = 0;
        bool operator==(const Place&) const = default;
    };
    Place getPlace() const;
    // The place now, as a save or a load takes it: the changes made outside steps until now count as one, and any
    // later one moves the place again.
    Place markPlace();
    // The show whose changes outside any step count against the place (the list's).
    void setShow(const peru::P<CShow>& show);
    // The clip editor runs a step for the first time: the changes of the show until it is kept belong to it.
    void editorStepBegins();
    // The show's changes since the last step were none of the user's (a load that stopped put the project back).
    void forgetChangesOutsideSteps();

    // The step undo (or redo) would take, null when there is none or it does not apply to the show as it is now.
    peru::P<graphics::components::COperation> nextStep(bool redo, CSlideshowTrackListBox& list);
    enum class Taken { nothing, showStep, editorStep };
    // Takes the newest step back (or does again the one undone last) when it applies.
    Taken step(bool redo, CSlideshowTrackListBox& list);
    void clear();
    int getStepCount() const { return static_cast<int>(m_steps.size()); }

private:
    struct Step
    {
        peru::P<graphics::components::COperation> operation;
        // The place the history stands at once the step is done.
        std::uint64_t serial = 0;
        // A step of the clip editor, else a CShowOperation on the list's show.
        bool ofEditor = false;
        // The row items that drew the items one side of a track-list step has and the other lacks, handed back to
        // the list when it draws that side again.
        CTrackListBox::RowItemsById rows;
    };
    void append(Step step);
    // The index of the step undo (or redo) would take when it applies, else -1.
    int applicableStep(bool redo, CSlideshowTrackListBox& list) const;

    void told();
    // A step begins (or ends): the show's changes since the last one were made outside any step.
    void stepBegins();
    void stepEnds(bool kept);

    std::vector<Step> m_steps;
    // The last step done; -1 when every step is undone.
    int m_current = -1;
    // The place when no step is done, and the next step's.
    std::uint64_t m_baseSerial = 0;
    std::uint64_t m_nextSerial = 1;
    peru::P<CShow> m_show;
    // The show's project edit count when the last step ended, and the changes outside steps counted since.
    std::uint64_t m_syncedEdits = 0;
    std::uint64_t m_unheld = 0;
    // Recordings under way: only the outermost makes a step.
    int m_recording = 0;
    std::function<void()> m_stepListener;
    // Whether a track-list step applied to the show when last asked, and what was asked.
    struct Checked
    {
        const CShow* show = nullptr;
        std::uint64_t editCount = 0;
        const graphics::components::COperation* operation = nullptr;
        bool redo = false;
        bool applies = false;
    };
    // One for undo, one for redo: the tool bar asks for both on every idle turn.
    mutable Checked m_checked[2];
};

} // namespace med
