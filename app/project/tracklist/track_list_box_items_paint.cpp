// How the track-list items draw themselves, and what a clip reads from its file when it is made. Every cached
// drawing is made here, in paint, on the GUI thread.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/pen.h>
#include <wx/tokenzr.h>
#include <wx/window.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/catalogues/skin_manager.h"
#include "app/production/pictures/track_item_pictures.h"
#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/track_list_box_item_geometry.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/image_painter.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/enginelink/movie_info.h"
#include "render/enginelink/nvx_video.h"
#include "render/model/credits_wizard_result.h"

namespace med {

namespace {

// The picture box, its canvas and the clip strip all start from this one grey, so the bars left
// around a fitted picture don't stand out from the box.
const wxColour kItemsPaintBackground(80, 80, 80);
constexpr int kItemsPaintHandleSize = 10;
// Cut edges are pushed this far outside the visible area, so the end of a shortened shape is not
// seen as the end of the item.
constexpr int kItemsPaintClipMargin = 20;
// A box or strip bitmap stays below the toolkit's surface limit however long its item lasts (an
// item of a day is far wider than any surface); the rest of such an item stays unpainted.
constexpr int kItemsPaintMaxBitmapWidth = 8192;

// Gates the overlays of pictures, clips, transitions and credits: they show only on an item under
// the mouse or in the selection. Subtitles do not ask it.
bool itemsPaintMarked(const CDynamicRowListBoxRowItem* item, const CDynamicRowListBoxPaintContext& context)
{
    return context.hoveredItem == item || context.isSelected(item);
}

// The part of an item's rect that can show, with a margin either side. What is drawn stays within coordinates the
// toolkit's painter takes: a long item at a fine zoom reaches millions of pixels, where drawing fails and leaves the
// whole window unpainted.
wxRect itemsPaintVisiblePart(const wxRect& r, const CDynamicRowListBoxPaintContext& context)
{
    // With an item at x -5000, 20000 wide, and a visible area from 0 to 800, left becomes -20 and
    // right 820, so 840 pixels are drawn instead of 20000.
    const int left = std::max(r.x, context.clipRect.x - kItemsPaintClipMargin);
    // The right end is summed in 64 bits, since the position plus the width of a very long item
    // can pass the range of an int.
    const std::int64_t right = std::min<std::int64_t>(
        std::int64_t(r.x) + r.width, std::int64_t(context.clipRect.x) + context.clipRect.width + kItemsPaintClipMargin);
    // An item wholly outside the visible area would give a negative width; it becomes 0, which
    // itemsPaintOpenOutline takes as nothing to draw.
    return wxRect(left, r.y, static_cast<int>(std::max<std::int64_t>(right - left, 0)), r.height);
}

// A red outline of the part that shows, open at either side where the item runs on past the visible area.
void itemsPaintOpenOutline(wxDC& dc, const wxRect& r, const CDynamicRowListBoxPaintContext& context)
{
    const wxRect shown = itemsPaintVisiblePart(r, context);
    if (shown.width < 1)
        return;
    const int right = shown.x + shown.width;
    dc.SetPen(*wxRED_PEN);
    dc.DrawLine(shown.x, r.y, right, r.y);
    // The right side is drawn only if the shown part ends where the item ends. An item ending at
    // 15000 that is cut at 820 gets its top and bottom lines but no right side.
    if (std::int64_t(shown.x) + shown.width == std::int64_t(r.x) + r.width)
        dc.DrawLine(right, r.y, right, r.y + r.height);
    dc.DrawLine(right, r.y + r.height, shown.x, r.y + r.height);
    if (shown.x == r.x)
        dc.DrawLine(r.x, r.y + r.height, r.x, r.y);
}

// Closes all four sides of the rectangle it is given. Subtitles pass one already cut to the
// visible area, so a lane that starts further left still gets a left side, at the edge of that
// area.
void itemsPaintOutline(wxDC& dc, const wxRect& r)
{
    dc.SetPen(*wxRED_PEN);
    dc.DrawLine(r.x, r.y, r.x + r.width, r.y);
    dc.DrawLine(r.x + r.width, r.y, r.x + r.width, r.y + r.height);
    dc.DrawLine(r.x + r.width, r.y + r.height, r.x, r.y + r.height);
    dc.DrawLine(r.x, r.y + r.height, r.x, r.y);
}

// Stops drawing on an item that begins right of the visible area or has no width.
bool itemsPaintShowsFrame(const wxRect& r, const CDynamicRowListBoxPaintContext& context)
{
    // Touching the visible area is not enough for a frame: the item must also be at least one
    // pixel wide, as the rectangle drawn from it needs a real width.
    const wxRect& visible = context.clipRect;
    return rectsIntersect(r, visible) && std::max(visible.x, r.x) <= visible.x + visible.width && r.width >= 1;
}

// Lays the overlay's pixels over the base where the overlay is opaque, weighted by its alpha or mask.
void itemsPaintBlendInto(wxImage& base, const wxImage& overlay, int left, int top)
{
    const bool alpha = overlay.HasAlpha();
    const bool mask = overlay.HasMask();
    for (int y = 0; y < overlay.GetHeight(); ++y) {
        const int by = top + y;
        // Rows and columns that fall outside the base are skipped, so callers may centre an
        // overlay larger than the base and pass negative offsets; it is cropped evenly.
        if (by < 0 || by >= base.GetHeight())
            continue;
        for (int x = 0; x < overlay.GetWidth(); ++x) {
            const int bx = left + x;
            if (bx < 0 || bx >= base.GetWidth())
                continue;
            // A mask is all or nothing: a masked pixel leaves the base as it was, whatever its
            // alpha.
            if (mask && overlay.IsTransparent(x, y))
                continue;
            const int a = alpha ? overlay.GetAlpha(x, y) : 255;
            const auto mix = [a](int under, int over) {
                // Integer weighting: 200 over 80 at alpha 128 gives (25600 + 10160) / 255 = 140.
                // Alpha 255 gives exactly the overlay's value and 0 exactly the base's.
                return static_cast<unsigned char>((over * a + under * (255 - a)) / 255);
            };
            // Only colours are written and the base's alpha is left alone, so the transition box
            // can set one even alpha after its icon is in.
            base.SetRGB(bx, by, mix(base.GetRed(bx, by), overlay.GetRed(x, y)),
                        mix(base.GetGreen(bx, by), overlay.GetGreen(x, y)),
                        mix(base.GetBlue(bx, by), overlay.GetBlue(x, y)));
        }
    }
}

// An info text template with its fields filled in.
wxString itemsPaintFillInfoText(wxString text, const wxString& fileName, const wxSize& size, const wxString& aspect)
{
    // The long and the short clip text both go through here. Replace changes each occurrence, and
    // a placeholder the template lacks is simply not found, so translations may leave fields out.
    text.Replace(wxS("%FILENAME%"), fileName);
    text.Replace(wxS("%WIDTH%"), wxString::Format(wxS("%d"), size.x));
    text.Replace(wxS("%HEIGHT%"), wxString::Format(wxS("%d"), size.y));
    text.Replace(wxS("%ASPECT%"), aspect);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pictures

void CTrackListBoxPictureItem::paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    const wxRect r = truncatedRect(getWindowRect(context));
    // Leaving before the thumbnail is looked at means that an item out of sight builds no box and
    // asks the resolver for nothing.
    if (!rectsIntersect(r, context.clipRect))
        return;
    if (!getThumbnail()) {
        // The shared pointer is held for the whole block, so the picture stays alive while it is
        // drawn even if the cache lets go of it meanwhile.
        const std::shared_ptr<const CPictureThumbnail> picture = getThumbnailPicture();
        // The cache let go of the picture while the item was out of sight: it is made again.
        if (!picture && m_resolved && !isUnreadable() && getResolver() && !getResolver()->hasItem(this))
            requestThumbnail();
        // The flag outlives this paint. The grey box made below is kept as the thumbnail, and
        // later paints that reuse it still see that a picture is owed.
        if (!picture)
            m_thumbnailWanted = true;
        // Width and height are held to at least 1 because a bitmap cannot be made with an empty
        // side, and an item at a coarse zoom can truncate to 0 pixels.
        const int w = std::clamp(r.width, 1, kItemsPaintMaxBitmapWidth);
        const int h = std::max(r.height, 1);
        auto box = std::make_unique<wxBitmap>(w, h);
        // The canvas starts as the box's own grey, so a picture still to come shows an even box. The picture is kept
        // at half the frame's size, so its canvas is half the frame too; the box fits the whole frame's shape.
        const int canvasHeight = std::max(1, static_cast<int>(kTrackListCanvasWidth / m_displayAspect));
        // Halves are rounded up, so a frame height of 101 gives 51, and a very flat frame still
        // keeps one row.
        const wxSize half((kTrackListCanvasWidth + 1) / 2, std::max(1, (canvasHeight + 1) / 2));
        wxImage canvas(half.x, half.y, false);
        canvas.SetRGB(wxRect(half), kItemsPaintBackground.Red(), kItemsPaintBackground.Green(),
                      kItemsPaintBackground.Blue());
        if (picture) {
            const wxImage& image = picture->picture;
            // Centres the picture. One larger than the canvas gets negative offsets, which both
            // ways of drawing below crop at the canvas edges.
            const int left = (half.x - image.GetWidth()) / 2, top = (half.y - image.GetHeight()) / 2;
            // A picture with transparency is mixed into the grey here; pasting it would copy its
            // hidden pixels as they are.
            if (image.HasAlpha() || image.HasMask())
                itemsPaintBlendInto(canvas, image, left, top);
            else
                canvas.Paste(image, left, top);
            m_thumbnailWanted = false;
        }
        // The fit is worked out from the whole frame's size, not the halved canvas, so the
        // rounding of the halves does not alter the shape shown in the box.
        const wxSize fitted =
            trackListFitKeepingAspect(wxSize(kTrackListCanvasWidth, canvasHeight), trackListPictureFitRoom(w, h));
        wxMemoryDC boxDc(*box);
        boxDc.SetPen(*wxBLACK_PEN);
        boxDc.SetBrush(wxBrush(kItemsPaintBackground, wxBRUSHSTYLE_SOLID));
        boxDc.DrawRectangle(0, 0, w, h);
        // In a very small item the room for the picture can shrink to nothing. Scaling to such a
        // size is not possible, so the box then stays plain.
        if (fitted.x > 0 && fitted.y > 0)
            boxDc.DrawBitmap(wxBitmap(canvas.Scale(fitted.x, fitted.y, wxIMAGE_QUALITY_BILINEAR)), (w - fitted.x) / 2,
                             (h - fitted.y) / 2);
        // The bitmap must leave the DC before it is handed on, as it is drawn through another DC
        // further down while this one would still hold it.
        boxDc.SelectObject(wxNullBitmap);
        setThumbnail(std::move(box));
    } else {
        noteThumbnailDrawn();
    }
    // Stands after both branches on purpose: a visible item that is still waiting moves up in the
    // resolver's queue on each paint, also when its grey box came from the cache.
    if (m_thumbnailWanted && getResolver())
        getResolver()->prioritizeItem(this);
    dc.DrawBitmap(*getThumbnail(), r.x, r.y);
    // An unreadable file's box is covered in solid red. This is drawn over the cached box and not
    // into it, so the box need not be rebuilt when the state changes.
    if (isUnreadable()) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxRED_BRUSH);
        dc.DrawRectangle(itemsPaintVisiblePart(r, context));
    }
}

void CTrackListBoxPictureItem::paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    if (!isVisible() || !itemsPaintMarked(this, context))
        return;
    // The outline is cut to the visible part, but the handles get the item's full rectangle,
    // because they belong at its true ends.
    const wxRect r = truncatedRect(getWindowRect(context));
    itemsPaintOpenOutline(dc, r, context);
    paintResizeHandles(dc, r, kItemsPaintHandleSize, context);
}

// ---------------------------------------------------------------------------------------------
// Clips

CTrackListBoxVideoClipItem::CTrackListBoxVideoClipItem(wxEvtHandler* trackList, IDynamicRowListBoxRow* row,
                                                       const wxFileName& file, double start, double end,
                                                       const peru::P<CTrackListBoxVideoItemResolver>& resolver,
                                                       const peru::P<CKestrelHandlerMovieInfo>& measured)
    : CTrackListBoxVideoItem(trackList, row, file, start, end, resolver)
{
    // Must come last: it needs the file and the resolver, which the base constructor has stored by
    // now.
    openMedia(measured);
}

CTrackListBoxVideoClipItem::~CTrackListBoxVideoClipItem() = default;

// Prepares both texts at once: paint puts the long one beside each cell of a strip, and the short
// one beside the picture when the layout has a single cell. An empty aspect text shows as the
// localized "unknown".
void CTrackListBoxVideoClipItem::setInfo(const wxSize& size, const wxString& aspect)
{
    m_videoSize = size;
    m_aspectText = aspect.empty() ? peru::localizeWx(u"med.CTrackListBoxVideoClipItem.unknown", u"unknown") : aspect;
    const wxString name = getFile().GetFullName();
    m_infoText = itemsPaintFillInfoText(peru::localizeWx(u"med.CTrackListBoxVideoClipItem.infotext",
                                                         u"Filename: %FILENAME%\nVideosize: %WIDTH%x%HEIGHT%\n"
                                                         u"Aspectratio: %ASPECT%"),
                                        name, size, m_aspectText);
    m_shortInfoText = itemsPaintFillInfoText(
        peru::localizeWx(u"med.CTrackListBoxVideoClipItem.infotextshort", u"%FILENAME%\n%WIDTH%x%HEIGHT%\n%ASPECT%"),
        name, size, m_aspectText);
    setLabel(m_infoText);
}

// There are three ways through. With measured data the item is filled at once and a read is still
// queued for the grabbers. Without it a placeholder stands until onResolved brings the data. With
// no handler or resolver to read with, the item settles for unknown values and nothing is queued.
void CTrackListBoxVideoClipItem::openMedia(const peru::P<CKestrelHandlerMovieInfo>& measured)
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    const bool reads = app && app->getKestrelHandler() && getResolver();
    // What the load read of the file is the item's at once; the list's workers open its grabbers.
    if (measured || !reads)
        takeInfo(measured);
    if (!reads)
        return;
    // Both texts get the placeholder, so it shows whichever layout paint chooses for the strip.
    if (!m_hasMedia) {
        // The file may be slow to read (a network share, a file the engine reads through): the window goes on
        // meanwhile and the item stands in with its name.
        const wxString name = getFile().GetFullName();
        const wxString reading = peru::localizeWx(u"med.CTrackListBoxVideoClipItem.reading", u"Reading the file...");
        m_infoText = m_shortInfoText = name + wxS("\n") + reading;
        setLabel(m_infoText);
    }
    // Set before the request goes out, since onResolved throws away an answer that arrives while
    // this is false. While it is true, paint also holds back its request for frames.
    m_reading = true;
    try {
        getResolver()->addMediaRead(this, measured);
    } catch (const CError&) {
        // No worker to be had: the item shows what it knows.
        m_reading = false;
        if (!m_hasMedia)
            takeInfo(nullptr);
    }
}

// Settles what is known of the file. m_hasMedia becomes true even for null, so it means that the
// question is closed, not that data exists; the size is then 0x0 and the aspect unknown.
void CTrackListBoxVideoClipItem::takeInfo(const peru::P<CKestrelHandlerMovieInfo>& info)
{
    m_hasMedia = true;
    if (!info) {
        setInfo(wxSize(0, 0), wxString());
        return;
    }
    m_mediaInfo = info;
    m_mediaDuration = info->getVideoDuration();
    // Sound is judged by the decoder's name: a file for which no audio decoder is named counts as
    // silent.
    m_hasAudio = !info->getAudioDecoder().empty();
    // Has to run before the log entry below, which prints the size and aspect text that setInfo
    // stores.
    setInfo(info->getDecodeSize(), info->getAspectRatioText());
    if (const peru::P<CMovieEditorApp>& app = getMovieEditorApp())
        app->logMessage(wxString::Format(
            wxS("Videofile opened: %s\nDecoders used (Video/Audio): %s/%s\nInfos (Width/Height/Aspect): %d/%d/%s"),
            getFile().GetFullPath(), info->getVideoDecoder(), info->getAudioDecoder(), m_videoSize.x, m_videoSize.y,
            m_aspectText));
}

// Turns a running read into a dropped one. Its late answer is then ignored by onResolved, and if
// the item returns to the list, paint asks for the read again when it next builds a strip.
void CTrackListBoxVideoClipItem::onRemovedFromRow()
{
    CTrackListBoxVideoItem::onRemovedFromRow();
    if (m_reading) {
        m_reading = false;
        m_readDropped = true;
    }
}

// Serves two kinds of answer: an event without clip media goes to the base class, and one with it
// ends the read begun by openMedia or paint.
void CTrackListBoxVideoClipItem::onResolved(const CTrackListBoxItemResolverCommandEvent& event)
{
    const std::shared_ptr<CTrackListBoxClipMedia>& media = event.getClipMedia();
    if (!media) {
        CTrackListBoxVideoItem::onResolved(event);
        return;
    }
    // The read was given up when the item left its row, so its grabbers are not taken over.
    if (!m_reading)
        return;
    m_reading = false;
    // The grabbers are moved out of the event's media, so the item is their holder from here on
    // and the event must not be used for them again.
    m_grabber = std::move(media->grabber);
    m_previewGrabber = std::move(media->previewGrabber);
    // Data measured during the load stays in force; the worker's data is taken only if the item
    // had none.
    if (!m_hasMedia)
        takeInfo(media->info);
    // The kept strip shows the old text and was built while frames were held back. Dropping it
    // makes the next paint lay out anew and, with m_reading now false, ask for the frames.
    clearCache();
    if (auto* list = dynamic_cast<wxWindow*>(getTrackList()))
        list->Refresh(false);
}

void CTrackListBoxVideoClipItem::paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    // The exact width is kept next to the truncated one, because the time scale is taken from it:
    // 300.5 pixels for 10 seconds are 30.05 pixels a second, and rounding first would shift cells
    // and cut marks on long clips.
    const graphics::CDoubleRect exact = getWindowRect(context);
    const wxRect r = truncatedRect(exact);
    if (!rectsIntersect(r, context.clipRect))
        return;
    if (!getThumbnail()) {
        const int w = std::clamp(r.width, 1, kItemsPaintMaxBitmapWidth);
        const int h = std::max(r.height, 1);
        // A clip without duration gets a scale of 0 instead of a division by zero.
        const double pixelsPerSecond = getDuration() > 0 ? exact.width / getDuration() : 0.0;
        auto strip = std::make_unique<wxBitmap>(w, h);
        wxMemoryDC stripDc(*strip);
        stripDc.SetPen(*wxBLACK_PEN);
        stripDc.SetBrush(wxBrush(kItemsPaintBackground, wxBRUSHSTYLE_SOLID));
        stripDc.DrawRectangle(0, 0, w, h);
        stripDc.SetFont(*wxNORMAL_FONT);
        stripDc.SetTextForeground(*wxWHITE);
        wxCoord textWidth = 0, textHeight = 0, lineHeight = 0;
        // Measured with the font set just above. The layout needs the width of the long text to
        // leave room for it, and drawLines uses both heights.
        stripDc.GetMultiLineTextExtent(m_infoText, &textWidth, &textHeight, &lineHeight);
        const TrackListStripLayout layout =
            trackListStripLayout(w, h, textWidth, pixelsPerSecond, m_fileOffset, m_cuts);
        const int c = layout.cellSize;
        // Draws line by line, starting so that the long text would stand centred; the short text
        // begins at the same height. Empty tokens are kept, so a blank line still takes up its
        // space.
        const auto drawLines = [&](const wxString& text, int x) {
            int y = (h - textHeight) / 2;
            wxStringTokenizer lines(text, wxS("\n"), wxTOKEN_RET_EMPTY_ALL);
            while (lines.HasMoreTokens()) {
                stripDc.DrawText(lines.GetNextToken(), x, y);
                y += lineHeight;
            }
        };
        std::vector<double> requested;
        for (const TrackListStripCell& cell : layout.cells) {
            // A frame not grabbed yet leaves its cell as an empty outlined square, and the cell's
            // time is requested all the same.
            if (const wxBitmap* frame = getFrame(cell.fileTime)) {
                // Frames are centred and cropped, not scaled. In a 60 pixel cell a frame 106 wide
                // starts 23 pixels to the left of it, and the clipping region cuts 23 pixels from
                // either side.
                stripDc.SetClippingRegion(cell.x, 5, c, c);
                stripDc.DrawBitmap(*frame, cell.x + (c - frame->GetWidth()) / 2, 5 + (c - frame->GetHeight()) / 2);
                stripDc.DestroyClippingRegion();
            }
            stripDc.SetPen(*wxBLACK_PEN);
            // With the grey brush still selected, the outline's rectangle would fill the cell and
            // hide the frame just drawn.
            stripDc.SetBrush(*wxTRANSPARENT_BRUSH);
            stripDc.DrawRectangle(cell.x, 5, c, c);
            requested.push_back(cell.fileTime);
            if (!layout.single)
                drawLines(m_infoText, cell.x + c + 4);
        }
        if (layout.single) {
            drawLines(m_shortInfoText, c + 14);
            stripDc.SetPen(*wxBLACK_PEN);
            stripDc.DrawLine(w - 1, 0, w - 1, h);
        }
        stripDc.SetPen(wxPen(*wxRED, 1, wxPENSTYLE_DOT));
        // Drawn after cells and text so the dotted marks stay on top. A mark at 2.5 seconds with
        // 40 pixels a second lands at x 100.
        for (double time : trackListCutMarkTimes(m_fileOffset, m_cuts)) {
            const int x = static_cast<int>(time * pixelsPerSecond);
            stripDc.DrawLine(x, 0, x, h);
        }
        stripDc.SelectObject(wxNullBitmap);
        // A dropped read comes before any frames: both branches need the resolver, but frames are
        // asked for only when no read is running, and onResolved brings the item back here
        // afterwards.
        if (m_readDropped && getResolver()) {
            // The read was dropped when the item left the list, and the item is back.
            m_readDropped = false;
            m_reading = true;
            try {
                getResolver()->addMediaRead(this, m_mediaInfo);
            } catch (const CError&) {
                m_reading = false;
            }
        } else if (m_stripNeedsFrames && getResolver() && !m_reading) {
            // The frames are grabbed with what was read of the file: it is not probed again.
            getResolver()->addItem(this, requested, m_mediaInfo);
            // Cleared once the request is out, so building the strip again does not by itself
            // queue the same frames twice.
            m_stripNeedsFrames = false;
        }
        // The strip is kept even with empty cells. Later paints only copy it, so new frames show
        // up once the cache has been cleared.
        setThumbnail(std::move(strip));
    } else {
        noteThumbnailDrawn();
    }
    dc.DrawBitmap(*getThumbnail(), r.x, r.y);
}

void CTrackListBoxVideoClipItem::paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    if (!isVisible() || !itemsPaintMarked(this, context))
        return;
    itemsPaintOpenOutline(dc, truncatedRect(getWindowRect(context)), context);
}

// ---------------------------------------------------------------------------------------------
// Transitions

void CTrackListBoxVideoTransitionItem::paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    const wxRect r = truncatedRect(getWindowRect(context));
    if (!rectsIntersect(r, context.clipRect))
        return;
    // Only the part of the box in the visible area is drawn: a long transition may be wider than any bitmap.
    const int left = std::max(r.x, context.clipRect.x - kItemsPaintClipMargin);
    // GetRight is the last pixel inside the area, hence the 1 added to get the end. An item at
    // -3000, 10000 wide, with 0 to 800 visible gives left -20 and right 820.
    const int right = static_cast<int>(std::min<std::int64_t>(
        std::int64_t(r.x) + r.width, std::int64_t(context.clipRect.GetRight()) + 1 + kItemsPaintClipMargin));
    if (right <= left)
        return;
    // How far into the item the drawn part begins: with left -20 and the item at -3000 it is 2980.
    // The sides and the icon are placed by it.
    const int column = left - r.x;
    const int w = right - left;
    const int h = std::max(r.height, 1);
    // Held until the end of the method, so the bitmap cannot be replaced between the check, the
    // rebuilding and the copy to the window.
    wxCriticalSectionLocker lock(m_cacheLock);
    // A box fully in view keeps column 0 and its size, so scrolling reuses it. One cut at the left
    // gets a new column with each scroll step and is built again.
    if (!m_cachedBitmap || m_cachedColumn != column || m_cachedBitmap->GetWidth() != w ||
        m_cachedBitmap->GetHeight() != h) {
        wxBitmap box(w, h);
        {
            // The inner block ends the DC's life, and so releases the bitmap, before its pixels
            // are read into an image.
            wxMemoryDC boxDc(box);
            boxDc.SetBrush(wxBrush(getSkinManager()->getColour(3), wxBRUSHSTYLE_SOLID));
            boxDc.SetPen(*wxTRANSPARENT_PEN);
            boxDc.DrawRectangle(0, 0, w, h);
            // The outline, of those of its sides that lie in this part.
            boxDc.SetPen(wxPen(getSkinManager()->getColour(2), 1));
            boxDc.DrawLine(0, 0, w, 0);
            boxDc.DrawLine(0, h - 1, w, h - 1);
            if (column == 0)
                boxDc.DrawLine(0, 0, 0, h);
            if (std::int64_t(column) + w >= r.width)
                boxDc.DrawLine(w - 1, 0, w - 1, h);
        }
        wxImage image = box.ConvertToImage();
        // The icon goes onto the picture before it becomes a bitmap: drawing with a DC into a bitmap with an
        // alpha channel would lose the box's alpha where the icon lies. It stands in the middle of the whole box.
        const wxBitmap* icon = m_transition ? m_transition->getDimmedIcon() : nullptr;
        if (icon && icon->IsOk() && icon->GetWidth() < r.width) {
            // For an item 10000 wide, a 32 pixel icon and column 2980 this gives 4984 - 2980 =
            // 2004. That is beyond a part 840 wide, so no icon is drawn until the middle scrolls
            // into view.
            const std::int64_t x = (std::int64_t(r.width) - icon->GetWidth()) / 2 - column;
            if (x > -icon->GetWidth() && x < w)
                itemsPaintBlendInto(image, icon->ConvertToImage(), static_cast<int>(x), (h - icon->GetHeight()) / 2);
        }
        image.InitAlpha();
        // One alpha for every pixel makes fill, outline and icon equally see-through, at 170 of
        // 255 or two thirds, so what lies beneath the transition shines through.
        std::fill_n(image.GetAlpha(), static_cast<std::size_t>(w) * h, static_cast<unsigned char>(170));
        m_cachedBitmap = std::make_unique<wxBitmap>(image, 32);
        m_cachedColumn = column;
    }
    wxMemoryDC source(*m_cachedBitmap);
    // Goes to left and not to the item's own x, since the bitmap holds only the part that begins
    // at that column.
    dc.Blit(left, r.y, w, h, &source, 0, 0, wxCOPY, true);
}

void CTrackListBoxVideoTransitionItem::paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    if (!isVisible() || !itemsPaintMarked(this, context))
        return;
    const wxRect r = truncatedRect(getWindowRect(context));
    itemsPaintOpenOutline(dc, r, context);
    paintResizeHandles(dc, r, kItemsPaintHandleSize, context);
}

// ---------------------------------------------------------------------------------------------
// Credits

const wxBitmap* CTrackListBoxCreditsItem::getBackgroundPicture()
{
    if (!m_credits || m_credits->getBackgroundType() != CCreditsWizardResult::bt_image)
        return nullptr;
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    const double aspect = app ? app->getAspectRatioValue() : 16.0 / 9.0;
    // Called for its effect alone; what is drawn is whatever kept returns, and paint copes with
    // null by making a strip without a picture.
    m_backgroundPicture.get(m_credits->getBackgroundImage().GetFullPath(), aspect);
    return m_backgroundPicture.kept();
}

void CTrackListBoxCreditsItem::paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    // Transparent credits have no background to show, so neither this method nor the overlay draws
    // anything for them.
    if (!m_credits || m_credits->getBackgroundType() == CCreditsWizardResult::bt_transparent)
        return;
    const wxRect r = truncatedRect(getWindowRect(context));
    if (!rectsIntersect(r, context.clipRect))
        return;
    // As long as a picture can be: long credits at a fine zoom would be wider than any bitmap.
    const wxSize strip(std::min(r.width, kItemsPaintMaxBitmapWidth), r.height);
    if (strip.x < 1 || strip.y < 1)
        return;
    // The strip fits one size only. After a change of zoom or length it is dropped and built again
    // below; otherwise it is copied as it is.
    if (m_stripBitmap && (!m_stripBitmap->IsOk() || m_stripBitmap->GetSize() != strip))
        clearCache();
    if (!m_stripBitmap) {
        const wxBitmap* background = nullptr;
        if (m_credits->getBackgroundType() == CCreditsWizardResult::bt_image) {
            // A picture on a share that hangs never holds the window: the strip shows no picture until it comes.
            background = getBackgroundPicture();
        } else {
            const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
            const double aspect = app ? app->getAspectRatioValue() : 16.0 / 9.0;
            // The preview depends on the background's type, aspect and colour but not on the
            // strip's width, so it is kept apart from the strip and survives a new one being built
            // from it.
            if (!m_backgroundBitmap)
                m_backgroundBitmap = std::make_unique<wxBitmap>(createBackgroundPreviewBitmap(
                    m_credits->getBackgroundType(), aspect, wxString(), m_credits->getBackgroundColour()));
            background = m_backgroundBitmap->IsOk() ? m_backgroundBitmap.get() : nullptr;
        }
        ThumbnailStripRequest request;
        request.thumbnail = background;
        request.width = strip.x;
        request.height = strip.y;
        request.duration = getDuration();
        m_stripBitmap = std::make_unique<wxBitmap>(renderThumbnailStrip(request));
    }
    if (m_stripBitmap->IsOk())
        dc.DrawBitmap(*m_stripBitmap, r.x, r.y, true);
}

void CTrackListBoxCreditsItem::paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    if (!isVisible() || !itemsPaintMarked(this, context) || !m_credits ||
        m_credits->getBackgroundType() == CCreditsWizardResult::bt_transparent)
        return;
    const wxRect r = truncatedRect(getWindowRect(context));
    if (!itemsPaintShowsFrame(r, context))
        return;
    dc.SetPen(wxPen(getSkinManager()->getColour(16), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // At a cut end the rounded corners fall into the 20 pixel margin outside the visible area.
    // Their radius is 10, so the frame seems to run straight on.
    dc.DrawRoundedRectangle(itemsPaintVisiblePart(r, context), 10);
    paintResizeHandles(dc, r, kItemsPaintHandleSize, context);
}

int CTrackListBoxSubtitleCreditsItem::hitTestEdge(int x, int y, int handleSize,
                                                  const CDynamicRowListBoxPaintContext& context)
{
    // The edges are set on each test, right before the base class uses them, because they follow
    // from the linked credits' position and background, which may have changed. Without linked
    // credits the item cannot be resized.
    if (m_creditsItem) {
        const peru::P<CCreditsWizardResult>& credits = m_creditsItem->getCredits();
        const bool closingOverlay = credits && credits->getPosition() == CCreditsWizardResult::cp_end &&
                                    credits->getBackgroundType() == CCreditsWizardResult::bt_transparent;
        setResizable(true);
        setResizableEdges(closingOverlay ? 1 : 2);
    } else {
        setResizable(false);
    }
    return CTrackListBoxCommonItem::hitTestEdge(x, y, handleSize, context);
}

CTrackListBoxSubtitleCreditsItem::~CTrackListBoxSubtitleCreditsItem() = default;

// Returns the text of the first text element on the first page, as the label's content. No
// credits, no pages or no text element all give an empty string.
wxString CTrackListBoxSubtitleCreditsItem::getCreditsText() const
{
    if (!m_creditsItem || !m_creditsItem->getCredits() || m_creditsItem->getCredits()->getPageCount() < 1)
        return wxString();
    const peru::P<graphics::CGraphicDocument> page = m_creditsItem->getCredits()->getPage(0);
    // The null check sits in the loop condition, so a missing page skips the loop and ends in the
    // empty string.
    for (int i = 0; page && i < page->GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = page->GetElement(i);
        if (element && element->GetType() == 3)
            if (const auto* text = dynamic_cast<const graphics::CGraphicText*>(element.get()))
                return text->GetPlainText();
    }
    return wxString();
}

wxBitmap CTrackListBoxSubtitleCreditsItem::makeLabel(int width) const
{
    // The text gets 16 pixels less than the item is wide, so with the 4 pixel indent used in paint
    // it ends before the right edge.
    return createDurationLabelBitmap(getDuration(), 200, getCreditsText(), width - 16);
}

void CTrackListBoxSubtitleCreditsItem::paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    const wxRect r = truncatedRect(getWindowRect(context));
    if (!rectsIntersect(r, context.clipRect))
        return;
    // Loaded on first use and then kept. If that fails, the pointer stays empty: the item shows
    // its label alone, and the next paint tries again. Catching everything keeps a missing skin
    // picture from breaking off the whole paint.
    if (!m_background) {
        try {
            m_background =
                getSkinManager()->getTintedBitmapWithAlpha(wxS("subtitle.png"), getSkinManager()->getColour(22));
        } catch (...) {
            wxLogDebug("The credits row's item background is missing");
        }
    }
    if (m_background && m_background->getBitmap() && m_background->getBitmap()->IsOk()) {
        const wxRect shown = itemsPaintVisiblePart(r, context);
        graphics::CImagePainterDC painter(&dc);
        painter.DrawScaled(shown.x, shown.y, shown.width, shown.height, *m_background->getBitmap(), 8, 8, 8, 8);
    }
    const wxBitmap label = makeLabel(r.width);
    // A label that ends left of the visible area is skipped: with the item at -200 and a label 150
    // wide it ends at -46, which is less than 0.
    if (label.IsOk() && r.x + 4 + label.GetWidth() >= context.clipRect.x)
        dc.DrawBitmap(label, r.x + 4, r.y + (r.height - label.GetHeight()) / 2, true);
}

void CTrackListBoxSubtitleCreditsItem::paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    if (!isVisible() || !itemsPaintMarked(this, context))
        return;
    const wxRect r = truncatedRect(getWindowRect(context));
    if (!itemsPaintShowsFrame(r, context))
        return;
    dc.SetPen(wxPen(getSkinManager()->getColour(16), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRoundedRectangle(itemsPaintVisiblePart(r, context), 1);
}

// ---------------------------------------------------------------------------------------------
// Subtitles

wxRect CTrackListBoxSubtitleItem::getLaneRect(const CDynamicRowListBoxPaintContext& context) const
{
    // Painting and both hit tests take their rectangle from here, so the mouse always meets the
    // lane that is drawn.
    return trackListSubtitleLaneRect(getWindowRect(context), m_order);
}

bool CTrackListBoxSubtitleItem::hitTest(int x, int y, const CDynamicRowListBoxPaintContext& context)
{
    if (!mayBeHit(context))
        return false;
    const wxRect r = getLaneRect(context);
    // The comparisons are strict, so a point exactly on the lane's border is no hit, and two lanes
    // sharing a border never both claim it.
    return r.x < x && x < r.x + r.width && r.y < y && y < r.y + r.height;
}

int CTrackListBoxSubtitleItem::hitTestEdge(int x, int y, int, const CDynamicRowListBoxPaintContext& context)
{
    wxRect r = getLaneRect(context);
    // For a lane that begins left of the window, the hidden part is taken off the width: x -50 and
    // width 200 become x 0 and width 150 when the visible area starts at 0, and the right edge
    // stays at 150.
    if (r.x < 0) {
        r.width += r.x - context.clipRect.x;
        r.x = 0;
    }
    if (y < r.y || y > r.y + r.height)
        return 0;
    // Gives 1 for the right edge, -1 for the left and 0 for neither, within 8 pixels inside the
    // lane. The right is tested first, so it wins on a narrow lane: at width 10 and x 5 both are
    // near, and 1 is returned.
    const int fromRight = r.x + r.width - x;
    if (0 <= fromRight && fromRight <= 8)
        return 1;
    const int fromLeft = x - r.x;
    if (0 <= fromLeft && fromLeft <= 8)
        return -1;
    return 0;
}

namespace {

// The lane's part in the visible area, or an empty rectangle.
wxRect itemsPaintSubtitleShown(wxRect r, const CDynamicRowListBoxPaintContext& context)
{
    const wxRect& visible = context.clipRect;
    const int left = std::max(visible.x, r.x);
    if (visible.x + visible.width < left)
        return wxRect();
    if (r.x < 0)
        r.width += r.x - visible.x;
    if (r.width < 1)
        return wxRect();
    // The width is cut so a long lane ends 20 pixels past the visible area: with left 100 and an
    // area 800 wide from 0, at most 720 pixels are drawn, up to 820.
    return wxRect(left, r.y, std::min(r.width, visible.width - left + kItemsPaintClipMargin), r.height);
}

} // namespace

void CTrackListBoxSubtitleItem::paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    if (!isVisible())
        return;
    if (m_highlighted) {
        dc.SetPen(*wxRED_PEN);
        dc.SetBrush(*wxRED_BRUSH);
    } else {
        dc.SetPen(*wxBLACK_PEN);
        // The highlight takes precedence; only without it does m_specialUse choose between the two
        // skin colours.
        dc.SetBrush(wxBrush(getSkinManager()->getColour(m_specialUse == 1 ? 21 : 20), wxBRUSHSTYLE_SOLID));
    }
    const wxRect shown = itemsPaintSubtitleShown(getLaneRect(context), context);
    if (shown.width > 0)
        dc.DrawRectangle(shown);
}

// Unlike the other items' overlays this one has no test for hover or selection: a visible subtitle
// is outlined whenever its overlay is painted.
void CTrackListBoxSubtitleItem::paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    if (!isVisible())
        return;
    const wxRect shown = itemsPaintSubtitleShown(getLaneRect(context), context);
    if (shown.width < 1)
        return;
    itemsPaintOutline(dc, shown);
}

} // namespace med
