/*
 * Drives a real slideshow track list inside a wxFrame and checks what its gestures, menus and
 * paints do to the rows and to the show behind them. The fixture builds the window, then tests
 * fill it with pictures and transitions at known times and turn times into window points. Gestures
 * come in two ways: through the X server with waits for the list to react, or as events handed
 * straight to the window, so that a paint can be taken halfway. Results are read from the row
 * items, from the show and from pixels of an off-screen paint. The pixel positions rest on a scale
 * of 25 pixels a second and a left margin of 20.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/catalogues/skin_manager.h"
#include "app/production/music/music_manager.h"
#include "app/project/model/slide_duration_defaults.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tests/named_transition.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_timeline_row.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "graphics/document/skin_manager.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"

using namespace med;
using peru::P;

namespace {

// The keyboard as the test says it is held, so that paints see the modifiers of a drag in progress.
class EditingTrackList : public CSlideshowTrackListBox
{
public:
    using CSlideshowTrackListBox::CSlideshowTrackListBox;
    CTrackListKeys getKeyState() const override { return keys; }
    // Public, so that a test can press or let go of a modifier between two paints without any key
    // event: it sets keys.shift and later assigns {}.
    CTrackListKeys keys;
    // Each ask is a round trip to the display.
    wxSize GetDPI() const override
    {
        ++dpiAsked;
        return CSlideshowTrackListBox::GetDPI();
    }
    // Mutable because GetDPI() is const. It counts from construction on, so a test sets it to zero
    // just before the stretch it measures.
    mutable int dpiAsked = 0;
};

// Gives each test a frame and list of its own, plus the helpers that turn times into points, make
// gestures and read back rows and pixels.
class TrackListEditingGui : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A function-local static, so the folder is formed once in the process even if the suite
        // is set up again.
        static const wxString program = testsupport::formProgramFolderWithBuiltSkin({"default", "graphics"});
        ASSERT_FALSE(program.empty());
        graphics::CSkinManager::GetInstance()->SetArtDirectory(wxFileName::DirName(program + "/skins/graphics"));
    }

    void SetUp() override
    {
        // The height of 400 has to leave the client area above the 300 pixels that the wait below
        // looks for.
        m_frame = new wxFrame(nullptr, wxID_ANY, "track list", wxPoint(0, 0), wxSize(800, 400));
        m_durations = createSlideDurationOfApp();
        m_music = peru::adoptPtr(new CMusicManager);
        m_list = new EditingTrackList(m_frame, nullptr, m_durations, m_music);
        // mainPoint() and subtitlePoint() have 25 pixels a second written into them, so another
        // scale here means changing them too.
        m_list->setTimeScale(25.0);
        // Test pictures are no files: the thumbnail worker must not report them unreadable on its own.
        m_list->getResolver()->pause();
        m_frame->Show();
        // Points are converted to screen coordinates later, which needs a window that is on screen
        // and has its final size.
        testsupport::yieldAndPumpUntil([this] { return m_list->IsShownOnScreen() && m_list->GetClientSize().y > 300; },
                                       100);
    }

    void TearDown() override
    {
        // A test that stopped in the middle of a drag leaves the simulated button down, and the
        // next test would start with it held.
        wxUIActionSimulator().MouseUp();
        // The list is a child of the frame and goes with it. A top-level window puts off its own
        // deletion, hence the yield that follows.
        m_frame->Destroy();
        wxYield();
    }

    // Three pictures of 5 s with transitions of 2 s: P0-5 T5-7 P7-12 T12-14 P14-19.
    std::vector<P<CTrackListBoxPictureItem>> addShow(int count = 3)
    {
        // The layout puts a transition between neighbours, so pictures take the even row indexes
        // and transitions the odd ones. Picture i starts at 7 * i seconds: the fourth at 21,
        // ending at 26.
        std::vector<P<CTrackListBoxPictureItem>> pictures;
        for (int i = 0; i < count; ++i)
            pictures.push_back(
                projecttest::addPictureItem(*m_list, wxFileName(wxString::Format("/pictures/%c.jpg", 'a' + i)), 5, -1));
        projecttest::layOut(*m_list, nullptr, 5, 2);
        return pictures;
    }

    P<CDynamicRowListBoxRowItem> mainItem(int index) { return m_list->getMainRow().getItem(index); }

    // Writes the main row as text such as "P0-5 T5-7", so that one comparison covers kinds, order
    // and times. Whatever is not a picture is written as T, which fits rows of pictures and
    // transitions alone.
    std::string describeMain()
    {
        std::string text;
        CDynamicRowListBoxRowImpl& row = m_list->getMainRow();
        for (int i = 0; i < row.getItemCount(); ++i) {
            CDynamicRowListBoxRowItem* item = row.getItem(i).get();
            const char kind = dynamic_cast<CTrackListBoxPictureItem*>(item) ? 'P' : 'T';
            text += wxString::Format("%s%c%g-%g", text.empty() ? "" : " ", kind, item->getStart(), item->getEnd())
                        .ToStdString();
        }
        return text;
    }

    // The window point of a time in the main row (one line: x = 20 + scale * time).
    wxPoint mainPoint(double time) { return wxPoint(20 + static_cast<int>(25.0 * time), m_list->getRowTop(2) + 30); }

    // The first point of the row's height at the time that hits an item.
    wxPoint subtitlePoint(double time)
    {
        // The same mapping as the main row's: 10 s gives x = 20 + 250 = 270.
        const int x = 20 + static_cast<int>(25.0 * time);
        const int top = m_list->getRowTop(CTrackListBox::kSubtitleRow);
        // Titles may lie anywhere in the row's height, so the column is searched downwards until
        // something is hit. The point returned is 2 pixels further down, off the item's upper
        // border.
        for (int y = top; y < top + m_list->getSubtitleRow().getHeight(); ++y) {
            int offsetX = 0, offsetY = 0, index = -1;
            if (m_list->hitTestItem(x, y, offsetX, offsetY, index))
                return wxPoint(x, y + 2);
        }
        // Records a failure without ending the test, since a function that returns a value cannot
        // use a fatal assertion.
        ADD_FAILURE() << "no subtitle at " << time;
        return wxPoint(x, top);
    }

    // Real pointer events through the X server.
    bool moveTo(const wxPoint& point)
    {
        // The simulator wants screen coordinates. Waiting for the list's own pointer position
        // makes sure the motion has arrived before the next step of a gesture.
        wxUIActionSimulator().MouseMove(m_list->ClientToScreen(point));
        return testsupport::yieldAndPumpUntil([&] { return m_list->getPointerPosition() == point; });
    }
    // `beforeRelease` sees the list as the pointer holds it at the end.
    bool drag(const wxPoint& from, const wxPoint& to, int steps = 8,
              const std::function<void()>& beforeRelease = nullptr)
    {
        // Answers false as soon as one stage does not take effect in time. The button may then
        // still be down, and TearDown() lets it go.
        if (!moveTo(from))
            return false;
        wxUIActionSimulator().MouseDown();
        // Motion that came before the press was handled would not belong to a drag, so the list
        // has to hold an item first.
        if (!testsupport::yieldAndPumpUntil([this] { return m_list->hasPressedItem(); }))
            return false;
        // Multiplying before dividing makes the last step land exactly on `to`. From x = 432 to x
        // = 32 in 8 steps, the pointer moves 50 pixels at a time.
        for (int i = 1; i <= steps; ++i)
            if (!moveTo(from + wxPoint((to.x - from.x) * i / steps, (to.y - from.y) * i / steps)))
                return false;
        if (beforeRelease)
            beforeRelease();
        wxUIActionSimulator().MouseUp();
        return testsupport::yieldAndPumpUntil([this] { return !m_list->hasPressedItem(); });
    }

    // Scrolls the wrapped list smoothly near the offset and answers where it came to rest.
    int scrollTo(int offset)
    {
        // Setting the thumb sends no event, so the handler is told by the scroll event built here.
        m_list->getScrollBar()->SetThumbPosition(offset);
        wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, m_list->GetId(), offset);
        m_list->ProcessWindowEvent(scroll);
        EXPECT_TRUE(
            testsupport::yieldAndPumpUntil([&] { return std::abs(m_list->getScrollPosition() - offset) <= 1; }));
        // The condition is never true, so this uses up its whole allowance and lets the smooth
        // scroll settle. Callers reckon with the returned position, which may differ from the one
        // asked for by a pixel.
        testsupport::yieldAndPumpUntil([] { return false; }, 15);
        return m_list->getScrollPosition();
    }

    // Events handed straight to the window, for paints in the middle of a gesture.
    void send(wxEventType type, const wxPoint& point, bool leftDown)
    {
        // The handler has run when this returns, so a test can check the list on the next line
        // without pumping. The real pointer does not move.
        wxMouseEvent event(type);
        event.SetPosition(point);
        event.SetEventObject(m_list);
        event.SetLeftDown(leftDown);
        m_list->ProcessWindowEvent(event);
    }
    // Presses and then moves 10 and 30 pixels to the right, which leaves a drag under way. The
    // caller ends it by sending wxEVT_LEFT_UP.
    void beginMove(const wxPoint& from)
    {
        send(wxEVT_LEFT_DOWN, from, true);
        send(wxEVT_MOTION, from + wxPoint(10, 0), true);
        send(wxEVT_MOTION, from + wxPoint(30, 0), true);
    }

    // Paints into a bitmap of the client size, so pixel coordinates in the image are window
    // coordinates and nothing depends on when the screen is refreshed.
    wxImage paint()
    {
        const wxSize size = m_list->GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The inner scope ends the DC before the bitmap is converted, because a bitmap should
            // not be read while it is selected into a DC.
            wxMemoryDC dc(bitmap);
            m_list->paintWindow(dc);
        }
        return bitmap.ConvertToImage();
    }

    // Compares channel by channel, the tolerance included: with 6, a red of 46 still matches 40
    // and 47 does not.
    static bool near(const wxColour& a, const wxColour& b, int tolerance = 12)
    {
        return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
               std::abs(a.Blue() - b.Blue()) <= tolerance;
    }
    static int count(const wxImage& image, const wxColour& colour)
    {
        int found = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                found += near(testsupport::pixelAt(image, x, y), colour, 6) ? 1 : 0;
        return found;
    }

    // Raw pointers, because wxWidgets owns the windows: the frame goes by Destroy() and takes the
    // list along.
    wxFrame* m_frame = nullptr;
    EditingTrackList* m_list = nullptr;
    P<CSlideDuration> m_durations;
    P<CMusicManager> m_music;
};

// The colours the tests look for in the painted pixels. They have to match what the list draws, or
// the marker searches find nothing.
const wxColour kEditingDropMarker(40, 220, 70);
const wxColour kEditingHoverTab(30, 170, 210);

} // namespace

// The drop moves the dragged picture in the list's show, and the rows follow it.
TEST_F(TrackListEditingGui, DraggingTheThirdPictureBeforeTheFirstReordersTheShow)
{
    const auto pictures = addShow();
    ASSERT_EQ(projecttest::rowsAgainstTheirShow(*m_list), "");
    // Made after the show is built, so that it counts the edits of the drag and not those of
    // addShow().
    projecttest::CShowEditCounter moves(m_list->getShow(), CShowChange::moved);
    const bool dragged = drag(mainPoint(16.5), mainPoint(0.5));
    moves.stop();
    ASSERT_TRUE(dragged);
    EXPECT_GT(moves.edits, 0) << "the show itself was reordered";
    EXPECT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19") << "the layout closed the gaps";
    // All three pictures last 5 s, so the text above reads the same before and after the drag.
    // Only the identity of the items shows the new order c, a, b.
    EXPECT_EQ(mainItem(0), pictures[2]);
    EXPECT_EQ(mainItem(2), pictures[0]);
    EXPECT_EQ(mainItem(4), pictures[1]);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_list), "");
}

// The gap the drop marker shows while a picture is dragged is where it lands: before the picture that starts there,
// or at the end. Over a picture that is the gap before it; over the transition between two pictures it is that gap.
// Pictures a-d: P0-5 T5-7 P7-12 T12-14 P14-19 T19-21 P21-26.
TEST_F(TrackListEditingGui, ADraggedPictureLandsInTheGapTheDropMarkerShows)
{
    // `from` and `to` are the times where the pointer presses and releases, `marker` is the
    // expected drop time and `order` the pictures afterwards. For "d before b", 8.5 s lies in
    // P7-12, so the marker is at 7 and d lands in front of b.
    const struct
    {
        const char* what;
        int picture;
        double from, to;
        double marker;
        const char* order;
    } cases[] = {
        {"b moved within itself stays", 1, 8.0, 10.5, 7, "abcd"},
        {"d before b", 3, 23.0, 8.5, 7, "adbc"},
        {"a before c", 0, 2.0, 15.0, 14, "bacd"},
        {"b past the end", 1, 9.0, 27.5, 26, "acdb"},
        {"d onto the gap a|b", 3, 23.0, 6.0, 7, "adbc"},
        {"d onto the gap b|c", 3, 23.0, 13.0, 14, "abdc"},
        {"a onto the gap c|d", 0, 2.0, 20.0, 21, "bcad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one list, so the selection and the items of the case before are taken
        // away first.
        m_list->setSelection({});
        m_list->clearAllItems();
        const auto pictures = addShow(4);
        double shown = -1;
        int markerX = -1;
        ASSERT_TRUE(drag(mainPoint(c.from), mainPoint(c.to), 8, [&] {
            // Read while the button is still down, as the drop time belongs to the drag in
            // progress.
            shown = m_list->getDropTime();
            // The middle of the marker as painted.
            const wxImage image = paint();
            // Finds the leftmost and rightmost column in the marker's colour. The + 1 counts the
            // right column in full: columns 194 and 195 give 195, which is the x of 7 s.
            int left = image.GetWidth(), right = -1;
            for (int y = 0; y < image.GetHeight(); ++y)
                for (int x = 0; x < image.GetWidth(); ++x)
                    if (near(testsupport::pixelAt(image, x, y), kEditingDropMarker, 6)) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            markerX = right < 0 ? -1 : (left + right + 1) / 2;
        }));
        EXPECT_DOUBLE_EQ(shown, c.marker);
        EXPECT_NEAR(markerX, mainPoint(c.marker).x, 2) << "the marker is drawn at the drop time";
        // Names each picture by its place in the show as first built. Transitions match none of
        // the pointers and drop out.
        std::string order;
        CDynamicRowListBoxRowImpl& row = m_list->getMainRow();
        for (int i = 0; i < row.getItemCount(); ++i)
            for (std::size_t p = 0; p < pictures.size(); ++p)
                if (row.getItem(i).get() == pictures[p].get())
                    order += static_cast<char>('a' + p);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_list), "");
    }
}

// Drags the first picture's right edge from 5 s to 8 s and checks the row item, the show's item
// and the layout. The later items keep their lengths and start 3 s later.
TEST_F(TrackListEditingGui, AnEdgeDragFixesThePictureAndLaysTheShowOut)
{
    const auto pictures = addShow();
    // The picture has to start out resizable, or finding it fixed afterwards would prove nothing.
    ASSERT_TRUE(pictures[0]->getAutoresizable());
    projecttest::CShowEditCounter fixings(m_list->getShow(), CShowChange::changed, ShowTrack::main);
    // The right edge's grip lies within the handle size inside the edge, at the row's middle.
    const bool dragged = drag(mainPoint(5) - wxPoint(3, 0), mainPoint(8));
    fixings.stop();
    ASSERT_TRUE(dragged);
    EXPECT_EQ(fixings.edits, 5) << "the show's picture itself was fixed, and the four items it pushed along moved";
    EXPECT_FALSE(pictures[0]->getAutoresizable());
    EXPECT_EQ(describeMain(), "P0-8 T8-10 P10-15 T15-17 P17-22");
    const CShowItem& fixed = m_list->getShow()->getItem(ShowTrack::main, 0);
    EXPECT_FALSE(fixed.autoResizable) << "the show's picture keeps its length";
    EXPECT_EQ(fixed.length, 8);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_list), "");
}

// An edge drag the window loses the mouse in (another window took it) is cancelled: what it drew goes, and the rows
// draw the show as it was.
TEST_F(TrackListEditingGui, ACancelledEdgeDragLeavesTheShowAndItsRowsAsTheyWere)
{
    const auto pictures = addShow();
    projecttest::CShowEditCounter edits(m_list->getShow(), CShowChange::changed);
    bool drawn = false;
    const bool dragged = drag(mainPoint(5) - wxPoint(3, 0), mainPoint(8), 8, [&] {
        // Above 7 s is well past the old end of 5, so the longer picture was really drawn before
        // the capture is lost.
        drawn = pictures[0]->getEnd() > 7;
        // Sent with the button still down. The mouse-up that drag() makes afterwards then meets a
        // list whose drag is already cancelled, and must not bring the new length back.
        wxMouseCaptureLostEvent lost(m_list->GetId());
        lost.SetEventObject(m_list);
        m_list->ProcessWindowEvent(lost);
    });
    edits.stop();
    ASSERT_TRUE(dragged);
    EXPECT_TRUE(drawn) << "the drag drew the longer picture";
    EXPECT_EQ(edits.edits, 0);
    EXPECT_TRUE(pictures[0]->getAutoresizable());
    EXPECT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19");
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_list), "");
}

// A title's right edge dragged: the show's title takes the new length at the drop.
TEST_F(TrackListEditingGui, AnEdgeDragOfATitleGivesTheShowsTitleItsNewLength)
{
    addShow();
    const P<CTrackListBoxSubtitleItem> title = m_list->addTitle({}, 9, 2, -1, 0);
    ASSERT_TRUE(title);
    // The title runs from 9 to 11 s. The pointer takes it 3 pixels, or 0.12 s, before its end, and
    // 50 pixels further right are 2 s more.
    const wxPoint edge = subtitlePoint(11 - 3 / 25.0);
    ASSERT_TRUE(drag(edge, edge + wxPoint(50, 0)));
    // The edge follows the pointer, which took it 3 pixels before the end.
    EXPECT_NEAR(title->getEnd(), 13 - 3 / 25.0, 0.05);
    EXPECT_NEAR(m_list->getShow()->getItem(ShowTrack::titles, 0).length, title->getEnd() - 9, 1e-9);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_list), "");
}

TEST_F(TrackListEditingGui, DeleteWithOnlyATransitionSelectedRemovesNothing)
{
    addShow();
    const P<CDynamicRowListBoxRowItem> transition = mainItem(1);
    ASSERT_TRUE(moveTo(mainPoint(6)));
    wxUIActionSimulator().MouseClick();
    // The key acts on the selection, so Delete is sent once the click has selected exactly the
    // transition.
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return m_list->getSelection() == std::vector{transition}; }));
    wxUIActionSimulator().Char(WXK_DELETE);
    // No change is expected, so there is nothing to wait for: the pump runs its full allowance to
    // give a wrong deletion time to show.
    testsupport::yieldAndPumpUntil([] { return false; }, 20);
    EXPECT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19");

    // A picture goes, as a check that the key reached the list.
    ASSERT_TRUE(moveTo(mainPoint(9)));
    wxUIActionSimulator().MouseClick();
    ASSERT_TRUE(testsupport::yieldAndPumpUntil(
        [&] { return m_list->getSelection().size() == 1 && m_list->getSelection()[0] != transition; }));
    wxUIActionSimulator().Char(WXK_DELETE);
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([this] { return m_list->countPictures() == 2; }));
    EXPECT_EQ(describeMain(), "P0-5 T5-7 P7-12");
}

// Makes the first transition differ from the second in kind, length and flags, then copies it over
// by real right clicks and menu commands.
TEST_F(TrackListEditingGui, CopyAndPasteOfATransitionThroughTheContextMenu)
{
    addShow();
    auto* source = dynamic_cast<CTrackListBoxVideoTransitionItem*>(mainItem(1).get());
    auto* target = dynamic_cast<CTrackListBoxVideoTransitionItem*>(mainItem(3).get());
    ASSERT_TRUE(source && target);
    const P<CPluginItem> swirl = projecttest::namedTransition("swirl");
    ASSERT_TRUE(projecttest::editShowItemOf(*m_list, source, [&swirl](CShowItem& item) {
        item.transition = swirl;
        item.manual = true;
        item.autoResizable = false;
        item.length = 3;
    }));
    // The length of 3 s survives this layout although it asks for 2, because the item is no longer
    // resizable. Everything after it moves by 1 s.
    projecttest::layOut(*m_list, nullptr, 5, 2);
    ASSERT_EQ(describeMain(), "P0-5 T5-8 P8-13 T13-15 P15-20");

    // The menu chooses the command when it opens; Escape then closes it.
    int chosen = 0;
    // The ids of the menu that opened last. A filled list is also the sign by which
    // contextCommand() knows that the menu came up.
    std::vector<int> offered;
    m_list->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        offered.clear();
        if (wxMenu* menu = event.GetMenu()) {
            for (const wxMenuItem* item : menu->GetMenuItems())
                offered.push_back(item->GetId());
            // The command is sent only if the menu has it, so an entry that is not offered shows
            // up as a copy or paste that did not happen.
            if (menu->FindItem(chosen))
                menu->SendEvent(chosen);
        }
        // A popup menu runs its own event loop until it closes. Without the key, the test would
        // stay inside it.
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    const auto contextCommand = [&](const wxPoint& point, int command) {
        chosen = command;
        if (!moveTo(point))
            return false;
        wxUIActionSimulator().MouseClick(wxMOUSE_BTN_RIGHT);
        return testsupport::yieldAndPumpUntil([&] { return !offered.empty(); });
    };
    ASSERT_TRUE(contextCommand(mainPoint(6), CTrackListBox::kMenuCopy));
    EXPECT_EQ(m_list->getCopyBuffer().getItem(), source);
    // Emptied by hand, or the wait for the second menu would be satisfied at once by the ids of
    // the first.
    offered.clear();
    ASSERT_TRUE(contextCommand(mainPoint(14), CTrackListBox::kMenuPaste));
    EXPECT_NE(std::find(offered.begin(), offered.end(), CTrackListBox::kMenuPaste), offered.end());

    ASSERT_TRUE(target->getTransition());
    EXPECT_EQ(target->getTransition()->getName(), "swirl");
    EXPECT_TRUE(target->isManual());
    EXPECT_FALSE(target->getAutoresizable());
    EXPECT_EQ(describeMain(), "P0-5 T5-8 P8-13 T13-16 P16-21") << "the length came along and the show was laid out";
}

TEST_F(TrackListEditingGui, AnEmptyListPaintsNoStripNorEditMarkerAndCentresItsText)
{
    // Set although the list is empty, so that a marker line would be painted if the empty state
    // did not suppress it.
    m_list->setMarker(CTrackListBox::kEditMarker, 0);
    m_list->setEmptyText("Please add pictures");
    const wxImage image = paint();
    const int top = m_list->getRowTop(1);
    const int width = image.GetWidth();
    int left = width, right = -1, upper = image.GetHeight(), lower = -1;
    for (int y = top; y < image.GetHeight() - 40; ++y) {
        // The background is sampled afresh in each pixel row, so a background that changes from
        // top to bottom is not taken for text.
        const wxColour background = testsupport::pixelAt(image, width - 70, y);
        for (int x = 3; x < width - 70; ++x)
            if (!near(testsupport::pixelAt(image, x, y), background, 2)) {
                left = std::min(left, x);
                right = std::max(right, x);
                upper = std::min(upper, y);
                lower = std::max(lower, y);
            }
    }
    // With no differing pixel, right stays -1 and left stays at the width, so this fails before
    // the centres are worked out.
    ASSERT_GE(right, left) << "the text is drawn";
    EXPECT_NEAR((left + right) / 2.0, width / 2.0, 4);
    EXPECT_NEAR((upper + lower) / 2.0, image.GetHeight() / 2.0, 6);
    EXPECT_GT(upper, top + 40) << "nothing but the text: no strip, no marker line";

    // With a picture the strip and the marker are there.
    addShow(1);
    m_list->setEmptyText("");
    const wxImage filled = paint();
    const int y = top + 2;
    EXPECT_TRUE(near(testsupport::pixelAt(filled, 20, y), getSkinManager()->getColour(6), 4));
    // x = 60 is 1.6 s, inside the picture. The colour is compared with the same point of the empty
    // paint, so the strip's own colour need not be known.
    const wxColour stripProbe = testsupport::pixelAt(filled, 60, m_list->getRowTop(1) + 6);
    EXPECT_FALSE(near(stripProbe, testsupport::pixelAt(image, 60, m_list->getRowTop(1) + 6), 2));
}

TEST_F(TrackListEditingGui, APlayMarkerAtZeroIsHiddenAnEditMarkerAtZeroIsShown)
{
    addShow();
    const int y = m_list->getRowTop(1) + 2;
    const wxColour play = getSkinManager()->getColour(5);
    const wxColour edit = getSkinManager()->getColour(6);
    struct Case
    {
        double playTime, editTime;
        int x;
        bool playShown, editShown;
    };
    // A time of -1 stands for no marker. The probe is at the marker's x: 20 for 0 s and 20 + 2 *
    // 25 = 70 for 2 s.
    const Case cases[] = {
        {0, -1, 20, false, false},
        {2, -1, 70, true, false},
        {-1, 0, 20, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "play " << c.playTime << " edit " << c.editTime);
        m_list->setMarker(CTrackListBox::kPlayMarker, c.playTime);
        m_list->setMarker(CTrackListBox::kEditMarker, c.editTime);
        const wxColour probe = testsupport::pixelAt(paint(), c.x, y);
        EXPECT_EQ(near(probe, play, 4), c.playShown);
        EXPECT_EQ(near(probe, edit, 4), c.editShown);
    }
}

TEST_F(TrackListEditingGui, TheHoverLabelNearTheLeftEdgeTurnsToTheRight)
{
    addShow();
    send(wxEVT_ENTER_WINDOW, wxPoint(300, 10), false);
    const wxBitmap* tab = getSkinManager()->getBitmap("timeline_marking_select.png")->getBitmap();
    ASSERT_TRUE(tab);
    ASSERT_EQ(m_list->GetDPI().x, 96) << "the tab keeps its own size";
    // The second-lowest pixel row of a tab whose top lies 3 pixels down.
    const int probeY = 3 + tab->GetHeight() - 2;
    for (const int x : {22, 300}) {
        SCOPED_TRACE(x);
        send(wxEVT_MOTION, wxPoint(x, 10), false);
        const wxImage image = paint();
        // The label normally lies to the left of the line. It turns over when that would put its
        // left end less than 3 pixels from the window's edge. The probes 12 pixels to either side
        // then tell which way it went.
        const bool mirrored = x - tab->GetWidth() < 3;
        EXPECT_EQ(near(testsupport::pixelAt(image, x + 12, probeY), kEditingHoverTab, 8), mirrored);
        EXPECT_EQ(near(testsupport::pixelAt(image, x - 12, probeY), kEditingHoverTab, 8), !mirrored);
        EXPECT_EQ(testsupport::pixelAt(image, x, m_list->getRowTop(1) + 2), *wxRED) << "the line";
    }
    // Off the ruler there is no hover time.
    send(wxEVT_MOTION, mainPoint(10), false);
    EXPECT_EQ(count(paint(), kEditingHoverTab), 0);
}

TEST_F(TrackListEditingGui, HintsAndDropMarkersFollowTheDraggedRowAndKeys)
{
    addShow();
    m_list->addTitle({}, 9, 2, -1, 0);
    m_list->setMarker(CTrackListBox::kEditMarker, 3);
    // Most of the bottom 20 rows are red under the bar.
    const auto hintBar = [this](const wxImage& image) {
        // A pixel counts as red when its red exceeds its green by more than 60. Asking for a
        // majority leaves room for the hint text drawn on the bar.
        int red = 0, all = 0;
        for (int y = image.GetHeight() - 20; y < image.GetHeight() - 1; ++y)
            for (int x = 2; x < image.GetWidth() - 80; ++x, ++all) {
                const wxColour probe = testsupport::pixelAt(image, x, y);
                red += probe.Red() > probe.Green() + 60 ? 1 : 0;
            }
        return red > all / 2;
    };

    beginMove(subtitlePoint(10));
    ASSERT_TRUE(m_list->isDragging());
    ASSERT_EQ(m_list->getDragRow(), CTrackListBox::kSubtitleRow);
    wxImage image = paint();
    EXPECT_TRUE(hintBar(image));
    EXPECT_EQ(count(image, kEditingDropMarker), 0) << "a subtitle without a key shows no drop position";
    // No event follows the change: the next paint has to ask for the key state itself.
    m_list->keys.shift = true;
    image = paint();
    EXPECT_TRUE(hintBar(image));
    // At the edit marker, 3 s, beside the marker's own line.
    EXPECT_GT(count(image, kEditingDropMarker), 0);
    // 3 s lies at x = 20 + 75 = 95, where the edit marker's line is drawn, so the probe goes 4
    // pixels to its left.
    EXPECT_TRUE(near(testsupport::pixelAt(image, 20 + 75 - 4, 21), kEditingDropMarker, 6));
    m_list->keys = {};
    send(wxEVT_LEFT_UP, subtitlePoint(10), false);
    EXPECT_FALSE(m_list->isDragging());
    EXPECT_FALSE(hintBar(paint()));

    beginMove(mainPoint(16));
    ASSERT_TRUE(m_list->isDragging());
    image = paint();
    EXPECT_FALSE(hintBar(image)) << "no hints while pictures move";
    EXPECT_GT(count(image, kEditingDropMarker), 0);
    send(wxEVT_LEFT_UP, mainPoint(16) + wxPoint(30, 0), false);
}

TEST_F(TrackListEditingGui, AScrolledListPaintsThePicturesInSight)
{
    const auto pictures = addShow(40);
    const int lineHeight = m_list->getLineHeight();
    const int height = m_list->GetClientSize().y;
    // The content has to reach more than three lines beyond the window, or the list could not
    // scroll to the offset asked for below.
    ASSERT_GT(m_list->getLineCount() * lineHeight, 3 * lineHeight + height);
    const int offset = scrollTo(3 * lineHeight);

    // A picture keeps the box it painted: after a paint those in sight have one, those far above none.
    for (const auto& picture : pictures)
        picture->clearCache();
    paint();
    int painted = 0;
    for (const auto& picture : pictures) {
        int line = 0;
        double start = 0, end = 0;
        // Stops at the first line that ends after the picture's start, which is the line the
        // picture begins on.
        while (m_list->getLineTimes(line, start, end) && end <= picture->getStart())
            ++line;
        const int top = line * lineHeight - offset + m_list->getRowTop(CTrackListBox::kMainRow);
        // Strict comparisons: a row that merely touches the window's upper or lower border is not
        // in sight.
        const bool inSight = top + m_list->getMainRow().getHeight() > 0 && top < height;
        if (inSight) {
            EXPECT_TRUE(picture->getThumbnail()) << "picture at " << picture->getStart() << ", line " << line;
        } else if (line < 2) {
            EXPECT_FALSE(picture->getThumbnail()) << "picture at " << picture->getStart() << ", line " << line;
        }
        painted += inSight ? 1 : 0;
    }
    // Guards the loop above, which would pass without checking a thumbnail if no picture were in
    // sight.
    EXPECT_GT(painted, 0);
}

// The window's resolution, which sizes the ruler, is a round trip to the display: a paint asks it once, not for each
// row of each line in sight, and what asks after the paint asks again.
TEST_F(TrackListEditingGui, APaintAsksTheDisplayForTheWindowsResolutionOnce)
{
    addShow(40);
    ASSERT_GT(m_list->getLineCount(), 3);
    const int rulerHeight = m_list->getTimelineRow().getHeight();
    // Reset after the height was read, because reading it asks for the resolution as well.
    m_list->dpiAsked = 0;
    const wxImage painted = paint();
    EXPECT_EQ(m_list->dpiAsked, 1);
    EXPECT_EQ(m_list->getTimelineRow().getHeight(), rulerHeight);
    // The second ask comes from getHeight() in the line above, so these checks depend on their
    // order.
    EXPECT_EQ(m_list->dpiAsked, 2);
    // The ruler is 24 pixels high at 96 dpi and grows with the resolution: at 144 dpi it would be
    // 36.
    EXPECT_EQ(rulerHeight, 24 * m_list->GetDPI().x / 96);
}

TEST_F(TrackListEditingGui, ADropSnapsByTheKeysOfTheReleaseEvent)
{
    addShow();
    const P<CTrackListBoxSubtitleItem> subtitle = m_list->addTitle({}, 9, 2, -1, 0);
    ASSERT_TRUE(subtitle);
    m_list->setMarker(CTrackListBox::kEditMarker, 3);
    beginMove(subtitlePoint(10));
    ASSERT_TRUE(m_list->isDragging());
    projecttest::CShowEditCounter titleEdits(m_list->getShow(), CShowChange::changed, ShowTrack::titles);
    // The keyboard says nothing is held; the release event holds Shift.
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetPosition(subtitlePoint(10) + wxPoint(30, 0));
    release.SetShiftDown(true);
    m_list->ProcessWindowEvent(release);
    titleEdits.stop();
    EXPECT_FALSE(m_list->isDragging());
    EXPECT_EQ(titleEdits.edits, 1) << "the show's title itself was moved";
    // The pointer moved 30 pixels, or 1.2 s, so a title that began at 9 s can get to 3 s only by
    // snapping to the edit marker.
    EXPECT_EQ(subtitle->getStart(), 3);
    EXPECT_EQ(subtitle->getEnd(), 5);
    // The show's title moved, and the row item draws it.
    EXPECT_EQ(m_list->getShow()->getItem(ShowTrack::titles, 0).start, 3);
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_list), "");
}

TEST_F(TrackListEditingGui, ADragNearABorderShowsTheArrowOfItsScrollDirection)
{
    addShow(40);
    // One and a half lines down, which leaves content above and below, so the list can scroll
    // either way.
    const int offset = scrollTo(m_list->getLineHeight() * 3 / 2);
    const wxSize client = m_list->GetClientSize();
    // The main row of the third line in window coordinates. Its line begins half a line below the
    // window's top, so the press lands on a visible picture.
    const int mainTop = 2 * m_list->getLineHeight() - offset + m_list->getRowTop(CTrackListBox::kMainRow);
    beginMove(wxPoint(40, mainTop + 30));
    ASSERT_TRUE(m_list->isDragging());

    // The arrows' tips lie at the middle of the border they point to.
    struct Case
    {
        wxPoint pointer;
        int direction;
        wxPoint probe;
    };
    const Case cases[] = {
        {wxPoint(100, 5), -2, wxPoint(client.x / 2, 1 + 9)},
        {wxPoint(100, client.y - 5), 2, wxPoint(client.x / 2, client.y - 16 - 1 + 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        // Back to the middle first, where no arrow is shown, to take the colour under the probe
        // for comparison.
        send(wxEVT_MOTION, wxPoint(c.pointer.x, client.y / 2), true);
        const wxColour plain = testsupport::pixelAt(paint(), c.probe.x, c.probe.y);
        send(wxEVT_MOTION, c.pointer, true);
        ASSERT_EQ(m_list->getAutoScrollDirection(), c.direction);
        const wxColour arrow = testsupport::pixelAt(paint(), c.probe.x, c.probe.y);
        EXPECT_TRUE(arrow.Red() > 215 && arrow.Green() > 215 && arrow.Blue() > 215)
            << arrow.GetAsString(wxC2S_CSS_SYNTAX) << " over " << plain.GetAsString(wxC2S_CSS_SYNTAX);
        // Being nearly white is not enough: the point must also differ from its colour without the
        // arrow, or a light background would pass.
        EXPECT_NE(arrow, plain);
    }
    send(wxEVT_LEFT_UP, wxPoint(100, client.y / 2), false);
}

TEST_F(TrackListEditingGui, TheMessageBarLiesTranslucentOnTheBottom)
{
    addShow();
    m_list->setMessageColour(*wxBLUE);
    const auto bluish = [](const wxImage& image, int y) {
        int blue = 0, all = 0;
        for (int x = 2; x < image.GetWidth() - 80; ++x, ++all) {
            const wxColour probe = testsupport::pixelAt(image, x, y);
            blue += probe.Blue() > probe.Red() + 60 ? 1 : 0;
        }
        return blue > all / 2;
    };
    const int bottom = m_list->GetClientSize().y;
    // A message colour without a message paints no bar.
    EXPECT_FALSE(bluish(paint(), bottom - 10));
    m_list->setMessage("Rendering the preview");
    const wxImage image = paint();
    // Rows 19 and 2 above the bottom belong to the bar and row 22 does not, which pins its height
    // to about 20 pixels.
    EXPECT_TRUE(bluish(image, bottom - 19));
    EXPECT_TRUE(bluish(image, bottom - 2));
    EXPECT_FALSE(bluish(image, bottom - 22));
    // Translucent: the background shows through.
    const wxColour probe = testsupport::pixelAt(image, image.GetWidth() - 100, bottom - 2);
    EXPECT_GT(probe.Red(), 40);
    EXPECT_LT(probe.Red(), 200);
}
