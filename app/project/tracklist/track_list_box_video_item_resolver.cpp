#include "app/project/tracklist/track_list_box_video_item_resolver.h"

#include <cstdlib>
#include <exception>

#include <wx/log.h>

#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/object/services.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/enginelink/nvx_video.h"

namespace med {

namespace {

// Carries references to the GUI thread; the event dies there, handled or dropped with its handler.
class CResolverReleaseEvent : public wxAsyncMethodCallEvent
{
public:
    CResolverReleaseEvent(wxObject* owner, peru::P<peru::IBase> held)
        : wxAsyncMethodCallEvent(owner), m_held(std::move(held))
    {}
    CResolverReleaseEvent(const CResolverReleaseEvent& other) : wxAsyncMethodCallEvent(other), m_held(other.m_held) {}
    wxEvent* Clone() const override { return new CResolverReleaseEvent(*this); }
    void Execute() override { m_held.reset(); }

private:
    peru::P<peru::IBase> m_held;
};

class CEngineFrameGrabber : public peru::CObject, public ITrackListBoxFrameGrabber
{
public:
    explicit CEngineFrameGrabber(const wxFileName& file) : m_video(peru::adoptPtr(new CNVXVideo(file, 2)))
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
    cell.Paste(frame, std::abs((w - 50) / 2), std::abs((h - 50) / 2));
    return cell;
}

} // namespace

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

CTrackListBoxResolverMedia CTrackListBoxResolverMedia::engineMedia()
{
    CTrackListBoxResolverMedia media;
    media.displayAspect = &trackListDisplayAspect;
    media.loadPicture = &loadPictureThumbnail;
    media.openGrabber = [](const wxFileName& file) -> peru::P<ITrackListBoxFrameGrabber> {
        return peru::adoptPtr(new CEngineFrameGrabber(file));
    };
    return media;
}

// ---------------------------------------------------------------------------------------------
// Resolver

CTrackListBoxVideoItemResolver::CTrackListBoxVideoItemResolver(wxEvtHandler* eventTarget)
    : m_eventTarget(eventTarget), m_media(CTrackListBoxResolverMedia::engineMedia())
{
    peru::createSignal(m_abort);
}

CTrackListBoxVideoItemResolver::~CTrackListBoxVideoItemResolver()
{
    std::lock_guard lock(m_queueLock);
    if (!m_queue.empty())
        m_abort->set();
    m_index.clear();
    m_queue.clear();
}

void CTrackListBoxVideoItemResolver::setMedia(const CTrackListBoxResolverMedia& media)
{
    std::lock_guard lock(m_queueLock);
    m_media = media;
}

void CTrackListBoxVideoItemResolver::setFinishedListener(wxEvtHandler* listener)
{
    std::lock_guard lock(m_queueLock);
    m_finishedListener = listener;
}

void CTrackListBoxVideoItemResolver::addItem(CTrackListBoxVideoItem* item, const std::vector<double>& times)
{
    std::lock_guard lock(m_queueLock);
    const auto found = m_index.find(item);
    if (found == m_index.end()) {
        peru::P<CCachedItem> job = peru::adoptPtr(new CCachedItem);
        job->times = times;
        job->item = item;
        m_queue.push_back(job);
        m_index[item] = std::prev(m_queue.end());
    } else {
        CCachedItem& job = **found->second;
        job.times = times;
        job.inProgress = false;
    }
    if (!m_worker && !m_paused.load())
        startWorkerLocked();
}

void CTrackListBoxVideoItemResolver::prioritizeItem(CTrackListBoxVideoItem* item)
{
    std::lock_guard lock(m_queueLock);
    const auto found = m_index.find(item);
    if (found == m_index.end() || (*found->second)->inProgress)
        return;
    peru::P<CCachedItem> job = *found->second;
    m_queue.erase(found->second);
    const auto at = m_queue.empty() ? m_queue.end() : std::next(m_queue.begin());
    found->second = m_queue.insert(at, job);
}

bool CTrackListBoxVideoItemResolver::headBelongsTo(const CTrackListBoxVideoItem* item) const
{
    return !m_queue.empty() && m_queue.front()->item.get() == item;
}

void CTrackListBoxVideoItemResolver::cancelItem(CTrackListBoxVideoItem* item)
{
    std::lock_guard lock(m_queueLock);
    if (!headBelongsTo(item))
        return;
    m_index.erase(item);
    // Popped before it is released: the item's destructor may come back here.
    peru::P<CCachedItem> job = std::move(m_queue.front());
    m_queue.pop_front();
    m_abort->set();
    job.reset();
}

void CTrackListBoxVideoItemResolver::clear()
{
    std::lock_guard lock(m_queueLock);
    m_index.clear();
    if (m_queue.empty())
        return;
    m_abort->set();
    std::list<peru::P<CCachedItem>> jobs;
    jobs.swap(m_queue);
    jobs.clear();
}

void CTrackListBoxVideoItemResolver::pause()
{
    m_paused.store(true);
}

void CTrackListBoxVideoItemResolver::resume()
{
    std::lock_guard lock(m_queueLock);
    m_paused.store(false);
    if (!m_queue.empty() && !m_worker)
        startWorkerLocked();
}

std::int32_t CTrackListBoxVideoItemResolver::getPendingCount()
{
    std::lock_guard lock(m_queueLock);
    std::int32_t count = 0;
    for (const auto& job : m_queue)
        count += static_cast<std::int32_t>(job->times.size()) - job->delivered;
    return count;
}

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

void CTrackListBoxVideoItemResolver::startWorkerLocked()
{
    peru::P<CTrackListBoxVideoItemListenerThread> worker =
        peru::adoptPtr(new CTrackListBoxVideoItemListenerThread(this, m_abort, m_media, m_startDelay));
    peru::P<peru::IThread> thread;
    try {
        peru::getThreadManager()->createThread(
            thread, peru::makeThreadFunction(worker.get(), &CTrackListBoxVideoItemListenerThread::entry, true));
    } catch (...) {
        thread.reset();
    }
    if (!thread)
        throw CError(2, "Could not start CTrackListBoxVideoItemListenerThread");
    m_worker = worker;
    m_workerThread = thread;
}

void CTrackListBoxVideoItemResolver::workerEndsLocked()
{
    {
        std::lock_guard nameLock(m_nameLock);
        m_currentFileName.clear();
    }
    // The worker's own reference keeps it alive until it returns.
    m_worker.reset();
    if (m_finishedListener)
        wxQueueEvent(m_finishedListener, new wxCommandEvent(EVT_MED_NOTIFICATION, kNotifyResolverFinished));
}

bool CTrackListBoxVideoItemResolver::takeNextJob(peru::P<CTrackListBoxVideoItem>& item, std::vector<double>& times)
{
    times.clear();
    std::lock_guard lock(m_queueLock);
    if (m_paused.load()) {
        workerEndsLocked();
        return false;
    }
    if (m_queue.empty()) {
        m_index.clear();
        workerEndsLocked();
        return false;
    }
    CCachedItem& job = *m_queue.front();
    job.inProgress = true;
    item = job.item;
    times = job.times;
    std::lock_guard nameLock(m_nameLock);
    m_currentFileName = resolverFileNameOf(*job.item);
    return true;
}

void CTrackListBoxVideoItemResolver::deliverPicture(CTrackListBoxVideoItem* item, const wxImage& image,
                                                    const wxDateTime& date)
{
    deliver(item, 0, image, date);
}

void CTrackListBoxVideoItemResolver::deliverFrame(CTrackListBoxVideoItem* item, int index, const wxImage& image)
{
    deliver(item, index, image, wxDateTime());
}

void CTrackListBoxVideoItemResolver::deliver(CTrackListBoxVideoItem* item, int index, const wxImage& image,
                                             const wxDateTime& date)
{
    std::lock_guard lock(m_queueLock);
    if (!headBelongsTo(item) || !m_queue.front()->inProgress)
        return;
    CCachedItem& job = *m_queue.front();
    ++job.delivered;
    if (image.IsOk()) {
        const double time = index >= 0 && index < static_cast<int>(job.times.size()) ? job.times[index] : 0.0;
        auto* event = new CTrackListBoxItemResolverCommandEvent(item);
        event->addFrame(time, image);
        event->setDate(date);
        if (m_eventTarget)
            wxQueueEvent(m_eventTarget, event);
        else
            delete event;
    } else if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(item)) {
        picture->markUnreadable();
    }
}

void CTrackListBoxVideoItemResolver::finishJob(CTrackListBoxVideoItem* item)
{
    std::lock_guard lock(m_queueLock);
    if (!headBelongsTo(item) || !m_queue.front()->inProgress || m_index.find(item) == m_index.end())
        return;
    m_index.erase(item);
    peru::P<CCachedItem> job = std::move(m_queue.front());
    m_queue.pop_front();
    releaseOnGuiThread(peru::P<peru::IBase>(std::move(job)));
}

void CTrackListBoxVideoItemResolver::releaseOnGuiThread(peru::P<peru::IBase> object)
{
    if (object && m_eventTarget && wxTheApp)
        m_eventTarget->QueueEvent(new CResolverReleaseEvent(m_eventTarget, std::move(object)));
}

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

bool CTrackListBoxVideoItemResolver::hasWorker()
{
    std::lock_guard lock(m_queueLock);
    return static_cast<bool>(m_worker);
}

void CTrackListBoxVideoItemResolver::joinWorker()
{
    peru::P<peru::IThread> thread;
    {
        std::lock_guard lock(m_queueLock);
        thread = m_workerThread;
    }
    if (thread)
        thread->join();
}

// ---------------------------------------------------------------------------------------------
// Worker

CTrackListBoxVideoItemListenerThread::CTrackListBoxVideoItemListenerThread(
    const peru::P<CTrackListBoxVideoItemResolver>& resolver, const peru::P<peru::ISignal>& abort,
    const CTrackListBoxResolverMedia& media, std::uint32_t startDelay)
    : m_abort(abort), m_resolver(resolver), m_media(media), m_startDelay(startDelay)
{}

void CTrackListBoxVideoItemListenerThread::entry()
{
    if (m_startDelay > 0)
        peru::getThreadManager()->sleep(m_startDelay);
    try {
        m_displayAspect = m_media.displayAspect ? m_media.displayAspect() : 16.0 / 9.0;
    } catch (...) {
        m_displayAspect = 16.0 / 9.0;
    }
    peru::P<CTrackListBoxVideoItem> item;
    std::vector<double> times;
    while (m_resolver->takeNextJob(item, times)) {
        m_abort->reset();
        if (dynamic_cast<CTrackListBoxPictureItem*>(item.get()))
            workPicture(item);
        else if (dynamic_cast<CTrackListBoxVideoClipItem*>(item.get()))
            workClip(item, times);
        else
            m_resolver->finishJob(item.get());
        m_resolver->releaseOnGuiThread(peru::P<peru::IBase>(std::move(item)));
    }
    // The resolver may now die here, with an empty queue: nothing it holds belongs to the GUI thread.
    m_resolver.reset();
}

void CTrackListBoxVideoItemListenerThread::workPicture(const peru::P<CTrackListBoxVideoItem>& item)
{
    auto* picture = static_cast<CTrackListBoxPictureItem*>(item.get());
    try {
        const CPictureWithDate result =
            m_media.loadPicture(item->getFile().GetFullPath(), item->getRotation(), 512, m_displayAspect);
        m_resolver->deliverPicture(item.get(), result.picture, result.date);
        m_resolver->finishJob(item.get());
    } catch (...) {
        wxLogDebug("Thumbnail of %s failed", item->getFile().GetFullPath());
        picture->markUnreadable();
        m_resolver->deliverPicture(item.get(), wxImage(512, 512, true), wxDateTime());
        m_resolver->finishJob(item.get());
    }
}

void CTrackListBoxVideoItemListenerThread::workClip(const peru::P<CTrackListBoxVideoItem>& item,
                                                    const std::vector<double>& times)
{
    peru::P<ITrackListBoxFrameGrabber> grabber;
    try {
        grabber = m_media.openGrabber(item->getFile());
        bool aborted = false;
        for (std::size_t i = 0; i < times.size(); ++i) {
            const wxImage frame = grabber->getFrame(times[i]);
            if (frame.IsOk())
                m_resolver->deliverFrame(item.get(), static_cast<int>(i), resolverClipCell(frame));
            if (m_abort->isSet()) {
                aborted = true;
                break;
            }
        }
        // An aborted job was already taken off by cancelItem or clear.
        if (!aborted)
            m_resolver->finishJob(item.get());
    } catch (...) {
        // The job ends here so the worker can go on with the next one.
        wxLogDebug("Frames of %s failed", item->getFile().GetFullPath());
        m_resolver->finishJob(item.get());
    }
    if (grabber) {
        try {
            grabber->close();
        } catch (...) {
        }
    }
}

} // namespace med
