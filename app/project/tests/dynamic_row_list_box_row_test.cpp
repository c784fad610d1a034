/*
 * Checks the items and rows of the dynamic row list box, together with the box's scroll step and
 * its clamping of resized edges. Times are in seconds and become window pixels through the paint
 * context, from which a row derives the context of a single item. The table tests compare single
 * answers with worked values. The line pass test and the two random tests instead compare what a
 * row keeps between calls with a plain look at its items, so a change to the row that leaves kept
 * data stale fails there. Both the tests and the rows hold references to the items, which lets a
 * test go on using an item after its row gave it up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "app/project/dynamic_row_list_box.h"
#include "app/project/dynamic_row_list_box_row.h"
#include "framework/core/error/error.h"

using namespace med;

namespace {

using Item = CDynamicRowListBoxRowItem;
using Row = CDynamicRowListBoxRowImpl;

// 10 pixels per second, the row's top at window y 0.
CDynamicRowListBoxPaintContext rowContext(double visibleStart = 0, double visibleEnd = 1000)
{
    CDynamicRowListBoxPaintContext context;
    context.transform = graphics::CMatrix::Scale(10, 1);
    context.visibleStart = visibleStart;
    context.visibleEnd = visibleEnd;
    return context;
}

// The row gets a plain pointer and must take its own reference: several tests drop the returned
// one at once and still expect the item in the row.
peru::P<Item> addItem(Row& row, double start, double end)
{
    peru::P<Item> item = peru::adoptPtr(new Item(&row, start, end));
    row.addItem(item.get());
    return item;
}

// Tells the two ways of removal apart by counting the calls of the removal hook.
class CRemovalCountingItem : public Item
{
public:
    using Item::Item;
    void onRemovedFromRow() override { ++removals; }
    int removals = 0;
};

} // namespace

TEST(DynamicRowListBoxItem, HitTestExcludesBordersAndHiddenItems)
{
    Row row; // height 50
    peru::P<Item> item = addItem(row, 2, 5);
    // The item's context is derived from the row's, yet the points tested below remain window
    // coordinates: the start at 2 s lies at x 20 and the end at 5 s at x 50.
    const CDynamicRowListBoxPaintContext context = Row::contextForItem(rowContext(), *item);
    // Window rectangle (20, 0, 30, 50).
    struct Case
    {
        int x, y;
        // The outline itself is outside: x 20 and 50 and y 0 and 50 miss, while one pixel further
        // in, at 21, 49 or y 1, the item is hit.
        bool hit;
    } cases[] = {{21, 1, true},  {49, 49, true},  {20, 10, false}, {50, 10, false},
                 {30, 0, false}, {30, 50, false}, {19, 10, false}, {35, 25, true}};
    for (const Case& c : cases)
        EXPECT_EQ(item->hitTest(c.x, c.y, context), c.hit) << c.x << "," << c.y;

    // The point (35, 25) was a hit in the table above, so a miss now can only come from the
    // switch. Visibility and hit testing are switched one at a time to show that either is enough.
    item->setVisible(false);
    EXPECT_FALSE(item->hitTest(35, 25, context));
    item->setVisible(true);
    item->setHitTestable(false);
    EXPECT_FALSE(item->hitTest(35, 25, context));
    item->setHitTestable(true);

    // The visible range must meet the item; touching counts.
    EXPECT_FALSE(item->hitTest(35, 25, Row::contextForItem(rowContext(6, 8), *item)));
    EXPECT_TRUE(item->hitTest(35, 25, Row::contextForItem(rowContext(5, 8), *item)));
    // This range ends at 1.9 s, just before the item starts at 2 s.
    EXPECT_FALSE(item->hitTest(35, 25, Row::contextForItem(rowContext(0, 1.9), *item)));
}

TEST(DynamicRowListBoxItem, EdgeHandlesLieInTheMiddleBand)
{
    Row row;
    peru::P<Item> item = addItem(row, 0, 3); // window rectangle (0, 0, 30, 50)
    const CDynamicRowListBoxPaintContext context = Row::contextForItem(rowContext(), *item);
    // The band starts half a handle above the middle: y 20 ... 30.
    struct Case
    {
        // The edge is -1 for the start, 1 for the end and 0 for neither. With handles of 10 pixels
        // on an item 30 wide, x 1 to 9 grabs the start and 21 to 29 the end; 10 and 20 already
        // belong to the middle. The band's own limits, y 20 and 30, still count.
        int x, y, edge;
    } cases[] = {{1, 25, -1}, {9, 20, -1}, {1, 30, -1}, {1, 19, 0},  {1, 31, 0},
                 {29, 25, 1}, {21, 25, 1}, {20, 25, 0}, {15, 25, 0}, {10, 25, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(item->hitTestEdge(c.x, c.y, 10, context), c.edge) << c.x << "," << c.y;

    // The value 2 leaves only the end edge to be grabbed; with 1, further down, the end edge stops
    // answering.
    item->setResizableEdges(2);
    EXPECT_EQ(item->hitTestEdge(1, 25, 10, context), 0);
    EXPECT_EQ(item->hitTestEdge(29, 25, 10, context), 1);
    item->setResizableEdges(1);
    EXPECT_EQ(item->hitTestEdge(29, 25, 10, context), 0);

    // Narrower than two handles: no handles at all.
    peru::P<Item> narrow = addItem(row, 0, 1.9);
    // 1.9 s make 19 pixels, one short of the 20 that two handles of 10 need. The item of 2 s below
    // has exactly 20 and gets its handles.
    const CDynamicRowListBoxPaintContext narrowContext = Row::contextForItem(rowContext(), *narrow);
    EXPECT_EQ(narrow->hitTestEdge(1, 25, 10, narrowContext), 0);
    EXPECT_EQ(narrow->hitTestEdge(18, 25, 10, narrowContext), 0);
    peru::P<Item> justWide = addItem(row, 0, 2);
    EXPECT_EQ(justWide->hitTestEdge(1, 25, 10, Row::contextForItem(rowContext(), *justWide)), -1);
}

TEST(DynamicRowListBoxItem, BaseItemIsNotAssignable)
{
    Row row;
    peru::P<Item> a = addItem(row, 0, 1);
    peru::P<Item> b = addItem(row, 1, 2);
    EXPECT_FALSE(a->canAssignFrom(b.get()));
    try {
        a->assignFrom(b.get());
        // Reached only when assignFrom returns without throwing.
        FAIL() << "no error";
    } catch (const peru::CError& error) {
        EXPECT_EQ(error.getType(), peru::String("Base class for the row items are not assignable!"));
        EXPECT_EQ(error.getText(), peru::String("CDynamicRowListBoxRowItem not assignable"));
    }
    // The refused assignment must leave the source as it was.
    EXPECT_DOUBLE_EQ(b->getDuration(), 1);
    EXPECT_FALSE(a->isDetached());
    // Detaching cuts the items' tie to the row; the references held here keep them alive to be
    // asked afterwards.
    row.detachItems();
    EXPECT_TRUE(a->isDetached());
    EXPECT_TRUE(b->isDetached());
}

TEST(DynamicRowListBoxRow, FindFirstIndexAtBisectsStartTimes)
{
    Row empty;
    EXPECT_EQ(empty.findFirstIndexAt(0), 0);
    EXPECT_EQ(empty.findFirstIndexAt(3), 0);

    Row row;
    // Each start equals its index, so the table below can be read as times against indices.
    for (int i = 0; i < 8; ++i)
        addItem(row, i, i + 1);
    // The walk stops with two candidates left, so the answer may lie a little before the time.
    struct Case
    {
        double time;
        // For 5.5 s, halving 0 to 7 leaves 4 to 7 and then 4 and 5, so the answer is 4 although
        // item 5 starts at 5 s. Callers have to walk on from the index. Times before the first
        // start give 0, and times past the last give 6, not 7.
        int index;
    } cases[] = {{0, 0}, {0.5, 0}, {3.5, 2}, {4, 4}, {5.5, 4}, {100, 6}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(row.findFirstIndexAt(c.time), c.index) << c.time;
}

TEST(DynamicRowListBoxRow, ComputeLineKeepsWholeItems)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> items;
        // The first pair is the proposed line, the second the line expected back. Items wholly
        // inside decide: 12 to 14 and 15 to 18 turn a proposal of 10 to 20 into 12 to 18. An item
        // reaching in from before keeps the proposed start, so -20 to 4 followed by 4 to 7 gives 0
        // to 7.
        double start, end, lineStart, lineEnd;
    } cases[] = {
        {"empty row: the proposal", {}, 0, 10, 0, 10},
        {"ends at the last whole item", {{0, 3}, {3, 6}, {6, 12}}, 0, 10, 0, 6},
        {"an item longer than the line cuts it at the end", {{0, 25}}, 0, 10, 0, 10},
        {"a long item ending on the line", {{-20, 4}, {4, 7}}, 0, 10, 0, 7},
        {"nothing wholly inside: the proposal", {{-5, 5}, {5, 15}}, 0, 10, 0, 10},
        {"starts at the first whole item", {{12, 14}, {15, 18}}, 10, 20, 12, 18},
    };
    for (const Case& c : cases) {
        Row row;
        for (auto [s, e] : c.items)
            addItem(row, s, e);
        // No case expects -1, so a result that computeLine leaves unwritten fails.
        double lineStart = -1, lineEnd = -1;
        row.computeLine(c.start, c.end, lineStart, lineEnd);
        EXPECT_DOUBLE_EQ(lineStart, c.lineStart) << c.name;
        EXPECT_DOUBLE_EQ(lineEnd, c.lineEnd) << c.name;
    }
}

// Inside a line pass the row looks only at the items near each line: every line comes out as outside one, over
// rows of pictures with overlapping transitions, long items and equal starts, sorted or not.
TEST(DynamicRowListBoxRow, ALinePassGivesTheLinesOfAWholeScan)
{
    struct Case
    {
        const char* name;
        bool shuffled;
    } cases[] = {{"in start order", false}, {"out of order", true}};
    for (const Case& c : cases) {
        Row row;
        std::vector<std::pair<double, double>> spans;
        double at = 0;
        for (int i = 0; i < 400; ++i) {
            // Every 37th item lasts 45 s, longer than the lines of 3 and 10 s but shorter than
            // those of 60 s; the others last 2 to 6 s.
            const double length = i % 37 == 0 ? 45.0 : 2.0 + (i * 7 % 5);
            spans.emplace_back(at, at + length);
            // A transition over the join, and now and then an item starting where another does.
            spans.emplace_back(at + length - 1, at + length);
            if (i % 11 == 0)
                spans.emplace_back(at, at + 1.5);
            at += length;
        }
        // The short extra items were added after a transition that starts later, so the list needs
        // sorting. Only starts are compared, and the stable sort keeps items with equal starts in
        // the order they were added.
        std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // One swapped pair is enough to break the start order that a search by time could
        // otherwise rely on.
        if (c.shuffled)
            std::swap(spans[10], spans[300]);
        for (auto [s, e] : spans)
            addItem(row, s, e);
        for (const double width : {3.0, 10.0, 60.0}) {
            std::vector<std::pair<double, double>> whole, passed;
            // Lines advance by a third of their width and so overlap. They begin before the first
            // item and run up to 5 s past the last, which brings in lines with few items or none.
            for (double x = -5; x < at + 5; x += width / 3) {
                double lineStart = 0, lineEnd = 0;
                row.computeLine(x, x + width, lineStart, lineEnd);
                whole.emplace_back(lineStart, lineEnd);
            }
            // The same lines are asked for in the same rising order, and the items stay unchanged
            // until the pass ends. The pass must be closed before the next width, whose first scan
            // has to run outside one.
            row.beginLinePass();
            for (double x = -5; x < at + 5; x += width / 3) {
                double lineStart = 0, lineEnd = 0;
                row.computeLine(x, x + width, lineStart, lineEnd);
                passed.emplace_back(lineStart, lineEnd);
            }
            row.endLinePass();
            // The doubles are compared exactly: a pass may save work but not alter a result.
            EXPECT_EQ(passed, whole) << c.name << ", lines of " << width << " s";
        }
    }
}

TEST(DynamicRowListBoxRow, LengthCountsOnlyVisibleItems)
{
    Row row;
    EXPECT_DOUBLE_EQ(row.getLength(), 0);
    peru::P<Item> hidden = addItem(row, 0, 9);
    hidden->setVisible(false);
    EXPECT_DOUBLE_EQ(row.getLength(), 0);
    addItem(row, 1, 4);
    addItem(row, 0, 2);
    // The length is the latest visible end, not that of the item added last: 4 from the item of 1
    // to 4 s, though the one after it ends at 2 s.
    EXPECT_DOUBLE_EQ(row.getLength(), 4);
}

// The length is kept between calls: it follows every change of the items' times, visibility and membership.
TEST(DynamicRowListBoxRow, LengthFollowsEveryChangeOfItsItems)
{
    Row row;
    peru::P<Item> first = addItem(row, 0, 5);
    EXPECT_DOUBLE_EQ(row.getLength(), 5);
    peru::P<Item> second = addItem(row, 5, 8);
    EXPECT_DOUBLE_EQ(row.getLength(), 8) << "an appended item";
    second->setEndTime(12);
    EXPECT_DOUBLE_EQ(row.getLength(), 12) << "a longer item";
    // Shortening is the harder direction for a kept length, as a maximum that only grows would
    // stay at 12.
    second->setEndTime(6);
    EXPECT_DOUBLE_EQ(row.getLength(), 6) << "a shorter one";
    // With the second item hidden, the first one's end at 5 s is the latest again.
    second->setVisible(false);
    EXPECT_DOUBLE_EQ(row.getLength(), 5) << "a hidden one";
    second->setVisible(true);
    // The item ending at 20 s comes and goes without the length being read in between, so neither
    // change may leave a trace.
    peru::P<Item> longest = addItem(row, 0, 20);
    row.removeItem(longest.get());
    EXPECT_DOUBLE_EQ(row.getLength(), 6) << "a removed one";
    // The replacement ends at 3 s, so the first item's 5 s decide. Its only reference outside the
    // row ends with this statement.
    row.replaceItem(second.get(), peru::adoptPtr(new Item(&row, 1, 3)).get());
    EXPECT_DOUBLE_EQ(row.getLength(), 5) << "a replaced one";
    // Index 0 is the first item; what remains is the replacement, ending at 3 s.
    row.removeItemAt(0);
    EXPECT_DOUBLE_EQ(row.getLength(), 3);
    row.removeAllItems();
    EXPECT_DOUBLE_EQ(row.getLength(), 0);
}

// An item given the times and visibility it has changes nothing the rows keep: no row looks over its items again.
TEST(DynamicRowListBoxRow, AnItemSetAsItStandsKeepsWhatTheRowsKeep)
{
    Row row;
    peru::P<Item> item = addItem(row, 2, 7);
    EXPECT_DOUBLE_EQ(row.getLength(), 7);
    // The generation is asked of the class and not of a row, so it stands for the times of items
    // in whichever row they are. A setter that advanced it without a change would cost every row
    // its kept values.
    const std::uint64_t kept = Item::getTimesGeneration();
    item->setStartTime(2);
    item->setEndTime(7);
    item->setVisible(true);
    EXPECT_EQ(Item::getTimesGeneration(), kept);
    item->setEndTime(4);
    EXPECT_NE(Item::getTimesGeneration(), kept);
    EXPECT_DOUBLE_EQ(row.getLength(), 4);
}

TEST(DynamicRowListBoxRow, HitTestPrefersHigherLayerThenLaterItem)
{
    Row row;
    peru::P<Item> first = addItem(row, 0, 4);
    peru::P<Item> second = addItem(row, 2, 6);
    const CDynamicRowListBoxPaintContext context = rowContext();
    int offsetX = 0, offsetY = 0, index = -1;

    // x 30 is 3 s, which both items cover: the first spans x 0 to 40, the second 20 to 60. On
    // equal layers the later one wins.
    EXPECT_EQ(row.hitTest(context, 30, 25, offsetX, offsetY, index), second);
    EXPECT_EQ(index, 1);
    // The grab offset: the item's window origin (20, 0) minus the point.
    EXPECT_EQ(offsetX, -10);
    EXPECT_EQ(offsetY, -25);

    // A higher layer outweighs the order in the row, so the earlier item now wins at the same
    // point, and the offset is taken from its origin: 0 - 30 = -30.
    first->setLayer(1);
    EXPECT_EQ(row.hitTest(context, 30, 25, offsetX, offsetY, index), first);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(offsetX, -30);

    EXPECT_EQ(row.hitTest(context, 10, 25, offsetX, offsetY, index), first);
    // x 70 lies past the last item's end at 60, and y 60 in the next check lies below the row's
    // height of 50.
    EXPECT_EQ(row.hitTest(context, 70, 25, offsetX, offsetY, index), nullptr);
    EXPECT_EQ(row.hitTest(context, 30, 60, offsetX, offsetY, index), nullptr);

    Row empty;
    EXPECT_EQ(empty.hitTest(context, 30, 25, offsetX, offsetY, index), nullptr);
}

TEST(DynamicRowListBoxRow, ItemOrderOperations)
{
    Row row;
    peru::P<Item> a = addItem(row, 5, 6);
    peru::P<Item> b = addItem(row, 1, 2);
    peru::P<Item> c = addItem(row, 1, 3);
    // Made with this row as its owner but not added, so the row does not hold it yet.
    peru::P<Item> stranger = peru::adoptPtr(new Item(&row, 0, 1));
    EXPECT_EQ(row.indexOf(c.get()), 2);
    // For an item it does not hold, indexOf answers 0, the same as for the first item. Where the
    // difference matters, findItem is the one to ask, as it answers -1.
    EXPECT_EQ(row.indexOf(stranger.get()), 0);

    row.sortItemsByStart(); // stable: b before c
    EXPECT_EQ(row.getItem(0), b);
    EXPECT_EQ(row.getItem(1), c);
    EXPECT_EQ(row.getItem(2), a);
    // The front is index 0 and the back the last index; the other items keep their order among
    // themselves.
    row.moveToFront(a.get());
    EXPECT_EQ(row.getItem(0), a);
    EXPECT_EQ(row.getItem(1), b);
    row.moveToBack(a.get());
    EXPECT_EQ(row.getItem(2), a);
    EXPECT_EQ(row.getItem(0), b);

    // The new item takes over the place of the old one, here index 0.
    row.replaceItem(b.get(), stranger.get());
    EXPECT_EQ(row.getItem(0), stranger);
    row.replaceItem(b.get(), a.get()); // no longer held: nothing
    EXPECT_EQ(row.getItemCount(), 3);
    row.removeItem(stranger.get());
    EXPECT_EQ(row.getItemCount(), 2);
    row.removeAllItems();
    EXPECT_EQ(row.getItemCount(), 0);
}

TEST(DynamicRowListBoxRow, RemoveItemAtTellsTheItem)
{
    Row row;
    peru::P<CRemovalCountingItem> item = peru::adoptPtr(new CRemovalCountingItem(&row, 0, 1));
    row.addItem(item.get());
    // Removal by pointer does not call the hook; removal by index, below, does. Code that relies
    // on onRemovedFromRow has to remove by index.
    row.removeItem(item.get());
    EXPECT_EQ(item->removals, 0);
    row.addItem(item.get());
    row.removeItemAt(0);
    EXPECT_EQ(item->removals, 1);
    EXPECT_EQ(row.getItemCount(), 0);
}

TEST(DynamicRowListBoxRow, SpacerHasOnlyItsHeight)
{
    peru::P<CDynamicRowListBoxRowSpacer> spacer = peru::adoptPtr(new CDynamicRowListBoxRowSpacer(17));
    EXPECT_EQ(spacer->getHeight(), 17);
    EXPECT_EQ(spacer->getItemCount(), 0);
    EXPECT_DOUBLE_EQ(spacer->getLength(), 0);
    double lineStart = 0, lineEnd = 0;
    // Having no items, the spacer hands the proposed line back unchanged, as an empty row does.
    spacer->computeLine(3, 8, lineStart, lineEnd);
    EXPECT_DOUBLE_EQ(lineStart, 3);
    EXPECT_DOUBLE_EQ(lineEnd, 8);
    int offsetX = 0, offsetY = 0, index = 0;
    EXPECT_EQ(spacer->hitTest(rowContext(), 5, 5, offsetX, offsetY, index), nullptr);
}

TEST(DynamicRowListBoxScroller, StepTable)
{
    struct Case
    {
        double distance;
        bool limited;
        // The unlimited steps follow 1 + (distance / 64)², with the sign of the distance: 200 / 64
        // = 3.125, squared 9.765625, gives 10.765625. A limited step is at most 1. Neither goes
        // past the target, so a distance of 0.7 is covered in one step of 0.7.
        double step;
    } cases[] = {
        {200, false, 10.765625},  {-200, false, -10.765625}, {64, false, 2},
        {3, false, 1.0021972656}, {0.7, false, 0.7},         {200, true, 1},
        {-50, true, -1},          {0.3, true, 0.3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CDynamicRowListBox::CSmoothScrolling::computeStep(c.distance, c.limited), c.step, 1e-9)
            << c.distance << (c.limited ? " limited" : "");
    EXPECT_NEAR(CDynamicRowListBox::CSmoothScrolling::computeStep(200, false), 10.77, 0.005);
}

TEST(DynamicRowListBoxResize, StartEdgeClamps)
{
    // The item ends at 10 s.
    struct Case
    {
        // A negative duration sets no limit, and a maximum of 0 sets none either: 3 stays 3.
        // Without a minimum 1 s must remain, so 9.5 becomes 9. With limits of 2 and 6 s the start
        // is held between 10 - 6 = 4 and 10 - 2 = 8, and it does not go below 0.
        double t, minDuration, maxDuration, result;
    } cases[] = {
        {4, -1, -1, 4}, {9.5, -1, -1, 9}, {-3, -1, -1, 0}, {12, -1, -1, 9}, {8, 3, -1, 7}, {4, 3, -1, 4},
        {2, -1, 5, 5},  {6, -1, 5, 6},    {9.5, 2, 6, 8},  {1, 2, 6, 4},    {3, 0, 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CDynamicRowListBox::clampResizeStart(c.t, 10, c.minDuration, c.maxDuration), c.result)
            << c.t << " " << c.minDuration << " " << c.maxDuration;
}

TEST(DynamicRowListBoxResize, EndEdgeClamps)
{
    // The item starts at 4 s; the longest row ends at 20 s.
    struct Case
    {
        // Here the limits count from the start: a minimum of 5 s moves 6 to 4 + 5 = 9, and a
        // maximum of 6 s moves 15 to 10. The end of the longest row caps the result as well, so 30
        // becomes 20 even with a maximum of 30 s.
        double t, minDuration, maxDuration, result;
    } cases[] = {
        {10, -1, -1, 10}, {4.5, -1, -1, 5}, {30, -1, -1, 20}, {2, -1, -1, 5}, {6, 5, -1, 9},  {12, 5, -1, 12},
        {15, -1, 6, 10},  {15, -1, 30, 15}, {30, -1, 30, 20}, {4.2, 3, 8, 7}, {19, 3, 8, 12},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CDynamicRowListBox::clampResizeEnd(c.t, 4, 20, c.minDuration, c.maxDuration), c.result)
            << c.t << " " << c.minDuration << " " << c.maxDuration;
}

namespace {

// The row's items whose span holds the time, looked for one by one.
std::vector<int> itemsAtByLooking(Row& row, double time)
{
    std::vector<int> found;
    // Both ends of the span count. An end that is not a number compares false, so such an item is
    // found at no time.
    for (int i = 0; i < row.getItemCount(); ++i)
        if (row.getItem(i)->getStart() <= time && time <= row.getItem(i)->getEnd())
            found.push_back(i);
    return found;
}

// Compares identity, not times, and gives the lowest index, or -1 for an item the row does not
// hold.
int indexByLooking(Row& row, const Item* item)
{
    for (int i = 0; i < row.getItemCount(); ++i)
        if (row.getItem(i).get() == item)
            return i;
    return -1;
}

} // namespace

TEST(DynamicRowListBoxRow, ItemsAreFoundByTimeAndByThemselvesWhateverWasDoneToTheRow)
{
    // Random steps on a row, each answer compared with a look at every item: the row's index and its search by
    // time must follow every change of order, set and times.
    std::mt19937 random(31);
    Row row;
    // Keeps every item ever made, including those that have left the row, so steps and lookups
    // also meet items the row no longer holds.
    std::vector<peru::P<Item>> known;
    for (int step = 0; step < 3000; ++step) {
        const int what = static_cast<int>(random() % 10);
        // An empty row is given an item first. This keeps the remainder by the item count below
        // from dividing by zero, and known from being empty when the other steps pick from it.
        if (what < 3 || row.getItemCount() == 0) {
            // Quarter seconds are exact in a double, so equal starts and times lying exactly on an
            // edge come up often. Lengths run from 0 to 9.75 s, zero included.
            const double start = static_cast<double>(random() % 200) / 4;
            known.push_back(addItem(row, start, start + static_cast<double>(random() % 40) / 4));
        } else if (what == 3) {
            row.removeItemAt(static_cast<int>(random() % static_cast<unsigned>(row.getItemCount())));
        } else if (what == 4) {
            row.removeItem(known[random() % known.size()].get());
        } else if (what == 5) {
            row.sortItemsByStart();
        } else if (what == 6) {
            row.moveToFront(known[random() % known.size()].get());
        } else if (what == 7) {
            // A laid out row moves its items' times: the search must not keep the old order.
            const peru::P<Item>& item = known[random() % known.size()];
            // The start is set first because the new end is worked out from it. This also gives a
            // usable end back to an item that had lost it.
            item->setStartTime(static_cast<double>(random() % 200) / 4);
            item->setEndTime(item->getStart() + static_cast<double>(random() % 40) / 4);
        } else if (what == 8) {
            // An end that is not a number has no place in any order; the search by time must leave
            // this item out and still find the others.
            known[random() % known.size()]->setEndTime(std::nan(""));
        } else {
            // Either item may be absent from the row, and both may be the same one.
            row.replaceItem(known[random() % known.size()].get(), known[random() % known.size()].get());
        }
        for (int look = 0; look < 3; ++look) {
            const Item* item = known[random() % known.size()].get();
            // ASSERT ends the test at the first difference, so the step printed is the one that
            // broke the row.
            ASSERT_EQ(row.findItem(item), indexByLooking(row, item)) << "step " << step;
            const double time = static_cast<double>(random() % 220) / 4;
            ASSERT_EQ(row.findItemsAt(time), itemsAtByLooking(row, time)) << "step " << step << " at " << time;
        }
    }
}

namespace {

// Counts by the parity of the item's start second, as the row's tally should.
int tallyByParity(const Item& item)
{
    // The result indexes an array of two in the test below, so items used there must not start
    // before 0.
    return item.getStart() >= 0 ? static_cast<int>(item.getStart()) % 2 : -1;
}

} // namespace

TEST(DynamicRowListBoxRow, PlacesAndCountsFollowEveryWayItemsJoinAndLeave)
{
    // Two rows passing items between them by each way a row takes and gives up items, the places each row keeps of
    // its items and its counts compared with a look at every item after each step.
    std::mt19937 random(57);
    Row rows[2];
    for (Row& row : rows)
        row.setTally(tallyByParity);
    std::vector<peru::P<Item>> known;
    // Needs a non-empty list, which the first branch of the loop sees to by adding while nothing
    // is known.
    const auto pick = [&]() -> const peru::P<Item>& { return known[random() % known.size()]; };
    // Runs from 0 up to and including the item count: the last value inserts at the end or, when a
    // tail is taken, takes nothing.
    const auto someIndex = [&](Row& row) { return static_cast<int>(random() % unsigned(row.getItemCount() + 1)); };
    for (int step = 0; step < 4000; ++step) {
        Row& row = rows[random() % 2];
        Row& other = &row == &rows[0] ? rows[1] : rows[0];
        const int what = static_cast<int>(random() % 11);
        if (what < 2 || known.empty()) {
            // Tallied by the start it has as it joins: its times do not change afterwards.
            const double start = static_cast<double>(random() % 20);
            known.push_back(peru::adoptPtr(new Item(&row, start, start + 1)));
            if (what == 0)
                row.addItem(known.back().get());
            else
                row.insertItem(someIndex(row), known.back().get());
        } else if (what == 2 && row.getItemCount() > 0) {
            std::vector<bool> leaves(std::size_t(row.getItemCount()));
            for (std::size_t i = 0; i < leaves.size(); ++i)
                leaves[i] = random() % 8 == 0;
            // The items leaving one row join the other.
            for (const peru::P<Item>& left : row.removeItemsAt(leaves))
                other.insertItem(someIndex(other), left.get());
        } else if (what == 3) {
            // A layout's way: the tail taken, put back in another order with one item fewer and one new; counted
            // item by item, or only by the change.
            const bool byChange = random() % 2 == 0;
            // The second argument says whether the row's counts follow the items taken;
            // appendItems below must be given the same value, or the counts would change on one
            // side only.
            std::vector<peru::P<Item>> tail = row.takeItemsFrom(std::size_t(someIndex(row)), !byChange);
            std::shuffle(tail.begin(), tail.end(), random);
            std::vector<peru::P<Item>> left;
            // The tail is empty when the index drawn equals the item count; then nothing leaves
            // and only the new item joins. Otherwise the item that the shuffle put last ends up in
            // no row.
            if (!tail.empty()) {
                left.push_back(tail.back());
                tail.pop_back();
            }
            const double start = static_cast<double>(random() % 20);
            known.push_back(peru::adoptPtr(new Item(&row, start, start + 1)));
            tail.insert(tail.begin() + std::ptrdiff_t(random() % (tail.size() + 1)), known.back());
            row.appendItems(std::move(tail), !byChange);
            if (byChange) {
                // With counting off, the counts still include the whole old tail, so only the
                // difference is entered: if the item left out starts at 3 and the new one at 8,
                // the odd count falls by one and the even count rises by one.
                row.tallyItems(left, -1);
                row.tallyItems({known.back()}, 1);
            }
        } else if (what == 4 && row.getItemCount() > 0) {
            row.removeItemAt(static_cast<int>(random() % unsigned(row.getItemCount())));
        } else if (what == 5) {
            const peru::P<Item>& item = pick();
            // Removed if this row holds it, added if neither row does; an item held by the other
            // row is left there.
            if (row.findItem(item.get()) >= 0)
                row.removeItem(item.get());
            else if (other.findItem(item.get()) < 0)
                row.addItem(item.get());
        } else if (what == 6) {
            row.moveToBack(pick().get());
        } else if (what == 7) {
            row.moveToFront(pick().get());
        } else if (what == 8) {
            // Only an item that is in no row yet may join by a replacement: an item is in one row at a time.
            const peru::P<Item>& item = pick();
            if (row.findItem(item.get()) < 0 && other.findItem(item.get()) < 0 && row.getItemCount() > 0)
                row.replaceItem(row.itemAt(static_cast<int>(random() % unsigned(row.getItemCount()))), item.get());
        } else if (what == 9 && random() % 20 == 0) {
            // Taken in only one of twenty such draws, so that the rows have time to fill up.
            row.removeAllItems();
        } else {
            // Steps whose condition failed end here too, such as a removal drawn for an empty row.
            row.sortItemsByStart();
        }
        // Both rows are checked after each step, as a step on one may have passed items to the
        // other.
        for (Row& looked : rows) {
            for (int look = 0; look < 4; ++look) {
                const Item* item = pick().get();
                ASSERT_EQ(looked.findItem(item), indexByLooking(looked, item)) << "step " << step;
            }
            // Counted afresh from the items' present starts, which agrees with the row's tally
            // only while no start changes after its item joined.
            int counted[2] = {0, 0};
            for (int i = 0; i < looked.getItemCount(); ++i)
                ++counted[tallyByParity(*looked.itemAt(i))];
            ASSERT_EQ(looked.getTallied(0), counted[0]) << "step " << step;
            ASSERT_EQ(looked.getTallied(1), counted[1]) << "step " << step;
        }
    }
}
