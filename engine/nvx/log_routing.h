// The context logs and the process-wide routing of FFmpeg's and FreeImage's messages.
#pragma once

#include "engine/nvx/core.h"

namespace nvx {

// One line to ctx's log, or to the process sink when ctx is NULL. Any thread.
void writeLine(nvx_context* ctx, int32_t level, const std::string& text) noexcept;

} // namespace nvx
