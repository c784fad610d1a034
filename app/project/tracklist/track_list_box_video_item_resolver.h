#pragma once
// Thumbnails of pictures and frames of clips, made by one worker thread job by job. Jobs come and go on the GUI
// thread; results travel back as posted events. Items may die with their last job reference, and item bitmaps
// belong to the GUI thread, so whatever the worker lets go of is released there too.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/string.h>

#include "app/shell/media_file_helpers.h"
#include "framework/core/object/object.h"
#include "framework/core/thread/thread.h"

namespace med {

class CTrackListBoxVideoItem;
class CTrackListBoxVideoItemListenerThread;

// The display aspect the project is made for: the engine's when it answers, else the application object's.
double trackListDisplayAspect();

struct ITrackListBoxFrameGrabber : public virtual peru::IBase
{
    // An invalid image when the file gives no frame there.
    virtual wxImage getFrame(double seconds) = 0;
    virtual void close() = 0;
};

// What the worker reads media with; the defaults use the engine and the picture readers.
struct CTrackListBoxResolverMedia
{
    std::function<double()> displayAspect;
    std::function<CPictureWithDate(const wxString& path, double rotation, std::int32_t width, double aspect)>
        loadPicture;
    // Opened and ready; raises when the file cannot be opened.
    std::function<peru::P<ITrackListBoxFrameGrabber>(const wxFileName& file)> openGrabber;

    static CTrackListBoxResolverMedia engineMedia();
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

    // Receives id 6478 each time a worker ends; not owned.
    void setFinishedListener(wxEvtHandler* listener);
    // A known item keeps its place and takes the new times; its results for the old ones are dropped.
    // Raises med::CError when no worker can be started.
    void addItem(CTrackListBoxVideoItem* item, const std::vector<double>& times);
    // Moves a waiting job right behind the head.
    void prioritizeItem(CTrackListBoxVideoItem* item);
    // Only a job at the head is cancelled; one further back is worked later.
    void cancelItem(CTrackListBoxVideoItem* item);
    void clear();
    void pause();
    void resume();
    // Frames still to come over all jobs.
    std::int32_t getPendingCount();
    wxString getCurrentFileName();
    void addFailedFile(const wxString& name);
    wxArrayString takeFailedFiles();

    // The worker's side.
    bool takeNextJob(peru::P<CTrackListBoxVideoItem>& item, std::vector<double>& times);
    // An invalid image is an unreadable picture.
    void deliverPicture(CTrackListBoxVideoItem* item, const wxImage& image, const wxDateTime& date);
    void deliverFrame(CTrackListBoxVideoItem* item, int index, const wxImage& image);
    void finishJob(CTrackListBoxVideoItem* item);
    // Hands a reference to the GUI thread, which lets go of it there.
    void releaseOnGuiThread(peru::P<peru::IBase> object);

    // The items of the queued jobs, head first, and whether the head is in progress.
    std::vector<CTrackListBoxVideoItem*> getQueuedItems();
    bool isHeadInProgress();
    bool hasWorker();
    // Waits until the last started worker has returned.
    void joinWorker();

private:
    void deliver(CTrackListBoxVideoItem* item, int index, const wxImage& image, const wxDateTime& date);
    void startWorkerLocked();
    void workerEndsLocked();
    bool headBelongsTo(const CTrackListBoxVideoItem* item) const;

    std::list<peru::P<CCachedItem>> m_queue;
    std::map<const CTrackListBoxVideoItem*, std::list<peru::P<CCachedItem>>::iterator> m_index;
    // Releasing a job may destroy its item, whose destructor cancels its job: the lock is taken again.
    std::recursive_mutex m_queueLock;
    peru::P<CTrackListBoxVideoItemListenerThread> m_worker;
    peru::P<peru::IThread> m_workerThread;
    std::mutex m_nameLock;
    wxString m_currentFileName;
    std::atomic<bool> m_paused{false};
    wxEvtHandler* m_eventTarget;
    wxEvtHandler* m_finishedListener = nullptr;
    wxArrayString m_failedFiles;
    peru::P<peru::ISignal> m_abort;
    CTrackListBoxResolverMedia m_media;
    std::uint32_t m_startDelay = 250;
};

// The worker: works the queue until it runs dry or the resolver is paused, then ends.
class CTrackListBoxVideoItemListenerThread : public peru::CObject
{
public:
    CTrackListBoxVideoItemListenerThread(const peru::P<CTrackListBoxVideoItemResolver>& resolver,
                                         const peru::P<peru::ISignal>& abort, const CTrackListBoxResolverMedia& media,
                                         std::uint32_t startDelay);
    void entry();

private:
    void workPicture(const peru::P<CTrackListBoxVideoItem>& item);
    void workClip(const peru::P<CTrackListBoxVideoItem>& item, const std::vector<double>& times);

    peru::P<peru::ISignal> m_abort;
    peru::P<CTrackListBoxVideoItemResolver> m_resolver;
    CTrackListBoxResolverMedia m_media;
    std::uint32_t m_startDelay;
    double m_displayAspect = 0;
};

} // namespace med
