#include "app/show/show_operation.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace med {

namespace {

bool showSameMusic(const std::vector<CShowMusic>& a, const std::vector<CShowMusic>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CShowMusic& x, const CShowMusic& y) {
        return x.file == y.file && x.duration == y.duration && x.title == y.title;
    });
}

std::vector<CShowItemPlace> showPlacesOfItems(const std::vector<CShowItem>& items)
{
    std::vector<CShowItemPlace> places;
    places.reserve(items.size());
    for (const CShowItem& item : items)
        places.push_back({item.id, item.start, item.length, item.rotation});
    return places;
}

CShowPlaces showPlacesOfTracks(const CShowTracks& tracks)
{
    return {showPlacesOfItems(tracks.main), showPlacesOfItems(tracks.titles)};
}

bool showSamePlaces(const std::vector<CShowItem>& items, const std::vector<CShowItemPlace>& places)
{
    return std::equal(items.begin(), items.end(), places.begin(), places.end(),
                      [](const CShowItem& x, const CShowItemPlace& y) {
                          return x.id == y.id && x.start == y.start && x.length == y.length && x.rotation == y.rotation;
                      });
}

// Leaves in each list only the items the other lacks.
void showKeepOneSided(std::vector<CShowItem>& a, std::vector<CShowItem>& b)
{
    std::unordered_set<std::uint64_t> inA;
    inA.reserve(a.size());
    for (const CShowItem& item : a)
        inA.insert(item.id);
    std::unordered_set<std::uint64_t> inBoth;
    for (const CShowItem& item : b)
        if (inA.count(item.id))
            inBoth.insert(item.id);
    const auto common = [&inBoth](const CShowItem& item) { return inBoth.count(item.id) != 0; };
    a.erase(std::remove_if(a.begin(), a.end(), common), a.end());
    b.erase(std::remove_if(b.begin(), b.end(), common), b.end());
    a.shrink_to_fit();
    b.shrink_to_fit();
}

} // namespace

CShowPlaces showPlacesOf(const CShow& show)
{
    return {showPlacesOfItems(show.getItems(ShowTrack::main)), showPlacesOfItems(show.getItems(ShowTrack::titles))};
}

bool showHasPlaces(const CShow& show, const CShowPlaces& places)
{
    return showSamePlaces(show.getItems(ShowTrack::main), places.main) &&
           showSamePlaces(show.getItems(ShowTrack::titles), places.titles);
}

peru::P<CShowOperation> CShowOperation::create(const peru::P<CShow>& show, const wxString& name, Edit edit, Holds holds)
{
    return peru::adoptPtr(new CShowOperation(show, name, std::move(edit), holds));
}

CShowOperation::CShowOperation(const peru::P<CShow>& show, const wxString& name, Edit edit, Holds holds)
    : COperation(name), m_show(show), m_edit(std::move(edit)), m_holds(holds)
{}

bool CShowOperation::Do()
{
    if (!m_show)
        return false;
    if (m_done) {
        putBack(m_after, m_placesAfter);
        return true;
    }
    m_before = m_show->getTracks();
    try {
        m_edit(*m_show);
    } catch (...) {
        m_show->restoreTracks(m_before);
        throw;
    }
    m_after = m_show->getTracks();
    m_musicEdited = !showSameMusic(m_before.music, m_after.music);
    m_placesBefore = showPlacesOfTracks(m_before);
    m_placesAfter = showPlacesOfTracks(m_after);
    if (m_holds == Holds::placesTimesAndTurns) {
        // A long show is held twice by every step otherwise.
        showKeepOneSided(m_before.main, m_after.main);
        showKeepOneSided(m_before.titles, m_after.titles);
    }
    m_done = true;
    return true;
}

void CShowOperation::Undo()
{
    if (m_show && m_done)
        putBack(m_before, m_placesBefore);
}

void CShowOperation::putBack(const CShowTracks& tracks, const CShowPlaces& places)
{
    std::vector<CShowMusic> music = m_musicEdited ? tracks.music : m_show->getMusic();
    if (m_holds == Holds::everything) {
        m_show->restoreTracks({tracks.main, tracks.titles, std::move(music)});
        return;
    }
    CShowTracks kept{{}, {}, std::move(music)};
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
        const std::vector<CShowItem>& now = m_show->getItems(track);
        const std::vector<CShowItem>& held = track == ShowTrack::main ? tracks.main : tracks.titles;
        std::unordered_map<std::uint64_t, const CShowItem*> itemOf;
        itemOf.reserve(now.size() + held.size());
        // What an item gained since the step stays: the show's own item comes first.
        for (const CShowItem& item : now)
            itemOf.emplace(item.id, &item);
        for (const CShowItem& item : held)
            itemOf.emplace(item.id, &item);
        std::vector<CShowItem>& items = track == ShowTrack::main ? kept.main : kept.titles;
        const std::vector<CShowItemPlace>& placed = track == ShowTrack::main ? places.main : places.titles;
        items.reserve(placed.size());
        for (const CShowItemPlace& place : placed) {
            // An item the step does not hold whole and the show no longer has cannot come back.
            const auto found = itemOf.find(place.id);
            if (found == itemOf.end())
                continue;
            CShowItem item = *found->second;
            item.start = place.start;
            item.length = place.length;
            item.rotation = place.rotation;
            items.push_back(std::move(item));
        }
    }
    m_show->restoreTracks(std::move(kept));
}

} // namespace med
