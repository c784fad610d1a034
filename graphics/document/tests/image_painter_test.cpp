/*
 * Painting is checked here in two ways. Recording painters take the place of the drawing calls and
 * keep a list of source and destination rectangles, so slicing and tiling can be compared exactly;
 * the DC and context painters draw into real bitmaps whose pixels are read back. The later tests
 * paint a counting square through a document and a mask, to show when a cached mask is rebuilt and
 * where masked content appears. A bitmap is read only after its drawing context has released it or
 * gone out of scope.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/document/effect_dc.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_document_mask.h"
#include "graphics/document/image_painter.h"
#include "graphics/document/paint_context.h"

using namespace graphics;

namespace {

struct Piece
{
    // Part of the bitmap, in bitmap pixels.
    wxRect source;
    // Where that part lands on the target; a size different from the source's means it was
    // stretched.
    wxRect destination;
    // Lets EXPECT_EQ compare single pieces and whole vectors, which makes the drawing order part
    // of the check.
    bool operator==(const Piece&) const = default;
};

// Records the unscaled and stretched pieces instead of drawing them.
class CRecordingPainter : public CImagePainter
{
public:
    void DrawAt(int x, int y, const wxBitmap& bitmap, const wxRect* source) override
    {
        // A null source stands for the whole bitmap, so it is recorded as a full rectangle and
        // tests needn't tell the two forms apart.
        const wxRect s = source ? *source : wxRect(0, 0, bitmap.GetWidth(), bitmap.GetHeight());
        // Unscaled drawing passes no size, so the destination takes the source's: a 10 x 8 part at
        // 2, 0 is recorded as 2, 0, 10, 8.
        pieces.push_back({s, wxRect(x, y, s.width, s.height)});
    }
    void DrawStretched(int x, int y, int w, int h, const wxBitmap& bitmap, const wxRect* source) override
    {
        const wxRect s = source ? *source : wxRect(0, 0, bitmap.GetWidth(), bitmap.GetHeight());
        pieces.push_back({s, wxRect(x, y, w, h)});
    }
    // In drawing order; pieces gather over several calls, hence a fresh painter for each case.
    std::vector<Piece> pieces;
};

TEST(ImagePainter, NineSlicePieces)
{
    const wxBitmap bitmap(30, 20, 24);
    {
        CRecordingPainter painter;
        // With no margins and a destination of the bitmap's own size there is nothing to slice,
        // and one whole piece at 5, 6 is expected.
        painter.DrawScaled(CDoubleRect(5.0, 6.0, 30.0, 20.0), bitmap, CMargins(), 0);
        ASSERT_EQ(painter.pieces.size(), 1u);
        EXPECT_EQ(painter.pieces[0], (Piece{wxRect(0, 0, 30, 20), wxRect(5, 6, 30, 20)}));
    }
    {
        CRecordingPainter painter;
        painter.DrawScaled(CDoubleRect(0.0, 0.0, 60.9, 40.2), bitmap, CMargins(), 0);
        ASSERT_EQ(painter.pieces.size(), 1u);
        // Fractions are cut off, not rounded: 60.9 x 40.2 becomes 60 x 40.
        EXPECT_EQ(painter.pieces[0].destination, wxRect(0, 0, 60, 40));
    }
    {
        // Margins at the bitmap's own size reassemble it from nine pieces of their own sizes.
        CRecordingPainter painter;
        CMargins margins;
        // Unequal margins show up swapped sides: the columns are 11 margin pixels plus a middle of
        // 19, the rows 7 plus a middle of 13.
        margins.Set(5, 4, 6, 3);
        painter.DrawScaled(CDoubleRect(0.0, 0.0, 30.0, 20.0), bitmap, margins, 0);
        ASSERT_EQ(painter.pieces.size(), 9u);
        int area = 0;
        for (const Piece& piece : painter.pieces) {
            EXPECT_EQ(piece.source.GetSize(), piece.destination.GetSize());
            EXPECT_EQ(piece.source.GetPosition(), piece.destination.GetPosition());
            area += piece.source.width * piece.source.height;
        }
        // The positions and sizes already match, so one piece missing or too large would move the
        // sum away from 600.
        EXPECT_EQ(area, 30 * 20);
    }
    {
        // Margins larger than the destination: only the four corners, overlapping.
        CRecordingPainter painter;
        CMargins margins;
        // The side margins need 20 of 12 pixels and the upper and lower ones 16 of 10, so no room
        // is left for edges or a centre. Corners keep their full size and are placed from their
        // own side: the right ones at 12 - 10 = 2, the bottom ones at 10 - 8 = 2.
        margins.Set(10, 8, 10, 8);
        painter.DrawScaled(CDoubleRect(0.0, 0.0, 12.0, 10.0), bitmap, margins, 0);
        // Clockwise from the top left. As the corners overlap, this order decides which one stays
        // on top.
        const std::vector<Piece> corners = {
            {wxRect(0, 0, 10, 8), wxRect(0, 0, 10, 8)},
            {wxRect(20, 0, 10, 8), wxRect(2, 0, 10, 8)},
            {wxRect(20, 12, 10, 8), wxRect(2, 2, 10, 8)},
            {wxRect(0, 12, 10, 8), wxRect(0, 2, 10, 8)},
        };
        EXPECT_EQ(painter.pieces, corners);
    }
}

TEST(ImagePainter, TiledRowsAndColumns)
{
    const wxBitmap bitmap(10, 10, 24);
    CRecordingPainter painter;
    painter.DrawTiled(CDoubleRect(0.0, 0.0, 25.0, 15.0), bitmap);
    std::vector<Piece> expected;
    for (int row : {0, 10})
        for (int column : {0, 10, 20}) {
            // The last column has 25 - 20 = 5 pixels left and the last row 15 - 10 = 5. Tiles
            // there are cut from the bitmap's top left, never squeezed.
            const wxSize size(column == 20 ? 5 : 10, row == 10 ? 5 : 10);
            expected.push_back({wxRect(wxPoint(0, 0), size), wxRect(wxPoint(column, row), size)});
        }
    EXPECT_EQ(painter.pieces, expected);

    CRecordingPainter none;
    // An area without width draws nothing, though its height is positive.
    none.DrawTiled(CDoubleRect(0.0, 0.0, 0.0, 15.0), bitmap);
    EXPECT_TRUE(none.pieces.empty());
}

// A small picture tiled over a large area (a skin may tile one pixel over a page) is drawn in a few pieces, with the
// same pixels, its transparency and its place in the grid kept.
TEST(ImagePainter, ASmallPictureOverALargeAreaIsDrawnInAFewPiecesWithTheSamePixels)
{
    // Two pixels side by side: opaque red, then fully transparent.
    wxImage two(2, 1);
    two.SetRGB(0, 0, 255, 0, 0);
    // Blue under the transparent pixel: if the alpha were lost on the way, blue would show and be
    // counted as wrong.
    two.SetRGB(1, 0, 0, 0, 255);
    // SetAlpha needs an alpha channel to write to, and a new wxImage has none.
    two.InitAlpha();
    two.SetAlpha(0, 0, 255);
    two.SetAlpha(1, 0, 0);
    const wxBitmap bitmap(two, 32);

    const struct
    {
        const char* name;
        wxRect area;
    } cases[] = {
        {"a whole page", wxRect(0, 0, 600, 400)},
        {"an area off the grid, ending in half a tile", wxRect(3, 5, 301, 123)},
        {"one row", wxRect(0, 7, 600, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingPainter recorded;
        recorded.DrawTiled(c.area.x, c.area.y, c.area.width, c.area.height, bitmap);
        // One piece for each tile would be 300 x 400 = 120000 on the whole page, so the painter
        // has to draw larger blocks of repeated tiles.
        EXPECT_LE(recorded.pieces.size(), 12u);
        // The pieces cover the area exactly, each at a place a tile of the picture would start.
        long long covered = 0;
        for (const Piece& piece : recorded.pieces) {
            EXPECT_TRUE(c.area.Contains(piece.destination)) << piece.destination.x << "," << piece.destination.y;
            // A piece starting at an odd offset would swap the red and the clear columns. Rows
            // need no such check, as the picture is one pixel high.
            EXPECT_EQ((piece.destination.x - c.area.x) % 2, 0);
            covered += static_cast<long long>(piece.destination.width) * piece.destination.height;
        }
        // Together with the containment check above, this finds parts left out or drawn twice.
        EXPECT_EQ(covered, static_cast<long long>(c.area.width) * c.area.height);

        wxBitmap target(640, 480, 24);
        {
            // The inner block ends the DC's life and so deselects the target, which must happen
            // before the bitmap is converted.
            wxMemoryDC dc(target);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            CImagePainterDC painter(&dc);
            painter.DrawTiled(c.area.x, c.area.y, c.area.width, c.area.height, bitmap);
        }
        const wxImage drawn = target.ConvertToImage();
        int wrong = 0;
        for (int y = 0; y < drawn.GetHeight(); ++y)
            for (int x = 0; x < drawn.GetWidth(); ++x) {
                // Counted from the area's own left side, not from the target's: in the area
                // starting at x = 3 the columns 3, 5, 7 up to 303 are red.
                const bool red = c.area.Contains(x, y) && (x - c.area.x) % 2 == 0;
                const wxColour expected = red ? wxColour(255, 0, 0) : wxColour(255, 255, 255);
                if (wxColour(drawn.GetRed(x, y), drawn.GetGreen(x, y), drawn.GetBlue(x, y)) != expected)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A target that shows only part of what is drawn.
class CWindowedPainter : public CRecordingPainter
{
public:
    explicit CWindowedPainter(const CDoubleRect& shown) : m_shown(shown) {}
    bool GetVisibleArea(CDoubleRect& area) const override
    {
        // Tiling asks for this area and may skip tiles outside it; returning true says that the
        // area is known.
        area = m_shown;
        return true;
    }

private:
    CDoubleRect m_shown;
};

TEST(ImagePainter, TilesAreDrawnOnlyWhereTheTargetShowsThemInTheirPlaces)
{
    // At 10 x 10 the tiles are expected one by one, so the recorded positions map directly to grid
    // places.
    const wxBitmap bitmap(10, 10, 24);
    // The window runs from 100 to 130 both ways. From -3 the columns fall on 97, 107, 117 and 127,
    // where 97 still reaches to 107; from 1 the rows fall on 91 to 121, and 131 is already
    // outside. The huge area has 1e11 tiles along each side and a start beyond the range of int,
    // so the first visible tile must be computed, not walked to.
    const struct
    {
        const char* name;
        CDoubleRect area;
        std::vector<int> columns, rows;
    } cases[] = {
        {"an area far larger than the target", CDoubleRect(-1e12, -1e12, 3e12, 3e12), {100, 110, 120}, {100, 110, 120}},
        {"an area starting off the grid",
         CDoubleRect(-3.0, 1.0, 1000.0, 1000.0),
         {97, 107, 117, 127},
         {91, 101, 111, 121}},
        {"an area ending inside the target", CDoubleRect(0.0, 0.0, 115.0, 200.0), {100, 110}, {100, 110, 120}},
        {"an area beside the target", CDoubleRect(0.0, 0.0, 99.0, 1000.0), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWindowedPainter painter(CDoubleRect(100.0, 100.0, 30.0, 30.0));
        painter.DrawTiled(c.area, bitmap);
        std::vector<wxPoint> expected, drawn;
        for (const int row : c.rows)
            for (const int column : c.columns)
                expected.emplace_back(column, row);
        for (const Piece& piece : painter.pieces)
            drawn.push_back(piece.destination.GetTopLeft());
        // Only the top left corners are compared, row by row; how far a tile is cut at the area's
        // end isn't tested here.
        EXPECT_EQ(drawn, expected);
    }
}

TEST(ImagePainter, EdgeModes)
{
    const wxBitmap bitmap(30, 20, 24);
    CMargins margins;
    margins.Set(5, 5, 5, 5);
    CRecordingPainter tiled;
    // Mode 1 repeats the edge slices instead of stretching them.
    tiled.edgeMode = 1;
    tiled.DrawScaled(CDoubleRect(0.0, 0.0, 60.0, 20.0), bitmap, margins, 0);
    // Top and bottom edges (50 wide from 20-wide pieces) tile as 20, 20, 10 each.
    int narrow = 0;
    // The top edge starts at x = 5, so its tiles begin at 5, 25 and 45, and the last is cut to 55
    // - 45 = 10.
    for (const Piece& piece : tiled.pieces)
        if (piece.destination.y == 0 && piece.destination.x == 45 && piece.destination.width == 10)
            ++narrow;
    EXPECT_EQ(narrow, 1);
    CRecordingPainter hidden;
    hidden.edgeMode = 2;
    hidden.DrawScaled(CDoubleRect(0.0, 0.0, 60.0, 20.0), bitmap, margins, 0);
    // Two of the nine slices are left out in mode 2; the count doesn't tell which.
    EXPECT_EQ(hidden.pieces.size(), 7u);
}

TEST(ImagePainter, DcPainterStretchesOnlyWhatDoesNotFit)
{
    wxImage source(2, 2);
    source.SetRGB(0, 0, 255, 0, 0);
    source.SetRGB(1, 0, 0, 255, 0);
    source.SetRGB(0, 1, 0, 0, 255);
    source.SetRGB(1, 1, 255, 255, 255);
    const wxBitmap bitmap(source);
    wxBitmap target(10, 10, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        CImagePainterDC painter(&dc);
        painter.DrawScaled(CDoubleRect(0.0, 0.0, 2.0, 2.0), bitmap, CMargins(), 0);
        // Three times the size: each source pixel becomes a 3 x 3 block, so red starts at 4, 4 and
        // white ends at 9, 9.
        painter.DrawScaled(CDoubleRect(4.0, 4.0, 6.0, 6.0), bitmap, CMargins(), 0);
        dc.SelectObject(wxNullBitmap);
    }
    const wxImage out = target.ConvertToImage();
    EXPECT_EQ(out.GetRed(1, 0), 0);
    EXPECT_EQ(out.GetGreen(1, 0), 255);
    EXPECT_EQ(out.GetBlue(0, 1), 255);
    EXPECT_EQ(out.GetRed(4, 4), 255);
    EXPECT_EQ(out.GetBlue(9, 9), 255);
    // Between the two pictures the black background must be untouched.
    EXPECT_EQ(out.GetRed(3, 3), 0);
}

TEST(ImagePainter, ContextPainterKeepsSlicesCrisp)
{
    // Red corners, green edges, a blue centre; nine-sliced into 10 x 10 without smoothing.
    wxImage source(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const bool corner = x != 1 && y != 1;
            const bool centre = x == 1 && y == 1;
            source.SetRGB(x, y, corner ? 255 : 0, !corner && !centre ? 255 : 0, centre ? 255 : 0);
        }
    const wxBitmap bitmap(source);
    wxBitmap target = CreateWorkBitmap(10, 10);
    {
        CEffectBitmapGCDC dc(target);
        // Declared after the dc and before the painter, so at the end of the block the painter
        // goes first, then the context, then the dc.
        peru::P<TEffectGraphicsContext> context = GetEffectGraphicsContext(&dc);
        CImagePainterContext painter(context.get());
        CMargins margins;
        margins.Set(1, 1, 1, 1);
        // One-pixel margins leave the single blue pixel to fill 8 x 8, from 1, 1 to 8, 8.
        painter.DrawScaled(CDoubleRect(0.0, 0.0, 10.0, 10.0), bitmap, margins, 0);
    }
    const wxImage out = target.ConvertToImage();
    // The probes at 1, 1 and 8, 8 sit at the outermost pixels of the centre, where smoothing would
    // first mix in the neighbouring colours.
    struct Probe
    {
        int x, y;
        unsigned char r, g, b;
    } probes[] = {{0, 0, 255, 0, 0}, {9, 9, 255, 0, 0}, {5, 0, 0, 255, 0}, {0, 5, 0, 255, 0},
                  {1, 1, 0, 0, 255}, {8, 8, 0, 0, 255}, {5, 5, 0, 0, 255}};
    for (const Probe& p : probes) {
        EXPECT_EQ(out.GetRed(p.x, p.y), p.r) << p.x << "," << p.y;
        EXPECT_EQ(out.GetGreen(p.x, p.y), p.g) << p.x << "," << p.y;
        EXPECT_EQ(out.GetBlue(p.x, p.y), p.b) << p.x << "," << p.y;
    }
}

TEST(PaintHelpers, AngleOfLineAndRightAngles)
{
    // With y pointing down, straight up is three quarters of a turn, not a negative angle.
    EXPECT_DOUBLE_EQ(AngleOfLine({0, 0}, {0, -1}), 3 * std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(AngleOfLine({0, 0}, {1, 0}), 0);
    EXPECT_DOUBLE_EQ(AngleOfLine({0, 0}, {0, 1}), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(AngleOfLine({1, 1}, {0, 1}), std::numbers::pi);
    // 180.5 passes while 89.9 doesn't: a fraction above a multiple of 90 is tolerated, one just
    // below isn't.
    for (double degrees : {0.0, 90.0, 180.5, 270.0, -90.0})
        EXPECT_TRUE(IsRightAngle(degrees)) << degrees;
    for (double degrees : {45.0, 89.9, 91.0})
        EXPECT_FALSE(IsRightAngle(degrees)) << degrees;
}

TEST(PaintHelpers, RepaintRequestKeepsTheSmallest)
{
    CPaintContext context(nullptr, nullptr);
    context.RequestRepaint(40);
    // A later, longer delay must not postpone a repaint already asked for.
    context.RequestRepaint(100);
    EXPECT_EQ(context.repaintAfter, 40);
    context.RequestRepaint(20);
    EXPECT_EQ(context.repaintAfter, 20);
}

// A solid square in a colour; counts its paints.
class CSquare : public CGraphicElement
{
public:
    static peru::P<CSquare> Create(const wxColour& colour)
    {
        auto square = peru::adoptPtr(new CSquare());
        square->colour = colour;
        return square;
    }
    peru::P<CGraphicElement> Clone() const override { return Create(colour); }
    int GetType() const override { return kTypeRectangle; }
    void Paint(CPaintContext& context) override
    {
        ++paints;
        // The element stores its centre and size in document units; the context's matrix turns
        // them into device pixels.
        const CDoubleRect r = CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetSize()));
        // Without a transparent pen, an outline in whatever pen was set before would edge the
        // square.
        context.target->SetPen(*wxTRANSPARENT_PEN);
        context.target->SetBrush(wxBrush(colour));
        context.target->DrawRectangle(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                                      static_cast<int>(r.height));
        // A fixed delay that the masked test looks for in the outer context.
        context.RequestRepaint(70);
    }
    wxColour colour;
    int paints = 0;
};

// A 40 x 30 view moved right by shift. The dc may be null when only the mask's bitmap is wanted,
// as the mask paints its elements on a target of its own.
CPaintContext deviceContext(wxDC* dc, double shift)
{
    CPaintContext context(dc, nullptr);
    context.matrix = CMatrix::Translate(shift, 0);
    context.deviceRect = CDoubleRect(0.0, 0.0, 40.0, 30.0);
    context.visibleRect = context.deviceRect;
    return context;
}

TEST(DocumentMask, CacheFollowsElementsNotSmallMoves)
{
    auto mask = CGraphicDocumentMask::Create();
    auto square = CSquare::Create(*wxWHITE);
    square->SetCenter({10, 10});
    square->SetSize(10, 10);
    mask->AddElement(square);

    CPaintContext context = deviceContext(nullptr, 0);
    const wxBitmap* first = mask->GetMaskBitmap(context);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWidth(), 40);
    EXPECT_TRUE(first->GetMask() != nullptr);
    EXPECT_EQ(square->paints, 1);

    context = deviceContext(nullptr, 0.05);
    // The same pointer and an unchanged paint count show that a shift of 0.05 reuses the cached
    // bitmap.
    EXPECT_EQ(mask->GetMaskBitmap(context), first);
    EXPECT_EQ(square->paints, 1);

    // Changing an element makes the cache stale even though the context stays the same.
    square->SetCenter({12, 10});
    mask->GetMaskBitmap(context);
    EXPECT_EQ(square->paints, 2);

    context = deviceContext(nullptr, 3);
    mask->GetMaskBitmap(context);
    // A shift of 3 is too large for the cached bitmap, so the limit lies somewhere between 0.05
    // and 3.
    EXPECT_EQ(square->paints, 3);
}

TEST(DocumentMask, MaskedPaintingShowsOnlyInsideTheMask)
{
    auto document = CGraphicDocument::Create();
    auto content = CSquare::Create(*wxRED);
    content->SetCenter({20, 15});
    content->SetSize(40, 30);
    document->AddElement(content);

    auto mask = CGraphicDocumentMask::Create();
    auto hole = CSquare::Create(*wxWHITE);
    hole->SetCenter({10, 10});
    hole->SetSize(10, 10);
    mask->AddElement(hole);

    wxBitmap target(40, 30, 24);
    // Declared outside the block so that repaintAfter can be read after the dc is gone.
    CPaintContext context(nullptr, nullptr);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxBLUE_BRUSH);
        dc.Clear();
        context = deviceContext(&dc, 0);
        document->PaintMasked(context, mask.get());
        dc.SelectObject(wxNullBitmap);
    }
    // The delay requested while painting under the mask has to reach the caller's context, or
    // animated content would stop.
    EXPECT_EQ(context.repaintAfter, 70);
    const wxImage out = target.ConvertToImage();
    // The mask's square covers 5 to 15 both ways: 10, 10 turns red, while 30, 20 keeps the blue
    // background.
    EXPECT_EQ(out.GetRed(10, 10), 255);
    EXPECT_EQ(out.GetBlue(10, 10), 0);
    EXPECT_EQ(out.GetRed(30, 20), 0);
    EXPECT_EQ(out.GetBlue(30, 20), 255);

    // Without a mask (or with an empty one) the document paints everywhere.
    wxBitmap plain(40, 30, 24);
    {
        wxMemoryDC dc(plain);
        dc.SetBackground(*wxBLUE_BRUSH);
        dc.Clear();
        CPaintContext direct = deviceContext(&dc, 0);
        // The temporary mask lives until the end of this statement, long enough for the call.
        document->PaintMasked(direct, CGraphicDocumentMask::Create().get());
        dc.SelectObject(wxNullBitmap);
    }
    EXPECT_EQ(plain.ConvertToImage().GetRed(30, 20), 255);
}

} // namespace
