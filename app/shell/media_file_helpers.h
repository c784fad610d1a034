#pragma once
// Helpers around media files: where the media player is and which version it has, the creation
// dates, pictures and thumbnails of picture files, and toolkit images of the engine's pictures.
// Picture readers run on worker threads too, so they give toolkit images; whoever shows one
// makes the bitmap on the GUI thread.
#include <cstdint>
#include <functional>
#include <mutex>

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/string.h>

#include "engine/include/kestrel_abi.h"
#include "framework/core/object/object.h"
#include "framework/core/text/string.h"
#include "render/enginelink/kestrel_image.h"

namespace freeimage {
struct IFreeImageReader;
}

namespace med {

struct CFileVersion
{
    std::int32_t majorNumber = 0;
    std::int32_t minorNumber = 0;
    std::int32_t build = 0;
    std::int32_t revision = 0;
};

// The player that can open finished video files and whose version the production checks.
class CWindowsMediaPlayerTool : public peru::CObject
{
public:
    // No external player is started from here: always an empty name.
    wxFileName getPath() const;
    wxFileName getPlayerPath() const { return getPath(); }
    // 12.0.0.0 when the engine's video encoder module lies beside the engine library, else zeros.
    CFileVersion getVersion() const;
    // "major.minor.build.revision".
    wxString getVersionText() const;
};

// A picture read from a file: invalid when it could not be read; the date is the invalid date
// when the picture carries none.
struct CPictureWithDate
{
    wxImage picture;
    wxDateTime date;
};

// The EXIF creation date; the invalid date without one, the current time when reading fails.
wxDateTime readPictureCreationDate(const wxString& path);
// Rotation in radians, as the track items keep it (multiples of a quarter turn), added to the turn the
// EXIF orientation asks for. The picture keeps its alpha.
CPictureWithDate loadPictureWithDate(const wxString& path, double rotation);
// The picture as loadPictureWithDate reads it, decoded at the smallest JPEG scale that keeps it at least `width`
// wide whichever way it is turned; its size is the decoded one.
CPictureWithDate loadPictureAtLeastWide(const wxString& path, std::int32_t width);
// The picture fitted into width x height, the height being width / aspectRatio truncated and then
// made even (rounded up).
CPictureWithDate loadPictureThumbnail(const wxString& path, double rotation, std::int32_t width, double aspectRatio);

// A picture read as loadPictureThumbnail (or loadPictureAtLeastWide) reads it, on a thread of its own, for a window
// that shows something else meanwhile instead of waiting for the decode.
class CPictureRead : public peru::CObject
{
public:
    using Ready = std::function<void(const CPictureWithDate&)>;
    // `ready` runs on the GUI thread with the picture (invalid when it could not be read), unless the read was
    // dropped before. Without an application object nothing is read and `ready` never runs.
    static peru::P<CPictureRead> start(const wxString& path, double rotation, std::int32_t width, double aspectRatio,
                                       Ready ready);
    // The same with the picture as loadPictureAtLeastWide reads it.
    static peru::P<CPictureRead> startAtLeastWide(const wxString& path, std::int32_t width, Ready ready);
    // The same with what `load` gives; it runs on the thread and is given the file's path.
    static peru::P<CPictureRead> startWith(const wxString& path, std::function<CPictureWithDate(const wxString&)> load,
                                           Ready ready);
    // On the GUI thread: `ready` will not run, and what it holds is let go here. Never waits for the decode.
    void drop();
    bool isDropped();

private:
    explicit CPictureRead(Ready ready) : m_ready(std::move(ready)) {}
    void deliver(const CPictureWithDate& picture);

    std::mutex m_lock;
    Ready m_ready;
    bool m_dropped = false;
};

// Where the readers above get their picture reader; null restores FreeImage. For tests.
using PictureReaderCreator = freeimage::IFreeImageReader* (*)(const peru::String& path);
void setPictureReaderCreator(PictureReaderCreator creator);

} // namespace med
