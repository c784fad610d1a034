// The show without a window: what its listeners hear, and the layout of its main track.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/show/show.h"
#include "app/show/show_history.h"
#include "app/show/show_layout.h"
#include "app/show/show_operation.h"
#include "app/show/slide_duration.h"
#include "framework/core/error/app_error.h"
#include "render/model/credits_wizard_result.h"

namespace {

using namespace med;
using peru::P;

// A concrete plugin item for the tests. Its load passes loadDescriptor the two element names that
// namedTransition writes below, so the words here and the XML there have to change together.
class NamedTransition : public CPluginItem
{
public:
    bool load(const wxString& path) override { return loadDescriptor(path, "transitionfile", "sequence"); }
};

// A descriptor of that name, read as the catalogue reads one.
P<CPluginItem> namedTransition(const char* name)
{
    // CreateTempFileName also creates the file, so the name is taken at once; the stream on the
    // next line then overwrites the empty file. The text has to go through the disk because load
    // takes a path.
    const wxString path = wxFileName::CreateTempFileName("showtransition");
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file before load reads it; a named stream would still hold the text in its buffer. The
    // name goes in unescaped, so it must hold no quote, ampersand or angle bracket.
    std::ofstream(path.ToStdString()) << "<transitionfile><name specialuse=\"0\" text=\"" << name
                                      << "\"/><sequence src=\"x.kseq\"/><params hide=\"false\"/></transitionfile>";
    const P<CPluginItem> item = peru::adoptPtr<CPluginItem>(new NamedTransition);
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and so don't
    // compile in a function that returns the item.
    EXPECT_TRUE(item->load(path));
    wxRemoveFile(path);
    return item;
}

// Writes each change it is told of as one line of text, so that a test can compare a whole run of
// edits, in order, with a list of strings. A move of the first item to the third place, for
// example, reads "moved main 0>2".
struct RecordingListener : IShowListener
{
    std::vector<std::string> heard;
    void showChanged(const CShowChange& c) override
    {
        // Indexed by the kind of the change, so the words must stand in the order of that
        // enumeration. A kind added in its middle would shift the words after it, and one past the
        // ninth would read beyond the array.
        static const char* const kinds[] = {"inserted", "removed",  "moved", "changed", "laidOut",
                                            "music",    "settings", "reset", "remade"};
        // Whatever is not the titles track is written as main, so music and settings changes also
        // read "main 0>0" in the expected lists. The mark " found" is added last and tells a
        // change the program found from one that was chosen.
        heard.push_back(std::string(kinds[c.kind]) + (c.track == ShowTrack::titles ? " titles " : " main ") +
                        std::to_string(c.index) + ">" + std::to_string(c.to) + (c.found ? " found" : ""));
    }
};

// A picture item as the tests need it: the file is only a name and is not created. The start keeps
// its default, so a test that cares for times sets it or runs a layout. With autoResizable false
// the layout tests expect the picture to keep its own length.
CShowItem picture(const char* file, double length, bool autoResizable = true)
{
    CShowItem item;
    item.kind = ShowItemKind::picture;
    item.file = wxFileName(file);
    item.length = length;
    item.autoResizable = autoResizable;
    return item;
}

// The order of the main track as file names, the short way to check inserts, moves and removals.
// It skips no kind of item, so it suits tracks that hold pictures alone.
std::vector<wxString> filesOf(const CShow& show)
{
    std::vector<wxString> files;
    for (const CShowItem& item : show.getItems(ShowTrack::main))
        files.push_back(item.file.GetFullName());
    return files;
}

TEST(Show, ListenersHearEveryEditAndFailedEditsChangeNothing)
{
    const P<CShow> show = CShow::create(nullptr);
    RecordingListener listener;
    show->addListener(&listener);
    show->appendItem(ShowTrack::main, picture("a.jpg", 3));
    show->appendItem(ShowTrack::main, picture("b.jpg", 3));
    show->insertItem(ShowTrack::main, 0, picture("c.jpg", 3));
    // The second index is the place the item has after the move, not a gap in the old order: c, a,
    // b with 0 moved to 2 gives a, b, c. The move back from 2 to 0 checks the other direction.
    show->moveItem(ShowTrack::main, 0, 2);
    EXPECT_EQ(filesOf(*show), (std::vector<wxString>{"a.jpg", "b.jpg", "c.jpg"}));
    show->moveItem(ShowTrack::main, 2, 0);
    EXPECT_EQ(filesOf(*show), (std::vector<wxString>{"c.jpg", "a.jpg", "b.jpg"}));
    show->changeItem(ShowTrack::main, 1, [](CShowItem& item) { item.rotation = 1.5; });
    show->removeItem(ShowTrack::main, 2);
    CShowItem title;
    title.kind = ShowItemKind::title;
    show->appendItem(ShowTrack::titles, title);
    show->addMusic({wxFileName("m.mp3"), 40});
    // The first argument is the aspect kind and the second the video norm, as the two getters
    // below show. The norm of 1 expected there is the one the new show already had.
    show->setDisplaySystem(2, 0);
    // Ten edits give ten lines, one for each. An append tells the index the item got, so the
    // second picture reads 1, while the insertion in front reads 0.
    EXPECT_EQ(listener.heard,
              (std::vector<std::string>{"inserted main 0>0", "inserted main 1>0", "inserted main 0>0", "moved main 0>2",
                                        "moved main 2>0", "changed main 1>0", "removed main 2>0", "inserted titles 0>0",
                                        "music main 0>0", "settings main 0>0"}));
    EXPECT_DOUBLE_EQ(show->getItem(ShowTrack::main, 1).rotation, 1.5);
    EXPECT_EQ(show->getAspectKind(), 2);
    EXPECT_EQ(show->getVideoNorm(), 1) << "0 keeps the norm";

    // Emptied so that the check after the failing edits can ask for silence, and the count at the
    // end of the test starts from here.
    listener.heard.clear();
    // The callback sets the rotation before it throws. The item would keep the 9 if the edit were
    // neither made on a copy nor taken back, and the listener must not hear of it either.
    EXPECT_THROW(show->changeItem(ShowTrack::main, 0,
                                  [](CShowItem& item) {
                                      item.rotation = 9;
                                      throw std::runtime_error("refused");
                                  }),
                 std::runtime_error);
    EXPECT_DOUBLE_EQ(show->getItem(ShowTrack::main, 0).rotation, 0) << "a failed edit leaves the item";
    // Both indexes lie just past the end: the main track is down to two items, so 2 is out of
    // range, and the titles track holds one title, so it has no place 1 to move to.
    EXPECT_THROW(show->removeItem(ShowTrack::main, 2), CError);
    EXPECT_THROW(show->moveItem(ShowTrack::titles, 0, 1), CError);
    EXPECT_EQ(show->getItems(ShowTrack::main).size(), 2u);
    EXPECT_TRUE(listener.heard.empty());

    // What the program found of a file is told as found; a layout that moved nothing is not told.
    show->changeFoundOfItem(ShowTrack::main, 0, [](CShowItem& item) { item.imageSize = wxSize(40, 30); });
    EXPECT_EQ(listener.heard, std::vector<std::string>{"changed main 0>0 found"});
    EXPECT_EQ(show->getItem(ShowTrack::main, 0).imageSize, wxSize(40, 30));
    // Read before a replacement by equal items. The count must be the same afterwards, so laying
    // out a show that is already laid out does not make it look edited.
    const std::uint64_t edits = show->getEditCount();
    show->replaceMainTrack(show->getItems(ShowTrack::main));
    // A copy, changed in one start time alone. That is enough for the replacement to be told, as a
    // single "laidOut" and not as one change for each item.
    std::vector<CShowItem> moved = show->getItems(ShowTrack::main);
    moved[1].start += 1;
    EXPECT_EQ(show->getEditCount(), edits);
    show->replaceMainTrack(moved);
    EXPECT_EQ(listener.heard.back(), "laidOut main 0>0");
    EXPECT_EQ(show->getItem(ShowTrack::main, 1).start, moved[1].start);

    // The listener lives on the test's stack and is registered by address, so it is taken off
    // before it goes out of scope.
    show->removeListener(&listener);
    show->clear();
    // The two are the found change and the one real layout. This count also shows that the
    // replacement by equal items was silent and that clear, called after the removal, no longer
    // reached the listener.
    EXPECT_EQ(listener.heard.size(), 2u);
    EXPECT_TRUE(show->getItems(ShowTrack::main).empty());
    EXPECT_TRUE(show->getMusic().empty());
}

TEST(ShowOperation, EditsAreUndoneAndRedoneThroughTheHistory)
{
    const P<CShow> show = CShow::create(nullptr);
    // Appended before the history exists, so it belongs to no step: when both steps below are
    // undone, a.jpg is what remains.
    show->appendItem(ShowTrack::main, picture("a.jpg", 3));
    CShowHistory history(show);
    RecordingListener listener;
    show->addListener(&listener);

    // The edit runs inside record, and both of its changes become one step, so a single undo takes
    // out b.jpg and c.jpg together.
    ASSERT_TRUE(history.record("Add pictures", [](CShow& s) {
        s.appendItem(ShowTrack::main, picture("b.jpg", 3));
        s.insertItem(ShowTrack::main, 0, picture("c.jpg", 3));
    }));
    // The first step put c.jpg in front, so index 1 is a.jpg here. The step mixes an item change
    // with music, and both must go back in one undo.
    ASSERT_TRUE(history.record("Turn", [](CShow& s) {
        s.changeItem(ShowTrack::main, 1, [](CShowItem& item) { item.rotation = 1.5; });
        s.addMusic({wxFileName("m.mp3"), 10});
    }));
    EXPECT_EQ(filesOf(*show), (std::vector<wxString>{"c.jpg", "a.jpg", "b.jpg"}));

    // The argument of step picks the direction: false undoes and true redoes.
    history.step(false);
    EXPECT_DOUBLE_EQ(show->getItem(ShowTrack::main, 1).rotation, 0);
    EXPECT_TRUE(show->getMusic().empty());
    history.step(false);
    EXPECT_EQ(filesOf(*show), (std::vector<wxString>{"a.jpg"}));
    EXPECT_EQ(listener.heard.back(), "remade main 0>0") << "the view follows the side the step put back";
    history.step(true);
    history.step(true);
    EXPECT_EQ(filesOf(*show), (std::vector<wxString>{"c.jpg", "a.jpg", "b.jpg"}));
    EXPECT_DOUBLE_EQ(show->getItem(ShowTrack::main, 1).rotation, 1.5);
    EXPECT_EQ(show->getMusic().size(), 1u);

    // Music a step's edit left alone is no part of it: music chosen since stays through its undo and redo. A step
    // whose edit changed the music puts it back.
    history.step(false);
    history.step(false);
    // Set directly on the show while both steps are undone, so no step knows of this music. The
    // redo of "Add pictures" must leave it in place, since that step's edit touched no music.
    show->replaceMusic({{wxFileName("later.mp3"), 7, "Later"}});
    history.step(true);
    EXPECT_EQ(filesOf(*show), (std::vector<wxString>{"c.jpg", "a.jpg", "b.jpg"}));
    ASSERT_EQ(show->getMusic().size(), 1u);
    EXPECT_EQ(show->getMusic()[0].title, wxS("Later"));
    history.step(false);
    ASSERT_EQ(show->getMusic().size(), 1u);
    EXPECT_EQ(show->getMusic()[0].title, wxS("Later"));
    // The first redo brings the pictures and the second brings "Turn", whose edit did add music.
    // So the music chosen in between gives way to m.mp3, the list as that step left it.
    history.step(true);
    history.step(true);
    ASSERT_EQ(show->getMusic().size(), 1u);
    EXPECT_EQ(show->getMusic()[0].file, wxFileName("m.mp3"));

    // An edit that fails half way leaves the show and the history as they were.
    EXPECT_THROW(history.record("Remove",
                                [](CShow& s) {
                                    // This removal succeeds, since three items are there, and
                                    // index 9 then throws. What the first call did has to be taken
                                    // back, or the track would be left without c.jpg.
                                    s.removeItem(ShowTrack::main, 0);
                                    s.removeItem(ShowTrack::main, 9);
                                }),
                 CError);
    EXPECT_EQ(filesOf(*show), (std::vector<wxString>{"c.jpg", "a.jpg", "b.jpg"}));
    // Both earlier steps are still done: nothing is there to redo and there is a step to undo. The
    // failed edit was not added as a third.
    EXPECT_EQ(history.getStepCount(), 2);
    EXPECT_FALSE(history.nextStep(true));
    EXPECT_TRUE(history.nextStep(false));
    show->removeListener(&listener);
}

// A step that holds only its items' places, times and turns (the track list's history): undo and redo put those
// back, and every other field of an item the show still holds stays as it is then (a motion or a transition chosen
// since); an item the step brings back comes as the step kept it.
TEST(ShowOperation, AStepOfPlacesTimesAndTurnsKeepsWhatItemsGainedSince)
{
    const P<CShow> show = CShow::create(nullptr);
    show->appendItem(ShowTrack::main, picture("a.jpg", 3));
    show->appendItem(ShowTrack::main, picture("b.jpg", 4));
    const P<CKenBurnsParams> first = CKenBurnsParams::create(1);
    // Given before the step begins, so the step has to keep this motion with the whole item it
    // removes and bring it back on undo.
    show->changeItem(ShowTrack::main, 1, [&first](CShowItem& item) { item.kenBurns = first; });
    // The last argument limits what the step holds. The edit mixes a removal, which needs the
    // whole item kept, with a new length and turn, which are places and need no copy of the item.
    const P<CShowOperation> removal = CShowOperation::create(
        show, "Delete",
        [](CShow& s) {
            s.removeItem(ShowTrack::main, 1);
            s.changeItem(ShowTrack::main, 0, [](CShowItem& item) {
                item.length = 5;
                item.rotation = 1.5;
            });
        },
        CShowOperation::Holds::placesTimesAndTurns);
    ASSERT_TRUE(removal->Do());
    // Of the items both sides have it keeps only their places: a long show is not held twice by every step.
    ASSERT_EQ(removal->getBefore().main.size(), 1u);
    EXPECT_EQ(removal->getBefore().main[0].file, wxFileName("b.jpg"));
    // The edit brought no new item in and changed nothing but places in the one that stayed, so
    // the side after it has no whole item to keep.
    EXPECT_TRUE(removal->getAfter().main.empty());
    // The argument reads as in the history: false asks whether the show stands where the step can
    // be undone, which is after its edit, and true whether it stands where the step can be redone.
    EXPECT_TRUE(removal->showStandsAt(false));
    EXPECT_FALSE(removal->showStandsAt(true));
    const P<CKenBurnsParams> since = CKenBurnsParams::create(4);
    // Made outside a step, on an item the step had changed. Neither field is a place, so undo has
    // to set length and rotation in the item the show holds now, not swap in an older copy.
    show->changeItem(ShowTrack::main, 0, [&since](CShowItem& item) {
        item.kenBurns = since;
        item.autoResizable = false;
    });

    removal->Undo();
    ASSERT_EQ(filesOf(*show), (std::vector<wxString>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(show->getItem(ShowTrack::main, 0).length, 3);
    EXPECT_EQ(show->getItem(ShowTrack::main, 0).rotation, 0);
    EXPECT_EQ(show->getItem(ShowTrack::main, 0).kenBurns, since) << "the motion chosen since stays";
    EXPECT_FALSE(show->getItem(ShowTrack::main, 0).autoResizable);
    EXPECT_EQ(show->getItem(ShowTrack::main, 1).kenBurns, first) << "back as the step kept it";
    // A second Do after an Undo is the redo. Item a.jpg takes length 5 and rotation 1.5 again,
    // while the motion it got between the two stays.
    removal->Do();
    ASSERT_EQ(filesOf(*show), (std::vector<wxString>{"a.jpg"}));
    EXPECT_EQ(show->getItem(ShowTrack::main, 0).length, 5);
    EXPECT_EQ(show->getItem(ShowTrack::main, 0).rotation, 1.5);
    EXPECT_EQ(show->getItem(ShowTrack::main, 0).kenBurns, since);

    // A step that holds everything puts the whole item back.
    const P<CShowOperation> whole = CShowOperation::create(
        show, "Turn", [](CShow& s) { s.changeItem(ShowTrack::main, 0, [](CShowItem& item) { item.rotation = 0; }); });
    ASSERT_TRUE(whole->Do());
    show->changeItem(ShowTrack::main, 0, [](CShowItem& item) { item.kenBurns = nullptr; });
    whole->Undo();
    EXPECT_EQ(show->getItem(ShowTrack::main, 0).kenBurns, since);
}

// A step of places, times and turns puts back what else its edit changed of an item (its own length, a transition
// chosen for its place, a motion) and of the settings; what an item or the settings gained since, in what the edit left
// alone, stays, and so does what the program found or gave by default while the step was open.
TEST(ShowOperation, AStepOfPlacesTimesAndTurnsPutsBackWhatItsEditChanged)
{
    // The test keeps its own pointer to the settings it hands to the show, so it can change and
    // read them without going through the show, as it does with the title below.
    const P<CSlideDuration> settings = peru::adoptPtr(new CSlideDuration(CSlideDurationDefaults{}));
    const P<CShow> show = CShow::create(settings);
    show->appendItem(ShowTrack::main, picture("a.jpg", 3));
    CShowItem between;
    between.kind = ShowItemKind::transition;
    between.transition = namedTransition("Old");
    show->appendItem(ShowTrack::main, between);
    show->appendItem(ShowTrack::main, picture("b.jpg", 3));
    const P<CPluginItem> chosen = namedTransition("New");
    const P<CShowOperation> paste = CShowOperation::create(
        show, "Paste",
        [&chosen](CShow& s) {
            // A length alone would be a place, but autoResizable is not, so the step must also
            // keep something of this item. The next change does the same for a transition, with
            // its descriptor and manual flag.
            s.changeItem(ShowTrack::main, 0, [](CShowItem& item) {
                item.autoResizable = false;
                item.length = 8;
            });
            s.changeItem(ShowTrack::main, 1, [&chosen](CShowItem& item) {
                item.transition = chosen;
                item.manual = true;
            });
            // The settings are changed through their own object and not through an edit of the
            // tracks. The step still has to notice it, which changedSettings checks.
            s.getSettings()->setPictureDuration(9);
        },
        CShowOperation::Holds::placesTimesAndTurns);
    ASSERT_TRUE(paste->Do());
    EXPECT_TRUE(paste->changedShow());
    EXPECT_TRUE(paste->changedSettings());
    ASSERT_EQ(paste->getBefore().main.size(), 2u) << "whole only the two items it changed";
    const P<CKenBurnsParams> since = CKenBurnsParams::create(4);
    // Three changes after the step, each in another spot: a field the edit left alone in an item
    // it changed, an item it did not touch, and a setting it did not touch. None of them may be
    // lost by undo or redo.
    show->changeItem(ShowTrack::main, 0, [&since](CShowItem& item) { item.kenBurns = since; });
    show->changeItem(ShowTrack::main, 2, [](CShowItem& item) { item.autoResizable = false; });
    settings->setTitle("Since");

    paste->Undo();
    // Reads the item anew at each call and returns a copy, so the checks after a later Undo or Do
    // see the present state.
    const auto item = [&show](std::size_t i) { return show->getItem(ShowTrack::main, i); };
    EXPECT_TRUE(item(0).autoResizable);
    EXPECT_EQ(item(0).length, 3);
    EXPECT_EQ(item(0).kenBurns, since) << "the motion given since stays";
    EXPECT_EQ(item(1).transition->getName(), wxS("Old"));
    EXPECT_FALSE(item(1).manual);
    EXPECT_FALSE(item(2).autoResizable) << "what the step did not change stays";
    // 3 is the duration the default settings came with. Undo puts back this one value and leaves
    // the title set in the meantime, so the settings are not replaced as a whole.
    EXPECT_EQ(settings->getPictureDuration(), 3);
    EXPECT_EQ(settings->getTitle(), wxS("Since"));
    paste->Do();
    EXPECT_FALSE(item(0).autoResizable);
    EXPECT_EQ(item(0).length, 8);
    EXPECT_EQ(item(1).transition, chosen);
    EXPECT_TRUE(item(1).manual);
    EXPECT_EQ(settings->getPictureDuration(), 9);
    EXPECT_EQ(settings->getTitle(), wxS("Since"));

    // A motion chosen for a picture is a step of its own; one the program gives by default, found, is none, and an
    // undo keeps it.
    const P<CKenBurnsParams> chosenMotion = CKenBurnsParams::create(4);
    const P<CShowOperation> motion = CShowOperation::create(
        show, "Motion",
        [&chosenMotion](CShow& s) {
            s.changeItem(ShowTrack::main, 2, [&chosenMotion](CShowItem& item) { item.kenBurns = chosenMotion; });
        },
        CShowOperation::Holds::placesTimesAndTurns);
    ASSERT_TRUE(motion->Do());
    EXPECT_TRUE(motion->changedShow());
    motion->Undo();
    EXPECT_EQ(item(2).kenBurns, nullptr);
    motion->Do();
    EXPECT_EQ(item(2).kenBurns, chosenMotion);
    const P<CKenBurnsParams> found = CKenBurnsParams::create(1);
    const P<CShowOperation> turn = CShowOperation::create(
        show, "Turn",
        [&found](CShow& s) {
            // Both kinds of edit fall into one step here. The found motion replaces the one item 0
            // had and must outlive the undo, while the rotation goes back to 0.
            s.changeFoundOfItem(ShowTrack::main, 0, [&found](CShowItem& item) { item.kenBurns = found; });
            s.changeItem(ShowTrack::main, 0, [](CShowItem& item) { item.rotation = 1; });
        },
        CShowOperation::Holds::placesTimesAndTurns);
    ASSERT_TRUE(turn->Do());
    EXPECT_TRUE(turn->getBefore().main.empty()) << "a turn is a place";
    turn->Undo();
    EXPECT_EQ(item(0).rotation, 0);
    EXPECT_EQ(item(0).kenBurns, found);
    const P<CShowOperation> foundOnly = CShowOperation::create(
        show, "Found",
        [](CShow& s) { s.changeFoundOfItem(ShowTrack::main, 1, [](CShowItem& item) { item.kenBurns = nullptr; }); },
        CShowOperation::Holds::placesTimesAndTurns);
    // Do returns true because the edit ran, not because it changed something; changedShow answers
    // that question, and found data alone does not count.
    ASSERT_TRUE(foundOnly->Do());
    EXPECT_FALSE(foundOnly->changedShow());
}

// A step tells whether the show stands where it left it by a digest of every item's place: any other time, length,
// turn or order of the items is another place, and the show put back as it was stands there again.
TEST(ShowOperation, AStepTellsEveryOtherPlaceOfAnItem)
{
    const P<CShow> show = CShow::create(nullptr);
    for (const char* file : {"a.jpg", "b.jpg", "c.jpg"})
        show->appendItem(ShowTrack::main, picture(file, 4));
    // The step turns the middle picture. The four changes below concern other items, so a check of
    // only the item the step edited would miss them.
    const P<CShowOperation> turn = CShowOperation::create(
        show, "Turn", [](CShow& s) { s.changeItem(ShowTrack::main, 1, [](CShowItem& item) { item.rotation = 0.5; }); },
        CShowOperation::Holds::placesTimesAndTurns);
    ASSERT_TRUE(turn->Do());
    ASSERT_TRUE(turn->showStandsAt(false));
    // Each entry alters one thing that makes up a place. The last one changes no value inside an
    // item: it moves a.jpg to the end, so the order itself has to count.
    const struct
    {
        const char* what;
        std::function<void(CShow&)> change;
    } changes[] = {
        {"a later start", [](CShow& s) { s.changeItem(ShowTrack::main, 2, [](CShowItem& i) { i.start += 0.5; }); }},
        {"a longer length", [](CShow& s) { s.changeItem(ShowTrack::main, 2, [](CShowItem& i) { i.length += 0.5; }); }},
        {"another turn", [](CShow& s) { s.changeItem(ShowTrack::main, 2, [](CShowItem& i) { i.rotation += 0.25; }); }},
        {"another order", [](CShow& s) { s.moveItem(ShowTrack::main, 0, 2); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        // A copy taken before the change. Restoring it makes the show stand at the step again, so
        // each entry starts from the same state and is judged alone.
        const CShowTracks as = show->getTracks();
        change.change(*show);
        EXPECT_FALSE(turn->showStandsAt(false));
        show->restoreTracks(as);
        EXPECT_TRUE(turn->showStandsAt(false));
    }
}

// Random edits through every member of the show, each a step of places that keeps what the show's journal recorded:
// undo and redo give what whole copies of the show before and after the edit hold (all a step of places puts back),
// and an edit that throws half way leaves the show as it was. Items an earlier edit took out come back with their
// ids, as an undo inside a step would bring them; with the last seed, ids far apart.
TEST(ShowOperation, RandomStepsOfPlacesGiveWhatWholeCopiesWould)
{
    // The state of both tracks as one string, so that a mismatch prints readably. Transitions are
    // compared by pointer, which tells the two descriptors apart. Numbers use the stream's default
    // six significant digits. Music and settings are not part of the text.
    const auto describe = [](const CShow& show) {
        std::ostringstream text;
        for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
            for (const CShowItem& item : show.getItems(track))
                text << item.id << ':' << int(item.kind) << ':' << item.start << '+' << item.length << ':'
                     << item.rotation << ':' << item.autoResizable << ':' << item.transition.get() << ':' << item.manual
                     << ':' << item.file.GetFullName() << ':' << item.fadeDuration << ' ';
            text << '|';
        }
        return text.str();
    };
    const P<CPluginItem> transitions[] = {namedTransition("A"), namedTransition("B")};
    // Fixed seeds make a failure repeatable, as the standard defines what mt19937 yields. The seed
    // and the edit number go into the trace, which is enough to find the failing step again.
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // An index from 0 to n - 1, or 0 for n = 0, where a plain remainder would divide by zero.
        // A standard distribution is not used here; its results may differ between libraries,
        // while the remainder gives the same sequence for the same seed.
        const auto below = [&random](std::size_t n) { return std::size_t(random() % std::max<std::size_t>(n, 1)); };
        const P<CSlideDuration> settings = peru::adoptPtr(new CSlideDuration(CSlideDurationDefaults{}));
        const P<CShow> show = CShow::create(settings);
        // The same arguments at every call, so a difference between two layouts comes from the
        // edits alone. The source names no installed transition.
        const auto layOut = [](CShow& s) { layoutSlideshow(s, CShowLayoutSource{}, 5, 2); };
        for (int i = 0; i < 12; ++i)
            show->appendItem(ShowTrack::main, picture(("p" + std::to_string(i) + ".jpg").c_str(), 5));
        for (int i = 0; i < 3; ++i) {
            CShowItem title;
            title.kind = ShowItemKind::title;
            title.start = 10.0 * i;
            title.length = 4;
            show->appendItem(ShowTrack::titles, title);
        }
        // Laid out once before the first step, so that the random edits already start from a track
        // with transitions between its pictures.
        layOut(*show);
        // Copies of items that edits of kind 0 took out, ids included. They stay in the list after
        // being put back, so one item may return several times and meet its own id in the show.
        std::vector<CShowItem> gone;
        for (int edit = 0; edit < 80; ++edit) {
            const std::vector<CShowItem>& main = show->getItems(ShowTrack::main);
            const std::vector<CShowItem>& titles = show->getItems(ShowTrack::titles);
            // Below four items the edit is an insertion, so the track cannot run empty and the
            // index draws and the edit that drops the first item have something to work on.
            // Otherwise the kind is drawn from 0 to 11.
            const std::size_t kind = main.size() < 4 ? 2 : below(12);
            SCOPED_TRACE("edit " + std::to_string(edit) + " of kind " + std::to_string(kind));
            // Both are valid places on the main track and they may be equal. A move may then go
            // nowhere, and the removal by ids may name the same item twice.
            const std::size_t at = below(main.size()), to = below(main.size());
            // Copied before the step runs, while the item is still there. If that step is later
            // left undone, the list holds an item that the show still has.
            if (kind == 0)
                gone.push_back(main[at]);
            // Uses up 10,000 ids before each insertion, so the new item's id is far from those of
            // its neighbours. The other two seeds leave the ids close together.
            if (kind == 2 && seed == 3)
                for (int skipped = 0; skipped < 10000; ++skipped)
                    CShow::newItemId();
            const std::string before = describe(*show);
            const P<CShowOperation> step = CShowOperation::create(
                show, "Edit",
                [&](CShow& s) {
                    switch (kind) {
                    case 0:
                        s.removeItem(ShowTrack::main, at);
                        break;
                    case 1: {
                        // The ids are read out before the removal, while the indexes still fit.
                        // One call may take items from both tracks, so the step has to put back a
                        // title along with main track items.
                        std::vector<std::uint64_t> ids{main[at].id, main[to].id};
                        if (!titles.empty())
                            ids.push_back(titles[below(titles.size())].id);
                        s.removeItems(ids);
                        break;
                    }
                    case 2:
                        s.insertItem(ShowTrack::main, at, picture("new.jpg", 5));
                        break;
                    case 3:
                        s.moveItem(ShowTrack::main, at, to);
                        break;
                    case 4:
                        // Flips whether the layout may resize the item and changes its length: 5
                        // becomes 4.5. Repeated halving moves towards 4, so lengths stay positive
                        // however often an item is drawn.
                        s.changeItem(ShowTrack::main, at, [](CShowItem& item) {
                            item.autoResizable = !item.autoResizable;
                            item.length = 2 + item.length / 2;
                        });
                        break;
                    case 5:
                        // Returns without a layout, so this step consists of a turn and nothing
                        // else. The title edit of kind 7 leaves the same way.
                        s.changeItem(ShowTrack::main, at, [](CShowItem& item) { item.rotation += 0.25; });
                        return;
                    case 6:
                        // Every transition the layout keeps takes the other descriptor.
                        s.getSettings()->setTransition(transitions[edit % 2]);
                        break;
                    case 7:
                        // Two changes in one step, guarded because removals by id can empty the
                        // titles track. After the move, index 0 is another title than before. It
                        // gets a new start, which is a place, and a new fade, which is not.
                        if (titles.size() > 1)
                            s.moveItem(ShowTrack::titles, 0, titles.size() - 1);
                        if (!titles.empty())
                            s.changeItem(ShowTrack::titles, 0, [](CShowItem& item) {
                                item.start += 1;
                                item.fadeDuration = 0.5;
                            });
                        return;
                    case 8: {
                        // A copy made before the track is replaced. The items keep their ids and
                        // only their order turns round, so the step has to follow nearly all of
                        // them to new places.
                        std::vector<CShowItem> reversed(main.rbegin(), main.rend());
                        s.replaceMainTrack(std::move(reversed));
                        break;
                    }
                    case 9: {
                        // Restores the show's own tracks less the first item, so a whole-track
                        // replacement happens inside a step. The main track has at least four
                        // items here, which keeps begin() + 1 in range.
                        const CShowTracks tracks = s.getTracks();
                        s.restoreTracks({{tracks.main.begin() + 1, tracks.main.end()}, tracks.titles, tracks.music});
                        break;
                    }
                    case 11:
                        // Nothing has been taken out yet, so the step is left without an edit. It
                        // is still done, undone and redone below and must then change nothing.
                        if (gone.empty())
                            return;
                        s.putBackItem(ShowTrack::main, at, gone[below(gone.size())]);
                        break;
                    // Reached by kind 10 alone, as every other kind has its own case. It removes
                    // an item and lays the show out before it throws, so there is a lot to take
                    // back.
                    default:
                        s.removeItem(ShowTrack::main, at);
                        layOut(s);
                        throw std::runtime_error("half way");
                    }
                    // Common end of the cases that leave the switch by break: the layout belongs
                    // to the same step as the edit, so one undo takes back both.
                    layOut(s);
                },
                CShowOperation::Holds::placesTimesAndTurns);
            if (kind == 10) {
                // Do passes the edit's own exception on. The journal must be closed by then, or
                // the next step of the loop would find it still open.
                EXPECT_THROW(step->Do(), std::runtime_error);
                ASSERT_EQ(describe(*show), before);
                ASSERT_FALSE(show->isJournalOpen());
                continue;
            }
            ASSERT_TRUE(step->Do());
            ASSERT_FALSE(show->isJournalOpen());
            const std::string after = describe(*show);
            // Checked around the undo: after Do the show stands at the side to undo from, after
            // Undo at the side to redo from. The texts prove the content, these two calls the
            // digest.
            ASSERT_TRUE(step->showStandsAt(false));
            step->Undo();
            ASSERT_EQ(describe(*show), before);
            ASSERT_TRUE(step->showStandsAt(true));
            step->Do();
            ASSERT_EQ(describe(*show), after);
            // About one step in four stays undone. The others leave the show after their edit, so
            // the sequence goes on from both sides of a step.
            if (below(4) == 0) {
                // Left undone: the next edit starts from before.
                step->Undo();
                ASSERT_EQ(describe(*show), before);
            }
        }
    }
}

// A step's journal keeps whole only the items its edits took out or changed: the delete of one picture of 1,000,
// laid out, keeps the picture and the transition the layout dropped, not the 1,998 items that moved; every item's
// place is what the step reads of the others.
TEST(ShowOperation, AJournalKeepsOnlyWhatTheEditsReplaced)
{
    const P<CShow> show = CShow::create(nullptr);
    for (int i = 0; i < 1000; ++i)
        show->appendItem(ShowTrack::main, picture("p.jpg", 5));
    layoutSlideshow(*show, CShowLayoutSource{}, 5, 2);
    // 1,000 pictures with a transition in each of the 999 gaps. Pictures therefore have the even
    // indexes and transitions the odd ones.
    ASSERT_EQ(show->getItems(ShowTrack::main).size(), 1999u);
    // Index 2 is the second picture and 1997 the last transition. With a picture less, one
    // transition is too many; the layout uses the ones it has in order, so the last is left over,
    // not the one beside the deleted picture.
    const std::uint64_t gone = show->getItem(ShowTrack::main, 2).id;
    const std::uint64_t lastTransition = show->getItem(ShowTrack::main, 1997).id;

    const P<CShowOperation> removal = CShowOperation::create(
        show, "Delete",
        [gone](CShow& s) {
            s.removeItems({gone});
            layoutSlideshow(s, CShowLayoutSource{}, 5, 2);
        },
        CShowOperation::Holds::placesTimesAndTurns);
    // begin and finish frame edits that the test makes itself, instead of Do running the function
    // given above. Whatever changes the show between the two belongs to the step.
    removal->begin();
    EXPECT_TRUE(show->isJournalOpen());
    // One at a time: a step begun inside it takes the tracks whole.
    const P<CShowOperation> inner =
        CShowOperation::create(show, "Inner", {}, CShowOperation::Holds::placesTimesAndTurns);
    // The journal already belongs to the outer step, so this one falls back to a full copy of the
    // track. It has no edit function, as it is only begun and given up.
    inner->begin();
    EXPECT_EQ(inner->getBefore().main.size(), 1999u);
    // Giving up the inner step must not close or empty the outer step's journal; the two items
    // expected after finish would not come out otherwise.
    inner->abandon();
    show->removeItems({gone});
    layoutSlideshow(*show, CShowLayoutSource{}, 5, 2);
    removal->finish();
    EXPECT_FALSE(show->isJournalOpen());
    ASSERT_EQ(removal->getBefore().main.size(), 2u) << "the picture and the transition the layout dropped";
    EXPECT_EQ(removal->getBefore().main[0].id, gone);
    EXPECT_EQ(removal->getBefore().main[1].id, lastTransition);
    removal->Undo();
    ASSERT_EQ(show->getItems(ShowTrack::main).size(), 1999u);

    const P<CShowOperation> step = CShowOperation::create(
        show, "Delete",
        [](CShow& s) {
            s.removeItem(ShowTrack::main, 0);
            layoutSlideshow(s, CShowLayoutSource{}, 5, 2);
        },
        CShowOperation::Holds::placesTimesAndTurns);
    ASSERT_TRUE(step->Do());
    EXPECT_EQ(step->getBefore().main.size(), 2u);
    EXPECT_TRUE(step->getAfter().main.empty());
    // 1,997 items stay and move, yet at most 12 place entries may be kept. The bound is far below
    // the number of items, so a step's cost must not grow with the length of the track.
    EXPECT_LE(step->getKeptPlaceCount(), 12u);
}

TEST(Show, EveryItemKeepsAnIdOfItsOwnThroughEditsUndoAndLayout)
{
    const P<CShow> show = CShow::create(nullptr);
    const std::uint64_t a = show->appendItem(ShowTrack::main, picture("a.jpg", 3));
    const std::uint64_t b = show->appendItem(ShowTrack::main, picture("b.jpg", 3));
    // The copy carries the id of a.jpg. insertItem has to ignore it and give a new one, or two
    // items would answer to the same id.
    CShowItem copy = show->getItem(ShowTrack::main, 0);
    const std::uint64_t c = show->insertItem(ShowTrack::main, 0, copy);
    CShowItem title;
    title.kind = ShowItemKind::title;
    const std::uint64_t t = show->appendItem(ShowTrack::titles, title);
    // A second show, to check that ids are not merely counted within one show, where o would
    // likely equal one of the others.
    const P<CShow> other = CShow::create(nullptr);
    const std::uint64_t o = other->appendItem(ShowTrack::main, picture("o.jpg", 3));
    EXPECT_NE(a, 0u);
    EXPECT_EQ((std::set<std::uint64_t>{a, b, c, t, o}).size(), 5u) << "an inserted copy is a new item, in any show";

    show->moveItem(ShowTrack::main, 0, 2);
    show->changeItem(ShowTrack::main, 0, [](CShowItem& item) {
        item.rotation = 1.5;
        // The callback can write to the id, but changeItem must keep the old one. Otherwise the
        // item could no longer be found, since 0 is no item's id.
        item.id = 0;
    });
    EXPECT_EQ(show->findItem(ShowTrack::main, a), 0u) << "an edit cannot take the item's id";
    EXPECT_EQ(show->findItem(ShowTrack::main, c), 2u);
    EXPECT_EQ(show->findItem(ShowTrack::titles, t), 0u);
    // A search covers only the track it is given: the title's id is not found on the main track.
    // npos is also the answer for 0.
    EXPECT_EQ(show->findItem(ShowTrack::main, t), CShow::npos);
    EXPECT_EQ(show->findItem(ShowTrack::main, 0), CShow::npos);

    // Taken while the main track is a, b, c and the titles track holds one title; everything up to
    // restoreTracks is measured against this state.
    const CShowTracks before = show->getTracks();
    const CShowItem taken = show->getItem(ShowTrack::main, 1);
    show->removeItem(ShowTrack::main, 1);
    EXPECT_EQ(show->findItem(ShowTrack::main, b), CShow::npos);
    // Index 9 lies past the end of a track with one title, and the item lands at the end, at 1.
    // putBackItem thus clamps the place, while the item itself may change tracks.
    EXPECT_EQ(show->putBackItem(ShowTrack::titles, 9, taken), b) << "brought back, the item keeps its id";
    EXPECT_EQ(show->findItem(ShowTrack::titles, b), 1u);
    // The id of b.jpg is in use on the titles track at this point, so the second copy gets a new
    // one although it goes to the main track. An id is unique over both tracks.
    const std::uint64_t again = show->putBackItem(ShowTrack::main, 0, taken);
    EXPECT_NE(again, b) << "an id the show holds is not given twice";
    EXPECT_NE(again, 0u);
    EXPECT_NE(show->putBackItem(ShowTrack::main, 0, CShowItem()), 0u);
    // Replaces both tracks, so the copies put back above disappear with their ids and b.jpg can
    // have its own id on the main track again.
    show->restoreTracks(before);
    EXPECT_EQ(show->findItem(ShowTrack::main, b), 1u) << "put back, the item has its id again";

    // The layout keeps the ids of the items it moves and gives the transitions it makes new ones.
    layoutShow(*show, {}, 4, 1);
    // Three pictures and the two transitions between them. The pictures stand at 0, 2 and 4 in
    // their old order, which the last three checks use.
    const std::vector<CShowItem>& laidOut = show->getItems(ShowTrack::main);
    ASSERT_EQ(laidOut.size(), 5u);
    std::set<std::uint64_t> ids;
    for (const CShowItem& item : laidOut)
        ids.insert(item.id);
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids.count(0), 0u);
    EXPECT_EQ(laidOut[0].id, a);
    EXPECT_EQ(laidOut[2].id, b);
    EXPECT_EQ(laidOut[4].id, c);
}

// Items by letter: P picture (p: fixed length), T transition (t: manual), O opening, C closing, S time-stamped
// credits (o, c: an overlay).
std::vector<CShowItem> itemsOf(const std::string& letters, const std::vector<double>& lengths)
{
    std::vector<CShowItem> items;
    // Items are set end to end in the order of the letters, so lengths needs at least one entry
    // for each letter.
    double start = 0;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        CShowItem item;
        const char c = letters[i];
        item.length = lengths[i];
        item.start = start;
        start += item.length;
        // The name is the letter and its index, such as "P0" or "c4", so the expected text shows
        // which input item ended up where.
        item.file = wxFileName(wxString::Format("%c%zu", c, i));
        switch (std::toupper(c)) {
        case 'P':
            item.autoResizable = c == 'P';
            break;
        case 'T':
            item.kind = ShowItemKind::transition;
            item.manual = c == 't';
            // The two names tell in the result which transition was kept: a manual one reads
            // "Own". "Old" appears in no expected text, since the layout gives such a transition
            // another descriptor or drops it.
            item.transition = namedTransition(c == 't' ? "Own" : "Old");
            break;
        default: {
            item.kind = ShowItemKind::credits;
            item.autoResizable = false;
            item.credits = CCreditsWizardResult::create();
            item.credits->setPosition(std::toupper(c) == 'O'   ? CCreditsWizardResult::cp_begin
                                      : std::toupper(c) == 'C' ? CCreditsWizardResult::cp_end
                                                               : CCreditsWizardResult::cp_timestamp);
            // Lower case makes the credits transparent, which is what an overlay means here. With
            // a background colour they are a part of the sequence and take time of their own.
            if (std::islower(c))
                item.credits->setBackgroundTransparent();
            else
                item.credits->setBackgroundColour(*wxBLUE);
        }
        }
        items.push_back(item);
    }
    return items;
}

// The main track as text, each item as name@start+length with a space after it, the last one
// included, so expected strings end in a space. %g writes 4 and not 4.000000. Transitions go by
// their descriptor's name, or "-" without one.
std::string spansOf(const CShow& show)
{
    std::string text;
    for (const CShowItem& item : show.getItems(ShowTrack::main)) {
        const wxString name = item.kind == ShowItemKind::transition
                                  ? (item.transition ? item.transition->getName() : wxString("-"))
                                  : item.file.GetFullName();
        text += wxString::Format("%s@%g+%g ", name, item.start, item.length).ToStdString();
    }
    return text;
}

TEST(ShowLayout, LaysTheMainTrackOut)
{
    struct Case
    {
        const char* letters;
        std::vector<double> lengths;
        bool fixedTransition;
        // In the first case pictures last 4 and transitions 2: P0 runs from 0 to 4, its transition
        // to 6, P1 to 10, the next transition to 12, and P2 starts there.
        const char* expected;
    } cases[] = {
        // Missing transitions are made from the installed ones; resizable items take the show's durations.
        {"PPP", {1, 1, 1}, false, "P0@0+4 Spin@4+2 P1@6+4 Spin@10+2 P2@12+4 "},
        // A fixed picture keeps its length, surplus transitions go, the fixed transition spares the manual one.
        {"PtTTp", {1, 3, 1, 1, 7}, true, "P0@0+4 Own@4+2 p4@6+7 "},
        // Opening credits before everything, closing after; closing credits laid over end with the show.
        {"CPOPc", {5, 1, 6, 1, 2}, true, "O2@0+6 P1@6+4 Fixed@10+2 P3@12+4 C0@16+5 c4@19+2 "},
        // Without pictures no transition stays, and nothing else moves.
        {"TOT", {1, 5, 1}, false, "O1@1+5 "},
        // Time-stamped credits stand in the sequence with their own length.
        {"PSP", {1, 3, 1}, false, "P0@0+4 Spin@4+2 S1@6+3 Spin@9+2 P2@11+4 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        CSlideDurationDefaults defaults;
        const P<CShow> show = CShow::create(peru::adoptPtr(new CSlideDuration(defaults)));
        // A transition chosen in the settings goes before the installed "Spin", which is offered
        // in each case, so "Fixed" in an expected text shows that the choice was used.
        if (c.fixedTransition)
            show->getSettings()->setTransition(namedTransition("Fixed"));
        show->replaceMainTrack(itemsOf(c.letters, c.lengths));
        CShowLayoutSource source;
        source.installedTransitions = {namedTransition("Spin")};
        // Picture and transition durations, in this order. In the third case the opening credits
        // take 0 to 6, the pictures end at 16, and the closing credits last until 21; the overlay
        // of length 2 therefore starts at 19.
        layoutShow(*show, source, 4, 2);
        EXPECT_EQ(spansOf(*show), c.expected);
    }
}

// A show cut shorter: its titles end with it (those that start at its end or later leave it), and its overlay credits
// are cut to its content, opening ones at their end, closing ones at their start; credits on their own background are
// played before the pictures and count against the content.
TEST(ShowLayout, TitlesAndOverlayCreditsAreCutToTheShow)
{
    const P<CShow> show = CShow::create(nullptr);
    const auto credits = [](std::int32_t position, bool overlay, double start, double length) {
        CShowItem item;
        item.kind = ShowItemKind::credits;
        item.credits = CCreditsWizardResult::create();
        item.credits->setPosition(position);
        if (overlay)
            item.credits->setBackgroundTransparent();
        else
            item.credits->setBackgroundColour(*wxBLACK);
        item.start = start;
        item.length = length;
        return item;
    };
    // Stands at 0 to 2, with the pictures after it at 2 to 7 and 7 to 12. The overlay credits that
    // follow are given 12, longer than the content of 10, so two of them have to be cut.
    show->appendItem(ShowTrack::main, credits(CCreditsWizardResult::cp_begin, false, 0, 2));
    CShowItem first = picture("a.jpg", 5);
    first.start = 2;
    show->appendItem(ShowTrack::main, first);
    CShowItem second = picture("b.jpg", 5);
    second.start = 7;
    show->appendItem(ShowTrack::main, second);
    show->appendItem(ShowTrack::main, credits(CCreditsWizardResult::cp_begin, true, 0, 12));
    show->appendItem(ShowTrack::main, credits(CCreditsWizardResult::cp_end, true, 0, 12));
    show->appendItem(ShowTrack::main, credits(CCreditsWizardResult::cp_end, true, 4, 6));
    // With a show of 10, the first title ends at 4 and stays, the second would end at 12 and is
    // cut to 2. The third starts exactly at the end and the fourth after it, so both go.
    for (const auto& [start, length] : std::vector<std::pair<double, double>>{{1, 3}, {8, 4}, {10, 1}, {12, 1}}) {
        CShowItem title;
        title.kind = ShowItemKind::title;
        title.start = start;
        title.length = length;
        show->appendItem(ShowTrack::titles, title);
    }
    EXPECT_DOUBLE_EQ(getContentLength(*show), 10) << "12 s of items less the 2 s of credits played first";

    RecordingListener listener;
    show->addListener(&listener);
    fitShowOverlayCredits(*show);
    trimShowTitles(*show, 10);
    show->removeListener(&listener);
    const std::vector<CShowItem>& main = show->getItems(ShowTrack::main);
    ASSERT_EQ(main.size(), 6u);
    EXPECT_EQ(std::make_pair(main[3].start, main[3].length), std::make_pair(0.0, 10.0)) << "opening: cut at its end";
    // The end stays at 12: two seconds are taken from the front, so 0 and 12 become 2 and 10.
    // Opening credits keep their start and lose the same two seconds from the back.
    EXPECT_EQ(std::make_pair(main[4].start, main[4].length), std::make_pair(2.0, 10.0)) << "closing: cut at its start";
    EXPECT_EQ(std::make_pair(main[5].start, main[5].length), std::make_pair(4.0, 6.0)) << "no longer than the content";
    const std::vector<CShowItem>& titles = show->getItems(ShowTrack::titles);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(std::make_pair(titles[0].start, titles[0].length), std::make_pair(1.0, 3.0));
    EXPECT_EQ(std::make_pair(titles[1].start, titles[1].length), std::make_pair(8.0, 2.0));
    // The items that already fit are not told. The two titles leave in a single change, which has
    // no one index to give and so carries npos.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"changed main 3>0", "changed main 4>0", "changed titles 1>0",
                                                        "removed titles " + std::to_string(CShow::npos) + ">0"}));
}

TEST(ShowLayout, DurationsFitTheMusicWithoutTheFixedItems)
{
    const P<CShow> show = CShow::create(nullptr);
    // The small p is a picture of fixed length 10, and the capital O has its own background, so
    // its 6 count as time in the sequence.
    show->replaceMainTrack(itemsOf("PTPTpO", {1, 1, 1, 1, 10, 6}));
    show->addMusic({wxFileName("a.mp3"), 30});
    show->addMusic({wxFileName("b.mp3"), 10});
    // Set to 0 so that the values checked below must have been written by computeShowDurations,
    // which returns both through its arguments.
    double picture = 0, transition = 0;
    show->getSettings()->setPictureDuration(5);
    show->getSettings()->setTransitionDuration(2);
    computeShowDurations(*show, picture, transition);
    EXPECT_DOUBLE_EQ(picture, 5) << "without automatic length the settings' own";
    EXPECT_DOUBLE_EQ(transition, 2);

    show->getSettings()->setAutoLengthEnabled(true);
    show->getSettings()->setTransitionProportion(0.5);
    computeShowDurations(*show, picture, transition);
    // 40 s of music less the fixed picture (10) and the opening credits (6) for two pictures and two transitions.
    EXPECT_NEAR(2 * picture + 2 * transition, 24, 1e-9);
}

TEST(ShowLayout, AFittedTransitionNeverOutlastsItsPicture)
{
    for (const int loops : {1, 2}) {
        SCOPED_TRACE(loops);
        const P<CShow> show = CShow::create(nullptr);
        // The track holds 20 pictures and no transition yet. The 19 in the last check are the gaps
        // the layout will fill, so the computation has to count those and not the transitions
        // present.
        show->replaceMainTrack(itemsOf(std::string(20, 'P'), std::vector<double>(20, 5)));
        show->addMusic({wxFileName("a.mp3"), 76});
        show->getSettings()->setAutoLengthEnabled(true);
        // The loop count multiplies the music: 76 for one loop, 152 for two.
        show->getSettings()->setMusicLoopCount(loops);
        show->getSettings()->setTransitionProportion(0.5);
        double picture = 0, transition = 0;
        computeShowDurations(*show, picture, transition);
        // With 20 pictures and 19 transitions filling 76, equal lengths would be 76 / 39, about
        // 1.95. That is the most a transition may get in the first round; in the second it is
        // twice as much.
        EXPECT_LE(transition, picture);
        // Still the length of the music.
        EXPECT_NEAR(20 * picture + 19 * transition, 76.0 * loops, 1e-9);
    }
}

} // namespace
