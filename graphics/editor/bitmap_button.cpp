/*
 * Paints a picture button by hand and turns raw mouse events into button click events. Mouse
 * handling maintains a hover flag and a pressed count and asks for a repaint when they change;
 * painting then picks the picture from that state. With the hover animation on, a timer moves a
 * glow value between 0 and 1, and painting lays the hover picture over the normal one at that
 * strength. The label's position is worked out ahead of painting, at creation and on each resize.
 */
#include "graphics/editor/bitmap_button.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/tokenzr.h>

#include "framework/core/toolkit/mouse_capture.h"
#include "graphics/document/text_helpers.h"

namespace graphics::components {

namespace {

// Room the label leaves at the sides when it is wrapped.
constexpr int LabelInset = 8;

// Measuring text needs a DC but no real surface, so a 1x1 bitmap serves. PaintButton wraps with
// the same font and inset, which keeps the height measured here equal to that of the lines drawn.
wxSize MeasureWrappedLabel(const wxString& label, const wxFont& font, int width)
{
    CTextWrapper wrapper(font);
    const wxString wrapped = wrapper.Wrap(label, width - LabelInset);
    wxBitmap bitmap(1, 1);
    wxMemoryDC dc(bitmap);
    dc.SetFont(font);
    return MeasureMultilineText(dc, wrapped);
}

} // namespace

CBitmapButton::CButtonAnimator::CButtonAnimator(CBitmapButton* button) : m_button(button) {}

// The timer is started only when idle, so reversing in mid-fade carries on from the current glow:
// at 0.4 a step of -0.1 goes to 0.3 on the next tick. A step of zero starts nothing, and a running
// timer then stops itself in Notify.
void CBitmapButton::CButtonAnimator::SetStep(double step)
{
    m_step = step;
    if (m_step != 0.0 && !IsRunning())
        Start(TickMilliseconds);
}

void CBitmapButton::CButtonAnimator::Notify()
{
    if (m_step == 0.0) {
        Stop();
        return;
    }
    // Ten steps of 0.1 stay just short of 1 (or above 0), so the eleventh clamps.
    m_glow += m_step;
    // Reaching an end clears the step, which makes the last check stop the timer after the resting
    // glow has been sent for repaint. A full fade takes eleven ticks of 20 ms, about 220 ms.
    if (m_glow >= 1.0) {
        m_glow = 1.0;
        m_step = 0.0;
    } else if (m_glow <= 0.0) {
        m_glow = 0.0;
        m_step = 0.0;
    }
    m_button->Refresh(true);
    if (m_step == 0.0)
        Stop();
}

// clang-format off
wxBEGIN_EVENT_TABLE(CBitmapButton, wxControl)
    EVT_PAINT(CBitmapButton::OnPaint)
    EVT_LEFT_DOWN(CBitmapButton::OnMouse)
    EVT_LEFT_UP(CBitmapButton::OnMouse)
    EVT_MIDDLE_DOWN(CBitmapButton::OnMouse)
    EVT_MIDDLE_UP(CBitmapButton::OnMouse)
    EVT_RIGHT_DOWN(CBitmapButton::OnMouse)
    EVT_RIGHT_UP(CBitmapButton::OnMouse)
    EVT_MOTION(CBitmapButton::OnMouse)
    EVT_LEFT_DCLICK(CBitmapButton::OnMouse)
    EVT_MIDDLE_DCLICK(CBitmapButton::OnMouse)
    EVT_RIGHT_DCLICK(CBitmapButton::OnMouse)
    EVT_LEAVE_WINDOW(CBitmapButton::OnMouse)
    EVT_ENTER_WINDOW(CBitmapButton::OnMouse)
    EVT_MOUSEWHEEL(CBitmapButton::OnMouse)
    EVT_SIZE(CBitmapButton::OnSize)
    EVT_MOUSE_CAPTURE_LOST(CBitmapButton::OnCaptureLost)
wxEND_EVENT_TABLE()
// clang-format on

CBitmapButton::CBitmapButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& normal,
                             const wxBitmap& hover, const wxBitmap& pressed, const wxPoint& position,
                             const wxSize& size, long style, const wxValidator& validator, const wxString& name)
{
    Init();
    Create(parent, id, label, normal, hover, pressed, position, size, style, validator, name);
}

CBitmapButton::~CBitmapButton()
{
    // wxWidgets does not allow a window to be destroyed while it still holds the mouse capture.
    peru::releaseMouse(*this);
    // The animator keeps a plain pointer to this button, so it must be gone before the button is.
    m_animator.reset();
}

void CBitmapButton::Init()
{
    m_hover = false;
    m_margin = wxSize(4, 4);
    m_spacing = wxSize(2, 2);
    m_pressedCount = 0;
    m_animator.reset();
}

bool CBitmapButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& normal,
                           const wxBitmap& hover, const wxBitmap& pressed, const wxPoint& position, const wxSize& size,
                           long /*style*/, const wxValidator& validator, const wxString& name)
{
    // Every pixel is painted here, so the background is never erased.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_label = label;
    if (normal.IsOk()) {
        m_normalBitmap = normal;
        wxImage image = normal.ConvertToImage();
        unsigned char* data = image.GetData();
        // wxImage stores three bytes per pixel without row padding and keeps alpha in a separate
        // array. Halving these bytes turns (200, 100, 50) into (100, 50, 25) and leaves
        // transparency as it was.
        const long channels = long(image.GetWidth()) * image.GetHeight() * 3;
        for (long i = 0; i < channels; ++i)
            data[i] = static_cast<unsigned char>(data[i] * 0.5);
        m_disabledBitmap = wxBitmap(image);
    }
    if (hover.IsOk())
        m_hoverBitmap = hover;
    if (pressed.IsOk())
        m_pressedBitmap = pressed;
    m_centre = false;
    m_labelHeight = 0;
    if (!wxControl::Create(parent, id, position, size, wxBORDER_NONE | wxCLIP_CHILDREN, validator, name))
        return false;
    SetBackgroundColour(parent->GetBackgroundColour());
    SetForegroundColour(parent->GetForegroundColour());
    SetFont(parent->GetFont());
    // Must follow SetFont, since the wrapped label's height depends on the font.
    UpdateLayout();
    Refresh(false);
    return true;
}

// Switching on twice keeps the running animator and its glow. Switching off destroys it, which
// stops its timer, and painting returns to a plain swap between the normal and hover pictures.
wxThreadError CBitmapButton::SetHoverAnimation(bool on)
{
    if (on) {
        if (!m_animator)
            m_animator = std::make_unique<CButtonAnimator>(this);
    } else {
        m_animator.reset();
    }
    return wxTHREAD_NO_ERROR;
}

void CBitmapButton::SetCenterBitmap(bool centre)
{
    m_centre = centre;
}

bool CBitmapButton::Enable(bool enable)
{
    const bool changed = wxControl::Enable(enable);
    if (changed)
        Refresh(true);
    return changed;
}

// The label is wrapped at the button's current width, so the best height depends on the size it
// already has. A 48x48 picture over a 60x30 label gives a width of max(60 + 8, 48 + 4) = 68 and a
// height of 48 + 30 + 2 = 80.
wxSize CBitmapButton::DoGetBestSize() const
{
    int pictureWidth = 0;
    int pictureHeight = 0;
    if (m_normalBitmap.IsOk()) {
        pictureWidth = m_normalBitmap.GetWidth() + 2 * m_spacing.GetWidth();
        pictureHeight = m_normalBitmap.GetHeight();
    }
    int textWidth = 0;
    int textHeight = 0;
    if (!m_label.empty()) {
        const wxSize extent = MeasureWrappedLabel(m_label, GetFont(), GetSize().GetWidth());
        textWidth = extent.GetWidth() + 2 * m_margin.GetWidth();
        textHeight = extent.GetHeight();
    }
    int height = pictureHeight + textHeight;
    if (m_normalBitmap.IsOk() && !m_label.empty())
        height += m_spacing.GetHeight();
    return wxSize(std::max(textWidth, pictureWidth), height);
}

// Treats picture, gap and label as one block centred vertically, and keeps only where the label
// starts. For a button 100 high with a 48 high picture and a 30 high label the block is 80, its
// top is 50 - 40 = 10, and the label starts at 10 + 48 + 2 = 60.
void CBitmapButton::UpdateLayout()
{
    const wxSize size = GetSize();
    m_labelHeight = 0;
    if (!m_label.empty())
        m_labelHeight = MeasureWrappedLabel(m_label, GetFont(), size.GetWidth()).GetHeight();
    int content = m_labelHeight;
    if (m_normalBitmap.IsOk()) {
        content += m_normalBitmap.GetHeight();
        if (!m_label.empty())
            content += m_spacing.GetHeight();
    }
    int top = size.GetHeight() / 2 - content / 2;
    if (m_normalBitmap.IsOk())
        top += m_normalBitmap.GetHeight() + m_spacing.GetHeight();
    if (!m_label.empty())
        m_labelTop = top;
}

std::unique_ptr<wxBitmap> CBitmapButton::MakeGlowBitmap(double glow) const
{
    if (!m_normalBitmap.IsOk())
        return nullptr;
    // Without a hover picture the glow has nothing to fade, so a copy of the normal one is
    // returned.
    if (!m_hoverBitmap.IsOk())
        return std::make_unique<wxBitmap>(m_normalBitmap);
    // The glow is a ceiling on alpha, not a factor. At 0.5 the limit is 127: a pixel with alpha
    // 200 drops to 127 while one with 90 keeps it, so soft edges reach full strength before solid
    // parts do.
    const int limit = std::clamp(static_cast<int>(glow * 255), 0, 255);
    wxImage image = m_hoverBitmap.ConvertToImage();
    // A hover picture without alpha shows at full strength.
    if (image.HasAlpha()) {
        unsigned char* alpha = image.GetAlpha();
        const long pixels = long(image.GetWidth()) * image.GetHeight();
        for (long i = 0; i < pixels; ++i)
            alpha[i] = static_cast<unsigned char>(std::min<int>(alpha[i], limit));
    }
    return std::make_unique<wxBitmap>(image);
}

void CBitmapButton::PaintButton(wxDC& dc)
{
    // All three state pictures are required: if one is missing, nothing is drawn, the label
    // included.
    if (!m_normalBitmap.IsOk() || !m_hoverBitmap.IsOk() || !m_pressedBitmap.IsOk())
        return;
    const wxSize size = GetSize();
    const wxColour background = GetBackgroundColour();
    dc.SetBrush(wxBrush(background));
    dc.SetPen(wxPen(background, 1));
    dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());

    wxPoint position(0, 0);
    // An uncentred picture stays in the top left corner. Centring leaves out the label's height:
    // in a 100x100 button with a 48x48 picture and a 30 high label it sits at x 26, y 11.
    if (m_centre) {
        position.x = (size.GetWidth() - m_normalBitmap.GetWidth()) / 2;
        position.y = (size.GetHeight() - m_labelHeight - m_normalBitmap.GetHeight()) / 2;
    }
    // A press takes precedence over both hover and glow.
    if (m_pressedCount != 0) {
        dc.DrawBitmap(m_pressedBitmap, position, true);
    } else if (!m_animator) {
        dc.DrawBitmap(m_hover ? m_hoverBitmap : m_normalBitmap, position, true);
    } else {
        // The normal picture goes down first because the glow bitmap may be partly transparent and
        // has to blend with it.
        dc.DrawBitmap(m_normalBitmap, position, true);
        if (const auto glow = MakeGlowBitmap(m_animator->GetGlow()))
            dc.DrawBitmap(*glow, position, true);
    }
    wxColour textColour = GetForegroundColour();
    if (!IsEnabled()) {
        dc.DrawBitmap(m_disabledBitmap, position, true);
        textColour = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    }
    if (m_label.empty())
        return;
    dc.SetFont(GetFont());
    dc.SetTextBackground(background);
    dc.SetTextForeground(textColour);
    CTextWrapper wrapper(GetFont());
    const wxString wrapped = wrapper.Wrap(m_label, size.GetWidth() - LabelInset);
    // Empty tokens are kept so that blank lines in the label still take up a line's height.
    const wxArrayString lines = wxStringTokenize(wrapped, "\n", wxTOKEN_RET_EMPTY_ALL);
    wxCoord width = 0;
    wxCoord height = 0;
    wxCoord lineHeight = 0;
    // Only the line height is used from this call; each line is measured again below so it can be
    // centred by its own width.
    dc.GetMultiLineTextExtent(wrapped, &width, &height, &lineHeight);
    int y = m_labelTop;
    for (const wxString& line : lines) {
        const int lineWidth = dc.GetTextExtent(line).GetWidth();
        dc.DrawText(line, (size.GetWidth() - lineWidth) / 2, y);
        y += lineHeight;
    }
}

// ProcessEvent runs the handlers before it returns, so they finish before the mouse handler goes
// on to clear the pressed count. The extra long carries the mouse event type behind the click.
void CBitmapButton::SendClickEvent(int value)
{
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    event.SetExtraLong(value);
    GetEventHandler()->ProcessEvent(event);
}

void CBitmapButton::OnPaint(wxPaintEvent&)
{
    wxBufferedPaintDC dc(this);
    PaintButton(dc);
}

void CBitmapButton::OnMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN) {
        // With the capture held, the release arrives here even if the pointer has left the button.
        peru::captureMouse(*this);
        ++m_pressedCount;
        Refresh(false);
    } else if (type == wxEVT_LEFT_DCLICK) {
        // The second press of a fast pair comes as a double click instead of a button down, so it
        // has to be counted here as well.
        ++m_pressedCount;
        Refresh(false);
    } else if (type == wxEVT_LEFT_UP) {
        peru::releaseMouse(*this);
        const wxSize size = GetSize();
        // Only a release inside the button counts as a click; dragging out before letting go
        // cancels it.
        if (wxRect(0, 0, size.GetWidth(), size.GetHeight()).Contains(event.GetPosition()))
            SendClickEvent(wxEVT_LEFT_UP);
        m_pressedCount = 0;
        Refresh(false);
    } else if (type == wxEVT_ENTER_WINDOW || type == wxEVT_LEAVE_WINDOW) {
        const bool inside = type == wxEVT_ENTER_WINDOW;
        // While captured the crossing may already have been seen in the motion.
        if (!HasCapture() || inside != m_hover)
            ChangeHover(inside, event.LeftIsDown());
    } else if (type == wxEVT_MOTION && HasCapture()) {
        // GTK reports no crossings to the window holding the capture, so a drag out of the
        // pressed button and back in is followed here.
        const wxSize size = GetSize();
        const bool inside = wxRect(0, 0, size.GetWidth(), size.GetHeight()).Contains(event.GetPosition());
        if (inside != m_hover)
            ChangeHover(inside, event.LeftIsDown());
    }
}

void CBitmapButton::ChangeHover(bool inside, bool leftDown)
{
    if (m_animator)
        m_animator->SetStep(inside ? 0.1 : -0.1);
    m_hover = inside;
    // During a drag the count follows the pointer: 1 after the press, 0 once outside, 1 again on
    // return. Callers compare with m_hover while captured so that one crossing isn't counted
    // twice, and the capture test leaves out drags that began in another window.
    if (leftDown && HasCapture())
        m_pressedCount += inside ? 1 : -1;
    SetCursor(wxCursor(inside ? wxCURSOR_HAND : wxCURSOR_ARROW));
    Refresh(false);
}

void CBitmapButton::OnSize(wxSizeEvent& event)
{
    // A new width can wrap the label differently, so its height and top are worked out again
    // before the repaint.
    UpdateLayout();
    Refresh(false);
    event.Skip();
}

void CBitmapButton::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The release will never come: show the button released again.
    m_pressedCount = 0;
    Refresh(false);
}

} // namespace graphics::components
