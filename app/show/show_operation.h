#pragma once
// An edit of the show as a step of the program's undo history: the edit runs on the show once, and the step keeps
// the show's tracks and music as they were before and after it, so that undo and redo put them back whole. Music the
// edit left alone is no part of the step: undo and redo keep the music the show has then.
#include <cstdint>
#include <functional>
#include <vector>

#include "app/show/show.h"
#include "graphics/editor/operation.h"

namespace med {

// Where an item stands in its track: what a step of places, times and turns holds of it.
struct CShowItemPlace
{
    std::uint64_t id = 0;
    double start = 0;
    double length = 0;
    double rotation = 0;

    bool operator==(const CShowItemPlace&) const = default;
};

struct CShowPlaces
{
    std::vector<CShowItemPlace> main;
    std::vector<CShowItemPlace> titles;

    bool operator==(const CShowPlaces&) const = default;
};

// The places of the items the show holds now.
CShowPlaces showPlacesOf(const CShow& show);
bool showHasPlaces(const CShow& show, const CShowPlaces& places);

class CShowOperation : public graphics::components::COperation
{
public:
    using Edit = std::function<void(CShow& show)>;

    // What undo and redo put back of an item the show still holds: all of it, or only its place, times and turn,
    // the rest (its motion, its transition, its fixed length) staying as the show has it then.
    enum class Holds { everything, placesTimesAndTurns };

    static peru::P<CShowOperation> create(const peru::P<CShow>& show, const wxString& name, Edit edit,
                                          Holds holds = Holds::everything);

    // The first time runs the edit; an edit that throws leaves the show as it was and the error goes on. Every
    // later time (a redo) puts back what the edit made.
    bool Do() override;
    void Undo() override;

    // The show's tracks before and after the edit, once it ran. A step of places, times and turns keeps whole only
    // the items one side has and the other lacks (those undo or redo brings back); of the others it keeps their
    // places, and they are taken from the show when the step is undone or redone, which is then as the step left
    // (or found) it.
    const CShowTracks& getBefore() const { return m_before; }
    const CShowTracks& getAfter() const { return m_after; }
    const CShowPlaces& getPlacesBefore() const { return m_placesBefore; }
    const CShowPlaces& getPlacesAfter() const { return m_placesAfter; }

private:
    CShowOperation(const peru::P<CShow>& show, const wxString& name, Edit edit, Holds holds);
    void putBack(const CShowTracks& tracks, const CShowPlaces& places);

    peru::P<CShow> m_show;
    Edit m_edit;
    Holds m_holds;
    bool m_done = false;
    bool m_musicEdited = false;
    CShowTracks m_before;
    CShowTracks m_after;
    CShowPlaces m_placesBefore;
    CShowPlaces m_placesAfter;
};

} // namespace med
