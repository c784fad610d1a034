#pragma once
// The notifications that workers and the track list post to windows. The toolkit cannot bind the null event type
// in its static tables, so they share one command event type of our own; receivers tell them apart by id.
#include <cstdint>
#include <vector>

#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/image.h>

#include "framework/core/object/object.h"

namespace med {

class CDynamicRowListBoxRowItem;

wxDECLARE_EVENT(EVT_MED_NOTIFICATION, wxCommandEvent);

enum NotificationId : int {
    kNotifyItemResolved = 6469,
    kNotifyPictureUnreadable = 6477,
    kNotifyResolverFinished = 6478,
    kNotifyMainRowLaidOut = 6480,
    kNotifySceneCutFound = 6485,
};

// Frames of one item, made on the resolver's worker and handed to the GUI thread. It carries images because
// bitmaps may only be made on the GUI thread; an invalid image is a missing frame.
class CTrackListBoxItemResolverCommandEvent : public wxCommandEvent
{
public:
    explicit CTrackListBoxItemResolverCommandEvent(CDynamicRowListBoxRowItem* item);
    CTrackListBoxItemResolverCommandEvent(const CTrackListBoxItemResolverCommandEvent& other);
    ~CTrackListBoxItemResolverCommandEvent() override;

    void addFrame(double time, const wxImage& image);
    void setDate(const wxDateTime& date) { m_date = date; }
    wxDateTime getDate() const { return m_date; }
    int getFrameCount() const { return static_cast<int>(m_times.size()); }
    double getTime(int index) const { return m_times[index]; }
    const wxImage& getImage(int index) const { return m_images[index]; }
    CDynamicRowListBoxRowItem* getItem() const { return m_item.get(); }

    // Deep copies of the images: a clone shares no picture data with its source.
    wxEvent* Clone() const override;

private:
    std::vector<double> m_times;
    std::vector<wxImage> m_images;
    wxDateTime m_date;
    peru::P<CDynamicRowListBoxRowItem> m_item;
};

} // namespace med
