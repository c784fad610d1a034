/*
 * Packs a worker's results into one event and makes the copy that Clone() hands out. Frames sit in
 * two parallel vectors, while the picture, clip media and item are carried by pointer.
 */
#include "app/project/tracklist/notification_event.h"

#include "app/project/dynamic_row_list_box_row.h"
#include "app/project/tracklist/picture_thumbnail_cache.h"

namespace med {

wxDEFINE_EVENT(EVT_MED_NOTIFICATION, wxCommandEvent);

CTrackListBoxItemResolverCommandEvent::CTrackListBoxItemResolverCommandEvent(CDynamicRowListBoxRowItem* item)
    : wxCommandEvent(EVT_MED_NOTIFICATION, kNotifyItemResolved), m_item(item)
{}

CTrackListBoxItemResolverCommandEvent::CTrackListBoxItemResolverCommandEvent(
    const CTrackListBoxItemResolverCommandEvent& other)
    : wxCommandEvent(other), m_times(other.m_times), m_picture(other.m_picture), m_date(other.m_date),
      m_clipMedia(other.m_clipMedia), m_item(other.m_item)
{
    m_images.reserve(other.m_images.size());
    // wxImage copies share pixels through a count kept without a lock, so each frame is copied in
    // full. Invalid frames still get an empty slot, because m_images[i] must stay paired with
    // m_times[i].
    for (const wxImage& image : other.m_images)
        m_images.push_back(image.IsOk() ? image.Copy() : wxImage());
}

CTrackListBoxItemResolverCommandEvent::~CTrackListBoxItemResolverCommandEvent() = default;

void CTrackListBoxItemResolverCommandEvent::addFrame(double time, const wxImage& image)
{
    m_times.push_back(time);
    m_images.push_back(image);
}

wxEvent* CTrackListBoxItemResolverCommandEvent::Clone() const
{
    return new CTrackListBoxItemResolverCommandEvent(*this);
}

} // namespace med
