/*
 * Plays an infile or a given pair of extractors in a window. playInfileNode makes the extractors,
 * fills in a missing sound or picture and calls play, which opens the sound device and starts the
 * player thread. A playing pass of that thread queues sound, renders a picture into m_slot, posts
 * EVT_PREVIEW_FRAME and waits for the sound clock; the window's thread copies the slot and paints
 * it. m_playerLock covers a pass, m_slotLock the slot, m_bitmapLock the window size and the scaled
 * skin pictures. A stop from the window's thread joins the player before it closes the device and
 * rewinds the extractors.
 */
#include "render/preview/preview_panel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/thread.h>

#include "framework/core/object/services.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/wx_util.h"
#include "graphics/document/box_downsample.h"
#include "render/description/image_scaler.h"
#include "render/description/infile.h"
#include "render/description/node_text.h"
#include "render/description/track_items.h"
#include "render/enginelink/preview_handler.h"
#include "render/model/host.h"
#include "render/preview/audio_analyzer.h"
#include "render/preview/buffered_extractor_listener.h"
#include "render/preview/preview_app.h"
#include "render/preview/preview_error.h"
#include "render/preview/skin_manager.h"

namespace kestrel::wx::preview {

wxDEFINE_EVENT(EVT_PREVIEW_FRAME, wxThreadEvent);

namespace {

// Bytes of sound feedAudio keeps queued in the device. At 44100 Hz, 16 bits and two channels, or
// 176400 bytes a second, that is about 11.9 seconds.
constexpr std::int64_t kPreviewQueueLimit = 2097152;
constexpr const char* kPreviewTrace = "preview";

// Wakes the player thread's sleeps when a stop is asked, so a stop never waits out a long sleep.
std::mutex g_previewSleepLock;
// One condition serves every panel, so a wake goes to all sleepers and each checks whether its own
// thread was asked to stop.
std::condition_variable g_previewSleepWake;

std::string previewUtf8(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

// The engine's program folder stands in for the cache path it ignores.
std::string previewCachePath()
{
    if (const med::IHost* host = med::getHost())
        if (host->getProgramFolder().IsOk())
            return previewUtf8(host->getProgramFolder().GetPath());
    return std::string();
}

wxSize previewAtLeastOne(const wxSize& size)
{
    return wxSize(std::max(size.x, 1), std::max(size.y, 1));
}

wxBitmap previewSkinImage(const char* name)
{
    try {
        if (const peru::P<CSkinManager> skin = CSkinManager::getInstance())
            return skin->getImage(name);
    } catch (const CwxPreviewError&) {
        // A missing skin picture leaves the area black rather than the window unmade.
    }
    return wxBitmap();
}

} // namespace

// ---- player thread ----------------------------------------------------------------------------------------------

void CwxPreviewPanel::PlayerThread::Entry()
{
    CwxPreviewPanel& panel = *m_panel;
    panel.m_threadId = peru::getThreadManager()->getCurrentThreadId();
    // Each flag limits the taking of a new still to the first pass of a pause or a buffering
    // phase. A playing pass clears both, so the next phase takes a fresh one.
    bool pausedShown = false;
    bool bufferingShown = false;
    try {
        while (!TestDestroy()) {
            panel.reportPosition();
            // Held for the whole pass, sleeps included, so seek changes the extractors and the
            // clock between two passes and may have to wait for a sleep to end. reportPosition
            // stays outside the lock.
            std::lock_guard<std::recursive_mutex> pass(panel.m_playerLock);
            if (panel.isPaused()) {
                if (!pausedShown) {
                    panel.drawFrame(true);
                    pausedShown = true;
                }
                panel.playerSleep(40);
                panel.drawFrame(false);
            } else if (panel.isStopped()) {
                // A stopped panel is painted by the window itself: the thread ends.
                break;
            } else if (panel.isBuffering()) {
                if (!bufferingShown) {
                    panel.drawFrame(true);
                    bufferingShown = true;
                }
                panel.drawFrame(false);
                panel.playerSleep(40);
            } else {
                panel.feedAudio();
                panel.drawFrame(false);
                panel.synchronize();
                pausedShown = false;
                bufferingShown = false;
            }
        }
    } catch (...) {
        // Engine and device errors end the thread quietly.
    }
    // Set before the call below is queued, because releaseEndedPlayer does nothing unless it sees
    // the signal.
    panel.m_threadFinished->set();
    // Ended by itself (the show's end, an error): the window's thread joins it and lets the sound device go.
    if (!TestDestroy())
        panel.CallAfter([&panel] { panel.releaseEndedPlayer(); });
}

void CwxPreviewPanel::PlayerThread::requestStop()
{
    {
        // The flag changes under the sleep lock; otherwise a sleeper could test it, miss the wake
        // and wait its full time.
        std::lock_guard<std::mutex> lock(g_previewSleepLock);
        m_stop = true;
    }
    g_previewSleepWake.notify_all();
}

void CwxPreviewPanel::playerSleep(std::uint32_t milliseconds)
{
    // The local reference keeps the thread object alive while its flag is tested. Without a thread
    // object the condition holds at once and the call returns without sleeping.
    const peru::P<PlayerThread> thread = m_playerThread;
    std::unique_lock<std::mutex> lock(g_previewSleepLock);
    g_previewSleepWake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [&] { return !thread || thread->TestDestroy(); });
}

// ---- construction -----------------------------------------------------------------------------------------------

CwxPreviewPanel::CwxPreviewPanel(wxWindow* parent, int id)
{
    // wxAutoBufferedPaintDC in onPaint needs this style, which also keeps the system from erasing
    // the background before a paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    peru::createSignal(m_paused);
    peru::createSignal(m_stopped);
    peru::createSignal(m_threadFinished);
    if (const peru::P<CApp> context = CApp::getInstance())
        m_engineHandle = context->getEngineHandle();
    // Playback uses the handle without testing it, so a panel without an application context makes
    // its own.
    if (!m_engineHandle)
        peru::createInto<CKestrelHandler>(m_engineHandle);
    peru::createInto<CBufferedExtractorListener>(m_bufferListener);
    if (const peru::P<peru::media::ISystem>& system = peru::media::getSystem())
        m_device = system->getDefaultDevice();
    m_lastAdjustTick = now();
    m_lastReportTick = now();
    m_background = previewSkinImage("background.png");
    m_border = previewSkinImage("borderbackground.png");
    wxString buffering = "Buffering...";
    if (const peru::P<CApp> context = CApp::getInstance())
        buffering = context->getText("kestrel.wx.preview.buffering");
    wxFont font = *wxNORMAL_FONT;
    font.SetPointSize(32);
    m_bufferingImage = wxutil::renderTextToAlphaBitmapDefault(font, 255, buffering);

    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) { onSize(event); });
    Bind(wxEVT_PAINT, &CwxPreviewPanel::onPaint, this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& event) { onMouseEnterLeave(event); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) { onMouseEnterLeave(event); });
    Bind(EVT_PREVIEW_FRAME, &CwxPreviewPanel::onFrame, this);
}

CwxPreviewPanel::~CwxPreviewPanel()
{
    // The player thread calls virtual methods such as frameOverlayState, so a derived class whose
    // overrides use its own members has to join the thread in its own destructor. A second call
    // here then finds no thread and returns. The device closes after the join because the thread
    // feeds it.
    shutdownPlayer();
    if (m_device && m_device->isOpen())
        m_device->close();
}

void CwxPreviewPanel::shutdownPlayer()
{
    stopPlayerThread();
}

// ---- threads and device -----------------------------------------------------------------------------------------

bool CwxPreviewPanel::isPlayerThreadRunning() const
{
    return m_thread && !m_threadFinished->isSet();
}

void CwxPreviewPanel::startPlayerThread()
{
    // An ended thread still occupies m_thread. It is joined first, or the next test would take it
    // for a running one.
    if (m_thread && m_threadFinished->isSet())
        stopPlayerThread();
    if (m_thread || m_manualPlayer) {
        if (m_manualPlayer && !m_thread)
            openAudioDevice();
        return;
    }
    // The device opens before the thread exists, so an error from openAudioDevice reaches the
    // caller and leaves no thread behind.
    openAudioDevice();
    notifyExtractors();
    // Reset before the thread starts: done afterwards, it could erase the signal of a thread that
    // ended at once.
    m_threadFinished->reset();
    peru::createInto<PlayerThread>(m_playerThread, this);
    peru::getThreadManager()->createThread(m_thread,
                                           peru::makeThreadFunction(m_playerThread.get(), &PlayerThread::Entry, true));
}

// Asks the thread to end, waits for it and empties the frame slot. It must not run on the player
// thread, nor in a caller that holds m_playerLock: the thread takes that lock in its loop, and the
// join could wait for ever.
void CwxPreviewPanel::stopPlayerThread()
{
    if (!m_thread)
        return;
    m_playerThread->requestStop();
    m_thread->join();
    m_thread = nullptr;
    m_playerThread = nullptr;
    m_threadId = 0;
    {
        std::lock_guard<std::mutex> lock(m_slotLock);
        m_slot = FrameSlot();
    }
    notifyExtractors();
}

// Runs on the window's thread some time after the player ended. A play() in between may have
// started a new thread; startPlayerThread has then reset the signal, and this call leaves the new
// thread alone.
void CwxPreviewPanel::releaseEndedPlayer()
{
    if (m_thread && m_threadFinished->isSet())
        stopPlayerAndDevice(true);
}

// Joins first, because feedAudio and synchronize use the device until the thread is gone. Without
// a thread it does nothing, so the device and m_clockOffset then stay as they are.
void CwxPreviewPanel::stopPlayerAndDevice(bool refreshErasing)
{
    if (!m_thread)
        return;
    stopPlayerThread();
    if (m_device && m_device->isOpen())
        m_device->close();
    m_clockOffset = 0.0;
    if (refreshErasing)
        Refresh(true);
}

// Asks for 16-bit stereo at the wanted rate, then at the device's preferred rate: with 44100
// wanted and 48000 preferred, a device lacking the first is asked for the second. No device, or
// neither format, throws, so the result is never null.
peru::P<peru::media::CAudioFormat> CwxPreviewPanel::findAudioFormat(std::int32_t rate)
{
    peru::P<peru::media::CAudioFormat> format;
    if (m_device) {
        format = m_device->findFormat(rate, 16, 2);
        if (!format)
            if (const peru::P<peru::media::CAudioFormat> best = m_device->getPreferredFormat())
                format = m_device->findFormat(best->getSampleRate(), 16, 2);
    }
    if (!format)
        throw CwxPreviewError(CwxPreviewError::noAudioFormat,
                              "Could not get audio format (preferred 44100/16/2) for wave device");
    return format;
}

void CwxPreviewPanel::openAudioDevice()
{
    if (!m_audio) {
        m_noAudio = true;
        if (m_device && m_device->isOpen())
            m_device->close();
        return;
    }
    m_noAudio = false;
    // Throws when there is no device, so the uses of m_device below need no test. The format
    // follows the extractor's rate because feedAudio queues its packets unconverted.
    const peru::P<peru::media::CAudioFormat> format = findAudioFormat(m_audio->sampleRate());
    if (m_device->isOpen())
        m_device->close();
    m_device->open(format);
}

void CwxPreviewPanel::notifyExtractors()
{
    const TKestrelRef<kestrel::IMessage> message{m_engineHandle ? m_engineHandle->createMessage(1) : nullptr};
    if (!message)
        return;
    if (m_video)
        m_video->postMessage(message.get());
    if (m_audio)
        m_audio->postMessage(message.get());
}

// ---- starting playback ------------------------------------------------------------------------------------------

void CwxPreviewPanel::raiseNoExtractor(const char* what)
{
    wxString text = wxString("Message: ") + what;
    if (const TKestrelRef<kestrel::IError> error{m_engineHandle->getLastError()}) {
        text += "\nString: " + wxString::FromUTF8(error->getString());
        text += "\nWhat: " + wxString::FromUTF8(error->getWhat());
        text += "\nXml: " + wxString::FromUTF8(error->getXML());
    } else {
        text += "\nString: \nWhat: \nXml: ";
    }
    throw CwxPreviewError(CwxPreviewError::KestrelError, text);
}

// Takes its sources from infile when that is set, otherwise from the two given extractors; size
// matters only with an infile. With neither sound nor picture it returns with the panel stopped. A
// failure to make an extractor is thrown after the old playback has already been stopped.
void CwxPreviewPanel::playInfileNode(const peru::P<kestrel::infilexml::CInfile>& infile,
                                     kestrel::IAnimationExtractor* video, kestrel::IAudioExtractor* audio,
                                     const wxSize& size, const wxString& text1, const wxString& text2,
                                     const wxString& text3, double startTime, bool useBufferLevel)
{
    m_frameDrop = 0.0;
    m_noAudio = false;
    m_analyzerMode = false;
    m_lastAdjustTick = now();
    // stop() returns early on a stopped panel, so the second call joins a thread that ended by
    // itself. Both come before the texts and extractors are replaced, as the thread uses the
    // extractors.
    stop();
    stopPlayerAndDevice(false);

    if (infile) {
        // The requests below carry plain pointers into these members, so the strings must not
        // change while the extractors are being made.
        m_videoText = kestrel::infilexml::textBytes(infile->toVideoOnlyText());
        m_audioText = kestrel::infilexml::textBytes(infile->toAudioOnlyText());
    } else {
        m_videoText.clear();
        m_audioText.clear();
    }
    m_texts[0] = previewUtf8(text1);
    m_texts[1] = previewUtf8(text2);
    m_texts[2] = previewUtf8(text3);
    m_bufferListener->setEnabled(useBufferLevel);
    const std::string cachePath = previewCachePath();

    if (infile) {
        m_video = TKestrelRef<kestrel::IAnimationExtractor>();
        m_audio = TKestrelRef<kestrel::IAudioExtractor>();
        m_analyzer = nullptr;
        KestrelAnimationRequest videoRequest{};
        videoRequest.height = size.y;
        videoRequest.width = size.x;
        videoRequest.infileText = m_videoText.c_str();
        videoRequest.cachePath = cachePath.c_str();
        videoRequest.frameRateNum = 25;
        videoRequest.frameRateDen = 1;
        videoRequest.filterBaseUri = m_texts[0].c_str();
        videoRequest.animationBaseUri = m_texts[1].c_str();
        videoRequest.themeBaseUri = m_texts[2].c_str();
        const peru::P<peru::media::CAudioFormat> best = m_device ? m_device->getPreferredFormat() : nullptr;
        KestrelAudioRequest audioRequest{};
        audioRequest.sampleRate = best ? best->getSampleRate() : 44100;
        audioRequest.infileText = m_audioText.c_str();
        audioRequest.cachePath = cachePath.c_str();
        audioRequest.filterBaseUri = m_texts[0].c_str();
        audioRequest.animationBaseUri = m_texts[1].c_str();
        audioRequest.themeBaseUri = m_texts[2].c_str();

        const TKestrelRef<kestrel::IContext> context = TKestrelRef<kestrel::IContext>(m_engineHandle->createContext(0));
        for (std::int32_t i = 0; i < infile->getDependentCount(); ++i) {
            const peru::P<kestrel::infilexml::CInfile> nested = infile->getDependentAt(i);
            const std::string id = kestrel::infilexml::textBytes(nested->getId());
            const std::string text = kestrel::infilexml::textBytes(nested->toVideoOnlyText());
            context->addInfile(id.c_str(), text.c_str());
        }
        // A list without tracks makes no extractor and leaves m_video or m_audio null for the
        // steps further down.
        const peru::P<kestrel::infilexml::CVideoTracklist> videoList = infile->getVideoTracklist();
        if (videoList && videoList->getTrackCount() > 0) {
            m_video = TKestrelRef<kestrel::IAnimationExtractor>(
                m_engineHandle->getAnimationExtractor(videoRequest, context.get(), 1, 0, m_bufferListener.get()));
            if (!m_video)
                raiseNoExtractor("Could not create VideoExtractor");
        }
        const peru::P<kestrel::infilexml::CAudioTracklist> audioList = infile->getAudioTracklist();
        if (audioList && audioList->getTrackCount() > 0) {
            m_audio = TKestrelRef<kestrel::IAudioExtractor>(m_engineHandle->getAudioExtractor(audioRequest, 0, 0));
            if (!m_audio)
                raiseNoExtractor("Could not create AudioExtractor");
        }
    } else {
        m_video = TKestrelRef<kestrel::IAnimationExtractor>::share(video);
        m_audio = TKestrelRef<kestrel::IAudioExtractor>::share(audio);
        m_analyzer = nullptr;
    }

    if (!m_video && !m_audio)
        return;
    // Sound alone: an analyser sized to the picture area takes the video's place, and feedAudio
    // hands it the packets. It is not given the buffer listener, so the listener is switched off.
    if (!m_video) {
        const wxSize area = getPictureAreaSize();
        peru::createInto<CAudioAnalyzerAnimationExtractor>(m_analyzer, m_audio->length(), area.x, area.y);
        m_bufferListener->setEnabled(false);
        m_analyzer->setBottomMargin(m_extractorValue);
        m_analyzerMode = true;
        m_video = TKestrelRef<kestrel::IAnimationExtractor>::share(m_analyzer.get());
    }
    // Pictures alone: a silent track as long as the video is made, so that the device's clock
    // still runs and synchronize can time the pictures by it.
    if (!m_audio) {
        const peru::P<kestrel::infilexml::CInfile> silent = kestrel::infilexml::CInfile::create();
        const peru::P<kestrel::infilexml::CTrack> track = kestrel::infilexml::CTrack::create(0, 0.0, m_video->length());
        track->setItem(kestrel::infilexml::CSilentAudio::create(m_video->length()));
        silent->getAudioTracklist()->addTrack(track);
        silent->getAudioTracklist()->setDuration(m_video->length());
        m_audioText = kestrel::infilexml::textBytes(silent->toAudioOnlyText());
        const peru::P<peru::media::CAudioFormat> best = m_device ? m_device->getPreferredFormat() : nullptr;
        KestrelAudioRequest request{};
        request.sampleRate = best ? best->getSampleRate() : 44100;
        request.infileText = m_audioText.c_str();
        request.cachePath = cachePath.c_str();
        request.filterBaseUri = m_texts[0].c_str();
        request.animationBaseUri = m_texts[1].c_str();
        request.themeBaseUri = m_texts[2].c_str();
        m_audio = TKestrelRef<kestrel::IAudioExtractor>(m_engineHandle->getAudioExtractor(request, 0, 0));
        if (!m_audio)
            raiseNoExtractor("Could not create AudioExtractor");
    }

    m_videoWidth = m_video->width();
    m_videoHeight = m_video->height();
    m_frameDrop = 0.0;
    m_lastAdjustTick = now();
    if (m_adaptiveFrameDrop)
        m_video->setFrameDrop(0.0);
    // The shorter one bounds seek and the reported length: 60 seconds of video with 58 of sound
    // gives 58.
    m_length = std::min(m_video->length(), m_audio->length());
    m_video->start();
    m_audio->start();
    if (m_adaptiveFrameDrop)
        m_video->setFrameDrop(m_frameDrop);
    m_lastFrame.clear();
    play();
    // seek does nothing while stopped or paused, so it has to follow play(). A start time outside
    // the show is ignored, not clamped.
    if (startTime > 0 && startTime < m_length)
        seek(startTime);
}

void CwxPreviewPanel::playInfileText(const wxString& videoText, const wxString& audioText, const wxSize& size,
                                     const wxString& text1, const wxString& text2, const wxString& text3,
                                     double startTime)
{
    const peru::P<kestrel::infilexml::CInfile> infile = kestrel::infilexml::CInfile::create();
    // An empty text leaves its list empty.
    if (!videoText.empty())
        kestrel::infilexml::parseVideoTracklist(*infile, previewUtf8(videoText));
    if (!audioText.empty())
        kestrel::infilexml::parseAudioTracklist(*infile, previewUtf8(audioText));
    playInfileNode(infile, nullptr, nullptr, size, text1, text2, text3, startTime, true);
}

void CwxPreviewPanel::playClip(const wxString& fileUri, double duration)
{
    // The last part of the URI without its final extension: "music/a.b.mp3" shows as "a.b".
    wxString name = fileUri.AfterLast('/');
    if (name.Contains("."))
        name = name.BeforeLast('.');
    m_infoText = name;
    const peru::P<kestrel::infilexml::CInfile> infile = kestrel::infilexml::CInfile::create();
    const peru::P<kestrel::infilexml::CTrack> track = kestrel::infilexml::CTrack::create(0, 0.0, duration);
    track->setItem(kestrel::infilexml::CAudio::create(0.0, duration, peru::fromWxString(fileUri)));
    infile->getAudioTracklist()->addTrack(track);
    infile->getAudioTracklist()->setDuration(duration);
    const std::string text = kestrel::infilexml::textBytes(infile->toAudioOnlyText());
    const std::string cachePath = previewCachePath();
    KestrelAudioRequest request{};
    request.sampleRate = findAudioFormat(44100)->getSampleRate();
    request.infileText = text.c_str();
    request.cachePath = cachePath.c_str();
    request.filterBaseUri = request.animationBaseUri = request.themeBaseUri = "";
    const TKestrelRef<kestrel::IAudioExtractor> audio =
        TKestrelRef<kestrel::IAudioExtractor>(m_engineHandle->getAudioExtractor(request, 0, 0));
    if (!audio)
        raiseNoExtractor("Could not create AudioExtractor");
    playInfileNode(nullptr, nullptr, audio.get(), wxSize(-1, -1), wxString(), wxString(), wxString(), 0.0, false);
}

// ---- play state -------------------------------------------------------------------------------------------------

void CwxPreviewPanel::initialize(bool keepIdleRendering)
{
    // With keepIdleRendering, stop() is all that happens. Otherwise the thread and the device are
    // released explicitly, because stop() returns early on a stopped panel, where an ended thread
    // or an open device may remain.
    stop();
    if (keepIdleRendering)
        return;
    stopPlayerThread();
    if (m_device && m_device->isOpen())
        m_device->close();
    m_clockOffset = 0.0;
    Refresh(true);
}

void CwxPreviewPanel::play()
{
    if (isPaused()) {
        if (m_device && m_device->isOpen())
            m_device->resume();
        m_paused->reset();
        m_stopped->reset();
        return;
    }
    if (!isStopped())
        return;
    // With a listener set, play() hands the start over to it. The flag lets a play() made inside
    // startRequested, directly or through playInfileNode, pass this block and really start. It is
    // cleared on an exception too, or later requests would bypass the listener.
    if (IWXMoviePlayerListener* listener = m_playerListener; listener && !m_inStartRequest) {
        m_inStartRequest = true;
        try {
            listener->startRequested(this);
        } catch (...) {
            m_inStartRequest = false;
            throw;
        }
        m_inStartRequest = false;
        return;
    }
    stopPlayerAndDevice(false);
    // Must precede the start, as the thread leaves its loop when it finds the panel stopped.
    // Playback begins in the buffering state, which isBuffering ends once the buffer is full
    // enough.
    m_stopped->reset();
    m_paused->reset();
    m_lastAdjustTick = now();
    m_buffering = true;
    startPlayerThread();
}

void CwxPreviewPanel::pause()
{
    if (m_device && m_device->isOpen())
        m_device->pause();
    m_paused->set();
}

void CwxPreviewPanel::stop()
{
    if (isStopped())
        return;
    m_stopped->set();
    m_paused->reset();
    // The end of the show stops from the player thread itself, which must not wait for its own end: it leaves its
    // loop and the window's thread then joins it.
    const bool fromPlayer = m_thread && peru::getThreadManager()->getCurrentThreadId() == m_threadId;
    if (m_thread && !fromPlayer)
        stopPlayerAndDevice(true);
    // The thread has been joined by now, or is itself the caller, so no pass reads the extractors
    // while they are rewound.
    if (m_audio)
        m_audio->rewind();
    if (m_video)
        m_video->rewind();
    if (fromPlayer)
        return;
    // A stopped panel holds no thread and no device: it paints its still picture once, and again only when
    // something changes.
    if (m_device && m_device->isOpen())
        m_device->close();
    Refresh(false);
}

void CwxPreviewPanel::seek(double seconds)
{
    if (isStopped() || isPaused())
        return;
    // Leaves two seconds to play: in a show of 10 seconds a seek to 9.5 goes to 8. In one of 1.5
    // seconds the limit is -0.5, which the next test turns into 0; its negated form turns NaN into
    // 0 as well.
    if (seconds > m_length - 2)
        seconds = m_length - 2;
    // A show shorter than two seconds, or a position before its start, plays from the start: the clock never
    // names a time before it.
    if (!(seconds > 0))
        seconds = 0;
    // Waits for the player's current pass. The queued sound, both extractors and the clock offset
    // must change together, or synchronize would compare times from before and after the jump.
    std::lock_guard<std::recursive_mutex> pass(m_playerLock);
    notifyExtractors();
    if (m_device && m_device->isOpen())
        m_device->reset();
    if (m_audio) {
        m_audio->halt();
        m_audio->start();
        m_audio->seek(seconds);
    }
    // synchronize adds this to the device's time: after a seek to 30, a device time of 2 means
    // position 32.
    m_clockOffset = seconds;
    if (m_video) {
        m_video->seek(seconds, false);
        if (m_adaptiveFrameDrop)
            m_video->setFrameDrop(m_frameDrop);
    }
    notifyExtractors();
    m_lastAdjustTick = now();
    m_buffering = true;
}

void CwxPreviewPanel::setVolume(double volume)
{
    if (m_device)
        m_device->setVolume(volume);
}

double CwxPreviewPanel::getVolume()
{
    // A closed device reads as 0, whatever setVolume was given.
    return m_device && m_device->isOpen() ? m_device->getVolume() : 0.0;
}

void CwxPreviewPanel::reportPosition()
{
    if (!m_device || !m_device->isOpen() || !m_playerListener)
        return;
    const std::uint32_t tick = now();
    // Allows one report per half second. The unsigned difference survives a wrap of the tick: from
    // 4294967000 to 200 it is 496, still too early.
    if (std::uint32_t(tick - m_lastReportTick) <= 500)
        return;
    m_lastReportTick = tick;
    const double position = m_position;
    const double length = m_length;
    // The listener updates windows, which only the GUI thread may touch.
    if (wxThread::IsMain()) {
        m_playerListener.load()->positionChanged(this, position, length);
        return;
    }
    // The values travel with the queued call, but the listener is read again when the call runs,
    // since it may have been removed by then.
    CallAfter([this, position, length] {
        if (IWXMoviePlayerListener* listener = m_playerListener)
            listener->positionChanged(this, position, length);
    });
}

// ---- the player's passes ----------------------------------------------------------------------------------------

void CwxPreviewPanel::feedAudio()
{
    if (!m_audio || !m_device || !m_device->isOpen())
        return;
    // The limit is tested before each packet, so the queue may pass it by up to one packet. A null
    // packet ends the filling for this pass.
    while (m_device->getBufferedBytes() < kPreviewQueueLimit && m_audio->hasMore()) {
        // The clock names the packet returned next.
        const double time = m_audio->currentTime();
        const TKestrelRef<kestrel::IAudioPacket> packet = TKestrelRef<kestrel::IAudioPacket>(m_audio->nextPacket());
        if (!packet)
            break;
        m_device->addToBuffer(packet->data(), packet->sizeBytes());
        if (m_analyzerMode && m_analyzer)
            m_analyzer->addPacket(time, packet.get());
    }
}

void CwxPreviewPanel::synchronize()
{
    if (!m_video)
        return;
    // Counted from the video's own start, so that it compares with a position that begins at zero.
    const double videoTime = m_video->currentTime() - m_video->startTime();
    if (m_noAudio) {
        const double d = videoTime - m_previousVideoTime;
        m_previousVideoTime = videoTime;
        if (d > 0 && d < 0.04)
            playerSleep(static_cast<std::uint32_t>((0.04 - d) * 1000));
        return;
    }
    const double deviceTime = m_device && m_device->isOpen() ? m_device->getSampleAccurateTime() : 0.0;
    m_position = deviceTime + m_clockOffset;
    // Negative means the pictures are ahead: position 10.0 against video time 10.5 sleeps 500 ms.
    // Positive means they lag, and a lag above 0.2 seconds triggers the relief measures below.
    const double diff = m_position - videoTime;
    if (diff < 0)
        playerSleep(static_cast<std::uint32_t>(-diff * 1000));

    bool trigger = false;
    std::int32_t filled = 0;
    std::int32_t capacity = 0;
    m_bufferListener->getFill(filled, capacity);
    // The buffer has nearly run dry: the sound is paused, and isBuffering resumes it above three
    // quarters. With a capacity of 100 it pauses at 1 and resumes at 76; the wide gap keeps
    // playback from flipping between the two states.
    if (filled < 2 && capacity > 2) {
        if (m_device && m_device->isOpen())
            m_device->pause();
        m_buffering = true;
        wxLogTrace(kPreviewTrace, "buffering...");
        trigger = true;
    }
    if (diff > 0.2)
        trigger = true;
    if (!trigger)
        return;
    const std::uint32_t tick = now();
    // Cheaper scaling is tried first. Later triggers raise the frame drop by 0.1, with more than
    // four seconds between steps; the last step goes from 0.5 to 0.6. The 1e-9 lets a sum of
    // tenths that lands slightly above 0.5 still count as 0.5.
    if (m_bilinearScaling) {
        m_bilinearScaling = false;
        m_lastAdjustTick = tick;
        wxLogTrace(kPreviewTrace, "disabling bilinear resize");
    } else if (m_adaptiveFrameDrop && m_frameDrop <= 0.5 + 1e-9 && std::uint32_t(tick - m_lastAdjustTick) > 4000) {
        m_frameDrop += 0.1;
        m_lastAdjustTick = tick;
        m_video->setFrameDrop(m_frameDrop);
        wxLogTrace(kPreviewTrace, "increasing framedrop to %2.2f", m_frameDrop);
    }
}

// More than a query: it ends buffering and resumes the device when the fill exceeds three quarters
// of the capacity. The division truncates, so a capacity of 10 gives the mark 7 and takes a fill
// of 8. While stopped or paused it answers false and leaves m_buffering as it was.
bool CwxPreviewPanel::isBuffering()
{
    if (isStopped() || isPaused())
        return false;
    std::int32_t filled = 0;
    std::int32_t capacity = 0;
    m_bufferListener->getFill(filled, capacity);
    if (filled > (3 * capacity) / 4) {
        m_buffering = false;
        if (!isPaused() && m_device && m_device->isOpen())
            m_device->resume();
    }
    return m_buffering;
}

wxSize CwxPreviewPanel::getPictureAreaSize() const
{
    // The player thread calls this too, so it reads the size stored by onSize instead of asking
    // the window. A border too wide for the window still leaves one pixel: 4 - 2 * 5 is -6 and
    // becomes 1.
    std::lock_guard<std::recursive_mutex> lock(m_bitmapLock);
    const wxSize window = previewAtLeastOne(m_size);
    return previewAtLeastOne(wxSize(window.x - 2 * m_borderWidth, window.y - 2 * m_borderWidth));
}

// Draws the video's next picture into pixels, which must already hold area.x * area.y words in the
// colour of the bars. False means that the show has ended and there is nothing to publish.
bool CwxPreviewPanel::renderFrame(std::vector<std::uint32_t>& pixels, const wxSize& area)
{
    if (!m_video->nextFrame()) {
        // The signal ends the player loop at its next check. stop() is virtual, so a derived
        // panel's override runs as well; it and onPlaybackFinished run on the thread that draws,
        // which in playback is the player's, with m_playerLock held.
        m_stopped->set();
        m_video->rewind();
        if (m_audio)
            m_audio->rewind();
        stop();
        onPlaybackFinished();
        return false;
    }
    const std::uint8_t* source = nullptr;
    std::int32_t stride = 0;
    // A picture that cannot be locked does not end the show: the black frame is published and
    // playback goes on. Once locked, every path must reach unlockFrame.
    if (!m_video->lockFrame(&source, &stride))
        return true;
    // Read under the lock: the analyser's picture follows the window's size.
    const std::int32_t width = m_video->width();
    const std::int32_t height = m_video->height();
    if (width > 0 && height > 0 && source) {
        // The smaller ratio makes the whole picture fit. A 1600x900 picture in an 800x600 area
        // scales by 0.5 to 800x450 and is placed at x 0, y 75, which leaves 75 black rows above
        // and below.
        const double scale = std::min(double(area.y) / height, double(area.x) / width);
        const int fittedWidth = static_cast<int>(width * scale);
        const int fittedHeight = static_cast<int>(height * scale);
        const int x = (area.x - fittedWidth) / 2;
        const int y = (area.y - fittedHeight) / 2;
        {
            std::lock_guard<std::mutex> lock(m_pictureLock);
            m_pictureRect = wxRect(x, y, fittedWidth, fittedHeight);
        }
        auto* dest = reinterpret_cast<std::uint8_t*>(pixels.data());
        if (fittedWidth > 0 && fittedHeight > 0) {
            if (m_bilinearScaling)
                kestrel::scaleImageBilinear(source, width, height, stride, dest, x, y, fittedWidth, fittedHeight,
                                            area.x * 4);
            else
                graphics::BoxDownsampleRows(source, width, height, stride, dest, x, y, fittedWidth, fittedHeight,
                                            area.x * 4);
        }
    }
    m_video->unlockFrame();
    return true;
}

void CwxPreviewPanel::drawFrame(bool keepAsStill)
{
    const wxSize area = getPictureAreaSize();
    FrameSlot slot;
    slot.width = area.x;
    slot.height = area.y;
    if (isStopped()) {
        slot.kind = SlotKind::background;
    } else {
        slot.kind = SlotKind::frame;
        slot.pixels.assign(std::size_t(area.x) * area.y, 0xFF000000u);
        // A playing pass renders anew, and so does the first pass of a pause or buffering phase,
        // which keeps its result as the still. The other passes reuse that still, rescaled if the
        // area has changed since.
        if ((!isPaused() && !m_buffering) || keepAsStill) {
            if (!m_video || !renderFrame(slot.pixels, area))
                return;
        } else if (m_lastFrameSize == area) {
            slot.pixels = m_lastFrame;
        } else if (!m_lastFrame.empty()) {
            kestrel::scaleImageBilinear(reinterpret_cast<const std::uint8_t*>(m_lastFrame.data()), m_lastFrameSize.x,
                                        m_lastFrameSize.y, m_lastFrameSize.x * 4,
                                        reinterpret_cast<std::uint8_t*>(slot.pixels.data()), 0, 0, area.x, area.y,
                                        area.x * 4);
        }
        if (keepAsStill) {
            m_lastFrame = slot.pixels;
            m_lastFrameSize = area;
        }
    }
    slot.buffering = isBuffering();
    slot.overlayState = frameOverlayState();
    {
        // The frame was built without this lock, which is held just for the move, so a paint never
        // waits for rendering.
        std::lock_guard<std::mutex> lock(m_slotLock);
        m_slot = std::move(slot);
    }
    // At most one event is pending. When the window is slow, newer frames replace the slot and the
    // pending paint shows the latest.
    if (!m_framePosted.exchange(true))
        wxQueueEvent(this, new wxThreadEvent(EVT_PREVIEW_FRAME));
}

// ---- painting ---------------------------------------------------------------------------------------------------

wxBitmap CwxPreviewPanel::scaledBorder(const wxSize& size)
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmapLock);
    if (!m_scaledBorder.IsOk() || m_scaledBorder.GetSize() != size)
        m_scaledBorder = scaleToCover(m_border, size);
    return m_scaledBorder;
}

wxBitmap CwxPreviewPanel::scaledBackground(const wxSize& size)
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmapLock);
    if (!m_scaledBackground.IsOk() || m_scaledBackground.GetSize() != size)
        m_scaledBackground = scaleToCover(m_background, size);
    return m_scaledBackground;
}

void CwxPreviewPanel::paintBorder(wxDC& dc, const wxSize& size)
{
    const wxBitmap border = scaledBorder(size);
    const int b = m_borderWidth;
    // Only the four edges are copied, each from the same place in the border picture, so the
    // picture area is left alone. The corners are painted twice with the same pixels.
    const wxRect strips[] = {wxRect(0, 0, b, size.y), wxRect(0, 0, size.x, b), wxRect(size.x - b, 0, b, size.y),
                             wxRect(0, size.y - b, size.x, b)};
    wxMemoryDC source;
    // Selected for reading only, so the bitmap data shared with the cache need not be copied.
    source.SelectObjectAsSource(border);
    for (const wxRect& strip : strips)
        dc.Blit(strip.x, strip.y, strip.width, strip.height, &source, strip.x, strip.y);
}

wxBitmap CwxPreviewPanel::getPublishedFrame()
{
    std::lock_guard<std::mutex> lock(m_slotLock);
    if (m_slot.kind != SlotKind::frame || m_slot.pixels.empty())
        return wxBitmap();
    // The engine's words are B, G, R, A in memory; the toolkit's picture wants R, G, B.
    wxImage image(m_slot.width, m_slot.height, false);
    unsigned char* rgb = image.GetData();
    const std::size_t count = m_slot.pixels.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t word = m_slot.pixels[i];
        // The word 0xFF112233 becomes the bytes 0x11, 0x22, 0x33; the alpha byte is dropped.
        rgb[i * 3] = static_cast<unsigned char>(word >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(word >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(word);
    }
    return wxBitmap(image);
}

void CwxPreviewPanel::paintTo(wxDC& dc)
{
    const wxSize size = previewAtLeastOne(GetClientSize());
    const int b = m_borderWidth;
    const wxSize area = previewAtLeastOne(wxSize(size.x - 2 * b, size.y - 2 * b));
    paintBorder(dc, size);

    SlotKind kind = SlotKind::none;
    bool buffering = false;
    std::int32_t overlayState = -1;
    {
        // The lock must be released before getPublishedFrame takes it again, as this mutex is not
        // recursive. The slot may change in between, so the frame is tested below before it is
        // used.
        std::lock_guard<std::mutex> lock(m_slotLock);
        kind = m_slot.kind;
        buffering = m_slot.buffering;
        overlayState = m_slot.overlayState;
    }
    // A thread that ended on an error leaves a stale frame behind.
    if (kind == SlotKind::none || (m_thread && m_threadFinished->isSet())) {
        m_fullRepaint = false;
        dc.DrawBitmap(scaledBackground(area), b, b, false);
        wxDCClipper clip(dc, wxRect(wxPoint(b, b), area));
        const wxRect pictureArea(wxPoint(b, b), area);
        if (m_overlayPainter)
            m_overlayPainter->paintOverPreview(dc, pictureArea, true);
        paintOverlay(dc, pictureArea);
        return;
    }
    wxBitmap frame = kind == SlotKind::frame ? getPublishedFrame() : scaledBackground(area);
    if (!frame.IsOk())
        return;
    {
        // Overlays are composed on the bitmap off the screen, in coordinates that start at its own
        // corner. The block ends the memory DC before the bitmap is drawn, because a bitmap should
        // not be used elsewhere while it is selected into a DC.
        wxMemoryDC memory(frame);
        const wxRect rect(0, 0, frame.GetWidth(), frame.GetHeight());
        if (m_overlayPainter)
            m_overlayPainter->paintOverPreview(memory, rect, false);
        drawFrameOverlay(memory, rect, overlayState);
        if (buffering && m_bufferingImage.IsOk())
            memory.DrawBitmap(m_bufferingImage, (rect.width - m_bufferingImage.GetWidth()) / 2,
                              (rect.height - m_bufferingImage.GetHeight()) / 2, true);
        if (!m_infoText.empty()) {
            memory.SetFont(*wxNORMAL_FONT);
            memory.SetTextForeground(*wxWHITE);
            memory.DrawText(m_infoText, 8, 8);
        }
    }
    dc.DrawBitmap(frame, b, b, false);
}

void CwxPreviewPanel::paintOverlay(wxDC& dc, const wxRect&)
{
    if (m_infoText.empty())
        return;
    dc.SetFont(*wxNORMAL_FONT);
    dc.SetTextForeground(*wxWHITE);
    // These are window coordinates, so the border is added. paintTo writes the text at 8, 8 of a
    // frame that it then places at the border's width, which lands on the same spot.
    dc.DrawText(m_infoText, m_borderWidth + 8, m_borderWidth + 8);
}

void CwxPreviewPanel::drawFrameOverlay(wxDC&, const wxRect&, std::int32_t) {}

void CwxPreviewPanel::onPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    paintTo(dc);
}

void CwxPreviewPanel::onFrame(wxThreadEvent& event)
{
    // Cleared before the paint, so a frame published from here on posts its own event.
    m_framePosted = false;
    Refresh(false);
    event.Skip();
}

// ---- window events ----------------------------------------------------------------------------------------------

void CwxPreviewPanel::onSize(wxSizeEvent& event)
{
    {
        // The player thread reads m_size under this lock through getPictureAreaSize.
        std::lock_guard<std::recursive_mutex> lock(m_bitmapLock);
        if (m_analyzerMode && m_analyzer)
            m_analyzer->resize(std::max(event.GetSize().x - 2 * m_borderWidth, 1),
                               std::max(event.GetSize().y - 2 * m_borderWidth, 1));
        m_fullRepaint = true;
        m_size = event.GetSize();
    }
    // A running player picks up the new size with its next frame; without one, the window has to
    // ask for the repaint itself.
    if (!isPlayerThreadRunning())
        Refresh(false);
    event.Skip();
}

void CwxPreviewPanel::onMouseEnterLeave(wxMouseEvent& event)
{
    m_mouseInside = event.GetEventType() == wxEVT_ENTER_WINDOW;
}

} // namespace kestrel::wx::preview
