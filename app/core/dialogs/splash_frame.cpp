/*
 * Shows a picture that a timer makes opaque step by step while the caller waits in a nested event
 * loop. The wait dispatches the paint and timer events, without which the picture would neither
 * appear nor fade in. The clock alone ends the wait, whatever opacity has been reached.
 */
#include "app/core/dialogs/splash_frame.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include "framework/core/object/services.h"
#include "framework/core/system/time_manager.h"
#include "framework/core/toolkit/screen_fit.h"

namespace common::dialog::wx {

// clang-format off
wxBEGIN_EVENT_TABLE(CSplashFrame, wxFrame)
    EVT_PAINT(CSplashFrame::onPaint)
    EVT_TIMER(CSplashFrame::kFadeTimerId, CSplashFrame::onFadeTimer)
wxEND_EVENT_TABLE()
// clang-format on

CSplashFrame::CSplashFrame(const wxBitmap& picture, wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR),
      m_picture(picture)
{
    if (m_picture.IsOk())
        SetClientSize(m_picture.GetWidth(), m_picture.GetHeight());
    else
        SetClientSize(0, 0);
    m_opacity = 0;
    SetTransparent(0);
    m_timer = new wxTimer(this, kFadeTimerId);
    Layout();
}

CSplashFrame::~CSplashFrame()
{
    // Deleting the timer also stops it, so no tick reaches a destroyed frame.
    delete m_timer;
}

void CSplashFrame::showAndWait()
{
    peru::centreOnOwner(*this);
    Layout();
    m_timer->Start(20, wxTIMER_CONTINUOUS);
    Show();

    const auto now = m_clock ? m_clock : [] { return peru::getTimeManager()->getCurrentTimeMillis(); };
    const std::int64_t start = now();
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    while (now() - start < kShowMillis) {
        if (loop.Pending()) {
            while (loop.Pending())
                loop.Dispatch();
        } else {
            // Nothing to do: a short sleep instead of spinning the processor.
            if (wxTheApp)
                wxTheApp->ProcessPendingEvents();
            wxMilliSleep(5);
        }
    }
}

void CSplashFrame::onFadeTimer(wxTimerEvent&)
{
    // 31 ticks give 248; the 32nd gives 256, which is cut to 255 and ends the fade after about 640
    // ms. Uncut, 256 would become 0 as a byte and make the window transparent again.
    m_opacity += 8;
    if (m_opacity >= 255) {
        m_timer->Stop();
        m_opacity = 255;
    }
    SetTransparent(static_cast<wxByte>(m_opacity));
}

void CSplashFrame::onPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_picture.IsOk())
        dc.DrawBitmap(m_picture, 0, 0, false);
}

} // namespace common::dialog::wx
