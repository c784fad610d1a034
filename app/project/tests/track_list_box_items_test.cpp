/*
 * Exercises track list items through their public calls: the flags they start with, which of
 * several overlapping items a click finds, how credits and their partner stay in step, and what a
 * paste carries over. Small helpers build the items against a row that the test declares first;
 * only the hit test also adds them to that row, because the other checks don't depend on
 * membership. The last two tests turn to the time ruler: how the scale decides tick and label, how
 * the row behaves without items, and how seconds become text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_timeline_row.h"
#include "app/project/tracklist/tracklist_box_copy_paste.h"
#include "framework/core/error/error.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"

using namespace med;
using peru::P;

namespace {

// Any background value other than bt_singlecolor ends up transparent, so the argument works as a
// switch between the two kinds the tests need and is not passed on as it stands.
P<CCreditsWizardResult> makeCredits(std::int32_t background, std::int32_t position)
{
    P<CCreditsWizardResult> credits = CCreditsWizardResult::create();
    if (background == CCreditsWizardResult::bt_singlecolor)
        credits->setBackgroundColour(*wxRED);
    else
        credits->setBackgroundTransparent();
    credits->setPosition(position);
    return credits;
}

// A credits item and its partner, linked as the track list links them.
struct CreditsPair
{
    // The partner has to exist first because the credits item takes it in its constructor, while
    // the link back can only be set in the body, once both exist. Leaving out that second step
    // would give a partner that doesn't know its credits, and the tests that move the partner
    // would fail.
    CreditsPair(double start, double end)
        : partner(peru::adoptPtr(new CTrackListBoxSubtitleCreditsItem(&creditsRow, start, end))),
          credits(peru::adoptPtr(new CTrackListBoxCreditsItem(
              nullptr, &mainRow, partner,
              makeCredits(CCreditsWizardResult::bt_transparent, CCreditsWizardResult::cp_begin), start, end)))
    {
        partner->setCreditsItem(credits.get());
    }
    // Members are initialised in the order they are declared here, whatever the initialiser list
    // says. The rows come first since both items take their addresses, and partner comes before
    // credits since credits is built from it; swapping the last two would hand over an
    // unconstructed handle.
    CDynamicRowListBoxRowImpl mainRow;
    CDynamicRowListBoxRowImpl creditsRow;
    P<CTrackListBoxSubtitleCreditsItem> partner;
    P<CTrackListBoxCreditsItem> credits;
};

P<CTrackListBoxPictureItem> makePicture(IDynamicRowListBoxRow* row, double start, double end,
                                        const wxString& path = "/pictures/beach.jpg")
{
    return peru::adoptPtr(new CTrackListBoxPictureItem(nullptr, row, wxFileName(path), start, end));
}

P<CTrackListBoxVideoTransitionItem> makeTransition(IDynamicRowListBoxRow* row, double start, double end)
{
    return peru::adoptPtr(new CTrackListBoxVideoTransitionItem(row, start, end));
}

} // namespace

TEST(TrackListItems, EachKindSetsItsFlags)
{
    CDynamicRowListBoxRowImpl row;
    struct Case
    {
        // Shown through SCOPED_TRACE, so a failing expectation in the loop names the kind of item
        // and not just the shared source line.
        const char* kind;
        P<CTrackListBoxCommonItem> item;
        int priority;
        bool resizable;
        bool movable;
        int edges;
        bool autoresizable;
    };
    const P<CTrackListBoxSubtitleCreditsItem> partner =
        peru::adoptPtr(new CTrackListBoxSubtitleCreditsItem(&row, 0, 5));
    // Credits are the one kind whose flags depend on their contents: transparent ones at the start
    // can be neither resized nor moved, coloured ones at a time stamp can be both. Both sit at
    // -100, below transitions at -10 and the other kinds at 0. The partner can be resized but not
    // moved.
    const Case cases[] = {
        {"picture", makePicture(&row, 0, 5), 0, true, true, 2, true},
        {"clip", peru::adoptPtr(new CTrackListBoxVideoClipItem(nullptr, &row, wxFileName("/v/a.mp4"), 0, 5)), 0, true,
         true, 3, true},
        {"transition", makeTransition(&row, 0, 5), -10, true, false, 2, true},
        {"transparent credits at the start",
         peru::adoptPtr(new CTrackListBoxCreditsItem(
             nullptr, &row, partner, makeCredits(CCreditsWizardResult::bt_transparent, CCreditsWizardResult::cp_begin),
             0, 5)),
         -100, false, false, 2, false},
        {"coloured credits at a time stamp",
         peru::adoptPtr(new CTrackListBoxCreditsItem(
             nullptr, &row, partner,
             makeCredits(CCreditsWizardResult::bt_singlecolor, CCreditsWizardResult::cp_timestamp), 0, 5)),
         -100, true, true, 2, false},
        {"subtitle-credits", partner, 0, true, false, 2, false},
        {"subtitle", peru::adoptPtr(new CTrackListBoxSubtitleItem(&row, nullptr, 0, 5)), 0, true, true, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.item->getLayer(), c.priority);
        EXPECT_EQ(c.item->isResizable(), c.resizable);
        EXPECT_EQ(c.item->isMovable(), c.movable);
        EXPECT_EQ(c.item->getResizableEdges(), c.edges);
        EXPECT_EQ(c.item->getAutoresizable(), c.autoresizable);
        EXPECT_TRUE(c.item->isHitTestable());
        EXPECT_TRUE(c.item->isVisible());
    }
}

TEST(TrackListItems, PicturesStartLabelledWithTheirNameAndDefaults)
{
    CDynamicRowListBoxRowImpl row;
    const P<CTrackListBoxPictureItem> picture = makePicture(&row, 2, 7, "/pictures/holiday.2019.jpg");
    // Only the last extension is cut off: "holiday.2019.jpg" becomes "holiday.2019", so a dot
    // inside the name survives.
    EXPECT_EQ(picture->getLabel(), "holiday.2019");
    // No thumbnail has been set at this point, so size, colour and date are the values a picture
    // starts with. The aspect must already be above zero here.
    EXPECT_EQ(picture->getImageSize(), wxSize(512, 512));
    EXPECT_EQ(picture->getAverageColour(), *wxBLACK);
    EXPECT_FALSE(picture->getDate().IsValid());
    EXPECT_TRUE(picture->isThumbnailWanted());
    EXPECT_FALSE(picture->isUnreadable());
    EXPECT_GT(picture->getDisplayAspect(), 0);
}

TEST(TrackListItems, HitOrderFollowsPriorityThenRowOrder)
{
    CDynamicRowListBoxRowImpl row;
    CDynamicRowListBoxPaintContext context;
    // At 10 px per second the items from 0 to 20 s cover 0 to 200 px, so the probe at x = 50 falls
    // at 5 s, inside all of them. Which one is returned is then purely a matter of layer and row
    // order.
    context.transform = graphics::CMatrix::Scale(10, 1);
    context.visibleStart = 0;
    context.visibleEnd = 1000;
    const P<CTrackListBoxSubtitleCreditsItem> partner =
        peru::adoptPtr(new CTrackListBoxSubtitleCreditsItem(&row, 0, 20));
    const P<CTrackListBoxCreditsItem> credits = peru::adoptPtr(new CTrackListBoxCreditsItem(
        nullptr, &row, partner, makeCredits(CCreditsWizardResult::bt_transparent, CCreditsWizardResult::cp_begin), 0,
        20));
    row.addItem(credits.get());
    const P<CTrackListBoxVideoTransitionItem> transition = makeTransition(&row, 0, 20);
    row.addItem(transition.get());
    int offsetX = 0, offsetY = 0, index = -1;
    // Transition and credits overlap completely; the transition wins with layer -10 against -100.
    EXPECT_EQ(row.hitTest(context, 50, 25, offsetX, offsetY, index).get(), transition.get());

    const P<CTrackListBoxPictureItem> first = makePicture(&row, 0, 20);
    const P<CTrackListBoxPictureItem> second = makePicture(&row, 0, 20);
    row.addItem(first.get());
    EXPECT_EQ(row.hitTest(context, 50, 25, offsetX, offsetY, index).get(), first.get());
    row.addItem(second.get());
    // Both pictures have layer 0, so the tie goes to the one added later. The index that comes
    // back is its place in the row: credits 0, transition 1, first picture 2, second picture 3.
    EXPECT_EQ(row.hitTest(context, 50, 25, offsetX, offsetY, index).get(), second.get());
    EXPECT_EQ(index, 3);
}

TEST(TrackListItems, CreditsPairsMoveTogetherAndKeepTheDuration)
{
    using Move = std::function<void(CreditsPair&)>;
    struct Case
    {
        const char* what;
        Move move;
        double start;
        double end;
    };
    // A fresh pair from 4 to 10 is used for each move, so the untouched edge keeps its value:
    // setting the end to 14 gives 4 to 14, setting the start to 2 gives 2 to 10.
    const Case cases[] = {
        {"end of the credits", [](CreditsPair& p) { p.credits->setEndTime(14); }, 4, 14},
        {"start of the credits", [](CreditsPair& p) { p.credits->setStartTime(2); }, 2, 10},
        {"end of the partner", [](CreditsPair& p) { p.partner->setEndTime(16); }, 4, 16},
        {"start of the partner", [](CreditsPair& p) { p.partner->setStartTime(1); }, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreditsPair pair(4, 10);
        c.move(pair);
        EXPECT_DOUBLE_EQ(pair.credits->getStart(), c.start);
        EXPECT_DOUBLE_EQ(pair.credits->getEnd(), c.end);
        EXPECT_DOUBLE_EQ(pair.partner->getStart(), c.start);
        EXPECT_DOUBLE_EQ(pair.partner->getEnd(), c.end);
        // The credits result carries a duration of its own, which has to follow the edges. Moving
        // the partner's end to 16 must therefore leave 16 - 4 = 12 s in it, although the call was
        // made on the other item.
        EXPECT_DOUBLE_EQ(pair.credits->getCredits()->getDuration(), c.end - c.start);
    }
}

TEST(TrackListItems, RemovingTheCreditsUnlinksThePartnerUnlessThePartnerWentFirst)
{
    CreditsPair pair(0, 10);
    // With this flag set, the removal leaves the link alone. Calling onRemovedFromRow directly
    // runs the handler without either item being in a row.
    pair.credits->setRemovingPartner(true);
    pair.credits->onRemovedFromRow();
    EXPECT_EQ(pair.partner->getCreditsItem(), pair.credits.get());

    pair.credits->setRemovingPartner(false);
    pair.credits->onRemovedFromRow();
    EXPECT_EQ(pair.partner->getCreditsItem(), nullptr);
    // Unlinked, the partner's moves no longer reach the credits.
    pair.partner->setEndTime(20);
    EXPECT_DOUBLE_EQ(pair.credits->getEnd(), 10);
}

TEST(TrackListItems, PasteFollowsTheKindsOfSourceAndTarget)
{
    CDynamicRowListBoxRowImpl row;
    const P<CKenBurnsParams> kenBurns = CKenBurnsParams::create();

    // Picture onto picture: the duration and the flag travel, the rest of the target stays.
    {
        // The source lasts 7.5 s, so the target keeps its start at 4 and ends at 4 + 7.5 = 11.5.
        // The rotation is set on the source just so that the 0 expected on the target shows it was
        // not carried over.
        const P<CTrackListBoxPictureItem> source = makePicture(&row, 30, 37.5, "/p/source.jpg");
        source->setAutoresizable(false);
        source->setRotation(3.14159 / 2);
        const P<CTrackListBoxPictureItem> target = makePicture(&row, 4, 9, "/p/target.jpg");
        target->setKenBurns(kenBurns);
        target->setThumbnail(nullptr);
        CTracklistBoxCopyPaste buffer;
        buffer.copy(source.get());
        ASSERT_TRUE(buffer.canPasteOnto(target.get()));
        buffer.pasteOnto(target.get());
        EXPECT_DOUBLE_EQ(target->getStart(), 4);
        EXPECT_DOUBLE_EQ(target->getEnd(), 11.5);
        EXPECT_FALSE(target->getAutoresizable());
        EXPECT_EQ(target->getFile().GetFullPath(), "/p/target.jpg");
        EXPECT_DOUBLE_EQ(target->getRotation(), 0);
        EXPECT_EQ(target->getKenBurns().get(), kenBurns.get());
    }
    // The buffer holds the live item: a later change is what gets pasted.
    {
        const P<CTrackListBoxPictureItem> source = makePicture(&row, 0, 5);
        const P<CTrackListBoxPictureItem> target = makePicture(&row, 10, 12);
        CTracklistBoxCopyPaste buffer;
        buffer.copy(source.get());
        // The change comes after copy. A buffer that had noted the length at copy time would paste
        // 5 s and end at 15; reading the item at paste time gives 10 + 8 = 18.
        source->setEndTime(8);
        buffer.pasteOnto(target.get());
        EXPECT_DOUBLE_EQ(target->getEnd(), 18);
    }
    // Transition onto transition takes the descriptor's flags and the duration.
    {
        const P<CTrackListBoxVideoTransitionItem> source = makeTransition(&row, 0, 3);
        source->setManual(true);
        source->setAutoresizable(false);
        const P<CTrackListBoxVideoTransitionItem> target = makeTransition(&row, 10, 11);
        CTracklistBoxCopyPaste buffer;
        buffer.copy(source.get());
        buffer.pasteOnto(target.get());
        EXPECT_TRUE(target->isManual());
        EXPECT_FALSE(target->getAutoresizable());
        // The source lasts 3 s and the target starts at 10, so it ends at 13 and not at its former
        // 11.
        EXPECT_DOUBLE_EQ(target->getEnd(), 13);
    }
    // Pastes that do nothing.
    struct Refusal
    {
        const char* what;
        P<CDynamicRowListBoxRowItem> source;
        P<CDynamicRowListBoxRowItem> target;
    };
    // Each target spans 10 to 15 and each source has another length or is null, so a paste that
    // slipped through would show up as a changed end.
    const Refusal refusals[] = {
        {"transition onto picture", makeTransition(&row, 0, 3), makePicture(&row, 10, 15)},
        {"picture onto transition", makePicture(&row, 0, 3), makeTransition(&row, 10, 15)},
        {"empty buffer", nullptr, makePicture(&row, 10, 15)},
        {"onto a subtitle", makePicture(&row, 0, 3),
         peru::adoptPtr(new CTrackListBoxSubtitleItem(&row, nullptr, 10, 15))},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        CTracklistBoxCopyPaste buffer;
        buffer.copy(r.source.get());
        EXPECT_FALSE(buffer.canPasteOnto(r.target.get()));
        // pasteOnto is called even though canPasteOnto has just said no: it has to refuse by
        // itself and leave the target as it was, without relying on the caller to ask first.
        buffer.pasteOnto(r.target.get());
        EXPECT_DOUBLE_EQ(r.target->getStart(), 10);
        EXPECT_DOUBLE_EQ(r.target->getEnd(), 15);
    }
}

TEST(TrackListItems, KindsWithoutAssignmentRaise)
{
    CDynamicRowListBoxRowImpl row;
    const P<CTrackListBoxSubtitleItem> subtitle = peru::adoptPtr(new CTrackListBoxSubtitleItem(&row, nullptr, 0, 5));
    const P<CTrackListBoxSubtitleItem> other = peru::adoptPtr(new CTrackListBoxSubtitleItem(&row, nullptr, 0, 5));
    // Both items are of the same kind, so the exception is not about mismatched types: subtitles
    // don't support assignment at all.
    EXPECT_THROW(subtitle->assignFrom(other.get()), peru::CError);
    EXPECT_EQ(subtitle->getLabel(), "");
}

TEST(TimelineRow, TicksAndLabelsFollowTheScale)
{
    struct Case
    {
        // Signed, because the rule has to hold for times before zero too; -600 is expected to give
        // the same mark as 600.
        std::int64_t second;
        double scale;
        int tick;
        bool label;
    };
    // Tick and label are decided separately. Second 10 has tick 3 at both 9.9 and 10 px/s, but
    // gets its label only at 10; second 300 keeps tick 8 between 0.25 and 0.3 while the label
    // appears. A tick of 0 means that nothing is drawn for that second.
    const Case cases[] = {
        // 0.25 px/s: only multiples of 600 s are labelled; minutes get short ticks, the rest nothing.
        {0, 0.25, 10, true},
        {600, 0.25, 10, true},
        {1200, 0.25, 10, true},
        {300, 0.25, 8, false},
        {60, 0.25, 6, false},
        {120, 0.25, 6, false},
        {30, 0.25, 0, false},
        {10, 0.25, 0, false},
        {5, 0.25, 0, false},
        {7, 0.25, 0, false},
        // 25 px/s: every fifth second is labelled, every second has a tick.
        {5, 25, 3, true},
        {10, 25, 3, true},
        {15, 25, 3, true},
        {30, 25, 4, true},
        {60, 25, 6, true},
        {1, 25, 2, false},
        {7, 25, 2, false},
        {61, 25, 2, false},
        // Thresholds in between.
        {300, 0.3, 8, true},
        {60, 0.19, 0, false},
        {60, 1, 6, true},
        {30, 5, 4, true},
        {10, 9.9, 3, false},
        {10, 10, 3, true},
        {5, 19.9, 3, false},
        {3, 9.9, 0, false},
        {-600, 0.25, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.second) + " s at " + std::to_string(c.scale) + " px/s");
        const CTimelineRowMark mark = timelineRowMark(c.second, c.scale);
        EXPECT_EQ(mark.tick, c.tick);
        EXPECT_EQ(mark.label, c.label);
    }
}

TEST(TimelineRow, IsAnEmptyRowOfItsLength)
{
    CTrackListBoxTimelineRow row(nullptr);
    row.setLength(42.5);
    EXPECT_EQ(row.getItemCount(), 0);
    // Asking for an item that isn't there gives null and doesn't raise.
    EXPECT_EQ(row.getItem(0), nullptr);
    // The length is the value that was set, since there are no items it could be worked out from.
    EXPECT_DOUBLE_EQ(row.getLength(), 42.5);
    EXPECT_EQ(row.getHeight(), 24);
    double from = 0, to = 0;
    row.computeLine(3, 9, from, to);
    EXPECT_DOUBLE_EQ(from, 3);
    EXPECT_DOUBLE_EQ(to, 9);
    EXPECT_EQ(formatTimeLabel(0), "00:00");
    // Fractions are cut off, not rounded: 65.9999 counts as 65 s and reads "01:05". Minutes don't
    // roll over into hours either, which is why 3600 s read "60:00".
    EXPECT_EQ(formatTimeLabel(65.9999), "01:05");
    EXPECT_EQ(formatTimeLabel(3600), "60:00");
}
