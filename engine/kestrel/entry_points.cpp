// Entry points of the media engine. Each one clears the calling thread's last error, catches everything, and
// answers NULL or 0 with a last error on failure.
#include "engine/include/kestrel_abi.h"
#include "engine/kestrel/context.h"
#include "engine/kestrel/engine_error.h"
#include "engine/kestrel/extractors.h"
#include "engine/kestrel/kestrel_log.h"
#include "engine/kestrel/media_info.h"
#include "engine/kestrel/source_nodes.h"
#include "engine/kestrel/system_info.h"
#include "engine/media/bgra_frame.h"
#include "engine/render/renderer.h"

#include <cstdio>

using namespace kestrel::engine;

extern "C" {

KestrelIContext* Kestrel_createContext(uintptr_t, int32_t kind) noexcept
{
    // The cast on the failure value sets the return type of guarded; a bare nullptr would deduce
    // nullptr_t, to which the body's pointer does not convert. Kind 3, for example, answers NULL
    // and leaves the last error "Kestrel_createContext: unknown context kind 3".
    return guarded(__func__, static_cast<KestrelIContext*>(nullptr), [&] { return createContext(kind); });
}

KestrelIMessage* Kestrel_createMessage(int32_t kind) noexcept
{
    return guarded(__func__, static_cast<KestrelIMessage*>(nullptr), [&] { return createMessage(kind); });
}

KestrelIAnimationExtractor* Kestrel_getAnimationExtractor(uintptr_t, KestrelIContext* ctx,
                                                          const KestrelAnimationRequest* req, int32_t renderAhead,
                                                          int32_t reserved,
                                                          KestrelIBufferedExtractorListener* listener) noexcept
{
    // The extractor starts with one reference, which the caller owns and gives up with release.
    // The listener is kept as a plain pointer without a reference, so it must stay alive until the
    // extractor has been shut down or destroyed.
    return guarded(__func__, static_cast<KestrelIAnimationExtractor*>(nullptr),
                   [&] { return createAnimationExtractor(ctx, req, renderAhead, reserved, listener); });
}

KestrelIAudioExtractor* Kestrel_getAudioExtractor(uintptr_t, KestrelIContext* ctx, const KestrelAudioRequest* req,
                                                  int32_t, int32_t) noexcept
{
    // The context and the two trailing integers have no effect on the result: the audio extractor
    // is built from the request alone.
    return guarded(__func__, static_cast<KestrelIAudioExtractor*>(nullptr),
                   [&] { return createAudioExtractor(ctx, req); });
}

KestrelINVXSourceNode* Kestrel_getAnimationNVXNode(const KestrelNodeRequest* rq,
                                                   const KestrelVideoNodeSettings* s) noexcept
{
    return guarded(__func__, static_cast<KestrelINVXSourceNode*>(nullptr), [&] { return createAnimationNode(rq, s); });
}

KestrelINVXSourceNode* Kestrel_getAudioNVXNode(const KestrelNodeRequest* rq, const KestrelAudioNodeSettings* s) noexcept
{
    return guarded(__func__, static_cast<KestrelINVXSourceNode*>(nullptr), [&] { return createAudioNode(rq, s); });
}

KestrelIMediaInfo* Kestrel_readMediaInfoEx(const KestrelMediaInfoRequest* request) noexcept
{
    return guarded(__func__, static_cast<KestrelIMediaInfo*>(nullptr), [&] { return readMediaInfo(request); });
}

KestrelIDisplayInfo* Kestrel_queryDisplayInfo(int32_t outputMode, int32_t norm, int32_t aspectKind) noexcept
{
    return guarded(__func__, static_cast<KestrelIDisplayInfo*>(nullptr),
                   [&] { return queryDisplayInfo(outputMode, norm, aspectKind); });
}

KestrelIFileTypeList* Kestrel_enumerateFileTypes(void) noexcept
{
    return guarded(__func__, static_cast<KestrelIFileTypeList*>(nullptr), [] { return enumerateFileTypes(); });
}

KestrelIValidExtensions* Kestrel_getValidExtensions(void) noexcept
{
    return guarded(__func__, static_cast<KestrelIValidExtensions*>(nullptr), [] { return validExtensions(); });
}

const char* Kestrel_getGraphicsInfo(void) noexcept
{
    // Failure answers an empty string here, not NULL, so a caller has to look at the last error to
    // notice it.
    return guarded(__func__, static_cast<const char*>(""), [] { return graphicsInfo(); });
}

void Kestrel_setGraphicsAdapter(int32_t adapter) noexcept
{
    // There is no return value, so the last error is the one sign of failure a caller gets.
    guardedVoid(__func__, [&] { setGraphicsAdapter(adapter); });
}

int32_t Kestrel_checkGraphicsAdapter(void) noexcept
{
    return guarded(__func__, 0, [] { return checkGraphicsAdapter(); });
}

void Kestrel_setFocusWindow(uintptr_t window) noexcept
{
    guardedVoid(__func__, [&] { setFocusWindow(window); });
}

const char* Kestrel_getDecodeInfoStoreXMLDebugInfo(int32_t) noexcept
{
    return guarded(__func__, static_cast<const char*>(""), [] {
        // The thread-local string keeps the text alive after the return. The pointer holds until
        // the same thread calls this function again.
        thread_local std::string text;
        text = decodeInfoXml();
        return text.c_str();
    });
}

KestrelIError* Kestrel_getLastError(void) noexcept
{
    // Runs outside guarded on purpose of its contract: guarded begins by clearing the last error,
    // which would wipe out the answer. A non-null result carries a reference that the caller must
    // release.
    return lastError();
}

int32_t Kestrel_setHostServices(const KestrelHostServices* services) noexcept
{
    return guarded(__func__, 0, [&] {
        setHostServices(services);
        // Reached only if setHostServices did not throw, so 1 means the services were accepted and
        // 0 means there is a last error to read.
        return 1;
    });
}

int32_t Kestrel_getInterfaceVersion(void) noexcept
{
    // Leaves the last error alone, so it can be called between a failure and the reading of its
    // error.
    return KESTREL_INTERFACE_VERSION;
}

// Diagnostics for the engine benchmark (no part of the program's interface): the compositor's short cuts taken.
KESTREL_API const char* KestrelBench_renderCounters(void) noexcept
{
    // The buffer belongs to the calling thread and is overwritten by its next call. Text beyond
    // 511 characters would be cut off by snprintf, not written past the end.
    thread_local char text[512];
    const kestrel::render::RenderCounters c = kestrel::render::renderCounters();
    const kestrel::media::BigBlockCounts b = kestrel::media::bigBlockCounts();
    // The arguments must stay in the order of the format string, and the casts match %lld whatever
    // integer type the counters have. The shift by 20 turns bytes into whole MiB, rounding down:
    // 3,500,000 bytes print as 3.
    std::snprintf(
        text, sizeof text,
        "static layers rendered %lld, reused %lld; frames from an opaque bottom %lld, cleared %lld; "
        "tracks prepared ahead %lld; transitions blended band by band %lld; pictures decoded %lld (row by row "
        "%lld), taken from the cache %lld; large picture blocks "
        "made %lld, reused %lld, idle %zu (%zu MiB), most in use at once %zu MiB, fresh pages %zu MiB",
        static_cast<long long>(c.staticRendered), static_cast<long long>(c.staticReused),
        static_cast<long long>(c.opaqueBottoms), static_cast<long long>(c.clearedBottoms),
        static_cast<long long>(c.preparedAhead), static_cast<long long>(c.bandedBlends),
        static_cast<long long>(c.picturesDecoded), static_cast<long long>(c.picturesStreamed),
        static_cast<long long>(c.picturesFromCache), static_cast<long long>(b.made), static_cast<long long>(b.reused),
        b.idle, b.idleBytes >> 20, b.peakBytes >> 20, b.freshBytes >> 20);
    return text;
}

} // extern "C"
