#pragma once
// The edits of the show as verbs. Each takes the ids of the items it works on and the values it gives them, changes the
// show through its members (its listeners hear of every change: the views draw what changed) and answers what it took
// out. A window runs them through the show's history (CShowHistory::record), which makes each a step: a verb that
// throws half way leaves the show to the step, which puts it back. The rule that a title moves with the items it lies
// on, by their ids, and the layout that follows an edit are verbs too; the layout takes the transitions the
// application offers (CShowLayoutSource).
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <wx/filename.h>

#include "app/show/show.h"
#include "app/show/show_layout.h"

namespace med {

// ---- The titles on the main track ----

// Where a title lies on the main track: the item it starts on and the one it ends on (found at its start and end as
// the clip editor finds them: the pictures and clips there, or else a transition), how far into each, and its length.
struct CShowTitlePlace
{
    std::uint64_t title = 0;
    std::uint64_t startsOn = 0;
    double startFraction = 0;
    std::uint64_t endsOn = 0;
    double endFraction = 0;
    double length = 0;
    // Where the title and the two items stood: looked at first when they are found again.
    std::size_t titleAt = 0;
    std::size_t startsOnAt = 0;
    std::size_t endsOnAt = 0;
};
struct CShowTitlePlaces
{
    std::vector<CShowTitlePlace> places;
    // The show's length when they were taken: a title that keeps its length ends no later.
    double limit = 0;
};
// The places of the show's titles; a title on an item without length, or on none, has none and stays where it is.
CShowTitlePlaces showTitlePlaces(const CShow& show);
// The titles go where the items they lay on went: each starts as far into its item as before, and ends as far into
// the item it ended on, or with keepLengths keeps its length (ending no later than the limit).
void placeShowTitles(CShow& show, const CShowTitlePlaces& places, bool keepLengths);

// The pictures and clips of the main track whose span holds the time, in track order, then those just before and just
// after each transition that holds it.
std::vector<std::size_t> showMediaAt(const CShow& show, double time);
// The end of the main track.
double showLength(const CShow& show);

// ---- The layout ----

// How the titles follow a layout: with the items they lie on (their ends too, or keeping their lengths), or not.
enum class ShowTitles { follow, keepLengths, stay };
// The main track laid out by the show's own settings (their fixed or random transitions) at the durations
// computeShowDurations gives, new transitions from the source; then the titles as asked. False when the track holds
// no picture, clip or time-stamped credits.
bool relayoutShow(CShow& show, const CShowLayoutSource& source, ShowTitles titles = ShowTitles::follow);

// ---- Pictures and clips ----

// A picture goes in: with a start of 0 or more at that start, after the items that start no later; else at the end.
// Its id.
std::uint64_t insertShowPicture(CShow& show, const wxFileName& file, double length, double start);
// A clip as the program measured it goes in at the end; 0 and nothing changed when it has no length.
std::uint64_t appendShowClip(CShow& show, const wxFileName& file, double fileOffset, double length, bool hasAudio,
                             const peru::P<peru::IBase>& media);
// The items with the ids leave the show, from either track; transitions are passed over (they belong to the layout,
// which follows the edit), and so are ids the show does not hold. The ids of those that went.
std::vector<std::uint64_t> removeShowItems(CShow& show, const std::vector<std::uint64_t>& ids);
// The items leave the show as Delete takes them out: removed as above, the main track laid out, then its overlay
// credits fitted to its content and the titles cut at its new end. The ids of those that went.
std::vector<std::uint64_t> deleteShowItems(CShow& show, const std::vector<std::uint64_t>& ids,
                                           const CShowLayoutSource& source);
// Every item and title goes; music and settings stay.
void clearShow(CShow& show);

// What the drop rule reads of an item of the main track.
struct CShowDropItem
{
    double start = 0;
    double end = 0;
    bool credits = false;
    bool dragged = false;
};
// The drop rule over the items of a main track in its order, the moved ones given by their indices in time order:
// they go before the item that starts at the drop time (first at 0; last when nothing ends before it), every item but
// credits keeping its length and spaced 1 s apart in the new order. Each item's index with its start after the drop,
// in start order (credits keep theirs). A drop time before 0 counts as 0.
std::vector<std::pair<std::size_t, double>> showDropPlaces(const std::vector<CShowDropItem>& items,
                                                           const std::vector<std::size_t>& moved, double dropTime);
// Items of the main track dropped at the time by that rule and the track laid out; the titles stay on the items they
// lay on before, keeping their lengths.
void dropShowItems(CShow& show, const std::vector<std::uint64_t>& ids, double dropTime,
                   const CShowLayoutSource& source);

// What an edge drag drew of an item: its times.
struct CShowItemTimes
{
    std::uint64_t id = 0;
    double start = 0;
    double length = 0;
};
// The items of the track take the times drawn; the one of fixedLength keeps its length from then on.
void setShowTimes(CShow& show, ShowTrack track, const std::vector<CShowItemTimes>& times,
                  std::uint64_t fixedLength = 0);

// A picture's turn, its own Ken Burns motion, a transition chosen for its place (set by hand from then on). False,
// with nothing changed, when the show holds no such item.
bool turnShowPicture(CShow& show, std::uint64_t id, double rotation);
bool setShowMotion(CShow& show, std::uint64_t id, const peru::P<CKenBurnsParams>& motion);
bool chooseShowTransition(CShow& show, std::uint64_t id, const peru::P<CPluginItem>& transition);
// What the copied item holds (a picture's length and its kind of length, a transition's descriptor too) goes to the
// item of the id, and the track is laid out. False when the show holds no such item.
bool pasteOntoShowItem(CShow& show, const CShowItem& copied, std::uint64_t id, const CShowLayoutSource& source);

// ---- Settings ----

// The show's settings were changed in place: the show tells of them, a fixed transition given up takes the show's
// transitions with it, and a Ken Burns type given up the pictures' motions but their own custom ones.
void applyShowSettings(CShow& show, bool hadFixedTransition, std::int32_t kenBurnsTypeBefore);
// Every transition leaves the show; the ids of those that went.
std::vector<std::uint64_t> removeAllTransitions(CShow& show);
// The pictures lose every motion but their own custom one.
void resetKenBurnsEffects(CShow& show);

// ---- Credits ----

// Credits join the show last on its main track, keeping their own length, and the track is laid out, which puts
// them in their place. Their id.
std::uint64_t addShowCredits(CShow& show, const peru::P<CCreditsWizardResult>& credits, double length,
                             const CShowLayoutSource& source);

// ---- Titles ----

// A title of the document goes in last among the titles, at the start for the length but ending no later than the
// show, with its fade (-1: the user's usual one) and special use. Its id.
std::uint64_t addShowTitle(CShow& show, const peru::P<graphics::CGraphicDocument>& document, double start,
                           double length, double fadeDuration, std::int32_t specialUse);
// The title leaves the show and is answered as it was (an item of id 0 when the show has no such title), with the
// place it had among the titles; put back, it comes at that place (last by default) with its id, drawn over and
// under the titles it was before.
CShowItem takeOutShowTitle(CShow& show, std::uint64_t id, std::size_t* place = nullptr);
std::uint64_t putBackShowTitle(CShow& show, const CShowItem& title, std::size_t place = CShow::npos);
// The title goes last among the titles, drawn over those it overlaps, or first, drawn under them. False when the
// show holds no such title.
bool moveShowTitle(CShow& show, std::uint64_t id, bool last);
// The titles move by the shift.
void moveShowTitles(CShow& show, const std::vector<std::uint64_t>& ids, double shift);
// The title's document was changed in place (the clip editor edits the show's own): the show tells of it as of a
// change of the title. False when the show holds no such title.
bool markShowTitleEdited(CShow& show, std::uint64_t id);

} // namespace med
