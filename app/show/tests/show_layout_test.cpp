// The layout in place against the layout of a copy of the whole track, after random edits of random shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/show/show.h"
#include "app/show/show_layout.h"
#include "framework/core/util/random.h"
#include "render/model/credits_wizard_result.h"

namespace {

using namespace med;
using peru::P;

// It reads the same element names that layoutTransition writes into its file, so the two have to
// change together.
class LayoutTransition : public CPluginItem
{
public:
    bool load(const wxString& path) override { return loadDescriptor(path, "transitionfile", "sequence"); }
};

// Goes through a real descriptor file because the layout compares transitions by the name that
// loading gives them. A failed load is reported by the EXPECT, but the item is returned all the
// same.
P<CPluginItem> layoutTransition(const std::string& name)
{
    const wxString path = wxFileName::CreateTempFileName("layouttransition");
    // The stream is a temporary that lives to the end of this statement, so the file is flushed
    // and closed before load() opens it.
    std::ofstream(path.ToStdString()) << "<transitionfile><name specialuse=\"0\" text=\"" << name
                                      << "\"/><sequence src=\"x.kseq\"/><params hide=\"false\"/></transitionfile>";
    const P<CPluginItem> item = peru::adoptPtr<CPluginItem>(new LayoutTransition);
    EXPECT_TRUE(item->load(path));
    wxRemoveFile(path);
    return item;
}

// Credits with a transparent background lie over other items: the layout gives them a start but
// lets them take no time of their own.
bool wholeIsOverlay(const CShowItem& item)
{
    return item.credits && item.credits->getBackgroundType() == CCreditsWizardResult::bt_transparent;
}

// An item without a credits object counts as placed by its time, which puts it among the pictures
// and clips.
std::int32_t wholeCreditsPosition(const CShowItem& item)
{
    return item.credits ? item.credits->getPosition() : CCreditsWizardResult::cp_timestamp;
}

// The layout as it was written over a copy of the track: every item moved through a sort of whole items.
std::vector<std::ptrdiff_t> wholeTrackLayout(std::vector<CShowItem>& all, const CShowLayoutSource& source,
                                             const std::vector<P<CPluginItem>>& random,
                                             const P<CPluginItem>& transition, double pictureDuration,
                                             double transitionDuration)
{
    // Both layouts start from equal seeds, so the number and order of draws are part of what is
    // compared: one draw more or less here shifts every later pick. Without a generator each draw
    // is 0 and the first entry is taken.
    const auto draw = [&]() { return source.generator ? source.generator->nextInt() : 0u; };
    // The lowest bit of the draw is dropped before the remainder: a draw of 7 over two transitions
    // gives 3 % 2 = 1, the second one. The list must not be empty, which both callers check first.
    const auto pickRandom = [&]() { return random[(draw() >> 1) % random.size()]; };
    // For each item, its index in the track as it came in, or -1 for a transition made here. It is
    // kept in step with the items through every append and rebuild.
    std::vector<std::ptrdiff_t> origin(all.size());
    for (std::size_t k = 0; k < all.size(); ++k)
        origin[k] = std::ptrdiff_t(k);
    // Indices and not pointers, as appending transitions to the track may move its items in
    // memory. They hold until takeBack rebuilds the track.
    std::vector<std::size_t> transitions, opening, closing, sequence;
    for (std::size_t k = 0; k < all.size(); ++k) {
        CShowItem& item = all[k];
        if (item.kind == ShowItemKind::transition) {
            if (!random.empty()) {
                const wxString name = item.transition ? item.transition->getName() : wxString();
                // Compared by name and not by pointer, so the second "Wipe" descriptor counts as
                // listed when the first one is. A transition without a descriptor has the empty
                // name and gets a random one unless it is manual.
                const bool listed = std::any_of(random.begin(), random.end(),
                                                [&](const P<CPluginItem>& r) { return r && r->getName() == name; });
                if (!listed && !item.manual)
                    item.transition = pickRandom();
            }
            transitions.push_back(k);
        } else if (item.kind == ShowItemKind::credits) {
            const std::int32_t position = wholeCreditsPosition(item);
            (position == CCreditsWizardResult::cp_begin ? opening
             : position == CCreditsWizardResult::cp_end ? closing
                                                        : sequence)
                .push_back(k);
        } else {
            sequence.push_back(k);
        }
    }
    // Items are only marked here and left out at the end, since erasing one would shift the
    // indices held in the four lists.
    std::vector<bool> dropped(all.size(), false);
    const auto keepUndropped = [&]() {
        std::vector<std::pair<CShowItem, std::ptrdiff_t>> kept;
        for (std::size_t k = 0; k < all.size(); ++k)
            if (!dropped[k])
                kept.emplace_back(all[k], origin[k]);
        return kept;
    };
    const auto takeBack = [&](std::vector<std::pair<CShowItem, std::ptrdiff_t>>&& kept) {
        all.clear();
        origin.clear();
        for (auto& [item, from] : kept) {
            all.push_back(item);
            origin.push_back(from);
        }
    };
    // With nothing to join, every transition goes. Credits at the beginning or end keep the start
    // and length they had, and the track is not sorted.
    if (sequence.empty()) {
        for (std::size_t k : transitions)
            dropped[k] = true;
        takeBack(keepUndropped());
        return origin;
    }
    const auto byStart = [&](std::size_t a, std::size_t b) { return all[a].start < all[b].start; };
    // Stable, so items with equal starts keep their track order; the half-second times of the test
    // make such ties common.
    std::stable_sort(transitions.begin(), transitions.end(), byStart);
    std::stable_sort(sequence.begin(), sequence.end(), byStart);
    // n items in sequence need n - 1 transitions: four pictures with one transition get two more.
    // The new ones are appended after the sort, so they fill the last gaps whatever their start.
    while (transitions.size() + 1 < sequence.size()) {
        CShowItem created;
        created.kind = ShowItemKind::transition;
        created.length = 1.0;
        if (!random.empty()) {
            created.transition = pickRandom();
        } else if (!source.installedTransitions.empty()) {
            // Drawn only when there is something to choose from. With neither list filled, the
            // transition stays without a descriptor and no draw is used up.
            const std::uint32_t n = draw();
            created.transition = source.installedTransitions[(n >> 1) % source.installedTransitions.size()];
        }
        all.push_back(created);
        origin.push_back(-1);
        dropped.push_back(false);
        transitions.push_back(all.size() - 1);
    }
    // The surplus goes from the latest start backwards. The sequence has at least one item here,
    // so the loop ends with exactly one transition fewer than items, at the lowest none.
    while (transitions.size() >= sequence.size()) {
        dropped[transitions.back()] = true;
        transitions.pop_back();
    }
    double t = 0;
    // Opening credits are taken in track order, not by their old start. A transparent one leaves t
    // alone, so the next item starts together with it.
    for (std::size_t k : opening) {
        all[k].start = t;
        if (!wholeIsOverlay(all[k]))
            t += all[k].length;
    }
    const auto lengthOf = [pictureDuration](const CShowItem& item) {
        return item.autoResizable ? pictureDuration : item.length;
    };
    // Items and transitions follow each other without overlap: two pictures of 4 seconds with a
    // transition of 1 stand at 0 to 4 and 5 to 9, the transition at 4 to 5.
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        CShowItem& s = all[sequence[i]];
        s.start = t;
        t += lengthOf(s);
        // Taken back from the sum instead of from lengthOf, which can differ in the last bits. The
        // results are compared with exact equality, so the arithmetic has to stay in this form.
        s.length = t - s.start;
        if (i + 1 < sequence.size()) {
            CShowItem& u = all[transitions[i]];
            u.start = t;
            const double wanted = u.autoResizable ? transitionDuration : u.length;
            // The next item has not been laid out yet, so its length comes from lengthOf and not
            // from the field, which may still hold an old value.
            const double most = std::min(s.length, lengthOf(all[sequence[i + 1]]));
            // As asked within the settings' range; beyond it, no longer than the range's end or the items it joins.
            const double end =
                t + (wanted > 0 ? std::min(wanted, std::max(CSlideDuration::kMaxTransitionSeconds, most)) : 0.0);
            u.length = end - u.start;
            t += u.length;
            // The fixed transition replaces even one picked at random above; the draw for that
            // pick has been used all the same.
            if (transition && !u.manual)
                u.transition = transition;
        }
    }
    t = all[sequence.back()].start + all[sequence.back()].length;
    // Opaque closing credits follow the end and move it on, while transparent ones are set to
    // finish at it: with the end at 9, an overlay of 3 seconds starts at 6. One longer than the
    // show gets a negative start.
    for (std::size_t k : closing) {
        CShowItem& item = all[k];
        if (!wholeIsOverlay(item)) {
            item.start = t;
            t += item.length;
        } else {
            item.start = t - item.length;
        }
    }
    std::vector<std::pair<CShowItem, std::ptrdiff_t>> kept = keepUndropped();
    // Stable on equal starts, where the order before decides: a transition of zero length starts
    // together with the item after it, and one made here was appended last, so it ends up behind
    // that item.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first.start < b.first.start; });
    takeBack(std::move(kept));
    return origin;
}

// Everything random comes from one seeded generator, so a seed repeats its whole run of edits and
// settings. A draw added anywhere changes all cases after it.
class LayoutEdits
{
public:
    explicit LayoutEdits(std::uint32_t seed) : m_random(seed)
    {
        for (const char* name : {"Fade", "Wipe", "Push", "Iris"})
            m_descriptors.push_back(layoutTransition(name));
        // Another descriptor of a listed name, as a project read again gives.
        m_descriptors.push_back(layoutTransition("Wipe"));
    }

    // From 0 to n - 1, both included; n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    // Whole seconds and their halves, so that starts and ends meet and tie.
    double time(int most) { return 0.5 * below(2 * most + 1); }

    // Out of ten items, on average, three are transitions, one is credits, one a video clip and
    // five are pictures.
    CShowItem anyItem()
    {
        CShowItem item;
        item.start = time(40);
        item.length = time(8);
        item.autoResizable = below(3) != 0;
        switch (below(10)) {
        case 0:
        case 1:
        case 2: {
            item.kind = ShowItemKind::transition;
            item.manual = below(4) == 0;
            // One value more than there are descriptors, so that some transitions come without
            // one.
            const int descriptor = below(int(m_descriptors.size()) + 1);
            if (descriptor < int(m_descriptors.size()))
                item.transition = m_descriptors[std::size_t(descriptor)];
            break;
        }
        case 3: {
            item.kind = ShowItemKind::credits;
            item.autoResizable = false;
            item.credits = CCreditsWizardResult::create();
            const int position = below(3);
            item.credits->setPosition(position == 0   ? CCreditsWizardResult::cp_begin
                                      : position == 1 ? CCreditsWizardResult::cp_end
                                                      : CCreditsWizardResult::cp_timestamp);
            if (below(2))
                item.credits->setBackgroundTransparent();
            else
                item.credits->setBackgroundColour(*wxBLUE);
            break;
        }
        case 4:
            item.kind = ShowItemKind::videoClip;
            item.autoResizable = false;
            break;
        default:
            item.kind = ShowItemKind::picture;
            break;
        }
        return item;
    }

    // One of the edits the window makes between two layouts.
    void edit(CShow& show)
    {
        const std::size_t size = show.getItems(ShowTrack::main).size();
        // An empty track can only be inserted into, as the other edits need an item to pick.
        const int what = size == 0 ? 0 : below(6);
        if (what == 0) {
            show.insertItem(ShowTrack::main, std::size_t(below(int(size) + 1)), anyItem());
        } else if (what == 1) {
            std::vector<std::uint64_t> ids;
            // One to three picks that may hit the same item twice, so the list can hold an id more
            // than once.
            for (int n = 1 + below(3); n > 0; --n)
                ids.push_back(show.getItem(ShowTrack::main, std::size_t(below(int(size)))).id);
            show.removeItems(ids);
        } else if (what == 2) {
            show.moveItem(ShowTrack::main, std::size_t(below(int(size))), std::size_t(below(int(size))));
        } else if (what == 3) {
            const double start = time(40);
            show.changeItem(ShowTrack::main, std::size_t(below(int(size))),
                            [start](CShowItem& item) { item.start = start; });
        } else if (what == 4) {
            const double length = time(8);
            const bool fixed = below(2) != 0;
            show.changeItem(ShowTrack::main, std::size_t(below(int(size))), [length, fixed](CShowItem& item) {
                item.length = length;
                item.autoResizable = !fixed;
            });
        }
        // Else nothing changed since the last layout.
    }

    // The show's random transitions, fixed transition and installed ones as the settings may have them.
    void settings(std::vector<P<CPluginItem>>& random, P<CPluginItem>& fixed, CShowLayoutSource& source)
    {
        random.clear();
        fixed = nullptr;
        source.installedTransitions.clear();
        // Random transitions and a fixed one are never both set, and two of the four cases set
        // neither, which is where the installed ones come into use.
        const int kind = below(4);
        if (kind == 1)
            random = {m_descriptors[0], m_descriptors[1]};
        else if (kind == 2)
            fixed = m_descriptors[std::size_t(below(int(m_descriptors.size())))];
        if (below(2))
            source.installedTransitions = {m_descriptors[2], m_descriptors[3]};
    }

private:
    std::mt19937 m_random;
    std::vector<P<CPluginItem>> m_descriptors;
};

// Gives an empty string when the tracks agree, otherwise the first difference. Times are compared
// exactly, without a tolerance.
std::string layoutDifference(const std::vector<CShowItem>& got, const std::vector<CShowItem>& wanted)
{
    if (got.size() != wanted.size())
        return std::to_string(got.size()) + " items for " + std::to_string(wanted.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const CShowItem& a = got[i];
        const CShowItem& b = wanted[i];
        // Transitions the layout made have ids only in the show.
        const bool made = b.id == 0;
        if ((!made && a.id != b.id) || a.kind != b.kind || a.start != b.start || a.length != b.length ||
            a.transition != b.transition)
            return "item " + std::to_string(i) + " differs";
    }
    return {};
}

struct LayoutHeard : IShowListener
{
    std::vector<CShowChange> heard;
    void showChanged(const CShowChange& change) override { heard.push_back(change); }
};

// The show is kept from step to step, so each layout starts from the result of the last one plus
// one edit. Each step checks layoutShowItems on a copy first and then layoutSlideshow on the show,
// both against wholeTrackLayout.
TEST(ShowLayout, ATrackLaidOutInPlaceIsTheWholeTracksLayoutAndTellsWhereItChanged)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        LayoutEdits edits(seed);
        const P<CShow> show = CShow::create(nullptr);
        LayoutHeard heard;
        show->addListener(&heard);
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            edits.edit(*show);
            std::vector<P<CPluginItem>> random;
            P<CPluginItem> fixed;
            CShowLayoutSource source;
            edits.settings(random, fixed, source);
            const double pictureDuration = 1 + edits.below(6), transitionDuration = edits.time(3);
            // layoutSlideshow is not handed these two as arguments, so they are set on the show,
            // while the other layouts get the same values directly.
            show->getSettings()->setRandomTransitions(random);
            show->getSettings()->setTransition(fixed);

            // The same draws for both.
            const std::uint32_t draws = std::uint32_t(edits.below(1 << 30));
            peru::CMersenneTwisterRandomNumberGenerator wholeDraws(draws), ownDraws(draws);
            // A copy, as it is still needed for comparison after the show itself has been laid
            // out.
            const std::vector<CShowItem> before = show->getItems(ShowTrack::main);
            std::vector<CShowItem> whole = before;
            source.generator = &wholeDraws;
            const std::vector<std::ptrdiff_t> wholeOrigin =
                wholeTrackLayout(whole, source, random, fixed, pictureDuration, transitionDuration);
            std::vector<CShowItem> copy = before;
            bool laidOut = false;
            source.generator = &ownDraws;
            EXPECT_EQ(layoutShowItems(copy, source, random, fixed, pictureDuration, transitionDuration, laidOut),
                      wholeOrigin);
            EXPECT_EQ(layoutDifference(copy, whole), "");

            // Forgets what the edit told, so that only the layout's own changes are counted.
            heard.heard.clear();
            // layoutShowItems has already drawn from this generator, which source still points to;
            // seeding it again gives the show the same draws.
            ownDraws.seed(draws);
            layoutSlideshow(*show, source, pictureDuration, transitionDuration);
            const std::vector<CShowItem>& after = show->getItems(ShowTrack::main);
            ASSERT_EQ(layoutDifference(after, whole), "");
            ASSERT_LE(heard.heard.size(), 1u);
            // Told from no later than the first item another or placed elsewhere: those before stand as they stood.
            std::size_t first = 0;
            // Counts the leading items left as they were. If only the third item moved, first is
            // 2, and the change told may name index 2 or an earlier one but none after it.
            while (first < after.size() && first < before.size() && after[first].id == before[first].id &&
                   after[first].start == before[first].start && after[first].length == before[first].length &&
                   after[first].transition == before[first].transition)
                ++first;
            if (first == after.size() && first == before.size()) {
                EXPECT_TRUE(heard.heard.empty()) << "a layout that changed nothing is not told";
            } else {
                ASSERT_EQ(heard.heard.size(), 1u);
                EXPECT_EQ(heard.heard[0].kind, CShowChange::laidOut);
                EXPECT_LE(heard.heard[0].index, first);
            }
            // Transitions made by the layout have to get an id once they are in the show, since
            // edits such as removeItems find items by it.
            for (const CShowItem& item : after)
                EXPECT_NE(item.id, 0u);
        }
        show->removeListener(&heard);
    }
}

} // namespace
