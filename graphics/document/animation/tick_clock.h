#pragma once
// The animation clock: a 32-bit millisecond tick of a monotonic clock. It wraps after about 49.7
// days, so callers take differences of ticks in unsigned 32-bit arithmetic.
#include <cstdint>
#include <functional>

namespace graphics::animation {

std::uint32_t GetTickCount();

using TickSource = std::function<std::uint32_t()>;
// Replaces the clock (tests); an empty source restores the monotonic one.
void SetTickSource(TickSource source);

} // namespace graphics::animation
