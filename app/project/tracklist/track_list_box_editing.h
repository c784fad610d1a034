#pragma once
// The track list's editing rules over its rows, free of the window: where a dragged time snaps, how far an edge
// may be dragged, and how a drop reorders the main row or moves subtitles. The list window runs them with the
// state of the gesture in hand.
#include <utility>
#include <vector>

#include "app/project/dynamic_row_list_box_row.h"
#include "framework/core/object/object.h"

namespace med {

// The modifier keys held during a gesture.
struct CTrackListKeys
{
    bool control = false;
    bool alt = false;
    bool shift = false;
};

// What a dragged time snaps to.
enum class TrackListSnap {
    free,
    mainStarts,
    subtitleStarts,
    editMarker,
};

// The row is the row index of the drag; the first key held of Ctrl, Alt and Shift decides.
TrackListSnap trackListSnapRule(int row, bool edgeDrag, const CTrackListKeys& keys);

// The nearest start of a selectable picture, clip or subtitle in the direction given, or the row's end, never a
// time within 0.0001 s of the excluded one; the fallback when nothing lies that way.
double findTrackListSnapPoint(IDynamicRowListBoxRow& row, double time, double fallback, double excludedTime,
                              bool forward);

// The time a move drag in the main row aims at. A time in the gap between two pictures or clips (over the
// transition that joins them) stands for the start of the one after it, so that the drop lands in that gap and
// not before the picture left of it; any other time stands for itself.
double trackListDropAim(IDynamicRowListBoxRow& mainRow, double time);

// Length limits of an edge drag; values not above 0 set no limit.
struct CTrackListResizeLimits
{
    double minimum = -1;
    double maximum = -1;
};

// The start a dragged left edge may take: at least 1 s before the end and not before 0.
double clampTrackListLeftEdge(double time, double end, const CTrackListResizeLimits& limits);
// The end a dragged right edge may take below the cap (no cap when not above 0).
double clampTrackListRightEdge(double time, double start, double cap, const CTrackListResizeLimits& limits);
// The latest end an item of the row may be dragged to before the listener's limits: the show's end in the
// subtitle row, 300 s of credits, 30 s of anything else.
double trackListRightEdgeCap(const CDynamicRowListBoxRowItem& item, double start, bool inSubtitleRow,
                             double totalLength);

// Every other item of the main row that starts after the time moves by the shift.
void shiftTrackListItemsAfter(IDynamicRowListBoxRow& mainRow, const CDynamicRowListBoxRowItem* resized, double after,
                              double shift);

// How far a drop of dragged subtitles moves them: the first starts at the drop time, or ends at the show's end when it
// would run past it. A drop time before 0 counts as 0.
double trackListSubtitleDropShift(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& dragged, double dropTime,
                                  double totalLength);

// The dragged items in start order.
std::vector<peru::P<CDynamicRowListBoxRowItem>>
sortTrackListByStart(std::vector<peru::P<CDynamicRowListBoxRowItem>> items);

} // namespace med
