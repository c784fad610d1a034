/*
 * Runs the scene cut search on made-up frames whose colour depends on their time, so the moment of
 * a change is known beforehand. The first tests feed pairs of frames straight to the comparison,
 * which judges each difference against the mean of its history. The next give the detector the
 * fake's factory and a clip, and check both the answer and the ranges it asked for. The last go
 * through the panel's helpers, which turn panel time into file time and back. The history belongs
 * to the detector, so a known mean needs a new one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/project/clip_editor/video_cut_detector.h"
#include "app/project/clip_editor/video_editor_panel.h"
#include "app/project/tests/clip_editor_fake_frames.h"
#include "app/project/tracklist/track_list_box_items.h"

using namespace med;
using clipeditortest::CFakeCutFrames;
using clipeditortest::flatCutImage;
using peru::P;

namespace {

// Each call makes a new detector, so no history passes from one search to the next.
P<CVideoCutDetector> sceneCutDetector(CFakeCutFrames& frames)
{
    P<CVideoCutDetector> detector = peru::adoptPtr(new CVideoCutDetector);
    detector->setFrameSourceFactory(frames.factory());
    return detector;
}

// The cuts are in file time, not in time on the track. The row goes in by address, so callers
// declare it before the clip and it outlives it.
P<CTrackListBoxVideoClipItem> sceneCutClip(CDynamicRowListBoxRowImpl& row, double start, double end,
                                           double fileOffset = 0,
                                           const std::vector<CTrackListBoxVideoClipItem::Cut>& cuts = {})
{
    P<CTrackListBoxVideoClipItem> clip =
        peru::adoptPtr(new CTrackListBoxVideoClipItem(nullptr, &row, wxFileName("/v/clip.mp4"), start, end));
    clip->setFileOffset(fileOffset);
    clip->setCuts(cuts);
    return clip;
}

// Grey before the time, white from it on.
std::function<wxColour(double)> sceneCutChangeAt(double time)
{
    // The small tolerance makes a frame whose computed time falls a hair below the change count as
    // white; otherwise rounding could move the cut by a frame.
    return [time](double t) { return t < time - 1e-9 ? wxColour(60, 60, 60) : wxColour(250, 250, 250); };
}

TEST(SceneCutCompare, NoCutWithinTheFirstFiveComparisons)
{
    const wxImage black = flatCutImage(*wxBLACK);
    const wxImage white = flatCutImage(*wxWHITE);
    // The mean includes the difference being judged. White after four equal pairs gives 255 / 5 =
    // 51, and five times that is 255, which is not more. After five equal pairs it is 255 / 6 =
    // 42.5, and 212.5 is exceeded, so the sixth comparison is the first that can answer true.
    for (int changeAt = 1; changeAt <= 6; ++changeAt) {
        SCOPED_TRACE(changeAt);
        CVideoCutDetector detector;
        for (int i = 1; i < changeAt; ++i)
            EXPECT_FALSE(detector.onNewFrame(black, black));
        EXPECT_EQ(detector.onNewFrame(black, white), changeAt == 6);
    }
}

TEST(SceneCutCompare, StrictlyMoreThanFiveTimesTheMeanInAnyChannel)
{
    // Five comparisons differing by 1 in a channel; the sixth by 25 is exactly five times the mean, by 26 more.
    struct Case
    {
        const char* what;
        int step;
        bool cut;
        int channel;
    };
    const Case cases[] = {{"red, five times", 25, false, 0},
                          {"red, more", 26, true, 0},
                          {"green, more", 26, true, 1},
                          {"blue, five times", 25, false, 2},
                          {"blue, more", 26, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Changes one channel of a flat grey and leaves the other two equal, so a cut can come
        // from that channel alone.
        const auto shade = [&](int value) {
            unsigned char rgb[3] = {100, 100, 100};
            rgb[c.channel] = static_cast<unsigned char>(100 + value);
            return flatCutImage(wxColour(rgb[0], rgb[1], rgb[2]));
        };
        CVideoCutDetector detector;
        for (int i = 0; i < 5; ++i)
            ASSERT_FALSE(detector.onNewFrame(shade(0), shade(1)));
        // With the sixth difference counted in, 25 gives a mean of 30 / 6 = 5 and a limit of
        // exactly 25, so no cut; 26 gives 31 / 6 and a limit of about 25.83, so a cut.
        EXPECT_EQ(detector.onNewFrame(shade(0), shade(c.step)), c.cut);
    }
}

TEST(SceneCutCompare, HistoryForgetsAllButTheLastTwenty)
{
    const wxImage black = flatCutImage(*wxBLACK);
    CVideoCutDetector detector;
    for (int i = 0; i < 20; ++i)
        detector.onNewFrame(black, flatCutImage(*wxWHITE));
    // Nineteen equal pairs push out all but one white difference, and the comparison below pushes
    // out that one. Its 10 then meets a mean of 10 / 20 = 0.5 and a limit of 2.5. Had one 255
    // stayed, the limit would be above 60 and no cut would be seen.
    for (int i = 0; i < 19; ++i)
        detector.onNewFrame(black, black);
    // With the white comparisons forgotten, a small change stands out against a mean of a twentieth of itself.
    EXPECT_TRUE(detector.onNewFrame(black, flatCutImage(wxColour(10, 10, 10))));
    EXPECT_EQ(detector.getHistorySize(), 20u);
}

TEST(SceneCutSearch, BoundsAndRemovedPartsWithoutAChange)
{
    CDynamicRowListBoxRowImpl row;
    struct Case
    {
        const char* what;
        std::vector<CTrackListBoxVideoClipItem::Cut> cuts;
        double position;
        int direction;
        double result;
        double lowestLooked, highestLooked;
    };
    // A search starts 0.1 away from the position, so 1 looks from 1.1 and 8 from 7.9. Where that
    // step passes the bound, no window is fetched; 99 and -99 stand for this. At a removed part
    // the search looks up to its near edge and answers 0.01 beyond the far one: 4 to 5 gives 5.01
    // forward, 2 to 3 gives 1.99 backward.
    const Case cases[] = {
        {"forward to the upper bound", {}, 1, 1, 10, 1.1, 10},
        {"backward to the lower bound", {}, 8, -1, 0, 0, 7.9},
        {"forward, closer than 0.1 to the bound", {}, 9.95, 1, 10, 99, -99},
        {"backward, closer than 0.1 to the bound", {}, 0.05, -1, 0, 99, -99},
        {"forward stops at a removed part", {{0.2, 0.5}, {4, 5}, {7, 8}}, 1, 1, 5.01, 1.1, 4},
        {"backward stops at a removed part", {{2, 3}, {8.5, 9}}, 8, -1, 1.99, 3, 7.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFakeCutFrames frames;
        P<CVideoCutDetector> detector = sceneCutDetector(frames);
        P<CTrackListBoxVideoClipItem> clip = sceneCutClip(row, 0, 10, 0, c.cuts);
        EXPECT_DOUBLE_EQ(detector->searchCut(*clip, c.position, 0, 10, c.direction), c.result);
        // Starting values that stay untouched when no range was asked for, matching the 99 and -99
        // of the table.
        double lowest = 99, highest = -99;
        for (const auto& [start, end] : frames.ranges()) {
            lowest = std::min(lowest, start);
            highest = std::max(highest, end);
        }
        EXPECT_NEAR(lowest, c.lowestLooked, 1e-9);
        EXPECT_NEAR(highest, c.highestLooked, 1e-9);
    }
}

TEST(SceneCutSearch, FindsTheChangeInBothDirections)
{
    CDynamicRowListBoxRowImpl row;
    P<CTrackListBoxVideoClipItem> clip = sceneCutClip(row, 0, 10);
    CFakeCutFrames frames;
    frames.colourAt = sceneCutChangeAt(5.0);
    EXPECT_NEAR(sceneCutDetector(frames)->searchNextCut(*clip, 1, 0, 10), 5.0, 1e-9) << "the new scene's first frame";
    // One frame of 0.04 s before the change: backward the search answers the old scene's last
    // frame, not the new one's first.
    EXPECT_NEAR(sceneCutDetector(frames)->searchPreviousCut(*clip, 8, 0, 10), 4.96, 1e-9)
        << "the last frame before the cut";
}

TEST(SceneCutSearch, ACutOnTheEdgeOfTwoWindowsIsSeen)
{
    // The fake's windows hold their start but not their end, so the change falls between two windows.
    struct Case
    {
        const char* what;
        double change, position;
        int direction;
        double result;
    };
    // Windows are 2 s long and start 0.1 from the position. In the first case the grey frame at
    // 2.96 ends one window and the white one at 3.0 begins the next, so comparing only within a
    // window would miss the cut.
    const Case cases[] = {
        {"forward: windows from 1.0 end at 3.0, where the new scene starts", 3.0, 0.9, 1, 3.0},
        {"forward, two windows on", 5.0, 0.9, 1, 5.0},
        {"backward: windows from 8.8 start at 6.8, the new scene's first frame", 6.8, 8.9, -1, 6.76},
    };
    CDynamicRowListBoxRowImpl row;
    P<CTrackListBoxVideoClipItem> clip = sceneCutClip(row, 0, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFakeCutFrames frames;
        frames.colourAt = sceneCutChangeAt(c.change);
        EXPECT_NEAR(sceneCutDetector(frames)->searchCut(*clip, c.position, 0, 10, c.direction), c.result, 1e-9);
        const auto ranges = frames.ranges();
        // Guards the case itself: if the window length or the first step changed, the change would
        // fall inside a window and the test would no longer cover an edge.
        EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(), [&](const std::pair<double, double>& range) {
            return std::abs((c.direction > 0 ? range.first : range.second) - c.change) < 1e-9;
        })) << "the change is on a window's edge";
    }
}

TEST(SceneCutSearch, AbortAnswersThePositionAndStopsGrabbing)
{
    CDynamicRowListBoxRowImpl row;
    P<CTrackListBoxVideoClipItem> clip = sceneCutClip(row, 0, 10);
    P<peru::ISignal> abort;
    peru::createSignal(abort);

    // Set while the first window's frames are in hand: the comparisons stop.
    CFakeCutFrames frames;
    // The change at 2.0 lies inside the first window, 1.1 to 3.1, so without the abort the answer
    // would be 2.0 and not the position 1.
    frames.colourAt = sceneCutChangeAt(2.0);
    frames.afterWindow = [&] { abort->set(); };
    P<CVideoCutDetector> detector = sceneCutDetector(frames);
    detector->setAbortSignal(abort);
    EXPECT_DOUBLE_EQ(detector->searchNextCut(*clip, 1, 0, 10), 1);
    EXPECT_EQ(frames.ranges().size(), 1u);

    // Set before: the grabber is told to stop at its first frame and keeps nothing; that is no end of the file.
    CFakeCutFrames stopped;
    // The signal is still set from above. These frames hold no change, so a search that took the
    // missing frames for the end would answer the bound 10.
    P<CVideoCutDetector> second = sceneCutDetector(stopped);
    second->setAbortSignal(abort);
    EXPECT_DOUBLE_EQ(second->searchNextCut(*clip, 1, 0, 10), 1);
    EXPECT_EQ(second->getFrameCount(), 0u);
    EXPECT_EQ(stopped.ranges().size(), 1u);
}

TEST(SceneCutSearch, ProgressEveryFifthFrameAndGrabberErrorsPassThrough)
{
    struct Recorder : IVideoCutDetectorProgressListener
    {
        std::vector<double> times;
        void onProgress(CVideoCutDetector*, double time, const wxImage& image) override
        {
            EXPECT_TRUE(image.IsOk());
            times.push_back(time);
        }
    } recorder;
    CDynamicRowListBoxRowImpl row;
    P<CTrackListBoxVideoClipItem> clip = sceneCutClip(row, 0, 10);
    CFakeCutFrames frames;
    P<CVideoCutDetector> detector = sceneCutDetector(frames);
    detector->setProgressListener(&recorder);
    std::vector<CVideoCutDetector::CCutImage> images;
    const P<IVideoCutFrameSource> source = frames.factory()(wxFileName());
    // The ends are put in order first: 0.6 to 1.0 holds ten frames 0.04 apart, from 0.6 to 0.96.
    EXPECT_FALSE(detector->searchRange(*source, images, 1.0, 0.6)) << "the ends are swapped";
    ASSERT_EQ(images.size(), 10u);
    EXPECT_NEAR(images.front().time, 0.6, 1e-9);
    ASSERT_EQ(recorder.times.size(), 2u);
    // 0.8 is five frames after 0.6, so reports are counted from the first frame on, not after the
    // fifth.
    EXPECT_NEAR(recorder.times[1], 0.8, 1e-9);
    EXPECT_TRUE(detector->searchRange(*source, images, 20, 20)) << "an empty range";

    frames.failOpening = true;
    EXPECT_THROW(detector->searchNextCut(*clip, 1, 0, 10), std::runtime_error);
}

TEST(SceneCutTimes, PanelAndFileTimeThroughRemovedParts)
{
    CDynamicRowListBoxRowImpl row;
    // The clip starts 10 s into its file and leaves out 11.0 to 11.5.
    P<CTrackListBoxVideoClipItem> clip = sceneCutClip(row, 20, 25, 10, {{11, 11.5}});
    // Panel time leaves out removed parts: 10 + 1.5 = 11.5 lies past 11.0, so the removed 0.5 is
    // added and gives 12.0. The upper bound is 10 + 5 + 0.5 = 15.5. The clip's place on the track,
    // 20 to 25, plays no part.
    const ClipEditorSearchBounds bounds = clipEditorSearchBounds(*clip, 1.5);
    EXPECT_DOUBLE_EQ(bounds.position, 12.0);
    EXPECT_DOUBLE_EQ(bounds.lower, 10);
    EXPECT_DOUBLE_EQ(bounds.upper, 15.5);

    CFakeCutFrames frames;
    frames.colourAt = sceneCutChangeAt(13.0);
    // Back to panel time: 13.0 - 10 - 0.5 = 2.5.
    EXPECT_NEAR(clipEditorFindCut(*sceneCutDetector(frames), *clip, 1.5, true), 2.5, 1e-9);
}

TEST(SceneCutTimes, ANegativeResultAnswersTheStartPosition)
{
    CDynamicRowListBoxRowImpl row;
    // A removed part that starts within 0.01 s of the file's start.
    P<CTrackListBoxVideoClipItem> clip = sceneCutClip(row, 0, 5, 0, {{0.005, 1}});
    CFakeCutFrames frames;
    EXPECT_DOUBLE_EQ(clipEditorFindCut(*sceneCutDetector(frames), *clip, 0.5, false), 0.5);
}

} // namespace
