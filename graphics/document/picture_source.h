#pragma once
// The bytes of one picture: a file named from outside the program (opened only when it is a regular file) or a block
// of memory. FreeImage, the toolkit and the GIF block reader all read a picture through here, and PlanPicture tells,
// from the picture's header (a GIF's from its blocks), what the pixel budget (pixel_budget.h) lets be decoded of it
// before anything is.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class wxInputStream;
struct FIBITMAP; // FreeImage.h's, which is not included here: it defines _WINDOWS_, which wx headers after it take
                 // for windows.h

namespace graphics {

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
    // The toolkit's stream from the start; the source must outlive it.
    std::unique_ptr<wxInputStream> ToolkitStream();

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
};

// Reads the header only; the source is left anywhere.
CPicturePlan PlanPicture(CPictureSource& source);

// The toolkit's stream of a GIF's first frame alone (its first `stillBytes`, then a trailer where the plan says so):
// the toolkit's reader decodes every frame of the GIF it is given, whichever it is asked for. The source must outlive
// it.
std::unique_ptr<wxInputStream> StillGifStream(CPictureSource& source, const CPicturePlan& plan);

} // namespace graphics
