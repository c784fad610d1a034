#include "app/project/tracklist/track_list_box_subtitle_row.h"

#include <algorithm>

#include "app/project/tracklist/track_list_box_item_geometry.h"
#include "app/project/tracklist/track_list_box_items.h"

namespace med {

CTrackListBoxSubtitleRow::CTrackListBoxSubtitleRow()
{
    setHeight(kHeight);
}

void CTrackListBoxSubtitleRow::addItem(CDynamicRowListBoxRowItem* item)
{
    CDynamicRowListBoxRowImpl::addItem(item);
    assignLanes();
}

void CTrackListBoxSubtitleRow::removeItem(CDynamicRowListBoxRowItem* item)
{
    CDynamicRowListBoxRowImpl::removeItem(item);
    assignLanes();
}

void CTrackListBoxSubtitleRow::removeItemAt(int index)
{
    CDynamicRowListBoxRowImpl::removeItemAt(index);
    assignLanes();
}

void CTrackListBoxSubtitleRow::removeAllItems()
{
    CDynamicRowListBoxRowImpl::removeAllItems();
    assignLanes();
}

void CTrackListBoxSubtitleRow::paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    CDynamicRowListBoxPaintContext all = context;
    all.visibleStart = 0;
    all.visibleEnd = 0;
    CDynamicRowListBoxRowImpl::paint(dc, all);
}

CTrackListBoxSubtitleItem* CTrackListBoxSubtitleRow::getSubtitle(int index)
{
    if (index < 0 || index >= getItemCount())
        return nullptr;
    return dynamic_cast<CTrackListBoxSubtitleItem*>(getItem(index).get());
}

void CTrackListBoxSubtitleRow::clearHighlights()
{
    for (int i = 0; i < getItemCount(); ++i)
        if (CTrackListBoxSubtitleItem* subtitle = getSubtitle(i))
            subtitle->setHighlighted(false);
}

void CTrackListBoxSubtitleRow::assignLanes()
{
    std::vector<CTrackListBoxSubtitleItem*> subtitles;
    for (int i = 0; i < getItemCount(); ++i)
        if (CTrackListBoxSubtitleItem* subtitle = getSubtitle(i))
            subtitles.push_back(subtitle);
    // Not yet placed: they count as lane 4 until their turn.
    for (CTrackListBoxSubtitleItem* subtitle : subtitles)
        subtitle->setOrder(4);
    for (CTrackListBoxSubtitleItem* b : subtitles) {
        std::int32_t lane = 0;
        const auto taken = [&](std::int32_t s) {
            return std::any_of(subtitles.begin(), subtitles.end(), [&](CTrackListBoxSubtitleItem* i) {
                return i != b && i->getOrder() == s &&
                       trackListSpansOverlap(b->getStart(), b->getEnd(), i->getStart(), i->getEnd());
            });
        };
        while (taken(lane))
            ++lane;
        b->setOrder(lane % 4);
    }
}

// ---------------------------------------------------------------------------------------------
// Positions

peru::P<CSubtitlePosition> CSubtitlePosition::capture(double limit, CTrackListBoxSubtitleItem* subtitle,
                                                      CDynamicRowListBoxRowItem* startAnchor,
                                                      CDynamicRowListBoxRowItem* endAnchor)
{
    if (!subtitle || !startAnchor || !endAnchor || startAnchor->getDuration() <= 0 || endAnchor->getDuration() <= 0)
        return nullptr;
    return peru::adoptPtr(new CSubtitlePosition(limit, subtitle, startAnchor, endAnchor));
}

CSubtitlePosition::CSubtitlePosition(double limit, CTrackListBoxSubtitleItem* subtitle,
                                     CDynamicRowListBoxRowItem* startAnchor, CDynamicRowListBoxRowItem* endAnchor)
    : m_subtitle(subtitle), m_startAnchor(startAnchor),
      m_startFraction((subtitle->getStart() - startAnchor->getStart()) / startAnchor->getDuration()),
      m_endAnchor(endAnchor), m_endFraction((subtitle->getEnd() - endAnchor->getStart()) / endAnchor->getDuration()),
      m_duration(subtitle->getDuration()), m_limit(limit)
{}

void CSubtitlePosition::apply(bool keepDuration)
{
    const double start = m_startAnchor->getStart() + m_startAnchor->getDuration() * m_startFraction;
    m_subtitle->setStartTime(start);
    if (keepDuration)
        m_subtitle->setEndTime(std::min(start + m_duration, m_limit));
    else
        m_subtitle->setEndTime(m_endAnchor->getStart() + m_endAnchor->getDuration() * m_endFraction);
}

} // namespace med
