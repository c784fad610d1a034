#include "engine/media/picture_loader.h"

#include "engine/include/kestrel_files.h"
#include "engine/include/kestrel_pictures.h"
#include "engine/media/media_error.h"

#include <FreeImage.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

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

// The picture's bytes, read through the checks the program's pictures go through too.
std::unique_ptr<pictures::CPictureSource> openSource(const std::string& path)
{
    std::unique_ptr<pictures::CPictureSource> source = pictures::CPictureSource::OpenFile(path);
    if (!source)
        throw CMediaError("\"" + path + "\" cannot be opened: " + std::strerror(errno));
    return source;
}

// The content's format, or the name's for a kind whose content tells none (TARGA).
FREE_IMAGE_FORMAT formatOf(pictures::CPictureSource& source, const std::string& path)
{
    FREE_IMAGE_FORMAT format = static_cast<FREE_IMAGE_FORMAT>(source.DetectFormat());
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(path.c_str());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        throw CMediaError("\"" + path + "\" is not a picture that can be read");
    return format;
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

} // namespace

// The decoder's state, kept apart from the reader so that an error's jump leaves nothing in its registers.
struct CPictureRows::State
{
    JpegErrors errors;
    jpeg_decompress_struct info;
    bool created = false;
    ~State()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

CPictureRows::CPictureRows() = default;
CPictureRows::~CPictureRows() = default;

void CPictureRows::FileCloser::operator()(void* f) const noexcept
{
    std::fclose(static_cast<std::FILE*>(f));
}

// A colour JPEG decoded straight into BGRA rows: the same library with the settings FreeImage's loader uses for
// JPEG_ACCURATE and the size hint (integer IDCT, fancy upsampling, the same reduction), so the same pixels, but
// without its zeroed 24-bit picture and the copy out of it. Null for anything else (greyscale, CMYK, a damaged
// header), which goes through FreeImage as before.
std::unique_ptr<CPictureRows> CPictureRows::openJpeg(const std::string& path, int requestedSize)
{
    std::unique_ptr<CPictureRows> rows(new CPictureRows());
    rows->m_file.reset(openPicture(path).release());
    if (!rows->m_file)
        return nullptr;
    rows->m_state = std::make_unique<State>();
    State* state = rows->m_state.get();
    jpeg_decompress_struct* info = &state->info;
    info->err = jpeg_std_error(&state->errors.manager);
    state->errors.manager.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->failed, 1);
    };
    state->errors.manager.output_message = [](j_common_ptr) {};
    if (setjmp(state->errors.failed))
        return nullptr;
    jpeg_create_decompress(info);
    state->created = true;
    jpeg_stdio_src(info, static_cast<std::FILE*>(rows->m_file.get()));
    jpeg_read_header(info, TRUE);
    if (info->num_components != 3 || (info->jpeg_color_space != JCS_YCbCr && info->jpeg_color_space != JCS_RGB))
        return nullptr;
    info->scale_num = 1;
    info->scale_denom = jpegScaleDenominator(info->image_width, info->image_height, requestedSize);
    info->out_color_space = JCS_EXT_BGRA; // opaque: alpha 255
    jpeg_start_decompress(info);
    rows->m_width = static_cast<int>(info->output_width);
    rows->m_height = static_cast<int>(info->output_height);
    return rows;
}

bool CPictureRows::read(uint8_t* dst, ptrdiff_t stride, int count)
{
    State* state = m_state.get();
    if (m_failed || count < 0 || count > m_height - m_next)
        return false;
    if (setjmp(state->errors.failed)) {
        m_failed = true;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        JSAMPROW row = dst + static_cast<ptrdiff_t>(i) * stride;
        jpeg_read_scanlines(&state->info, &row, 1);
    }
    m_next += count;
    return true;
}

bool CPictureRows::finish()
{
    State* state = m_state.get();
    if (m_failed || m_next != m_height)
        return false;
    if (setjmp(state->errors.failed)) {
        m_failed = true;
        return false;
    }
    jpeg_finish_decompress(&state->info);
    return true;
}

namespace {

// The longer side a JPEG is decoded to for `options` within the plan's reduction (0: full size).
int jpegSizeHint(const PictureInfo& info, int denominator, const PictureLoadOptions& options)
{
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
    return needed;
}

bool decodeJpegDirect(const std::string& path, int requestedSize, CFramePool* pool, CBgraFrame& out)
{
    const std::unique_ptr<CPictureRows> rows = CPictureRows::openJpeg(path, requestedSize);
    if (!rows)
        return false;
    CBgraFrame frame =
        pool ? pool->acquire(rows->width(), rows->height()) : CBgraFrame::allocate(rows->width(), rows->height());
    if (!rows->read(frame.data(), frame.stride(), rows->height()) || !rows->finish())
        return false;
    out = std::move(frame);
    return true;
}

} // namespace

namespace {

// The picture's plan within the budget and its size as displayed. Throws when the header cannot be read.
PictureInfo headerInfo(pictures::CPictureSource& source, const std::string& path, FREE_IMAGE_FORMAT format,
                       pictures::CPicturePlan& plan)
{
    plan = pictures::PlanPicture(source, format);
    PictureInfo info;
    if (format == FIF_GIF) {
        // FreeImage decodes the first image, at its own size.
        if (plan.gif.frames == 0)
            throw CMediaError("cannot read the picture \"" + path + "\"");
        info.width = static_cast<int>(plan.gif.firstWidth);
        info.height = static_cast<int>(plan.gif.firstHeight);
        return info;
    }
    if (plan.width == 0 || plan.height == 0 || plan.width > INT32_MAX || plan.height > INT32_MAX)
        throw CMediaError("cannot read the picture \"" + path + "\"");
    info.reducible = format == FIF_JPEG;
    int w = static_cast<int>(plan.width), h = static_cast<int>(plan.height);
    info.orientation = plan.orientation;
    if (plan.denominator > 0 && !plan.freeImageHeader) {
        // The size FreeImage decodes to, where the plan read the header itself (of an icon it counted the largest
        // image, FreeImage decodes the first).
        const BitmapPtr header(source.LoadFreeImage(format, FIF_LOAD_NOPIXELS));
        if (header && FreeImage_GetWidth(header.get()) > 0 && FreeImage_GetHeight(header.get()) > 0) {
            info.orientation = pictures::ExifOrientation(header.get());
            w = static_cast<int>(std::min<unsigned>(FreeImage_GetWidth(header.get()), INT32_MAX));
            h = static_cast<int>(std::min<unsigned>(FreeImage_GetHeight(header.get()), INT32_MAX));
        }
    }
    const bool swap = info.orientation >= 5;
    info.width = swap ? h : w;
    info.height = swap ? w : h;
    return info;
}

} // namespace

PictureInfo readPictureInfo(const std::string& path)
{
    const auto source = openSource(path);
    pictures::CPicturePlan plan;
    return headerInfo(*source, path, formatOf(*source, path), plan);
}

CBgraFrame loadPicture(const std::string& path, const PictureLoadOptions& options, CFramePool* pool)
{
    const auto source = openSource(path);
    const FREE_IMAGE_FORMAT format = formatOf(*source, path);
    // Checked from the header before anything is decoded; a picture whose size no header tells first is not decoded.
    if (format != FIF_GIF && format != FIF_ICO && format != FIF_PCX && !FreeImage_FIFSupportsNoPixels(format))
        throw CMediaError("the picture \"" + path + "\" is of a kind whose size cannot be checked before decoding");
    pictures::CPicturePlan plan;
    const PictureInfo info = headerInfo(*source, path, format, plan);
    if (format == FIF_GIF && plan.denominator == 0)
        throw CMediaError("the picture \"" + path + "\" is too large or damaged (" + std::to_string(plan.gif.frames) +
                          " frames of " + std::to_string(std::max(plan.gif.canvasWidth, plan.gif.firstWidth)) + " x " +
                          std::to_string(std::max(plan.gif.canvasHeight, plan.gif.firstHeight)) + " pixels or more)");
    const int denominator = plan.denominator;
    if (denominator == 0)
        throw CMediaError("the picture \"" + path + "\" is too large or damaged (" + std::to_string(info.width) +
                          " x " + std::to_string(info.height) + " pixels)");
    int flags = 0;
    if (format == FIF_JPEG) {
        flags = JPEG_ACCURATE;
        const int needed = jpegSizeHint(info, denominator, options);
        if (needed > 0)
            flags |= needed << 16;
        CBgraFrame frame;
        if (decodeJpegDirect(path, needed, pool, frame))
            return info.orientation != 1 ? orientFrame(frame, info.orientation, pool) : std::move(frame);
    }
    BitmapPtr bitmap(source->LoadFreeImage(format, flags));
    if (!bitmap)
        throw CMediaError("cannot decode the picture \"" + path + "\"");
    const int orientation = pictures::ExifOrientation(bitmap.get());
    if (const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap.get()); type != FIT_BITMAP) {
        // Pictures of 16 bits a channel (PNG, TIFF, Photoshop) come down to 8; the standard conversion knows only
        // pictures of one channel and refuses them.
        BitmapPtr standard(type == FIT_RGB16    ? FreeImage_ConvertTo24Bits(bitmap.get())
                           : type == FIT_RGBA16 ? FreeImage_ConvertTo32Bits(bitmap.get())
                                                : FreeImage_ConvertToStandardType(bitmap.get(), TRUE));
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

std::unique_ptr<CPictureRows> openPictureRows(const std::string& path, const PictureLoadOptions& options)
{
    const auto source = openSource(path);
    const FREE_IMAGE_FORMAT format = formatOf(*source, path);
    if (format != FIF_JPEG)
        return nullptr;
    pictures::CPicturePlan plan;
    const PictureInfo info = headerInfo(*source, path, format, plan);
    if (plan.denominator == 0 || info.orientation != 1)
        return nullptr;
    return CPictureRows::openJpeg(path, jpegSizeHint(info, plan.denominator, options));
}

} // namespace kestrel::media
