#pragma once
// An edit of the show as a step of its undo history (show_history.h): the edit runs on the show once, and the step
// keeps the show's tracks and music as they were before and after it (or what changed of them), so that undo and redo
// put them back. Music and settings the edit left alone are no part of the step: undo and redo keep the music and
// settings the show has then.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "app/show/show.h"
#include "framework/core/object/object.h"

namespace med {

struct CShowPlaces
{
    std::vector<CShowItemPlace> main;
    std::vector<CShowItemPlace> titles;

    bool operator==(const CShowPlaces&) const = default;
};

// The places of the items the show holds now.
CShowPlaces showPlacesOf(const CShow& show);

// One side of a step's track as made from the other side: runs of the other side's items in their order, each run
// moved by one time, and items with places of their own (taken from the other side, or held whole by the step). A
// step keeps this much of a track, not every item's place: a delete from 100,000 pictures is a few runs.
struct CShowPlaceRuns
{
    static constexpr std::size_t npos = std::size_t(-1);
    // Items of the other side taken in their order, moved by one time; or, with a period of 2, two such sequences
    // taken in turn (a layout keeps its transitions at their times while the pictures between them move).
    struct Run
    {
        // The first of the other side's items of each sequence, npos for count items of singles in their order.
        std::size_t from[2] = {npos, npos};
        double shift[2] = {0, 0};
        std::size_t period = 1;
        std::size_t count = 0;

        // The other side's index of the run's k-th item, and its shift.
        std::size_t fromOf(std::size_t k) const { return from[k % period] + k / period * period; }
        double shiftOf(std::size_t k) const { return shift[k % period]; }
    };
    struct Single
    {
        CShowItemPlace place;
        // The index of the item on the other side, npos for an item the step holds whole.
        std::size_t from = npos;
    };
    std::vector<Run> runs;
    std::vector<Single> singles;
    // Of this side: how many items it has and a digest of their places, which tells whether the show stands there.
    std::size_t size = 0;
    std::uint64_t digest = 0;
};

class CShowOperation : public peru::CObject
{
public:
    using Edit = std::function<void(CShow& show)>;

    // What undo and redo put back of an item the show still holds: all of it, or only its place, times and turn and
    // what else the edit changed of it (its fixed length, its transition, its motion), the rest (a motion given since,
    // what the program read of its file) staying as the show has it then.
    enum class Holds { everything, placesTimesAndTurns };

    static peru::P<CShowOperation> create(const peru::P<CShow>& show, const wxString& name, Edit edit,
                                          Holds holds = Holds::everything);

    ~CShowOperation() override;

    const wxString& getName() const { return m_name; }
    // The first time runs the edit; an edit that throws leaves the show as it was and the error goes on. Every
    // later time (a redo) puts back what the edit made.
    bool Do();
    void Undo();
    // An edit made outside Do, between the two: begin takes the show as it stands, finish as the edit left it, and
    // abandon puts the show back as begin found it. Do then only redoes.
    void begin();
    void finish();
    void abandon();
    // Once finished: whether the edit changed what the step holds (places, items, music or settings); a step that
    // holds everything always has.
    bool changedShow() const;
    bool changedSettings() const { return m_settingsEdited; }

    // The show's tracks before and after the edit, once it ran. A step of places, times and turns keeps whole only
    // the items one side has and the other lacks (those undo or redo brings back) and those the edit changed
    // otherwise than in place; of the others it keeps their places, and they are taken from the show when the step
    // is undone or redone, which is then as the step left (or found) it.
    const CShowTracks& getBefore() const { return m_before; }
    const CShowTracks& getAfter() const { return m_after; }
    // Whether the show's items stand where the step found them (or left them): only then can it be redone (undone).
    bool showStandsAt(bool before) const;
    // How many runs and single places the step keeps of the places of its tracks, both sides.
    std::size_t getKeptPlaceCount() const;

private:
    CShowOperation(const peru::P<CShow>& show, const wxString& name, Edit edit, Holds holds);
    // The settings' values apart from their object, which the show and the window share.
    struct Settings;
    // Puts the side back: before on an undo, after on a redo.
    void putBack(bool before);
    // What finish makes of the show's journal.
    void finishJournaled();

    wxString m_name;
    peru::P<CShow> m_show;
    Edit m_edit;
    Holds m_holds;
    bool m_begun = false;
    // The show's journal is open for this step.
    bool m_journaled = false;
    bool m_done = false;
    bool m_musicEdited = false;
    bool m_settingsEdited = false;
    bool m_itemsEdited = false;
    std::shared_ptr<const Settings> m_settingsBefore;
    std::shared_ptr<const Settings> m_settingsAfter;
    CShowTracks m_before;
    CShowTracks m_after;
    bool m_placesEdited = false;
    // Each side of each track made from the other.
    struct TrackRuns
    {
        CShowPlaceRuns toBefore;
        CShowPlaceRuns toAfter;
    };
    TrackRuns m_main;
    TrackRuns m_titles;
};

} // namespace med
