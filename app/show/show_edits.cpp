/*
 * Edits a show's main and titles tracks through the show's own members. Most edits find their item
 * by id, since an index stops being valid once the tracks change, and pass a small function to
 * changeItem that sets the new values. Titles are tied to the main track by fractions:
 * showTitlePlaces records where each lies, a layout moves the items, and placeShowTitles turns the
 * fractions back into times. That order matters, as the places must be taken before anything
 * moves. relayoutShow wraps the three steps, and the edits that end in a layout call it last or
 * nearly so.
 */
#include "app/show/show_edits.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "framework/core/toolkit/slideshow_helpers.h"
#include "graphics/document/graphic_container.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"

namespace med {

namespace {

// Credits and transitions do not count, so a title that lies over nothing but credits finds no
// item to be anchored to and stays put through a layout.
bool showIsMedia(const CShowItem& item)
{
    return item.kind == ShowItemKind::picture || item.kind == ShowItemKind::videoClip;
}

double showEndOf(const CShowItem& item)
{
    return item.start + item.length;
}

// The items of the main track that hold a time, found fast while the track lies in start order (as a layout leaves
// it): from the first that could reach the time, as far as the last that starts no later.
class CShowTimeIndex
{
public:
    // One pass learns whether the starts ascend and how long the longest item is; itemsAt needs
    // both to skip the head of the track. Equal starts still count as sorted.
    explicit CShowTimeIndex(const CShow& show) : m_items(show.getItems(ShowTrack::main))
    {
        m_sorted = true;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            m_longest = std::max(m_longest, m_items[i].length);
            if (i > 0 && m_items[i].start < m_items[i - 1].start)
                m_sorted = false;
        }
    }

    // The indices of the items whose span holds the time, in track order.
    std::vector<std::size_t> itemsAt(double time) const
    {
        // No item lasts longer than m_longest, so one that starts earlier than the time less that
        // length has ended already. With a longest item of 5 s and a time of 12, the search begins
        // at the first start of 6 or more, the extra second being a margin. An unsorted track is
        // scanned from index 0 to its end.
        std::size_t i = 0;
        if (m_sorted)
            i = std::size_t(std::lower_bound(m_items.begin(), m_items.end(), time - m_longest - 1.0,
                                             [](const CShowItem& item, double at) { return item.start < at; }) -
                            m_items.begin());
        std::vector<std::size_t> found;
        for (; i < m_items.size(); ++i) {
            const CShowItem& item = m_items[i];
            if (m_sorted && item.start > time)
                break;
            // Both ends count as inside. At time 5, an item over 0 to 5 and the next over 5 to 8
            // are both found, which is why anchorAt has to choose between them.
            if (item.start <= time && time <= showEndOf(item))
                found.push_back(i);
        }
        return found;
    }
    // The pictures and clips there, then those beside each transition there.
    std::vector<std::size_t> mediaAt(double time) const
    {
        const std::vector<std::size_t> at = itemsAt(time);
        std::vector<std::size_t> media;
        for (const std::size_t i : at)
            if (showIsMedia(m_items[i]))
                media.push_back(i);
        // A time that falls within a transition also brings in the media on either side of it,
        // even when their own spans miss that time. The find keeps out a neighbour that overlaps
        // the transition and was collected above.
        for (const std::size_t i : at) {
            if (m_items[i].kind != ShowItemKind::transition)
                continue;
            // Before the first item, i - 1 wraps beyond the track and is passed over.
            for (const std::size_t neighbour : {i - 1, i + 1})
                if (neighbour < m_items.size() && showIsMedia(m_items[neighbour]) &&
                    std::find(media.begin(), media.end(), neighbour) == media.end())
                    media.push_back(neighbour);
        }
        return media;
    }
    // The item a title's start (last) or end (first) lies on: a picture or clip there, else a transition; npos.
    std::size_t anchorAt(double time, bool last) const
    {
        // At a joint between two pictures a title's start takes the later one and its end the
        // earlier one, so a title that fills one picture exactly is tied to that picture at both
        // ends and not to its neighbours.
        const std::vector<std::size_t> media = mediaAt(time);
        if (!media.empty())
            return last ? media.back() : media.front();
        for (const std::size_t i : itemsAt(time))
            if (m_items[i].kind == ShowItemKind::transition)
                return i;
        return CShow::npos;
    }

private:
    // A reference to the show's own vector, not a copy: the index must not outlive the show, and
    // an edit of the main track leaves m_sorted and m_longest out of date. Build a new one after
    // any such edit.
    const std::vector<CShowItem>& m_items;
    bool m_sorted = true;
    double m_longest = 0;
};

// The index of the item with the id on the track, looked for first at the index given.
std::size_t showIndexOf(const CShow& show, ShowTrack track, std::uint64_t id, std::size_t hint)
{
    // The id at the hint is compared before it is trusted, so a wrong hint costs only a search.
    // The result is npos when the track lacks the id.
    const std::vector<CShowItem>& items = show.getItems(track);
    return hint < items.size() && items[hint].id == id ? hint : show.findItem(track, id);
}

} // namespace

std::vector<std::size_t> showMediaAt(const CShow& show, double time)
{
    return CShowTimeIndex(show).mediaAt(time);
}

double showLength(const CShow& show)
{
    // The last item in the track need not end last, since items can overlap, so the ends of all
    // are compared. An empty track gives 0.
    double length = 0;
    for (const CShowItem& item : show.getItems(ShowTrack::main))
        length = std::max(length, showEndOf(item));
    return length;
}

CShowTitlePlaces showTitlePlaces(const CShow& show)
{
    CShowTitlePlaces places;
    places.limit = showLength(show);
    const std::vector<CShowItem>& main = show.getItems(ShowTrack::main);
    // Built once for all the titles, so the scan of the main track is not repeated for each of
    // them.
    const CShowTimeIndex index(show);
    for (const CShowItem& title : show.getItems(ShowTrack::titles)) {
        const std::size_t startsOn = index.anchorAt(title.start, true);
        const std::size_t endsOn = index.anchorAt(showEndOf(title), false);
        if (startsOn == CShow::npos || endsOn == CShow::npos)
            continue;
        const CShowItem& first = main[startsOn];
        const CShowItem& last = main[endsOn];
        const double firstLength = showEndOf(first) - first.start;
        const double lastLength = showEndOf(last) - last.start;
        // On an item without length the title has no place: it stays where it is.
        if (firstLength <= 0 || lastLength <= 0)
            continue;
        // Fractions are measured against the item's span and may fall outside 0 to 1. With
        // pictures over 0 to 4 and 5 to 9 and a transition between them, a title that starts at
        // 4.5 is tied to the second picture at (4.5 - 5) / 4 = -0.125. The title's index comes
        // from its address, which works because the loop runs over the same vector.
        places.places.push_back({title.id, first.id, (title.start - first.start) / firstLength, last.id,
                                 (showEndOf(title) - last.start) / lastLength, showEndOf(title) - title.start,
                                 std::size_t(&title - show.getItems(ShowTrack::titles).data()), startsOn, endsOn});
    }
    return places;
}

void placeShowTitles(CShow& show, const CShowTitlePlaces& places, bool keepLengths)
{
    if (places.places.empty())
        return;
    const std::vector<CShowItem>& titles = show.getItems(ShowTrack::titles);
    const std::vector<CShowItem>& main = show.getItems(ShowTrack::main);
    // Looked up by id only where an item is no longer at the index it had: made once, when first needed.
    std::unordered_map<std::uint64_t, std::size_t> byId[2];
    bool made[2] = {false, false};
    // Tries the remembered index first and builds a track's map only on the first miss. The maps
    // stay true through the loop below because it changes the times of titles, never an id or the
    // order of a track.
    const auto indexOf = [&](ShowTrack track, std::uint64_t id, std::size_t at) {
        const std::vector<CShowItem>& items = show.getItems(track);
        if (at < items.size() && items[at].id == id)
            return at;
        const int t = track == ShowTrack::main ? 0 : 1;
        if (!made[t]) {
            byId[t].reserve(items.size());
            for (std::size_t i = 0; i < items.size(); ++i)
                byId[t].emplace(items[i].id, i);
            made[t] = true;
        }
        const auto found = byId[t].find(id);
        return found == byId[t].end() ? CShow::npos : found->second;
    };
    for (const CShowTitlePlace& place : places.places) {
        const std::size_t first = indexOf(ShowTrack::main, place.startsOn, place.startsOnAt);
        const std::size_t last = indexOf(ShowTrack::main, place.endsOn, place.endsOnAt);
        const std::size_t i = indexOf(ShowTrack::titles, place.title, place.titleAt);
        // A title is left alone if it, or either item it was tied to, has gone from the show since
        // the places were taken.
        if (first == CShow::npos || last == CShow::npos || i == CShow::npos)
            continue;
        const CShowItem& on = main[first];
        const CShowItem& to = main[last];
        // A title that started 1 s into a 4 s item has a fraction of 0.25; if the item now starts
        // at 20 and lasts 8 s, the title starts at 20 + 8 * 0.25 = 22.
        const double start = on.start + (showEndOf(on) - on.start) * place.startFraction;
        double end = keepLengths ? std::min(start + place.length, places.limit)
                                 : to.start + (showEndOf(to) - to.start) * place.endFraction;
        // Items that overlapped before the layout (times set on one of them, those after it not pushed along) can
        // put the end before the start: the title keeps its length then.
        if (!(end > start))
            end = start + place.length;
        // A title already at its place is not changed, so the show's listeners are not told of
        // edits that alter nothing.
        if (titles[i].start != start || titles[i].length != end - start)
            show.changeItem(ShowTrack::titles, i, [start, end](CShowItem& title) {
                title.start = start;
                title.length = end - start;
            });
    }
}

bool relayoutShow(CShow& show, const CShowLayoutSource& source, ShowTitles titles)
{
    // Taken before the layout, while the titles still lie on the items they belong to. Afterwards
    // the items have moved under them, and the fractions would tie them to the wrong ones.
    CShowTitlePlaces places;
    if (titles != ShowTitles::stay)
        places = showTitlePlaces(show);
    double pictureDuration = 0, transitionDuration = 0;
    computeShowDurations(show, pictureDuration, transitionDuration);
    const bool laidOut = layoutSlideshow(show, source, pictureDuration, transitionDuration);
    if (titles != ShowTitles::stay)
        placeShowTitles(show, places, titles == ShowTitles::keepLengths);
    return laidOut;
}

std::uint64_t insertShowPicture(CShow& show, const wxFileName& file, double length, double start)
{
    CShowItem item;
    item.kind = ShowItemKind::picture;
    item.file = file;
    // A negative start asks for the end of the show.
    item.start = start >= 0 ? start : showLength(show);
    item.length = length;
    const std::vector<CShowItem>& main = show.getItems(ShowTrack::main);
    // Walks back from the end past the items that start later and stops at one with an equal
    // start, so the new picture follows it. With starts of 0, 5 and 10, a picture at 5 goes in at
    // index 2. No layout is run here.
    std::size_t index = main.size();
    if (start >= 0)
        while (index > 0 && main[index - 1].start > item.start)
            --index;
    return show.insertItem(ShowTrack::main, index, item);
}

std::uint64_t appendShowClip(CShow& show, const wxFileName& file, double fileOffset, double length, bool hasAudio,
                             const peru::P<peru::IBase>& media)
{
    // Written as a negation so that a length that is not a number is refused along with zero and
    // negative ones.
    if (!(length > 0))
        return 0;
    CShowItem item;
    item.kind = ShowItemKind::videoClip;
    item.file = file;
    item.length = length;
    item.hasAudio = hasAudio;
    item.media = media;
    item.fileOffset = std::max(fileOffset, 0.0);
    item.start = showLength(show);
    return show.appendItem(ShowTrack::main, item);
}

std::vector<std::uint64_t> removeShowItems(CShow& show, const std::vector<std::uint64_t>& ids)
{
    const std::unordered_set<std::uint64_t> wanted(ids.begin(), ids.end());
    // The ids are gathered first and removed in one call, because removing inside the loops would
    // disturb the vectors being walked. They come back in track order, main track before titles,
    // not in the order asked, and an id asked for twice appears once.
    std::vector<std::uint64_t> leaving;
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles})
        for (const CShowItem& item : show.getItems(track))
            if (item.kind != ShowItemKind::transition && wanted.count(item.id) != 0)
                leaving.push_back(item.id);
    if (!leaving.empty())
        show.removeItems(leaving);
    return leaving;
}

std::vector<std::uint64_t> deleteShowItems(CShow& show, const std::vector<std::uint64_t>& ids,
                                           const CShowLayoutSource& source)
{
    std::vector<std::uint64_t> gone = removeShowItems(show, ids);
    // The title places are taken inside this call, after the items went. A title left over a gap
    // therefore has no place and does not move with the layout.
    relayoutShow(show, source);
    // Overlay credits first: laid over the show as it was, they would hold its end where it was for the titles. A
    // title that lay on an item that went keeps its end, past the shorter show.
    fitShowOverlayCredits(show);
    trimShowTitles(show, showLength(show));
    return gone;
}

void clearShow(CShow& show)
{
    // An already empty show is left untouched. The current music is handed back in, since
    // restoreTracks sets it together with the tracks.
    if (!show.getItems(ShowTrack::main).empty() || !show.getItems(ShowTrack::titles).empty())
        show.restoreTracks({{}, {}, show.getMusic()});
}

std::vector<std::pair<std::size_t, double>> showDropPlaces(const std::vector<CShowDropItem>& items,
                                                           const std::vector<std::size_t>& moved, double dropTime)
{
    dropTime = std::max(dropTime, 0.0);
    // Holds the items that are not dragged. insertAt counts how many of them precede the drop, so
    // it is a valid position in this list whatever was dragged; -1 means that nothing ended by the
    // drop time.
    std::vector<std::size_t> order;
    int insertAt = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].dragged)
            order.push_back(i);
        // Take items over 0 to 5, 6 to 11 and 12 to 17, with the third dropped at 5.5. Only the
        // first has ended by then, so insertAt is 1 and the order becomes first, third, second,
        // with starts of 0, 6 and 12.
        if (items[i].end <= dropTime)
            insertAt = static_cast<int>(order.size());
    }
    if (dropTime == 0.0)
        insertAt = 0;
    if (insertAt < 0)
        order.insert(order.end(), moved.begin(), moved.end());
    else
        order.insert(order.begin() + insertAt, moved.begin(), moved.end());

    std::vector<std::pair<std::size_t, double>> places;
    places.reserve(order.size());
    double cursor = 0;
    for (const std::size_t i : order) {
        // Credits keep their start and do not advance the cursor, so the other items close up as
        // if they were not there.
        if (items[i].credits) {
            places.emplace_back(i, items[i].start);
            continue;
        }
        places.emplace_back(i, cursor);
        cursor += items[i].end - items[i].start + 1.0;
    }
    // Credits kept their old start and may now be out of line with the rest. The stable sort fits
    // them in by time and leaves items of equal start in drop order.
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return places;
}

void dropShowItems(CShow& show, const std::vector<std::uint64_t>& ids, double dropTime, const CShowLayoutSource& source)
{
    // Where the titles lay before: they stay there, whatever the drop makes of the track.
    const CShowTitlePlaces before = showTitlePlaces(show);
    const std::vector<CShowItem>& main = show.getItems(ShowTrack::main);
    std::vector<CShowDropItem> items(main.size());
    for (std::size_t i = 0; i < main.size(); ++i)
        items[i] = {main[i].start, showEndOf(main[i]), main[i].kind == ShowItemKind::credits, false};
    // In time order, those of one start in the order given.
    std::vector<std::size_t> moved;
    // Ids that are not on the main track are passed over, and the dragged flag keeps an id given
    // twice from being moved twice.
    for (const std::uint64_t id : ids)
        if (const std::size_t i = show.findItem(ShowTrack::main, id); i != CShow::npos && !items[i].dragged) {
            items[i].dragged = true;
            moved.push_back(i);
        }
    std::stable_sort(moved.begin(), moved.end(),
                     [&main](std::size_t a, std::size_t b) { return main[a].start < main[b].start; });
    const std::vector<std::pair<std::size_t, double>> places = showDropPlaces(items, moved, dropTime);
    // The places refer to items by their index before the drop, and main follows each move, so the
    // ids must be read out before the first move.
    std::vector<std::uint64_t> order;
    order.reserve(places.size());
    for (const auto& [i, start] : places)
        order.push_back(main[i].id);
    // Fills the track from the front: everything before the position is already final, so each
    // wanted item is found at or behind it and later moves do not disturb the finished part.
    for (std::size_t to = 0; to < order.size(); ++to)
        if (const std::size_t from = show.findItem(ShowTrack::main, order[to]); from != to)
            show.moveItem(ShowTrack::main, from, to);
    // The track now stands in the order of places, so one index serves both. These starts are what
    // the layout below begins from.
    for (std::size_t i = 0; i < places.size(); ++i) {
        const double start = places[i].second;
        if (main[i].kind != ShowItemKind::credits && main[i].start != start)
            show.changeItem(ShowTrack::main, i, [start](CShowItem& item) { item.start = start; });
    }
    relayoutShow(show, source, ShowTitles::keepLengths);
    // The layout above tied the titles to whatever lay under them after the drop. This second
    // placing, from the places taken before it, puts them back on their original items.
    placeShowTitles(show, before, true);
}

void setShowTimes(CShow& show, ShowTrack track, const std::vector<CShowItemTimes>& times, std::uint64_t fixedLength)
{
    for (std::size_t k = 0; k < times.size(); ++k) {
        const CShowItemTimes& drawn = times[k];
        // The index first: an edge drag keeps the order, and a long show must not be searched for each item.
        const std::size_t i = showIndexOf(show, track, drawn.id, k);
        if (i == CShow::npos)
            continue;
        const CShowItem& item = show.getItem(track, i);
        // Clears autoResizable even when the drawn times equal the present ones, so a drag that
        // ends where it began still fixes the length.
        const bool fix = drawn.id == fixedLength;
        if (item.start != drawn.start || item.length != drawn.length || (fix && item.autoResizable))
            show.changeItem(track, i, [&drawn, fix](CShowItem& shown) {
                shown.start = drawn.start;
                shown.length = drawn.length;
                if (fix)
                    shown.autoResizable = false;
            });
    }
}

bool turnShowPicture(CShow& show, std::uint64_t id, double rotation)
{
    const std::size_t i = show.findItem(ShowTrack::main, id);
    if (i == CShow::npos)
        return false;
    // The rotation replaces the former one and is not added to it.
    show.changeItem(ShowTrack::main, i, [rotation](CShowItem& item) { item.rotation = rotation; });
    return true;
}

bool setShowMotion(CShow& show, std::uint64_t id, const peru::P<CKenBurnsParams>& motion)
{
    const std::size_t i = show.findItem(ShowTrack::main, id);
    if (i == CShow::npos)
        return false;
    // The motion is captured by reference, so the function given here must have run by the time
    // changeItem returns. A null motion leaves the item with none, as resetKenBurnsEffects does.
    show.changeItem(ShowTrack::main, i, [&motion](CShowItem& item) { item.kenBurns = motion; });
    return true;
}

bool chooseShowTransition(CShow& show, std::uint64_t id, const peru::P<CPluginItem>& transition)
{
    const std::size_t i = show.findItem(ShowTrack::main, id);
    if (i == CShow::npos)
        return false;
    // Only the descriptor and the manual mark change; no layout is run, so the times stay as they
    // were.
    show.changeItem(ShowTrack::main, i, [&transition](CShowItem& item) {
        item.transition = transition;
        item.manual = true;
    });
    return true;
}

bool pasteOntoShowItem(CShow& show, const CShowItem& copied, std::uint64_t id, const CShowLayoutSource& source)
{
    const std::size_t i = show.findItem(ShowTrack::main, id);
    if (i == CShow::npos)
        return false;
    show.changeItem(ShowTrack::main, i, [&copied](CShowItem& to) {
        to.autoResizable = copied.autoResizable;
        to.length = copied.length;
        if (to.kind == ShowItemKind::transition) {
            to.transition = copied.transition;
            to.manual = copied.manual;
        }
    });
    // The new length shifts what comes after the item, so the layout has to follow the change.
    relayoutShow(show, source);
    return true;
}

std::vector<std::uint64_t> removeAllTransitions(CShow& show)
{
    // Gathered before the removal, which would otherwise alter the track during the walk. The gaps
    // left behind are for a later layout to close.
    std::vector<std::uint64_t> ids;
    for (const CShowItem& item : show.getItems(ShowTrack::main))
        if (item.kind == ShowItemKind::transition)
            ids.push_back(item.id);
    if (!ids.empty())
        show.removeItems(ids);
    return ids;
}

void resetKenBurnsEffects(CShow& show)
{
    const std::vector<CShowItem>& main = show.getItems(ShowTrack::main);
    // Pictures without a motion are skipped, so only those that lose one are reported as changed.
    for (std::size_t i = 0; i < main.size(); ++i)
        if (main[i].kind == ShowItemKind::picture && main[i].kenBurns && main[i].kenBurns->getType() != kbetCustom)
            show.changeItem(ShowTrack::main, i, [](CShowItem& item) { item.kenBurns = nullptr; });
}

void applyShowSettings(CShow& show, bool hadFixedTransition, std::int32_t kenBurnsTypeBefore)
{
    show.settingsChanged();
    // The settings already hold their new values, so the caller must have noted the old ones
    // beforehand. Swapping one fixed transition for another removes nothing here; only going from
    // a fixed one to none does.
    if (hadFixedTransition && !show.getSettings()->getTransition())
        removeAllTransitions(show);
    if (kenBurnsTypeBefore != show.getSettings()->getKenBurnsEffectType())
        resetKenBurnsEffects(show);
}

std::uint64_t addShowCredits(CShow& show, const peru::P<CCreditsWizardResult>& credits, double length,
                             const CShowLayoutSource& source)
{
    CShowItem item;
    item.kind = ShowItemKind::credits;
    item.credits = credits;
    item.length = length;
    // Credits keep their own length.
    item.autoResizable = false;
    const std::uint64_t id = show.appendItem(ShowTrack::main, item);
    relayoutShow(show, source);
    return id;
}

std::uint64_t addShowTitle(CShow& show, const peru::P<graphics::CGraphicDocument>& document, double start,
                           double length, double fadeDuration, std::int32_t specialUse)
{
    CShowItem item;
    item.kind = ShowItemKind::title;
    item.document = document;
    item.start = start;
    const double total = showLength(show);
    // In a show of 30 s, a title of 5 s that starts at 27 is cut to 30 - 27 = 3 s. The start
    // itself is not moved.
    item.length = start + length > total ? total - start : length;
    item.fadeDuration = fadeDuration;
    item.specialUse = specialUse;
    return show.appendItem(ShowTrack::titles, item);
}

CShowItem takeOutShowTitle(CShow& show, std::uint64_t id, std::size_t* place)
{
    const std::size_t i = show.findItem(ShowTrack::titles, id);
    // Written even when the title is not found, in which case the caller gets npos.
    if (place)
        *place = i;
    if (i == CShow::npos)
        return {};
    // Copied before the removal, because the item in the track is gone after it.
    CShowItem title = show.getItem(ShowTrack::titles, i);
    show.removeItem(ShowTrack::titles, i);
    return title;
}

std::uint64_t putBackShowTitle(CShow& show, const CShowItem& title, std::size_t place)
{
    return show.putBackItem(ShowTrack::titles, place, title);
}

bool moveShowTitle(CShow& show, std::uint64_t id, bool last)
{
    const std::size_t from = show.findItem(ShowTrack::titles, id);
    if (from == CShow::npos)
        return false;
    // The title was found, so there is at least one and the size less 1 cannot wrap below zero.
    show.moveItem(ShowTrack::titles, from, last ? show.getItems(ShowTrack::titles).size() - 1 : 0);
    return true;
}

void moveShowTitles(CShow& show, const std::vector<std::uint64_t>& ids, double shift)
{
    if (shift == 0)
        return;
    // Each id should be given once, since a repeated one is shifted again. Lengths do not change.
    for (const std::uint64_t id : ids)
        if (const std::size_t i = show.findItem(ShowTrack::titles, id); i != CShow::npos)
            show.changeItem(ShowTrack::titles, i, [shift](CShowItem& title) { title.start += shift; });
}

bool markShowTitleEdited(CShow& show, std::uint64_t id)
{
    const std::size_t i = show.findItem(ShowTrack::titles, id);
    if (i == CShow::npos)
        return false;
    show.contentChanged(ShowTrack::titles, i);
    return true;
}

} // namespace med
