#pragma once
// The borderless start-up picture. It fades in from fully transparent and its show operation
// keeps it up for two seconds while the application's events go on being dispatched.
#include <cstdint>
#include <functional>

#include <wx/frame.h>
#include <wx/timer.h>

namespace common::dialog::wx {

class CSplashFrame : public wxFrame
{
public:
    static constexpr int kFadeTimerId = 6699;
    static constexpr std::int64_t kShowMillis = 2000;

    // The picture is referenced, not copied: the caller keeps it alive while the splash exists.
    explicit CSplashFrame(const wxBitmap& picture, wxWindow* parent = nullptr);
    ~CSplashFrame() override;

    // Shows the frame and returns once 2000 ms of the clock have passed; the frame stays up.
    void showAndWait();

    // The framework's time manager unless replaced.
    void setClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }
    int getOpacity() const { return m_opacity; }
    wxTimer& getFadeTimer() { return *m_timer; }

private:
    void onPaint(wxPaintEvent& event);
    void onFadeTimer(wxTimerEvent& event);

    const wxBitmap& m_picture;
    wxTimer* m_timer = nullptr;
    std::int32_t m_opacity = 0;
    std::function<std::int64_t()> m_clock;

    wxDECLARE_EVENT_TABLE();
};

} // namespace common::dialog::wx
