#include "app/show/show_history.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace med {

namespace {

// The ids of the items one side of a step has and the other lacks (and of those it changed otherwise): what drew them
// is handed back to the views when the step draws that side again (the views still draw the others then).
std::unordered_set<std::uint64_t> showHistoryOneSidedIds(const CShowTracks& side)
{
    std::unordered_set<std::uint64_t> ids;
    for (const std::vector<CShowItem>* items : {&side.main, &side.titles})
        for (const CShowItem& item : *items)
            ids.insert(item.id);
    return ids;
}

} // namespace

CShowHistory::CShowHistory(const peru::P<CShow>& show) : m_show(show)
{
    m_syncedEdits = m_show->getProjectEditCount();
}

CShowHistory::Recording::Recording(CShowHistory& history, const wxString& name)
    : m_history(&history), m_exceptions(std::uncaught_exceptions())
{
    if (history.m_recording++ > 0)
        return;
    history.stepBegins();
    if (history.m_views)
        history.m_views->stepBegins();
    m_operation = CShowOperation::create(history.m_show, name, {}, CShowOperation::Holds::placesTimesAndTurns);
    m_operation->begin();
}

CShowHistory::Recording::Recording(Recording&& other) noexcept
    : m_history(other.m_history), m_operation(std::move(other.m_operation)), m_exceptions(other.m_exceptions)
{
    other.m_history = nullptr;
}

CShowHistory::Recording::~Recording()
{
    if (!m_history)
        return;
    if (std::uncaught_exceptions() > m_exceptions) {
        // The edit failed half way: the show goes back to where it was.
        CShowHistory& history = *m_history;
        m_history = nullptr;
        if (m_operation) {
            if (history.m_views)
                history.m_views->stepEnds(false, {});
            m_operation->abandon();
        }
        m_operation = nullptr;
        if (--history.m_recording == 0)
            history.stepEnds(false);
        return;
    }
    try {
        finish();
    } catch (...) {
        // A step that cannot be kept (no memory for it) leaves the history as it was.
    }
}

bool CShowHistory::Recording::finish()
{
    if (!m_history)
        return false;
    CShowHistory& history = *m_history;
    m_history = nullptr;
    --history.m_recording;
    if (!m_operation)
        return false;
    const peru::P<CShowOperation> operation = std::move(m_operation);
    operation->finish();
    if (!operation->changedShow()) {
        if (history.m_views)
            history.m_views->stepEnds(false, {});
        history.stepEnds(false);
        return false;
    }
    peru::P<peru::IBase> kept;
    if (history.m_views) {
        std::unordered_set<std::uint64_t> ids = showHistoryOneSidedIds(operation->getAfter());
        ids.merge(showHistoryOneSidedIds(operation->getBefore()));
        kept = history.m_views->stepEnds(true, ids);
    }
    history.append({operation, nullptr, 0, std::move(kept)});
    history.stepEnds(true);
    history.told();
    return true;
}

CShowHistory::Recording CShowHistory::record(const wxString& name)
{
    return Recording(*this, name);
}

bool CShowHistory::record(const wxString& name, CShowOperation::Edit edit)
{
    Recording recording = record(name);
    const std::uint64_t edits = m_show->getEditCount();
    edit(*m_show);
    // Inside another recording the outer one keeps the step.
    return recording.finish() || (m_recording > 0 && m_show->getEditCount() != edits);
}

void CShowHistory::record(const peru::P<CShowOutsideStep>& step)
{
    if (!step)
        return;
    append({nullptr, step, 0, nullptr});
    stepEnds(true);
    told();
}

void CShowHistory::outsideStepBegins()
{
    stepBegins();
}

void CShowHistory::told()
{
    if (m_stepListener)
        m_stepListener();
}

void CShowHistory::stepBegins()
{
    if (m_show->getProjectEditCount() != m_syncedEdits)
        ++m_unheld;
    m_syncedEdits = m_show->getProjectEditCount();
}

void CShowHistory::stepEnds(bool kept)
{
    // An edit that is no step but changed the show all the same changed it outside the steps.
    if (!kept)
        stepBegins();
    m_syncedEdits = m_show->getProjectEditCount();
}

void CShowHistory::forgetChangesOutsideSteps()
{
    m_syncedEdits = m_show->getProjectEditCount();
}

CShowHistory::Place CShowHistory::markPlace()
{
    stepBegins();
    return getPlace();
}

CShowHistory::Place CShowHistory::getPlace() const
{
    const bool changedSince = m_show->getProjectEditCount() != m_syncedEdits;
    return {m_current >= 0 ? m_steps[std::size_t(m_current)].serial : m_baseSerial, m_unheld + (changedSince ? 1 : 0)};
}

void CShowHistory::append(Step step)
{
    m_steps.erase(m_steps.begin() + (m_current + 1), m_steps.end());
    step.serial = m_nextSerial++;
    m_steps.push_back(std::move(step));
    // Beyond either limit the oldest step of its kind goes, with the steps before it.
    for (const bool outside : {false, true}) {
        const auto ofKind = [outside](const Step& s) { return (s.outside != nullptr) == outside; };
        if (std::count_if(m_steps.begin(), m_steps.end(), ofKind) <= (outside ? kOutsideStepLimit : kShowStepLimit))
            continue;
        const auto last = std::find_if(m_steps.begin(), m_steps.end(), ofKind);
        m_baseSerial = last->serial;
        m_steps.erase(m_steps.begin(), last + 1);
    }
    m_current = static_cast<int>(m_steps.size()) - 1;
}

int CShowHistory::applicableStep(bool redo) const
{
    const int index = redo ? m_current + 1 : m_current;
    if (index < 0 || index >= static_cast<int>(m_steps.size()))
        return -1;
    const Step& step = m_steps[static_cast<std::size_t>(index)];
    // A step beside the show's edits keeps what it works on: it applies in the order made.
    if (step.outside)
        return index;
    // Asked on every idle turn for the undo commands' state: the answer is kept until the show or the step changes.
    Checked& checked = m_checked[redo ? 1 : 0];
    if (checked.editCount != m_show->getEditCount() || checked.operation != step.edit.get()) {
        checked = {m_show->getEditCount(), step.edit.get(), step.edit->showStandsAt(redo)};
    }
    return checked.applies ? index : -1;
}

bool CShowHistory::nextStep(bool redo, wxString* name) const
{
    const int index = applicableStep(redo);
    if (index < 0)
        return false;
    if (name) {
        const Step& step = m_steps[static_cast<std::size_t>(index)];
        *name = step.outside ? step.outside->getName() : step.edit->getName();
    }
    return true;
}

CShowHistory::Taken CShowHistory::step(bool redo)
{
    const int index = applicableStep(redo);
    if (index < 0)
        return Taken::nothing;
    // Held: the step may change the history's steps no more than any other caller.
    const Step step = m_steps[static_cast<std::size_t>(index)];
    stepBegins();
    if (!step.outside && m_views)
        m_views->offer(step.kept);
    m_current = redo ? index : index - 1;
    if (step.outside) {
        if (redo)
            step.outside->redo();
        else
            step.outside->undo();
    } else if (redo) {
        step.edit->Do();
    } else {
        step.edit->Undo();
    }
    stepEnds(true);
    told();
    return step.outside ? Taken::outsideStep : Taken::showStep;
}

void CShowHistory::clear()
{
    m_steps.clear();
    m_current = -1;
    // A place of its own: no place of the steps that went is this one.
    m_baseSerial = m_nextSerial++;
    m_unheld = 0;
    forgetChangesOutsideSteps();
    m_checked[0] = {};
    m_checked[1] = {};
}

} // namespace med
