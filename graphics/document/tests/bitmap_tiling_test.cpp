/*
 * Checks how a document is cut into cached bitmap tiles, and the helpers that draw documents into
 * bitmaps, fade them and show them in sequence. The tests put a box of one colour in a document,
 * render it, then compare single pixels and the number of times the box was painted. The count
 * tells a cached result from a fresh one, which pixels alone cannot show. Probed pixels lie away
 * from shape edges, so the checks do not depend on how an edge is smoothed.
 */
#include <gtest/gtest.h>

#include <wx/graphics.h>
#include <wx/image.h>

#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/bitmap_tiling.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/element_types.h"
#include "graphics/document/paint_context.h"

using namespace graphics;

namespace {

// An opaque box of one colour that counts how often it was painted.
class CCountingBox : public CGraphicElement
{
public:
    static peru::P<CCountingBox> Create(const CDoubleRect& rect, const wxColour& colour)
    {
        auto box = peru::adoptPtr(new CCountingBox());
        box->SetSize(rect.width, rect.height);
        box->SetCenter(rect.getCenter());
        box->colour = colour;
        return box;
    }
    // Returns null, so this box suits only code that paints the element it was given; a copy would
    // also have a counter of its own, out of the test's sight.
    peru::P<CGraphicElement> Clone() const override { return nullptr; }
    int GetType() const override { return kTypeRectangle; }
    void Paint(CPaintContext& context) override
    {
        // Counted before drawing, so a paint counts even when nothing of it lands on the bitmap.
        ++paints;
        // The matrix is applied to the rectangle here and the result is drawn as it is, so the
        // graphics context must not apply the same matrix again.
        const CDoubleRect r = CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetSize()));
        wxGraphicsContext* gc = context.target->GetGraphicsContext();
        gc->SetBrush(wxBrush(colour));
        // Without an outline only the brush's colour reaches the target, which lets the tests
        // compare pixels exactly.
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->DrawRectangle(r.x, r.y, r.width, r.height);
    }
    wxColour colour;
    int paints = 0;
};

// The content box is given apart from the element's own size, so a test can pair a 10 x 10 box
// with a document that has no extent.
peru::P<CGraphicDocument> documentWith(const peru::P<CCountingBox>& box, const CDoubleRect& contentBox)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    document->AddElement(box);
    document->SetContentBox(contentBox);
    return document;
}

wxBitmap greyBitmap(int size, unsigned char value, int depth)
{
    wxImage image(size, size);
    image.Clear(value);
    return wxBitmap(image, depth);
}

// An image without an alpha channel reads as opaque, so its pixels compare equal to solid colours
// such as *wxRED. Where nothing was drawn, the tests look for alpha 0.
wxColour pixel(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
                    image.HasAlpha() ? image.GetAlpha(x, y) : 255);
}

struct TiledPage : testing::Test
{
    // A tall red page, 10 wide and 100 high, in tiles of 10 x 10 drawn at 20 x 20 pixels.
    peru::P<CCountingBox> box = CCountingBox::Create(CDoubleRect(0.0, 0.0, 10.0, 100.0), *wxRED);
    // Members are initialised in the order of their declaration, so box has to stay above
    // document.
    peru::P<CGraphicDocument> document = documentWith(box, CDoubleRect(0.0, 0.0, 10.0, 100.0));
    // Room for four tiles of 20 x 20 pixels, one above the other.
    wxBitmap target = CreateWorkBitmap(20, 80);

    void paint(CGraphicBitmapTiling& tiling, const CDoubleRect& visible)
    {
        // The dc is gone when this returns, before a test converts target to an image.
        CEffectBitmapDC dc(target);
        tiling.Paint(dc, visible);
    }
};

} // namespace

TEST_F(TiledPage, SameWindowIsRenderedOnce)
{
    CGraphicBitmapTiling tiling(document, wxSize(20, 20), CDoubleSize(10, 10), 4);
    paint(tiling, CDoubleRect(0.0, 0.0, 10.0, 10.0));
    paint(tiling, CDoubleRect(0.0, 0.0, 10.0, 10.0));
    EXPECT_EQ(box->paints, 1);
    ASSERT_EQ(tiling.GetTileCount(), 1);
    EXPECT_TRUE(tiling.GetTileRect(0).isNearlyEqual(CDoubleRect(0.0, 0.0, 10.0, 10.0)));
    EXPECT_EQ(pixel(target.ConvertToImage(), 10, 10), *wxRED);
}

TEST_F(TiledPage, CapacityKeepsTheNewestAfterDrawingAll)
{
    CGraphicBitmapTiling tiling(document, wxSize(20, 20), CDoubleSize(10, 10), 2);
    // A window 25 units high touches the rows at 0, 10 and 20, so three tiles are drawn at pixel
    // rows 0, 20 and 40, one more than the capacity. The probes at 5, 25 and 45 hit one tile each,
    // and 65 lies in the fourth row, which stays bare.
    paint(tiling, CDoubleRect(0.0, 0.0, 10.0, 25.0));
    EXPECT_EQ(box->paints, 3);
    const wxImage drawn = target.ConvertToImage();
    for (int y : {5, 25, 45})
        EXPECT_EQ(pixel(drawn, 10, y), *wxRED) << y;
    EXPECT_EQ(pixel(drawn, 10, 65).Alpha(), 0);
    ASSERT_EQ(tiling.GetTileCount(), 2);
    // The tile at 0 was dropped as the oldest, and the other two keep their order.
    EXPECT_DOUBLE_EQ(tiling.GetTileRect(0).y, 10);
    EXPECT_DOUBLE_EQ(tiling.GetTileRect(1).y, 20);

    // Scrolling back renders the dropped tile again.
    paint(tiling, CDoubleRect(0.0, 0.0, 10.0, 5.0));
    EXPECT_EQ(box->paints, 4);
}

TEST_F(TiledPage, MoreThanFortyTilesThrow)
{
    CGraphicBitmapTiling fits(document, wxSize(2, 2), CDoubleSize(1, 1), 40);
    // 10 x 4 units in tiles of 1 x 1 make exactly 40, the largest number one call accepts.
    EXPECT_NO_THROW(paint(fits, CDoubleRect(0.0, 0.0, 10.0, 4.0)));
    EXPECT_EQ(fits.GetTileCount(), 40);

    CGraphicBitmapTiling tiling(document, wxSize(2, 2), CDoubleSize(1, 1), 2);
    try {
        // One tile more than the limit. The page is only 10 units wide, so tiles beyond its edge
        // count as well.
        paint(tiling, CDoubleRect(0.0, 0.0, 41.0, 1.0));
        FAIL() << "no error";
    } catch (const peru::CError& error) {
        EXPECT_EQ(peru::toWxString(error.getText()), "Cache size exceeded for CGraphicBitmapTiling");
    }
    // What was rendered stays cached.
    EXPECT_EQ(tiling.GetTileCount(), 41);
}

TEST_F(TiledPage, TilesWithAnotherPixelAspectKeepTheirRows)
{
    // 20 x 10 pixels for 10 x 10 units: rows are 10 pixels apart, not 20.
    CGraphicBitmapTiling tiling(document, wxSize(20, 10), CDoubleSize(10, 10), 4);
    paint(tiling, CDoubleRect(0.0, 0.0, 10.0, 20.0));
    const wxImage drawn = target.ConvertToImage();
    EXPECT_EQ(pixel(drawn, 5, 5), *wxRED);
    EXPECT_EQ(pixel(drawn, 5, 15), *wxRED);
    // Rows 20 pixels apart would leave y = 15 bare and colour y = 25 instead.
    EXPECT_EQ(pixel(drawn, 5, 25).Alpha(), 0);
}

TEST_F(TiledPage, RollFrameMovesTheWindowOverTheContent)
{
    CGraphicBitmapTiling tiling(document, wxSize(20, 20), CDoubleSize(10, 10), 8);
    // At the start the window lies just above the content: nothing shows.
    wxBitmap first =
        RenderTilingFrame(&tiling, 20, 20, 10, nullptr, CDoubleRect(0.0, 0.0, 10.0, 100.0), wxSize(10, 10), 0);
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(pixel(first.ConvertToImage(), 10, 10).Alpha(), 0);
    // Half way the window is in the middle of the page.
    wxBitmap middle =
        RenderTilingFrame(&tiling, 20, 20, 10, nullptr, CDoubleRect(0.0, 0.0, 10.0, 100.0), wxSize(10, 10), 5);
    EXPECT_EQ(pixel(middle.ConvertToImage(), 10, 10), *wxRED);
    // Without a tiling the frame is the background alone.
    wxBitmap background = greyBitmap(20, 0x40, 32);
    wxBitmap plain = RenderTilingFrame(nullptr, 20, 20, 10, &background, CDoubleRect(), wxSize(10, 10), 5);
    EXPECT_EQ(pixel(plain.ConvertToImage(), 3, 3), wxColour(0x40, 0x40, 0x40));
}

TEST(BitmapUtilities, EmptyRectangleDrawsNothing)
{
    auto box = CCountingBox::Create(CDoubleRect(0.0, 0.0, 10.0, 10.0), *wxRED);
    auto document = documentWith(box, CDoubleRect(0.0, 0.0, 10.0, 10.0));
    wxBitmap bitmap = CreateWorkBitmap(8, 8);
    // A width of 0 would give no usable scale; the count of 0 shows that the document is not
    // painted at all, rather than painted out of sight.
    RenderDocumentRect(bitmap, document.get(), 8, 8, CDoubleRect(0.0, 0.0, 0.0, 10.0));
    EXPECT_EQ(box->paints, 0);
    EXPECT_EQ(pixel(bitmap.ConvertToImage(), 4, 4).Alpha(), 0);
    // A normal one scales uniformly from its top-left.
    RenderDocumentRect(bitmap, document.get(), 8, 8, CDoubleRect(5.0, 0.0, 10.0, 10.0));
    const wxImage image = bitmap.ConvertToImage();
    EXPECT_EQ(pixel(image, 1, 4), *wxRED);
    EXPECT_EQ(pixel(image, 6, 4).Alpha(), 0);
}

TEST(BitmapUtilities, FadeAlphaTable)
{
    // The ramp is steeper than a straight line: halfway through the fade it gives 190, not 127,
    // and at 0.79 it has already reached 255. The maximum cuts the ramp off instead of scaling it,
    // so at 0.5 a maximum of 100 gives 100, not 75. The times 0.5 and 9.5 agree because the end of
    // the slot mirrors its start.
    struct Case
    {
        double time, slot, fade;
        int maximum, expected;
    } cases[] = {
        {0, 10, 1, 200, 0},   {1, 10, 1, 200, 200},   {1, 10, 1, 255, 255},
        {5, 10, 1, 180, 180}, {0.5, 10, 1, 255, 190}, {9.5, 10, 1, 255, 190},
        {10, 10, 1, 255, 0},  {0.5, 10, 1, 100, 100}, {0.79, 10, 1, 255, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FadeAlpha(c.time, c.slot, c.fade, c.maximum), c.expected) << c.time << " " << c.maximum;
}

TEST(BitmapUtilities, LimitAlpha)
{
    wxImage image(2, 1);
    image.SetRGB(0, 0, 10, 20, 30);
    image.SetRGB(1, 0, 10, 20, 30);
    // SetAlpha needs the channel to exist, so it is created first.
    image.InitAlpha();
    image.SetAlpha(0, 0, 255);
    image.SetAlpha(1, 0, 100);
    // The limit is an upper bound, not a factor: 255 comes down to 150, while 100 is below it and
    // stays.
    const wxImage limited = LimitAlpha(wxBitmap(image, 32), 150).ConvertToImage();
    ASSERT_TRUE(limited.HasAlpha());
    EXPECT_EQ(limited.GetAlpha(0, 0), 150);
    EXPECT_EQ(limited.GetAlpha(1, 0), 100);

    wxImage opaque(1, 1);
    opaque.SetRGB(0, 0, 1, 2, 3);
    // A bitmap of 24 bits has no alpha channel; the result must gain one to carry the 40.
    const wxImage capped = LimitAlpha(wxBitmap(opaque, 24), 40).ConvertToImage();
    ASSERT_TRUE(capped.HasAlpha());
    EXPECT_EQ(capped.GetAlpha(0, 0), 40);
}

TEST(BitmapUtilities, SequenceShowsOneDocumentPerSlot)
{
    const wxColour colours[] = {*wxRED, *wxGREEN, *wxBLUE, wxColour(255, 255, 0)};
    std::vector<peru::P<CCountingBox>> boxes;
    std::vector<peru::P<CGraphicContainer>> documents;
    for (const wxColour& colour : colours) {
        boxes.push_back(CCountingBox::Create(CDoubleRect(0.0, 0.0, 10.0, 10.0), colour));
        documents.push_back(documentWith(boxes.back(), CDoubleRect(0.0, 0.0, 10.0, 10.0)));
    }
    // Reads the counters at the moment of the call. They add up over the frames, so each expected
    // list includes the earlier paints.
    auto painted = [&boxes] {
        std::vector<int> counts;
        for (const auto& box : boxes)
            counts.push_back(box->paints);
        return counts;
    };

    // Four documents over 8: slots of 2, and a time on a boundary belongs to the earlier slot.
    EXPECT_TRUE(RenderDocumentSequenceFrame(documents, 8, nullptr, "bt_transparent", 10, 10, 2, 255).IsOk());
    EXPECT_EQ(painted(), (std::vector<int>{1, 0, 0, 0}));
    RenderDocumentSequenceFrame(documents, 8, nullptr, "bt_transparent", 10, 10, 2.001, 255);
    EXPECT_EQ(painted(), (std::vector<int>{1, 1, 0, 0}));
    // The end of the whole time still belongs to the last slot. The third document has had no
    // frame yet, so its count stays 0.
    RenderDocumentSequenceFrame(documents, 8, nullptr, "bt_transparent", 10, 10, 8, 255);
    EXPECT_EQ(painted(), (std::vector<int>{1, 1, 0, 1}));
    // Past the end, or with no documents, the result is an invalid bitmap rather than an empty
    // frame.
    EXPECT_FALSE(RenderDocumentSequenceFrame(documents, 8, nullptr, "bt_transparent", 10, 10, 8.5, 255).IsOk());
    EXPECT_FALSE(RenderDocumentSequenceFrame({}, 8, nullptr, "bt_transparent", 10, 10, 1, 255).IsOk());

    // Mid-slot: transparent style caps the alpha at the maximum; other styles lay the document
    // fully over the background.
    const wxImage transparent =
        RenderDocumentSequenceFrame(documents, 8, nullptr, "bt_transparent", 10, 10, 5, 255).ConvertToImage();
    EXPECT_EQ(pixel(transparent, 5, 5), *wxBLUE);
    const wxImage capped =
        RenderDocumentSequenceFrame(documents, 8, nullptr, "bt_transparent", 10, 10, 5, 128).ConvertToImage();
    EXPECT_EQ(capped.GetAlpha(5, 5), 128);
    wxBitmap background = greyBitmap(10, 0x20, 24);
    // Time 3 is the middle of the second slot. The maximum of 128 has no effect in this style:
    // pure green comes out, not a mix with the grey.
    const wxImage over =
        RenderDocumentSequenceFrame(documents, 8, &background, "bt_color", 10, 10, 3, 128).ConvertToImage();
    EXPECT_EQ(pixel(over, 5, 5), *wxGREEN);

    // A first document without extent frames nothing.
    auto lone = CCountingBox::Create(CDoubleRect(0.0, 0.0, 10.0, 10.0), *wxRED);
    std::vector<peru::P<CGraphicContainer>> empty{documentWith(lone, CDoubleRect(0.0, 0.0, 0.0, 0.0))};
    // Unlike a time past the end, this still gives a bitmap that can be read, with nothing painted
    // on it.
    const wxBitmap nothing = RenderDocumentSequenceFrame(empty, 8, nullptr, "bt_transparent", 10, 10, 4, 255);
    EXPECT_EQ(lone->paints, 0);
    EXPECT_EQ(pixel(nothing.ConvertToImage(), 5, 5).Alpha(), 0);
}
