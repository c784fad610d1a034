/*
 * Rasterises graphic documents through a painter and keeps the cropped results in a process-wide
 * cache that evicts the least recently used entries beyond a byte limit. CDocumentSource::document
 * builds a key, looks it up, and on a miss paints, crops and stores. A failed paint yields an
 * empty raster that is not cached, so a later request tries again. Archive stamps noted on the way
 * let stale detect files that changed since.
 */
#include "engine/render/documents.h"

#include "engine/media/file_reference.h"
#include "engine/media/media_log.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace kestrel::render {
namespace {

// The archive's modification time and size belong to the key: an edited archive is painted again.
std::string archiveStamp(const std::string& attachments)
{
    if (attachments.empty())
        return {};
    const std::string path = media::resolveFileReference(attachments);
    struct stat st;
    // An archive that cannot be found gets a fixed mark, so its later appearance changes both the
    // key and the answer of stale.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return "?";
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_size);
}

std::string cacheKey(const DocumentRequest& r)
{
    std::string key;
    key.reserve(r.xml.size() + r.attachments.size() + r.skinPath.size() + r.state.size() + 96);
    // The length prefix keeps neighbouring fields apart: "ab","c" gives 2:ab1:c and "a","bc" gives
    // 1:a2:bc, where plain joining would make both abc.
    const auto field = [&](const std::string& text) {
        key += std::to_string(text.size());
        key += ':';
        key += text;
    };
    field(r.xml);
    field(r.attachments);
    field(archiveStamp(r.attachments));
    field(r.skinPath);
    field(r.state);
    field(std::to_string(r.width) + "x" + std::to_string(r.height) + "/" + std::to_string(r.extentMode) + "/" +
          (r.noAlpha ? "1" : "0"));
    return key;
}

// Premultiplied: a pixel with no byte set shows nothing.
std::shared_ptr<DocumentRaster> cropped(DocumentRaster&& full)
{
    auto out = std::make_shared<DocumentRaster>();
    out->width = full.width;
    out->height = full.height;
    out->contentTop = full.contentTop;
    out->contentHeight = full.contentHeight;
    const media::CBgraFrame& src = full.pixels;
    if (src.empty())
        return out;
    int x0 = src.width(), y0 = src.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < src.height(); ++y) {
        // Reading a pixel's four bytes as one integer tests them all against zero at once.
        const auto* row = reinterpret_cast<const uint32_t*>(src.row(y));
        int first = 0;
        while (first < src.width() && row[first] == 0)
            ++first;
        if (first == src.width())
            continue;
        int last = src.width() - 1;
        // Needs no lower bound, because the scan from the left has already found a non-zero pixel
        // in this row.
        while (row[last] == 0)
            --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
    }
    // A fully transparent document keeps its size but holds no pixels.
    if (x1 < 0)
        return out;
    out->cropX = x0;
    out->cropY = y0;
    // The bounds are inclusive, hence the + 1: columns 10 to 19 make a width of 10.
    out->pixels = media::CBgraFrame::allocate(x1 - x0 + 1, y1 - y0 + 1);
    for (int y = y0; y <= y1; ++y)
        std::memcpy(out->pixels.row(y - y0), src.row(y) + x0 * 4, static_cast<size_t>(x1 - x0 + 1) * 4);
    return out;
}

class CDocumentCache
{
public:
    static CDocumentCache& instance()
    {
        // Never deleted, so the cache remains usable while other static objects are being
        // destroyed.
        static CDocumentCache* cache = new CDocumentCache();
        return *cache;
    }

    std::shared_ptr<const DocumentRaster> find(const std::string& key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return nullptr;
        // Splicing moves the node to the front without invalidating iterators, so m_index stays
        // correct.
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        return it->second->raster;
    }

    void add(const std::string& key, std::shared_ptr<const DocumentRaster> raster)
    {
        const size_t bytes = raster->bytes() + key.size();
        // An entry over the whole budget would push out everything else and then itself.
        if (bytes > kDocumentCacheBytes)
            return;
        std::lock_guard lock(m_mutex);
        // Two threads can miss on the same key and both paint it; the later result replaces the
        // earlier one, whose bytes must be subtracted first.
        if (const auto it = m_index.find(key); it != m_index.end()) {
            m_bytes -= it->second->bytes;
            m_entries.erase(it->second);
            m_index.erase(it);
        }
        m_entries.push_front({key, std::move(raster), bytes});
        m_index.emplace(key, m_entries.begin());
        m_bytes += bytes;
        // Stops before reaching the new entry at the front, which fits the limit by itself.
        while (m_bytes > kDocumentCacheBytes) {
            m_bytes -= m_entries.back().bytes;
            m_index.erase(m_entries.back().key);
            m_entries.pop_back();
        }
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_index.clear();
        m_entries.clear();
        m_bytes = 0;
    }

private:
    struct Entry
    {
        // Repeated here so that eviction from the list's end can find the matching index entry.
        std::string key;
        std::shared_ptr<const DocumentRaster> raster;
        size_t bytes = 0;
    };
    std::mutex m_mutex;
    std::list<Entry> m_entries; // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    // Sum of the bytes of all entries in m_entries, guarded by m_mutex like both containers.
    size_t m_bytes = 0;
};

} // namespace

size_t DocumentRaster::bytes() const
{
    return sizeof(DocumentRaster) + (pixels.empty() ? 0 : static_cast<size_t>(pixels.stride()) * pixels.height());
}

// Rebuilds one row of the uncropped document; dst must hold count pixels of four bytes. With cropX
// 10, a cropped width of 20 and count 25, pixels 10 to 24 are copied and the rest stay
// transparent.
void DocumentRaster::copyRow(int y, uint8_t* dst, int count) const
{
    std::memset(dst, 0, static_cast<size_t>(std::max(count, 0)) * 4);
    if (!rowVisible(y) || cropX >= count)
        return;
    const int w = std::min(pixels.width(), count - cropX);
    std::memcpy(dst + static_cast<size_t>(cropX) * 4, pixels.row(y - cropY), static_cast<size_t>(w) * 4);
}

CDocumentSource::CDocumentSource(std::shared_ptr<IDocumentPainter> painter) : m_painter(std::move(painter)) {}

std::shared_ptr<const DocumentRaster> CDocumentSource::document(const DocumentRequest& request)
{
    if (!request.attachments.empty()) {
        std::lock_guard lock(m_mutex);
        // Stamped before painting, so an archive edited during the paint is reported as stale.
        m_archives.emplace_back(request.attachments, archiveStamp(request.attachments));
    }
    const std::string key = cacheKey(request);
    if (auto hit = CDocumentCache::instance().find(key))
        return hit;

    // The painter may call back into the engine (or wait for another thread that does): no lock is held here.
    DocumentRaster full;
    std::string failure = "no rasteriser is registered";
    const bool painted = m_painter && m_painter->paint(request, full, failure);
    if (!painted) {
        // exchange returns the previous value, so each source logs this once even when several
        // threads fail together.
        if (!m_warned.exchange(true))
            media::mediaLog(media::LOG_WARNING,
                            "warning 9 (NoRasterizer): graphic documents of this show render transparent: %s",
                            failure.c_str());
        auto transparent = std::make_shared<DocumentRaster>();
        transparent->width = request.width;
        transparent->height = request.height;
        return transparent;
    }
    std::shared_ptr<const DocumentRaster> raster = cropped(std::move(full));
    CDocumentCache::instance().add(key, raster);
    return raster;
}

bool CDocumentSource::stale() const
{
    // The lock is held through the file checks, so document calls that have attachments wait
    // meanwhile.
    std::lock_guard lock(m_mutex);
    for (const auto& [attachments, stamp] : m_archives)
        if (archiveStamp(attachments) != stamp)
            return true;
    return false;
}

void clearDocumentCache()
{
    CDocumentCache::instance().clear();
}

} // namespace kestrel::render
