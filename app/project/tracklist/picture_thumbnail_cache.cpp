/*
 * Turns fitted images into small immutable thumbnails and keeps them in a byte-bounded cache. A
 * caller builds a key from the file's present state, asks find(), and on a miss passes the result
 * of make() to store(). The map finds entries and the list holds their order of use; both must
 * hold the same keys, and m_bytes must equal the sum of the entries' bytes, so all three change
 * under m_lock.
 */
#include "app/project/tracklist/picture_thumbnail_cache.h"

#include <algorithm>
#include <tuple>

#include <wx/filefn.h>

namespace med {

namespace {

// The mean of each channel over all pixels.
wxColour thumbnailAverageColour(const wxImage& image)
{
    const std::size_t count = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
    if (count == 0)
        return wxColour(0, 0, 0);
    const unsigned char* data = image.GetData();
    std::uint64_t sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += data[3 * i + c];
    // Integer division drops the fraction: values 10 and 13 sum to 23 and give 11.
    return wxColour(static_cast<unsigned char>(sum[0] / count), static_cast<unsigned char>(sum[1] / count),
                    static_cast<unsigned char>(sum[2] / count));
}

bool thumbnailIsOpaque(const wxImage& image)
{
    if (!image.HasAlpha())
        return true;
    const unsigned char* alpha = image.GetAlpha();
    const std::size_t count = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
    return std::all_of(alpha, alpha + count, [](unsigned char a) { return a == 255; });
}

} // namespace

std::shared_ptr<const CPictureThumbnail> CPictureThumbnail::make(const wxImage& fitted, const wxDateTime& date,
                                                                 double rotation)
{
    auto thumbnail = std::make_shared<CPictureThumbnail>();
    thumbnail->date = date;
    thumbnail->rotation = rotation;
    // An unreadable picture still yields a non-null thumbnail with its date and rotation, so
    // store() can keep the failure too.
    if (!fitted.IsOk() || fitted.GetWidth() < 1 || fitted.GetHeight() < 1)
        return thumbnail;
    thumbnail->readable = true;
    thumbnail->imageSize = fitted.GetSize();
    thumbnail->averageColour = thumbnailAverageColour(fitted);
    // Halves rounding up, so 341 becomes 171 and a side of 1 stays 1.
    const int width = std::max(1, (fitted.GetWidth() + 1) / 2);
    const int height = std::max(1, (fitted.GetHeight() + 1) / 2);
    thumbnail->picture = fitted.Scale(width, height, wxIMAGE_QUALITY_BOX_AVERAGE);
    // Dropping a fully opaque alpha channel saves one byte per pixel, which getBytes() then counts
    // as 3 instead of 4.
    if (thumbnail->picture.HasAlpha() && thumbnailIsOpaque(thumbnail->picture))
        thumbnail->picture.ClearAlpha();
    return thumbnail;
}

std::size_t CPictureThumbnail::getBytes() const
{
    const std::size_t pixels =
        picture.IsOk() ? static_cast<std::size_t>(picture.GetWidth()) * static_cast<std::size_t>(picture.GetHeight())
                       : 0;
    return sizeof(CPictureThumbnail) + pixels * (picture.IsOk() && picture.HasAlpha() ? 4 : 3);
}

CPictureThumbnailKey CPictureThumbnailKey::of(const wxString& path, double rotation, double aspect)
{
    CPictureThumbnailKey key;
    key.path = path;
    key.rotation = rotation;
    key.aspect = aspect;
    wxStructStat status;
    if (wxStat(path, &status) == 0) {
        // Whole nanoseconds in one number: 2 s and 5 ns give 2000000005, so edits within the same
        // second can still differ.
        key.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        key.size = static_cast<std::int64_t>(status.st_size);
    }
    return key;
}

bool CPictureThumbnailKey::operator<(const CPictureThumbnailKey& other) const
{
    return std::tie(path, rotation, aspect, modified, size) <
           std::tie(other.path, other.rotation, other.aspect, other.modified, other.size);
}

CPictureThumbnailCache::CPictureThumbnailCache(std::size_t byteLimit) : m_byteLimit(byteLimit) {}

std::shared_ptr<const CPictureThumbnail> CPictureThumbnailCache::find(const CPictureThumbnailKey& key)
{
    std::lock_guard lock(m_lock);
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    // Splicing moves the node without copying it, so the entry's stored iterator stays valid.
    m_order.splice(m_order.begin(), m_order, found->second.place);
    return found->second.thumbnail;
}

std::shared_ptr<const CPictureThumbnail>
CPictureThumbnailCache::store(const CPictureThumbnailKey& key, std::shared_ptr<const CPictureThumbnail> thumbnail)
{
    if (!thumbnail)
        return nullptr;
    // What goes is released once the lock is given back.
    std::vector<std::shared_ptr<const CPictureThumbnail>> gone;
    // Declared after gone, so it is destroyed first and the pixels are freed outside the lock.
    std::lock_guard lock(m_lock);
    const auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        m_order.splice(m_order.begin(), m_order, found->second.place);
        return found->second.thumbnail;
    }
    m_order.push_front(key);
    Entry entry;
    // The size is recorded once, so eviction subtracts exactly what was added here.
    entry.bytes = thumbnail->getBytes();
    entry.thumbnail = thumbnail;
    entry.place = m_order.begin();
    m_bytes += entry.bytes;
    m_entries.emplace(key, std::move(entry));
    // With a limit of 100 and sizes 60 (new), 30 and 40 (oldest), the total of 130 drops to 90
    // after one removal.
    while (m_bytes > m_byteLimit && m_order.size() > 1) {
        // The key is read from the list's last node, so the map entry must go before pop_back().
        const auto last = m_entries.find(m_order.back());
        m_bytes -= last->second.bytes;
        gone.push_back(std::move(last->second.thumbnail));
        m_entries.erase(last);
        m_order.pop_back();
    }
    return thumbnail;
}

void CPictureThumbnailCache::clear()
{
    std::map<CPictureThumbnailKey, Entry> gone;
    std::lock_guard lock(m_lock);
    // Swapping keeps the locked part short; the old entries die with gone, after the lock is
    // released.
    gone.swap(m_entries);
    m_order.clear();
    m_bytes = 0;
}

std::size_t CPictureThumbnailCache::getBytes()
{
    std::lock_guard lock(m_lock);
    return m_bytes;
}

std::size_t CPictureThumbnailCache::getCount()
{
    std::lock_guard lock(m_lock);
    return m_entries.size();
}

} // namespace med
