/*
 * Answers questions about the engine's surroundings from built-in tables, the linked media
 * libraries and the processor. The file type table and the graphics text are each built once, on
 * first use, and then only read, so the pointers handed out from them stay valid. Queries that
 * return an interface give the caller a new reference-counted object; a file type list holds just
 * its own position in the shared table. The adapter and focus window are process-wide atomics that
 * can be set from any thread, and of the two only the adapter is read back here.
 */
#include "engine/kestrel/system_info.h"

#include "engine/kestrel/engine_error.h"
#include "engine/kestrel/ref_object.h"

#include <FreeImage.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace kestrel::engine {
namespace {

// Both lists end in nullptr, since CValidExtensions hands them out without a count and
// collectFileTypes walks them to that end. A new entry goes before it.
const char* const kVideoExtensions[] = {".mp4", ".m4v", ".mov",  ".mkv", ".webm", ".avi", ".wmv",
                                        ".asf", ".mpg", ".mpeg", ".m2v", ".vob",  ".ts",  ".m2ts",
                                        ".mts", ".flv", ".3gp",  ".ogv", ".dv",   nullptr};
const char* const kAudioExtensions[] = {".mp3", ".wma", ".wav", ".ogg", ".oga",  ".opus", ".flac",
                                        ".m4a", ".aac", ".ac3", ".aif", ".aiff", ".mka",  nullptr};

class CDisplayInfo final : public TRefObject<IDisplayInfo>
{
public:
    CDisplayInfo(int32_t width, int32_t height, double rate, double aspect)
        : m_width(width), m_height(height), m_rate(rate), m_aspect(aspect)
    {}
    int32_t outputWidth() const noexcept override { return m_width; }
    int32_t outputHeight() const noexcept override { return m_height; }
    double frameRate() const noexcept override { return m_rate; }
    double aspectRatio() const noexcept override { return m_aspect; }

private:
    int32_t m_width, m_height;
    double m_rate, m_aspect;
};

struct FileType
{
    int32_t kind;
    std::u16string extension;
};

// Lower case, leading dot, each extension once.
std::vector<FileType> collectFileTypes()
{
    std::vector<FileType> types;
    auto add = [&](int32_t kind, std::string ext) {
        // The lambda takes unsigned char because tolower is undefined for negative values other
        // than EOF.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        // An empty entry in a comma-separated list arrives here as a lone "." and is dropped.
        if (ext.size() < 2)
            return;
        std::u16string wide(ext.begin(), ext.end()); // extensions are ASCII
        // Duplicates are judged within one kind, so an extension may still appear once as video
        // and again as an image.
        for (const FileType& t : types)
            if (t.kind == kind && t.extension == wide)
                return;
        types.push_back({kind, std::move(wide)});
    };
    for (const char* const* e = kVideoExtensions; *e; ++e)
        add(1, *e);
    for (const char* const* e = kAudioExtensions; *e; ++e)
        add(2, *e);
    for (int i = 0; i < FreeImage_GetFIFCount(); ++i) {
        const auto fif = static_cast<FREE_IMAGE_FORMAT>(i);
        const char* list = FreeImage_FIFSupportsReading(fif) ? FreeImage_GetFIFExtensionList(fif) : nullptr;
        if (!list)
            continue;
        std::string all = list;
        // For "jpg,jif" the passes add ".jpg" with from = 0 and ".jif" with from = 4; then from
        // becomes 8, past the size of 7, and the loop ends.
        for (size_t from = 0; from <= all.size();) {
            size_t comma = all.find(',', from);
            if (comma == std::string::npos)
                comma = all.size();
            add(3, "." + all.substr(from, comma - from));
            from = comma + 1;
        }
    }
    return types;
}

const std::vector<FileType>& fileTypes()
{
    // Initialisation of a local static is thread-safe, and one that throws is tried again on the
    // next call.
    static const std::vector<FileType> types = collectFileTypes();
    return types;
}

class CFileTypeList final : public TRefObject<IFileTypeList>
{
public:
    void startOver() noexcept override { m_next = 0; }
    bool next(int32_t* kind, const char16_t** ext) noexcept override
    {
        // enumerateFileTypes has built the table before any list exists, so a failure to build it
        // surfaces there and not inside this noexcept method.
        const auto& types = fileTypes();
        if (m_next >= types.size())
            return false;
        // The position advances even when both output pointers are null. At the end of the table
        // the outputs are left untouched.
        const FileType& t = types[m_next++];
        if (kind)
            *kind = t.kind;
        if (ext)
            *ext = t.extension.c_str();
        return true;
    }

private:
    size_t m_next = 0;
};

class CValidExtensions final : public TRefObject<IValidExtensions>
{
public:
    const char* const* list1() const noexcept override { return kVideoExtensions; }
    const char* const* list2() const noexcept override { return kAudioExtensions; }
};

std::string versionText(unsigned version)
{
    // Major, minor and micro are packed as 16, 8 and 8 bits: 0x3C0364 becomes "60.3.100".
    return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF) + "." +
           std::to_string(version & 0xFF);
}

std::string simdName()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // Tested from the newest set down, since a processor with AVX2 reports the older ones too.
    // "sse2" is the fallback and is not itself tested.
    if (__builtin_cpu_supports("avx2"))
        return "avx2";
    if (__builtin_cpu_supports("avx"))
        return "avx";
    if (__builtin_cpu_supports("sse4.1"))
        return "sse4.1";
    return "sse2";
#else
    return "none";
#endif
}

// Starts at 1, the one value checkGraphicsAdapter accepts. Relaxed order is enough here because no
// other data is published through either variable.
std::atomic<int32_t> g_adapter{1};
std::atomic<uintptr_t> g_focusWindow{0};

} // namespace

IDisplayInfo* queryDisplayInfo(int32_t outputMode, int32_t norm, int32_t aspectKind)
{
    if (outputMode != 0 && outputMode != 1)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "unknown output mode " + std::to_string(outputMode));
    if (norm != 1 && norm != 2)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "unknown norm " + std::to_string(norm));
    if (aspectKind != 1 && aspectKind != 2)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "unknown aspect kind " + std::to_string(aspectKind));
    const bool pal = norm == 1;
    // The aspect ratio describes the displayed picture, not width over height: 720 x 576 is 1.25
    // but is reported as 16:9 or 4:3. The output mode is checked yet does not change the answer.
    return new CDisplayInfo(720, pal ? 576 : 480, pal ? 25.0 : 29.97, aspectKind == 1 ? 16.0 / 9.0 : 4.0 / 3.0);
}

IFileTypeList* enumerateFileTypes()
{
    if (fileTypes().empty())
        throw CEngineError(KESTREL_ERR_INTERNAL, "no file types");
    return new CFileTypeList;
}

IValidExtensions* validExtensions()
{
    return new CValidExtensions;
}

const char* graphicsInfo()
{
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
    static const std::string text =
        "renderer=cpu; threads=" + std::to_string(std::max(1u, std::thread::hardware_concurrency())) +
        "; simd=" + simdName() + "; libavcodec=" + versionText(avcodec_version()) +
        "; libswscale=" + versionText(swscale_version()) + "; freeimage=" + FreeImage_GetVersion();
    return text.c_str();
}

void setGraphicsAdapter(int32_t adapter) noexcept
{
    g_adapter.store(adapter, std::memory_order_relaxed);
}

// Only the CPU renders: "hardware" is never usable, "software" always is.
int32_t checkGraphicsAdapter() noexcept
{
    return g_adapter.load(std::memory_order_relaxed) == 1 ? 1 : 0;
}

// Stored only: no window of ours needs it on Linux.
void setFocusWindow(uintptr_t window) noexcept
{
    g_focusWindow.store(window, std::memory_order_relaxed);
}

} // namespace kestrel::engine
