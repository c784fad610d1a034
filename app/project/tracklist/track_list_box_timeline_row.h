#pragma once
// The time ruler at the top of the track list, and the time labels it and the list's markers draw.
#include <cstdint>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/window.h>

#include "app/project/dynamic_row_list_box_row.h"
#include "framework/core/object/object.h"

namespace med {

// "%M:%S" of the seconds, truncated to whole milliseconds.
wxString formatTimeLabel(double seconds);
// In the normal font at 10 pt, at (x, y) or centred on x; nothing when its left edge would be negative.
void drawTimeLabel(wxDC& dc, int x, int y, double seconds, bool centred);
// White text whose alpha carries the glyphs.
wxBitmap renderTimeLabel(double seconds);

// What the ruler draws at a whole second at a scale in pixels per second.
struct CTimelineRowMark
{
    int tick = 0;
    bool label = false;
};
CTimelineRowMark timelineRowMark(std::int64_t second, double pixelsPerSecond);

class CTrackListBoxTimelineRow : public peru::CObject, public IDynamicRowListBoxRow
{
public:
    // The list's width is the ruler's width.
    explicit CTrackListBoxTimelineRow(wxWindow* trackList);
    ~CTrackListBoxTimelineRow() override;

    void setLength(double length) { m_length = length; }

    int getItemCount() override { return 0; }
    peru::P<CDynamicRowListBoxRowItem> getItem(int) override { return nullptr; }
    void removeItemAt(int) override {}
    CDynamicRowListBox* getOwner() override { return m_owner; }
    void setOwner(CDynamicRowListBox* owner) override { m_owner = owner; }
    // 24 pixels at 96 pixels per inch, scaled with the window's horizontal resolution.
    int getHeight() override;
    // While one lives, the height is the one it found: the window's resolution is a round trip to the display, and a
    // paint reads the height for every row of every line in sight (on a busy machine, most of a paint's time).
    class CHeightKept
    {
    public:
        explicit CHeightKept(CTrackListBoxTimelineRow& row);
        ~CHeightKept();
        CHeightKept(const CHeightKept&) = delete;
        CHeightKept& operator=(const CHeightKept&) = delete;

    private:
        CTrackListBoxTimelineRow& m_row;
    };
    double getLength() override { return m_length; }
    void computeLine(double start, double end, double& lineStart, double& lineEnd) override
    {
        lineStart = start;
        lineEnd = end;
    }
    void paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;
    peru::P<CDynamicRowListBoxRowItem> hitTest(const CDynamicRowListBoxPaintContext&, int, int, int&, int&,
                                               int&) override
    {
        return nullptr;
    }
    void detachItems() override {}

private:
    double m_length = 0;
    wxWindow* m_trackList;
    int m_heightKeepers = 0;
    int m_keptHeight = 0;
    CDynamicRowListBox* m_owner = nullptr;
    std::unique_ptr<wxBitmap> m_rulerBackground;
};

} // namespace med
