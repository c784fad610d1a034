// What the engine tells about itself: output norms, readable file types, the renderer, the adapter choice.
#pragma once

#include "engine/include/kestrel_abi.h"

namespace kestrel::engine {

// Throws CEngineError(1) for an unknown mode, norm or aspect kind.
IDisplayInfo* queryDisplayInfo(int32_t outputMode, int32_t norm, int32_t aspectKind);
IFileTypeList* enumerateFileTypes();
IValidExtensions* validExtensions();
// Valid for the life of the library.
const char* graphicsInfo();

void setGraphicsAdapter(int32_t adapter) noexcept;
int32_t checkGraphicsAdapter() noexcept;
void setFocusWindow(uintptr_t window) noexcept;

} // namespace kestrel::engine
