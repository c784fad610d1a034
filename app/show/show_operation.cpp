#include "app/show/show_operation.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/show/show_journal.h"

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

// A digest of items' places, in their order, taken an item at a time.
class CShowDigest
{
public:
    explicit CShowDigest(std::size_t count) : m_digest(0x9e3779b97f4a7c15ULL ^ count) {}

    template <class Item> void add(const Item& item)
    {
        // Each value is spread on its own, side by side with the others and with the items before: one multiply
        // links the item to the digest so far, which keeps a pass over 100,000 items short.
        const std::uint64_t value =
            spread(item.id + 0x9e3779b97f4a7c15ULL) ^ spread(bits(item.start) + 0x3c6ef372fe94f82aULL) ^
            spread(bits(item.length) + 0xdaa66d2c7ddf743fULL) ^ spread(bits(item.rotation) + 0x78dde6e5fd29f054ULL);
        m_digest = (m_digest ^ value) * 0xff51afd7ed558ccdULL;
        m_digest ^= m_digest >> 32;
    }
    std::uint64_t get() const { return spread(m_digest); }

private:
    static std::uint64_t spread(std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    static std::uint64_t bits(double value)
    {
        std::uint64_t out = 0;
        std::memcpy(&out, &value, sizeof out);
        return out;
    }

    std::uint64_t m_digest;
};

template <class Item> std::uint64_t showDigestOf(const std::vector<Item>& items)
{
    CShowDigest digest(items.size());
    for (const Item& item : items)
        digest.add(item);
    return digest.get();
}

// What a step of places, times and turns holds of an item besides its place: what the user's edits set (a fixed
// length, a transition, a motion, a title's fade). Not the item's kind or file, which are its own for its life; not
// what the program read of its file or gave it by default, which the show keeps out of its journal.
bool showSameHeld(const CShowItem& a, const CShowItem& b)
{
    return a.autoResizable == b.autoResizable && a.fileOffset == b.fileOffset && a.cuts == b.cuts &&
           a.transition == b.transition && a.manual == b.manual && a.kenBurns == b.kenBurns && a.credits == b.credits &&
           a.document == b.document && a.fadeDuration == b.fadeDuration && a.specialUse == b.specialUse;
}

// Gives the item what the step changed of it: every held field in which the side put back differs from the other.
void showTakeHeld(CShowItem& item, const CShowItem& to, const CShowItem& from)
{
    const auto take = [](auto& field, const auto& wanted, const auto& other) {
        if (!(wanted == other))
            field = wanted;
    };
    take(item.autoResizable, to.autoResizable, from.autoResizable);
    take(item.fileOffset, to.fileOffset, from.fileOffset);
    take(item.cuts, to.cuts, from.cuts);
    take(item.transition, to.transition, from.transition);
    take(item.manual, to.manual, from.manual);
    take(item.kenBurns, to.kenBurns, from.kenBurns);
    take(item.credits, to.credits, from.credits);
    take(item.document, to.document, from.document);
    take(item.fadeDuration, to.fadeDuration, from.fadeDuration);
    take(item.specialUse, to.specialUse, from.specialUse);
}

// Room kept from a much longer show lets its memory go.
void showFitRoom(std::vector<std::size_t>& room, std::size_t size)
{
    if (room.capacity() > 2 * size + 4096)
        room = std::vector<std::size_t>();
}

// Which item of one side is which of the other, by the items' ids: those alike at both ends are paired by their
// places in the track, only the ones between are looked up. The maps between the two sides are made in the room the
// show keeps from one pairing to the next, so that a pairing of a long show allocates nothing.
class CShowPairing
{
public:
    template <class Before, class After>
    CShowPairing(const std::vector<Before>& before, const std::vector<After>& after, CShowStepRoom& room)
        : m_before(before.size()), m_after(after.size()), m_afterToBefore(room.afterToBefore),
          m_beforeToAfter(room.beforeToAfter)
    {
        const std::size_t shorter = std::min(before.size(), after.size());
        while (m_head < shorter && before[m_head].id == after[m_head].id)
            ++m_head;
        while (m_tail < shorter - m_head &&
               before[before.size() - 1 - m_tail].id == after[after.size() - 1 - m_tail].id)
            ++m_tail;
        const std::size_t end = m_before - m_tail;
        showFitRoom(m_afterToBefore, m_after - m_head - m_tail);
        showFitRoom(m_beforeToAfter, end - m_head);
        m_afterToBefore.assign(m_after - m_head - m_tail, CShowPlaceRuns::npos);
        m_beforeToAfter.assign(end - m_head, CShowPlaceRuns::npos);
        if (m_head == end || m_head == m_after - m_tail)
            return;
        const auto pair = [this](std::size_t i, std::size_t j) {
            m_afterToBefore[i - m_head] = j;
            m_beforeToAfter[j - m_head] = i;
        };
        std::uint64_t lowest = before[m_head].id, highest = lowest;
        for (std::size_t j = m_head; j < end; ++j) {
            lowest = std::min(lowest, before[j].id);
            highest = std::max(highest, before[j].id);
        }
        if (highest - lowest >= 4 * (end - m_head) + 4096) {
            std::unordered_map<std::uint64_t, std::size_t> inBefore;
            inBefore.reserve(end - m_head);
            for (std::size_t j = m_head; j < end; ++j)
                inBefore.emplace(before[j].id, j);
            for (std::size_t i = m_head; i < m_after - m_tail; ++i)
                if (const auto found = inBefore.find(after[i].id); found != inBefore.end())
                    pair(i, found->second);
            return;
        }
        // Ids are given in increasing order, so a show's lie close together: each has a slot of its own, without a
        // hash. A slot counts only when the item at the index it holds has the id, so what a slot kept from an
        // earlier pairing never needs clearing. Filled from the back: of a repeated id the first item holds the slot.
        std::vector<std::size_t>& slots = room.slots;
        const std::size_t span = std::size_t(highest - lowest) + 1;
        showFitRoom(slots, span);
        if (slots.size() < span)
            slots.resize(span);
        for (std::size_t j = end; j-- > m_head;)
            slots[before[j].id - lowest] = j;
        for (std::size_t i = m_head; i < m_after - m_tail; ++i) {
            const std::uint64_t id = after[i].id;
            if (id < lowest || id > highest)
                continue;
            const std::size_t j = slots[id - lowest];
            if (j >= m_head && j < end && before[j].id == id)
                pair(i, j);
        }
    }
    // The index on the other side of the item at index on this one, or npos.
    std::size_t ofAfter(std::size_t i) const { return map(i, m_after, m_before, m_afterToBefore); }
    std::size_t ofBefore(std::size_t j) const { return map(j, m_before, m_after, m_beforeToAfter); }
    // The indices of the after side that were looked up: only those can lack a pair.
    std::size_t afterLookedUpBegin() const { return m_head; }
    std::size_t afterLookedUpEnd() const { return m_after - m_tail; }

private:
    std::size_t map(std::size_t i, std::size_t size, std::size_t otherSize,
                    const std::vector<std::size_t>& middle) const
    {
        if (i < m_head)
            return i;
        if (i >= size - m_tail)
            return i - size + otherSize;
        return middle[i - m_head];
    }

    std::size_t m_before, m_after;
    std::size_t m_head = 0, m_tail = 0;
    std::vector<std::size_t>& m_afterToBefore;
    std::vector<std::size_t>& m_beforeToAfter;
};

// The side made from the other: runs of the other's items, which keep their lengths and turns and move by one time
// exactly, else single places. Answers whether every item kept its index and place.
template <class Side, class Other, class PairOf>
bool showRunsOf(const std::vector<Side>& side, const std::vector<Other>& other, PairOf pairOf, CShowPlaceRuns& runs)
{
    runs = {};
    runs.size = side.size();
    // Taken in the same pass: a long track is read once.
    CShowDigest digest(side.size());
    bool same = side.size() == other.size();
    const auto single = [&runs](const Side& item, std::size_t from) {
        if (runs.runs.empty() || runs.runs.back().from[0] != CShowPlaceRuns::npos)
            runs.runs.push_back({});
        ++runs.runs.back().count;
        runs.singles.push_back({{item.id, item.start, item.length, item.rotation}, from});
    };
    for (std::size_t i = 0; i < side.size(); ++i) {
        const Side& item = side[i];
        digest.add(item);
        const std::size_t j = pairOf(i);
        if (j == CShowPlaceRuns::npos) {
            same = false;
            single(item, j);
            continue;
        }
        const Other& was = other[j];
        if (j != i || was.start != item.start || was.length != item.length || was.rotation != item.rotation)
            same = false;
        if (was.length != item.length || was.rotation != item.rotation) {
            single(item, j);
            continue;
        }
        CShowPlaceRuns::Run* run = runs.runs.empty() ? nullptr : &runs.runs.back();
        if (run && run->from[0] == CShowPlaceRuns::npos)
            run = nullptr;
        const double shift = item.start - was.start;
        if (run && run->fromOf(run->count) == j && was.start + run->shiftOf(run->count) == item.start) {
            ++run->count;
        } else if (was.start + shift != item.start) {
            single(item, j);
        } else if (run && run->period == 1 && run->count == 1) {
            // Two sequences in turn.
            run->period = 2;
            run->from[1] = j;
            run->shift[1] = shift;
            run->count = 2;
        } else {
            CShowPlaceRuns::Run next;
            next.from[0] = j;
            next.shift[0] = shift;
            next.count = 1;
            runs.runs.push_back(next);
        }
    }
    runs.digest = digest.get();
    runs.runs.shrink_to_fit();
    runs.singles.shrink_to_fit();
    return same;
}

// Both sides of a track's step, each made from the other. Answers whether any item moved, came or went.
template <class Before, class After>
bool showRunsOfBoth(const std::vector<Before>& before, const std::vector<After>& after, const CShowPairing& pairing,
                    CShowPlaceRuns& toBefore, CShowPlaceRuns& toAfter)
{
    const bool sameBefore = showRunsOf(
        before, after, [&pairing](std::size_t j) { return pairing.ofBefore(j); }, toBefore);
    const bool sameAfter = showRunsOf(
        after, before, [&pairing](std::size_t i) { return pairing.ofAfter(i); }, toAfter);
    return !sameBefore || !sameAfter;
}

// Makes one side of a track from the items the show holds now, which stand at the other side: the items are moved,
// not copied; those the step holds whole are copied first, so that nothing is lost should a copy fail. The side is
// made in now's own storage: an undo of 100,000 pictures allocates and touches no second track.
void showMakeSide(std::vector<CShowItem>& now, const CShowPlaceRuns& runs, const std::vector<CShowItem>& held,
                  const std::vector<CShowItem>& heldOther, CShowStepRoom& room)
{
    std::unordered_map<std::uint64_t, const CShowItem*> heldOf, otherOf;
    // A bit for each id modulo 4,096 rules out most items the step does not hold without a look-up.
    std::bitset<4096> isHeld;
    for (const CShowItem& item : held) {
        heldOf.emplace(item.id, &item);
        isHeld.set(item.id % isHeld.size());
    }
    for (const CShowItem& item : heldOther)
        otherOf.emplace(item.id, &item);
    std::unordered_map<std::uint64_t, CShowItem> copies;
    for (const CShowPlaceRuns::Single& single : runs.singles)
        if (single.from >= now.size() || now[single.from].id != single.place.id)
            if (const auto whole = heldOf.find(single.place.id); whole != heldOf.end())
                copies.emplace(single.place.id, *whole->second);
    using Source = CShowStepRoom::Source;
    constexpr std::size_t npos = CShowPlaceRuns::npos;
    std::vector<Source>& sources = room.sources;
    if (sources.capacity() > 2 * runs.size + 4096)
        sources = std::vector<Source>();
    sources.clear();
    sources.reserve(runs.size);
    std::size_t next = 0;
    const auto take = [&](std::size_t from, double shift, std::size_t single) {
        sources.push_back({from, shift, single});
    };
    for (const CShowPlaceRuns::Run& run : runs.runs) {
        for (std::size_t k = 0; k < run.count; ++k) {
            if (run.from[0] != CShowPlaceRuns::npos) {
                const std::size_t from = run.fromOf(k);
                if (from >= now.size())
                    break;
                take(from, run.shiftOf(k), npos);
                continue;
            }
            const std::size_t index = next++;
            const CShowPlaceRuns::Single& single = runs.singles[index];
            if (single.from < now.size() && now[single.from].id == single.place.id)
                take(single.from, 0, index);
            else if (copies.count(single.place.id) != 0)
                take(npos, 0, index);
            // An item the step does not hold whole and the show no longer has cannot come back.
        }
    }
    const auto takeHeld = [&](CShowItem& item) {
        // What an item gained since the step stays; what the step changed of it goes back.
        if (!isHeld.test(item.id % isHeld.size()))
            return;
        if (const auto whole = heldOf.find(item.id); whole != heldOf.end())
            if (const auto before = otherOf.find(item.id); before != otherOf.end())
                showTakeHeld(item, *whole->second, *before->second);
    };
    const auto finishItem = [&](CShowItem& item, const Source& source) {
        const CShowItemPlace* place = source.single != npos ? &runs.singles[source.single].place : nullptr;
        if (source.from == npos) {
            item = std::move(copies.find(place->id)->second);
        } else {
            if (!place)
                item.start += source.shift;
            takeHeld(item);
        }
        if (place) {
            item.start = place->start;
            item.length = place->length;
            item.rotation = place->rotation;
        }
    };
    const std::size_t size = sources.size();
    const std::size_t total = std::max(size, now.size());
    // Where the item at each index of now goes; an item taken twice (no step does that) is made as before, apart.
    std::vector<std::size_t>& destinationOf = room.destinations;
    showFitRoom(destinationOf, total);
    destinationOf.assign(total, npos);
    bool once = true;
    for (std::size_t p = 0; p < size && once; ++p)
        if (const std::size_t from = sources[p].from; from != CShowPlaceRuns::npos) {
            once = destinationOf[from] == CShowPlaceRuns::npos;
            destinationOf[from] = p;
        }
    if (!once) {
        std::vector<CShowItem> made(size);
        for (std::size_t p = 0; p < size; ++p) {
            if (sources[p].from != CShowPlaceRuns::npos)
                made[p] = std::move(now[sources[p].from]);
            finishItem(made[p], sources[p]);
        }
        now = std::move(made);
        return;
    }
    if (size > now.size())
        now.resize(size);
    std::vector<bool> placed(size, false);
    const auto needsMove = [&](std::size_t p) {
        return p < size && !placed[p] && sources[p].from != CShowPlaceRuns::npos && sources[p].from != p;
    };
    // Chains first: a slot whose item no one takes is filled from its source, which is then free to be filled in
    // turn. What is left are cycles, each opened through one item held aside.
    for (std::size_t q = 0; q < size; ++q) {
        if (destinationOf[q] != CShowPlaceRuns::npos)
            continue;
        for (std::size_t at = q; needsMove(at); at = sources[at].from) {
            now[at] = std::move(now[sources[at].from]);
            placed[at] = true;
        }
    }
    for (std::size_t p = 0; p < size; ++p) {
        if (!needsMove(p))
            continue;
        CShowItem aside = std::move(now[p]);
        std::size_t at = p;
        while (sources[at].from != p) {
            now[at] = std::move(now[sources[at].from]);
            placed[at] = true;
            at = sources[at].from;
        }
        now[at] = std::move(aside);
        placed[at] = true;
    }
    now.erase(now.begin() + std::ptrdiff_t(size), now.end());
    for (std::size_t p = 0; p < size; ++p)
        finishItem(now[p], sources[p]);
}

} // namespace

struct CShowOperation::Settings
{
    double pictureDuration = 0;
    double transitionDuration = 0;
    double transitionProportion = 0;
    bool autoLengthEnabled = false;
    std::int32_t musicLoopCount = 0;
    bool globalFadeInOut = false;
    bool kenBurnsEffect = false;
    std::int32_t kenBurnsEffectType = 0;
    peru::P<CPluginItem> transition;
    wxString title;
    bool titleIsDefault = false;
    bool backgroundEnabled = false;
    bool backgroundCastShadows = false;
    bool backgroundAutomaticColor = false;
    wxColour backgroundColor;
    std::vector<peru::P<CPluginItem>> randomTransitions;

    static std::shared_ptr<const Settings> of(const CSlideDuration* from)
    {
        if (!from)
            return nullptr;
        auto s = std::make_shared<Settings>();
        s->pictureDuration = from->getPictureDuration();
        s->transitionDuration = from->getTransitionDuration();
        s->transitionProportion = from->getTransitionProportion();
        s->autoLengthEnabled = from->getAutoLengthEnabled();
        s->musicLoopCount = from->getMusicLoopCount();
        s->globalFadeInOut = from->getGlobalFadeInOut();
        s->kenBurnsEffect = from->getKenBurnsEffect();
        s->kenBurnsEffectType = from->getKenBurnsEffectType();
        s->transition = from->getTransition();
        s->title = from->getTitle();
        s->titleIsDefault = from->isTitleDefault();
        s->backgroundEnabled = from->getBackgroundEnabled();
        s->backgroundCastShadows = from->getBackgroundCastShadows();
        s->backgroundAutomaticColor = from->getBackgroundAutomaticColor();
        s->backgroundColor = from->getBackgroundColor();
        s->randomTransitions = from->getRandomTransitions();
        return s;
    }
    // The values in which this side differs from the other, or all of them without one.
    void giveTo(CSlideDuration& to, const Settings* other) const
    {
        const auto changed = [this, other](auto member) { return !other || !(this->*member == other->*member); };
        if (changed(&Settings::pictureDuration))
            to.setPictureDuration(pictureDuration);
        if (changed(&Settings::transitionDuration))
            to.setTransitionDuration(transitionDuration);
        if (changed(&Settings::transitionProportion))
            to.setTransitionProportion(transitionProportion);
        if (changed(&Settings::autoLengthEnabled))
            to.setAutoLengthEnabled(autoLengthEnabled);
        if (changed(&Settings::musicLoopCount))
            to.setMusicLoopCount(musicLoopCount);
        if (changed(&Settings::globalFadeInOut))
            to.setGlobalFadeInOut(globalFadeInOut);
        if (changed(&Settings::kenBurnsEffect))
            to.setKenBurnsEffect(kenBurnsEffect);
        if (changed(&Settings::kenBurnsEffectType))
            to.setKenBurnsEffectType(kenBurnsEffectType);
        if (changed(&Settings::transition))
            to.setTransition(transition);
        if (changed(&Settings::title))
            to.setTitle(title);
        if (changed(&Settings::titleIsDefault))
            to.setTitleIsDefault(titleIsDefault);
        if (changed(&Settings::backgroundEnabled))
            to.setBackgroundEnabled(backgroundEnabled);
        if (changed(&Settings::backgroundCastShadows))
            to.setBackgroundCastShadows(backgroundCastShadows);
        if (changed(&Settings::backgroundAutomaticColor))
            to.setBackgroundAutomaticColor(backgroundAutomaticColor);
        if (changed(&Settings::backgroundColor))
            to.setBackgroundColor(backgroundColor);
        if (changed(&Settings::randomTransitions))
            to.setRandomTransitions(randomTransitions);
    }
    bool operator==(const Settings&) const = default;
};

CShowPlaces showPlacesOf(const CShow& show)
{
    return {showPlacesOfItems(show.getItems(ShowTrack::main)), showPlacesOfItems(show.getItems(ShowTrack::titles))};
}

peru::P<CShowOperation> CShowOperation::create(const peru::P<CShow>& show, const wxString& name, Edit edit, Holds holds)
{
    return peru::adoptPtr(new CShowOperation(show, name, std::move(edit), holds));
}

CShowOperation::CShowOperation(const peru::P<CShow>& show, const wxString& name, Edit edit, Holds holds)
    : m_name(name), m_show(show), m_edit(std::move(edit)), m_holds(holds)
{}

CShowOperation::~CShowOperation()
{
    // Begun and never finished: the show stops keeping what its edits replace.
    if (m_journaled && m_show)
        m_show->closeJournal();
}

bool CShowOperation::Do()
{
    if (!m_show)
        return false;
    if (m_done) {
        putBack(false);
        return true;
    }
    begin();
    try {
        if (m_edit)
            m_edit(*m_show);
    } catch (...) {
        abandon();
        throw;
    }
    finish();
    return true;
}

void CShowOperation::Undo()
{
    if (m_show && m_done)
        putBack(true);
}

void CShowOperation::begin()
{
    if (!m_show || m_done)
        return;
    if (m_journaled)
        m_show->closeJournal();
    // A step of places keeps what the edits replace, as the show's journal records it; one that holds everything (or
    // one begun inside another's) takes a copy of the tracks.
    m_journaled = m_holds == Holds::placesTimesAndTurns && m_show->openJournal();
    if (m_journaled)
        m_before = {{}, {}, m_show->getMusic()};
    else
        m_before = m_show->getTracks();
    m_settingsBefore = Settings::of(m_show->getSettings().get());
    m_begun = true;
}

void CShowOperation::abandon()
{
    if (!m_show || !m_begun || m_done)
        return;
    if (m_settingsBefore && m_show->getSettings())
        m_settingsBefore->giveTo(*m_show->getSettings(), nullptr);
    if (!m_journaled) {
        m_show->restoreTracks(m_before);
        m_begun = false;
        return;
    }
    // Made from the journal as a finished step would be, then taken back.
    finishJournaled();
    m_show->remakeTracks([this](CShowTracks& now) {
        CShowStepRoom& room = m_show->getStepRoom();
        showMakeSide(now.main, m_main.toBefore, m_before.main, m_after.main, room);
        showMakeSide(now.titles, m_titles.toBefore, m_before.titles, m_after.titles, room);
        now.music = m_before.music;
    });
    m_before = {};
    m_after = {};
    m_main = {};
    m_titles = {};
    m_begun = false;
}

void CShowOperation::finish()
{
    if (!m_show || !m_begun || m_done)
        return;
    m_settingsAfter = Settings::of(m_show->getSettings().get());
    m_musicEdited = !showSameMusic(m_before.music, m_show->getMusic());
    m_settingsEdited = m_settingsBefore && m_settingsAfter && !(*m_settingsBefore == *m_settingsAfter);
    m_itemsEdited = m_holds == Holds::everything;
    m_placesEdited = false;
    if (m_journaled) {
        finishJournaled();
        m_done = true;
        return;
    }
    CShowTracks after{{}, {}, m_show->getMusic()};
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
        std::vector<CShowItem>& before = track == ShowTrack::main ? m_before.main : m_before.titles;
        const std::vector<CShowItem>& now = m_show->getItems(track);
        TrackRuns& runs = track == ShowTrack::main ? m_main : m_titles;
        const CShowPairing pairing(before, now, m_show->getStepRoom());
        m_placesEdited = showRunsOfBoth(before, now, pairing, runs.toBefore, runs.toAfter) || m_placesEdited;
        std::vector<CShowItem>& kept = track == ShowTrack::main ? after.main : after.titles;
        if (m_holds == Holds::everything) {
            kept = now;
            continue;
        }
        // A long show is held twice by every step otherwise: whole only the items one side has and the other
        // lacks, and those whose held fields the edit changed.
        std::vector<bool> keepBefore(before.size(), false);
        for (std::size_t i = 0; i < now.size(); ++i) {
            const std::size_t j = pairing.ofAfter(i);
            if (j == CShowPlaceRuns::npos || !showSameHeld(before[j], now[i])) {
                if (j != CShowPlaceRuns::npos) {
                    keepBefore[j] = true;
                    m_itemsEdited = true;
                }
                kept.push_back(now[i]);
            }
        }
        for (std::size_t j = 0; j < before.size(); ++j)
            if (pairing.ofBefore(j) == CShowPlaceRuns::npos)
                keepBefore[j] = true;
        std::size_t k = 0;
        std::erase_if(before, [&keepBefore, &k](const CShowItem&) { return !keepBefore[k++]; });
        before.shrink_to_fit();
        kept.shrink_to_fit();
    }
    m_after = std::move(after);
    m_done = true;
}

void CShowOperation::finishJournaled()
{
    std::unique_ptr<CShowJournal> journal = m_show->closeJournal();
    m_journaled = false;
    m_placesEdited = false;
    CShowTracks before{{}, {}, std::move(m_before.music)};
    CShowTracks after{{}, {}, m_show->getMusic()};
    std::unordered_map<std::uint64_t, CShowItem>& replaced = journal->replaced;
    // A bit for each id modulo 4,096 rules out most items the journal did not meet without a look-up.
    std::bitset<4096> met;
    for (const auto& entry : replaced)
        met.set(entry.first % met.size());
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
        const std::vector<CShowItemPlace>& was = track == ShowTrack::main ? journal->main : journal->titles;
        const std::vector<CShowItem>& now = m_show->getItems(track);
        TrackRuns& runs = track == ShowTrack::main ? m_main : m_titles;
        const CShowPairing pairing(was, now, m_show->getStepRoom());
        m_placesEdited = showRunsOfBoth(was, now, pairing, runs.toBefore, runs.toAfter) || m_placesEdited;
        // Whole only the items one side has and the other lacks, and those whose held fields the edit changed: an
        // item the journal did not meet is as it was. Found through the journal's places, not the show's items, which
        // a long track would have read once more.
        std::vector<CShowItem>& keptAfter = track == ShowTrack::main ? after.main : after.titles;
        std::vector<CShowItem>& keptBefore = track == ShowTrack::main ? before.main : before.titles;
        std::vector<std::size_t> keptNow;
        for (std::size_t i = pairing.afterLookedUpBegin(); i < pairing.afterLookedUpEnd(); ++i)
            if (pairing.ofAfter(i) == CShowPlaceRuns::npos)
                keptNow.push_back(i);
        for (std::size_t j = 0; j < was.size(); ++j) {
            const std::size_t i = pairing.ofBefore(j);
            const auto old = met.test(was[j].id % met.size()) ? replaced.find(was[j].id) : replaced.end();
            // An item the journal did not keep cannot come back; none leaves without it.
            if (old == replaced.end())
                continue;
            if (i != CShowPlaceRuns::npos) {
                if (showSameHeld(old->second, now[i]))
                    continue;
                keptNow.push_back(i);
                m_itemsEdited = true;
            }
            keptBefore.push_back(std::move(old->second));
        }
        std::sort(keptNow.begin(), keptNow.end());
        keptAfter.reserve(keptNow.size());
        for (const std::size_t i : keptNow)
            keptAfter.push_back(now[i]);
        keptBefore.shrink_to_fit();
        keptAfter.shrink_to_fit();
    }
    m_before = std::move(before);
    m_after = std::move(after);
    m_show->reuseJournal(std::move(journal));
}

bool CShowOperation::changedShow() const
{
    return m_done && (m_placesEdited || m_musicEdited || m_settingsEdited || m_itemsEdited);
}

bool CShowOperation::showStandsAt(bool before) const
{
    if (!m_show || !m_done)
        return false;
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
        const TrackRuns& runs = track == ShowTrack::main ? m_main : m_titles;
        const CShowPlaceRuns& side = before ? runs.toBefore : runs.toAfter;
        const std::vector<CShowItem>& items = m_show->getItems(track);
        if (items.size() != side.size || showDigestOf(items) != side.digest)
            return false;
    }
    return true;
}

std::size_t CShowOperation::getKeptPlaceCount() const
{
    std::size_t count = 0;
    for (const TrackRuns* runs : {&m_main, &m_titles})
        for (const CShowPlaceRuns* side : {&runs->toBefore, &runs->toAfter})
            count += side->runs.size() + side->singles.size();
    return count;
}

void CShowOperation::putBack(bool before)
{
    const std::shared_ptr<const Settings>& settings = before ? m_settingsBefore : m_settingsAfter;
    const std::shared_ptr<const Settings>& otherSettings = before ? m_settingsAfter : m_settingsBefore;
    const CShowTracks& tracks = before ? m_before : m_after;
    const CShowTracks& other = before ? m_after : m_before;
    // What the edit changed of the settings goes back; what changed since in values it left alone stays.
    if (m_settingsEdited && settings && otherSettings && m_show->getSettings()) {
        settings->giveTo(*m_show->getSettings(), otherSettings.get());
        m_show->settingsChanged();
    }
    if (m_holds == Holds::everything) {
        std::vector<CShowMusic> music = m_musicEdited ? tracks.music : m_show->getMusic();
        m_show->restoreTracks({tracks.main, tracks.titles, std::move(music)});
        return;
    }
    m_show->remakeTracks([&](CShowTracks& now) {
        CShowStepRoom& room = m_show->getStepRoom();
        showMakeSide(now.main, before ? m_main.toBefore : m_main.toAfter, tracks.main, other.main, room);
        showMakeSide(now.titles, before ? m_titles.toBefore : m_titles.toAfter, tracks.titles, other.titles, room);
        if (m_musicEdited)
            now.music = tracks.music;
    });
}

} // namespace med
