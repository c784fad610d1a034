// Where the main window's dialogs come up under a real window manager, as on a user's desktop: each one centred on
// the main window, as far as the screen lets it, never at the screen's corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <X11/Xlib.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/html/helpfrm.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/production/music/music_manager.h"
#include "app/production/status/kestrel_status_frame.h"
#include "app/project/files/project_file_opening.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/window_case_of_its_own.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/toolkit/screen_fit.h"
#include "rows_draw_show.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_keyboard.h"

using namespace med;

namespace {

class PlacesFrame : public CSlideshowEditorFrame
{
public:
    PlacesFrame() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }
    void exitMainLoop() override {}
};

// The place of a top-level window's inside on the screen as the X server has it (the toolkit does not know the
// place of its native file chooser); empty while the window is not on the screen.
wxRect screenPlace(Display* display, const wxWindow& window)
{
    const unsigned long id = testsupport::xWindowOf(window);
    if (!id)
        return {};
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, id, &attributes) || attributes.map_state != IsViewable)
        return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return wxRect(x, y, attributes.width, attributes.height);
}

// The place of the window manager's frame around a top-level window as the X server has it: the window's own where no
// manager frames it; empty while it is not on the screen.
wxRect framePlace(Display* display, const wxWindow& window)
{
    Window top = testsupport::xWindowOf(window);
    for (Window root = 0, parent = 0; top; top = parent) {
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, top, &root, &parent, &children, &count))
            return {};
        if (children)
            XFree(children);
        if (!parent || parent == root)
            break;
    }
    XWindowAttributes attributes;
    if (!top || !XGetWindowAttributes(display, top, &attributes) || attributes.map_state != IsViewable)
        return {};
    return wxRect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                  attributes.height + 2 * attributes.border_width);
}

// Whether the middle of a dialog's frame meets the middle of its owner's, but for the few pixels by which the toolkit's
// guess of a frame not drawn yet may miss; how far it lies from it otherwise.
testing::AssertionResult framesCentred(const wxRect& frame, const wxRect& owner)
{
    const wxPoint off = (frame.GetPosition() + frame.GetSize() / 2) - (owner.GetPosition() + owner.GetSize() / 2);
    if (!frame.IsEmpty() && !owner.IsEmpty() && std::abs(off.x) <= 3 && std::abs(off.y) <= 3)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the frame's middle lies " << off.x << "," << off.y
                                       << " from the main window's";
}

// Whether the toolkit has made the window's native window.
bool madeYet(const wxWindow& window)
{
    using Is = int (*)(void*);
    static const auto realized = reinterpret_cast<Is>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_realized"));
    return realized && window.GetHandle() && realized(window.GetHandle());
}

// The name a dialog is known by: its title, or a file chooser's message (the chooser keeps its title to itself).
std::string dialogName(wxDialog& dialog)
{
    auto* chooser = wxDynamicCast(&dialog, wxFileDialog);
    return (chooser ? chooser->GetMessage() : dialog.GetTitle()).utf8_string();
}

// Watches the program's dialogs. Each one's run notes whether the dialog's native window was made before it is
// shown: one the toolkit makes only while showing it stands at the screen's corner until the window manager has
// answered, and the manager may leave it there. A dialog that has stood still on the screen for a while has its
// place noted and the step given for its name runs from the event loop. The desktop's file chooser ends only by a
// hook's answer: it is shown as its run would show it, its place noted once it stands still, and answered Cancel;
// its step runs on its parent.
class PlaceWatch : public wxModalDialogHook
{
public:
    PlaceWatch(Display* display, const wxWindow& main) : m_display(display), m_main(main)
    {
        Register();
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { look(); });
        m_timer.Start(30);
    }
    ~PlaceWatch() override
    {
        m_timer.Stop();
        Unregister();
    }

    std::map<std::string, std::function<void(wxDialog&)>> steps;
    std::map<std::string, wxRect> places;
    // The window manager's frames around them.
    std::map<std::string, wxRect> frames;
    std::map<std::string, bool> madeBeforeShown;

protected:
    int Enter(wxDialog* dialog) override
    {
        const std::string name = dialogName(*dialog);
        madeBeforeShown[name] = madeYet(*dialog);
        auto* chooser = wxDynamicCast(dialog, wxFileDialog);
        if (!chooser)
            return wxID_NONE;
        chooser->Show();
        testsupport::pumpUntil([&] { return stoodStill(name, *chooser); }, 1000);
        chooser->Hide();
        if (auto* owner = wxDynamicCast(chooser->GetParent(), wxDialog); owner && steps.count(name))
            owner->CallAfter([this, owner, name] { steps[name](*owner); });
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    // Notes the place once the window has stood still for a while; a manager may move a new window once after it
    // appears.
    bool stoodStill(const std::string& name, const wxWindow& window)
    {
        XSync(m_display, False);
        const wxRect place = screenPlace(m_display, window);
        Seen& seen = m_seen[name];
        seen.stillFor = !place.IsEmpty() && place == seen.place ? seen.stillFor + 1 : 0;
        seen.place = place;
        if (seen.stillFor < 8)
            return false;
        places[name] = place;
        frames[name] = framePlace(m_display, window);
        return true;
    }

    void look()
    {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = wxDynamicCast(window, wxDialog);
            if (!dialog || window == &m_main || !dialog->IsShown() || wxDynamicCast(dialog, wxFileDialog))
                continue;
            const std::string name = dialogName(*dialog);
            if (places.count(name) || !steps.count(name) || !stoodStill(name, *dialog))
                continue;
            std::function<void(wxDialog&)> step = steps[name];
            dialog->CallAfter([dialog, step] { step(*dialog); });
        }
    }

    struct Seen
    {
        wxRect place;
        int stillFor = 0;
    };
    Display* m_display;
    const wxWindow& m_main;
    wxTimer m_timer;
    std::map<std::string, Seen> m_seen;
};

// A click on a dialog's button, handled from the event loop as a user's is.
void clickLater(wxDialog& dialog, const char* name)
{
    wxWindow* button = dialog.FindWindow(XRCID(name));
    ASSERT_NE(button, nullptr) << name;
    auto* click = new wxCommandEvent(wxEVT_BUTTON, button->GetId());
    click->SetEventObject(button);
    button->GetEventHandler()->QueueEvent(click);
}

// The place centred on the owner's, held to the screen's free area.
wxPoint centredPlace(const wxRect& place, const wxRect& owner, const wxRect& screen)
{
    const auto along = [](int length, int ownerStart, int ownerLength, int from, int span) {
        const int centred = ownerStart + (ownerLength - length) / 2;
        return std::clamp(centred, from, std::max(from, from + span - length));
    };
    return {along(place.width, owner.x, owner.width, screen.x, screen.width),
            along(place.height, owner.y, owner.height, screen.y, screen.height)};
}

// The place of the window once it has stood still for a while (a manager places a new window a moment after it shows,
// later on a busy machine), or the last one seen; empty while it is not on the screen.
wxRect placeOnceStill(Display* display, const wxWindow& window)
{
    wxRect place;
    int still = 0;
    testsupport::yieldAndPumpUntil(
        [&] {
            XSync(display, False);
            const wxRect now = screenPlace(display, window);
            still = !now.IsEmpty() && now == place ? still + 1 : 0;
            place = now;
            return still >= 8;
        },
        1000);
    return place;
}

// Each case runs alone in a process of its own, with the program, a window manager, an X connection of its own and a
// folder for its files.
class DialogPlacesUnderAWindowManager : public main_window_test::WindowCaseOfItsOwn<PlacesFrame>
{
protected:
    DialogPlacesUnderAWindowManager() : WindowCaseOfItsOwn("places", true) {}

    // The main window with one picture of 4 s in its track list.
    void openWithOnePicture()
    {
        wxImage picture(64, 48);
        picture.SetRGB(wxRect(0, 0, 64, 48), 200, 60, 40);
        ASSERT_TRUE(picture.SaveFile(folder + "/a.png", wxBITMAP_TYPE_PNG));
        frame = main_window_test::openWindow<PlacesFrame>();
        projecttest::addPictureItem(*frame->getTrackList(), wxFileName(folder + "/a.png"), 4.0, -1);
        frame->layoutTrackList();
    }
};

} // namespace

TEST_F(DialogPlacesUnderAWindowManager, FileOrderMusicItsChooserAndSlideshowSettingsAreCentredOnTheMainWindow)
{
    if (ranElsewhere())
        return;
    // Two pictures for the file order, a song for the music list.
    wxArrayString pictures;
    for (const char* name : {"a.png", "b.png"}) {
        wxImage picture(64, 48);
        picture.SetRGB(wxRect(0, 0, 64, 48), 200, 60, 40);
        ASSERT_TRUE(picture.SaveFile(folder + "/" + name, wxBITMAP_TYPE_PNG));
        pictures.Add(folder + "/" + name);
    }

    frame = main_window_test::openWindow<PlacesFrame>();
    frame->getMusicManager()->add(peru::adoptPtr(new CMusicItem(wxS("song"), folder + "/song.wav", 60.0)));
    // Away from the screen's middle, so that a dialog centred on the screen is told apart.
    frame->SetSize(40, 60, 900, 640);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return frame->IsShownOnScreen(); }, 500));
    const wxRect main = placeOnceStill(display, *frame);
    ASSERT_FALSE(main.IsEmpty());

    PlaceWatch watch(display, *frame);
    watch.steps["File order"] = [](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); };
    watch.steps["Background music"] = [](wxDialog& dialog) { clickLater(dialog, "AddMusicButton"); };
    watch.steps["Select Soundtrack"] = [](wxDialog& music) { clickLater(music, "AdjustToSlideshowButton"); };
    // The music dialog is ended once the settings' run has ended, not from within it.
    wxDialog* musicDialog = nullptr;
    watch.steps["Slideshow settings"] = [&musicDialog](wxDialog& dialog) {
        musicDialog = wxDynamicCast(dialog.GetParent(), wxDialog);
        dialog.EndModal(wxID_CANCEL);
    };
    wxTimer endMusic;
    endMusic.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!musicDialog || !musicDialog->IsModal())
            return;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = wxDynamicCast(window, wxDialog); dialog && dialog != musicDialog && dialog->IsModal())
                return;
        musicDialog->EndModal(wxID_CANCEL);
        musicDialog = nullptr;
    });
    endMusic.Start(30);
    // The file order comes with a drop of two pictures; the music dialog with the music button, and from it the
    // chooser of its Add button and the settings of its "Fit to slideshow".
    frame->dropFilesOnTrackList(pictures, wxPoint(-1, -1));
    wxCommandEvent music(wxEVT_BUTTON, XRCID("MovieMusicButton"));
    music.SetEventObject(frame);
    frame->ProcessWindowEvent(music);
    endMusic.Stop();

    const wxRect screen = wxDisplay(0u).GetClientArea();
    for (const char* name : {"File order", "Background music", "Select Soundtrack", "Slideshow settings"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(watch.places.count(name), 1u) << "the window came";
        EXPECT_TRUE(watch.madeBeforeShown[name]) << "made at its place before it is shown";
        const wxRect place = watch.places[name];
        const wxPoint wanted = centredPlace(place, main, screen);
        const std::string where = "at " + std::to_string(place.x) + "," + std::to_string(place.y) + " " +
                                  std::to_string(place.width) + "x" + std::to_string(place.height) +
                                  ", the main window at " + std::to_string(main.x) + "," + std::to_string(main.y) +
                                  " " + std::to_string(main.width) + "x" + std::to_string(main.height);
        EXPECT_LE(std::abs(place.x - wanted.x), 30) << where;
        EXPECT_LE(std::abs(place.y - wanted.y), 30) << where;
        // The program's own dialogs by the frames the window manager draws; the desktop's chooser places itself.
        if (std::string(name) != "Select Soundtrack") {
            EXPECT_TRUE(framesCentred(watch.frames[name], framePlace(display, *frame)));
        }
    }
}

// The progress of a load comes up centred on the main window, not at the screen's corner where the manager would
// leave a window the toolkit makes only as it shows it: the load named at start-up, as soon as the main window is on
// the screen, and File > Load. The load is one whose music the engine reads through (a recording whose sizes were
// never written), so that its progress stands until Abort.
TEST_F(DialogPlacesUnderAWindowManager, TheLoadsProgressIsCentredOnTheMainWindow)
{
    if (ranElsewhere())
        return;
    wxImage picture(64, 48);
    ASSERT_TRUE(picture.SaveFile(folder + "/a.png", wxBITMAP_TYPE_PNG));
    kestrel::media::testgen::writeRecording((folder + "/endless.wav").utf8_string(),
                                            kestrel::media::testgen::unfinishedAdpcmRecording(2000 * 3600.0));
    const wxString project = folder + "/music.sedprj";
    std::ofstream(project.utf8_string())
        << "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
           "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks><picture filename=\"file://"
        << folder.utf8_string() << "/a.png\" duration=\"4\"/></tracks><musicitems><music filename=\"file://"
        << folder.utf8_string() << "/endless.wav\" duration=\"1\" index=\"1\"/></musicitems></movieeditor>";

    // The progress's place once it has stood still; then Abort.
    wxRect progress;
    // The window manager's frame around it, and around the main window, then.
    wxRect progressFrame, mainFrame;
    int still = 0;
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* status = dynamic_cast<CKestrelStatusFrame*>(window);
            if (!status || !status->IsShown() || still >= 8)
                continue;
            XSync(display, False);
            const wxRect now = screenPlace(display, *status);
            still = !now.IsEmpty() && now == progress ? still + 1 : 0;
            progress = now;
            if (still >= 8) {
                progressFrame = framePlace(display, *status);
                mainFrame = framePlace(display, *frame);
            }
            if (still >= 8)
                if (wxWindow* abort = status->FindWindow(XRCID("AbortButton"))) {
                    wxCommandEvent click(wxEVT_BUTTON, abort->GetId());
                    click.SetEventObject(abort);
                    abort->GetEventHandler()->ProcessEvent(click);
                }
        }
    });
    const auto expectCentred = [&](const wxRect& main, const char* load) {
        SCOPED_TRACE(load);
        ASSERT_GE(still, 8) << "the progress came and stood still";
        const wxPoint wanted = centredPlace(progress, main, wxDisplay(0u).GetClientArea());
        const std::string where = "at " + std::to_string(progress.x) + "," + std::to_string(progress.y) +
                                  ", the main window at " + std::to_string(main.x) + "," + std::to_string(main.y) +
                                  " " + std::to_string(main.width) + "x" + std::to_string(main.height);
        EXPECT_LE(std::abs(progress.x - wanted.x), 30) << where;
        EXPECT_LE(std::abs(progress.y - wanted.y), 30) << where;
        EXPECT_TRUE(framesCentred(progressFrame, mainFrame));
    };

    // As the program starts: the main window shown, and its opening step as soon as the server shows it.
    frame = main_window_test::openWindow<PlacesFrame>();
    frame->SetSize(40, 60, 900, 640);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return testsupport::viewableOnServer(*frame); }, 500));
    user.Start(30);
    EXPECT_TRUE(frame->openInitialProject(true, 0, project));
    user.Stop();
    const wxRect main = placeOnceStill(display, *frame);
    ASSERT_FALSE(main.IsEmpty());
    expectCentred(main, "the load named at start-up");

    progress = wxRect();
    still = 0;
    user.Start(30);
    EXPECT_FALSE(frame->loadProjectFile(wxFileName(project), true)) << "stopped by Abort";
    user.Stop();
    expectCentred(main, "File > Load");
}

// The clip editor's "Edit shape", opened by a click on its Shape button, comes up centred on the main window, not at
// the screen's corner over the main window's menus.
TEST_F(DialogPlacesUnderAWindowManager, EditShapeOfTheClipEditorIsCentredOnTheMainWindow)
{
    if (ranElsewhere())
        return;
    openWithOnePicture();
    frame->selectTime(2.0, true);
    // Away from the screen's middle, so that a dialog centred on the screen is told apart.
    frame->SetSize(40, 60, 900, 640);
    ASSERT_TRUE(testsupport::settledOnScreen(*frame));
    const wxRect main = placeOnceStill(display, *frame);
    ASSERT_FALSE(main.IsEmpty());
    wxWindow* shape = frame->FindWindow(CSlideshowMovieEditorFrame::kNewShapeId);
    ASSERT_NE(shape, nullptr);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return shape->IsShownOnScreen() && shape->IsEnabled(); }));

    PlaceWatch watch(display, *frame);
    bool ended = false;
    watch.steps["Edit shape"] = [&ended](wxDialog& dialog) {
        dialog.EndModal(wxID_CANCEL);
        ended = true;
    };
    wxUIActionSimulator user;
    user.MouseMove(shape->GetScreenRect().GetPosition() + shape->GetSize() / 2);
    user.MouseClick();
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return ended; }, 1000)) << "the dialog came and was ended";

    ASSERT_EQ(watch.places.count("Edit shape"), 1u);
    EXPECT_TRUE(watch.madeBeforeShown["Edit shape"]) << "made at its place before it is shown";
    const wxRect place = watch.places["Edit shape"];
    const wxPoint wanted = centredPlace(place, main, wxDisplay(0u).GetClientArea());
    const std::string where = "at " + std::to_string(place.x) + "," + std::to_string(place.y) +
                              ", the main window at " + std::to_string(main.x) + "," + std::to_string(main.y) + " " +
                              std::to_string(main.width) + "x" + std::to_string(main.height);
    EXPECT_LE(std::abs(place.x - wanted.x), 30) << where;
    EXPECT_LE(std::abs(place.y - wanted.y), 30) << where;
    EXPECT_TRUE(framesCentred(watch.frames["Edit shape"], framePlace(display, *frame)));
}

// File > Produce: the production wizard comes up with its frame centred on the main window's, not on the screen.
TEST_F(DialogPlacesUnderAWindowManager, TheProductionWizardIsCentredOnTheMainWindowByItsFrame)
{
    if (ranElsewhere())
        return;
    openWithOnePicture();
    // Away from the screen's middle, so that a window centred on the screen is told apart.
    frame->SetSize(40, 60, 900, 640);
    ASSERT_TRUE(testsupport::settledOnScreen(*frame));
    ASSERT_FALSE(placeOnceStill(display, *frame).IsEmpty());

    PlaceWatch watch(display, *frame);
    bool ended = false;
    watch.steps["Encoding"] = [&ended](wxDialog& dialog) {
        dialog.EndModal(wxID_CANCEL);
        ended = true;
    };
    wxCommandEvent menu(wxEVT_MENU, CSlideshowMovieEditorFrame::kProduceId);
    menu.SetEventObject(frame);
    frame->ProcessWindowEvent(menu);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return ended; }, 1000)) << "the wizard came and was ended";
    EXPECT_TRUE(framesCentred(watch.frames["Encoding"], framePlace(display, *frame)));
}

// ? > Contents: the help window, a window of another kind than the dialogs, comes up with its frame centred on the
// main window's, the title bars counted.
TEST_F(DialogPlacesUnderAWindowManager, TheHelpWindowIsCentredOnTheMainWindowByItsFrame)
{
    if (ranElsewhere())
        return;
    // The program's book, built beside the test program, in the language folder where the program looks for it.
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    app->updateHelpFile();
    wxFileName book = app->getHelpFile();
    book.SetExt("htb");
    ASSERT_TRUE(wxFileName::Mkdir(book.GetPath(), 0700, wxPATH_MKDIR_FULL));
    const wxString built = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/lang/";
    ASSERT_TRUE(wxCopyFile(built + book.GetFullName(), book.GetFullPath()));
    app->updateHelpFile();
    frame = main_window_test::openWindow<PlacesFrame>();
    // Away from the screen's middle, so that a window centred on the screen is told apart.
    frame->SetSize(40, 60, 900, 640);
    ASSERT_TRUE(testsupport::settledOnScreen(*frame));
    ASSERT_FALSE(placeOnceStill(display, *frame).IsEmpty());
    ASSERT_TRUE(testsupport::keyboardTo(*frame));
    wxCommandEvent menu(wxEVT_MENU, CSlideshowMovieEditorFrame::kHelpContentsId);
    menu.SetEventObject(frame);
    frame->ProcessWindowEvent(menu);
    wxWindow* help = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<wxHtmlHelpFrame*>(window))
            help = window;
    ASSERT_NE(help, nullptr) << "the help window came";
    const bool shown = !placeOnceStill(display, *help).IsEmpty();
    const wxRect around = framePlace(display, *help);
    const wxRect main = framePlace(display, *frame);
    help->Close();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(framesCentred(around, main));
}

// Settings > Language and ? > About come up centred on the main window, and Escape on the keyboard closes each of them
// as its Cancel or Close button does.
TEST_F(DialogPlacesUnderAWindowManager, LanguageAndAboutAreCentredOnTheMainWindowAndCloseWithEscape)
{
    if (ranElsewhere())
        return;
    frame = main_window_test::openWindow<PlacesFrame>();
    // Away from the screen's middle, so that a dialog centred on the screen is told apart.
    frame->SetSize(40, 60, 900, 640);
    ASSERT_TRUE(testsupport::settledOnScreen(*frame));
    const wxRect main = placeOnceStill(display, *frame);
    ASSERT_FALSE(main.IsEmpty());

    PlaceWatch watch(display, *frame);
    std::map<std::string, bool> escaped;
    for (const char* name : {"Select Language", "About"})
        watch.steps[name] = [this, &escaped, name](wxDialog& dialog) {
            EXPECT_TRUE(testsupport::keyboardTo(dialog));
            testsupport::typeOnKeyboard(display, "\x1b");
            escaped[name] = testsupport::yieldAndPumpUntil([&] { return !dialog.IsModal(); });
            if (!escaped[name])
                dialog.EndModal(wxID_CANCEL);
        };
    for (const int command :
         {int(CSlideshowMovieEditorFrame::kSelectLanguageId), int(CSlideshowMovieEditorFrame::kAboutId)}) {
        wxCommandEvent menu(wxEVT_MENU, command);
        menu.SetEventObject(frame);
        frame->ProcessWindowEvent(menu);
    }

    const wxRect screen = wxDisplay(0u).GetClientArea();
    for (const char* name : {"Select Language", "About"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(watch.places.count(name), 1u) << "the window came";
        EXPECT_TRUE(watch.madeBeforeShown[name]) << "made at its place before it is shown";
        EXPECT_TRUE(escaped[name]) << "Escape closed it";
        const wxRect place = watch.places[name];
        const wxPoint wanted = centredPlace(place, main, screen);
        const std::string where = "at " + std::to_string(place.x) + "," + std::to_string(place.y) +
                                  ", the main window at " + std::to_string(main.x) + "," + std::to_string(main.y) +
                                  " " + std::to_string(main.width) + "x" + std::to_string(main.height);
        EXPECT_LE(std::abs(place.x - wanted.x), 30) << where;
        EXPECT_LE(std::abs(place.y - wanted.y), 30) << where;
        // The frames as the window manager draws them: their middles meet, the title bars counted.
        EXPECT_TRUE(framesCentred(watch.frames[name], framePlace(display, *frame)));
    }
}

// A dialog of a kind the window manager has not framed before in the program: the toolkit knows nothing yet of the
// frame that will be drawn around it, and the dialog comes up with its frame centred on the main window's all the same.
TEST_F(DialogPlacesUnderAWindowManager, ADialogOfAKindNotFramedBeforeIsCentredByItsFrame)
{
    if (ranElsewhere())
        return;
    frame = main_window_test::openWindow<PlacesFrame>();
    // Away from the screen's middle, so that a dialog centred on the screen is told apart.
    frame->SetSize(40, 60, 900, 640);
    ASSERT_TRUE(testsupport::settledOnScreen(*frame));
    ASSERT_FALSE(placeOnceStill(display, *frame).IsEmpty());
    auto* dialog = new wxDialog(frame, wxID_ANY, "A tool's dialog", wxDefaultPosition, wxSize(300, 200),
                                wxDEFAULT_DIALOG_STYLE | wxFRAME_TOOL_WINDOW);
    peru::centreOnOwner(*dialog);
    peru::makeWindowAtItsPlace(*dialog);
    dialog->Show();
    const bool shown = !placeOnceStill(display, *dialog).IsEmpty();
    const wxRect around = framePlace(display, *dialog);
    dialog->Destroy();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(framesCentred(around, framePlace(display, *frame)));
}

// The offer of an autosave found at start-up comes up once the window manager has placed the main window, though the
// window was moved and sized just after it was shown, as the program's start does with the stored place: the desktop's
// box is centred on the main window where it stands as the box is shown, which is where it stays.
TEST_F(DialogPlacesUnderAWindowManager, TheAutosaveOfferWaitsUntilTheMainWindowIsPlaced)
{
    if (ranElsewhere())
        return;
    const wxFileName autosave = getMovieEditorApp()->getAutosaveFile();
    wxFileName::Mkdir(autosave.GetPath(), 0700, wxPATH_MKDIR_FULL);
    std::ofstream(autosave.GetFullPath().utf8_string()) << "<movieeditor version=\"2\" slideshow=\"true\"/>";

    // Where the main window stands, by the X server, as the offer is shown; answered No.
    struct Offer : wxModalDialogHook
    {
        Display* display = nullptr;
        const wxWindow* main = nullptr;
        std::string title;
        wxRect mainThen;
        Offer() { Register(); }
        ~Offer() override { Unregister(); }
        int Enter(wxDialog* dialog) override
        {
            title = dialog->GetTitle().utf8_string();
            XSync(display, False);
            mainThen = screenPlace(display, *main);
            return wxID_NO;
        }
        void Exit(wxDialog*) override {}
    } offer;
    // As the program starts: shown, then put where the settings say, and the offer as soon as the server shows it.
    frame = main_window_test::openWindow<PlacesFrame>();
    offer.display = display;
    offer.main = frame;
    frame->SetSize(40, 60, 900, 640);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return testsupport::viewableOnServer(*frame); }, 500));
    EXPECT_FALSE(offerAutosave(frame, autosave, wxDateTime::Now()).IsOk());
    ASSERT_EQ(offer.title, "Found an autosave file");
    const wxRect main = placeOnceStill(display, *frame);
    ASSERT_FALSE(main.IsEmpty());
    const wxRect then = offer.mainThen;
    EXPECT_EQ(then, main) << "the main window stood at " << then.x << "," << then.y << " " << then.width << "x"
                          << then.height << " as the offer came, and stays at " << main.x << "," << main.y << " "
                          << main.width << "x" << main.height;
    wxRemoveFile(autosave.GetFullPath());
}
