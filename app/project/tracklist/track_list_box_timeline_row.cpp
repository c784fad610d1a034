/*
 * Draws the ruler of the track list and its time labels. paint maps the row through the context's
 * transform into pixels, inverts the same transform to learn which seconds are in sight, and asks
 * timelineRowMark what each whole second gets at the current scale. The stretched background is
 * kept from one paint to the next. The height follows the window's resolution, except while a
 * CHeightKept lives and getHeight answers with the stored value.
 */
#include "app/project/tracklist/track_list_box_timeline_row.h"

#include <cmath>

#include <wx/datetime.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include "app/core/catalogues/skin_manager.h"
#include "framework/core/toolkit/slideshow_helpers.h"

namespace med {

namespace {

wxFont timelineRowLabelFont()
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(10);
    return font;
}

} // namespace

wxString formatTimeLabel(double seconds)
{
    return formatMinutesSeconds(seconds, false);
}

void drawTimeLabel(wxDC& dc, int x, int y, double seconds, bool centred)
{
    const wxString text = formatTimeLabel(seconds);
    const wxFont previous = dc.GetFont();
    // Set before the text is measured, since the extent depends on the font; the caller's font
    // goes back at the end.
    dc.SetFont(timelineRowLabelFont());
    const int left = centred ? x - dc.GetTextExtent(text).x / 2 : x;
    if (left >= 0)
        dc.DrawText(text, left, y);
    dc.SetFont(previous);
}

wxBitmap renderTimeLabel(double seconds)
{
    const wxString text = formatTimeLabel(seconds);
    // The one-pixel canvas only gives the memory DC something to measure on. That DC has to be
    // gone before Create, as a bitmap should not be remade while a DC has it selected.
    wxBitmap canvas(1, 1);
    wxSize size;
    {
        wxMemoryDC dc(canvas);
        dc.SetFont(timelineRowLabelFont());
        size = dc.GetTextExtent(text);
    }
    canvas.Create(std::max(size.x, 1), std::max(size.y, 1), 24);
    {
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetFont(timelineRowLabelFont());
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(text, 0, 0);
    }
    wxImage image = canvas.ConvertToImage();
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const int count = image.GetWidth() * image.GetHeight();
    for (int i = 0; i < count; ++i) {
        // White on black leaves the glyph's coverage in the colour channels, so red serves as the
        // alpha: an edge pixel of 128 becomes pure white at alpha 128.
        alpha[i] = rgb[3 * i];
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = 255;
    }
    return wxBitmap(image, 32);
}

// The chain tests the largest multiples first, so a second gets the rule of the largest one it
// fits. The test for 5 then runs for each second and can only lengthen the tick or add a label.
// Second 60 at p = 1 gets tick 6 and a label, and the later tick(3) leaves the 6; second 30 at p =
// 0.3 gets nothing.
CTimelineRowMark timelineRowMark(std::int64_t second, double p)
{
    CTimelineRowMark mark;
    const auto multipleOf = [second](std::int64_t n) { return second % n == 0; };
    const auto tick = [&mark](int length) { mark.tick = std::max(mark.tick, length); };
    if (multipleOf(600)) {
        tick(10);
        mark.label = true;
    } else if (multipleOf(300)) {
        tick(8);
        mark.label = p >= 0.3;
    } else if (multipleOf(60)) {
        if (p >= 0.2)
            tick(6);
        mark.label = p >= 1;
    } else if (multipleOf(30)) {
        if (p >= 0.5)
            tick(4);
        mark.label = p >= 5;
    } else if (multipleOf(10)) {
        if (p >= 1)
            tick(3);
        mark.label = p >= 10;
    }
    if (multipleOf(5)) {
        if (p >= 1)
            tick(3);
        mark.label = mark.label || p >= 20;
    } else if (p >= 10) {
        tick(2);
    }
    return mark;
}

CTrackListBoxTimelineRow::CTrackListBoxTimelineRow(wxWindow* trackList) : m_trackList(trackList) {}

CTrackListBoxTimelineRow::~CTrackListBoxTimelineRow() = default;

int CTrackListBoxTimelineRow::getHeight()
{
    if (m_heightKeepers > 0)
        return m_keptHeight;
    const int dpi = m_trackList ? m_trackList->GetDPI().x : 96;
    // Multiplied before dividing, so 120 dpi gives 24 * 120 / 96 = 30 in whole numbers.
    return 24 * (dpi > 0 ? dpi : 96) / 96;
}

CTrackListBoxTimelineRow::CHeightKept::CHeightKept(CTrackListBoxTimelineRow& row) : m_row(row)
{
    // Measured before the count goes up: with a keeper counted, getHeight would answer with the
    // old m_keptHeight. Nested keepers share the outermost one's value.
    if (m_row.m_heightKeepers == 0)
        m_row.m_keptHeight = m_row.getHeight();
    ++m_row.m_heightKeepers;
}

CTrackListBoxTimelineRow::CHeightKept::~CHeightKept()
{
    --m_row.m_heightKeepers;
}

void CTrackListBoxTimelineRow::paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    const int width = m_trackList ? m_trackList->GetClientSize().x : dc.GetSize().x;
    const graphics::CDoubleRect row =
        graphics::CMatrix::TransformRect(context.transform, graphics::CDoubleRect(0.0, 0.0, static_cast<double>(width),
                                                                                  static_cast<double>(getHeight())));
    const int y = static_cast<int>(row.y);
    const int h = static_cast<int>(row.height);
    const wxRect& visible = context.clipRect;
    if (y + h < visible.y || visible.y + visible.height < y)
        return;

    if (!m_rulerBackground || m_rulerBackground->GetWidth() != width) {
        m_rulerBackground.reset();
        try {
            const peru::P<CSkinManagerBitmap> skin = getSkinManager()->getBitmap("timelinerow_background.png");
            if (width > 0 && h > 0 && skin && skin->getBitmap() && skin->getBitmap()->IsOk())
                m_rulerBackground = std::make_unique<wxBitmap>(
                    skin->getBitmap()->ConvertToImage().Rescale(width, h, wxIMAGE_QUALITY_HIGH));
        } catch (...) {
            wxLogDebug("The ruler's background picture is missing");
        }
    }
    if (m_rulerBackground)
        dc.DrawBitmap(*m_rulerBackground, 0, y, false);

    const wxColour colour = getSkinManager()->getColour(25);
    dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
    const int bottom = y + h - 1;
    dc.DrawLine(0, bottom, width, bottom);
    dc.SetTextForeground(colour);

    const double p = context.transform.GetScaleX();
    const graphics::CDoubleRect times =
        graphics::CMatrix::TransformRect(graphics::CMatrix::Inverse(context.transform),
                                         graphics::CDoubleRect(0.0, 0.0, static_cast<double>(width), 0.0));
    const double t0 = times.x;
    const double span = times.width;
    // Ten extra seconds on either side let a label centred just past the right edge show its left
    // part. With t0 = 12.5 and a span of 80 the loop runs from 2 to 101.
    const auto first = static_cast<std::int64_t>(std::trunc(t0 - 10));
    const double last = std::trunc(t0) + span + 10;
    for (std::int64_t s = first; s < last; ++s) {
        const CTimelineRowMark mark = timelineRowMark(s, p);
        const int x = static_cast<int>(
            graphics::CMatrix::TransformPoint(context.transform, graphics::CDoublePoint(static_cast<double>(s), 0.0))
                .x);
        if (mark.tick > 0)
            dc.DrawLine(x, bottom, x, bottom - mark.tick);
        if (mark.label)
            drawTimeLabel(dc, x, y + 4, static_cast<double>(s), true);
    }
}

} // namespace med
