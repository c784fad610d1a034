/*
 * Paints small pieces of a document straight onto the DC it is given and derives the colours,
 * bitmaps, fonts and pens that painters need. The functions keep no state between calls; the
 * drawing ones measure text with the DC's current font, so the font has to be chosen before
 * measuring. Bitmap work goes through wxImage, where colour and alpha lie in separate byte arrays,
 * and returns a new bitmap while the inputs stay as they were.
 */
#include "graphics/document/drawing_helpers.h"

#include <algorithm>
#include <cmath>

#include <wx/image.h>

namespace graphics {

// With a rectangle at x 10, 100 wide, and text 40 wide, the text starts at 10 (left), 40 (centred)
// or 70 (right). Positions are cut to whole pixels.
void DrawTextAligned(wxDC& dc, const wxString& text, const CDoubleRect& rect, int alignment)
{
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(text, &w, &h);
    const int y = static_cast<int>(rect.y + (rect.height - h) * 0.5);
    int x = static_cast<int>(rect.x);
    if (alignment == wxALIGN_RIGHT)
        x = static_cast<int>(rect.x + rect.width - w);
    else if (alignment == wxALIGN_CENTER)
        x = static_cast<int>(rect.x + (rect.width - w) * 0.5);
    // The comparison is strict, so text exactly as wide or as high as the rectangle is left out
    // too.
    if (w < rect.width && h < rect.height)
        dc.DrawText(text, x, y);
}

// The box is sized from the text it will really show, so the font and the star must be settled
// before the measuring. The DC keeps the tag's font, pen, brush and text colour afterwards.
void DrawNameTag(wxDC& dc, const wxString& text, bool marked, int x, int y)
{
    wxFont font(wxFontInfo(8).FaceName("Arial").Family(wxFONTFAMILY_DEFAULT).Style(wxFONTSTYLE_NORMAL));
    font.SetWeight(marked ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_LIGHT);
    dc.SetFont(font);
    const wxString shown = marked ? text + "*" : text;
    dc.SetTextForeground(marked ? *wxRED : wxColour(128, 128, 128));
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(shown, &w, &h);
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(*wxWHITE, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(x, y, w + 4, h + 1);
    dc.DrawText(shown, x + 2, y + 1);
}

void FillColourPair(const CColourPair& pair, wxDC& dc, const CDoubleRect& rect)
{
    switch (pair.mode) {
    case 0:
        dc.GradientFillLinear(rect.toWxRect(), pair.first, pair.second, wxDOWN);
        break;
    case 2: {
        // The two halves meet at mid-height. The upper runs from a lighter first colour to the
        // first colour itself, the lower from the second colour to a darker one, which leaves a
        // hard edge between them.
        const CDoubleRect upper(rect.x, rect.y, rect.width, rect.height * 0.5);
        const CDoubleRect lower(rect.x, rect.y + rect.height * 0.5, rect.width, rect.height * 0.5);
        dc.GradientFillLinear(upper.toWxRect(), ScaleColour(pair.first, 1.2), pair.first, wxDOWN);
        dc.GradientFillLinear(lower.toWxRect(), pair.second, ScaleColour(pair.second, 0.8), wxDOWN);
        break;
    }
    default:
        break;
    }
}

wxColour ScaleColour(const wxColour& colour, double factor)
{
    // Clamping comes before the narrowing to a byte: 230 * 1.2 = 276 becomes 255 instead of
    // wrapping round to 20.
    auto scale = [factor](unsigned char c) {
        return static_cast<unsigned char>(std::clamp(static_cast<int>(c * factor), 0, 255));
    };
    return wxColour(scale(colour.Red()), scale(colour.Green()), scale(colour.Blue()), 255);
}

wxColour ColourToGrey(const wxColour& colour, double redWeight, double greenWeight, double blueWeight,
                      unsigned char alpha)
{
    // The added 0.5 rounds to the nearest whole number. With non-negative weights adding up to 1,
    // white gives 255.5, cut to 255, so the result still fits a byte.
    const long long sum = static_cast<long long>(colour.Red() * redWeight + colour.Green() * greenWeight +
                                                 colour.Blue() * blueWeight + 0.5);
    const unsigned char g = static_cast<unsigned char>(sum & 0xFF);
    return wxColour(g, g, g, alpha);
}

wxBitmap MakeAlphaFromMask(const wxBitmap& bitmap, const wxBitmap& mask, unsigned char limit)
{
    wxImage image = bitmap.ConvertToImage();
    const wxImage maskImage = mask.ConvertToImage();
    // Only the buffer matters here: the loop below overwrites the alpha of each pixel, including
    // alpha the bitmap brought along.
    if (!image.HasAlpha())
        image.InitAlpha();
    // Every document rendered to a bitmap comes through here: straight through the rows, not pixel by pixel.
    const int width = image.GetWidth(), height = image.GetHeight();
    // An invalid mask counts as 0 x 0, which makes the whole result transparent.
    const int maskWidth = maskImage.IsOk() ? maskImage.GetWidth() : 0;
    const int maskHeight = maskImage.IsOk() ? maskImage.GetHeight() : 0;
    const unsigned char* maskData = maskImage.IsOk() ? maskImage.GetData() : nullptr;
    unsigned char* alpha = image.GetAlpha();
    for (int y = 0; y < height; ++y) {
        unsigned char* out = alpha + static_cast<std::size_t>(y) * width;
        const int covered = y < maskHeight ? std::min(width, maskWidth) : 0;
        // Image data is three bytes per pixel with red first, so x * 3 steps from red to red. With
        // a limit of 128, a red of 200 gives alpha 128 and a red of 50 gives 50.
        const unsigned char* red = covered > 0 ? maskData + static_cast<std::size_t>(y) * maskWidth * 3 : nullptr;
        for (int x = 0; x < covered; ++x)
            out[x] = std::min(limit, red[x * 3]);
        // Pixels to the right of a narrower mask become transparent, and so do whole rows below a
        // shorter one, where covered is 0.
        std::fill(out + covered, out + width, static_cast<unsigned char>(0));
    }
    return wxBitmap(image, 32);
}

wxBitmap CopyAlpha(const wxBitmap& bitmap, const wxBitmap& alphaSource)
{
    wxImage image = bitmap.ConvertToImage();
    const wxImage source = alphaSource.ConvertToImage();
    if (!source.HasAlpha())
        return wxBitmap(image);
    if (!image.HasAlpha())
        image.InitAlpha();
    // Only the area common to both pictures is copied; pixels beyond it keep the alpha the image
    // has at this point.
    const int w = std::min(image.GetWidth(), source.GetWidth());
    const int h = std::min(image.GetHeight(), source.GetHeight());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.SetAlpha(x, y, source.GetAlpha(x, y));
    return wxBitmap(image, 32);
}

wxFont CopyFont(const wxFont& font)
{
    return wxFont(font);
}

wxPen MakeDevicePen(wxDC& dc, const wxPen& pen, double widthMillimetres)
{
    if (std::fabs(widthMillimetres) < 0.0001)
        return wxPen(pen);
    // The factor is 1 / 25.4, inches per millimetre. At 96 pixels per inch a millimetre is about
    // 3.78 pixels, so a 0.5 mm pen comes to 1.89 and is rounded to 2.
    const double pixelsPerMillimetre = dc.GetPPI().x * 0.03937007874015748;
    const int width = static_cast<int>(std::floor(widthMillimetres * pixelsPerMillimetre + 0.5));
    return wxPen(pen.GetColour(), width, pen.GetStyle());
}

} // namespace graphics
