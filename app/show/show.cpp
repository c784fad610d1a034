/*
 * Keeps a show's main track, titles and music, and tells the listeners how each edit changed them.
 * An edit that replaces or drops items first offers the old ones to the journal, if one is open,
 * and tells the listeners once the tracks are in their new state. The journal starts with the
 * place of every item and then gathers the first replaced version of each, keyed by id, so ids
 * must stay stable and unique over both tracks. CShowOperation opens, closes and recycles that
 * journal. Telling also raises the edit counts, by which others can see that the show has changed.
 */
#include "app/show/show.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <utility>

#include "app/show/show_journal.h"
#include "framework/core/error/app_error.h"
#include "graphics/document/graphic_container.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"

namespace med {

namespace {

// An id already there is kept, so items put back are still found by it. Callers run this before
// telling, so listeners meet no item with id 0.
void showGiveIds(std::vector<CShowItem>& items)
{
    for (CShowItem& item : items)
        if (item.id == 0)
            item.id = CShow::newItemId();
}

} // namespace

const wxFileName& CShowFileName::empty()
{
    // Answered by reference, so the empty name has to outlive the call; a local static is built
    // once, on first use, even with several threads.
    static const wxFileName none;
    return none;
}

peru::P<CShow> CShow::create(const peru::P<CSlideDuration>& settings)
{
    return peru::adoptPtr(new CShow(settings));
}

CShow::CShow(const peru::P<CSlideDuration>& settings)
    : m_settings(settings), m_stepRoom(std::make_unique<CShowStepRoom>()),
      m_layoutRoom(std::make_unique<CShowLayoutRoom>())
{
    // Given no settings, the show makes its own defaults, so getSettings has an object to answer
    // from the start.
    if (!m_settings)
        m_settings = peru::adoptPtr(new CSlideDuration(CSlideDurationDefaults{}));
}

// Defined here because the header only declares the journal and room types, and a unique_ptr needs
// the complete type to delete what it holds.
CShow::~CShow() = default;

void CShow::settingsChanged()
{
    tell({CShowChange::settings});
}

void CShow::setDisplaySystem(std::int32_t aspectKind, std::int32_t videoNorm)
{
    const std::int32_t aspectBefore = m_aspectKind;
    const std::int32_t normBefore = m_videoNorm;
    // Each value is judged alone: from 1 and 1, a call with (2, 0) leaves 2 and 1 and is told, and
    // the same call again is silent.
    if (aspectKind > 0)
        m_aspectKind = aspectKind;
    if (videoNorm > 0)
        m_videoNorm = videoNorm;
    // Views hear of a change only: the list gives the show the program's display system before each of its edits.
    if (m_aspectKind != aspectBefore || m_videoNorm != normBefore)
        tell({CShowChange::settings});
}

const std::vector<CShowItem>& CShow::getItems(ShowTrack track) const
{
    return track == ShowTrack::main ? m_main : m_titles;
}

std::vector<CShowItem>& CShow::itemsOf(ShowTrack track)
{
    return track == ShowTrack::main ? m_main : m_titles;
}

void CShow::checkIndex(ShowTrack track, std::size_t index) const
{
    // An empty track refuses every index, and npos from a findItem that found nothing is refused
    // too.
    if (index >= getItems(track).size())
        throw CError(16, wxString::Format("The show has no item %zu on that track", index));
}

const CShowItem& CShow::getItem(ShowTrack track, std::size_t index) const
{
    checkIndex(track, index);
    return getItems(track)[index];
}

std::size_t CShow::findItem(ShowTrack track, std::uint64_t id) const
{
    const std::vector<CShowItem>& items = getItems(track);
    const auto found = std::find_if(items.begin(), items.end(), [id](const CShowItem& item) { return item.id == id; });
    // An id of 0 marks an item no show has taken, so it answers npos whatever the track holds.
    return id != 0 && found != items.end() ? std::size_t(found - items.begin()) : npos;
}

namespace {

// Shows are made on more than one thread (a project read in the background).
std::atomic<std::uint64_t> g_lastItemId{0};

} // namespace

std::uint64_t CShow::newItemId()
{
    // The atomic increment answers the new value, so two threads cannot get the same id. The first
    // id is 1, which leaves 0 free to mean none.
    return ++g_lastItemId;
}

std::uint64_t CShow::lastItemId()
{
    return g_lastItemId.load();
}

std::uint64_t CShow::insertItem(ShowTrack track, std::size_t index, const CShowItem& item)
{
    return insertWithId(track, index, item, newItemId());
}

std::uint64_t CShow::putBackItem(ShowTrack track, std::size_t index, const CShowItem& item)
{
    // Both tracks are searched, whichever the item returns to, because an id must be unique over
    // the whole show.
    const bool held = findItem(ShowTrack::main, item.id) != npos || findItem(ShowTrack::titles, item.id) != npos;
    return insertWithId(track, index, item, item.id == 0 || held ? newItemId() : item.id);
}

std::uint64_t CShow::insertWithId(ShowTrack track, std::size_t index, const CShowItem& item, std::uint64_t id)
{
    std::vector<CShowItem>& items = itemsOf(track);
    // Clamped before it is told, so listeners get the real place: index 10 in a track of 3 items
    // becomes 3.
    index = std::min(index, items.size());
    // Only the stored copy takes the id; the caller's item keeps its own, so the answer is how the
    // caller learns the new one.
    items.insert(items.begin() + std::ptrdiff_t(index), item)->id = id;
    tell({CShowChange::inserted, track, index});
    return id;
}

void CShow::removeItem(ShowTrack track, std::size_t index)
{
    checkIndex(track, index);
    std::vector<CShowItem>& items = itemsOf(track);
    // The item is moved out before the erase, while its index still points at it.
    journal(std::move(items[index]));
    items.erase(items.begin() + std::ptrdiff_t(index));
    tell({CShowChange::removed, track, index});
}

void CShow::removeItems(const std::vector<std::uint64_t>& ids)
{
    const std::unordered_set<std::uint64_t> gone(ids.begin(), ids.end());
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
        std::vector<CShowItem>& items = itemsOf(track);
        std::size_t kept = 0;
        // Closes the gaps in one pass instead of erasing one by one. With ids 5, 7, 9, 11 and 7
        // and 9 to go, 5 stays, 11 moves to slot 1 and kept ends at 2, where the erase begins.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (gone.count(items[i].id) != 0) {
                journal(std::move(items[i]));
                continue;
            }
            if (kept != i)
                items[kept] = std::move(items[i]);
            ++kept;
        }
        if (kept == items.size())
            continue;
        items.erase(items.begin() + std::ptrdiff_t(kept), items.end());
        // The main track is told before the titles are gone through, so a listener hearing of it
        // may still see titles that are about to go.
        tell({CShowChange::removed, track, npos});
    }
}

void CShow::moveItem(ShowTrack track, std::size_t from, std::size_t to)
{
    checkIndex(track, from);
    checkIndex(track, to);
    if (from == to)
        return;
    std::vector<CShowItem>& items = itemsOf(track);
    // Only the stretch between the two places turns. In A B C D, moving 1 to 3 gives A C D B, and
    // moving 3 to 1 gives A D B C. Nothing is journalled, as the items themselves stay the same
    // and the journal's places hold the old order.
    if (from < to)
        std::rotate(items.begin() + std::ptrdiff_t(from), items.begin() + std::ptrdiff_t(from) + 1,
                    items.begin() + std::ptrdiff_t(to) + 1);
    else
        std::rotate(items.begin() + std::ptrdiff_t(to), items.begin() + std::ptrdiff_t(from),
                    items.begin() + std::ptrdiff_t(from) + 1);
    tell({CShowChange::moved, track, from, to});
}

void CShow::changeItem(ShowTrack track, std::size_t index, const std::function<void(CShowItem&)>& edit)
{
    changeItemTold(track, index, edit, false);
}

void CShow::changeFoundOfItem(ShowTrack track, std::size_t index, const std::function<void(CShowItem&)>& edit)
{
    changeItemTold(track, index, edit, true);
}

// With found set and the item already in the journal, edit runs twice, once on each copy, so it
// must not rely on being called once.
void CShow::changeItemTold(ShowTrack track, std::size_t index, const std::function<void(CShowItem&)>& edit, bool found)
{
    checkIndex(track, index);
    // Edited on a copy: an edit that throws leaves the item as it was.
    CShowItem item = itemsOf(track)[index];
    edit(item);
    // Whatever edit did to the id is undone before the journal looks the item up by it.
    item.id = itemsOf(track)[index].id;
    if (!found) {
        journal(std::exchange(itemsOf(track)[index], std::move(item)));
    } else {
        // What the program found is no edit a step holds: the journal's copy of the item takes it too, so that the
        // step tells no change of it and an undo keeps it.
        if (m_journal)
            if (const auto kept = m_journal->replaced.find(item.id); kept != m_journal->replaced.end())
                edit(kept->second);
        itemsOf(track)[index] = std::move(item);
    }
    CShowChange change{CShowChange::changed, track, index};
    change.found = found;
    tell(change);
}

void CShow::contentChanged(ShowTrack track, std::size_t index)
{
    checkIndex(track, index);
    tell({CShowChange::changed, track, index});
}

void CShow::replaceMainTrack(std::vector<CShowItem> items)
{
    // Only what a layout sets is compared: the layout works on a copy of the track and changes nothing else.
    const auto alike = [](const CShowItem& a, const CShowItem& b) {
        return a.id == b.id && a.kind == b.kind && a.start == b.start && a.length == b.length &&
               a.autoResizable == b.autoResizable && a.transition == b.transition && a.manual == b.manual;
    };
    if (std::equal(m_main.begin(), m_main.end(), items.begin(), items.end(), alike)) {
        m_main = std::move(items);
        return;
    }
    CShowChange change{CShowChange::laidOut};
    // Read before new ids are given: if the last was 40, the transitions made by this layout get
    // 41 and up.
    change.idsBefore = lastItemId();
    journalAll(std::exchange(m_main, std::move(items)));
    showGiveIds(m_main);
    tell(change);
}

void CShow::layOutMainTrack(const std::function<std::size_t(std::vector<CShowItem>& items, const Replacing& replacing,
                                                            CShowLayoutRoom& room, bool& placed)>& layout)
{
    const std::size_t before = m_main.size();
    const Replacing replacing = [this](const CShowItem& item) { journal(item); };
    CShowChange change{CShowChange::laidOut, ShowTrack::main};
    change.idsBefore = lastItemId();
    // Without an open journal the layout receives an empty Replacing, which saves the copies but
    // has to be tested, since calling an empty std::function throws.
    change.index =
        std::min(layout(m_main, m_journal ? replacing : Replacing(), *m_layoutRoom, change.placed), m_main.size());
    // An index at the end means no change only if the size is the same too: a track cut from 10
    // items to 8 answers 8 and must still be told.
    if (change.index == m_main.size() && change.index == before)
        return;
    // Items before the index are untouched by the layout and so already have ids.
    for (auto item = m_main.begin() + std::ptrdiff_t(change.index); item != m_main.end(); ++item)
        if (item->id == 0)
            item->id = newItemId();
    tell(change);
}

void CShow::addMusic(const CShowMusic& music)
{
    m_music.push_back(music);
    tell({CShowChange::music, ShowTrack::main, m_music.size() - 1});
}

void CShow::removeMusic(std::size_t index)
{
    if (index >= m_music.size())
        throw CError(16, wxString::Format("The show has no music item %zu", index));
    m_music.erase(m_music.begin() + std::ptrdiff_t(index));
    tell({CShowChange::music, ShowTrack::main, index});
}

void CShow::replaceMusic(std::vector<CShowMusic> music)
{
    m_music = std::move(music);
    tell({CShowChange::music, ShowTrack::main, npos});
}

double CShow::getMusicLength() const
{
    double length = 0;
    for (const CShowMusic& music : m_music)
        length += music.duration;
    return length;
}

void CShow::clear()
{
    // journalAll only moves items out when a journal is open, and leaves emptied items in the
    // vector even then, so the clears below are needed in both cases.
    journalAll(std::move(m_main));
    journalAll(std::move(m_titles));
    m_main.clear();
    m_titles.clear();
    m_music.clear();
    tell({CShowChange::reset});
}

void CShow::restoreTracks(CShowTracks tracks)
{
    journalAll(std::exchange(m_main, std::move(tracks.main)));
    journalAll(std::exchange(m_titles, std::move(tracks.titles)));
    m_music = std::move(tracks.music);
    showGiveIds(m_main);
    showGiveIds(m_titles);
    tell({CShowChange::reset});
}

void CShow::remakeTracks(const std::function<void(CShowTracks& tracks)>& remake)
{
    if (m_journal) {
        // Remade in place, the items remake changes could not be told apart: the journal keeps them all first.
        for (const std::vector<CShowItem>* items : {&m_main, &m_titles})
            for (const CShowItem& item : *items)
                journal(item);
    }
    // The show reads as empty while remake runs; the items are reachable only through the tracks
    // handed to it.
    CShowTracks tracks{std::move(m_main), std::move(m_titles), std::move(m_music)};
    m_main.clear();
    m_titles.clear();
    m_music.clear();
    try {
        remake(tracks);
    } catch (...) {
        // The old tracks cannot be rebuilt here, as remake worked on the items themselves. What it
        // left goes back with ids filled in, and the exception travels on to the caller.
        restoreTracks(std::move(tracks));
        throw;
    }
    m_main = std::move(tracks.main);
    m_titles = std::move(tracks.titles);
    m_music = std::move(tracks.music);
    showGiveIds(m_main);
    showGiveIds(m_titles);
    tell({CShowChange::remade});
}

CShowTracks CShow::takeTracks()
{
    // Copied, not moved, because the items themselves leave with the caller. Without an open
    // journal each call does nothing.
    for (const std::vector<CShowItem>* items : {&m_main, &m_titles})
        for (const CShowItem& item : *items)
            journal(item);
    CShowTracks tracks{std::move(m_main), std::move(m_titles), std::move(m_music)};
    m_main.clear();
    m_titles.clear();
    m_music.clear();
    tell({CShowChange::reset});
    return tracks;
}

bool CShow::openJournal()
{
    if (m_journal)
        return false;
    std::unique_ptr<CShowJournal> journal = std::move(m_spareJournal);
    if (!journal)
        journal = std::make_unique<CShowJournal>();
    // Notes every item's place in track order, as the step finds it. Memory kept from earlier is
    // dropped beyond twice the size plus 4096: for 1,000 items, above 6,096 entries.
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
        std::vector<CShowItemPlace>& places = track == ShowTrack::main ? journal->main : journal->titles;
        const std::vector<CShowItem>& items = getItems(track);
        // Kept from a longer show, the memory goes.
        if (places.capacity() > 2 * items.size() + 4096)
            places = std::vector<CShowItemPlace>();
        places.clear();
        places.reserve(items.size());
        for (const CShowItem& item : items)
            places.push_back({item.id, item.start, item.length, item.rotation});
    }
    // Set only once both lists are complete, so a failed allocation leaves no half-filled journal
    // open.
    m_journal = std::move(journal);
    return true;
}

std::unique_ptr<CShowJournal> CShow::closeJournal()
{
    // The move leaves m_journal null, so later edits record nothing and another step may open one.
    // Answers null when none was open.
    return std::move(m_journal);
}

void CShow::reuseJournal(std::unique_ptr<CShowJournal> journal)
{
    if (!journal)
        return;
    // Clearing keeps the vectors' capacity for the next step, while the replaced items, and the
    // documents and images' data they refer to, are let go now.
    journal->main.clear();
    journal->titles.clear();
    journal->replaced = {};
    m_spareJournal = std::move(journal);
}

void CShow::journal(const CShowItem& item)
{
    // The first version wins: an item whose length goes from 5 to 7 to 9 within a step is kept
    // with 5. The lookup comes first to spare a copy for an item already held.
    if (m_journal && item.id != 0 && m_journal->replaced.count(item.id) == 0)
        m_journal->replaced.emplace(item.id, item);
}

void CShow::journal(CShowItem&& item)
{
    // try_emplace leaves the item unmoved when its id is already held, so the earlier version
    // stays.
    if (m_journal && item.id != 0)
        m_journal->replaced.try_emplace(item.id, std::move(item));
}

void CShow::journalAll(std::vector<CShowItem>&& items)
{
    if (!m_journal)
        return;
    for (CShowItem& item : items)
        journal(std::move(item));
}

void CShow::addListener(IShowListener* listener)
{
    // A listener added twice hears each change once. The show does not own it, so it must be
    // removed before it is destroyed.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CShow::removeListener(IShowListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void CShow::tell(const CShowChange& change)
{
    // Raised before anyone is told, so a listener reading the counts sees this change included.
    ++m_editCount;
    if (!change.found)
        ++m_projectEditCount;
    // A listener may leave while it hears: the others still hear, from a copy.
    const std::vector<IShowListener*> listeners = m_listeners;
    // Looked up again before each call, so one that an earlier listener removed, and perhaps
    // destroyed, is not called. One added meanwhile hears from the next change on.
    for (IShowListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->showChanged(change);
}

} // namespace med
