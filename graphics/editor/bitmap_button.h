#pragma once
// A large owner-painted push button: a picture with a wrapped label under it, pictures for the
// normal, hover and pressed states, a darkened picture while disabled, and an optional hover glow.
#include <memory>

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/thread.h>
#include <wx/timer.h>

namespace graphics::components {

class CBitmapButton : public wxControl
{
public:
    // Fades the hover picture in over the normal one and out again. It runs on the GUI thread
    // (a window may only be repainted from there) and ticks only while the glow changes.
    class CButtonAnimator : public wxTimer
    {
    public:
        static constexpr int TickMilliseconds = 20;

        explicit CButtonAnimator(CBitmapButton* button);

        double GetGlow() const { return m_glow; }
        double GetStep() const { return m_step; }
        // +0.1 to fade in, -0.1 to fade out.
        void SetStep(double step);
        // One tick of the fade; the timer stops once the glow rests at 0 or 1.
        void Notify() override;

    private:
        CBitmapButton* m_button;
        double m_step = 0.0;
        double m_glow = 0.0;
    };

    CBitmapButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& normal, const wxBitmap& hover,
                  const wxBitmap& pressed, const wxPoint& position = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = wxButtonNameStr);
    ~CBitmapButton() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& normal, const wxBitmap& hover,
                const wxBitmap& pressed, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = wxButtonNameStr);

    // Kept as a thread error code for callers that check it; the fade cannot fail to start.
    wxThreadError SetHoverAnimation(bool on);
    CButtonAnimator* GetAnimator() const { return m_animator.get(); }
    void SetCenterBitmap(bool centre);

    bool Enable(bool enable = true) override;

    int GetPressedCount() const { return m_pressedCount; }
    bool IsHovered() const { return m_hover; }
    const wxBitmap& GetDisabledBitmap() const { return m_disabledBitmap; }

    void PaintButton(wxDC& dc);
    // The hover picture with its alpha limited to glow x 255; null without a normal picture.
    std::unique_ptr<wxBitmap> MakeGlowBitmap(double glow) const;

protected:
    wxSize DoGetBestSize() const override;

private:
    void Init();
    void UpdateLayout();
    void SendClickEvent(int value);
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void ChangeHover(bool inside, bool leftDown);
    void OnSize(wxSizeEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    wxString m_label;
    bool m_hover = false;
    wxSize m_margin{4, 4};
    wxSize m_spacing{2, 2};
    int m_pressedCount = 0;
    bool m_centre = false;
    std::unique_ptr<CButtonAnimator> m_animator;
    wxBitmap m_disabledBitmap;
    wxBitmap m_normalBitmap;
    wxBitmap m_hoverBitmap;
    wxBitmap m_pressedBitmap;
    int m_labelTop = 0;
    int m_labelHeight = 0;

    wxDECLARE_EVENT_TABLE();
};

} // namespace graphics::components
