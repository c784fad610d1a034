/*
 * Runs edits of the list's show and keeps them in one vector of steps, where an index marks the
 * last one done: steps up to it can be undone, later ones redone. Before a step is offered or
 * moved over, the show's present tracks are compared with the state that step expects.
 */
#include "app/project/tracklist/track_list_undo.h"

#include <algorithm>
#include <utility>

#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"

namespace med {

namespace {

// What a step holds of the list: its items in their order (the same objects) with their times and turns. The rest of
// an item (its motion, its transition) stays on the item through undo and redo.
bool trackListSameItems(const std::vector<CShowItem>& a, const std::vector<CShowItem>& b)
{
    // Position counts, so the same items in another order differ; with both ends given, lists of
    // unequal length differ too.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CShowItem& x, const CShowItem& y) {
        return x.id == y.id && x.start == y.start && x.length == y.length && x.rotation == y.rotation;
    });
}

bool trackListSameState(const CShowTracks& a, const CShowTracks& b)
{
    return trackListSameItems(a.main, b.main) && trackListSameItems(a.titles, b.titles);
}

} // namespace

bool CTrackListHistory::record(CSlideshowTrackListBox& list, const wxString& name, CShowOperation::Edit edit,
                               std::int64_t stamp)
{
    const peru::P<CShow> show = list.getShow();
    CTrackListBox::RowItemsById rows = list.getRowItemsById();
    const peru::P<CShowOperation> operation =
        CShowOperation::create(show, name, std::move(edit), CShowOperation::Holds::placesTimesAndTurns);
    operation->Do();
    // Returning here leaves the steps untouched, so an edit without effect doesn't cost the user
    // what could be redone.
    if (trackListSameState(operation->getBefore(), operation->getAfter()))
        return false;
    // Joins the rows from before and after: a deleted item's row is only in the first set, an
    // added one's only in the second.
    rows.merge(list.getRowItemsById());
    // A new edit drops the undone steps: with 5 steps and m_current 2, those at 3 and 4 go.
    m_steps.erase(m_steps.begin() + (m_current + 1), m_steps.end());
    m_steps.push_back({operation, stamp, std::move(rows)});
    if (static_cast<int>(m_steps.size()) > kLimit)
        m_steps.erase(m_steps.begin());
    // Taken from the size, as dropping the oldest step shifts the rest: a 21st step ends up at 19.
    m_current = static_cast<int>(m_steps.size()) - 1;
    return true;
}

std::int64_t CTrackListHistory::undoStamp(CSlideshowTrackListBox& list)
{
    if (!canUndo())
        return -1;
    const Step& step = m_steps[static_cast<std::size_t>(m_current)];
    if (!trackListSameState(list.getShow()->getTracks(), step.operation->getAfter()))
        return -1;
    return step.stamp;
}

std::int64_t CTrackListHistory::redoStamp(CSlideshowTrackListBox& list)
{
    if (!canRedo())
        return -1;
    const Step& step = m_steps[static_cast<std::size_t>(m_current + 1)];
    if (!trackListSameState(list.getShow()->getTracks(), step.operation->getBefore()))
        return -1;
    return step.stamp;
}

bool CTrackListHistory::undo(CSlideshowTrackListBox& list, std::int64_t stamp)
{
    // Negative means no step applies, so stamps given to steps must be 0 or more.
    if (undoStamp(list) < 0)
        return false;
    Step& step = m_steps[static_cast<std::size_t>(m_current--)];
    step.stamp = stamp;
    // Offered before the tracks change, so the rows are at hand when the list draws the items
    // again.
    list.offerRowItems(step.rows);
    step.operation->Undo();
    return true;
}

bool CTrackListHistory::redo(CSlideshowTrackListBox& list, std::int64_t stamp)
{
    if (redoStamp(list) < 0)
        return false;
    // Moves forward first, as the step to redo lies just after the last one done.
    Step& step = m_steps[static_cast<std::size_t>(++m_current)];
    step.stamp = stamp;
    list.offerRowItems(step.rows);
    step.operation->Do();
    return true;
}

void CTrackListHistory::clear()
{
    m_steps.clear();
    m_current = -1;
}

} // namespace med
