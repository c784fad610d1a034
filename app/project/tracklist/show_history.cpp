#include "app/project/tracklist/show_history.h"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <utility>

#include "app/project/tracklist/slideshow_track_list_box.h"

namespace med {

namespace {

// The ids of the items one side of a step has and the other lacks (and of those it changed otherwise): their rows
// are handed back to the list when it draws that side again (the list still draws the others then).
std::unordered_set<std::uint64_t> showHistoryOneSidedIds(const CShowTracks& side)
{
    std::unordered_set<std::uint64_t> ids;
    for (const std::vector<CShowItem>* items : {&side.main, &side.titles})
        for (const CShowItem& item : *items)
            ids.insert(item.id);
    return ids;
}

} // namespace

CShowHistory::Recording::Recording(CShowHistory& history, CSlideshowTrackListBox& list, const wxString& name)
    : m_history(&history), m_list(&list), m_exceptions(std::uncaught_exceptions())
{
    if (history.m_recording++ > 0)
        return;
    history.stepBegins();
    list.setLeavingItems(&m_rows);
    m_operation = CShowOperation::create(list.getShow(), name, {}, CShowOperation::Holds::placesTimesAndTurns);
    m_operation->begin();
}

CShowHistory::Recording::Recording(Recording&& other) noexcept
    : m_history(other.m_history), m_list(other.m_list), m_operation(std::move(other.m_operation)),
      m_rows(std::move(other.m_rows)), m_exceptions(other.m_exceptions)
{
    other.m_history = nullptr;
    if (m_operation)
        m_list->setLeavingItems(&m_rows);
}

CShowHistory::Recording::~Recording()
{
    if (!m_history)
        return;
    if (std::uncaught_exceptions() > m_exceptions) {
        // The edit failed half way: the show goes back to where it was.
        if (m_operation) {
            m_list->setLeavingItems(nullptr);
            m_operation->abandon();
        }
        m_operation = nullptr;
        if (--m_history->m_recording == 0)
            m_history->stepEnds(false);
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
    m_list->setLeavingItems(nullptr);
    operation->finish();
    if (!operation->changedShow()) {
        history.stepEnds(false);
        return false;
    }
    // The rows of the items the edit took away left the rows while it ran; those of the items it added (or changed)
    // are in the rows.
    std::unordered_set<std::uint64_t> ids = showHistoryOneSidedIds(operation->getAfter());
    CTrackListBox::RowItemsById rows = m_list->getRowItemsOf(ids);
    ids.merge(showHistoryOneSidedIds(operation->getBefore()));
    rows.merge(m_list->getRowItemsOf(m_rows, ids));
    m_rows.clear();
    history.append({operation, 0, false, std::move(rows)});
    history.stepEnds(true);
    history.told();
    return true;
}

bool CShowHistory::record(CSlideshowTrackListBox& list, const wxString& name, CShowOperation::Edit edit)
{
    Recording recording(*this, list, name);
    const peru::P<CShow> show = list.getShow();
    const std::uint64_t edits = show->getEditCount();
    edit(*show);
    // Inside another recording the outer one keeps the step.
    return recording.finish() || (m_recording > 0 && show->getEditCount() != edits);
}

void CShowHistory::told()
{
    if (m_stepListener)
        m_stepListener();
}

void CShowHistory::setShow(const peru::P<CShow>& show)
{
    m_show = show;
    m_syncedEdits = m_show ? m_show->getProjectEditCount() : 0;
}

void CShowHistory::stepBegins()
{
    if (m_show && m_show->getProjectEditCount() != m_syncedEdits)
        ++m_unheld;
    m_syncedEdits = m_show ? m_show->getProjectEditCount() : 0;
}

void CShowHistory::stepEnds(bool kept)
{
    // A step not kept that changed the show all the same changed it outside the steps.
    if (!kept)
        stepBegins();
    m_syncedEdits = m_show ? m_show->getProjectEditCount() : 0;
}

void CShowHistory::editorStepBegins()
{
    stepBegins();
}

void CShowHistory::forgetChangesOutsideSteps()
{
    m_syncedEdits = m_show ? m_show->getProjectEditCount() : 0;
}

CShowHistory::Place CShowHistory::markPlace()
{
    stepBegins();
    return getPlace();
}

CShowHistory::Place CShowHistory::getPlace() const
{
    const bool changedSince = m_show && m_show->getProjectEditCount() != m_syncedEdits;
    return {m_current >= 0 ? m_steps[std::size_t(m_current)].serial : m_baseSerial, m_unheld + (changedSince ? 1 : 0)};
}

void CShowHistory::recordEditorStep(const peru::P<graphics::components::COperation>& step)
{
    if (!step)
        return;
    append({step, 0, true, {}});
    stepEnds(true);
    told();
}

void CShowHistory::append(Step step)
{
    m_steps.erase(m_steps.begin() + (m_current + 1), m_steps.end());
    step.serial = m_nextSerial++;
    m_steps.push_back(std::move(step));
    // Beyond either limit the oldest step of its kind goes, with the steps before it.
    for (const bool ofEditor : {false, true}) {
        const auto ofKind = [ofEditor](const Step& s) { return s.ofEditor == ofEditor; };
        if (std::count_if(m_steps.begin(), m_steps.end(), ofKind) <= (ofEditor ? kEditorStepLimit : kShowStepLimit))
            continue;
        const auto last = std::find_if(m_steps.begin(), m_steps.end(), ofKind);
        m_baseSerial = last->serial;
        m_steps.erase(m_steps.begin(), last + 1);
    }
    m_current = static_cast<int>(m_steps.size()) - 1;
}

int CShowHistory::applicableStep(bool redo, CSlideshowTrackListBox& list) const
{
    const int index = redo ? m_current + 1 : m_current;
    if (index < 0 || index >= static_cast<int>(m_steps.size()))
        return -1;
    const Step& step = m_steps[static_cast<std::size_t>(index)];
    // A clip editor step works on the titles' elements, which the steps keep: it applies in the order made.
    if (step.ofEditor)
        return index;
    // Asked on every idle turn for the undo commands' state: the answer is kept until the show or the step changes.
    const CShow& show = *list.getShow();
    const Checked asked{&show, show.getEditCount(), step.operation.get(), redo, false};
    Checked& checked = m_checked[redo ? 1 : 0];
    if (!(checked.show == asked.show && checked.editCount == asked.editCount && checked.operation == asked.operation &&
          checked.redo == asked.redo)) {
        const auto& operation = static_cast<const CShowOperation&>(*step.operation);
        checked = asked;
        checked.applies = operation.showStandsAt(redo);
    }
    return checked.applies ? index : -1;
}

peru::P<graphics::components::COperation> CShowHistory::nextStep(bool redo, CSlideshowTrackListBox& list)
{
    const int index = applicableStep(redo, list);
    return index < 0 ? nullptr : m_steps[static_cast<std::size_t>(index)].operation;
}

CShowHistory::Taken CShowHistory::step(bool redo, CSlideshowTrackListBox& list)
{
    const int index = applicableStep(redo, list);
    if (index < 0)
        return Taken::nothing;
    const Step& step = m_steps[static_cast<std::size_t>(index)];
    stepBegins();
    const peru::P<graphics::components::COperation> operation = step.operation;
    const bool ofEditor = step.ofEditor;
    if (!ofEditor)
        list.offerRowItems(step.rows);
    m_current = redo ? index : index - 1;
    if (redo)
        operation->Do();
    else
        operation->Undo();
    stepEnds(true);
    told();
    return ofEditor ? Taken::editorStep : Taken::showStep;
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
