// The checks every picture from outside goes through before anything of it is decoded, in the engine and in the
// program alike. The bytes of one picture (a file named from outside, opened only when it is a regular file, or a
// block of memory) are read through CPictureSource, by FreeImage and by the GIF block reader; PlanPicture tells, from
// the picture's header (a GIF's from its blocks), what the pixel budget lets be decoded of it before anything is.
// FreeImage is given Photoshop pictures without their image resources, and icons and PCX files only once their
// headers are found to fit the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct FIBITMAP; // FreeImage.h's, which is not included here: it defines _WINDOWS_, which wx headers after it take
                 // for windows.h

namespace kestrel::pictures {

// The most pixels decoded from one picture file, or from one animation (its canvas times its frames). Sized for a
// slideshow: a 48-megapixel photo loads whole; a larger JPEG is decoded at the 1/2, 1/4 or 1/8 scale that brings it
// within, and any other picture or animation larger than this is refused from its header, before anything is decoded.
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 26;
// The most frames an animation decodes, however small they are: each frame costs its decoder and its picture some
// memory of their own beyond its pixels.
inline constexpr std::uint64_t kMaxAnimationFrames = 1000;

// Whether width x height pixels, `frames` times over, stay within the budget (no overflow for any 32-bit sizes).
bool IsWithinPixelBudget(std::uint64_t width, std::uint64_t height, std::uint64_t frames = 1);

// The JPEG scale denominator (1, 2, 4 or 8) that brings width x height within the budget; 0 when none does.
int JpegBudgetDenominator(std::uint64_t width, std::uint64_t height);

// Width and height from the header of a PNG, BMP, ICO (its largest image) or JPEG; false for anything else or a
// header cut short.
bool ReadPictureHeaderSize(const unsigned char* data, std::size_t size, std::uint64_t& width, std::uint64_t& height);

// Width and height from a PCX header (its first 128 bytes) in a file of `fileSize` bytes; false when the header is
// no PCX, when its rows are stated longer or shorter than its width needs (decoders read each row byte by byte
// for as long as it is stated, past the end of the file), or when run-length data could not fill the picture from
// the bytes the file has.
bool ReadPcxHeaderSize(const unsigned char* header, std::uint64_t fileSize, std::uint64_t& width,
                       std::uint64_t& height);

// Bytes read in order, some of them skipped: a block of memory or an open file.
struct IByteReader
{
    virtual ~IByteReader() = default;
    // Up to `count` bytes; fewer only at the end.
    virtual std::size_t Read(unsigned char* to, std::size_t count) = 0;
    // Past `count` bytes; false, at the end, when there are fewer.
    virtual bool Skip(std::uint64_t count) = 0;
    // The bytes read and skipped so far.
    virtual std::uint64_t Offset() const = 0;
};

// A GIF as its blocks tell it, read without decoding anything.
struct CGifLayout
{
    std::uint64_t canvasWidth = 0, canvasHeight = 0;
    std::uint64_t firstWidth = 0, firstHeight = 0; // the first image: all a still-picture reader decodes of it
    std::uint64_t frames = 0;
    std::uint64_t framePixels = 0; // the images' own sizes together: what a decoder holds of them
    // Where the first image's data ends: the bytes before it, with a trailer, are the GIF of the first frame alone.
    std::uint64_t firstImageEnd = 0;
    bool firstImageCutShort = false; // its data ends inside a sub-block, at the end of the file
    // Every frame composed on the canvas (widened to a first image that reaches past it), and the images
    // themselves, within the budget. Every frame counts, even where only the first is shown: toolkits decode them
    // all.
    bool IsWithinBudget() const;
};

// The blocks as the toolkit's GIF reader meets them: an image's data is read as its decoder consumes it, so the
// frames counted are the frames it decodes. False when the bytes are no GIF, or when an image has an empty size, no
// valid code size, or data the decoder would read past its buffers or tables (a sub-block's length at the very end
// of the file, codes naming entries never made). Lenient as decoders are otherwise: a file cut short inside a
// sub-block, or without its trailer, tells what it has. The blocks are read only until the frames are beyond the
// budget, so `frames` is then a lower bound.
bool ReadGifLayout(IByteReader& bytes, CGifLayout& layout);
bool ReadGifLayout(const unsigned char* data, std::size_t size, CGifLayout& layout);

class CPictureSource
{
public:
    // Null, with errno set, when the file does not open or is no regular file.
    static std::unique_ptr<CPictureSource> OpenFile(const std::string& nativePath);
    // The block is not copied: it must outlive the source.
    static std::unique_ptr<CPictureSource> FromMemory(const void* data, std::size_t size);
    virtual ~CPictureSource() = default;

    // Up to `count` bytes from where the source stands; fewer only at the end.
    virtual std::size_t Read(void* to, std::size_t count) = 0;
    // To `offset` from the start; false beyond the end.
    virtual bool Seek(std::uint64_t offset) = 0;
    virtual std::uint64_t Tell() const = 0;
    virtual std::uint64_t Size() const = 0;

    // The FreeImage format of the content (a FREE_IMAGE_FORMAT, FIF_UNKNOWN for none).
    int DetectFormat();
    // FreeImage's decode from the start (with FIF_LOAD_NOPIXELS only the header); null when it fails.
    FIBITMAP* LoadFreeImage(int format, int flags);

private:
    FIBITMAP* loadFreeImageHere(int format, int flags);
};

// How a picture may be decoded within the budget.
struct CPicturePlan
{
    int format = -1;                     // FREE_IMAGE_FORMAT; FIF_UNKNOWN for bytes that are no picture
    std::uint64_t width = 0, height = 0; // as the header tells them; a GIF's first image on its canvas
    // 1: whole; 2, 4 or 8: a JPEG decoded at that reduced scale; 0: refused, being beyond the budget, damaged before
    // its size, or of a kind whose size cannot be read before it is decoded.
    int denominator = 0;
    // A GIF's bytes up to the end of its first image: all that a still picture of it needs. Cut short inside that
    // image's data, they are the whole file and are read without a trailer, which would be taken for image data.
    std::uint64_t stillBytes = 0;
    bool stillTrailer = true;
    CGifLayout gif; // a GIF's blocks as read
    // Whether the size came from FreeImage's own header (FIF_LOAD_NOPIXELS), and the EXIF orientation (1..8) read
    // with it.
    bool freeImageHeader = false;
    int orientation = 1;
};

// The EXIF orientation (1..8) of a picture FreeImage read, header or whole; 1 where it has none.
int ExifOrientation(FIBITMAP* bitmap);

// Reads the header only; the source is left anywhere. The format is the content's (DetectFormat) unless one is
// given, as for a picture whose kind only its name tells.
CPicturePlan PlanPicture(CPictureSource& source, int format = -1);

} // namespace kestrel::pictures
