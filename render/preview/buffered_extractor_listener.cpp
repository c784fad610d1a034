/*
 * Passes render-ahead fill levels from the reporting threads to readers through atomics instead of
 * a lock, and reports a full buffer while the listener is disabled.
 */
#include "render/preview/buffered_extractor_listener.h"

namespace kestrel::wx::preview {

void CBufferedExtractorListener::bufferStatus(std::int32_t filled, std::int32_t capacity) noexcept
{
    m_filled = filled;
    m_capacity = capacity;
}

void CBufferedExtractorListener::getFill(std::int32_t& filled, std::int32_t& capacity) const
{
    if (!m_enabled) {
        filled = 20;
        capacity = 20;
        return;
    }
    filled = m_filled;
    capacity = m_capacity;
}

} // namespace kestrel::wx::preview
