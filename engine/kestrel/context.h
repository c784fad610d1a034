// Engine contexts (nested render descriptions by id) and messages.
#pragma once

#include "engine/include/kestrel_abi.h"

namespace kestrel::engine {

// kind 0 preview, 1, 2 encoding; throws CEngineError(1) for others.
IContext* createContext(int32_t kind);
// Only kind 1 (interrupt and resync) exists; throws CEngineError(1) for others.
IMessage* createMessage(int32_t kind);

} // namespace kestrel::engine
