// Graphic documents (titles, subtitles, credits pages, disc-page layers) painted by the host. Only the program
// can paint them (fonts, rich text, skins), so each distinct document is painted once, when a description is
// prepared, and the premultiplied result is kept cropped to its visible box and composited on every frame.
#pragma once

#include "engine/media/bgra_frame.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::render {

struct DocumentRequest
{
    std::string xml;         // the graphic document (UTF-8 XML)
    std::string attachments; // the archive its pictures live in (URI), or empty
    std::string skinPath;
    std::string state;
    int width = 0;        // pixels for the content box width
    int height = 0;       // pixels for its height; 0: the content box's aspect
    int extentMode = 0;   // 0 content box, 1 every element (scrolling pages)
    bool noAlpha = false; // the result must be opaque
};

// A painted document: `width` x `height` as painted, of which `pixels` (premultiplied BGRA) is the part with any
// visible pixel, at (cropX, cropY). Empty pixels: nothing visible.
struct DocumentRaster
{
    int width = 0;
    int height = 0;
    int cropX = 0;
    int cropY = 0;
    media::CBgraFrame pixels;
    double contentTop = 0.0; // extent mode 1: document units of the painted area
    double contentHeight = 0.0;
    size_t bytes() const;
    // Pixels 0 .. count - 1 of row y of the painted document into `dst` (transparent outside the visible box).
    void copyRow(int y, uint8_t* dst, int count) const;
    // True when row y has visible pixels.
    bool rowVisible(int y) const { return !pixels.empty() && y >= cropY && y < cropY + pixels.height(); }
};

// The host's painter.
class IDocumentPainter
{
public:
    virtual ~IDocumentPainter() = default;
    // Paints the document into `out` (its whole painted size; the caller crops). False, with the reason in
    // `failure`, when it cannot. Called with no engine lock held, on the thread that prepares the description.
    virtual bool paint(const DocumentRequest& request, DocumentRaster& out, std::string& failure) = 0;
};

// The documents of one prepared description. Paints through the painter (none: every document is transparent)
// and keeps results in the process's document cache, so that passes and repeated previews paint once.
class CDocumentSource
{
public:
    explicit CDocumentSource(std::shared_ptr<IDocumentPainter> painter = nullptr);

    // The document as painted; a transparent one of the requested size when it cannot be painted (logged once
    // per source, as NoRasterizer).
    std::shared_ptr<const DocumentRaster> document(const DocumentRequest& request);

    // True when an attachments archive of a document painted here has changed since (its documents would be
    // painted again).
    bool stale() const;

private:
    std::shared_ptr<IDocumentPainter> m_painter;
    std::atomic<bool> m_warned{false};
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_archives; // (attachments, stamp when painted)
};

// The size of the process's document cache (least recently used documents go first). A document larger than
// this is held only by the descriptions that use it.
constexpr size_t kDocumentCacheBytes = size_t{64} << 20;
// Empties the cache (tests); documents in use stay with their users.
void clearDocumentCache();

} // namespace kestrel::render
