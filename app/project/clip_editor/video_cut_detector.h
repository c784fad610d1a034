#pragma once
// Finds the nearest abrupt picture change (a cut between two scenes) forward or backward from a position of a
// video clip. Frames are decoded 50 pixels wide in windows of two seconds; consecutive frames are compared by
// their mean colour difference, and a frame whose difference is more than five times the recent average starts
// a new scene. Everything is in file time (seconds from the start of the clip's file); the clip's removed parts
// bound the search. Runs on a worker thread; the abort signal is set from elsewhere.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include <wx/filename.h>
#include <wx/image.h>

#include "framework/core/object/object.h"
#include "framework/core/thread/thread.h"
#include "render/enginelink/nvx_video.h"

namespace med {

class CTrackListBoxVideoClipItem;
class CVideoCutDetector;

struct IVideoCutDetectorProgressListener
{
    virtual ~IVideoCutDetectorProgressListener() = default;
    // On the detector's thread; the image stays the detector's, a listener that keeps it copies it.
    virtual void onProgress(CVideoCutDetector* detector, double time, const wxImage& image) = 0;
};

struct IVideoCutDetectorFinishListener
{
    virtual ~IVideoCutDetectorFinishListener() = default;
    virtual void onFinish(double time) = 0;
};

// The frames of one search window: a fresh source per window, released when the window is done.
struct IVideoCutFrameSource : public virtual peru::IBase
{
    virtual std::vector<CNVXVideo::Frame> grabRange(double start, double end,
                                                    CNVXVideo::IBitmapRangeListener* listener) = 0;
};
// Raises the grabber's errors when the file cannot be decoded.
using VideoCutFrameSourceFactory = std::function<peru::P<IVideoCutFrameSource>(const wxFileName& file)>;
// The engine's grabber with 50-pixel frames: the application's engine, or a handler of the caller's.
peru::P<IVideoCutFrameSource> openVideoCutGrabber(const wxFileName& file);
peru::P<IVideoCutFrameSource> openVideoCutGrabber(const wxFileName& file, CKestrelHandler& handler);

class CVideoCutDetector : public peru::CObject, public CNVXVideo::IBitmapRangeListener
{
public:
    static constexpr std::size_t kHistorySize = 20;
    static constexpr double kWindowSeconds = 2.0;

    // One examined frame.
    struct CCutImage
    {
        double time = 0;
        wxImage image;
    };

    CVideoCutDetector();
    ~CVideoCutDetector() override;

    void setAbortSignal(const peru::P<peru::ISignal>& signal) { m_abort = signal; }
    void setProgressListener(IVideoCutDetectorProgressListener* listener) { m_progress = listener; }
    void setFrameSourceFactory(VideoCutFrameSourceFactory factory) { m_sources = std::move(factory); }

    // Bounds and result in file time. Without a cut: the bound in the search direction, or the far end of the
    // nearest removed part. An abort answers the position given.
    double searchNextCut(const CTrackListBoxVideoClipItem& clip, double position, double lower, double upper);
    double searchPreviousCut(const CTrackListBoxVideoClipItem& clip, double position, double lower, double upper);
    double searchCut(const CTrackListBoxVideoClipItem& clip, double position, double lower, double upper,
                     int direction);
    // Fills the list with the frames of the range in time order; true when it stays empty.
    bool searchRange(IVideoCutFrameSource& source, std::vector<CCutImage>& images, double start, double end);
    // True when b starts a new scene after a. Every call enters the history.
    bool onNewFrame(const wxImage& a, const wxImage& b);

    // The grabber's per-frame call.
    bool frame(const CNVXVideo::Frame& record, bool& stop) override;

    std::uint32_t getFrameCount() const { return m_frameCount; }
    std::size_t getHistorySize() const { return m_history.size(); }

private:
    struct Difference
    {
        double red, green, blue;
    };
    bool aborted() const { return m_abort && m_abort->isSet(); }

    std::uint32_t m_frameCount = 0;
    std::deque<Difference> m_history;
    peru::P<peru::ISignal> m_abort;
    IVideoCutDetectorProgressListener* m_progress = nullptr;
    VideoCutFrameSourceFactory m_sources;
};

} // namespace med
