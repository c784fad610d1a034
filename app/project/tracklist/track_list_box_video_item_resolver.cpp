/*
 * Loads picture thumbnails, clip frames and clip information on worker threads and hands them to
 * the GUI thread as events. Adding work queues one job per item and starts workers; each worker
 * takes jobs until none is left for it, delivers results and finishes the job. Every delivery
 * first checks that the job is still the one the worker took, so cancelled or replaced work has no
 * effect. m_queueLock guards the queue, its index and the counters. Results and the workers'
 * references to items travel through CResolverHandover, so that items are destroyed on the GUI
 * thread.
 */
#include "app/project/tracklist/track_list_box_video_item_resolver.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <exception>
#include <sched.h>
#include <thread>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/shell/movie_editor_app.h"
#include "engine/include/kestrel_abi.h"
#include "framework/core/error/app_error.h"
#include "framework/core/object/services.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/enginelink/movie_info.h"
#include "render/enginelink/nvx_video.h"

namespace med {

// What the workers hand to the GUI thread: their events for the target and the finished listener, in the order they
// were made, and the references they let go of. The first of them after a turn sends one turn to the GUI thread; a
// turn hands at most kTurnSize events over and lets go of the references, and what is left waits for the next turn,
// a millisecond later, after the toolkit has handled the window's own events. Whatever waits here is let go of on the
// GUI thread: a turn is on its way while anything waits, and holds the handover. Events for a target or listener that
// has gone since are dropped.
class CResolverHandover : public std::enable_shared_from_this<CResolverHandover>
{
public:
    // With 1200 events waiting, the turns carry 512, 512 and 176, and the window's own events get
    // handled in between.
    static constexpr std::size_t kTurnSize = 512;

    // The GUI thread.
    explicit CResolverHandover(wxEvtHandler* target) : m_target(target) {}
    ~CResolverHandover()
    {
        // A timer goes on the GUI thread, and never inside its own event.
        if (wxTimer* next = std::exchange(m_next, nullptr)) {
            // The lambda takes only the timer, because the handover is gone by the time it runs.
            if (wxTheApp)
                wxTheApp->CallAfter([next] { delete next; });
            else if (wxThread::IsMain())
                delete next;
        }
    }
    CResolverHandover(const CResolverHandover&) = delete;
    CResolverHandover& operator=(const CResolverHandover&) = delete;

    // Any thread. Without a running application nothing could take them: they are let go of here.
    void deliver(std::unique_ptr<wxEvent> event)
    {
        // One lock covers both the request for a turn and the push. A turn running between the two
        // would find nothing, clear m_turnComing and leave this event with no turn to carry it.
        std::lock_guard lock(m_lock);
        if (!sendTurnLocked())
            return;
        m_events.push_back(std::move(event));
    }
    void release(peru::P<peru::IBase> held)
    {
        std::lock_guard lock(m_lock);
        if (!sendTurnLocked())
            return;
        m_held.push_back(std::move(held));
    }
    // The GUI thread.
    // Whether anything waits for a turn.
    bool isWaiting()
    {
        std::lock_guard lock(m_lock);
        return !m_events.empty() || !m_held.empty();
    }
    // The GUI thread.
    void setFinishedListener(wxEvtHandler* listener)
    {
        std::lock_guard lock(m_lock);
        m_finished = listener;
    }
    // Any thread: nothing more reaches the target or the listener.
    void forgetTargets()
    {
        std::lock_guard lock(m_lock);
        m_forgotten = true;
    }

private:
    // Whether a turn is on its way now.
    bool sendTurnLocked()
    {
        if (m_turnComing)
            return true;
        if (!wxTheApp)
            return false;
        m_turnComing = true;
        // The lambda's shared pointer keeps the handover alive until the turn has run, even if the
        // resolver dies first.
        wxTheApp->CallAfter([self = shared_from_this()] { self->turn(); });
        return true;
    }

    // The GUI thread.
    void turn()
    {
        // Both are moved out under the lock and used without it: a destructor or an event handler
        // may lead back to deliver or release, which would deadlock on m_lock.
        std::vector<peru::P<peru::IBase>> held;
        std::deque<std::unique_ptr<wxEvent>> events;
        bool more = false;
        {
            std::lock_guard lock(m_lock);
            held.swap(m_held);
            const std::size_t count = std::min(kTurnSize, m_events.size());
            events.insert(events.end(), std::make_move_iterator(m_events.begin()),
                          std::make_move_iterator(m_events.begin() + std::ptrdiff_t(count)));
            m_events.erase(m_events.begin(), m_events.begin() + std::ptrdiff_t(count));
            more = !m_events.empty();
            // Stays set while events are left over, so that deliver does not ask for a second turn
            // beside the one the timer brings.
            m_turnComing = more;
        }
        held.clear();
        for (std::unique_ptr<wxEvent>& event : events) {
            // Asked for each event: a handler may close the window the events are for.
            wxEvtHandler* to = nullptr;
            {
                std::lock_guard lock(m_lock);
                if (!m_forgotten)
                    to = event->GetId() == kNotifyResolverFinished ? m_finished.get() : m_target.get();
            }
            if (to)
                to->SafelyProcessEvent(*event);
            // Freed right after its handler, so that the images an event carries do not pile up
            // until the end of the turn.
            event.reset();
        }
        if (!more)
            return;
        if (!m_next) {
            m_next = new wxTimer;
            // The handler captures the bare pointer, since a shared one inside the timer would
            // make the handover keep itself alive for good. m_waiting does the holding, and only
            // while a turn is due.
            m_next->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
                // Held until the turn is over; the timer itself goes later (see the destructor).
                const std::shared_ptr<CResolverHandover> keep = std::move(m_waiting);
                // m_waiting was emptied by the move, so turn can fill it again for another round;
                // keep then gives up only its own reference.
                turn();
            });
        }
        m_waiting = shared_from_this();
        m_next->StartOnce(1);
    }

    // Guards the two queues and the flags; the timer and m_waiting are left to the GUI thread
    // alone.
    std::mutex m_lock;
    std::deque<std::unique_ptr<wxEvent>> m_events;
    std::vector<peru::P<peru::IBase>> m_held;
    bool m_turnComing = false;
    bool m_forgotten = false;
    // Set and read on the GUI thread, where they also learn that their handler went.
    wxWeakRef<wxEvtHandler> m_target;
    wxWeakRef<wxEvtHandler> m_finished;
    // The GUI thread's: the next turn, and the handover held while it waits.
    wxTimer* m_next = nullptr;
    std::shared_ptr<CResolverHandover> m_waiting;
};

namespace {

class CEngineFrameGrabber : public peru::CObject, public ITrackListBoxFrameGrabber
{
public:
    // Opened during construction, so that openGrabber hands out a grabber that is ready for
    // getFrame. Information already read is passed on to the video.
    CEngineFrameGrabber(const wxFileName& file, const peru::P<CKestrelHandlerMovieInfo>& info)
        : m_video(peru::adoptPtr(info ? new CNVXVideo(file, 2, info) : new CNVXVideo(file, 2)))
    {
        m_video->open();
    }
    wxImage getFrame(double seconds) override { return m_video->getFrameBitmap(seconds); }
    void close() override { m_video->close(); }

private:
    peru::P<CNVXVideo> m_video;
};

wxString resolverFileNameOf(const CTrackListBoxVideoItem& item)
{
    return item.getFile().GetFullName();
}

// The frame fitted into a 50 x 50 cell, centred on black.
wxImage resolverClipCell(wxImage frame)
{
    fitImageIntoSize(frame, wxSize(50, 50));
    wxImage cell(50, 50, true);
    const int w = frame.GetWidth();
    const int h = frame.GetHeight();
    // w - 50 and h - 50 are zero or negative for a fitted frame, and abs turns them into the
    // border. A 50 x 28 frame goes at (0, 11).
    cell.Paste(frame, std::abs((w - 50) / 2), std::abs((h - 50) / 2));
    return cell;
}

} // namespace

// Asks the engine first and falls back to the application's own ratio when there is no engine or
// the query throws. Without an application the answer is 16:9.
double trackListDisplayAspect()
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    if (!app)
        return 16.0 / 9.0;
    try {
        if (const peru::P<CKestrelHandler> engine = app->getKestrelHandler())
            return engine->queryDisplayInfo()->getAspectRatio();
    } catch (...) {
        wxLogDebug("No display information from the engine");
    }
    return app->getAspectRatioValue();
}

// The workers reach files only through these functions, so setMedia can replace the whole set.
CTrackListBoxResolverMedia CTrackListBoxResolverMedia::engineMedia()
{
    CTrackListBoxResolverMedia media;
    media.displayAspect = &trackListDisplayAspect;
    media.loadPicture = &loadPictureThumbnail;
    media.openGrabber = [](const wxFileName& file,
                           const peru::P<CKestrelHandlerMovieInfo>& info) -> peru::P<ITrackListBoxFrameGrabber> {
        return peru::adoptPtr(new CEngineFrameGrabber(file, info));
    };
    media.readClip = &readClipForRow;
    return media;
}

// Gives an empty result without an engine or when the sink asks to stop. A file without a video
// decoder comes back with its information but no grabbers.
CTrackListBoxClipMedia readClipForRow(const wxFileName& file, const peru::P<CKestrelHandlerMovieInfo>& known,
                                      kestrel::IDecoderProgress& sink)
{
    CTrackListBoxClipMedia media;
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    const peru::P<CKestrelHandler> engine = app ? app->getKestrelHandler() : nullptr;
    if (!engine)
        return media;
    // The sink doubles as the cancel question: a negative answer means stop. It is asked again
    // between the steps, so that a cancelled job does not go on to open and decode.
    const auto stopped = [&sink] { return sink.readProgress(0, 0) < 0; };
    try {
        media.info = known ? known : engine->readMediaInfo(file.GetFullPath(), 0, 0, 0.0, 0, &sink);
        if (media.info && !media.info->getVideoDecoder().empty() && !stopped()) {
            // The grabbers take what was read: the file is not probed again. The first decodes a first frame.
            media.grabber = peru::adoptPtr(new CNVXVideo(file, 1, media.info));
            media.previewGrabber = peru::adoptPtr(new CNVXVideo(file, 0, media.info));
            if (!stopped())
                media.grabber->open();
        }
    } catch (...) {
        // A file gone or broken since the list took it shows its strip without frames.
        media.grabber = nullptr;
        // info is left alone, so a file whose information was read but whose video failed to open
        // still delivers that information.
        media.previewGrabber = nullptr;
    }
    if (stopped())
        return CTrackListBoxClipMedia();
    return media;
}

// Counts the cores the calling thread may run on, which can be fewer than the machine has: pinned
// to 2 of 16 cores it gives 2, and the resolver's worker limit becomes min(4, 2) = 2.
// hardware_concurrency may answer 0, hence the lower bound of 1.
int trackListUsableCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// ---------------------------------------------------------------------------------------------
// Drawings

void CTrackListBoxDrawings::used(ITrackListBoxCachedItem* item, std::size_t bytes)
{
    // A known item is first taken off with its old size, then put at the front with the new one.
    // This keeps m_bytes equal to the sum over m_order, and the order from most to least recently
    // used.
    const auto found = m_index.find(item);
    if (found != m_index.end()) {
        m_bytes -= found->second->second;
        m_order.erase(found->second);
        m_index.erase(found);
    }
    m_order.emplace_front(item, bytes);
    m_index.emplace(item, m_order.begin());
    m_bytes += bytes;
    // Drops from the back, the least recently used. With a limit of 100 and drawings of 60
    // (oldest), 30 and a new 50, the 60 goes and 80 remain. The newest entry stays even when it
    // alone exceeds the limit.
    while (m_bytes > m_byteLimit && m_order.size() > 1) {
        // Taken out before it is told: its clearCache comes back to forget.
        const auto [oldest, size] = m_order.back();
        // oldest and size are copies, so they outlive the node removed here.
        m_order.pop_back();
        m_index.erase(oldest);
        m_bytes -= size;
        oldest->clearCache();
    }
}

// Takes the item off the books without calling its clearCache. An item that is not listed is
// ignored, which is what ends the call coming back from the eviction in used.
void CTrackListBoxDrawings::forget(ITrackListBoxCachedItem* item)
{
    const auto found = m_index.find(item);
    if (found == m_index.end())
        return;
    m_bytes -= found->second->second;
    m_order.erase(found->second);
    m_index.erase(found);
}

// ---------------------------------------------------------------------------------------------
// Resolver

CTrackListBoxVideoItemResolver::CTrackListBoxVideoItemResolver(wxEvtHandler* eventTarget)
    : m_eventTarget(eventTarget), m_handover(std::make_shared<CResolverHandover>(eventTarget)),
      m_media(CTrackListBoxResolverMedia::engineMedia()), m_workerLimit(std::min(4, trackListUsableCores())),
      m_thumbnails(peru::adoptPtr(new CPictureThumbnailCache)), m_drawings(peru::adoptPtr(new CTrackListBoxDrawings))
{}

CTrackListBoxVideoItemResolver::~CTrackListBoxVideoItemResolver()
{
    // The handover can outlive the resolver while a turn is on its way; events still in it must
    // reach nobody.
    m_handover->forgetTargets();
    std::lock_guard lock(m_queueLock);
    for (const auto& job : m_queue)
        job->cancelled.store(true);
    // The index holds iterators into the queue, so it is emptied first; an item released with its
    // job then finds no stale entry.
    m_index.clear();
    m_queue.clear();
}

void CTrackListBoxVideoItemResolver::setMedia(const CTrackListBoxResolverMedia& media)
{
    std::lock_guard lock(m_queueLock);
    m_media = media;
}

// At least one, since with zero no worker would start. Lowering the limit does not stop workers
// that run already; it is only compared when new ones are started.
void CTrackListBoxVideoItemResolver::setWorkerLimit(int workers)
{
    std::lock_guard lock(m_queueLock);
    m_workerLimit = std::max(1, workers);
}

void CTrackListBoxVideoItemResolver::setFinishedListener(wxEvtHandler* listener)
{
    std::lock_guard lock(m_queueLock);
    // The resolver's copy decides whether a finished event is made at all; the handover's weak
    // reference decides, when the turn comes, whether anyone is left to receive it.
    m_finishedListener = listener;
    m_handover->setFinishedListener(listener);
}

void CTrackListBoxVideoItemResolver::forgetTarget()
{
    std::lock_guard lock(m_queueLock);
    m_handover->forgetTargets();
    // A null target also makes deliverMedia refuse, so a worker that has just read a clip sends
    // the grabbers off for release itself.
    m_eventTarget = nullptr;
    m_finishedListener = nullptr;
    m_queuedListener = nullptr;
}

void CTrackListBoxVideoItemResolver::addItem(CTrackListBoxVideoItem* item, const std::vector<double>& times,
                                             const peru::P<CKestrelHandlerMovieInfo>& info)
{
    {
        std::lock_guard lock(m_queueLock);
        addItemLocked(item, times, info);
    }
    // Called after the lock is let go, so that workers are not held up for as long as the listener
    // runs.
    if (m_queuedListener)
        m_queuedListener();
}

// Keeps one job per item: a second request for the same item changes the job it has instead of
// queuing another. The caller holds m_queueLock. While paused the job only waits, and resume
// starts the workers for it.
void CTrackListBoxVideoItemResolver::addItemLocked(CTrackListBoxVideoItem* item, const std::vector<double>& times,
                                                   const peru::P<CKestrelHandlerMovieInfo>& info)
{
    const auto found = m_index.find(item);
    if (found == m_index.end()) {
        peru::P<CCachedItem> job = peru::adoptPtr(new CCachedItem);
        job->times = times;
        job->item = item;
        job->info = info;
        queueJobLocked(std::move(job));
    } else {
        CCachedItem& job = **found->second;
        // The read of a clip's file goes on; the frames are grabbed after it, with what it read.
        if (job.readsMedia) {
            job.times = times;
            job.framesAfter = true;
            return;
        }
        // The job is being taken back from its worker. That worker's finishJob will no longer
        // match, so the clip count has to be put right here.
        if (job.inProgress && isClipJob(job))
            --m_clipsTaken;
        job.times = times;
        job.info = info;
        // With this off, takenJobLocked rejects the worker that had the job: its further frames
        // are dropped, and the job can be taken afresh with the new times.
        job.inProgress = false;
    }
    if (!m_paused.load())
        startWorkersLocked();
}

void CTrackListBoxVideoItemResolver::addMediaRead(CTrackListBoxVideoClipItem* item,
                                                  const peru::P<CKestrelHandlerMovieInfo>& known)
{
    {
        std::lock_guard lock(m_queueLock);
        // A media read replaces whatever job the item had, which is cancelled first; two entries
        // for one item would leave the index pointing at only one of them.
        if (const auto found = m_index.find(item); found != m_index.end())
            removeJobLocked(found->second);
        peru::P<CCachedItem> job = peru::adoptPtr(new CCachedItem);
        job->item = item;
        job->readsMedia = true;
        job->info = known;
        queueJobLocked(std::move(job));
        if (!m_paused.load())
            startWorkersLocked();
    }
    if (m_queuedListener)
        m_queuedListener();
}

void CTrackListBoxVideoItemResolver::queueJobLocked(peru::P<CCachedItem> job)
{
    // Read before the move empties job. The index can keep list iterators because they stay valid
    // while other jobs are added or removed.
    CTrackListBoxVideoItem* item = job->item.get();
    m_queue.push_back(std::move(job));
    m_index[item] = std::prev(m_queue.end());
}

bool CTrackListBoxVideoItemResolver::hasItem(CTrackListBoxVideoItem* item)
{
    std::lock_guard lock(m_queueLock);
    return m_index.count(item) != 0;
}

void CTrackListBoxVideoItemResolver::prioritizeItem(CTrackListBoxVideoItem* item)
{
    std::lock_guard lock(m_queueLock);
    const auto found = m_index.find(item);
    if (found == m_index.end() || (*found->second)->inProgress)
        return;
    // Holds a reference, so that taking the job out of the list does not release it.
    peru::P<CCachedItem> job = *found->second;
    m_queue.erase(found->second);
    // The job goes behind the head, not before it: with A, B, C, D queued, prioritizing D gives A,
    // D, B, C. A job already being worked on is left where it is.
    const auto at = m_queue.empty() ? m_queue.end() : std::next(m_queue.begin());
    // The old iterator died with the erase, so the index has to get the new place.
    found->second = m_queue.insert(at, job);
}

void CTrackListBoxVideoItemResolver::removeJobLocked(std::list<peru::P<CCachedItem>>::iterator place)
{
    // Only a frames job in progress was counted by takeNextJob, so only such a job is subtracted.
    if ((*place)->inProgress && isClipJob(**place))
        --m_clipsTaken;
    m_index.erase((*place)->item.get());
    // Unlinked before it is released: the item's destructor may come back here.
    peru::P<CCachedItem> job = std::move(*place);
    m_queue.erase(place);
    // A worker busy with the job has its own reference and sees the flag at its next check. With
    // the index entry gone, its later deliveries and its finishJob do nothing.
    job->cancelled.store(true);
    job.reset();
}

void CTrackListBoxVideoItemResolver::cancelItem(CTrackListBoxVideoItem* item)
{
    std::lock_guard lock(m_queueLock);
    const auto found = m_index.find(item);
    if (found == m_index.end())
        return;
    // A picture or frames job that waits behind the head stays queued and is still carried out;
    // media reads are removed wherever they stand.
    if (found->second == m_queue.begin() || (*found->second)->inProgress || (*found->second)->readsMedia)
        removeJobLocked(found->second);
}

void CTrackListBoxVideoItemResolver::clear()
{
    std::lock_guard lock(m_queueLock);
    m_index.clear();
    // The jobs in progress leave with the rest, and their workers' finishJob will find nothing to
    // subtract, so the count starts again from zero.
    m_clipsTaken = 0;
    std::list<peru::P<CCachedItem>> jobs;
    // Swapped out before anything is released: an item whose destructor comes back to the resolver
    // then meets an empty queue, not one being torn down.
    jobs.swap(m_queue);
    for (const auto& job : jobs)
        job->cancelled.store(true);
    jobs.clear();
}

// Jobs already taken run to their end; a worker then finds the flag in takeNextJob and leaves.
// Jobs can still be queued meanwhile.
void CTrackListBoxVideoItemResolver::pause()
{
    m_paused.store(true);
}

void CTrackListBoxVideoItemResolver::resume()
{
    std::lock_guard lock(m_queueLock);
    m_paused.store(false);
    startWorkersLocked();
}

std::int32_t CTrackListBoxVideoItemResolver::getPendingCount()
{
    std::lock_guard lock(m_queueLock);
    std::int32_t count = 0;
    // A media read counts as one, any other job as the times it has not delivered: 8 times with 3
    // delivered count 5.
    for (const auto& job : m_queue)
        count += job->readsMedia ? 1 : static_cast<std::int32_t>(job->times.size()) - job->delivered;
    return count;
}

// Has its own lock, so asking for the name does not wait for the queue. With several workers it is
// the file taken last, and it is empty once the last worker has ended.
wxString CTrackListBoxVideoItemResolver::getCurrentFileName()
{
    std::lock_guard lock(m_nameLock);
    return m_currentFileName;
}

void CTrackListBoxVideoItemResolver::addFailedFile(const wxString& name)
{
    std::lock_guard lock(m_queueLock);
    m_failedFiles.Add(name);
}

wxArrayString CTrackListBoxVideoItemResolver::takeFailedFiles()
{
    std::lock_guard lock(m_queueLock);
    wxArrayString files;
    files.swap(m_failedFiles);
    return files;
}

// True for grabbing a clip's frames, the one kind of job that runs singly. Reading a clip's media
// does not count, so it may run beside it.
bool CTrackListBoxVideoItemResolver::isClipJob(const CCachedItem& job)
{
    return !job.readsMedia && dynamic_cast<const CTrackListBoxVideoClipItem*>(job.item.get()) != nullptr;
}

void CTrackListBoxVideoItemResolver::startWorkersLocked()
{
    // Enough waiting jobs for one more worker each; the count stops there, however long the queue.
    int waiting = 0;
    for (auto job = m_queue.begin(); job != m_queue.end() && waiting < m_workerLimit; ++job)
        waiting += (*job)->inProgress ? 0 : 1;
    // Compares the running workers with the waiting jobs: with a limit of 4, none running and two
    // jobs waiting, two start; with three running, none does, as those will come for the jobs.
    while (m_runningWorkers < m_workerLimit && m_runningWorkers < waiting) {
        peru::P<CTrackListBoxVideoItemListenerThread> worker =
            peru::adoptPtr(new CTrackListBoxVideoItemListenerThread(this, m_media, m_startDelay));
        peru::P<peru::IThread> thread;
        try {
            peru::getThreadManager()->createThread(
                thread, peru::makeThreadFunction(worker.get(), &CTrackListBoxVideoItemListenerThread::entry, true));
        } catch (...) {
            thread.reset();
        }
        if (!thread) {
            // Those already running go on with the queue.
            if (m_runningWorkers > 0)
                return;
            // With no worker at all the queue would stand still, so the caller is told. The job
            // stays queued, and the next call that starts workers tries again.
            throw CError(2, "Could not start CTrackListBoxVideoItemListenerThread");
        }
        // Counted here under the lock and not by the new thread, whose first takeNextJob waits for
        // that lock. The count is therefore right before the worker can leave again.
        ++m_runningWorkers;
        // Only workers that may still run are kept for joinWorker.
        std::erase_if(m_workerThreads, [](const auto& started) { return started.second->hasReturned(); });
        m_workerThreads.emplace_back(thread, worker);
    }
}

// Runs under m_queueLock as a worker leaves. Only the last one goes past the count: of three
// workers, the first two bring it to 2 and 1 and return without a word.
void CTrackListBoxVideoItemResolver::workerEndsLocked()
{
    if (--m_runningWorkers > 0)
        return;
    {
        std::lock_guard nameLock(m_nameLock);
        m_currentFileName.clear();
    }
    // After what the workers delivered: to the target, and to whoever listens when it arrives.
    m_handover->deliver(std::make_unique<wxCommandEvent>(EVT_MED_NOTIFICATION, kNotifyWorkersEnded));
    if (m_finishedListener)
        m_handover->deliver(std::make_unique<wxCommandEvent>(EVT_MED_NOTIFICATION, kNotifyResolverFinished));
}

// Gives the worker its next job, or counts it out and returns false, after which it must not ask
// again. Paused, it finds nothing even with jobs waiting.
bool CTrackListBoxVideoItemResolver::takeNextJob(CTakenJob& taken)
{
    taken = CTakenJob();
    std::lock_guard lock(m_queueLock);
    if (m_queue.empty())
        m_index.clear();
    auto next = m_queue.end();
    if (!m_paused.load()) {
        const bool clipTaken = m_clipsTaken > 0;
        // Only one clip has its frames grabbed at a time. With clip A taken, clip B and picture C
        // waiting, a second worker skips B and takes C; B is left for whoever asks after A is
        // finished.
        next = std::find_if(m_queue.begin(), m_queue.end(), [clipTaken](const peru::P<CCachedItem>& job) {
            return !job->inProgress && !(clipTaken && isClipJob(*job));
        });
    }
    if (next == m_queue.end()) {
        // Counted out under the same lock as the search. A job added right after sees the lower
        // count and can start a worker, so none is left behind by a worker that had just looked.
        workerEndsLocked();
        return false;
    }
    CCachedItem& job = **next;
    job.inProgress = true;
    if (isClipJob(job))
        ++m_clipsTaken;
    // A fresh number for each taking tells a worker's results apart from those of an earlier
    // worker on the same job.
    job.take = ++m_takes;
    job.cancelled.store(false);
    taken.job = *next;
    taken.item = job.item;
    // A copy, so the worker can walk its times without the lock while addItem replaces those of
    // the job.
    taken.times = job.times;
    taken.take = job.take;
    taken.readsMedia = job.readsMedia;
    taken.info = job.info;
    // The name lock is taken inside the queue lock, here and in workerEndsLocked. Taking them in
    // the opposite order elsewhere could deadlock.
    std::lock_guard nameLock(m_nameLock);
    m_currentFileName = resolverFileNameOf(*job.item);
    return true;
}

// Finds the job a worker took, or null when it was removed, replaced by another job, put back in
// the queue or taken again since. A worker that holds take 7 gets null once the job runs as take
// 9. The delivering and finishing methods all ask here first.
CTrackListBoxVideoItemResolver::CCachedItem*
CTrackListBoxVideoItemResolver::takenJobLocked(const CTakenJob& taken) const
{
    const auto found = m_index.find(taken.item.get());
    if (found == m_index.end())
        return nullptr;
    CCachedItem* job = found->second->get();
    return job == taken.job.get() && job->inProgress && job->take == taken.take ? job : nullptr;
}

void CTrackListBoxVideoItemResolver::deliverPicture(const CTakenJob& taken,
                                                    const std::shared_ptr<const CPictureThumbnail>& thumbnail)
{
    std::lock_guard lock(m_queueLock);
    CCachedItem* job = takenJobLocked(taken);
    if (!job)
        return;
    ++job->delivered;
    if (thumbnail && thumbnail->readable) {
        auto event = std::make_unique<CTrackListBoxItemResolverCommandEvent>(taken.item.get());
        event->setPicture(thumbnail);
        event->setDate(thumbnail->date);
        m_handover->deliver(std::move(event));
    } else if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(taken.item.get())) {
        // A missing or unreadable thumbnail is reported through the item, which gets a way to send
        // events by the handover instead of reaching the window from this thread.
        picture->markUnreadable([this](std::unique_ptr<wxEvent> event) { m_handover->deliver(std::move(event)); });
    }
}

void CTrackListBoxVideoItemResolver::deliverFrame(const CTakenJob& taken, int index, const wxImage& image)
{
    std::lock_guard lock(m_queueLock);
    CCachedItem* job = takenJobLocked(taken);
    if (!job)
        return;
    ++job->delivered;
    if (!image.IsOk())
        return;
    // While the take matches, these are still the times the worker copied, because addItem ends
    // the take when it replaces them. The index therefore names the same time in both lists.
    const double time = index >= 0 && index < static_cast<int>(job->times.size()) ? job->times[index] : 0.0;
    auto event = std::make_unique<CTrackListBoxItemResolverCommandEvent>(taken.item.get());
    event->addFrame(time, image);
    m_handover->deliver(std::move(event));
}

bool CTrackListBoxVideoItemResolver::deliverMedia(const CTakenJob& taken,
                                                  const std::shared_ptr<CTrackListBoxClipMedia>& media)
{
    std::lock_guard lock(m_queueLock);
    // False leaves the media with the caller, which then has to see to its release.
    if (!takenJobLocked(taken) || !m_eventTarget)
        return false;
    auto event = std::make_unique<CTrackListBoxItemResolverCommandEvent>(taken.item.get());
    event->setClipMedia(media);
    m_handover->deliver(std::move(event));
    return true;
}

void CTrackListBoxVideoItemResolver::finishMediaJob(const CTakenJob& taken,
                                                    const peru::P<CKestrelHandlerMovieInfo>& info)
{
    std::lock_guard lock(m_queueLock);
    CCachedItem* job = takenJobLocked(taken);
    if (!job || !job->framesAfter) {
        // finishJob locks m_queueLock again while it is held here, so that lock has to be
        // recursive.
        finishJob(taken);
        return;
    }
    // Frames were asked for meanwhile: the job stays, for them.
    job->readsMedia = false;
    job->framesAfter = false;
    // m_clipsTaken needs no change: as a media read the job was never counted. It will be when a
    // worker takes it for its frames.
    job->inProgress = false;
    // Hands on what was read, so that the grabber for the frames gets the information with the
    // job.
    job->info = info;
    if (!m_paused.load())
        startWorkersLocked();
}

// Takes a completed job off the queue. It does nothing when the job was withdrawn or taken again,
// so a worker can call it without asking first.
void CTrackListBoxVideoItemResolver::finishJob(const CTakenJob& taken)
{
    std::lock_guard lock(m_queueLock);
    if (!takenJobLocked(taken))
        return;
    const auto place = m_index.find(taken.item.get())->second;
    if (isClipJob(**place))
        --m_clipsTaken;
    m_index.erase(taken.item.get());
    peru::P<CCachedItem> job = std::move(*place);
    m_queue.erase(place);
    // This may be the last reference to the job and, through it, to the item, which has to be
    // destroyed on the GUI thread.
    releaseOnGuiThread(peru::P<peru::IBase>(std::move(job)));
}

void CTrackListBoxVideoItemResolver::releaseOnGuiThread(peru::P<peru::IBase> object)
{
    if (object)
        m_handover->release(std::move(object));
}

// Includes the jobs in progress, in queue order. The pointers are bare and do not keep the items
// alive.
std::vector<CTrackListBoxVideoItem*> CTrackListBoxVideoItemResolver::getQueuedItems()
{
    std::lock_guard lock(m_queueLock);
    std::vector<CTrackListBoxVideoItem*> items;
    for (const auto& job : m_queue)
        items.push_back(job->item.get());
    return items;
}

bool CTrackListBoxVideoItemResolver::isHeadInProgress()
{
    std::lock_guard lock(m_queueLock);
    return !m_queue.empty() && m_queue.front()->inProgress;
}

bool CTrackListBoxVideoItemResolver::isDelivering()
{
    // The workers are asked first, because they deliver before they are counted out. Asked the
    // other way round, a last event delivered between the two questions would go unnoticed.
    return hasWorker() || m_handover->isWaiting();
}

bool CTrackListBoxVideoItemResolver::hasWorker()
{
    std::lock_guard lock(m_queueLock);
    return m_runningWorkers > 0;
}

void CTrackListBoxVideoItemResolver::joinWorker()
{
    std::vector<peru::P<peru::IThread>> threads;
    {
        std::lock_guard lock(m_queueLock);
        // The threads are copied and then joined without the lock, which the workers need to reach
        // their end.
        for (const auto& started : m_workerThreads)
            threads.push_back(started.first);
    }
    for (const auto& thread : threads)
        thread->join();
}

bool CTrackListBoxVideoItemResolver::joinWorkerFor(std::chrono::milliseconds patience)
{
    std::vector<std::pair<peru::P<peru::IThread>, peru::P<CTrackListBoxVideoItemListenerThread>>> workers;
    {
        std::lock_guard lock(m_queueLock);
        workers = m_workerThreads;
    }
    // One deadline for all workers: with a patience of 100 ms, a first worker that takes 80 leaves
    // 20 for the next.
    const auto until = std::chrono::steady_clock::now() + patience;
    for (const auto& [thread, worker] : workers) {
        while (!worker->hasReturned()) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The worker's entry is done by now, so this wait is short and does not break the deadline
        // in earnest.
        thread->join();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Worker

CTrackListBoxVideoItemListenerThread::CTrackListBoxVideoItemListenerThread(
    const peru::P<CTrackListBoxVideoItemResolver>& resolver, const CTrackListBoxResolverMedia& media,
    std::uint32_t startDelay)
    : m_resolver(resolver), m_media(media), m_startDelay(startDelay)
{}

void CTrackListBoxVideoItemListenerThread::entry()
{
    const peru::CReadingThreadMark reading;
    if (m_startDelay > 0)
        peru::getThreadManager()->sleep(m_startDelay);
    // Asked once for each worker, before its first job. A failure here falls back to 16:9 rather
    // than ending the thread with the queue untouched.
    try {
        m_displayAspect = m_media.displayAspect ? m_media.displayAspect() : 16.0 / 9.0;
    } catch (...) {
        m_displayAspect = 16.0 / 9.0;
    }
    CTrackListBoxVideoItemResolver::CTakenJob taken;
    while (m_resolver->takeNextJob(taken)) {
        if (taken.readsMedia)
            workMedia(taken);
        else if (dynamic_cast<CTrackListBoxPictureItem*>(taken.item.get()))
            workPicture(taken);
        else if (dynamic_cast<CTrackListBoxVideoClipItem*>(taken.item.get()))
            workClip(taken);
        else
            m_resolver->finishJob(taken);
        // Either reference may be the last one if the job was cancelled meanwhile, so both go to
        // the GUI thread before the next job is taken.
        m_resolver->releaseOnGuiThread(peru::P<peru::IBase>(std::move(taken.item)));
        m_resolver->releaseOnGuiThread(peru::P<peru::IBase>(std::move(taken.job)));
    }
    // The resolver may now die here, with an empty queue: nothing it holds belongs to the GUI thread.
    m_resolver.reset();
    // Set last: from here on joinWorkerFor joins without watching the clock, and
    // startWorkersLocked may drop the thread from its list.
    m_returned.store(true);
}

void CTrackListBoxVideoItemListenerThread::workPicture(const CTrackListBoxVideoItemResolver::CTakenJob& taken)
{
    const wxString path = taken.item->getFile().GetFullPath();
    const double rotation = taken.item->getRotation();
    std::shared_ptr<const CPictureThumbnail> thumbnail;
    try {
        // Every item of a file shares what the first one made, until the file changes.
        const CPictureThumbnailKey key = CPictureThumbnailKey::of(path, rotation, m_displayAspect);
        const peru::P<CPictureThumbnailCache>& cache = m_resolver->getThumbnailCache();
        thumbnail = cache->find(key);
        if (!thumbnail) {
            const CPictureWithDate loaded = m_media.loadPicture(path, rotation, 512, m_displayAspect);
            thumbnail = cache->store(key, CPictureThumbnail::make(loaded.picture, loaded.date, rotation));
        }
    } catch (...) {
        wxLogDebug("Thumbnail of %s failed", path);
        // A null thumbnail makes deliverPicture mark the item as unreadable; the job still
        // finishes like any other.
        thumbnail.reset();
    }
    // Delivered before the job is finished, because afterwards takenJobLocked would no longer find
    // it and the picture would be dropped.
    m_resolver->deliverPicture(taken, thumbnail);
    m_resolver->finishJob(taken);
}

// Grabs the frames in the order of the times and delivers each as it comes. A frame that is not OK
// is passed over; an exception ends the job, and the frames delivered before it stay.
void CTrackListBoxVideoItemListenerThread::workClip(const CTrackListBoxVideoItemResolver::CTakenJob& taken)
{
    peru::P<ITrackListBoxFrameGrabber> grabber;
    try {
        grabber = m_media.openGrabber(taken.item->getFile(), taken.info);
        bool aborted = false;
        for (std::size_t i = 0; i < taken.times.size(); ++i) {
            const wxImage frame = grabber->getFrame(taken.times[i]);
            if (frame.IsOk())
                m_resolver->deliverFrame(taken, static_cast<int>(i), resolverClipCell(frame));
            // Asked after each frame, so a cancel waits for one grab at most. A frame grabbed
            // meanwhile is rejected by deliverFrame.
            if (taken.job->cancelled.load()) {
                aborted = true;
                break;
            }
        }
        // An aborted job was already taken off by cancelItem or clear.
        if (!aborted)
            m_resolver->finishJob(taken);
    } catch (...) {
        // The job ends here so the worker can go on with the next one.
        wxLogDebug("Frames of %s failed", taken.item->getFile().GetFullPath());
        m_resolver->finishJob(taken);
    }
    if (grabber) {
        // The job has ended by now; an exception let out of here would take the whole worker down
        // with it.
        try {
            grabber->close();
        } catch (...) {
        }
    }
}

void CTrackListBoxVideoItemListenerThread::workMedia(const CTrackListBoxVideoItemResolver::CTakenJob& taken)
{
    // The engine asks the sink as it reads: a job cancelled (its item gone, the list cleared) stops the read.
    struct Stop final : public kestrel::IDecoderProgress
    {
        explicit Stop(const std::atomic<bool>& cancelled) : cancelled(cancelled) {}
        void probeBegin() noexcept override {}
        void probeEnd() noexcept override {}
        std::int32_t decoderProgress(const char*, const char*) noexcept override { return cancelled.load() ? -1 : 0; }
        std::int32_t readProgress(std::int64_t, std::int64_t) noexcept override { return cancelled.load() ? -1 : 0; }
        // A reference into the job, which the worker's own reference in taken keeps alive
        // throughout the read.
        const std::atomic<bool>& cancelled;
    } stop(taken.job->cancelled);
    auto media = std::make_shared<CTrackListBoxClipMedia>();
    try {
        if (m_media.readClip)
            *media = m_media.readClip(taken.item->getFile(), taken.info, stop);
    } catch (...) {
        wxLogDebug("Reading %s failed", taken.item->getFile().GetFullPath());
        *media = CTrackListBoxClipMedia();
    }
    // Copied before the delivery, since the GUI thread may change or release the media as soon as
    // it has it.
    const peru::P<CKestrelHandlerMovieInfo> info = media->info;
    // Once handed over, what was read belongs to the GUI thread; a read nobody takes goes there too.
    if (stop.cancelled.load() || !m_resolver->deliverMedia(taken, media)) {
        m_resolver->releaseOnGuiThread(peru::P<peru::IBase>(std::move(media->grabber)));
        m_resolver->releaseOnGuiThread(peru::P<peru::IBase>(std::move(media->previewGrabber)));
    }
    m_resolver->finishMediaJob(taken, info);
}

} // namespace med
