#pragma once
// The show's one undo history: every edit of the show (deleting items, turning pictures, drops, edge drags, adds, the
// settings dialogs...) and the steps made beside it on the titles' elements (the clip editor's), in the order they were
// made; undo takes back the newest, redo does again the one undone last.
//
// How an edit becomes a step: through record, and nothing else. An edit of the show runs inside record(name, edit)
// (or, for an edit a dialog or a long run makes over a time, between record(name) and the end of the Recording it
// answers); a step beside the show's edits is handed to record(step) once done. Records inside another are part of
// it. A step of the show is a CShowOperation, which keeps where the show's items stood before and after it, whole
// only the items it took away or added and those it changed otherwise (a fixed length, a transition, a motion), and
// the settings it changed; undo and redo put back the items' places, times and turns and what else the step changed,
// each item keeping what the step did not change. A step is only taken back (or redone) while the show is as the step
// left it (or found it): a change that no step holds is never lost to an undo. The views that draw the show keep with
// each step what drew the items it took out (IShowStepViews), and get it back when the step brings them back.
//
// A step made beside the show's edits (CShowOutsideStep, the clip editor's on a title's elements) takes itself back
// and does itself again; it stays within reach in the order made.
//
// The history has a place: the step last done, and the changes of the show made outside any step. The project is as
// the file holds it exactly when the history stands where it stood when the file was written or read, as an undo
// stack's clean index. Every step kept, undone or redone is told to the history's listener.
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include <wx/string.h>

#include "app/show/show_operation.h"
#include "framework/core/object/object.h"

namespace med {

// A step beside the show's own edits: it takes itself back and does itself again.
class CShowOutsideStep : public peru::CObject
{
public:
    explicit CShowOutsideStep(const wxString& name) : m_name(name) {}
    const wxString& getName() const { return m_name; }
    virtual void undo() = 0;
    virtual void redo() = 0;

private:
    wxString m_name;
};

// What the views that draw the show keep for the steps: what drew the items a step takes out (a track list's row
// items with their drawings), handed back when the step brings them back.
struct IShowStepViews
{
    virtual ~IShowStepViews() = default;
    // An edit begins as a step: what leaves the views until it ends is kept aside.
    virtual void stepBegins() = 0;
    // It ended: what the views keep of the items with the ids, for when the step is taken back or done again (null for
    // nothing); none when the edit is no step.
    virtual peru::P<peru::IBase> stepEnds(bool kept, const std::unordered_set<std::uint64_t>& ids) = 0;
    // A step is about to be taken back or done again: what it kept.
    virtual void offer(const peru::P<peru::IBase>& kept) = 0;
};

class CShowHistory
{
public:
    // The most steps of the show's own kept, and the most steps beside them.
    static constexpr int kShowStepLimit = 20;
    static constexpr int kOutsideStepLimit = 20;

    explicit CShowHistory(const peru::P<CShow>& show);
    const peru::P<CShow>& getShow() const { return m_show; }
    // The views whose drawings the steps keep; none by default.
    void setViews(IShowStepViews* views) { m_views = views; }

    // Runs an edit of the show as a step, taking the show as it stands before and after it. A step that changed
    // nothing is not kept. Answers whether the show changed; an edit that throws leaves the show as it was and the
    // error goes on. An edit recorded while another is being recorded is part of that one.
    bool record(const wxString& name, CShowOperation::Edit edit);
    // The same for an edit made in the recording's lifetime (a dialog that changes the show's settings itself, an add
    // of files): the step is kept as the recording ends, or at finish; an exception that ends it puts the show back.
    class Recording
    {
    public:
        Recording(Recording&& other) noexcept;
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;
        Recording& operator=(Recording&&) = delete;
        ~Recording();
        // Keeps the step now; whether the show changed.
        bool finish();

    private:
        friend class CShowHistory;
        Recording(CShowHistory& history, const wxString& name);

        CShowHistory* m_history;
        peru::P<CShowOperation> m_operation;
        int m_exceptions = 0;
    };
    [[nodiscard]] Recording record(const wxString& name);
    // A step beside the show's own edits, done once already; it joins the history as its newest.
    void record(const peru::P<CShowOutsideStep>& step);
    // Such a step is about to be done for the first time: the changes of the show until it is kept belong to it.
    void outsideStepBegins();
    // Told after a step was kept, undone or redone.
    void setStepListener(std::function<void()> listener) { m_stepListener = std::move(listener); }

    // Where the history stands: the step last done (each step kept has a number of its own, and so has none done after
    // a clear) and how often the show changed outside any step.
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
    // The show's changes since the last step were none of the user's (a load that stopped put the project back).
    void forgetChangesOutsideSteps();

    // Whether undo (or redo) would take a step: there is one, and it applies to the show as it is now; its name.
    bool nextStep(bool redo, wxString* name = nullptr) const;
    enum class Taken { nothing, showStep, outsideStep };
    // Takes the newest step back (or does again the one undone last) when it applies.
    Taken step(bool redo);
    void clear();
    int getStepCount() const { return static_cast<int>(m_steps.size()); }

private:
    struct Step
    {
        // An edit of the show, else a step beside it.
        peru::P<CShowOperation> edit;
        peru::P<CShowOutsideStep> outside;
        // The place the history stands at once the step is done.
        std::uint64_t serial = 0;
        // What the views kept for it.
        peru::P<peru::IBase> kept;
    };
    void append(Step step);
    // The index of the step undo (or redo) would take when it applies, else -1.
    int applicableStep(bool redo) const;
    void told();
    // A step begins (or ends): the show's changes since the last one were made outside any step.
    void stepBegins();
    void stepEnds(bool kept);

    peru::P<CShow> m_show;
    IShowStepViews* m_views = nullptr;
    std::vector<Step> m_steps;
    // The last step done; -1 when every step is undone.
    int m_current = -1;
    // The place when no step is done, and the next step's.
    std::uint64_t m_baseSerial = 0;
    std::uint64_t m_nextSerial = 1;
    // The show's project edit count when the last step ended, and the changes outside steps counted since.
    std::uint64_t m_syncedEdits = 0;
    std::uint64_t m_unheld = 0;
    // Recordings under way: only the outermost makes a step.
    int m_recording = 0;
    std::function<void()> m_stepListener;
    // Whether a step of the show applied to it when last asked, and what was asked.
    struct Checked
    {
        std::uint64_t editCount = 0;
        const CShowOperation* operation = nullptr;
        bool applies = false;
    };
    // One for undo, one for redo: the tool bar asks for both on every idle turn.
    mutable Checked m_checked[2];
};

} // namespace med
