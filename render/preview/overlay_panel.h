#pragma once
// Preview panels with drawn controls: the overlay panel draws its controls over the picture, fades them in and
// out while playing and hands them the mouse; the video-player panel builds the player's controls on it.
#include <cstdint>
#include <mutex>

#include "render/preview/controls.h"
#include "render/preview/preview_panel.h"

namespace kestrel::wx::preview {

class CwxOverlayPreviewPanel : public CwxPreviewPanel
{
public:
    CwxOverlayPreviewPanel(wxWindow* parent, int id);
    ~CwxOverlayPreviewPanel() override;

    void paintOverlay(wxDC& dc, const wxRect& pictureArea) override;
    void drawFrameOverlay(wxDC& dc, const wxRect& frame, std::int32_t opacity) override;
    void onMouseEnterLeave(wxMouseEvent& event) override;
    virtual void setControlsAlwaysVisible(bool visible);
    virtual void onMouseMotion(wxMouseEvent& event);

    peru::P<CControlOverlay> getOverlay() const { return m_overlay; }

protected:
    // The controls' opacity for the frame being drawn, by the fade rules; -1 draws none.
    std::int32_t frameOverlayState() override;
    // The picture area in the controls' coordinates, and a window point in them.
    wxRect controlArea() const;
    wxPoint controlPoint(const wxMouseEvent& event) const;
    std::recursive_mutex& overlayLock() { return m_overlayLock; }

private:
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    // A stopped panel runs no player thread: the window repaints what the pointer changed.
    void repaintControlsWhileStopped();

    peru::P<CControlOverlay> m_overlay;
    // Guards the controls and the fade state against the player thread.
    std::recursive_mutex m_overlayLock;
    bool m_mouseInside = false;
    bool m_fading = false;
    std::uint32_t m_fadeStartTick = 0;
    bool m_controlsAlwaysVisible = true;
};

class CVideoPlayerPreviewPanel : public CwxOverlayPreviewPanel
{
public:
    // Bits of controlFlags; a clear bit hides its controls.
    enum ControlFlag : std::int32_t {
        timelineFlag = 1,
        timeDisplayFlag = 2,
        volumeFlag = 4,
        bigPlayFlag = 8,
        pauseFlag = 16,
        stopFlag = 32,
        bottomStripFlag = 64,
    };
    // The commands the controls post.
    enum Command : std::int32_t {
        playCommand = 1,
        pauseCommand = 2,
        seekCommand = 3,
        stopCommand = 4,
        volumeCommand = 5
    };

    CVideoPlayerPreviewPanel(wxWindow* parent, int id, std::int32_t controlFlags);
    ~CVideoPlayerPreviewPanel() override;

    void initialize(bool keepIdleRendering) override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    void setVolume(double volume) override;
    void reportPosition() override;
    void onSize(wxSizeEvent& event) override;

    peru::P<CButtonControl> getBigPlayButton() const { return m_bigPlayButton; }
    peru::P<CButtonControl> getSmallPlayButton() const { return m_smallPlayButton; }
    peru::P<CButtonControl> getPauseButton() const { return m_pauseButton; }
    peru::P<CButtonControl> getStopButton() const { return m_stopButton; }
    peru::P<CTimelineSliderControl> getTimelineSlider() const { return m_timelineSlider; }
    peru::P<CVolumeControl> getVolumeSlider() const { return m_volumeSlider; }
    peru::P<CTimeControl> getTimeDisplay() const { return m_timeDisplay; }
    peru::P<CStaticImageControl> getBottomStrip() const { return m_bottomStrip; }
    peru::P<CStaticImageControl> getPlayerPanelBackground() const { return m_playerPanelBackground; }

private:
    void onControl(CwxControlEvent& event);
    void layoutControls(const wxSize& windowSize);
    void showStoppedButtons();

    peru::P<CButtonControl> m_bigPlayButton;
    peru::P<CButtonControl> m_smallPlayButton;
    peru::P<CButtonControl> m_pauseButton;
    peru::P<CButtonControl> m_stopButton;
    peru::P<CTimelineSliderControl> m_timelineSlider;
    peru::P<CVolumeControl> m_volumeSlider;
    peru::P<CTimeControl> m_timeDisplay;
    peru::P<CStaticImageControl> m_bottomStrip;
    peru::P<CStaticImageControl> m_playerPanelBackground;
    std::int32_t m_controlFlags;
    std::int32_t m_stripHeight = 0;
    wxSize m_backgroundSize;
    std::int32_t m_playWidth = 0;
    std::int32_t m_stopHeight = 0;
};

} // namespace kestrel::wx::preview
