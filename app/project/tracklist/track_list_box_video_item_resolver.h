#pragma once
// Thumbnails of pictures and frames of clips, made by worker threads job by job. Jobs come and go on the GUI thread;
// results travel back as posted events. Items may die with their last job reference, and item bitmaps belong to the
// GUI thread, so whatever a worker lets go of is released there too.
//
// What workers hand to the GUI thread waits in one handover and reaches the window in turns of a few hundred, each
// after the toolkit has had its own events: thousands of thumbnails made at once cost the window a turn per few
// hundred, and it answers between turns.
//
// Several workers run at once, as many as the cores the program may use (four at most); each takes the first job
// no worker has taken, and at most one of them works a clip's frames (one frame grabber at a time). A picture's
// thumbnail is made once per file and kept in the thumbnail cache within its bound; the items keep none of its pixels.
// A clip's first job reads its file (what the engine finds of it, and its frame grabbers): it is a job like the
// others, so a project of many clips reads no more files at once than there are workers.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/string.h>

#include "app/project/tracklist/picture_thumbnail_cache.h"
#include "app/shell/media_file_helpers.h"
#include "framework/core/object/object.h"
#include "framework/core/thread/thread.h"

namespace kestrel {
struct IDecoderProgress;
}

namespace med {

class CKestrelHandlerMovieInfo;
class CNVXVideo;
class CTrackListBoxVideoClipItem;
class CTrackListBoxVideoItem;
class CTrackListBoxVideoItemListenerThread;
class CResolverHandover;

// The display aspect the project is made for: the engine's when it answers, else the application object's.
double trackListDisplayAspect();

struct ITrackListBoxFrameGrabber : public virtual peru::IBase
{
    // An invalid image when the file gives no frame there.
    virtual wxImage getFrame(double seconds) = 0;
    virtual void close() = 0;
};

// What a clip's read found of its file: nothing when the engine cannot read it (or the read was stopped); the
// grabbers only for a file with video.
struct CTrackListBoxClipMedia
{
    peru::P<CKestrelHandlerMovieInfo> info;
    peru::P<CNVXVideo> grabber;
    peru::P<CNVXVideo> previewGrabber;
};

// What the worker reads media with; the defaults use the engine and the picture readers.
struct CTrackListBoxResolverMedia
{
    std::function<double()> displayAspect;
    std::function<CPictureWithDate(const wxString& path, double rotation, std::int32_t width, double aspect)>
        loadPicture;
    // Opened and ready, from what was read of the file (null: the grabber reads it); raises when the file cannot be
    // opened.
    std::function<peru::P<ITrackListBoxFrameGrabber>(const wxFileName& file,
                                                     const peru::P<CKestrelHandlerMovieInfo>& info)>
        openGrabber;
    // A clip's file read for its row: probed unless `known` holds what was read of it already, then its grabbers
    // made and the first opened. The sink stops the read when it answers -1.
    std::function<CTrackListBoxClipMedia(const wxFileName& file, const peru::P<CKestrelHandlerMovieInfo>& known,
                                         kestrel::IDecoderProgress& sink)>
        readClip;

    static CTrackListBoxResolverMedia engineMedia();
};

struct ITrackListBoxCachedItem;

// The drawings items keep of themselves at their on-screen size, held within a bound: the one drawn longest ago is
// dropped first, so items out of sight hold none and are drawn again when they come back. GUI thread only.
class CTrackListBoxDrawings : public peru::CObject
{
public:
    // About forty screens of picture boxes.
    static constexpr std::size_t kDefaultByteLimit = std::size_t{32} << 20;

    explicit CTrackListBoxDrawings(std::size_t byteLimit = kDefaultByteLimit) : m_byteLimit(byteLimit) {}

    // The item drew with its drawing of that many bytes; drawings of others beyond the bound are dropped
    // (`clearCache`), never the item's own.
    void used(ITrackListBoxCachedItem* item, std::size_t bytes);
    // The item dropped its drawing, or is going.
    void forget(ITrackListBoxCachedItem* item);
    std::size_t getBytes() const { return m_bytes; }
    std::size_t getCount() const { return m_index.size(); }

private:
    using Order = std::list<std::pair<ITrackListBoxCachedItem*, std::size_t>>;
    Order m_order; // most recently drawn first
    std::map<ITrackListBoxCachedItem*, Order::iterator> m_index;
    std::size_t m_bytes = 0;
    std::size_t m_byteLimit;
};

class CTrackListBoxVideoItemResolver : public peru::CObject
{
public:
    // One job: the item and the times it asks for (a picture asks for 0).
    class CCachedItem : public peru::CObject
    {
    public:
        std::vector<double> times;
        peru::P<CTrackListBoxVideoItem> item;
        std::int32_t delivered = 0;
        bool inProgress = false;
        // Which taking of the job a worker works: results of an earlier one (the job was given new times, or
        // cancelled and queued again) are dropped.
        std::uint64_t take = 0;
        // Set when the job is cancelled or cleared while a worker has it: a clip stops after its current frame, and
        // the read of a clip's file at once.
        std::atomic<bool> cancelled{false};
        // The read of a clip's file, not frames.
        bool readsMedia = false;
        // Frames (`times`) were asked for while the file was read: the job stays for them once it is read.
        bool framesAfter = false;
        // What is known of a clip's file: the read skips the probe with it, the frames' grabber takes it.
        peru::P<CKestrelHandlerMovieInfo> info;
    };

    // What a worker works on: the job as it was taken.
    struct CTakenJob
    {
        peru::P<CCachedItem> job;
        peru::P<CTrackListBoxVideoItem> item;
        std::vector<double> times;
        std::uint64_t take = 0;
        bool readsMedia = false;
        peru::P<CKestrelHandlerMovieInfo> info;
    };

    // The target receives the frames (id 6469); it is not owned.
    explicit CTrackListBoxVideoItemResolver(wxEvtHandler* eventTarget);
    ~CTrackListBoxVideoItemResolver() override;
    CTrackListBoxVideoItemResolver(const CTrackListBoxVideoItemResolver&) = delete;
    CTrackListBoxVideoItemResolver& operator=(const CTrackListBoxVideoItemResolver&) = delete;

    // Set before the first job; workers take a copy when they start.
    void setMedia(const CTrackListBoxResolverMedia& media);
    // A worker's wait before its first job, 250 ms.
    void setStartDelay(std::uint32_t milliseconds) { m_startDelay = milliseconds; }
    // How many workers may run at once, at least 1; before the first job.
    void setWorkerLimit(int workers);
    int getWorkerLimit() const { return m_workerLimit; }

    const peru::P<CPictureThumbnailCache>& getThumbnailCache() const { return m_thumbnails; }
    const peru::P<CTrackListBoxDrawings>& getDrawings() const { return m_drawings; }

    // Receives id 6478 each time the last running worker ends; not owned.
    void setFinishedListener(wxEvtHandler* listener);
    // Called on the GUI thread after each job is queued (addItem, addMediaRead); empty for none.
    void setQueuedListener(std::function<void()> listener) { m_queuedListener = std::move(listener); }
    // The target is going: nothing more reaches it, and what waits for it is let go of on the GUI thread.
    void forgetTarget();
    // A known item keeps its place and takes the new times; its results for the old ones are dropped. A clip's
    // frames are grabbed with what is known of its file (`info`).
    // Raises med::CError when no worker can be started.
    void addItem(CTrackListBoxVideoItem* item, const std::vector<double>& times,
                 const peru::P<CKestrelHandlerMovieInfo>& info = nullptr);
    // Queues the read of the clip's file (see readClip), last; the item hears what was read in its onResolved. An
    // item has one job: this one replaces any other it had.
    void addMediaRead(CTrackListBoxVideoClipItem* item, const peru::P<CKestrelHandlerMovieInfo>& known);
    // Whether the item has a job, waiting or worked.
    bool hasItem(CTrackListBoxVideoItem* item);
    // Moves a waiting job right behind the head.
    void prioritizeItem(CTrackListBoxVideoItem* item);
    // Only a job that a worker has or the job at the head is cancelled; one further back is worked later, except
    // the read of a clip's file, which is dropped wherever it waits.
    void cancelItem(CTrackListBoxVideoItem* item);
    void clear();
    void pause();
    void resume();
    bool isPaused() const { return m_paused.load(); }
    // Frames still to come over all jobs.
    std::int32_t getPendingCount();
    // The file of the job taken last.
    wxString getCurrentFileName();
    void addFailedFile(const wxString& name);
    wxArrayString takeFailedFiles();

    // The worker's side. False when the worker is to end.
    bool takeNextJob(CTakenJob& taken);
    // A null or unreadable thumbnail is an unreadable picture.
    void deliverPicture(const CTakenJob& taken, const std::shared_ptr<const CPictureThumbnail>& thumbnail);
    void deliverFrame(const CTakenJob& taken, int index, const wxImage& image);
    // False when nobody takes what was read (the job went, or there is no target).
    bool deliverMedia(const CTakenJob& taken, const std::shared_ptr<CTrackListBoxClipMedia>& media);
    void finishJob(const CTakenJob& taken);
    // The read of a clip's file ended with what it read.
    void finishMediaJob(const CTakenJob& taken, const peru::P<CKestrelHandlerMovieInfo>& info);
    // Hands a reference to the GUI thread, which lets go of it there.
    void releaseOnGuiThread(peru::P<peru::IBase> object);

    // The items of the queued jobs, head first, and whether the head is in progress.
    std::vector<CTrackListBoxVideoItem*> getQueuedItems();
    bool isHeadInProgress();
    bool hasWorker();
    // Whether a worker runs or what workers made still waits for the GUI thread: a notice 6479 is still to come.
    bool isDelivering();
    // Waits until every started worker has returned.
    void joinWorker();
    // The same for at most `patience`: a worker held in a read that does not return (a hung network share) is left to
    // end on its own, holding what it needs. False when one was left.
    bool joinWorkerFor(std::chrono::milliseconds patience);

private:
    // The job of the taking, while it is still the one being worked.
    CCachedItem* takenJobLocked(const CTakenJob& taken) const;
    // Last in the queue, found by its item.
    void queueJobLocked(peru::P<CCachedItem> job);
    void addItemLocked(CTrackListBoxVideoItem* item, const std::vector<double>& times,
                       const peru::P<CKestrelHandlerMovieInfo>& info);
    void removeJobLocked(std::list<peru::P<CCachedItem>>::iterator place);
    void startWorkersLocked();
    void workerEndsLocked();
    static bool isClipJob(const CCachedItem& job);

    std::list<peru::P<CCachedItem>> m_queue;
    std::map<const CTrackListBoxVideoItem*, std::list<peru::P<CCachedItem>>::iterator> m_index;
    // Releasing a job may destroy its item, whose destructor cancels its job: the lock is taken again.
    std::recursive_mutex m_queueLock;
    int m_runningWorkers = 0;
    // Clip jobs a worker has: at most one frame grabber is open at a time.
    int m_clipsTaken = 0;
    std::vector<std::pair<peru::P<peru::IThread>, peru::P<CTrackListBoxVideoItemListenerThread>>> m_workerThreads;
    std::uint64_t m_takes = 0;
    std::mutex m_nameLock;
    wxString m_currentFileName;
    std::atomic<bool> m_paused{false};
    wxEvtHandler* m_eventTarget;
    wxEvtHandler* m_finishedListener = nullptr;
    std::function<void()> m_queuedListener;
    std::shared_ptr<CResolverHandover> m_handover;
    wxArrayString m_failedFiles;
    CTrackListBoxResolverMedia m_media;
    std::uint32_t m_startDelay = 250;
    int m_workerLimit;
    peru::P<CPictureThumbnailCache> m_thumbnails;
    peru::P<CTrackListBoxDrawings> m_drawings;
};

// A worker: works the queue until no job is left for it or the resolver is paused, then ends.
class CTrackListBoxVideoItemListenerThread : public peru::CObject
{
public:
    CTrackListBoxVideoItemListenerThread(const peru::P<CTrackListBoxVideoItemResolver>& resolver,
                                         const CTrackListBoxResolverMedia& media, std::uint32_t startDelay);
    void entry();
    bool hasReturned() const { return m_returned.load(); }

private:
    void workPicture(const CTrackListBoxVideoItemResolver::CTakenJob& taken);
    void workClip(const CTrackListBoxVideoItemResolver::CTakenJob& taken);
    void workMedia(const CTrackListBoxVideoItemResolver::CTakenJob& taken);

    peru::P<CTrackListBoxVideoItemResolver> m_resolver;
    CTrackListBoxResolverMedia m_media;
    std::uint32_t m_startDelay;
    double m_displayAspect = 0;
    std::atomic<bool> m_returned{false};
};

// The cores this process may run on, at least 1.
int trackListUsableCores();

// The engine's read of a clip's file for its row (CTrackListBoxResolverMedia::readClip); nothing without an engine.
CTrackListBoxClipMedia readClipForRow(const wxFileName& file, const peru::P<CKestrelHandlerMovieInfo>& known,
                                      kestrel::IDecoderProgress& sink);

} // namespace med
