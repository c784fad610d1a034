#pragma once
// The track list's items: each draws an item of the show (its id, getShowId), which is the project. Each kind fixes its
// flags in its constructor; times are seconds on the slideshow's timeline. Items belong to the GUI thread, except that
// the thumbnail resolver's worker reads a media item's file and rotation and marks a picture unreadable.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/production/pictures/track_item_pictures.h"
#include "app/project/dynamic_row_list_box_row.h"
#include "app/project/tracklist/picture_thumbnail_cache.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/show/show.h"
#include "framework/core/object/object.h"
#include "graphics/document/graphic_container.h"
#include "render/enginelink/movie_info.h"

namespace med {

class CCreditsWizardResult;
class CKenBurnsParams;
class CNVXVideo;
class CPluginItem;
class CTrackListBoxItemResolverCommandEvent;
class CTrackListBoxSubtitleCreditsItem;

struct ITrackListBoxCachedItem : public virtual peru::IBase
{
    // Drops the cached drawings; the next paint makes them at the current scale.
    virtual void clearCache() = 0;
};

class CTrackListBoxCommonItem : public CDynamicRowListBoxRowItem
{
public:
    CTrackListBoxCommonItem(IDynamicRowListBoxRow* row, double start, double end);

    bool getAutoresizable() const { return m_autoresizable; }
    void setAutoresizable(bool value) { m_autoresizable = value; }
    virtual void clearCache() {}

private:
    bool m_autoresizable = true;
};

// Base of pictures and clips: a media file and the frames the resolver delivered for it.
class CTrackListBoxVideoItem : public CTrackListBoxCommonItem, public ITrackListBoxCachedItem
{
public:
    // The resolver may be null: the item then asks for no frames.
    CTrackListBoxVideoItem(wxEvtHandler* trackList, IDynamicRowListBoxRow* row, const wxFileName& file, double start,
                           double end, const peru::P<CTrackListBoxVideoItemResolver>& resolver);
    ~CTrackListBoxVideoItem() override;

    wxFileName getFile() const { return m_file; }
    double getRotation() const { return m_rotation.load(); }
    void setRotation(double radians) { m_rotation.store(radians); }
    // The first frame within 0.1 s of the time, or null. Pictures keep no frames: see their thumbnail picture.
    const wxBitmap* getFrame(double time) const;
    int getFrameCount() const { return static_cast<int>(m_frames.size()); }
    // The item's drawing at its current size. With a resolver, drawings are held within its bound (the resolver's
    // drawings), and one of an item out of sight may be dropped.
    const wxBitmap* getThumbnail() const { return m_thumbnail.get(); }
    void setThumbnail(std::unique_ptr<wxBitmap> thumbnail);
    const peru::P<CTrackListBoxVideoItemResolver>& getResolver() const { return m_resolver; }
    wxEvtHandler* getTrackList() const { return m_trackList; }
    // Queues the job for the single time 0.
    void requestThumbnail();
    // Paint drew the item's drawing again.
    void noteThumbnailDrawn();

    void clearCache() override;
    // Drops the frames and the item's job.
    virtual void releaseFrames();
    // On the GUI thread: takes the event's frames as bitmaps, drops the cache and repaints the list.
    virtual void onResolved(const CTrackListBoxItemResolverCommandEvent& event);

private:
    wxFileName m_file;
    std::atomic<double> m_rotation{0.0};
    std::vector<std::pair<double, std::unique_ptr<wxBitmap>>> m_frames;
    std::unique_ptr<wxBitmap> m_thumbnail;
    peru::P<CTrackListBoxVideoItemResolver> m_resolver;
    wxEvtHandler* m_trackList;
};

class CTrackListBoxPictureItem : public CTrackListBoxVideoItem
{
public:
    CTrackListBoxPictureItem(wxEvtHandler* trackList, IDynamicRowListBoxRow* row, const wxFileName& file, double start,
                             double end, const peru::P<CTrackListBoxVideoItemResolver>& resolver = nullptr);
    ~CTrackListBoxPictureItem() override;

    bool isThumbnailWanted() const { return m_thumbnailWanted; }
    void setThumbnailWanted(bool value) { m_thumbnailWanted = value; }
    // The picture the box is drawn from, while it is there: with a resolver it belongs to the resolver's thumbnail
    // cache, which may let it go (the picture is then made again when the item is drawn).
    std::shared_ptr<const CPictureThumbnail> getThumbnailPicture() const;
    bool hasThumbnailPicture() const { return getThumbnailPicture() != nullptr; }
    double getDisplayAspect() const { return m_displayAspect; }
    wxDateTime getDate() const { return m_date; }
    wxColour getAverageColour() const { return m_averageColour; }
    wxSize getImageSize() const { return m_imageSize; }
    peru::P<CKenBurnsParams> getKenBurns() const;
    void setKenBurns(const peru::P<CKenBurnsParams>& params);
    bool isUnreadable() const { return m_unreadable.load(); }
    // On the resolver's worker: marks the picture and tells the track list, which removes it. The notice is posted,
    // or handed to `post` (the resolver's handover, after what the worker made before).
    void markUnreadable(const std::function<void(std::unique_ptr<wxEvent>)>& post = {});

    bool canAssignFrom(CDynamicRowListBoxRowItem* other) override;
    void assignFrom(CDynamicRowListBoxRowItem* other) override;
    void clearCache() override;
    void releaseFrames() override;
    void onResolved(const CTrackListBoxItemResolverCommandEvent& event) override;
    // A painted picture jumps the resolver's queue until its frame is drawn.
    void paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;
    void paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;

private:
    bool m_thumbnailWanted = true;
    // Whether a thumbnail came since the item was made or its frames were let go.
    bool m_resolved = false;
    std::weak_ptr<const CPictureThumbnail> m_cachedPicture;
    // Only an item without a resolver keeps its picture itself.
    std::shared_ptr<const CPictureThumbnail> m_ownPicture;
    double m_displayAspect;
    std::atomic<bool> m_unreadable{false};
    wxDateTime m_date;
    wxColour m_averageColour = *wxBLACK;
    wxSize m_imageSize{512, 512};
    peru::P<CKenBurnsParams> m_kenBurns;
    wxEvtHandler* m_eventTarget;
};

class CTrackListBoxVideoClipItem : public CTrackListBoxVideoItem
{
public:
    using Cut = std::pair<double, double>;

    // What was read of the file already (`measured`, may be null) is the item's at once, else the resolver's workers
    // read it; without a resolver the item shows what it was given, or an unread file.
    CTrackListBoxVideoClipItem(wxEvtHandler* trackList, IDynamicRowListBoxRow* row, const wxFileName& file,
                               double start, double end,
                               const peru::P<CTrackListBoxVideoItemResolver>& resolver = nullptr,
                               const peru::P<CKestrelHandlerMovieInfo>& measured = nullptr);
    ~CTrackListBoxVideoClipItem() override;

    virtual double getFileOffset() const { return m_fileOffset; }
    virtual void setFileOffset(double seconds) { m_fileOffset = seconds; }
    const std::vector<Cut>& getCuts() const { return m_cuts; }
    void setCuts(const std::vector<Cut>& cuts);
    double getMediaDuration() const { return m_mediaDuration; }
    void setMediaDuration(double seconds) { m_mediaDuration = seconds; }
    bool isStripStale() const { return m_stripNeedsFrames; }
    void markStripStale() { m_stripNeedsFrames = true; }
    void markStripFilled() { m_stripNeedsFrames = false; }
    bool hasAudio() const { return m_hasAudio; }
    wxSize getVideoSize() const { return m_videoSize; }
    wxString getAspectText() const { return m_aspectText; }
    wxString getInfoText() const { return m_infoText; }
    wxString getShortInfoText() const { return m_shortInfoText; }
    // Whether the item knows its file: until then (the resolver's workers read it) the item shows a stand-in and
    // has neither size, aspect, length nor sound.
    bool hasMedia() const { return m_hasMedia; }
    // Whether the workers still read the file or open its grabbers; the strip asks for no frames until then.
    bool isReadingMedia() const { return m_reading; }
    // What was read of the file; null when it was not or could not be read.
    const peru::P<CKestrelHandlerMovieInfo>& getMediaInfo() const { return m_mediaInfo; }
    // Null until the workers made them, or when the engine could not. The first is open from the start; the second
    // is the display-sized one of the clip editor.
    const peru::P<CNVXVideo>& getGrabber() const { return m_grabber; }
    const peru::P<CNVXVideo>& getPreviewGrabber() const { return m_previewGrabber; }

    void releaseFrames() override;
    // A read under way is no longer awaited: what it hands back later is dropped. Should the item come back, its
    // paint queues the read again.
    void onRemovedFromRow() override;
    // Takes what was read of the file, or frames.
    void onResolved(const CTrackListBoxItemResolverCommandEvent& event) override;
    void paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;
    void paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;

private:
    // Queues the read of the file; with no engine or resolver, the item shows what it was given.
    void openMedia(const peru::P<CKestrelHandlerMovieInfo>& measured);
    // Null: an unread file.
    void takeInfo(const peru::P<CKestrelHandlerMovieInfo>& info);
    void setInfo(const wxSize& size, const wxString& aspect);

    double m_fileOffset = 0;
    bool m_stripNeedsFrames = true;
    double m_mediaDuration = 0;
    std::vector<Cut> m_cuts;
    bool m_hasAudio = false;
    wxSize m_videoSize{0, 0};
    wxString m_aspectText;
    wxString m_infoText;
    wxString m_shortInfoText;
    peru::P<CNVXVideo> m_grabber;
    peru::P<CNVXVideo> m_previewGrabber;
    bool m_hasMedia = false;
    bool m_reading = false;
    bool m_readDropped = false;
    peru::P<CKestrelHandlerMovieInfo> m_mediaInfo;
};

class CTrackListBoxVideoTransitionItem : public CTrackListBoxCommonItem, public ITrackListBoxCachedItem
{
public:
    CTrackListBoxVideoTransitionItem(IDynamicRowListBoxRow* row, double start, double end);
    ~CTrackListBoxVideoTransitionItem() override;

    peru::P<CPluginItem> getTransition() const;
    void setTransition(const peru::P<CPluginItem>& transition);
    bool isManual() const { return m_manual; }
    void setManual(bool value) { m_manual = value; }
    bool hasCachedBitmap() const;
    void setCachedBitmap(std::unique_ptr<wxBitmap> bitmap);

    bool canAssignFrom(CDynamicRowListBoxRowItem* other) override;
    void assignFrom(CDynamicRowListBoxRowItem* other) override;
    void clearCache() override;
    void paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;
    void paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;

private:
    peru::P<CPluginItem> m_transition;
    bool m_manual = false;
    mutable wxCriticalSection m_cacheLock;
    // The part of the box last drawn, and how far into the box it starts.
    std::unique_ptr<wxBitmap> m_cachedBitmap;
    int m_cachedColumn = 0;
};

// A credits block of the main row; its partner in the credits row always shares its times.
class CTrackListBoxCreditsItem : public CTrackListBoxCommonItem
{
public:
    CTrackListBoxCreditsItem(wxEvtHandler* trackList, IDynamicRowListBoxRow* row,
                             const peru::P<CTrackListBoxSubtitleCreditsItem>& partner,
                             const peru::P<CCreditsWizardResult>& credits, double start, double end);
    ~CTrackListBoxCreditsItem() override;

    const peru::P<CCreditsWizardResult>& getCredits() const { return m_credits; }
    const peru::P<CTrackListBoxSubtitleCreditsItem>& getPartner() const { return m_partner; }
    void setRemovingPartner(bool value) { m_removingPartner = value; }
    bool isRemovingPartner() const { return m_removingPartner; }

    void setStartTime(double start) override;
    void setEndTime(double end) override;
    // Unless the partner's removal brought this one about, unlinks the partner and has the list remove it.
    void onRemovedFromRow() override;
    void clearCache() override;
    // Transparent credits are overlays: only their partner in the credits row shows them.
    void paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;
    void paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;
    // The preview of the credits' background picture at the production's aspect ratio, read on a thread of its own
    // (started here): null while it is read, for a picture that cannot be read and for another kind of background.
    const wxBitmap* getBackgroundPicture();

private:
    peru::P<CTrackListBoxSubtitleCreditsItem> m_partner;
    peru::P<CCreditsWizardResult> m_credits;
    bool m_removingPartner = false;
    std::unique_ptr<wxBitmap> m_stripBitmap;
    std::unique_ptr<wxBitmap> m_backgroundBitmap;
    wxEvtHandler* m_trackList;
    CBackgroundPreviewRead m_backgroundPicture{[this] { onBackgroundPictureArrived(); }};

    // The strip is drawn again with the background picture that has come.
    void onBackgroundPictureArrived();
};

class CTrackListBoxSubtitleCreditsItem : public CTrackListBoxCommonItem
{
public:
    CTrackListBoxSubtitleCreditsItem(IDynamicRowListBoxRow* row, double start, double end);
    ~CTrackListBoxSubtitleCreditsItem() override;

    // Not a reference: the credits item owns this one.
    void setCreditsItem(CTrackListBoxCreditsItem* item) { m_creditsItem = item; }
    CTrackListBoxCreditsItem* getCreditsItem() const { return m_creditsItem; }

    void setStartTime(double start) override;
    void setEndTime(double end) override;
    // Closing transparent credits give way at their start, all others at their end.
    int hitTestEdge(int x, int y, int handleSize, const CDynamicRowListBoxPaintContext& context) override;
    void paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;
    void paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;
    // The first text of the credits' first page, or empty.
    wxString getCreditsText() const;
    // The duration, with the credits' text when it fits the width.
    wxBitmap makeLabel(int width) const;

private:
    CTrackListBoxCreditsItem* m_creditsItem = nullptr;
    // The skin's nine-part background, tinted; loaded by the first paint.
    peru::P<CSkinManagerBitmap> m_background;
};

class CTrackListBoxSubtitleItem : public CTrackListBoxCommonItem
{
public:
    CTrackListBoxSubtitleItem(IDynamicRowListBoxRow* row, const peru::P<graphics::CGraphicDocument>& document,
                              double start, double end);
    ~CTrackListBoxSubtitleItem() override;

    const peru::P<graphics::CGraphicDocument>& getDocument() const { return m_document; }
    std::int32_t getOrder() const { return m_order; }
    void setOrder(std::int32_t order) { m_order = order; }
    double getFadeDuration() const { return m_fadeDuration; }
    void setFadeDuration(double seconds) { m_fadeDuration = seconds; }
    std::int32_t getSpecialUse() const { return m_specialUse; }
    void setSpecialUse(std::int32_t value) { m_specialUse = value; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool value) { m_highlighted = value; }
    wxString getPlainText() const { return m_plainText; }

    void addElement(const peru::P<graphics::CGraphicElement>& element);
    bool removeElement(const graphics::CGraphicElement* element);
    int getElementCount() const;
    // The text of the document's first text element becomes the text and the tooltip.
    void updateText();
    // What the show held of the title while the clip editor keeps it out of the show (its undo took it out): it
    // lives as long as the item, which the editor's step holds, and comes back with it.
    void keepTakenOut(const CShowItem& item, std::size_t place)
    {
        m_takenOut = std::make_unique<CShowItem>(item);
        m_takenOutPlace = place;
    }
    std::unique_ptr<CShowItem> takeBackTakenOut() { return std::move(m_takenOut); }
    // Where among the show's titles the item was taken out.
    std::size_t getTakenOutPlace() const { return m_takenOutPlace; }

    // The item's lane of the row, in window pixels.
    wxRect getLaneRect(const CDynamicRowListBoxPaintContext& context) const;
    bool hitTest(int x, int y, const CDynamicRowListBoxPaintContext& context) override;
    // An 8-pixel grip at either end of the lane, whatever the handle size.
    int hitTestEdge(int x, int y, int handleSize, const CDynamicRowListBoxPaintContext& context) override;
    void paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;
    void paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;

private:
    peru::P<graphics::CGraphicDocument> m_document;
    std::int32_t m_specialUse = 0;
    bool m_highlighted = false;
    double m_fadeDuration = -1.0;
    std::int32_t m_order = 0;
    wxString m_plainText;
    std::unique_ptr<CShowItem> m_takenOut;
    std::size_t m_takenOutPlace = CShow::npos;
};

} // namespace med
