/*
 * Receives times and pictures from the encode and posts them as queued events to a handler, the
 * dialog's when made from a dialog. Times become a fraction from 0 to 1 with a pass number, and
 * pictures are checked and reordered first.
 */
#include "app/production/encode_progress_listener.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "app/production/encode_status_dialog.h"

namespace med {

// The function keeps the bare dialog pointer, so the dialog must outlive the calls to isAborted.
CKestrelEncodeProcess::CKestrelEncodeProcess(CEncodeStatusDialog* dialog, bool twoPass, double duration)
    : CKestrelEncodeProcess(dialog ? dialog->GetEventHandler() : nullptr,
                            dialog ? std::function<bool()>([dialog] { return dialog->isAbortRequested(); })
                                   : std::function<bool()>(),
                            twoPass, duration)
{}

CKestrelEncodeProcess::CKestrelEncodeProcess(wxEvtHandler* target, std::function<bool()> aborted, bool twoPass,
                                             double duration)
    : m_target(target), m_aborted(std::move(aborted)), m_twoPass(twoPass), m_duration(duration)
{}

void CKestrelEncodeProcess::setPosition(NVXId, double seconds)
{
    // The time restarts when the second pass begins.
    if (!m_secondPass && seconds < m_lastTime)
        m_secondPass = true;
    // Kept even on calls that post nothing, so the jump back in time isn't missed. It starts at
    // -1, so a first time of 0 is no jump.
    m_lastTime = seconds;
    double p = 0.0;
    // In a two-pass encode of 100 s, 50 s gives 0.2 in the first pass and 0.7 in the second;
    // without a duration it stays 0.
    if (m_duration > 0.0) {
        if (m_twoPass)
            p = m_secondPass ? 0.6 * seconds / m_duration + 0.4 : 0.4 * seconds / m_duration;
        else
            p = seconds / m_duration;
    }
    p = std::clamp(p, 0.0, 1.0);
    if (++m_calls <= 10)
        return;
    m_calls = 0;
    if (m_target)
        m_target->QueueEvent(new CEncodeStatusSetPositionEvent(p, m_secondPass ? 2 : 1));
}

void CKestrelEncodeProcess::setPicture(kestrel::nvxstatus::IImage* image)
{
    auto* rgb = dynamic_cast<kestrel::nvxstatus::IRGBImage*>(image);
    if (!rgb || !m_target || !rgb->data())
        return;
    const std::int32_t width = rgb->width();
    const std::int32_t height = rgb->height();
    // A row must hold at least width * 4 bytes, which also rules out a negative lineDelta before
    // the cast to size_t.
    if (width <= 0 || height <= 0 ||
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) >=
            CEncodeStatusSetPictureEvent::kMaxPixels ||
        std::int64_t{rgb->lineDelta()} < std::int64_t{width} * 4)
        return;
    auto* event =
        new CEncodeStatusSetPictureEvent(width, height, rgb->data(), static_cast<std::size_t>(rgb->lineDelta()));
    // The engine's pictures are B, G, R, X in memory; the dialog takes R, G, B, A.
    auto* pixels = const_cast<std::uint8_t*>(event->getPixels());
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i)
        std::swap(pixels[i * 4], pixels[i * 4 + 2]);
    // QueueEvent takes ownership, so the event mustn't be touched from here on.
    m_target->QueueEvent(event);
}

bool CKestrelEncodeProcess::isAborted()
{
    return m_aborted && m_aborted();
}

} // namespace med
