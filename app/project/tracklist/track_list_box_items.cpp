/*
 * Keeps the state of the track list's items: their times, labels, links to each other and cached
 * drawings. Media items ask the resolver for images and take them in onResolved, which drops the
 * old drawing and repaints the list. A credits item and its partner in the credits row write each
 * other's times through the base class setters, so that a change to one does not bounce back.
 * Transitions guard their cached bitmap with a lock, and subtitles take their label from their
 * graphic document.
 */
#include "app/project/tracklist/track_list_box_items.h"

#include <cmath>

#include <wx/image.h>
#include <wx/window.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/project/dynamic_row_list_box.h"
#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_text.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"

namespace med {

namespace {

void itemsRepaint(wxEvtHandler* trackList)
{
    // A handler that is not a window, or a null one, simply gets no repaint.
    if (auto* window = dynamic_cast<wxWindow*>(trackList))
        window->Refresh();
}

} // namespace

CTrackListBoxCommonItem::CTrackListBoxCommonItem(IDynamicRowListBoxRow* row, double start, double end)
    : CDynamicRowListBoxRowItem(row, start, end)
{}

// ---------------------------------------------------------------------------------------------
// Media items

CTrackListBoxVideoItem::CTrackListBoxVideoItem(wxEvtHandler* trackList, IDynamicRowListBoxRow* row,
                                               const wxFileName& file, double start, double end,
                                               const peru::P<CTrackListBoxVideoItemResolver>& resolver)
    : CTrackListBoxCommonItem(row, start, end), m_file(file), m_resolver(resolver), m_trackList(trackList)
{
    setResizable(true);
}

CTrackListBoxVideoItem::~CTrackListBoxVideoItem()
{
    // Named with its class because derived parts are already destroyed here, so no derived
    // override could run.
    CTrackListBoxVideoItem::releaseFrames();
    if (m_resolver) {
        // The resolver and its drawings know the item by its address, so both must let go of it
        // before the memory does.
        m_resolver->cancelItem(this);
        m_resolver->getDrawings()->forget(this);
    }
}

const wxBitmap* CTrackListBoxVideoItem::getFrame(double time) const
{
    // The first match in order of arrival wins. Its bitmap may be null when the image was not
    // valid, which callers cannot tell from having no frame.
    for (const auto& [frameTime, bitmap] : m_frames)
        if (std::fabs(frameTime - time) < 0.1)
            return bitmap.get();
    return nullptr;
}

void CTrackListBoxVideoItem::requestThumbnail()
{
    if (m_resolver)
        m_resolver->addItem(this, {0.0});
}

void CTrackListBoxVideoItem::setThumbnail(std::unique_ptr<wxBitmap> thumbnail)
{
    m_thumbnail = std::move(thumbnail);
    // The drawing is reported at four bytes a pixel, so 100 x 50 counts as 20000. Setting a null
    // thumbnail reports nothing.
    if (m_resolver && m_thumbnail)
        m_resolver->getDrawings()->used(this, static_cast<std::size_t>(m_thumbnail->GetWidth()) *
                                                  static_cast<std::size_t>(m_thumbnail->GetHeight()) * 4);
}

void CTrackListBoxVideoItem::noteThumbnailDrawn()
{
    // Reports the same size as setThumbnail although nothing new was made, so that a drawing still
    // being painted counts as in use.
    if (m_resolver && m_thumbnail)
        m_resolver->getDrawings()->used(this, static_cast<std::size_t>(m_thumbnail->GetWidth()) *
                                                  static_cast<std::size_t>(m_thumbnail->GetHeight()) * 4);
}

void CTrackListBoxVideoItem::clearCache()
{
    // Only the finished drawing goes; the frames stay, so it can be made again from them without a
    // new job.
    m_thumbnail.reset();
    if (m_resolver)
        m_resolver->getDrawings()->forget(this);
}

void CTrackListBoxVideoItem::releaseFrames()
{
    m_frames.clear();
    if (m_resolver)
        m_resolver->cancelItem(this);
}

void CTrackListBoxVideoItem::onResolved(const CTrackListBoxItemResolverCommandEvent& event)
{
    for (int i = 0; i < event.getFrameCount(); ++i) {
        const wxImage& image = event.getImage(i);
        // Frames are added to those already held, not exchanged for them. An invalid image still
        // leaves an entry with a null bitmap, so getFrameCount counts it.
        m_frames.emplace_back(event.getTime(i), image.IsOk() ? std::make_unique<wxBitmap>(image) : nullptr);
    }
    // A virtual call, so a derived item drops its own cache as well.
    clearCache();
    itemsRepaint(m_trackList);
}

CTrackListBoxPictureItem::CTrackListBoxPictureItem(wxEvtHandler* trackList, IDynamicRowListBoxRow* row,
                                                   const wxFileName& file, double start, double end,
                                                   const peru::P<CTrackListBoxVideoItemResolver>& resolver)
    : CTrackListBoxVideoItem(trackList, row, file, start, end, resolver), m_displayAspect(trackListDisplayAspect()),
      m_eventTarget(trackList)
{
    setResizableEdges(2);
    setLabel(file.GetName());
}

CTrackListBoxPictureItem::~CTrackListBoxPictureItem()
{
    // Cancelled here as well as in the base destructor, because markUnreadable, which the
    // resolver's worker runs, uses members of this class that are gone by then.
    if (getResolver())
        getResolver()->cancelItem(this);
}

peru::P<CKenBurnsParams> CTrackListBoxPictureItem::getKenBurns() const
{
    return m_kenBurns;
}

void CTrackListBoxPictureItem::setKenBurns(const peru::P<CKenBurnsParams>& params)
{
    m_kenBurns = params;
}

void CTrackListBoxPictureItem::markUnreadable(const std::function<void(std::unique_ptr<wxEvent>)>& post)
{
    // Set before the notice is sent, so whoever handles the event already finds the picture
    // marked; without a target the mark is all that remains.
    m_unreadable.store(true);
    if (!m_eventTarget)
        return;
    auto event = std::make_unique<wxCommandEvent>(EVT_MED_NOTIFICATION, kNotifyPictureUnreadable);
    // The event carries the bare address and does not keep the item alive, so the receiver must
    // make sure that the item still exists.
    event->SetClientData(this);
    // Either way the event changes owner: post takes the unique pointer, and wxQueueEvent deletes
    // what it is given, hence the release.
    if (post)
        post(std::move(event));
    else
        wxQueueEvent(m_eventTarget, event.release());
}

bool CTrackListBoxPictureItem::canAssignFrom(CDynamicRowListBoxRowItem* other)
{
    return dynamic_cast<CTrackListBoxPictureItem*>(other) != nullptr;
}

void CTrackListBoxPictureItem::assignFrom(CDynamicRowListBoxRowItem* other)
{
    auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(other);
    if (!picture)
        return;
    setAutoresizable(picture->getAutoresizable());
    // The length is copied, not the position: an item starting at 10 that takes over from one at
    // 4-9 ends at 15. The file, rotation and motion parameters stay this item's own.
    setEndTime(getStart() + picture->getDuration());
    clearCache();
}

void CTrackListBoxPictureItem::clearCache()
{
    CTrackListBoxVideoItem::clearCache();
}

void CTrackListBoxPictureItem::releaseFrames()
{
    CTrackListBoxVideoItem::releaseFrames();
    // Both holders are emptied and the thumbnail is wanted again, which puts the item back to how
    // it was before its first picture came.
    m_cachedPicture.reset();
    m_ownPicture.reset();
    m_resolved = false;
    m_thumbnailWanted = true;
}

std::shared_ptr<const CPictureThumbnail> CTrackListBoxPictureItem::getThumbnailPicture() const
{
    // Locking gives the caller a share in the picture, which keeps it alive while in use even if
    // the cache drops it meanwhile. The result is null once it is gone.
    return m_ownPicture ? m_ownPicture : m_cachedPicture.lock();
}

void CTrackListBoxPictureItem::onResolved(const CTrackListBoxItemResolverCommandEvent& event)
{
    m_date = event.getDate();
    wxString label = getFile().GetName();
    if (m_date.IsValid())
        label << "\n" << m_date.Format();
    setLabel(label);
    std::shared_ptr<const CPictureThumbnail> picture = event.getPicture();
    // An event made by hand carries the fitted picture itself.
    if (!picture && event.getFrameCount() > 0 && event.getImage(0).IsOk())
        picture = CPictureThumbnail::make(event.getImage(0), m_date, getRotation());
    // An event without a readable picture leaves the former picture, colour and size in place;
    // only the date and label have changed by then.
    if (picture && picture->readable) {
        m_averageColour = CPictureThumbnail::ownCopy(picture->averageColour);
        m_imageSize = picture->imageSize;
        m_resolved = true;
        // The pixels stay the cache's, which bounds them; the item only finds them there while they last.
        if (getResolver()) {
            m_cachedPicture = picture;
            m_ownPicture.reset();
        } else {
            m_ownPicture = picture;
        }
    }
    // The base version is not called, so a picture's frames are not stored as bitmaps; its last
    // two steps are repeated here.
    clearCache();
    itemsRepaint(getTrackList());
}

void CTrackListBoxVideoClipItem::setCuts(const std::vector<Cut>& cuts)
{
    // Cuts decide which file time a strip cell shows, so a drawing made with the old ones no
    // longer fits.
    m_cuts = cuts;
    clearCache();
}

void CTrackListBoxVideoClipItem::releaseFrames()
{
    CTrackListBoxVideoItem::releaseFrames();
    // With the frames gone the strip is marked stale, so that they are asked for again.
    m_stripNeedsFrames = true;
}

// ---------------------------------------------------------------------------------------------
// Transitions

CTrackListBoxVideoTransitionItem::CTrackListBoxVideoTransitionItem(IDynamicRowListBoxRow* row, double start, double end)
    : CTrackListBoxCommonItem(row, start, end)
{
    setLayer(-10);
    setResizable(true);
    // A transition cannot be dragged as a whole; only its length can be changed.
    setMovable(false);
    setResizableEdges(2);
}

CTrackListBoxVideoTransitionItem::~CTrackListBoxVideoTransitionItem() = default;

peru::P<CPluginItem> CTrackListBoxVideoTransitionItem::getTransition() const
{
    return m_transition;
}

void CTrackListBoxVideoTransitionItem::setTransition(const peru::P<CPluginItem>& transition)
{
    m_transition = transition;
    clearCache();
}

bool CTrackListBoxVideoTransitionItem::hasCachedBitmap() const
{
    // The answer holds only for the moment of the call, as another thread may set or clear the
    // bitmap once the lock is released.
    wxCriticalSectionLocker lock(m_cacheLock);
    return m_cachedBitmap != nullptr;
}

void CTrackListBoxVideoTransitionItem::setCachedBitmap(std::unique_ptr<wxBitmap> bitmap)
{
    wxCriticalSectionLocker lock(m_cacheLock);
    m_cachedBitmap = std::move(bitmap);
}

bool CTrackListBoxVideoTransitionItem::canAssignFrom(CDynamicRowListBoxRowItem* other)
{
    return dynamic_cast<CTrackListBoxVideoTransitionItem*>(other) != nullptr;
}

void CTrackListBoxVideoTransitionItem::assignFrom(CDynamicRowListBoxRowItem* other)
{
    auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(other);
    if (!transition)
        return;
    // Both items then refer to the same plugin item, not to a copy. Setting it also drops the
    // bitmap drawn for the old transition.
    setTransition(transition->getTransition());
    setAutoresizable(transition->getAutoresizable());
    setManual(transition->isManual());
    // The start is kept and only the length taken over, as for pictures.
    setEndTime(getStart() + transition->getDuration());
}

void CTrackListBoxVideoTransitionItem::clearCache()
{
    wxCriticalSectionLocker lock(m_cacheLock);
    m_cachedBitmap.reset();
}

// ---------------------------------------------------------------------------------------------
// Credits

CTrackListBoxCreditsItem::CTrackListBoxCreditsItem(wxEvtHandler* trackList, IDynamicRowListBoxRow* row,
                                                   const peru::P<CTrackListBoxSubtitleCreditsItem>& partner,
                                                   const peru::P<CCreditsWizardResult>& credits, double start,
                                                   double end)
    : CTrackListBoxCommonItem(row, start, end), m_partner(partner), m_credits(credits), m_trackList(trackList)
{
    setLayer(-100);
    // Without a credits result the item can be neither resized nor moved. With one, transparent
    // credits cannot be resized here, and only those placed by timestamp can be moved.
    setResizable(credits && credits->getBackgroundType() != CCreditsWizardResult::bt_transparent);
    setMovable(credits && credits->getPosition() == CCreditsWizardResult::cp_timestamp);
    setResizableEdges(2);
    setAutoresizable(false);
}

CTrackListBoxCreditsItem::~CTrackListBoxCreditsItem()
{
    // The partner points back without owning, so the link must be cleared before this item goes.
    // It is left alone if it already names another credits item.
    if (m_partner && m_partner->getCreditsItem() == this)
        m_partner->setCreditsItem(nullptr);
}

void CTrackListBoxCreditsItem::setStartTime(double start)
{
    CTrackListBoxCommonItem::setStartTime(start);
    // The new time has to be stored first, because getDuration reads it.
    if (m_credits)
        m_credits->setDuration(getDuration());
    // The base class setter is named to pass over the partner's override, which would write this
    // item's start and the credits' duration a second time.
    if (m_partner)
        m_partner->CDynamicRowListBoxRowItem::setStartTime(start);
}

void CTrackListBoxCreditsItem::setEndTime(double end)
{
    CTrackListBoxCommonItem::setEndTime(end);
    if (m_credits)
        m_credits->setDuration(getDuration());
    if (m_partner)
        m_partner->CDynamicRowListBoxRowItem::setEndTime(end);
}

void CTrackListBoxCreditsItem::onRemovedFromRow()
{
    // When the partner's removal is what brought this about, the flag stops the item from removing
    // it again.
    if (m_removingPartner || !m_partner)
        return;
    // Unlinked before the removal, so that the partner no longer leads back to an item that has
    // left its row.
    m_partner->setCreditsItem(nullptr);
    if (auto* list = dynamic_cast<CDynamicRowListBox*>(m_trackList))
        list->removeItem(m_partner.get());
}

void CTrackListBoxCreditsItem::clearCache()
{
    // The background bitmap is kept, since only the composed strip is dropped.
    m_stripBitmap.reset();
}

void CTrackListBoxCreditsItem::onBackgroundPictureArrived()
{
    clearCache();
    itemsRepaint(m_trackList);
}

CTrackListBoxSubtitleCreditsItem::CTrackListBoxSubtitleCreditsItem(IDynamicRowListBoxRow* row, double start, double end)
    : CTrackListBoxCommonItem(row, start, end)
{
    setResizable(true);
    setMovable(false);
    setResizableEdges(2);
    setAutoresizable(false);
}

void CTrackListBoxSubtitleCreditsItem::setStartTime(double start)
{
    CTrackListBoxCommonItem::setStartTime(start);
    // The credits item's constructor does not set this link; it needs a call to setCreditsItem.
    // Until then, changing the times here affects this item alone.
    if (m_creditsItem) {
        // Mirrors the credits item's setter: the base class version is called so that its override
        // does not write back here, and the credits' duration is therefore updated by hand.
        m_creditsItem->CDynamicRowListBoxRowItem::setStartTime(start);
        if (m_creditsItem->getCredits())
            m_creditsItem->getCredits()->setDuration(m_creditsItem->getDuration());
    }
}

void CTrackListBoxSubtitleCreditsItem::setEndTime(double end)
{
    CTrackListBoxCommonItem::setEndTime(end);
    if (m_creditsItem) {
        m_creditsItem->CDynamicRowListBoxRowItem::setEndTime(end);
        if (m_creditsItem->getCredits())
            m_creditsItem->getCredits()->setDuration(m_creditsItem->getDuration());
    }
}

// ---------------------------------------------------------------------------------------------
// Subtitles

CTrackListBoxSubtitleItem::CTrackListBoxSubtitleItem(IDynamicRowListBoxRow* row,
                                                     const peru::P<graphics::CGraphicDocument>& document, double start,
                                                     double end)
    : CTrackListBoxCommonItem(row, start, end), m_document(document)
{
    setResizable(true);
    // Gives the item its label from the start; later changes to the document need another call.
    updateText();
}

CTrackListBoxSubtitleItem::~CTrackListBoxSubtitleItem() = default;

void CTrackListBoxSubtitleItem::addElement(const peru::P<graphics::CGraphicElement>& element)
{
    // Neither this nor removeElement refreshes the text, so updateText has to follow when the
    // first text may have changed. Without a document the element is not added.
    if (m_document)
        m_document->AddElement(element);
}

bool CTrackListBoxSubtitleItem::removeElement(const graphics::CGraphicElement* element)
{
    return m_document && m_document->RemoveElement(element);
}

int CTrackListBoxSubtitleItem::getElementCount() const
{
    // An item without a document counts as empty, so callers need no check of their own.
    return m_document ? m_document->GetCount() : 0;
}

void CTrackListBoxSubtitleItem::updateText()
{
    // Cleared first, so a document that has lost its text, or a missing one, ends with an empty
    // label instead of the old one.
    m_plainText.clear();
    for (int i = 0; m_document && i < m_document->GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = m_document->GetElement(i);
        if (element && element->GetType() == 3) {
            if (const auto* text = dynamic_cast<const graphics::CGraphicText*>(element.get()))
                m_plainText = text->GetPlainText();
            // The search stops at the first element of this type even if it is not a CGraphicText;
            // the text then stays empty and later elements are not tried.
            break;
        }
    }
    setLabel(m_plainText);
}

} // namespace med
