/*
 * Turns box sizes, times and cut lists into pixel positions and item times for the track-list
 * items, with no state of its own. Pictures go through the fit room and then the aspect fit, clips
 * through the strip layout and the cut marks, and subtitles through the lane and overlap
 * functions.
 */
#include "app/project/tracklist/track_list_box_item_geometry.h"

#include <algorithm>
#include <cmath>

namespace med {

wxSize trackListPictureFitRoom(int width, int height)
{
    // The minimum box exceeds the inset by 1, so the room is at least 1 x 1 pixel.
    return wxSize(std::max(width, kTrackListPictureMinimumBox) - kTrackListPictureInset,
                  std::max(height, kTrackListPictureMinimumBox) - kTrackListPictureInset);
}

wxSize trackListFitKeepingAspect(const wxSize& size, const wxSize& room)
{
    if (size.x <= 0 || size.y <= 0)
        return wxSize(0, 0);
    // The smaller ratio decides so that both sides fit: 400 x 300 into 100 x 100 scales by 0.25 to
    // 100 x 75.
    const double scale = std::min(static_cast<double>(room.x) / size.x, static_cast<double>(room.y) / size.y);
    return wxSize(static_cast<int>(std::lround(size.x * scale)), static_cast<int>(std::lround(size.y * scale)));
}

TrackListStripLayout trackListStripLayout(int width, int height, int textWidth, double pixelsPerSecond,
                                          double fileOffset, const CutList& cuts)
{
    TrackListStripLayout layout;
    layout.cellSize = height - 10;
    const int pitch = std::max(textWidth + layout.cellSize + 8, kTrackListStripMinimumPitch);
    const int count = std::min((width - kTrackListStripMargin) / pitch, kTrackListStripMaximumCells);
    if (count < 1) {
        layout.single = true;
        layout.cells.push_back({kTrackListStripMargin, fileOffset});
        return layout;
    }
    // Cells are spread over the whole width instead of packed at the pitch: width 1000 and pitch
    // 200 give 4 cells, 250 pixels apart, at 10, 260, 510 and 760.
    const int step = width / count;
    for (int k = 0; k < count; ++k) {
        const int x = kTrackListStripMargin + k * step;
        // Each cell stands for the time at its middle; without a scale the item time is 0, which
        // avoids dividing by 0.
        const double itemTime = pixelsPerSecond > 0 ? (x + layout.cellSize / 2) / pixelsPerSecond : 0.0;
        layout.cells.push_back({x, mapTimeOverCuts(itemTime, fileOffset, cuts)});
    }
    return layout;
}

std::vector<double> trackListCutMarkTimes(double fileOffset, const CutList& cuts)
{
    std::vector<double> times;
    double removed = fileOffset;
    for (const auto& [from, to] : cuts) {
        // Relies on cuts in ascending file time, since earlier ones shift later marks. With offset
        // 2 and cuts 5-7 and 10-11, the marks fall at 3 and 6.
        times.push_back(from - removed);
        removed += to - from;
    }
    return times;
}

wxRect trackListSubtitleLaneRect(const graphics::CDoubleRect& rowRect, int order)
{
    const int lane = static_cast<int>(rowRect.height * 0.25);
    const int n = order < 5 ? order : 4;
    return wxRect(static_cast<int>(rowRect.x), static_cast<int>(rowRect.y + lane * n),
                  std::max(static_cast<int>(rowRect.width), 3), std::max(lane, 3));
}

bool trackListSpansOverlap(double startA, double endA, double startB, double endB)
{
    // The first pair finds an end of B within A, the second an end of A within B, so a span wholly
    // inside the other is found either way round.
    return (startA <= startB && startB <= endA) || (startA <= endB && endB <= endA) ||
           (startB <= startA && startA <= endB) || (startB <= endA && endA <= endB);
}

} // namespace med
