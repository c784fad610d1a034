// Pictures through FreeImage, as displayed (EXIF orientation applied), in BGRA.
#pragma once

#include "engine/include/kestrel_pictures.h"
#include "engine/media/bgra_frame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kestrel::media {

// The most pixels the engine decodes one picture or video frame to, the program's budget too
// (kestrel_pictures.h): a video whose frames are larger is refused as a picture beyond it is.
inline constexpr std::int64_t kMaxDecodedPixels = static_cast<std::int64_t>(pictures::kMaxDecodedPixels);

struct PictureLoadOptions
{
    // The box the picture will be fitted into ("contain"), in displayed pixels; 0 = full size. A JPEG is
    // then decoded at the smallest 1/2, 1/4 or 1/8 scale that still covers the fitted size.
    int fitWidth = 0;
    int fitHeight = 0;
    bool premultiply = true; // premultiplied alpha, as the compositor works
};

struct PictureInfo
{
    int width = 0; // displayed (after orientation), full size
    int height = 0;
    int orientation = 1;    // EXIF orientation 1..8
    bool reducible = false; // decoded at 1/2, 1/4 or 1/8 scale when the fit box asks for less (JPEG)
};

// Reads only the header. Throws CMediaError when the file is not a picture FreeImage reads.
PictureInfo readPictureInfo(const std::string& path);

// Decodes a picture. Throws CMediaError with the reason when it cannot, or when it is larger than
// kMaxDecodedPixels and cannot be decoded reduced.
CBgraFrame loadPicture(const std::string& path, const PictureLoadOptions& options = {}, CFramePool* pool = nullptr);

// A picture decoded a few rows at a time, top to bottom, with the pixels loadPicture gives (opaque BGRA), for a
// reader that needs only a band of it at once.
class CPictureRows
{
public:
    ~CPictureRows();
    CPictureRows(const CPictureRows&) = delete;
    CPictureRows& operator=(const CPictureRows&) = delete;

    // A colour JPEG at the reduction a decoder asked for requestedSize (the longer side) makes; null for anything
    // else.
    static std::unique_ptr<CPictureRows> openJpeg(const std::string& path, int requestedSize);

    int width() const noexcept { return m_width; }
    int height() const noexcept { return m_height; }
    int nextRow() const noexcept { return m_next; }
    // The next `count` rows, row i at dst + i x stride. False when the file turns out damaged (its rows are then not
    // the picture loadPicture gives, which takes another way for such a file).
    bool read(uint8_t* dst, std::ptrdiff_t stride, int count);
    // After the last row: false when the end of the file is damaged.
    bool finish();

private:
    CPictureRows();
    struct State;
    struct FileCloser
    {
        void operator()(void* f) const noexcept;
    };
    std::unique_ptr<void, FileCloser> m_file;
    std::unique_ptr<State> m_state;
    int m_width = 0;
    int m_height = 0;
    int m_next = 0;
    bool m_failed = false;
};

// The rows of the picture as loadPicture(path, options) decodes it, where it decodes them straight (a colour JPEG as
// stored, not turned by its EXIF orientation); null where it takes another way. Throws CMediaError as loadPicture
// does for a file that is no picture it reads.
std::unique_ptr<CPictureRows> openPictureRows(const std::string& path, const PictureLoadOptions& options);

} // namespace kestrel::media
