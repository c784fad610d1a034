/*
 * Checks the arithmetic behind dragging in the track list: which points a gesture snaps to, where
 * a drop aims, how far an edge may be pulled, and what moves along when an item grows or subtitles
 * are dropped. The functions under test mostly take plain numbers or a row and return a number, so
 * no window is needed. Rows are built from compact letter-and-span lists, and the row contents can
 * be printed back in the same notation for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/filename.h>

#include "app/project/tracklist/track_list_box.h"
#include "app/project/tracklist/track_list_box_editing.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "graphics/document/graphic_container.h"
#include "render/model/credits_wizard_result.h"

using namespace med;
using peru::P;

namespace {

// A main row described by letters: P picture, T transition, C credits (closing, coloured), with their spans.
struct EditingSpan
{
    char kind;
    double start;
    double end;
};

// Items are built with the addresses of this object's rows, so an instance has to stay where it is
// while its items are in use. Copying or moving it would leave them pointing at the old rows.
class EditingRows
{
public:
    // Any letter other than P or T produces credits, so a mistyped kind would not be noticed here.
    // The new item goes to the end of the main row, in call order; nothing is sorted by start.
    P<CDynamicRowListBoxRowItem> add(const EditingSpan& span)
    {
        P<CDynamicRowListBoxRowItem> item;
        if (span.kind == 'P') {
            item = peru::adoptPtr(
                new CTrackListBoxPictureItem(nullptr, &main, wxFileName("/p/x.jpg"), span.start, span.end));
        } else if (span.kind == 'T') {
            item = peru::adoptPtr(new CTrackListBoxVideoTransitionItem(&main, span.start, span.end));
        } else {
            P<CCreditsWizardResult> result = CCreditsWizardResult::create();
            result->setBackgroundColour(*wxBLUE);
            result->setPosition(CCreditsWizardResult::cp_end);
            // Credits need an item on each of two rows. The partner is made first because the
            // block takes it in its constructor, and the link back follows once the block exists.
            // Without that link, moving one would not be expected to move the other.
            P<CTrackListBoxSubtitleCreditsItem> partner =
                peru::adoptPtr(new CTrackListBoxSubtitleCreditsItem(&credits, span.start, span.end));
            credits.addItem(partner.get());
            P<CTrackListBoxCreditsItem> block =
                peru::adoptPtr(new CTrackListBoxCreditsItem(nullptr, &main, partner, result, span.start, span.end));
            partner->setCreditsItem(block.get());
            item = block;
        }
        main.addItem(item.get());
        return item;
    }

    std::vector<P<CDynamicRowListBoxRowItem>> addAll(std::initializer_list<EditingSpan> spans)
    {
        std::vector<P<CDynamicRowListBoxRowItem>> items;
        for (const EditingSpan& span : spans)
            items.push_back(add(span));
        return items;
    }

    // Gives the item a real, blank document and puts it straight on the subtitle row; the span is
    // not checked against anything.
    P<CTrackListBoxSubtitleItem> subtitle(double start, double end)
    {
        P<CTrackListBoxSubtitleItem> item =
            peru::adoptPtr(new CTrackListBoxSubtitleItem(&subtitles, graphics::CGraphicDocument::Create(), start, end));
        subtitles.addItem(item.get());
        return item;
    }

    // "P0-5 T5-7 ..." in row order, with a name letter per item when given.
    std::string describe(const std::vector<std::pair<CDynamicRowListBoxRowItem*, char>>& names = {})
    {
        std::string text;
        for (int i = 0; i < main.getItemCount(); ++i) {
            CDynamicRowListBoxRowItem* item = main.getItem(i).get();
            // Whatever is neither picture nor transition prints as C. A letter given in names for
            // the same item replaces the one found here.
            char kind = dynamic_cast<CTrackListBoxPictureItem*>(item)           ? 'P'
                        : dynamic_cast<CTrackListBoxVideoTransitionItem*>(item) ? 'T'
                                                                                : 'C';
            for (const auto& [named, letter] : names)
                if (named == item)
                    kind = letter;
            // %g drops trailing zeros, so 5.0 prints as 5 and the expected strings can stay short.
            // The separating blank is left out before the first item.
            text += wxString::Format("%s%c%g-%g", text.empty() ? "" : " ", kind, item->getStart(), item->getEnd())
                        .ToStdString();
        }
        return text;
    }

    CDynamicRowListBoxRowImpl main;
    CDynamicRowListBoxRowImpl credits;
    CTrackListBoxSubtitleRow subtitles;
};

} // namespace

TEST(TrackListEditing, SnapRulesFollowRowGestureAndTheFirstKeyOfCtrlAltShift)
{
    using S = TrackListSnap;
    const int main = CTrackListBox::kMainRow;
    const int subtitles = CTrackListBox::kSubtitleRow;
    // The three flags stand for control, alt and shift in that order.
    const CTrackListKeys none{}, ctrl{true, false, false}, alt{false, true, false}, shift{false, false, true};
    const CTrackListKeys all{true, true, true}, altShift{false, true, true};
    struct Case
    {
        int row;
        bool edge;
        CTrackListKeys keys;
        TrackListSnap expected;
    };
    // On the main row a plain move snaps to starts whatever key is held, while an edge follows the
    // keys. With several keys down the first of control, alt and shift decides alone: on a main
    // row edge, all three give free, just as control does by itself, and alt with shift gives what
    // alt gives.
    const Case cases[] = {
        {main, false, none, S::mainStarts},
        {main, false, ctrl, S::mainStarts},
        {main, false, alt, S::mainStarts},
        {main, false, shift, S::mainStarts},
        {main, true, none, S::free},
        {main, true, ctrl, S::free},
        {main, true, alt, S::subtitleStarts},
        {main, true, shift, S::editMarker},
        {main, true, all, S::free},
        {main, true, altShift, S::subtitleStarts},
        {subtitles, false, none, S::free},
        {subtitles, false, ctrl, S::mainStarts},
        {subtitles, true, alt, S::subtitleStarts},
        {subtitles, false, shift, S::editMarker},
        {subtitles, true, all, S::mainStarts},
        {subtitles, false, altShift, S::subtitleStarts},
        {CTrackListBox::kCreditsRow, false, ctrl, S::free},
        {CTrackListBox::kCreditsRow, true, shift, S::free},
        {CTrackListBox::kRulerRow, false, alt, S::free},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trackListSnapRule(c.row, c.edge, c.keys), c.expected)
            << "row " << c.row << (c.edge ? " edge" : " move") << " ctrl " << c.keys.control << " alt " << c.keys.alt
            << " shift " << c.keys.shift;
}

TEST(TrackListEditing, SnapPointsAreStartsOfPicturesOrTheRowsEnd)
{
    EditingRows rows;
    // The snap points in this row are the picture starts 0, 7 and 14, plus 19, where the last
    // picture ends and the credits begin.
    rows.addAll({{'P', 0, 5}, {'T', 5, 7}, {'P', 7, 12}, {'T', 12, 14}, {'P', 14, 19}, {'C', 19, 29}});
    struct Case
    {
        const char* what;
        double time, fallback, excluded;
        bool forward;
        double expected;
    };
    // An excluded value of -1 matches no point here. The end at 19 is offered only when searching
    // backwards: from 15 forward there is no further start, so the fallback 42 comes back and not
    // 19.
    const Case cases[] = {
        {"the nearest start at or before the time", 9, -5, -1, false, 7},
        {"a start exactly at the time", 7, -5, -1, false, 7},
        {"never the moved item's own start", 9, -5, 7, false, 0},
        {"transitions are no snap points", 6, -5, -1, false, 0},
        {"forward: the next start", 8, -5, -1, true, 14},
        {"after the last picture: its end, not the credits", 25, -5, -1, false, 19},
        {"the end is excluded like a start", 25, -5, 19, false, 14},
        {"nothing before the time: the fallback", -1, 42, -1, false, 42},
        {"nothing after the time: the fallback", 15, 42, -1, true, 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findTrackListSnapPoint(rows.main, c.time, c.fallback, c.excluded, c.forward), c.expected) << c.what;

    // An item that takes no hits is no snap point either.
    rows.main.getItem(2)->setHitTestable(false);
    // Item 2 is the picture at 7. The same search gave 7 above; with that picture out of play it
    // goes on to the one at 0.
    EXPECT_EQ(findTrackListSnapPoint(rows.main, 9, -5, -1, false), 0);
}

// A move aims at the gap under the pointer: between two pictures, the start of the one after it.
TEST(TrackListEditing, ADropOverTheGapBetweenTwoPicturesAimsAtThePictureAfterIt)
{
    EditingRows rows;
    // The row has both kinds of gap: 9 to 11 is filled by a transition, 16 to 17 is bare. The time
    // 9 already belongs to the gap, because a picture's end is no longer part of it, whereas 11
    // belongs to the picture that starts there.
    rows.addAll({{'C', 0, 4}, {'P', 4, 9}, {'T', 9, 11}, {'P', 11, 16}, {'P', 17, 20}});
    const struct
    {
        const char* what;
        double time, expected;
    } cases[] = {
        {"over a picture: itself", 12, 12},
        {"at a picture's start: itself", 11, 11},
        {"over the transition", 10, 11},
        {"at the first picture's end", 9, 11},
        {"between two pictures without a transition", 16.5, 17},
        {"over the opening credits: itself", 2, 2},
        {"after the last picture: itself", 25, 25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trackListDropAim(rows.main, c.time), c.expected) << c.what;
    // The aim is where the picture snaps and lands.
    EXPECT_EQ(findTrackListSnapPoint(rows.main, trackListDropAim(rows.main, 10), -5, -1, false), 11);
}

TEST(TrackListEditing, EdgeDragsKeepTheLengthLimits)
{
    EditingRows rows;
    const auto items = rows.addAll({{'P', 0, 5}, {'C', 0, 10}});
    const CTrackListResizeLimits none;
    // The show's length holds back subtitles only. A picture may be pulled to 30 although the show
    // is 15 s long, since items on the main row make up that length themselves.
    const double total = 15;
    // Works in two steps, as a drag does: first the furthest end the kind of item allows, then the
    // clamp that adds the listener's limits. The main row items start at 0, so their end time
    // equals their length. In the limits, the first number is the minimum, the second the maximum,
    // and -1 leaves a side open.
    const auto rightEdge = [&](const P<CDynamicRowListBoxRowItem>& item, double time, bool subtitleRow,
                               const CTrackListResizeLimits& limits) {
        const double start = item->getStart();
        return clampTrackListRightEdge(time, start, trackListRightEdgeCap(*item, start, subtitleRow, total), limits);
    };
    EXPECT_EQ(rightEdge(items[0], 45, false, none), 30) << "30 s for a picture";
    EXPECT_EQ(rightEdge(items[1], 400, false, none), 300) << "300 s for credits";
    EXPECT_EQ(rightEdge(rows.credits.getItem(0), 400, false, none), 300) << "and for their partner";
    EXPECT_EQ(rightEdge(items[0], 45, false, {-1, 10}), 10) << "the listener's maximum";
    EXPECT_EQ(rightEdge(items[0], 2, false, {4, -1}), 4) << "the listener's minimum";
    EXPECT_EQ(rightEdge(items[0], 0.3, false, none), 1) << "at least 1 s";
    const P<CTrackListBoxSubtitleItem> subtitle = rows.subtitle(10, 12);
    EXPECT_EQ(rightEdge(subtitle, 40, true, none), 15) << "a subtitle ends with the show";

    // The second argument is the fixed right end, and the limits count back from it: 5 - 1 = 4,
    // with a minimum of 3 s 5 - 3 = 2, and with a maximum of 10 s 25 - 10 = 15. Without a maximum
    // the edge stops at 0.
    EXPECT_EQ(clampTrackListLeftEdge(4.6, 5, none), 4) << "a left edge near the end leaves 1 s";
    EXPECT_EQ(clampTrackListLeftEdge(-3, 5, none), 0);
    EXPECT_EQ(clampTrackListLeftEdge(3, 5, {3, -1}), 2) << "the listener's minimum";
    EXPECT_EQ(clampTrackListLeftEdge(-3, 25, {-1, 10}), 15) << "the listener's maximum";
}

TEST(TrackListEditing, LengtheningAnItemMovesTheLaterOnes)
{
    EditingRows rows;
    const auto items = rows.addAll({{'P', 0, 5}, {'P', 6, 11}, {'P', 12, 17}, {'C', 17, 20}});
    items[1]->setEndTime(13);
    // The item's own end is set beforehand; this call only makes room. It gets the start of the
    // grown item, 6, and the growth, 13 - 11 = 2, and leaves both the item itself and the picture
    // before it in place.
    shiftTrackListItemsAfter(rows.main, items[1].get(), 6, 2);
    EXPECT_EQ(rows.describe(), "P0-5 P6-13 P14-19 C19-22");
    EXPECT_EQ(rows.credits.getItem(0)->getStart(), 19) << "credits take their partner along";
}

TEST(TrackListEditing, SubtitleDropsStayInsideTheShow)
{
    struct Case
    {
        const char* what;
        double drop;
        double start, end, otherStart;
    };
    // The shift is worked out from the title at 2 to 5. Dropped at 18 it would end at 21, past the
    // show's 20, so it starts at 17; that is a shift of 15, which puts the other title at 5 + 15 =
    // 20. Dropped at -1 it starts at 0, a shift of -2.
    const Case cases[] = {
        {"to the drop time, others along", 6, 6, 9, 9},
        {"past the end: ends with the show, keeps its length", 18, 17, 20, 20},
        {"an unset edit marker (-1): at the start", -1, 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditingRows rows;
        const P<CTrackListBoxSubtitleItem> first = rows.subtitle(2, 5);
        const P<CTrackListBoxSubtitleItem> other = rows.subtitle(5, 6);
        // The show moves every dragged title by the shift.
        const double shift = trackListSubtitleDropShift({first, other}, c.drop, 20);
        // The function only returns the shift and moves nothing, so the items still have their old
        // times and the test adds the shift itself.
        EXPECT_EQ(first->getStart() + shift, c.start);
        EXPECT_EQ(first->getEnd() + shift, c.end);
        EXPECT_EQ(other->getStart() + shift, c.otherStart);
    }
}
