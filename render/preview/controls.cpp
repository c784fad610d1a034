/*
 * Draws the player controls and turns mouse input on them into events for the owning panel. A
 * CControlOverlay passes painting and mouse calls to its visible controls, which find their
 * rectangles with controlRect, so painting and hit tests agree only if the caller gives both the
 * same area. A press on a slider queues its new value but leaves the slider's own value alone; the
 * thumb moves once the receiver calls setSliderValue. Fades are computed in paint from the tick of
 * the last hover change, so they need repeated painting to finish.
 */
#include "render/preview/controls.h"

#include <algorithm>

#include <wx/cursor.h>
#include <wx/settings.h>
#include <wx/window.h>

#include "render/preview/preview_helpers.h"
#include "render/preview/skin_manager.h"

namespace kestrel::wx::preview {

wxDEFINE_EVENT(EVT_PREVIEW_CONTROL, CwxControlEvent);

namespace {

// A fraction is first tried as the centre. With an extent of 400 and a size of 65, 0.99 gives p =
// 396; 396 + 32 passes 400, so the offset becomes 400 - 65 = 335. Near the start the offset is p
// itself. A coordinate of 1.0 means pixel 1, so the far edge has to be written as a value such as
// 0.99.
int controlsAxisOffset(double c, int extent, int size)
{
    if (c >= 1.0)
        return static_cast<int>(c);
    const int half = size / 2;
    const double p = c * extent;
    if (p - half < 0)
        return static_cast<int>(p);
    if (p + half > extent)
        return extent - size;
    return static_cast<int>(p - half);
}

// The right and bottom edges count as outside, so a control of zero size, such as a button without
// an image, cannot be hit.
bool controlsInside(const wxRect& r, const wxPoint& p)
{
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

wxImage controlsImageOf(const wxBitmap& bitmap)
{
    return bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage();
}

} // namespace

wxRect controlRect(const wxRect& area, double x, double y, const wxSize& size)
{
    return wxRect(area.x + controlsAxisOffset(x, area.width, size.x),
                  area.y + controlsAxisOffset(y, area.height, size.y), size.x, size.y);
}

wxRect controlRect(const IControl& control, const wxRect& area)
{
    double x = 0;
    double y = 0;
    control.getPosition(x, y);
    return controlRect(area, x, y, control.getSize());
}

void drawImageAlpha(const wxImage& image, const wxPoint& at, wxDC& dc, std::int32_t limit)
{
    if (!image.IsOk())
        return;
    // wxImage copies share their pixels, so a deep copy is needed before the alpha bytes are
    // changed in place; otherwise the control's stored image would be altered by the paint.
    wxImage copy = image.Copy();
    if (!copy.HasAlpha())
        copy.InitAlpha();
    limitAlpha(copy.GetAlpha(), copy.GetWidth() * copy.GetHeight(),
               static_cast<unsigned char>(std::clamp(limit, 0, 255)));
    dc.DrawBitmap(wxBitmap(copy, 32), at, false);
}

CwxControlEvent::CwxControlEvent(const peru::P<IControl>& source, std::int32_t command)
    : wxEvent(0, EVT_PREVIEW_CONTROL), m_source(source), m_command(command)
{}

// ---- hover image and button -------------------------------------------------------------------------------------

CHoverImageControl::CHoverImageControl(double x, double y, std::uint32_t fadeTime, const wxBitmap& normal,
                                       const wxBitmap& hover)
    : CBaseControl(x, y), m_normal(controlsImageOf(normal)), m_hover(controlsImageOf(hover)), m_fadeTime(fadeTime)
{}

// Returns false even when inside, so routing goes on to the controls underneath.
bool CHoverImageControl::mouseMove(const wxRect& area, const wxPoint& point)
{
    const bool inside = controlsInside(controlRect(*this, area), point);
    if (inside != m_hovered) {
        m_fadeStart = tickCount();
        m_fading = true;
        m_hovered = inside;
    }
    return false;
}

void CHoverImageControl::paint(const wxRect& area, wxDC& dc, std::int32_t opacity)
{
    const wxPoint at = controlRect(*this, area).GetTopLeft();
    double x = 1.0;
    if (m_fading) {
        // Unsigned subtraction keeps the elapsed time right when the tick counter wraps, and the
        // minimum of 1 avoids a division by zero.
        x = double(std::uint32_t(tickCount() - m_fadeStart)) / std::max<std::uint32_t>(m_fadeTime, 1);
        if (x >= 1.0)
            m_fading = false;
    }
    if (m_fading) {
        // 50 ms into a 200 ms fade x is 0.25, so the hover image gets alpha 63 on entering and 191
        // on leaving, over a normal image that does not fade.
        const int a = static_cast<int>((m_hovered ? x : 1.0 - x) * 255);
        drawImageAlpha(m_normal, at, dc, opacity);
        drawImageAlpha(m_hover, at, dc, std::min(a, opacity));
        return;
    }
    drawImageAlpha(m_normal, at, dc, opacity);
    if (m_hovered)
        drawImageAlpha(m_hover, at, dc, opacity);
}

CButtonControl::CButtonControl(double x, double y, const wxBitmap& normal, const wxBitmap& hover, wxEvtHandler* handler,
                               std::int32_t command)
    : CHoverImageControl(x, y, 200, normal, hover), m_handler(handler), m_command(command)
{}

bool CButtonControl::mouseMove(const wxRect& area, const wxPoint& point)
{
    const bool inside = controlsInside(controlRect(*this, area), point);
    // The cursor is set before the base call because isHovered still holds the result of the
    // previous move here. After that call, leaving would already read as not hovered and the hand
    // would remain.
    if (auto* window = dynamic_cast<wxWindow*>(m_handler)) {
        if (inside)
            window->SetCursor(wxCursor(wxCURSOR_HAND));
        else if (isHovered())
            window->SetCursor(wxCursor(wxCURSOR_ARROW));
    }
    CHoverImageControl::mouseMove(area, point);
    return inside;
}

bool CButtonControl::leftDown(const wxRect& area, const wxPoint& point)
{
    if (!controlsInside(controlRect(*this, area), point))
        return false;
    if (m_handler) {
        // AddPendingEvent queues a clone, so this local event may go out of scope; the handler
        // runs later from the event loop, not inside the overlay's routing.
        CwxControlEvent event(peru::P<IControl>(this), m_command);
        m_handler->AddPendingEvent(event);
    }
    return true;
}

// ---- static image and time --------------------------------------------------------------------------------------

CStaticImageControl::CStaticImageControl(double x, double y, const wxBitmap& bitmap)
    : CBaseControl(x, y), m_image(controlsImageOf(bitmap))
{}

wxSize CStaticImageControl::getSize() const
{
    if (m_explicitSize.x >= 0 && m_explicitSize.y >= 0)
        return m_explicitSize;
    return m_image.IsOk() ? m_image.GetSize() : wxSize(0, 0);
}

void CStaticImageControl::paint(const wxRect& area, wxDC& dc, std::int32_t opacity)
{
    if (!m_image.IsOk())
        return;
    const wxPoint at = controlRect(*this, area).GetTopLeft();
    if (m_explicitSize.x > 0 && m_explicitSize.y > 0)
        drawImageAlpha(m_image.Scale(m_explicitSize.x, m_explicitSize.y, wxIMAGE_QUALITY_NORMAL), at, dc, opacity);
    else
        drawImageAlpha(m_image, at, dc, opacity);
}

// Measures a sample text once, with the font that paint uses, so the layout does not shift as the
// time changes.
CTimeControl::CTimeControl(double x, double y) : CBaseControl(x, y)
{
    wxBitmap probe(1, 1);
    wxMemoryDC dc(probe);
    dc.SetFont(*wxNORMAL_FONT);
    m_size = dc.GetTextExtent(formatHms(100));
}

void CTimeControl::paint(const wxRect& area, wxDC& dc, std::int32_t opacity)
{
    dc.SetFont(*wxNORMAL_FONT);
    dc.SetTextForeground(wxColour(255, 255, 255, static_cast<unsigned char>(std::clamp(opacity, 0, 255))));
    dc.DrawText(formatMs(m_position), controlRect(*this, area).GetTopLeft());
}

// ---- sliders ----------------------------------------------------------------------------------------------------

CSliderControl::CSliderControl(double x, double y, wxEvtHandler* handler, std::int32_t command, bool dragEnabled,
                               const Images& images)
    : CBaseControl(x, y), m_trackMiddle(controlsImageOf(images.trackMiddle)),
      m_trackRight(controlsImageOf(images.trackRight)), m_trackLeft(controlsImageOf(images.trackLeft)),
      m_thumb(controlsImageOf(images.thumb)), m_thumbHighlight(controlsImageOf(images.thumbHighlight)),
      m_fillLeft(controlsImageOf(images.fillLeft)), m_fillMiddle(controlsImageOf(images.fillMiddle)),
      m_command(command), m_handler(handler), m_dragEnabled(dragEnabled)
{}

// The width is -1 until setSliderWidth is called; without a middle image the height is 0 and no
// click can hit the slider.
wxSize CSliderControl::getSize() const
{
    return wxSize(m_width, m_trackMiddle.IsOk() ? m_trackMiddle.GetHeight() : 0);
}

// Maps the track between the end caps to 0 up to the maximum. With a width of 220, caps of 10 and
// a maximum of 100, a point 60 pixels from the left gives (60 - 10) / 200 * 100 = 25. Points on
// the caps clamp to 0 or the maximum.
double CSliderControl::valueAt(const wxRect& r, const wxPoint& point) const
{
    const int left = m_trackLeft.IsOk() ? m_trackLeft.GetWidth() : 0;
    const int right = m_trackRight.IsOk() ? m_trackRight.GetWidth() : 0;
    const int inner = m_width - left - right;
    if (inner <= 0)
        return 0.0;
    const double v = double(point.x - r.x - left) / inner * m_maximum;
    return std::max(std::min(v, m_maximum), 0.0);
}

// Also serves as the drag step: mouseMove calls it again for motions inside the slider while a
// drag is on.
bool CSliderControl::leftDown(const wxRect& area, const wxPoint& point)
{
    const wxRect r = controlRect(*this, area);
    if (!controlsInside(r, point))
        return false;
    if (m_handler) {
        CwxControlEvent event(peru::P<IControl>(this), m_command);
        event.setValue(valueAt(r, point));
        m_handler->AddPendingEvent(event);
    }
    m_dragging = true;
    return true;
}

// Ends the drag wherever the release falls, and returns false so that the other controls hear of
// it too.
bool CSliderControl::leftUp(const wxRect&, const wxPoint&)
{
    m_dragging = false;
    return false;
}

// A drag sends nothing while the pointer is outside the rectangle, but m_dragging stays set, so it
// resumes on re-entry.
bool CSliderControl::mouseMove(const wxRect& area, const wxPoint& point)
{
    if (controlsInside(controlRect(*this, area), point)) {
        if (m_dragEnabled && m_dragging)
            leftDown(area, point);
        if (!m_hovered) {
            m_fading = true;
            m_fadeStart = tickCount();
        }
        m_hovered = true;
        return true;
    }
    if (m_hovered) {
        m_fading = true;
        m_fadeStart = tickCount();
    }
    m_hovered = false;
    return false;
}

// Past 200 ms the clamp holds 255 while hovered and 0 otherwise, values at which paint ends the
// fade.
std::int32_t CSliderControl::fadeAlpha() const
{
    const double x = double(std::uint32_t(tickCount() - m_fadeStart)) / 200.0;
    return std::clamp(static_cast<int>((m_hovered ? x : 1.0 - x) * 255), 0, 255);
}

void CSliderControl::drawThreePart(const wxImage* left, const wxImage& middle, const wxImage* right, const wxRect& r,
                                   wxDC& dc, std::int32_t limit) const
{
    const int l = left && left->IsOk() ? left->GetWidth() : 0;
    // Without a usable right image this makes m below equal r.width, so the caller sets the length
    // of the middle piece. With m_width 300, l 10 and r.width 120, rw is 170 and m is 120.
    const int rw = right && right->IsOk() ? right->GetWidth() : m_width - r.width - l;
    if (left)
        drawImageAlpha(*left, r.GetTopLeft(), dc, limit);
    const int m = m_width - rw - l;
    if (m < 1 || !middle.IsOk())
        return;
    drawImageAlpha(middle.Scale(m, middle.GetHeight(), wxIMAGE_QUALITY_NORMAL), wxPoint(r.x + l, r.y), dc, limit);
    if (right)
        drawImageAlpha(*right, wxPoint(r.x + l + m, r.y), dc, limit);
}

// Centres the thumb on its value: a width of 220, caps of 10, a thumb of 20 and a value of 25 of
// 100 give r.x + 10 + 50 - 10. The maximum must not be 0, which paint checks first.
std::int32_t CSliderControl::thumbX(const wxRect& area) const
{
    const wxRect r = controlRect(*this, area);
    const int left = m_trackLeft.IsOk() ? m_trackLeft.GetWidth() : 0;
    const int right = m_trackRight.IsOk() ? m_trackRight.GetWidth() : 0;
    const int thumb = m_thumb.IsOk() ? m_thumb.GetWidth() : 0;
    const int inner = m_width - left - right;
    return r.x + left + static_cast<int>(inner * (m_value / m_maximum)) - thumb / 2;
}

void CSliderControl::paint(const wxRect& area, wxDC& dc, std::int32_t opacity)
{
    const wxRect r = controlRect(*this, area);
    drawThreePart(&m_trackLeft, m_trackMiddle, &m_trackRight, r, dc, opacity);
    // A maximum of 0, which the video-player panel sets while stopped, leaves a bare track and
    // keeps thumbX from dividing by zero.
    if (!(m_maximum > 0))
        return;
    const int thumb = m_thumb.IsOk() ? m_thumb.GetWidth() : 0;
    const int x = thumbX(area);
    drawThreePart(&m_fillLeft, m_fillMiddle, nullptr, wxRect(r.x, r.y, x - r.x - thumb, r.height), dc, opacity);
    drawImageAlpha(m_hovered && !m_fading ? m_thumbHighlight : m_thumb, wxPoint(x, r.y), dc, opacity);
    if (m_fading) {
        const int a = fadeAlpha();
        drawImageAlpha(m_thumbHighlight, wxPoint(x, r.y), dc, std::min(a, opacity));
        if (a == 0 || a == 255)
            m_fading = false;
    }
}

namespace {

CSliderControl::Images controlsSliderImages(CSkinManager& skin, const char* prefix, const char* highlight)
{
    const wxString p(prefix);
    CSliderControl::Images images;
    images.trackMiddle = skin.getImage(p + "_middle.png");
    images.trackRight = skin.getImage(p + "_right.png");
    images.trackLeft = skin.getImage(p + "_left.png");
    images.thumb = skin.getImage(p + "_thumb.png");
    images.thumbHighlight = skin.getImage(p + highlight);
    images.fillLeft = skin.getImage(p + "_fill_left.png");
    images.fillMiddle = skin.getImage(p + "_fill_middle.png");
    return images;
}

} // namespace

CTimelineSliderControl::CTimelineSliderControl(double x, double y, wxEvtHandler* handler, CSkinManager& skin)
    : CSliderControl(x, y, handler, 3, false, controlsSliderImages(skin, "slider", "_thumb_highlight.png"))
{}

CVolumeControl::CVolumeControl(double x, double y, wxEvtHandler* handler, CSkinManager& skin)
    : CSliderControl(x, y, handler, 5, true, controlsSliderImages(skin, "volume", "_thumb_hover.png"))
{}

// ---- overlay ----------------------------------------------------------------------------------------------------

void CControlOverlay::drawControls(const wxRect& area, wxDC& dc, std::int32_t opacity)
{
    for (const peru::P<IControl>& control : m_controls)
        if (control->isVisible())
            control->paint(area, dc, opacity);
}

// With all set, a control that takes the move does not end the loop, so those under it can still
// notice that the pointer has left them.
void CControlOverlay::routeMouseMove(const wxRect& area, const wxPoint& point, bool all)
{
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        if ((*it)->isVisible() && (*it)->mouseMove(area, point) && !all)
            return;
}

void CControlOverlay::routeLeftDown(const wxRect& area, const wxPoint& point)
{
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        if ((*it)->isVisible() && (*it)->leftDown(area, point))
            return;
}

void CControlOverlay::routeLeftUp(const wxRect& area, const wxPoint& point)
{
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        if ((*it)->isVisible() && (*it)->leftUp(area, point))
            return;
}

} // namespace kestrel::wx::preview
