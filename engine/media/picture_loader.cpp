#include "engine/media/picture_loader.h"

#include "engine/common/regular_file.h"
#include "engine/media/media_error.h"

#include <FreeImage.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <jpeglib.h>

namespace kestrel::media {
namespace {

struct BitmapDeleter
{
    void operator()(FIBITMAP* p) const noexcept { FreeImage_Unload(p); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct FileCloser
{
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// FreeImage's own open names the file in the message of a failed open, formatted into a fixed buffer that a long
// path overruns (the library then aborts the process): the file is opened here and read through its handle.
// Opened only when it is a regular file (a FIFO under a picture's name would block the open for ever).
std::unique_ptr<std::FILE, FileCloser> openPicture(const std::string& path)
{
    return std::unique_ptr<std::FILE, FileCloser>(common::openRegularFileStream(path));
}

FreeImageIO fileIo()
{
    FreeImageIO io{};
    io.read_proc = [](void* buffer, unsigned size, unsigned count, fi_handle handle) -> unsigned {
        return static_cast<unsigned>(std::fread(buffer, size, count, static_cast<std::FILE*>(handle)));
    };
    io.write_proc = [](void*, unsigned, unsigned, fi_handle) -> unsigned { return 0; };
    io.seek_proc = [](fi_handle handle, long offset, int origin) -> int {
        return std::fseek(static_cast<std::FILE*>(handle), offset, origin);
    };
    io.tell_proc = [](fi_handle handle) -> long { return std::ftell(static_cast<std::FILE*>(handle)); };
    return io;
}

BitmapPtr loadFile(FREE_IMAGE_FORMAT format, const std::string& path, int flags)
{
    const auto file = openPicture(path);
    if (!file)
        return nullptr;
    FreeImageIO io = fileIo();
    return BitmapPtr(FreeImage_LoadFromHandle(format, &io, file.get(), flags));
}

void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

FREE_IMAGE_FORMAT formatOf(const std::string& path)
{
    ensureInitialised();
    const auto file = openPicture(path);
    if (!file)
        throw CMediaError("\"" + path + "\" cannot be opened: " + std::strerror(errno));
    FreeImageIO io = fileIo();
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, file.get(), 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(path.c_str());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        throw CMediaError("\"" + path + "\" is not a picture that can be read");
    return format;
}

int orientationOf(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || !tag)
        return 1;
    if (FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1)
        return 1;
    uint16_t value = 1;
    std::memcpy(&value, FreeImage_GetTagValue(tag), sizeof value);
    return value >= 1 && value <= 8 ? value : 1;
}

// A GIF as its blocks tell it, read without decoding anything: FreeImage has no header-only load for GIF.
struct GifLayout
{
    int64_t canvasWidth = 0, canvasHeight = 0;
    int64_t firstWidth = 0, firstHeight = 0; // the first image, which is what FreeImage decodes of it
    int64_t frames = 0;
    int64_t framePixels = 0; // the images' own sizes together

    // Every frame on the canvas (widened to a first image that reaches past it), and the images themselves, within
    // the budget: decoders of animations hold every frame, so every frame counts even where only the first is shown.
    bool withinBudget() const
    {
        const int64_t picture =
            std::max<int64_t>(std::max(canvasWidth, firstWidth) * std::max(canvasHeight, firstHeight), 1);
        return picture <= kMaxDecodedPixels && std::max<int64_t>(frames, 1) <= kMaxDecodedPixels / picture &&
               framePixels <= kMaxDecodedPixels;
    }
};

// False when the file is no GIF or ends before its first image. Reading stops once the frames are beyond the budget.
bool readGifLayout(const std::string& path, GifLayout& layout)
{
    const auto file = openPicture(path);
    if (!file)
        return false;
    unsigned char header[13];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header || std::memcmp(header, "GIF", 3) != 0)
        return false;
    GifLayout result;
    result.canvasWidth = header[6] | header[7] << 8;
    result.canvasHeight = header[8] | header[9] << 8;
    if (header[10] & 0x80) // the global colour table
        std::fseek(file.get(), 3L << ((header[10] & 7) + 1), SEEK_CUR);
    // Sub-blocks up to an empty one; false when the file ends first.
    const auto skipSubBlocks = [&file] {
        for (int length = std::fgetc(file.get()); length != 0; length = std::fgetc(file.get()))
            if (length == EOF || std::fseek(file.get(), length, SEEK_CUR) != 0)
                return false;
        return true;
    };
    for (int introducer = std::fgetc(file.get()); introducer != EOF && introducer != 0x3B;
         introducer = std::fgetc(file.get())) {
        if (introducer == 0x2C) {
            unsigned char descriptor[9];
            if (std::fread(descriptor, 1, sizeof descriptor, file.get()) != sizeof descriptor)
                break;
            const int64_t w = descriptor[4] | descriptor[5] << 8, h = descriptor[6] | descriptor[7] << 8;
            if (result.frames == 0) {
                result.firstWidth = w;
                result.firstHeight = h;
            }
            ++result.frames;
            result.framePixels += w * h;
            if (!result.withinBudget())
                break;
            if (descriptor[8] & 0x80) // a local colour table
                std::fseek(file.get(), 3L << ((descriptor[8] & 7) + 1), SEEK_CUR);
            if (std::fgetc(file.get()) == EOF || !skipSubBlocks()) // the code size, then the data
                break;
        } else if (introducer != 0x21 || std::fgetc(file.get()) == EOF || !skipSubBlocks()) {
            break;
        }
    }
    if (result.frames == 0)
        return false;
    layout = result;
    return true;
}

BitmapPtr loadHeader(const std::string& path, FREE_IMAGE_FORMAT format)
{
    BitmapPtr bitmap = loadFile(format, path, FIF_LOAD_NOPIXELS);
    if (!bitmap)
        throw CMediaError("cannot read the picture \"" + path + "\"");
    return bitmap;
}

// The smallest of the 1/2, 1/4 and 1/8 scales whose longer side (which the decoder rounds up) still has
// `requestedSize` pixels. FreeImage's loader, which the other JPEGs go through, asks the longer side to be the
// hint times the denominator at least, so on sides the denominator does not divide it may reduce one step less.
unsigned jpegScaleDenominator(unsigned width, unsigned height, int requestedSize)
{
    if (requestedSize <= 0)
        return 1;
    const unsigned longer = std::max(width, height);
    unsigned denominator = 1;
    while (denominator < 8 && (longer + 2 * denominator - 1) / (2 * denominator) >= unsigned(requestedSize))
        denominator *= 2;
    return denominator;
}

struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf failed;
};

// A colour JPEG decoded straight into a BGRA frame: the same library with the settings FreeImage's loader uses for
// JPEG_ACCURATE and the size hint (integer IDCT, fancy upsampling, the same reduction), so the same pixels, but
// without its zeroed 24-bit picture and the copy out of it. False for anything else (greyscale, CMYK, a damaged
// file), which goes through FreeImage as before.
bool decodeJpegDirect(const std::string& path, int requestedSize, CFramePool* pool, CBgraFrame& out)
{
    const auto file = openPicture(path);
    if (!file)
        return false;
    // Everything the error jump may leave behind lives outside this frame's registers.
    auto errors = std::make_unique<JpegErrors>();
    auto info = std::make_unique<jpeg_decompress_struct>();
    auto frame = std::make_unique<CBgraFrame>();
    info->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->failed, 1); };
    errors->manager.output_message = [](j_common_ptr) {};
    if (setjmp(errors->failed)) {
        jpeg_destroy_decompress(info.get());
        return false;
    }
    jpeg_create_decompress(info.get());
    jpeg_stdio_src(info.get(), file.get());
    jpeg_read_header(info.get(), TRUE);
    if (info->num_components != 3 || (info->jpeg_color_space != JCS_YCbCr && info->jpeg_color_space != JCS_RGB)) {
        jpeg_destroy_decompress(info.get());
        return false;
    }
    info->scale_num = 1;
    info->scale_denom = jpegScaleDenominator(info->image_width, info->image_height, requestedSize);
    info->out_color_space = JCS_EXT_BGRA; // opaque: alpha 255
    jpeg_start_decompress(info.get());
    const int w = static_cast<int>(info->output_width);
    const int h = static_cast<int>(info->output_height);
    try {
        *frame = pool ? pool->acquire(w, h) : CBgraFrame::allocate(w, h);
    } catch (...) {
        jpeg_destroy_decompress(info.get());
        throw;
    }
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = frame->row(static_cast<int>(info->output_scanline));
        jpeg_read_scanlines(info.get(), &row, 1);
    }
    jpeg_finish_decompress(info.get());
    jpeg_destroy_decompress(info.get());
    out = std::move(*frame);
    return true;
}

} // namespace

namespace {

PictureInfo headerInfo(const std::string& path, FREE_IMAGE_FORMAT format)
{
    PictureInfo info;
    if (GifLayout gif; format == FIF_GIF && readGifLayout(path, gif)) {
        info.width = static_cast<int>(gif.firstWidth);
        info.height = static_cast<int>(gif.firstHeight);
        return info;
    }
    info.reducible = format == FIF_JPEG;
    BitmapPtr header = loadHeader(path, format);
    info.orientation = orientationOf(header.get());
    const int w = static_cast<int>(FreeImage_GetWidth(header.get()));
    const int h = static_cast<int>(FreeImage_GetHeight(header.get()));
    const bool swap = info.orientation >= 5;
    info.width = swap ? h : w;
    info.height = swap ? w : h;
    return info;
}

// The JPEG scale (1, 2, 4 or 8) that keeps the decoded picture within kMaxDecodedPixels; 0 when none does or the
// picture is no JPEG and too large.
int budgetDenominator(const PictureInfo& info, FREE_IMAGE_FORMAT format)
{
    const std::int64_t w = std::max(info.width, 0), h = std::max(info.height, 0);
    for (int d = 1; d <= (format == FIF_JPEG ? 8 : 1); d *= 2)
        if (((w + d - 1) / d) * ((h + d - 1) / d) <= kMaxDecodedPixels)
            return d;
    return 0;
}

} // namespace

PictureInfo readPictureInfo(const std::string& path)
{
    return headerInfo(path, formatOf(path));
}

CBgraFrame loadPicture(const std::string& path, const PictureLoadOptions& options, CFramePool* pool)
{
    const FREE_IMAGE_FORMAT format = formatOf(path);
    // Checked from the header before anything is decoded; a picture whose size no header tells first is not decoded.
    if (format != FIF_GIF && !FreeImage_FIFSupportsNoPixels(format))
        throw CMediaError("the picture \"" + path + "\" is of a kind whose size cannot be checked before decoding");
    GifLayout gif;
    if (format == FIF_GIF && (!readGifLayout(path, gif) || !gif.withinBudget()))
        throw CMediaError("the picture \"" + path + "\" is too large or damaged (" + std::to_string(gif.frames) +
                          " frames of " + std::to_string(std::max(gif.canvasWidth, gif.firstWidth)) + " x " +
                          std::to_string(std::max(gif.canvasHeight, gif.firstHeight)) + " pixels or more)");
    const PictureInfo info = headerInfo(path, format);
    const int denominator = budgetDenominator(info, format);
    if (denominator == 0)
        throw CMediaError("the picture \"" + path + "\" is too large (" + std::to_string(info.width) + " x " +
                          std::to_string(info.height) + " pixels)");
    int flags = 0;
    if (format == FIF_JPEG) {
        flags = JPEG_ACCURATE;
        int needed = 0;
        if (options.fitWidth > 0 && options.fitHeight > 0 && info.width > 0 && info.height > 0) {
            const double scale =
                std::min({1.0, double(options.fitWidth) / info.width, double(options.fitHeight) / info.height});
            needed = std::clamp(static_cast<int>(std::ceil(std::max(info.width, info.height) * scale)), 1, 0xFFFF);
        }
        // A size hint of the longer side over the denominator makes the decoder reduce by at least that much.
        if (denominator > 1) {
            const int reduced = std::max(std::max(info.width, info.height) / denominator, 1);
            needed = needed > 0 ? std::min(needed, reduced) : reduced;
        }
        if (needed > 0)
            flags |= needed << 16;
        CBgraFrame frame;
        if (decodeJpegDirect(path, needed, pool, frame))
            return info.orientation != 1 ? orientFrame(frame, info.orientation, pool) : std::move(frame);
    }
    BitmapPtr bitmap = loadFile(format, path, flags);
    if (!bitmap)
        throw CMediaError("cannot decode the picture \"" + path + "\"");
    const int orientation = orientationOf(bitmap.get());
    if (FreeImage_GetImageType(bitmap.get()) != FIT_BITMAP) {
        BitmapPtr standard(FreeImage_ConvertToStandardType(bitmap.get(), TRUE));
        if (!standard)
            throw CMediaError("unsupported pixel type in \"" + path + "\"");
        bitmap = std::move(standard);
    }
    if (FreeImage_GetBPP(bitmap.get()) == 24) {
        // Photos: opaque, so premultiplied or not the pixels are B, G, R, 255; made straight from the decoded
        // rows instead of through a 32-bit copy of the whole picture.
        const int w = static_cast<int>(FreeImage_GetWidth(bitmap.get()));
        const int h = static_cast<int>(FreeImage_GetHeight(bitmap.get()));
        CBgraFrame frame = pool ? pool->acquire(w, h) : CBgraFrame::allocate(w, h);
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = FreeImage_GetScanLine(bitmap.get(), h - 1 - y);
            uint8_t* dst = frame.row(y);
            for (int x = 0; x < w; ++x) {
                dst[x * 4] = src[x * 3 + FI_RGBA_BLUE];
                dst[x * 4 + 1] = src[x * 3 + FI_RGBA_GREEN];
                dst[x * 4 + 2] = src[x * 3 + FI_RGBA_RED];
                dst[x * 4 + 3] = 255;
            }
        }
        if (orientation != 1)
            return orientFrame(frame, orientation, pool);
        return frame;
    }
    if (FreeImage_GetBPP(bitmap.get()) != 32) {
        BitmapPtr converted(FreeImage_ConvertTo32Bits(bitmap.get()));
        if (!converted)
            throw CMediaError("cannot convert the picture \"" + path + "\"");
        bitmap = std::move(converted);
    }
    const int w = static_cast<int>(FreeImage_GetWidth(bitmap.get()));
    const int h = static_cast<int>(FreeImage_GetHeight(bitmap.get()));
    CBgraFrame frame = pool ? pool->acquire(w, h) : CBgraFrame::allocate(w, h);
    // FreeImage keeps rows bottom-up, in B, G, R, A order on little-endian machines.
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = FreeImage_GetScanLine(bitmap.get(), h - 1 - y);
        uint8_t* dst = frame.row(y);
        if (!options.premultiply) {
            std::memcpy(dst, src, static_cast<size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const unsigned a = src[x * 4 + 3];
            for (int c = 0; c < 3; ++c)
                dst[x * 4 + c] = static_cast<uint8_t>((src[x * 4 + c] * a + 127) / 255);
            dst[x * 4 + 3] = static_cast<uint8_t>(a);
        }
    }
    if (orientation != 1)
        return orientFrame(frame, orientation, pool);
    return frame;
}

} // namespace kestrel::media
