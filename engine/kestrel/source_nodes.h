// The engine's two nvx source nodes, kestrel.animation and kestrel.audio, and the objects the builders hold.
#pragma once

#include "engine/include/kestrel_abi.h"
#include "engine/render/description.h"
#include "engine/render/renderer.h"

#include <memory>

namespace kestrel::engine {

// Throw CEngineError: 1 for a request without a graph or description, 5 and 6 as the description reads.
INVXSourceNode* createAnimationNode(const KestrelNodeRequest* request, const KestrelVideoNodeSettings* settings);
INVXSourceNode* createAudioNode(const KestrelNodeRequest* request, const KestrelAudioNodeSettings* settings);

// A description read (CEngineError 5 when it does not parse), with its picture effects resolved when `resolve`
// (CEngineError 6 for an unknown one). The sound half needs no effects.
std::shared_ptr<render::Description> readDescription(const char* text, bool resolve, const char* filterBase,
                                                     const char* animationBase);

// The renderer of a video description at a size and rate, shared by every node (forExport) or every extractor
// made from the same text, registered descriptions (of `context`, may be NULL) and bases. Documents are painted on
// this thread. An export's renderer keeps no decoded pictures in the picture cache; a preview's does.
std::shared_ptr<render::CRenderer> preparedRenderer(IContext* context, const char* text, const char* filterBase,
                                                    const char* animationBase, const render::RenderFormat& format,
                                                    bool forExport);

} // namespace kestrel::engine
