/*
 * Lays player controls over the preview picture and connects them to playback. Window mouse events
 * are shifted into picture coordinates and routed to the control overlay; an operated control
 * queues an event, which onControl turns into a play, pause, seek, stop or volume call. Those
 * calls run the base class first and then bring the controls into line with the result. The
 * controls are drawn from the window's paint or, while a player thread runs, with each frame, so
 * the recursive overlay lock guards the overlay, its controls and the fade state.
 */
#include "render/preview/overlay_panel.h"

#include <algorithm>

#include "render/preview/skin_manager.h"

namespace kestrel::wx::preview {

// ---- overlay panel ----------------------------------------------------------------------------------------------

CwxOverlayPreviewPanel::CwxOverlayPreviewPanel(wxWindow* parent, int id) : CwxPreviewPanel(parent, id)
{
    peru::createInto<CControlOverlay>(m_overlay);
    Bind(wxEVT_LEFT_DOWN, &CwxOverlayPreviewPanel::onLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CwxOverlayPreviewPanel::onLeftUp, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) { onMouseMotion(event); });
}

CwxOverlayPreviewPanel::~CwxOverlayPreviewPanel()
{
    // Stops playback while this class's members still exist, because the player thread uses the
    // overlay and its lock.
    shutdownPlayer();
}

// Starts at 0,0 because controlPoint takes the border off the points as well: with a border of 2,
// window point (12, 7) becomes (10, 5). The minimum of 1 keeps the area from being empty in a tiny
// window.
wxRect CwxOverlayPreviewPanel::controlArea() const
{
    const wxSize size = GetClientSize();
    return wxRect(0, 0, std::max(size.x - 2 * borderWidth(), 1), std::max(size.y - 2 * borderWidth(), 1));
}

wxPoint CwxOverlayPreviewPanel::controlPoint(const wxMouseEvent& event) const
{
    return event.GetPosition() - wxPoint(borderWidth(), borderWidth());
}

void CwxOverlayPreviewPanel::setControlsAlwaysVisible(bool visible)
{
    std::lock_guard<std::recursive_mutex> lock(m_overlayLock);
    m_controlsAlwaysVisible = visible;
}

void CwxOverlayPreviewPanel::paintOverlay(wxDC& dc, const wxRect& pictureArea)
{
    CwxPreviewPanel::paintOverlay(dc, pictureArea);
    std::lock_guard<std::recursive_mutex> lock(m_overlayLock);
    if (m_controlsAlwaysVisible || isStopped())
        m_overlay->drawControls(pictureArea, dc, 255);
}

// Gives the opacity for the controls on a frame, or -1 for none. 50 ms after the pointer leaves, x
// is 0.25 and the result is 191; from 200 ms on the fade is over and the result is -1, or 255 if
// the pointer is inside. The always-visible and stopped states skip the fade and give 255.
std::int32_t CwxOverlayPreviewPanel::frameOverlayState()
{
    std::lock_guard<std::recursive_mutex> lock(m_overlayLock);
    const bool stopped = isStopped();
    std::int32_t opacity = -1;
    if (!m_controlsAlwaysVisible && !stopped && m_fading) {
        const double x = double(std::uint32_t(now() - m_fadeStartTick)) / 200.0;
        if (x >= 1.0)
            m_fading = false;
        else
            opacity = static_cast<std::int32_t>((m_mouseInside ? x : 1.0 - x) * 255);
    }
    if (m_controlsAlwaysVisible || stopped || (m_mouseInside && !m_fading))
        opacity = 255;
    return opacity;
}

void CwxOverlayPreviewPanel::drawFrameOverlay(wxDC& dc, const wxRect& frame, std::int32_t opacity)
{
    if (opacity < 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_overlayLock);
    m_overlay->drawControls(wxRect(0, 0, frame.width, frame.height), dc, opacity);
}

void CwxOverlayPreviewPanel::onMouseEnterLeave(wxMouseEvent& event)
{
    CwxPreviewPanel::onMouseEnterLeave(event);
    const bool entering = event.GetEventType() == wxEVT_ENTER_WINDOW;
    std::lock_guard<std::recursive_mutex> lock(m_overlayLock);
    // A repeated enter or leave must not restart a fade that is under way.
    if (entering == m_mouseInside)
        return;
    m_fadeStartTick = now();
    m_fading = true;
    m_mouseInside = entering;
    // Nothing stays highlighted once the pointer is gone.
    if (!entering)
        m_overlay->routeMouseMove(controlArea(), wxPoint(-1, -1), true);
    repaintControlsWhileStopped();
}

void CwxOverlayPreviewPanel::onMouseMotion(wxMouseEvent& event)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_overlayLock);
        // All visible controls get the move, so one the pointer has just left can drop its hover
        // state even if another takes the event.
        m_overlay->routeMouseMove(controlArea(), controlPoint(event), true);
    }
    repaintControlsWhileStopped();
}

void CwxOverlayPreviewPanel::onLeftDown(wxMouseEvent& event)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_overlayLock);
        m_overlay->routeLeftDown(controlArea(), controlPoint(event));
    }
    repaintControlsWhileStopped();
    // Lets the default handling continue, which for a left press can include giving the window the
    // focus.
    event.Skip();
}

void CwxOverlayPreviewPanel::onLeftUp(wxMouseEvent& event)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_overlayLock);
        m_overlay->routeLeftUp(controlArea(), controlPoint(event));
    }
    repaintControlsWhileStopped();
    event.Skip();
}

void CwxOverlayPreviewPanel::repaintControlsWhileStopped()
{
    // While a player thread runs it draws the controls with each frame.
    if (!isPlayerThreadRunning())
        Refresh(false);
}

// ---- video-player panel -----------------------------------------------------------------------------------------

CVideoPlayerPreviewPanel::CVideoPlayerPreviewPanel(wxWindow* parent, int id, std::int32_t controlFlags)
    : CwxOverlayPreviewPanel(parent, id), m_controlFlags(controlFlags)
{
    setAdaptiveFrameDrop(true);
    setControlsAlwaysVisible(true);
    Bind(EVT_PREVIEW_CONTROL, &CVideoPlayerPreviewPanel::onControl, this);
}

CVideoPlayerPreviewPanel::~CVideoPlayerPreviewPanel()
{
    // The base destructor stops the player too, but by then the controls that reportPosition
    // updates would be gone.
    shutdownPlayer();
}

void CVideoPlayerPreviewPanel::initialize(bool keepIdleRendering)
{
    peru::P<CSkinManager> skin = CSkinManager::getInstance();
    if (!skin)
        peru::createInto<CSkinManager>(skin);
    // The controls are made once; a later initialize only restarts the panel.
    if (!m_bottomStrip) {
        // Held until the controls are added and laid out, so a thread that draws the overlay does
        // not meet a half-built set.
        std::lock_guard<std::recursive_mutex> lock(overlayLock());
        const auto button = [&](double x, double y, const char* normal, const char* hover, std::int32_t command) {
            peru::P<CButtonControl> control;
            peru::createInto<CButtonControl>(control, x, y, skin->getImage(normal), skin->getImage(hover), this,
                                             command);
            return control;
        };
        // The strip keeps this position: in an area 400 high, with a strip of 40, 0.99 gives 396,
        // 396 + 20 passes 400, and the strip lands at 360. The big play button also stays put;
        // layoutControls replaces the other positions.
        peru::createInto<CStaticImageControl>(m_bottomStrip, 0.0, 0.99, skin->getImage("bottom_strip.png"));
        peru::createInto<CStaticImageControl>(m_playerPanelBackground, 0.5, 0.99, skin->getImage("bg_playerpanel.png"));
        m_bigPlayButton = button(0.5, 0.5, "big_play_button.png", "big_play_button_hover.png", playCommand);
        m_smallPlayButton = button(100, 0.99, "small_play_button.png", "small_play_button_hover.png", playCommand);
        m_stopButton = button(200, 0.99, "small_stop_button.png", "small_stop_button_hover.png", stopCommand);
        m_pauseButton = button(100, 0.99, "small_pause_button.png", "small_pause_button_hover.png", pauseCommand);
        peru::createInto<CTimelineSliderControl>(m_timelineSlider, 0.0, 0.99, this, *skin);
        peru::createInto<CVolumeControl>(m_volumeSlider, 0.99, 0.99, this, *skin);
        m_volumeSlider->setSliderWidth(65);
        // The slider works in percent: onControl divides by 100, while play and setVolume multiply
        // by it.
        m_volumeSlider->setSliderMaximum(100);
        m_volumeSlider->setSliderValue(70);
        peru::createInto<CTimeControl>(m_timeDisplay, 0.7, 0.99);

        m_stripHeight = skin->getImage("bottom_strip.png").GetHeight();
        m_backgroundSize = skin->getImage("bg_playerpanel.png").GetSize();
        m_playWidth = skin->getImage("small_play_button.png").GetWidth();
        m_stopHeight = skin->getImage("small_stop_button.png").GetHeight();

        const std::int32_t flags = m_controlFlags;
        m_bottomStrip->setVisible(flags & bottomStripFlag);
        m_playerPanelBackground->setVisible(flags & bottomStripFlag);
        m_bigPlayButton->setVisible(flags & bigPlayFlag);
        m_smallPlayButton->setVisible(false);
        m_stopButton->setVisible(flags & stopFlag);
        m_pauseButton->setVisible(flags & pauseFlag);
        m_timelineSlider->setVisible(flags & timelineFlag);
        m_volumeSlider->setVisible(flags & volumeFlag);
        m_timeDisplay->setVisible(flags & timeDisplayFlag);

        // Added from back to front: later controls are painted over earlier ones and are offered
        // clicks first.
        const peru::P<CControlOverlay> overlay = getOverlay();
        overlay->addControl(m_bottomStrip);
        overlay->addControl(m_playerPanelBackground);
        overlay->addControl(m_bigPlayButton);
        overlay->addControl(m_smallPlayButton);
        overlay->addControl(m_stopButton);
        overlay->addControl(m_pauseButton);
        overlay->addControl(m_timelineSlider);
        overlay->addControl(m_volumeSlider);
        overlay->addControl(m_timeDisplay);
        layoutControls(GetClientSize());
    }
    // Comes after the controls exist, so that painting or position reports find them complete, and
    // after the overlay lock is released.
    CwxOverlayPreviewPanel::initialize(keepIdleRendering);
}

// The timeline's value is in seconds because reportPosition sets its maximum to the length.
// seekCommand and volumeCommand have to agree with the 3 and 5 in the slider constructors.
void CVideoPlayerPreviewPanel::onControl(CwxControlEvent& event)
{
    switch (event.getCommand()) {
    case playCommand:
        play();
        break;
    case pauseCommand:
        pause();
        break;
    case seekCommand:
        seek(event.getValue());
        break;
    case stopCommand:
        stop();
        break;
    case volumeCommand:
        setVolume(event.getValue() / 100.0);
        break;
    default:
        event.Skip();
        break;
    }
}

void CVideoPlayerPreviewPanel::play()
{
    CwxOverlayPreviewPanel::play();
    if (!isPlaying() || !m_bigPlayButton)
        return;
    // Read before locking, so the overlay lock is not held during the call.
    const double volume = getVolume();
    std::lock_guard<std::recursive_mutex> lock(overlayLock());
    m_bigPlayButton->setVisible(false);
    m_smallPlayButton->setVisible(false);
    m_pauseButton->setVisible(m_controlFlags & pauseFlag);
    m_volumeSlider->setSliderValue(volume * 100);
}

// The small play button follows pauseFlag because it takes the pause button's place; the two are
// not shown together.
void CVideoPlayerPreviewPanel::showStoppedButtons()
{
    if (!m_bigPlayButton)
        return;
    std::lock_guard<std::recursive_mutex> lock(overlayLock());
    m_bigPlayButton->setVisible(m_controlFlags & bigPlayFlag);
    m_smallPlayButton->setVisible(m_controlFlags & pauseFlag);
    m_pauseButton->setVisible(false);
}

void CVideoPlayerPreviewPanel::pause()
{
    CwxOverlayPreviewPanel::pause();
    showStoppedButtons();
}

void CVideoPlayerPreviewPanel::stop()
{
    CwxOverlayPreviewPanel::stop();
    showStoppedButtons();
    // The time line goes back to the start now: no player thread reports positions while stopped.
    reportPosition();
}

void CVideoPlayerPreviewPanel::setVolume(double volume)
{
    CwxOverlayPreviewPanel::setVolume(volume);
    if (!m_volumeSlider)
        return;
    std::lock_guard<std::recursive_mutex> lock(overlayLock());
    // A slider does not move itself when clicked; this line moves the thumb for clicks and for
    // direct calls alike.
    m_volumeSlider->setSliderValue(volume * 100);
}

void CVideoPlayerPreviewPanel::seek(double seconds)
{
    CwxOverlayPreviewPanel::seek(seconds);
    if (!m_timelineSlider)
        return;
    std::lock_guard<std::recursive_mutex> lock(overlayLock());
    m_timelineSlider->setSliderValue(seconds);
}

void CVideoPlayerPreviewPanel::reportPosition()
{
    CwxOverlayPreviewPanel::reportPosition();
    if (!m_timelineSlider)
        return;
    const bool stopped = isStopped();
    // While stopped both values are 0: the slider then shows no thumb, and a click on it yields 0
    // seconds.
    const double position = stopped ? 0.0 : getPosition();
    const double length = stopped ? 0.0 : getLength();
    std::lock_guard<std::recursive_mutex> lock(overlayLock());
    m_timelineSlider->setSliderValue(position);
    m_timelineSlider->setSliderMaximum(length);
    m_timeDisplay->setTimePosition(position);
    m_timeDisplay->setTimeLength(length);
}

void CVideoPlayerPreviewPanel::onSize(wxSizeEvent& event)
{
    CwxOverlayPreviewPanel::onSize(event);
    layoutControls(event.GetSize());
}

void CVideoPlayerPreviewPanel::layoutControls(const wxSize& windowSize)
{
    if (!m_bottomStrip)
        return;
    std::lock_guard<std::recursive_mutex> lock(overlayLock());
    const int h = m_stripHeight;
    const int w = std::max(windowSize.x - 2 * borderWidth(), 1);
    const int a = std::max(windowSize.y - 2 * borderWidth(), 1);
    // The top of the strip. With w 640, a 400 and h 40, b is 360, and a background of 400 by 30
    // goes to y 365, level with the small play and pause buttons. The time starts 16 pixels inside
    // the background's left edge, at 136, and a volume slider 65 wide ends 16 inside its right
    // edge, running from 439 to 504.
    const int b = a - h;
    m_bottomStrip->setExplicitSize(wxSize(w, h));
    const double backgroundY = b + (h - m_backgroundSize.y) / 2;
    m_playerPanelBackground->setPosition(0.5, backgroundY);
    m_smallPlayButton->setPosition(0.5, backgroundY);
    m_pauseButton->setPosition(0.5, backgroundY);
    // m_stopHeight serves as the button's width too, leaving a gap of 8 to the play button: a play
    // width of 30 and a stop height of 24 give x = 305 - 24 - 8 = 273 when w is 640.
    m_stopButton->setPosition((w - m_playWidth) / 2 - m_stopHeight - 8, b + (h - m_stopHeight) / 2);
    m_timeDisplay->setPosition((w - m_backgroundSize.x) / 2 + 16, b + (h - m_timeDisplay->getSize().y) / 2);
    const wxSize volume = m_volumeSlider->getSize();
    m_volumeSlider->setPosition((w + m_backgroundSize.x) / 2 - volume.x - 16, b + (h - volume.y) / 2 + 2);
    m_timelineSlider->setSliderWidth(w - 16);
    // Ends 8 pixels above the strip: a slider 12 high gets y 340 when a is 400 and h is 40.
    m_timelineSlider->setPosition(8, a - m_timelineSlider->getSize().y - h - 8);
}

} // namespace kestrel::wx::preview
