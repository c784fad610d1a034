/*
 * Turns track-list items into plain field records and has them composed into one bitmap for a
 * given time. Each item is sorted by its real type, and the data that kind needs is copied into a
 * new record, with its start and end added at the end. The composing function then works from the
 * records and not from the items.
 */
#include "app/project/clip_editor/clip_editor_picture.h"

#include "app/production/pictures/track_item_pictures.h"
#include "render/enginelink/nvx_video.h"

namespace med {

namespace {

peru::P<CTrackItemPictureFields> clipEditorFieldsOf(CTrackListBoxCommonItem& item,
                                                    const peru::P<CPreviewPictureReads>& reads)
{
    using Kind = CTrackItemPictureFields::Kind;
    peru::P<CTrackItemPictureFields> fields;
    if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(&item)) {
        fields = CTrackItemPictureFields::create(Kind::picture);
        fields->pictureFile = picture->getFile().GetFullPath();
        fields->rotation = picture->getRotation();
        fields->kenBurns = picture->getKenBurns();
        fields->backgroundColour = picture->getAverageColour();
        fields->pictureFailed = picture->isUnreadable();
        fields->reads = reads;
        // A thumbnail made before the picture was turned would stand in turned the old way.
        if (const std::shared_ptr<const CPictureThumbnail> thumbnail = picture->getThumbnailPicture();
            reads && thumbnail && thumbnail->rotation == picture->getRotation()) {
            fields->standIn = CPictureThumbnail::ownCopy(thumbnail->picture);
            // The size comes from the thumbnail's own record, not from the bitmap that stands in.
            fields->standInSize = thumbnail->imageSize;
        }
    } else if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(&item)) {
        fields = CTrackItemPictureFields::create(Kind::videoClip);
        fields->sourceStart = clip->getFileOffset();
        fields->clipLength = clip->getEnd() - clip->getStart();
        fields->cuts = CutList(clip->getCuts().begin(), clip->getCuts().end());
        // The lambda holds its own counted reference, so the grabber lives as long as the function
        // does, even if the clip lets go of it. A clip without a grabber leaves the function
        // unset.
        if (peru::P<CNVXVideo> grabber = clip->getPreviewGrabber())
            fields->frameGrabber = [grabber](double seconds) { return grabber->getFrameBitmap(seconds); };
    } else if (auto* credits = dynamic_cast<CTrackListBoxCreditsItem*>(&item)) {
        fields = CTrackItemPictureFields::create(Kind::credits);
        fields->credits = credits->getCredits();
        // The background picture as the track list reads it, off the window's thread.
        if (const wxBitmap* background = credits->getBackgroundPicture())
            fields->creditsBackground = *background;
        // Set even when there is no background, so that the flag tells "given, but none" from "not
        // given".
        fields->creditsBackgroundGiven = true;
    } else {
        fields = CTrackItemPictureFields::create(Kind::other);
    }
    // Set for each kind, including items of no known type, which carry nothing else.
    fields->start = item.getStart();
    fields->end = item.getEnd();
    return fields;
}

} // namespace

wxBitmap composeClipEditorPicture(const std::vector<peru::P<CTrackListBoxCommonItem>>& items, double time,
                                  const wxBitmap* transitionIcon, bool backgroundEnabled, bool automaticColour,
                                  bool castShadows, const wxColour& backgroundColour,
                                  const peru::P<CPreviewPictureReads>& reads)
{
    std::vector<peru::P<CTrackItemPictureFields>> fields;
    // Null entries are dropped and the rest keep their order. The records are built afresh on each
    // call.
    for (const peru::P<CTrackListBoxCommonItem>& item : items)
        if (item)
            fields.push_back(clipEditorFieldsOf(*item, reads));
    return composePreviewBitmap(std::move(fields), time, transitionIcon, backgroundEnabled, automaticColour,
                                castShadows, backgroundColour);
}

} // namespace med
