/*
 * Holds the arithmetic behind drags, edge resizes and drops on the track list's rows, keeping no
 * state between calls. A time is snapped by the rule trackListSnapRule picks, with
 * findTrackListSnapPoint searching a row, and an edge is then held within its limits by the clamp
 * functions. The snap search and the drop aim pass over the same items: those that cannot be hit,
 * credits and transitions. Only shiftTrackListItemsAfter changes items; the other functions hand
 * back a value for the caller to apply.
 */
#include "app/project/tracklist/track_list_box_editing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/project/tracklist/track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"

namespace med {

namespace {

bool trackListEditIsCredits(const CDynamicRowListBoxRowItem* item)
{
    return dynamic_cast<const CTrackListBoxCreditsItem*>(item) != nullptr ||
           dynamic_cast<const CTrackListBoxSubtitleCreditsItem*>(item) != nullptr;
}

bool trackListEditIsTransition(const CDynamicRowListBoxRowItem* item)
{
    return dynamic_cast<const CTrackListBoxVideoTransitionItem*>(item) != nullptr;
}

} // namespace

TrackListSnap trackListSnapRule(int row, bool edgeDrag, const CTrackListKeys& keys)
{
    if (row == CTrackListBox::kMainRow) {
        // Keys count only for an edge in this row: a move snaps to main starts even with Ctrl
        // held, while for an edge Ctrl wins over Alt and Shift and leaves it free.
        if (!edgeDrag)
            return TrackListSnap::mainStarts;
        if (keys.control)
            return TrackListSnap::free;
        if (keys.alt)
            return TrackListSnap::subtitleStarts;
        if (keys.shift)
            return TrackListSnap::editMarker;
        return TrackListSnap::free;
    }
    // Moves and edge drags follow the same keys here, and with no key held the time stays free.
    if (row == CTrackListBox::kSubtitleRow) {
        if (keys.control)
            return TrackListSnap::mainStarts;
        if (keys.alt)
            return TrackListSnap::subtitleStarts;
        if (keys.shift)
            return TrackListSnap::editMarker;
    }
    return TrackListSnap::free;
}

double findTrackListSnapPoint(IDynamicRowListBoxRow& row, double time, double fallback, double excludedTime,
                              bool forward)
{
    double best = std::numeric_limits<double>::max();
    double result = fallback;
    const CDynamicRowListBoxRowItem* last = nullptr;
    double lastEnd = 0;
    for (int i = 0; i < row.getItemCount(); ++i) {
        const peru::P<CDynamicRowListBoxRowItem> item = row.getItem(i);
        if (!item->isHitTestable() || trackListEditIsCredits(item.get()) || trackListEditIsTransition(item.get()))
            continue;
        // The row's end is noted before the exclusion test below, so an item whose start is
        // excluded can still supply the end.
        if (item->getEnd() > lastEnd) {
            last = item.get();
            lastEnd = item->getEnd();
        }
        if (std::fabs(item->getStart() - excludedTime) <= 0.0001)
            continue;
        const double distance = forward ? item->getStart() - time : time - item->getStart();
        // A distance of 0 counts, so a time already on a start stays there. With starts at 4 and 9
        // and a time of 7, searching back gives 4 and searching forward gives 9.
        if (distance >= 0 && distance < best) {
            result = item->getStart();
            best = distance;
        }
    }
    // The end competes only once the time has reached it, whichever direction is searched: with a
    // last start at 5, an end at 10 and a time of 12, both directions give 10.
    if (last && std::fabs(lastEnd - excludedTime) > 0.0001 && time - lastEnd >= 0 && time - lastEnd < best)
        result = lastEnd;
    return result;
}

double trackListDropAim(IDynamicRowListBoxRow& mainRow, double time)
{
    bool endsBefore = false;
    double startAfter = std::numeric_limits<double>::max();
    for (int i = 0; i < mainRow.getItemCount(); ++i) {
        const peru::P<CDynamicRowListBoxRowItem> item = mainRow.getItem(i);
        if (!item->isHitTestable() || trackListEditIsCredits(item.get()) || trackListEditIsTransition(item.get()))
            continue;
        // The end is exclusive, so a time on the border of two touching items belongs to the later
        // one.
        if (item->getStart() <= time && time < item->getEnd())
            return time;
        if (item->getEnd() <= time)
            endsBefore = true;
        else
            startAfter = std::min(startAfter, item->getStart());
    }
    // Both neighbours are needed for a gap. With items at 0-5 and 7-12, a time of 6 becomes 7, but
    // 13 has nothing after it and stays 13.
    return endsBefore && startAfter != std::numeric_limits<double>::max() ? startAfter : time;
}

double clampTrackListLeftEdge(double time, double end, const CTrackListResizeLimits& limits)
{
    double t = std::min(time, end - 1.0);
    t = std::max(t, 0.0);
    // The listener's limits come after the fixed ones and so override them: with an end of 10 and
    // a minimum of 2, a time of 9.5 is first cut to 9 and then to 8.
    if (limits.minimum > 0)
        t = std::min(t, end - limits.minimum);
    if (limits.maximum > 0)
        t = std::max(t, end - limits.maximum);
    return t;
}

double clampTrackListRightEdge(double time, double start, double cap, const CTrackListResizeLimits& limits)
{
    double t = std::max(time, start + 1.0);
    if (limits.maximum > 0 && cap > 0)
        cap = std::min(cap, start + limits.maximum);
    t = std::min(t, cap);
    // The minimum is applied last and wins over the cap: start 10, cap 12 and minimum 3 give 13.
    if (limits.minimum > 0)
        t = std::max(t, start + limits.minimum);
    return t;
}

double trackListRightEdgeCap(const CDynamicRowListBoxRowItem& item, double start, bool inSubtitleRow,
                             double totalLength)
{
    if (inSubtitleRow)
        return totalLength;
    // The result is a time on the timeline, not a length: credits starting at 20 may reach 320, a
    // picture starting there 50.
    return start + (trackListEditIsCredits(&item) ? 300.0 : 30.0);
}

void shiftTrackListItemsAfter(IDynamicRowListBoxRow& mainRow, const CDynamicRowListBoxRowItem* resized, double after,
                              double shift)
{
    for (int i = 0; i < mainRow.getItemCount(); ++i) {
        const peru::P<CDynamicRowListBoxRowItem> item = mainRow.getItem(i);
        // The comparison is strict, so an item starting exactly at the given time stays where it
        // is.
        if (item.get() == resized || item->getStart() <= after)
            continue;
        // The new end is worked out before the start is written, so it does not depend on what
        // setStartTime does to the item.
        const double end = item->getEnd() + shift;
        item->setStartTime(item->getStart() + shift);
        item->setEndTime(end);
    }
}

std::vector<peru::P<CDynamicRowListBoxRowItem>>
sortTrackListByStart(std::vector<peru::P<CDynamicRowListBoxRowItem>> items)
{
    // Stable, so items with equal starts keep the order they came in; only the vector passed by
    // value is reordered.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->getStart() < b->getStart(); });
    return items;
}

double trackListSubtitleDropShift(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& dragged, double dropTime,
                                  double totalLength)
{
    if (dragged.empty())
        return 0;
    // The front item must be the earliest, as sortTrackListByStart leaves it, since it alone is
    // measured. With a show of 60 s, an item at 10 lasting 5 s and a drop at 58, the start becomes
    // 55 and the shift 45.
    const CDynamicRowListBoxRowItem& first = *dragged.front();
    const double length = first.getDuration();
    // An unset edit marker snaps to -1: nothing may land before the show's start.
    double start = std::max(dropTime, 0.0);
    if (start + length > totalLength)
        start = totalLength - length;
    return start - first.getStart();
}

} // namespace med
