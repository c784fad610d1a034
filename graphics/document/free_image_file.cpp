/*
 * Opens a picture file itself and lets FreeImage read it through callbacks on that handle.
 */
#include "graphics/document/free_image_file.h"

#include <FreeImage.h>

#include <cstdio>
#include <memory>

namespace graphics {

FIBITMAP* LoadFreeImageFile(int format, const std::string& path, int flags)
{
    struct Closer
    {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };
    // The handle closes on every way out, after FreeImage has finished with it; the returned
    // bitmap no longer needs the file.
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return nullptr;
    FreeImageIO io{};
    io.read_proc = [](void* buffer, unsigned size, unsigned count, fi_handle handle) -> unsigned {
        return static_cast<unsigned>(std::fread(buffer, size, count, static_cast<std::FILE*>(handle)));
    };
    // Loading writes nothing, so this only fills the slot and reports zero items written.
    io.write_proc = [](void*, unsigned, unsigned, fi_handle) -> unsigned { return 0; };
    io.seek_proc = [](fi_handle handle, long offset, int origin) -> int {
        return std::fseek(static_cast<std::FILE*>(handle), offset, origin);
    };
    io.tell_proc = [](fi_handle handle) -> long { return std::ftell(static_cast<std::FILE*>(handle)); };
    return FreeImage_LoadFromHandle(static_cast<FREE_IMAGE_FORMAT>(format), &io, file.get(), flags);
}

} // namespace graphics
