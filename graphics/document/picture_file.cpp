#include "graphics/document/picture_file.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>

#include "graphics/document/free_image_file.h"
#include "graphics/document/pixel_budget.h"

namespace graphics {

namespace {

struct PictureFileBitmapDeleter
{
    void operator()(FIBITMAP* p) const noexcept { FreeImage_Unload(p); }
};
using PictureFileBitmap = std::unique_ptr<FIBITMAP, PictureFileBitmapDeleter>;

// The toolkit's reader for each kind whose header is read first; none for the others.
wxBitmapType pictureFileToolkitType(FREE_IMAGE_FORMAT format)
{
    switch (format) {
    case FIF_PNG:
        return wxBITMAP_TYPE_PNG;
    case FIF_JPEG:
        return wxBITMAP_TYPE_JPEG;
    case FIF_BMP:
        return wxBITMAP_TYPE_BMP;
    case FIF_GIF:
        return wxBITMAP_TYPE_GIF;
    case FIF_TIFF:
        return wxBITMAP_TYPE_TIFF;
    case FIF_ICO:
        return wxBITMAP_TYPE_ICO;
    case FIF_PCX:
        return wxBITMAP_TYPE_PCX;
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
        return wxBITMAP_TYPE_PNM;
    case FIF_TARGA:
        return wxBITMAP_TYPE_TGA;
    default:
        return wxBITMAP_TYPE_INVALID;
    }
}

// A JPEG decoded at a reduced scale by FreeImage (the toolkit's reader decodes whole), its rows turned top down.
bool pictureFileReducedJpeg(const std::string& path, std::uint64_t longerSide, int denominator, wxImage& image)
{
    const int hint = static_cast<int>(std::clamp<std::uint64_t>(longerSide / denominator, 1, 0xFFFF));
    PictureFileBitmap decoded{LoadFreeImageFile(FIF_JPEG, path, hint << 16)};
    if (!decoded)
        return false;
    PictureFileBitmap rgb{FreeImage_ConvertTo24Bits(decoded.get())};
    if (!rgb)
        return false;
    const unsigned width = FreeImage_GetWidth(rgb.get()), height = FreeImage_GetHeight(rgb.get());
    if (width == 0 || height == 0 || !IsWithinPixelBudget(width, height))
        return false;
    wxImage reduced(static_cast<int>(width), static_cast<int>(height), false);
    unsigned char* out = reduced.GetData();
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(rgb.get(), static_cast<int>(height - 1 - y));
        for (unsigned x = 0; x < width; ++x, out += 3, row += 3) {
            out[0] = row[FI_RGBA_RED];
            out[1] = row[FI_RGBA_GREEN];
            out[2] = row[FI_RGBA_BLUE];
        }
    }
    image = reduced;
    return true;
}

} // namespace

namespace {

// The JPEG scale denominator for a preview of the side: the largest that leaves the longer side at least that long,
// and never less than what the budget needs.
int pictureFilePreviewDenominator(std::uint64_t width, std::uint64_t height, int side)
{
    int denominator = 1;
    while (denominator < 8 && std::max(width, height) / (denominator * 2) >= static_cast<std::uint64_t>(side))
        denominator *= 2;
    const int budget = JpegBudgetDenominator(width, height);
    return budget == 0 ? 0 : std::max(denominator, budget);
}

// The picture within the budget; a JPEG beyond it, or any JPEG when a preview side is given, decoded reduced.
bool pictureFileLoad(const wxString& path, int previewSide, wxImage& image)
{
    // The TIFF library reports to the toolkit's log once the toolkit's TIFF reader has run: nothing to show here.
    wxLogNull quiet;
    static std::once_flag initialised;
    std::call_once(initialised, [] { FreeImage_Initialise(FALSE); });
    const std::string native(path.fn_str());
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(native.c_str(), 0);
    const wxBitmapType type = pictureFileToolkitType(format);
    if (type == wxBITMAP_TYPE_INVALID)
        return false;
    if (format == FIF_GIF) {
        std::ifstream file(native, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        CGifLayout layout;
        // A still picture is the first image on its canvas.
        if (!ReadGifLayout(bytes.data(), bytes.size(), layout) ||
            !IsWithinPixelBudget(std::max(layout.canvasWidth, layout.firstWidth),
                                 std::max(layout.canvasHeight, layout.firstHeight)))
            return false;
    } else {
        if (!FreeImage_FIFSupportsNoPixels(format))
            return false;
        PictureFileBitmap header{LoadFreeImageFile(format, native, FIF_LOAD_NOPIXELS)};
        if (!header)
            return false;
        const std::uint64_t width = FreeImage_GetWidth(header.get()), height = FreeImage_GetHeight(header.get());
        if (format == FIF_JPEG && previewSide > 0) {
            const int denominator = pictureFilePreviewDenominator(width, height, previewSide);
            if (denominator > 1)
                return pictureFileReducedJpeg(native, std::max(width, height), denominator, image);
            if (denominator == 0)
                return false;
        }
        if (!IsWithinPixelBudget(width, height)) {
            const int denominator = format == FIF_JPEG ? JpegBudgetDenominator(width, height) : 0;
            return denominator > 0 && pictureFileReducedJpeg(native, std::max(width, height), denominator, image);
        }
    }
    if (!wxImage::FindHandler(type))
        wxInitAllImageHandlers();
    wxImage loaded;
    if (!loaded.LoadFile(path, type) || !loaded.IsOk())
        return false;
    image = loaded;
    return true;
}

} // namespace

bool LoadPictureFile(const wxString& path, wxImage& image)
{
    return pictureFileLoad(path, 0, image);
}

bool LoadPicturePreview(const wxString& path, int side, wxImage& image)
{
    if (side <= 0)
        return false;
    wxImage picture;
    if (!pictureFileLoad(path, side, picture))
        return false;
    const double scale = std::min(1.0, std::min(double(side) / picture.GetWidth(), double(side) / picture.GetHeight()));
    if (scale < 1.0)
        picture.Rescale(std::max(1, int(picture.GetWidth() * scale + 0.5)),
                        std::max(1, int(picture.GetHeight() * scale + 0.5)), wxIMAGE_QUALITY_BOX_AVERAGE);
    image = picture;
    return true;
}

} // namespace graphics
