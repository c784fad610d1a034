/*
 * Paints documents through the host's rasteriser and lets callers with equal keys share one
 * prepared renderer. The painter calls the host's callback, checks the picture it gets back and
 * copies it into an engine frame. Renderers are found in a process-wide map guarded by one mutex;
 * a miss prepares outside that mutex and looks again before storing. The map holds weak references
 * only, so the callers keep a renderer alive.
 */
#include "engine/kestrel/prepared_descriptions.h"

#include "engine/kestrel/kestrel_log.h"

#include <cstring>
#include <map>
#include <mutex>

namespace kestrel::engine {
namespace {

// Painted documents taller than this are refused (a scrolling page of 20 screens at 1080p is 21600 rows).
constexpr int kMaxRasterRows = 1 << 18;

class CHostPainter final : public render::IDocumentPainter
{
public:
    bool paint(const render::DocumentRequest& request, render::DocumentRaster& out, std::string& failure) override
    {
        const HostServices host = hostServices();
        if (!host.rasterize) {
            failure = "no rasteriser is registered";
            return false;
        }
        KestrelRasterRequest r{};
        r.size = sizeof r;
        r.documentXml = request.xml.c_str();
        // Empty optional strings go to the host as null. The pointers borrow from `request`, which
        // outlives the call.
        r.attachmentsUri = request.attachments.empty() ? nullptr : request.attachments.c_str();
        r.skinPath = request.skinPath.empty() ? nullptr : request.skinPath.c_str();
        r.state = request.state.empty() ? nullptr : request.state.c_str();
        r.targetWidth = request.width;
        r.targetHeight = request.height;
        r.extentMode = request.extentMode;
        r.noAlpha = request.noAlpha ? 1 : 0;
        KestrelRasterResult result{};
        const int32_t answer = host.rasterize(host.rasterizeUser, &r, &result);
        // Hands the host's buffer back on every way out, including a refused answer, a rejected
        // picture or an exception from the allocation below.
        struct Free
        {
            KestrelRasterResult& result;
            ~Free()
            {
                if (result.freeResult)
                    result.freeResult(&result);
            }
        } free{result};
        if (answer != 1) {
            failure = "the rasteriser answered " + std::to_string(answer);
            return false;
        }
        // A width of 1920 needs a stride of at least 7680 bytes; a negative (bottom-up) stride is
        // refused too.
        if (result.width != request.width || result.height <= 0 || result.height > kMaxRasterRows ||
            !result.bgraPremultiplied || result.stride < result.width * 4) {
            failure = "the rasteriser answered a picture of " + std::to_string(result.width) + " x " +
                      std::to_string(result.height) + " (stride " + std::to_string(result.stride) +
                      ") for a width of " + std::to_string(request.width);
            return false;
        }
        out.width = result.width;
        out.height = result.height;
        out.contentTop = result.contentTop;
        out.contentHeight = result.contentHeight;
        out.pixels = media::CBgraFrame::allocate(result.width, result.height);
        // Copied row by row because the two strides may differ. The ptrdiff_t cast matters for
        // tall pictures: 262144 rows of 16384 bytes make 2^32, beyond int.
        for (int y = 0; y < result.height; ++y)
            std::memcpy(out.pixels.row(y), result.bgraPremultiplied + static_cast<ptrdiff_t>(y) * result.stride,
                        static_cast<size_t>(result.width) * 4);
        return true;
    }
};

struct Prepared
{
    std::weak_ptr<render::CRenderer> renderer;
    std::weak_ptr<render::CDocumentSource> documents;
};

struct SharedRenderers
{
    std::mutex mutex;
    std::map<std::string, Prepared> byKey;
};

SharedRenderers& shared()
{
    // Never deleted, so the mutex and map stay usable while other statics are destroyed at exit.
    static SharedRenderers* s = new SharedRenderers;
    return *s;
}

} // namespace

std::shared_ptr<render::CDocumentSource> hostDocuments()
{
    return std::make_shared<render::CDocumentSource>(std::make_shared<CHostPainter>());
}

std::shared_ptr<render::CRenderer> sharedRenderer(const std::string& key, const PrepareFunction& prepare)
{
    SharedRenderers& s = shared();
    // Yields nothing for an expired renderer or stale documents. A source that has already gone
    // counts as unchanged.
    const auto live = [](const Prepared& prepared) -> std::shared_ptr<render::CRenderer> {
        auto renderer = prepared.renderer.lock();
        auto documents = prepared.documents.lock();
        return renderer && !(documents && documents->stale()) ? renderer : nullptr;
    };
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.byKey.find(key); it != s.byKey.end())
            if (auto renderer = live(it->second))
                return renderer;
    }
    auto documents = hostDocuments();
    std::shared_ptr<render::CRenderer> made = prepare(documents);
    std::lock_guard lock(s.mutex);
    // Expired entries are swept only here, after a miss, which keeps the map from growing with
    // dead keys.
    for (auto it = s.byKey.begin(); it != s.byKey.end();)
        it = it->second.renderer.expired() ? s.byKey.erase(it) : std::next(it);
    Prepared& slot = s.byKey[key];
    // Another thread may have prepared the same text meanwhile: every user shares the first one.
    if (auto first = live(slot))
        return first;
    // Also replaces a stale entry; holders of the old renderer keep theirs.
    slot = {made, documents};
    return made;
}

std::string preparedKey(const char* text, const char* filterBase, const char* animationBase,
                        const render::RenderFormat& format)
{
    std::string key = std::to_string(format.width) + "x" + std::to_string(format.height) + "@" +
                      std::to_string(format.rateNum) + "/" + std::to_string(format.rateDen);
    for (const char* part : {filterBase, animationBase, text}) {
        // The length prefix keeps a '|' inside a part from shifting the boundaries: null bases and
        // the text "abc" at 1920x1080, 25/1 give "1920x1080@25/1|0:|0:|3:abc". Null and empty give
        // the same key.
        const std::string value = part ? part : "";
        key += '|' + std::to_string(value.size()) + ':' + value;
    }
    return key;
}

} // namespace kestrel::engine
