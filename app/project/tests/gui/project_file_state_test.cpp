// The slideshow window's project text: saved from and loaded into the window, with the window's marks,
// its boxes and its status frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/testing.h>

#include "app/production/status/kestrel_status_frame.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/project_file_test_program.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show.h"
#include "app/show/show_project.h"
#include "app/show/slide_duration.h"
#include "framework/core/error/app_error.h"
#include "graphics/document/skin_manager.h"
#include "render/enginelink/kestrel_handler.h"
#include "tests/support/window_checks.h"

using namespace med;

namespace {

// A slideshow window without a parent, made fit for tests: adding a picture lays out the list at
// once, and pictures() turns the main row into short strings, so a test can compare the row before
// and after a load.
class StateFrameUnderTest : public CSlideshowEditorFrame
{
public:
    // A new project here asks no "Add files" question; the slideshow frame test answers it.
    void promptAddFiles() override {}
    // Paused from the start, so that what the thumbnail workers read can't change the items while
    // a test saves and compares. The last test resumes it when it wants those readings.
    StateFrameUnderTest() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }
    void addPicture(const wxString& path, double duration = 5, bool autoresizable = true)
    {
        const peru::P<med::CTrackListBoxPictureItem> added =
            projecttest::addPictureItem(*getTrackList(), wxFileName(path), duration, -1);
        // The flag is edited on the show's item before the layout below runs, so the layout
        // already sees whether the length is fixed.
        projecttest::editShowItem(*getTrackList(), added.get(),
                                  [autoresizable](med::CShowItem& item) { item.autoResizable = autoresizable; });
        layoutTrackList();
    }
    // "name length fixed|auto" of each picture of the main row, in order.
    std::vector<std::string> pictures()
    {
        // The cast leaves out row items that are no pictures. The length is end minus start,
        // rounded to whole seconds, so a length of 8.9999 still reads "b.png 9 fixed".
        std::vector<std::string> found;
        CDynamicRowListBoxRowImpl& row = getTrackList()->getMainRow();
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(row.getItem(i).get()))
                found.push_back(picture->getFile().GetFullName().utf8_string() + " " +
                                std::to_string(int(std::lround(picture->getEnd() - picture->getStart()))) +
                                (picture->getAutoresizable() ? " auto" : " fixed"));
        return found;
    }
    void modify() { markModified(); }
    void exitMainLoop() override {}
};

// Answers a message box after checking its caption and text.
class StateExpectBox : public wxExpectModalBase<wxMessageDialog>
{
public:
    StateExpectBox(const wxString& caption, const wxString& text) : m_caption(caption), m_text(text) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        // The caption has to match exactly, but the message only has to contain the text, so a
        // test can look for "gone.png" without knowing the folder or the words around it.
        EXPECT_EQ(dialog->GetCaption(), m_caption);
        EXPECT_TRUE(dialog->GetMessage().Contains(m_text)) << dialog->GetMessage();
        // Handed back as the result of ShowModal, so the box never opens and the test doesn't wait
        // for a user.
        return wxID_OK;
    }

private:
    wxString m_caption;
    wxString m_text;
};

// Counts the status frames shown while it exists.
class StateStatusWatch : public wxEventFilter
{
public:
    // The filter sees the events of every window before their handlers do. The toolkit keeps only
    // a pointer to it, so the destructor has to take it out again.
    StateStatusWatch() { wxEvtHandler::AddFilter(this); }
    ~StateStatusWatch() override { wxEvtHandler::RemoveFilter(this); }
    int shown = 0;
    int FilterEvent(wxEvent& event) override
    {
        // wxEVT_SHOW also comes when a window is hidden, hence IsShown. The type is tested first
        // because the cast to wxShowEvent is valid only after it.
        if (event.GetEventType() == wxEVT_SHOW && static_cast<wxShowEvent&>(event).IsShown() &&
            dynamic_cast<CKestrelStatusFrame*>(event.GetEventObject()))
            ++shown;
        // Lets the event go on to its usual handlers; the watch counts and changes nothing.
        return Event_Skip;
    }
};

// Status frames of the window that are neither destroyed nor waiting to be.
int stateLiveStatusFrames(wxWindow* owner)
{
    int count = 0;
    // Destroying a top-level window only queues it in wxPendingDelete until the event loop gets
    // round to it, so a frame already closed can still be in this list and must not count.
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<CKestrelStatusFrame*>(window) && window->GetParent() == owner && !window->IsBeingDeleted() &&
            !wxPendingDelete.Member(window))
            ++count;
    return count;
}

// Gives each test a window and an empty folder of its own, while the skins and the catalogue are
// prepared once for the suite. Without the catalogue service the window would lack the transitions
// and filters its render description needs.
class ProjectFileState : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(project_file_test::prepareProgram()); }
    static void TearDownTestSuite() { project_file_test::releaseProgram(); }

    void SetUp() override
    {
        m_folder = wxFileName::CreateTempFileName("projectstate");
        // CreateTempFileName claims the name by creating an empty file, which has to go before a
        // folder can take the same path.
        wxRemoveFile(m_folder);
        wxFileName::Mkdir(m_folder);
        m_frame = main_window_test::openWindow<StateFrameUnderTest>();
    }
    void TearDown() override
    {
        // The window goes first, as its items name files in the folder removed next.
        main_window_test::closeWindow(m_frame);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
    }

    // Writes an 8 x 8 picture of a single colour and returns its path. PNG keeps the colour
    // exactly, so the average read back is again 200, 40, 40, which the last test waits for.
    wxString picture(const char* name)
    {
        const wxString path = m_folder + "/" + name;
        wxImage image(8, 8);
        image.SetRGB(wxRect(0, 0, 8, 8), 200, 40, 40);
        EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
        return path;
    }
    CSlideDuration& settings() { return *m_frame->getSlideSettings(); }
    wxString itemCountText() { return m_frame->getStatusBarWindow()->GetStatusText(1); }

    wxString m_folder;
    StateFrameUnderTest* m_frame = nullptr;
};

// Saves a project, puts a different one in the window, loads the first over it and saves again.
// Equal texts at the end show that the load brings back everything the save writes.
TEST_F(ProjectFileState, SavedProjectLoadsBackWithItsItemsSettingsAndTitle)
{
    m_frame->addPicture(picture("a.png"));
    // A picture whose length the user fixed keeps it through the project file.
    m_frame->addPicture(picture("b.png"), 9, false);
    const std::vector<std::string> pictures = m_frame->pictures();
    ASSERT_EQ(pictures.size(), 2u);
    ASSERT_EQ(pictures[1], "b.png 9 fixed");
    settings().setTitle("Trip");
    settings().setBackgroundEnabled(true);
    settings().setBackgroundAutomaticColor(false);
    // Three different channel values, so that swapped channels would show in the comparison after
    // the load.
    settings().setBackgroundColor(wxColour(1, 2, 3));
    m_frame->modify();
    ASSERT_TRUE(m_frame->GetTitle().EndsWith("*"));

    wxString text;
    {
        // In a block of its own, so that the count covers this save alone.
        StateStatusWatch watch;
        m_frame->saveState(text, true);
        EXPECT_EQ(watch.shown, 1) << "a save with progress shows its status frame";
    }
    EXPECT_FALSE(m_frame->isModified());
    EXPECT_FALSE(m_frame->GetTitle().EndsWith("*")) << m_frame->GetTitle();
    EXPECT_EQ(m_frame->getTrackList()->getEmptyText(), "");
    // The window must be usable again and its status frame gone by the time saveState returns,
    // without the test running an event loop.
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_EQ(stateLiveStatusFrames(m_frame), 0);
    EXPECT_TRUE(text.Contains("a.png") && text.Contains("b.png")) << text;
    EXPECT_TRUE(text.Contains("<kestrel-xml>")) << "the show's render description is embedded";

    // Another project in the window, then the saved one over it.
    m_frame->newProject();
    // Pictures, title, background switch and empty text all differ from what the load should
    // leave, so none of the checks below can pass on leftovers.
    m_frame->addPicture(picture("c.png"));
    settings().setBackgroundEnabled(false);
    settings().setTitle("Other");
    m_frame->modify();
    m_frame->getTrackList()->setEmptyText("Please add pictures");
    m_frame->loadState(text, true);
    EXPECT_EQ(m_frame->pictures(), pictures);
    // Two and not three: the load replaces c.png instead of adding to it.
    EXPECT_EQ(itemCountText(), "Itemcount: 2");
    EXPECT_EQ(m_frame->getTrackList()->getEmptyText(), "") << "a load with items empties the hint";
    EXPECT_EQ(settings().getTitle(), "Trip");
    EXPECT_TRUE(settings().getBackgroundEnabled());
    EXPECT_EQ(settings().getBackgroundColor(), wxColour(1, 2, 3));
    EXPECT_FALSE(m_frame->isModified());
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_EQ(stateLiveStatusFrames(m_frame), 0);

    // Saved again, the same text comes out.
    wxString again;
    m_frame->saveState(again, true);
    EXPECT_EQ(again, text);
}

// With progress off, saveState still fills the text but leaves the change mark alone, where the
// save with progress in the test above clears it.
TEST_F(ProjectFileState, SaveWithoutProgressShowsNothingAndKeepsTheChangeMark)
{
    m_frame->addPicture(picture("a.png"));
    m_frame->modify();
    wxString text;
    StateStatusWatch watch;
    m_frame->saveState(text, false);
    EXPECT_EQ(watch.shown, 0);
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(m_frame->isModified()) << "an autosave is no saved project";
    EXPECT_TRUE(m_frame->GetTitle().EndsWith("*"));
    EXPECT_TRUE(m_frame->IsEnabled());
}

TEST_F(ProjectFileState, TextThatIsNoProjectShowsTheErrorAndKeepsTheSettings)
{
    settings().setTitle("Kept");
    settings().setPictureDuration(7.0);
    settings().setBackgroundEnabled(true);
    m_frame->modify();
    // The first text can't be parsed as XML at all; the second is well formed, but an empty
    // element with version 3. Both have to end in the same box.
    for (const char* text : {"this is no xml", "<movieeditor version=\"3\" slideshow=\"true\"/>"}) {
        SCOPED_TRACE(text);
        // Fails if the expected box doesn't come up during the call, or if a different one does.
        wxTEST_DIALOG(m_frame->loadState(wxString::FromUTF8(text), true),
                      StateExpectBox("Error", "could not read the project xml"));
        EXPECT_EQ(settings().getTitle(), "Kept");
        EXPECT_DOUBLE_EQ(settings().getPictureDuration(), 7.0);
        EXPECT_TRUE(settings().getBackgroundEnabled());
        EXPECT_TRUE(m_frame->IsEnabled());
        EXPECT_EQ(stateLiveStatusFrames(m_frame), 0);
    }
}

// An unknown element among the tracks comes out of loadState as a CError, unlike text that is no
// project, which ends in a message box. The "2" at the end of the message is the version attribute
// of this text.
TEST_F(ProjectFileState, WorkerErrorReachesTheCallerAfterTheWindowIsUsableAgain)
{
    const wxString text = "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                          "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks><hologram/></tracks>"
                          "</movieeditor>";
    for (bool progress : {true, false}) {
        SCOPED_TRACE(progress ? "with progress" : "without progress");
        try {
            m_frame->loadState(text, progress);
            // Reached only when loadState returns without throwing.
            ADD_FAILURE() << "no error";
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), 7);
            EXPECT_STREQ(error.getMessage(),
                         "CSettingsReader::readTracks unknown field \"hologram\" in saved file for fileversion 2");
        }
        EXPECT_TRUE(m_frame->IsEnabled());
        EXPECT_EQ(stateLiveStatusFrames(m_frame), 0);
        // The next load runs: nothing was left marked as running.
        wxString saved;
        EXPECT_NO_THROW(m_frame->saveState(saved, false));
    }
}

// The first picture names a file that was never made, the second one that exists. The load goes
// through with the second and names the first in a box.
TEST_F(ProjectFileState, PicturesLeftOutForMissingFilesAreListedAfterTheLoad)
{
    const wxString present = picture("present.png");
    const wxString text = "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                          "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks>"
                          "<picture filename=\"file://" +
                          m_folder +
                          "/gone.png\" duration=\"4\"/>"
                          "<picture filename=\"file://" +
                          present + "\" duration=\"4\"/></tracks></movieeditor>";
    for (bool progress : {true, false}) {
        SCOPED_TRACE(progress ? "with progress" : "without progress");
        wxTEST_DIALOG(m_frame->loadState(text, progress), StateExpectBox("Error while opening", "gone.png"));
        // Still one in the second round, since that load replaces the picture the first round
        // left.
        EXPECT_EQ(m_frame->getTrackList()->countPictures(), 1);
    }
}

// Once the thumbnail workers have read the pictures, the show the track list draws holds what they read: written
// without the window, it gives the bytes the window's save gives, the render description with its default motions
// and automatic background colours included.
TEST_F(ProjectFileState, TheShowWrittenWithoutTheWindowGivesTheWindowsSave)
{
    settings().setBackgroundEnabled(true);
    settings().setBackgroundAutomaticColor(true);
    m_frame->addPicture(picture("a.png"));
    m_frame->addPicture(picture("b.png"));
    wxString text;
    m_frame->saveState(text, false);
    m_frame->loadState(text, false);

    CSlideshowTrackListBox& list = *m_frame->getTrackList();
    list.getResolver()->resume();
    // True once each picture of the row has the colour its file was filled with; items that are no
    // pictures don't hold it up.
    const auto allRead = [&list] {
        for (int i = 0; i < list.getMainRow().getItemCount(); ++i)
            if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(list.getMainRow().getItem(i).get());
                picture && picture->getAverageColour() != wxColour(200, 40, 40))
                return false;
        return true;
    };
    ASSERT_TRUE(testsupport::yieldAndPumpUntil(allRead, 1000));
    // Stopped again, so that no reading can change the show between the two texts compared below.
    list.getResolver()->pause();
    // The wait looked at the row's items, but the text is composed from the show, so the colour
    // must have arrived there too.
    const CShowItem& first = list.getShow()->getItem(ShowTrack::main, 0);
    ASSERT_EQ(first.kind, ShowItemKind::picture);
    EXPECT_EQ(first.averageColour, wxColour(200, 40, 40));

    // Gets the show alone, with no access to the window.
    const wxString headless = composeShowProjectText(*list.getShow());
    wxString saved;
    m_frame->saveState(saved, false);
    EXPECT_EQ(headless, saved);
}

} // namespace
