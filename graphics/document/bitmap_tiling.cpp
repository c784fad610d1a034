/*
 * Renders documents into bitmaps, either as cached tiles for a scrolling view or as whole frames
 * of a timed sequence. The tiling keeps pairs of an owned bitmap and the document rectangle it
 * shows; a paint first renders the tiles it lacks, then draws the visible ones and at last trims
 * the cache. RenderTilingFrame turns a position into a visible rectangle and paints the tiling
 * there. RenderDocumentSequenceFrame picks the document whose turn it is and fades it in and out
 * through its alpha. Both paths draw document content through RenderDocumentRect.
 */
#include "graphics/document/bitmap_tiling.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/image.h>

#include "framework/core/error/error.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/geometry_helpers.h"
#include "graphics/document/paint_context.h"

namespace graphics {

namespace {
// Limits the tiles held at any moment during a paint, whereas the capacity given to the
// constructor limits those kept after it.
constexpr int kMaxTiles = 40;
}

CGraphicBitmapTiling::CGraphicBitmapTiling(const peru::P<CGraphicContainer>& document, const wxSize& tilePixels,
                                           const CDoubleSize& tileSize, int capacity)
    : m_document(document), m_tilePixels(tilePixels), m_capacity(capacity), m_tileSize(tileSize)
{}

CGraphicBitmapTiling::~CGraphicBitmapTiling()
{
    Clear();
}

void CGraphicBitmapTiling::Clear()
{
    // The vector holds plain pointers, so the bitmaps have to be deleted before the entries go.
    for (auto& tile : m_tiles)
        delete tile.first;
    m_tiles.clear();
}

void CGraphicBitmapTiling::Paint(wxDC& dc, const CDoubleRect& visible)
{
    EnsureTiles(visible);
    Draw(dc, visible);
    // Trimming comes last: done before drawing, it could delete tiles this paint needs. A capacity
    // below the number of visible tiles costs rendering again at the next paint.
    Trim();
}

void CGraphicBitmapTiling::EnsureTiles(const CDoubleRect& visible)
{
    // A grid without extent has no tiles to walk.
    if (!(m_tileSize.width > 0 && m_tileSize.height > 0) || !m_document)
        return;
    const double right = visible.x + visible.width;
    const double bottom = visible.y + visible.height;
    // The grid starts at the document origin and has no tiles at negative coordinates.
    if (right < 0 || bottom < 0)
        return;
    // With tiles 100 wide and a view from 150 to 350, columns 0 to 3 are walked; column 0 ends at
    // 100 and is skipped, and columns 1 to 3 are ensured.
    for (int i = 0; i * m_tileSize.width <= right; ++i) {
        for (int j = 0; j * m_tileSize.height <= bottom; ++j) {
            const CDoubleRect grid(i * m_tileSize.width, j * m_tileSize.height, m_tileSize.width, m_tileSize.height);
            if (!RectsIntersect(grid, visible))
                continue;
            const bool cached = std::any_of(m_tiles.begin(), m_tiles.end(),
                                            [&grid](const auto& tile) { return tile.second.isNearlyEqual(grid); });
            if (cached)
                continue;
            auto* bitmap = new wxBitmap(CreateWorkBitmap(m_tilePixels.GetWidth(), m_tilePixels.GetHeight()));
            RenderDocumentRect(*bitmap, m_document.get(), m_tilePixels.GetWidth(), m_tilePixels.GetHeight(), grid);
            m_tiles.emplace_back(bitmap, grid);
            // Checked per tile: a huge window must not render thousands of tiles before failing.
            if (static_cast<int>(m_tiles.size()) > kMaxTiles)
                throw peru::CError("Cache size exceeded for CGraphicBitmapTiling", peru::String());
        }
    }
}

void CGraphicBitmapTiling::Draw(wxDC& dc, const CDoubleRect& visible)
{
    // Pixels per document unit. A tile of 256 pixels over 128 units gives 2, so a tile at x 128 in
    // a view starting at 100 is drawn at pixel 56.
    const double kx = m_tilePixels.GetWidth() / m_tileSize.width;
    // A tile whose pixel aspect differs from its aspect in the document keeps its own vertical
    // scale, so the rows neither overlap nor leave gaps.
    const double ky = m_tilePixels.GetHeight() / m_tileSize.height;
    for (const auto& tile : m_tiles) {
        if (!RectsIntersect(tile.second, visible) || !tile.first->IsOk())
            continue;
        dc.DrawBitmap(*tile.first, static_cast<int>(kx * (tile.second.x - visible.x)),
                      static_cast<int>(ky * (tile.second.y - visible.y)), false);
    }
}

void CGraphicBitmapTiling::Trim()
{
    // New tiles are appended, so the front holds the one rendered longest ago, and it goes first
    // even if it was just drawn.
    while (static_cast<int>(m_tiles.size()) > m_capacity && !m_tiles.empty()) {
        delete m_tiles.front().first;
        m_tiles.erase(m_tiles.begin());
    }
}

void RenderDocumentRect(wxBitmap& bitmap, CGraphicContainer* document, double width, double height,
                        const CDoubleRect& rect)
{
    // An empty rectangle would scale by infinity.
    if (!document || !bitmap.IsOk() || !(rect.width > 0 && rect.height > 0))
        return;
    // The smaller ratio keeps the proportions and lets the whole rectangle fit: 100 by 100 units
    // in 400 by 200 pixels are scaled by 2 and take up 200 by 200.
    const double s = std::min(width / rect.width, height / rect.height);
    CMatrixStack stack;
    stack.PushMultiply(CMatrix::Scale(s, s));
    stack.PushMultiply(CMatrix::Translate(-rect.x, -rect.y));
    // Copy over a transparent bitmap blends as OR over black would, without brightening where
    // translucent elements overlap.
    CEffectBitmapDC dc(bitmap);
    dc.SetLogicalFunction(wxCOPY);
    CPaintContext context(&dc, nullptr);
    context.matrix = stack.current;
    context.deviceRect = CDoubleRect(0.0, 0.0, width, height);
    context.visibleRect = context.deviceRect;
    context.quality = 0;
    context.paintMode = 0;
    context.unitMode = 0;
    context.zoom = 1.0;
    document->PaintInRect(context, rect);
}

wxBitmap NewAlphaBitmap(int width, int height, const wxBitmap* background)
{
    wxBitmap bitmap = CreateWorkBitmap(width, height);
    if (bitmap.IsOk() && background && background->IsOk()) {
        CEffectBitmapDC dc(bitmap);
        // The background is drawn at its own size from the top left corner, not stretched to the
        // bitmap.
        dc.DrawBitmap(*background, 0, 0, false);
    }
    return bitmap;
}

wxBitmap RenderTilingFrame(CGraphicBitmapTiling* tiling, int width, int height, double length,
                           const wxBitmap* background, const CDoubleRect& content, const wxSize& window,
                           double position)
{
    const double wh = window.GetHeight();
    // The view travels the content height plus one window height, from just above the content to
    // just below it. With content from 0 to 1000 and a window of 200, y is -200 at the start, 400
    // halfway and 1000 at the end. The length must not be 0.
    const CDoubleRect visible(content.x, (content.height + wh) * (position / length) + (content.y - wh),
                              static_cast<double>(window.GetWidth()), wh);
    wxBitmap result = NewAlphaBitmap(width, height, background);
    if (tiling && result.IsOk()) {
        CEffectBitmapDC dc(result);
        tiling->Paint(dc, visible);
    }
    return result;
}

wxBitmap RenderDocumentSequenceFrame(const std::vector<peru::P<CGraphicContainer>>& documents, double duration,
                                     const wxBitmap* background, const wxString& style, int width, int height,
                                     double time, int maximumAlpha)
{
    const int n = static_cast<int>(documents.size());
    // With 30 for three documents a slot is 10 and a fade 1. Time 24 passes two slots and leaves
    // the third document at time 4; time 10 exactly still belongs to the first.
    const double slot = duration / n;
    const double fade = slot / 10;
    int i = 0;
    // Bounded by the count, so an empty slot cannot loop for ever.
    while (slot < time && i < n) {
        time -= slot;
        ++i;
    }
    // Reached when the time lies past the last slot and when the list is empty, so the element
    // accesses below have a valid index.
    if (i >= n)
        return wxBitmap();

    wxBitmap rendered = CreateWorkBitmap(width, height);
    if (!rendered.IsOk())
        return rendered;
    // The content box of the first document frames all of them, so scale and position do not jump
    // from one document to the next.
    RenderDocumentRect(rendered, documents[i].get(), width, height, documents[0]->GetContentBox());

    // This style returns the document alone, with its alpha capped by the caller's maximum.
    // Otherwise the cap is 255 and the picture is laid over the background.
    if (style == "bt_transparent")
        return LimitAlpha(rendered, FadeAlpha(time, slot, fade, maximumAlpha));

    wxBitmap result = CreateWorkBitmap(width, height);
    {
        CEffectBitmapDC dc(result);
        if (background && background->IsOk())
            dc.DrawBitmap(*background, 0, 0, false);
        dc.DrawBitmap(LimitAlpha(rendered, FadeAlpha(time, slot, fade, 255)), 0, 0, false);
    }
    return result;
}

// Gives the alpha cap along a sine curve that rises in the first fade and falls in the last. The
// factor 270 exceeds 255, so full opacity is reached after about 79 percent of a fade; halfway
// through, the value is 190. Between the fades the maximum applies.
int FadeAlpha(double time, double slot, double fade, int maximumAlpha)
{
    constexpr double kHalfPi = 1.5707963267948966;
    double v;
    if (time <= fade)
        v = std::sin(time / fade * kHalfPi) * 270;
    else if (slot - time <= fade)
        v = std::sin((slot - time) / fade * kHalfPi) * 270;
    else
        return maximumAlpha;
    return static_cast<int>(std::min(v, static_cast<double>(maximumAlpha)));
}

wxBitmap LimitAlpha(const wxBitmap& bitmap, int limit)
{
    if (!bitmap.IsOk())
        return wxBitmap();
    wxImage image = bitmap.ConvertToImage();
    // A picture without alpha gets a channel first, as there would be nothing to cap.
    if (!image.HasAlpha())
        image.InitAlpha();
    const unsigned char cap = static_cast<unsigned char>(std::clamp(limit, 0, 255));
    unsigned char* alpha = image.GetAlpha();
    const size_t count = static_cast<size_t>(image.GetWidth()) * image.GetHeight();
    // Alpha is capped, not scaled: with a limit of 190, 255 becomes 190 while 100 stays 100. The
    // change is made in the converted image, so the bitmap passed in keeps its pixels.
    for (size_t i = 0; i < count; ++i)
        alpha[i] = std::min(alpha[i], cap);
    return wxBitmap(image, 32);
}

} // namespace graphics
