#pragma once
// Fades the end picture in over the start picture through the end picture's alpha, a tenth of
// the way per step.
#include <vector>

#include <wx/image.h>

#include "graphics/document/animation/transition_controller.h"

namespace graphics::components {

class CFastFadeTransitionController : public CTransitionController
{
public:
    // Threshold 0 fades every pixel; otherwise only pixels whose alpha in the end picture lies
    // above it, judged on the picture as given so a faded pixel keeps fading.
    static peru::P<CFastFadeTransitionController> Create(int threshold, int maximumAlpha);

    void Start(wxBitmap* from, wxBitmap* to) override;
    void Step() override;
    void Paint(wxDC& dc) override;
    bool IsFinished() const override { return m_finished; }
    int GetRepaintDelay() const override { return 5; }

    double GetProgress() const { return m_progress; }
    const wxImage& GetEndImage() const { return m_end; }

protected:
    CFastFadeTransitionController(int threshold, int maximumAlpha) : m_threshold(threshold), m_maximum(maximumAlpha) {}

private:
    wxImage m_end;
    std::vector<unsigned char> m_givenAlpha;
    double m_progress = 0;
    bool m_finished = false;
    int m_threshold;
    int m_maximum;
};

} // namespace graphics::components
