/*
 * Supplies the animation tick from an installed source or, without one, from the system's
 * monotonic clock, which changes to the wall-clock time do not set back.
 */
#include "graphics/document/animation/tick_clock.h"

#include <ctime>

namespace graphics::animation {

namespace {

TickSource& source()
{
    static TickSource installed;
    return installed;
}

std::uint32_t monotonicTick()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t millis = std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so 4294967296 ms gives 0.
    return static_cast<std::uint32_t>(millis);
}

} // namespace

std::uint32_t GetTickCount()
{
    return source() ? source()() : monotonicTick();
}

void SetTickSource(TickSource replacement)
{
    source() = std::move(replacement);
}

} // namespace graphics::animation
