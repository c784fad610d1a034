#pragma once
// Where the track-list items put their parts: picture boxes, clip film strips, cut marks and subtitle lanes.
// Plain arithmetic, shared by the items' painting and their tests.
#include <vector>

#include <wx/gdicmn.h>

#include "framework/core/toolkit/slideshow_helpers.h"
#include "graphics/document/geometry.h"

namespace med {

// A picture box narrower or lower than this is fitted as if it were this size.
constexpr int kTrackListPictureMinimumBox = 9;
// Width and height lost around the thumbnail, half on each side.
constexpr int kTrackListPictureInset = 8;
constexpr int kTrackListCanvasWidth = 512;

// The room a picture's canvas is fitted into inside a w x h box.
wxSize trackListPictureFitRoom(int width, int height);
// The size fitted into the room keeping its aspect, each side rounded to the nearest pixel.
wxSize trackListFitKeepingAspect(const wxSize& size, const wxSize& room);

constexpr int kTrackListStripMargin = 10;
constexpr int kTrackListStripMinimumPitch = 200;
constexpr int kTrackListStripMaximumCells = 20;

struct TrackListStripCell
{
    int x = 0;
    double fileTime = 0;
};

struct TrackListStripLayout
{
    int cellSize = 0;
    // True when the strip has no room for a pitch: one cell at the file offset and the short info text.
    bool single = false;
    std::vector<TrackListStripCell> cells;
};

// The cells of a w x h strip whose text is textWidth wide, at pixelsPerSecond on the item's time.
TrackListStripLayout trackListStripLayout(int width, int height, int textWidth, double pixelsPerSecond,
                                          double fileOffset, const CutList& cuts);
// The item times of the marks where cut stretches were taken out.
std::vector<double> trackListCutMarkTimes(double fileOffset, const CutList& cuts);

// A subtitle's lane in its row's rectangle: a quarter of the row each; orders above 4 draw as 4.
wxRect trackListSubtitleLaneRect(const graphics::CDoubleRect& rowRect, int order);

// Ends included: spans that only touch overlap.
bool trackListSpansOverlap(double startA, double endA, double startB, double endB);

} // namespace med
