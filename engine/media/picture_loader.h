// Pictures through FreeImage, as displayed (EXIF orientation applied), in BGRA.
#pragma once

#include "engine/include/kestrel_pictures.h"
#include "engine/media/bgra_frame.h"

#include <cstdint>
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

} // namespace kestrel::media
