/*
 * Passes the preview's requests on to the loader that getPluginLoader() answers. The loader is
 * looked up on every call, so the object holds no engine pointer or other state, and results,
 * nulls included, reach the caller just as the loader gave them.
 */
#include "render/enginelink/preview_handler.h"

#include "render/encode/kestrel_handler.h"

namespace kestrel::wx::preview {

kestrel::IContext* CKestrelHandler::createContext(std::int32_t)
{
    // The argument has no name because it is not used: a caller asking for kind 2 still gets 0.
    return getPluginLoader()->createContext(0);
}

kestrel::IMessage* CKestrelHandler::createMessage(std::int32_t kind)
{
    return getPluginLoader()->createMessage(kind);
}

kestrel::IAnimationExtractor* CKestrelHandler::getAnimationExtractor(const KestrelAnimationRequest& request,
                                                                     kestrel::IContext* context,
                                                                     std::int32_t renderAhead, std::int32_t reserved,
                                                                     kestrel::IBufferedExtractorListener* listener)
{
    return getPluginLoader()->getAnimationExtractor(request, context, renderAhead, reserved, listener);
}

kestrel::IAudioExtractor* CKestrelHandler::getAudioExtractor(const KestrelAudioRequest& request, std::int32_t a,
                                                             std::int32_t b)
{
    return getPluginLoader()->getAudioExtractor(request, a, b);
}

kestrel::IError* CKestrelHandler::getLastError()
{
    return getPluginLoader()->getLastError();
}

} // namespace kestrel::wx::preview
