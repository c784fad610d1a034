/*
 * Plays an animation in a window by stepping it from a repeating timer: a tick moves it to the
 * next frame and asks for a repaint, and the paint handler composes that frame in an off-screen
 * bitmap before copying it to the window. An animation set on an idle control shows its current
 * frame until Play starts the timer. Layout files build the control through the XML handler at the
 * end, which uses the default constructor followed by Create.
 */
#include "graphics/editor/animation_control.h"

#include <algorithm>

#include <wx/dcclient.h>

#include "graphics/document/effect_dc.h"

namespace graphics::components {

wxIMPLEMENT_DYNAMIC_CLASS(CAnimationControl, wxWindow);

// clang-format off
wxBEGIN_EVENT_TABLE(CAnimationControl, wxWindow)
    EVT_PAINT(CAnimationControl::OnPaint)
    EVT_TIMER(CAnimationControl::kFrameTimerId, CAnimationControl::OnFrameTimer)
wxEND_EVENT_TABLE()
// clang-format on

CAnimationControl::CAnimationControl() : m_frameTimer(this, kFrameTimerId) {}

CAnimationControl::CAnimationControl(wxWindow* parent) : CAnimationControl()
{
    Create(parent);
}

CAnimationControl::~CAnimationControl()
{
    m_frameTimer.Stop();
}

bool CAnimationControl::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                               const wxString& name)
{
    // Painting covers the whole client area from the buffer, so a separate background erase would
    // only add flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(parent, id, position, size, style, name))
        return false;
    SetCanFocus(false);
    return true;
}

void CAnimationControl::SetAnimation(const peru::P<animation::IAnimation>& animation)
{
    // Read before the timer is stopped, because it decides below whether the new animation starts
    // at once. With a null or empty one Play returns early and the timer stays stopped.
    const bool wasRunning = m_frameTimer.IsRunning();
    if (wasRunning) {
        if (m_animation)
            m_animation->Stop();
        m_frameTimer.Stop();
    }
    if (animation)
        animation->Rewind();
    m_animation = animation;
    if (wasRunning)
        Play();
    Refresh();
}

void CAnimationControl::SetFrames(const std::vector<wxBitmap>& frames, std::int32_t delay)
{
    auto animation = animation::CAnimation::Create(delay);
    for (const wxBitmap& frame : frames)
        animation->AddFrame(frame);
    SetAnimation(peru::P<animation::IAnimation>(animation));
}

void CAnimationControl::Play()
{
    if (!m_animation || m_animation->IsEmpty())
        return;
    m_animation->Play();
    // The timer needs a positive period; a delay that names none steps as fast as the timer goes.
    m_frameTimer.Start(std::max<std::int32_t>(m_animation->GetDelay(), 1), wxTIMER_CONTINUOUS);
}

void CAnimationControl::OnFrameTimer(wxTimerEvent&)
{
    if (!m_animation || m_animation->IsEmpty())
        return;
    // A false result from NextFrame is taken as the end of the sequence. Since m_alwaysLoop starts
    // out true, the animation's own looping flag counts only after SetAlwaysLoop(false).
    if (!m_animation->NextFrame() && (m_alwaysLoop || m_animation->IsLooping()))
        m_animation->Rewind();
    Refresh(true);
}

void CAnimationControl::PaintTo(wxDC& target)
{
    const wxSize size = GetClientSize();
    if (size.x < 1 || size.y < 1)
        return;
    // The buffer is kept between paints and rebuilt only when the client size changes.
    if (!m_buffer || m_buffer->GetSize() != size)
        m_buffer = std::make_unique<wxBitmap>(CreateWorkBitmap(size.x, size.y));
    {
        // The inner scope destroys this DC, which releases the bitmap, before the bitmap is drawn
        // to the target.
        CEffectBitmapGCDC dc(*m_buffer);
        const wxColour background = GetBackgroundColour();
        dc.SetPen(wxPen(background, 0));
        dc.SetBrush(wxBrush(background));
        dc.DrawRectangle(0, 0, size.x, size.y);
        if (m_animation && !m_animation->IsEmpty()) {
            // One side below 1 is enough to use the client size for both. A 40x20 draw size in a
            // 100x60 window lands at x 30, y 20.
            const wxSize draw = m_drawSize.x >= 1 && m_drawSize.y >= 1 ? m_drawSize : size;
            const int x = (size.x - draw.x) / 2;
            const int y = (size.y - draw.y) / 2;
            auto gc = GetEffectGraphicsContext(&dc);
            m_animation->Draw(gc.get(), CDoubleRect(x, y, draw.x, draw.y));
            gc->GetContext()->Flush();
        }
    }
    target.DrawBitmap(*m_buffer, 0, 0);
}

void CAnimationControl::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    PaintTo(dc);
}

wxIMPLEMENT_DYNAMIC_CLASS(CAnimationControlXmlHandler, wxXmlResourceHandler);

CAnimationControlXmlHandler::CAnimationControlXmlHandler()
{
    AddWindowStyles();
}

bool CAnimationControlXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "CAnimationControl");
}

wxObject* CAnimationControlXmlHandler::DoCreateResource()
{
    // Reuses the instance the resource system supplies, if there is one, and otherwise creates a
    // new control.
    XRC_MAKE_INSTANCE(control, CAnimationControl)
    control->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), 0, wxPanelNameStr);
    SetupWindow(control);
    return control;
}

} // namespace graphics::components
