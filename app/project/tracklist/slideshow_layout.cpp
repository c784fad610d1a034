#include "app/project/tracklist/slideshow_layout.h"

#include <algorithm>
#include <cmath>

#include "app/core/catalogues/plugin_manager.h"
#include "app/project/model/slide_duration.h"
#include "app/project/tracklist/track_list_box_items.h"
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

std::int32_t layoutPosition(const CTrackListBoxCreditsItem& credits)
{
    return credits.getCredits() ? credits.getCredits()->getPosition() : CCreditsWizardResult::cp_timestamp;
}

std::uint32_t layoutDraw(peru::CMersenneTwisterRandomNumberGenerator* generator)
{
    return generator ? generator->nextInt() : 0u;
}

void layoutClearCache(CDynamicRowListBoxRowItem* item)
{
    if (auto* common = dynamic_cast<CTrackListBoxCommonItem*>(item))
        common->clearCache();
}

void layoutSortByStart(std::vector<ItemRef>& items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const ItemRef& a, const ItemRef& b) { return a->getStart() < b->getStart(); });
}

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
    for (int i = 0; i < row.getItemCount(); ++i)
        if (row.getItem(i).get() == item) {
            row.removeItemAt(i);
            return;
        }
}

void layoutSlideshowRow(CDynamicRowListBoxRowImpl& mainRow, const CSlideshowLayoutSource& source,
                        const peru::P<CPluginItem>& transition, double pictureDuration, double transitionDuration,
                        const TrackListRemover& remove)
{
    const std::vector<peru::P<CPluginItem>>& random = source.randomTransitions;
    const auto pickRandom = [&]() { return random[(layoutDraw(source.generator) >> 1) % random.size()]; };

    std::vector<ItemRef> transitions, opening, closing, sequence;
    for (const ItemRef& item : layoutItemsOf(mainRow)) {
        if (auto* t = layoutTransition(item.get())) {
            if (!random.empty()) {
                const peru::P<CPluginItem> current = t->getTransition();
                const wxString name = current ? current->getName() : wxString();
                const bool listed = std::any_of(random.begin(), random.end(), [&](const peru::P<CPluginItem>& r) {
                    return r && r->getName() == name;
                });
                if (!listed && !t->isManual())
                    t->setTransition(pickRandom());
            }
            transitions.push_back(item);
        } else if (auto* credits = layoutCredits(item.get())) {
            switch (layoutPosition(*credits)) {
            case CCreditsWizardResult::cp_begin:
                opening.push_back(item);
                break;
            case CCreditsWizardResult::cp_end:
                closing.push_back(item);
                break;
            default:
                sequence.push_back(item);
                break;
            }
        } else {
            sequence.push_back(item);
        }
    }

    if (sequence.empty()) {
        for (auto it = transitions.rbegin(); it != transitions.rend(); ++it)
            remove(mainRow, it->get());
        return;
    }

    layoutSortByStart(transitions);
    layoutSortByStart(sequence);

    while (transitions.size() + 1 < sequence.size()) {
        peru::P<CTrackListBoxVideoTransitionItem> created =
            peru::adoptPtr(new CTrackListBoxVideoTransitionItem(&mainRow, 0.0, 1.0));
        if (!random.empty()) {
            created->setTransition(pickRandom());
        } else if (!source.installedTransitions.empty()) {
            const std::uint32_t n = layoutDraw(source.generator);
            created->setTransition(source.installedTransitions[(n >> 1) % source.installedTransitions.size()]);
        }
        transitions.push_back(created);
        mainRow.addItem(created.get());
    }
    while (transitions.size() >= sequence.size()) {
        remove(mainRow, transitions.back().get());
        transitions.pop_back();
    }

    double t = 0;
    // The length is read before the start moves: measured afterwards, a second opening credits item would
    // lose the length of the first.
    for (const ItemRef& item : opening) {
        const double length = item->getEnd() - item->getStart();
        item->setStartTime(t);
        if (!layoutIsOverlay(*layoutCredits(item.get()))) {
            t += length;
            item->setEndTime(t);
        } else {
            item->setEndTime(t + length);
        }
    }

    for (std::size_t i = 0; i < sequence.size(); ++i) {
        CDynamicRowListBoxRowItem* s = sequence[i].get();
        const double length = s->getEnd() - s->getStart();
        s->setStartTime(t);
        if (layoutIsAutoresizable(s)) {
            if (std::fabs((s->getEnd() - s->getStart()) - pictureDuration) >= 0.0001)
                layoutClearCache(s);
            t += pictureDuration;
        } else {
            t += length;
        }
        s->setEndTime(t);
        if (i + 1 < sequence.size()) {
            auto* u = layoutTransition(transitions[i].get());
            const double own = u->getEnd() - u->getStart();
            u->setStartTime(t);
            u->setEndTime(u->getAutoresizable() ? t + transitionDuration : t + own);
            t += u->getEnd() - u->getStart();
            if (transition && !u->isManual())
                u->setTransition(transition);
            u->clearCache();
        }
    }
    t = sequence.back()->getEnd();

    for (const ItemRef& item : closing) {
        const double length = item->getEnd() - item->getStart();
        if (!layoutIsOverlay(*layoutCredits(item.get()))) {
            item->setStartTime(t);
            t += length;
        } else {
            item->setStartTime(t - length);
        }
        item->setEndTime(t);
    }

    mainRow.sortItemsByStart();
}

void computeAutoLengthDurations(IDynamicRowListBoxRow& mainRow, const CSlideDuration& durations, double musicDuration,
                                double& pictureDuration, double& transitionDuration)
{
    std::vector<ItemRef> fixedPictures, fixedTransitions, fixedCredits;
    int pictures = 0;
    for (const ItemRef& item : layoutItemsOf(mainRow)) {
        if (dynamic_cast<CTrackListBoxPictureItem*>(item.get())) {
            ++pictures;
            if (!layoutIsAutoresizable(item.get()))
                fixedPictures.push_back(item);
        } else if (layoutTransition(item.get())) {
            if (!layoutIsAutoresizable(item.get()))
                fixedTransitions.push_back(item);
        } else if (auto* credits = layoutCredits(item.get())) {
            if (layoutPosition(*credits) != CCreditsWizardResult::cp_timestamp && !layoutIsOverlay(*credits))
                fixedCredits.push_back(item);
        }
    }
    int transitions = pictures - 1;
    double remaining = musicDuration;
    subtractFixedDurations(fixedPictures, fixedTransitions, fixedCredits, pictures, transitions, remaining,
                           [](const ItemRef& item) { return item->getEnd() - item->getStart(); });
    double total = 0;
    durations.computeDurations(pictures, transitions, remaining, pictureDuration, transitionDuration, total);
}

double computeContentLength(IDynamicRowListBoxRow& mainRow)
{
    double end = 0;
    double credits = 0;
    for (const ItemRef& item : layoutItemsOf(mainRow)) {
        if (auto* c = layoutCredits(item.get())) {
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
            credits->setStartTime(credits->getEnd() - content);
            break;
        default:
            if (credits->getEnd() > content)
                credits->setEndTime(content);
            break;
        }
    }
}

void trimSubtitleRow(IDynamicRowListBoxRow& subtitleRow, double time, const TrackListRemover& remove)
{
    for (int i = subtitleRow.getItemCount() - 1; i >= 0; --i) {
        const ItemRef item = subtitleRow.getItem(i);
        if (item->getEnd() <= time)
            continue;
        if (item->getStart() >= time)
            remove(subtitleRow, item.get());
        else
            item->setEndTime(time);
    }
}

namespace {

peru::P<CKenBurnsParams> writeDefaultKenBurns(const CTrackListBoxPictureItem& picture, const CSlideDuration& durations,
                                              double aspectRatio)
{
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create(durations.getKenBurnsEffectType());
    const wxSize frame(512, static_cast<int>(512 / aspectRatio));
    const wxSize image = picture.getImageSize();
    wxSize shown = frame;
    if (image.x > 0 && image.y > 0) {
        const double scale = std::min(double(frame.x) / image.x, double(frame.y) / image.y);
        shown = wxSize(static_cast<int>(std::lround(image.x * scale)), static_cast<int>(std::lround(image.y * scale)));
    }
    double sx = 0, sy = 0, sz = 0, ex = 0, ey = 0, ez = 0;
    makeKenBurnsRects(frame, shown, params->getType(), sx, sy, sz, ex, ey, ez);
    params->setStart(sx, sy, sz);
    params->setEnd(ex, ey, ez);
    return params;
}

} // namespace

void writeTrackListRows(IDynamicRowListBoxRow& mainRow, CDynamicRowListBoxRowImpl& subtitleRow,
                        const CSlideDuration& durations, const CTrackListWriteSettings& settings,
                        ITracklistWriter& writer)
{
    std::vector<ItemRef> items = layoutItemsOf(mainRow);
    for (const ItemRef& item : layoutItemsOf(subtitleRow))
        items.push_back(item);
    layoutSortByStart(items);

    double previous = settings.transitionDuration;
    double next = settings.transitionDuration;
    for (const ItemRef& item : items)
        if (layoutTransition(item.get())) {
            next = item->getEnd() - item->getStart();
            break;
        }
    bool first = true;

    for (std::size_t i = 0; i < items.size(); ++i) {
        CDynamicRowListBoxRowItem* item = items[i].get();
        const double start = item->getStart();
        const double length = item->getEnd() - start;
        if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(item)) {
            peru::P<CKenBurnsParams> effect = picture->getKenBurns();
            if (!effect)
                effect = writeDefaultKenBurns(*picture, durations, settings.aspectRatio);
            wxColour background = *wxBLACK;
            if (durations.getBackgroundEnabled())
                background = durations.getBackgroundAutomaticColor() ? picture->getAverageColour()
                                                                     : durations.getBackgroundColor();
            double renderStart = start - previous;
            double renderLength = length + previous + next;
            if (first) {
                renderStart = start;
                renderLength = length + next;
                first = false;
            } else if (i + 1 == items.size()) {
                renderLength = length + previous;
            }
            writer.writePicture(picture->getFile(), length, renderStart, renderLength, picture->getRotation(),
                                background, true, durations.getBackgroundCastShadows(), picture->getAutoresizable(),
                                effect);
        } else if (auto* transition = layoutTransition(item)) {
            if (const peru::P<CPluginItem> descriptor = transition->getTransition())
                writer.writeTransition(descriptor, start, length, transition->getAutoresizable(),
                                       transition->isManual(), 0);
            previous = length;
            for (std::size_t j = i + 1; j < items.size(); ++j)
                if (layoutTransition(items[j].get())) {
                    next = items[j]->getEnd() - items[j]->getStart();
                    break;
                }
        } else if (auto* subtitle = dynamic_cast<CTrackListBoxSubtitleItem*>(item)) {
            writer.writeSubtitle(subtitle->getSpecialUse(), subtitle->getDocument(), start, length,
                                 subtitle->getFadeDuration(), subtitleRow.indexOf(subtitle));
        } else if (auto* credits = layoutCredits(item)) {
            writer.writeCredits(credits->getCredits(), start, length);
        } else if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(item)) {
            // Saving must keep the clips a project file brought; the slideshow's render writer leaves them out.
            writer.writeVideo(clip->getFile(), clip->getCuts(), start, clip->getFileOffset(), length, 0.0,
                              clip->hasAudio(), nullptr);
        }
    }
}

} // namespace med
