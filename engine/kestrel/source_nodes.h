// The engine's two nvx source nodes, kestrel.animation and kestrel.audio, and the objects the builders hold.
#pragma once

#include "engine/include/kestrel_abi.h"

namespace kestrel::engine {

// Throw CEngineError: 1 for a request without a graph or description, 5 and 6 as the description reads.
INVXSourceNode* createAnimationNode(const KestrelNodeRequest* request, const KestrelVideoNodeSettings* settings);
INVXSourceNode* createAudioNode(const KestrelNodeRequest* request, const KestrelAudioNodeSettings* settings);

} // namespace kestrel::engine
