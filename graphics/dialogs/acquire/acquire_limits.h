#pragma once
// How large an acquired picture may be, wherever it comes from.
#include <cstdint>

namespace graphics::components {

// 50 MiB: the pixel data a scanner announces for one picture, or the bytes a download delivers.
inline constexpr std::int64_t kMaxAcquiredImageBytes = 52428800;

} // namespace graphics::components
