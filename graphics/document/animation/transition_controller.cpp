/*
 * Mixes two pictures into a working picture that Paint draws. Start takes the bitmaps and converts
 * them to images, Step advances the progress and blends, and Paint shows the last blend without
 * advancing. Start therefore comes first, and ten steps reach the end picture.
 */
#include "graphics/document/animation/transition_controller.h"

#include <algorithm>

#include <wx/dc.h>

namespace graphics {

void CTransitionController::Start(wxBitmap* from, wxBitmap* to)
{
    m_from.reset(from);
    m_to.reset(to);
    m_running = true;
}

namespace components {

peru::P<CFadeTransitionController> CFadeTransitionController::Create()
{
    return peru::adoptPtr(new CFadeTransitionController());
}

void CFadeTransitionController::Start(wxBitmap* from, wxBitmap* to)
{
    CTransitionController::Start(from, to);
    m_end = m_to && m_to->IsOk() ? m_to->ConvertToImage() : wxImage();
    m_start = m_from && m_from->IsOk() ? m_from->ConvertToImage() : wxImage();
    // A deep copy, because wxImage assignment shares pixels and blending into a shared picture
    // would overwrite the start picture.
    m_working = m_start.Copy();
    m_progress = 0;
    m_finished = false;
}

void CFadeTransitionController::Step()
{
    m_progress += 10;
    // Held at 100, so that further steps repeat the end picture and the start's weight never turns
    // negative.
    if (m_progress >= 100) {
        m_progress = 100;
        m_finished = true;
    }
    blend();
}

void CFadeTransitionController::blend()
{
    // Pictures of different sizes cannot be mixed byte by byte: the working picture stays.
    if (!m_working.IsOk() || !m_end.IsOk() || m_end.GetSize() != m_start.GetSize())
        return;
    // At progress 50 both weights are 0.5, so bytes 200 and 100 give 150. Mixing from the
    // untouched start picture keeps rounding errors from adding up over the steps.
    const double b = m_progress / 100;
    const double a = 1 - b;
    const size_t pixels = static_cast<size_t>(m_working.GetWidth()) * m_working.GetHeight();
    auto mix = [a, b](const unsigned char* s, const unsigned char* e, unsigned char* w, size_t n) {
        for (size_t i = 0; i < n; ++i)
            w[i] = static_cast<unsigned char>(a * s[i] + b * e[i]);
    };
    mix(m_start.GetData(), m_end.GetData(), m_working.GetData(), pixels * 3);
    if (m_start.HasAlpha() && m_end.HasAlpha() && m_working.HasAlpha())
        mix(m_start.GetAlpha(), m_end.GetAlpha(), m_working.GetAlpha(), pixels);
}

void CFadeTransitionController::Paint(wxDC& dc)
{
    if (m_working.IsOk())
        dc.DrawBitmap(wxBitmap(m_working, 32), 0, 0, false);
}

} // namespace components
} // namespace graphics
