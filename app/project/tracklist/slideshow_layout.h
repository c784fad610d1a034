#pragma once
// The slideshow's rules over the track list's rows, free of the window: laying the main row out in time,
// fitting the durations to the music, trimming subtitles and overlay credits, and the rows as a show. The list
// window runs them on its rows; the rows may as well stand alone.
#include <cstdint>
#include <functional>
#include <vector>

#include "app/project/dynamic_row_list_box_row.h"
#include "framework/core/object/object.h"

namespace peru {
class CMersenneTwisterRandomNumberGenerator;
}

namespace med {

class CPluginItem;
class CShow;
class CSlideDuration;
struct ITracklistWriter;

// Takes an item out of its row; the list window removes through itself so that its selection follows.
using TrackListRemover = std::function<void(IDynamicRowListBoxRow& row, CDynamicRowListBoxRowItem* item)>;

// Removes straight from the row.
void removeFromTrackListRow(IDynamicRowListBoxRow& row, CDynamicRowListBoxRowItem* item);

struct CSlideshowLayoutSource
{
    // Transitions picked at random; may be empty.
    std::vector<peru::P<CPluginItem>> randomTransitions;
    // Every installed transition, for new transition items when there are no random ones.
    std::vector<peru::P<CPluginItem>> installedTransitions;
    // Null draws 0 every time.
    peru::CMersenneTwisterRandomNumberGenerator* generator = nullptr;
};

// Pictures, clips and time-stamped credits one after the other with a transition between each two, opening
// credits first and closing credits last. A given transition goes to every transition not set by hand.
void layoutSlideshowRow(CDynamicRowListBoxRowImpl& mainRow, const CSlideshowLayoutSource& source,
                        const peru::P<CPluginItem>& transition, double pictureDuration, double transitionDuration,
                        const TrackListRemover& remove = removeFromTrackListRow);

// The picture and transition durations that fit the show to the music, the fixed items taken out first.
void computeAutoLengthDurations(IDynamicRowListBoxRow& mainRow, const CSlideDuration& durations, double musicDuration,
                                double& pictureDuration, double& transitionDuration);

// The end of the last item that is no credits, less the credits that are played before or between the
// pictures rather than laid over them.
double computeContentLength(IDynamicRowListBoxRow& mainRow);

// Overlay credits longer than the content are cut to it.
void fitOverlayCreditsInRow(IDynamicRowListBoxRow& mainRow);

// Subtitles that start at or after the time go; those that run past it end there.
void trimSubtitleRow(IDynamicRowListBoxRow& subtitleRow, double time,
                     const TrackListRemover& remove = removeFromTrackListRow);

// The rows as a show: the main row's items in its order with their times, the titles in the subtitle row's order.
void fillShowFromRows(IDynamicRowListBoxRow& mainRow, CDynamicRowListBoxRowImpl& subtitleRow, CShow& show);

} // namespace med
