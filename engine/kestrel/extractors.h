// The preview's extractors: frames rendered ahead on the pool, and the mixed sound pulled packet by packet.
#pragma once

#include "engine/include/kestrel_abi.h"

namespace kestrel::engine {

// Throw CEngineError: 1 for a bad request or `reserved` != 0, 5 and 6 as the description reads.
IAnimationExtractor* createAnimationExtractor(IContext* context, const KestrelAnimationRequest* request,
                                              int32_t renderAhead, int32_t reserved,
                                              IBufferedExtractorListener* listener);
IAudioExtractor* createAudioExtractor(IContext* context, const KestrelAudioRequest* request);

} // namespace kestrel::engine
