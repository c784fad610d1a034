// The show's layout, automatic length and writing rules over tables of items, as the track list's window uses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <wx/filename.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/project/model/slide_duration_defaults.h"
#include "app/project/tests/named_transition.h"
#include "app/show/show.h"
#include "app/show/show_layout.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/util/random.h"
#include "graphics/document/graphic_container.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"
#include "render/writers/tracklist_writer.h"

using namespace med;
using peru::P;

namespace {

// An overlay is told from other credits only by its transparent background; the position says
// whether they open the show, close it or stand at a time of their own.
P<CCreditsWizardResult> layoutTestCredits(std::int32_t position, bool overlay)
{
    P<CCreditsWizardResult> credits = CCreditsWizardResult::create();
    if (overlay)
        credits->setBackgroundTransparent();
    else
        credits->setBackgroundColour(*wxBLUE);
    credits->setPosition(position);
    return credits;
}

// Items are described by a letter (P picture, T transition, O opening, C closing, S time-stamped credits;
// lower case for an overlay or a fixed length) and their span.
struct LayoutItem
{
    char kind;
    double start;
    double end;
};

class LayoutItems
{
public:
    // The item's index; its id is one more.
    std::size_t add(const LayoutItem& spec)
    {
        // Ids follow from the size of the table, so items are added before a layout or an erase
        // changes that size; otherwise an id could be given twice.
        CShowItem item;
        item.start = spec.start;
        item.length = spec.end - spec.start;
        item.id = items.size() + 1;
        switch (spec.kind) {
        case 'P':
        case 'p':
            item.kind = ShowItemKind::picture;
            item.file = wxFileName("/p/x.jpg");
            // For pictures and transitions the case of the letter decides whether the layout may
            // change the length. For credits it chooses the overlay instead, and their length
            // stays fixed either way.
            item.autoResizable = spec.kind == 'P';
            break;
        case 'T':
        case 't':
            item.kind = ShowItemKind::transition;
            item.autoResizable = spec.kind == 'T';
            break;
        default: {
            const std::int32_t position = (spec.kind == 'O' || spec.kind == 'o')   ? CCreditsWizardResult::cp_begin
                                          : (spec.kind == 'C' || spec.kind == 'c') ? CCreditsWizardResult::cp_end
                                                                                   : CCreditsWizardResult::cp_timestamp;
            item.kind = ShowItemKind::credits;
            item.credits = layoutTestCredits(position, std::islower(spec.kind) != 0);
            item.autoResizable = false;
            break;
        }
        }
        items.push_back(std::move(item));
        return items.size() - 1;
    }

    // Finds an item again after a layout, which can insert, remove and move items so that an index
    // from before no longer fits. The id must belong to an item still in the table, and the
    // reference holds only until the table changes.
    CShowItem& withId(std::uint64_t id)
    {
        const auto found =
            std::find_if(items.begin(), items.end(), [id](const CShowItem& item) { return item.id == id; });
        EXPECT_NE(found, items.end());
        return *found;
    }

    // Laid out as the window lays its show out; the indices each item had before, -1 for a new transition.
    std::vector<std::ptrdiff_t> layout(const CShowLayoutSource& source, const std::vector<P<CPluginItem>>& random,
                                       const P<CPluginItem>& transition)
    {
        bool laidOut = false;
        // Pictures are laid out at 5 s and transitions at 2 s here; tests that need other lengths
        // call layoutShowItems themselves.
        return layoutShowItems(items, source, random, transition, 5, 2, laidOut);
    }

    // In the order of their starts, as the list draws them.
    std::string describe() const
    {
        std::vector<const CShowItem*> sorted;
        for (const CShowItem& item : items)
            sorted.push_back(&item);
        // Stable, so items with the same start keep their table order. That decides how an overlay
        // opening over the first picture reads: "P0-5 C0-3" and not the other way round.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const CShowItem* a, const CShowItem* b) { return a->start < b->start; });
        std::string text;
        for (const CShowItem* item : sorted) {
            // Whatever is neither picture nor transition reads as C, so the text suits tables of
            // pictures, transitions and credits only.
            const char kind = item->kind == ShowItemKind::picture      ? 'P'
                              : item->kind == ShowItemKind::transition ? 'T'
                                                                       : 'C';
            char span[64];
            std::snprintf(span, sizeof span, "%s%c%g-%g", text.empty() ? "" : " ", kind, item->start,
                          item->start + item->length);
            text += span;
        }
        return text;
    }

    std::vector<CShowItem> items;
};

TEST(ShowLayoutRules, LaysTheMainTrackOut)
{
    struct Case
    {
        const char* what;
        std::vector<LayoutItem> items;
        const char* expected;
    };
    // In the case of four transitions the starts order them as 6-8, 9-10, 20-23 and 30-34. Three
    // pictures have two joints, so the first two stay with their 2 s and 1 s, giving T5-7 and
    // T12-13. Overlay closing credits are counted back from the end: the show ends at 19, so 10 s
    // of them start at 9. An overlay opening starts where the opaque ones end, at 4 + 10 = 14.
    // Without a picture the credits keep even their start, 3.
    const Case cases[] = {
        {"three pictures get two transitions",
         {{'P', 0, 1}, {'P', 1, 2}, {'P', 2, 3}},
         "P0-5 T5-7 P7-12 T12-14 P14-19"},
        {"the sequence follows the start times, not the row order", {{'P', 4, 5}, {'p', 0, 3}}, "P0-3 T3-5 P5-10"},
        {"four transitions for three pictures: the two latest go, the others keep their start order",
         {{'P', 0, 1}, {'t', 9, 10}, {'P', 1, 2}, {'t', 6, 8}, {'P', 2, 3}, {'t', 20, 23}, {'t', 30, 34}},
         "P0-5 T5-7 P7-12 T12-13 P13-18"},
        {"a fixed picture keeps its length", {{'P', 0, 1}, {'p', 1, 9}, {'P', 9, 10}}, "P0-5 T5-7 P7-15 T15-17 P17-22"},
        {"closing credits follow the show",
         {{'P', 0, 1}, {'P', 1, 2}, {'P', 2, 3}, {'C', 40, 50}},
         "P0-5 T5-7 P7-12 T12-14 P14-19 C19-29"},
        {"overlay closing credits end with the show",
         {{'P', 0, 1}, {'P', 1, 2}, {'P', 2, 3}, {'c', 40, 50}},
         "P0-5 T5-7 P7-12 C9-19 T12-14 P14-19"},
        {"opening credits come first, an overlay one lies over the pictures", {{'P', 0, 1}, {'o', 2, 5}}, "P0-5 C0-3"},
        {"opening credits keep their lengths one after the other",
         {{'P', 0, 1}, {'O', 0, 4}, {'O', 0, 10}, {'o', 0, 3}},
         "C0-4 C4-14 P14-19 C14-17"},
        {"time-stamped credits are part of the sequence", {{'P', 0, 1}, {'S', 3, 6}}, "P0-5 T5-7 C7-10"},
        {"credits only: every transition goes, the credits stay", {{'O', 3, 13}, {'T', 1, 2}, {'t', 4, 6}}, "C3-13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutItems show;
        for (const LayoutItem& item : c.items)
            show.add(item);
        // With no random list, catalogue or given transition, new transitions have no descriptor;
        // only kinds and spans matter here.
        show.layout(CShowLayoutSource{}, {}, nullptr);
        EXPECT_EQ(show.describe(), c.expected);
    }
}

// A transition within the settings' range (up to 5 s) lasts as long as asked, also beside shorter pictures: three 1 s
// pictures with 5 s transitions are a show of 13 s. One asked longer, or kept longer (a day's, the longest a
// project's setting reads as, made a show of days), is held to the longer of 5 s and the shorter item it joins. One
// of no length, or of a length that is no number, takes none.
TEST(ShowLayoutRules, TransitionsWithinTheSettingsRangeKeepTheirLengthAndLongerOnesAreHeld)
{
    const double day = 86400;
    LayoutItems short3;
    for (const LayoutItem item : {LayoutItem{'P', 0, 1}, LayoutItem{'P', 1, 2}, LayoutItem{'P', 2, 3}})
        short3.add(item);
    bool laidOut = false;
    // Each transition may last 5 s though the pictures last 1 s, because the limit is the longer
    // of 5 s and the shorter neighbour: 3 x 1 + 2 x 5 = 13.
    layoutShowItems(short3.items, CShowLayoutSource{}, {}, nullptr, 1, 5, laidOut);
    EXPECT_EQ(short3.describe(), "P0-1 T1-6 P6-7 T7-12 P12-13");

    // The first transition is kept at a day and comes out at 5 s beside 4 s pictures, whatever
    // length the settings ask for. The other two take the asked length: 3 gives T13-16, while a
    // day gives T13-18. In the last row the first has 8 s on both sides and is held to 8, the
    // second touches the 1.5 s picture and 7 is cut to 5. Zero, negative and not-a-number lengths
    // leave the transition in the show with an empty span, as in T13-13.
    const struct
    {
        double pictureDuration;
        double transitionDuration;
        const char* expected;
    } cases[] = {
        {4, day, "P0-4 T4-9 P9-13 T13-18 P18-19.5 T19.5-24.5 P24.5-28.5"},
        {4, 1e300, "P0-4 T4-9 P9-13 T13-18 P18-19.5 T19.5-24.5 P24.5-28.5"},
        {4, 3, "P0-4 T4-9 P9-13 T13-16 P16-17.5 T17.5-20.5 P20.5-24.5"},
        {4, 1, "P0-4 T4-9 P9-13 T13-14 P14-15.5 T15.5-16.5 P16.5-20.5"},
        {4, 0, "P0-4 T4-9 P9-13 T13-13 P13-14.5 T14.5-14.5 P14.5-18.5"},
        {4, -3, "P0-4 T4-9 P9-13 T13-13 P13-14.5 T14.5-14.5 P14.5-18.5"},
        {4, std::nan(""), "P0-4 T4-9 P9-13 T13-13 P13-14.5 T14.5-14.5 P14.5-18.5"},
        // Beside pictures of 8 s a day's transition lasts 8 s, and one of 7 s beside the 1.5 s picture 5 s.
        {8, 7, "P0-8 T8-16 P16-24 T24-29 P29-30.5 T30.5-35.5 P35.5-43.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pictureDuration << " " << c.transitionDuration);
        // Pictures of the picture duration but one kept at 1.5 s; the first transition kept at a day, the others
        // resized by the layout.
        LayoutItems show;
        // Lower case keeps the first transition and the 1.5 s picture from being resized. The
        // limit is applied to the kept transition all the same, while the kept picture stays as it
        // is.
        for (const LayoutItem item :
             {LayoutItem{'P', 0, 1}, LayoutItem{'t', 1, 1 + day}, LayoutItem{'P', 2, 3}, LayoutItem{'T', 3, 4},
              LayoutItem{'p', 4, 5.5}, LayoutItem{'T', 6, 7}, LayoutItem{'P', 7, 8}})
            show.add(item);
        layoutShowItems(show.items, CShowLayoutSource{}, {}, nullptr, c.pictureDuration, c.transitionDuration, laidOut);
        EXPECT_EQ(show.describe(), c.expected);
    }
}

TEST(ShowLayoutRules, TransitionsComeFromTheRandomListOrTheCatalogue)
{
    const P<CPluginItem> fade = projecttest::namedTransition("fade");
    const P<CPluginItem> wipe = projecttest::namedTransition("wipe");
    const P<CPluginItem> spin = projecttest::namedTransition("spin");
    const P<CPluginItem> given = projecttest::namedTransition("given");

    // Random list {fade, wipe}: a transition outside it gets a draw unless set by hand; new ones get draws.
    {
        // Five pictures need four transitions and three are there, so the layout makes one. The
        // ids are noted rather than the indices, because the table is rearranged when the new one
        // goes in.
        LayoutItems show;
        show.add({'P', 0, 1});
        const std::uint64_t listed = show.items[show.add({'T', 1, 2})].id;
        show.add({'P', 2, 3});
        const std::uint64_t manual = show.items[show.add({'T', 3, 4})].id;
        show.add({'P', 4, 5});
        const std::uint64_t unlisted = show.items[show.add({'T', 5, 6})].id;
        show.add({'P', 6, 7});
        show.add({'P', 8, 9});
        show.withId(listed).transition = wipe;
        show.withId(manual).transition = spin;
        show.withId(manual).manual = true;
        show.withId(unlisted).transition = spin;

        // Two generators with the same seed: the layout uses one, and the test repeats the draws
        // on the other. The check therefore depends on how many draws are made and in which order.
        peru::CMersenneTwisterRandomNumberGenerator generator(1234);
        peru::CMersenneTwisterRandomNumberGenerator expected(1234);
        CShowLayoutSource source;
        const std::vector<P<CPluginItem>> random = {fade, wipe};
        // The catalogue holds only spin, which is not in the random list, so a draw wrongly taken
        // from the catalogue would show up.
        source.installedTransitions = {spin};
        source.generator = &generator;
        const std::vector<std::ptrdiff_t> origin = show.layout(source, random, nullptr);

        EXPECT_EQ(show.withId(listed).transition, wipe);
        EXPECT_EQ(show.withId(manual).transition, spin);
        // Repeats the layout's own way of picking, the number shifted right by one modulo the list
        // size, and has to change along with it. The listed and the hand-set transition use up no
        // draw, so the first one belongs to the unlisted transition.
        const P<CPluginItem> firstDraw = random[(expected.nextInt() >> 1) % 2];
        EXPECT_EQ(show.withId(unlisted).transition, firstDraw);
        const P<CPluginItem> secondDraw = random[(expected.nextInt() >> 1) % 2];
        ASSERT_EQ(show.items.size(), 9u);
        // The answer runs parallel to the new table, so the place of the single -1 is the index of
        // the transition just made.
        ASSERT_EQ(std::count(origin.begin(), origin.end(), -1), 1);
        const CShowItem& created =
            show.items[std::size_t(std::find(origin.begin(), origin.end(), -1) - origin.begin())];
        EXPECT_EQ(created.kind, ShowItemKind::transition);
        EXPECT_EQ(created.transition, secondDraw);
        // Four pictures of 5 s and three transitions of 2 s come before it: 4 x 5 + 3 x 2 = 26.
        EXPECT_EQ(created.start, 26);
    }
    // No random list: new transitions come from the catalogue; a given transition goes to all but hand-set ones.
    {
        LayoutItems show;
        show.add({'P', 0, 1});
        show.add({'P', 1, 2});
        show.add({'P', 2, 3});
        peru::CMersenneTwisterRandomNumberGenerator generator(77);
        peru::CMersenneTwisterRandomNumberGenerator expected(77);
        CShowLayoutSource source;
        source.installedTransitions = {fade, wipe, spin};
        source.generator = &generator;
        show.layout(source, {}, nullptr);
        ASSERT_EQ(show.items.size(), 5u);
        // After the layout the table runs picture, transition, picture, transition, picture. These
        // pointers are used only until the next layout, which may rebuild the table; after it the
        // items are looked up by index again.
        CShowItem* first = &show.items[1];
        CShowItem* second = &show.items[3];
        ASSERT_TRUE(first->kind == ShowItemKind::transition && second->kind == ShowItemKind::transition);
        // Draws are made in the order of the show: the first number goes to the earlier
        // transition. With three to choose from, the number is taken modulo 3.
        const P<CPluginItem> a = source.installedTransitions[(expected.nextInt() >> 1) % 3];
        const P<CPluginItem> b = source.installedTransitions[(expected.nextInt() >> 1) % 3];
        EXPECT_EQ(first->transition, a);
        EXPECT_EQ(second->transition, b);

        // Marked as set by hand, so the given transition replaces the first one only, and the
        // second keeps its earlier draw b.
        second->manual = true;
        show.layout(source, {}, given);
        EXPECT_EQ(show.items[1].transition, given);
        EXPECT_EQ(show.items[3].transition, b);
    }
    // An empty catalogue and no random list: the new transition keeps no descriptor.
    {
        LayoutItems show;
        show.add({'P', 0, 1});
        show.add({'P', 1, 2});
        show.layout(CShowLayoutSource{}, {}, nullptr);
        ASSERT_EQ(show.items.size(), 3u);
        EXPECT_EQ(show.items[1].kind, ShowItemKind::transition);
        EXPECT_FALSE(show.items[1].transition);
    }
}

TEST(ShowLayoutRules, FixedItemsAreTakenOutOfTheMusic)
{
    P<CSlideDuration> durations = createSlideDurationOfApp();
    durations->setAutoLengthEnabled(true);
    durations->setMusicLoopCount(1);
    // Asks the same duration object for the expected values, so the test checks only which counts
    // and which length the show's rule passes on, not how the object divides them.
    const auto split = [&](int pictures, int transitions, double length) {
        double p = 0, t = 0, total = 0;
        durations->computeDurations(pictures, transitions, length, p, t, total);
        return std::make_pair(p, t);
    };

    LayoutItems show;
    show.add({'P', 0, 5});
    show.add({'T', 5, 7});
    show.add({'p', 7, 17});
    show.add({'t', 17, 20});
    show.add({'P', 20, 25});
    show.add({'T', 25, 27});
    const std::size_t last = show.add({'P', 27, 32});
    // Only these closing credits are taken off the music. The overlay below lies over the
    // pictures, and the time-stamped credits are not taken off either: 60 - 10 - 3 - 6 = 41.
    show.add({'C', 32, 38});
    show.add({'c', 26, 32});
    show.add({'S', 40, 42});

    double picture = 0, transition = 0;
    computeShowItemDurations(show.items, *durations, 60, picture, transition);
    // Four pictures, one fixed of 10 s; three transitions, one fixed of 3 s; closing credits of 6 s.
    EXPECT_EQ(std::make_pair(picture, transition), split(3, 2, 41));
    // Makes sure the comparison above means something: if both splits gave the same lengths,
    // counting the fixed items in would go unnoticed.
    EXPECT_NE(split(3, 2, 41), split(4, 3, 60));

    // Three pictures remain with two joints, but the table still holds three transitions. The
    // count follows the joints: two less the fixed one leaves one to resize, although two such
    // transitions are in the table.
    show.items.erase(show.items.begin() + std::ptrdiff_t(last));
    computeShowItemDurations(show.items, *durations, 60, picture, transition);
    EXPECT_EQ(std::make_pair(picture, transition), split(2, 1, 41));

    // Fixed items longer than the music: the split ignores them.
    computeShowItemDurations(show.items, *durations, 15, picture, transition);
    EXPECT_EQ(std::make_pair(picture, transition), split(3, 2, 15));
}

// Turns each call into a line of text, so the order of pictures, transitions, titles and credits
// can be compared at once. Values that would clutter the lines go into lists with one entry per
// picture, in the order written.
class LayoutRecordingWriter : public peru::CObject, public virtual ITracklistWriter
{
public:
    void writeVideo(const wxFileName& file, const CutList& cuts, double start, double inPoint, double duration, double,
                    bool, const P<IExtraParams>&) override
    {
        add("video " + file.GetFullName() +
            wxString::Format(" %g %g %g cuts %d", start, inPoint, duration, int(cuts.size())));
    }
    void writePicture(const wxFileName&, double length, double start, double duration, double rotation,
                      const wxColour& background, bool kenBurns, bool, bool autoResizable,
                      const P<IExtraParams>& effect) override
    {
        // The line holds the span on the track, which includes the transitions beside the picture;
        // the picture's own length is recorded apart, as the two differ.
        add(wxString::Format("picture %g %g", start, duration));
        lengths.push_back(length);
        rotations.push_back(rotation);
        backgrounds.push_back(background);
        kenBurnsFlags.push_back(kenBurns);
        autoresizable.push_back(autoResizable);
        effects.push_back(effect);
    }
    void writeTransition(const P<CPluginItem>& transition, double start, double duration, bool, bool,
                         std::int32_t index) override
    {
        // Reads the descriptor's name, so a transition without a descriptor must not get here;
        // writeShowItems leaves those out.
        add(wxString::Format("transition %g %g %d ", start, duration, int(index)) + transition->getName());
    }
    void writeMusic(const wxFileName&, double) override { add("music"); }
    void writeSubtitle(std::int32_t, const P<graphics::CGraphicDocument>&, double start, double, double,
                       std::int32_t order) override
    {
        add(wxString::Format("subtitle %g order %d", start, int(order)));
    }
    void writeCredits(const P<CCreditsWizardResult>&, double start, double duration) override
    {
        add(wxString::Format("credits %g %g", start, duration));
    }
    void resetVideoTracklist(bool) override { add("reset"); }
    void resetAudioTracklist(bool) override { add("reset"); }
    double getCurrentTime() override { return 0; }
    wxString getXml() override { return wxString(); }
    wxString getInfileText() override { return wxString(); }
    wxXmlNode* takeInfileElement() override { return nullptr; }

    void add(const wxString& line) { calls.push_back(line.ToStdString()); }

    std::vector<std::string> calls;
    std::vector<double> lengths;
    std::vector<double> rotations;
    std::vector<wxColour> backgrounds;
    std::vector<bool> kenBurnsFlags;
    std::vector<bool> autoresizable;
    std::vector<P<IExtraParams>> effects;
};

// Titles are kept in a table of their own, apart from the show's items, and get an empty document
// here because only their times and order are looked at.
CShowItem layoutTestTitle(double start, double end)
{
    CShowItem title;
    title.kind = ShowItemKind::title;
    title.document = graphics::CGraphicDocument::Create();
    title.start = start;
    title.length = end - start;
    return title;
}

TEST(ShowLayoutRules, PicturesSpanTheTransitionsBesideThem)
{
    const P<CPluginItem> fade = projecttest::namedTransition("fade");
    P<CSlideDuration> durations = createSlideDurationOfApp();
    durations->setKenBurnsEffectType(kbetZoomNoBorder);
    LayoutItems show;
    const std::size_t first = show.add({'P', 0, 5});
    show.add({'P', 7, 12});
    const std::size_t fixed = show.add({'p', 14, 19});
    auto own = CKenBurnsParams::create(kbetCustom);
    show.items[fixed].kenBurns = own;
    show.items[first].rotation = 1.5;
    // The transitions are added after the pictures, so the table is not in the order of time and
    // the writing has to sort it.
    for (const LayoutItem spec : {LayoutItem{'T', 5, 7}, LayoutItem{'T', 12, 14}})
        show.items[show.add(spec)].transition = fade;
    // The later title comes first in the table. Titles are written by their start, while the order
    // number stays the table index: the one at 1 s has order 1, the one at 8 s order 0.
    const std::vector<CShowItem> titles = {layoutTestTitle(8, 9), layoutTestTitle(1, 9)};

    LayoutRecordingWriter writer;
    writeShowItems(show.items, titles, *durations, 2, 16.0 / 9.0, writer);

    // A picture runs from the start of the transition before it to the end of the one after it:
    // 7-12 becomes 5 to 14, which is 9 s. The sequence goes by the items' own starts and not the
    // widened ones, so the transition at 5 comes before the picture that is also written from 5.
    const std::vector<std::string> expected = {"picture 0 7", "subtitle 1 order 1", "transition 5 2 0 fade",
                                               "picture 5 9", "subtitle 8 order 0", "transition 12 2 0 fade",
                                               "picture 12 7"};
    EXPECT_EQ(writer.calls, expected);
    // The pictures' own lengths are passed on without the transitions.
    EXPECT_EQ(writer.lengths, (std::vector<double>{5, 5, 5}));
    EXPECT_EQ(writer.rotations[0], 1.5);
    EXPECT_EQ(writer.kenBurnsFlags, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(writer.autoresizable, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(writer.backgrounds[0], *wxBLACK);

    // A picture without a motion of its own is written with the show's default, which it does not keep.
    auto* made = dynamic_cast<CKenBurnsParams*>(writer.effects[0].get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getType(), kbetZoomNoBorder);
    // The start zoom has been filled in, so the default motion reaches the writer worked out for
    // the picture and not as a bare type.
    EXPECT_NE(made->getStartZ(), 0);
    EXPECT_FALSE(show.items[first].kenBurns);
    // A motion of the picture's own is handed over as the same object, not as a copy.
    EXPECT_EQ(writer.effects[2].get(), static_cast<IExtraParams*>(own.get()));

    // Transitions longer than the pictures they join, within the settings' range: each picture is shown through the
    // whole of them.
    LayoutItems short3;
    for (const LayoutItem spec : {LayoutItem{'P', 0, 1}, LayoutItem{'P', 6, 7}, LayoutItem{'P', 12, 13}})
        short3.add(spec);
    for (const LayoutItem spec : {LayoutItem{'T', 1, 6}, LayoutItem{'T', 7, 12}})
        short3.items[short3.add(spec)].transition = fade;
    // A second writer, since the lines of the first would stay in its list.
    LayoutRecordingWriter shortWriter;
    writeShowItems(short3.items, {}, *durations, 5, 16.0 / 9.0, shortWriter);
    // The middle picture lasts 5 + 1 + 5 = 11 s, from 1 to 12, and so overlaps both neighbours for
    // the whole of each transition.
    EXPECT_EQ(shortWriter.calls, (std::vector<std::string>{"picture 0 6", "transition 1 5 0 fade", "picture 1 11",
                                                           "transition 7 5 0 fade", "picture 7 6"}));
}

// Where no transition stands beside a picture, it spans the length assumed for one, held as the layout holds a
// transition: a lone picture of a show whose transitions are a day long made a production of a day.
TEST(ShowLayoutRules, ALonePictureSpansTheAssumedTransitionHeldAsTheLayoutHoldsIt)
{
    const P<CSlideDuration> durations = createSlideDurationOfApp();
    // The assumed length is added once to the picture's 4 s: 2 gives 6 and 5 gives 9. A day is
    // held to the longer of 5 and 4, so it gives 9 as well, and 0 adds nothing.
    for (const auto& [transitionDuration, expected] : {std::pair<double, const char*>{2, "picture 0 6"},
                                                       {5, "picture 0 9"},
                                                       {86400, "picture 0 9"},
                                                       {0, "picture 0 4"}}) {
        SCOPED_TRACE(transitionDuration);
        LayoutItems show;
        show.add({'P', 0, 4});
        LayoutRecordingWriter writer;
        writeShowItems(show.items, {}, *durations, transitionDuration, 16.0 / 9.0, writer);
        EXPECT_EQ(writer.calls, std::vector<std::string>{expected});
    }
}

TEST(ShowLayoutRules, ClipsCreditsAndBareTransitionsInTheirPlace)
{
    P<CSlideDuration> durations = createSlideDurationOfApp();
    durations->setBackgroundEnabled(true);
    // The fixed colour is set and the automatic one switched off, so that the colour which reaches
    // the writer is known.
    durations->setBackgroundAutomaticColor(false);
    durations->setBackgroundColor(wxColour(10, 20, 30));
    LayoutItems show;
    show.add({'O', 0, 4});
    show.add({'P', 4, 9});
    show.add({'T', 9, 10});
    // Built by hand, because the letters of LayoutItems have none for a video clip.
    CShowItem clip;
    clip.kind = ShowItemKind::videoClip;
    clip.file = wxFileName("/movies/holiday.mp4");
    clip.start = 10;
    clip.length = 6;
    clip.fileOffset = 2.5;
    // The removed part is passed on with the clip and does not shorten it: the writer gets the
    // full 6 s, the offset 2.5 as the in point, and one cut.
    clip.cuts = {{3, 4}};
    clip.autoResizable = false;
    show.items.push_back(clip);

    LayoutRecordingWriter writer;
    // The assumed length of 3 s must not be used here, as a transition does stand beside the
    // picture: its own 1 s makes 4-9 last 6 s, where the assumed one would make it 8.
    writeShowItems(show.items, {}, *durations, 3, 16.0 / 9.0, writer);
    // The transition has no descriptor: nothing is written for it, but its length still extends the picture.
    const std::vector<std::string> expected = {"credits 0 4", "picture 4 6", "video holiday.mp4 10 2.5 6 cuts 1"};
    EXPECT_EQ(writer.calls, expected);
    EXPECT_EQ(writer.backgrounds[0], wxColour(10, 20, 30));
}

} // namespace
