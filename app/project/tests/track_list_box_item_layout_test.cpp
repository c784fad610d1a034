/*
 * Checks the geometry of the track list's items: the lanes that keep overlapping subtitles apart,
 * the grips at their ends, how subtitles follow the pictures they are anchored to, and the cells,
 * cut marks and picture boxes drawn inside items. The lane tests add items to a real row and read
 * back the order it gave each one, comparing it with fixed tables or with a plain restatement of
 * the rule. The strip and picture tests call free functions with pixel sizes and times. Rows and
 * items are built without a window, and a paint context supplies the scale from seconds to pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "app/project/tracklist/track_list_box_item_geometry.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"

using namespace med;
using peru::P;

namespace {

// A subtitle's place in seconds. The tests also fill it with ends before starts, infinities and
// values that are no numbers.
struct LayoutSpan
{
    double start;
    double end;
};

// The lanes the row gives subtitles added in the given order.
std::vector<int> layoutLanesOf(const std::vector<LayoutSpan>& spans)
{
    P<CTrackListBoxSubtitleRow> row = peru::adoptPtr(new CTrackListBoxSubtitleRow);
    for (const LayoutSpan& span : spans)
        row->addItem(new CTrackListBoxSubtitleItem(row.get(), nullptr, span.start, span.end));
    std::vector<int> lanes;
    for (int i = 0; i < row->getItemCount(); ++i)
        lanes.push_back(row->getSubtitle(i)->getOrder());
    return lanes;
}

// The lanes by the rule as it stands, one subtitle after another against all the others: what the row must give.
std::vector<int> layoutLanesByTheRule(const std::vector<LayoutSpan>& spans, const std::vector<std::size_t>& turns)
{
    // 4 marks a subtitle not yet placed. Placed ones hold 0 to 3, so an unplaced one blocks
    // nothing until the search has passed all four real lanes.
    std::vector<int> lanes(spans.size(), 4);
    // An index may come up twice in the turns; its subtitle is then placed again, and its former
    // lane does not count against it.
    for (const std::size_t b : turns) {
        int lane = 0;
        const auto taken = [&](int s) {
            for (std::size_t i = 0; i < spans.size(); ++i)
                if (i != b && lanes[i] == s &&
                    trackListSpansOverlap(spans[b].start, spans[b].end, spans[i].start, spans[i].end))
                    return true;
            return false;
        };
        // No entry is above 4, so the search ends at 5 at the latest. With lanes 0 to 3 taken, a
        // free 4 wraps to lane 0; if an overlapping subtitle is still unplaced, 4 is taken as well
        // and 5 wraps to lane 1.
        while (taken(lane))
            ++lane;
        lanes[b] = lane % 4;
    }
    return lanes;
}

// Scales x only, from seconds to pixels, and leaves y alone: at 50 pixels per second a subtitle of
// 2 s is 100 pixels wide.
CDynamicRowListBoxPaintContext layoutContext(double pixelsPerSecond)
{
    CDynamicRowListBoxPaintContext context;
    context.transform = graphics::CMatrix::Scale(pixelsPerSecond, 1);
    context.clipRect = wxRect(0, 0, 1000, 200);
    context.visibleStart = 0;
    context.visibleEnd = 100;
    return context;
}

} // namespace

TEST(SubtitleLanes, OverlappingSubtitlesStackAndTheFifthWrapsToTheTop)
{
    // Spans overlap as soon as an end of one lies in the other, the borders included: {0, 2} and
    // {2, 4} share the 2 and need two lanes. For the same reason {no number, 2} still meets {0, 4}
    // through its 2.
    const struct
    {
        const char* what;
        std::vector<LayoutSpan> spans;
        // The expected lanes, in the order in which the spans are added.
        std::vector<int> lanes;
    } cases[] = {
        {"four over one span", {{0, 4}, {0, 4}, {0, 4}, {0, 4}}, {0, 1, 2, 3}},
        {"a fifth over the same span", {{0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}}, {0, 1, 2, 3, 0}},
        {"spans that only touch", {{0, 2}, {2, 4}}, {0, 1}},
        {"spans apart", {{0, 2}, {2.5, 4}, {5, 6}}, {0, 0, 0}},
        {"a lane freed further on is taken again", {{0, 10}, {1, 2}, {3, 4}}, {0, 1, 1}},
        // Past four placed ones the lane of the unplaced ones counts too: one still to come over the fifth puts it
        // in lane 1.
        {"a fifth with one still to come over it",
         {{0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {3, 5}},
         {0, 1, 2, 3, 1, 0}},
        {"a span ending before it starts overlaps where an end lies in the other", {{0, 3}, {5, 1}}, {0, 1}},
        {"two such spans never overlap", {{5, 1}, {4, 2}, {6, 0}}, {0, 0, 0}},
        {"an end that is no number lies nowhere", {{std::nan(""), 2}, {0, 4}, {std::nan(""), std::nan("")}}, {0, 1, 0}},
        {"endless spans", {{0, std::numeric_limits<double>::infinity()}, {1e300, 1e301}}, {0, 1}},
        {"spans from minus infinity",
         {{-std::numeric_limits<double>::infinity(), 5}, {-std::numeric_limits<double>::infinity(), 0}, {6, 7}},
         {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layoutLanesOf(c.spans), c.lanes);
    }
}

TEST(SubtitleLanes, ManyRowsGetTheLanesOfTheRuleOneAfterAnother)
{
    // Spans on a coarse grid touch and coincide often; some end before they start, a few are no numbers or endless.
    std::mt19937 random(7);
    // The generator has a fixed seed, so a failing round comes back with the same spans. Forty
    // rounds of up to 40 subtitles cover the small cases, twenty of 200 to 499 the crowded ones.
    for (int round = 0; round < 60; ++round) {
        const std::size_t count = round < 40 ? 1 + random() % 40 : 200 + random() % 300;
        std::vector<LayoutSpan> spans;
        for (std::size_t k = 0; k < count; ++k) {
            const double start = static_cast<double>(random() % 30);
            double end = start + static_cast<double>(random() % 8);
            // About one span in ten ends 1 to 4 s before it starts.
            if (random() % 10 == 0)
                end = start - 1 - static_cast<double>(random() % 4);
            const double endless = std::numeric_limits<double>::infinity();
            // Three values in sixty replace an end with no number or an infinity, rare enough that
            // ordinary overlaps still decide most lanes.
            switch (random() % 60) {
            case 0:
                spans.push_back({std::nan(""), end});
                break;
            case 1:
                spans.push_back({-endless, end});
                break;
            case 2:
                spans.push_back({start, endless});
                break;
            default:
                spans.push_back({start, end});
                break;
            }
        }
        // The turns are the order of adding: 0, 1, 2 and so on.
        std::vector<std::size_t> turns;
        for (std::size_t k = 0; k < count; ++k)
            turns.push_back(k);
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << count << " subtitles");
        const std::vector<int> expected = layoutLanesByTheRule(spans, turns);
        ASSERT_EQ(layoutLanesOf(spans), expected);

        // Taken out one by one (every third), the others are placed again each time.
        P<CTrackListBoxSubtitleRow> row = peru::adoptPtr(new CTrackListBoxSubtitleRow);
        // The test keeps its own references, so the items can still be asked for their order after
        // the row has changed.
        std::vector<P<CTrackListBoxSubtitleItem>> items;
        for (const LayoutSpan& span : spans) {
            items.push_back(peru::adoptPtr(new CTrackListBoxSubtitleItem(row.get(), nullptr, span.start, span.end)));
            row->addItem(items.back().get());
        }
        std::vector<LayoutSpan> left;
        std::vector<P<CTrackListBoxSubtitleItem>> kept;
        // Takes out the subtitles 1, 4, 7 and so on. Those that stay go into both lists together,
        // so the same index means the same subtitle in each.
        for (std::size_t k = 0; k < count; ++k)
            if (k % 3 == 1)
                row->removeItem(items[k].get());
            else {
                left.push_back(spans[k]);
                kept.push_back(items[k]);
            }
        // Shrinking leaves 0 up to the number left less one, which is again the order of adding.
        turns.resize(left.size());
        const std::vector<int> expectedLeft = layoutLanesByTheRule(left, turns);
        // Removed subtitles must leave no trace: the lanes equal those of a row that only ever
        // held the ones left.
        for (std::size_t k = 0; k < kept.size(); ++k)
            ASSERT_EQ(kept[k]->getOrder(), expectedLeft[k]) << "subtitle " << k << " of those left";
    }
}

TEST(SubtitleLanes, ASubtitleHeldTwiceTakesItsLaneAtEachPlace)
{
    const std::vector<LayoutSpan> spans = {{0, 4}, {1, 3}, {2, 5}};
    P<CTrackListBoxSubtitleRow> row = peru::adoptPtr(new CTrackListBoxSubtitleRow);
    std::vector<P<CTrackListBoxSubtitleItem>> items;
    for (const LayoutSpan& span : spans)
        items.push_back(peru::adoptPtr(new CTrackListBoxSubtitleItem(row.get(), nullptr, span.start, span.end)));
    // The first subtitle goes in again at the end, so the row holds four entries for three items.
    for (const std::size_t k : {0, 1, 2, 0})
        row->addItem(items[k].get());
    // The first three get lanes 0, 1 and 2. On its second turn the first one finds 0 free, as only
    // the others count, and keeps it; counting itself would push it to 3.
    const std::vector<int> expected = layoutLanesByTheRule(spans, {0, 1, 2, 0});
    for (std::size_t k = 0; k < items.size(); ++k)
        EXPECT_EQ(items[k]->getOrder(), expected[k]) << k;
}

TEST(SubtitleLanes, ABatchAssignsTheLanesOnceAtItsEnd)
{
    P<CTrackListBoxSubtitleRow> row = peru::adoptPtr(new CTrackListBoxSubtitleRow);
    P<CTrackListBoxSubtitleItem> first = peru::adoptPtr(new CTrackListBoxSubtitleItem(row.get(), nullptr, 0, 4));
    P<CTrackListBoxSubtitleItem> second = peru::adoptPtr(new CTrackListBoxSubtitleItem(row.get(), nullptr, 1, 3));
    {
        // Batches nest, and the lanes are given when the outermost one is destroyed. The blocks
        // here set when that happens.
        const CSubtitleLaneBatch outer(*row);
        {
            const CSubtitleLaneBatch inner(*row);
            row->addItem(first.get());
            row->addItem(second.get());
        }
        // Once placed, the second would be in lane 1, because 1 to 3 lies within 0 to 4; the 0 is
        // the order it was created with.
        EXPECT_EQ(second->getOrder(), 0) << "not yet placed: the outer batch still lasts";
    }
    EXPECT_EQ(first->getOrder(), 0);
    EXPECT_EQ(second->getOrder(), 1);
}

TEST(SubtitleLanes, RemovingASubtitleReassignsTheOthers)
{
    P<CTrackListBoxSubtitleRow> row = peru::adoptPtr(new CTrackListBoxSubtitleRow);
    P<CTrackListBoxSubtitleItem> first = peru::adoptPtr(new CTrackListBoxSubtitleItem(row.get(), nullptr, 0, 4));
    P<CTrackListBoxSubtitleItem> second = peru::adoptPtr(new CTrackListBoxSubtitleItem(row.get(), nullptr, 1, 3));
    row->addItem(first.get());
    row->addItem(second.get());
    EXPECT_EQ(second->getOrder(), 1);
    // The test still holds the first subtitle, but it no longer takes up a lane once it is out of
    // the row.
    row->removeItem(first.get());
    EXPECT_EQ(second->getOrder(), 0);
}

TEST(SubtitleLanes, AThirtySixPixelRowHasNinePixelLanes)
{
    P<CTrackListBoxSubtitleRow> row = peru::adoptPtr(new CTrackListBoxSubtitleRow);
    EXPECT_EQ(row->getHeight(), 36);
    P<CTrackListBoxSubtitleItem> subtitle = peru::adoptPtr(new CTrackListBoxSubtitleItem(row.get(), nullptr, 0, 2));
    CDynamicRowListBoxPaintContext context = layoutContext(50);
    // Moves the row 100 pixels down. The shift is in y only and the scale in x only, so neither
    // disturbs the other.
    context.transform = graphics::CMatrix::Multiply(graphics::CMatrix::Translate(0, 100), context.transform);
    // Four lanes of 36 / 4 = 9 pixels: order 3 starts at 100 + 27 = 127. Orders from 4 up share
    // the place just below the row, at 136.
    const struct
    {
        int order;
        int y;
    } cases[] = {{0, 100}, {1, 109}, {2, 118}, {3, 127}, {4, 136}, {7, 136}};
    for (const auto& c : cases) {
        // Sets the order by hand; the subtitle was never added to the row, so no placing
        // overwrites it.
        subtitle->setOrder(c.order);
        EXPECT_EQ(subtitle->getLaneRect(context), wxRect(0, c.y, 100, 9)) << "order " << c.order;
    }
    // Narrow and flat rows still give a grip of 3 pixels.
    EXPECT_EQ(trackListSubtitleLaneRect(graphics::CDoubleRect(5, 0, 1, 8), 1), wxRect(5, 2, 3, 3));
}

TEST(SubtitleLanes, EdgeGripsAreEightPixelsAtEitherEnd)
{
    P<CTrackListBoxSubtitleRow> row = peru::adoptPtr(new CTrackListBoxSubtitleRow);
    P<CTrackListBoxSubtitleItem> subtitle = peru::adoptPtr(new CTrackListBoxSubtitleItem(row.get(), nullptr, 0, 2));
    const CDynamicRowListBoxPaintContext context = layoutContext(50);
    // The lane is (0, 0, 100, 9).
    const struct
    {
        // The edge is -1 at the start, 1 at the end and 0 for neither. A point exactly 8 pixels
        // from an end still grips: 92 does, 91 does not. At y = 10 the point is below the lane.
        int x, y, edge;
    } cases[] = {{100, 4, 1}, {92, 4, 1}, {91, 4, 0}, {8, 4, -1}, {0, 4, -1}, {50, 4, 0}, {100, 10, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(subtitle->hitTestEdge(c.x, c.y, 10, context), c.edge) << c.x << ", " << c.y;
    EXPECT_TRUE(subtitle->hitTest(50, 4, context));
    EXPECT_FALSE(subtitle->hitTest(50, 12, context)) << "below the lane";
}

TEST(SubtitlePositions, FollowTheAnchorsOrKeepTheirLength)
{
    // The rows are declared ahead of the items that hold their addresses, so they are destroyed
    // after them.
    CDynamicRowListBoxRowImpl mainRow;
    CDynamicRowListBoxRowImpl subtitleRow;
    P<CTrackListBoxCommonItem> picture = peru::adoptPtr(new CTrackListBoxCommonItem(&mainRow, 0, 10));
    P<CTrackListBoxCommonItem> next = peru::adoptPtr(new CTrackListBoxCommonItem(&mainRow, 10, 20));
    const struct
    {
        const char* what;
        bool keepDuration;
        // The latest end a kept length may reach: 5 + 4 = 9 is cut to 7 when the limit is 7.
        double limit;
        double start, end;
    } cases[] = {
        {"ends follow their anchor", false, 100, 5, 22.5},
        {"the length is kept", true, 100, 5, 9},
        {"the kept length stops at the limit", true, 7, 5, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the two anchors and each one moves them, so they go back to their first
        // places here.
        picture->setEndTime(10);
        next->setStartTime(10);
        next->setEndTime(20);
        // A quarter into the picture to a quarter into the next one; 4 s long when its length is kept.
        P<CTrackListBoxSubtitleItem> subtitle =
            peru::adoptPtr(new CTrackListBoxSubtitleItem(&subtitleRow, nullptr, 2.5, c.keepDuration ? 6.5 : 12.5));
        // Has to run before the anchors move, since it records where the subtitle lies within
        // them: the start in the first, the end in the second.
        P<CSubtitlePosition> position = CSubtitlePosition::capture(c.limit, subtitle.get(), picture.get(), next.get());
        ASSERT_TRUE(position);
        // The picture grows from 10 to 20 s and pushes the next one along.
        picture->setEndTime(20);
        next->setStartTime(20);
        next->setEndTime(30);
        // The start lands a quarter into 0 to 20, at 5. The end lands a quarter into 20 to 30, at
        // 22.5, or the old 4 s after the start when the length is kept.
        position->apply(c.keepDuration);
        EXPECT_DOUBLE_EQ(subtitle->getStart(), c.start);
        EXPECT_DOUBLE_EQ(subtitle->getEnd(), c.end);
    }
}

TEST(SubtitlePositions, AnAnchorWithoutLengthLeavesTheSubtitleAlone)
{
    CDynamicRowListBoxRowImpl row;
    P<CTrackListBoxCommonItem> empty = peru::adoptPtr(new CTrackListBoxCommonItem(&row, 4, 4));
    P<CTrackListBoxCommonItem> picture = peru::adoptPtr(new CTrackListBoxCommonItem(&row, 0, 10));
    P<CTrackListBoxSubtitleItem> subtitle = peru::adoptPtr(new CTrackListBoxSubtitleItem(&row, nullptr, 4, 6));
    // A place within an anchor is a share of its length, which a length of 0 cannot give.
    // Capturing then yields null, whichever of the two anchors is empty, so callers have to check
    // the result before applying it.
    EXPECT_FALSE(CSubtitlePosition::capture(100, subtitle.get(), empty.get(), picture.get()));
    EXPECT_FALSE(CSubtitlePosition::capture(100, subtitle.get(), picture.get(), empty.get()));
}

TEST(ClipStrips, NarrowStripsShowOneCellAtTheFileOffset)
{
    // One pixel short of 210, where the strip stops being single. The lone cell shows the file
    // offset itself, 3.5, and not the time under its middle, which would be 3.5 + 35 / 20 = 5.25.
    const TrackListStripLayout narrow = trackListStripLayout(209, 60, 0, 20, 3.5, {});
    EXPECT_TRUE(narrow.single);
    ASSERT_EQ(narrow.cells.size(), 1u);
    EXPECT_EQ(narrow.cells[0].x, 10);
    EXPECT_DOUBLE_EQ(narrow.cells[0].fileTime, 3.5);
    EXPECT_EQ(narrow.cellSize, 50);

    const TrackListStripLayout wide = trackListStripLayout(210, 60, 0, 20, 3.5, {});
    EXPECT_FALSE(wide.single);
    EXPECT_EQ(wide.cells.size(), 1u);
    // A long text widens the pitch beyond 200 pixels.
    EXPECT_TRUE(trackListStripLayout(300, 60, 250, 20, 0, {}).single);
}

TEST(ClipStrips, CellsStepEvenlyAndNeverExceedTwenty)
{
    // Without any text, 810 pixels give four cells, the first again 10 pixels in.
    const TrackListStripLayout four = trackListStripLayout(810, 60, 0, 10, 0, {});
    ASSERT_EQ(four.cells.size(), 4u);
    EXPECT_EQ(four.cells[1].x, 10 + 202);
    // The time under the cell's middle: (212 + 25) px at 10 px per second.
    EXPECT_DOUBLE_EQ(four.cells[1].fileTime, 23.7);
    // At some 200 pixels a cell this width would hold about 500; the cap keeps it at 20.
    EXPECT_EQ(trackListStripLayout(100000, 60, 0, 10, 0, {}).cells.size(), 20u);
}

TEST(ClipStrips, CutsShiftCellTimesAndLeaveMarks)
{
    const CutList cuts = {{2, 3}, {5, 7}};
    // Cuts are in file time, marks in item time. With the offset at 1, the cut at 2 is marked at 2
    // - 1 = 1, and the one at 5 at 5 - 1 - 1 = 3, as the second cut out before it is gone from the
    // item.
    const std::vector<double> marks = trackListCutMarkTimes(1, cuts);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_DOUBLE_EQ(marks[0], 1);
    EXPECT_DOUBLE_EQ(marks[1], 3);
    // The first cell's middle (10 + 25 px) lies at item time 1.5.
    const TrackListStripLayout layout = trackListStripLayout(400, 60, 0, 35 / 1.5, 1, cuts);
    ASSERT_FALSE(layout.cells.empty());
    // Item time 1.5 past the offset 1 is 2.5 in the file, beyond the start of the first cut, so
    // its length of 1 s is added: 3.5.
    EXPECT_NEAR(layout.cells[0].fileTime, 3.5, 1e-9);
}

TEST(PictureBoxes, CanvasFitsInsideTheInsetKeepingItsAspect)
{
    // The inset takes 8 pixels off each side length, and what is left never falls below 1: 6 - 8
    // becomes 1, 50 - 8 is 42.
    EXPECT_EQ(trackListPictureFitRoom(6, 50), wxSize(1, 42));
    EXPECT_EQ(trackListPictureFitRoom(6, 4), wxSize(1, 1));
    EXPECT_EQ(trackListPictureFitRoom(120, 60), wxSize(112, 52));
    // The tighter side decides. At 1 wide the height would be 0.56 and comes out as 1. In 112 by
    // 52 the full width would need 63 of height, so the height rules and gives 52 * 512 / 288 =
    // 92.
    EXPECT_EQ(trackListFitKeepingAspect(wxSize(512, 288), wxSize(1, 42)), wxSize(1, 1));
    EXPECT_EQ(trackListFitKeepingAspect(wxSize(512, 288), wxSize(112, 52)), wxSize(92, 52));
    EXPECT_EQ(trackListFitKeepingAspect(wxSize(512, 256), wxSize(112, 100)), wxSize(112, 56));
}
