#pragma once
// The notifications that workers and the track list post to windows. The toolkit cannot bind the null event type
// in its static tables, so they share one command event type of our own; receivers tell them apart by id.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/image.h>

#include "framework/core/object/object.h"

namespace med {

struct CPictureThumbnail;
struct CTrackListBoxClipMedia;

class CDynamicRowListBoxRowItem;

wxDECLARE_EVENT(EVT_MED_NOTIFICATION, wxCommandEvent);

enum NotificationId : int {
    kNotifyItemResolved = 6469,
    kNotifyPictureUnreadable = 6477,
    kNotifyResolverFinished = 6478,
    // To the track list, after the last running worker ended and after all the workers handed over before.
    kNotifyWorkersEnded = 6479,
    kNotifyMainRowLaidOut = 6480,
    kNotifySceneCutFound = 6485,
};

// Frames of one clip, what was read of a clip's file, or the thumbnail of one picture, made on a resolver's worker and
// handed to the GUI thread. It carries images because bitmaps may only be made on the GUI thread; an invalid image is a
// missing frame.
class CTrackListBoxItemResolverCommandEvent : public wxCommandEvent
{
public:
    explicit CTrackListBoxItemResolverCommandEvent(CDynamicRowListBoxRowItem* item);
    CTrackListBoxItemResolverCommandEvent(const CTrackListBoxItemResolverCommandEvent& other);
    ~CTrackListBoxItemResolverCommandEvent() override;

    void addFrame(double time, const wxImage& image);
    // Shared with the thumbnail cache, never changed.
    void setPicture(std::shared_ptr<const CPictureThumbnail> picture) { m_picture = std::move(picture); }
    const std::shared_ptr<const CPictureThumbnail>& getPicture() const { return m_picture; }
    void setDate(const wxDateTime& date) { m_date = date; }
    wxDateTime getDate() const { return m_date; }
    int getFrameCount() const { return static_cast<int>(m_times.size()); }
    double getTime(int index) const { return m_times[index]; }
    const wxImage& getImage(int index) const { return m_images[index]; }
    CDynamicRowListBoxRowItem* getItem() const { return m_item.get(); }
    // What was read of a clip's file, for the clip to take (then null here).
    void setClipMedia(std::shared_ptr<CTrackListBoxClipMedia> media) { m_clipMedia = std::move(media); }
    const std::shared_ptr<CTrackListBoxClipMedia>& getClipMedia() const { return m_clipMedia; }

    // Deep copies of the frames: a clone shares no frame data with its source (the picture is never changed).
    wxEvent* Clone() const override;

private:
    std::vector<double> m_times;
    std::vector<wxImage> m_images;
    std::shared_ptr<const CPictureThumbnail> m_picture;
    wxDateTime m_date;
    std::shared_ptr<CTrackListBoxClipMedia> m_clipMedia;
    peru::P<CDynamicRowListBoxRowItem> m_item;
};

} // namespace med
