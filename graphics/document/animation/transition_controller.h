#pragma once
// Fades from one picture to the next, driven by painting: whoever paints steps the transition
// once, draws it and asks to be painted again after the transition's delay.
#include <memory>

#include <wx/bitmap.h>
#include <wx/image.h>

#include "framework/core/object/object.h"

class wxDC;

namespace graphics {

class CTransitionController : public peru::CObject
{
public:
    virtual bool IsRunning() const { return m_running; }
    // Takes both bitmaps; a second start drops the pictures of the first.
    virtual void Start(wxBitmap* from, wxBitmap* to);
    virtual void Step() = 0;
    virtual void Paint(wxDC& dc) = 0;
    virtual bool IsFinished() const = 0;
    // Milliseconds until the next paint while running.
    virtual int GetRepaintDelay() const = 0;

protected:
    CTransitionController() = default;

    std::unique_ptr<wxBitmap> m_from;
    std::unique_ptr<wxBitmap> m_to;
    bool m_running = false;
};

namespace components {

// Cross-fades colour and, when both pictures have it, alpha, a tenth of the way per step.
class CFadeTransitionController : public CTransitionController
{
public:
    static peru::P<CFadeTransitionController> Create();

    void Start(wxBitmap* from, wxBitmap* to) override;
    void Step() override;
    void Paint(wxDC& dc) override;
    bool IsFinished() const override { return m_finished; }
    int GetRepaintDelay() const override { return 5; }

    double GetProgress() const { return m_progress; }
    // The picture Paint draws now.
    const wxImage& GetWorkingImage() const { return m_working; }

protected:
    CFadeTransitionController() = default;

private:
    void blend();

    wxImage m_end;
    wxImage m_start;
    wxImage m_working;
    double m_progress = 0;
    bool m_finished = false;
};

} // namespace components
} // namespace graphics
