#pragma once
// The preview's engine link: every call goes to the process-wide handler, which the encoding graphs
// share, so the preview and the graphs use one loaded engine. This is the preview's side
// (kestrel::wx::preview::CKestrelHandler); the process-wide link is kestrel::wx::handler::CKestrelHandler
// (render/encode/kestrel_handler.h), the application's own med::CKestrelHandler (render/enginelink/kestrel_handler.h).
#include <cstdint>

#include "engine/include/kestrel_abi.h"
#include "framework/core/object/object.h"

namespace kestrel::wx::preview {

class CKestrelHandler : public peru::CObject
{
public:
    // The preview's context kind (0) whatever is asked. Raises kestrel::wx::handler::CKestrelError, and
    // kestrel::CPluginLoadError when the engine cannot be loaded, as every operation here may.
    kestrel::IContext* createContext(std::int32_t kind);
    // These return null on failure; the caller owns the returned reference.
    kestrel::IMessage* createMessage(std::int32_t kind);
    kestrel::IAnimationExtractor* getAnimationExtractor(const KestrelAnimationRequest& request,
                                                        kestrel::IContext* context, std::int32_t renderAhead,
                                                        std::int32_t reserved,
                                                        kestrel::IBufferedExtractorListener* listener);
    kestrel::IAudioExtractor* getAudioExtractor(const KestrelAudioRequest& request, std::int32_t a, std::int32_t b);
    kestrel::IError* getLastError();
};

} // namespace kestrel::wx::preview
