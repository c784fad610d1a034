#pragma once
// The bitmaps of the track items and of the idle preview: duration labels, thumbnail strips,
// picture thumbnails with their pan-and-zoom view, credits background previews and the still
// composed of the items under a time. GUI thread only; nothing is kept between calls. Every
// result is a new bitmap; an invalid one means there is nothing to show.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/string.h>

#include "app/production/pictures/track_item_fields.h"
#include "app/shell/media_file_helpers.h"
#include "framework/core/object/object.h"

namespace med {

class CKestrelHandlerDisplaySystemInfo;

// The pictures a window shows at the preview's size, read for it without the window waiting: the last few read are
// kept; one not kept is read on a thread of its own, after which `arrived` runs on the GUI thread (the window then
// composes again). GUI thread only.
class CPreviewPictureReads : public peru::CObject
{
public:
    static peru::P<CPreviewPictureReads> create(std::function<void()> arrived);
    ~CPreviewPictureReads() override;

    struct CFound
    {
        // Invalid while it is read, or when it could not be read.
        wxImage picture;
        bool reading = false;
    };
    // As loadPictureThumbnail reads the file as it is now; its read starts here when it is neither kept nor read. The
    // file system is asked nothing here: a kept picture is shown while its file is looked at on a thread of its own,
    // and a file changed on disk is read again once that answers.
    CFound find(const wxString& path, double rotation, int width, double aspectRatio);
    bool isReading() const { return !m_reading.empty(); }
    // The window goes: the reads running are let go, and `arrived` does not run any more.
    void drop();

private:
    struct CKey
    {
        wxString path;
        double rotation = 0;
        int width = 0;
        double aspectRatio = 0;
        bool operator==(const CKey& other) const;
    };
    // What the file was when it was read.
    struct CStamp
    {
        std::int64_t modified = 0;
        std::int64_t size = -1;
        bool operator==(const CStamp& other) const { return modified == other.modified && size == other.size; }
    };
    struct CKept
    {
        CKey key;
        CStamp stamp;
        wxImage picture;
        // The look at the file under way, if any.
        peru::P<CPictureRead> check;
    };

    explicit CPreviewPictureReads(std::function<void()> arrived) : m_arrived(std::move(arrived)) {}
    // False when nothing can be read (no application object).
    bool startRead(const CKey& key);
    void startCheck(CKept& kept);
    void arrive(const CKey& key, const CStamp& stamp, const wxImage& picture);
    void checked(const CKey& key, const CStamp& stamp);

    std::function<void()> m_arrived;
    // Most recently read first.
    std::vector<CKept> m_kept;
    std::vector<std::pair<CKey, peru::P<CPictureRead>>> m_reading;
};

// The seconds ("12.5s"), followed by " - " and the label's first line when a label is given and
// fits; white text with a dark outline, softened by a blur.
wxBitmap createDurationLabelBitmap(double seconds, int maximumAlpha, const wxString& label, int availableWidth);

struct ThumbnailStripRequest
{
    const wxBitmap* thumbnail = nullptr;
    int width = 0;
    int height = 0;
    double duration = 0;
};
// The thumbnail repeated across width x height with separators, the duration label and a
// rounded frame; the corners are transparent. Invalid for an empty size.
wxBitmap renderThumbnailStrip(const ThumbnailStripRequest& request);

// The picture in a frame of the preview size at a position (0 ... 1) along its pan-and-zoom path, over the
// background the video draws it on (CSlideDuration::pictureBackground). The empty canvas when the picture does not
// load.
wxBitmap renderPictureThumbnail(const CTrackItemPictureFields& item, double position, bool drawBackground,
                                bool useOwnColour, bool drawEdgeShadows, const wxColour& backgroundColour);

// The width of a credits background picture's preview canvas.
constexpr int kBackgroundPreviewWidth = 600;
// Of a credits background type: 0 the picture on a 600 pixels wide canvas, 1 a block of the colour,
// 2 the tinted gradient; invalid for the transparent type, any other one and an unreadable picture.
wxBitmap createBackgroundPreviewBitmap(int backgroundType, double aspectRatio, const wxString& pictureFile,
                                       const wxColour& colour);
// The preview of a background picture already read (as loadPictureAtLeastWide reads it at the canvas's width), on the
// 600 pixels wide canvas; invalid for an invalid picture.
wxBitmap createBackgroundPreviewBitmap(double aspectRatio, const wxImage& picture);

// The preview of a credits background picture, read on a thread of its own: a window draws without it until it has
// come, and never waits for a share that hangs. The preview of the last file asked for is kept.
class CBackgroundPreviewRead
{
public:
    // `arrived` runs on the window's thread once the file asked for has been read, or found unreadable.
    explicit CBackgroundPreviewRead(std::function<void()> arrived) : m_arrived(std::move(arrived)) {}
    ~CBackgroundPreviewRead();
    CBackgroundPreviewRead(const CBackgroundPreviewRead&) = delete;
    CBackgroundPreviewRead& operator=(const CBackgroundPreviewRead&) = delete;

    // The preview of the file's picture (at the aspect ratio of the first time the file is asked for): invalid while
    // it is read, its read started here, and for a file that cannot be read.
    wxBitmap get(const wxString& path, double aspectRatio);
    // The preview kept; null while none has come.
    const wxBitmap* kept() const { return m_preview.get(); }

private:
    std::function<void()> m_arrived;
    wxString m_path;
    std::unique_ptr<wxBitmap> m_preview;
    peru::P<CPictureRead> m_reading;
};

// The still of the items under a time: two contributions are split along the diagonal, one is
// shown alone. The list is released.
wxBitmap composePreviewBitmap(std::vector<peru::P<CTrackItemPictureFields>> items, double time,
                              const wxBitmap* overlayIcon, bool drawBackground, bool useItemColours,
                              bool drawEdgeShadows, const wxColour& backgroundColour);

// The whole picture, or fitted into sizeHint x sizeHint for a hint above 0; invalid when it cannot
// be read.
wxBitmap loadPictureFile(const wxString& path, int sizeHint);

// Where the preview frame size comes from; by default the application's engine. For tests.
using DisplayInfoQuery = peru::P<CKestrelHandlerDisplaySystemInfo> (*)();
void setDisplayInfoQuery(DisplayInfoQuery query);

} // namespace med
