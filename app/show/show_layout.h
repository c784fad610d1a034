#pragma once
// The show's timing rules on the model: laying the main track out, fitting the durations to the music, and handing
// every item in time order to a track-list writer (the project file, a render description).
#include <cstddef>
#include <vector>

#include "app/show/show.h"

namespace peru {
class CMersenneTwisterRandomNumberGenerator;
}

namespace med {

struct ITracklistWriter;

struct CShowLayoutSource
{
    // Every installed transition, for new transitions when the show has no random ones.
    std::vector<peru::P<CPluginItem>> installedTransitions;
    // Null draws 0 every time.
    peru::CMersenneTwisterRandomNumberGenerator* generator = nullptr;
};

// The picture and transition durations the layout gives to items that resize themselves: the settings' own, or
// with automatic length those that fit the show to its music, the fixed items taken out first.
void computeShowDurations(const CShow& show, double& pictureDuration, double& transitionDuration);
// The same for the items of a main track over music of musicLength seconds.
void computeShowItemDurations(const std::vector<CShowItem>& items, const CSlideDuration& settings, double musicLength,
                              double& pictureDuration, double& transitionDuration);

// Pictures, clips and time-stamped credits one after the other with a transition between each two, opening credits
// first and closing credits last; a transition lasts as long as asked within the settings' range
// (CSlideDuration::kMaxTransitionSeconds), and one asked longer no longer than that or the shorter item it joins,
// whichever is longer. The settings' fixed
// transition goes to every transition not set by hand; without one, transitions not among the random ones get one
// of them.
void layoutShow(CShow& show, const CShowLayoutSource& source, double pictureDuration, double transitionDuration);
// The same, in place: only the items from the first that the layout changes are written, and the listeners hear of a
// layout from that index (nothing when nothing changed). False when the track holds no picture, clip or time-stamped
// credits, as laidOut below.
bool layoutSlideshow(CShow& show, const CShowLayoutSource& source, double pictureDuration, double transitionDuration);

// The same rules over the items of a main track in its order, laid out in place with the given random and fixed
// transitions (either may be empty). Answers, for each item afterwards, the index it had before, or -1 for a
// transition the layout made. laidOut is false when the track holds no picture, clip or time-stamped credits: then
// only its transitions went and nothing moved.
std::vector<std::ptrdiff_t> layoutShowItems(std::vector<CShowItem>& items, const CShowLayoutSource& source,
                                            const std::vector<peru::P<CPluginItem>>& randomTransitions,
                                            const peru::P<CPluginItem>& transition, double pictureDuration,
                                            double transitionDuration, bool& laidOut);

// The end of the last item of the main track that is no credits, less the credits played before or between the
// pictures rather than laid over them.
double getContentLength(const CShow& show);
// Overlay credits longer than the content are cut to it, each an edit of the show.
void fitShowOverlayCredits(CShow& show);
// Titles that start at or after the time leave the show; those that run past it end there, each an edit of the show.
void trimShowTitles(CShow& show, double time);

// Every item of the main track and the titles in time order. Each picture is extended over the transitions beside
// it, held as the layout holds them, so that the renderer can overlap pictures; a picture without a
// motion of its own gets the show's default one. transitionDuration is the length assumed where no transition stands;
// aspectRatio the output's width over height.
void writeShowTracks(const CShow& show, double transitionDuration, double aspectRatio, ITracklistWriter& writer);
// The same for the items of a main track and of the titles, with the given settings.
void writeShowItems(const std::vector<CShowItem>& main, const std::vector<CShowItem>& titles,
                    const CSlideDuration& settings, double transitionDuration, double aspectRatio,
                    ITracklistWriter& writer);

} // namespace med
