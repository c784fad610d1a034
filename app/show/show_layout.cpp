#include "app/show/show_layout.h"

#include <algorithm>
#include <cmath>

#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/util/random.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"
#include "render/writers/tracklist_writer.h"

namespace med {

namespace {

bool showIsOverlay(const CShowItem& item)
{
    return item.credits && item.credits->getBackgroundType() == CCreditsWizardResult::bt_transparent;
}

std::int32_t showCreditsPosition(const CShowItem& item)
{
    return item.credits ? item.credits->getPosition() : CCreditsWizardResult::cp_timestamp;
}

std::uint32_t showDraw(peru::CMersenneTwisterRandomNumberGenerator* generator)
{
    return generator ? generator->nextInt() : 0u;
}

double showEnd(const CShowItem& item)
{
    return item.start + item.length;
}

peru::P<CKenBurnsParams> showDefaultKenBurns(const CShowItem& picture, std::int32_t type, double aspectRatio)
{
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create(type);
    const wxSize frame(512, static_cast<int>(512 / aspectRatio));
    const wxSize image = picture.imageSize;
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

void computeShowItemDurations(const std::vector<CShowItem>& items, const CSlideDuration& settings, double musicLength,
                              double& pictureDuration, double& transitionDuration)
{
    std::vector<const CShowItem*> fixedPictures, fixedTransitions, fixedCredits;
    int pictures = 0;
    for (const CShowItem& item : items) {
        if (item.kind == ShowItemKind::picture) {
            ++pictures;
            if (!item.autoResizable)
                fixedPictures.push_back(&item);
        } else if (item.kind == ShowItemKind::transition) {
            if (!item.autoResizable)
                fixedTransitions.push_back(&item);
        } else if (item.kind == ShowItemKind::credits) {
            if (showCreditsPosition(item) != CCreditsWizardResult::cp_timestamp && !showIsOverlay(item))
                fixedCredits.push_back(&item);
        }
    }
    int transitions = pictures - 1;
    double remaining = musicLength;
    subtractFixedDurations(fixedPictures, fixedTransitions, fixedCredits, pictures, transitions, remaining,
                           [](const CShowItem* item) { return item->length; });
    double total = 0;
    // Without automatic length the settings' own durations come back whatever the music.
    settings.computeDurations(pictures, transitions, remaining, pictureDuration, transitionDuration, total);
}

double showContentLength(const CShow& show)
{
    double end = 0;
    double credits = 0;
    for (const CShowItem& item : show.getItems(ShowTrack::main)) {
        if (item.kind != ShowItemKind::credits)
            end = std::max(end, showEnd(item));
        else if (showCreditsPosition(item) != CCreditsWizardResult::cp_end && !showIsOverlay(item))
            credits += item.length;
    }
    return end - credits;
}

void fitShowOverlayCredits(CShow& show)
{
    const double content = showContentLength(show);
    const std::vector<CShowItem>& main = show.getItems(ShowTrack::main);
    for (std::size_t i = 0; i < main.size(); ++i) {
        const CShowItem& item = main[i];
        if (item.kind != ShowItemKind::credits || !showIsOverlay(item) || item.length <= content)
            continue;
        double start = item.start;
        double end = showEnd(item);
        switch (showCreditsPosition(item)) {
        case CCreditsWizardResult::cp_begin:
            end = content;
            break;
        case CCreditsWizardResult::cp_end:
            start = end - content;
            break;
        default:
            if (end > content)
                end = content;
            break;
        }
        if (start != item.start || end != showEnd(item))
            show.changeItem(ShowTrack::main, i, [start, end](CShowItem& credits) {
                credits.start = start;
                credits.length = end - start;
            });
    }
}

void trimShowTitles(CShow& show, double time)
{
    std::vector<std::uint64_t> gone;
    const std::vector<CShowItem>& titles = show.getItems(ShowTrack::titles);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (showEnd(titles[i]) <= time)
            continue;
        if (titles[i].start >= time)
            gone.push_back(titles[i].id);
        else
            show.changeItem(ShowTrack::titles, i, [time](CShowItem& title) { title.length = time - title.start; });
    }
    if (!gone.empty())
        show.removeItems(gone);
}

void computeShowDurations(const CShow& show, double& pictureDuration, double& transitionDuration)
{
    computeShowItemDurations(show.getItems(ShowTrack::main), *show.getSettings(), show.getMusicLength(),
                             pictureDuration, transitionDuration);
}

std::vector<std::ptrdiff_t> layoutShowItems(std::vector<CShowItem>& items, const CShowLayoutSource& source,
                                            const std::vector<peru::P<CPluginItem>>& random,
                                            const peru::P<CPluginItem>& transition, double pictureDuration,
                                            double transitionDuration, bool& laidOut)
{
    const auto pickRandom = [&]() { return random[(showDraw(source.generator) >> 1) % random.size()]; };

    // Worked on in the track's order, which breaks ties of equal starts at the end as before.
    std::vector<CShowItem>& all = items;
    std::vector<std::ptrdiff_t> origin(all.size());
    for (std::size_t k = 0; k < all.size(); ++k)
        origin[k] = std::ptrdiff_t(k);
    std::vector<std::size_t> transitions, opening, closing, sequence;
    for (std::size_t k = 0; k < all.size(); ++k) {
        CShowItem& item = all[k];
        if (item.kind == ShowItemKind::transition) {
            if (!random.empty()) {
                const wxString name = item.transition ? item.transition->getName() : wxString();
                const bool listed = std::any_of(random.begin(), random.end(), [&](const peru::P<CPluginItem>& r) {
                    return r && r->getName() == name;
                });
                if (!listed && !item.manual)
                    item.transition = pickRandom();
            }
            transitions.push_back(k);
        } else if (item.kind == ShowItemKind::credits) {
            switch (showCreditsPosition(item)) {
            case CCreditsWizardResult::cp_begin:
                opening.push_back(k);
                break;
            case CCreditsWizardResult::cp_end:
                closing.push_back(k);
                break;
            default:
                sequence.push_back(k);
                break;
            }
        } else {
            sequence.push_back(k);
        }
    }
    std::vector<bool> dropped(all.size(), false);
    const auto keepUndropped = [&]() {
        std::vector<std::pair<CShowItem, std::ptrdiff_t>> kept;
        for (std::size_t k = 0; k < all.size(); ++k)
            if (!dropped[k])
                kept.emplace_back(std::move(all[k]), origin[k]);
        return kept;
    };
    const auto takeBack = [&](std::vector<std::pair<CShowItem, std::ptrdiff_t>>&& kept) {
        all.clear();
        origin.clear();
        for (auto& [item, from] : kept) {
            all.push_back(std::move(item));
            origin.push_back(from);
        }
    };
    laidOut = !sequence.empty();
    if (!laidOut) {
        // Without pictures no transition stands; nothing else moves.
        for (std::size_t k : transitions)
            dropped[k] = true;
        takeBack(keepUndropped());
        return origin;
    }
    const auto byStart = [&](std::size_t a, std::size_t b) { return all[a].start < all[b].start; };
    std::stable_sort(transitions.begin(), transitions.end(), byStart);
    std::stable_sort(sequence.begin(), sequence.end(), byStart);

    while (transitions.size() + 1 < sequence.size()) {
        CShowItem created;
        created.kind = ShowItemKind::transition;
        created.length = 1.0;
        if (!random.empty()) {
            created.transition = pickRandom();
        } else if (!source.installedTransitions.empty()) {
            const std::uint32_t n = showDraw(source.generator);
            created.transition = source.installedTransitions[(n >> 1) % source.installedTransitions.size()];
        }
        all.push_back(std::move(created));
        origin.push_back(-1);
        dropped.push_back(false);
        transitions.push_back(all.size() - 1);
    }
    while (transitions.size() >= sequence.size()) {
        dropped[transitions.back()] = true;
        transitions.pop_back();
    }

    // Each end is taken as start plus length, the length as end less start, as the track list keeps them.
    double t = 0;
    for (std::size_t k : opening) {
        all[k].start = t;
        if (!showIsOverlay(all[k]))
            t += all[k].length;
    }
    const auto lengthOf = [pictureDuration](const CShowItem& item) {
        return item.autoResizable ? pictureDuration : item.length;
    };
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        CShowItem& s = all[sequence[i]];
        s.start = t;
        t += lengthOf(s);
        s.length = t - s.start;
        if (i + 1 < sequence.size()) {
            CShowItem& u = all[transitions[i]];
            u.start = t;
            // A transition lasts no longer than either item it joins, as when the show is fitted to its music: a
            // day's transition between pictures of seconds made a show of days.
            const double wanted = u.autoResizable ? transitionDuration : u.length;
            const double most = std::min(s.length, lengthOf(all[sequence[i + 1]]));
            const double end = t + (wanted > 0 ? std::min(wanted, std::max(most, 0.0)) : 0.0);
            u.length = end - u.start;
            t += u.length;
            if (transition && !u.manual)
                u.transition = transition;
        }
    }
    t = showEnd(all[sequence.back()]);
    for (std::size_t k : closing) {
        CShowItem& item = all[k];
        if (!showIsOverlay(item)) {
            item.start = t;
            t += item.length;
        } else {
            item.start = t - item.length;
        }
    }

    std::vector<std::pair<CShowItem, std::ptrdiff_t>> kept = keepUndropped();
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first.start < b.first.start; });
    takeBack(std::move(kept));
    return origin;
}

void layoutShow(CShow& show, const CShowLayoutSource& source, double pictureDuration, double transitionDuration)
{
    const CSlideDuration& settings = *show.getSettings();
    std::vector<CShowItem> items = show.getItems(ShowTrack::main);
    bool laidOut = false;
    layoutShowItems(items, source, settings.getRandomTransitions(), settings.getTransition(), pictureDuration,
                    transitionDuration, laidOut);
    show.replaceMainTrack(std::move(items));
}

void writeShowTracks(const CShow& show, double transitionDuration, double aspectRatio, ITracklistWriter& writer)
{
    writeShowItems(show.getItems(ShowTrack::main), show.getItems(ShowTrack::titles), *show.getSettings(),
                   transitionDuration, aspectRatio, writer);
}

void writeShowItems(const std::vector<CShowItem>& main, const std::vector<CShowItem>& titles,
                    const CSlideDuration& settings, double transitionDuration, double aspectRatio,
                    ITracklistWriter& writer)
{
    std::vector<const CShowItem*> items;
    for (const CShowItem& item : main)
        items.push_back(&item);
    for (const CShowItem& item : titles)
        items.push_back(&item);
    std::stable_sort(items.begin(), items.end(),
                     [](const CShowItem* a, const CShowItem* b) { return a->start < b->start; });

    double previous = transitionDuration;
    double next = transitionDuration;
    for (const CShowItem* item : items)
        if (item->kind == ShowItemKind::transition) {
            next = item->length;
            break;
        }
    bool first = true;

    for (std::size_t i = 0; i < items.size(); ++i) {
        const CShowItem& item = *items[i];
        const double start = item.start;
        const double length = item.length;
        switch (item.kind) {
        case ShowItemKind::picture: {
            peru::P<CKenBurnsParams> effect = item.kenBurns;
            if (!effect)
                effect = showDefaultKenBurns(item, settings.getKenBurnsEffectType(), aspectRatio);
            const wxColour background = settings.getPictureBackground(item.averageColour);
            // The transitions beside it, held as the layout holds them: the length assumed where there is none
            // would otherwise stretch a lone picture over a day.
            const double before = std::clamp(previous, 0.0, std::max(length, 0.0));
            const double after = std::clamp(next, 0.0, std::max(length, 0.0));
            double renderStart = start - before;
            double renderLength = length + before + after;
            if (first) {
                renderStart = start;
                renderLength = length + after;
                first = false;
            } else if (i + 1 == items.size()) {
                renderLength = length + before;
            }
            writer.writePicture(item.file, length, renderStart, renderLength, item.rotation, background, true,
                                settings.getBackgroundCastShadows(), item.autoResizable, effect);
            break;
        }
        case ShowItemKind::transition:
            if (item.transition)
                writer.writeTransition(item.transition, start, length, item.autoResizable, item.manual, 0);
            previous = length;
            for (std::size_t j = i + 1; j < items.size(); ++j)
                if (items[j]->kind == ShowItemKind::transition) {
                    next = items[j]->length;
                    break;
                }
            break;
        case ShowItemKind::title:
            writer.writeSubtitle(item.specialUse, item.document, start, length, item.fadeDuration,
                                 std::int32_t(items[i] - titles.data()));
            break;
        case ShowItemKind::credits:
            writer.writeCredits(item.credits, start, length);
            break;
        case ShowItemKind::videoClip:
            // Saving must keep the clips a project file brought; the slideshow's render writer leaves them out.
            writer.writeVideo(item.file, item.cuts, start, item.fileOffset, length, 0.0, item.hasAudio, nullptr);
            break;
        }
    }
}

} // namespace med
