/*
 * Drives a real slideshow main window through its commands, key events, notifications and closing,
 * and checks what the user would see or find on disk afterwards. A fixture puts a scripted online
 * library behind the application's online manager, then opens a frame subclass that counts saves
 * and loop ends instead of ending the program. Tests must script the library before they open the
 * window, because its menus are built from those entries at that moment. Dialogs are answered by
 * hooks placed around the call that raises them, so a missing or surplus question fails the test.
 * Derived fixtures add a recording log, language packs or repeated starts on top of the same setup
 * and teardown, which also has to put back the application-wide settings they change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "app/core/dialogs/about_dialog.h"
#include "app/core/dialogs/language_dialog.h"
#include "app/core/language/app_log.h"
#include "app/core/language/language_manager.h"
#include "app/core/language/tests/pack_writer.h"
#include "app/core/online/zvk_inet_manager.h"
#include "app/production/finished_encoding_dialog.h"
#include "app/production/music/music_manager.h"
#include "app/project/clip_editor/video_editor_panel_editor.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/main_frame/zvk_inet_listener_bridge.h"
#include "app/project/model/slide_duration_defaults.h"
#include "app/project/movie_editor_controls.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/error.h"
#include "framework/platform/system.h"
#include "framework/platform/toolkit/icon.h"
#include "graphics/document/skin_manager.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/model/credits_wizard_result.h"
#include "render/writers/tracklist_writer.h"
#include "tests/support/layout_checks.h"
#include "tests/support/own_process.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

using namespace med;
using peru::P;

namespace {

constexpr double kMainFrameTestPi = 3.14159265358979323846;

// The online-services library as the tests program it: entries per menu, answers, and every call written down.
struct MainFrameOnline
{
    // Keyed by menu kind, with the entry id and its text in display order. The lambdas look kinds
    // up with operator[], so a kind that a test never filled gains an empty list and reports a
    // count of 0.
    std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::u16string>>> items;
    // With 0 the window stays open after an online entry is chosen; the test that sets 1 sees the
    // window hidden and the main loop ended.
    std::int32_t processAnswer = 0;
    // The default lets a problem report go through; 0 is the answer the refusal test uses.
    std::int32_t supportAnswer = 8;
    ZvkIconHandle icon = 0;
    std::vector<std::string> calls;
};
// Global because the library's entries are lambdas without captures and have no other way to reach
// test data. SetUp replaces it as a whole, so answers and calls do not carry over from one test to
// the next.
MainFrameOnline g_online;

// Hands out a fresh new[] buffer on each call and keeps no pointer to it. The extra element
// carries the terminating zero, which c_str() guarantees: "News" copies 5 units, 10 bytes.
char16_t* mainFrameWide(const std::u16string& text)
{
    auto* copy = new char16_t[text.size() + 1];
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return copy;
}

const zvknet::Library& mainFrameOnlineLibrary()
{
    // Built once, on first use, from the program's own library, so the entries that are not
    // replaced below keep their normal behaviour. The replacements read g_online when they are
    // called, not when they are installed, which is why resetting that object is enough between
    // tests.
    static zvknet::Library library = [] {
        zvknet::Library l = zvknet::ownLibrary();
        l.getMenuItemsCount = [](std::int32_t kind) { return static_cast<std::int32_t>(g_online.items[kind].size()); };
        l.getMenuItemsID = [](std::int32_t kind, std::int32_t index) {
            // Indexing with at() turns a position beyond the scripted entries into an exception
            // rather than a read past the end.
            return g_online.items[kind].at(static_cast<std::size_t>(index)).first;
        };
        l.getMenuItemsText = [](std::int32_t kind, std::int32_t index) {
            return mainFrameWide(g_online.items[kind].at(static_cast<std::size_t>(index)).second);
        };
        l.getMenuItemsImage = [](std::int32_t, std::int32_t) { return g_online.icon; };
        // The call is written down before the answer is given, so a test can check the id even
        // when the answer ends the program.
        l.processMenuItem = [](ZvkWindowHandle, std::int32_t id) {
            g_online.calls.push_back("process " + std::to_string(id));
            return g_online.processAnswer;
        };
        l.canContactSupport = [](ZvkWindowHandle) { return g_online.supportAnswer; };
        l.problemReportClearFiles = [] { g_online.calls.push_back("clear"); };
        // Stores the path inside the call text, so that one comparison of the list covers the
        // order of clear, add and send together with the file that was added.
        l.problemReportAddFile = [](const char16_t* path) {
            g_online.calls.push_back("add " + peru::String(path).str());
        };
        l.problemReportSend = [](ZvkWindowHandle) {
            g_online.calls.push_back("send");
            return std::int32_t(0);
        };
        return l;
    }();
    return library;
}

// The log as a list of lines, and the file it pretends to write.
class MainFrameLog : public peru::CObject, public wxutil::ILogManager
{
public:
    // Lines take the form "area: text", for example "med: Hardware Support enabled = false", and
    // stay in the order of arrival.
    void logMessage(const wxString& area, const wxString& text) override
    {
        lines.push_back(area.ToStdString() + ": " + text.ToStdString());
    }
    // Exceptions and details are dropped, so the line counts the tests compare cover messages and
    // logged files alone.
    void logException(const wxString&, const wxString&) override {}
    void logDetail(const wxString&, const wxString&) override {}
    // Records the contents of the file instead of its name, which lets a test prove which file was
    // passed on. A file that is empty or cannot be opened leaves nothing after "file: ".
    void logFile(const wxString& area, const wxFileName& file) override
    {
        std::ifstream in(file.GetFullPath().ToStdString());
        std::stringstream text;
        text << in.rdbuf();
        lines.push_back(area.ToStdString() + " file: " + text.str());
    }
    wxString getLogFilePath() override { return path; }

    std::vector<std::string> lines;
    wxString path;
};

// The slideshow window's share, as little as the base needs, with the calls the tests look at.
class MainFrameUnderTest : public CSlideshowMovieEditorFrame
{
public:
    // A new project here asks no "Add files" question; the slideshow frame test answers it.
    void promptAddFiles() override {}
    // Builds the parts that the base frame expects from its subclass: the track list in its panel,
    // the clip editor in the video panel, and the zoom table. The durations come first because the
    // list's constructor takes them.
    MainFrameUnderTest() : CSlideshowMovieEditorFrame(nullptr)
    {
        m_durations = createSlideDurationOfApp();
        wxWindow* panel = FindWindow(XRCID("TracklistPanel"));
        auto* list = new CSlideshowTrackListBox(panel, this, m_durations, getMusicManager());
        // Paused before the first item can be added, so no thumbnail job gets ahead of a test that
        // wants to count the pending ones.
        list->getResolver()->pause();
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(list, 1, wxEXPAND);
        panel->SetSizer(sizer);
        setTrackList(list);
        // The frame listens to its own list and resolver. Selection, item changes and finished
        // thumbnail work all come back to it through these three registrations.
        list->setSelectTimeListener(this);
        list->setItemChangeListener(this);
        list->getResolver()->setFinishedListener(this);
        wxWindow* video = FindWindow(XRCID("VideoPanel"));
        auto* editor = new CSlideshowVideoEditorPanelEditor(video, this);
        video->GetSizer()->Add(editor, 1, wxEXPAND | wxALL, 0);
        setClipEditor(editor);
        std::vector<double> scales;
        // Fifteen scales in equal steps of 58 / 15, about 3.87. Step 0 gives 2.0 and step 14 gives
        // about 56.13; 60 itself is not reached, and the zoom test computes its upper end by the
        // same formula.
        for (int k = 0; k < 15; ++k)
            scales.push_back(2.0 + k * (60.0 - 2.0) / 15);
        setZoomTable(scales, 4);
        Layout();
    }

    using CSlideshowMovieEditorFrame::runFinishedAction;
    void loadState(const wxString&, bool) override {}
    // Stands for the project's text. The error is thrown before the text or the counter is
    // touched, so saves counts the states that were really produced, and a failing save leaves it
    // unchanged.
    void saveState(wxString& text, bool) override
    {
        if (failSave)
            throw peru::CError(peru::String("the project cannot be written"), peru::String::null());
        text = wxS("<project>new</project>");
        ++saves;
    }
    wxString getProjectFileDescription() override { return wxS("SlideshowEditor project"); }
    wxString getProjectFileExtension() override { return wxS(".sedprj"); }
    void getMenuTexts(std::map<wxString, wxString>& texts) override
    {
        texts[wxS("med.menu.produce")] = wxS("Produce slideshow");
    }
    // Notes the requested time before handing it to the base, so the list shows the requests in
    // order, whatever the base makes of them.
    void selectTime(double time, bool flag) override
    {
        selected.push_back(time);
        CSlideshowMovieEditorFrame::selectTime(time, flag);
    }
    void getAcceptedMediaKinds(bool& videos, bool& pictures) override
    {
        videos = false;
        pictures = true;
    }
    // Left turns by plus a quarter, right by minus a quarter, and other keys do nothing. The base
    // does the wrapping into its angle range.
    void handleArrowKey(int keyCode) override
    {
        if (keyCode == WXK_LEFT)
            rotateShownPicture(kMainFrameTestPi / 2);
        else if (keyCode == WXK_RIGHT)
            rotateShownPicture(-kMainFrameTestPi / 2);
    }
    P<ITracklistWriter> createTracklistWriter() override { return nullptr; }
    double getPictureDuration() override { return 3; }
    double getTransitionDuration() override { return 1; }
    bool isGlobalFadeInOut() override { return false; }
    void setEmptyTrackListHint() override {}
    bool confirmFinish() override { return true; }
    wxString getNewProjectMessage() override { return wxString(); }
    void layoutTrackList() override {}
    void updateTitle() override {}
    void addAtTime(double) override {}
    void editContextItem(CDynamicRowListBoxRowItem*) override {}
    void getResizeLimits(CDynamicRowListBox*, int, int, double& minimum, double& maximum) override
    {
        minimum = 1.0;
        maximum = -1;
    }
    // Counts instead of ending the loop. The test process has to go on after a quit, and the
    // number tells how often the program would have ended.
    void exitMainLoop() override { ++loopEnds; }

    // Adds the item and lays the list out at once, so that the list's positions are up to date
    // when a test goes on. No file is created under the made-up path, which is why the closing
    // test finds "a.jpg" reported as unreadable.
    P<CTrackListBoxPictureItem> addPicture(const char* name = "a.jpg")
    {
        P<CTrackListBoxPictureItem> picture =
            projecttest::addPictureItem(*getTrackList(), wxFileName(wxString("/pictures/") + name), 5, -1);
        projecttest::layOut(*getTrackList(), nullptr, 5, 1);
        return picture;
    }
    void setModifiedForTest() { markModified(); }
    // Sends the menu command straight to the frame's handlers; they have run by the time this
    // returns.
    void zoom(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        ProcessWindowEvent(event);
    }

    P<CSlideDuration> m_durations;
    std::vector<double> selected;
    int saves = 0;
    bool failSave = false;
    int loopEnds = 0;
};

// A message box answered with OK, its title and text kept as "title|text".
class CaptureBox : public wxExpectModal<wxMessageDialog>
{
public:
    explicit CaptureBox(wxString& out) : wxExpectModal<wxMessageDialog>(wxID_OK), m_out(out) {}

protected:
    // The hook is const and is handled as a temporary by the dialog macro, so the text goes out
    // through the reference. The string it refers to must outlive the macro call.
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        m_out = dialog->GetTitle() + "|" + dialog->GetMessage();
        return wxID_OK;
    }

private:
    wxString& m_out;
};

// A clip reader without frames whose close takes a while.
class SlowClosingGrabber : public peru::CObject, public ITrackListBoxFrameGrabber
{
public:
    // An invalid image: the reader opens, but has no frame to give.
    wxImage getFrame(double) override { return wxImage(); }
    void close() override { wxMilliSleep(300); }
};

// Common ground of the window tests. The program is prepared once per suite, and this holds for
// the derived fixtures too, since they inherit the static functions. The online manager and the
// window belong to a single test.
class MainFrame : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(main_window_test::prepareProgram()); }
    static void TearDownTestSuite() { main_window_test::releaseProgram(); }

    void SetUp() override
    {
        // Has to come before the test fills in its entries and before the manager is made on top
        // of the library that reads them.
        g_online = MainFrameOnline();
        m_online = peru::adoptPtr(new zvk_manager2::CZvkInetManager(
            0, peru::String("Tarvolen Lumetta 2013"), peru::String("0666"), peru::String("1.0.2"), peru::String(""),
            peru::String("Software\\Tarvolen"), peru::String("en-us"), peru::String("/tmp"), false,
            mainFrameOnlineLibrary()));
        getMovieEditorApp()->setService(AppService::inetManager, m_online);
    }

    // The window goes first, while the manager and log it may still call are registered. Tests
    // whose window has already been closed set m_frame to null, so that it is not closed a second
    // time here.
    void TearDown() override
    {
        main_window_test::closeWindow(m_frame);
        getMovieEditorApp()->setService(AppService::inetManager, nullptr);
        getMovieEditorApp()->setLogManager(nullptr);
    }

    // Overwrites m_frame without looking at its old value. A test that opens a second window must
    // have closed or destroyed the first one itself.
    MainFrameUnderTest* makeFrame()
    {
        m_frame = main_window_test::openWindow<MainFrameUnderTest>();
        return m_frame;
    }

    // Enabled states are set by update handlers that the toolkit otherwise runs in idle time.
    // Running them here lets a test read the states right after a change; the menu bar is
    // refreshed by a call of its own.
    void updateUI()
    {
        m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        m_frame->GetMenuBar()->UpdateMenus();
    }

    // Returns null for an unknown name. Most callers use the result directly, relying on the names
    // that the layout test checks.
    wxWindow* named(const char* name) { return m_frame->FindWindow(XRCID(name)); }

    // Delivers the command synchronously, with the frame as its source even where the real one
    // would be a button. Handlers are found by id and type, so a button press needs wxEVT_BUTTON
    // and not the default.
    void command(int id, wxEventType type = wxEVT_MENU)
    {
        wxCommandEvent event(type, id);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
    }

    MainFrameUnderTest* m_frame = nullptr;
    P<zvk_manager2::CZvkInetManager> m_online;
};

// Writes a menu as one comparable line: id, label and, in brackets, the width of a valid picture,
// with "-" for a separator. A new project entry reads "6226 New [16]". The label is taken with its
// mnemonic and accelerator text, so either of them would show up in the comparison.
std::string menuListing(wxMenu* menu)
{
    std::string text;
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (!text.empty())
            text += "; ";
        if (item->IsSeparator()) {
            text += "-";
            continue;
        }
        text += std::to_string(item->GetId()) + " " + item->GetItemLabel().ToStdString();
        if (item->GetBitmap().IsOk())
            text += " [" + std::to_string(item->GetBitmap().GetWidth()) + "]";
    }
    return text;
}

// Checks the contract between the layout resource and the code. Windows are looked up by name or
// by fixed number, so a renamed or missing one would only show as a null pointer at run time.
TEST_F(MainFrame, LayoutHoldsEveryNamedWindowAndId)
{
    makeFrame();
    for (const char* name : {"StatusBar",
                             "TracklistPanel",
                             "EditorButtonPanel",
                             "MainSplitter",
                             "VideoPanel",
                             "BottomAreaPanel",
                             "MovieAddButton",
                             "MovieDeleteButton",
                             "EditMovieButton",
                             "CreditsButton",
                             "MovieMusicButton",
                             "ChangePictureDurationButton",
                             "PropertiesButton",
                             "SplitvideoButton",
                             "CutAreasButton",
                             "MovieEditorFooterPanel_EncodeButton",
                             "MovieEditorFooterPanel_HelpButton",
                             "MovieEditorLibFooterPanel_OkButton",
                             "MovieEditorLibFooterPanel_CancelButton",
                             "MovieEditorLibFooterPanel_HelpButton"})
        EXPECT_NE(named(name), nullptr) << name;
    // These buttons are reached by number rather than by name. The cast fails for a window of
    // another class as well as for a missing one, so both cases are reported with the id.
    for (int id = 6203; id <= 6213; ++id)
        EXPECT_NE(wxDynamicCast(m_frame->FindWindow(id), wxButton), nullptr) << id;
    // The library footer exists in the layout but stays hidden here; its OK button can still be
    // triggered by a command, as the finish test does.
    EXPECT_FALSE(named("MovieEditorLibFooterPanel_OkButton")->IsShown());
    EXPECT_FALSE(named("MovieEditorLibFooterPanel_CancelButton")->IsShown());
    // The parent's class shows that the resource loader created the program's own panel type and
    // not a plain panel.
    EXPECT_NE(wxDynamicCast(named("MovieEditorFooterPanel_EncodeButton")->GetParent(), CMovieEditorPanel), nullptr);
    EXPECT_GE(named("TracklistPanel")->GetMinSize().y, 200);
    EXPECT_EQ(m_frame->GetTitle(), "Tarvolen Lumetta 2013");

    wxStatusBar* status = m_frame->getStatusBarWindow();
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->GetFieldsCount(), 4);
    std::vector<int> widths;
    for (int i = 0; i < 4; ++i) {
        wxRect field;
        status->GetFieldRect(i, field);
        widths.push_back(field.width);
    }
    // The toolkit takes the field borders off each width.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(widths[i], i == 0 ? 270 : 170, 8) << i;
}

// The window as it opens: every label and button of its panels, tabs included, shows its text whole.
TEST_F(MainFrame, EveryLabelAndButtonShowsItsTextWhole)
{
    makeFrame();
    // Lets queued size and layout events finish first, so that texts are measured in their final
    // places.
    testsupport::flushEvents();
    for (const std::string& fault : testsupport::layoutFaultsOnEveryPage(*m_frame))
        ADD_FAILURE() << fault;
}

TEST_F(MainFrame, MenusFollowTheTableWithoutAccelerators)
{
    // Online ids are moved into the window's own id range by adding 6264: entry 3 becomes 6267, 5
    // becomes 6269 and 7 becomes 6271. The entry with id 0 and no text turns into a separator.
    g_online.items[zvk_manager2::CZvkInetManager::kSettingsMenu] = {{3, u"Channels"}};
    g_online.items[zvk_manager2::CZvkInetManager::kInternetMenu] = {{5, u"News"}, {0, u""}, {7, u"Shop"}};
    makeFrame();
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> titles;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        titles.push_back(bar->GetMenuLabel(i).ToStdString());
    // No menu opens empty.
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "Settings", "&MyTarvolen", "&?"}));
    EXPECT_EQ(menuListing(bar->GetMenu(0)), "6226 New [16]; -; 6227 Load project [16]; 6228 Save project [16]; "
                                            "6229 Save project as... [16]; -; 6232 Produce slideshow [16]; -; "
                                            "5006 Quit [16]");
    // The online settings entry follows the built-in ones behind a separator of its own. The next
    // test shows that this separator disappears together with the entry.
    EXPECT_EQ(menuListing(bar->GetMenu(1)), "6472 Common [16]; -; 6466 Language [16]; -; 6267 Channels");
    EXPECT_EQ(menuListing(bar->GetMenu(2)), "6269 News; -; 6271 Shop");
    EXPECT_EQ(menuListing(bar->GetMenu(3)),
              "6218 Contents; -; 6467 Send a Problem Report to Tarvolen; 6468 About.. [16]");
    EXPECT_EQ(m_frame->getProduceMenuItem()->GetId(), 6232);
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        for (const wxMenuItem* item : bar->GetMenu(i)->GetMenuItems())
            EXPECT_EQ(item->GetAccel(), nullptr) << item->GetItemLabel();
}

// An online menu without entries is not added to the bar, and the settings menu ends with its last
// built-in entry instead of a dangling separator.
TEST_F(MainFrame, WithoutOnlineEntriesTheOnlineMenuIsLeftOut)
{
    makeFrame();
    wxMenuBar* bar = m_frame->GetMenuBar();
    EXPECT_EQ(bar->FindMenu("&MyTarvolen"), wxNOT_FOUND);
    EXPECT_EQ(menuListing(bar->GetMenu(1)), "6472 Common [16]; -; 6466 Language [16]");
}

TEST_F(MainFrame, ChosenOnlineEntryReachesTheManagerAndItsRefusalEndsTheProgram)
{
    g_online.items[zvk_manager2::CZvkInetManager::kHelpMenu] = {{5, u"Support"}};
    makeFrame();
    // The handler takes the offset off again: 6269 - 6264 = 5, the id the library gave out.
    command(6269);
    EXPECT_EQ(g_online.calls, (std::vector<std::string>{"process 5"}));
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_EQ(m_frame->loopEnds, 0);

    // The same command with a different answer. The window is hidden rather than destroyed, so the
    // frame can still be questioned afterwards.
    g_online.processAnswer = 1;
    command(6269);
    EXPECT_FALSE(m_frame->IsShown());
    EXPECT_EQ(m_frame->loopEnds, 1);
}

TEST_F(MainFrame, OnlineEntryIconsAreDrawnAtSixteenPixelsAndUnknownHandlesGetNone)
{
    wxImage red(32, 32);
    // One plain colour keeps its value through the scaling from 32 to 16 pixels, so a single pixel
    // in the middle is enough to recognise the picture.
    red.SetRGB(wxRect(0, 0, 32, 32), 220, 0, 0);
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(red));
    g_online.icon = peru::win32::registerIconHandle(icon);
    g_online.items[zvk_manager2::CZvkInetManager::kHelpMenu] = {{4, u"Forum"}};
    makeFrame();
    // 6268 is the scripted id 4 plus the offset of 6264.
    wxMenuItem* item = m_frame->GetMenuBar()->FindItem(6268);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->GetBitmap().IsOk());
    EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(16, 16));
    EXPECT_EQ(item->GetBitmap().ConvertToImage().GetRed(8, 8), 220);
    // The handle belongs to the test, not to the menu. It is released after the pixel check, when
    // the menu item already holds its own bitmap.
    peru::win32::destroyIconHandle(g_online.icon);

    m_frame->Destroy();
    // A handle the process does not know: the entry stays, without a picture.
    g_online.icon = 987654;
    makeFrame();
    item = m_frame->GetMenuBar()->FindItem(6268);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->GetBitmap().IsOk());
}

TEST_F(MainFrame, OnlineCloseRequestAsksFirstWhenTheProjectIsModified)
{
    makeFrame();
    // The bridge carries the online manager's close request to the frame. It is called directly
    // here, as the manager would call it.
    const P<CSlideshowMovieEditorFrameZvkInetListenerBridge> bridge =
        peru::adoptPtr(new CSlideshowMovieEditorFrameZvkInetListenerBridge(m_frame));
    m_frame->setModifiedForTest();
    // The macro fails the test if the expected box does not come or another one does. Cancel must
    // leave window and loop alone; No must end the program without a save.
    wxTEST_DIALOG(bridge->onCloseApplication(), wxExpectModal<wxMessageDialog>(wxCANCEL));
    EXPECT_EQ(m_frame->loopEnds, 0);
    EXPECT_TRUE(m_frame->IsShown());
    wxTEST_DIALOG(bridge->onCloseApplication(), wxExpectModal<wxMessageDialog>(wxNO));
    EXPECT_EQ(m_frame->loopEnds, 1);
    EXPECT_FALSE(m_frame->IsShown());
    EXPECT_EQ(m_frame->saves, 0);
}

// The finish button and the closing of the window are two steps. Finishing asks about unsaved
// changes and ends the loop; after that, closing no longer counts as interactive and puts no save
// question.
TEST_F(MainFrame, FinishAsksAboutUnsavedChangesThenEndsWithoutInteractiveClose)
{
    makeFrame();
    m_frame->addPicture();
    m_frame->setModifiedForTest();
    wxTEST_DIALOG(command(XRCID("MovieEditorLibFooterPanel_OkButton"), wxEVT_BUTTON),
                  wxExpectModal<wxMessageDialog>(wxCANCEL));
    // A cancelled finish must leave the interactive state on, or the next click on the close box
    // would skip the save question.
    EXPECT_TRUE(m_frame->isInteractiveClose());
    EXPECT_EQ(m_frame->loopEnds, 0);
    wxTEST_DIALOG(command(XRCID("MovieEditorLibFooterPanel_OkButton"), wxEVT_BUTTON),
                  wxExpectModal<wxMessageDialog>(wxNO));
    EXPECT_FALSE(m_frame->isInteractiveClose());
    EXPECT_EQ(m_frame->loopEnds, 1);

    // The close that follows waits for the thumbnail work instead of asking. A clip reader that takes its time to
    // close keeps the worker after the last thumbnail is counted; the unreadable picture is told all the same,
    // before the window goes.
    const P<CTrackListBoxVideoItemResolver> resolver = m_frame->getTrackList()->getResolver();
    // Starts from the engine's functions and replaces the clip opener alone, so pictures are still
    // read in the normal way and the missing one really fails.
    CTrackListBoxResolverMedia media = CTrackListBoxResolverMedia::engineMedia();
    media.openGrabber = [](const wxFileName&, const P<CKestrelHandlerMovieInfo>&) -> P<ITrackListBoxFrameGrabber> {
        return peru::adoptPtr(new SlowClosingGrabber);
    };
    // The media and the delay are set before the clip is queued, so that its job already uses the
    // slow reader and starts without waiting.
    resolver->setMedia(media);
    resolver->setStartDelay(0);
    const P<CTrackListBoxVideoClipItem> clip =
        peru::adoptPtr(new CTrackListBoxVideoClipItem(m_frame->getTrackList(), &m_frame->getTrackList()->getMainRow(),
                                                      wxFileName("/clips/slow.mp4"), 0, 5, resolver));
    // One thumbnail, at time 0, is enough to make the worker open the reader and close it again.
    resolver->addItem(clip.get(), {0});
    bool closed = false;
    wxString shown;
    // Close returns once the waiting is over. The captured text then shows that the report about
    // the picture came during the close and not after it.
    wxTEST_DIALOG(closed = m_frame->Close(), CaptureBox(shown));
    EXPECT_TRUE(closed);
    EXPECT_EQ(shown, "Error during filecheck|The folowing images could not be opened and were deleted in the "
                     "list.\n\na.jpg");
    EXPECT_EQ(resolver->getPendingCount(), 0);
    EXPECT_FALSE(resolver->hasWorker());
    // The accepted close has given the window up, so TearDown must not see the pointer.
    m_frame = nullptr;
}

TEST_F(MainFrame, UnsuitableGraphicsAdapterHidesTheWindowAndEndsWithTheReason)
{
    makeFrame();
    // The notification is delivered by hand, so the test needs no unsuitable hardware. The frame
    // keeps the reason as its exit text instead of opening a box, which would fail the test.
    wxCommandEvent adapter(EVT_MED_NOTIFICATION, CSlideshowMovieEditorFrame::kGraphicsAdapterId);
    m_frame->ProcessWindowEvent(adapter);
    EXPECT_FALSE(m_frame->IsShown());
    EXPECT_EQ(m_frame->loopEnds, 1);
    EXPECT_EQ(m_frame->getExitErrorText(),
              "Your graphics adapter is not compatible with this program. You need at least a graphics adapter with "
              "pixelshader 2.0 support.\nPlease consult your manual on how to upgrade your graphics driver to the "
              "latest version.");
}

TEST_F(MainFrame, PreviewStatusCountsPendingThumbnailsAndTicksEveryHalfSecondAfterTheFirst)
{
    makeFrame();
    m_frame->addPicture();
    m_frame->addPicture("b.jpg");
    // Serves only to lend its id to the event and is never started. Each tick is therefore one the
    // test sends itself, independent of real time.
    wxTimer source(m_frame, CSlideshowMovieEditorFrame::kPreviewStatusTimerId);
    wxTimerEvent tick(source);
    m_frame->ProcessWindowEvent(tick);
    // Read after the tick and compared with the text the tick wrote; the paused resolver keeps the
    // number from changing in between.
    const int pending = m_frame->getTrackList()->getResolver()->getPendingCount();
    ASSERT_GT(pending, 0);
    EXPECT_EQ(m_frame->getStatusBarWindow()->GetStatusText(0),
              wxString::Format("Creating previews: %d items left", pending));
    EXPECT_TRUE(m_frame->getPreviewStatusTimer()->IsRunning());
    // Empties the queue, so the next tick finds nothing pending, clears the text and stops the
    // timer.
    m_frame->getTrackList()->getResolver()->clear();
    m_frame->ProcessWindowEvent(tick);
    EXPECT_EQ(m_frame->getStatusBarWindow()->GetStatusText(0), "");
    // Nothing to come: the timer rests, and the next thumbnail job starts it again.
    EXPECT_FALSE(m_frame->getPreviewStatusTimer()->IsRunning());
    m_frame->addPicture("c.jpg");
    EXPECT_TRUE(m_frame->getPreviewStatusTimer()->IsRunning());
    EXPECT_EQ(m_frame->getPreviewStatusTimer()->GetInterval(), 500);
}

TEST_F(MainFrame, EmptyListDisablesProduceAndEditingUntilAPictureComes)
{
    makeFrame();
    updateUI();
    auto enabled = [this](const char* name) { return named(name)->IsEnabled(); };
    EXPECT_FALSE(m_frame->getProduceMenuItem()->IsEnabled());
    EXPECT_FALSE(enabled("MovieEditorFooterPanel_EncodeButton"));
    EXPECT_FALSE(enabled("MovieEditorLibFooterPanel_OkButton"));
    // These are looked up by number because the code addresses them that way too; the id is
    // printed if one of them is enabled.
    for (int id : {6203, 6204, 6205})
        EXPECT_FALSE(m_frame->FindWindow(id)->IsEnabled()) << id;
    auto* editor = dynamic_cast<CVideoEditorPanelEditor*>(m_frame->getClipEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->getEditor()->IsReadOnly());
    // Asked for explicitly, so the test does not depend on when the frame would refresh the count
    // by itself. An empty list shows no text rather than a zero.
    m_frame->updateItemCountStatus();
    EXPECT_EQ(m_frame->getStatusBarWindow()->GetStatusText(1), "");

    m_frame->addPicture();
    m_frame->updateItemCountStatus();
    // The enabled states still date from the empty list until the update handlers run again.
    updateUI();
    EXPECT_TRUE(m_frame->getProduceMenuItem()->IsEnabled());
    EXPECT_TRUE(enabled("MovieEditorFooterPanel_EncodeButton"));
    EXPECT_TRUE(m_frame->FindWindow(6203)->IsEnabled());
    EXPECT_FALSE(editor->getEditor()->IsReadOnly());
    EXPECT_EQ(m_frame->getStatusBarWindow()->GetStatusText(1), "Itemcount: 1");
}

TEST_F(MainFrame, EditAndDeleteButtonsFollowTheKindOfTheSelection)
{
    makeFrame();
    const P<CTrackListBoxPictureItem> picture = m_frame->addPicture();
    P<CCreditsWizardResult> result = CCreditsWizardResult::create();
    result->setPosition(0);
    const P<CTrackListBoxCreditsItem> credits = m_frame->getTrackList()->addCreditsItem(result, 3);
    ASSERT_TRUE(credits);
    // Expected states for one selection. Deleting needs any selected item, while editing needs
    // exactly one item of a kind that can be edited: credits can, a picture cannot, and the two
    // together cannot either.
    struct Case
    {
        std::vector<P<CDynamicRowListBoxRowItem>> selection;
        bool edit, remove;
    };
    // The selection holds the common row type, so the typed pointers are wrapped once more as that
    // type.
    const P<CDynamicRowListBoxRowItem> pictureItem(picture.get());
    const P<CDynamicRowListBoxRowItem> creditsItem(credits.get());
    for (const Case& c : {Case{{}, false, false}, Case{{pictureItem}, false, true}, Case{{creditsItem}, true, true},
                          Case{{pictureItem, creditsItem}, false, true}}) {
        m_frame->getTrackList()->setSelection(c.selection);
        // Changing the selection does not set the buttons by itself here; the update handlers have
        // to run before the states are read.
        updateUI();
        EXPECT_EQ(named("EditMovieButton")->IsEnabled(), c.edit) << c.selection.size();
        EXPECT_EQ(named("MovieDeleteButton")->IsEnabled(), c.remove) << c.selection.size();
    }
}

// The frame adds its entry to a menu that somebody else passes in and closes it with a separator.
// The test owns that menu, which lives on the stack.
TEST_F(MainFrame, ClipEditorSelectionMenuOffersTheDisplayDuration)
{
    makeFrame();
    wxMenu menu;
    m_frame->onEditorBuildSelectionMenu(&menu);
    EXPECT_EQ(menuListing(&menu), "6479 Change display duration [16]; -");
}

TEST_F(MainFrame, ZoomStopsAtBothEndsOfTheTable)
{
    makeFrame();
    const double first = 2.0;
    // Index 14 of the table built in the frame's constructor: 2 + 14 * 58 / 15, about 56.13.
    const double last = 2.0 + 14 * (60.0 - 2.0) / 15;
    // Twenty steps are more than the 14 between the two ends, so the limit is met from whatever
    // index the window starts with, and the surplus steps must change nothing.
    for (int i = 0; i < 20; ++i)
        m_frame->zoom(CTrackListBox::kMenuZoomIn);
    EXPECT_EQ(m_frame->getZoomIndex(), 14);
    EXPECT_DOUBLE_EQ(m_frame->getTrackList()->getTimeScale(), last);
    for (int i = 0; i < 20; ++i)
        m_frame->zoom(CTrackListBox::kMenuZoomOut);
    EXPECT_EQ(m_frame->getZoomIndex(), 0);
    EXPECT_DOUBLE_EQ(m_frame->getTrackList()->getTimeScale(), first);
}

// Angles are kept above -pi and up to and including pi, and values near a multiple of a quarter
// turn are pulled onto it.
TEST(MainFrameRotation, WrapsIntoHalfOpenRangeAndSnapsQuarterTurns)
{
    const double half = kMainFrameTestPi / 2;
    struct Case
    {
        double from, delta, expected;
    };
    // From -pi/2 another quarter back gives -pi, which is outside the range and becomes pi. From
    // pi a quarter forward gives 3pi/2, which becomes -pi/2. An error of 0.05 is pulled in, and so
    // is 3.1, about 0.04 short of pi, while 0.3 is left as it is; the snapping distance lies
    // between those.
    for (const Case& c : {Case{0, -half, -half}, Case{-half, -half, kMainFrameTestPi},
                          Case{kMainFrameTestPi, -half, half}, Case{kMainFrameTestPi, half, -half},
                          Case{0.05, half, half}, Case{-0.05, 0, 0}, Case{3.1, 0, kMainFrameTestPi}, Case{0.3, 0, 0.3}})
        EXPECT_DOUBLE_EQ(CSlideshowMovieEditorFrame::nextRotation(c.from, c.delta), c.expected)
            << c.from << " + " << c.delta;
    // A stored angle far out of range (a damaged project) turns at once like any other.
    for (const double stored :
         {1e20, -1e20, 1e308, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        // Comparisons with NaN are false, so the two range checks also prove that an infinite or
        // undefined stored angle comes back as an ordinary number.
        const double next = CSlideshowMovieEditorFrame::nextRotation(stored, half);
        EXPECT_GT(next, -kMainFrameTestPi) << stored;
        EXPECT_LE(next, kMainFrameTestPi) << stored;
    }
}

// 65.4 seconds are one minute and 5.4 seconds and show as 01:05. There is no hour field: 3600
// seconds show as 60 minutes.
TEST(MainFrameStatusTime, MinutesKeepCountingPastTheHour)
{
    EXPECT_EQ(CSlideshowMovieEditorFrame::formatStatusTime(0), "00:00");
    EXPECT_EQ(CSlideshowMovieEditorFrame::formatStatusTime(65.4), "01:05");
    EXPECT_EQ(CSlideshowMovieEditorFrame::formatStatusTime(3600), "60:00");
}

// "HOLIDAY.JPG" is lowered and matches ".jpg". "a.png" does not match ".PNG", because the
// extension list is compared as given; callers therefore have to pass their extensions in lower
// case.
TEST(MainFrameExtensions, NamesAreLowerCasedButNotTheExtensions)
{
    const wxArrayString extensions = wxSplit(".jpg,.PNG", ',');
    EXPECT_TRUE(CSlideshowMovieEditorFrame::hasAnyExtension(extensions, "HOLIDAY.JPG"));
    EXPECT_FALSE(CSlideshowMovieEditorFrame::hasAnyExtension(extensions, "a.png"));
    EXPECT_FALSE(CSlideshowMovieEditorFrame::hasAnyExtension(extensions, "a.jpeg"));
    // The variant for several names is satisfied by one match: "x.txt" fails, "y.Jpg" succeeds.
    EXPECT_TRUE(CSlideshowMovieEditorFrame::anyHasExtension(wxSplit("x.txt,y.Jpg", ','), extensions));
    EXPECT_FALSE(CSlideshowMovieEditorFrame::anyHasExtension(wxSplit("x.txt", ','), extensions));
}

// Follows a key from the frame's key hook through handleArrowKey to the angle stored in the
// picture.
TEST_F(MainFrame, ArrowKeysRotateTheShownPictureThroughTheFrame)
{
    makeFrame();
    const P<CTrackListBoxPictureItem> picture = m_frame->addPicture();
    // The rotation applies to the picture shown in the clip editor, so the item has to be placed
    // there; being in the track list is not enough.
    m_frame->getClipEditor()->setItems({P<CTrackListBoxCommonItem>(picture.get())});
    m_frame->getTrackList()->SetFocus();
    wxYield();
    std::vector<double> seen;
    for (int i = 0; i < 3; ++i) {
        // The key event is built by hand and passed to the frame directly, so neither a keyboard
        // nor real focus timing is involved.
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_RIGHT;
        key.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(key);
        seen.push_back(picture->getRotation());
    }
    ASSERT_EQ(seen.size(), 3u);
    // Starting from 0, right gives -pi/2, then -pi, which wraps to pi, then pi/2. The second step
    // is the one that crosses the edge of the range.
    EXPECT_DOUBLE_EQ(seen[0], -kMainFrameTestPi / 2);
    EXPECT_DOUBLE_EQ(seen[1], kMainFrameTestPi);
    EXPECT_DOUBLE_EQ(seen[2], kMainFrameTestPi / 2);
    EXPECT_FALSE(m_frame->selected.empty());
}

TEST_F(MainFrame, FunctionKeysZoomTheClipEditorBackToItsContent)
{
    makeFrame();
    auto* editor = dynamic_cast<CVideoEditorPanelEditor*>(m_frame->getClipEditor())->getEditor();
    // Both keys have the same effect. The zoom is set to 2.0 again in each round, so that the
    // second key cannot pass on the work of the first.
    for (int key : {WXK_F5, WXK_F8}) {
        editor->SetZoom(2.0);
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = key;
        press.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(press);
        EXPECT_DOUBLE_EQ(editor->GetZoom(), 1.0) << key;
    }
}

TEST_F(MainFrame, DeleteReachesTheTrackListButTypingInAFieldIsLeftAlone)
{
    makeFrame();
    const P<CTrackListBoxPictureItem> picture = m_frame->addPicture();
    m_frame->addPicture("b.jpg");
    // The layout notice shows the time without a selection: the selection comes after it.
    wxYield();
    m_frame->getTrackList()->setSelection({P<CDynamicRowListBoxRowItem>(picture.get())});
    // A child of the panel, which deletes it together with the window; the test keeps no
    // ownership.
    auto* field = new wxTextCtrl(named("EditorButtonPanel"), wxID_ANY, "abc");
    field->SetFocus();
    field->SetInsertionPointEnd();
    // The simulator sends real keystrokes to whatever window has the keyboard, so the test stops
    // here if this frame cannot get it.
    ASSERT_TRUE(testsupport::keyboardTo(*m_frame));

    wxUIActionSimulator keys;
    // "abc" loses its last letter and becomes "ab", then "abx". Two steps to the left put the
    // cursor behind the "a", and Delete removes the "b", leaving "ax". Backspace, arrows and
    // Delete have thus all worked on the field and not on the list.
    keys.Char(WXK_BACK);
    keys.Char('x');
    keys.Char(WXK_LEFT);
    keys.Char(WXK_LEFT);
    keys.Char(WXK_DELETE);
    wxYield();
    EXPECT_EQ(field->GetValue(), "ax");
    EXPECT_EQ(m_frame->getTrackList()->countPictures(), 2);

    // From a window that has no use for the key, the frame hands it to the track list.
    named("MovieAddButton")->SetFocus();
    wxYield();
    keys.Char(WXK_DELETE);
    wxYield();
    // The picture selected before the typing is gone and the other remains. The count in the
    // status bar follows without a call from the test.
    EXPECT_EQ(m_frame->getTrackList()->countPictures(), 1);
    EXPECT_EQ(m_frame->getStatusBarWindow()->GetStatusText(1), "Itemcount: 1");
}

TEST_F(MainFrame, ResolverReportShowsOneBoxWithTheFailedNamesOnly)
{
    makeFrame();
    wxCommandEvent finished(EVT_MED_NOTIFICATION, kNotifyResolverFinished);
    // An empty list shows nothing: an unexpected box would fail the test.
    m_frame->ProcessWindowEvent(finished);

    // The names are put into the resolver's failure list directly, without loading anything. The
    // box shows them as they were stored, one per line and in the order they were added.
    m_frame->getTrackList()->getResolver()->addFailedFile("/p/a.jpg");
    m_frame->getTrackList()->getResolver()->addFailedFile("/p/b.jpg");
    wxString shown;
    wxTEST_DIALOG(m_frame->ProcessWindowEvent(finished), CaptureBox(shown));
    EXPECT_EQ(shown, "Error during filecheck|The folowing images could not be opened and were deleted in the "
                     "list.\n\n/p/a.jpg\n/p/b.jpg");
    // Showing the box has taken the names out of the resolver, so a second notification would not
    // repeat them.
    EXPECT_TRUE(m_frame->getTrackList()->getResolver()->takeFailedFiles().IsEmpty());
}

TEST_F(MainFrame, MainRowLayoutReselectsTheShownTime)
{
    makeFrame();
    m_frame->getClipEditor()->setPosition(2.5);
    // Opening the window and setting the position may have selected times already; clearing the
    // record leaves the reaction to the notification alone. The comparison demands exactly one
    // selection, of the shown time.
    m_frame->selected.clear();
    wxCommandEvent laidOut(EVT_MED_NOTIFICATION, kNotifyMainRowLaidOut);
    m_frame->ProcessWindowEvent(laidOut);
    EXPECT_EQ(m_frame->selected, (std::vector<double>{2.5}));
}

TEST_F(MainFrame, CloseBoxOffersToSaveAModifiedProjectLikeQuit)
{
    makeFrame();
    EXPECT_TRUE(m_frame->Close()) << "an unmodified project closes without a question";
    m_frame = nullptr;
    // Works off what the closed window has left in the event queue before another window opens.
    wxTheApp->ProcessPendingEvents();

    // The call creates an empty file to reserve a unique name. The file is removed so that a
    // folder can take its name.
    const wxString folder = wxFileName::CreateTempFileName("closebox");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder);
    const wxFileName project(folder, "show.sedprj");
    makeFrame();
    m_frame->setModifiedForTest();
    // Starts as true, so that the first refusal has to change it; a macro that did not run the
    // close could not pass unnoticed.
    bool closed = true;
    wxTEST_DIALOG(closed = m_frame->Close(), wxExpectModal<wxMessageDialog>(wxCANCEL).Describe("save question"));
    EXPECT_FALSE(closed);
    // Without a project file Yes asks where to save; cancelling that keeps the window.
    wxTEST_DIALOG(closed = m_frame->Close(), wxExpectModal<wxMessageDialog>(wxYES),
                  wxExpectModal<wxFileDialog>(wxString(), wxID_CANCEL).Describe("save as"));
    EXPECT_FALSE(closed);
    // A save that fails shows why and keeps the window with its changes.
    const auto projectText = [&project] {
        std::ifstream in(project.GetFullPath().ToStdString());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The old contents are the evidence: they must still be there after the failed save. With a
    // project file set, Yes saves straight into it and no file dialog comes.
    std::ofstream(project.GetFullPath().ToStdString()) << "old";
    m_frame->setProjectFile(project);
    m_frame->failSave = true;
    wxTEST_DIALOG(closed = m_frame->Close(), wxExpectModal<wxMessageDialog>(wxYES),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("save error"));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_EQ(projectText(), "old");

    m_frame->failSave = false;
    wxTEST_DIALOG(closed = m_frame->Close(), wxExpectModal<wxMessageDialog>(wxYES));
    EXPECT_TRUE(closed);
    // The failed attempt did not count, because the frame throws before it increments. Trying
    // again in the same window works, so the failure left no lasting state behind.
    EXPECT_EQ(m_frame->saves, 1);
    EXPECT_EQ(projectText(), "<project>new</project>");
    m_frame = nullptr;
    wxTheApp->ProcessPendingEvents();

    // A new window starts with its own counter at 0, which makes the final check on No independent
    // of the save above.
    makeFrame();
    m_frame->setModifiedForTest();
    wxTEST_DIALOG(closed = m_frame->Close(), wxExpectModal<wxMessageDialog>(wxNO));
    EXPECT_TRUE(closed) << "No closes without saving";
    EXPECT_EQ(m_frame->saves, 0);
    m_frame = nullptr;
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

// One window is used throughout, since quitting only hides it. The loop count therefore runs on: 1
// after the plain quit, still 1 after both cancelled ones, 2 after the save and 3 after
// discarding.
TEST_F(MainFrame, QuitWithUnsavedChangesAsksAndSavesOrDiscards)
{
    const wxString folder = wxFileName::CreateTempFileName("mainframe");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder);
    const wxFileName project(folder, "show.sedprj");

    makeFrame();
    command(wxID_EXIT);
    EXPECT_EQ(m_frame->loopEnds, 1) << "an unmodified project ends without a question";
    m_frame->Show();

    m_frame->setModifiedForTest();
    wxTEST_DIALOG(command(wxID_EXIT), wxExpectModal<wxMessageDialog>(wxCANCEL));
    EXPECT_EQ(m_frame->loopEnds, 1);
    EXPECT_TRUE(m_frame->IsShown());

    // Without a project file Yes asks where to save; cancelling that keeps the window.
    wxTEST_DIALOG(command(wxID_EXIT), wxExpectModal<wxMessageDialog>(wxYES),
                  wxExpectModal<wxFileDialog>(wxString(), wxID_CANCEL).Describe("save as"));
    EXPECT_EQ(m_frame->loopEnds, 1);
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_EQ(m_frame->saves, 0);

    m_frame->setProjectFile(project);
    {
        // The inner scope is left before the command runs, so the old contents are on disk and the
        // file is closed when the save replaces it.
        std::ofstream(project.GetFullPath().ToStdString()) << "old";
    }
    // A marker that the quit has to overwrite; any other value afterwards proves that the geometry
    // was stored on the way out.
    getMovieEditorApp()->setLastWindowPosition(-1, -1);
    wxTEST_DIALOG(command(wxID_EXIT), wxExpectModal<wxMessageDialog>(wxYES));
    EXPECT_EQ(m_frame->saves, 1);
    EXPECT_EQ(m_frame->loopEnds, 2);
    EXPECT_FALSE(m_frame->IsShown());
    std::ifstream written(project.GetFullPath().ToStdString());
    std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "<project>new</project>");
    EXPECT_NE(getMovieEditorApp()->getLastWindowPosition(), std::make_pair(-1, -1)) << "geometry stored";

    m_frame->Show();
    m_frame->setModifiedForTest();
    wxTEST_DIALOG(command(wxID_EXIT), wxExpectModal<wxMessageDialog>(wxNO));
    EXPECT_EQ(m_frame->saves, 1);
    EXPECT_EQ(m_frame->loopEnds, 3);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

TEST_F(MainFrame, FailedSaveBeforeQuitKeepsTheWindowAndTheOldFile)
{
    // Under the shared temporary folder, so that an unprivileged user reaches it.
    const wxString folder = wxFileName::CreateTempFileName("/tmp/mainframe");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder, 0755);
    const wxFileName project(folder, "show.sedprj");
    {
        std::ofstream(project.GetFullPath().ToStdString()) << "old";
    }
    // Write permission is taken away after the old file has been created, as that could not be
    // done later. Only the folder changes: for an ordinary user who owns the file, it is the
    // folder's 0555 that has to stop the save.
    chmod(folder.utf8_str(), 0555);

    makeFrame();
    m_frame->setProjectFile(project);
    m_frame->setModifiedForTest();
    // Permissions do not bind the superuser: the save runs as nobody then.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        // Only the effective user changes. The real user stays root, which is what permits the way
        // back after the command.
        ASSERT_EQ(seteuid(65534), 0);
    }
    wxTEST_DIALOG(command(wxID_EXIT), wxExpectModal<wxMessageDialog>(wxYES).Describe("save question"),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("save error"));
    if (asRoot) {
        // Switched back before the checks and the cleanup, which need the rights of the user who
        // created the folder.
        ASSERT_EQ(seteuid(0), 0);
    }
    EXPECT_EQ(m_frame->loopEnds, 0);
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_TRUE(m_frame->isModified());
    std::ifstream old(project.GetFullPath().ToStdString());
    std::string text((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "old");
    // Entries can be removed only from a folder that is writable, so the permission has to return
    // before the folder is deleted.
    chmod(folder.utf8_str(), 0755);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

// A project that cannot be put into words (its state raises an error) is not saved: the error box shows, no file
// is written and the window stays, as for a folder that cannot be written.
TEST_F(MainFrame, ASaveWhoseStateFailsShowsTheErrorAndWritesNothing)
{
    const wxString folder = wxFileName::CreateTempFileName("/tmp/mainframe");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder, 0755);
    const wxFileName project(folder, "show.sedprj");
    {
        std::ofstream(project.GetFullPath().ToStdString()) << "old";
    }
    makeFrame();
    m_frame->setProjectFile(project);
    m_frame->setModifiedForTest();
    // The error now comes from producing the text, with a folder that can be written. This
    // separates a failure before writing from the failure to write tested above.
    m_frame->failSave = true;
    wxTEST_DIALOG(command(wxID_EXIT), wxExpectModal<wxMessageDialog>(wxYES).Describe("save question"),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("save error"));
    EXPECT_EQ(m_frame->loopEnds, 0);
    EXPECT_TRUE(m_frame->IsShown());
    std::ifstream old(project.GetFullPath().ToStdString());
    std::string text((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "old");
    // Counts what is left in the folder. The default flags include hidden files and subfolders, so
    // a half-written temporary file would raise the count above 1.
    wxDir dir(folder);
    wxString name;
    int files = 0;
    for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
        ++files;
    EXPECT_EQ(files, 1) << "nothing beside the project";
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

TEST_F(MainFrame, GeometryIsRestoredOnlyFromUsableValues)
{
    const P<CMovieEditorApp>& app = getMovieEditorApp();
    app->setLastWindowSize(700, 500);
    // An x of 0 makes the whole position unusable: y is 80 and would be fine on its own, yet the
    // window stays at the (30, 40) it was moved to.
    app->setLastWindowPosition(0, 80);
    app->setWindowMaximized(false);
    app->setLastSashPosition(-1);
    // Not shown: without a window manager a shown frame's geometry changes only later.
    m_frame = new MainFrameUnderTest;
    m_frame->Move(30, 40);
    m_frame->restoreGeometry();
    EXPECT_EQ(m_frame->GetClientSize(), wxSize(700, 500));
    EXPECT_EQ(m_frame->GetPosition(), wxPoint(30, 40)) << "a remembered x of 0 is ignored";

    // Now the size is the unusable half, because of its width of 0. The client area keeps the
    // earlier 700 by 500 while the position is taken over, so the two are judged separately.
    app->setLastWindowSize(0, 300);
    app->setLastWindowPosition(50, 60);
    m_frame->restoreGeometry();
    EXPECT_EQ(m_frame->GetClientSize(), wxSize(700, 500));
    EXPECT_EQ(m_frame->GetPosition(), wxPoint(50, 60));
}

// Started, quit and started again, three times, the window comes back at the size and the place the user left it:
// under a window manager, whose frame around the window is known only a while after it shows, and bare. Each in a
// process of its own, as the program runs: the toolkit learns the manager's frame once per process.
class MainFrameStarts : public MainFrame
{
protected:
    // Runs three starts on the same stored settings. A frame border counted wrongly by a few
    // pixels would be stored, applied and stored again, so repetition makes even a small drift
    // visible.
    void startQuitAndStartAgain(bool managed)
    {
        testsupport::CWindowManager manager;
        if (managed) {
            // Leaves this helper when the manager does not start. In the bare case the object
            // exists but is never started.
            ASSERT_EQ(manager.start(), "");
        }
        const P<CMovieEditorApp>& app = getMovieEditorApp();
        app->setLastWindowSize(900, 600);
        app->setLastWindowPosition(60, 80);
        app->setWindowMaximized(false);
        app->setLastSashPosition(-1);
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE(testing::Message() << "start " << start);
            // As the program starts: the menu bar made, the window shown, its remembered geometry applied.
            m_frame = new MainFrameUnderTest;
            m_frame->initFrame();
            m_frame->Show();
            m_frame->restoreGeometry();
            // Size and position can be compared only after the window has settled; under a manager
            // the frame arrives some time after Show.
            ASSERT_TRUE(testsupport::settledInItsFrame(*m_frame));
            EXPECT_EQ(m_frame->GetClientSize(), wxSize(900, 600));
            EXPECT_EQ(m_frame->GetPosition(), wxPoint(60, 80));
            // Storing must give back exactly the numbers that were restored, or the next start
            // would begin from different ones.
            m_frame->storeGeometry();
            EXPECT_EQ(app->getLastWindowSize(), std::make_pair(900, 600));
            EXPECT_EQ(app->getLastWindowPosition(), std::make_pair(60, 80));
            // Closed inside the loop and then forgotten, so that the next start finds no older
            // window and TearDown does not close it twice.
            main_window_test::closeWindow(m_frame);
            m_frame = nullptr;
            testsupport::flushEvents();
        }
    }
};

TEST_F(MainFrameStarts, UnderAWindowManagerKeepTheSizeAndThePlace)
{
    // The helper's result splits the two roles: where it is true the test has already run
    // elsewhere and nothing remains to do; where it is false this process runs the body.
    if (!testsupport::ranInAProcessOfItsOwn())
        startQuitAndStartAgain(true);
}

TEST_F(MainFrameStarts, BareKeepTheSizeAndThePlace)
{
    if (!testsupport::ranInAProcessOfItsOwn())
        startQuitAndStartAgain(false);
}

// Remembered numbers from an edited settings file: the window is held to the screen, the splitter to the window.
TEST_F(MainFrame, RememberedGeometryIsHeldToTheScreen)
{
    const P<CMovieEditorApp>& app = getMovieEditorApp();
    app->setWindowMaximized(false);
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // The largest signed 32-bit value. Adding a border or an offset to it would overflow, so
    // limits have to be applied before such sums.
    const std::int32_t most = 0x7fffffff;
    // The remembered size is the client area's; -1 where the whole window fills the screen instead. -1 in the place
    // where the whole window ends at the screen's right or bottom edge.
    const struct
    {
        std::pair<std::int32_t, std::int32_t> size;
        std::pair<std::int32_t, std::int32_t> position;
        wxSize client;
        wxPoint at;
    } cases[] = {
        {{20000, 20000}, {-1, -1}, {-1, -1}, screen.GetPosition()},
        {{1000, 40000}, {-1, -1}, {1000, -1}, {30, screen.y}},
        {{most, most}, {most, most}, {-1, -1}, screen.GetPosition()},
        {{700, 500}, {30000, 30000}, {700, 500}, {-1, -1}},
        {{700, 500}, {50, 60}, {700, 500}, {50, 60}},
    };
    // In the second row 1000 by 40000 is remembered without a place: the width stays 1000, the
    // height is cut to the screen, x remains the 30 from the move below, and y goes up to the
    // screen's top so that the full height fits.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.first << "x" << c.size.second << " at " << c.position.first << ","
                                        << c.position.second);
        app->setLastWindowSize(c.size.first, c.size.second);
        app->setLastWindowPosition(c.position.first, c.position.second);
        app->setLastSashPosition(most);
        // Not shown: without a window manager a shown frame's geometry changes only later.
        m_frame = new MainFrameUnderTest;
        // A known starting point, which shows through wherever the remembered place is not used.
        m_frame->Move(30, 40);
        m_frame->restoreGeometry();
        const wxSize whole = m_frame->GetSize(), client = m_frame->GetClientSize();
        // A -1 in the table switches the comparison from the client area to the whole window with
        // its borders, and the expected value to the screen's side.
        EXPECT_EQ(c.client.x < 0 ? whole.x : client.x, c.client.x < 0 ? screen.width : c.client.x);
        EXPECT_EQ(c.client.y < 0 ? whole.y : client.y, c.client.y < 0 ? screen.height : c.client.y);
        // GetRight and GetBottom name the last pixel inside, hence the + 1. On a screen from 0 to
        // 1279 a window 700 wide ends at the edge when it starts at 1280 - 700 = 580.
        EXPECT_EQ(m_frame->GetPosition(), wxPoint(c.at.x < 0 ? screen.GetRight() + 1 - whole.x : c.at.x,
                                                  c.at.y < 0 ? screen.GetBottom() + 1 - whole.y : c.at.y));
        auto* splitter = wxDynamicCast(m_frame->FindWindow(wxXmlResource::GetXRCID("MainSplitter")), wxSplitterWindow);
        ASSERT_NE(splitter, nullptr);
        // Held to the side the splitter divides (a horizontal sash to the screen's height), which on the tests'
        // screen, wider than high, is not the larger side.
        const int divided = splitter->GetSplitMode() == wxSPLIT_HORIZONTAL ? screen.height : screen.width;
        EXPECT_GT(splitter->GetSashPosition(), 0);
        EXPECT_LE(splitter->GetSashPosition(), divided);
        main_window_test::closeWindow(m_frame);
        m_frame = nullptr;
    }
}

TEST_F(MainFrame, AboutBoxIsWhiteAndFourHundredFiftyHigh)
{
    makeFrame();
    wxSize size;
    wxColour background;
    // A hook of its own, because the ready-made expectations do not cover the program's dialog
    // class. It reads the values while the dialog exists; they could not be asked for after the
    // command returns.
    class Capture : public wxExpectModalBase<common::dialog::wx::CAboutDialog>
    {
    public:
        Capture(wxSize& size, wxColour& colour) : m_size(size), m_colour(colour) {}

    protected:
        int OnInvoked(common::dialog::wx::CAboutDialog* dialog) const override
        {
            m_size = dialog->GetSize();
            m_colour = dialog->GetBackgroundColour();
            return wxID_OK;
        }

    private:
        wxSize& m_size;
        wxColour& m_colour;
    };
    wxTEST_DIALOG(command(CSlideshowMovieEditorFrame::kAboutId), Capture(size, background));
    EXPECT_EQ(size.y, 450);
    EXPECT_EQ(background, *wxWHITE);
}

// Adds what problem reports need: a recording log, a folder of its own for the log files, and
// hardware support switched off so that the first report line has a known value.
class MainFrameReport : public MainFrame
{
protected:
    void SetUp() override
    {
        MainFrame::SetUp();
        m_log = peru::adoptPtr(new MainFrameLog);
        m_folder = wxFileName::CreateTempFileName("mainframelog");
        wxRemoveFile(m_folder);
        wxFileName::Mkdir(m_folder);
        m_log->path = m_folder + "/app.log";
        // Registered before a test opens its window, so the window's start-up lines land in this
        // log too; the tests clear them before they send the report.
        getMovieEditorApp()->setLogManager(P<wxutil::ILogManager>(m_log.get()));
        getMovieEditorApp()->setHardwareSupport(false);
        // A crash log left by an earlier run would add sections to the report and break the line
        // counts. It lies outside the test's folder, so it is removed separately both before and
        // after.
        removeCrashLog();
    }
    void TearDown() override
    {
        removeCrashLog();
        getMovieEditorApp()->setHardwareSupport(true);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
        // Last, because it closes the window and only then takes the log away from the
        // application.
        MainFrame::TearDown();
    }

    static void removeCrashLog()
    {
        const wxString crashLog = getMovieEditorApp()->getCrashLogFile().GetFullPath();
        if (wxFileExists(crashLog))
            wxRemoveFile(crashLog);
    }

    P<MainFrameLog> m_log;
    wxString m_folder;
};

TEST_F(MainFrameReport, RefusedSupportWritesAndSendsNothingButSaysSoAndWhereTheLogIs)
{
    g_online.supportAnswer = 0;
    makeFrame();
    m_log->lines.clear(); // the window's own start-up lines
    // Answers boxes by a script and lists those it has seen, so the test can compare the titles
    // and, through onBox, read the text as well.
    main_window_test::DialogAnswers answers({wxID_OK});
    wxString said;
    answers.onBox = [&](const wxString& text) { said = text; };
    command(CSlideshowMovieEditorFrame::kProblemReportId);
    EXPECT_TRUE(m_log->lines.empty());
    // Not even the clearing of the file list may reach the library; the refusal is decided before
    // the report is begun.
    EXPECT_TRUE(g_online.calls.empty());
    EXPECT_EQ(answers.seen, std::vector<std::string>{"box: Problem report"});
    EXPECT_TRUE(said.Contains(m_log->path)) << said;
    EXPECT_TRUE(m_frame->IsShown());
}

// The finished dialog's "Play" and "Open folder" when nothing on the system opens the file: a box says so.
TEST_F(MainFrame, PlayingOrShowingTheProducedFileThatNothingOpensSaysSo)
{
    makeFrame();
    peru::win32::SystemToolkit& toolkit = peru::win32::systemToolkit();
    // The toolkit is shared by the whole process and is changed in place. The copy is what the
    // last line puts back, so an early return added in between would leave the replacement
    // installed for later tests.
    const peru::win32::SystemToolkit saved = toolkit;
    // Static, so that the replacement below can use them without a capture. They outlive the test,
    // which is why the list is cleared before use.
    static bool opens = false;
    static std::vector<std::string> opened;
    opened.clear();
    toolkit.openLocalFile = [](const std::string& path) {
        opened.push_back(path);
        return opens;
    };
    const wxString produced = wxFileName::CreateTempFileName("produced");
    for (const bool systemOpens : {false, true})
        for (const int action :
             {CFinishedEncodingDialog::kActionPlayFile, CFinishedEncodingDialog::kActionOpenFolder}) {
            SCOPED_TRACE(testing::Message() << "opens " << systemOpens << ", action " << action);
            opens = systemOpens;
            opened.clear();
            main_window_test::DialogAnswers answers({wxID_OK});
            wxString said;
            answers.onBox = [&](const wxString& text) { said = text; };
            // Called directly, without an encoding run or the finished dialog, to test the
            // reaction to the chosen action by itself.
            m_frame->runFinishedAction(action, produced, wxString());
            EXPECT_EQ(opened.size(), 1u);
            if (systemOpens) {
                EXPECT_TRUE(answers.seen.empty());
            } else {
                EXPECT_EQ(answers.seen, std::vector<std::string>{"box: Not opened"});
                // The message names what was to be opened: the file itself for playing, its folder
                // for showing.
                EXPECT_TRUE(said.Contains(
                    action == CFinishedEncodingDialog::kActionPlayFile ? produced : wxFileName(produced).GetPath()))
                    << said;
            }
        }
    // A file that is not there is refused before any program is asked, and said so too.
    wxRemoveFile(produced);
    opened.clear();
    main_window_test::DialogAnswers answers({wxID_OK});
    m_frame->runFinishedAction(CFinishedEncodingDialog::kActionPlayFile, produced, wxString());
    // The path never reaches the toolkit, although the stub would report success by now. The box
    // therefore comes from the check that the file exists.
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(answers.seen, std::vector<std::string>{"box: Not opened"});
    toolkit = saved;
}

TEST_F(MainFrameReport, ReportLogsTheSystemLinesThenSendsTheCurrentLog)
{
    makeFrame();
    m_log->lines.clear(); // the window's own start-up lines
    command(CSlideshowMovieEditorFrame::kProblemReportId);
    // Without a crash log or an earlier log the report consists of the four system lines alone.
    // The next test skips the same number to reach its sections.
    ASSERT_EQ(m_log->lines.size(), 4u);
    EXPECT_EQ(m_log->lines[0], "med: Hardware Support enabled = false");
    // Clearing has to come first, or files from an earlier report would be sent along; sending
    // comes last, after the current log has been added.
    EXPECT_EQ(g_online.calls, (std::vector<std::string>{"clear", "add " + m_log->path.ToStdString(), "send"}));
}

TEST_F(MainFrameReport, CrashLogAndPreviousLogGetTheirSeparatorSections)
{
    {
        std::ofstream(getMovieEditorApp()->getCrashLogFile().GetFullPath().ToStdString()) << "crashed";
    }
    {
        // The earlier log is found beside the current one under a name derived from it: "app.log"
        // becomes "app.1.log".
        std::ofstream((m_folder + "/app.1.log").ToStdString()) << "last run";
    }
    makeFrame();
    m_log->lines.clear(); // the window's own start-up lines
    command(CSlideshowMovieEditorFrame::kProblemReportId);
    const std::vector<std::string> tail(m_log->lines.begin() + 4, m_log->lines.end());
    // The two sections differ in form. The crash log has a title between two lines of 32 signs,
    // the earlier log three lines of 33 signs and no title, and the file's contents follow each
    // heading.
    const std::string hashes32(32, '#');
    const std::string hashes33(33, '#');
    EXPECT_EQ(tail, (std::vector<std::string>{"med: " + hashes32, "med: ######### CRASHLOG #############",
                                              "med: " + hashes32, "med file: crashed", "med: " + hashes33,
                                              "med: " + hashes33, "med: " + hashes33, "med file: last run"}));
}

// Provides two languages to choose from, with English set as the current one, and restores the
// application's own setting afterwards.
class MainFrameLanguage : public MainFrame
{
protected:
    void SetUp() override
    {
        MainFrame::SetUp();
        m_folder = wxFileName::CreateTempFileName("mainframelang");
        wxRemoveFile(m_folder);
        wxFileName::Mkdir(m_folder);
        packtest::Pack("en-US", "movieeditor").write((m_folder + "/a.zvkLang").ToStdString());
        packtest::Pack("de-DE", "movieeditor").write((m_folder + "/b.zvkLang").ToStdString());
        // The packs go into the process-wide language manager and have to be there before the
        // dialog lists its entries.
        zvk_lang::CLanguageManager::getInstance().loadPack(peru::String(m_folder.ToStdString()),
                                                           peru::String("movieeditor"));
        // Remembered because the setting belongs to the application, which outlives the single
        // test.
        m_stored = getMovieEditorApp()->getLanguage();
        getMovieEditorApp()->setLanguage("en-US");
    }
    void TearDown() override
    {
        getMovieEditorApp()->setLanguage(m_stored);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
        MainFrame::TearDown();
    }

    // Closes the language dialog with the answer after choosing the list entry (-1 keeps the current one).
    class Choose : public wxExpectModalBase<common::dialog::wx::CLanguageDialog>
    {
    public:
        Choose(long entry, int answer) : m_entry(entry), m_answer(answer) {}

    protected:
        int OnInvoked(common::dialog::wx::CLanguageDialog* dialog) const override
        {
            wxListCtrl* list = dialog->getList();
            // The selection is set on every row, and so taken off the former one, which leaves
            // exactly the wanted entry selected. A negative entry skips the loop and keeps what
            // the dialog has preselected.
            if (m_entry >= 0)
                for (long i = 0; i < list->GetItemCount(); ++i)
                    list->SetItemState(i, i == m_entry ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
            return m_answer;
        }

    private:
        long m_entry;
        int m_answer;
    };

    wxString m_folder;
    wxString m_stored;
};

TEST_F(MainFrameLanguage, CancelAndTheCurrentLanguageKeepTheStoredChoice)
{
    makeFrame();
    // Entry 1 is the other language, so a Cancel that was ignored would show as a changed setting.
    wxTEST_DIALOG(command(CSlideshowMovieEditorFrame::kSelectLanguageId), Choose(1, wxID_CANCEL));
    EXPECT_EQ(getMovieEditorApp()->getLanguage(), "en-US");
    // OK on the current language must change nothing and must not bring the restart note either: a
    // second dialog would fail the macro.
    wxTEST_DIALOG(command(CSlideshowMovieEditorFrame::kSelectLanguageId), Choose(-1, wxID_OK));
    EXPECT_EQ(getMovieEditorApp()->getLanguage(), "en-US");
}

TEST_F(MainFrameLanguage, AnotherLanguageIsStoredByItsTagAfterTheRestartNote)
{
    makeFrame();
    // The dialogs are expected in this order. The note marks that the running window keeps its
    // language, while the setting already holds the new tag.
    wxTEST_DIALOG(command(CSlideshowMovieEditorFrame::kSelectLanguageId), Choose(1, wxID_OK),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("restart note"));
    EXPECT_EQ(getMovieEditorApp()->getLanguage(), "de-DE");
}

} // namespace
