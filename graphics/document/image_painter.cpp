/*
 * Paints pictures into rectangles by breaking each request into pieces that are copied unscaled or
 * stretched. The floating-point calls convert to whole pixels and pass on to the integer ones,
 * which cut the nine slices or the tiles and reach the target only through DrawAt and
 * DrawStretched, supplied by the DC and graphics-context painters. Tiling first asks the painter
 * for its visible area, to leave out tiles that cannot show. The rest maps an element's own frame
 * onto the device for drawing lines, and works out line angles.
 */
#include "graphics/document/image_painter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include <wx/image.h>

#include "graphics/document/effect_dc.h"
#include "graphics/document/graphic_element.h"

namespace graphics {

namespace {

// Without a source the whole bitmap is returned. Otherwise the source is clipped to the picture
// first, because GetSubBitmap needs a rectangle inside it; the piece may thus be smaller than
// asked for. Nothing left gives an invalid bitmap, which callers must test with IsOk.
wxBitmap cutPiece(const wxBitmap& bitmap, const wxRect* source)
{
    if (!source)
        return bitmap;
    wxRect clipped = source->Intersect(wxRect(0, 0, bitmap.GetWidth(), bitmap.GetHeight()));
    if (clipped.IsEmpty())
        return wxBitmap();
    return bitmap.GetSubBitmap(clipped);
}

// A tile repeated across and down into one picture, its alpha and mask kept.
wxBitmap repeatedTile(const wxBitmap& bitmap, int across, int down)
{
    const wxImage tile = bitmap.ConvertToImage();
    if (!tile.IsOk())
        return wxBitmap();
    const int tw = tile.GetWidth(), th = tile.GetHeight();
    // The pixels are left uncleared, since the loop below writes each of them.
    wxImage wide(tw * across, th * down, false);
    if (!wide.IsOk())
        return wxBitmap();
    const bool alpha = tile.HasAlpha();
    if (alpha)
        wide.InitAlpha();
    const unsigned char* rgb = tile.GetData();
    const unsigned char* a = alpha ? tile.GetAlpha() : nullptr;
    unsigned char* wideRgb = wide.GetData();
    unsigned char* wideA = alpha ? wide.GetAlpha() : nullptr;
    const std::size_t wideWidth = static_cast<std::size_t>(tw) * across;
    for (int y = 0; y < th * down; ++y) {
        // Row y of the wide picture repeats tile row y % th. For a tile 3 wide and 2 high repeated
        // 4 times across, row 3 reads from pixel 3 of the tile, and its copy 2 lands at 3 * 12 + 6
        // = 42.
        const std::size_t from = static_cast<std::size_t>(y % th) * tw;
        for (int x = 0; x < across; ++x) {
            const std::size_t to = y * wideWidth + static_cast<std::size_t>(x) * tw;
            std::copy_n(rgb + 3 * from, 3 * static_cast<std::size_t>(tw), wideRgb + 3 * to);
            if (alpha)
                std::copy_n(a + from, static_cast<std::size_t>(tw), wideA + to);
        }
    }
    // The mask is a colour, and the pixels were copied unchanged, so the same colour marks the
    // transparent ones here.
    if (tile.HasMask())
        wide.SetMaskColour(tile.GetMaskRed(), tile.GetMaskGreen(), tile.GetMaskBlue());
    return wxBitmap(wide, bitmap.GetDepth() == 32 || alpha ? 32 : -1);
}

} // namespace

void CImagePainter::DrawScaled(const CDoubleRect& d, const wxBitmap& bitmap, const CMargins& margins, double)
{
    // Each value is truncated by itself: x 1.6 with width 10.7 becomes 1 and 10, ending at 11.
    DrawScaled(static_cast<int>(d.x), static_cast<int>(d.y), static_cast<int>(d.width), static_cast<int>(d.height),
               bitmap, static_cast<int>(margins.left), static_cast<int>(margins.top), static_cast<int>(margins.right),
               static_cast<int>(margins.bottom));
}

void CImagePainter::DrawTiled(const CDoubleRect& d, const wxBitmap& bitmap)
{
    // The negated comparisons also turn away NaN sizes.
    if (!bitmap.IsOk() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0 || !(d.width > 0) || !(d.height > 0))
        return;
    // Only the tiles that can show are drawn: a skin's margins may stretch the area far past the target, and a small
    // picture tiled over it would be drawn billions of times. Whole tiles are left out, so the others keep their place.
    const double tileWidth = bitmap.GetWidth(), tileHeight = bitmap.GetHeight();
    double left = d.x, top = d.y, right = d.x + d.width, bottom = d.y + d.height;
    // Where the target is not known, no larger than a surface the program makes.
    constexpr double side = kMaxWorkBitmapSide;
    CDoubleRect visible;
    // An empty area is treated like an unknown one and replaced by a square around the origin.
    if (!GetVisibleArea(visible) || !(visible.width > 0) || !(visible.height > 0))
        visible = CDoubleRect(-side, -side, 2 * side, 2 * side);
    // Skips whole tiles only, to keep the pattern in phase. With left at -1000, tiles 64 wide and
    // the visible area starting at 0, 15 tiles are skipped and drawing starts at -40.
    if (visible.x > left)
        left += std::floor((visible.x - left) / tileWidth) * tileWidth;
    if (visible.y > top)
        top += std::floor((visible.y - top) / tileHeight) * tileHeight;
    right = std::min(right, visible.x + visible.width);
    bottom = std::min(bottom, visible.y + visible.height);
    // These bounds keep the casts below, and sums such as x + w in the integer overload, within
    // int.
    if (!(right > left) || !(bottom > top) || std::abs(left) > INT_MAX / 2 || std::abs(top) > INT_MAX / 2 ||
        right - left > INT_MAX / 2 || bottom - top > INT_MAX / 2)
        return;
    DrawTiled(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
              static_cast<int>(bottom - top), bitmap);
}

bool CImagePainter::GetVisibleArea(CDoubleRect&) const
{
    return false;
}

// With margins, the corners keep their size, the left and right edges stretch, the top and bottom
// edges follow edgeMode, and the middle stretches both ways. Without margins the picture is drawn
// whole, and copied unscaled when the size already fits.
void CImagePainter::DrawScaled(int x, int y, int w, int h, const wxBitmap& bitmap, int l, int t, int r, int b)
{
    if (!bitmap.IsOk())
        return;
    const int bw = bitmap.GetWidth();
    const int bh = bitmap.GetHeight();
    if (l == 0 && t == 0 && r == 0 && b == 0) {
        if (w == bw && h == bh)
            DrawAt(x, y, bitmap, nullptr);
        else
            DrawStretched(x, y, w, h, bitmap, nullptr);
        return;
    }
    const int o = overlap;
    // The source middle is zero or negative when the margins use up the picture; the tests below
    // then drop the edges and middle that depend on it.
    const int cw = bw - l - r;
    const int ch = bh - t - b;
    auto corner = [&](int sx, int sy, int sw, int sh, int dx, int dy) {
        if (sw > 0 && sh > 0) {
            wxRect source(sx, sy, sw, sh);
            DrawAt(dx, dy, bitmap, &source);
        }
    };
    corner(0, 0, l, t, x, y);
    corner(bw - r, 0, r, t, x + w - r, y);
    corner(bw - r, bh - b, r, b, x + w - r, y + h - b);
    corner(0, bh - b, l, b, x, y + h - b);

    // The overlap lengthens edges and middle at both ends. For w 100, margins of 10 and an overlap
    // of 1, the width is 82, running from x + 9 to x + 91, so later pieces cover the rims of
    // earlier ones. A destination too small for its margins makes this zero or negative and only
    // the corners remain in that direction.
    const int edgeHeight = h - t - b + 2 * o;
    const int edgeWidth = w - l - r + 2 * o;
    if (l > 0 && ch > 0 && edgeHeight > 0) {
        wxRect source(0, t, l, ch);
        DrawStretched(x, y + t - o, l, edgeHeight, bitmap, &source);
    }
    if (r > 0 && ch > 0 && edgeHeight > 0) {
        wxRect source(bw - r, t, r, ch);
        DrawStretched(x + w - r, y + t - o, r, edgeHeight, bitmap, &source);
    }
    if (cw > 0 && t > 0 && edgeWidth > 0) {
        wxRect source(l, 0, cw, t);
        DrawEdge(x + l - o, y, edgeWidth, t, bitmap, &source);
    }
    if (cw > 0 && b > 0 && edgeWidth > 0) {
        wxRect source(l, bh - b, cw, b);
        DrawEdge(x + l - o, y + h - b, edgeWidth, b, bitmap, &source);
    }
    if (cw >= 1 && ch >= 1 && edgeWidth >= 1 && edgeHeight >= 1) {
        wxRect source(l, t, cw, ch);
        DrawStretched(x + l - o, y + t - o, edgeWidth, edgeHeight, bitmap, &source);
    }
}

void CImagePainter::DrawTiled(int x, int y, int w, int h, const wxBitmap& bitmap)
{
    // The height needs no test: when it is not positive, rows is not either, and the row loop
    // never runs.
    if (w <= 0 || !bitmap.IsOk())
        return;
    int bw = bitmap.GetWidth();
    int bh = bitmap.GetHeight();
    if (bw <= 0 || bh <= 0)
        return;
    // Every tile drawn costs the target far more than its pixels, and a skin may tile a single pixel over a whole
    // page: a small picture over a large area is first repeated into a tile of up to kWideTileSide a side, in whole
    // copies, so the same pixels are drawn in a few pieces.
    const long long columns = (static_cast<long long>(w) + bw - 1) / bw;
    const long long rows = (static_cast<long long>(h) + bh - 1) / bh;
    wxBitmap tile = bitmap;
    if (columns * rows > kTilesBeforeWidening) {
        // Never more copies than are needed, and at least one for tiles larger than the limit. A
        // single pixel over 1000 by 500 becomes a 256 by 256 tile, drawn in 4 by 2 pieces instead
        // of 500000.
        const int across = static_cast<int>(std::min<long long>(columns, std::max(1, kWideTileSide / bw)));
        const int down = static_cast<int>(std::min<long long>(rows, std::max(1, kWideTileSide / bh)));
        if (across > 1 || down > 1)
            if (const wxBitmap wide = repeatedTile(bitmap, across, down); wide.IsOk()) {
                // The step sizes must grow with the tile. If widening fails, the original tile and
                // its steps stay in use and the result looks the same.
                tile = wide;
                bw *= across;
                bh *= down;
            }
    }
    for (int row = y; row < y + h; row += bh)
        for (int column = x; column < x + w; column += bw) {
            // The last column and row are cut to what remains: at column 768 of 1000, a 256 wide
            // tile gives 232 pixels.
            wxRect source(0, 0, std::min(bw, x + w - column), std::min(bh, y + h - row));
            DrawAt(column, row, tile, &source);
        }
}

void CImagePainter::DrawEdge(int x, int y, int w, int h, const wxBitmap& bitmap, const wxRect* source)
{
    if (edgeMode == 0)
        DrawStretched(x, y, w, h, bitmap, source);
    else if (edgeMode == 1)
        DrawTiledHorizontally(x, y, w, h, bitmap, source);
}

void CImagePainter::DrawTiledHorizontally(int x, int y, int w, int, const wxBitmap& bitmap, const wxRect* source)
{
    // Cut once before the loop, so each part below is relative to the piece. The piece keeps its
    // own height; the height passed in is ignored.
    const wxBitmap piece = cutPiece(bitmap, source);
    if (!piece.IsOk() || piece.GetWidth() <= 0)
        return;
    const int pw = piece.GetWidth();
    for (int column = x; column < x + w; column += pw) {
        wxRect part(0, 0, std::min(pw, x + w - column), piece.GetHeight());
        DrawAt(column, y, piece, &part);
    }
}

bool CImagePainterDC::GetVisibleArea(CDoubleRect& area) const
{
    if (!m_target || !m_target->IsOk())
        return false;
    // The clipping box, or the whole of the target where nothing clips.
    wxCoord x = 0, y = 0, w = 0, h = 0;
    m_target->GetClippingBox(&x, &y, &w, &h);
    area = CDoubleRect(x, y, w, h);
    return true;
}

void CImagePainterDC::DrawAt(int x, int y, const wxBitmap& bitmap, const wxRect* source)
{
    const wxBitmap piece = cutPiece(bitmap, source);
    if (piece.IsOk())
        m_target->DrawBitmap(piece, x, y, true);
}

void CImagePainterDC::DrawStretched(int x, int y, int w, int h, const wxBitmap& bitmap, const wxRect* source)
{
    if (w <= 0 || h <= 0)
        return;
    const wxBitmap piece = cutPiece(bitmap, source);
    if (!piece.IsOk())
        return;
    // A piece that already fits skips the conversion to an image and back.
    if (piece.GetWidth() == w && piece.GetHeight() == h) {
        m_target->DrawBitmap(piece, x, y, true);
        return;
    }
    // DrawBitmap on a wxDC does not take a size, so the piece is rescaled as an image first.
    wxImage image = piece.ConvertToImage();
    image.Rescale(w, h, wxIMAGE_QUALITY_NORMAL);
    m_target->DrawBitmap(wxBitmap(image), x, y, true);
}

CImagePainterContext::CImagePainterContext(TEffectGraphicsContext* target) : m_target(target)
{
    wxASSERT(target);
}

void CImagePainterContext::DrawScaled(const CDoubleRect& d, const wxBitmap& bitmap, const CMargins& margins,
                                      double unused)
{
    // The settings hold only between PushState and PopState. Anti-aliasing is off so that
    // neighbouring slices meet without blended seams, and smooth interpolation is kept for
    // pictures drawn whole. Only this overload sets them; a direct call of the integer one runs
    // with whatever the context has.
    m_target->PushState();
    m_target->SetAntialiasMode(wxANTIALIAS_NONE);
    m_target->SetInterpolationQuality(margins.IsZero() ? wxINTERPOLATION_BEST : wxINTERPOLATION_NONE);
    CImagePainter::DrawScaled(d, bitmap, margins, unused);
    m_target->PopState();
}

void CImagePainterContext::DrawTiled(const CDoubleRect& d, const wxBitmap& bitmap)
{
    m_target->PushState();
    m_target->SetAntialiasMode(wxANTIALIAS_NONE);
    m_target->SetInterpolationQuality(wxINTERPOLATION_NONE);
    CImagePainter::DrawTiled(d, bitmap);
    m_target->PopState();
}

bool CImagePainterContext::GetVisibleArea(CDoubleRect& area) const
{
    wxGraphicsContext* context = m_target ? m_target->GetContext() : nullptr;
    if (!context)
        return false;
    wxDouble x = 0, y = 0, w = 0, h = 0;
    context->GetClipBox(&x, &y, &w, &h);
    // Infinite or NaN bounds would spoil the tile arithmetic, so they are reported as unknown and
    // the fallback square is used.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return false;
    area = CDoubleRect(x, y, w, h);
    return true;
}

void CImagePainterContext::DrawAt(int x, int y, const wxBitmap& bitmap, const wxRect* source)
{
    const wxBitmap piece = cutPiece(bitmap, source);
    if (piece.IsOk())
        m_target->DrawBitmap(piece, x, y, piece.GetWidth(), piece.GetHeight());
}

void CImagePainterContext::DrawStretched(int x, int y, int w, int h, const wxBitmap& bitmap, const wxRect* source)
{
    const wxBitmap piece = cutPiece(bitmap, source);
    // The context scales while drawing, with the interpolation that DrawScaled or DrawTiled has
    // set.
    if (piece.IsOk() && w > 0 && h > 0)
        m_target->DrawBitmap(piece, x, y, w, h);
}

void CPaintMatrixDC::DrawLine(double x1, double y1, double x2, double y2)
{
    const CDoublePoint a = CMatrix::TransformPoint(m_matrix, {x1, y1});
    const CDoublePoint b = CMatrix::TransformPoint(m_matrix, {x2, y2});
    // Floor steps evenly across the origin, where a plain cast would send both -0.5 and 0.5 to 0.
    m_target->DrawLine(static_cast<wxCoord>(std::floor(a.x)), static_cast<wxCoord>(std::floor(a.y)),
                       static_cast<wxCoord>(std::floor(b.x)), static_cast<wxCoord>(std::floor(b.y)));
}

CPaintToDC::CPaintToDC(wxDC* target, const CMatrix& documentToDevice, const CGraphicBase& element,
                       const CDoubleRect& box, const CDoubleRect& frameRect)
    : CPaintMatrixDC(target, BuildMatrix(documentToDevice, element, box, frameRect))
{}

// Static, because the constructor calls it to initialise its base. Only the centres of the two
// rectangles count; a difference in their sizes causes no scaling.
CMatrix CPaintToDC::BuildMatrix(const CMatrix& d, const CGraphicBase& element, const CDoubleRect& box,
                                const CDoubleRect& frameRect)
{
    const CDoublePoint c1 = box.getCenter();
    const CDoublePoint c2 = frameRect.getCenter();
    // Mirror-y flips horizontally and mirror-x vertically, as the element's own painting does.
    const double sx = element.GetFlagByte(1) ? -1.0 : 1.0;
    const double sy = element.GetFlagByte(0) ? -1.0 : 1.0;
    // Each Multiply puts its new step on the left, to act after those before: centre to origin,
    // mirror, rotate, move to the box, then to the device. With frame centre (10, 5), box centre
    // (50, 40), a horizontal flip and no rotation, point (20, 5) goes through (10, 0) and (-10, 0)
    // to (40, 40).
    CMatrix m = CMatrix::Translate(-c2.x, -c2.y);
    m = CMatrix::Multiply(CMatrix::Scale(sx, sy), m);
    m = CMatrix::Multiply(CMatrix::Rotate(element.GetRotation() * std::numbers::pi / 180.0), m);
    m = CMatrix::Multiply(CMatrix::Translate(c1.x, c1.y), m);
    return CMatrix::Multiply(d, m);
}

double AngleOfLine(const CDoublePoint& a, const CDoublePoint& b)
{
    const double vx = b.x - a.x;
    const double vy = b.y - a.y;
    const double length = std::hypot(vx, vy);
    // Coinciding points have no direction, and dividing by the length would give NaN.
    if (length == 0)
        return 0;
    // Rounding can push the ratio just past 1, where acos gives NaN. acos covers only 0 to π, so a
    // line going up gets its sign turned below: from (0, 0) to (0, -5) it is π/2, then -π/2, and
    // finally 3π/2.
    double angle = std::acos(std::clamp(vx / length, -1.0, 1.0));
    if (a.y > b.y)
        angle = -angle;
    while (angle < 0)
        angle += 2 * std::numbers::pi;
    return angle;
}

bool IsRightAngle(double degrees)
{
    // The cast drops the fraction, so 90.7 passes and 89.9 does not; 0, 180 and -90 pass as well.
    return static_cast<long long>(degrees) % 90 == 0;
}

} // namespace graphics
