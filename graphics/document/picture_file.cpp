#include "graphics/document/picture_file.h"

// Before FreeImage's header, whose definitions make the toolkit's take it for Windows.
#include <wx/mstream.h>

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <wx/image.h>
#include <wx/log.h>

#include "framework/core/io/regular_file.h"

#include "graphics/document/picture_source.h"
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

// A picture decoded by FreeImage, its rows turned top down.
bool pictureFileFreeImage(CPictureSource& source, int format, int flags, wxImage& image)
{
    PictureFileBitmap decoded{source.LoadFreeImage(format, flags)};
    if (!decoded)
        return false;
    // Sixteen-bit grey (a PGM whose largest value is above 255) has no 24-bit conversion of its own: its high bytes.
    const FREE_IMAGE_TYPE kind = FreeImage_GetImageType(decoded.get());
    if (kind == FIT_UINT16)
        decoded.reset(FreeImage_ConvertTo8Bits(decoded.get()));
    else if (kind != FIT_BITMAP && kind != FIT_RGB16 && kind != FIT_RGBA16)
        return false;
    if (!decoded)
        return false;
    PictureFileBitmap rgb{FreeImage_ConvertTo24Bits(decoded.get())};
    if (!rgb)
        return false;
    const unsigned width = FreeImage_GetWidth(rgb.get()), height = FreeImage_GetHeight(rgb.get());
    if (width == 0 || height == 0 || !IsWithinPixelBudget(width, height))
        return false;
    wxImage picture(static_cast<int>(width), static_cast<int>(height), false);
    unsigned char* out = picture.GetData();
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(rgb.get(), static_cast<int>(height - 1 - y));
        for (unsigned x = 0; x < width; ++x, out += 3, row += 3) {
            out[0] = row[FI_RGBA_RED];
            out[1] = row[FI_RGBA_GREEN];
            out[2] = row[FI_RGBA_BLUE];
        }
    }
    image = picture;
    return true;
}

// A JPEG decoded at a reduced scale by FreeImage (the toolkit's reader decodes whole).
bool pictureFileReducedJpeg(CPictureSource& source, std::uint64_t longerSide, int denominator, wxImage& image)
{
    const int hint = static_cast<int>(std::clamp<std::uint64_t>(longerSide / denominator, 1, 0xFFFF));
    return pictureFileFreeImage(source, FIF_JPEG, hint << 16, image);
}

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
bool pictureLoad(CPictureSource& source, int previewSide, wxBitmapType wanted, std::uint64_t mostPixels, wxImage& image)
{
    // The TIFF library reports to the toolkit's log once the toolkit's TIFF reader has run: nothing to show here.
    wxLogNull quiet;
    const CPicturePlan plan = PlanPicture(source);
    const wxBitmapType type = pictureFileToolkitType(static_cast<FREE_IMAGE_FORMAT>(plan.format));
    if (type == wxBITMAP_TYPE_INVALID || plan.denominator == 0 || (wanted != wxBITMAP_TYPE_ANY && type != wanted))
        return false;
    const std::uint64_t d = static_cast<std::uint64_t>(plan.denominator);
    if (((plan.width + d - 1) / d) * ((plan.height + d - 1) / d) > mostPixels)
        return false;
    if (plan.format == FIF_JPEG) {
        int denominator = plan.denominator;
        if (previewSide > 0)
            denominator = std::max(denominator, pictureFilePreviewDenominator(plan.width, plan.height, previewSide));
        if (denominator > 1)
            return pictureFileReducedJpeg(source, std::max(plan.width, plan.height), denominator, image);
    }
    // The toolkit's PNM reader divides by the header's largest value unchecked (nought stops the program) and
    // reads a size it cannot parse as nought; FreeImage's refuses both.
    if (type == wxBITMAP_TYPE_PNM)
        return pictureFileFreeImage(source, plan.format, 0, image);
    if (!wxImage::FindHandler(type))
        wxInitAllImageHandlers();
    const std::unique_ptr<wxInputStream> in =
        plan.format == FIF_GIF ? StillGifStream(source, plan) : ToolkitStream(source);
    wxImage loaded;
    if (!loaded.LoadFile(*in, type) || !loaded.IsOk())
        return false;
    image = loaded;
    return true;
}

bool pictureFileLoad(const wxString& path, int previewSide, wxImage& image)
{
    const std::unique_ptr<CPictureSource> source = CPictureSource::OpenFile(std::string(path.fn_str()));
    return source && pictureLoad(*source, previewSide, wxBITMAP_TYPE_ANY, kMaxDecodedPixels, image);
}

} // namespace

bool LoadPictureFile(const wxString& path, wxImage& image)
{
    return pictureFileLoad(path, 0, image);
}

bool LoadPictureBytes(const void* data, std::size_t size, wxImage& image, wxBitmapType type, std::uint64_t mostPixels)
{
    const std::unique_ptr<CPictureSource> source = CPictureSource::FromMemory(data, size);
    return pictureLoad(*source, 0, type, mostPixels, image);
}

namespace {

// Larger picture files are decoded from the file and their bytes not kept: a document holds them inline.
constexpr std::uint64_t kMaxKeptPictureFileBytes = std::uint64_t(64) << 20;

// The length of a PNG up to the end of its last chunk; the whole size when its chunks do not lead there. A
// clipboard may hand over more bytes than the picture has, and what lies beyond is not the picture's.
std::size_t pngLength(const unsigned char* bytes, std::size_t size)
{
    std::size_t at = 8;
    while (at <= size && size - at >= 12) {
        const std::uint64_t length = (std::uint64_t(bytes[at]) << 24) | (std::uint64_t(bytes[at + 1]) << 16) |
                                     (std::uint64_t(bytes[at + 2]) << 8) | std::uint64_t(bytes[at + 3]);
        if (length > size - at - 12)
            return size;
        const bool last = std::memcmp(bytes + at + 4, "IEND", 4) == 0;
        at += 12 + static_cast<std::size_t>(length);
        if (last)
            return at;
    }
    return size;
}

} // namespace

bool LoadPictureBytesAsRead(const void* data, std::size_t size, wxImage& image, CPictureBytes& read)
{
    read = CPictureBytes();
    if (!LoadPictureBytes(data, size, image))
        return false;
    const std::unique_ptr<CPictureSource> source = CPictureSource::FromMemory(data, size);
    const CPicturePlan plan = PlanPicture(*source);
    const wxBitmapType type = pictureFileToolkitType(static_cast<FREE_IMAGE_FORMAT>(plan.format));
    const bool whole = plan.width == std::uint64_t(image.GetWidth()) && plan.height == std::uint64_t(image.GetHeight());
    if ((type == wxBITMAP_TYPE_JPEG || type == wxBITMAP_TYPE_PNG || type == wxBITMAP_TYPE_BMP) && whole) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        read.data.assign(bytes, bytes + (type == wxBITMAP_TYPE_PNG ? pngLength(bytes, size) : size));
        read.type = type;
    } else if (type != wxBITMAP_TYPE_JPEG) {
        read = PngPictureBytes(image);
    }
    return true;
}

bool LoadPictureFileAsRead(const wxString& path, wxImage& image, CPictureBytes& read)
{
    read = CPictureBytes();
    std::FILE* file = peru::openRegularFileStream(std::string(path.fn_str()));
    if (!file)
        return false;
    std::string bytes;
    char buffer[65536];
    bool tooLarge = false;
    for (std::size_t got; !tooLarge && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.append(buffer, got);
        tooLarge = bytes.size() > kMaxKeptPictureFileBytes;
    }
    std::fclose(file);
    if (tooLarge)
        return LoadPictureFile(path, image);
    return LoadPictureBytesAsRead(bytes.data(), bytes.size(), image, read);
}

CPictureBytes PngPictureBytes(const wxImage& image)
{
    CPictureBytes png;
    if (!image.IsOk())
        return png;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    wxMemoryOutputStream out;
    if (!image.SaveFile(out, wxBITMAP_TYPE_PNG) || out.GetLength() == 0)
        return png;
    png.data.resize(static_cast<std::size_t>(out.GetLength()));
    out.CopyTo(png.data.data(), png.data.size());
    png.type = wxBITMAP_TYPE_PNG;
    return png;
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
