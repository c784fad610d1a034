// Entry points of the media engine. The engine itself is not built yet: every entry point answers NULL or 0
// and leaves an error object saying so, which the program's handlers turn into their usual error messages.
#include "engine/include/kestrel_abi.h"

#include <atomic>
#include <string>

namespace {

const char* whatOf(int32_t code)
{
    switch (code) {
    case KESTREL_ERR_INVALID_ARGUMENT:
        return "InvalidArgument";
    case KESTREL_ERR_FILE_NOT_FOUND:
        return "FileNotFound";
    case KESTREL_ERR_UNSUPPORTED_FORMAT:
        return "UnsupportedFormat";
    case KESTREL_ERR_DECODE:
        return "DecodeError";
    case KESTREL_ERR_INFILE_PARSE:
        return "InfileParseError";
    case KESTREL_ERR_UNKNOWN_EFFECT:
        return "UnknownEffect";
    case KESTREL_ERR_RENDER:
        return "RenderError";
    case KESTREL_ERR_OUT_OF_MEMORY:
        return "OutOfMemory";
    case KESTREL_ERR_NO_RASTERIZER:
        return "NoRasterizer";
    case KESTREL_ERR_ABORTED:
        return "Aborted";
    default:
        return "InternalError";
    }
}

std::string xmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

class Error final : public kestrel::IError
{
public:
    Error(int32_t code, std::string message) : code_(code), message_(std::move(message))
    {
        xml_ = "<kestrel-error code=\"" + std::to_string(code_) + "\" what=\"" + whatOf(code_) +
               "\" additional=\"0\"><message>" + xmlEscape(message_) + "</message><detail></detail></kestrel-error>";
    }
    void addRef() noexcept override { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept override
    {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t getCode() const noexcept override { return code_; }
    const char* getString() const noexcept override { return message_.c_str(); }
    const char* getWhat() const noexcept override { return whatOf(code_); }
    int32_t getAdditionalCode() const noexcept override { return 0; }
    const char* getXML() const noexcept override { return xml_.c_str(); }

private:
    std::atomic<int32_t> refs_{1};
    int32_t code_;
    std::string message_, xml_;
};

struct LastError
{
    Error* error = nullptr;
    ~LastError()
    {
        if (error)
            error->release();
    }
};
thread_local LastError lastError;

void setError(int32_t code, const char* fn, const char* text) noexcept
{
    try {
        auto* e = new Error(code, std::string(fn) + ": " + text);
        if (lastError.error)
            lastError.error->release();
        lastError.error = e;
    } catch (...) {
        // No memory for the error object: the NULL result still tells the caller.
    }
}

void notImplemented(const char* fn) noexcept
{
    setError(KESTREL_ERR_INTERNAL, fn, "not implemented");
}

} // namespace

extern "C" {

KestrelIContext* Kestrel_createContext(uintptr_t, int32_t) noexcept
{
    notImplemented(__func__);
    return nullptr;
}

KestrelIMessage* Kestrel_createMessage(int32_t) noexcept
{
    notImplemented(__func__);
    return nullptr;
}

KestrelIAnimationExtractor* Kestrel_getAnimationExtractor(uintptr_t, KestrelIContext*, const KestrelAnimationRequest*,
                                                          int32_t, int32_t, KestrelIBufferedExtractorListener*) noexcept
{
    notImplemented(__func__);
    return nullptr;
}

KestrelIAudioExtractor* Kestrel_getAudioExtractor(uintptr_t, KestrelIContext*, const KestrelAudioRequest*, int32_t,
                                                  int32_t) noexcept
{
    notImplemented(__func__);
    return nullptr;
}

KestrelINVXSourceNode* Kestrel_getAnimationNVXNode(const KestrelNodeRequest*, const KestrelVideoNodeSettings*) noexcept
{
    notImplemented(__func__);
    return nullptr;
}

KestrelINVXSourceNode* Kestrel_getAudioNVXNode(const KestrelNodeRequest*, const KestrelAudioNodeSettings*) noexcept
{
    notImplemented(__func__);
    return nullptr;
}

KestrelIMediaInfo* Kestrel_readMediaInfoEx(const KestrelMediaInfoRequest*) noexcept
{
    notImplemented(__func__);
    return nullptr;
}

KestrelIDisplayInfo* Kestrel_queryDisplayInfo(int32_t, int32_t, int32_t) noexcept
{
    notImplemented(__func__);
    return nullptr;
}

KestrelIFileTypeList* Kestrel_enumerateFileTypes(void) noexcept
{
    notImplemented(__func__);
    return nullptr;
}

KestrelIValidExtensions* Kestrel_getValidExtensions(void) noexcept
{
    notImplemented(__func__);
    return nullptr;
}

const char* Kestrel_getGraphicsInfo(void) noexcept
{
    notImplemented(__func__);
    return nullptr;
}

void Kestrel_setGraphicsAdapter(int32_t) noexcept
{
    notImplemented(__func__);
}

int32_t Kestrel_checkGraphicsAdapter(void) noexcept
{
    notImplemented(__func__);
    return 0;
}

void Kestrel_setFocusWindow(uintptr_t) noexcept
{
    notImplemented(__func__);
}

const char* Kestrel_getDecodeInfoStoreXMLDebugInfo(int32_t) noexcept
{
    notImplemented(__func__);
    return nullptr;
}

KestrelIError* Kestrel_getLastError(void) noexcept
{
    if (lastError.error)
        lastError.error->addRef();
    return lastError.error;
}

int32_t Kestrel_setHostServices(const KestrelHostServices*) noexcept
{
    notImplemented(__func__);
    return 0;
}

int32_t Kestrel_getInterfaceVersion(void) noexcept
{
    notImplemented(__func__);
    return 0;
}

} // extern "C"
