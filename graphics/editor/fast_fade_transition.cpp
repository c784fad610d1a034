/*
 * Works on its own image copy of the end picture, whose alpha channel it rewrites while the start
 * picture is painted unchanged beneath. Start must run first, since it builds that copy and resets
 * the progress; Step then raises the alpha and Paint draws the result. The fade ends after ten
 * steps.
 */
#include "graphics/editor/fast_fade_transition.h"

#include <algorithm>

#include <wx/dc.h>

namespace graphics::components {

peru::P<CFastFadeTransitionController> CFastFadeTransitionController::Create(int threshold, int maximumAlpha)
{
    return peru::adoptPtr(new CFastFadeTransitionController(threshold, maximumAlpha));
}

void CFastFadeTransitionController::Start(wxBitmap* from, wxBitmap* to)
{
    CTransitionController::Start(from, to);
    m_end = m_to && m_to->IsOk() ? m_to->ConvertToImage() : wxImage();
    if (m_end.IsOk() && !m_end.HasAlpha())
        m_end.InitAlpha();
    m_givenAlpha.clear();
    if (m_end.IsOk())
        m_givenAlpha.assign(m_end.GetAlpha(), m_end.GetAlpha() + std::size_t(m_end.GetWidth()) * m_end.GetHeight());
    m_progress = 0;
    m_finished = false;
}

void CFastFadeTransitionController::Step()
{
    m_progress += 10;
    if (m_progress >= 100) {
        m_progress = 100;
        m_finished = true;
    }
    // Tested after the count, so a fade without a usable end picture still finishes.
    if (!m_end.IsOk())
        return;
    // With a maximum of 200 the first step gives 2.0 * 10 = 20 and the tenth 200.
    const int level = std::min(static_cast<int>(m_maximum / 100.0 * m_progress), m_maximum);
    const auto value = static_cast<unsigned char>(std::clamp(level, 0, 255));
    unsigned char* alpha = m_end.GetAlpha();
    const std::size_t pixels = static_cast<std::size_t>(m_end.GetWidth()) * m_end.GetHeight();
    for (std::size_t i = 0; i < pixels; ++i)
        if (m_threshold == 0 || m_givenAlpha[i] > m_threshold)
            alpha[i] = value;
}

void CFastFadeTransitionController::Paint(wxDC& dc)
{
    if (m_from && m_from->IsOk())
        dc.DrawBitmap(*m_from, 0, 0);
    if (m_end.IsOk())
        dc.DrawBitmap(wxBitmap(m_end), 0, 0);
}

} // namespace graphics::components
