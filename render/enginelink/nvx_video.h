#pragma once
// Frames of one video file, one at a time or over a time range, decoded by a small media graph of the
// grabber's own that ends in a sink node receiving RGB pictures. Grabbers run on worker threads, so they hand
// out images; callers make bitmaps of them on the GUI thread. The manager closes the graphs of idle grabbers
// so that decoders and files are not held open.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "engine/include/nvx.h"
#include "framework/core/object/object.h"
#include "framework/core/thread/thread.h"
#include "render/encode/nvx_ref.h"
#include "render/enginelink/kestrel_handler.h"

namespace med {

class CNVXVideoManager;

class CNVXVideo : public peru::CObject
{
public:
    // One frame of a range: its time in seconds from the start of the file, and the picture.
    struct Frame
    {
        double time = 0;
        wxImage image;
    };

    struct IBitmapRangeListener : public virtual peru::IBase
    {
        // True keeps the record in the range's result; setting stop ends the range.
        virtual bool frame(const Frame& record, bool& stop) = 0;
    };

    // Size mode 1: frames 96 wide, 2: 90 wide, 3: 50 wide, any other: the display's output width. Reads the
    // display and media information through the application object's engine handler, and reports its use
    // to the application object's grabber manager. Raises the engine handler's errors.
    CNVXVideo(const wxFileName& file, std::int32_t sizeMode);
    // With a handler and a manager of the caller's (the manager may be null).
    CNVXVideo(const wxFileName& file, std::int32_t sizeMode, CKestrelHandler& handler,
              const peru::P<CNVXVideoManager>& manager);
    // As the first, with the file's information the caller has read already: the file is not probed again.
    CNVXVideo(const wxFileName& file, std::int32_t sizeMode, const peru::P<CKestrelHandlerMovieInfo>& movieInfo);
    ~CNVXVideo() override;
    CNVXVideo(const CNVXVideo&) = delete;
    CNVXVideo& operator=(const CNVXVideo&) = delete;

    // Builds the graph unless it is open. Raises peru::CError when the media-graph library cannot make it.
    void open();
    // Ends the graph; the next request opens it again.
    void close();
    bool isOpen() const;

    // The frame at or after a time; the blank display-sized picture past the end of the file; a blank
    // 100 x 100 picture when the graph gives nothing for too long; an invalid image when the graph fails.
    wxImage getFrameBitmap(double seconds);
    // The frames from start to end, each offered to the listener when there is one.
    std::vector<Frame> getFrames(double start, double end, IBitmapRangeListener* listener);
    std::vector<Frame> grabRange(double start, double end, IBitmapRangeListener* listener)
    {
        return getFrames(start, end, listener);
    }

    // The size of the pictures the graph delivers to the sink.
    wxSize getSinkSize() const { return wxSize(m_sinkWidth, m_sinkHeight); }
    const wxFileName& getFile() const { return m_file; }

private:
    struct CSinkNode;
    static NVXId createSinkNode(NVXPlugin plugin, NVXGraph graph, const char* nodeName, std::int32_t flags,
                                void* user) noexcept;
    static std::int32_t connectSink(NVXGraph graph, NVXId port, NVXId peer, NVXList queue, void* nodeUser) noexcept;
    static std::int32_t workSink(NVXGraph graph, NVXId node, void* nodeUser) noexcept;
    static void destroySinkNode(void* nodeUser) noexcept;

    void initialise(CKestrelHandler& handler, const peru::P<CKestrelHandlerMovieInfo>* movieInfo = nullptr);
    void openLocked();
    void closeLocked();
    void addSinkNode();
    bool buildDecoderChain(NVXId readNode);
    void prime();
    void seek(double seconds);
    // Works the graph until stop answers true or the graph finishes; at most maxIdleSteps steps in a row in
    // which no table reached the sink. False when the step limit ended it.
    bool work(const std::function<bool()>& stop, int maxIdleSteps);
    void handleTable(NVXTable table);
    wxImage pictureOf(NVXTable table, std::int64_t width, std::int64_t height) const;
    wxImage blankPicture() const;

    wxFileName m_file;
    wxArrayString m_modules;
    bool m_open = false;
    std::int32_t m_sizeMode;
    std::int32_t m_sinkWidth = 0;
    std::int32_t m_sinkHeight = 0;
    double m_requested = -1.0;
    double m_rangeEnd = 0;
    double m_lastFrameTime = -1.0;
    double m_baseTime = -1.0;
    bool m_priming = false;
    bool m_endOfStream = false;
    bool m_rangeMode = false;
    wxImage m_current;
    bool m_rangeDone = false;
    IBitmapRangeListener* m_listener = nullptr;
    std::vector<Frame> m_frames;
    std::uint64_t m_tablesTaken = 0;
    mge::kestrel::CContextRef m_context;
    mge::kestrel::CGraphRef m_graph;
    mge::kestrel::CPluginRef m_sinkPlugin;
    mge::kestrel::CListRef m_sinkFormats;
    NVXId m_decoder = 0;
    NVXId m_frameRateConverter = 0;
    bool m_ffmpegDecoder = false;
    mutable std::recursive_mutex m_lock;
    peru::P<CKestrelHandlerDisplaySystemInfo> m_display;
    peru::P<CKestrelHandlerMovieInfo> m_movieInfo;
    peru::P<CNVXVideoManager> m_manager;
};

// Remembers when each grabber was last used and closes the graphs of those idle for more than 30 s on a
// clean-up thread. It holds plain references: grabbers unregister themselves when they die. Its lock is
// always taken before a grabber's.
class CNVXVideoManager : public peru::CObject
{
public:
    // Milliseconds of a clock that may wrap; only differences count.
    using Clock = std::function<std::uint32_t()>;

    CNVXVideoManager();
    ~CNVXVideoManager() override;
    CNVXVideoManager(const CNVXVideoManager&) = delete;
    CNVXVideoManager& operator=(const CNVXVideoManager&) = delete;

    void touch(CNVXVideo* grabber);
    void unregister(CNVXVideo* grabber);
    // Once, at program start; a second call does nothing.
    void startCleanupThread();
    // Signals the thread to stop and waits for it; at exit.
    void stopCleanupThread();
    // One pass of the clean-up thread: closes and forgets the grabbers idle for more than 30 s.
    void cleanUp();
    bool isRegistered(CNVXVideo* grabber) const;

    // For tests: another clock, and a shorter wait between passes (100 waits of that many ms).
    void setClock(Clock clock);
    void setWaitStep(std::uint32_t milliseconds) { m_waitStep = milliseconds; }

private:
    void run();
    std::uint32_t now() const;

    mutable std::mutex m_lock;
    std::map<CNVXVideo*, std::uint32_t> m_lastUse;
    Clock m_clock;
    std::atomic<std::uint32_t> m_waitStep{100};
    peru::P<peru::IThread> m_thread;
    peru::P<peru::ISignal> m_stop;
};

} // namespace med
