#pragma once
// Picture files opened for FreeImage by the caller's own handle.
#include <string>

struct FIBITMAP; // FreeImage.h's, which is not included here: it defines _WINDOWS_, which wx headers after it take
                 // for windows.h

namespace graphics {

// FreeImage_Load's result for `path` (`format` a FREE_IMAGE_FORMAT), or null when the file does not open or decode.
// FreeImage's own open names the file in the message of a failed open, formatted into a fixed buffer that a long
// path overruns (the library then aborts the process); here the file is opened first and read through its handle.
FIBITMAP* LoadFreeImageFile(int format, const std::string& path, int flags);

} // namespace graphics
