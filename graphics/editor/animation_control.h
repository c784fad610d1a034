#pragma once
// A small window that plays an animation on a timer, painting each frame centred in the window.
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include "framework/core/object/object.h"
#include "graphics/document/animation/animation.h"

namespace graphics::components {

class CAnimationControl : public wxWindow
{
public:
    static constexpr int kFrameTimerId = 6499;

    // For two-step creation from layouts.
    CAnimationControl();
    explicit CAnimationControl(wxWindow* parent);
    ~CAnimationControl() override;

    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxPanelNameStr);

    // A playing control goes on playing the new animation from its start.
    void SetAnimation(const peru::P<animation::IAnimation>& animation);
    // Replaces the animation with one of these frames, each shown for the delay (milliseconds).
    void SetFrames(const std::vector<wxBitmap>& frames, std::int32_t delay);
    peru::P<animation::IAnimation> GetAnimation() const { return m_animation; }
    void Play();
    void SetAlwaysLoop(bool alwaysLoop) { m_alwaysLoop = alwaysLoop; }
    // A side below 1 uses the window's.
    void SetDrawSize(const wxSize& size) { m_drawSize = size; }
    bool IsTimerRunning() const { return m_frameTimer.IsRunning(); }
    // It only shows: the keys of its window go to the controls beside it.
    bool AcceptsFocus() const override { return false; }

protected:
    void PaintTo(wxDC& dc);
    void OnFrameTimer(wxTimerEvent& event);

private:
    void OnPaint(wxPaintEvent& event);

    wxTimer m_frameTimer;
    peru::P<animation::IAnimation> m_animation;
    bool m_alwaysLoop = true;
    std::unique_ptr<wxBitmap> m_buffer;
    wxSize m_drawSize{-1, -1};

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CAnimationControl);
    wxDECLARE_EVENT_TABLE();
};

class CAnimationControlXmlHandler : public wxXmlResourceHandler
{
public:
    CAnimationControlXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CAnimationControlXmlHandler);
};

} // namespace graphics::components
