/*
 * Draws image buttons straight into the list's window and turns presses on them into menu
 * commands; layout must run first and after each change of client size, since drawing, hover and
 * clicks all use the rectangles it sets.
 */
#include "app/project/tracklist/track_list_box_button.h"

namespace med {

CTrackListBoxButton::CTrackListBoxButton(wxEvtHandler* target, std::int32_t commandId, const wxBitmap& normal,
                                         const wxBitmap& hover)
    : m_target(target), m_commandId(commandId), m_normalBitmap(normal), m_hoverBitmap(hover)
{}

bool CTrackListBoxButton::contains(const wxPoint& point) const
{
    // Neighbours share an edge: with rectangles at x 260 and 280, each 20 wide, x = 280 lies in
    // both, and the loops below pick the button added first, the right one.
    return m_rect.x <= point.x && point.x <= m_rect.x + m_rect.width && m_rect.y <= point.y &&
           point.y <= m_rect.y + m_rect.height;
}

void CTrackListBoxButton::draw(wxDC& dc)
{
    if (m_normalBitmap.IsOk())
        dc.DrawBitmap(m_normalBitmap, m_rect.x, m_rect.y, false);
}

void CTrackListBoxButton::drawHover(wxDC& dc)
{
    if (m_hoverBitmap.IsOk())
        dc.DrawBitmap(m_hoverBitmap, m_rect.x, m_rect.y, false);
}

wxSize CTrackListBoxButton::getSize() const
{
    return m_normalBitmap.IsOk() ? m_normalBitmap.GetSize() : wxSize(0, 0);
}

void CTrackListBoxButton::click()
{
    // The event is queued, so its handler runs after the current mouse handling; a null target
    // drops the click.
    if (m_target)
        m_target->AddPendingEvent(wxCommandEvent(wxEVT_COMMAND_MENU_SELECTED, m_commandId));
}

void CTrackListBoxButtonControls::layout(const wxSize& clientSize)
{
    int right = clientSize.x;
    for (const auto& button : m_buttons) {
        const wxSize size = button->getSize();
        // In a 300 by 200 client area, two 20 by 20 buttons land at (280, 180) and (260, 180).
        button->setRect(wxRect(right - size.x, clientSize.y - size.y, size.x, size.y));
        right -= size.x;
    }
}

void CTrackListBoxButtonControls::draw(wxDC& dc)
{
    for (const auto& button : m_buttons)
        button->draw(dc);
    // Painted last, over the button's normal image.
    if (m_hovered)
        m_hovered->drawHover(dc);
}

bool CTrackListBoxButtonControls::onMouseMove(const wxPoint& point)
{
    // Cleared first, so leaving the buttons ends the hover.
    m_hovered = nullptr;
    for (const auto& button : m_buttons) {
        if (button->contains(point)) {
            m_hovered = button;
            break;
        }
    }
    if (m_trackList)
        m_trackList->Refresh(true);
    return static_cast<bool>(m_hovered);
}

void CTrackListBoxButtonControls::onClick(const wxPoint& point)
{
    for (const auto& button : m_buttons) {
        if (button->contains(point)) {
            button->click();
            return;
        }
    }
}

} // namespace med
