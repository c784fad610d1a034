/*
 * Paints with the drawing helpers and the effect DCs, then reads pixels back to check what
 * arrived. The drawing tests share one path: a work bitmap is painted inside a block, the DC is
 * destroyed at its end, and the bitmap becomes a wxImage whose alpha tells ink from untouched
 * canvas. The alpha helpers are compared with a plain per-pixel calculation. The window test needs
 * a display, since it opens a real frame and pumps events until the frame has painted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <wx/frame.h>
#include <wx/image.h>

#include "graphics/document/drawing_helpers.h"
#include "graphics/document/effect_dc.h"

using namespace graphics;

namespace {

wxImage render(int w, int h, const std::function<void(wxDC&)>& paint)
{
    wxBitmap bitmap = CreateWorkBitmap(w, h);
    {
        // The DC must be gone before ConvertToImage, so that no DC still holds the bitmap when its
        // pixels are read.
        CEffectBitmapDC dc(bitmap);
        paint(dc);
    }
    return bitmap.ConvertToImage();
}

// The first and last columns that hold any ink.
std::pair<int, int> inkColumns(const wxImage& image)
{
    // A blank image returns -1 for both. Columns are visited left to right, so first is set once
    // while last is overwritten until the end.
    int first = -1, last = -1;
    for (int x = 0; x < image.GetWidth(); ++x)
        for (int y = 0; y < image.GetHeight(); ++y)
            if (image.GetAlpha(x, y) > 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
    return {first, last};
}

} // namespace

TEST(DrawingHelpers, TextAlignment)
{
    const CDoubleRect rect(0.0, 0.0, 200.0, 30.0);
    auto draw = [&](int alignment, const CDoubleRect& r) {
        return inkColumns(render(200, 30, [&](wxDC& dc) {
            dc.SetFont(wxFontInfo(12));
            dc.SetTextForeground(*wxBLACK);
            DrawTextAligned(dc, "Wide", r, alignment);
        }));
    };
    const auto left = draw(wxALIGN_LEFT, rect);
    const auto centre = draw(wxALIGN_CENTER, rect);
    const auto right = draw(wxALIGN_RIGHT, rect);
    // This has to come first: the -1 of a blank image would pass the check below.
    ASSERT_GE(left.first, 0);
    EXPECT_LT(left.first, 5);
    // The middle of the ink should be the middle of the 200 wide rectangle; the tolerance covers
    // the unequal blank margins of the outer letters.
    EXPECT_NEAR((centre.first + centre.second) / 2.0, 100, 6);
    EXPECT_GT(right.second, 190);
    // Too narrow a rectangle draws nothing.
    EXPECT_EQ(draw(wxALIGN_LEFT, CDoubleRect(0.0, 0.0, 10.0, 30.0)).first, -1);
}

TEST(DrawingHelpers, NameTagBox)
{
    const wxImage image = render(120, 40, [](wxDC& dc) { DrawNameTag(dc, "Title", true, 3, 4); });
    EXPECT_LT(image.GetRed(3, 4), 60); // black frame
    EXPECT_GT(image.GetAlpha(3, 4), 200);
    // One pixel left of the requested x of 3 stays empty, so the frame begins exactly there.
    EXPECT_EQ(image.GetAlpha(2, 4), 0);
    bool red = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if (image.GetAlpha(x, y) == 255 && image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 60)
                red = true;
    EXPECT_TRUE(red);
}

TEST(DrawingHelpers, ColourPairFills)
{
    const CColourPair pair(*wxBLACK, *wxWHITE, 0);
    const wxImage linear =
        render(10, 100, [&](wxDC& dc) { FillColourPair(pair, dc, CDoubleRect(0.0, 0.0, 10.0, 100.0)); });
    EXPECT_LT(linear.GetRed(5, 1), 10);
    EXPECT_GT(linear.GetRed(5, 98), 245);
    // Row 50 of 100 is halfway from black to white, so about half of 255.
    EXPECT_NEAR(linear.GetRed(5, 50), 128, 10);

    CColourPair checker = pair;
    checker.mode = 1;
    const wxImage none =
        render(10, 10, [&](wxDC& dc) { FillColourPair(checker, dc, CDoubleRect(0.0, 0.0, 10.0, 10.0)); });
    EXPECT_EQ(none.GetAlpha(5, 5), 0);

    const CColourPair bands(wxColour(100, 100, 100), wxColour(200, 200, 200), 2);
    const wxImage two =
        render(10, 100, [&](wxDC& dc) { FillColourPair(bands, dc, CDoubleRect(0.0, 0.0, 10.0, 100.0)); });
    // Mode 2 shades each half separately: 100 times 1.2 gives 120 at the top, and 200 times 0.8
    // gives 160 at the bottom.
    EXPECT_NEAR(two.GetRed(5, 0), 120, 3); // the first colour brightened at the top
    EXPECT_NEAR(two.GetRed(5, 49), 100, 3);
    EXPECT_NEAR(two.GetRed(5, 50), 200, 3); // the second band starts with the second colour
    EXPECT_NEAR(two.GetRed(5, 99), 160, 3);
}

TEST(DrawingHelpers, AlphaFromMaskAndCopy)
{
    wxImage picture(2, 1);
    picture.SetRGB(0, 0, 10, 20, 30);
    picture.SetRGB(1, 0, 40, 50, 60);
    wxImage mask(2, 1);
    mask.SetRGB(0, 0, 255, 0, 0);
    mask.SetRGB(1, 0, 90, 0, 0);
    // The mask's red channel becomes the alpha, capped by the last argument: 255 is cut to 200,
    // while 90 passes unchanged.
    const wxImage made = MakeAlphaFromMask(wxBitmap(picture), wxBitmap(mask), 200).ConvertToImage();
    ASSERT_TRUE(made.HasAlpha());
    EXPECT_EQ(made.GetAlpha(0, 0), 200);
    EXPECT_EQ(made.GetAlpha(1, 0), 90);
    EXPECT_EQ(made.GetRed(1, 0), 40);

    // Every rendered document comes through here, also into produced videos: row by row, the same alpha as a
    // pixel-by-pixel reading of the mask, whatever the sizes.
    std::uint32_t seed = 12345;
    // The fixed seed repeats the same noise on every run. Unsigned overflow wraps by definition,
    // and the higher bits are taken because the low ones of such a generator repeat quickly.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<unsigned char>(seed >> 16);
    };
    // Picture size, then mask size: equal, then a mask narrower but taller, then one wider but
    // shorter.
    const wxSize sizes[][2] = {{wxSize(37, 23), wxSize(37, 23)}, {wxSize(37, 23), wxSize(20, 30)},
                               {wxSize(16, 9), wxSize(40, 4)}};
    for (const auto& [pictureSize, maskSize] : sizes) {
        wxImage noise(pictureSize), shape(maskSize);
        for (unsigned char* data : {noise.GetData(), shape.GetData()}) {
            const std::size_t bytes = data == noise.GetData() ? pictureSize.x * pictureSize.y * 3u
                                                              : maskSize.x * maskSize.y * 3u;
            for (std::size_t i = 0; i < bytes; ++i)
                data[i] = next();
        }
        const wxImage fast = MakeAlphaFromMask(wxBitmap(noise), wxBitmap(shape), 180).ConvertToImage();
        ASSERT_TRUE(fast.HasAlpha());
        for (int y = 0; y < pictureSize.y; ++y)
            for (int x = 0; x < pictureSize.x; ++x) {
                // Picture pixels beyond the mask become transparent: with the 20 wide mask, x 25
                // expects 0.
                const int expected = x < maskSize.x && y < maskSize.y ? std::min(180, int(shape.GetRed(x, y))) : 0;
                ASSERT_EQ(fast.GetAlpha(x, y), expected) << x << "," << y;
            }
    }

    const wxImage copied = CopyAlpha(wxBitmap(picture), wxBitmap(made, 32)).ConvertToImage();
    EXPECT_EQ(copied.GetAlpha(1, 0), 90);
    EXPECT_EQ(copied.GetGreen(1, 0), 50);
    EXPECT_FALSE(CopyAlpha(wxBitmap(picture), wxBitmap(mask)).ConvertToImage().HasAlpha());
}

namespace {

// Paints through the paint DC form of the effect DC, with the contrast outline.
class PaintedWindow : public wxFrame
{
public:
    PaintedWindow() : wxFrame(nullptr, wxID_ANY, "paint", wxDefaultPosition, wxSize(120, 80))
    {
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            CEffectPaintDC dc(this);
            ppi = dc.GetPPI();
            dc.SetGreyMode(true);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(*wxRED_BRUSH);
            dc.DrawRectangle(GetClientRect());
            // Counted last, so a nonzero count means that the whole handler ran.
            ++paints;
        });
    }
    int paints = 0;
    wxSize ppi;
};

} // namespace

TEST(EffectDCWindows, PaintAndWindowDCs)
{
    auto* frame = new PaintedWindow();
    frame->Show();
    frame->Raise();
    // Showing a window takes some event rounds. The limit turns a window that never paints into a
    // failure instead of a hang.
    for (int i = 0; i < 500 && frame->paints == 0; ++i) {
        frame->Refresh();
        frame->Update();
        wxYield();
    }
    EXPECT_GT(frame->paints, 0);
    EXPECT_EQ(frame->ppi, wxGetDisplayPPI());
    {
        wxClientDC client(frame);
        // Built on the client DC, so it is declared after it and destroyed before it.
        CEffectWindowGCDC dc(client);
        EXPECT_TRUE(dc.IsOk());
        EXPECT_EQ(dc.GetPPI(), wxGetDisplayPPI());
        wxCoord w = 0, h = 0;
        dc.GetTextExtent("Measure", &w, &h);
        EXPECT_GT(w, 0);
    }
    // A top-level window is deleted later, not inside Destroy, so events get one more turn.
    frame->Destroy();
    wxYield();
}

TEST(EffectDCWindows, MemoryAndBitmapGraphicsDCs)
{
    wxBitmap bitmap = CreateWorkBitmap(10, 10);
    {
        wxMemoryDC memory(bitmap);
        CEffectMemoryGCDC dc(memory);
        dc.SetMaskMode(true);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxBLUE_BRUSH);
        dc.DrawRectangle(0, 0, 5, 10);
        EXPECT_EQ(dc.GetPPI(), wxSize(96, 96));
    }
    {
        CEffectBitmapGCDC dc(bitmap);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxBLUE_BRUSH);
        dc.DrawRectangle(5, 0, 5, 10);
    }
    const wxImage image = bitmap.ConvertToImage();
    // The blue brush came out white under mask mode; the second DC on the same bitmap paints plain
    // blue, so the mode belongs to the DC.
    EXPECT_EQ(image.GetRed(2, 5), 255);
    EXPECT_EQ(image.GetBlue(7, 5), 255);
    EXPECT_EQ(image.GetRed(7, 5), 0);
}
