#include "app/project/tracklist/track_list_undo.h"

#include <utility>

#include "app/project/tracklist/track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"

namespace med {

namespace {

template <class Entry> std::vector<Entry> captureRow(CDynamicRowListBoxRowImpl& row)
{
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(row.getItemCount()));
    for (int i = 0; i < row.getItemCount(); ++i) {
        const peru::P<CDynamicRowListBoxRowItem> item = row.getItem(i);
        const auto* media = dynamic_cast<const CTrackListBoxVideoItem*>(item.get());
        entries.push_back({item, item->getStart(), item->getEnd(), media ? media->getRotation() : 0.0});
    }
    return entries;
}

} // namespace

CTrackListState CTrackListState::capture(CTrackListBox& list)
{
    CTrackListState state;
    state.m_main = captureRow<Entry>(list.getMainRow());
    state.m_credits = captureRow<Entry>(list.getCreditsRow());
    state.m_subtitles = captureRow<Entry>(list.getSubtitleRow());
    return state;
}

void CTrackListState::restore(CTrackListBox& list) const
{
    list.setSelection({});
    list.beginUpdate();
    const auto fill = [](CDynamicRowListBoxRowImpl& row, const std::vector<Entry>& entries) {
        row.removeAllItems();
        for (const Entry& entry : entries)
            row.addItem(entry.item.get());
    };
    fill(list.getMainRow(), m_main);
    fill(list.getCreditsRow(), m_credits);
    for (const std::vector<Entry>* row : {&m_main, &m_credits, &m_subtitles})
        for (const Entry& entry : *row) {
            entry.item->setStartTime(entry.start);
            entry.item->setEndTime(entry.end);
        }
    // Filled after the times are back: the row sorts its titles into lanes by their spans.
    fill(list.getSubtitleRow(), m_subtitles);
    for (const Entry& entry : m_main) {
        // Removing credits unlinked them from their partner in the credits row.
        if (auto* credits = dynamic_cast<CTrackListBoxCreditsItem*>(entry.item.get())) {
            credits->setRemovingPartner(false);
            if (const peru::P<CTrackListBoxSubtitleCreditsItem>& partner = credits->getPartner())
                partner->setCreditsItem(credits);
        }
        auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(entry.item.get());
        if (!picture || picture->getRotation() == entry.rotation)
            continue;
        picture->setRotation(entry.rotation);
        // The turned picture is drawn afresh, as after a turn by the user.
        if (const peru::P<CTrackListBoxVideoItemResolver>& resolver = picture->getResolver())
            resolver->addItem(picture, {});
    }
    for (const std::vector<Entry>* row : {&m_main, &m_credits, &m_subtitles})
        for (const Entry& entry : *row)
            if (auto* common = dynamic_cast<CTrackListBoxCommonItem*>(entry.item.get()))
                common->clearCache();
    list.endUpdate();
    list.recomputeLines(-1, -1);
    list.updateScrollbar();
    list.Refresh(false);
}

bool CTrackListState::operator==(const CTrackListState& other) const
{
    return m_main == other.m_main && m_credits == other.m_credits && m_subtitles == other.m_subtitles;
}

void CTrackListHistory::record(CTrackListState before, CTrackListState after, std::int64_t stamp)
{
    if (before == after)
        return;
    m_steps.erase(m_steps.begin() + (m_current + 1), m_steps.end());
    m_steps.push_back({std::move(before), std::move(after), stamp});
    if (static_cast<int>(m_steps.size()) > kLimit)
        m_steps.erase(m_steps.begin());
    m_current = static_cast<int>(m_steps.size()) - 1;
}

std::int64_t CTrackListHistory::undoStamp(CTrackListBox& list)
{
    if (!canUndo())
        return -1;
    if (!(CTrackListState::capture(list) == m_steps[static_cast<std::size_t>(m_current)].after))
        return -1;
    return m_steps[static_cast<std::size_t>(m_current)].stamp;
}

std::int64_t CTrackListHistory::redoStamp(CTrackListBox& list)
{
    if (!canRedo())
        return -1;
    if (!(CTrackListState::capture(list) == m_steps[static_cast<std::size_t>(m_current + 1)].before))
        return -1;
    return m_steps[static_cast<std::size_t>(m_current + 1)].stamp;
}

bool CTrackListHistory::undo(CTrackListBox& list, std::int64_t stamp)
{
    if (undoStamp(list) < 0)
        return false;
    Step& step = m_steps[static_cast<std::size_t>(m_current--)];
    step.stamp = stamp;
    step.before.restore(list);
    return true;
}

bool CTrackListHistory::redo(CTrackListBox& list, std::int64_t stamp)
{
    if (redoStamp(list) < 0)
        return false;
    Step& step = m_steps[static_cast<std::size_t>(++m_current)];
    step.stamp = stamp;
    step.after.restore(list);
    return true;
}

void CTrackListHistory::clear()
{
    m_steps.clear();
    m_current = -1;
}

} // namespace med
