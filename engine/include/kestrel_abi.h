/* Media engine (kestrelplugin.so): request records, entry points and the objects they return.
 *
 * The program dlopens the engine and fetches every entry point by name. Entry points may be called from any
 * thread at the same time. Failure is a NULL or 0 result plus the calling thread's last error
 * (Kestrel_getLastError), which any other entry point clears when it starts. An object returned by an entry
 * point carries one reference; release() gives it back. No exception crosses this boundary: every interface
 * method and every program callback is noexcept.
 *
 * Pixels are 32-bit little-endian words 0xAARRGGBB (bytes B, G, R, A). Texts are UTF-8; file-type extensions are
 * UTF-16. Records are LP64 structs; the caller zero-fills them.
 */
#ifndef ZVK_KESTREL_ABI_H
#define ZVK_KESTREL_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "engine/include/nvx.h"

#if defined(__GNUC__)
#define KESTREL_API __attribute__((visibility("default")))
#else
#define KESTREL_API
#endif

#ifdef __cplusplus
#define KESTREL_NOEXCEPT noexcept
namespace kestrel {
struct IRef;
struct IError;
struct IMessage;
struct IContext;
struct IAnimation;
struct IAnimationExtractor;
struct IAudioPacket;
struct IAudioExtractor;
struct INVXSourceNode;
struct IMediaInfo;
struct IDisplayInfo;
struct IFileTypeList;
struct IValidExtensions;
struct IDecoderProgress;
struct IBufferedExtractorListener;
} // namespace kestrel
typedef kestrel::IError KestrelIError;
typedef kestrel::IMessage KestrelIMessage;
typedef kestrel::IContext KestrelIContext;
typedef kestrel::IAnimationExtractor KestrelIAnimationExtractor;
typedef kestrel::IAudioExtractor KestrelIAudioExtractor;
typedef kestrel::INVXSourceNode KestrelINVXSourceNode;
typedef kestrel::IMediaInfo KestrelIMediaInfo;
typedef kestrel::IDisplayInfo KestrelIDisplayInfo;
typedef kestrel::IFileTypeList KestrelIFileTypeList;
typedef kestrel::IValidExtensions KestrelIValidExtensions;
typedef kestrel::IDecoderProgress KestrelIDecoderProgress;
typedef kestrel::IBufferedExtractorListener KestrelIBufferedExtractorListener;
extern "C" {
#else
#define KESTREL_NOEXCEPT
/* C sees the engine's objects as opaque pointers. */
typedef struct KestrelIError KestrelIError;
typedef struct KestrelIMessage KestrelIMessage;
typedef struct KestrelIContext KestrelIContext;
typedef struct KestrelIAnimationExtractor KestrelIAnimationExtractor;
typedef struct KestrelIAudioExtractor KestrelIAudioExtractor;
typedef struct KestrelINVXSourceNode KestrelINVXSourceNode;
typedef struct KestrelIMediaInfo KestrelIMediaInfo;
typedef struct KestrelIDisplayInfo KestrelIDisplayInfo;
typedef struct KestrelIFileTypeList KestrelIFileTypeList;
typedef struct KestrelIValidExtensions KestrelIValidExtensions;
typedef struct KestrelIDecoderProgress KestrelIDecoderProgress;
typedef struct KestrelIBufferedExtractorListener KestrelIBufferedExtractorListener;
#endif

#define KESTREL_INTERFACE_VERSION 1

/* Engine error codes (IError::getCode). */
enum {
    KESTREL_ERR_INVALID_ARGUMENT = 1,
    KESTREL_ERR_FILE_NOT_FOUND = 2,
    KESTREL_ERR_UNSUPPORTED_FORMAT = 3,
    KESTREL_ERR_DECODE = 4,
    KESTREL_ERR_INFILE_PARSE = 5,
    KESTREL_ERR_UNKNOWN_EFFECT = 6,
    KESTREL_ERR_RENDER = 7,
    KESTREL_ERR_OUT_OF_MEMORY = 8,
    KESTREL_ERR_NO_RASTERIZER = 9, /* warning only */
    KESTREL_ERR_INTERNAL = 10,
    KESTREL_ERR_ABORTED = 11
};

/* Media information request. size must be sizeof(KestrelMediaInfoRequest) (64); another value is error 1. */
typedef struct KestrelMediaInfoRequest
{
    uint32_t size;
    uint32_t reserved0;
    const char* pathUtf8; /* path or file URI */
    int32_t pictureWidth; /* 0 = no picture wanted */
    int32_t pictureHeight;
    uint32_t flags;                    /* bit0: a licence-free video stream is required; bit1: the same for audio */
    double position;                   /* seconds */
    KestrelIDecoderProgress* progress; /* or NULL */
    uint32_t timeLimitMs;              /* how long the probe may take; 0: the engine's own limit (30 s) */
    uint32_t reserved[2];
} KestrelMediaInfoRequest;

typedef struct KestrelAnimationRequest
{
    int32_t height; /* height before width */
    int32_t width;
    const char* infileText; /* video-only render description */
    const char* cachePath;  /* ignored */
    int32_t frameRateNum;
    int32_t frameRateDen;
    const char* filterBaseUri;
    const char* animationBaseUri;
    const char* themeBaseUri;
    int32_t reserved9, reserved10;
} KestrelAnimationRequest;

typedef struct KestrelAudioRequest
{
    int32_t sampleRate; /* 0 -> 44100 */
    int32_t reserved;
    const char* infileText; /* audio-only render description */
    const char* cachePath;  /* ignored */
    const char *filterBaseUri, *animationBaseUri, *themeBaseUri;
} KestrelAudioRequest;

typedef struct KestrelNodeRequest
{
    uintptr_t engineHandle;   /* ignored */
    NVXGraph graph;           /* graph to create the node in */
    KestrelIContext* context; /* may be NULL */
} KestrelNodeRequest;

typedef struct KestrelVideoNodeSettings
{
    int32_t height, width; /* height first */
    const char* renderDescription;
    const char* baseUri; /* "file:///C:/" means no base */
    int32_t frameRateNum, frameRateDen;
    const char *filterBaseUri, *animationBaseUri, *themeBaseUri;
    int32_t pixelAspectNum, pixelAspectDen;
} KestrelVideoNodeSettings;

typedef struct KestrelAudioNodeSettings
{
    int32_t sampleRate;
    int32_t bitrate; /* kbit/s as the profile gives it; ignored by the source */
    const char* renderDescription;
    const char* baseUri;
    uintptr_t reserved[3];
} KestrelAudioNodeSettings;

/* Picture of IMediaInfo::renderPicture, owned by the media-info object. */
typedef struct KestrelImage
{
    int32_t width, height, stride;
    const uint8_t* bgra;
} KestrelImage;

/* Host rasteriser of graphic documents (titles, subtitles, credits, disc-menu layers). */
typedef struct KestrelRasterRequest
{
    uint32_t size;
    const char* documentXml;    /* <graphicdocument> XML, UTF-8 */
    const char* attachmentsUri; /* zip archive URI or NULL */
    const char* skinPath;       /* or NULL */
    const char* state;          /* "hover_low", "hover" or NULL */
    int32_t targetWidth;        /* pixels for the content box width */
    int32_t targetHeight;       /* pixels for the content box height; 0 = keep the content box's aspect */
    int32_t extentMode;         /* 0 = content box; 1 = bounding box of all elements */
    int32_t noAlpha;            /* 1 = the result must be opaque */
} KestrelRasterRequest;

typedef struct KestrelRasterResult
{
    int32_t width, height, stride;
    uint8_t* bgraPremultiplied;
    double contentTop, contentHeight; /* extentMode 1: document units of the painted area */
    void (*freeResult)(struct KestrelRasterResult*) KESTREL_NOEXCEPT;
} KestrelRasterResult;

typedef int32_t (*KestrelRasterizeFn)(void* user, const KestrelRasterRequest* request,
                                      KestrelRasterResult* out) KESTREL_NOEXCEPT; /* 1 ok */
typedef void (*KestrelHostLogFn)(void* user, int32_t level, const char* utf8) KESTREL_NOEXCEPT;

typedef struct KestrelHostServices
{
    uint32_t size, version; /* version 1 */
    KestrelRasterizeFn rasterize;
    void* rasterizeUser;
    KestrelHostLogFn log; /* optional */
    void* logUser;
    const char* programFolderUtf8; /* "filter", "animations", "themes" live below it */
    const char* workFolderUtf8;    /* kestrel.log goes here */
} KestrelHostServices;

/* ---- Entry points ------------------------------------------------------------------------------------------- */

KESTREL_API KestrelIContext* Kestrel_createContext(uintptr_t engineHandle, int32_t kind) KESTREL_NOEXCEPT;
KESTREL_API KestrelIMessage* Kestrel_createMessage(int32_t kind) KESTREL_NOEXCEPT;
KESTREL_API KestrelIAnimationExtractor*
Kestrel_getAnimationExtractor(uintptr_t engineHandle, KestrelIContext* ctx, const KestrelAnimationRequest* req,
                              int32_t renderAhead, int32_t reserved,
                              KestrelIBufferedExtractorListener* listener) KESTREL_NOEXCEPT;
KESTREL_API KestrelIAudioExtractor* Kestrel_getAudioExtractor(uintptr_t engineHandle, KestrelIContext* ctx,
                                                              const KestrelAudioRequest* req, int32_t a,
                                                              int32_t b) KESTREL_NOEXCEPT;
KESTREL_API KestrelINVXSourceNode* Kestrel_getAnimationNVXNode(const KestrelNodeRequest* rq,
                                                               const KestrelVideoNodeSettings* s) KESTREL_NOEXCEPT;
KESTREL_API KestrelINVXSourceNode* Kestrel_getAudioNVXNode(const KestrelNodeRequest* rq,
                                                           const KestrelAudioNodeSettings* s) KESTREL_NOEXCEPT;
KESTREL_API KestrelIMediaInfo* Kestrel_readMediaInfoEx(const KestrelMediaInfoRequest* r) KESTREL_NOEXCEPT;
KESTREL_API KestrelIDisplayInfo* Kestrel_queryDisplayInfo(int32_t outputMode, int32_t norm,
                                                          int32_t aspectKind) KESTREL_NOEXCEPT;
KESTREL_API KestrelIFileTypeList* Kestrel_enumerateFileTypes(void) KESTREL_NOEXCEPT;
KESTREL_API KestrelIValidExtensions* Kestrel_getValidExtensions(void) KESTREL_NOEXCEPT;
KESTREL_API const char* Kestrel_getGraphicsInfo(void) KESTREL_NOEXCEPT;
KESTREL_API void Kestrel_setGraphicsAdapter(int32_t adapter) KESTREL_NOEXCEPT;
KESTREL_API int32_t Kestrel_checkGraphicsAdapter(void) KESTREL_NOEXCEPT;
KESTREL_API void Kestrel_setFocusWindow(uintptr_t window) KESTREL_NOEXCEPT;
KESTREL_API const char* Kestrel_getDecodeInfoStoreXMLDebugInfo(int32_t reserved) KESTREL_NOEXCEPT;
KESTREL_API KestrelIError* Kestrel_getLastError(void) KESTREL_NOEXCEPT;
/* Fetched like the others: once after loading. */
KESTREL_API int32_t Kestrel_setHostServices(const KestrelHostServices* services) KESTREL_NOEXCEPT;
KESTREL_API int32_t Kestrel_getInterfaceVersion(void) KESTREL_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */

namespace kestrel {

struct IRef
{
    virtual void addRef() noexcept = 0;
    virtual void release() noexcept = 0;

protected:
    ~IRef() = default;
};

struct IError : IRef
{
    virtual int32_t getCode() const noexcept = 0;
    virtual const char* getString() const noexcept = 0;
    virtual const char* getWhat() const noexcept = 0;
    virtual int32_t getAdditionalCode() const noexcept = 0;
    virtual const char* getXML() const noexcept = 0;

protected:
    ~IError() = default;
};

struct IMessage : IRef
{
    virtual int32_t kind() const noexcept = 0;

protected:
    ~IMessage() = default;
};

struct IContext : IRef
{
    virtual int32_t kind() const noexcept = 0;
    virtual bool addInfile(const char* id, const char* videoOnlyText) noexcept = 0; // false + last error on bad text
    virtual void setPlainFile(bool plain) noexcept = 0;
    virtual const char* serialize() noexcept = 0; // valid until the next call

protected:
    ~IContext() = default;
};

struct IAnimation : IRef
{
    virtual void start() noexcept = 0;    // begin or continue rendering
    virtual void shutdown() noexcept = 0; // stop worker threads; nextFrame then false
    virtual void rewind() noexcept = 0;   // to startTime
    virtual bool seek(double seconds, bool exact) noexcept = 0;
    virtual bool nextFrame() noexcept = 0; // false at the end or after shutdown
    virtual double currentTime() const noexcept = 0;
    virtual double frameDuration() const noexcept = 0;
    virtual double length() const noexcept = 0;
    virtual void postMessage(IMessage* m) noexcept = 0; // any thread

protected:
    ~IAnimation() = default;
};

struct IAnimationExtractor : IAnimation
{
    virtual int32_t width() const noexcept = 0;
    virtual int32_t height() const noexcept = 0;
    virtual int32_t frameRateNum() const noexcept = 0;
    virtual int32_t frameRateDen() const noexcept = 0;
    virtual int32_t pixelAspectNum() const noexcept = 0;
    virtual int32_t pixelAspectDen() const noexcept = 0;
    virtual bool lockFrame(const uint8_t** pixels, int32_t* strideBytes) noexcept = 0; // BGRA until unlockFrame
    virtual void unlockFrame() noexcept = 0;
    virtual double startTime() const noexcept = 0;
    virtual void setFrameDrop(double fraction) noexcept = 0;
    virtual int32_t droppedFrames() const noexcept = 0;

protected:
    ~IAnimationExtractor() = default;
};

struct IAudioPacket : IRef
{
    virtual const int16_t* data() const noexcept = 0;
    virtual int32_t sizeBytes() const noexcept = 0;
    virtual int32_t sampleCount() const noexcept = 0; // frames × channels
    virtual int32_t channelCount() const noexcept = 0;
    virtual int32_t sampleRate() const noexcept = 0;
    virtual double time() const noexcept = 0;

protected:
    ~IAudioPacket() = default;
};

struct IAudioExtractor : IRef
{
    virtual IAudioPacket* nextPacket() noexcept = 0; // NULL at the end
    virtual void postMessage(IMessage* m) noexcept = 0;
    virtual void start() noexcept = 0;
    virtual void halt() noexcept = 0;
    virtual bool hasMore() const noexcept = 0;
    virtual void rewind() noexcept = 0;
    virtual bool seek(double seconds) noexcept = 0;
    virtual double currentTime() const noexcept = 0; // first sample of the packet nextPacket returns next
    virtual int32_t sampleRate() const noexcept = 0;
    virtual double length() const noexcept = 0;

protected:
    ~IAudioExtractor() = default;
};

struct INVXSourceNode : IRef
{
    virtual uint64_t outputPortId() const noexcept = 0;
    virtual uint64_t nodeId() const noexcept = 0;

protected:
    ~INVXSourceNode() = default;
};

struct IMediaInfo : IRef
{
    virtual const char* getXml() const noexcept = 0;
    // Owned by the object; NULL for files without video and for w <= 0 or h <= 0.
    virtual const KestrelImage* renderPicture(int32_t w, int32_t h) noexcept = 0;

protected:
    ~IMediaInfo() = default;
};

struct IDisplayInfo : IRef
{
    virtual int32_t outputWidth() const noexcept = 0;
    virtual int32_t outputHeight() const noexcept = 0;
    virtual double frameRate() const noexcept = 0;
    virtual double aspectRatio() const noexcept = 0;

protected:
    ~IDisplayInfo() = default;
};

struct IFileTypeList : IRef
{
    virtual void startOver() noexcept = 0;
    virtual bool next(int32_t* kind, const char16_t** ext) noexcept = 0; // false at the end

protected:
    ~IFileTypeList() = default;
};

struct IValidExtensions : IRef
{
    virtual const char* const* list1() const noexcept = 0; // video, NULL-terminated
    virtual const char* const* list2() const noexcept = 0; // audio, NULL-terminated

protected:
    ~IValidExtensions() = default;
};

// Implemented by the program.
struct IDecoderProgress
{
    virtual void probeBegin() noexcept = 0;
    virtual void probeEnd() noexcept = 0;
    virtual int32_t decoderProgress(const char* decoderUtf8, const char* portUtf8) noexcept = 0; // 0 go on, -1 stop
    // While the probe reads the file, about every 100 ms: the bytes read so far and the file's size. 0 go on, -1 stop.
    virtual int32_t readProgress(int64_t bytesRead, int64_t fileBytes) noexcept = 0;

protected:
    ~IDecoderProgress() = default;
};

struct IBufferedExtractorListener
{
    virtual void renderStarted() noexcept = 0;
    virtual void bufferStatus(int32_t filled, int32_t capacity) noexcept = 0;
    virtual void renderIdle() noexcept = 0;

protected:
    ~IBufferedExtractorListener() = default;
};

} // namespace kestrel
#endif

#endif
