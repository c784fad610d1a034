#pragma once
// The window that plays a render description with picture and sound. A player thread feeds the audio device,
// fetches frames and keeps the picture in step with the sound clock; it never touches the window: it renders each
// frame into a raw buffer, publishes it and posts an event, and the GUI thread paints.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "engine/include/kestrel_abi.h"
#include "framework/core/object/object.h"
#include "framework/core/thread/thread.h"
#include "framework/platform/audio.h"
#include "render/description/infile.h"
#include "render/encode/kestrel_ref.h"
#include "render/preview/audio_analyzer.h"
#include "render/preview/buffered_extractor_listener.h"
#include "render/preview/preview_helpers.h"

namespace kestrel::wx::preview {

class CwxPreviewPanel;
class CKestrelHandler;
class CBufferedExtractorListener;
class CAudioAnalyzerAnimationExtractor;

// Sent by the player thread when a new frame waits in the panel's slot.
wxDECLARE_EVENT(EVT_PREVIEW_FRAME, wxThreadEvent);

struct IWXMoviePlayerListener
{
    // At most every 500 ms while the audio device is open; the player thread keeps the time, the call itself
    // arrives on the GUI thread.
    virtual void positionChanged(CwxPreviewPanel* panel, double position, double length) = 0;
    // Asked when play is asked of a stopped panel; the listener starts playback itself.
    virtual bool startRequested(CwxPreviewPanel* panel) = 0;
    virtual void playerClosed(CwxPreviewPanel* panel) = 0;

protected:
    ~IWXMoviePlayerListener() = default;
};

struct IOverlayPainterListener
{
    // Runs on the GUI thread; onScreen is false while a played frame is painted.
    virtual void paintOverPreview(wxDC& dc, const wxRect& area, bool onScreen) = 0;

protected:
    ~IOverlayPainterListener() = default;
};

using mge::kestrel::TKestrelRef;

class CwxPreviewPanel : public wxWindow
{
public:
    // One run of the player loop; the panel joins it on every stop.
    class PlayerThread : public peru::CObject
    {
    public:
        explicit PlayerThread(CwxPreviewPanel* panel) : m_panel(panel) {}
        void Entry();
        void requestStop();
        bool TestDestroy() const { return m_stop; }

    private:
        CwxPreviewPanel* m_panel;
        std::atomic<bool> m_stop{false};
    };

    CwxPreviewPanel(wxWindow* parent, int id);
    ~CwxPreviewPanel() override;

    virtual void initialize(bool keepIdleRendering);
    virtual void setPlayerListener(IWXMoviePlayerListener* listener) { m_playerListener = listener; }
    virtual void setOverlayPainter(IOverlayPainterListener* painter) { m_overlayPainter = painter; }
    virtual void play();
    virtual void pause();
    virtual void stop();
    virtual void seek(double seconds);
    virtual void setVolume(double volume);
    virtual double getVolume();
    virtual void reportPosition();
    virtual void paintOverlay(wxDC& dc, const wxRect& pictureArea);
    // Draws over a played frame on the GUI thread, with what frameOverlayState chose on the player thread.
    virtual void drawFrameOverlay(wxDC& dc, const wxRect& frame, std::int32_t state);
    virtual void onSize(wxSizeEvent& event);
    virtual void onMouseEnterLeave(wxMouseEvent& event);
    virtual void onPlaybackFinished() {}

    void setExtractorValue(std::int32_t value) { m_extractorValue = value; }
    void setAspectRatio(double ratio) { m_aspectRatio = ratio; }
    void setBorderWidth(std::int32_t width) { m_borderWidth = width; }
    std::int32_t getBorderWidth() const { return m_borderWidth; }
    void setAdaptiveFrameDrop(bool adaptive) { m_adaptiveFrameDrop = adaptive; }
    bool isPaused() const { return m_paused->isSet(); }
    bool isStopped() const { return m_stopped->isSet(); }
    bool isPlaying() const { return !isPaused() && !isStopped(); }

    // Raises CwxPreviewError 7 when the engine gives no extractor; the previous playback is stopped first.
    void playInfileNode(const peru::P<kestrel::infilexml::CInfile>& infile, kestrel::IAnimationExtractor* video,
                        kestrel::IAudioExtractor* audio, const wxSize& size, const wxString& text1,
                        const wxString& text2, const wxString& text3, double startTime, bool useBufferLevel);
    void playInfileText(const wxString& videoText, const wxString& audioText, const wxSize& size, const wxString& text1,
                        const wxString& text2, const wxString& text3, double startTime);
    void playInfile(const wxString& videoText, const wxString& audioText, const wxSize& size, const wxString& text1,
                    const wxString& text2, const wxString& text3)
    {
        playInfileText(videoText, audioText, size, text1, text2, text3, 0.0);
    }
    void playClip(const wxString& fileUri, double duration);

    // The pieces of the player loop, for callers that drive it by hand.
    bool isBuffering();
    void synchronize();
    void feedAudio();
    // Publishes one frame for the GUI thread; keepAsStill keeps it for pauses and buffering.
    void drawFrame(bool keepAsStill);
    // Play, pause, stop and seek keep the device and the extractors ready, but no player thread runs: the caller
    // drives the loop's pieces itself.
    void setManualPlayer(bool manual) { m_manualPlayer = manual; }
    // The millisecond tick that every timing rule reads.
    void setTickSource(TickSource tick) { m_tick = tick; }

    double getPosition() const { return m_position; }
    double getLength() const { return m_length; }
    double getFrameDrop() const { return m_frameDrop; }
    bool isBilinearScaling() const { return m_bilinearScaling; }
    bool isAnalyzerMode() const { return m_analyzerMode; }
    bool isPlayerThreadRunning() const;
    bool isAudioDeviceOpen() const { return m_device && m_device->isOpen(); }
    const wxString& getInfoText() const { return m_infoText; }
    peru::P<CBufferedExtractorListener> getBufferListener() const { return m_bufferListener; }
    // The picture of a show with sound only; null otherwise.
    peru::P<CAudioAnalyzerAnimationExtractor> getAnalyzer() const { return m_analyzer; }
    wxSize getPictureAreaSize() const;
    // The frame last published by the player thread, red and blue in the toolkit's order; invalid when none.
    wxBitmap getPublishedFrame();
    // Paints the whole window as the paint handler does.
    void paintTo(wxDC& dc);

protected:
    // On the player thread, once per drawn frame: what drawFrameOverlay gets; -1 draws nothing.
    virtual std::int32_t frameOverlayState() { return -1; }
    std::int32_t borderWidth() const { return m_borderWidth; }
    std::uint32_t now() const { return m_tick(); }
    bool isMouseInsidePanel() const { return m_mouseInside; }
    void setFullRepaint() { m_fullRepaint = true; }
    // Every derived destructor calls this first: the player thread calls the panel's virtual operations.
    void shutdownPlayer();

private:
    friend class PlayerThread;

    enum class SlotKind { none, background, frame };
    // What the player thread hands to the GUI thread.
    struct FrameSlot
    {
        SlotKind kind = SlotKind::none;
        std::vector<std::uint32_t> pixels;
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool buffering = false;
        std::int32_t overlayState = -1;
    };

    void openAudioDevice();
    peru::P<peru::media::CAudioFormat> findAudioFormat(std::int32_t rate);
    void notifyExtractors();
    void startPlayerThread();
    void stopPlayerThread();
    void stopPlayerAndDevice(bool refreshErasing);
    void releaseEndedPlayer();
    void playerSleep(std::uint32_t milliseconds);
    bool renderFrame(std::vector<std::uint32_t>& pixels, const wxSize& size);
    [[noreturn]] void raiseNoExtractor(const char* what);
    wxBitmap scaledBorder(const wxSize& size);
    wxBitmap scaledBackground(const wxSize& size);
    void paintBorder(wxDC& dc, const wxSize& size);
    void onPaint(wxPaintEvent& event);
    void onFrame(wxThreadEvent& event);

    // Engine objects.
    TKestrelRef<kestrel::IAnimationExtractor> m_video;
    TKestrelRef<kestrel::IAudioExtractor> m_audio;
    peru::P<CAudioAnalyzerAnimationExtractor> m_analyzer;
    peru::P<CKestrelHandler> m_engineHandle;
    peru::P<CBufferedExtractorListener> m_bufferListener;
    peru::P<peru::media::IAudioOutDevice> m_device;

    peru::P<peru::ISignal> m_paused;
    peru::P<peru::ISignal> m_stopped;
    peru::P<peru::ISignal> m_threadFinished;
    peru::P<PlayerThread> m_playerThread;
    peru::P<peru::IThread> m_thread;
    std::atomic<std::uint64_t> m_threadId{0};
    bool m_manualPlayer = false;

    // Timing.
    std::atomic<double> m_position{0.0};
    std::atomic<double> m_length{1.0};
    std::atomic<double> m_clockOffset{0.0};
    double m_previousVideoTime = 0.0;
    double m_frameDrop = 0.0;
    bool m_adaptiveFrameDrop = false;
    std::atomic<bool> m_bilinearScaling{true};
    std::atomic<bool> m_buffering{false};
    std::atomic<std::uint32_t> m_lastAdjustTick{0};
    std::atomic<std::uint32_t> m_lastReportTick{0};
    std::atomic<bool> m_noAudio{false};
    std::atomic<bool> m_analyzerMode{false};
    TickSource m_tick = &tickCount;

    // Picture.
    std::int32_t m_videoWidth = 0;
    std::int32_t m_videoHeight = 0;
    wxRect m_pictureRect{0, 0, 1, 1};
    wxSize m_size{1, 1};
    std::int32_t m_borderWidth = 8;
    double m_aspectRatio = 0.75;
    std::int32_t m_extractorValue = 100;
    wxString m_infoText;
    std::atomic<bool> m_mouseInside{false};
    std::atomic<bool> m_fullRepaint{true};
    bool m_inStartRequest = false;

    // Bitmaps, used on the GUI thread only.
    wxBitmap m_background;
    wxBitmap m_border;
    wxBitmap m_scaledBackground;
    wxBitmap m_scaledBorder;
    wxBitmap m_bufferingImage;
    // The still kept for pauses and buffering, in the engine's byte order; the player thread's own.
    std::vector<std::uint32_t> m_lastFrame;
    wxSize m_lastFrameSize;

    // Texts for the engine.
    std::string m_videoText;
    std::string m_audioText;
    std::string m_texts[3];

    std::atomic<IWXMoviePlayerListener*> m_playerListener{nullptr};
    IOverlayPainterListener* m_overlayPainter = nullptr;

    mutable std::recursive_mutex m_bitmapLock;
    std::recursive_mutex m_playerLock;
    mutable std::mutex m_pictureLock;
    std::mutex m_slotLock;
    FrameSlot m_slot;
    std::atomic<bool> m_framePosted{false};
};

} // namespace kestrel::wx::preview
