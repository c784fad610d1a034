// The verbs of the show without a window: what each changes, by ids, what it answers, the rule that titles move with
// the items they lie on, and each one as a step of the show's history that undo and redo take back and do again.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/show/show.h"
#include "app/show/show_edits.h"
#include "app/show/show_history.h"
#include "app/show/slide_duration.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "graphics/document/graphic_container.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"

using namespace med;
using peru::P;

namespace {

class EditsTransition : public CPluginItem
{
public:
    bool load(const wxString& path) override { return loadDescriptor(path, "transitionfile", "sequence"); }
};

P<CPluginItem> editsTransition(const char* name)
{
    const wxString path = wxFileName::CreateTempFileName("editstransition");
    std::ofstream(path.ToStdString()) << "<transitionfile><name specialuse=\"0\" text=\"" << name
                                      << "\"/><sequence src=\"x.kseq\"/><params hide=\"false\"/></transitionfile>";
    const P<CPluginItem> item = peru::adoptPtr<CPluginItem>(new EditsTransition);
    EXPECT_TRUE(item->load(path));
    wxRemoveFile(path);
    return item;
}

// A show of pictures "a".."z" of 5 s with transitions of 1 s between them, and the layout's source with one
// installed transition.
class ShowEdits : public testing::Test
{
protected:
    ShowEdits()
    {
        CSlideDurationDefaults defaults;
        defaults.pictureDuration = 5;
        defaults.transitionDuration = 1;
        m_settings = peru::adoptPtr(new CSlideDuration(defaults));
        m_show = CShow::create(m_settings);
        m_source.installedTransitions = {editsTransition("Dissolve")};
    }
    void pictures(const char* names)
    {
        for (const char* name = names; *name; ++name)
            insertShowPicture(*m_show, wxFileName(std::string(1, *name) + ".png"), 5, -1);
        relayoutShow(*m_show, m_source);
    }
    std::uint64_t idOf(char name) const
    {
        for (const CShowItem& item : m_show->getItems(ShowTrack::main))
            if (item.file->GetName() == wxString(name))
                return item.id;
        ADD_FAILURE() << "no picture " << name;
        return 0;
    }
    std::uint64_t transitionAt(std::size_t n) const
    {
        for (const CShowItem& item : m_show->getItems(ShowTrack::main))
            if (item.kind == ShowItemKind::transition && n-- == 0)
                return item.id;
        ADD_FAILURE() << "no transition " << n;
        return 0;
    }
    std::uint64_t title(double start, double length)
    {
        return addShowTitle(*m_show, graphics::CGraphicDocument::Create(), start, length, -1, 0);
    }
    // The main track as letters with their times (T a transition, C credits, ' a turn, ~ a motion of its own, ! a
    // length of its own), then the titles.
    std::string describe() const
    {
        std::ostringstream text;
        for (const CShowItem& item : m_show->getItems(ShowTrack::main)) {
            switch (item.kind) {
            case ShowItemKind::transition:
                text << 'T' << (item.manual ? "*" : "");
                break;
            case ShowItemKind::credits:
                text << 'C';
                break;
            default:
                text << item.file->GetName().utf8_string();
            }
            text << item.start << '+' << item.length << (item.rotation != 0 ? "'" : "") << (item.kenBurns ? "~" : "")
                 << (!item.autoResizable && item.kind != ShowItemKind::credits ? "!" : "") << ' ';
        }
        text << '|';
        for (const CShowItem& item : m_show->getItems(ShowTrack::titles))
            text << ' ' << item.start << '+' << item.length;
        return text.str();
    }

    P<CSlideDuration> m_settings;
    P<CShow> m_show;
    CShowLayoutSource m_source;
};

} // namespace

TEST_F(ShowEdits, PicturesAndClipsGoInAndOutByTheirIds)
{
    pictures("abc");
    EXPECT_EQ(describe(), "a0+5 T5+1 b6+5 T11+1 c12+5 |");
    // At a start: after the items that start no later.
    insertShowPicture(*m_show, wxFileName("d.png"), 5, 6);
    EXPECT_EQ(m_show->getItem(ShowTrack::main, 3).file->GetName(), "d");
    EXPECT_EQ(appendShowClip(*m_show, wxFileName("nothing.mp4"), 0, 0, true, nullptr), 0u) << "no playable video";
    const std::uint64_t clip = appendShowClip(*m_show, wxFileName("e.mp4"), -3, 8, false, nullptr);
    ASSERT_NE(clip, 0u);
    const CShowItem& e = m_show->getItem(ShowTrack::main, m_show->findItem(ShowTrack::main, clip));
    EXPECT_EQ(e.kind, ShowItemKind::videoClip);
    EXPECT_EQ(e.start, 17) << "after the show's end";
    EXPECT_EQ(e.fileOffset, 0) << "no offset before the file";
    EXPECT_FALSE(e.hasAudio);
    EXPECT_EQ(describe(), "a0+5 T5+1 b6+5 d6+5 T11+1 c12+5 e17+8 |");

    // Out by their ids, transitions passed over; the layout follows.
    const std::uint64_t titled = title(1, 2);
    const std::uint64_t b = idOf('b');
    const std::vector<std::uint64_t> gone = removeShowItems(*m_show, {b, transitionAt(0), titled, clip, 123456789});
    EXPECT_EQ(gone, (std::vector<std::uint64_t>{b, clip, titled}));
    relayoutShow(*m_show, m_source);
    EXPECT_EQ(describe(), "a0+5 T5+1 d6+5 T11+1 c12+5 |");
    clearShow(*m_show);
    EXPECT_EQ(describe(), "|");
}

// A title moves with the items it lies on: its start as far into the item it starts on as before, its end as far
// into the item it ends on, or keeping its length; one that lies on nothing stays.
TEST_F(ShowEdits, TitlesMoveWithTheItemsTheyLieOn)
{
    pictures("abcd");
    const std::uint64_t onB = title(7, 8);    // b from 1 s in, to 3 s into c
    const std::uint64_t onT = title(11.5, 1); // on the transition b|c
    removeShowItems(*m_show, {idOf('a')});
    relayoutShow(*m_show, m_source);
    EXPECT_EQ(describe(), "b0+5 T5+1 c6+5 T11+1 d12+5 | 1+8 5.5+1");
    EXPECT_EQ(m_show->findItem(ShowTrack::titles, onB), 0u);
    EXPECT_EQ(m_show->findItem(ShowTrack::titles, onT), 1u);

    // Keeping their lengths, and within the show as it was; or staying.
    turnShowPicture(*m_show, idOf('b'), 1);
    setShowTimes(*m_show, ShowTrack::main, {{idOf('b'), 0, 8}}, idOf('b'));
    relayoutShow(*m_show, m_source, ShowTitles::keepLengths);
    EXPECT_EQ(describe(), "b0+8'! T8+1 c9+5 T14+1 d15+5 | 1+8 8.5+1");
    relayoutShow(*m_show, m_source, ShowTitles::stay);
    EXPECT_EQ(describe(), "b0+8'! T8+1 c9+5 T14+1 d15+5 | 1+8 8.5+1");

    const CShowTitlePlaces places = showTitlePlaces(*m_show);
    ASSERT_EQ(places.places.size(), 2u);
    EXPECT_EQ(places.places[0].startsOn, idOf('b'));
    EXPECT_EQ(places.places[0].endsOn, idOf('c'));
    EXPECT_EQ(places.places[1].startsOn, idOf('c')) << "the last picture beside the transition it starts on";
    EXPECT_EQ(places.limit, 20);
    // A title past the show's end lies on nothing.
    title(30, 2);
    EXPECT_EQ(showTitlePlaces(*m_show).places.size(), 2u);
    EXPECT_EQ(showMediaAt(*m_show, 8.5), (std::vector<std::size_t>{0, 2}));
}

// A title over an item that left ends as far into the item it ends on as before, shorter by what left.
TEST_F(ShowEdits, ATitleEndsWhereItsLastItemTakesIt)
{
    pictures("abcd");
    title(7, 14); // from 1 s into b to 3 s into d
    removeShowItems(*m_show, {idOf('c')});
    relayoutShow(*m_show, m_source);
    EXPECT_EQ(describe(), "a0+5 T5+1 b6+5 T11+1 d12+5 | 7+8");
}

// Times set on one item without pushing those after it along (as an edge drag does) leave items overlapping: a title
// that starts on a later item than it ends on, or past the show's end before the layout, keeps its length through
// the layout rather than take a negative one.
TEST_F(ShowEdits, ATitleOverItemsThatOverlapKeepsItsLengthThroughTheLayout)
{
    struct Case
    {
        const char* name;
        double start, length;
        ShowTitles titles;
        const char* expected;
    };
    for (const Case c : {
             Case{"starts on b, ends on a", 7, 2, ShowTitles::follow, "a0+9! T9+1 b10+5 T15+1 c16+5 | 11+2"},
             Case{"past the old end", 16, 1, ShowTitles::keepLengths, "a0+9! T9+1 b10+5 T15+1 c16+5 | 20+1"},
         }) {
        SCOPED_TRACE(c.name);
        m_show = CShow::create(m_settings);
        pictures("abc");
        title(c.start, c.length);
        setShowTimes(*m_show, ShowTrack::main, {{idOf('a'), 0, 9}}, idOf('a'));
        relayoutShow(*m_show, m_source, c.titles);
        EXPECT_EQ(describe(), c.expected);
        for (const CShowItem& item : m_show->getItems(ShowTrack::titles))
            EXPECT_GT(item.length, 0);
    }
}

// Delete takes the items out and lays the show out; a title or overlay credits that would run past the shorter show
// end with it. Before, only Delete's command cut them: a picture taken out at Play or by the thumbnail check left a
// title over its end, which Save wrote.
TEST_F(ShowEdits, DeleteCutsTheTitlesAndOverlayCreditsAtTheShorterShowsEnd)
{
    struct Case
    {
        const char* name;
        const char* deleted;
        bool title;
        const char* expected;
    };
    for (const Case c : {
             Case{"the last picture", "f", false, "a0+5 T5+1 b6+5 T11+1 c12+5 T17+1 d18+5 T23+1 e24+5 | 0.5+28.5"},
             Case{"a picture in the middle", "c", false, "a0+5 T5+1 b6+5 T11+1 d12+5 T17+1 e18+5 T23+1 f24+5 | 0.5+24"},
             Case{"the last two and the title", "ef", true, "a0+5 T5+1 b6+5 T11+1 c12+5 T17+1 d18+5 |"},
             Case{"every picture", "abcdef", false, "|"},
         }) {
        SCOPED_TRACE(c.name);
        m_show = CShow::create(m_settings);
        pictures("abcdef");
        const std::uint64_t over = title(0.5, 30);
        // Laid over the whole show from its start.
        const P<CCreditsWizardResult> overlay = CCreditsWizardResult::create();
        overlay->setPosition(CCreditsWizardResult::cp_begin);
        overlay->setBackgroundTransparent();
        const std::uint64_t credits = addShowCredits(*m_show, overlay, 35, m_source);
        // The credits told apart from the rest.
        const auto withoutCredits = [this] {
            std::string shown = describe();
            const std::size_t at = shown.find('C');
            return at == std::string::npos ? shown : shown.erase(at, shown.find(' ', at) + 1 - at);
        };
        ASSERT_EQ(withoutCredits(), "a0+5 T5+1 b6+5 T11+1 c12+5 T17+1 d18+5 T23+1 e24+5 T29+1 f30+5 | 0.5+30");
        std::vector<std::uint64_t> ids;
        for (const char* name = c.deleted; *name; ++name)
            ids.push_back(idOf(*name));
        if (c.title)
            ids.push_back(over);
        const std::vector<std::uint64_t> gone = deleteShowItems(*m_show, ids, m_source);
        EXPECT_EQ(gone.size(), ids.size());
        const double end = showLength(*m_show);
        EXPECT_EQ(withoutCredits(), c.expected);
        const std::size_t at = m_show->findItem(ShowTrack::main, credits);
        ASSERT_NE(at, CShow::npos);
        EXPECT_EQ(m_show->getItem(ShowTrack::main, at).length, end) << "fitted to the content";
    }
}

// The drop rule: the dragged items go before the item that starts at the drop time, each keeping its length, spaced
// 1 s apart; credits keep their times.
TEST(ShowDropRule, DroppedItemsGoBeforeTheItemAtTheDropTime)
{
    // a T b T c
    const std::vector<CShowDropItem> row = {{0, 5}, {5, 7}, {7, 12}, {12, 14}, {14, 19}};
    const auto dropped = [&row](std::vector<std::size_t> moved, double time) {
        std::vector<CShowDropItem> items = row;
        for (const std::size_t i : moved)
            items[i].dragged = true;
        std::string order;
        for (const auto& [i, start] : showDropPlaces(items, moved, time))
            order += std::string(1, "aTbTc"[i]) + std::to_string(int(start)) + " ";
        return order;
    };
    EXPECT_EQ(dropped({4}, 0), "c0 a6 T12 b15 T21 ") << "onto the first: first";
    EXPECT_EQ(dropped({4}, 7), "a0 T6 c9 b15 T21 ") << "before the item starting there";
    EXPECT_EQ(dropped({0, 2}, 23), "T0 T3 c6 a12 b18 ") << "kept in their order at the end";
    EXPECT_EQ(dropped({4}, 1), "a0 T6 b9 T15 c18 ") << "a time before every end appends";
    EXPECT_EQ(dropped({4}, -1), "c0 a6 T12 b15 T21 ") << "before the show counts as 0";
    std::vector<CShowDropItem> withCredits = {{0, 4, true}, {4, 9}, {9, 14, false, true}};
    const auto places = showDropPlaces(withCredits, {2}, 0);
    EXPECT_EQ(places, (std::vector<std::pair<std::size_t, double>>{{2, 0}, {0, 0}, {1, 6}})) << "credits keep theirs";
}

// A drop moves the items in the show and lays it out; the titles stay on the items they lay on, keeping their lengths.
TEST_F(ShowEdits, ADropMovesTheItemsAndTheTitlesStayOnTheirs)
{
    pictures("abcd");
    title(13, 2); // on c
    dropShowItems(*m_show, {idOf('c')}, 0, m_source);
    EXPECT_EQ(describe(), "c0+5 T5+1 a6+5 T11+1 b12+5 T17+1 d18+5 | 1+2");
    dropShowItems(*m_show, {idOf('d'), idOf('c')}, 100, m_source);
    EXPECT_EQ(describe(), "a0+5 T5+1 b6+5 T11+1 c12+5 T17+1 d18+5 | 13+2");
}

// An edge drag's times, a turn, a motion, a transition chosen for one place and a paste reach the item of the id; an
// id the show does not hold changes nothing.
TEST_F(ShowEdits, OneItemsEditsReachItByItsId)
{
    pictures("abc");
    const std::uint64_t edits = m_show->getEditCount();
    setShowTimes(*m_show, ShowTrack::main, {{idOf('a'), 0, 5}, {idOf('b'), 6, 5}});
    EXPECT_EQ(m_show->getEditCount(), edits) << "times the items have already";
    setShowTimes(*m_show, ShowTrack::main, {{idOf('b'), 6, 7}}, idOf('b'));
    EXPECT_EQ(describe(), "a0+5 T5+1 b6+7! T11+1 c12+5 |");

    EXPECT_TRUE(turnShowPicture(*m_show, idOf('c'), 1.5));
    const P<CKenBurnsParams> motion = CKenBurnsParams::create(kbetCustom);
    EXPECT_TRUE(setShowMotion(*m_show, idOf('a'), motion));
    const P<CPluginItem> iris = editsTransition("Iris");
    EXPECT_TRUE(chooseShowTransition(*m_show, transitionAt(1), iris));
    EXPECT_FALSE(turnShowPicture(*m_show, 987654321, 1));
    EXPECT_FALSE(chooseShowTransition(*m_show, 987654321, iris));
    EXPECT_EQ(describe(), "a0+5~ T5+1 b6+7! T*11+1 c12+5' |");
    EXPECT_EQ(m_show->getItem(ShowTrack::main, 3).transition, iris);

    // b's own length pasted onto c, and laid out.
    const CShowItem copied = m_show->getItem(ShowTrack::main, 2);
    EXPECT_TRUE(pasteOntoShowItem(*m_show, copied, idOf('c'), m_source));
    EXPECT_EQ(describe(), "a0+5~ T5+1 b6+7! T*13+1 c14+7'! |");
    EXPECT_FALSE(pasteOntoShowItem(*m_show, copied, 987654321, m_source));
}

// New settings: a fixed transition given up takes the transitions with it, a Ken Burns type given up the motions but
// the pictures' own custom ones.
TEST_F(ShowEdits, NewSettingsTakeWhatTheyGaveUp)
{
    m_settings->setTransition(m_source.installedTransitions[0]);
    pictures("abc");
    setShowMotion(*m_show, idOf('a'), CKenBurnsParams::create(kbetCustom));
    setShowMotion(*m_show, idOf('b'), CKenBurnsParams::create(1));
    m_settings->setTransition(nullptr);
    const std::int32_t type = m_settings->getKenBurnsEffectType();
    m_settings->setKenBurnsEffectType(type == 1 ? 2 : 1);
    applyShowSettings(*m_show, true, type);
    EXPECT_EQ(describe(), "a0+5~ b6+5 c12+5 |");
    // Nothing given up: nothing goes.
    relayoutShow(*m_show, m_source);
    applyShowSettings(*m_show, false, m_settings->getKenBurnsEffectType());
    EXPECT_EQ(describe(), "a0+5~ T5+1 b6+5 T11+1 c12+5 |");
}

TEST_F(ShowEdits, CreditsJoinTheShowInTheirPlace)
{
    pictures("ab");
    const P<CCreditsWizardResult> opening = CCreditsWizardResult::create();
    opening->setPosition(CCreditsWizardResult::cp_begin);
    opening->setBackgroundColour(wxColour(0, 0, 90));
    const std::uint64_t id = addShowCredits(*m_show, opening, 4, m_source);
    EXPECT_EQ(m_show->getItem(ShowTrack::main, 0).id, id);
    EXPECT_EQ(describe(), "C0+4 a4+5 T9+1 b10+5 |");
}

// A title goes in within the show, leaves it and comes back with its id, moves first or last, and moves in time.
TEST_F(ShowEdits, TitlesComeGoAndMove)
{
    pictures("ab");
    const std::uint64_t first = title(2, 4);
    const std::uint64_t second = title(8, 10);
    EXPECT_EQ(describe(), "a0+5 T5+1 b6+5 | 2+4 8+3") << "ending with the show";
    EXPECT_TRUE(moveShowTitle(*m_show, second, false));
    EXPECT_EQ(m_show->getItem(ShowTrack::titles, 0).id, second);
    EXPECT_FALSE(moveShowTitle(*m_show, 987654321, true));
    const CShowItem out = takeOutShowTitle(*m_show, second);
    EXPECT_EQ(out.id, second);
    EXPECT_EQ(describe(), "a0+5 T5+1 b6+5 | 2+4");
    EXPECT_EQ(takeOutShowTitle(*m_show, second).id, 0u) << "no longer there";
    EXPECT_EQ(putBackShowTitle(*m_show, out), second);
    EXPECT_EQ(describe(), "a0+5 T5+1 b6+5 | 2+4 8+3");
    // Taken out from before another title, it comes back before it: drawn under it as before.
    std::size_t place = CShow::npos;
    const CShowItem firstOut = takeOutShowTitle(*m_show, first, &place);
    EXPECT_EQ(place, 0u);
    EXPECT_EQ(putBackShowTitle(*m_show, firstOut, place), first);
    EXPECT_EQ(describe(), "a0+5 T5+1 b6+5 | 2+4 8+3");
    moveShowTitles(*m_show, {first, second}, -1.5);
    EXPECT_EQ(describe(), "a0+5 T5+1 b6+5 | 0.5+4 6.5+3");
}

// A title's document is the show's own, which the clip editor edits in place: marked as edited, the title is told as
// changed (a preview of the show as it was sees the edit count move, a snapshot takes the title again), and the
// history's place moves when no step holds it.
TEST_F(ShowEdits, ATitleEditedInPlaceIsToldAsAChangeOfTheTitle)
{
    pictures("ab");
    title(1, 2);
    const std::uint64_t second = title(3, 2);
    CShowHistory history(m_show);
    const CShowHistory::Place saved = history.markPlace();
    struct Heard : IShowListener
    {
        std::vector<std::string> changes;
        void showChanged(const CShowChange& change) override
        {
            changes.push_back(std::to_string(change.kind) +
                              (change.track == ShowTrack::titles ? " titles " : " main ") +
                              std::to_string(change.index));
        }
    } heard;
    m_show->addListener(&heard);
    const std::string before = describe();
    const std::uint64_t edits = m_show->getProjectEditCount();
    EXPECT_TRUE(markShowTitleEdited(*m_show, second));
    EXPECT_FALSE(markShowTitleEdited(*m_show, idOf('a'))) << "a picture is no title";
    EXPECT_FALSE(markShowTitleEdited(*m_show, 987654321));
    m_show->removeListener(&heard);
    EXPECT_EQ(heard.changes, std::vector<std::string>{std::to_string(CShowChange::changed) + " titles 1"});
    EXPECT_EQ(m_show->getProjectEditCount(), edits + 1);
    EXPECT_EQ(describe(), before);
    EXPECT_NE(history.getPlace(), saved);
}

// Every verb run through the history is one step: undo gives back the show as it was, redo as the verb left it.
TEST_F(ShowEdits, EveryVerbIsAStepOfTheHistory)
{
    pictures("abcd");
    const std::uint64_t onA = title(1, 3);
    CShowHistory history(m_show);
    const P<CCreditsWizardResult> closing = CCreditsWizardResult::create();
    closing->setPosition(CCreditsWizardResult::cp_end);
    const struct
    {
        const char* verb;
        std::function<void(CShow&)> edit;
    } verbs[] = {
        {"insert a picture", [](CShow& s) { insertShowPicture(s, wxFileName("e.png"), 5, 0); }},
        {"append a clip", [](CShow& s) { appendShowClip(s, wxFileName("f.mp4"), 0, 3, true, nullptr); }},
        {"remove and lay out",
         [this](CShow& s) {
             removeShowItems(s, {idOf('b')});
             relayoutShow(s, m_source);
         }},
        {"drop", [this](CShow& s) { dropShowItems(s, {idOf('a')}, 100, m_source); }},
        {"edge drag",
         [this](CShow& s) {
             setShowTimes(s, ShowTrack::main, {{idOf('a'), 0, 9}}, idOf('a'));
         }},
        {"turn", [this](CShow& s) { turnShowPicture(s, idOf('c'), -1.5); }},
        {"motion", [this](CShow& s) { setShowMotion(s, idOf('c'), CKenBurnsParams::create(kbetCustom)); }},
        {"transition", [this](CShow& s) { chooseShowTransition(s, transitionAt(0), editsTransition("Iris")); }},
        {"paste",
         [this](CShow& s) {
             CShowItem copied;
             copied.autoResizable = false;
             copied.length = 2;
             pasteOntoShowItem(s, copied, idOf('d'), m_source);
         }},
        {"settings",
         [this](CShow& s) {
             m_settings->setPictureDuration(7);
             applyShowSettings(s, false, m_settings->getKenBurnsEffectType());
             relayoutShow(s, m_source);
         }},
        {"transitions out", [](CShow& s) { removeAllTransitions(s); }},
        {"credits", [&closing, this](CShow& s) { addShowCredits(s, closing, 5, m_source); }},
        {"a title", [](CShow& s) { addShowTitle(s, graphics::CGraphicDocument::Create(), 4, 2, -1, 0); }},
        {"a title out", [onA](CShow& s) { takeOutShowTitle(s, onA); }},
        {"a title moved", [onA](CShow& s) { moveShowTitles(s, {onA}, 2); }},
        {"delete", [this](CShow& s) { deleteShowItems(s, {idOf('d')}, m_source); }},
        {"cleared", [](CShow& s) { clearShow(s); }},
    };
    for (const auto& v : verbs) {
        SCOPED_TRACE(v.verb);
        const std::string before = describe();
        const double duration = m_settings->getPictureDuration();
        ASSERT_TRUE(history.record(v.verb, v.edit));
        const std::string after = describe();
        ASSERT_NE(after, before);
        ASSERT_EQ(history.step(false), CShowHistory::Taken::showStep);
        EXPECT_EQ(describe(), before);
        ASSERT_EQ(history.step(true), CShowHistory::Taken::showStep);
        EXPECT_EQ(describe(), after);
        ASSERT_EQ(history.step(false), CShowHistory::Taken::showStep);
        m_settings->setPictureDuration(duration);
    }
}
