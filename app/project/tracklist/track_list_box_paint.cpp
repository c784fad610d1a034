/*
 * Paints the track list into one device context from back to front: gradient, film strip, the base
 * class's rows, then markers, hover time, bars, buttons, empty text and scroll arrow.
 * paintContent() fixes that order, and the paint methods called after the rows decide from the
 * current state whether they draw. Those that mark a time ask getTimePositions() for points and
 * draw at each one returned. The film strip is laid out line by line in wrap mode and as a single
 * run otherwise. Both bars are built by renderBar() and stand on the edge that getBarBottom()
 * returns.
 */
#include <algorithm>

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/project/tracklist/track_list_box.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_timeline_row.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/wx_util.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/text_helpers.h"

namespace med {

namespace {

constexpr int kTrackListBarHeight = 20;
// Out of 255, so roughly 59 percent opaque. renderBar() gives it to every pixel, so text and icons
// on a bar are as translucent as its background.
constexpr unsigned char kTrackListBarAlpha = 150;

// A null pointer at either level becomes an invalid wxBitmap, which trackListPaintDraw() skips, so
// a picture absent from the skin is simply not drawn.
wxBitmap trackListPaintBitmap(const peru::P<CSkinManagerBitmap>& bitmap)
{
    return bitmap && bitmap->getBitmap() ? *bitmap->getBitmap() : wxBitmap();
}

wxBitmap trackListPaintSkin(const wxString& name, bool mirrored = false, const wxSize& size = wxSize(-1, -1))
{
    return trackListPaintBitmap(getSkinManager()->getBitmap(name, false, mirrored, size));
}

void trackListPaintDraw(wxDC& dc, const wxBitmap& bitmap, int x, int y, bool masked = true)
{
    if (bitmap.IsOk())
        dc.DrawBitmap(bitmap, x, y, masked);
}

} // namespace

void CTrackListBox::paintContent(wxDC& dc)
{
    // A named local, so it lives until the function returns and spans all the painting below; an
    // unnamed temporary would be gone after this statement.
    const CTrackListBoxTimelineRow::CHeightKept height(*m_timelineRow);
    const wxSize client = GetClientSize();
    const peru::P<CSkinManager>& skin = getSkinManager();
    dc.GradientFillLinear(wxRect(client), skin->getColour(0), skin->getColour(1), wxDOWN);
    // The strip has to come before the base class paints the rows, or it would cover their items.
    // With an empty main row only the gradient lies behind them.
    if (m_mainRow->getItemCount() > 0)
        paintFilmStrip(dc);
    CDynamicRowListBox::paintContent(dc);
    paintDropMarker(dc);
    paintMarkers(dc);
    paintHoverTime(dc);
    // The message bar and the snap hint bar take the same place. When both show, the hints are
    // drawn second and the message shines through them.
    paintMessageBar(dc);
    paintSnapHintBar(dc);
    m_buttons->draw(dc);
    paintEmptyText(dc);
    paintDragScrollArrow(dc);
}

void CTrackListBox::paintFilmStrip(wxDC& dc)
{
    const peru::P<CSkinManager>& skin = getSkinManager();
    const wxBitmap strip = trackListPaintBitmap(skin->getFilmStrip(false));
    const wxBitmap leftEnd = trackListPaintBitmap(skin->getLeftEnd(false));
    const wxBitmap rightEnd = trackListPaintBitmap(skin->getRightEnd(false));
    const wxBitmap leftEndMark = trackListPaintBitmap(skin->getLeftEndMark(false));
    const wxBitmap rightEndMark = trackListPaintBitmap(skin->getRightEndMark(false));
    // The tile width is a divisor in paintLine, so a strip that is absent or has no width must end
    // the method here.
    if (!strip.IsOk() || strip.GetWidth() <= 0)
        return;
    const wxSize client = GetClientSize();
    const int blockHeight = getLineHeight();
    const double scale = getTimeScale();
    const double mainEnd = m_mainRow->getLength();
    const int tile = strip.GetWidth();
    const int stripTop = getRowTop(1) + 5;
    const int subtitleTop = getRowTop(m_subtitleRowIndex);
    const int subtitleHeight = m_subtitleRow->getHeight();

    // Draws one run of film: left end piece, tiles, right end piece, subtitle label. lineY is the
    // top of the line's block, to which the row offsets are added. The left piece is moved left by
    // its own width so that its right edge meets the first tile at startX.
    const auto paintLine = [&](int lineY, int startX, int endX, bool first, bool last) {
        const int y = lineY + stripTop;
        const wxBitmap& left = first ? leftEndMark : leftEnd;
        trackListPaintDraw(dc, left, startX - (left.IsOk() ? left.GetWidth() : 0), y);
        // Tiles stand at startX + k * tile while that is left of endX + tile; only those in sight are drawn.
        const int span = endX + tile - startX;
        // Rounds up to whole tiles. With tile 100, startX 10 and endX 250 the span is 340 and
        // count is 4: tiles at 10, 110, 210 and 310, and the right end piece at 410. A span of
        // zero or less gives no tiles.
        const int count = span > 0 ? (span + tile - 1) / tile : 0;
        // Both bounds keep one spare tile because integer division drops the remainder. With
        // startX -350 and tile 100 the first is 3 - 1 = 2, standing at -150, while tile 3 at -50
        // is the first one in sight. The clamps keep k within 0 and count - 1.
        const int firstVisible = std::max(0, -startX / tile - 1);
        const int lastVisible = std::min(count - 1, (client.x - startX) / tile + 1);
        for (int k = firstVisible; k <= lastVisible; ++k)
            dc.DrawBitmap(strip, startX + k * tile, y, true);
        // Taken from count and not from the last tile drawn, so the end piece keeps its place even
        // when the loop stopped early at the window's edge.
        const int x = startX + count * tile;
        trackListPaintDraw(dc, last ? rightEndMark : rightEnd, x, y);
        if (m_showSubtitleLabel && m_subtitleLabel.IsOk())
            dc.DrawBitmap(m_subtitleLabel, startX + 4,
                          lineY + subtitleTop + (subtitleHeight - m_subtitleLabel.GetHeight()) / 2, true);
    };

    // Without wrapping there is one run, which starts where time 0 lies and is both first and last
    // line, so it gets both marked end pieces. If time 0 has no position, nothing is drawn.
    if (!isWrapMode()) {
        const std::vector<graphics::CDoublePoint> origin = getTimePositions(0);
        if (origin.empty())
            return;
        const int startX = static_cast<int>(origin.front().x);
        paintLine(static_cast<int>(origin.front().y), startX, startX + static_cast<int>(scale * mainEnd), true, true);
        return;
    }
    const int lines = getLineCount();
    const int scroll = getScrollPosition();
    const int barWidth = getScrollBar() ? getScrollBar()->GetSize().x : 0;
    const int rightEndMarkWidth = rightEndMark.IsOk() ? rightEndMark.GetWidth() : 0;
    for (int line = 0; line < lines; ++line) {
        const int lineY = line * blockHeight - scroll;
        if (lineY + blockHeight <= 0)
            continue;
        // Later lines lie lower still, so none of them can be in sight.
        if (lineY >= client.y)
            break;
        double lineStart = 0, lineEnd = 0;
        if (!getLineTimes(line, lineStart, lineEnd))
            break;
        const int startX = getContentRect().x;
        const bool last = line == lines - 1;
        // The last line ends where the main row's time runs out: at scale 10, with mainEnd 95 and
        // lineStart 80, that is 150 pixels after startX, plus the width of the end mark. Other
        // lines run to a fixed distance from the right side, less the scroll bar.
        const int endX = last ? startX + static_cast<int>(scale * (mainEnd - lineStart)) + rightEndMarkWidth
                              : client.x - barWidth - 60;
        paintLine(lineY, startX, endX, line == 0, last);
    }
}

void CTrackListBox::paintDropMarker(wxDC& dc)
{
    if (!isDragging())
        return;
    const int row = getDragRow();
    const CTrackListKeys keys = getKeyState();
    // The main row shows the marker whatever keys are held; the subtitle row shows it only while
    // control, shift or alt is down. Other rows get none.
    if (row != kMainRow && !(row == m_subtitleRowIndex && (keys.control || keys.shift || keys.alt)))
        return;
    const double time = getDropTime();
    const wxBitmap top = trackListPaintSkin("strip_movie_marking_top.png");
    const wxBitmap bottom = trackListPaintSkin("strip_movie_marking_bottom.png");
    // Half the top picture's width centres both pictures on the drop time, so the bottom one is
    // centred only if it is equally wide.
    const int half = top.IsOk() ? top.GetWidth() / 2 : 0;
    const int blockHeight = getLineHeight();
    for (const graphics::CDoublePoint& point : getTimePositions(time)) {
        const int x = static_cast<int>(point.x);
        const int y = static_cast<int>(point.y);
        trackListPaintDraw(dc, top, x - half, y + 20);
        trackListPaintDraw(dc, bottom, x - half, y + blockHeight - 20);
    }
}

// The thresholds differ: the play marker and the third marker are hidden at time 0, while the edit
// marker is drawn there too, provided the list has items. Where lines coincide, the later marker
// covers the earlier.
void CTrackListBox::paintMarkers(wxDC& dc)
{
    const peru::P<CSkinManager>& skin = getSkinManager();
    const int blockHeight = getLineHeight();
    if (m_markers[kPlayMarker] > 0) {
        dc.SetPen(wxPen(skin->getColour(5)));
        for (const graphics::CDoublePoint& point : getTimePositions(m_markers[kPlayMarker])) {
            const int x = static_cast<int>(point.x);
            const int y = static_cast<int>(point.y);
            // DrawLine leaves out its end point, so this line covers y + 2 up to y + blockHeight -
            // 1 and stays within the block.
            dc.DrawLine(x, y + 2, x, y + 2 + blockHeight - 2);
            trackListPaintDraw(dc, m_playMarkerBitmap, x + 1, y + 3);
        }
    }
    if (m_markers[kEditMarker] >= 0 && m_hasItems) {
        dc.SetPen(wxPen(skin->getColour(6), 1, wxPENSTYLE_SOLID));
        for (const graphics::CDoublePoint& point : getTimePositions(m_markers[kEditMarker])) {
            const int x = static_cast<int>(point.x);
            const int y = static_cast<int>(point.y);
            dc.DrawLine(x, y + 1, x, y + 1 + blockHeight - 2);
            trackListPaintDraw(dc, m_editMarkerBitmap, x + 1, y + 2);
        }
    }
    if (m_markers[kThirdMarker] > 0) {
        dc.SetPen(*wxRED_PEN);
        for (const graphics::CDoublePoint& point : getTimePositions(m_markers[kThirdMarker])) {
            const int x = static_cast<int>(point.x);
            const int y = static_cast<int>(point.y);
            dc.DrawLine(x, y, x, y + blockHeight);
        }
    }
}

void CTrackListBox::paintHoverTime(wxDC& dc)
{
    const wxPoint pointer = getPointerPosition();
    // The hover time appears only over the ruler row of a list with items, and gives way to a
    // press, drag or resize.
    if (!m_hasItems || hasPressedItem() || isDragging() || isResizing() || !isPointerInside() ||
        getRowAt(pointer.y) != kRulerRow)
        return;
    // A pointer left of the start may give a negative time, which is shown as 0.
    const double time = std::max(getTimeAt(pointer.x, pointer.y), 0.0);
    const int blockHeight = getLineHeight();
    const wxBitmap label = renderTimeLabel(time);
    // At 96 DPI the skin picture is requested without a set size; at other densities it is
    // requested 8 pixels larger than the label each way, so that the text fits inside.
    const wxSize size = GetDPI().x == 96 ? wxSize(-1, -1) : label.GetSize() + wxSize(8, 8);
    for (const graphics::CDoublePoint& point : getTimePositions(time)) {
        const int x = static_cast<int>(point.x);
        int y = static_cast<int>(point.y);
        dc.SetPen(*wxRED_PEN);
        dc.DrawLine(x, y, x, y + blockHeight - 1);
        const wxBitmap plain = trackListPaintSkin("timeline_marking_select.png", false, size);
        y += 3;
        // The flag normally stands left of the line. If that leaves under 3 pixels at the window's
        // edge, the mirrored picture goes to the right instead. With a width of 60, x = 50 flips
        // it, while x = 70 puts it at 10 and its label at 14.
        if (x - plain.GetWidth() < 3) {
            trackListPaintDraw(dc, trackListPaintSkin("timeline_marking_select.png", true, size), x, y);
            trackListPaintDraw(dc, label, x + 2, y);
        } else {
            trackListPaintDraw(dc, plain, x - plain.GetWidth(), y);
            trackListPaintDraw(dc, label, x - plain.GetWidth() + 4, y);
        }
    }
}

// Bars rest on top of the scroll bar when the list does not wrap and has one; otherwise they rest
// on the bottom of the client area.
int CTrackListBox::getBarBottom()
{
    if (isWrapMode() || !getScrollBar())
        return GetClientSize().y;
    return getScrollBar()->GetPosition().y;
}

wxBitmap CTrackListBox::renderBar(const wxColour& colour, bool snapHints)
{
    // A window may be laid out with no width yet, and a bitmap of width 0 would be invalid.
    const int width = std::max(GetClientSize().x, 1);
    wxBitmap canvas(width, kTrackListBarHeight, 24);
    {
        // The inner block ends the memory DC's life, which releases the canvas before it is
        // converted to an image.
        wxMemoryDC dc(canvas);
        dc.SetBackground(wxBrush(colour));
        dc.Clear();
        dc.SetFont(*wxNORMAL_FONT);
        dc.SetTextForeground(*wxWHITE);
        const auto text = [&dc](const wxString& value, int x) {
            const wxSize extent = dc.GetTextExtent(value);
            dc.DrawText(value, x, (kTrackListBarHeight - extent.y) / 2);
            return x + extent.x;
        };
        if (!snapHints) {
            text(m_message, 4);
        } else {
            const struct
            {
                const char* icon;
                const char* key;
                const char* english;
            } hints[] = {
                {"KEY_CONTROL", "med.CTrackListBox.hint.snapstartpoint", "Snap to the starttime of an item"},
                {"KEY_SHIFT", "med.CTrackListBox.hint.snapeditmarking", "Snap to the current frame in editor"},
                {"KEY_ALT", "med.CTrackListBox.hint.snapsubtitle", "Snap to the startpoint of a subtitle"},
            };
            int x = 1;
            for (const auto& hint : hints) {
                if (const wxBitmap* icon = graphics::CSkinManager::GetInstance()->GetBitmap(hint.icon, true);
                    icon && icon->IsOk()) {
                    dc.DrawBitmap(*icon, x, (kTrackListBarHeight - icon->GetHeight()) / 2, true);
                    x += icon->GetWidth();
                }
                // Each hint moves x on by its icon, a gap of 3, its text and a gap of 10. From x =
                // 1, an icon of 20 and a text of 100 put the text at 24 and the next hint at 134.
                // Without an icon the text just moves left.
                x = text(peru::localizeWx(hint.key, hint.english), x + 3) + 10;
            }
        }
    }
    wxImage image = canvas.ConvertToImage();
    // The 24-bit canvas has no alpha channel, so one is created here and then filled with a single
    // value.
    image.InitAlpha();
    std::fill_n(image.GetAlpha(), static_cast<std::size_t>(image.GetWidth()) * image.GetHeight(), kTrackListBarAlpha);
    return wxBitmap(image, 32);
}

void CTrackListBox::paintMessageBar(wxDC& dc)
{
    if (m_message.empty())
        return;
    dc.DrawBitmap(renderBar(m_messageColour, false), 0, getBarBottom() - kTrackListBarHeight, true);
}

// Shown while a subtitle is moved or resized, since the keys it names concern snapping in that
// row.
void CTrackListBox::paintSnapHintBar(wxDC& dc)
{
    const bool subtitleMove = isDragging() && getDragRow() == m_subtitleRowIndex;
    const bool subtitleResize = isResizing() && getResizingRow() == m_subtitleRowIndex;
    if (!subtitleMove && !subtitleResize)
        return;
    dc.DrawBitmap(renderBar(*wxRED, true), 0, getBarBottom() - kTrackListBarHeight, true);
}

void CTrackListBox::paintEmptyText(wxDC& dc)
{
    // The hint asks for pictures; over pictures it would only be in the way.
    if (m_emptyText.empty() || m_hasItems)
        return;
    const wxSize client = GetClientSize();
    // A copy, so the new point size does not reach the shared wxNORMAL_FONT.
    wxFont font = *wxNORMAL_FONT;
    font.SetPointSize(20);
    const peru::P<graphics::CTextWrapper> wrapper = peru::adoptPtr(new graphics::CTextWrapper(font));
    const wxString wrapped = wrapper->Wrap(m_emptyText, client.x - 8);
    const wxBitmap text = wxutil::renderTextToAlphaBitmapDefault(font, 150, wrapped);
    if (text.IsOk())
        dc.DrawBitmap(text, (client.x - text.GetWidth()) / 2, (client.y - text.GetHeight()) / 2, true);
}

void CTrackListBox::paintDragScrollArrow(wxDC& dc)
{
    if (!isDragging() && !isResizing())
        return;
    const wxSize client = GetClientSize();
    wxBitmap arrow;
    // The sign gives the way and the size the axis: 1 and -1 are right and left, 2 and -2 are down
    // and up. Any other value draws no arrow. Each arrow is centred along its edge, one pixel in.
    switch (getAutoScrollDirection()) {
    case 1:
        arrow = trackListPaintSkin("strip_arrows_right.png");
        trackListPaintDraw(dc, arrow, client.x - arrow.GetWidth() - 1, (client.y - arrow.GetHeight()) / 2);
        break;
    case 2:
        arrow = trackListPaintSkin("strip_arrows_bottom.png");
        trackListPaintDraw(dc, arrow, (client.x - arrow.GetWidth()) / 2, client.y - arrow.GetHeight() - 1);
        break;
    case -2:
        arrow = trackListPaintSkin("strip_arrows_top.png");
        trackListPaintDraw(dc, arrow, (client.x - arrow.GetWidth()) / 2, 1);
        break;
    case -1:
        arrow = trackListPaintSkin("strip_arrows_left.png");
        trackListPaintDraw(dc, arrow, 1, (client.y - arrow.GetHeight()) / 2);
        break;
    default:
        break;
    }
}

} // namespace med
