/*
 * Loads a picture through FreeImage, turns it upright by its EXIF orientation and copies it,
 * scaled to fit and centred, into a caller's 32-bit buffer. Sizes and rotation are to be set
 * before Load, which decodes, turns and converts the bitmap and then computes the layout. CopyTo
 * and GetImageRect work from that stored layout. ReadInfo gathers only the tags and leaves no
 * bitmap behind. Load reports failure by throwing, while ReadInfo fails silently and leaves the
 * tag getters with what they have.
 */
#include "graphics/document/free_image_reader.h"

#include <FreeImage.h>

#include "framework/core/text/native_path.h"
#include "graphics/document/picture_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

namespace freeimage {
namespace {

void initialiseOnce()
{
    // FreeImage needs its start-up before any other call, and readers may be created on several
    // threads at once.
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

struct BitmapDeleter
{
    void operator()(FIBITMAP* p) const noexcept { FreeImage_Unload(p); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

class CFreeImageReader : public peru::CObject, public IFreeImageReader
{
public:
    explicit CFreeImageReader(const peru::String& path) : m_path(peru::toNativePath(path)) { initialiseOnce(); }

    void Load() override;
    void ReadInfo() override;
    void SetRotation(double radians) override { m_rotation = radians; }
    // The requested size counts only when both sides are at least 1; otherwise both getters fall
    // back to the size of the turned picture.
    int GetWidth() const override { return m_targetWidth >= 1 && m_targetHeight >= 1 ? m_targetWidth : m_pictureWidth; }
    int GetHeight() const override
    {
        return m_targetWidth >= 1 && m_targetHeight >= 1 ? m_targetHeight : m_pictureHeight;
    }
    void SetSize(int width, int height) override
    {
        m_targetWidth = width;
        m_targetHeight = height;
    }
    void SetDecodeSize(int width, int height) override
    {
        // 0 on either side means no decode size; negative values are treated the same.
        m_decodeWidth = std::max(width, 0);
        m_decodeHeight = std::max(height, 0);
    }
    void CopyTo(std::uint8_t* buffer, int stride) const override;
    void Unload() override { m_bitmap.reset(); }
    void Release() override { release(); }
    const char* GetDateTime() const override { return stringTag("DateTime"); }
    const char* GetModel() const override { return stringTag("Model"); }
    int GetOrientation() const override;
    void SetBorderAlpha(int alpha) override { m_borderAlpha = alpha; }
    void GetImageRect(int& left, int& top, int& right, int& bottom) const override;

private:
    // A missing tag gives an empty string, not null. The pointer leads into the map, so it holds
    // only while the reader lives and the tag is not read anew.
    const char* stringTag(const char* key) const
    {
        const auto it = m_stringTags.find(key);
        return it == m_stringTags.end() ? "" : it->second.c_str();
    }
    std::int64_t exifOrientation() const
    {
        const auto it = m_numberTags.find("Orientation");
        return it == m_numberTags.end() ? 0 : it->second;
    }
    void loadBitmap();
    void readTags(FIBITMAP* bitmap);
    void layout();

    std::string m_path;
    std::map<std::string, std::string> m_stringTags;
    std::map<std::string, std::int64_t> m_numberTags;
    BitmapPtr m_bitmap;
    int m_pictureWidth = 0, m_pictureHeight = 0;
    // Set by layout and used by CopyTo and GetImageRect; SetSize alone does not update them.
    int m_scaledWidth = 0, m_scaledHeight = 0, m_offsetX = 0, m_offsetY = 0;
    double m_rotation = 0.0;
    // The output size; when both are 0, layout fills in the picture's own.
    int m_targetWidth = 0, m_targetHeight = 0;
    // Limits only how far a JPEG is reduced while decoding, not the output size.
    int m_decodeWidth = 0, m_decodeHeight = 0;
    int m_borderAlpha = 255;
    FREE_IMAGE_FORMAT m_format = FIF_UNKNOWN;
};

// Copies the EXIF tags into the maps, so they outlast the bitmap. Only the first number of a tag
// is kept, and types outside the switch are ignored. Exceptions end here, because a picture with
// bad tags can still be shown.
void CFreeImageReader::readTags(FIBITMAP* bitmap)
{
    try {
        if (!bitmap || FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap) == 0)
            return;
        FITAG* tag = nullptr;
        FIMETADATA* search = FreeImage_FindFirstMetadata(FIMD_EXIF_MAIN, bitmap, &tag);
        if (!search)
            return;
        do {
            const char* key = FreeImage_GetTagKey(tag);
            const void* value = FreeImage_GetTagValue(tag);
            // In a do-while, continue goes on to the loop condition, so the search still moves to
            // the next tag.
            if (!key || !value || FreeImage_GetTagCount(tag) < 1)
                continue;
            switch (FreeImage_GetTagType(tag)) {
            case FIDT_ASCII:
                m_stringTags[key] = static_cast<const char*>(value);
                break;
            case FIDT_BYTE:
                m_numberTags[key] = *static_cast<const std::uint8_t*>(value);
                break;
            case FIDT_SHORT:
                m_numberTags[key] = *static_cast<const std::uint16_t*>(value);
                break;
            case FIDT_LONG:
                m_numberTags[key] = *static_cast<const std::uint32_t*>(value);
                break;
            case FIDT_SBYTE:
                m_numberTags[key] = *static_cast<const std::int8_t*>(value);
                break;
            case FIDT_SSHORT:
                m_numberTags[key] = *static_cast<const std::int16_t*>(value);
                break;
            case FIDT_SLONG:
                m_numberTags[key] = *static_cast<const std::int32_t*>(value);
                break;
            default:
                break;
            }
        } while (FreeImage_FindNextMetadata(search, &tag));
        FreeImage_FindCloseMetadata(search);
    } catch (...) {
    }
}

// Merges each mirrored EXIF code with its unmirrored twin: 6 and 7 answer 2, 3 and 4 answer 3, 5
// and 8 answer 4, the rest 1. The results are this reader's own numbers and not EXIF codes;
// loadBitmap turns them into angles.
int CFreeImageReader::GetOrientation() const
{
    switch (exifOrientation()) {
    case 3:
    case 4:
        return 3;
    case 6:
    case 7:
        return 2;
    case 8:
    case 5:
        return 4;
    default:
        return 1;
    }
}

void CFreeImageReader::loadBitmap()
{
    const std::unique_ptr<graphics::CPictureSource> source = graphics::CPictureSource::OpenFile(m_path);
    if (!source)
        return;
    // The header alone tells the size (a GIF's blocks, every frame counted), so an oversized picture is never
    // decoded; a picture whose size cannot be read first is not decoded either. Of a GIF, FreeImage decodes the
    // first image only.
    const graphics::CPicturePlan plan = graphics::PlanPicture(*source);
    m_format = static_cast<FREE_IMAGE_FORMAT>(plan.format);
    if (plan.denominator == 0)
        return;
    // FreeImage takes a JPEG size hint in the upper 16 bits of the flags, hence the limit of
    // 0xFFFF. With no target size the hint is 0 and the picture is decoded in full.
    int flags = m_format == FIF_JPEG ? std::clamp(std::max(m_targetWidth, m_targetHeight), 0, 0xFFFF) << 16 : 0;
    if (m_format == FIF_JPEG && m_decodeWidth > 0 && m_decodeHeight > 0 && plan.width > 0 && plan.height > 0) {
        // The decoder takes the largest reduction that keeps the longer side at or above the hint; the scale the
        // decode size needs, upright or turned, gives the hint.
        const double w = static_cast<double>(plan.width), h = static_cast<double>(plan.height);
        // For a 4000x2000 picture and a decode size of 500x1000, upright needs 0.125 and turned
        // needs 0.25. The larger wins, as the orientation is not known yet, and the hint becomes
        // 4000 * 0.25 = 1000. A scale above 1 is cut to 1, so the hint never exceeds the longer
        // side.
        const double needed =
            std::max(std::min(m_decodeWidth / w, m_decodeHeight / h), std::min(m_decodeWidth / h, m_decodeHeight / w));
        const double longer = std::ceil(std::max(w, h) * std::min(needed, 1.0));
        flags = static_cast<int>(std::clamp(longer, 1.0, double{0xFFFF})) << 16;
    }
    if (plan.denominator > 1) {
        // A size hint of the longer side over the denominator makes the decoder reduce at least that much.
        const int reduced =
            static_cast<int>(std::max<std::uint64_t>(std::max(plan.width, plan.height) / plan.denominator, 1));
        // The plan's limit can only tighten the hint. A longer side of 12000 with denominator 4
        // gives 3000: an asked 5000 drops to 3000, an asked 1000 stays, and no hint at all becomes
        // 3000.
        const int asked = flags >> 16;
        flags = (asked > 0 ? std::min(asked, reduced) : reduced) << 16;
    }
    BitmapPtr bitmap{source->LoadFreeImage(m_format, flags)};
    if (!bitmap)
        return;
    // Must come before the flip and the turn, which both depend on the orientation tag.
    readTags(bitmap.get());
    // Mirrored codes are flipped left-right first; what is left is the turn of their unmirrored twin.
    const std::int64_t code = exifOrientation();
    if (code == 2 || code == 4 || code == 5 || code == 7)
        FreeImage_FlipHorizontal(bitmap.get());
    double angle = 0.0;
    switch (GetOrientation()) {
    case 2:
        angle = -std::numbers::pi / 2;
        break;
    case 3:
        angle = std::numbers::pi;
        break;
    case 4:
        angle = std::numbers::pi / 2;
        break;
    default:
        break;
    }
    // The caller's rotation is added to the EXIF turn. Positive angles turn counter-clockwise in
    // FreeImage, so code 6 needs the negative quarter turn.
    angle += m_rotation;
    if (angle != 0.0) {
        // FreeImage wants degrees, and the cast drops any fraction: a rotation of 0.5 radians
        // becomes 28 degrees.
        const int degrees = static_cast<int>(angle * 90.0 / (std::numbers::pi / 2));
        BitmapPtr turned{FreeImage_Rotate(bitmap.get(), degrees, nullptr)};
        bitmap = std::move(turned);
    }
    // CopyTo relies on four bytes per pixel. After a failed turn there is no bitmap here, m_bitmap
    // stays null and Load throws.
    if (bitmap)
        m_bitmap.reset(FreeImage_ConvertTo32Bits(bitmap.get()));
}

void CFreeImageReader::Load()
{
    Unload();
    try {
        loadBitmap();
    } catch (...) {
        m_bitmap.reset();
    }
    // Runs after a failure too, so the picture size drops to 0 before the exception leaves.
    layout();
    if (!m_bitmap)
        throw CError(0, FileUrl(m_path));
}

void CFreeImageReader::ReadInfo()
{
    Unload();
    // The tags come with the header: the pixels are decoded only of a kind FreeImage cannot read without them.
    try {
        const std::unique_ptr<graphics::CPictureSource> source = graphics::CPictureSource::OpenFile(m_path);
        if (!source)
            return;
        const graphics::CPicturePlan plan = graphics::PlanPicture(*source);
        if (plan.denominator == 0)
            return;
        // Here only the tags are read; picture size and layout stay as they were.
        if (FreeImage_FIFSupportsNoPixels(static_cast<FREE_IMAGE_FORMAT>(plan.format))) {
            const BitmapPtr header{source->LoadFreeImage(plan.format, FIF_LOAD_NOPIXELS)};
            readTags(header.get());
            return;
        }
    } catch (...) {
        return;
    }
    // Formats that cannot be read without pixels are loaded in full for their tags, and the bitmap
    // is dropped afterwards. This way also sets the sizes as Load does.
    try {
        Load();
    } catch (...) {
    }
    Unload();
}

// Fits the picture into the target with its proportions kept and centres it. A 400x200 picture in
// a 300x300 target takes the smaller factor 0.75, becomes 300x150 and starts at (0, 75).
void CFreeImageReader::layout()
{
    m_pictureWidth = m_bitmap ? static_cast<int>(FreeImage_GetWidth(m_bitmap.get())) : 0;
    m_pictureHeight = m_bitmap ? static_cast<int>(FreeImage_GetHeight(m_bitmap.get())) : 0;
    // The size taken over here stays for later loads, until SetSize changes it.
    if (m_targetWidth == 0 && m_targetHeight == 0) {
        m_targetWidth = m_pictureWidth;
        m_targetHeight = m_pictureHeight;
    }
    if (m_pictureWidth < 1 || m_pictureHeight < 1 || m_targetWidth < 1 || m_targetHeight < 1)
        return;
    const float factor = std::min(static_cast<float>(m_targetHeight) / static_cast<float>(m_pictureHeight),
                                  static_cast<float>(m_targetWidth) / static_cast<float>(m_pictureWidth));
    m_scaledWidth = static_cast<int>(std::lround(static_cast<float>(m_pictureWidth) * factor));
    m_scaledHeight = static_cast<int>(std::lround(static_cast<float>(m_pictureHeight) * factor));
    m_offsetX = (m_targetWidth - m_scaledWidth) / 2;
    m_offsetY = (m_targetHeight - m_scaledHeight) / 2;
}

void CFreeImageReader::GetImageRect(int& left, int& top, int& right, int& bottom) const
{
    // A very thin picture can round away: 10000x1 fitted into 100x100 has a scaled height of 0, so
    // it has no rectangle and CopyTo paints only border.
    if (m_scaledWidth <= 0 || m_scaledHeight <= 0) {
        left = top = right = bottom = 0;
        return;
    }
    left = m_offsetX;
    top = m_offsetY;
    right = m_offsetX + m_scaledWidth;
    bottom = m_offsetY + m_scaledHeight;
}

// Writes GetHeight() rows of GetWidth() four-byte pixels, with rows `stride` bytes apart; the
// buffer must have room for that. Without a bitmap it is left untouched.
void CFreeImageReader::CopyTo(std::uint8_t* buffer, int stride) const
{
    if (!m_bitmap || !buffer)
        return;
    const int width = GetWidth();
    const int height = GetHeight();
    auto row = [&](int r) { return buffer + static_cast<std::ptrdiff_t>(r) * stride; };
    const std::uint8_t border[4] = {0, 0, 0, static_cast<std::uint8_t>(m_borderAlpha)};
    // The picture rectangle clipped to the output; everything else is border.
    const int left = std::clamp(m_offsetX, 0, width), right = std::clamp(m_offsetX + m_scaledWidth, 0, width);
    const int top = std::clamp(m_offsetY, 0, height), bottom = std::clamp(m_offsetY + m_scaledHeight, 0, height);
    for (int r = 0; r < height; ++r) {
        std::uint8_t* out = row(r);
        const bool inside = r >= top && r < bottom;
        for (int c = 0; c < width; ++c)
            if (!inside || c < left || c >= right)
                std::memcpy(out + c * 4, border, 4);
    }
    if (m_scaledWidth <= 0 || m_scaledHeight <= 0)
        return;
    FIBITMAP* bitmap = m_bitmap.get();
    const int sw = m_pictureWidth, sh = m_pictureHeight;
    // FreeImage keeps rows bottom-up.
    auto source = [&](int y) { return FreeImage_GetScanLine(bitmap, sh - 1 - y); };
    // At the original size the pixels are copied unchanged, with no interpolation.
    if (m_scaledWidth == sw && m_scaledHeight == sh) {
        for (int y = 0; y < sh; ++y) {
            const int r = m_offsetY + y;
            if (r < 0 || r >= height)
                continue;
            const std::uint8_t* in = source(y);
            for (int x = 0; x < sw; ++x) {
                const int c = m_offsetX + x;
                if (c >= 0 && c < width)
                    std::memcpy(row(r) + c * 4, in + x * 4, 4);
            }
        }
        return;
    }
    const int dw = m_scaledWidth, dh = m_scaledHeight;
    // Source steps in fixed point with 20 fraction bits, chosen so that the first and last output
    // pixels meet the first and last source pixels. From 3 columns to 5 the step is (2 << 20) / 4,
    // half a pixel. The 64-bit type is needed because the shift overflows 32 bits from 2049
    // columns on.
    const std::int64_t stepX = dw > 1 ? (std::int64_t{sw - 1} << 20) / (dw - 1) : 0;
    const std::int64_t stepY = dh > 1 ? (std::int64_t{sh - 1} << 20) / (dh - 1) : 0;
    for (int y = 0; y < dh; ++y) {
        const int r = m_offsetY + y;
        if (r < 0 || r >= height)
            continue;
        const std::int64_t fy = stepY * y;
        const int sy = std::min(static_cast<int>(fy >> 20), sh - 1);
        const int sy1 = std::min(sy + 1, sh - 1);
        // Keeps the top 7 fraction bits as a weight from 0 to 127; half a pixel gives 64.
        const int wy = static_cast<int>((fy & 0xFFFFF) >> 13);
        const std::uint8_t* row0 = source(sy);
        const std::uint8_t* row1 = source(sy1);
        std::uint8_t* out = row(r);
        for (int x = 0; x < dw; ++x) {
            const int c = m_offsetX + x;
            if (c < 0 || c >= width)
                continue;
            int sx, wx;
            // The step is rounded down, so the last column could fall just short of the edge; it
            // is set to the last source pixel directly.
            if (x == dw - 1) {
                sx = sw - 1;
                wx = 0;
            } else {
                const std::int64_t fx = stepX * x;
                sx = std::min(static_cast<int>(fx >> 20), sw - 1);
                wx = static_cast<int>((fx & 0xFFFFF) >> 13);
            }
            // At the right edge the neighbour is the pixel itself, which keeps the read inside the
            // row.
            const int sx1 = std::min(sx + 1, sw - 1);
            for (int k = 0; k < 4; ++k) {
                const int p00 = row0[sx * 4 + k], p10 = row0[sx1 * 4 + k];
                const int p01 = row1[sx * 4 + k], p11 = row1[sx1 * 4 + k];
                // The four weights add up to 128 * 128 = 16384, which the shift by 14 divides out.
                // With wx 64, wy 0 and neighbours 100 and 200 the result is 150. The sum never
                // passes 255 * 16384, so it fits an int and the byte.
                const int v =
                    (p00 * (128 - wx) * (128 - wy) + p10 * wx * (128 - wy) + p01 * (128 - wx) * wy + p11 * wx * wy) >>
                    14;
                out[c * 4 + k] = static_cast<std::uint8_t>(v);
            }
        }
    }
}

} // namespace

// Only puts the scheme in front; spaces and other special characters are not percent-encoded.
std::string FileUrl(const std::string& utf8Path)
{
    return "file://" + utf8Path;
}

// Returns a raw pointer, which the caller gives up through Release. The file is not opened until
// Load or ReadInfo.
IFreeImageReader* CreateFreeImageReader(const peru::String& path)
{
    return new CFreeImageReader(path);
}

} // namespace freeimage
