#pragma once
// Hears how far the engine's video extractor has rendered ahead; the preview panel reads it to decide when to
// pause for buffering.
#include <atomic>
#include <cstdint>

#include "engine/include/kestrel_abi.h"
#include "framework/core/object/object.h"

namespace kestrel::wx::preview {

class CBufferedExtractorListener : public peru::CObject, public kestrel::IBufferedExtractorListener
{
public:
    // The engine's render-ahead thread calls these.
    void renderStarted() noexcept override { m_idle = false; }
    void bufferStatus(std::int32_t filled, std::int32_t capacity) noexcept override;
    void renderIdle() noexcept override { m_idle = true; }

    void setEnabled(bool enabled) { m_enabled = enabled; }
    // The last reported values; 20 of 20 while disabled, so the panel never waits.
    void getFill(std::int32_t& filled, std::int32_t& capacity) const;
    bool isIdle() const { return m_idle; }

private:
    // Written by the engine's threads and read by the player thread.
    std::atomic<std::int32_t> m_filled{0};
    std::atomic<std::int32_t> m_capacity{0};
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_idle{true};
};

} // namespace kestrel::wx::preview
