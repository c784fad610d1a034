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

// What a step of places, times and turns holds of an item besides its place: what the user's edits set (a fixed
// length, a transition, a title's fade). Not the item's kind or file, which are its own for its life; not what the
// program read of its file; not its motion, which only the Ken Burns dialog gives or the program by default.
bool showSameHeld(const CShowItem& a, const CShowItem& b)
{
    return a.autoResizable == b.autoResizable && a.fileOffset == b.fileOffset && a.cuts == b.cuts &&
           a.transition == b.transition && a.manual == b.manual && a.credits == b.credits && a.document == b.document &&
           a.fadeDuration == b.fadeDuration && a.specialUse == b.specialUse;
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
    take(item.credits, to.credits, from.credits);
    take(item.document, to.document, from.document);
    take(item.fadeDuration, to.fadeDuration, from.fadeDuration);
    take(item.specialUse, to.specialUse, from.specialUse);
}

// Leaves in each list only the items the other lacks and those whose held fields differ from the other's; answers
// whether any of the latter was found.
bool showKeepOneSidedAndChanged(std::vector<CShowItem>& a, std::vector<CShowItem>& b)
{
    std::unordered_map<std::uint64_t, const CShowItem*> inA;
    inA.reserve(a.size());
    for (const CShowItem& item : a)
        inA.emplace(item.id, &item);
    std::unordered_set<std::uint64_t> alike;
    bool changed = false;
    for (const CShowItem& item : b)
        if (const auto found = inA.find(item.id); found != inA.end()) {
            if (showSameHeld(*found->second, item))
                alike.insert(item.id);
            else
                changed = true;
        }
    const auto common = [&alike](const CShowItem& item) { return alike.count(item.id) != 0; };
    a.erase(std::remove_if(a.begin(), a.end(), common), a.end());
    b.erase(std::remove_if(b.begin(), b.end(), common), b.end());
    a.shrink_to_fit();
    b.shrink_to_fit();
    return changed;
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
        putBack(m_after, m_before, m_placesAfter, m_settingsAfter, m_settingsBefore);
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
        putBack(m_before, m_after, m_placesBefore, m_settingsBefore, m_settingsAfter);
}

void CShowOperation::begin()
{
    if (!m_show || m_done)
        return;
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
    m_show->restoreTracks(m_before);
    m_begun = false;
}

void CShowOperation::finish()
{
    if (!m_show || !m_begun || m_done)
        return;
    m_after = m_show->getTracks();
    m_settingsAfter = Settings::of(m_show->getSettings().get());
    m_musicEdited = !showSameMusic(m_before.music, m_after.music);
    m_settingsEdited = m_settingsBefore && m_settingsAfter && !(*m_settingsBefore == *m_settingsAfter);
    m_placesBefore = showPlacesOfTracks(m_before);
    m_placesAfter = showPlacesOfTracks(m_after);
    if (m_holds == Holds::placesTimesAndTurns) {
        // A long show is held twice by every step otherwise.
        const bool main = showKeepOneSidedAndChanged(m_before.main, m_after.main);
        const bool titles = showKeepOneSidedAndChanged(m_before.titles, m_after.titles);
        m_itemsEdited = main || titles;
    } else {
        // Not compared: a step that holds everything counts as a change.
        m_itemsEdited = true;
    }
    m_done = true;
}

bool CShowOperation::changedShow() const
{
    return m_done && (m_placesBefore != m_placesAfter || m_musicEdited || m_settingsEdited || m_itemsEdited);
}

void CShowOperation::putBack(const CShowTracks& tracks, const CShowTracks& other, const CShowPlaces& places,
                             const std::shared_ptr<const Settings>& settings,
                             const std::shared_ptr<const Settings>& otherSettings)
{
    // What the edit changed of the settings goes back; what changed since in values it left alone stays.
    if (m_settingsEdited && settings && otherSettings && m_show->getSettings()) {
        settings->giveTo(*m_show->getSettings(), otherSettings.get());
        m_show->settingsChanged();
    }
    std::vector<CShowMusic> music = m_musicEdited ? tracks.music : m_show->getMusic();
    if (m_holds == Holds::everything) {
        m_show->restoreTracks({tracks.main, tracks.titles, std::move(music)});
        return;
    }
    CShowTracks kept{{}, {}, std::move(music)};
    for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
        const std::vector<CShowItem>& now = m_show->getItems(track);
        const std::vector<CShowItem>& held = track == ShowTrack::main ? tracks.main : tracks.titles;
        const std::vector<CShowItem>& heldOther = track == ShowTrack::main ? other.main : other.titles;
        std::unordered_map<std::uint64_t, const CShowItem*> nowOf, heldOf, otherOf;
        nowOf.reserve(now.size());
        for (const CShowItem& item : now)
            nowOf.emplace(item.id, &item);
        for (const CShowItem& item : held)
            heldOf.emplace(item.id, &item);
        for (const CShowItem& item : heldOther)
            otherOf.emplace(item.id, &item);
        std::vector<CShowItem>& items = track == ShowTrack::main ? kept.main : kept.titles;
        const std::vector<CShowItemPlace>& placed = track == ShowTrack::main ? places.main : places.titles;
        items.reserve(placed.size());
        for (const CShowItemPlace& place : placed) {
            const auto shown = nowOf.find(place.id);
            const auto whole = heldOf.find(place.id);
            CShowItem item;
            if (shown != nowOf.end()) {
                // What an item gained since the step stays; what the step changed of it goes back.
                item = *shown->second;
                if (const auto before = otherOf.find(place.id); whole != heldOf.end() && before != otherOf.end())
                    showTakeHeld(item, *whole->second, *before->second);
            } else if (whole != heldOf.end()) {
                item = *whole->second;
            } else {
                // An item the step does not hold whole and the show no longer has cannot come back.
                continue;
            }
            item.start = place.start;
            item.length = place.length;
            item.rotation = place.rotation;
            items.push_back(std::move(item));
        }
    }
    m_show->restoreTracks(std::move(kept));
}

} // namespace med
