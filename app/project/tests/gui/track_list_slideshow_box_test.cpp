#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "app/production/music/music_manager.h"
#include "app/project/model/slide_duration_defaults.h"
#include "app/project/tests/gui/clip_item_media.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_timeline_row.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show.h"
#include "app/show/show_history.h"
#include "app/show/show_layout.h"
#include "app/show/show_operation.h"
#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/thread/reading_threads.h"
#include "graphics/document/skin_manager.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/model/credits_wizard_result.h"
#include "tests/support/bytes_read.h"
#include "tests/support/held_read.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"

namespace gen = kestrel::media::testgen;

using namespace med;
using peru::P;

namespace {

struct SlideshowBoxMenuListener : ITracklistBoxMenuListener
{
    void addAtTime(double time) override { added.push_back(time); }
    void editContextItem(CDynamicRowListBoxRowItem* item) override { edited.push_back(item); }
    std::vector<double> added;
    std::vector<CDynamicRowListBoxRowItem*> edited;
};

struct SlideshowBoxEmptyClicks : ITrackListBoxEmptyClickListener
{
    void onEmptyClick(CTrackListBox*) override { ++count; }
    int count = 0;
};

struct SlideshowBoxRemovals : IDynamicRowItemChangeListener
{
    void onItemSelected(CDynamicRowListBox*, CDynamicRowListBoxRowItem*) override {}
    void onItemRemoved(CDynamicRowListBox*, CDynamicRowListBoxRowItem* item) override { removed.push_back(item); }
    std::vector<CDynamicRowListBoxRowItem*> removed;
};

class SlideshowBox : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const wxString program = testsupport::formProgramFolderWithBuiltSkin({"default", "graphics"});
        ASSERT_FALSE(program.empty());
        graphics::CSkinManager::GetInstance()->SetArtDirectory(wxFileName::DirName(program + "/skins/graphics"));
    }

    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "track list", wxDefaultPosition, wxSize(800, 400));
        m_frame->Bind(EVT_MED_NOTIFICATION, [this](wxCommandEvent& event) {
            if (event.GetId() == kNotifyMainRowLaidOut)
                ++m_laidOut;
        });
        m_durations = createSlideDurationOfApp();
        m_music = peru::adoptPtr(new CMusicManager);
        m_list = new CSlideshowTrackListBox(m_frame, &m_menus, m_durations, m_music);
        // Test pictures are no files: the thumbnail worker must not report them unreadable on its own.
        m_list->getResolver()->pause();
        // The list's size, and what it places by it, is read once the window manager has framed the window: the
        // frame's client area shrinks by the frame's border when the manager tells its size.
        ASSERT_TRUE(testsupport::showOnScreen(*m_frame));
    }

    void TearDown() override
    {
        m_frame->Destroy();
        wxYield();
    }

    void pump()
    {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }

    P<CTrackListBoxPictureItem> addPicture(const char* name = "a.jpg")
    {
        return projecttest::addPictureItem(*m_list, wxFileName("/pictures/" + wxString(name)), 5, -1);
    }

    // Pictures a, b and c of 5 s laid out with 2 s transitions, then a made 8 s long and fixed: a paste of it gives c
    // that length.
    std::pair<P<CTrackListBoxPictureItem>, P<CTrackListBoxPictureItem>> threePicturesTheFirstFixedAt8()
    {
        const P<CTrackListBoxPictureItem> a = addPicture("a.jpg");
        addPicture("b.jpg");
        const P<CTrackListBoxPictureItem> c = addPicture("c.jpg");
        projecttest::layOut(*m_list, nullptr, 5, 2);
        EXPECT_TRUE(projecttest::editShowItemOf(*m_list, a.get(), [](CShowItem& item) {
            item.length = 8;
            item.autoResizable = false;
        }));
        return {a, c};
    }

    static P<CCreditsWizardResult> credits(std::int32_t position)
    {
        P<CCreditsWizardResult> result = CCreditsWizardResult::create();
        result->setBackgroundColour(*wxBLUE);
        result->setPosition(position);
        return result;
    }

    std::string menuOf(CDynamicRowListBoxRowItem* item)
    {
        wxMenu menu;
        bool show = false;
        m_list->fillContextMenu(item, &menu, show);
        EXPECT_TRUE(show);
        std::string text;
        bool afterSeparator = false;
        for (const wxMenuItem* entry : menu.GetMenuItems()) {
            if (entry->IsSeparator()) {
                text += " |";
                afterSeparator = true;
                continue;
            }
            if (!text.empty())
                text += afterSeparator ? " " : ", ";
            text += std::to_string(entry->GetId()) + " " + entry->GetItemLabelText().ToStdString();
            afterSeparator = false;
        }
        return text;
    }

    std::string describeMain()
    {
        std::string text;
        CDynamicRowListBoxRowImpl& row = m_list->getMainRow();
        for (int i = 0; i < row.getItemCount(); ++i) {
            CDynamicRowListBoxRowItem* item = row.getItem(i).get();
            const char kind = dynamic_cast<CTrackListBoxPictureItem*>(item)           ? 'P'
                              : dynamic_cast<CTrackListBoxVideoTransitionItem*>(item) ? 'T'
                                                                                      : 'C';
            text += wxString::Format("%s%c%g-%g", text.empty() ? "" : " ", kind, item->getStart(), item->getEnd())
                        .ToStdString();
        }
        return text;
    }

    std::string rowsAgainstShow() { return projecttest::rowsAgainstTheirShow(*m_list); }

    wxFrame* m_frame = nullptr;
    CSlideshowTrackListBox* m_list = nullptr;
    SlideshowBoxMenuListener m_menus;
    P<CSlideDuration> m_durations;
    P<CMusicManager> m_music;
    int m_laidOut = 0;
};

TEST_F(SlideshowBox, ANewListHasItsRowsAndNoMarkers)
{
    ASSERT_EQ(m_list->getRowCount(), 7);
    EXPECT_NE(dynamic_cast<CTrackListBoxTimelineRow*>(m_list->getRow(0).get()), nullptr);
    for (int spacer : {1, 3, 6})
        EXPECT_NE(dynamic_cast<CDynamicRowListBoxRowSpacer*>(m_list->getRow(spacer).get()), nullptr) << spacer;
    EXPECT_EQ(m_list->getRow(CTrackListBox::kMainRow).get(), &m_list->getMainRow());
    EXPECT_EQ(m_list->getRow(CTrackListBox::kCreditsRow).get(), &m_list->getCreditsRow());
    EXPECT_EQ(m_list->getRow(CTrackListBox::kSubtitleRow).get(), &m_list->getSubtitleRow());
    EXPECT_EQ(m_list->getMainRow().getHeight(), 65);
    EXPECT_EQ(m_list->getCreditsRow().getHeight(), 22);
    for (int row = 0; row < m_list->getRowCount(); ++row)
        EXPECT_EQ(m_list->getRow(row)->getItemCount(), 0) << row;
    EXPECT_TRUE(m_list->getSelection().empty());
    EXPECT_FALSE(m_list->hasItems());
    EXPECT_EQ(m_list->getTotalLength(), 0);
    EXPECT_EQ(m_list->getTimeScale(), 25.0);
    EXPECT_TRUE(m_list->isWrapMode());
    EXPECT_EQ(m_list->GetMinSize().y, 180);
    for (int kind : {0, 1, 2, 3, -1})
        EXPECT_EQ(m_list->getMarker(kind), -1) << kind;
    m_list->setMarker(1, 4.5);
    m_list->setMarker(3, 7);
    EXPECT_EQ(m_list->getMarker(1), 4.5);
    EXPECT_EQ(m_list->getMarker(3), -1);
}

// A picture added goes into the list's show at once, at the end or at its start among the items, and the row item
// that draws it is the one answered.
TEST_F(SlideshowBox, AddsPicturesAtTheEndOrAtTheirStart)
{
    P<CTrackListBoxPictureItem> appended = addPicture();
    EXPECT_EQ(rowsAgainstShow(), "");
    P<CTrackListBoxPictureItem> placed = projecttest::addPictureItem(*m_list, wxFileName("/pictures/b.jpg"), 4, 12);
    EXPECT_EQ(rowsAgainstShow(), "");
    P<CTrackListBoxPictureItem> next = projecttest::addPictureItem(*m_list, wxFileName("/pictures/c.jpg"), 3, -1);
    EXPECT_EQ(rowsAgainstShow(), "");
    P<CTrackListBoxPictureItem> between = projecttest::addPictureItem(*m_list, wxFileName("/pictures/d.jpg"), 2, 12);
    EXPECT_EQ(rowsAgainstShow(), "");
    EXPECT_EQ(std::make_pair(appended->getStart(), appended->getEnd()), std::make_pair(0.0, 5.0));
    EXPECT_EQ(std::make_pair(placed->getStart(), placed->getEnd()), std::make_pair(12.0, 16.0));
    EXPECT_EQ(std::make_pair(next->getStart(), next->getEnd()), std::make_pair(16.0, 19.0));
    EXPECT_EQ(std::make_pair(between->getStart(), between->getEnd()), std::make_pair(12.0, 14.0));
    EXPECT_TRUE(m_list->hasItems());
    EXPECT_EQ(m_list->countPictures(), 4);
    EXPECT_EQ(m_list->getResolver()->getPendingCount(), 4) << "each picture asks for its thumbnail";

    const CShow& show = *m_list->getShow();
    std::vector<wxString> names;
    for (const CShowItem& item : show.getItems(ShowTrack::main))
        names.push_back(item.file.GetFullName());
    EXPECT_EQ(names, (std::vector<wxString>{"a.jpg", "b.jpg", "d.jpg", "c.jpg"})) << "no layout ran";
    for (const P<CTrackListBoxPictureItem>& item : {appended, placed, next, between})
        EXPECT_NE(show.findItem(ShowTrack::main, item->getShowId()), CShow::npos);

    projecttest::layOut(*m_list, nullptr, 5, 2);
    EXPECT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19 T19-21 P21-26");
    EXPECT_EQ(rowsAgainstShow(), "");
}

// Pictures added after a load join the show the list drew from the loaded one, which takes its rows first.
TEST_F(SlideshowBox, PicturesAddedAfterALoadJoinTheLoadedShow)
{
    const P<CShow> loaded = CShow::create(m_durations);
    CShowItem picture;
    picture.file = wxFileName("/pictures/a.jpg");
    picture.length = 5;
    loaded->appendItem(ShowTrack::main, picture);
    CShowItem title;
    title.kind = ShowItemKind::title;
    title.document = graphics::CGraphicDocument::Create();
    title.length = 2;
    loaded->appendItem(ShowTrack::titles, title);
    addPicture("old.jpg");
    m_list->clearAllItems();
    const std::uint64_t loadedId = loaded->getItems(ShowTrack::main).front().id;
    ASSERT_TRUE(m_list->takeShow(*loaded));

    const P<CTrackListBoxPictureItem> added = addPicture("b.jpg");
    EXPECT_EQ(rowsAgainstShow(), "");
    ASSERT_EQ(describeMain(), "P0-5 P5-10");
    EXPECT_EQ(m_list->getShow()->getItems(ShowTrack::main).front().id, loadedId);
    EXPECT_EQ(m_list->getShow()->getItems(ShowTrack::titles).size(), 1u);
}

TEST_F(SlideshowBox, ContextMenusFollowTheItemKind)
{
    P<CTrackListBoxPictureItem> picture = addPicture();
    addPicture("b.jpg");
    projecttest::layOut(*m_list, nullptr, 5, 2);
    auto transition = P<CTrackListBoxVideoTransitionItem>(
        dynamic_cast<CTrackListBoxVideoTransitionItem*>(m_list->getMainRow().getItem(1).get()));
    ASSERT_TRUE(transition);
    P<CTrackListBoxSubtitleItem> subtitle = m_list->addTitle({}, 1, 2, -1, 0);
    P<CTrackListBoxCreditsItem> creditsItem = m_list->addCreditsItem(credits(CCreditsWizardResult::cp_end), 4);

    struct Case
    {
        const char* what;
        CDynamicRowListBoxRowItem* item;
        const char* expected;
    };
    const Case before[] = {
        {"nothing", nullptr, "6260 Add"},
        {"a picture", picture.get(), "6260 Add | 6262 Copy | 1 Delete"},
        {"a transition", transition.get(), "6260 Add | 6262 Copy | 6261 Edit"},
        {"a subtitle", subtitle.get(), "6260 Add | 6257 Edit | 1 Delete"},
        {"credits", creditsItem.get(), "6260 Add | 6257 Edit"},
        {"credits in their row", creditsItem->getPartner().get(), "6260 Add | 6257 Edit"},
    };
    for (const Case& c : before) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(menuOf(c.item), c.expected);
        EXPECT_EQ(m_list->getContextItem().get(), c.item);
    }

    // Copy on the picture's menu: pictures, and only pictures, now take a paste.
    menuOf(picture.get());
    wxCommandEvent copy(wxEVT_MENU, CTrackListBox::kMenuCopy);
    m_list->ProcessWindowEvent(copy);
    EXPECT_EQ(m_list->getCopyBuffer().getItem(), picture.get());
    EXPECT_EQ(menuOf(picture.get()), "6260 Add | 6262 Copy, 6263 Paste | 1 Delete");
    EXPECT_EQ(menuOf(transition.get()), "6260 Add | 6262 Copy | 6261 Edit");

    // Edit and Add reach the main window.
    menuOf(transition.get());
    wxCommandEvent edit(wxEVT_MENU, CTrackListBox::kMenuEditTransition);
    m_list->ProcessWindowEvent(edit);
    wxCommandEvent add(wxEVT_MENU, CTrackListBox::kMenuAdd);
    m_list->ProcessWindowEvent(add);
    ASSERT_EQ(m_menus.edited.size(), 1u);
    EXPECT_EQ(m_menus.edited[0], transition.get());
    EXPECT_EQ(m_menus.added.size(), 1u);
}

TEST_F(SlideshowBox, AnUnreadablePictureRemovesOnlyItself)
{
    P<CTrackListBoxPictureItem> first = addPicture("same.jpg");
    P<CTrackListBoxPictureItem> second = addPicture("same.jpg");
    projecttest::layOut(*m_list, nullptr, 5, 2);
    ASSERT_EQ(describeMain(), "P0-5 T5-7 P7-12");
    second->markUnreadable();
    pump();
    ASSERT_EQ(m_list->getMainRow().getItemCount(), 1);
    EXPECT_EQ(m_list->getMainRow().getItem(0), first);
    EXPECT_EQ(rowsAgainstShow(), "") << "the picture left the show";
    const wxArrayString failed = m_list->getResolver()->takeFailedFiles();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], "same.jpg");
}

TEST_F(SlideshowBox, CreditsGoTogetherWithTheirPartner)
{
    for (const bool viaPartner : {false, true}) {
        SCOPED_TRACE(viaPartner ? "through the credits row" : "through the main row");
        SlideshowBoxRemovals removals;
        m_list->setItemChangeListener(&removals);
        addPicture();
        projecttest::layOut(*m_list, nullptr, 5, 2);
        P<CTrackListBoxCreditsItem> item = m_list->addCreditsItem(credits(CCreditsWizardResult::cp_begin), 4);
        ASSERT_EQ(describeMain(), "C0-4 P4-9");
        ASSERT_EQ(m_list->getCreditsRow().getItemCount(), 1);
        const P<CTrackListBoxSubtitleCreditsItem> partner = item->getPartner();
        m_list->removeItem(viaPartner ? static_cast<CDynamicRowListBoxRowItem*>(partner.get()) : item.get());
        EXPECT_EQ(m_list->getCreditsRow().getItemCount(), 0);
        EXPECT_EQ(describeMain(), "P0-5");
        const std::vector<CDynamicRowListBoxRowItem*> once = {item.get(), partner.get()};
        std::vector<CDynamicRowListBoxRowItem*> removed = removals.removed;
        std::sort(removed.begin(), removed.end());
        std::vector<CDynamicRowListBoxRowItem*> expected = once;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(removed, expected);
        m_list->setItemChangeListener(nullptr);
        m_list->clearAllItems();
    }
}

TEST_F(SlideshowBox, AnEmptyListTellsOfALeftPress)
{
    SlideshowBoxEmptyClicks clicks;
    m_list->setEmptyClickListener(&clicks);
    P<CTrackListBoxPictureItem> picture = addPicture();
    projecttest::layOut(*m_list, nullptr, 5, 2);
    const auto press = [this] {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetPosition(wxPoint(300, 10));
        event.SetEventObject(m_list);
        m_list->ProcessWindowEvent(event);
        wxMouseEvent release(wxEVT_LEFT_UP);
        release.SetPosition(wxPoint(300, 10));
        m_list->ProcessWindowEvent(release);
    };
    press();
    EXPECT_EQ(clicks.count, 0);
    m_list->removeItem(picture.get());
    EXPECT_FALSE(m_list->hasItems());
    press();
    EXPECT_EQ(clicks.count, 1);
}

TEST_F(SlideshowBox, EveryRelayoutTellsTheParent)
{
    addPicture();
    addPicture("b.jpg");
    P<CTrackListBoxPictureItem> third = addPicture("c.jpg");
    projecttest::layOut(*m_list, nullptr, 5, 2);
    projecttest::layOut(*m_list, nullptr, 4, 1, false, true);
    pump();
    EXPECT_EQ(m_laidOut, 2);
    EXPECT_EQ(describeMain(), "P0-4 T4-5 P5-9 T9-10 P10-14");

    // Transitions are never deleted by the user; a selection of them deletes nothing, yet lays out.
    m_list->setSelection({m_list->getMainRow().getItem(1)});
    m_list->deleteSelectedItems();
    EXPECT_EQ(describeMain(), "P0-4 T4-5 P5-9 T9-10 P10-14");
    m_list->setSelection({third});
    m_list->deleteSelectedItems();
    EXPECT_EQ(describeMain(), "P0-4 T4-5 P5-9");
    m_list->addCreditsItem(credits(CCreditsWizardResult::cp_end), 3);
    pump();
    EXPECT_EQ(m_laidOut, 5);
}

TEST_F(SlideshowBox, DeletingAPictureFitsTheRestToTheMusic)
{
    m_durations->setAutoLengthEnabled(true);
    m_durations->setMusicLoopCount(1);
    m_music->add(peru::adoptPtr(new CMusicItem("song", "/music/song.mp3", 60)));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        addPicture(name);
    m_list->relayout(false, false);
    double p = 0, t = 0, total = 0;
    m_durations->computeDurations(4, 3, 60, p, t, total);
    CDynamicRowListBoxRowImpl& row = m_list->getMainRow();
    const auto lengthOf = [&row](int i) { return row.getItem(i)->getEnd() - row.getItem(i)->getStart(); };
    EXPECT_NEAR(lengthOf(0), p, 1e-9);
    EXPECT_NEAR(m_list->getTotalLength(), 60, 1e-9);

    m_list->setSelection({row.getItem(2)});
    m_list->deleteSelectedItems();
    m_durations->computeDurations(3, 2, 60, p, t, total);
    EXPECT_NEAR(lengthOf(0), p, 1e-9);
    EXPECT_NEAR(lengthOf(1), t, 1e-9);
    EXPECT_EQ(m_list->countPictures(), 3);
    EXPECT_NEAR(m_list->getTotalLength(), 60, 1e-9);
}

// Cutting the show at a time cuts its titles there (those that start there or later leave it) and fits its overlay
// credits to its content, by edits of the show; the rows follow.
TEST_F(SlideshowBox, CuttingTitlesAndOverlayCreditsAtTheShowsEndEditsTheShow)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        addPicture(name);
    projecttest::layOut(*m_list, nullptr, 5, 2);
    const P<CTrackListBoxSubtitleItem> across = m_list->addTitle({}, 13, 4, -1, 0);
    const P<CTrackListBoxSubtitleItem> after = m_list->addTitle({}, 17, 2, -1, 0);
    const P<CCreditsWizardResult> overlay = credits(CCreditsWizardResult::cp_end);
    overlay->setBackgroundTransparent();
    const P<CTrackListBoxCreditsItem> closing = m_list->addCreditsItem(overlay, 3);
    ASSERT_NEAR(m_list->getTotalLength(), 19, 1e-9);
    const CShow& show = *m_list->getShow();

    projecttest::CShowEditCounter titlesCut(m_list->getShow(), CShowChange::changed, ShowTrack::titles);
    projecttest::CShowEditCounter titlesGone(m_list->getShow(), CShowChange::removed, ShowTrack::titles);
    m_list->trimSubtitlesTo(15);
    EXPECT_EQ(titlesCut.edits, 1);
    EXPECT_EQ(titlesGone.edits, 1);
    ASSERT_EQ(show.getItems(ShowTrack::titles).size(), 1u);
    EXPECT_EQ(show.getItem(ShowTrack::titles, 0).id, across->getShowId());
    EXPECT_DOUBLE_EQ(show.getItem(ShowTrack::titles, 0).length, 2);
    EXPECT_EQ(std::make_pair(across->getStart(), across->getEnd()), std::make_pair(13.0, 15.0));
    EXPECT_EQ(rowsAgainstShow(), "");

    projecttest::layOut(*m_list, nullptr, 0.5, 0.2, false, true);
    ASSERT_LT(med::getContentLength(*m_list->getShow()), 3);
    projecttest::CShowEditCounter creditsFitted(m_list->getShow(), CShowChange::changed, ShowTrack::main);
    m_list->fitOverlayCredits();
    EXPECT_EQ(creditsFitted.edits, 1);
    const std::size_t fitted = show.findItem(ShowTrack::main, closing->getShowId());
    ASSERT_NE(fitted, CShow::npos);
    EXPECT_NEAR(show.getItem(ShowTrack::main, fitted).length, med::getContentLength(*m_list->getShow()), 1e-9);
    EXPECT_NEAR(closing->getEnd() - closing->getStart(), med::getContentLength(*m_list->getShow()), 1e-9);
    EXPECT_EQ(rowsAgainstShow(), "");

    creditsFitted.stop();
    projecttest::CShowEditCounter changes(m_list->getShow(), CShowChange::changed);
    projecttest::CShowEditCounter resets(m_list->getShow(), CShowChange::reset);
    m_list->fitOverlayCredits();
    m_list->trimSubtitlesTo(100);
    EXPECT_EQ(changes.edits + resets.edits, 0) << "nothing to cut: the show is left alone";
}

// The layout moves the show's titles with the items they lie on, by edits of the show's titles, and their row items
// follow.
TEST_F(SlideshowBox, SubtitlesTravelWithThePicturesUnderThem)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        addPicture(name);
    projecttest::layOut(*m_list, nullptr, 5, 2);
    P<CTrackListBoxSubtitleItem> onSecond = m_list->addTitle({}, 8, 2, -1, 0);
    P<CTrackListBoxSubtitleItem> acrossTransition = m_list->addTitle({}, 4, 2, -1, 0);
    projecttest::CShowEditCounter titleEdits(m_list->getShow(), CShowChange::changed, ShowTrack::titles);
    const CShow& show = *m_list->getShow();
    const auto titleOfShow = [&show](const P<CTrackListBoxSubtitleItem>& title) {
        const std::size_t i = show.findItem(ShowTrack::titles, title->getShowId());
        return i == CShow::npos ? std::make_pair(-1.0, -1.0)
                                : std::make_pair(show.getItem(ShowTrack::titles, i).start,
                                                 show.getItem(ShowTrack::titles, i).start +
                                                     show.getItem(ShowTrack::titles, i).length);
    };

    projecttest::layOut(*m_list, nullptr, 10, 2, true, false);
    EXPECT_EQ(describeMain(), "P0-10 T10-12 P12-22 T22-24 P24-34");
    EXPECT_NEAR(onSecond->getStart(), 14, 1e-9);
    EXPECT_NEAR(onSecond->getEnd(), 16, 1e-9) << "the length is kept";
    EXPECT_NEAR(acrossTransition->getStart(), 8, 1e-9);
    EXPECT_EQ(titleEdits.edits, 2) << "each title moved by an edit of the show";
    EXPECT_EQ(titleOfShow(onSecond), std::make_pair(onSecond->getStart(), onSecond->getEnd()));
    EXPECT_EQ(rowsAgainstShow(), "");

    projecttest::layOut(*m_list, nullptr, 5, 2);
    EXPECT_NEAR(onSecond->getStart(), 8, 1e-9);
    EXPECT_NEAR(onSecond->getEnd(), 9, 1e-9) << "the end follows its picture";
    EXPECT_EQ(titleEdits.edits, 4);
    EXPECT_EQ(titleOfShow(onSecond), std::make_pair(onSecond->getStart(), onSecond->getEnd()));
    EXPECT_EQ(rowsAgainstShow(), "");

    projecttest::layOut(*m_list, nullptr, 10, 2, false, true);
    EXPECT_NEAR(onSecond->getStart(), 8, 1e-9) << "skipped subtitles stay";
    EXPECT_EQ(titleEdits.edits, 4);
    EXPECT_EQ(rowsAgainstShow(), "");
}

TEST_F(SlideshowBox, ZoomButtonsPostMenuCommandsToTheParent)
{
    std::vector<int> commands;
    m_frame->Bind(wxEVT_MENU, [&](wxCommandEvent& event) { commands.push_back(event.GetId()); });
    const wxSize client = m_list->GetClientSize();
    const int right = client.x - m_list->getScrollBar()->GetSize().x;
    const wxSize zoom(24, 24);
    for (const wxPoint point : {wxPoint(right - 2, client.y - 2), wxPoint(right - zoom.x - 2, client.y - 2)}) {
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetPosition(point);
        m_list->ProcessWindowEvent(press);
    }
    pump();
    EXPECT_EQ(commands, (std::vector<int>{CTrackListBox::kMenuZoomIn, CTrackListBox::kMenuZoomOut}));
    EXPECT_TRUE(m_list->getSelection().empty());
}

class SlideshowBoxClips : public SlideshowBox
{
protected:
    static void SetUpTestSuite()
    {
        SlideshowBox::SetUpTestSuite();
        getMovieEditorApp()->setService(AppService::kestrelHandler, peru::adoptPtr(new CKestrelHandler));
        s_clip = new wxString(wxFileName::CreateTempFileName("clip") + ".mp4");
        gen::ClipSpec spec;
        spec.seconds = 60;
        spec.fps = 5;
        spec.width = 64;
        spec.height = 36;
        spec.gop = 25;
        spec.audio = false;
        gen::writeClip(s_clip->ToStdString(), spec);
    }
    static void TearDownTestSuite()
    {
        getMovieEditorApp()->setService(AppService::kestrelHandler, nullptr);
        wxRemoveFile(*s_clip);
        delete s_clip;
    }
    static wxString* s_clip;
};
wxString* SlideshowBoxClips::s_clip = nullptr;

// A clip goes in at once whatever its file: what the caller measured goes into the show, and a file nothing has read
// yet (hundreds of gigabytes the engine reads through, sparse) is read by the list's workers while the window
// handles its events, no more at a time than there are workers however many clips wait. Clips the list lets go of
// stop their reads.
TEST_F(SlideshowBoxClips, SlowClipsGoInAtOnceAndAreReadByTheListsWorkers)
{
    const wxString slow = wxFileName::CreateTempFileName("slowclip") + ".wav";
    const gen::RecordingSpec endless = gen::unfinishedAdpcmRecording(2000 * 3600.0);
    gen::writeRecording(slow.ToStdString(), endless);
    const P<CTrackListBoxVideoItemResolver> resolver = m_list->getResolver();
    resolver->setStartDelay(0);
    resolver->resume();
    const int threadsBefore = clip_item_test::processThreads();
    const std::int64_t readBefore = testsupport::bytesReadByThisProcess();
    CVideoClipMeasure unread;
    unread.length = 5;
    std::vector<P<CTrackListBoxVideoClipItem>> clips;
    for (int i = 0; i < 50; ++i) {
        clips.push_back(projecttest::addVideoClipItem(*m_list, wxFileName(slow), 0, unread));
        ASSERT_TRUE(clips.back());
        EXPECT_FALSE(clips.back()->hasMedia());
    }
    EXPECT_EQ(m_list->getShow()->getItems(ShowTrack::main).size(), 50u);
    EXPECT_NEAR(m_list->getMainRow().getLength(), 250, 1e-9);
    ASSERT_TRUE(testsupport::pumpUntil(
        [&] { return testsupport::bytesReadByThisProcess() - readBefore > (std::int64_t(256) << 20); }, 1000));
    ASSERT_TRUE(clip_item_test::aPostedEventIsHandled());
    // A worker waits for its probe on the probe's own thread, so that a read that never returns holds only that one.
    EXPECT_LE(clip_item_test::processThreads() - threadsBefore, 2 * resolver->getWorkerLimit())
        << "a thread a worker and one its probe, not a clip";
    for (const P<CTrackListBoxVideoClipItem>& clip : clips)
        EXPECT_EQ(clip->getShortInfoText(), wxFileName(slow).GetFullName() + "\nReading the file...");

    m_list->clearAllItems();
    clips.clear();
    resolver->joinWorker();
    const std::int64_t readAtEnd = testsupport::bytesReadByThisProcess();
    EXPECT_LT(readAtEnd - readBefore, std::int64_t(endless.fileBytes / 100)) << "the reads stopped";
    EXPECT_TRUE(clip_item_test::threadsDownTo(threadsBefore)) << "the workers ended";
    pump();
    EXPECT_LT(testsupport::bytesReadByThisProcess() - readAtEnd, 1 << 20);
    wxRemoveFile(slow);
}

// The window's thread reads no clip's file: a loaded show's clips come measured by the load's thread, and rows made
// again from the show, for a clip they never drew, draw it as long as the show has it.
TEST_F(SlideshowBoxClips, TheRowsDrawClipsAsTheShowHasThemWithoutReadingTheirFiles)
{
    const P<CKestrelHandler> engine = getMovieEditorApp()->getKestrelHandler();
    ASSERT_TRUE(engine);
    const std::uint64_t before = engine->getProbeCount();
    const P<CShow> loaded = CShow::create(m_durations);
    CShowItem clip;
    clip.kind = ShowItemKind::videoClip;
    clip.file = wxFileName(*s_clip);
    clip.length = 10;
    const std::uint64_t id = loaded->appendItem(ShowTrack::main, clip);
    ASSERT_TRUE(m_list->takeShow(*loaded));
    EXPECT_EQ(describeMain(), "C0-10");
    EXPECT_EQ(engine->getProbeCount(), before) << "the load";

    const CShowTracks withClip = m_list->getShow()->getTracks();
    m_list->getShow()->removeItems({id});
    ASSERT_EQ(describeMain(), "");
    m_list->getShow()->restoreTracks(withClip);
    EXPECT_EQ(describeMain(), "C0-10");
    EXPECT_EQ(rowsAgainstShow(), "");
    EXPECT_EQ(engine->getProbeCount(), before) << "the rows made again";
}

TEST_F(SlideshowBoxClips, ClipsTakeTheirLengthOffsetAndPlace)
{
    addPicture();
    P<CTrackListBoxVideoClipItem> capped = projecttest::addVideoClipItem(
        *m_list, wxFileName(*s_clip), -1, measureVideoClip(wxFileName(*s_clip), 10, nullptr));
    ASSERT_TRUE(capped);
    EXPECT_EQ(std::make_pair(capped->getStart(), capped->getEnd()), std::make_pair(5.0, 15.0));
    EXPECT_EQ(capped->getFileOffset(), 0);
    P<CTrackListBoxVideoClipItem> whole = projecttest::addVideoClipItem(
        *m_list, wxFileName(*s_clip), 5, measureVideoClip(wxFileName(*s_clip), 0, nullptr));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getStart(), 15);
    EXPECT_NEAR(whole->getEnd() - whole->getStart(), 60, 0.25);
    EXPECT_EQ(whole->getFileOffset(), 5);
    EXPECT_EQ(m_list->countVideoClips(), 2);

    EXPECT_EQ(rowsAgainstShow(), "");
    const std::size_t index = m_list->getShow()->findItem(ShowTrack::main, whole->getShowId());
    ASSERT_EQ(index, 2u) << "the clip went into the show";
    EXPECT_EQ(m_list->getShow()->getItem(ShowTrack::main, index).fileOffset, 5);

    EXPECT_FALSE(projecttest::addVideoClipItem(*m_list, wxFileName("/movies/missing.mp4"), 0,
                                               measureVideoClip(wxFileName("/movies/missing.mp4"), -1, nullptr)));
    EXPECT_EQ(m_list->getMainRow().getItemCount(), 3) << "a file without video adds nothing";
    EXPECT_EQ(m_list->getShow()->getItems(ShowTrack::main).size(), 3u);
}

} // namespace

namespace {

// Each item of the show's main track as describeMain writes a row item.
std::string describeShowMain(const CShow& show)
{
    std::string text;
    for (const CShowItem& item : show.getItems(ShowTrack::main)) {
        const char kind = item.kind == ShowItemKind::picture ? 'P' : item.kind == ShowItemKind::transition ? 'T' : 'C';
        text += wxString::Format("%s%c%g-%g", text.empty() ? "" : " ", kind, item.start, item.start + item.length)
                    .ToStdString();
    }
    return text;
}

} // namespace

// The list draws one show: a layout lays it out and the rows follow, an edit made on the show (an undo step) makes the
// rows again at the show's times and its undo brings them back, and an item changed in place keeps its row item.
TEST_F(SlideshowBox, TheRowsFollowTheShowTheListDraws)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        addPicture(name);
    P<CTrackListBoxSubtitleItem> subtitle = m_list->addTitle({}, 6, 2, -1, 0);
    projecttest::layOut(*m_list, nullptr, 5, 2);
    const auto span = std::make_pair(subtitle->getStart(), subtitle->getEnd());
    const P<CShow> show = m_list->getShow();
    ASSERT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19");
    EXPECT_EQ(describeShowMain(*show), describeMain()) << "the rows draw the laid-out show";
    EXPECT_EQ(rowsAgainstShow(), "");
    ASSERT_EQ(show->getItems(ShowTrack::titles).size(), 1u);
    EXPECT_EQ(show->getItem(ShowTrack::titles, 0).document, subtitle->getDocument());

    const P<CShowOperation> removal = CShowOperation::create(show, "Delete", [](CShow& edited) {
        edited.removeItem(ShowTrack::main, 2);
        edited.removeItem(ShowTrack::main, 1);
    });
    ASSERT_TRUE(removal->Do());
    EXPECT_EQ(describeMain(), "P0-5 T12-14 P14-19");
    EXPECT_EQ(rowsAgainstShow(), "");
    EXPECT_EQ(m_list->countPictures(), 2);
    ASSERT_EQ(m_list->getSubtitleRow().getItemCount(), 1);
    auto* title = dynamic_cast<CTrackListBoxSubtitleItem*>(m_list->getSubtitleRow().getItem(0).get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getDocument(), subtitle->getDocument()) << "the title keeps its document";
    EXPECT_EQ(std::make_pair(title->getStart(), title->getEnd()), span);

    removal->Undo();
    EXPECT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19");
    EXPECT_EQ(rowsAgainstShow(), "");
    EXPECT_EQ(m_list->countPictures(), 3);
    const P<CDynamicRowListBoxRowItem> second = m_list->getMainRow().getItem(2);
    ASSERT_TRUE(dynamic_cast<CTrackListBoxPictureItem*>(second.get()));
    EXPECT_EQ(static_cast<CTrackListBoxPictureItem*>(second.get())->getFile().GetFullName(), "b.jpg");

    show->changeItem(ShowTrack::main, 2, [](CShowItem& item) {
        item.rotation = 1.5;
        item.autoResizable = false;
    });
    EXPECT_EQ(m_list->getMainRow().getItem(2), second) << "changed in place";
    EXPECT_EQ(rowsAgainstShow(), "");
    EXPECT_EQ(static_cast<CTrackListBoxPictureItem*>(second.get())->getRotation(), 1.5);
    EXPECT_FALSE(static_cast<CTrackListBoxPictureItem*>(second.get())->getAutoresizable());

    // An edit of the item a row item draws goes to the show, and from there to the row item.
    const P<CDynamicRowListBoxRowItem> transition = m_list->getMainRow().getItem(1);
    ASSERT_TRUE(projecttest::editShowItemOf(*m_list, transition.get(), [](CShowItem& item) { item.manual = true; }));
    EXPECT_TRUE(show->getItem(ShowTrack::main, 1).manual);
    EXPECT_EQ(m_list->getMainRow().getItem(1), transition);
    EXPECT_TRUE(static_cast<CTrackListBoxVideoTransitionItem*>(transition.get())->isManual());
    EXPECT_FALSE(projecttest::editShowItemOf(*m_list, subtitle.get(), [](CShowItem&) {})) << "not on the main row";
}

// Each row item holds the id of the show item it draws, from a load on; the list's show keeps those ids through
// its layouts, and a picture added to the rows joins it with an id of its own.
TEST_F(SlideshowBox, RowItemsHoldTheIdsOfTheShowItemsTheyDraw)
{
    const P<CShow> loaded = CShow::create(m_durations);
    CShowItem picture;
    picture.file = wxFileName("/pictures/a.jpg");
    picture.length = 5;
    std::vector<std::uint64_t> ids{loaded->appendItem(ShowTrack::main, picture)};
    picture.file = wxFileName("/pictures/b.jpg");
    ids.push_back(loaded->appendItem(ShowTrack::main, picture));
    CShowItem title;
    title.kind = ShowItemKind::title;
    title.document = graphics::CGraphicDocument::Create();
    title.length = 2;
    const std::uint64_t titleId = loaded->appendItem(ShowTrack::titles, title);
    ASSERT_TRUE(m_list->takeShow(*loaded));
    ASSERT_EQ(m_list->getMainRow().getItemCount(), 2);
    EXPECT_EQ(m_list->getMainRow().getItem(0)->getShowId(), ids[0]);
    EXPECT_EQ(m_list->getMainRow().getItem(1)->getShowId(), ids[1]);
    EXPECT_EQ(m_list->getSubtitleRow().getItem(0)->getShowId(), titleId);

    const P<CTrackListBoxPictureItem> added = addPicture("c.jpg");
    projecttest::layOut(*m_list, nullptr, 5, 2);
    const CShow& show = *m_list->getShow();
    EXPECT_EQ(show.findItem(ShowTrack::main, ids[0]), 0u);
    EXPECT_EQ(show.findItem(ShowTrack::main, ids[1]), 2u);
    EXPECT_EQ(show.findItem(ShowTrack::titles, titleId), 0u);
    ASSERT_NE(added->getShowId(), 0u);
    EXPECT_EQ(show.findItem(ShowTrack::main, added->getShowId()), 4u);
    EXPECT_EQ(rowsAgainstShow(), "");
    const CTrackListBox::RowItemsById byId = m_list->getRowItemsById();
    EXPECT_EQ(byId.size(), 6u) << "three pictures, two transitions, a title";
    EXPECT_EQ(byId.at(added->getShowId()), added);

    // Laid out again with other durations, on the show: every row item stays with its id, at the show's new times.
    projecttest::layOut(*m_list, nullptr, 3, 1);
    EXPECT_EQ(describeMain(), "P0-3 T3-4 P4-7 T7-8 P8-11");
    EXPECT_TRUE(m_list->getRowItemsById() == byId);
    EXPECT_EQ(describeShowMain(show), describeMain());
    EXPECT_EQ(rowsAgainstShow(), "");
}

// A delete goes to the show: the selected items leave it by their ids in one change per track (a selected
// transition stays, the partner of credits stands for them), the rows are drawn from it and laid out again, and the
// list's listener hears of every item that went.
TEST_F(SlideshowBox, ADeleteTakesTheItemsOutOfTheShowAndTheRowsFollow)
{
    const P<CTrackListBoxPictureItem> a = addPicture("a.jpg");
    const P<CTrackListBoxPictureItem> b = addPicture("b.jpg");
    addPicture("c.jpg");
    const P<CTrackListBoxSubtitleItem> title = m_list->addTitle({}, 1, 2, -1, 0);
    projecttest::layOut(*m_list, nullptr, 5, 2);
    const P<CTrackListBoxCreditsItem> closing = m_list->addCreditsItem(credits(CCreditsWizardResult::cp_end), 3);
    ASSERT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19 C19-22");
    ASSERT_EQ(rowsAgainstShow(), "");
    const CShow& show = *m_list->getShow();
    const std::uint64_t transitionId = m_list->getMainRow().getItem(1)->getShowId();
    struct Heard : IShowListener
    {
        std::vector<ShowTrack> removed;
        void showChanged(const CShowChange& change) override
        {
            if (change.kind == CShowChange::removed)
                removed.push_back(change.track);
        }
    } heard;
    m_list->getShow()->addListener(&heard);
    SlideshowBoxRemovals removals;
    m_list->setItemChangeListener(&removals);

    m_list->setSelection({b, title, m_list->getMainRow().getItem(1), closing->getPartner()});
    m_list->deleteSelectedItems();
    m_list->getShow()->removeListener(&heard);
    m_list->setItemChangeListener(nullptr);

    EXPECT_EQ(describeMain(), "P0-5 T5-7 P7-12");
    EXPECT_EQ(rowsAgainstShow(), "");
    for (const CDynamicRowListBoxRowItem* gone :
         {static_cast<CDynamicRowListBoxRowItem*>(b.get()), static_cast<CDynamicRowListBoxRowItem*>(title.get()),
          static_cast<CDynamicRowListBoxRowItem*>(closing.get())}) {
        EXPECT_EQ(show.findItem(ShowTrack::main, gone->getShowId()), CShow::npos);
        EXPECT_EQ(show.findItem(ShowTrack::titles, gone->getShowId()), CShow::npos);
        EXPECT_NE(std::find(removals.removed.begin(), removals.removed.end(), gone), removals.removed.end());
    }
    EXPECT_EQ(show.findItem(ShowTrack::main, transitionId), 1u) << "the selected transition stays";
    EXPECT_EQ(m_list->getMainRow().getItem(0), a) << "the row items that stay are the same";
    EXPECT_EQ(m_list->getCreditsRow().getItemCount(), 0);
    EXPECT_EQ(heard.removed, (std::vector<ShowTrack>{ShowTrack::main, ShowTrack::titles})) << "one change each";
}

// A paste goes to the show: the copied picture's length and its fixed kind reach the show's item that the target draws
// by an edit of the show, and the rows follow it and the layout that comes after.
TEST_F(SlideshowBox, APasteEditsTheShowsItemAndTheRowsFollow)
{
    const auto [a, c] = threePicturesTheFirstFixedAt8();
    projecttest::layOut(*m_list, nullptr, 5, 2);
    ASSERT_EQ(describeMain(), "P0-8 T8-10 P10-15 T15-17 P17-22");
    projecttest::CShowEditCounter changes(m_list->getShow(), CShowChange::changed, ShowTrack::main);
    m_list->copyItem(a.get());
    m_list->pasteOntoItem(c.get());
    changes.stop();

    EXPECT_EQ(changes.edits, 1) << "one edit of the show's item the target draws";
    const CShowItem& pasted = m_list->getShow()->getItem(ShowTrack::main, 4);
    EXPECT_EQ(pasted.id, c->getShowId());
    EXPECT_FALSE(pasted.autoResizable);
    EXPECT_DOUBLE_EQ(pasted.length, 8);
    EXPECT_EQ(describeMain(), "P0-8 T8-10 P10-15 T15-17 P17-25");
    EXPECT_FALSE(c->getAutoresizable());
    EXPECT_EQ(rowsAgainstShow(), "");
}

// A row item whose item left the show (one a context menu or the clip editor still holds) is written by no edit: a
// paste onto it, or its title put back or moved, changes neither the rows nor the show, and makes no step.
TEST_F(SlideshowBox, ARowItemTheShowNoLongerHoldsIsWrittenByNoEdit)
{
    const auto [a, c] = threePicturesTheFirstFixedAt8();
    const P<CTrackListBoxSubtitleItem> title = m_list->addTitle({}, 1, 2, -1, 0);
    const P<CTrackListBoxSubtitleItem> other = m_list->addTitle({}, 2, 2, -1, 0);
    CShow& show = *m_list->getShow();
    show.removeItem(ShowTrack::main, show.findItem(ShowTrack::main, c->getShowId()));
    show.removeItem(ShowTrack::titles, show.findItem(ShowTrack::titles, title->getShowId()));
    projecttest::layOut(*m_list, nullptr, 5, 2);
    ASSERT_EQ(m_list->getSubtitleRow().getItemCount(), 1);
    ASSERT_EQ(rowsAgainstShow(), "");
    const std::string main = describeMain();
    const double cLength = c->getEnd() - c->getStart();
    const std::uint64_t edits = show.getEditCount();

    const struct
    {
        const char* edit;
        std::function<void()> make;
    } cases[] = {
        {"a paste onto the picture",
         [&] {
             m_list->copyItem(a.get());
             m_list->pasteOntoItem(c.get());
         }},
        {"the title put back", [&] { m_list->putBackTitle(title.get()); }},
        {"the title moved over the others", [&] { m_list->moveTitle(title.get(), true); }},
        {"the title moved under the others", [&] { m_list->moveTitle(title.get(), false); }},
        {"the title taken out", [&] { m_list->takeOutTitle(title.get()); }},
    };
    for (const auto& e : cases) {
        SCOPED_TRACE(e.edit);
        e.make();
        EXPECT_EQ(describeMain(), main);
        EXPECT_DOUBLE_EQ(c->getEnd() - c->getStart(), cLength);
        ASSERT_EQ(m_list->getSubtitleRow().getItemCount(), 1);
        EXPECT_EQ(m_list->getSubtitleRow().getItem(0), other);
        EXPECT_EQ(rowsAgainstShow(), "");
        EXPECT_EQ(show.getEditCount(), edits);
        EXPECT_EQ(m_list->getHistory().getStepCount(), 0);
    }
}

// A list that goes while its worker reads a picture whose read never returns (a hung network share) does not wait for
// it: the window goes at once, and the worker, once let go, ends without reaching the list it read for.
TEST_F(SlideshowBox, AListThatGoesDoesNotWaitForAReadThatNeverReturns)
{
    testsupport::CHeldRead held;
    CTrackListBoxResolverMedia media = CTrackListBoxResolverMedia::engineMedia();
    media.loadPicture = [&held](const wxString&, double, std::int32_t, double) {
        held.hold();
        return CPictureWithDate();
    };
    const P<CTrackListBoxVideoItemResolver> resolver = m_list->getResolver();
    resolver->setMedia(media);
    resolver->setStartDelay(0);
    addPicture("held.jpg");
    resolver->resume();
    ASSERT_TRUE(held.waitUntilHeld(1, std::chrono::seconds(20)));
    // Should the list wait for its worker, the read is let go after a while, so that it fails here rather than hangs.
    std::promise<void> gone;
    std::thread guard([&held, wait = gone.get_future()] {
        if (wait.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            held.release();
    });
    m_list->Destroy();
    m_list = nullptr;
    const int heldAfter = held.waiting();
    gone.set_value();
    guard.join();
    EXPECT_EQ(heldAfter, 1) << "the list went without waiting for the read";
    held.release();
    EXPECT_TRUE(testsupport::pumpUntil([] { return peru::readingThreadsUnderWay() == 0; }, 1000))
        << "the worker ended on its own";
    pump();
}

// The music list edits the show's own music: there is no other list, the durations fit the show to it, and an undo
// of the list's edits leaves the music chosen since as it is.
TEST_F(SlideshowBox, TheMusicListEditsTheShowsOwnMusic)
{
    const CShow& show = *m_list->getShow();
    addPicture("a.jpg");
    addPicture("b.jpg");
    const P<CTrackListBoxPictureItem> c = addPicture("c.jpg");
    projecttest::layOut(*m_list, nullptr, 5, 2);
    projecttest::CShowEditCounter musicEdits(m_list->getShow(), CShowChange::music);
    m_music->add(peru::adoptPtr(new CMusicItem(wxS("Song"), wxS("/music/song.mp3"), 30)));
    musicEdits.stop();
    EXPECT_EQ(musicEdits.edits, 1);
    ASSERT_EQ(show.getMusic().size(), 1u);
    EXPECT_EQ(show.getMusic()[0].file.GetFullPath(), wxS("/music/song.mp3"));
    EXPECT_DOUBLE_EQ(show.getMusic()[0].duration, 30);
    ASSERT_EQ(m_music->getCount(), 1);
    EXPECT_EQ(m_music->getItem(0)->getTitle(), wxS("Song"));
    EXPECT_DOUBLE_EQ(m_music->getTotalDuration(), 30);

    m_durations->setAutoLengthEnabled(true);
    double picture = 0, transition = 0, expectedPicture = 0, expectedTransition = 0, total = 0;
    m_list->computeDurations(picture, transition);
    m_durations->computeDurations(3, 2, 30, expectedPicture, expectedTransition, total);
    m_durations->setAutoLengthEnabled(false);
    EXPECT_DOUBLE_EQ(picture, expectedPicture);
    EXPECT_DOUBLE_EQ(transition, expectedTransition);

    CShowHistory history(m_list->getShow());
    history.setViews(m_list);
    ASSERT_TRUE(history.record("Delete", [this, c](CShow&) {
        m_list->setSelection({c});
        m_list->deleteSelectedItems();
    }));
    m_music->add(peru::adoptPtr(new CMusicItem(wxS("Later"), wxS("/music/later.mp3"), 12)));
    ASSERT_EQ(history.step(false), CShowHistory::Taken::showStep);
    EXPECT_EQ(m_list->countPictures(), 3);
    EXPECT_EQ(show.getMusic().size(), 2u) << "the undo keeps the music chosen since";
    ASSERT_EQ(history.step(true), CShowHistory::Taken::showStep);
    EXPECT_EQ(show.getMusic().size(), 2u) << "the redo too";
    EXPECT_EQ(rowsAgainstShow(), "");

    m_music->clear();
    EXPECT_TRUE(show.getMusic().empty());
    EXPECT_EQ(m_music->getCount(), 0);
}

// What a picture's thumbnail worker read (its size, its average colour) reaches the show at once, not only at the
// next layout.
TEST_F(SlideshowBox, APictureThatWasReadGivesTheShowItsSizeAndColour)
{
    const P<CTrackListBoxPictureItem> read = addPicture("a.jpg");
    addPicture("b.jpg");
    projecttest::layOut(*m_list, nullptr, 5, 2);

    wxImage image(40, 30);
    image.SetRGB(wxRect(0, 0, 40, 30), 30, 60, 90);
    CTrackListBoxItemResolverCommandEvent event(read.get());
    event.addFrame(0, image);
    m_list->GetEventHandler()->ProcessEvent(event);
    ASSERT_EQ(read->getImageSize(), wxSize(40, 30));

    const CShowItem& shown = m_list->getShow()->getItem(ShowTrack::main, 0);
    EXPECT_EQ(shown.imageSize, wxSize(40, 30));
    EXPECT_EQ(shown.averageColour, wxColour(30, 60, 90));
    EXPECT_EQ(m_list->getShow()->getItem(ShowTrack::main, 2).imageSize, wxSize(512, 512)) << "not read yet";
}

// Each read reaches the show item of its own picture, also where pictures share a file and the reads come in any
// order; a row changed since the last layout takes no read into the wrong item, and the next layout brings it.
TEST_F(SlideshowBox, EachReadPictureGivesItsOwnShowItemItsSizeAndColour)
{
    std::vector<P<CTrackListBoxPictureItem>> pictures;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "a.jpg", "b.jpg"})
        pictures.push_back(addPicture(name));
    projecttest::layOut(*m_list, nullptr, 5, 2);
    ASSERT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19 T19-21 P21-26 T26-28 P28-33");
    const auto read = [this](CTrackListBoxPictureItem& picture, int width, unsigned char grey) {
        wxImage image(width, 30);
        image.SetRGB(wxRect(0, 0, width, 30), grey, grey, grey);
        CTrackListBoxItemResolverCommandEvent event(&picture);
        event.addFrame(0, image);
        m_list->GetEventHandler()->ProcessEvent(event);
    };
    const auto sizes = [this] {
        std::vector<int> widths;
        for (const CShowItem& item : m_list->getShow()->getItems(ShowTrack::main))
            if (item.kind == ShowItemKind::picture)
                widths.push_back(item.imageSize.x);
        return widths;
    };
    read(*pictures[3], 41, 10);
    EXPECT_EQ(sizes(), (std::vector<int>{512, 512, 512, 41, 512})) << "the second a.jpg only";
    read(*pictures[1], 42, 20);
    read(*pictures[0], 43, 30);
    EXPECT_EQ(sizes(), (std::vector<int>{43, 42, 512, 41, 512}));
    EXPECT_EQ(m_list->getShow()->getItem(ShowTrack::main, 2).averageColour, wxColour(20, 20, 20));

    // The first picture goes without a layout: it leaves the show at once, and each read still lands on its own
    // picture's item.
    m_list->beginUpdate();
    m_list->removeItem(pictures[0].get());
    read(*pictures[4], 44, 40);
    read(*pictures[2], 45, 50);
    EXPECT_EQ(sizes(), (std::vector<int>{42, 45, 41, 44})) << "no read lands on another picture's item";
    m_list->endUpdate();
    projecttest::layOut(*m_list, nullptr, 5, 2);
    EXPECT_EQ(sizes(), (std::vector<int>{42, 45, 41, 44}));
}

// A read picture moves no item: what the rows keep of their items' times (the list's length, looked for over every
// item of a long show) holds through it, and an edit or a layout after it still gives the new length.
TEST_F(SlideshowBox, AReadPictureKeepsTheLengthTheRowsKeepAndAnEditAfterItChangesIt)
{
    std::vector<P<CTrackListBoxPictureItem>> pictures;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        pictures.push_back(addPicture(name));
    projecttest::layOut(*m_list, nullptr, 5, 2);
    ASSERT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19");
    ASSERT_DOUBLE_EQ(m_list->getTotalLength(), 19);

    const auto read = [this](CTrackListBoxPictureItem& picture) {
        wxImage image(40, 30);
        image.SetRGB(wxRect(0, 0, 40, 30), 30, 60, 90);
        CTrackListBoxItemResolverCommandEvent event(&picture);
        event.addFrame(0, image);
        m_list->GetEventHandler()->ProcessEvent(event);
        pump();
    };
    const std::uint64_t kept = CDynamicRowListBoxRowItem::getTimesGeneration();
    for (const P<CTrackListBoxPictureItem>& picture : pictures)
        read(*picture);
    ASSERT_EQ(m_list->getShow()->getItem(ShowTrack::main, 4).imageSize, wxSize(40, 30)) << "the reads reached the show";
    EXPECT_EQ(CDynamicRowListBoxRowItem::getTimesGeneration(), kept) << "a read set an item's times anew";
    EXPECT_DOUBLE_EQ(m_list->getTotalLength(), 19);

    // The last picture made longer by an edit of the show, then every picture by a layout.
    m_list->getShow()->changeItem(ShowTrack::main, 4, [](CShowItem& item) { item.length = 9; });
    EXPECT_DOUBLE_EQ(m_list->getTotalLength(), 23) << "after an edit";
    read(*pictures[0]);
    projecttest::layOut(*m_list, nullptr, 8, 2);
    EXPECT_EQ(describeMain(), "P0-8 T8-10 P10-18 T18-20 P20-28");
    EXPECT_DOUBLE_EQ(m_list->getTotalLength(), 28) << "after a layout";
}

// The history keeps the newest 20 track-list steps: of 21 turns, undo takes back all but the first.
TEST_F(SlideshowBox, TheHistoryKeepsTheNewestTwentySteps)
{
    const P<CTrackListBoxPictureItem> picture = addPicture("a.jpg");
    projecttest::layOut(*m_list, nullptr, 5, 2);
    CShowHistory history(m_list->getShow());
    history.setViews(m_list);
    for (int turn = 1; turn <= CShowHistory::kShowStepLimit + 1; ++turn)
        ASSERT_TRUE(history.record("Turn", [turn](CShow& show) {
            show.changeItem(ShowTrack::main, 0, [turn](CShowItem& item) { item.rotation = turn * 0.25; });
        }));
    EXPECT_EQ(history.getStepCount(), 20);
    int undone = 0;
    while (history.step(false) == CShowHistory::Taken::showStep)
        ++undone;
    EXPECT_EQ(undone, 20);
    EXPECT_EQ(m_list->getShow()->getItem(ShowTrack::main, 0).rotation, 0.25) << "the first turn stays";
    EXPECT_EQ(picture->getRotation(), 0.25);
}

// A delete kept as a step of the list's history: undo brings back the same credits at their place, linked again
// with their partner in the credits row, and redo takes both away again. A step does not apply once the list has
// changed in a way it does not hold.
TEST_F(SlideshowBox, UndoOfADeleteBringsBackTheSameCreditsWithTheirPartner)
{
    addPicture("a.jpg");
    addPicture("b.jpg");
    projecttest::layOut(*m_list, nullptr, 5, 2);
    const P<CTrackListBoxCreditsItem> item = m_list->addCreditsItem(credits(CCreditsWizardResult::cp_begin), 4);
    const P<CTrackListBoxSubtitleCreditsItem> partner = item->getPartner();
    const std::string shown = describeMain();
    ASSERT_EQ(shown, "C0-4 P4-9 T9-11 P11-16");

    CShowHistory history(m_list->getShow());
    history.setViews(m_list);
    ASSERT_TRUE(history.record("Delete", [this, item](CShow&) {
        m_list->setSelection({item});
        m_list->deleteSelectedItems();
    }));
    ASSERT_EQ(describeMain(), "P0-5 T5-7 P7-12");
    ASSERT_EQ(m_list->getCreditsRow().getItemCount(), 0);
    EXPECT_EQ(rowsAgainstShow(), "");
    EXPECT_FALSE(history.record("Nothing", [](CShow&) {})) << "a step that changed nothing is not kept";
    EXPECT_EQ(history.getStepCount(), 1);

    ASSERT_TRUE(history.nextStep(false));
    ASSERT_EQ(history.step(false), CShowHistory::Taken::showStep);
    EXPECT_EQ(describeMain(), shown);
    EXPECT_EQ(rowsAgainstShow(), "");
    EXPECT_EQ(m_list->getMainRow().getItem(0), item) << "the same credits";
    ASSERT_EQ(m_list->getCreditsRow().getItemCount(), 1);
    EXPECT_EQ(m_list->getCreditsRow().getItem(0), partner);
    EXPECT_EQ(partner->getCreditsItem(), item.get());
    EXPECT_EQ(std::make_pair(partner->getStart(), partner->getEnd()), std::make_pair(0.0, 4.0));

    ASSERT_TRUE(history.nextStep(true));
    ASSERT_EQ(history.step(true), CShowHistory::Taken::showStep);
    EXPECT_EQ(describeMain(), "P0-5 T5-7 P7-12");
    EXPECT_EQ(rowsAgainstShow(), "");
    EXPECT_EQ(m_list->getCreditsRow().getItemCount(), 0);

    // A picture added since: the delete's undo would lose it.
    addPicture("c.jpg");
    projecttest::layOut(*m_list, nullptr, 5, 2);
    EXPECT_FALSE(history.nextStep(false));
    EXPECT_EQ(history.step(false), CShowHistory::Taken::nothing);
    EXPECT_EQ(m_list->countPictures(), 3);
}

// What is done while a recording lives is one step, an edit recorded inside it included; its undo puts back the
// places and the settings it changed. The history tells its listener of every step kept, undone or redone, and of
// none that changed nothing. An edit that throws leaves the show as it was and no step.
TEST_F(SlideshowBox, ARecordingKeepsWhatWasDoneInItsLifetimeAsOneStep)
{
    addPicture("a.jpg");
    addPicture("b.jpg");
    projecttest::layOut(*m_list, nullptr, 5, 2);
    const std::string shown = describeMain();
    CShowHistory history(m_list->getShow());
    history.setViews(m_list);
    int told = 0;
    history.setStepListener([&told] { ++told; });
    const CShow& show = *m_list->getShow();
    m_durations->setPictureDuration(5);
    {
        CShowHistory::Recording durations = history.record("Durations");
        m_durations->setPictureDuration(7);
        projecttest::layOut(*m_list, nullptr, 7, 2);
        EXPECT_TRUE(history.record("Turn", [](CShow& s) {
            s.changeItem(ShowTrack::main, 0, [](CShowItem& item) { item.rotation = 1.5; });
        })) << "the show changed, as part of the recording's step";
        EXPECT_EQ(told, 0);
    }
    EXPECT_EQ(history.getStepCount(), 1);
    EXPECT_EQ(told, 1);
    const std::string made = describeMain();
    ASSERT_NE(made, shown);

    ASSERT_EQ(history.step(false), CShowHistory::Taken::showStep);
    EXPECT_EQ(describeMain(), shown);
    EXPECT_EQ(show.getItem(ShowTrack::main, 0).rotation, 0);
    EXPECT_EQ(m_durations->getPictureDuration(), 5);
    EXPECT_EQ(told, 2);
    ASSERT_EQ(history.step(true), CShowHistory::Taken::showStep);
    EXPECT_EQ(describeMain(), made);
    EXPECT_EQ(m_durations->getPictureDuration(), 7);
    EXPECT_EQ(told, 3);
    EXPECT_EQ(rowsAgainstShow(), "");

    {
        CShowHistory::Recording nothing = history.record("Nothing");
    }
    EXPECT_EQ(history.getStepCount(), 1);
    EXPECT_EQ(told, 3);
    EXPECT_THROW(
        {
            CShowHistory::Recording failing = history.record("Failing");
            m_list->removeItem(m_list->getMainRow().getItem(0).get());
            throw std::runtime_error("refused");
        },
        std::runtime_error);
    EXPECT_EQ(describeMain(), made) << "the show as it was";
    EXPECT_EQ(history.getStepCount(), 1);
    EXPECT_EQ(told, 3);
    EXPECT_EQ(rowsAgainstShow(), "");
}

// An undo or a redo redraws only the rows of what it changed: the row items of the items it leaves in place keep
// their drawings (a transition's drawn box among them), the item it brings back returns with the row item it had, and
// the rows draw the show.
TEST_F(SlideshowBox, AnUndoRedrawsOnlyTheRowsItChanges)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        addPicture(name);
    projecttest::layOut(*m_list, nullptr, 5, 2);
    CDynamicRowListBoxRowImpl& row = m_list->getMainRow();
    ASSERT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19 T19-21 P21-26 T26-28 P28-33");
    const auto drawAllTransitions = [&row] {
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(row.itemAt(i)))
                transition->setCachedBitmap(std::make_unique<wxBitmap>(8, 8));
    };
    const auto drawnTransitions = [&row] {
        std::string drawn;
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(row.itemAt(i)))
                drawn += transition->hasCachedBitmap() ? 'd' : '-';
        return drawn;
    };
    std::vector<P<CDynamicRowListBoxRowItem>> rowItems;
    for (int i = 0; i < row.getItemCount(); ++i)
        rowItems.push_back(row.getItem(i));
    const P<CDynamicRowListBoxRowItem> last = rowItems.back();

    CShowHistory history(m_list->getShow());
    history.setViews(m_list);
    ASSERT_TRUE(history.record("Delete", [this, &last](CShow&) {
        m_list->setSelection({last});
        m_list->deleteSelectedItems();
    }));
    ASSERT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19 T19-21 P21-26");
    drawAllTransitions();
    ASSERT_EQ(history.step(false), CShowHistory::Taken::showStep);
    EXPECT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19 T19-21 P21-26 T26-28 P28-33");
    EXPECT_EQ(rowsAgainstShow(), "");
    ASSERT_EQ(row.getItemCount(), int(rowItems.size()));
    for (std::size_t i = 0; i < rowItems.size(); ++i)
        EXPECT_EQ(row.getItem(int(i)), rowItems[i]) << "the same row item at " << i;
    EXPECT_EQ(drawnTransitions(), "ddd-") << "only the transition brought back is drawn anew";

    drawAllTransitions();
    ASSERT_EQ(history.step(true), CShowHistory::Taken::showStep);
    EXPECT_EQ(describeMain(), "P0-5 T5-7 P7-12 T12-14 P14-19 T19-21 P21-26");
    EXPECT_EQ(rowsAgainstShow(), "");
    EXPECT_EQ(drawnTransitions(), "ddd") << "the redo takes out the last two, the rest stay drawn";
    for (int i = 0; i < row.getItemCount(); ++i)
        EXPECT_EQ(row.getItem(i), rowItems[std::size_t(i)]) << i;

    // A delete at the start moves every later item: each keeps its row item, the transitions that moved are drawn
    // anew at their places.
    ASSERT_EQ(history.step(false), CShowHistory::Taken::showStep);
    const P<CDynamicRowListBoxRowItem> first = row.getItem(0);
    ASSERT_TRUE(history.record("Delete", [this, &first](CShow&) {
        m_list->setSelection({first});
        m_list->deleteSelectedItems();
    }));
    drawAllTransitions();
    ASSERT_EQ(history.step(false), CShowHistory::Taken::showStep);
    EXPECT_EQ(rowsAgainstShow(), "");
    for (std::size_t i = 0; i < rowItems.size(); ++i)
        EXPECT_EQ(row.getItem(int(i)), rowItems[i]) << "the same row item at " << i;
}

// Random deletes, fixed lengths, turns, adds, undos and redos through the list and its history: after each, the rows
// the list redrew in part draw the show as rows drawn whole would, a whole layout of the show changes nothing the
// layout in part left, and an undo (a redo) puts back every item as it stood before (after) its step, each item the
// rows drew before drawn by the same row item. Moves and transitions of their own go through the show's journal too.
TEST_F(SlideshowBox, RandomEditsUndosAndRedosGiveWhatWholeDrawingsLayoutsAndCopiesWould)
{
    const auto describeShow = [this] {
        std::ostringstream text;
        for (const ShowTrack track : {ShowTrack::main, ShowTrack::titles}) {
            for (const CShowItem& item : m_list->getShow()->getItems(track))
                text << item.id << ':' << int(item.kind) << ':' << item.start << '+' << item.length << ':'
                     << item.rotation << ':' << item.autoResizable << ':' << item.transition.get() << ':'
                     << item.file.GetFullName() << ' ';
            text << '|';
        }
        return text.str();
    };
    const auto wholeLayoutChanges = [this] {
        const CShow& show = *m_list->getShow();
        std::vector<CShowItem> items = show.getItems(ShowTrack::main);
        CShowLayoutSource source;
        bool laidOut = false;
        layoutShowItems(items, source, show.getSettings()->getRandomTransitions(), show.getSettings()->getTransition(),
                        5, 2, laidOut);
        const std::vector<CShowItem>& shown = show.getItems(ShowTrack::main);
        std::string differences;
        if (items.size() != shown.size())
            return std::to_string(items.size()) + " items laid out whole, " + std::to_string(shown.size()) + " in part";
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].id != shown[i].id || items[i].start != shown[i].start || items[i].length != shown[i].length ||
                items[i].transition != shown[i].transition)
                differences += "item " + std::to_string(i) + " ";
        return differences;
    };
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto below = [&random](int n) { return int(random() % unsigned(std::max(n, 1))); };
        m_list->clearAllItems();
        for (int i = 0; i < 30; ++i)
            addPicture(("p" + std::to_string(i) + ".jpg").c_str());
        for (int i = 0; i < 4; ++i)
            m_list->addTitle({}, 20.0 * i + 3, 4, -1, 0);
        projecttest::layOut(*m_list, nullptr, 5, 2);
        const auto rowItemsById = [this] {
            std::map<std::uint64_t, const CDynamicRowListBoxRowItem*> items;
            for (CDynamicRowListBoxRowImpl* row : {static_cast<CDynamicRowListBoxRowImpl*>(&m_list->getMainRow()),
                                                   static_cast<CDynamicRowListBoxRowImpl*>(&m_list->getSubtitleRow())})
                for (int i = 0; i < row->getItemCount(); ++i)
                    items.emplace(row->itemAt(i)->getShowId(), row->itemAt(i));
            return items;
        };
        // A descriptor no layout gives: one transition's own.
        struct OwnTransition : CPluginItem
        {
            bool load(const wxString&) override { return true; }
        };
        const P<CPluginItem> own = peru::adoptPtr<CPluginItem>(new OwnTransition);
        CShowHistory history(m_list->getShow());
        history.setViews(m_list);
        // The show after each step still held, the one the list stands at last.
        std::vector<std::string> states{describeShow()};
        std::size_t at = 0;
        for (int edit = 0; edit < 60; ++edit) {
            CDynamicRowListBoxRowImpl& row = m_list->getMainRow();
            // Too few pictures left for a show: one more.
            const int kind = m_list->countPictures() < 3 ? 3 : below(8);
            SCOPED_TRACE("edit " + std::to_string(edit) + " of kind " + std::to_string(kind));
            if (kind == 4 || kind == 5) {
                const bool redo = kind == 5;
                const bool possible = redo ? at + 1 < states.size() : at > 0;
                const auto drawnBefore = rowItemsById();
                ASSERT_EQ(history.step(redo) == CShowHistory::Taken::showStep, possible);
                if (possible)
                    at = redo ? at + 1 : at - 1;
                EXPECT_EQ(describeShow(), states[at]);
                for (const auto& [id, item] : rowItemsById()) {
                    if (const auto found = drawnBefore.find(id); found != drawnBefore.end()) {
                        EXPECT_EQ(item, found->second) << "the row item of " << id << " stays";
                    }
                }
            } else {
                const P<CDynamicRowListBoxRowItem> target = row.getItem(below(row.getItemCount()));
                const bool changed = history.record("Edit", [&](CShow&) {
                    if (kind == 0) {
                        std::vector<P<CDynamicRowListBoxRowItem>> selected{target};
                        if (below(2) == 0)
                            selected.push_back(row.getItem(below(row.getItemCount())));
                        m_list->setSelection(selected);
                        m_list->deleteSelectedItems();
                    } else if (kind == 1) {
                        const double length = 1 + below(8);
                        projecttest::editShowItemOf(*m_list, target.get(), [length](CShowItem& item) {
                            item.length = length;
                            item.autoResizable = false;
                        });
                        m_list->relayout(false, false);
                    } else if (kind == 2) {
                        projecttest::editShowItemOf(*m_list, target.get(),
                                                    [](CShowItem& item) { item.rotation += 0.25; });
                    } else if (kind == 6) {
                        // A picture moves in the show.
                        const std::vector<CShowItem>& main = m_list->getShow()->getItems(ShowTrack::main);
                        const std::size_t from = std::size_t(below(int(main.size())));
                        const std::size_t to = std::size_t(below(int(main.size())));
                        if (main[from].kind == ShowItemKind::picture)
                            m_list->getShow()->moveItem(ShowTrack::main, from, to);
                        m_list->relayout(false, false);
                    } else if (kind == 7) {
                        // A transition of its own, kept by the layout.
                        projecttest::editShowItemOf(*m_list, target.get(), [&own](CShowItem& item) {
                            if (item.kind == ShowItemKind::transition) {
                                item.transition = own;
                                item.manual = true;
                            }
                        });
                        m_list->relayout(false, false);
                    } else {
                        addPicture(("n" + std::to_string(edit) + ".jpg").c_str());
                        m_list->relayout(false, false);
                    }
                });
                if (changed) {
                    states.resize(at + 1);
                    states.push_back(describeShow());
                    if (states.size() > std::size_t(CShowHistory::kShowStepLimit) + 1)
                        states.erase(states.begin());
                    at = states.size() - 1;
                }
            }
            ASSERT_EQ(rowsAgainstShow(), "");
            ASSERT_EQ(wholeLayoutChanges(), "");
        }
    }
}
