#pragma once
// The subtitle row, whose subtitles stack in four lanes, and the positions that keep a subtitle over the same
// part of the pictures under it while those change length.
#include "app/project/dynamic_row_list_box_row.h"
#include "framework/core/object/object.h"

namespace med {

class CTrackListBoxSubtitleItem;

class CTrackListBoxSubtitleRow : public CDynamicRowListBoxRowImpl
{
public:
    static constexpr int kHeight = 36;

    CTrackListBoxSubtitleRow();

    void addItem(CDynamicRowListBoxRowItem* item) override;
    void removeItem(CDynamicRowListBoxRowItem* item) override;
    void removeItemAt(int index) override;
    void removeAllItems() override;
    std::vector<peru::P<CDynamicRowListBoxRowItem>> removeItemsAt(const std::vector<bool>& leaves) override;
    // Every subtitle, whatever the visible time range.
    void paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;

    // Null when the item at the index is no subtitle.
    CTrackListBoxSubtitleItem* getSubtitle(int index);
    void clearHighlights();
    // Each subtitle takes the lowest lane no overlapping one holds, in row order; the fifth lane is that of the
    // subtitles not yet placed, and a subtitle past it takes lane 1. In O(n log n): spans that merely touch
    // overlap, and a span whose start lies after its end holds only its two ends.
    void assignLanes();
    // Between the two, adding and removing subtitles leaves the lanes as they are; the last end assigns them once.
    void beginLaneBatch();
    void endLaneBatch();

private:
    int m_laneBatches = 0;
    bool m_lanesStale = false;
};

// A lane batch of the row for as long as it lives.
class CSubtitleLaneBatch
{
public:
    explicit CSubtitleLaneBatch(CTrackListBoxSubtitleRow& row) : m_row(row) { m_row.beginLaneBatch(); }
    ~CSubtitleLaneBatch() { m_row.endLaneBatch(); }
    CSubtitleLaneBatch(const CSubtitleLaneBatch&) = delete;
    CSubtitleLaneBatch& operator=(const CSubtitleLaneBatch&) = delete;

private:
    CTrackListBoxSubtitleRow& m_row;
};

class CSubtitlePosition : public peru::CObject
{
public:
    // Null when an anchor has no length: the subtitle then stays where it is.
    static peru::P<CSubtitlePosition> capture(double limit, CTrackListBoxSubtitleItem* subtitle,
                                              CDynamicRowListBoxRowItem* startAnchor,
                                              CDynamicRowListBoxRowItem* endAnchor);

    // With keepDuration the subtitle keeps its length, ending no later than the limit; otherwise its end
    // follows the end anchor.
    void apply(bool keepDuration);
    // Where apply would put the subtitle, which stays where it is.
    void place(bool keepDuration, double& start, double& end) const;
    CTrackListBoxSubtitleItem* getSubtitle() const { return m_subtitle.get(); }

    double getStartFraction() const { return m_startFraction; }
    double getEndFraction() const { return m_endFraction; }

private:
    CSubtitlePosition(double limit, CTrackListBoxSubtitleItem* subtitle, CDynamicRowListBoxRowItem* startAnchor,
                      CDynamicRowListBoxRowItem* endAnchor);

    peru::P<CTrackListBoxSubtitleItem> m_subtitle;
    peru::P<CDynamicRowListBoxRowItem> m_startAnchor;
    double m_startFraction;
    peru::P<CDynamicRowListBoxRowItem> m_endAnchor;
    double m_endFraction;
    double m_duration;
    double m_limit;
};

} // namespace med
