#pragma once
// The pictures the track list shows of picture files, made once per file and shared by every item of that file, kept
// within a bound of memory: the one used longest ago goes first, and an item whose picture went is made again when it
// is drawn. Items keep no pixels of their own. Thread-safe; it touches no window.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/colour.h>
#include <wx/datetime.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include "framework/core/object/object.h"

namespace med {

// One picture file as the track list shows it. Never changed once made, so threads may share it. Its image and colour
// count their copies without a lock and the last owner may be a worker: the window takes copies of its own
// (ownCopy), and the colour never shares the toolkit's stock black, which the window's thread copies all the time.
struct CPictureThumbnail
{
    // The picture fitted into half the thumbnail's frame: enough for the largest box the list draws.
    wxImage picture;
    // The picture fitted into the whole frame (512 x 512 / aspect), the size the pan-and-zoom rectangles start from.
    wxSize imageSize{512, 512};
    wxColour averageColour{0, 0, 0};
    // Invalid when the picture carries none.
    wxDateTime date;
    bool readable = false;
    // The turn the picture was read with, as the items keep it.
    double rotation = 0;

    // From the picture fitted into the whole frame: its size and colour, a half-size copy (alpha kept only where
    // the picture has some). An invalid image gives an unreadable one.
    static std::shared_ptr<const CPictureThumbnail> make(const wxImage& fitted, const wxDateTime& date,
                                                         double rotation = 0);
    std::size_t getBytes() const;
    // A copy that shares nothing with the thumbnail, for the window to keep.
    static wxImage ownCopy(const wxImage& image) { return image.Copy(); }
    static wxColour ownCopy(const wxColour& colour)
    {
        return wxColour(colour.Red(), colour.Green(), colour.Blue(), colour.Alpha());
    }
};

// The file as it is now: a picture edited on disk is another entry.
struct CPictureThumbnailKey
{
    wxString path;
    double rotation = 0;
    double aspect = 0;
    std::int64_t modified = 0;
    std::int64_t size = -1;

    // Reads the file's time and size (no contents); a missing file keeps -1.
    static CPictureThumbnailKey of(const wxString& path, double rotation, double aspect);
    bool operator<(const CPictureThumbnailKey& other) const;
};

class CPictureThumbnailCache : public peru::CObject
{
public:
    // About 600 photos' thumbnails.
    static constexpr std::size_t kDefaultByteLimit = std::size_t{48} << 20;

    explicit CPictureThumbnailCache(std::size_t byteLimit = kDefaultByteLimit);

    // Null when the file's picture is not kept; a found one becomes the most recently used.
    std::shared_ptr<const CPictureThumbnail> find(const CPictureThumbnailKey& key);
    // Keeps the thumbnail unless the key holds one already (two workers made the same file's at once: items may
    // hold on to the first), then lets the least recently used go until the rest fits the bound (the newest one
    // stays however large it is). Answers the one kept.
    std::shared_ptr<const CPictureThumbnail> store(const CPictureThumbnailKey& key,
                                                   std::shared_ptr<const CPictureThumbnail> thumbnail);
    void clear();

    std::size_t getBytes();
    std::size_t getCount();

private:
    using Order = std::list<CPictureThumbnailKey>;
    struct Entry
    {
        std::shared_ptr<const CPictureThumbnail> thumbnail;
        std::size_t bytes = 0;
        Order::iterator place;
    };

    std::mutex m_lock;
    std::map<CPictureThumbnailKey, Entry> m_entries;
    // Most recently used first.
    Order m_order;
    std::size_t m_bytes = 0;
    std::size_t m_byteLimit;
};

} // namespace med
