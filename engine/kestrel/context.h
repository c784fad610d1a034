// Engine contexts (nested render descriptions by id) and messages.
#pragma once

#include "engine/include/kestrel_abi.h"

#include <string>
#include <utility>
#include <vector>

namespace kestrel::engine {

// kind 0 preview, 1, 2 encoding; throws CEngineError(1) for others.
IContext* createContext(int32_t kind);
// Only kind 1 (interrupt and resync) exists; throws CEngineError(1) for others.
IMessage* createMessage(int32_t kind);
// The descriptions registered on a context of ours (addInfile) as (id, text), in the order they were added;
// none for NULL.
std::vector<std::pair<std::string, std::string>> registeredInfiles(IContext* context);

} // namespace kestrel::engine
