#pragma once
// Documents turned into bitmaps for thumbnails: a rectangle of a document rendered into a bitmap,
// a tall document rendered once in fixed tiles for the frames of a roll, and a sequence of
// documents shown one at a time, each fading in and out of its time slot.
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "graphics/document/graphic_container.h"

class wxDC;

namespace graphics {

class CGraphicBitmapTiling
{
public:
    // Tiles lie on the grid of the tile size that starts at the document's origin; up to
    // capacity of them are kept between paints, never more than 40 at once.
    CGraphicBitmapTiling(const peru::P<CGraphicContainer>& document, const wxSize& tilePixels,
                         const CDoubleSize& tileSize, int capacity);
    ~CGraphicBitmapTiling();
    CGraphicBitmapTiling(const CGraphicBitmapTiling&) = delete;
    CGraphicBitmapTiling& operator=(const CGraphicBitmapTiling&) = delete;

    // Renders the tiles that come into view, draws the visible ones, then drops the oldest above
    // the capacity. More than 40 tiles needed at once throws peru::CError; those rendered stay.
    void Paint(wxDC& dc, const CDoubleRect& visible);
    void Clear();

    int GetTileCount() const { return static_cast<int>(m_tiles.size()); }
    // Oldest first.
    const CDoubleRect& GetTileRect(int index) const { return m_tiles[index].second; }

private:
    void EnsureTiles(const CDoubleRect& visible);
    void Draw(wxDC& dc, const CDoubleRect& visible);
    void Trim();

    std::vector<std::pair<wxBitmap*, CDoubleRect>> m_tiles;
    peru::P<CGraphicContainer> m_document;
    wxSize m_tilePixels;
    int m_capacity;
    CDoubleSize m_tileSize;
};

// The document's elements that meet the rectangle, scaled uniformly into width x height from the
// rectangle's top-left. An empty rectangle draws nothing.
void RenderDocumentRect(wxBitmap& bitmap, CGraphicContainer* document, double width, double height,
                        const CDoubleRect& rect);
// 32-bit with alpha, transparent, with the background (when given) drawn at (0, 0).
wxBitmap NewAlphaBitmap(int width, int height, const wxBitmap* background);
// One frame of a vertical roll through the tiled document: at position 0 the window lies just
// above the content rectangle, at the length just below it.
wxBitmap RenderTilingFrame(CGraphicBitmapTiling* tiling, int width, int height, double length,
                           const wxBitmap* background, const CDoubleRect& content, const wxSize& window,
                           double position);
// The document whose time slot holds the time, framed by the first document's content box and
// faded at both ends of its slot; a time on a boundary belongs to the earlier slot. A null bitmap
// after the last slot. Style "bt_transparent" gives the document alone with alpha up to the
// maximum; any other style lays it over the background.
wxBitmap RenderDocumentSequenceFrame(const std::vector<peru::P<CGraphicContainer>>& documents, double duration,
                                     const wxBitmap* background, const wxString& style, int width, int height,
                                     double time, int maximumAlpha);
// The alpha of a slot that fades in over its first and out over its last fade length.
int FadeAlpha(double time, double slot, double fade, int maximumAlpha);
// A copy whose alpha is nowhere above the limit.
wxBitmap LimitAlpha(const wxBitmap& bitmap, int limit);

} // namespace graphics
