// The plug-ins every context has: "framerateconvert" and "filewriter". They use only the public interface, as
// a module's nodes would.
#pragma once

#include "engine/include/nvx.h"

namespace nvx {

NVXId createFrameRateConverter(NVXPlugin plugin, NVXGraph graph, const char* nodeName, int32_t flags,
                               void* user) noexcept;
NVXId createFileWriter(NVXPlugin plugin, NVXGraph graph, const char* nodeName, int32_t flags, void* user) noexcept;

} // namespace nvx
