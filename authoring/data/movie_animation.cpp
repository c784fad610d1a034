/*
 * Plays a movie's moving thumbnail from frames that the media engine renders. Play prepares a
 * context and starts a worker, which makes the extractor and passes it through runOnGuiThread to
 * deliver and then onExtractor. After that each NextFrame advances the extractor and copies its
 * picture into the bitmap that Draw paints. Animation and worker share a CAnimationState: its
 * owner pointer, guarded by its mutex, tells the worker whether the animation still exists, and a
 * cancel signal tells it that the result is no longer wanted. The engine and the runner sit in two
 * replaceable slots, filled with defaults on first use.
 */
#include "authoring/data/movie_animation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <thread>
#include <utility>

#include <wx/app.h>
#include <wx/rawbmp.h>

#include "authoring/data/authoring_error.h"
#include "authoring/data/graphic_elements.h"
#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"
#include "framework/core/text/wx_string.h"
#include "framework/platform/thread.h"
#include "graphics/document/xml_helpers.h"
#include "render/description/node_text.h"
#include "render/encode/kestrel_handler.h"

namespace authed::data {

namespace {

constexpr const char* kLogArea = "authed";

// What a worker caught is kept in the log, not shown.
void logCaught(const char* where)
{
    // Each call of this function sits inside a catch block, while the exception is still being
    // handled; currentError gets no argument that could tell it which one is meant.
    const CError error = currentError();
    if (peru::P<peru::ILogManager>& log = peru::getLogManager())
        log->warning(peru::String(kLogArea), peru::fromWxString(wxString(where) + ": " + error.getKind() + "\n" +
                                                                error.getDetails() + error.getExtra()));
}

class CPluginAnimationEngine : public peru::CObject, public IAnimationEngine
{
public:
    TKestrelRef<kestrel::IContext> createContext(std::int32_t kind) override
    {
        return TKestrelRef<kestrel::IContext>(kestrel::getPluginLoader()->createContext(kind));
    }
    TKestrelRef<kestrel::IMessage> createMessage(std::int32_t kind) override
    {
        return TKestrelRef<kestrel::IMessage>(kestrel::getPluginLoader()->createMessage(kind));
    }
    TKestrelRef<kestrel::IAnimationExtractor> getAnimationExtractor(const kestrel::CAnimationRequest& request,
                                                                    kestrel::IContext* context,
                                                                    std::int32_t renderAhead,
                                                                    std::int32_t reserved) override
    {
        const peru::P<kestrel::wx::handler::CKestrelHandler> handler = kestrel::getPluginLoader();
        kestrel::IAnimationExtractor* extractor =
            handler->getAnimationExtractor(request, context, renderAhead, reserved, nullptr);
        // Turning null into an exception lets createExtractor use the result without a check and
        // puts the engine's last error into the log.
        if (!extractor)
            throw kestrel::wx::handler::CKestrelError(handler->getLastError(),
                                                      peru::String("Could not create VideoExtractor"));
        return TKestrelRef<kestrel::IAnimationExtractor>(extractor);
    }
};

class CThreadAnimationRunner : public peru::CObject, public IAnimationRunner
{
public:
    void runDetached(std::function<void()> work) override
    {
        // The work is moved into the thread's own closure, because the caller's function object is
        // gone once this returns.
        std::thread([work = std::move(work)] {
            peru::win32::prepareStartedThread();
            work();
        }).detach();
    }
    // CallAfter queues the call and returns at once, so the animation can be stopped or destroyed
    // before the call runs. That is why deliver checks the owner again.
    void runOnGuiThread(std::function<void()> call) override
    {
        // Without a toolkit application there is no GUI thread to wait for.
        if (wxTheApp)
            wxTheApp->CallAfter(std::move(call));
        else
            call();
    }
};

// One mutex guards both slots. The statics are local to functions, so they exist by the time of
// their first use, even from another file's static initialisation.
std::mutex& hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

peru::P<IAnimationEngine>& engineSlot()
{
    static peru::P<IAnimationEngine> engine;
    return engine;
}

peru::P<IAnimationRunner>& runnerSlot()
{
    static peru::P<IAnimationRunner> runner;
    return runner;
}

} // namespace

void setAnimationEngine(const peru::P<IAnimationEngine>& engine)
{
    std::lock_guard lock(hookMutex());
    engineSlot() = engine;
}

// The reference is returned by value, so a caller goes on with its engine even if another thread
// replaces the slot meanwhile.
peru::P<IAnimationEngine> getAnimationEngine()
{
    std::lock_guard lock(hookMutex());
    if (!engineSlot())
        engineSlot() = peru::P<IAnimationEngine>(peru::adoptPtr(new CPluginAnimationEngine()));
    return engineSlot();
}

void setAnimationRunner(const peru::P<IAnimationRunner>& runner)
{
    std::lock_guard lock(hookMutex());
    runnerSlot() = runner;
}

peru::P<IAnimationRunner> getAnimationRunner()
{
    std::lock_guard lock(hookMutex());
    if (!runnerSlot())
        runnerSlot() = peru::P<IAnimationRunner>(peru::adoptPtr(new CThreadAnimationRunner()));
    return runnerSlot();
}

// Request copies

CRequestCopy::CRequestCopy(const kestrel::CAnimationRequest& request)
{
    assign(request);
}

// A memberwise copy would leave the block's pointers aimed at the other object's strings, which
// dangle once that object goes. Both copy operations therefore go through assign.
CRequestCopy::CRequestCopy(const CRequestCopy& other)
{
    assign(other.m_request);
}

CRequestCopy& CRequestCopy::operator=(const CRequestCopy& other)
{
    if (this != &other)
        assign(other.m_request);
    return *this;
}

// Works in three steps: copy the texts out, copy the whole block, then point its five text fields
// at the strings held here. Both arrays must list the fields in the same order, since one index
// ties together the text, its copy and its presence flag.
void CRequestCopy::assign(const kestrel::CAnimationRequest& request)
{
    const char* const texts[kTextCount] = {request.infileText, request.cachePath, request.filterBaseUri,
                                           request.animationBaseUri, request.themeBaseUri};
    // The source may point into this copy's own texts.
    std::string copies[kTextCount];
    for (int i = 0; i < kTextCount; ++i) {
        // Keeps null apart from empty: a null cachePath stays null in the copy, while "" becomes a
        // pointer to an empty string.
        m_present[i] = texts[i] != nullptr;
        if (texts[i])
            copies[i] = texts[i];
    }
    // For a moment the text fields still hold the source's pointers; the last loop replaces each
    // of them.
    m_request = request;
    for (int i = 0; i < kTextCount; ++i)
        m_texts[i] = std::move(copies[i]);
    const char** fields[kTextCount] = {&m_request.infileText, &m_request.cachePath, &m_request.filterBaseUri,
                                       &m_request.animationBaseUri, &m_request.themeBaseUri};
    for (int i = 0; i < kTextCount; ++i)
        *fields[i] = m_present[i] ? m_texts[i].c_str() : nullptr;
}

// Worker threads

CWorkerThread::CWorkerThread()
{
    peru::createSignal(m_cancel);
}

void CWorkerThread::cancel()
{
    if (m_cancel)
        m_cancel->set();
}

bool CWorkerThread::isCancelled()
{
    return m_cancel && m_cancel->isSet();
}

void CWorkerThread::start()
{
    // The closure holds a reference of its own, so the object outlives a caller that drops its
    // handle right away, as releaseExtractorInBackground does.
    peru::P<CWorkerThread> self(this);
    getAnimationRunner()->runDetached([self]() { self->Entry(); });
}

peru::P<CAnimationExtractorThread> CAnimationExtractorThread::create()
{
    return peru::adoptPtr(new CAnimationExtractorThread());
}

void CAnimationExtractorThread::startCreate(const TKestrelRef<kestrel::IContext>& context,
                                            const kestrel::CAnimationRequest& request, std::uint8_t flag1,
                                            std::uint8_t flag2, double startTime, const peru::P<CAnimationState>& state)
{
    // Clears a cancel left from an earlier run. The reset and all the fields must come before
    // start, because the worker may read them immediately.
    if (m_cancel)
        m_cancel->reset();
    m_context = context;
    m_request = CRequestCopy(request);
    m_flag1 = flag1;
    m_flag2 = flag2;
    m_startTime = startTime;
    m_state = state;
    m_mode = 0;
    start();
}

void CAnimationExtractorThread::startRelease(const TKestrelRef<kestrel::IAnimationExtractor>& extractor)
{
    if (m_cancel)
        m_cancel->reset();
    m_extractor = extractor;
    m_mode = 1;
    start();
}

std::uint32_t CAnimationExtractorThread::Entry()
{
    if (m_mode == 0) {
        createExtractor();
    } else if (m_mode == 1) {
        // An exception leaving a detached thread would end the process. A failed shutdown is
        // logged instead, and the reference is dropped either way.
        try {
            if (m_extractor)
                m_extractor->shutdown();
        } catch (...) {
            logCaught("releasing a movie animation's extractor");
        }
        m_extractor.reset();
    }
    return 0;
}

void CAnimationExtractorThread::createExtractor()
{
    TKestrelRef<kestrel::IAnimationExtractor> extractor;
    try {
        extractor = getAnimationEngine()->getAnimationExtractor(m_request.get(), m_context.get(), m_flag1, m_flag2);
        // With a start time of 0 the extractor is handed over unstarted and onExtractor starts it.
        // With 12.5 it is moved to 12.5 and started here, so the GUI thread does not wait for the
        // seek.
        if (!isCancelled() && m_startTime > 0) {
            extractor->seek(m_startTime, true);
            extractor->start();
        }
    } catch (...) {
        logCaught("making a movie animation's extractor");
        // A null extractor is still delivered, so that the animation learns of the failure and
        // stops.
        extractor.reset();
    }
    m_context.reset();

    bool wanted;
    {
        // The destructor clears the owner under this same lock, so the pointer is not read while
        // it changes. The answer can be out of date as soon as the lock is released, and deliver
        // asks again.
        std::lock_guard lock(m_state->mutex);
        wanted = m_state->owner && !isCancelled();
    }
    if (!wanted) {
        // Nobody waits for it any more: it goes down here, away from the GUI thread.
        if (extractor) {
            extractor->shutdown();
            extractor.reset();
        }
        return;
    }
    // Keeps this object alive until the queued call has run, after Entry has returned.
    peru::P<CAnimationExtractorThread> self(this);
    getAnimationRunner()->runOnGuiThread([self, extractor]() { self->deliver(extractor); });
}

void CAnimationExtractorThread::deliver(const TKestrelRef<kestrel::IAnimationExtractor>& extractor)
{
    CMovieAnimation* owner;
    {
        std::lock_guard lock(m_state->mutex);
        owner = isCancelled() ? nullptr : m_state->owner;
    }
    if (!owner) {
        // Shutting down is slow, so even an unwanted extractor that got this far goes back to a
        // worker.
        if (extractor)
            releaseExtractorInBackground(extractor);
        return;
    }
    // A later Play may have put a newer worker in m_pending, and that one must stay. Clearing the
    // field does not destroy this object, because the running call holds a reference.
    if (owner->m_pending.get() == this)
        owner->m_pending = nullptr;
    owner->onExtractor(extractor);
}

void releaseExtractorInBackground(const TKestrelRef<kestrel::IAnimationExtractor>& extractor)
{
    if (extractor)
        CAnimationExtractorThread::create()->startRelease(extractor);
}

// The animation

CMovieAnimation::CMovieAnimation(std::int32_t requestedWidth, const wxBitmap* thumbnail, bool plainFile,
                                 const kestrel::CAnimationRequest& request,
                                 const peru::P<kestrel::infilexml::CInfile>& infile, std::int32_t aspectRatio,
                                 std::int32_t movieWidth, std::int32_t movieHeight, double startTime,
                                 std::int32_t scaleMode)
    : m_state(peru::adoptPtr(new CAnimationState())), m_startTime(startTime), m_requestedWidth(requestedWidth),
      m_frameWidth(movieWidth), m_frameHeight(movieHeight), m_plainFile(plainFile), m_aspectRatio(aspectRatio),
      m_request(request), m_infile(infile), m_scaleMode(scaleMode)
{
    // A sub-bitmap of the full size has its own pixels, whereas a plain wxBitmap copy shares them
    // by reference count. Without a valid thumbnail m_firstFrame stays invalid, GetFirstFrame
    // gives null and Draw paints nothing before playback.
    if (thumbnail && thumbnail->IsOk())
        m_firstFrame = thumbnail->GetSubBitmap(wxRect(thumbnail->GetSize()));
    m_state->owner = this;
}

CMovieAnimation::CMovieAnimation() : m_state(peru::adoptPtr(new CAnimationState()))
{
    m_state->owner = this;
}

CMovieAnimation::~CMovieAnimation()
{
    {
        // The owner is cleared first, so a worker that finishes from now on finds nobody to
        // deliver to. The state itself survives, as the worker holds its own reference to it.
        std::lock_guard lock(m_state->mutex);
        m_state->owner = nullptr;
    }
    if (m_pending)
        m_pending->cancel();
    releaseExtractorInBackground(m_extractor);
}

// Drops the copied picture and the measured delay; the extractor keeps its position. Draw paints
// nothing during playback until NextFrame has copied a picture again.
void CMovieAnimation::Rewind()
{
    m_frame.reset();
    m_delay = -1;
}

const wxBitmap* CMovieAnimation::GetFirstFrame() const
{
    return m_firstFrame.IsOk() ? &m_firstFrame : nullptr;
}

const wxBitmap* CMovieAnimation::GetCurrentFrame() const
{
    std::lock_guard lock(m_state->mutex);
    return m_frame.get();
}

// Milliseconds, with the fraction cut off. Until NextFrame has measured the gap between two frames
// it answers 40, which is 25 frames a second.
std::int32_t CMovieAnimation::GetDelay() const
{
    return m_delay < 0 ? 40 : static_cast<std::int32_t>(m_delay);
}

int CMovieAnimation::GetWidth() const
{
    // The size is reported as unknown until an extractor is there, although m_frameWidth may
    // already hold the movie's width from the constructor.
    return m_extractor ? m_frameWidth : -1;
}

int CMovieAnimation::GetHeight() const
{
    return m_extractor ? m_frameHeight : -1;
}

void CMovieAnimation::Write(wxXmlNode* node, graphics::IResourceOutputStore*)
{
    // The width is all that is stored; the request, the description and the start time are not.
    graphics::SetXmlInt(node, "max-width", m_requestedWidth);
}

void CMovieAnimation::Read(wxXmlNode* node, graphics::IResourceInputStore*)
{
    graphics::GetXmlInt(node, "max-width", m_requestedWidth);
}

bool CMovieAnimation::IsPlaying() const
{
    std::lock_guard lock(m_state->mutex);
    return static_cast<bool>(m_extractor);
}

peru::P<graphics::animation::IAnimation> CMovieAnimation::NewInstance() const
{
    return peru::P<graphics::animation::IAnimation>(peru::adoptPtr(new CMovieAnimation()));
}

void CMovieAnimation::Play()
{
    m_delay = -1;
    std::lock_guard lock(m_state->mutex);
    const peru::P<IAnimationEngine> engine = getAnimationEngine();
    TKestrelRef<kestrel::IContext> context = engine->createContext(2);
    // Registers each nested description with the context under its id, before the extractor is
    // made from that context. The two strings are named locals so that their pointers stay valid
    // during addInfile.
    if (m_infile) {
        for (std::int32_t i = 0; i < m_infile->getDependentCount(); ++i) {
            const peru::P<kestrel::infilexml::CInfile> nested = m_infile->getDependentAt(i);
            const std::string id = kestrel::infilexml::textBytes(nested->getId());
            const std::string text = kestrel::infilexml::textBytes(nested->toVideoOnlyText());
            context->addInfile(id.c_str(), text.c_str());
        }
    }
    context->setPlainFile(m_plainFile);
    // The worker must be in m_pending before it starts, because deliver compares itself with that
    // field and Stop cancels through it.
    m_pending = CAnimationExtractorThread::create();
    m_pending->startCreate(context, m_request.get(), 1, 0, m_startTime, m_state);
}

void CMovieAnimation::onExtractor(const TKestrelRef<kestrel::IAnimationExtractor>& extractor)
{
    // Creation failed: Stop clears what is left, and Draw falls back to the thumbnail.
    if (!extractor) {
        Stop();
        return;
    }
    std::lock_guard lock(m_state->mutex);
    if (m_plainFile)
        extractor->setFrameDrop(0.5);
    if (TKestrelRef<kestrel::IMessage> message = getAnimationEngine()->createMessage(1))
        extractor->postMessage(message.get());
    extractor->start();
    extractor->nextFrame();
    // From here the engine's actual frame size replaces the movie size given to the constructor.
    m_frameWidth = extractor->width();
    m_frameHeight = extractor->height();
    // A bitmap needs at least one pixel each way, so a reported size of 0 by 0 gives 1 by 1.
    // copyFrame makes a new one when the size differs.
    m_frame = std::make_unique<wxBitmap>(std::max(m_frameWidth, 1), std::max(m_frameHeight, 1), 32);
    // Playing again while an extractor is active replaces it; the old one is then shut down on a
    // worker. On first playback this is null and the release does nothing.
    const TKestrelRef<kestrel::IAnimationExtractor> previous = m_extractor;
    m_extractor = extractor;
    releaseExtractorInBackground(previous);
}

bool CMovieAnimation::NextFrame()
{
    if (!m_extractor)
        return false;
    const bool ok = m_extractor->nextFrame();
    const double time = m_extractor->currentTime();
    // The first call finds m_lastFrameTime at -1 and just records its time. If that was 0.5 and
    // the next frame is at 0.75, the delay becomes 250. It is then kept until Play or Rewind sets
    // it back to -1.
    if (m_lastFrameTime > -1 && ok && m_delay < 0)
        m_delay = (time - m_lastFrameTime) * 1000.0;
    m_lastFrameTime = time;
    if (ok)
        copyFrame();
    return ok;
}

void CMovieAnimation::copyFrame()
{
    std::lock_guard lock(m_state->mutex);
    bool locked = false;
    try {
        const std::int32_t width = m_extractor->width();
        const std::int32_t height = m_extractor->height();
        if (width <= 0 || height <= 0)
            return;
        // The bitmap is reused while the size stays the same; a null one, as after Rewind, is made
        // anew.
        if (!m_frame || m_frame->GetWidth() != width || m_frame->GetHeight() != height)
            m_frame = std::make_unique<wxBitmap>(width, height, 32);
        const std::uint8_t* pixels = nullptr;
        std::int32_t stride = 0;
        if (!m_extractor->lockFrame(&pixels, &stride) || !pixels)
            throw CError(wxString("the extractor has no frame"));
        // From here on a failure owes the extractor an unlockFrame, which the catch block pays by
        // this flag.
        locked = true;
        wxAlphaPixelData data(*m_frame);
        if (!data)
            throw CError(wxString("the frame bitmap has no pixel access"));
        wxAlphaPixelData::Iterator row(data);
        for (std::int32_t y = 0; y < height; ++y) {
            wxAlphaPixelData::Iterator target = row;
            // Rows are stride bytes apart, which may be more than width * 4. Widening y first
            // keeps the product from overflowing 32 bits.
            const std::uint8_t* source = pixels + std::ptrdiff_t(y) * stride;
            // The engine's pixels are B, G, R, A in memory; the toolkit's are R, G, B, A.
            for (std::int32_t x = 0; x < width; ++x, ++target, source += 4) {
                target.Red() = source[2];
                target.Green() = source[1];
                target.Blue() = source[0];
                target.Alpha() = source[3];
            }
            // The row iterator stays at the left edge and moves down one line, while its copy,
            // target, runs across.
            row.OffsetY(data, 1);
        }
        m_extractor->unlockFrame();
    } catch (...) {
        // The unlock must come before Stop, which drops m_extractor. Stop takes the lock that this
        // method already holds, which works because the mutex is recursive.
        if (locked)
            m_extractor->unlockFrame();
        logCaught("copying a movie animation's frame");
        Stop();
    }
}

void CMovieAnimation::Stop()
{
    std::lock_guard lock(m_state->mutex);
    if (m_extractor) {
        // The worker takes its own reference before this one is dropped, so the shutdown happens
        // there and not on the calling thread.
        releaseExtractorInBackground(m_extractor);
        m_extractor.reset();
    }
    if (m_pending) {
        // Does not wait for the worker. It finds the signal set, in createExtractor or later in
        // deliver, and the extractor is released there.
        m_pending->cancel();
        m_pending = nullptr;
    }
    m_frame.reset();
}

void CMovieAnimation::postRefresh()
{
    if (!m_extractor)
        return;
    if (TKestrelRef<kestrel::IMessage> message = getAnimationEngine()->createMessage(1))
        m_extractor->postMessage(message.get());
}

void CMovieAnimation::Draw(graphics::TEffectGraphicsContext* gc, const graphics::CDoubleRect& rect)
{
    // The extractor decides which picture is shown: the copied frame while there is one, the still
    // thumbnail before playback and after Stop.
    const wxBitmap* bitmap = m_extractor ? m_frame.get() : &m_firstFrame;
    if (bitmap && bitmap->IsOk())
        drawScaled(gc, rect, *bitmap, m_scaleMode);
}

} // namespace authed::data
