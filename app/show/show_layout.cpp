#include "app/show/show_layout.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/show/show_journal.h"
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

// A transition's length as the layout gives it: as asked within the settings' range, and one asked longer (a day's,
// from a damaged file) no longer than the longer of the range's end and `joined`, the shorter item it joins: a day's
// transition between pictures of seconds made a show of days. None for no length, or one that is no number.
double showHeldTransition(double wanted, double joined)
{
    if (!(wanted > 0))
        return 0;
    return std::min(wanted, std::max(CSlideDuration::kMaxTransitionSeconds, joined));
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

double getContentLength(const CShow& show)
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
    const double content = getContentLength(show);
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

namespace {

// The layout of the main track in place. Only the items' keys are sorted and only what changed is written: a track of
// 100,000 pictures is not copied for an edit. Answers the first index whose item is another than before (the size
// when the track only lost items at its end) or has other times or another transition; the items before it are
// untouched. origin, when given, takes for each item afterwards the index it had before, or -1 for a transition the
// layout made.
std::size_t showLayOut(std::vector<CShowItem>& items, const CShowLayoutSource& source,
                       const std::vector<peru::P<CPluginItem>>& random, const peru::P<CPluginItem>& transition,
                       double pictureDuration, double transitionDuration, bool& laidOut,
                       std::vector<std::ptrdiff_t>* origin, const CShow::Replacing& replacing, CShowLayoutRoom& room)
{
    const auto pickRandom = [&]() { return random[(showDraw(source.generator) >> 1) % random.size()]; };
    const std::size_t count = items.size();
    // Transitions the layout makes, after the track's own items in the index space of the keys.
    std::vector<CShowItem> made;
    const auto at = [&](std::size_t k) -> CShowItem& { return k < count ? items[k] : made[k - count]; };
    // The first index of the track whose item the layout changed in place.
    std::size_t firstChanged = count;
    const auto changed = [&firstChanged, count](std::size_t k) {
        if (k < count)
            firstChanged = std::min(firstChanged, k);
    };
    const auto set = [&](std::size_t k, double CShowItem::*field, double value) {
        CShowItem& item = at(k);
        if (item.*field != value) {
            item.*field = value;
            changed(k);
        }
    };
    const auto setTransition = [&](std::size_t k, const peru::P<CPluginItem>& value) {
        CShowItem& item = at(k);
        if (item.transition != value) {
            if (k < count && replacing)
                replacing(item);
            item.transition = value;
            changed(k);
        }
    };

    // A transition is among the random ones by its name; one of their own descriptors is.
    std::vector<wxString> randomNames;
    for (const peru::P<CPluginItem>& r : random)
        if (r)
            randomNames.push_back(r->getName());
    const auto listed = [&](const peru::P<CPluginItem>& descriptor) {
        if (descriptor && std::find(random.begin(), random.end(), descriptor) != random.end())
            return true;
        const wxString name = descriptor ? descriptor->getName() : wxString();
        return std::find(randomNames.begin(), randomNames.end(), name) != randomNames.end();
    };

    // Worked on in the track's order, which breaks ties of equal starts at the end as before.
    for (std::vector<std::size_t>* keys :
         {&room.transitions, &room.opening, &room.closing, &room.sequence, &room.order}) {
        // Kept from a much longer track, the memory goes.
        if (keys->capacity() > 2 * count + 4096)
            *keys = std::vector<std::size_t>();
        keys->clear();
    }
    std::vector<std::size_t>& transitions = room.transitions;
    std::vector<std::size_t>& opening = room.opening;
    std::vector<std::size_t>& closing = room.closing;
    std::vector<std::size_t>& sequence = room.sequence;
    // Room for a track of pictures and transitions at once: a long track's keys never move as they grow.
    sequence.reserve(count / 2 + 1);
    transitions.reserve(count / 2 + 1);
    for (std::size_t k = 0; k < count; ++k) {
        const CShowItem& item = items[k];
        if (item.kind == ShowItemKind::transition) {
            if (!random.empty() && !item.manual && !listed(item.transition))
                setTransition(k, pickRandom());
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
    std::vector<bool> dropped(count, false);
    const auto byStart = [&](std::size_t a, std::size_t b) { return at(a).start < at(b).start; };
    // A track as a layout leaves it is in start order already: nothing to sort.
    const auto sortByStart = [&](std::vector<std::size_t>& keys) {
        if (!std::is_sorted(keys.begin(), keys.end(), byStart))
            std::stable_sort(keys.begin(), keys.end(), byStart);
    };
    laidOut = !sequence.empty();
    if (!laidOut) {
        // Without pictures no transition stands; nothing else moves.
        for (std::size_t k : transitions)
            dropped[k] = true;
    } else {
        sortByStart(transitions);
        sortByStart(sequence);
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
            made.push_back(std::move(created));
            transitions.push_back(count + made.size() - 1);
        }
        while (transitions.size() >= sequence.size()) {
            dropped[transitions.back()] = true;
            transitions.pop_back();
        }

        // Each end is taken as start plus length, the length as end less start, as the track list keeps them.
        double t = 0;
        for (std::size_t k : opening) {
            set(k, &CShowItem::start, t);
            if (!showIsOverlay(items[k]))
                t += items[k].length;
        }
        const auto lengthOf = [pictureDuration](const CShowItem& item) {
            return item.autoResizable ? pictureDuration : item.length;
        };
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            const std::size_t k = sequence[i];
            set(k, &CShowItem::start, t);
            t += lengthOf(items[k]);
            set(k, &CShowItem::length, t - items[k].start);
            if (i + 1 < sequence.size()) {
                const std::size_t j = transitions[i];
                const CShowItem& u = at(j);
                set(j, &CShowItem::start, t);
                const double wanted = u.autoResizable ? transitionDuration : u.length;
                const double end =
                    t + showHeldTransition(wanted, std::min(items[k].length, lengthOf(items[sequence[i + 1]])));
                set(j, &CShowItem::length, end - u.start);
                t += u.length;
                if (transition && !u.manual)
                    setTransition(j, transition);
            }
        }
        t = showEnd(items[sequence.back()]);
        for (std::size_t k : closing) {
            const CShowItem& item = items[k];
            if (!showIsOverlay(item)) {
                set(k, &CShowItem::start, t);
                t += item.length;
            } else {
                set(k, &CShowItem::start, t - item.length);
            }
        }
    }

    if (replacing)
        for (std::size_t k = 0; k < count; ++k)
            if (dropped[k])
                replacing(items[k]);

    // The items that stay and those made, in start order, ties in the track's order (those made last); the dropped
    // ones follow once the order is known.
    std::vector<std::size_t>& order = room.order;
    order.reserve(count + made.size());
    const auto earlier = [&](std::size_t a, std::size_t b) {
        const double x = at(a).start, y = at(b).start;
        return x < y || (!(y < x) && a < b);
    };
    if (laidOut && std::is_sorted(opening.begin(), opening.end(), earlier) &&
        std::is_sorted(sequence.begin(), sequence.end(), earlier) &&
        std::is_sorted(transitions.begin(), transitions.end(), earlier) &&
        std::is_sorted(closing.begin(), closing.end(), earlier)) {
        // Each kind lies in start order already: merged, as a sort of them all would put them.
        if (opening.empty() && closing.empty()) {
            order.resize(sequence.size() + transitions.size());
            std::merge(sequence.begin(), sequence.end(), transitions.begin(), transitions.end(), order.begin(),
                       earlier);
        } else {
            std::vector<std::size_t> credits, shown;
            std::merge(opening.begin(), opening.end(), closing.begin(), closing.end(), std::back_inserter(credits),
                       earlier);
            shown.resize(sequence.size() + transitions.size());
            std::merge(sequence.begin(), sequence.end(), transitions.begin(), transitions.end(), shown.begin(),
                       earlier);
            std::merge(credits.begin(), credits.end(), shown.begin(), shown.end(), std::back_inserter(order), earlier);
        }
    } else {
        for (std::size_t k = 0; k < count + made.size(); ++k)
            if (k >= count || !dropped[k])
                order.push_back(k);
        if (laidOut)
            sortByStart(order);
    }
    std::size_t firstMoved = 0;
    while (firstMoved < order.size() && order[firstMoved] == firstMoved)
        ++firstMoved;
    if (origin) {
        origin->resize(order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            (*origin)[i] = order[i] < count ? std::ptrdiff_t(order[i]) : -1;
    }
    if (firstMoved == order.size() && order.size() == count)
        return firstChanged;
    if (made.empty() && std::is_sorted(order.begin(), order.end())) {
        // Only dropped: the rest keep their order.
        std::size_t k = 0;
        std::erase_if(items, [&dropped, &k](const CShowItem&) { return dropped[k++]; });
        return std::min(firstChanged, firstMoved);
    }
    // Put in order where they are, each item moved once, the dropped ones last and let go: a new track of 100,000
    // items would cost the memory's first touch of every page.
    const std::size_t kept = order.size();
    std::vector<std::size_t>& takenFrom = order;
    for (std::size_t k = 0; k < count; ++k)
        if (dropped[k])
            takenFrom.push_back(k);
    for (CShowItem& item : made)
        items.push_back(std::move(item));
    std::vector<bool> placed(takenFrom.size(), false);
    for (std::size_t cycle = firstMoved; cycle < takenFrom.size(); ++cycle) {
        if (placed[cycle] || takenFrom[cycle] == cycle)
            continue;
        CShowItem held = std::move(items[cycle]);
        std::size_t to = cycle;
        while (takenFrom[to] != cycle) {
            items[to] = std::move(items[takenFrom[to]]);
            placed[to] = true;
            to = takenFrom[to];
        }
        items[to] = std::move(held);
        placed[to] = true;
    }
    items.resize(kept);
    return std::min(firstChanged, firstMoved);
}

} // namespace

std::vector<std::ptrdiff_t> layoutShowItems(std::vector<CShowItem>& items, const CShowLayoutSource& source,
                                            const std::vector<peru::P<CPluginItem>>& random,
                                            const peru::P<CPluginItem>& transition, double pictureDuration,
                                            double transitionDuration, bool& laidOut)
{
    std::vector<std::ptrdiff_t> origin;
    CShowLayoutRoom room;
    showLayOut(items, source, random, transition, pictureDuration, transitionDuration, laidOut, &origin, {}, room);
    return origin;
}

bool layoutSlideshow(CShow& show, const CShowLayoutSource& source, double pictureDuration, double transitionDuration)
{
    const CSlideDuration& settings = *show.getSettings();
    bool laidOut = false;
    show.layOutMainTrack([&](std::vector<CShowItem>& items, const CShow::Replacing& replacing, CShowLayoutRoom& room,
                             bool& placed) {
        const std::size_t first = showLayOut(items, source, settings.getRandomTransitions(), settings.getTransition(),
                                             pictureDuration, transitionDuration, laidOut, nullptr, replacing, room);
        placed = laidOut;
        return first;
    });
    return laidOut;
}

void layoutShow(CShow& show, const CShowLayoutSource& source, double pictureDuration, double transitionDuration)
{
    layoutSlideshow(show, source, pictureDuration, transitionDuration);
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
            const wxColour background = settings.getPictureBackground(item.averageColour.get());
            // The transitions beside it, held as the layout holds them: the length assumed where there is none
            // would otherwise stretch a lone picture over a day.
            const double before = showHeldTransition(previous, length);
            const double after = showHeldTransition(next, length);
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
