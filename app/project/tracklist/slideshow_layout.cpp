/*
 * Applies the slideshow's timing rules to track list rows by copying row items into CShowItem
 * values, letting the show's functions work on the copies, and writing the outcome back to the row
 * items. computeAutoLengthDurations yields the two durations that layoutSlideshowRow takes, and
 * neither keeps state between calls. The content length, the overlay credits and the subtitle trim
 * work on the times already in the rows, so the main row has to be laid out before they are run.
 * fillShowFromRows goes the other way and replaces a show's tracks with what the rows hold.
 */
#include "app/project/tracklist/slideshow_layout.h"

#include <algorithm>
#include <cmath>

#include "app/core/catalogues/plugin_manager.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/show/show_layout.h"
#include "app/show/slide_duration.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/util/random.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"
#include "render/writers/tracklist_writer.h"

namespace med {

namespace {

using ItemRef = peru::P<CDynamicRowListBoxRowItem>;

CTrackListBoxCreditsItem* layoutCredits(CDynamicRowListBoxRowItem* item)
{
    return dynamic_cast<CTrackListBoxCreditsItem*>(item);
}

CTrackListBoxVideoTransitionItem* layoutTransition(CDynamicRowListBoxRowItem* item)
{
    return dynamic_cast<CTrackListBoxVideoTransitionItem*>(item);
}

bool layoutIsAutoresizable(CDynamicRowListBoxRowItem* item)
{
    auto* common = dynamic_cast<CTrackListBoxCommonItem*>(item);
    return common && common->getAutoresizable();
}

bool layoutIsOverlay(const CTrackListBoxCreditsItem& credits)
{
    return credits.getCredits() && credits.getCredits()->getBackgroundType() == CCreditsWizardResult::bt_transparent;
}

// Credits without a wizard result count as time-stamped, and layoutIsOverlay answers false for
// them, so computeContentLength subtracts their length like that of credits between pictures.
std::int32_t layoutPosition(const CTrackListBoxCreditsItem& credits)
{
    return credits.getCredits() ? credits.getCredits()->getPosition() : CCreditsWizardResult::cp_timestamp;
}

void layoutClearCache(CDynamicRowListBoxRowItem* item)
{
    if (auto* common = dynamic_cast<CTrackListBoxCommonItem*>(item))
        common->clearCache();
}

// A snapshot that holds a reference to each item: callers can add to or remove from the row while
// they walk it, without indices shifting or an item going away under them.
std::vector<ItemRef> layoutItemsOf(IDynamicRowListBoxRow& row)
{
    std::vector<ItemRef> items;
    for (int i = 0; i < row.getItemCount(); ++i)
        items.push_back(row.getItem(i));
    return items;
}

} // namespace

void removeFromTrackListRow(IDynamicRowListBoxRow& row, CDynamicRowListBoxRowItem* item)
{
    if (const int i = row.findItem(item); i >= 0)
        row.removeItemAt(i);
}

namespace {

// What the layout reads of a row's item.
CShowItem layoutItemOfRowItem(CDynamicRowListBoxRowItem* item)
{
    // No id is copied, because layoutSlideshowRow matches results to row items by index. Whatever
    // is neither transition nor credits stays a picture, clips included;
    // computeAutoLengthDurations corrects that for its own count.
    CShowItem shown;
    shown.kind = ShowItemKind::picture;
    shown.start = item->getStart();
    shown.length = item->getEnd() - item->getStart();
    shown.autoResizable = layoutIsAutoresizable(item);
    if (auto* transition = layoutTransition(item)) {
        shown.kind = ShowItemKind::transition;
        shown.transition = transition->getTransition();
        shown.manual = transition->isManual();
    } else if (auto* credits = layoutCredits(item)) {
        shown.kind = ShowItemKind::credits;
        shown.credits = credits->getCredits();
    }
    return shown;
}

} // namespace

// Runs layoutShowItems on copies, then brings the row in line in three steps: items the layout
// dropped leave through remove, transitions it made are created, and each surviving row item takes
// over its transition and times. Row items are reused, so their drawings survive where the length
// allows.
void layoutSlideshowRow(CDynamicRowListBoxRowImpl& mainRow, const CSlideshowLayoutSource& source,
                        const peru::P<CPluginItem>& transition, double pictureDuration, double transitionDuration,
                        const TrackListRemover& remove)
{
    // The show's own layout runs on the row's items; the row then takes its times and transitions over.
    const std::vector<ItemRef> before = layoutItemsOf(mainRow);
    std::vector<CShowItem> items;
    items.reserve(before.size());
    for (const ItemRef& item : before)
        items.push_back(layoutItemOfRowItem(item.get()));
    CShowLayoutSource showSource;
    showSource.installedTransitions = source.installedTransitions;
    showSource.generator = source.generator;
    bool laidOut = false;
    // The call rewrites items in place. Afterwards origin runs parallel to items: each entry is an
    // index into before, or negative for an item the layout made.
    const std::vector<std::ptrdiff_t> origin = layoutShowItems(items, showSource, source.randomTransitions, transition,
                                                               pictureDuration, transitionDuration, laidOut);

    // With three items before and an origin of 0, -1, 2, the item at index 1 is not kept and
    // leaves the row, while a new transition takes the second place.
    std::vector<bool> kept(before.size(), false);
    for (const std::ptrdiff_t from : origin)
        if (from >= 0)
            kept[std::size_t(from)] = true;
    for (std::size_t k = before.size(); k-- > 0;)
        if (!kept[k])
            remove(mainRow, before[k].get());

    for (std::size_t k = 0; k < items.size(); ++k) {
        const CShowItem& item = items[k];
        ItemRef rowItem;
        if (origin[k] < 0) {
            // The times 0 to 1 are only placeholders, overwritten below when the layout placed the
            // items.
            const peru::P<CTrackListBoxVideoTransitionItem> created =
                peru::adoptPtr(new CTrackListBoxVideoTransitionItem(&mainRow, 0.0, 1.0));
            mainRow.addItem(created.get());
            rowItem = created;
        } else {
            rowItem = before[std::size_t(origin[k])];
        }
        auto* rowTransition = layoutTransition(rowItem.get());
        if (rowTransition && rowTransition->getTransition() != item.transition)
            rowTransition->setTransition(item.transition);
        // Transitions are taken over even when the layout set no times; starts, ends and drawings
        // are then left as they were.
        if (!laidOut)
            continue;
        // Measured from the old end to the new start, as the drawings were kept until now.
        const double oldSpan = rowItem->getEnd() - item.start;
        rowItem->setStartTime(item.start);
        rowItem->setEndTime(item.start + item.length);
        if (rowTransition) {
            // A transition's drawing goes whenever times are written. A resizable picture that
            // starts at 0 and ended at 4 is redrawn for a duration of 5, since the spans differ by
            // 1; one that ended at 5 keeps its drawing.
            rowTransition->clearCache();
        } else if (!layoutCredits(rowItem.get()) && layoutIsAutoresizable(rowItem.get()) &&
                   std::fabs(oldSpan - pictureDuration) >= 0.0001) {
            layoutClearCache(rowItem.get());
        }
    }
    // The loop changed times without moving anything within the row, so the order by start is
    // restored once at the end.
    if (laidOut)
        mainRow.sortItemsByStart();
}

void computeAutoLengthDurations(IDynamicRowListBoxRow& mainRow, const CSlideDuration& durations, double musicDuration,
                                double& pictureDuration, double& transitionDuration)
{
    std::vector<CShowItem> items;
    for (const ItemRef& item : layoutItemsOf(mainRow)) {
        CShowItem shown = layoutItemOfRowItem(item.get());
        // Clips count neither as pictures nor as fixed items.
        if (shown.kind == ShowItemKind::picture && !dynamic_cast<CTrackListBoxPictureItem*>(item.get()))
            shown.kind = ShowItemKind::videoClip;
        items.push_back(std::move(shown));
    }
    computeShowItemDurations(items, durations, musicDuration, pictureDuration, transitionDuration);
}

double computeContentLength(IDynamicRowListBoxRow& mainRow)
{
    double end = 0;
    double credits = 0;
    for (const ItemRef& item : layoutItemsOf(mainRow)) {
        if (auto* c = layoutCredits(item.get())) {
            // Closing credits are skipped because they follow the last picture and so never count
            // in end. With opening credits from 0 to 5 and pictures from 5 to 30, the content is
            // 30 - 5 = 25.
            if (layoutPosition(*c) != CCreditsWizardResult::cp_end && !layoutIsOverlay(*c))
                credits += c->getEnd() - c->getStart();
        } else {
            end = std::max(end, item->getEnd());
        }
    }
    return end - credits;
}

void fitOverlayCreditsInRow(IDynamicRowListBoxRow& mainRow)
{
    // Measured once for the whole loop: overlay credits neither extend nor reduce the content, so
    // cutting them cannot change it.
    const double content = computeContentLength(mainRow);
    for (const ItemRef& item : layoutItemsOf(mainRow)) {
        auto* credits = layoutCredits(item.get());
        if (!credits || !layoutIsOverlay(*credits) || credits->getEnd() - credits->getStart() <= content)
            continue;
        switch (layoutPosition(*credits)) {
        case CCreditsWizardResult::cp_begin:
            credits->setEndTime(content);
            break;
        case CCreditsWizardResult::cp_end:
            // Closing credits keep their end and lose their beginning: from 10 to 40 with a
            // content of 25, they start at 15.
            credits->setStartTime(credits->getEnd() - content);
            break;
        default:
            // Time-stamped credits keep their start and are cut only where they run past the
            // content: 3 to 30 becomes 3 to 25 when the content is 25.
            if (credits->getEnd() > content)
                credits->setEndTime(content);
            break;
        }
    }
}

void trimSubtitleRow(IDynamicRowListBoxRow& subtitleRow, double time, const TrackListRemover& remove)
{
    // Walks backwards so that a removal does not shift the items still to be visited.
    for (int i = subtitleRow.getItemCount() - 1; i >= 0; --i) {
        const ItemRef item = subtitleRow.getItem(i);
        // For a time of 20, a subtitle from 15 to 20 stays, one from 18 to 25 ends at 20, and one
        // from 20 to 24 is removed.
        if (item->getEnd() <= time)
            continue;
        if (item->getStart() >= time)
            remove(subtitleRow, item.get());
        else
            item->setEndTime(time);
    }
}

namespace {

// Copies all that the show keeps of a row item, unlike layoutItemOfRowItem. It also writes to the
// row item: one without an id is given a new one, so a later call finds the same id.
CShowItem showItemOfRowItem(CDynamicRowListBoxRowItem* item)
{
    CShowItem shown;
    // An item the add commands made joins the show here.
    if (item->getShowId() == 0)
        item->setShowId(CShow::newItemId());
    shown.id = item->getShowId();
    shown.start = item->getStart();
    shown.length = item->getEnd() - item->getStart();
    if (auto* common = dynamic_cast<CTrackListBoxCommonItem*>(item))
        shown.autoResizable = common->getAutoresizable();
    if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(item)) {
        shown.kind = ShowItemKind::picture;
        shown.file = picture->getFile();
        shown.rotation = picture->getRotation();
        shown.kenBurns = picture->getKenBurns();
        shown.imageSize = picture->getImageSize();
        shown.averageColour = picture->getAverageColour();
    } else if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(item)) {
        shown.kind = ShowItemKind::videoClip;
        shown.file = clip->getFile();
        shown.fileOffset = clip->getFileOffset();
        shown.cuts = clip->getCuts();
        shown.hasAudio = clip->hasAudio();
    } else if (auto* transition = layoutTransition(item)) {
        shown.kind = ShowItemKind::transition;
        shown.transition = transition->getTransition();
        shown.manual = transition->isManual();
    } else if (auto* credits = layoutCredits(item)) {
        shown.kind = ShowItemKind::credits;
        shown.credits = credits->getCredits();
    } else if (auto* subtitle = dynamic_cast<CTrackListBoxSubtitleItem*>(item)) {
        shown.kind = ShowItemKind::title;
        shown.document = subtitle->getDocument();
        shown.fadeDuration = subtitle->getFadeDuration();
        shown.specialUse = subtitle->getSpecialUse();
    } else {
        // Anything else the rows may carry is no part of the show.
        shown.kind = ShowItemKind::title;
        // The negative length is a marker: fillShowFromRows keeps titles out of the main track by
        // their kind, and out of the titles track when their length is below 0.
        shown.length = -1;
    }
    return shown;
}

} // namespace

void fillShowFromRows(IDynamicRowListBoxRow& mainRow, CDynamicRowListBoxRowImpl& subtitleRow, CShow& show)
{
    std::vector<CShowItem> main;
    // The count is held at 0 or above before the conversion, as a negative one would become a huge
    // unsigned size.
    main.reserve(std::size_t(std::max(mainRow.getItemCount(), 0)));
    for (const ItemRef& item : layoutItemsOf(mainRow)) {
        CShowItem shown = showItemOfRowItem(item.get());
        if (shown.kind != ShowItemKind::title)
            main.push_back(std::move(shown));
    }
    std::vector<CShowItem> titles;
    for (const ItemRef& item : layoutItemsOf(subtitleRow)) {
        CShowItem shown = showItemOfRowItem(item.get());
        if (shown.kind == ShowItemKind::title && shown.length >= 0)
            titles.push_back(std::move(shown));
    }
    // Replaces the show's tracks in one call, after both lists are complete.
    show.restoreTracks({std::move(main), std::move(titles), {}});
}

} // namespace med
