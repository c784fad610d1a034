// A user's whole road through the real program, started inside this process with the built data folders, private
// folders and the null audio device, and driven only by synthesised input: the new-project wizard, dropped
// pictures, Save as, New and Load, then Quit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <X11/Xlib.h>

// The main window's headers hold transitions by pointer and need their class.
#include "app/shell/catalogues/plugin_manager.h"

#include "app/production/new_project_wizard.h"
#include "app/production/select_file_order_dialog.h"
#include "app/production/slide_duration_dialog.h"
#include "app/project/main_frame/slideshow_editor_frame_rules.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/shell/music/music_manager.h"
#include "app/shell/music/select_music_dialog.h"
#include "app/shell/startup/startup.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "graphics/dialogs/text/edit_text_dialog.h"
#include "graphics/dialogs/text/rich_text_ctrl.h"
#include "engine/tests/media_gen/media_gen.h"

namespace {

using Clock = std::chrono::steady_clock;

// The pictures' colours, far apart from each other.
constexpr std::uint32_t kRoadColours[10] = {0xC03020, 0x20A040, 0x2040C0, 0xC0C020, 0xA020C0,
                                            0x20C0C0, 0xE08020, 0x806040, 0x404040, 0xE0E0E0};

std::string roadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool roadExists(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0;
}

// The event owns the name array it is given, as the toolkit's own drop events do.
wxDropFilesEvent roadDropEvent(const wxArrayString& paths, const wxPoint& at)
{
    auto* names = new wxString[paths.size()];
    for (std::size_t i = 0; i < paths.size(); ++i)
        names[i] = paths[i];
    wxDropFilesEvent drop(wxEVT_DROP_FILES, static_cast<int>(paths.size()), names);
    drop.m_pos = at;
    return drop;
}

// What one picture item of the main row holds, for comparing a project before saving and after loading.
struct RoadItem
{
    std::string name;
    double duration = 0;
    // The transition into the picture and whether the user chose it.
    std::string transition;
    bool manual = false;
    bool operator==(const RoadItem& other) const
    {
        return name == other.name && std::abs(duration - other.duration) < 1e-3 && transition == other.transition &&
               manual == other.manual;
    }
};

std::ostream& operator<<(std::ostream& out, const RoadItem& item)
{
    return out << item.name << " " << item.duration << "s " << item.transition << (item.manual ? " (manual)" : "");
}

void roadPress(wxWindow& parent, const char* name)
{
    wxWindow* button = parent.FindWindow(XRCID(name));
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// The question a new project ends with, as the user sees it.
const std::string kRoadAddFilesBox =
    "box: Currently there are no pictures in the tracklist. Do you like to add any files?";

// The user at the modal dialogs: each kind answered as the road needs, every one noted.
class RoadUser : public wxModalDialogHook
{
public:
    RoadUser() { Register(); }
    ~RoadUser() override { Unregister(); }

    std::vector<std::string> seen;
    // The path typed into the next file dialog.
    wxString nextFile;
    // The answer to a message box.
    int boxAnswer = wxID_NO;
    // What the user does in the music dialog once it is on the screen: steps taken in turn, each until it says
    // it is done.
    std::vector<std::function<bool(wxDialog&)>> musicScript;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* wizard = dynamic_cast<med::CNewProjectWizard*>(dialog)) {
            seen.push_back("wizard");
            // On its first page the user presses "Create new project"; then 16:9 and "New project".
            if (wxWindow* create = wizard->FindWindow(med::CNewProjectWizard::kCreateButtonId)) {
                wxCommandEvent click(wxEVT_BUTTON, create->GetId());
                click.SetEventObject(create);
                create->GetEventHandler()->ProcessEvent(click);
            }
            if (auto* wide = wxDynamicCast(wizard->FindWindow(XRCID("WidescreenAspectRadio")), wxRadioButton))
                wide->SetValue(true);
            return wxID_OK;
        }
        if (auto* durations = dynamic_cast<med::CAdjustSlideDurationDialog*>(dialog)) {
            // Fit the pictures to the music.
            seen.push_back("durations");
            if (auto* fit = wxDynamicCast(durations->FindWindow(XRCID("CheckBoxAutoLength")), wxCheckBox)) {
                fit->SetValue(true);
                wxCommandEvent checked(wxEVT_CHECKBOX, fit->GetId());
                checked.SetEventObject(fit);
                checked.SetInt(1);
                fit->GetEventHandler()->ProcessEvent(checked);
            }
            return wxID_OK;
        }
        if (auto* music = dynamic_cast<med::CSelectMusicDialog*>(dialog)) {
            seen.push_back("music");
            if (musicScript.empty())
                return wxID_CANCEL;
            startScript(music, std::move(musicScript));
            return wxID_NONE;
        }
        if (dynamic_cast<med::CSelectFileOrderDialog*>(dialog)) {
            seen.push_back("order");
            return wxID_OK;
        }
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            // The toolkit's file dialog comes here twice on its way to the screen.
            if (files == m_typingInto)
                return wxID_NONE;
            seen.push_back("file");
            if (nextFile.empty())
                return wxID_CANCEL;
            // Shown for real: the toolkit's chooser only answers with a path it has taken in.
            const wxString path = nextFile;
            nextFile.clear();
            m_typingInto = files;
            files->CallAfter([this, files, path] { typeFile(files, path); });
            return wxID_NONE;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            seen.push_back("box: " + box->GetMessage().utf8_string());
            return boxAnswer;
        }
        seen.push_back("other: " + dialog->GetTitle().utf8_string());
        return wxID_CANCEL;
    }
    void Exit(wxDialog* dialog) override
    {
        if (dialog == m_typingInto)
            m_typingInto = nullptr;
    }

private:
    // Gives the chooser the path and confirms once it holds all of it. The chooser reads its folder in idle time
    // of its own, so the checks come from a timer that leaves the idle time free.
    void typeFile(wxFileDialog* files, const wxString& path)
    {
        files->SetPath(path);
        m_typingAttempts = 0;
        m_typingTimer = std::make_unique<wxTimer>();
        m_typingTimer->Bind(wxEVT_TIMER, [this, files, path](wxTimerEvent&) {
            if (m_typingInto != files) {
                m_typingTimer->Stop();
                return;
            }
            wxArrayString chosen;
            if (files->HasFlag(wxFD_MULTIPLE))
                files->GetPaths(chosen);
            else
                chosen.Add(files->GetPath());
            const bool holds = !chosen.empty() && chosen[0] == path;
            if (!holds && ++m_typingAttempts < 200) {
                if (m_typingAttempts % 10 == 0)
                    files->SetPath(path);
                return;
            }
            if (!holds)
                seen.push_back("chooser holds: " + (chosen.empty() ? std::string() : chosen[0].utf8_string()));
            m_typingTimer->Stop();
            m_typingInto = nullptr;
            files->EndModal(holds ? wxID_OK : wxID_CANCEL);
        });
        m_typingTimer->Start(50);
    }

    // The steps run from a timer: a step may open a modal dialog of its own, and idle time stays free.
    void startScript(wxDialog* dialog, std::vector<std::function<bool(wxDialog&)>> steps)
    {
        m_scriptSteps = std::move(steps);
        m_scriptTicks = 0;
        m_scriptTimer = std::make_unique<wxTimer>();
        m_scriptTimer->Bind(wxEVT_TIMER, [this, dialog](wxTimerEvent&) {
            if (m_scriptSteps.empty())
                return;
            if (++m_scriptTicks > 400) {
                seen.push_back("a dialog step never finished");
                m_scriptSteps.clear();
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            const std::function<bool(wxDialog&)> step = m_scriptSteps.front();
            if (step(*dialog) && !m_scriptSteps.empty())
                m_scriptSteps.erase(m_scriptSteps.begin());
            if (!m_scriptSteps.empty())
                m_scriptTimer->StartOnce(50);
        });
        m_scriptTimer->StartOnce(50);
    }

    std::vector<std::function<bool(wxDialog&)>> m_scriptSteps;
    std::unique_ptr<wxTimer> m_scriptTimer;
    int m_scriptTicks = 0;
    std::unique_ptr<wxTimer> m_typingTimer;
    int m_typingAttempts = 0;
    wxFileDialog* m_typingInto = nullptr;
};

class RoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        ASSERT_NE(tmp, nullptr);
        m_root = std::string(tmp);
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const std::string folder = m_root + "/" + name;
            ::mkdir(folder.c_str(), 0700);
            ::setenv(name, folder.c_str(), 1);
        }
        m_workFolder = m_root + "/zvk_tmp-" + std::to_string(::getuid());
        ::mkdir(m_workFolder.c_str(), 0700);
        m_settingsFile = m_root + "/XDG_CONFIG_HOME/Tarvolen/Tarvolen Lumetta 2013/registry";
        m_autosaveFile = m_root + "/XDG_STATE_HOME/Tarvolen/Tarvolen Lumetta 2013/autosave.tmp";
        m_media = m_root + "/media";
        ::mkdir(m_media.c_str(), 0700);
        ::setenv("LUMETTA_AUDIO_DEVICE", "null", 1);

        // The program folder: the data folders built beside this test program.
        m_programFolder = m_root + "/program";
        ::mkdir(m_programFolder.c_str(), 0700);
        char executable[4096] = "";
        const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
        ASSERT_GT(length, 0);
        const wxString built = wxFileName(wxString::FromUTF8(executable, static_cast<std::size_t>(length))).GetPath();
        wxDir folder(built);
        wxString name;
        for (bool more = folder.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more; more = folder.GetNext(&name))
            ::symlink((built + "/" + name).utf8_string().c_str(),
                      (m_programFolder + "/" + name.utf8_string()).c_str());
    }

    // The program's main function; the road runs once the main window's real opening step is done.
    int run()
    {
        Display* display = nullptr;
        for (int attempt = 0; attempt < 100 && !display; ++attempt) {
            display = XOpenDisplay(nullptr);
            if (!display)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_NE(display, nullptr) << "no X display";
        med::ProgramParts parts = med::defaultProgramParts();
        parts.programFolder = wxFileName::DirName(wxString::FromUTF8(m_programFolder));
        const auto opening = parts.openInitialProject;
        parts.openInitialProject = [this, opening](med::CSlideshowMovieEditorFrame& frame, bool offer, bool second,
                                                   const wxString& project) {
            const bool goesOn = opening(frame, offer, second, project);
            m_frame = &frame;
            frame.CallAfter([this] { road(); });
            return goesOn;
        };
        parts.launchProblemReport = [](const peru::IURI&) { return true; };
        char word[] = "lumetta";
        char* argv[] = {word, nullptr};
        const int code = med::runProgram(1, argv, parts);
        if (display)
            XCloseDisplay(display);
        return code;
    }

    // Lets the program work until the condition holds; false when it never did within the limit.
    bool waitFor(const std::function<bool()>& condition, int seconds = 20)
    {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (!condition()) {
            if (Clock::now() > until)
                return false;
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // A real mouse click in the middle of the frame's control; true once `done` holds.
    bool clickOn(int id, const std::function<bool()>& done)
    {
        wxWindow* control = m_frame->FindWindow(id);
        EXPECT_NE(control, nullptr) << id;
        if (!control)
            return false;
        EXPECT_TRUE(control->IsShownOnScreen()) << id;
        const wxRect rect = control->GetScreenRect();
        wxUIActionSimulator user;
        user.MouseMove(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2));
        wxTheApp->Yield(true);
        user.MouseClick();
        return waitFor(done);
    }

    void command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
        wxTheApp->Yield(true);
    }

    std::vector<RoadItem> items()
    {
        std::vector<RoadItem> found;
        med::CDynamicRowListBoxRowImpl& row = m_frame->getTrackList()->getMainRow();
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get())) {
                RoadItem item{picture->getFile().GetFullName().utf8_string(), picture->getDuration()};
                if (const peru::P<med::CTrackListBoxVideoTransitionItem> into = transitionInto(found.size())) {
                    item.manual = into->isManual();
                    if (const peru::P<med::CPluginItem> effect = into->getTransition())
                        item.transition = effect->getName().utf8_string();
                }
                found.push_back(item);
            }
        return found;
    }

    // The plain texts of the subtitle row's items, in order.
    std::vector<std::string> titles()
    {
        std::vector<std::string> found;
        med::CTrackListBoxSubtitleRow& row = m_frame->getTrackList()->getSubtitleRow();
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* subtitle = dynamic_cast<med::CTrackListBoxSubtitleItem*>(row.getItem(i).get()))
                found.push_back(subtitle->getPlainText().utf8_string());
        return found;
    }

    // The transition item between picture `index` - 1 and picture `index` of the main row.
    peru::P<med::CTrackListBoxVideoTransitionItem> transitionInto(std::size_t index)
    {
        med::CDynamicRowListBoxRowImpl& row = m_frame->getTrackList()->getMainRow();
        std::vector<med::CDynamicRowListBoxRowItem*> pictures;
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get()))
                pictures.push_back(picture);
        if (index == 0 || index >= pictures.size())
            return nullptr;
        const double between = (pictures[index - 1]->getEnd() + pictures[index]->getStart()) / 2;
        return m_frame->getTrackList()->findTransitionAt(between);
    }

    bool previewsDone()
    {
        med::CSlideshowTrackListBox* list = m_frame->getTrackList();
        if (list->getResolver() && list->getResolver()->getPendingCount() != 0)
            return false;
        m_frame->updatePreviewStatus();
        return !m_frame->getStatusBarWindow()->GetStatusText(0).Contains("Creating previews");
    }

    // The road itself, inside the program's main loop.
    void road()
    {
        roadSteps();
        // The normal end, as the user's Quit.
        m_user.boxAnswer = wxID_NO;
        command(wxID_EXIT);
    }

    void roadSteps()
    {
        // 1. The wizard at start made a new 16:9 project, which asked whether to add files (No).
        ASSERT_EQ(m_user.seen, (std::vector<std::string>{"wizard", kRoadAddFilesBox}));
        ASSERT_EQ(m_frame->getTrackList()->countPictures(), 0);
        m_user.seen.clear();

        // 2. Ten pictures, each of its own colour, two of them portrait through their EXIF orientation, dropped on
        // the track list.
        wxArrayString pictures;
        for (int i = 0; i < 10; ++i) {
            const std::string path = m_media + "/picture" + std::to_string(i) + ".jpg";
            kestrel::media::testgen::PictureSpec spec;
            spec.width = 400;
            spec.height = 300;
            spec.rgb = kRoadColours[i];
            if (i == 2 || i == 7) {
                std::swap(spec.width, spec.height);
                spec.exifOrientation = 6;
            }
            kestrel::media::testgen::writePicture(path, spec);
            pictures.Add(wxString::FromUTF8(path));
        }
        med::CSlideshowTrackListBox* list = m_frame->getTrackList();
        const wxPoint inList = list->GetScreenRect().GetPosition() + wxPoint(40, 40);
        wxDropFilesEvent drop = roadDropEvent(pictures, m_frame->ScreenToClient(inList));
        m_frame->GetEventHandler()->ProcessEvent(drop);
        ASSERT_TRUE(waitFor([&] { return !m_frame->isAddingFiles() && list->countPictures() == 10; }))
            << list->countPictures() << " pictures";
        ASSERT_TRUE(waitFor([&] { return previewsDone(); }, 40));
        EXPECT_EQ(m_user.seen, std::vector<std::string>{"order"});
        const std::vector<RoadItem> added = items();
        ASSERT_EQ(added.size(), 10u);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(added[static_cast<std::size_t>(i)].name, "picture" + std::to_string(i) + ".jpg");
        // The pictures stored turned stand upright by their EXIF orientation (their sizes arrive with their
        // previews' results, which may still be on their way to the window).
        const auto sizes = [&] {
            std::vector<wxSize> found;
            med::CDynamicRowListBoxRowImpl& row = list->getMainRow();
            for (int i = 0; i < row.getItemCount(); ++i)
                if (auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get()))
                    found.push_back(picture->getImageSize());
            return found;
        };
        const auto standing = [&] {
            std::vector<bool> portrait;
            for (const wxSize& size : sizes())
                portrait.push_back(size.GetHeight() > size.GetWidth());
            return portrait;
        };
        std::vector<bool> expected(10, false);
        expected[2] = expected[7] = true;
        EXPECT_TRUE(waitFor([&] { return standing() == expected; })) << testing::PrintToString(standing());

        // 3. A 40-s MP3 added in the music dialog, and the pictures' durations fitted to it.
        const std::string song = m_media + "/song.mp3";
        kestrel::media::testgen::ToneSpec tone;
        tone.rate = 44100;
        tone.channels = 2;
        tone.seconds = 40.0;
        kestrel::media::testgen::writeMp3(song, tone, false, true);
        m_user.seen.clear();
        m_user.musicScript = {
            [this, song](wxDialog& dialog) {
                m_user.nextFile = wxString::FromUTF8(song);
                roadPress(dialog, "AddMusicButton");
                return true;
            },
            [](wxDialog& dialog) {
                auto* tracks = wxDynamicCast(dialog.FindWindow(XRCID("TrackList")), wxListCtrl);
                return tracks && tracks->GetItemCount() == 1;
            },
            [](wxDialog& dialog) {
                dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
                roadPress(dialog, "AdjustToSlideshowButton");
                return true;
            },
            [](wxDialog& dialog) {
                roadPress(dialog, "OKButton");
                return true;
            },
        };
        ASSERT_TRUE(clickOn(XRCID("MovieMusicButton"), [&] { return m_user.seen.size() >= 3; }));
        EXPECT_EQ(m_user.seen, (std::vector<std::string>{"music", "file", "durations"}));
        ASSERT_NEAR(m_frame->getMusicManager()->getTotalDuration(), 40.0, 0.1);
        EXPECT_NEAR(list->getTotalLength(), 40.0, 0.5) << "the pictures fill the music";

        // 4. Two transitions chosen through "Change Transition" at the edit marker.
        const peru::P<med::CPluginManager> plugins = med::getMovieEditorApp()->getPluginManager();
        ASSERT_TRUE(plugins);
        ASSERT_GE(plugins->getTransitionCount(), 6);
        const std::pair<std::size_t, int> chosen[] = {{3, 2}, {6, 5}};
        for (const auto& [into, entry] : chosen) {
            const peru::P<med::CTrackListBoxVideoTransitionItem> transition = transitionInto(into);
            ASSERT_TRUE(transition) << "a transition into picture " << into;
            const double at = (transition->getStart() + transition->getEnd()) / 2;
            list->setMarker(med::CTrackListBox::kEditMarker, at);
            m_frame->selectTime(at, true);
            command(med::kSlideshowTransitionFirstId + entry);
            EXPECT_TRUE(transition->isManual());
            ASSERT_TRUE(transition->getTransition());
            EXPECT_EQ(transition->getTransition()->getName(), plugins->getTransition(entry)->getName());
        }
        // The title: "New text" on the first picture opens the text editor, where it is typed and confirmed.
        m_frame->selectTime(1.0, true);
        const wxString title = wxS("Our road trip");
        bool typed = false;
        int ticks = 0;
        wxTimer editorWatch;
        editorWatch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* editor = dynamic_cast<graphics::components::CEditTextDialog*>(window);
                if (!editor || !editor->IsShown())
                    continue;
                editorWatch.Stop();
                editor->GetTextCtrl()->SetFocus();
                editor->GetTextCtrl()->WriteText(title);
                typed = true;
                wxWindow* ok = editor->FindWindow(graphics::components::CEditTextDialog::kOk);
                wxCommandEvent click(wxEVT_BUTTON, graphics::components::CEditTextDialog::kOk);
                click.SetEventObject(ok);
                editor->GetEventHandler()->ProcessEvent(click);
                return;
            }
            if (++ticks > 400)
                editorWatch.Stop();
        });
        editorWatch.Start(50);
        m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_TRUE(clickOn(med::CSlideshowMovieEditorFrame::kNewTextId, [&] { return typed && !titles().empty(); }));
        editorWatch.Stop();
        wxTheApp->Yield(true);
        EXPECT_TRUE(typed) << "the text editor came";
        EXPECT_EQ(titles(), std::vector<std::string>{title.utf8_string()});
        // 5. PREVIEW, NOT DRIVEN YET: press play in the preview, check the first pictures' colours in the preview
        // panel and that the play marker moved, stop after a few seconds.

        // 6. Save as "road.sedprj", New (nothing unsaved: no question; the wizard; "Add files" No), Load.
        const std::vector<RoadItem> saved = items();
        const std::vector<std::string> savedTitles = titles();
        const double savedMusic = m_frame->getMusicManager()->getTotalDuration();
        const double savedLength = list->getTotalLength();
        const wxString project = wxString::FromUTF8(m_media + "/road.sedprj");
        m_user.seen.clear();
        m_user.nextFile = project;
        command(med::CSlideshowMovieEditorFrame::kSaveProjectAsId);
        ASSERT_TRUE(wxFileExists(project)) << testing::PrintToString(m_user.seen);
        EXPECT_FALSE(m_frame->isModified());
        EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), project);

        m_user.seen.clear();
        m_user.boxAnswer = wxID_NO;
        command(med::CSlideshowMovieEditorFrame::kNewProjectId);
        EXPECT_EQ(m_user.seen, (std::vector<std::string>{"wizard", kRoadAddFilesBox})) << "no save question before it";
        EXPECT_EQ(m_frame->getTrackList()->countPictures(), 0);
        EXPECT_FALSE(m_frame->getProjectFile().IsOk());

        m_user.seen.clear();
        m_user.nextFile = project;
        command(med::CSlideshowMovieEditorFrame::kLoadProjectId);
        ASSERT_TRUE(waitFor([&] { return !m_frame->isProjectFileBusy() && previewsDone(); }, 40));
        EXPECT_EQ(m_user.seen, std::vector<std::string>{"file"});
        EXPECT_EQ(items(), saved) << "music " << m_frame->getMusicManager()->getTotalDuration() << " show "
                                  << list->getTotalLength() << " saved with music " << savedMusic << " show "
                                  << savedLength;
        EXPECT_NEAR(m_frame->getMusicManager()->getTotalDuration(), 40.0, 0.1) << "the music came back";
        EXPECT_EQ(titles(), savedTitles);
        EXPECT_EQ(m_frame->getProjectFile().GetFullPath(), project);
        EXPECT_FALSE(m_frame->isModified());

        // 7. PRODUCTION, NOT DRIVEN YET: produce WMV 1280x720 through the wizard's pages, wait for the finished
        // dialog, then probe the file (ASF, wmv2 1280x720 at 25 fps, wmav2, the show's length) and its frames.
    }

    RoadUser m_user;
    med::CSlideshowMovieEditorFrame* m_frame = nullptr;
    std::string m_root;
    std::string m_programFolder;
    std::string m_workFolder;
    std::string m_settingsFile;
    std::string m_autosaveFile;
    std::string m_media;
};

TEST_F(RoadTest, NewProjectPicturesSaveNewLoadAndQuit)
{
    EXPECT_EQ(run(), med::kExitNormal) << testing::PrintToString(m_user.seen);
    ASSERT_NE(m_frame, nullptr) << "the main window's opening step ran\n" << roadText(m_workFolder + "/med.log");

    const std::string logText = roadText(m_workFolder + "/med.log");
    EXPECT_NE(logText.find("Tarvolen Lumetta 2013"), std::string::npos) << "the run wrote its log";
    std::istringstream log(logText);
    for (std::string line; std::getline(log, line);)
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    EXPECT_FALSE(roadExists(m_autosaveFile)) << "the normal end deletes the autosave file";
    const std::string settings = roadText(m_settingsFile);
    for (const char* key : {"med.lastwindowsize.x", "med.lastwindowsize.y"})
        EXPECT_NE(settings.find(key), std::string::npos) << key;
}

} // namespace
