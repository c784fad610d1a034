/*
 * Keeps subtitles that overlap in time on different lanes of one row, and re-places subtitles
 * relative to other items. Each change to the row's items ends in assignLanes(), which gives every
 * subtitle an order from 0 to 3, or only notes the need while a batch is open. It asks CLaneIndex
 * whether a lane is free, and that class answers from sorted times and slot trees instead of
 * comparing all pairs. CSubtitlePosition stands apart from this: it stores a subtitle's ends as
 * fractions of two anchor items and later turns them back into times.
 */
#include "app/project/tracklist/track_list_box_subtitle_row.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/project/tracklist/track_list_box_item_geometry.h"
#include "app/project/tracklist/track_list_box_items.h"

namespace med {

CTrackListBoxSubtitleRow::CTrackListBoxSubtitleRow()
{
    setHeight(kHeight);
}

void CTrackListBoxSubtitleRow::addItem(CDynamicRowListBoxRowItem* item)
{
    CDynamicRowListBoxRowImpl::addItem(item);
    assignLanes();
}

void CTrackListBoxSubtitleRow::removeItem(CDynamicRowListBoxRowItem* item)
{
    CDynamicRowListBoxRowImpl::removeItem(item);
    assignLanes();
}

void CTrackListBoxSubtitleRow::removeItemAt(int index)
{
    CDynamicRowListBoxRowImpl::removeItemAt(index);
    assignLanes();
}

void CTrackListBoxSubtitleRow::removeAllItems()
{
    CDynamicRowListBoxRowImpl::removeAllItems();
    assignLanes();
}

std::vector<peru::P<CDynamicRowListBoxRowItem>> CTrackListBoxSubtitleRow::removeItemsAt(const std::vector<bool>& leaves)
{
    // The base class's result decides whether lanes are worked out again: an empty one leaves them
    // as they are.
    std::vector<peru::P<CDynamicRowListBoxRowItem>> left = CDynamicRowListBoxRowImpl::removeItemsAt(leaves);
    if (!left.empty())
        assignLanes();
    return left;
}

void CTrackListBoxSubtitleRow::paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    // The caller's context is const, so the two bounds are reset in a copy.
    CDynamicRowListBoxPaintContext all = context;
    all.visibleStart = 0;
    all.visibleEnd = 0;
    CDynamicRowListBoxRowImpl::paint(dc, all);
}

// Null for an index out of range as well as for an item of another type, so callers test the
// result.
CTrackListBoxSubtitleItem* CTrackListBoxSubtitleRow::getSubtitle(int index)
{
    if (index < 0 || index >= getItemCount())
        return nullptr;
    return dynamic_cast<CTrackListBoxSubtitleItem*>(getItem(index).get());
}

void CTrackListBoxSubtitleRow::clearHighlights()
{
    for (int i = 0; i < getItemCount(); ++i)
        if (CTrackListBoxSubtitleItem* subtitle = getSubtitle(i))
            subtitle->setHighlighted(false);
}

namespace {

// Lanes 0 to 3 hold the placed subtitles; the fifth holds those not yet placed.
constexpr std::size_t kLaneGroups = 5;
constexpr std::size_t kUnplaced = 4;
constexpr std::size_t kNoSlot = ~std::size_t{0};

// A tree over slots that answers for a range of them what its slots combine to, and takes one slot's value at a
// time: both in O(log n).
template <class Value, class Combine> class TSlotTree
{
public:
    // Leaves fill the upper half of the array, node n combines nodes 2n and 2n + 1, and node 0 is
    // unused. The slot count need not be a power of two. That requires a Combine that ignores
    // order and grouping, and a none value that changes nothing when combined.
    TSlotTree(std::size_t slots, Value none) : m_slots(slots), m_none(none), m_nodes(2 * slots, none) {}

    void set(std::size_t slot, Value value)
    {
        std::size_t node = slot + m_slots;
        m_nodes[node] = value;
        for (node /= 2; node > 0; node /= 2)
            m_nodes[node] = Combine()(m_nodes[2 * node], m_nodes[2 * node + 1]);
    }
    // Over [from, to).
    Value over(std::size_t from, std::size_t to) const
    {
        Value result = m_none;
        // Climbs from both borders, taking a node whenever its parent would reach outside the
        // range. With 4 slots, the range 1 to 4 starts as nodes 5 to 8: node 5 is taken, then node
        // 3, which stands for slots 2 and 3. An empty range returns none.
        for (from += m_slots, to += m_slots; from < to; from /= 2, to /= 2) {
            if (from & 1)
                result = Combine()(result, m_nodes[from++]);
            if (to & 1)
                result = Combine()(result, m_nodes[--to]);
        }
        return result;
    }

private:
    std::size_t m_slots;
    Value m_none;
    std::vector<Value> m_nodes;
};

// The later of two ends; no number stands for no span, which even an end at minus infinity passes.
struct LaneMax
{
    // std::max alone would keep a NaN passed first, because comparisons with NaN are false; one
    // empty slot could then hide a real end.
    double operator()(double a, double b) const { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }
};

struct LaneBits
{
    std::uint8_t operator()(std::uint8_t a, std::uint8_t b) const { return static_cast<std::uint8_t>(a | b); }
};

// Two spans overlap when an end of either lies within the other, ends included (trackListSpansOverlap). So every
// subtitle's ends stand in one tree, each marked with the bit of the lane that holds it, and every span whose start
// is not after its end in a tree of its lane that finds the latest end among the spans starting by a given time.
class CLaneIndex
{
public:
    // Sorts all times once, so each subtitle has fixed slots and later only slot values change.
    // The spans are held by reference and must outlive the index, unchanged.
    explicit CLaneIndex(const std::vector<std::pair<double, double>>& spans) : m_spans(spans)
    {
        std::vector<std::pair<double, std::size_t>> ends;
        std::vector<std::pair<double, std::size_t>> starts;
        // Number 2k is the start of span k and 2k + 1 its end. Leaving out NaN also keeps the sort
        // valid, since NaN has no place in an order. A span that starts after its end contains no
        // time, so it enters only the list of ends.
        for (std::size_t k = 0; k < spans.size(); ++k) {
            // An end that is no number lies nowhere.
            if (!std::isnan(spans[k].first))
                ends.emplace_back(spans[k].first, 2 * k);
            if (!std::isnan(spans[k].second))
                ends.emplace_back(spans[k].second, 2 * k + 1);
            if (spans[k].first <= spans[k].second)
                starts.emplace_back(spans[k].first, k);
        }
        std::sort(ends.begin(), ends.end());
        std::sort(starts.begin(), starts.end());
        m_endSlots.assign(2 * spans.size(), kNoSlot);
        m_endTimes.reserve(ends.size());
        for (std::size_t slot = 0; slot < ends.size(); ++slot) {
            // Maps an end's number to its sorted place. Spans 0 to 5 and 3 to 8 sort as 0, 3, 5,
            // 8, so m_endSlots becomes 0, 2, 1, 3.
            m_endSlots[ends[slot].second] = slot;
            m_endTimes.push_back(ends[slot].first);
        }
        m_spanSlots.assign(spans.size(), kNoSlot);
        m_startTimes.reserve(starts.size());
        for (std::size_t slot = 0; slot < starts.size(); ++slot) {
            m_spanSlots[starts[slot].second] = slot;
            m_startTimes.push_back(starts[slot].first);
        }
        m_endTree = std::make_unique<TSlotTree<std::uint8_t, LaneBits>>(ends.size(), std::uint8_t{0});
        for (auto& tree : m_spanTrees)
            tree = std::make_unique<TSlotTree<double, LaneMax>>(starts.size(), kNone);
        // Must be set before the loop: put() calls take(), which returns at once for a subtitle
        // without a lane.
        m_lanes.assign(spans.size(), kNoLane);
        for (std::size_t k = 0; k < spans.size(); ++k)
            put(k, kUnplaced);
    }

    std::size_t laneOf(std::size_t k) const { return m_lanes[k]; }

    // Moves span k to the lane, leaving its former one first; otherwise the old lane's tree would
    // still report it. Lanes go up to 4, so the bit fits into the byte.
    void put(std::size_t k, std::size_t lane)
    {
        take(k);
        m_lanes[k] = lane;
        for (const std::size_t slot : {m_endSlots[2 * k], m_endSlots[2 * k + 1]})
            if (slot != kNoSlot)
                m_endTree->set(slot, static_cast<std::uint8_t>(1u << lane));
        if (m_spanSlots[k] != kNoSlot)
            m_spanTrees[lane]->set(m_spanSlots[k], m_spans[k].second);
    }

    void take(std::size_t k)
    {
        if (m_lanes[k] == kNoLane)
            return;
        for (const std::size_t slot : {m_endSlots[2 * k], m_endSlots[2 * k + 1]})
            if (slot != kNoSlot)
                m_endTree->set(slot, 0);
        if (m_spanSlots[k] != kNoSlot)
            m_spanTrees[m_lanes[k]]->set(m_spanSlots[k], kNone);
        m_lanes[k] = kNoLane;
    }

    // Whether a subtitle the lane holds overlaps span k.
    bool overlaps(std::size_t k, std::size_t lane) const
    {
        const auto [start, end] = m_spans[k];
        if (start <= end) {
            // The two searches include times equal to start and end, so touching counts as
            // overlapping: if the lane holds 0 to 5, then 5 to 8 is refused because the 5 lies in
            // reach.
            const auto from = std::lower_bound(m_endTimes.begin(), m_endTimes.end(), start) - m_endTimes.begin();
            const auto to = std::upper_bound(m_endTimes.begin(), m_endTimes.end(), end) - m_endTimes.begin();
            if (m_endTree->over(std::size_t(from), std::size_t(to)) & (1u << lane))
                return true;
        }
        for (const double time : {start, end}) {
            if (std::isnan(time))
                continue;
            // This finds a span that encloses k and so has no end inside it. If the lane holds 0
            // to 10 and k is 3 to 6, the latest end among spans starting by 3 is 10, which is not
            // before 3.
            const auto to = std::upper_bound(m_startTimes.begin(), m_startTimes.end(), time) - m_startTimes.begin();
            // No span in reach gives no number, which is not at or after any time.
            if (m_spanTrees[lane]->over(0, std::size_t(to)) >= time)
                return true;
        }
        return false;
    }

private:
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    static constexpr std::size_t kNoLane = kLaneGroups;

    const std::vector<std::pair<double, double>>& m_spans;
    std::vector<std::size_t> m_endSlots;
    std::vector<double> m_endTimes;
    std::vector<std::size_t> m_spanSlots;
    std::vector<double> m_startTimes;
    std::unique_ptr<TSlotTree<std::uint8_t, LaneBits>> m_endTree;
    std::array<std::unique_ptr<TSlotTree<double, LaneMax>>, kLaneGroups> m_spanTrees;
    std::vector<std::size_t> m_lanes;
};

} // namespace

void CTrackListBoxSubtitleRow::assignLanes()
{
    // While a batch is open only the need is recorded, and endLaneBatch() does the work once.
    if (m_laneBatches > 0) {
        m_lanesStale = true;
        return;
    }
    m_lanesStale = false;
    // A subtitle the row holds twice takes its lane afresh at each of its places, as one item.
    std::vector<CTrackListBoxSubtitleItem*> subtitles;
    std::vector<std::size_t> turns;
    std::unordered_map<const CTrackListBoxSubtitleItem*, std::size_t> known;
    for (int i = 0; i < getItemCount(); ++i)
        if (CTrackListBoxSubtitleItem* subtitle = getSubtitle(i)) {
            // Subtitles are numbered in order of first appearance, while turns keeps one entry per
            // place in the row, so a repeated subtitle has one span but several turns.
            const auto [at, added] = known.emplace(subtitle, subtitles.size());
            if (added)
                subtitles.push_back(subtitle);
            turns.push_back(at->second);
        }
    std::vector<std::pair<double, double>> spans;
    spans.reserve(subtitles.size());
    for (const CTrackListBoxSubtitleItem* subtitle : subtitles)
        spans.emplace_back(subtitle->getStart(), subtitle->getEnd());
    CLaneIndex index(spans);
    for (const std::size_t k : turns) {
        // Without this the subtitle would collide with itself in the lane it still holds.
        index.take(k);
        // The lane past the unplaced ones is never held.
        std::size_t lane = 0;
        // Takes the lowest free lane in row order: 0 to 10 gets lane 0, 5 to 15 gets lane 1, and
        // 12 to 20 gets lane 0 again.
        while (lane < kLaneGroups && index.overlaps(k, lane))
            ++lane;
        // With lanes 0 to 3 all occupied, the search ends at 4 if no unplaced subtitle overlaps,
        // which wraps to lane 0, or at 5 if one does, which wraps to lane 1. Such a subtitle
        // shares its lane with one it overlaps.
        index.put(k, lane % 4);
    }
    for (std::size_t k = 0; k < subtitles.size(); ++k)
        subtitles[k]->setOrder(static_cast<std::int32_t>(index.laneOf(k)));
}

// Batches nest by counting, so each call needs its own endLaneBatch(); until the outermost one,
// orders may not match the row's items.
void CTrackListBoxSubtitleRow::beginLaneBatch()
{
    ++m_laneBatches;
}

void CTrackListBoxSubtitleRow::endLaneBatch()
{
    // An end without a begin is ignored, and the test for 0 comes first so that the counter is not
    // lowered past it.
    if (m_laneBatches == 0 || --m_laneBatches > 0)
        return;
    if (m_lanesStale)
        assignLanes();
}

// ---------------------------------------------------------------------------------------------
// Positions

peru::P<CSubtitlePosition> CSubtitlePosition::capture(double limit, CTrackListBoxSubtitleItem* subtitle,
                                                      CDynamicRowListBoxRowItem* startAnchor,
                                                      CDynamicRowListBoxRowItem* endAnchor)
{
    // The constructor divides by both anchors' durations, so anchors without a positive one are
    // refused. Callers must expect null.
    if (!subtitle || !startAnchor || !endAnchor || startAnchor->getDuration() <= 0 || endAnchor->getDuration() <= 0)
        return nullptr;
    return peru::adoptPtr(new CSubtitlePosition(limit, subtitle, startAnchor, endAnchor));
}

// With an anchor from 10 lasting 5, a subtitle start of 12 is stored as 0.4. Fractions are not
// clamped: an end outside its anchor gives one below 0 or above 1.
CSubtitlePosition::CSubtitlePosition(double limit, CTrackListBoxSubtitleItem* subtitle,
                                     CDynamicRowListBoxRowItem* startAnchor, CDynamicRowListBoxRowItem* endAnchor)
    : m_subtitle(subtitle), m_startAnchor(startAnchor),
      m_startFraction((subtitle->getStart() - startAnchor->getStart()) / startAnchor->getDuration()),
      m_endAnchor(endAnchor), m_endFraction((subtitle->getEnd() - endAnchor->getStart()) / endAnchor->getDuration()),
      m_duration(subtitle->getDuration()), m_limit(limit)
{}

// The times come from the anchors and the stored values, not from the subtitle's present times.
void CSubtitlePosition::apply(bool keepDuration)
{
    double start = 0, end = 0;
    place(keepDuration, start, end);
    m_subtitle->setStartTime(start);
    m_subtitle->setEndTime(end);
}

void CSubtitlePosition::place(bool keepDuration, double& start, double& end) const
{
    // If the anchor now starts at 20 and lasts 10, a fraction of 0.4 gives 24.
    start = m_startAnchor->getStart() + m_startAnchor->getDuration() * m_startFraction;
    // Keeping the duration ignores the end anchor and cuts the end at the limit: from 24, a
    // duration of 8 with a limit of 30 ends at 30. Otherwise the end follows its own anchor, so
    // the duration can change and the limit is not applied.
    end = keepDuration ? std::min(start + m_duration, m_limit)
                       : m_endAnchor->getStart() + m_endAnchor->getDuration() * m_endFraction;
}

} // namespace med
