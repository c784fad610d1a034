/*
 * Draws the previews of track items: single picture thumbnails, thumbnail strips, background
 * previews and the composed frame at a time. Composing turns each item into an image, blends the
 * first two diagonally and lays transparent credits on top; the layers are combined by one
 * alpha-blending routine on images, and the result becomes a bitmap at the end. The frame's size
 * comes from a replaceable display query, asked anew for each render. Windows that must not wait
 * read through objects that keep recent pictures, load on other threads and call back, after which
 * the window composes again; they have to be dropped when the window goes.
 */
#include "app/production/pictures/track_item_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/filefn.h>
#include <wx/settings.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/shell/media_file_helpers.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/slide_duration.h"
#include "framework/core/error/app_error.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/toolkit/wx_util.h"
#include "graphics/document/bitmap_tiling.h"
#include "graphics/document/text_helpers.h"
#include "render/enginelink/kestrel_handler.h"

namespace med {

namespace {

// The default source of the frame size. Without a media engine there is no size to draw at, so it
// throws instead of inventing one.
peru::P<CKestrelHandlerDisplaySystemInfo> picturesEngineDisplayInfo()
{
    const peru::P<CKestrelHandler> handler = getMovieEditorApp()->getKestrelHandler();
    if (!handler)
        throw CError(9, wxS("no media engine for the preview frame size"));
    return handler->queryDisplayInfo();
}

// Not null at any time: setDisplayInfoQuery puts the engine's query back when it is handed null.
DisplayInfoQuery g_picturesDisplayInfoQuery = &picturesEngineDisplayInfo;

// The height is left to the callers, as width / aspect: 640 at 16:9 gives 360. Some need it with
// its fraction, others cut to whole pixels.
struct PicturesFrame
{
    int width;
    double aspect;
};

PicturesFrame picturesPreviewFrame()
{
    const peru::P<CKestrelHandlerDisplaySystemInfo> info = g_picturesDisplayInfoQuery();
    return PicturesFrame{info->getOutputWidth(), info->getAspectRatio()};
}

// A fully transparent image; everything here is composed on images so that alpha survives
// whatever the toolkit's device contexts do with it.
wxImage picturesClearCanvas(int width, int height)
{
    // Sizes below 1 are raised to 1, since an image without pixels is invalid and would have no
    // alpha to clear. InitAlpha starts out opaque, hence the memset.
    wxImage image(std::max(width, 1), std::max(height, 1), true);
    image.InitAlpha();
    std::memset(image.GetAlpha(), 0, static_cast<std::size_t>(image.GetWidth()) * image.GetHeight());
    return image;
}

// InitAlpha must not be called on an image that has alpha already. On an image with a mask it
// turns the masked pixels transparent.
void picturesEnsureAlpha(wxImage& image)
{
    if (!image.HasAlpha())
        image.InitAlpha();
}

// Source over destination, through the source's alpha or else its mask.
void picturesDrawOver(wxImage& dest, const wxImage& src, int left, int top)
{
    // An invalid source draws nothing, so callers may pass an image that could not be made.
    if (!src.IsOk())
        return;
    picturesEnsureAlpha(dest);
    const int dw = dest.GetWidth(), dh = dest.GetHeight();
    const int sw = src.GetWidth(), sh = src.GetHeight();
    const unsigned char* sAlpha = src.HasAlpha() ? src.GetAlpha() : nullptr;
    // The mask counts only when there is no alpha, so the two are not applied on top of each
    // other.
    const bool masked = !sAlpha && src.HasMask();
    const unsigned char mr = masked ? src.GetMaskRed() : 0;
    const unsigned char mg = masked ? src.GetMaskGreen() : 0;
    const unsigned char mb = masked ? src.GetMaskBlue() : 0;
    const unsigned char* sData = src.GetData();
    unsigned char* dData = dest.GetData();
    unsigned char* dAlpha = dest.GetAlpha();
    // Clips the source to the destination on all four sides: with left = -5 the first column read
    // is 5. Callers rely on this to place ramps and copies partly outside the canvas.
    for (int y = std::max(0, -top); y < sh && y + top < dh; ++y) {
        for (int x = std::max(0, -left); x < sw && x + left < dw; ++x) {
            const int si = y * sw + x;
            const unsigned char* s = sData + si * 3;
            int sa = 255;
            if (sAlpha)
                sa = sAlpha[si];
            else if (masked && s[0] == mr && s[1] == mg && s[2] == mb)
                sa = 0;
            // Skipping clear pixels also keeps outA above zero, which the division below needs.
            if (sa == 0)
                continue;
            const int di = (y + top) * dw + x + left;
            unsigned char* d = dData + di * 3;
            const int da = dAlpha[di];
            // Black with alpha 162 over an opaque 200: outA is 162 * 255 + 255 * 93 = 65025, and
            // the colour becomes (200 * 255 * 93 + 32512) / 65025 = 73. The halves added before
            // dividing round to nearest. The largest sums stay far inside an int.
            const int outA = sa * 255 + da * (255 - sa); // scaled by 255
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<unsigned char>((s[c] * sa * 255 + d[c] * da * (255 - sa) + outA / 2) / outA);
            dAlpha[di] = static_cast<unsigned char>((outA + 127) / 255);
        }
    }
}

// Sets the alpha to 255 throughout, whatever alpha or mask the picture had; the colours stay as
// they are.
wxImage picturesOpaque(wxImage image)
{
    picturesEnsureAlpha(image);
    std::memset(image.GetAlpha(), 255, static_cast<std::size_t>(image.GetWidth()) * image.GetHeight());
    return image;
}

// The depth of 32 is asked for so that the bitmap has room for the alpha.
wxBitmap picturesToBitmap(const wxImage& image)
{
    return wxBitmap(image, 32);
}

// Invalid when the skin has no such bitmap; callers then fill with the plain colour or show
// nothing.
wxImage picturesTintedGradient(const wxColour& colour)
{
    const peru::P<CSkinManagerBitmap> tinted = getSkinManager()->getTintedBitmap(wxS("gradient.png"), colour);
    if (!tinted || !tinted->getBitmap() || !tinted->getBitmap()->IsOk())
        return wxImage();
    return tinted->getBitmap()->ConvertToImage();
}

// A preview's canvas with the skin's gradient in the colour drawn over it, scaled to the canvas: the same for every
// picture of one colour, and the most of a preview's work (made again after every edit). The last one is kept as
// plain bytes, so that no thread shares the toolkit's counted image data with another.
class CPicturesGradientCanvas
{
public:
    // False when the skin has no gradient.
    bool drawOn(wxImage& canvas, const wxColour& colour)
    {
        const int width = canvas.GetWidth(), height = canvas.GetHeight();
        // Part of the key, so that another skin manager does not get the gradient of the one
        // before.
        const CSkinManager* skin = getSkinManager().get();
        // Its value only: a colour's copy would share the toolkit's counted data with the thread that made it.
        const std::uint64_t value = colour.IsOk() ? colour.GetRGBA() : std::uint64_t(1) << 32;
        // Held through both the rebuild and the copying, so a second thread cannot replace the
        // bytes while they are being read. The value above gives an invalid colour 1 << 32, which
        // no 32-bit colour can equal.
        std::lock_guard lock(m_lock);
        if (skin != m_skin || value != m_colour || width != m_width || height != m_height) {
            // The key is stored before the gradient is asked for. When there is none the bytes
            // stay empty under this key, and later calls return false without asking the skin
            // again.
            m_skin = skin;
            m_colour = value;
            m_width = width;
            m_height = height;
            m_rgb.clear();
            m_alpha.clear();
            wxImage gradient = picturesTintedGradient(colour);
            if (gradient.IsOk()) {
                gradient.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
                // Drawn on a clear canvas just as it would be on the caller's, so the copied bytes
                // equal a fresh drawing, alpha included.
                wxImage drawn = picturesClearCanvas(width, height);
                picturesDrawOver(drawn, gradient, 0, 0);
                const std::size_t pixels = std::size_t(width) * std::size_t(height);
                m_rgb.assign(drawn.GetData(), drawn.GetData() + pixels * 3);
                m_alpha.assign(drawn.GetAlpha(), drawn.GetAlpha() + pixels);
            }
        }
        if (m_rgb.empty())
            return false;
        // Overwrites colour and alpha of the whole canvas, so whatever was drawn on it earlier is
        // lost; this has to be the first layer.
        picturesEnsureAlpha(canvas);
        std::memcpy(canvas.GetData(), m_rgb.data(), m_rgb.size());
        std::memcpy(canvas.GetAlpha(), m_alpha.data(), m_alpha.size());
        return true;
    }

private:
    std::mutex m_lock;
    // Compared but not dereferenced; it merely tells one skin manager from another.
    const CSkinManager* m_skin = nullptr;
    std::uint64_t m_colour = 0;
    int m_width = 0, m_height = 0;
    std::vector<unsigned char> m_rgb, m_alpha;
};

// One for the whole program: calls that alternate between two colours or sizes rebuild it each
// time.
CPicturesGradientCanvas g_picturesGradientCanvas;

// Black with the alphas 0, 18, ... 162 from the far end to the near one.
wxImage picturesShadowRamp(bool horizontal, bool darkAtStart, int across)
{
    // Ten pixels deep in the direction of the shading and as long as asked in the other, at least
    // 1.
    const int steps = 10;
    const int width = horizontal ? steps : std::max(across, 1);
    const int height = horizontal ? std::max(across, 1) : steps;
    wxImage ramp = picturesClearCanvas(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = horizontal ? x : y;
            // For the ramp after a picture the dark end comes first: pixel 0 gets step 9 and alpha
            // 9 * 180 / 10 = 162, pixel 9 gets 0.
            const int step = darkAtStart ? steps - 1 - i : i;
            ramp.SetAlpha(x, y, static_cast<unsigned char>(step * 180 / steps));
        }
    return ramp;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pictures read for a window

namespace {

// A photo at the preview's size is a few megabytes: the two of a transition and the ones around them.
constexpr std::size_t kPreviewPicturesKept = 4;
// Reads a window no longer asks for are let go beyond these (a time dragged over many pictures).
constexpr std::size_t kPreviewPictureReads = 2;

} // namespace

// The callback runs after a read has arrived and after a kept picture was found changed on disk;
// both mean that the window should compose again.
peru::P<CPreviewPictureReads> CPreviewPictureReads::create(std::function<void()> arrived)
{
    return peru::adoptPtr(new CPreviewPictureReads(std::move(arrived)));
}

// Reads and checks under way hold a reference to this object, so it is not destroyed while one is
// pending. An owner that goes earlier has to call drop() itself to stop the reports.
CPreviewPictureReads::~CPreviewPictureReads()
{
    drop();
}

// The numbers are compared exactly. They come unchanged from the item and the display query, so
// equal requests match, and another rotation or frame size is a picture of its own.
bool CPreviewPictureReads::CKey::operator==(const CKey& other) const
{
    return path == other.path && rotation == other.rotation && width == other.width && aspectRatio == other.aspectRatio;
}

namespace {

// On the reading thread: a share that hangs holds it, not the window.
template <class Stamp> Stamp previewStampOf(const wxString& path)
{
    // Keeps its default values when the file cannot be looked at, so a file that vanished differs
    // from the one that was read.
    Stamp stamp;
    wxStructStat status;
    if (wxStat(path, &status) == 0) {
        // Seconds and nanoseconds in one number, so that two writes within the same second can
        // still be told apart.
        stamp.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        stamp.size = static_cast<std::int64_t>(status.st_size);
    }
    return stamp;
}

} // namespace

// Answers at once in one of three ways: a kept picture, an invalid image marked as still being
// read, or, when no read can be started, the picture loaded here on the calling thread. The last
// is not kept.
CPreviewPictureReads::CFound CPreviewPictureReads::find(const wxString& path, double rotation, int width,
                                                        double aspectRatio)
{
    const CKey key{path, rotation, width, aspectRatio};
    for (std::size_t i = 0; i < m_kept.size(); ++i)
        if (m_kept[i].key == key) {
            // Moves the hit to the front, since the list is trimmed from the back: with A, B, C
            // kept and C asked for, the order becomes C, A, B.
            std::rotate(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(i),
                        m_kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            // A file changed on disk is another picture: shown as it was read until the look at it answers.
            if (!m_kept.front().check && m_arrived)
                startCheck(m_kept.front());
            return {m_kept.front().picture, false};
        }
    // A read already under way is not started a second time, however often the window paints
    // meanwhile.
    for (const auto& reading : m_reading)
        if (reading.first == key)
            return {wxImage(), true};
    // After drop() there is nobody to report to, so the caller gets its picture by waiting for it.
    if (!m_arrived || !startRead(key))
        return {loadPictureThumbnail(path, rotation, width, aspectRatio).picture, false};
    return {wxImage(), true};
}

// Returns false when the read did not start, and leaves no entry behind in that case.
bool CPreviewPictureReads::startRead(const CKey& key)
{
    // The oldest read goes first: with A and B under way, asking for C lets A go. If A is asked
    // for again, its read starts afresh.
    while (m_reading.size() >= kPreviewPictureReads) {
        m_reading.front().second->drop();
        m_reading.erase(m_reading.begin());
    }
    // The file as it was before its read: one changed meanwhile is read again after the next look.
    auto stamp = std::make_shared<CStamp>();
    // Copied out so that the work on the reading thread captures plain values and the shared
    // stamp, and nothing of this object.
    const double rotation = key.rotation;
    const int width = key.width;
    const double aspectRatio = key.aspectRatio;
    // The read holds this object until it reports or is let go.
    const peru::P<CPreviewPictureReads> self(this);
    m_reading.emplace_back(
        key, CPictureRead::startWith(
                 key.path,
                 [stamp, rotation, width, aspectRatio](const wxString& file) {
                     *stamp = previewStampOf<CStamp>(file);
                     return loadPictureThumbnail(file, rotation, width, aspectRatio);
                 },
                 [self, key, stamp](const CPictureWithDate& read) { self->arrive(key, *stamp, read.picture); }));
    // Without an application object nothing is read.
    if (m_reading.back().second->isDropped()) {
        m_reading.pop_back();
        return false;
    }
    return true;
}

// Expects that no check is under way for the entry. Setting kept.check is what stops find() from
// starting another until checked() clears it.
void CPreviewPictureReads::startCheck(CKept& kept)
{
    auto stamp = std::make_shared<CStamp>();
    const peru::P<CPreviewPictureReads> self(this);
    // The answer finds its entry by key, since the entry may have moved in the list or left it by
    // then.
    const CKey key = kept.key;
    kept.check = CPictureRead::startWith(
        key.path,
        [stamp](const wxString& file) {
            *stamp = previewStampOf<CStamp>(file);
            // The loader wants a picture back, but only the stamp counts here, so the file is not
            // decoded.
            return CPictureWithDate{};
        },
        [self, key, stamp](const CPictureWithDate&) { self->checked(key, *stamp); });
}

void CPreviewPictureReads::checked(const CKey& key, const CStamp& stamp)
{
    const auto kept =
        std::find_if(m_kept.begin(), m_kept.end(), [&key](const CKept& entry) { return entry.key == key; });
    // The entry was pushed out or replaced in the meantime, so there is nothing left to compare
    // with.
    if (kept == m_kept.end())
        return;
    kept->check = nullptr;
    // An unchanged file is not reported. Otherwise the window would paint, the paint would start a
    // check, and the check would make it paint again without end.
    if (kept->stamp == stamp)
        return;
    m_kept.erase(kept);
    // The window looks again, and reads the file as it is now.
    if (m_arrived) {
        // Called through a copy, because the callback may call drop(), which clears m_arrived
        // while the function is still running.
        const std::function<void()> arrived = m_arrived;
        arrived();
    }
}

void CPreviewPictureReads::arrive(const CKey& key, const CStamp& stamp, const wxImage& picture)
{
    // The read leaves the list before the window is told, so the look that follows finds the
    // picture kept and not under way.
    m_reading.erase(std::remove_if(m_reading.begin(), m_reading.end(),
                                   [&key](const auto& reading) { return reading.first == key; }),
                    m_reading.end());
    // A check of an entry about to be replaced must not answer any more: it would be matched by
    // key to the new entry and compared with the wrong stamp.
    for (CKept& kept : m_kept)
        if (kept.key == key && kept.check)
            kept.check->drop();
    m_kept.erase(std::remove_if(m_kept.begin(), m_kept.end(), [&key](const CKept& kept) { return kept.key == key; }),
                 m_kept.end());
    // One that could not be read is kept too, so that it is not read again at every look.
    m_kept.insert(m_kept.begin(), CKept{key, stamp, picture, nullptr});
    // What goes is the picture asked for longest ago. Its check is let go first, as its answer
    // would find no entry.
    while (m_kept.size() > kPreviewPicturesKept) {
        if (m_kept.back().check)
            m_kept.back().check->drop();
        m_kept.pop_back();
    }
    if (m_arrived) {
        const std::function<void()> arrived = m_arrived;
        arrived();
    }
}

// Cuts the window off. Kept pictures stay and are still given out by find(), but no new check or
// background read starts, since both depend on m_arrived.
void CPreviewPictureReads::drop()
{
    m_arrived = nullptr;
    std::vector<std::pair<CKey, peru::P<CPictureRead>>> reading;
    // The list is emptied before its reads are let go, so code reached from their drop() finds
    // none pending.
    reading.swap(m_reading);
    for (const auto& read : reading)
        read.second->drop();
    for (CKept& kept : m_kept)
        if (kept.check) {
            kept.check->drop();
            kept.check = nullptr;
        }
}

// Null brings back the engine's own query.
void setDisplayInfoQuery(DisplayInfoQuery query)
{
    g_picturesDisplayInfoQuery = query ? query : &picturesEngineDisplayInfo;
}

// Gives an invalid bitmap when the file cannot be read. A hint of zero or less keeps the full
// size, and a picture within the hint is not enlarged.
wxBitmap loadPictureFile(const wxString& path, int sizeHint)
{
    wxImage picture = loadPictureWithDate(path, 0).picture;
    if (!picture.IsOk())
        return wxBitmap();
    if (sizeHint > 0 && (picture.GetWidth() > sizeHint || picture.GetHeight() > sizeHint)) {
        // The smaller of the two scales makes both sides fit: 4000 by 3000 with a hint of 1000 is
        // scaled by 0.25 to 1000 by 750.
        const double scale = std::min(static_cast<double>(sizeHint) / picture.GetWidth(),
                                      static_cast<double>(sizeHint) / picture.GetHeight());
        // A very long picture would lose its short side to rounding: 5000 by 2 with a hint of 100
        // gives 0.04, which is raised to 1.
        picture.Rescale(std::max(1, static_cast<int>(picture.GetWidth() * scale)),
                        std::max(1, static_cast<int>(picture.GetHeight() * scale)), wxIMAGE_QUALITY_HIGH);
    }
    return wxBitmap(picture);
}

// Writes the duration, as in "2.5s", followed by the first line of the label when there is one. An
// empty label skips the wrapping, and availableWidth then has no effect.
wxBitmap createDurationLabelBitmap(double seconds, int maximumAlpha, const wxString& label, int availableWidth)
{
    const wxFont font = *wxNORMAL_FONT;
    wxString line;
    if (!label.empty()) {
        graphics::CTextWrapper wrapper(font);
        // Room for two ellipses and 16 more pixels is set aside before wrapping, so that the dots
        // added to a cut line still fit.
        const int ellipsis = wrapper.GetDC().GetTextExtent(wxS("...")).x;
        const wxString wrapped = wrapper.Wrap(label, availableWidth - 2 * ellipsis - 16);
        // No line feed means that the whole label fits. Otherwise the text up to the character
        // before the feed is kept: a feed at index 12 leaves 11 characters and the dots. A feed at
        // 0 leaves just the duration.
        const int feed = wrapped.Find(wxS('\n'));
        if (feed == wxNOT_FOUND)
            line = wrapped;
        else if (feed > 0)
            line = wrapped.Left(static_cast<size_t>(feed - 1)) + wxS("...");
    }
    const wxString text =
        line.empty() ? wxString::Format(wxS("%2.1fs"), seconds) : wxString::Format(wxS("%2.1fs - %s"), seconds, line);
    const unsigned char alpha = static_cast<unsigned char>(std::clamp(maximumAlpha, 0, 255));
    const wxBitmap sharp = wxutil::renderOutlinedTextToAlphaBitmap(font, alpha, text, *wxWHITE, *wxBLACK);
    const wxImage sharpImage = sharp.ConvertToImage();
    // The blurred copy lies beneath the sharp text as a soft edge around the letters.
    wxImage composite = sharpImage.Blur(1);
    picturesDrawOver(composite, sharpImage, 0, 0);
    return picturesToBitmap(composite);
}

// Layers, from the bottom up: copies of the thumbnail side by side, separators between them, the
// duration label and a faint border. The corners are rounded last, so that they cut all layers
// alike.
wxBitmap renderThumbnailStrip(const ThumbnailStripRequest& request)
{
    const int width = request.width;
    const int height = request.height;
    if (width < 1 || height < 1)
        return wxBitmap();
    wxImage canvas = picturesClearCanvas(width, height);

    if (request.thumbnail && request.thumbnail->IsOk() && request.thumbnail->GetHeight() > 0) {
        const double aspect = static_cast<double>(request.thumbnail->GetWidth()) / request.thumbnail->GetHeight();
        // Fits one copy to the strip's full width, or to its height when that would be too tall:
        // in a strip of 500 by 90 a 16:9 thumbnail becomes 160 by 90.
        double frameHeight = width / aspect;
        double frameWidth = width;
        if (frameHeight > height) {
            frameHeight = height;
            frameWidth = aspect * frameHeight;
        }
        const int frameWidthInt = std::max(1, static_cast<int>(std::lround(frameWidth)));
        const int count = std::max(1, width / frameWidthInt);
        // The width left over is shared among the copies. For 500 pixels and three copies of 160
        // it is 6.67 each, so a copy is 160 + 7 = 167 wide and three cover 501; the surplus pixel
        // is clipped.
        const double extra = static_cast<double>(width - count * frameWidthInt) / count;
        const double productionAspect = getMovieEditorApp()->getAspectRatioValue();
        const int copyWidth = frameWidthInt + static_cast<int>(extra + 1);
        const int copyHeight =
            static_cast<int>(std::lround(frameHeight)) + static_cast<int>(extra / productionAspect + 1);
        const wxImage copy = request.thumbnail->ConvertToImage().Scale(copyWidth, copyHeight, wxIMAGE_QUALITY_HIGH);
        // Negative when the widened copy is taller than the strip, which cuts it evenly above and
        // below: 94 rows in 90 start at -2.
        const int top = (height - copyHeight) / 2;
        for (int i = 0; i < count; ++i)
            picturesDrawOver(canvas, copy, i * copyWidth, top);
        // A black and a white column, both faint, set across the joint of two copies so that it
        // shows on dark and light pictures alike.
        wxImage separator = picturesClearCanvas(2, height);
        for (int y = 0; y < height; ++y) {
            separator.SetRGB(1, y, 255, 255, 255);
            separator.SetAlpha(0, y, 90);
            separator.SetAlpha(1, y, 90);
        }
        for (int i = 1; i < count; ++i)
            picturesDrawOver(canvas, separator, i * copyWidth - 1, 0);
    }

    const wxBitmap label = createDurationLabelBitmap(request.duration, 200, wxString(), 0);
    // Left out when it would not fit with 4 pixels free on either side.
    if (width >= label.GetWidth() + 8)
        picturesDrawOver(canvas, label.ConvertToImage(), 4, 4);

    wxBitmap frame(width, height, 24);
    {
        // In a scope of its own, so that the device context has let go of the bitmap before it is
        // converted.
        wxMemoryDC dc(frame);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(*wxWHITE, 1));
        dc.DrawRoundedRectangle(0, 0, width, height, 10);
        dc.SetPen(wxPen(*wxBLACK, 1));
        dc.DrawRoundedRectangle(1, 1, width - 2, height - 2, 10);
    }
    wxImage frameImage = frame.ConvertToImage();
    frameImage.InitAlpha();
    const unsigned char* frameData = frameImage.GetData();
    unsigned char* frameAlpha = frameImage.GetAlpha();
    // The device context draws without alpha, so the alpha is made from the colour: black pixels
    // become clear, and what is left of the white outline gets 60.
    for (int i = 0; i < width * height; ++i)
        frameAlpha[i] = frameData[i * 3] != 0 ? 60 : 0;
    picturesDrawOver(canvas, frameImage, 0, 0);

    return wxutil::roundCorners(picturesToBitmap(canvas), 10);
}

// Draws the item's picture in the preview frame, in this order: the background or black bars, the
// edge shadows, then the picture or its Ken Burns view. The order matters, since the picture has
// to cover the part of the ramps that reaches under its edge.
wxBitmap renderPictureThumbnail(const CTrackItemPictureFields& item, double position, bool drawBackground,
                                bool useOwnColour, bool drawEdgeShadows, const wxColour& backgroundColour)
{
    const PicturesFrame frame = picturesPreviewFrame();
    const int canvasWidth = frame.width;
    // Kept with its fraction for the geometry; only the canvas needs whole rows.
    const double frameHeight = frame.width / frame.aspect;
    const int canvasHeight = static_cast<int>(frameHeight);
    wxImage canvas = picturesClearCanvas(canvasWidth, canvasHeight);

    wxImage picture;
    // find() does not wait as long as it can start a read, so the picture may be invalid here
    // although the file is fine.
    if (item.reads) {
        const CPreviewPictureReads::CFound found =
            item.reads->find(item.pictureFile, item.rotation, frame.width, frame.aspect);
        picture = found.picture;
        if (found.reading && item.standIn.IsOk()) {
            // Scaled to the size the read picture will have: the box loadPictureThumbnail fits it into.
            const wxSize box(frame.width, (static_cast<int>(frame.width / frame.aspect) + 1) & ~1);
            const wxSize size = fittedImageSize(
                item.standInSize.x > 0 && item.standInSize.y > 0 ? item.standInSize : item.standIn.GetSize(), box);
            picture = item.standIn.Scale(size.x, size.y, wxIMAGE_QUALITY_BILINEAR);
        }
    } else {
        picture = loadPictureThumbnail(item.pictureFile, item.rotation, frame.width, frame.aspect).picture;
    }
    if (!picture.IsOk())
        return picturesToBitmap(canvas);
    const int pw = picture.GetWidth();
    const int ph = picture.GetHeight();

    // The picture's rectangle in the frame, centred for now. It places the shadows, and the Ken
    // Burns branch replaces it.
    double left = (canvasWidth - pw) / 2.0;
    double top = (frameHeight - ph) / 2.0;
    double rectWidth = pw;
    double rectHeight = ph;
    wxImage view;
    if (const CKenBurnsParams* kb = item.kenBurns.get()) {
        // Here the position is a fraction of the item's duration, from 0 at its start to 1 at its
        // end.
        const double p = std::clamp(position, 0.0, 1.0);
        const double x = kb->getStartX() + p * (kb->getEndX() - kb->getStartX());
        const double y = kb->getStartY() + p * (kb->getEndY() - kb->getStartY());
        const double z = kb->getStartZ() + p * (kb->getEndZ() - kb->getStartZ());
        const wxRect2DDouble rect = computeKenBurnsRect(canvasWidth, frameHeight, x, y, z);
        // From frame coordinates to those of the picture. A view starting 160 before a picture
        // that fills the frame gives vx = -160, so ox = 160 and column 160 of the view takes
        // column 0 of the picture.
        const double vx = rect.m_x - left;
        const double vy = rect.m_y - top;
        const int vw = std::max(1, static_cast<int>(rect.m_width));
        const int vh = std::max(1, static_cast<int>(rect.m_height));
        // The part of the view outside the picture stays transparent.
        view = picturesClearCanvas(vw, vh);
        const int ox = static_cast<int>(-vx);
        const int oy = static_cast<int>(-vy);
        // Through the images' data: a call per pixel checked each place again, a good part of a preview's time.
        const unsigned char* source = picture.GetData();
        unsigned char* target = view.GetData();
        unsigned char* targetAlpha = view.GetAlpha();
        for (int yy = 0; yy < vh; ++yy) {
            const int sy = yy - oy;
            // Two tests, since the offsets were cut to whole pixels: the first keeps to the exact
            // edge, the second keeps the copy inside the picture's data. With vx = -160.5 column
            // 160 is skipped, although its source column would be 0.
            if (yy < -vy || yy >= ph - vy || sy < 0 || sy >= ph)
                continue;
            for (int xx = 0; xx < vw; ++xx) {
                const int sx = xx - ox;
                if (xx < -vx || xx >= pw - vx || sx < 0 || sx >= pw)
                    continue;
                const std::size_t to = std::size_t(yy) * std::size_t(vw) + std::size_t(xx);
                std::memcpy(target + to * 3, source + (std::size_t(sy) * std::size_t(pw) + std::size_t(sx)) * 3, 3);
                // Copied pixels become opaque; the rest of the view keeps alpha 0 and lets the
                // background through.
                targetAlpha[to] = 255;
            }
        }
        // View pixels per frame pixel: 0.5 when the view is half as wide as the frame, which shows
        // the picture at twice its size.
        const double scaleX = rect.m_width / canvasWidth;
        const double scaleY = rect.m_height / frameHeight;
        view.Rescale(canvasWidth, canvasHeight);
        // Where the zoomed picture lies in the frame, with its left and top edges one pixel
        // further in. For vx = -160 and scale 1 the left is 161 and the width 639, so the right
        // edge stays at 800.
        left = 1 - vx / scaleX;
        top = 1 - vy / scaleY;
        rectWidth = pw / scaleX - 1;
        rectHeight = ph / scaleY - 1;
    }

    // Where the picture does not fill the frame the video shows its background, black while the background is off.
    const wxColour bars =
        CSlideDuration::pictureBackground(drawBackground, useOwnColour, backgroundColour, item.backgroundColour);
    // Drawn on the canvas while it is still clear: the kept one stands for it.
    if (!g_picturesGradientCanvas.drawOn(canvas, bars)) {
        // Without a gradient in the skin the bars get the plain colour, just as opaque.
        canvas.SetRGB(wxRect(0, 0, canvas.GetWidth(), canvas.GetHeight()), bars.Red(), bars.Green(), bars.Blue());
        std::memset(canvas.GetAlpha(), 255, static_cast<std::size_t>(canvas.GetWidth()) * canvas.GetHeight());
    }
    if (drawBackground && drawEdgeShadows) {
        const int l = static_cast<int>(left), t = static_cast<int>(top);
        const int w = static_cast<int>(rectWidth), h = static_cast<int>(rectHeight);
        // A picture narrower than the frame is shaded at its sides, otherwise above and below. One
        // 320 wide at 160 gets ramps at 150 to 159 and at 480 to 489; one 270 high in 360 gets
        // them at rows 35 to 44 and 315 to 324.
        if (rectWidth < canvasWidth) {
            picturesDrawOver(canvas, picturesShadowRamp(true, false, h), l - 10, 0);
            picturesDrawOver(canvas, picturesShadowRamp(true, true, h), l + w, 0);
        } else {
            picturesDrawOver(canvas, picturesShadowRamp(false, false, w), 0, t - 10);
            picturesDrawOver(canvas, picturesShadowRamp(false, true, w), 0, t + h);
        }
    }

    if (view.IsOk())
        picturesDrawOver(canvas, view, 0, 0);
    else
        picturesDrawOver(canvas, picture, (canvasWidth - pw) / 2, static_cast<int>((frameHeight - ph) / 2));
    return picturesToBitmap(canvas);
}

// Fits the picture to the preview's width and centres it vertically. At 16:9 the canvas is 600 by
// 337: a 300 by 200 picture becomes 600 by 400 and starts at row -31, while a flatter one leaves
// black bars above and below.
wxBitmap createBackgroundPreviewBitmap(double aspectRatio, const wxImage& picture)
{
    if (!picture.IsOk())
        return wxBitmap();
    const double scale = static_cast<double>(kBackgroundPreviewWidth) / picture.GetWidth();
    const int width = kBackgroundPreviewWidth;
    const int height = std::max(1, static_cast<int>(kBackgroundPreviewWidth / aspectRatio));
    const wxImage scaled =
        picture.Scale(width, std::max(1, static_cast<int>(picture.GetHeight() * scale)), wxIMAGE_QUALITY_HIGH);
    wxImage canvas = picturesOpaque(wxImage(width, height, true));
    picturesDrawOver(canvas, scaled, (width - scaled.GetWidth()) / 2, (height - scaled.GetHeight()) / 2);
    return picturesToBitmap(canvas);
}

// The read's callback uses this object through a plain pointer, so a pending read has to be let go
// here.
CBackgroundPreviewRead::~CBackgroundPreviewRead()
{
    if (m_reading)
        m_reading->drop();
}

// Returns the preview once it is there, and an invalid bitmap while it is read or when the read
// failed. Asking for another path gives up the one before.
wxBitmap CBackgroundPreviewRead::get(const wxString& path, double aspectRatio)
{
    if (path.empty())
        return wxBitmap();
    // Holds for a failed read too: the path stays noted, so the file is not tried again at each
    // paint.
    if (path == m_path)
        return m_preview ? *m_preview : wxBitmap();
    // Otherwise the picture of the old path could arrive later and be stored as the preview of the
    // new one.
    if (m_reading)
        m_reading->drop();
    m_path = path;
    m_preview.reset();
    m_reading = CPictureRead::startAtLeastWide(
        path, kBackgroundPreviewWidth, [this, aspectRatio](const CPictureWithDate& read) {
            // The state is complete before the window is told, so a call of get() from within the
            // callback already returns the preview.
            m_reading = nullptr;
            const wxBitmap preview = createBackgroundPreviewBitmap(aspectRatio, read.picture);
            if (preview.IsOk())
                m_preview = std::make_unique<wxBitmap>(preview);
            if (m_arrived)
                m_arrived();
        });
    return wxBitmap();
}

wxBitmap createBackgroundPreviewBitmap(int backgroundType, double aspectRatio, const wxString& pictureFile,
                                       const wxColour& colour)
{
    switch (backgroundType) {
    case CCreditsWizardResult::bt_image:
        // Decoded no larger than the width it is drawn at needs.
        return createBackgroundPreviewBitmap(aspectRatio,
                                             loadPictureAtLeastWide(pictureFile, kBackgroundPreviewWidth).picture);
    case CCreditsWizardResult::bt_singlecolor: {
        // Filled on the image: a device context softens the rectangle's edge pixels.
        const int height = std::max(1, static_cast<int>(100 / aspectRatio));
        // Not cleared first, since the next line sets all its pixels.
        wxImage block(100, height, false);
        block.SetRGB(wxRect(0, 0, 100, height), colour.Red(), colour.Green(), colour.Blue());
        return wxBitmap(block);
    }
    case CCreditsWizardResult::bt_gradient: {
        // Given in the gradient's own size; the aspect ratio is not applied here.
        const wxImage gradient = picturesTintedGradient(colour);
        return gradient.IsOk() ? picturesToBitmap(gradient) : wxBitmap();
    }
    // The transparent background ends here as well: it has nothing to show.
    default:
        return wxBitmap();
    }
}

namespace {

wxImage picturesClipFrame(const CTrackItemPictureFields& item, double time)
{
    if (!item.frameGrabber)
        return wxImage();
    double position = mapTimeOverCuts(time - item.start, item.sourceStart, item.cuts);
    // Stays 0.2 seconds before the clip's end, where there is still a frame to grab: a clip of 20
    // seconds is asked for 19.8 at the latest. One shorter than 0.2 seconds is asked for 0.
    if (position > item.clipLength - 0.2)
        position = std::max(item.clipLength - 0.2, 0.0);
    return item.frameGrabber(position);
}

// The credits' frame at the time; `overlay` is set instead of the result for the transparent
// background, which lies over the other items.
wxImage picturesCreditsFrame(const CTrackItemPictureFields& item, double time, wxImage& overlay)
{
    // The caller has made sure that the item has credits.
    const CCreditsWizardResult& credits = *item.credits;
    if (credits.getPageCount() < 1)
        return wxImage();
    const double productionAspect = getMovieEditorApp()->getAspectRatioValue();
    const PicturesFrame frame = picturesPreviewFrame();
    const int width = frame.width;
    const int height = static_cast<int>(frame.width / frame.aspect);
    const int type = credits.getBackgroundType();

    // The given picture is taken even when it is invalid. Falling back to the file would make the
    // window wait for just the read it wants to avoid.
    wxBitmap background =
        type == CCreditsWizardResult::bt_image && item.creditsBackgroundGiven
            ? item.creditsBackground
            : createBackgroundPreviewBitmap(type, productionAspect, credits.getBackgroundImage().GetFullPath(),
                                            credits.getBackgroundColour());
    // Scaled to the frame and made opaque, so that nothing shines through the background itself.
    if (background.IsOk())
        background =
            picturesToBitmap(picturesOpaque(background.ConvertToImage().Scale(width, height, wxIMAGE_QUALITY_HIGH)));
    const wxBitmap* backgroundPtr = background.IsOk() ? &background : nullptr;
    // Seconds since the item's start, not a fraction as for the pictures; the credits' duration is
    // passed along with it.
    const double p = time - item.start;

    wxBitmap rendered;
    // Scrolling credits are drawn from the first page alone, the other type from the sequence of
    // all pages.
    if (credits.getType() == CCreditsWizardResult::ct_scrolling) {
        const peru::P<graphics::CGraphicDocument> page = credits.getPage(0);
        const peru::P<graphics::CGraphicContainer> document = page;
        // Page coordinates are 100 wide and as high as the production's aspect ratio asks for,
        // 56.25 at 16:9; the reference size cuts that to 56.
        const wxSize reference(100, static_cast<int>(100 / productionAspect));
        graphics::CGraphicBitmapTiling tiling(document, wxSize(width, height),
                                              graphics::CDoubleSize(100, 100 / productionAspect), 2);
        rendered = graphics::RenderTilingFrame(&tiling, width, height, credits.getDuration(), backgroundPtr,
                                               page->GetContentBox(), reference, p);
        // The same limit of 120 that the other branch passes to its renderer, so both types cover
        // the items beneath equally strongly.
        if (type == CCreditsWizardResult::bt_transparent && rendered.IsOk())
            rendered = graphics::LimitAlpha(rendered, 120);
    } else {
        std::vector<peru::P<graphics::CGraphicContainer>> pages;
        for (std::int32_t i = 0; i < credits.getPageCount(); ++i)
            pages.push_back(credits.getPage(i));
        rendered = graphics::RenderDocumentSequenceFrame(pages, credits.getDuration(), backgroundPtr,
                                                         CCreditsWizardResult::backgroundTypeToString(type), 600,
                                                         static_cast<int>(600 / productionAspect), p, 120);
    }
    if (!rendered.IsOk())
        return wxImage();
    if (type == CCreditsWizardResult::bt_transparent) {
        // Handed out by the side way, so it does not count as one of the two parts of a split. Of
        // several transparent credits the last one rendered stays.
        overlay = rendered.ConvertToImage();
        return wxImage();
    }
    return rendered.ConvertToImage();
}

} // namespace

// Collects one image per contributing item, in the order given. Two or more give the diagonal
// split of the first two, one is shown as it is, and none gives an invalid bitmap.
wxBitmap composePreviewBitmap(std::vector<peru::P<CTrackItemPictureFields>> items, double time,
                              const wxBitmap* overlayIcon, bool drawBackground, bool useItemColours,
                              bool drawEdgeShadows, const wxColour& backgroundColour)
{
    std::vector<wxImage> parts;
    wxImage overlay;
    for (const peru::P<CTrackItemPictureFields>& item : items) {
        if (!item)
            continue;
        wxImage part;
        switch (item->kind) {
        case CTrackItemPictureFields::Kind::videoClip:
            part = picturesClipFrame(*item, time);
            break;
        case CTrackItemPictureFields::Kind::picture:
            if (!item->pictureFailed) {
                const double duration = item->end - item->start;
                // For an item from 0 to 4 the time 1 gives 0.25. Without a duration there is
                // nothing to divide by, and the start is shown.
                const double position = duration > 0 ? std::clamp((time - item->start) / duration, 0.0, 1.0) : 0.0;
                part = renderPictureThumbnail(*item, position, drawBackground, useItemColours, drawEdgeShadows,
                                              backgroundColour)
                           .ConvertToImage();
            }
            break;
        case CTrackItemPictureFields::Kind::credits:
            if (item->credits)
                part = picturesCreditsFrame(*item, time, overlay);
            break;
        case CTrackItemPictureFields::Kind::other:
            break;
        }
        // Items that give no image take no place, so the next valid one moves up into the split.
        if (part.IsOk())
            parts.push_back(std::move(part));
    }
    // Lets go of this function's references to the items before the blending; the parts hold what
    // is still needed.
    items.clear();

    wxImage result;
    if (parts.size() >= 2) {
        std::unique_ptr<wxBitmap> blended(blendDiagonalSplit(picturesToBitmap(parts[0]), picturesToBitmap(parts[1])));
        // A failed blend leaves the result invalid, and no bitmap is given instead of one half.
        if (blended && blended->IsOk()) {
            result = blended->ConvertToImage();
            // Drawn on a split only; a single part is returned without the icon.
            if (overlayIcon && overlayIcon->IsOk()) {
                const wxImage icon = overlayIcon->ConvertToImage();
                picturesDrawOver(result, icon, (result.GetWidth() - icon.GetWidth()) / 2,
                                 (result.GetHeight() - icon.GetHeight()) / 2);
            }
        }
    } else if (parts.size() == 1) {
        // A copy with pixels of its own, because the overlay below is written straight into the
        // image's data.
        result = parts[0].Copy();
    }
    // Checked before the overlay is drawn: transparent credits alone do not make a picture.
    if (!result.IsOk())
        return wxBitmap();
    if (overlay.IsOk())
        picturesDrawOver(result, overlay, 0, 0);
    return picturesToBitmap(result);
}

} // namespace med
