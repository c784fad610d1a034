/*
 * Searches a video clip forwards or backwards for the next abrupt change of picture. The search
 * moves in time windows away from the start position; for each window a frame source is opened,
 * its frames are collected, and neighbours are compared in the direction of travel. A pair counts
 * as a cut when its colour difference stands out from the recent ones, a history that is carried
 * from pair to pair. Existing cuts in the clip limit the search and supply the fallback result. An
 * abort returns the start position.
 */
#include "app/project/clip_editor/video_cut_detector.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "app/project/tracklist/track_list_box_items.h"

namespace med {

namespace {

// Fits the engine's video reader to the interface the detector works with, and keeps the reader
// alive through its counted pointer.
class CVideoCutEngineGrabber : public peru::CObject, public IVideoCutFrameSource
{
public:
    explicit CVideoCutEngineGrabber(const peru::P<CNVXVideo>& grabber) : m_grabber(grabber) {}
    std::vector<CNVXVideo::Frame> grabRange(double start, double end,
                                            CNVXVideo::IBitmapRangeListener* listener) override
    {
        return m_grabber->grabRange(start, end, listener);
    }

private:
    peru::P<CNVXVideo> m_grabber;
};

} // namespace

peru::P<IVideoCutFrameSource> openVideoCutGrabber(const wxFileName& file)
{
    return peru::adoptPtr(new CVideoCutEngineGrabber(peru::adoptPtr(new CNVXVideo(file, 3))));
}

peru::P<IVideoCutFrameSource> openVideoCutGrabber(const wxFileName& file, CKestrelHandler& handler)
{
    return peru::adoptPtr(new CVideoCutEngineGrabber(peru::adoptPtr(new CNVXVideo(file, 3, handler, nullptr))));
}

CVideoCutDetector::CVideoCutDetector()
    : m_sources([](const wxFileName& file) { return openVideoCutGrabber(file); })
{}

CVideoCutDetector::~CVideoCutDetector() = default;

double CVideoCutDetector::searchNextCut(const CTrackListBoxVideoClipItem& clip, double position, double lower,
                                        double upper)
{
    return searchCut(clip, position, lower, upper, 1);
}

double CVideoCutDetector::searchPreviousCut(const CTrackListBoxVideoClipItem& clip, double position, double lower,
                                            double upper)
{
    return searchCut(clip, position, lower, upper, -1);
}

double CVideoCutDetector::searchCut(const CTrackListBoxVideoClipItem& clip, double position, double lower,
                                    double upper, int direction)
{
    const double d = direction < 0 ? -1.0 : 1.0;
    // Starting 0.1 s away keeps the search from finding again the cut it stands on. If this
    // already lies at or past a limit, the loop below does not run and the fallback is returned.
    double cur = position + 0.1 * d;
    if (cur > upper)
        cur = upper;
    if (cur < lower)
        cur = lower;

    const std::vector<CTrackListBoxVideoClipItem::Cut> cuts = clip.getCuts();
    double result = d >= 0 ? upper : lower;
    // The loops take the first match, so they rely on the cuts being in ascending order. With a
    // cut from 10 to 12, searching forwards from 5 stops at 10 and falls back to 12.01; searching
    // backwards from 20 stops at 12 and falls back to 9.99.
    if (d < 0) {
        for (auto it = cuts.rbegin(); it != cuts.rend(); ++it)
            if (it->second < position) {
                lower = it->second;
                result = it->first - 0.01;
                break;
            }
    } else {
        for (const auto& cut : cuts)
            if (cut.first > position) {
                upper = cut.first;
                result = cut.second + 0.01;
                break;
            }
    }

    // The frame of the previous window next to this one: the windows overlap by it, so a change between the last
    // frame of one window and the first of the next is seen. A frame the grabber gives in both windows is
    // compared once.
    std::optional<CCutImage> edge;
    while (lower < cur && cur < upper) {
        const double start = std::max(std::min(cur, cur + kWindowSeconds * d), lower);
        const double end = std::min(std::max(cur, cur + kWindowSeconds * d), upper);
        std::vector<CCutImage> images;
        bool empty = false;
        {
            // The source is released at the end of this block, before the comparing starts. The
            // empty flag is taken before the edge frame is added, so a window without frames of
            // its own still ends the search.
            const peru::P<IVideoCutFrameSource> source = m_sources(clip.getFile());
            empty = searchRange(*source, images, start, end);
        }
        if (edge) {
            const double seen = edge->time;
            // Drops frames at or behind the edge. Going forwards with an edge at 10.0, frames at
            // 9.96 and 10.0 go and 10.04 stays; going backwards the sign turns this round.
            std::erase_if(images, [&](const CCutImage& image) { return (image.time - seen) * d <= 0; });
            if (d >= 0)
                images.insert(images.begin(), std::move(*edge));
            else
                images.push_back(std::move(*edge));
            edge.reset();
        }
        if (!images.empty())
            edge = d >= 0 ? images.back() : images.front();
        const int n = static_cast<int>(images.size());
        // Frames are in ascending time, so the backward search walks from the end. Either way the
        // time returned is that of the frame reached second: the first after the change going
        // forwards, the last before it going backwards.
        if (d >= 0) {
            for (int i = 0; i + 1 < n; ++i) {
                if (aborted())
                    return position;
                if (onNewFrame(images[i].image, images[i + 1].image))
                    return images[i + 1].time;
            }
        } else {
            for (int i = n - 1; i >= 1; --i) {
                if (aborted())
                    return position;
                if (onNewFrame(images[i].image, images[i - 1].image))
                    return images[i - 1].time;
            }
        }
        // An abort that emptied the window is still an abort, not the end of the file.
        if (aborted())
            return position;
        cur += kWindowSeconds * d;
        if (empty)
            break;
    }
    return result;
}

bool CVideoCutDetector::searchRange(IVideoCutFrameSource& source, std::vector<CCutImage>& images, double start,
                                    double end)
{
    if (start > end)
        std::swap(start, end);
    images.clear();
    // The detector passes itself as listener, so frame() below is called during the grab and can
    // stop it. The result is true when there are no frames.
    for (CNVXVideo::Frame& page : source.grabRange(start, end, this))
        images.push_back(CCutImage{page.time, std::move(page.image)});
    return images.empty();
}

bool CVideoCutDetector::frame(const CNVXVideo::Frame& record, bool& stop)
{
    if (aborted()) {
        stop = true;
        return false;
    }
    // Progress is reported for one frame in five, but each accepted frame is counted.
    if (m_progress && m_frameCount % 5 == 0)
        m_progress->onProgress(this, record.time, record.image);
    ++m_frameCount;
    return true;
}

bool CVideoCutDetector::onNewFrame(const wxImage& a, const wxImage& b)
{
    if (!a.IsOk() || !b.IsOk())
        return false;
    const int width = a.GetWidth();
    const int height = a.GetHeight();
    // Both come from one grabber; a differing size would read past the end of the second picture.
    const wxImage other = b.GetSize() == a.GetSize() ? b : b.Scale(width, height);
    const unsigned char* p = a.GetData();
    const unsigned char* q = other.GetData();
    std::uint64_t sums[3] = {0, 0, 0};
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            sums[c] += static_cast<std::uint64_t>(std::abs(int(p[3 * i + c]) - int(q[3 * i + c])));
    // Dividing by pixels times 255 brings each channel into 0 to 1, whatever the picture size.
    const double scale = static_cast<double>(pixels) * 255.0;
    const Difference current{sums[0] / scale, sums[1] / scale, sums[2] / scale};

    // The current value enters the history before the mean is taken. With five entries or fewer
    // five times the mean is at least the current value, so no cut can be reported yet. With nine
    // entries of 0.01 and a current 0.2 the mean is 0.029, and 0.2 exceeds 0.145, so it is a cut.
    // One channel is enough.
    m_history.push_back(current);
    if (m_history.size() > kHistorySize)
        m_history.pop_front();
    Difference mean{0, 0, 0};
    for (const Difference& entry : m_history) {
        mean.red += entry.red;
        mean.green += entry.green;
        mean.blue += entry.blue;
    }
    const double count = static_cast<double>(m_history.size());
    return current.red > 5.0 * (mean.red / count) || current.green > 5.0 * (mean.green / count) ||
           current.blue > 5.0 * (mean.blue / count);
}

} // namespace med
