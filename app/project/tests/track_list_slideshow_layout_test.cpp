/*
 * Checks how a slideshow is laid out and written. Rows are filled from letter-and-span lists in
 * arbitrary order; the layout then puts pictures, transitions and credits one after the other,
 * adds or drops transitions, and picks their descriptors from seeded draws that the tests repeat.
 * Further tests cover the split of the music length over the items, trimming and fitting to the
 * content, and finally the whole way from rows through a show to a writer that records its calls
 * as text.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <wx/filename.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/project/model/slide_duration_defaults.h"
#include "app/project/tracklist/slideshow_layout.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/show/show.h"
#include "app/show/show_layout.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/util/random.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"
#include "render/writers/tracklist_writer.h"

using namespace med;
using peru::P;

namespace {

// An item of another type gives a null handle, so callers that use the result at once have to know
// what they added.
template <class T> P<T> layoutCast(const P<CDynamicRowListBoxRowItem>& item)
{
    return P<T>(dynamic_cast<T*>(item.get()));
}

// A transition descriptor of the given name, read from a file as the plug-in manager reads it.
P<CPluginItem> layoutTestTransition(const std::string& name)
{
    // Creating the temporary file is what reserves a unique name. The file is then removed,
    // because a folder of the same name can't be made while it exists.
    const wxString folder = wxFileName::CreateTempFileName("layout");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder);
    const std::string path = (folder + "/transition_" + name + ".xml").ToStdString();
    // The stream is a temporary, so it is flushed and closed at the end of this statement. With a
    // named stream still open, the load below could find an empty or partial file.
    std::ofstream(path) << "<transitionfile><name text=\"" << name << "\"/><sequence src=\"" << name
                        << ".kseq\"/><icon-menu src=\"none.png\"/><params hide=\"false\"/></transitionfile>";
    P<CPluginItem> item = peru::adoptPtr(new CAnimationItem);
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // an item. A failed load is therefore reported, but the test goes on with the item as it is.
    EXPECT_TRUE(item->load(path));
    return item;
}

P<CCreditsWizardResult> layoutTestCredits(std::int32_t position, bool overlay)
{
    P<CCreditsWizardResult> credits = CCreditsWizardResult::create();
    // Overlay here means a transparent background: such credits lie over the pictures, while
    // coloured ones take up time of their own. The layout tests rely on that difference.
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

// Items keep the addresses of these rows, so the object must not be copied or moved once something
// has been added.
class LayoutRows
{
public:
    // Items are appended in call order, which need not be the order of their start times; some
    // tests depend on exactly that to see the layout sort them.
    P<CDynamicRowListBoxRowItem> add(const LayoutItem& spec)
    {
        P<CDynamicRowListBoxRowItem> item;
        switch (spec.kind) {
        case 'P':
        case 'p': {
            P<CTrackListBoxPictureItem> picture = peru::adoptPtr(
                new CTrackListBoxPictureItem(nullptr, &main, wxFileName("/p/x.jpg"), spec.start, spec.end));
            // Upper case leaves the length to the layout, lower case fixes it at the span given.
            picture->setAutoresizable(spec.kind == 'P');
            item = picture;
            break;
        }
        case 'T':
        case 't': {
            P<CTrackListBoxVideoTransitionItem> t =
                peru::adoptPtr(new CTrackListBoxVideoTransitionItem(&main, spec.start, spec.end));
            t->setAutoresizable(spec.kind == 'T');
            item = t;
            break;
        }
        default: {
            // Every letter not handled above lands here, and those other than O and C in either
            // case become time-stamped credits. For credits, lower case means overlay and not a
            // fixed length.
            const std::int32_t position = (spec.kind == 'O' || spec.kind == 'o')   ? CCreditsWizardResult::cp_begin
                                          : (spec.kind == 'C' || spec.kind == 'c') ? CCreditsWizardResult::cp_end
                                                                                   : CCreditsWizardResult::cp_timestamp;
            P<CTrackListBoxSubtitleCreditsItem> partner =
                peru::adoptPtr(new CTrackListBoxSubtitleCreditsItem(&credits, spec.start, spec.end));
            P<CTrackListBoxCreditsItem> c = peru::adoptPtr(new CTrackListBoxCreditsItem(
                nullptr, &main, partner, layoutTestCredits(position, std::islower(spec.kind) != 0), spec.start,
                spec.end));
            // The partner was needed to construct the credits, so it can only learn about them
            // now.
            partner->setCreditsItem(c.get());
            credits.addItem(partner.get());
            item = c;
            break;
        }
        }
        main.addItem(item.get());
        return item;
    }

    // Opening, closing and time-stamped credits all print as C, and the case of the letter is
    // lost, so these are told apart in an expected text by their spans alone.
    std::string describe()
    {
        std::string text;
        for (int i = 0; i < main.getItemCount(); ++i) {
            CDynamicRowListBoxRowItem* item = main.getItem(i).get();
            char kind = dynamic_cast<CTrackListBoxPictureItem*>(item)           ? 'P'
                        : dynamic_cast<CTrackListBoxVideoTransitionItem*>(item) ? 'T'
                                                                                : 'C';
            char span[64];
            std::snprintf(span, sizeof span, "%s%c%g-%g", text.empty() ? "" : " ", kind, item->getStart(),
                          item->getEnd());
            text += span;
        }
        return text;
    }

    CDynamicRowListBoxRowImpl main;
    CDynamicRowListBoxRowImpl credits;
    CTrackListBoxSubtitleRow subtitles;
};

TEST(SlideshowLayout, LaysTheMainRowOut)
{
    struct Case
    {
        const char* what;
        std::vector<LayoutItem> items;
        const char* expected;
    };
    // Resizable pictures get 5 s and transitions 2 s here. With three pictures two transitions are
    // needed, so of the four given, those at 6 and 9 stay; they keep their fixed 2 s and 1 s and
    // become T5-7 and T12-13. An overlay of 10 s on a show ending at 19 starts at 19 - 10 = 9 and
    // is listed between the items by its start. Opening credits of 4 s and 10 s push the first
    // picture to 14, where the 3 s overlay starts as well.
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
        LayoutRows rows;
        for (const LayoutItem& item : c.items)
            rows.add(item);
        // An empty source means that new transitions have no descriptor to choose from; spans and
        // order are all that this test looks at.
        layoutSlideshowRow(rows.main, CSlideshowLayoutSource{}, nullptr, 5, 2);
        EXPECT_EQ(rows.describe(), c.expected);
    }
}

TEST(SlideshowLayout, TransitionsComeFromTheRandomListOrTheCatalogue)
{
    const P<CPluginItem> fade = layoutTestTransition("fade");
    const P<CPluginItem> wipe = layoutTestTransition("wipe");
    const P<CPluginItem> spin = layoutTestTransition("spin");
    const P<CPluginItem> given = layoutTestTransition("given");

    // Random list {fade, wipe}: a transition outside it gets a draw unless set by hand; new ones get draws.
    {
        LayoutRows rows;
        rows.add({'P', 0, 1});
        auto listed = layoutCast<CTrackListBoxVideoTransitionItem>(rows.add({'T', 1, 2}));
        rows.add({'P', 2, 3});
        auto manual = layoutCast<CTrackListBoxVideoTransitionItem>(rows.add({'T', 3, 4}));
        rows.add({'P', 4, 5});
        auto unlisted = layoutCast<CTrackListBoxVideoTransitionItem>(rows.add({'T', 5, 6}));
        rows.add({'P', 6, 7});
        // Five pictures with three transitions between them leave one place open, so exactly one
        // transition has to be created, ahead of this last picture.
        rows.add({'P', 8, 9});
        listed->setTransition(wipe);
        manual->setTransition(spin);
        manual->setManual(true);
        unlisted->setTransition(spin);

        peru::CMersenneTwisterRandomNumberGenerator generator(1234);
        // A second generator with the same seed yields the same values, so the test can work out
        // each draw in step with the layout. This holds only while both take one value per draw
        // and in the same order.
        peru::CMersenneTwisterRandomNumberGenerator expected(1234);
        CSlideshowLayoutSource source;
        source.randomTransitions = {fade, wipe};
        // The catalogue offers nothing but spin. The draws below must still come from fade and
        // wipe, which shows that the random list has precedence.
        source.installedTransitions = {spin};
        source.generator = &generator;
        layoutSlideshowRow(rows.main, source, nullptr, 5, 2);

        EXPECT_EQ(listed->getTransition(), wipe);
        EXPECT_EQ(manual->getTransition(), spin);
        // The first value goes to the existing transition outside the list and the second to the
        // created one. The listed and the hand-set transition must not use up a value, or the
        // sequence would be out of step with this copy.
        const P<CPluginItem> firstDraw = source.randomTransitions[(expected.nextInt() >> 1) % 2];
        EXPECT_EQ(unlisted->getTransition(), firstDraw);
        const P<CPluginItem> secondDraw = source.randomTransitions[(expected.nextInt() >> 1) % 2];
        // Five pictures and four transitions make nine items. The check has to stop the test on
        // failure, because index 7 is used right after it. That place is the fourth transition,
        // starting at 26 after four pictures of 5 s and three transitions of 2 s.
        ASSERT_EQ(rows.main.getItemCount(), 9);
        auto* created = dynamic_cast<CTrackListBoxVideoTransitionItem*>(rows.main.getItem(7).get());
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->getTransition(), secondDraw);
        EXPECT_EQ(created->getStart(), 26);
    }
    // No random list: new transitions come from the catalogue; a given transition goes to all but hand-set ones.
    {
        LayoutRows rows;
        rows.add({'P', 0, 1});
        rows.add({'P', 1, 2});
        rows.add({'P', 2, 3});
        peru::CMersenneTwisterRandomNumberGenerator generator(77);
        peru::CMersenneTwisterRandomNumberGenerator expected(77);
        CSlideshowLayoutSource source;
        source.installedTransitions = {fade, wipe, spin};
        source.generator = &generator;
        layoutSlideshowRow(rows.main, source, nullptr, 5, 2);
        // Pictures and transitions alternate after the layout, so the two new transitions are at 1
        // and 3.
        auto* first = dynamic_cast<CTrackListBoxVideoTransitionItem*>(rows.main.getItem(1).get());
        auto* second = dynamic_cast<CTrackListBoxVideoTransitionItem*>(rows.main.getItem(3).get());
        ASSERT_TRUE(first && second);
        const P<CPluginItem> a = source.installedTransitions[(expected.nextInt() >> 1) % 3];
        const P<CPluginItem> b = source.installedTransitions[(expected.nextInt() >> 1) % 3];
        EXPECT_EQ(first->getTransition(), a);
        EXPECT_EQ(second->getTransition(), b);

        second->setManual(true);
        // The second layout finds the right number of transitions and keeps the existing items, so
        // the pointers taken above still refer to items in the row. Only the first takes the given
        // descriptor; the second was marked as set by hand and keeps its draw.
        layoutSlideshowRow(rows.main, source, given, 5, 2);
        EXPECT_EQ(first->getTransition(), given);
        EXPECT_EQ(second->getTransition(), b);
    }
    // An empty catalogue and no random list: the new transition keeps no descriptor.
    {
        LayoutRows rows;
        rows.add({'P', 0, 1});
        rows.add({'P', 1, 2});
        layoutSlideshowRow(rows.main, CSlideshowLayoutSource{}, nullptr, 5, 2);
        auto* created = dynamic_cast<CTrackListBoxVideoTransitionItem*>(rows.main.getItem(1).get());
        ASSERT_NE(created, nullptr);
        EXPECT_FALSE(created->getTransition());
    }
}

TEST(SlideshowAutoLength, FixedItemsAreTakenOutOfTheMusic)
{
    P<CSlideDuration> durations = createSlideDurationOfApp();
    durations->setAutoLengthEnabled(true);
    durations->setMusicLoopCount(1);
    // Asks the duration model directly, so the test compares the numbers handed to it and doesn't
    // depend on how the model divides them.
    const auto split = [&](int pictures, int transitions, double length) {
        double p = 0, t = 0, total = 0;
        durations->computeDurations(pictures, transitions, length, p, t, total);
        return std::make_pair(p, t);
    };

    LayoutRows rows;
    rows.add({'P', 0, 5});
    rows.add({'T', 5, 7});
    rows.add({'p', 7, 17});
    rows.add({'t', 17, 20});
    rows.add({'P', 20, 25});
    rows.add({'T', 25, 27});
    P<CDynamicRowListBoxRowItem> last = rows.add({'P', 27, 32});
    rows.add({'C', 32, 38});
    rows.add({'c', 26, 32});
    rows.add({'S', 40, 42});

    double picture = 0, transition = 0;
    computeAutoLengthDurations(rows.main, *durations, 60, picture, transition);
    // Four pictures, one fixed of 10 s; three transitions, one fixed of 3 s; closing credits of 6 s.
    EXPECT_EQ(std::make_pair(picture, transition), split(3, 2, 41));
    // Guards the check above: if the plain split of everything over 60 s gave the same result, it
    // would prove nothing.
    EXPECT_NE(split(3, 2, 41), split(4, 3, 60));

    removeFromTrackListRow(rows.main, last.get());
    computeAutoLengthDurations(rows.main, *durations, 60, picture, transition);
    // The row still holds two free transitions, but three pictures need only two in total and one
    // of those is the fixed one, which leaves one. The count follows from the pictures and not
    // from the transitions present.
    EXPECT_EQ(std::make_pair(picture, transition), split(2, 1, 41));

    // Fixed items longer than the music: the split ignores them.
    computeAutoLengthDurations(rows.main, *durations, 15, picture, transition);
    // The fixed parts add up to 19 s, more than the 15 s of music. The 3 and 2 are now the total
    // counts, fixed ones included, since the last picture was removed above; they are not the free
    // counts of the first check.
    EXPECT_EQ(std::make_pair(picture, transition), split(3, 2, 15));
}

TEST(SlideshowRows, TrimFitAndContentLength)
{
    {
        LayoutRows rows;
        P<CTrackListBoxSubtitleItem> kept =
            peru::adoptPtr(new CTrackListBoxSubtitleItem(&rows.subtitles, graphics::CGraphicDocument::Create(), 2, 12));
        P<CTrackListBoxSubtitleItem> gone = peru::adoptPtr(
            new CTrackListBoxSubtitleItem(&rows.subtitles, graphics::CGraphicDocument::Create(), 11, 14));
        P<CTrackListBoxSubtitleItem> early =
            peru::adoptPtr(new CTrackListBoxSubtitleItem(&rows.subtitles, graphics::CGraphicDocument::Create(), 0, 3));
        rows.subtitles.addItem(kept.get());
        rows.subtitles.addItem(gone.get());
        rows.subtitles.addItem(early.get());
        // With a limit of 10, the title from 2 to 12 is cut to end at 10, the one starting at 11
        // goes entirely, and the one ending at 3 is untouched. The remaining titles keep their row
        // order, so the one added first is still at index 0.
        trimSubtitleRow(rows.subtitles, 10);
        ASSERT_EQ(rows.subtitles.getItemCount(), 2);
        EXPECT_EQ(rows.subtitles.getItem(0), kept);
        EXPECT_EQ(kept->getStart(), 2);
        EXPECT_EQ(kept->getEnd(), 10);
        EXPECT_EQ(early->getEnd(), 3);
    }
    {
        LayoutRows rows;
        rows.add({'P', 5, 25});
        rows.add({'O', 0, 5});
        rows.add({'C', 25, 30});
        // The picture runs from 5 to 25, which makes 20; the opening credits' 5 s before it don't
        // count.
        EXPECT_EQ(computeContentLength(rows.main), 20) << "the opening credits are no content, closing ones end later";
    }
    {
        LayoutRows rows;
        rows.add({'P', 0, 20});
        P<CDynamicRowListBoxRowItem> opening = rows.add({'o', 0, 30});
        P<CDynamicRowListBoxRowItem> closing = rows.add({'c', 0, 30});
        P<CDynamicRowListBoxRowItem> stamped = rows.add({'s', 0, 30});
        P<CDynamicRowListBoxRowItem> shortOne = rows.add({'o', 0, 8});
        EXPECT_EQ(computeContentLength(rows.main), 20);
        // Overlays longer than the 20 s of content are cut to 20. Opening and time-stamped ones
        // keep their start and end at 20, whereas closing ones keep their end, so 0 to 30 becomes
        // 10 to 30. The 8 s overlay is short enough and stays.
        fitOverlayCreditsInRow(rows.main);
        EXPECT_EQ(std::make_pair(opening->getStart(), opening->getEnd()), std::make_pair(0.0, 20.0));
        EXPECT_EQ(std::make_pair(closing->getStart(), closing->getEnd()), std::make_pair(10.0, 30.0));
        EXPECT_EQ(std::make_pair(stamped->getStart(), stamped->getEnd()), std::make_pair(0.0, 20.0));
        EXPECT_EQ(std::make_pair(shortOne->getStart(), shortOne->getEnd()), std::make_pair(0.0, 8.0));
    }
}

// Turns each writing call into a line of text, so that order and times can be compared in one go.
// What doesn't fit into a line is kept in vectors that grow together in writePicture; index i in
// each of them is the i-th picture written, not the i-th call.
class LayoutRecordingWriter : public peru::CObject, public virtual ITracklistWriter
{
public:
    void writeVideo(const wxFileName& file, const CutList& cuts, double start, double inPoint, double duration, double,
                    bool, const P<IExtraParams>&) override
    {
        // The number of cuts is converted to int because %d in a variable argument list needs one,
        // and size() returns a wider type on many platforms.
        add("video " + file.GetFullName() +
            wxString::Format(" %g %g %g cuts %d", start, inPoint, duration, int(cuts.size())));
    }
    void writePicture(const wxFileName&, double length, double start, double duration, double rotation,
                      const wxColour& background, bool kenBurns, bool, bool autoResizable,
                      const P<IExtraParams>& effect) override
    {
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
        // Reads the name through the descriptor, so it must only be called with one; transitions
        // without a descriptor are expected not to get this far.
        add(wxString::Format("transition %g %g %d ", start, duration, int(index)) + transition->getName());
    }
    // Music and resets are recorded too, although no test expects them. An unexpected call then
    // makes the comparison of the lines fail.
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

// The rows written as the show they make.
void writeLayoutRows(LayoutRows& rows, const CSlideDuration& durations, double transitionDuration,
                     ITracklistWriter& writer)
{
    // The writer works on a show and not on rows, so the rows are copied into one first. Each call
    // makes a new show, and nothing carries over from one test to the next.
    const P<CShow> show = CShow::create(nullptr);
    fillShowFromRows(rows.main, rows.subtitles, *show);
    writeShowItems(show->getItems(ShowTrack::main), show->getItems(ShowTrack::titles), durations, transitionDuration,
                   16.0 / 9.0, writer);
}

TEST(SlideshowWrite, PicturesSpanTheTransitionsBesideThem)
{
    const P<CPluginItem> fade = layoutTestTransition("fade");
    P<CSlideDuration> durations = createSlideDurationOfApp();
    durations->setKenBurnsEffectType(kbetZoomNoBorder);
    LayoutRows rows;
    P<CDynamicRowListBoxRowItem> first = rows.add({'P', 0, 5});
    rows.add({'P', 7, 12});
    P<CDynamicRowListBoxRowItem> fixed = rows.add({'p', 14, 19});
    auto own = CKenBurnsParams::create(kbetCustom);
    layoutCast<CTrackListBoxPictureItem>(fixed)->setKenBurns(own);
    layoutCast<CTrackListBoxPictureItem>(first)->setRotation(1.5);
    // The transitions are added after all the pictures, so the alternating order expected below
    // has to come from the start times.
    for (const LayoutItem spec : {LayoutItem{'T', 5, 7}, LayoutItem{'T', 12, 14}})
        layoutCast<CTrackListBoxVideoTransitionItem>(rows.add(spec))->setTransition(fade);
    P<CTrackListBoxSubtitleItem> later =
        peru::adoptPtr(new CTrackListBoxSubtitleItem(&rows.subtitles, graphics::CGraphicDocument::Create(), 8, 9));
    P<CTrackListBoxSubtitleItem> sooner =
        peru::adoptPtr(new CTrackListBoxSubtitleItem(&rows.subtitles, graphics::CGraphicDocument::Create(), 1, 9));
    rows.subtitles.addItem(later.get());
    rows.subtitles.addItem(sooner.get());

    LayoutRecordingWriter writer;
    writeLayoutRows(rows, *durations, 2, writer);

    // A picture is written over the transitions on both sides: the first from 0 for 5 + 2 = 7 s,
    // the middle one from 5 for 2 + 5 + 2 = 9 s, the last from 12 for 2 + 5 = 7 s. Subtitles are
    // written by start time, but their order number is their place in the row, so the one at 1
    // carries order 1.
    const std::vector<std::string> expected = {"picture 0 7", "subtitle 1 order 1", "transition 5 2 0 fade",
                                               "picture 5 9", "subtitle 8 order 0", "transition 12 2 0 fade",
                                               "picture 12 7"};
    EXPECT_EQ(writer.calls, expected);
    // The picture's own length is handed over separately and stays at 5, without the transitions.
    EXPECT_EQ(writer.lengths, (std::vector<double>{5, 5, 5}));
    EXPECT_EQ(writer.rotations[0], 1.5);
    EXPECT_EQ(writer.kenBurnsFlags, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(writer.autoresizable, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(writer.backgrounds[0], *wxBLACK);

    // A picture without a motion of its own is written with the show's default, which it does not keep.
    auto* made = dynamic_cast<CKenBurnsParams*>(writer.effects[0].get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getType(), kbetZoomNoBorder);
    EXPECT_NE(made->getStartZ(), 0);
    EXPECT_FALSE(layoutCast<CTrackListBoxPictureItem>(first)->getKenBurns());
    // Compares addresses: a picture with its own motion has to pass on that very object, not a
    // copy and not the show's default. The cast brings both sides to the same base type.
    EXPECT_EQ(writer.effects[2].get(), static_cast<IExtraParams*>(own.get()));
}

TEST(SlideshowWrite, ClipsCreditsAndBareTransitionsInTheirPlace)
{
    P<CSlideDuration> durations = createSlideDurationOfApp();
    durations->setBackgroundEnabled(true);
    // With the automatic colour switched off, the fixed colour set next has to reach the writer.
    durations->setBackgroundAutomaticColor(false);
    durations->setBackgroundColor(wxColour(10, 20, 30));
    LayoutRows rows;
    rows.add({'O', 0, 4});
    rows.add({'P', 4, 9});
    rows.add({'T', 9, 10});
    P<CTrackListBoxVideoClipItem> clip =
        peru::adoptPtr(new CTrackListBoxVideoClipItem(nullptr, &rows.main, wxFileName("/movies/holiday.mp4"), 10, 16));
    clip->setFileOffset(2.5);
    clip->setCuts({{3, 4}});
    rows.main.addItem(clip.get());

    LayoutRecordingWriter writer;
    writeLayoutRows(rows, *durations, 3, writer);
    // The transition has no descriptor: nothing is written for it, but its length still extends the picture.
    const std::vector<std::string> expected = {"credits 0 4", "picture 4 6", "video holiday.mp4 10 2.5 6 cuts 1"};
    EXPECT_EQ(writer.calls, expected);
    EXPECT_EQ(writer.backgrounds[0], wxColour(10, 20, 30));
}

} // namespace
