// A user's whole road through the real program, started inside this process with the built data folders, private
// folders and the null audio device, and driven only by synthesised input: the new-project wizard, dropped
// pictures, music, transitions and a title, the preview, Save as, New and Load, the production of a WMV, then Quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <wx/display.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/richtext/richtextformatdlg.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

// The main window's headers hold transitions by pointer and need their class.
#include "app/core/catalogues/plugin_manager.h"

#include "app/production/credits_wizard.h"
#include "app/production/credits_wizard_pages.h"
#include "app/production/credits_wizard_scrolling_page.h"
#include "app/production/encode_status_dialog.h"
#include "app/production/encode_wizard.h"
#include "app/production/finished_encoding_dialog.h"
#include "app/production/kenburns_dialog.h"
#include "app/production/music/music_manager.h"
#include "app/production/music/select_music_dialog.h"
#include "app/production/new_project_wizard.h"
#include "app/production/select_file_order_dialog.h"
#include "app/production/slide_duration_dialog.h"
#include "app/production/status/status_frame.h"
#include "app/project/clip_editor/video_editor_panel_editor.h"
#include "app/project/files/project_file_store.h"
#include "app/project/main_frame/slideshow_editor_frame_rules.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "app/startup/startup.h"
#include "cmake/test_main/test_paths.h"
#include "engine/tests/encode_support/probe.h"
#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/platform/mutex.h"
#include "graphics/dialogs/table/edit_table_dialog.h"
#include "graphics/dialogs/table/table_ctrl.h"
#include "graphics/dialogs/text/edit_text_dialog.h"
#include "graphics/dialogs/text/rich_text_ctrl.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/screen_controls.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/editor_commands.h"
#include "graphics/editor/modal_frame.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/model/kenburns_params.h"
#include "render/preview/overlay_panel.h"
#include "tests/support/arrow_picture.h"
#include "tests/support/drop_files.h"
#include "tests/support/file_text.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_read.h"
#include "tests/support/own_process.h"
#include "tests/support/private_user_folders.h"
#include "tests/support/program_user.h"
#include "tests/support/screen_shot.h"
#include "tests/support/window_manager.h"
#include "tests/support/window_roles.h"
#include "tests/support/x_keyboard.h"

namespace {

using Clock = std::chrono::steady_clock;

// The pictures' colours, far apart from each other.
constexpr std::uint32_t kRoadColours[10] = {0xC03020, 0x20A040, 0x2040C0, 0xC0C020, 0xA020C0,
                                            0x20C0C0, 0xE08020, 0x806040, 0x404040, 0xE0E0E0};

// What decoding the produced file showed.
struct RoadMovie
{
    std::string container, video, audio;
    int width = 0, height = 0;
    double fps = 0;
    std::int64_t frames = 0;
    int decodeErrors = 0;
    // What FFmpeg logged at warning level or above while reading and decoding.
    std::vector<std::string> warnings;
    // The mean colour of the middle 40 x 40 of the frame nearest each asked time.
    std::vector<wxColour> middles;
    // In the same frames: how many sampled pixels of the picture's inner part are near the text colour.
    std::vector<int> textPixels;
    // In the same frames: how many rows lie between the first and the last row of the picture's inner part with
    // ink of the credits' colour, 0 without any.
    std::vector<int> inkHeights;
};

bool roadNear(const std::uint8_t* pixel, const wxColour& colour, int tolerance)
{
    return std::abs(pixel[0] - colour.Red()) <= tolerance && std::abs(pixel[1] - colour.Green()) <= tolerance &&
           std::abs(pixel[2] - colour.Blue()) <= tolerance;
}

// Reads and decodes every packet of the file; the frames nearest the asked times are measured.
RoadMovie roadDecode(const std::string& path, const std::vector<double>& times, const wxColour& text,
                     const wxColour& ink)
{
    RoadMovie movie;
    const probe::File file = probe::probeFile(path);
    movie.container = file.container;
    movie.video = file.video.codec;
    movie.width = file.video.width;
    movie.height = file.video.height;
    movie.fps = file.video.fps;
    movie.audio = file.audio.codec;
    movie.frames = file.video.frames;
    movie.decodeErrors = file.decodeErrors;
    movie.warnings = file.warnings;
    movie.middles.assign(times.size(), wxColour());
    movie.textPixels.assign(times.size(), 0);
    movie.inkHeights.assign(times.size(), 0);
    const std::vector<probe::Picture> frames = probe::picturesAt(path, times);
    for (std::size_t t = 0; t < frames.size(); ++t) {
        const probe::Picture& frame = frames[t];
        if (frame.width < 40 || frame.height < 40)
            continue;
        const auto pixel = [&](int x, int y) {
            return frame.rgb.data() + (static_cast<std::size_t>(y) * frame.width + x) * 3;
        };
        long sum[3] = {0, 0, 0};
        for (int y = frame.height / 2 - 20; y < frame.height / 2 + 20; ++y)
            for (int x = frame.width / 2 - 20; x < frame.width / 2 + 20; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[c] += pixel(x, y)[c];
        movie.middles[t] =
            wxColour(static_cast<unsigned char>(sum[0] / 1600), static_cast<unsigned char>(sum[1] / 1600),
                     static_cast<unsigned char>(sum[2] / 1600));
        // Within a landscape picture's own area, below its black block at the top.
        int count = 0;
        for (int y = frame.height * 14 / 100; y < frame.height * 95 / 100; y += 2)
            for (int x = frame.width * 15 / 100; x < frame.width * 85 / 100; x += 2)
                count += roadNear(pixel(x, y), text, 40) ? 1 : 0;
        movie.textPixels[t] = count;
        int first = -1, last = -1;
        for (int y = frame.height * 14 / 100; y < frame.height * 95 / 100; ++y) {
            int inked = 0;
            for (int x = frame.width * 15 / 100; x < frame.width * 85 / 100; ++x)
                inked += roadNear(pixel(x, y), ink, 30) ? 1 : 0;
            if (inked >= 3) {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
        movie.inkHeights[t] = first < 0 ? 0 : last - first + 1;
    }
    return movie;
}

// The colour most of the middle of the preview panel shows as painted: the median of each channel, so that a
// title or a drawn control over a part of it does not count.
wxColour roadPanelColour(kestrel::wx::preview::CwxPreviewPanel& panel)
{
    const wxSize size = panel.GetClientSize();
    wxBitmap bitmap(size, 24);
    {
        wxMemoryDC dc(bitmap);
        panel.paintTo(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    std::vector<int> channels[3];
    for (int y = size.y / 4; y < size.y * 3 / 4; y += 3)
        for (int x = size.x * 35 / 100; x < size.x * 65 / 100; x += 3) {
            channels[0].push_back(image.GetRed(x, y));
            channels[1].push_back(image.GetGreen(x, y));
            channels[2].push_back(image.GetBlue(x, y));
        }
    unsigned char median[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c)
        if (!channels[c].empty()) {
            auto middle = channels[c].begin() + static_cast<std::ptrdiff_t>(channels[c].size() / 2);
            std::nth_element(channels[c].begin(), middle, channels[c].end());
            median[c] = static_cast<unsigned char>(*middle);
        }
    return wxColour(median[0], median[1], median[2]);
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
    // The file the production wizard is told to write.
    wxString productionTarget;
    // The production wizard's pages in the order they came.
    std::vector<std::string> productionPages;
    // The formats the production wizard's first page offered, by their text ids.
    std::vector<std::string> offeredFormats;
    // The size the production wizard showed for the chosen quality, in bytes.
    std::int64_t productionEstimate = 0;
    // The closing credits' length.
    int creditsSeconds = 4;
    // When set, the new-project wizard comes on the screen and this is called once it runs there.
    std::function<void(wxDialog&)> wizardShown;
    // The size chosen in the text editor's font dialog.
    int fontSize = 36;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* wizard = dynamic_cast<med::CNewProjectWizard*>(dialog)) {
            seen.push_back("wizard");
            if (wizardShown) {
                wizard->CallAfter([this, wizard] { wizardShown(*wizard); });
                return wxID_NONE;
            }
            testsupport::chooseNewWideProject(*wizard);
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
        if (auto* credits = dynamic_cast<med::CCreditsWizard*>(dialog)) {
            seen.push_back("credits");
            credits->CallAfter([this, credits] { answerCredits(*credits); });
            return wxID_NONE;
        }
        if (auto* production = dynamic_cast<med::CEncodeWizard*>(dialog)) {
            seen.push_back("production");
            answerProduction(*production);
            return wxID_NONE;
        }
        if (dynamic_cast<med::CFinishedEncodingDialog*>(dialog)) {
            // Closed by its window's close, as the user does once the file is there.
            seen.push_back("finished");
            dialog->CallAfter([dialog] { dialog->Close(); });
            return wxID_NONE;
        }
        if (dynamic_cast<med::CSelectFileOrderDialog*>(dialog)) {
            seen.push_back("order");
            return wxID_OK;
        }
        if (dynamic_cast<med::CKenBurnsDialog*>(dialog)) {
            // The user takes the motion the dialog offers.
            seen.push_back("kenburns");
            dialog->CallAfter([dialog] {
                wxWindow* ok = dialog->FindWindow(XRCID("OkButton"));
                wxCommandEvent press(wxEVT_BUTTON, XRCID("OkButton"));
                press.SetEventObject(ok);
                dialog->ProcessWindowEvent(press);
            });
            return wxID_NONE;
        }
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            if (m_typing.typingInto(files))
                return wxID_NONE;
            seen.push_back("file");
            if (nextFile.empty())
                return wxID_CANCEL;
            const wxString path = nextFile;
            nextFile.clear();
            return m_typing.type(files, path, [this](bool holds, const wxString& held) {
                if (!holds)
                    seen.push_back("chooser holds: " + held.utf8_string());
            });
        }
        if (auto* format = dynamic_cast<wxRichTextFormattingDialog*>(dialog)) {
            // The user picks the size on the font page and confirms.
            seen.push_back("font");
            format->GetAttributes().SetFontSize(fontSize);
            return wxID_OK;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            seen.push_back("box: " + box->GetMessage().utf8_string());
            return boxAnswer;
        }
        seen.push_back("other: " + dialog->GetTitle().utf8_string());
        return wxID_CANCEL;
    }
    void Exit(wxDialog* dialog) override { m_typing.exited(dialog); }

private:
    static void pressButton(wxWindow* button)
    {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    void notePage(med::CEncodeWizard& wizard)
    {
        auto* page = dynamic_cast<med::CXrcHelpWizardPage*>(wizard.GetCurrentPage());
        productionPages.push_back(page ? page->getPanelName().utf8_string() : std::string("?"));
    }

    // Closing credits: at the end, scrolling, on a transparent background, lasting creditsSeconds, with the
    // first scrolling template ("Title"); each page left through Next, the last one through Create.
    void answerCredits(med::CCreditsWizard& wizard)
    {
        const auto next = [&wizard](wxWizardPage* expected) {
            pressButton(wizard.getNextButton());
            return wizard.GetCurrentPage() == expected;
        };
        if (auto* end = wxDynamicCast(wizard.getPositionPage()->FindWindow(XRCID("EndRadioButton")), wxRadioButton)) {
            end->SetValue(true);
            wxCommandEvent chosen(wxEVT_RADIOBUTTON, end->GetId());
            chosen.SetEventObject(end);
            chosen.SetInt(1);
            end->GetEventHandler()->ProcessEvent(chosen);
        }
        bool ok = next(wizard.getTypePage()) && next(wizard.getBackgroundPage()) && next(wizard.getScrollingPage());
        if (ok) {
            if (auto* field =
                    wxDynamicCast(wizard.getScrollingPage()->FindWindow(XRCID("DurationTextField")), wxTextCtrl))
                field->SetValue(wxString::Format("%d", creditsSeconds));
            wizard.getScrollingPage()->insertTemplate(0, false);
            pressButton(wizard.getNextButton());
            ok = !wizard.IsModal();
        }
        if (!ok) {
            seen.push_back("the credits wizard led elsewhere");
            wizard.EndModal(wxID_CANCEL);
        }
    }

    // WMV, its 720p profile, the best quality and the target file, each on its page, then Finish.
    void answerProduction(med::CEncodeWizard& wizard)
    {
        productionPages.clear();
        offeredFormats.clear();
        for (auto* panel : wizard.getFormatPanels())
            if (auto* format = dynamic_cast<med::CEncodeWizard::CProfileFormatSelectionPanel*>(panel))
                if (format->getFormat())
                    offeredFormats.push_back(format->getFormat()->getTextId());
        const bool answered =
            testsupport::answerProductionWizard(wizard, productionTarget, [this](med::CEncodeWizard& shown) {
                notePage(shown);
                if (shown.GetCurrentPage() == shown.getFilenamePage())
                    productionEstimate = shown.getEstimatedSize();
            });
        if (!answered)
            seen.push_back("the production wizard led elsewhere");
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
    testsupport::CFileChooserTyping m_typing{50, 200};
};

// The toolkit's help window, when one is open.
wxHtmlHelpFrame* roadHelpFrame()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<wxHtmlHelpFrame*>(window); frame && frame->IsShown())
            return frame;
    return nullptr;
}

// Whether the program has ended: its process is reaped (status and reaped then say how), or all that is left of it
// is a thread the kernel holds in a read.
bool roadProgramEnded(pid_t child, int& status, bool& reaped)
{
    if (!reaped && ::waitpid(child, &status, WNOHANG) == child)
        reaped = true;
    if (reaped)
        return true;
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t after = text.rfind(')');
    return after != std::string::npos && after + 2 < text.size() && text[after + 2] == 'Z';
}

// The program folder under root: the data folders built beside this test program, linked. Empty when this program's
// own folder is not known.
std::string roadProgramFolder(const std::string& root)
{
    const std::string programFolder = root + "/program";
    ::mkdir(programFolder.c_str(), 0700);
    char executable[4096] = "";
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return {};
    const wxString built = wxFileName(wxString::FromUTF8(executable, static_cast<std::size_t>(length))).GetPath();
    wxDir folder(built);
    wxString name;
    for (bool more = folder.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more; more = folder.GetNext(&name))
        ::symlink((built + "/" + name).utf8_string().c_str(), (programFolder + "/" + name.utf8_string()).c_str());
    return programFolder;
}

class RoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (testsupport::ranInAProcessOfItsOwn())
            GTEST_SKIP() << "ran in a process of its own";
        const std::string manager = m_windowManager.start();
        ASSERT_EQ(manager, "") << "the road runs under a window manager";
        const testsupport::PrivateUserFolders folders = testsupport::makePrivateUserFolders();
        ASSERT_FALSE(folders.root.empty()) << "TMPDIR";
        m_root = folders.root;
        m_workFolder = folders.workFolder;
        m_settingsFile = folders.settingsFile;
        m_autosaveFile = folders.autosaveFile;
        m_media = m_root + "/media";
        ::mkdir(m_media.c_str(), 0700);

        m_programFolder = roadProgramFolder(m_root);
        ASSERT_FALSE(m_programFolder.empty());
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
        m_display = display;
        const int code = testsupport::runProgramThen(m_programFolder, [this](med::CSlideshowMovieEditorFrame& frame) {
            m_frame = &frame;
            road();
        });
        m_display = nullptr;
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
                RoadItem item{picture->getFile().GetFullName().utf8_string(), picture->getDuration(), {}, false};
                if (const peru::P<med::CTrackListBoxVideoTransitionItem> into = transitionInto(found.size())) {
                    item.manual = into->isManual();
                    if (const peru::P<med::CPluginItem> effect = into->getTransition())
                        item.transition = effect->getName().utf8_string();
                }
                found.push_back(item);
            }
        return found;
    }

    int creditsItems()
    {
        int count = 0;
        med::CDynamicRowListBoxRowImpl& row = m_frame->getTrackList()->getMainRow();
        for (int i = 0; i < row.getItemCount(); ++i)
            count += dynamic_cast<med::CTrackListBoxCreditsItem*>(row.getItem(i).get()) ? 1 : 0;
        return count;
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
        if (m_steps)
            m_steps();
        else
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
        EXPECT_EQ(med::getMovieEditorApp()->getAspectRatio(), 1) << "16:9";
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
        wxDropFilesEvent drop = testsupport::dropFilesEvent(pictures, m_frame->ScreenToClient(inList));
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
        wxRect editorPlace;
        int ticks = 0;
        wxTimer editorWatch;
        editorWatch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* editor = dynamic_cast<graphics::components::CEditTextDialog*>(window);
                if (!editor || !editor->IsShown() || !editor->IsActive())
                    continue;
                editorWatch.Stop();
                editorPlace = editor->GetScreenRect();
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
        expectCentredOn(editorPlace, m_frame->GetScreenRect(), "the text editor");
        // A second title in a larger font, typed as the editor comes up: the box on the page grows to hold it.
        titleInALargeFont();
        // A table on the first picture, its first cell typed into at a user's pace.
        tableCellTyped();
        // 5. Play in the preview from the start, by a real click on its play button; the first two pictures show,
        // the play marker follows, and it stops after a few seconds.
        m_frame->selectTime(0.0, true);
        list->setMarker(med::CTrackListBox::kPlayMarker, -1);
        kestrel::wx::preview::CVideoPlayerPreviewPanel* preview = m_frame->getPreviewPanel();
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->IsShownOnScreen());
        ASSERT_TRUE(preview->isStopped());
        ASSERT_TRUE(preview->getSmallPlayButton() && preview->getSmallPlayButton()->isVisible());
        {
            // The controls' area is the panel inside its 8-pixel border.
            const wxSize client = preview->GetClientSize();
            const wxRect play = kestrel::wx::preview::controlRect(*preview->getSmallPlayButton(),
                                                                  wxRect(0, 0, client.x - 16, client.y - 16));
            wxUIActionSimulator user;
            user.MouseMove(
                preview->ClientToScreen(play.GetPosition() + wxPoint(8 + play.width / 2, 8 + play.height / 2)));
            wxTheApp->Yield(true);
            user.MouseClick();
        }
        ASSERT_TRUE(waitFor([&] { return preview->isPlaying() && preview->getPosition() >= 1.5; }, 30))
            << "playing " << preview->isPlaying() << " at " << preview->getPosition();
        const wxColour firstShown = roadPanelColour(*preview);
        double secondMiddle = 0;
        {
            int seenPictures = 0;
            med::CDynamicRowListBoxRowImpl& row = list->getMainRow();
            for (int i = 0; i < row.getItemCount() && seenPictures < 2; ++i)
                if (auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get()))
                    if (++seenPictures == 2)
                        secondMiddle = (picture->getStart() + picture->getEnd()) / 2;
        }
        ASSERT_GT(secondMiddle, 1.5);
        ASSERT_TRUE(waitFor([&] { return !preview->isPlaying() || preview->getPosition() >= secondMiddle; }, 30));
        const wxColour secondShown = roadPanelColour(*preview);
        const double playMarker = list->getMarker(med::CTrackListBox::kPlayMarker);
        preview->stop();
        waitFor([&] { return preview->isStopped(); }, 10);
        EXPECT_TRUE(preview->isStopped());
        // Picture 0 is red, picture 1 green.
        EXPECT_GT(firstShown.Red(), firstShown.Green() + 40) << firstShown.GetAsString().utf8_string();
        EXPECT_GT(firstShown.Red(), firstShown.Blue() + 40) << firstShown.GetAsString().utf8_string();
        EXPECT_GT(secondShown.Green(), secondShown.Red() + 40) << secondShown.GetAsString().utf8_string();
        EXPECT_GT(secondShown.Green(), secondShown.Blue() + 20) << secondShown.GetAsString().utf8_string();
        EXPECT_GT(playMarker, 1.5) << "the play marker followed the preview";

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

        // Help from the main window's Help button: its page shown as HTML (its title taken in, its text without
        // the tags), in front of the main window and transient for it; closed again.
        EXPECT_TRUE(clickOn(XRCID("MovieEditorFooterPanel_HelpButton"), [] { return roadHelpFrame() != nullptr; }));
        if (wxHtmlHelpFrame* help = roadHelpFrame()) {
            wxHtmlWindow* page = help->GetController()->GetHelpWindow()->GetHtmlWindow();
            EXPECT_TRUE(waitFor([&] { return page->GetOpenedPageTitle() == "The main window"; }))
                << page->GetOpenedPage().utf8_string() << ": " << page->GetOpenedPageTitle().utf8_string();
            EXPECT_FALSE(page->ToText().Contains("<")) << page->ToText().utf8_string();
            EXPECT_EQ(testsupport::transientParentOf(*help), m_frame);
            EXPECT_TRUE(waitFor([&] { return inFrontOf(*help, *m_frame); }, 5));
            help->Close();
            EXPECT_TRUE(waitFor([] { return roadHelpFrame() == nullptr; }));
        }

        // Closing credits through the credits button, scrolling over the last picture, template "Title".
        m_user.seen.clear();
        const double lengthBeforeCredits = list->getTotalLength();
        EXPECT_TRUE(clickOn(XRCID("CreditsButton"), [&] { return !m_user.seen.empty() && creditsItems() == 1; }))
            << testing::PrintToString(m_user.seen);
        EXPECT_EQ(m_user.seen, std::vector<std::string>{"credits"});
        EXPECT_NEAR(list->getTotalLength(), lengthBeforeCredits, 1e-6) << "transparent credits lie over the show";

        // 7. WMV 1280x720 through the production wizard's pages; the finished dialog closed.
        const std::string movie = m_media + "/road.wmv";
        double pictureFourMiddle = -1;
        {
            med::CDynamicRowListBoxRowImpl& row = list->getMainRow();
            for (int i = 0; i < row.getItemCount(); ++i)
                if (auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get()))
                    if (picture->getFile().GetFullName() == "picture4.jpg")
                        pictureFourMiddle = (picture->getStart() + picture->getEnd()) / 2;
        }
        ASSERT_GT(pictureFourMiddle, 0);
        double titleFrom = 0, titleTo = 0;
        wxColour textColour = *wxBLACK;
        {
            med::CTrackListBoxSubtitleRow& row = list->getSubtitleRow();
            for (int i = 0; i < row.getItemCount(); ++i)
                if (auto* subtitle = dynamic_cast<med::CTrackListBoxSubtitleItem*>(row.getItem(i).get())) {
                    titleFrom = subtitle->getStart();
                    titleTo = subtitle->getEnd();
                    const peru::P<graphics::CGraphicDocument>& document = subtitle->getDocument();
                    for (int e = 0; document && e < document->GetCount(); ++e)
                        if (auto* text = dynamic_cast<graphics::CGraphicText*>(document->GetElement(e).get()))
                            if (wxRichTextBuffer* buffer = text->GetRichTextBuffer()) {
                                wxRichTextAttr style;
                                if (buffer->GetStyle(0, style) && style.HasTextColour())
                                    textColour = style.GetTextColour();
                                else if (buffer->GetBasicStyle().HasTextColour())
                                    textColour = buffer->GetBasicStyle().GetTextColour();
                            }
                }
        }
        ASSERT_GT(titleTo, titleFrom);
        const double showLength = list->getTotalLength();
        m_user.seen.clear();
        m_user.productionTarget = wxString::FromUTF8(movie);
        command(med::CSlideshowMovieEditorFrame::kProduceFirstId);
        EXPECT_EQ(m_user.seen, (std::vector<std::string>{"production", "finished"}));
        // The wizard opens on the profile page of the format chosen before, the first one (WMV) on a fresh start.
        EXPECT_EQ(m_user.productionPages,
                  (std::vector<std::string>{"med.EncodeWizard.SelectProfile", "med.EncodeWizard.SelectQuality",
                                            "med.EncodeWizard.SelectFilename"}));
        ASSERT_TRUE(testsupport::pathExists(movie));
        EXPECT_TRUE(m_frame->IsEnabled());
        expectReadmeNamesTheOfferedFormats(m_user.offeredFormats);
        // The file is about the size the wizard showed for it. The road's pictures are large plain areas, which
        // even the finest quantiser cannot fill to the top of the range: the file stays somewhat below the size.
        {
            struct stat written
            {
            };
            ASSERT_EQ(::stat(movie.c_str(), &written), 0);
            ASSERT_GT(m_user.productionEstimate, 0);
            const double ratio = static_cast<double>(written.st_size) / static_cast<double>(m_user.productionEstimate);
            EXPECT_GT(ratio, 0.6) << written.st_size << " bytes written, " << m_user.productionEstimate << " shown";
            EXPECT_LT(ratio, 1.25) << written.st_size << " bytes written, " << m_user.productionEstimate << " shown";
        }

        // The produced file, read and decoded whole.
        // The title is looked for over picture 1, a landscape picture without black in it or beside it.
        ASSERT_TRUE(secondMiddle > titleFrom && secondMiddle < titleTo) << titleFrom << " - " << titleTo;
        // The credits' middle: their text, scrolling up, is half way up the screen.
        double creditsMiddle = -1;
        {
            med::CDynamicRowListBoxRowImpl& row = list->getMainRow();
            for (int i = 0; i < row.getItemCount(); ++i)
                if (auto* credits = dynamic_cast<med::CTrackListBoxCreditsItem*>(row.getItem(i).get()))
                    creditsMiddle = (credits->getStart() + credits->getEnd()) / 2;
        }
        EXPECT_GT(creditsMiddle, 0) << "the credits are in the show";
        const RoadMovie made =
            roadDecode(movie, {pictureFourMiddle, secondMiddle, creditsMiddle}, textColour, wxColour(0x20, 0x20, 0x20));
        EXPECT_EQ(made.container, "asf");
        EXPECT_EQ(made.video, "wmv2");
        EXPECT_EQ(made.width, 1280);
        EXPECT_EQ(made.height, 720);
        EXPECT_NEAR(made.fps, 25.0, 0.01);
        EXPECT_EQ(made.audio, "wmav2");
        EXPECT_NEAR(static_cast<double>(made.frames), showLength * 25, 1.0);
        EXPECT_EQ(made.decodeErrors, 0);
        EXPECT_EQ(made.warnings, std::vector<std::string>{});
        ASSERT_EQ(made.middles.size(), 3u);
        // The credits' "The End" in letters of a title's height, not stretched over the picture.
        EXPECT_GT(made.inkHeights[2], made.height * 2 / 100) << "the credits' text shows";
        EXPECT_LT(made.inkHeights[2], made.height * 20 / 100) << "the credits' letters are no giants";
        // A stray row of dark pixels where the picture's edge meets the bars is no text: letters span rows.
        EXPECT_LT(made.inkHeights[0], made.height * 2 / 100) << "no credits over picture 4";
        // Picture 4 in the middle of the frame: its colour under the brightness ramp at the middle (3/4) and
        // the grey grid lines.
        const auto shownChannel = [](std::uint32_t rgb, int shift) {
            return 0.88 * static_cast<double>((rgb >> shift) & 0xFF) * 191 / 255 + 0.12 * 128;
        };
        const wxColour middle = made.middles[0];
        EXPECT_NEAR(middle.Red(), shownChannel(kRoadColours[4], 16), 30) << middle.GetAsString().utf8_string();
        EXPECT_NEAR(middle.Green(), shownChannel(kRoadColours[4], 8), 30) << middle.GetAsString().utf8_string();
        EXPECT_NEAR(middle.Blue(), shownChannel(kRoadColours[4], 0), 30) << middle.GetAsString().utf8_string();
        // The title's text colour over picture 1 within its span, and not in picture 4 after it.
        EXPECT_GT(made.textPixels[1], 80) << "the title's colour " << textColour.GetAsString().utf8_string();
        EXPECT_LT(made.textPixels[0], 20);

        // 8. The 5th picture clicked and deleted by the Delete key: that one goes and the count follows.
        m_user.seen.clear();
        command(med::CSlideshowMovieEditorFrame::kSaveProjectId);
        ASSERT_FALSE(m_frame->isModified()) << testing::PrintToString(m_user.seen);
        const std::vector<RoadItem> beforeDelete = items();
        ASSERT_EQ(beforeDelete.size(), 10u);
        {
            std::vector<med::CTrackListBoxPictureItem*> shown;
            med::CDynamicRowListBoxRowImpl& row = list->getMainRow();
            for (int i = 0; i < row.getItemCount(); ++i)
                if (auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get()))
                    shown.push_back(picture);
            wxUIActionSimulator user;
            user.MouseMove(screenPointOf(*list, *shown[4]));
            wxTheApp->Yield(true);
            user.MouseClick();
        }
        EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == list && list->getSelection().size() == 1; }, 5));
        wxUIActionSimulator().Char(WXK_DELETE);
        EXPECT_TRUE(waitFor([&] { return items().size() == 9; }, 5));
        std::vector<std::string> left;
        for (const RoadItem& item : items())
            left.push_back(item.name);
        EXPECT_EQ(left, (std::vector<std::string>{"picture0.jpg", "picture1.jpg", "picture2.jpg", "picture3.jpg",
                                                  "picture5.jpg", "picture6.jpg", "picture7.jpg", "picture8.jpg",
                                                  "picture9.jpg"}));
        EXPECT_EQ(m_frame->getStatusBarWindow()->GetStatusText(1), "Itemcount: 9");
        EXPECT_TRUE(m_frame->isModified());

        // Saved again, then a picture turned by the key: Quit asks whether to save (answered No in road()).
        command(med::CSlideshowMovieEditorFrame::kSaveProjectId);
        ASSERT_FALSE(m_frame->isModified());
        peru::P<med::CTrackListBoxPictureItem> turned;
        {
            med::CDynamicRowListBoxRowImpl& row = list->getMainRow();
            for (int i = 0; i < row.getItemCount() && !turned; ++i)
                if (auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get()))
                    turned = picture;
        }
        ASSERT_TRUE(turned);
        m_frame->selectTime((turned->getStart() + turned->getEnd()) / 2, true);
        const double rotationBefore = turned->getRotation();
        list->SetFocus();
        EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == list; }, 5));
        wxUIActionSimulator().Char(WXK_RIGHT);
        EXPECT_TRUE(waitFor([&] { return turned->getRotation() != rotationBefore; }, 5));
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_TRUE(m_frame->GetTitle().EndsWith("*")) << m_frame->GetTitle().utf8_string();
        m_user.seen.clear();
        m_quitAsked = true;
    }

    // The README says which formats the production wizard offers, and that the engine encodes the others.
    static void expectReadmeNamesTheOfferedFormats(const std::vector<std::string>& offered)
    {
        const std::pair<const char*, const char*> names[] = {{"med.format.wmv", "WMV"},
                                                             {"med.format.avi", "AVI"},
                                                             {"med.format.mpeg", "MPEG-1"},
                                                             {"med.format.mpeg2", "MPEG-2"},
                                                             {"med.format.m2ts", "M2TS"}};
        std::vector<std::string> offeredNames, otherNames;
        for (const auto& [id, name] : names)
            (std::find(offered.begin(), offered.end(), id) != offered.end() ? offeredNames : otherNames)
                .push_back(name);
        EXPECT_EQ(offeredNames.size(), offered.size()) << testing::PrintToString(offered);
        const std::string readme = testsupport::readFileText(lumetta::test::path("LUMETTA_README"));
        const std::string opening = "\n- The production wizard offers only ";
        const std::size_t at = readme.find(opening);
        ASSERT_NE(at, std::string::npos) << "the README says what the production wizard offers";
        std::string item = readme.substr(at + opening.size());
        item = item.substr(0, std::min(item.find("\n- "), item.find("\n\n")));
        for (std::size_t wrap; (wrap = item.find("\n  ")) != std::string::npos;)
            item.replace(wrap, 3, " ");
        const std::size_t end = item.find(". ");
        ASSERT_NE(end, std::string::npos) << item;
        // "A", "A and B", "A, B and C".
        std::string list = item.substr(0, end);
        if (const std::size_t last = list.rfind(" and "); last != std::string::npos)
            list.replace(last, 5, ", ");
        std::vector<std::string> named;
        for (std::size_t from = 0;;) {
            const std::size_t cut = list.find(", ", from);
            named.push_back(list.substr(from, cut - from));
            if (cut == std::string::npos)
                break;
            from = cut + 2;
        }
        EXPECT_EQ(named, offeredNames) << item;
        const std::string rest = item.substr(end);
        EXPECT_NE(rest.find("engine also encodes"), std::string::npos) << item;
        for (const std::string& name : otherNames)
            EXPECT_NE(rest.find(name), std::string::npos) << name << " in: " << item;
    }

    // A dialog stands centred on the window it belongs to, as far as the screen lets it.
    static void expectCentredOn(const wxRect& dialog, const wxRect& owner, const char* what)
    {
        ASSERT_FALSE(dialog.IsEmpty()) << what;
        const wxRect screen = wxDisplay(0u).GetClientArea();
        EXPECT_TRUE(screen.Contains(dialog)) << what << " within the screen";
        const auto expected = [&](int start, int length, int ownerStart, int ownerLength, int from, int span) {
            const int centred = ownerStart + (ownerLength - length) / 2;
            return std::clamp(centred, from, std::max(from, from + span - length)) - start;
        };
        EXPECT_LE(std::abs(expected(dialog.x, dialog.width, owner.x, owner.width, screen.x, screen.width)), 40)
            << what << " at " << dialog.x << "," << dialog.y << " " << dialog.width << "x" << dialog.height
            << ", its window at " << owner.x << "," << owner.y << " " << owner.width << "x" << owner.height;
        EXPECT_LE(std::abs(expected(dialog.y, dialog.height, owner.y, owner.height, screen.y, screen.height)), 40)
            << what << " at " << dialog.x << "," << dialog.y << " " << dialog.width << "x" << dialog.height
            << ", its window at " << owner.x << "," << owner.y << " " << owner.width << "x" << owner.height
            << ", the screen's free area " << screen.x << "," << screen.y << " " << screen.width << "x"
            << screen.height;
    }

    // The whole screen, kept as a picture when the environment names a folder for them.
    static void keepScreenShot(const char* name)
    {
        const char* folder = std::getenv("LUMETTA_ROAD_SHOTS");
        if (!folder || !*folder)
            return;
        wxTheApp->Yield(true);
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return;
        const int width = DisplayWidth(display, DefaultScreen(display));
        const int height = DisplayHeight(display, DefaultScreen(display));
        XImage* shot = XGetImage(display, DefaultRootWindow(display), 0, 0, width, height, AllPlanes, ZPixmap);
        if (shot) {
            wxImage image(width, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const unsigned long pixel = XGetPixel(shot, x, y);
                    image.SetRGB(x, y, (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
                }
            XDestroyImage(shot);
            image.SaveFile(wxString::FromUTF8(std::string(folder) + "/" + name + ".png"), wxBITMAP_TYPE_PNG);
        }
        XCloseDisplay(display);
    }

    // A key pressed and released on the keyboard, for whichever window has it, without waiting for the program to
    // take it (the program may open a modal window on it).
    void pressKey(char letter)
    {
        ASSERT_TRUE(testsupport::typeOnKeyboard(m_display, std::string(1, letter))) << "XTest";
    }

    graphics::components::CEditor* clipEditor()
    {
        auto* panel = dynamic_cast<med::CVideoEditorPanelEditor*>(m_frame->getClipEditor());
        return panel ? panel->getEditor() : nullptr;
    }

    // Steps run one after the other from a timer, each until it says it is done, while the program's own modal
    // frames run (the dialog hook does not see them); false when they did not all finish in time, and then the
    // frames still open are cancelled, so that the road goes on.
    bool runSteps(std::vector<std::function<bool()>> steps, const std::function<void()>& start, int seconds = 30)
    {
        std::size_t next = 0;
        int ticks = 0;
        bool late = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (++ticks > seconds * 20) {
                late = true;
                timer.Stop();
                m_lateStep = next;
                keepScreenShot("late-steps");
                for (auto window = wxTopLevelWindows.rbegin(); window != wxTopLevelWindows.rend(); ++window)
                    if (auto* frame = dynamic_cast<graphics::components::CModalFrame*>(*window);
                        frame && frame != m_frame && frame->IsShown())
                        frame->EndModal(wxID_CANCEL);
                return;
            }
            if (next < steps.size() && steps[next]())
                ++next;
        });
        timer.Start(50);
        start();
        waitFor([&] { return next >= steps.size() || late; }, seconds + 10);
        timer.Stop();
        return next >= steps.size() && !late;
    }

    // "Summer trip 2024" typed into a new title's editor while it comes up, then set in 36 pt through its font
    // dialog: the title's box on the page holds every word whole and every line.
    void titleInALargeFont()
    {
        const wxString text = wxS("Summer trip 2024");
        m_frame->selectTime(1.0, true);
        graphics::components::CEditTextDialog* editor = nullptr;
        std::string typedSoFar;
        bool titleMisplaced = false;
        bool confirmed = false;
        m_user.seen.clear();
        const bool done =
            runSteps({[&] {
                          for (wxWindow* window : wxTopLevelWindows)
                              if (auto* found = dynamic_cast<graphics::components::CEditTextDialog*>(window);
                                  found && found->IsShown())
                                  editor = found;
                          if (!editor)
                              return false;
                          // Typed at once, as a quick user does once the editor shows.
                          wxUIActionSimulator().Text(text.utf8_string().c_str());
                          return true;
                      },
                      [&] {
                          typedSoFar = editor->GetTextCtrl()->GetValue().utf8_string();
                          // Anything but the start of what was typed is a letter lost or misplaced.
                          titleMisplaced = text.utf8_string().compare(0, typedSoFar.size(), typedSoFar) != 0;
                          return typedSoFar == text.utf8_string() || titleMisplaced;
                      },
                      [&] {
                          editor->GetTextCtrl()->SelectAll();
                          wxCommandEvent font(wxEVT_BUTTON, graphics::components::CEditTextDialog::kFont);
                          font.SetEventObject(editor->GetFontButton());
                          editor->GetEventHandler()->ProcessEvent(font);
                          return true;
                      },
                      [&] {
                          keepScreenShot("title-editor-36pt");
                          wxCommandEvent ok(wxEVT_BUTTON, graphics::components::CEditTextDialog::kOk);
                          ok.SetEventObject(editor->FindWindow(graphics::components::CEditTextDialog::kOk));
                          editor->GetEventHandler()->ProcessEvent(ok);
                          confirmed = true;
                          return true;
                      }},
                     [&] {
                         m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
                         clickOn(med::CSlideshowMovieEditorFrame::kNewTextId, [&] { return confirmed; });
                     });
        ASSERT_FALSE(titleMisplaced) << "typed: \"" << typedSoFar << "\", a letter lost or misplaced";
        ASSERT_TRUE(done) << "typed: " << (editor ? typedSoFar : "no editor") << ", out of time in step "
                          << m_lateStep + 1;
        EXPECT_EQ(m_user.seen, std::vector<std::string>{"font"});
        wxTheApp->Yield(true);
        // The title as the clip editor shows it: its lines, as laid out for the page, hold whole words only.
        graphics::components::CEditor* editorOfClip = clipEditor();
        ASSERT_NE(editorOfClip, nullptr);
        editorOfClip->Refresh(false);
        editorOfClip->Update();
        wxTheApp->Yield(true);
        graphics::CGraphicText* shown = nullptr;
        const peru::P<graphics::CGraphicContainer> page = editorOfClip->GetDocument();
        for (int i = 0; page && i < page->GetCount(); ++i)
            if (auto* element = dynamic_cast<graphics::CGraphicText*>(page->GetElement(i).get()))
                if (element->GetPlainText() == text)
                    shown = element;
        ASSERT_NE(shown, nullptr) << "the title is on the page";
        keepScreenShot("title-36pt");
        EXPECT_FALSE(shown->IsOverflowing()) << "every line shows";
        std::vector<std::string> lines;
        wxRichTextBuffer& buffer = *shown->GetRichTextBuffer();
        for (wxRichTextObjectList::compatibility_iterator node = buffer.GetChildren().GetFirst(); node;
             node = node->GetNext())
            if (auto* paragraph = wxDynamicCast(node->GetData(), wxRichTextParagraph))
                for (const wxRichTextLine* line : paragraph->GetLines())
                    lines.push_back(
                        buffer.GetTextForRange(line->GetAbsoluteRange()).Strip(wxString::both).utf8_string());
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_TRUE(line == "Summer" || line == "trip" || line == "2024" || line == "Summer trip" ||
                        line == "trip 2024" || line == "Summer trip 2024")
                << "a line of whole words: \"" << line << "\"";
            joined += (joined.empty() ? "" : " ") + line;
        }
        EXPECT_EQ(joined, text.utf8_string()) << "every word shows";
    }

    // A table inserted on the first picture and opened by a double click; "Day one" typed into its first cell as a
    // quick user does. The cell editor comes up over the cell at a size that shows it whole, and takes every key.
    void tableCellTyped()
    {
        graphics::components::CEditor* editor = clipEditor();
        ASSERT_NE(editor, nullptr);
        m_frame->selectTime(1.0, true);
        const peru::P<graphics::CGraphicContainer> page = editor->GetDocument();
        ASSERT_TRUE(page);
        const int before = page->GetCount();
        {
            // The context menu's Insert, opened on the page's upper right part, away from the titles.
            const graphics::CDoubleRect box = page->GetContentBox();
            const graphics::CDoublePoint at =
                editor->DocumentToWindow(graphics::CDoublePoint(box.x + box.width * 0.55, box.y + box.height * 0.1));
            wxMenu menu;
            editor->BuildContextMenu(&menu, static_cast<int>(at.x), static_cast<int>(at.y), true);
            wxCommandEvent insert(wxEVT_MENU, graphics::components::kCmdAddTable);
            insert.SetEventObject(editor);
            editor->GetEventHandler()->ProcessEvent(insert);
            wxTheApp->Yield(true);
        }
        ASSERT_EQ(page->GetCount(), before + 1) << "the table is on the page";
        const peru::P<graphics::CGraphicElement> table = page->GetElement(page->GetCount() - 1);
        ASSERT_TRUE(table && dynamic_cast<graphics::CGraphicTable*>(table.get()));

        const std::string typed = "Day one";
        graphics::components::CEditTableDialog* dialog = nullptr;
        graphics::components::CEditTextDialog* cellEditor = nullptr;
        wxRect dialogPlace, cellPlace, cellEditorPlace, cellEditorText;
        std::string cellText;
        bool cellMisplaced = false;
        bool closed = false;
        const bool done = runSteps(
            {[&] {
                 for (wxWindow* window : wxTopLevelWindows)
                     if (auto* found = dynamic_cast<graphics::components::CEditTableDialog*>(window);
                         found && found->IsShown() && found->IsActive())
                         dialog = found;
                 if (!dialog)
                     return false;
                 dialogPlace = dialog->GetScreenRect();
                 // A click into the first cell.
                 graphics::components::CTableCtrl* grid = dialog->GetTableCtrl();
                 const peru::P<graphics::CGraphicTable::CCell> cell = grid->GetTable()->GetCell(0, 0);
                 const graphics::CDoubleRect rect = grid->GetCellRect(*cell);
                 const graphics::CDoublePoint a = grid->DocumentToWindow(graphics::CDoublePoint(rect.x, rect.y));
                 const graphics::CDoublePoint b =
                     grid->DocumentToWindow(graphics::CDoublePoint(rect.x + rect.width, rect.y + rect.height));
                 cellPlace = wxRect(grid->ClientToScreen(wxPoint(static_cast<int>(a.x), static_cast<int>(a.y))),
                                    grid->ClientToScreen(wxPoint(static_cast<int>(b.x), static_cast<int>(b.y))));
                 wxUIActionSimulator user;
                 user.MouseMove(cellPlace.GetPosition() + wxPoint(cellPlace.width / 2, cellPlace.height / 2));
                 user.MouseClick();
                 return true;
             },
             [&] { return wxWindow::FindFocus() == dialog->GetTableCtrl(); },
             // The first letter opens the cell editor; the rest follow in one burst as soon as it shows, whether
             // the window manager has given it the keyboard yet or not.
             [&] {
                 pressKey(typed[0]);
                 return true;
             },
             [&] {
                 cellEditor = nullptr;
                 for (wxWindow* window : wxTopLevelWindows)
                     if (auto* found = dynamic_cast<graphics::components::CEditTextDialog*>(window);
                         found && found->IsShown())
                         cellEditor = found;
                 if (!cellEditor)
                     return false;
                 EXPECT_TRUE(testsupport::typeOnKeyboard(m_display, typed.substr(1))) << "XTest";
                 return true;
             },
             [&] {
                 cellText = cellEditor->GetTextCtrl()->GetValue().utf8_string();
                 // However slowly the machine goes, what the editor holds is the start of what was typed: anything
                 // else is a letter lost or misplaced, and no wait mends it.
                 cellMisplaced = typed.compare(0, cellText.size(), cellText) != 0;
                 return cellText == typed || cellMisplaced;
             },
             [&] {
                 cellEditorPlace = cellEditor->GetScreenRect();
                 cellEditorText = cellEditor->GetTextCtrl()->GetScreenRect();
                 keepScreenShot("table-cell-editor");
                 wxCommandEvent ok(wxEVT_BUTTON, graphics::components::CEditTextDialog::kOk);
                 ok.SetEventObject(cellEditor->FindWindow(graphics::components::CEditTextDialog::kOk));
                 cellEditor->GetEventHandler()->ProcessEvent(ok);
                 return true;
             },
             [&] {
                 for (wxWindow* window : wxTopLevelWindows)
                     if (window == cellEditor && window->IsShown())
                         return false;
                 // The cell editor hides as its OK is handled, but the table editor gets its buttons back only once
                 // that run is over: a click before then is refused.
                 if (!dialog->EmulateButtonClickIfPresent(graphics::components::CEditTableDialog::kOk))
                     return false;
                 closed = true;
                 return true;
             }},
            [&] {
                // Left of the middle, clear of the turning handle the selected table shows there.
                const graphics::CDoubleRect area = table->GetBoundingRect();
                const graphics::CDoublePoint centre =
                    editor->DocumentToWindow(graphics::CDoublePoint(area.x + area.width / 4, area.y + area.height / 2));
                wxUIActionSimulator user;
                user.MouseMove(editor->ClientToScreen(wxPoint(static_cast<int>(centre.x), static_cast<int>(centre.y))));
                wxTheApp->Yield(true);
                user.MouseDblClick();
                // The table editor runs inside this wait, until it closes.
                waitFor([&] { return closed || dialog != nullptr; });
            });
        ASSERT_FALSE(cellMisplaced) << "typed into the cell: \"" << cellText << "\", a letter lost or misplaced";
        ASSERT_TRUE(done) << "typed into the cell: " << cellText << ", out of time in step " << m_lateStep + 1;
        expectCentredOn(dialogPlace, m_frame->GetScreenRect(), "the table editor");
        // The cell editor's text area lies on the cell, and the editor shows its tools, its text and its buttons.
        EXPECT_LE(std::abs(cellEditorText.x - cellPlace.x), 12)
            << "text area " << cellEditorText.x << ", cell " << cellPlace.x;
        EXPECT_LE(std::abs(cellEditorText.y - cellPlace.y), 12)
            << "text area " << cellEditorText.y << ", cell " << cellPlace.y;
        EXPECT_TRUE(wxDisplay(0u).GetClientArea().Contains(cellEditorPlace)) << "the cell editor within the screen";
        EXPECT_GE(cellEditorPlace.width, 450) << cellEditorPlace.width << "x" << cellEditorPlace.height;
        EXPECT_GE(cellEditorText.height, 40) << "text area " << cellEditorText.width << "x" << cellEditorText.height;
        EXPECT_GE(cellEditorPlace.height, cellEditorText.height + 60) << "room for the tools and the buttons";
        const auto* edited = dynamic_cast<graphics::CGraphicTable*>(table.get());
        ASSERT_NE(edited, nullptr);
        wxRichTextBuffer* first = edited->GetCell(0, 0)->GetRichTextBuffer();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetText().utf8_string(), typed) << "the cell holds every letter typed";
    }

    // The pictures of the main row, in order.
    std::vector<med::CTrackListBoxPictureItem*> pictureItems()
    {
        std::vector<med::CTrackListBoxPictureItem*> found;
        med::CDynamicRowListBoxRowImpl& row = m_frame->getTrackList()->getMainRow();
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get()))
                found.push_back(picture);
        return found;
    }

    // A real click on a button the clip editor draws over its picture; false when it is not shown.
    bool clickClipEditorButton(int id)
    {
        auto* panel = dynamic_cast<med::CSlideshowVideoEditorPanelEditor*>(m_frame->getClipEditor());
        if (!panel || !panel->getScreenControls())
            return false;
        graphics::components::CEditor* editor = panel->getEditor();
        const peru::P<graphics::components::CGraphicScreenControls> controls = panel->getScreenControls();
        for (int i = 0; i < controls->GetCount(); ++i) {
            const peru::P<graphics::components::CGraphicScreenControl> control = controls->GetControl(i);
            if (control->GetCommandId() != id || !control->IsVisible())
                continue;
            const graphics::CDoublePoint at = editor->GetControlPosition(*control);
            const graphics::CDoublePoint size = editor->GetControlSize(*control);
            wxUIActionSimulator user;
            user.MouseMove(editor->ClientToScreen(
                wxPoint(static_cast<int>(at.x + size.x / 2), static_cast<int>(at.y + size.y / 2))));
            wxTheApp->Yield(true);
            user.MouseClick();
            wxTheApp->Yield(true);
            return true;
        }
        return false;
    }

    // The side the arrow picture faces in the clip editor as the screen shows it, once it is painted facing the
    // side expected (or the time is up).
    char clipEditorArrowSide(char expected)
    {
        auto* panel = dynamic_cast<med::CSlideshowVideoEditorPanelEditor*>(m_frame->getClipEditor());
        if (!panel)
            return '?';
        char side = '?';
        waitFor(
            [&] {
                side = testsupport::arrowSide(testsupport::screenShotOf(panel->getEditor()));
                return side == expected;
            },
            5);
        return side;
    }

    // Pictures the user turns, picks and reorders, a TIFF among them.
    void pickedRoad()
    {
        ASSERT_EQ(m_user.seen, (std::vector<std::string>{"wizard", kRoadAddFilesBox}));
        m_user.seen.clear();
        // The user works with the window maximised: at the size it opens with, the clip editor is so narrow that its
        // "Edit KenBurns effect" button lies over most of "Rotate right". The window manager has the last word on
        // its size; the road goes on once the clip editor has taken its new width for a while.
        m_frame->Maximize(true);
        ASSERT_TRUE(waitFor([&] { return m_frame->IsMaximized(); }, 10));
        {
            wxWindow* editor = m_frame->getClipEditor();
            wxRect last = editor->GetScreenRect();
            int steady = 0;
            EXPECT_TRUE(waitFor(
                [&] {
                    const wxRect now = editor->GetScreenRect();
                    steady = now == last && now.width > 400 ? steady + 1 : 0;
                    last = now;
                    return steady >= 30;
                },
                10));
        }

        // 1. An arrow picture, two photos and two TIFFs, one of them damaged, dropped on the track list: the
        // damaged one is named once, in the program's words; the TIFF library says nothing on the screen.
        const std::string arrow = m_media + "/arrow.png";
        ASSERT_TRUE(testsupport::arrowPicture(400, 225).SaveFile(wxString::FromUTF8(arrow), wxBITMAP_TYPE_PNG));
        wxArrayString files;
        files.Add(wxString::FromUTF8(arrow));
        const std::string damaged = m_media + "/damaged.tif";
        std::ofstream(damaged, std::ios::binary) << std::string("II*\0\xff\xff\xff\x0f", 8) << std::string(200, 'x');
        files.Add(wxString::FromUTF8(damaged));
        for (int i = 0; i < 2; ++i) {
            const std::string path = m_media + "/picture" + std::to_string(i) + ".jpg";
            kestrel::media::testgen::PictureSpec spec;
            spec.width = 400;
            spec.height = 300;
            spec.rgb = kRoadColours[i];
            kestrel::media::testgen::writePicture(path, spec);
            files.Add(wxString::FromUTF8(path));
        }
        const std::string scan = m_media + "/scan.tif";
        {
            wxImage picture(400, 300);
            picture.SetRGB(wxRect(0, 0, 400, 300), 0xC0, 0xC0, 0x20);
            ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(scan), wxBITMAP_TYPE_TIFF));
        }
        files.Add(wxString::FromUTF8(scan));
        med::CSlideshowTrackListBox* list = m_frame->getTrackList();
        const wxPoint inList = list->GetScreenRect().GetPosition() + wxPoint(40, 40);
        wxDropFilesEvent drop = testsupport::dropFilesEvent(files, m_frame->ScreenToClient(inList));
        m_frame->GetEventHandler()->ProcessEvent(drop);
        const std::string refused = "box: The folowing images could not be opened and were deleted in the list.\n\n"
                                    "damaged.tif";
        ASSERT_TRUE(waitFor(
            [&] {
                wxTheApp->ProcessIdle();
                return !m_frame->isAddingFiles() && previewsDone() && list->countPictures() == 4 &&
                       m_user.seen.size() >= 2;
            },
            40))
            << testing::PrintToString(m_user.seen);
        EXPECT_EQ(m_user.seen, (std::vector<std::string>{"order", refused}));
        std::vector<med::CTrackListBoxPictureItem*> pictures = pictureItems();
        ASSERT_EQ(pictures.size(), 4u);
        EXPECT_EQ(pictures[3]->getFile().GetFullName(), "scan.tif");

        // 2. With the clip editor on the arrow, the user clicks the second photo: the edit marker goes there, and
        // Ken Burns edits that photo.
        m_frame->selectTime(1.0, true);
        m_user.seen.clear();
        {
            wxUIActionSimulator user;
            user.MouseMove(screenPointOf(*list, *pictures[2]));
            wxTheApp->Yield(true);
            user.MouseClick();
        }
        EXPECT_TRUE(waitFor(
            [&] { return list->getSelection().size() == 1 && list->getSelection()[0].get() == pictures[2]; }, 5));
        const double marker = list->getMarker(med::CTrackListBox::kEditMarker);
        EXPECT_TRUE(marker > pictures[2]->getStart() && marker < pictures[2]->getEnd()) << marker;
        ASSERT_TRUE(clickClipEditorButton(med::kSlideshowEditKenBurnsId));
        EXPECT_TRUE(waitFor(
            [&] {
                const peru::P<med::CKenBurnsParams> motion = pictures[2]->getKenBurns();
                return motion && motion->getType() == 4;
            },
            20));
        EXPECT_EQ(m_user.seen, std::vector<std::string>{"kenburns"});
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const peru::P<med::CKenBurnsParams> motion = pictures[i]->getKenBurns();
            EXPECT_EQ(motion && motion->getType() == 4, i == 2) << "picture " << i;
        }

        // 3. The first photo dragged onto the gap before the TIFF lands there.
        double shownGap = -1;
        {
            const wxPoint from = screenPointOf(*list, *pictures[1]);
            const wxPoint to = screenPointOf(*list, *pictures[3]);
            wxUIActionSimulator user;
            user.MouseMove(from);
            wxTheApp->Yield(true);
            user.MouseDown();
            waitFor([&] { return list->hasPressedItem(); }, 5);
            for (int step = 1; step <= 10; ++step) {
                user.MouseMove(from + wxPoint((to.x - from.x) * step / 10, (to.y - from.y) * step / 10));
                const wxPoint expected =
                    list->ScreenToClient(from + wxPoint((to.x - from.x) * step / 10, (to.y - from.y) * step / 10));
                waitFor([&] { return list->getPointerPosition() == expected; }, 5);
            }
            EXPECT_TRUE(list->isDragging());
            shownGap = list->getDropTime();
            EXPECT_NEAR(shownGap, pictures[3]->getStart(), 1e-9) << "the gap before the TIFF";
            user.MouseUp();
            waitFor([&] { return !list->hasPressedItem() && !list->isDragging(); }, 5);
        }
        std::vector<std::string> order;
        for (const med::CTrackListBoxPictureItem* picture : pictureItems())
            order.push_back(picture->getFile().GetFullName().utf8_string());
        EXPECT_EQ(order, (std::vector<std::string>{"arrow.png", "picture1.jpg", "picture0.jpg", "scan.tif"}));
        pictures = pictureItems();

        // 4. The arrow picture, clicked and turned right on the clip editor's button, faces right there.
        {
            wxUIActionSimulator user;
            user.MouseMove(screenPointOf(*list, *pictures[0]));
            wxTheApp->Yield(true);
            user.MouseClick();
        }
        ASSERT_TRUE(waitFor(
            [&] {
                return m_frame->getClipEditor()->getItems().size() == 1 &&
                       m_frame->getClipEditor()->getItems()[0].get() == pictures[0];
            },
            5));
        EXPECT_EQ(clipEditorArrowSide('u'), 'u') << "upright before the turn";
        ASSERT_TRUE(clickClipEditorButton(med::CSlideshowVideoEditorPanelEditor::kRotateRight));
        ASSERT_TRUE(waitFor([&] { return pictures[0]->getRotation() != 0; }, 5));
        EXPECT_EQ(clipEditorArrowSide('r'), 'r') << "the clip editor";

        // In the preview, paused on it.
        kestrel::wx::preview::CVideoPlayerPreviewPanel* preview = m_frame->getPreviewPanel();
        ASSERT_NE(preview, nullptr);
        m_frame->selectTime(0.0, true);
        list->setMarker(med::CTrackListBox::kPlayMarker, -1);
        {
            const wxSize client = preview->GetClientSize();
            const wxRect play = kestrel::wx::preview::controlRect(*preview->getSmallPlayButton(),
                                                                  wxRect(0, 0, client.x - 16, client.y - 16));
            wxUIActionSimulator user;
            user.MouseMove(
                preview->ClientToScreen(play.GetPosition() + wxPoint(8 + play.width / 2, 8 + play.height / 2)));
            wxTheApp->Yield(true);
            user.MouseClick();
        }
        ASSERT_TRUE(waitFor([&] { return preview->isPlaying() && preview->getPosition() >= 1.0; }, 30));
        preview->pause();
        {
            wxBitmap shown(preview->GetClientSize(), 24);
            {
                wxMemoryDC dc(shown);
                preview->paintTo(dc);
            }
            EXPECT_EQ(testsupport::arrowSide(shown.ConvertToImage()), 'r') << "the preview";
        }
        preview->stop();
        waitFor([&] { return preview->isStopped(); }, 10);

        // 5. Closing credits over the TIFF: the credits wizard draws it as their backdrop, without a box.
        m_user.seen.clear();
        EXPECT_TRUE(clickOn(XRCID("CreditsButton"), [&] { return !m_user.seen.empty() && creditsItems() == 1; }))
            << testing::PrintToString(m_user.seen);

        // 6. The produced video shows the arrow facing right.
        const std::string movie = m_media + "/picked.wmv";
        const double arrowMiddle = (pictures[0]->getStart() + pictures[0]->getEnd()) / 2;
        m_user.productionTarget = wxString::FromUTF8(movie);
        command(med::CSlideshowMovieEditorFrame::kProduceFirstId);
        ASSERT_TRUE(testsupport::pathExists(movie));
        const std::vector<probe::Picture> frames = probe::picturesAt(movie, {arrowMiddle});
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(testsupport::arrowSide(frames[0].width, frames[0].height, frames[0].rgb.data()), 'r')
            << "the produced video";

        // Whatever the toolkit's log still holds shows now: nothing but the program's own dialogs came.
        wxTheApp->ProcessIdle();
        EXPECT_EQ(m_user.seen, (std::vector<std::string>{"credits", "production", "finished"}));
        m_pickedRoadDone = true;
    }
    bool m_pickedRoadDone = false;

    // A point in the middle of the item's span that hits it, in screen coordinates.
    static wxPoint screenPointOf(med::CSlideshowTrackListBox& list, med::CDynamicRowListBoxRowItem& item)
    {
        for (const graphics::CDoublePoint& at : list.getTimePositions((item.getStart() + item.getEnd()) / 2)) {
            const int x = static_cast<int>(at.x);
            std::vector<int> rows;
            for (int y = 0; y < list.GetClientSize().y; ++y) {
                int offsetX = 0, offsetY = 0, index = -1;
                if (list.hitTestItem(x, y, offsetX, offsetY, index).get() == &item)
                    rows.push_back(y);
            }
            if (!rows.empty())
                return list.ClientToScreen(wxPoint(x, rows[rows.size() / 2]));
        }
        ADD_FAILURE() << "the item is not in sight";
        return wxPoint();
    }
    // Set when the road ends on a turned picture, whose Quit must ask whether to save.
    bool m_quitAsked = false;

    // Whether the window manager keeps the first window in front of the second.
    bool inFrontOf(const wxWindow& front, const wxWindow& behind)
    {
        if (!m_display)
            return false;
        const std::vector<unsigned long> order = testsupport::stackingOrder(m_display);
        const auto place = [&](const wxWindow& window) {
            return std::find(order.begin(), order.end(), testsupport::xWindowOf(window)) - order.begin();
        };
        const auto frontPlace = place(front), behindPlace = place(behind);
        return frontPlace < static_cast<std::ptrdiff_t>(order.size()) &&
               behindPlace < static_cast<std::ptrdiff_t>(order.size()) && frontPlace > behindPlace;
    }

    // Steps in place of the whole road.
    std::function<void()> m_steps;
    // The step of the last steps that ran out of time, counted from 0.
    std::size_t m_lateStep = 0;
    // The stacking order as the window manager tells it, bottom first, the two windows named.
    std::string stacking(const wxWindow& front, const wxWindow& behind)
    {
        std::ostringstream text;
        for (const unsigned long window :
             m_display ? testsupport::stackingOrder(m_display) : std::vector<unsigned long>())
            text << (window == testsupport::xWindowOf(front)    ? "front "
                     : window == testsupport::xWindowOf(behind) ? "behind "
                                                                : "")
                 << std::hex << window << std::dec << "; ";
        text << "front " << std::hex << testsupport::xWindowOf(front) << ", behind " << testsupport::xWindowOf(behind);
        for (const wxWindow* w : {&front, &behind}) {
            const std::string command = "xprop -id " + std::to_string(testsupport::xWindowOf(*w)) +
                                        " WM_TRANSIENT_FOR _NET_WM_STATE _NET_WM_WINDOW_TYPE WM_CLIENT_LEADER";
            if (FILE* pipe = ::popen(command.c_str(), "r")) {
                char line[512];
                while (std::fgets(line, sizeof line, pipe))
                    text << "\n  " << line;
                ::pclose(pipe);
            }
        }
        return text.str();
    }

    testsupport::CWindowManager m_windowManager;
    Display* m_display = nullptr;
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
    ASSERT_NE(m_frame, nullptr) << "the main window's opening step ran\n"
                                << testsupport::readFileText(m_workFolder + "/med.log");
    EXPECT_TRUE(m_quitAsked) << "the road reached its end";
    ASSERT_EQ(m_user.seen.size(), 1u) << "Quit asked whether to save the turned picture";
    EXPECT_EQ(m_user.seen[0].rfind("box: ", 0), 0u) << m_user.seen[0];

    const std::string logText = testsupport::readFileText(m_workFolder + "/med.log");
    EXPECT_NE(logText.find("Tarvolen Lumetta 2013"), std::string::npos) << "the run wrote its log";
    std::istringstream log(logText);
    for (std::string line; std::getline(log, line);)
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    EXPECT_FALSE(testsupport::pathExists(m_autosaveFile)) << "the normal end deletes the autosave file";
    const std::string settings = testsupport::readFileText(m_settingsFile);
    for (const char* key : {"med.lastwindowsize.x", "med.lastwindowsize.y"})
        EXPECT_NE(settings.find(key), std::string::npos) << key;
}

// Pictures a user turns, picks and reorders, a TIFF among them, with the toolkit's own log as the program has it
// (errors and warnings in boxes): no box comes but the program's own, the picture clicked is the one Ken Burns
// edits, a dragged picture lands in the gap shown, and the picture turned right faces right in the clip editor, the
// preview and the produced video.
TEST_F(RoadTest, PicturesTurnedPickedAndReorderedWithATiffAmongThem)
{
    wxLog* testLog = wxLog::SetActiveTarget(nullptr);
    m_steps = [this] { pickedRoad(); };
    EXPECT_EQ(run(), med::kExitNormal) << testing::PrintToString(m_user.seen);
    delete wxLog::SetActiveTarget(testLog);
    EXPECT_TRUE(m_pickedRoadDone) << "the road reached its end";
    const std::string logText = testsupport::readFileText(m_workFolder + "/med.log");
    EXPECT_NE(logText.find("TIFF library"), std::string::npos) << "the TIFF library's notes are in the log";
    std::istringstream log(logText);
    for (std::string line; std::getline(log, line);)
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
}

// A user who quit with the main window maximised starts again: the main window is a normal window, maximised,
// and the new-project wizard stands in front of it, transient for it, where the user sees it.
TEST_F(RoadTest, AfterAMaximisedRestartTheWizardIsInFrontOfTheMainWindow)
{
    ::mkdir((m_root + "/XDG_CONFIG_HOME/Tarvolen").c_str(), 0700);
    ::mkdir((m_root + "/XDG_CONFIG_HOME/Tarvolen/Tarvolen Lumetta 2013").c_str(), 0700);
    std::ofstream(m_settingsFile) << "[Software\\Tarvolen\\Tarvolen Lumetta 2013]\nmed.windowmaximized=dword:1\n";
    bool checked = false;
    m_user.wizardShown = [&](wxDialog& wizard) {
        auto* main = dynamic_cast<wxTopLevelWindow*>(wizard.GetParent());
        EXPECT_NE(main, nullptr) << "the wizard belongs to the main window";
        if (main) {
            EXPECT_TRUE(waitFor([&] { return wizard.IsShownOnScreen() && main->IsMaximized(); }, 10))
                << "maximised " << main->IsMaximized();
            EXPECT_FALSE(testsupport::announcedAsDialog(*main)) << "the main window is a normal window";
            EXPECT_EQ(testsupport::transientParentOf(wizard), main);
            EXPECT_TRUE(waitFor([&] { return inFrontOf(wizard, *main); }, 5))
                << "the wizard is in front: " << stacking(wizard, *main);
            checked = true;
        }
        wizard.EndModal(wxID_CANCEL);
    };
    m_steps = [] {};
    run();
    EXPECT_TRUE(checked) << testing::PrintToString(m_user.seen);
}

// The preview shows the show in its own shape at the largest size its place in the window allows, at the window's
// first size and maximised: as wide as the clip editor beside it (or all the clip editor's buttons leave it), or as
// tall as the area above the track list. Play
// then shows the show's frames over the whole picture area.
TEST_F(RoadTest, ThePreviewShowsTheShowAsLargeAsTheWindowAllows)
{
    m_steps = [this] {
        wxArrayString pictures;
        for (int i = 0; i < 2; ++i) {
            const std::string path = m_media + "/shape" + std::to_string(i) + ".jpg";
            kestrel::media::testgen::PictureSpec spec;
            spec.width = 800;
            spec.height = 450;
            spec.rgb = kRoadColours[i];
            kestrel::media::testgen::writePicture(path, spec);
            pictures.Add(wxString::FromUTF8(path));
        }
        med::CSlideshowTrackListBox* list = m_frame->getTrackList();
        const wxPoint inList = list->GetScreenRect().GetPosition() + wxPoint(40, 40);
        wxDropFilesEvent drop = testsupport::dropFilesEvent(pictures, m_frame->ScreenToClient(inList));
        m_frame->GetEventHandler()->ProcessEvent(drop);
        ASSERT_TRUE(waitFor([&] { return !m_frame->isAddingFiles() && list->countPictures() == 2; }));
        ASSERT_TRUE(waitFor([&] { return previewsDone(); }, 40));
        kestrel::wx::preview::CVideoPlayerPreviewPanel* preview = m_frame->getPreviewPanel();
        ASSERT_NE(preview, nullptr);
        wxWindow* place = preview->GetParent();
        wxWindow* clipEditor = m_frame->FindWindow(XRCID("VideoPanel"));
        ASSERT_NE(clipEditor, nullptr);
        const auto sizes = [&] {
            std::ostringstream text;
            const wxSize area = preview->getPictureAreaSize();
            text << "window " << m_frame->GetSize().x << "x" << m_frame->GetSize().y << ", top area "
                 << place->GetParent()->GetSize().x << "x" << place->GetParent()->GetSize().y << ", preview's place "
                 << place->GetSize().x << "x" << place->GetSize().y << ", picture area " << area.x << "x" << area.y
                 << ", clip editor " << clipEditor->GetSize().x << "x" << clipEditor->GetSize().y;
            return text.str();
        };
        const auto inShape = [&] {
            const wxSize area = preview->getPictureAreaSize();
            const wxSize top = place->GetParent()->GetSize();
            const bool shaped = std::abs(double(area.x) / area.y - 16.0 / 9.0) < 0.03;
            // The clip editor keeps the room its buttons need.
            const bool largest = place->GetSize().x + 2 >= clipEditor->GetSize().x ||
                                 clipEditor->GetSize().x <= clipEditor->GetMinSize().x + 2 ||
                                 place->GetSize().y >= top.y - 1;
            return shaped && largest && preview->IsShownOnScreen();
        };
        EXPECT_TRUE(waitFor(inShape, 5)) << sizes();
        const wxSize first = preview->getPictureAreaSize();

        m_frame->Maximize();
        EXPECT_TRUE(waitFor([&] { return m_frame->IsMaximized() && preview->getPictureAreaSize().x > first.x; }, 10))
            << sizes();
        EXPECT_TRUE(waitFor(inShape, 5)) << sizes();
        const wxSize area = preview->getPictureAreaSize();

        // Play by a real click; the first frame fills the picture area.
        m_frame->selectTime(0.0, true);
        ASSERT_TRUE(preview->isStopped());
        const wxSize client = preview->GetClientSize();
        const int border = (client.x - preview->getPictureAreaSize().x) / 2;
        const wxRect play = kestrel::wx::preview::controlRect(
            *preview->getSmallPlayButton(), wxRect(0, 0, client.x - 2 * border, client.y - 2 * border));
        wxUIActionSimulator user;
        user.MouseMove(
            preview->ClientToScreen(play.GetPosition() + wxPoint(border + play.width / 2, border + play.height / 2)));
        wxTheApp->Yield(true);
        user.MouseClick();
        // The extent of the frame's picture: its pixels that are not the black around it.
        wxRect shown;
        const auto framed = [&] {
            const wxBitmap frame = preview->getPublishedFrame();
            if (!frame.IsOk())
                return false;
            const wxImage image = frame.ConvertToImage();
            int left = image.GetWidth(), top = image.GetHeight(), right = -1, bottom = -1;
            for (int y = 0; y < image.GetHeight(); ++y)
                for (int x = 0; x < image.GetWidth(); ++x)
                    if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) > 60) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            shown = right < 0 ? wxRect() : wxRect(left, top, right - left + 1, bottom - top + 1);
            return !shown.IsEmpty();
        };
        ASSERT_TRUE(waitFor(framed, 30)) << "Play showed no frame";
        // Past the show's fade in, the picture fills the area.
        EXPECT_TRUE(waitFor([&] { return preview->getPosition() >= 1.5 && framed(); }, 30));
        EXPECT_LE(shown.x, 2) << sizes();
        EXPECT_LE(shown.y, 2) << sizes();
        EXPECT_GE(shown.width, area.x - 4) << sizes();
        EXPECT_GE(shown.height, area.y - 4) << sizes();
        preview->stop();
        waitFor([&] { return preview->isStopped(); }, 10);
    };
    run();
}

// The clip editor's own buttons stand whole and apart inside it, at the window's first size and at the smallest it
// allows, so that each takes its own clicks: "Edit KenBurns effect" at the right once covered "Rotate right" in the
// middle.
TEST_F(RoadTest, TheClipEditorsButtonsStandWholeAndApartAtTheWindowsFirstAndSmallestSize)
{
    m_steps = [this] {
        const std::string path = m_media + "/clip.jpg";
        kestrel::media::testgen::PictureSpec spec;
        spec.width = 800;
        spec.height = 450;
        spec.rgb = kRoadColours[0];
        kestrel::media::testgen::writePicture(path, spec);
        med::CSlideshowTrackListBox* list = m_frame->getTrackList();
        const wxPoint inList = list->GetScreenRect().GetPosition() + wxPoint(40, 40);
        wxDropFilesEvent drop =
            testsupport::dropFilesEvent(wxArrayString(1, wxString::FromUTF8(path)), m_frame->ScreenToClient(inList));
        m_frame->GetEventHandler()->ProcessEvent(drop);
        ASSERT_TRUE(waitFor([&] { return !m_frame->isAddingFiles() && list->countPictures() == 1; }));
        ASSERT_TRUE(waitFor([&] { return previewsDone(); }, 40));
        auto* editor = dynamic_cast<med::CSlideshowVideoEditorPanelEditor*>(m_frame->getClipEditor());
        ASSERT_NE(editor, nullptr);
        m_frame->selectTime(1.0, true);
        const auto controls = [&] { return editor->getScreenControls(); };
        ASSERT_TRUE(waitFor([&] { return controls() && controls()->GetCount() > 0; }, 10));

        // The shown buttons' rectangles in the editor's client area, with their command ids.
        const auto shown = [&] {
            std::vector<std::pair<int, wxRect>> rects;
            graphics::components::CEditor* view = editor->getEditor();
            for (int i = 0; i < controls()->GetCount(); ++i) {
                const peru::P<graphics::components::CGraphicScreenControl> control = controls()->GetControl(i);
                if (!control->IsVisible())
                    continue;
                const graphics::CDoublePoint at = view->GetControlPosition(*control);
                const graphics::CDoublePoint size = view->GetControlSize(*control);
                rects.emplace_back(
                    control->GetCommandId(),
                    wxRect(wxPoint(int(std::floor(at.x)), int(std::floor(at.y))),
                           wxPoint(int(std::ceil(at.x + size.x)) - 1, int(std::ceil(at.y + size.y)) - 1)));
            }
            return rects;
        };
        const auto describe = [](const wxRect& rect) {
            return std::to_string(rect.width) + "x" + std::to_string(rect.height) + " at " + std::to_string(rect.x) +
                   "," + std::to_string(rect.y);
        };
        const auto faults = [&] {
            std::vector<std::string> found;
            const wxRect client(editor->getEditor()->GetClientSize());
            const std::vector<std::pair<int, wxRect>> rects = shown();
            for (std::size_t i = 0; i < rects.size(); ++i) {
                if (!client.Contains(rects[i].second))
                    found.push_back(std::to_string(rects[i].first) + " leaves the editor");
                for (std::size_t j = i + 1; j < rects.size(); ++j)
                    if (rects[i].second.Intersects(rects[j].second))
                        found.push_back(std::to_string(rects[i].first) + " and " + std::to_string(rects[j].first) +
                                        " overlap: " + describe(rects[i].second) + ", " + describe(rects[j].second));
            }
            found.push_back("window " + std::to_string(m_frame->GetSize().x) + "x" +
                            std::to_string(m_frame->GetSize().y) + ", clip editor " + std::to_string(client.width) +
                            "x" + std::to_string(client.height));
            return found;
        };
        const auto whole = [&] {
            const std::vector<std::pair<int, wxRect>> rects = shown();
            const auto has = [&](int id) {
                return std::any_of(rects.begin(), rects.end(), [&](const auto& rect) { return rect.first == id; });
            };
            return has(med::CSlideshowVideoEditorPanelEditor::kEditKenBurns) &&
                   has(med::CSlideshowVideoEditorPanelEditor::kRotateRight) && faults().size() == 1;
        };
        EXPECT_TRUE(waitFor(whole, 5)) << testing::PrintToString(faults());

        const wxSize least = m_frame->GetMinSize();
        ASSERT_GT(least.x, 0);
        m_frame->SetSize(least);
        EXPECT_TRUE(waitFor([&] { return m_frame->GetSize() == least; }, 10));
        EXPECT_TRUE(waitFor(whole, 5)) << testing::PrintToString(faults());
    };
    run();
}

// At the window's first size and at its smallest, the track list keeps its least height of 200 px, every editor
// button beside the clip editor stands whole inside the window's shown area and apart from the others, and the
// preview keeps the show's shape with the player's controls along the bottom of its picture, not over it.
TEST_F(RoadTest, TheTrackListTheEditorButtonsAndThePreviewKeepTheirRoomAtTheWindowsFirstAndSmallestSize)
{
    m_steps = [this] {
        wxWindow* column = m_frame->FindWindow(XRCID("EditorButtonPanel"));
        ASSERT_NE(column, nullptr);
        wxWindow* trackList = m_frame->FindWindow(XRCID("TracklistPanel"));
        ASSERT_NE(trackList, nullptr);
        kestrel::wx::preview::CVideoPlayerPreviewPanel* preview = m_frame->getPreviewPanel();
        ASSERT_NE(preview, nullptr);
        const auto faults = [&] {
            std::vector<std::string> found;
            std::vector<std::pair<int, wxRect>> rects;
            for (int id = med::CSlideshowMovieEditorFrame::kNewTextId;
                 id <= med::CSlideshowMovieEditorFrame::kRotateRightId; ++id) {
                wxWindow* button = column->FindWindow(id);
                if (!button || !button->IsShownOnScreen()) {
                    found.push_back(std::to_string(id) + " is not shown");
                    continue;
                }
                const wxRect rect = button->GetScreenRect();
                // The part of the screen the button's parents leave visible.
                wxRect visible = rect;
                for (wxWindow* parent = button->GetParent(); parent; parent = parent->GetParent()) {
                    visible.Intersect(wxRect(parent->ClientToScreen(wxPoint()), parent->GetClientSize()));
                    if (parent == m_frame)
                        break;
                }
                const wxSize best = button->GetBestSize();
                if (rect.height < best.y || rect.width < best.x)
                    found.push_back(std::to_string(id) + " is squeezed to " + std::to_string(rect.width) + "x" +
                                    std::to_string(rect.height) + " of " + std::to_string(best.x) + "x" +
                                    std::to_string(best.y) + " px");
                else if (visible != rect)
                    found.push_back(std::to_string(id) + " is cut to " + std::to_string(visible.width) + "x" +
                                    std::to_string(visible.height) + " of " + std::to_string(rect.width) + "x" +
                                    std::to_string(rect.height) + " px");
                for (const auto& [other, at] : rects)
                    if (at.Intersects(rect))
                        found.push_back(std::to_string(other) + " and " + std::to_string(id) + " overlap");
                rects.emplace_back(id, rect);
            }
            if (trackList->GetSize().y < 200 || !trackList->IsShownOnScreen())
                found.push_back("the track list is " + std::to_string(trackList->GetSize().y) + " px high");
            const wxSize area = preview->getPictureAreaSize();
            if (area.y <= 0 || std::abs(double(area.x) / area.y - 16.0 / 9.0) > 0.03)
                found.push_back("the preview's picture is " + std::to_string(area.x) + "x" + std::to_string(area.y));
            // The timeline is the highest of the controls along the bottom.
            const wxSize client = preview->GetClientSize();
            const int border = preview->getBorderWidth();
            const wxRect controls(0, 0, client.x - 2 * border, client.y - 2 * border);
            const wxRect timeline = kestrel::wx::preview::controlRect(*preview->getTimelineSlider(), controls);
            if (timeline.y < controls.height / 2)
                found.push_back("the preview's controls cover " + std::to_string(controls.height - timeline.y) +
                                " of its " + std::to_string(controls.height) + " px");
            return found;
        };
        const auto whole = [&] { return faults().empty(); };
        const auto describe = [&] {
            const wxSize area = preview->getPictureAreaSize();
            return "window " + std::to_string(m_frame->GetSize().x) + "x" + std::to_string(m_frame->GetSize().y) +
                   ", buttons " + std::to_string(column->GetSize().x) + "x" + std::to_string(column->GetSize().y) +
                   ", track list " + std::to_string(trackList->GetSize().y) + " px high, preview's picture " +
                   std::to_string(area.x) + "x" + std::to_string(area.y) + ": " + testing::PrintToString(faults());
        };
        // The window manager's frame is counted in the window's size once the window manager has framed it.
        EXPECT_TRUE(waitFor([&] { return m_frame->GetSize().x > m_frame->GetClientSize().x; }, 10));
        EXPECT_TRUE(waitFor(whole, 5)) << describe();
        const wxSize least = m_frame->GetMinSize();
        ASSERT_GE(least.x, 1000);
        ASSERT_GE(least.y, 720);
        m_frame->SetSize(least);
        EXPECT_TRUE(waitFor([&] { return m_frame->GetSize() == least; }, 10));
        EXPECT_TRUE(waitFor(whole, 5)) << describe();
    };
    run();
}

// Ctrl+Q typed in the Text Editor, which runs over the main window, quits nothing: the letters typed around it land in
// the title, the editor stays with the main window behind it and no question comes, and the title the editor's OK
// confirms is in the show. Quit then asks about it and ends the program, and the next start goes on.
TEST_F(RoadTest, CtrlQInTheTextEditorQuitsNothingAndTheTitleItConfirmsIsKept)
{
    bool typedThrough = false, editorUp = false, mainShown = false;
    std::vector<std::string> seenInEditor;
    m_steps = [&] {
        m_user.seen.clear();
        const std::string path = m_media + "/picture.jpg";
        kestrel::media::testgen::writePicture(path, kestrel::media::testgen::PictureSpec{});
        wxArrayString pictures;
        pictures.Add(wxString::FromUTF8(path));
        med::CSlideshowTrackListBox* list = m_frame->getTrackList();
        const wxPoint inList = list->GetScreenRect().GetPosition() + wxPoint(40, 40);
        wxDropFilesEvent drop = testsupport::dropFilesEvent(pictures, m_frame->ScreenToClient(inList));
        m_frame->GetEventHandler()->ProcessEvent(drop);
        ASSERT_TRUE(waitFor([&] { return !m_frame->isAddingFiles() && list->countPictures() == 1; }));
        m_frame->selectTime(1.0, true);
        m_user.seen.clear();
        bool confirmed = false;
        wxTimer editorWatch;
        editorWatch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* editor = dynamic_cast<graphics::components::CEditTextDialog*>(window);
                if (!editor || !editor->IsShown() || !editor->IsActive())
                    continue;
                editorWatch.Stop();
                editor->GetTextCtrl()->SetFocus();
                wxUIActionSimulator user;
                user.Text("Ab");
                user.Char('q', wxMOD_CONTROL);
                user.Text("c");
                typedThrough = waitFor([&] { return editor->GetTextCtrl()->GetValue() == "Abc"; }, 10);
                // A while for whatever the keys may still bring.
                waitFor([] { return false; }, 1);
                editorUp = editor->IsShown();
                mainShown = m_frame->IsShown();
                seenInEditor = m_user.seen;
                wxCommandEvent ok(wxEVT_BUTTON, graphics::components::CEditTextDialog::kOk);
                ok.SetEventObject(editor->FindWindow(graphics::components::CEditTextDialog::kOk));
                editor->GetEventHandler()->ProcessEvent(ok);
                confirmed = true;
                return;
            }
        });
        editorWatch.Start(50);
        m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_TRUE(clickOn(med::CSlideshowMovieEditorFrame::kNewTextId, [&] { return confirmed; }));
        editorWatch.Stop();
        wxTheApp->Yield(true);
        EXPECT_EQ(titles(), std::vector<std::string>{"Abc"}) << "the title the editor confirmed";
        EXPECT_TRUE(m_frame->IsShown());
        m_user.seen.clear();
    };
    EXPECT_EQ(run(), med::kExitNormal);
    EXPECT_TRUE(typedThrough) << "every letter typed reached the editor";
    EXPECT_TRUE(editorUp) << "Ctrl+Q left the editor up";
    EXPECT_TRUE(mainShown) << "and the main window behind it";
    EXPECT_EQ(seenInEditor, std::vector<std::string>{}) << "no question came under the editor";
    ASSERT_EQ(m_user.seen.size(), 1u) << "Quit asked whether to save the title";
    EXPECT_EQ(m_user.seen[0].rfind("box: ", 0), 0u) << m_user.seen[0];
    peru::win32::CGlobalMutexImpl instance{peru::String("{3C0B7E21-5A9D-4F62-B8E4-71D2A6C95F08}")};
    EXPECT_TRUE(instance.tryLock(0)) << "the next start goes on";
    instance.unlock();
}

// Ctrl+Q typed right after File > Load, while the load over a changed project waits for music whose read never returns
// (a hung network share, here behind the engine link's hold), wherever the window manager left the keyboard: the keys
// the disabled window cannot take go to the progress, so the load ends at once without waiting for the read, the
// changed project stays, and Quit asks about it (Cancel keeps the program).
TEST_F(RoadTest, CtrlQTypedDuringALoadWhoseMusicIsHeldEndsTheLoadAndAsksAboutTheChangedProject)
{
    static testsupport::CHeldRead held;
    bool keysTyped = false, waitedForRead = true;
    std::vector<std::string> seenAtLoad;
    m_steps = [&] {
        const std::string picture = m_media + "/picture.jpg", music = m_media + "/held.wav";
        kestrel::media::testgen::writePicture(picture, kestrel::media::testgen::PictureSpec{});
        kestrel::media::testgen::writeWav(music, {22050, 1, 440.0, 0.5, 2.0});
        const std::string project = m_media + "/held.sedprj";
        std::ofstream(project) << "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                                  "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks><picture "
                                  "filename=\"file://"
                               << picture << "\" duration=\"4\"/></tracks><musicitems><music filename=\"file://"
                               << music << "\" duration=\"1\" index=\"0\"/></musicitems></movieeditor>";
        const peru::P<med::CKestrelHandler> engine = med::getMovieEditorApp()->getKestrelHandler();
        engine->setProbeHold([music](const std::string& path) {
            if (path == music)
                held.hold();
        });
        wxArrayString pictures;
        pictures.Add(wxString::FromUTF8(picture));
        med::CSlideshowTrackListBox* list = m_frame->getTrackList();
        const wxPoint inList = list->GetScreenRect().GetPosition() + wxPoint(40, 40);
        wxDropFilesEvent drop = testsupport::dropFilesEvent(pictures, m_frame->ScreenToClient(inList));
        m_frame->GetEventHandler()->ProcessEvent(drop);
        ASSERT_TRUE(waitFor([&] { return !m_frame->isAddingFiles() && list->countPictures() == 1; }));
        ASSERT_TRUE(m_frame->isModified());

        // Once the music's read is held, the user types Ctrl+Q wherever the keys go now. A load that still waits
        // long after is let go of its read, so that it fails here rather than hangs.
        wxTimer user, guard;
        user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (held.waiting() == 0)
                return;
            user.Stop();
            m_user.boxAnswer = wxID_CANCEL;
            wxUIActionSimulator keys;
            keys.Char('q', wxMOD_CONTROL);
            keysTyped = true;
            guard.StartOnce(10000);
        });
        guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) { held.release(); });
        user.Start(50);
        m_user.seen.clear();
        m_user.boxAnswer = wxID_NO;
        m_user.nextFile = wxString::FromUTF8(project);
        command(med::CSlideshowMovieEditorFrame::kLoadProjectId);
        user.Stop();
        waitedForRead = held.waiting() == 0;
        guard.Stop();
        waitFor([&] { return m_user.seen.size() >= 3; }, 5);
        seenAtLoad = m_user.seen;
        EXPECT_TRUE(m_frame->IsShown());
        EXPECT_TRUE(m_frame->isModified());
        EXPECT_EQ(list->countPictures(), 1) << "the changed project stayed";
        EXPECT_EQ(m_frame->getMusicManager()->getCount(), 0);

        // The read goes on to its end once let go, before the program ends.
        held.release();
        engine->setProbeHold({});
        EXPECT_TRUE(waitFor([] { return peru::readingThreadsUnderWay() == 0; }));
        m_user.seen.clear();
    };
    EXPECT_EQ(run(), med::kExitNormal);
    EXPECT_TRUE(keysTyped) << "the music's read was held";
    EXPECT_FALSE(waitedForRead) << "the load ended without waiting for the read";
    ASSERT_EQ(seenAtLoad.size(), 3u) << testing::PrintToString(seenAtLoad);
    EXPECT_EQ(seenAtLoad[0].rfind("box: ", 0), 0u) << "whether to save before the load";
    EXPECT_EQ(seenAtLoad[1], "file");
    EXPECT_EQ(seenAtLoad[2], seenAtLoad[0]) << "Quit asked about the changed project";
}

// A second session of the same user, with a home and runtime folder of its own but the same temporary folder, starts
// while the first one runs: each keeps a log of its own, and the first one's log stays where it is, whole.
TEST_F(RoadTest, ASecondSessionSharingTheTemporaryFolderKeepsALogOfItsOwn)
{
    // The first session: the program itself, started beside this test with folders of its own.
    const std::string first = m_root + "/first";
    ::mkdir(first.c_str(), 0700);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "HOME" && name.rfind("XDG_", 0) != 0)
            environment.push_back(text);
    }
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const std::string folder = first + "/" + name;
        ::mkdir(folder.c_str(), 0700);
        environment.push_back(std::string(name) + "=" + folder);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char executable[4096] = "";
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    ASSERT_GT(length, 0);
    std::string program =
        wxFileName(wxString::FromUTF8(executable, static_cast<std::size_t>(length))).GetPath().utf8_string() +
        "/lumetta";
    char* argv[] = {program.data(), nullptr};
    pid_t firstSession = 0;
    ASSERT_EQ(::posix_spawn(&firstSession, program.c_str(), nullptr, nullptr, argv, envp.data()), 0) << program;
    const std::string firstLog = m_workFolder + "/med.log";
    const auto firstLogWritten = [&] {
        return testsupport::readFileText(firstLog).find("[ProcessorInfo]") != std::string::npos;
    };
    for (int round = 0; round < 600 && !firstLogWritten(); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    struct stat before
    {
    };
    const bool firstRuns = firstLogWritten() && ::stat(firstLog.c_str(), &before) == 0;

    if (firstRuns) {
        m_steps = [] {};
        EXPECT_EQ(run(), med::kExitNormal) << testing::PrintToString(m_user.seen);
        EXPECT_EQ(m_user.seen, (std::vector<std::string>{"wizard", kRoadAddFilesBox})) << "no box but the opening's";
        const std::string ownLog = testsupport::readFileText(m_workFolder + "/med-2.log");
        EXPECT_NE(ownLog.find("[ProcessorInfo]"), std::string::npos) << "the second session's own log";
        struct stat after
        {
        };
        EXPECT_EQ(::stat(firstLog.c_str(), &after), 0) << "the first session's log stays";
        EXPECT_EQ(after.st_ino, before.st_ino) << "the first session's log stays";
        EXPECT_FALSE(testsupport::pathExists(m_workFolder + "/med.1.log")) << "nothing was moved aside";
    }
    ::kill(firstSession, SIGTERM);
    int status = 0;
    for (int round = 0; round < 200 && ::waitpid(firstSession, &status, WNOHANG) == 0; ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (::waitpid(firstSession, &status, WNOHANG) == 0) {
        ::kill(firstSession, SIGKILL);
        ::waitpid(firstSession, &status, 0);
    }
    ASSERT_TRUE(firstRuns) << "the first session wrote its log:\n" << testsupport::readFileText(firstLog);
}

// The program ends when the user quits, whatever a reading thread does: its picture's read never returns (a hung
// network share; on a file system that holds reads where the machine allows one, else behind a hold of the thumbnail
// reader). The program runs in a process of its own, which this one watches: once Quit is given, that process ends
// with the read still held, and the next start of the program goes on (the single-instance lock is free).
// The stage of a whole run of the program under the window manager, with its media on a held share where wanted.
class HeldShareStage : public testing::Test
{
protected:
    // A run under the window manager: the program's folder, and a media folder beside it with a first picture.
    struct Stage
    {
        std::string programFolder, media, first;
    };
    // A project of the one picture.
    static std::string onePictureProject(const std::string& first)
    {
        return "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
               "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks><picture filename=\"file://" +
               first + "\" duration=\"4\"/></tracks></movieeditor>";
    }
    void setTheStage(Stage& stage)
    {
        ASSERT_EQ(m_windowManager.start(), "") << "the program runs under a window manager";
        const testsupport::PrivateUserFolders folders = testsupport::makePrivateUserFolders();
        ASSERT_FALSE(folders.root.empty()) << "TMPDIR";
        stage.programFolder = roadProgramFolder(folders.root);
        ASSERT_FALSE(stage.programFolder.empty());
        stage.media = folders.root + "/media";
        ::mkdir(stage.media.c_str(), 0700);
        stage.first = stage.media + "/first.png";
        kestrel::media::testgen::writePicture(stage.first, kestrel::media::testgen::PictureSpec{});
    }

    // The stage with a held file system on its media folder, holding the one-picture project `name`: the file system,
    // or null when the test failed or was skipped (the machine allows no such file system).
    std::unique_ptr<testsupport::CHeldFileSystem> setTheStageOnAHeldShare(Stage& stage, const std::string& name)
    {
        setTheStage(stage);
        if (HasFatalFailure())
            return nullptr;
        std::string reason;
        std::unique_ptr<testsupport::CHeldFileSystem> system = testsupport::CHeldFileSystem::mount(stage.media, reason);
        if (!system) {
            [&] { GTEST_SKIP() << reason; }();
            return nullptr;
        }
        system->addFile(name, onePictureProject(stage.first), false);
        return system;
    }

    testsupport::CWindowManager m_windowManager;
};

class ProgramEndWithAHeldRead : public HeldShareStage, public testing::WithParamInterface<bool>
{
protected:
    static constexpr const char* kChildRole = "LUMETTA_HELD_READ_CHILD";
    static constexpr const char* kInstanceLock = "{3C0B7E21-5A9D-4F62-B8E4-71D2A6C95F08}";

    // The program with a project whose second picture's read is held, quit once its thumbnail worker reads it.
    static void runTheProgram(const std::string& role)
    {
        // The single-instance lock the program takes is the one the test looks at afterwards, and no other test
        // program's start shares it.
        if (const char* runtime = std::getenv("LUMETTA_HELD_READ_RUNTIME"))
            ::setenv("XDG_RUNTIME_DIR", runtime, 1);
        const std::string programFolder = std::getenv("LUMETTA_HELD_READ_PROGRAM");
        const std::string project = std::getenv("LUMETTA_HELD_READ_PROJECT");
        const std::string picture = std::getenv("LUMETTA_HELD_READ_PICTURE");
        // Where the file system holds the read, this process learns of it from the one that serves it.
        const std::string heldMark = std::getenv("LUMETTA_HELD_READ_MARK");
        static testsupport::CHeldRead held;
        if (role == "save file system") {
            // Save, whose new file's making the share holds: Abort, then Quit and No at the question.
            struct AnswerNo : wxModalDialogHook
            {
                AnswerNo() { Register(); }
                ~AnswerNo() override { Unregister(); }
                int Enter(wxDialog* dialog) override
                {
                    return wxDynamicCast(dialog, wxMessageDialog) ? wxID_NO : wxID_NONE;
                }
                void Exit(wxDialog*) override {}
            };
            static AnswerNo answers;
            const int code = testsupport::runProgramThen(
                programFolder, {"-open", project}, [heldMark](med::CSlideshowMovieEditorFrame& frame) {
                    frame.markModified();
                    auto* user = new wxTimer;
                    user->Bind(wxEVT_TIMER, [user, heldMark](wxTimerEvent&) {
                        if (!testsupport::pathExists(heldMark))
                            return;
                        for (wxWindow* window : wxTopLevelWindows)
                            if (auto* status = dynamic_cast<med::CStatusFrame*>(window); status && status->IsShown())
                                if (wxWindow* abort = status->FindWindow(XRCID("AbortButton"))) {
                                    user->Stop();
                                    testsupport::pressButtonOf(abort);
                                    return;
                                }
                    });
                    user->Start(20);
                    wxCommandEvent save(wxEVT_MENU, med::CSlideshowMovieEditorFrame::kSaveProjectId);
                    save.SetEventObject(&frame);
                    frame.ProcessWindowEvent(save);
                    wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
                    quit.SetEventObject(&frame);
                    frame.ProcessWindowEvent(quit);
                });
            ADD_FAILURE() << "the program returned (" << code << ") only once its write had returned";
            return;
        }
        if (role.rfind("project ", 0) == 0) {
            // The project file's own read is held: Quit is given during the load that -open starts.
            if (role == "project hold")
                med::setProjectReadHold([project](const std::string& path) {
                    if (path == project)
                        held.hold();
                });
            const int code = testsupport::runProgramThen(
                programFolder, {"-open", project}, [](med::CSlideshowMovieEditorFrame&) {},
                [role, heldMark](med::CSlideshowMovieEditorFrame& frame) {
                    auto* user = new wxTimer;
                    user->Bind(wxEVT_TIMER, [user, role, heldMark, &frame](wxTimerEvent&) {
                        if (role == "project hold" ? held.waiting() == 0 : !testsupport::pathExists(heldMark))
                            return;
                        user->Stop();
                        wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
                        quit.SetEventObject(&frame);
                        frame.ProcessWindowEvent(quit);
                    });
                    user->Start(20);
                });
            ADD_FAILURE() << "the program returned (" << code << ") only once its read had returned";
            return;
        }
        const auto beforeOpening = [&](med::CSlideshowMovieEditorFrame& frame) {
            if (role != "hold")
                return;
            med::CTrackListBoxResolverMedia media = med::CTrackListBoxResolverMedia::engineMedia();
            const auto read = media.loadPicture;
            media.loadPicture = [read, picture](const wxString& path, double rotation, std::int32_t width,
                                                double aspect) {
                if (path.utf8_string() == picture)
                    held.hold();
                return read(path, rotation, width, aspect);
            };
            frame.getTrackList()->getResolver()->setMedia(media);
        };
        const int code = testsupport::runProgramThen(
            programFolder, {"-open", project},
            [role, heldMark](med::CSlideshowMovieEditorFrame& frame) {
                const auto isHeld = [&] {
                    return role == "hold" ? held.waiting() > 0 : testsupport::pathExists(heldMark);
                };
                const auto until = Clock::now() + std::chrono::seconds(20);
                while (!isHeld() && Clock::now() < until) {
                    wxTheApp->Yield(true);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                EXPECT_TRUE(isHeld()) << "the thumbnail's read is held";
                wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
                quit.SetEventObject(&frame);
                frame.ProcessWindowEvent(quit);
            },
            beforeOpening);
        ADD_FAILURE() << "the program returned (" << code << ") only once its reads had returned";
    }

    // Runs this very case in a process of its own, as role, on project whose file at held the program reads; Quit is
    // given once the read is held, and the process must end with it still held.
    void watchTheProgram(const char* role, const std::string& programFolder, const std::string& media,
                         const std::string& project, const std::string& picture,
                         std::unique_ptr<testsupport::CHeldFileSystem>& system)
    {
        // This very case, in a process of its own that runs the program.
        const testing::TestInfo& info = *testing::UnitTest::GetInstance()->current_test_info();
        std::string self = "/proc/self/exe";
        std::string filter = std::string("--gtest_filter=") + info.test_suite_name() + "." + info.name();
        char* argv[] = {self.data(), filter.data(), nullptr};
        const auto heldHere = [&system, role] {
            const std::string held = role;
            return held == "save file system"             ? system->waitingNewFiles()
                   : held == "project lookup file system" ? system->waitingLookups()
                                                          : system->waitingReads();
        };
        ::setenv(kChildRole, role, 1);
        ::setenv("LUMETTA_HELD_READ_PROGRAM", programFolder.c_str(), 1);
        ::setenv("LUMETTA_HELD_READ_PROJECT", project.c_str(), 1);
        ::setenv("LUMETTA_HELD_READ_PICTURE", picture.c_str(), 1);
        const std::string heldMark = media + "/held";
        // A mark left by an earlier run in the same folder would tell the program its read is held before it is.
        std::remove(heldMark.c_str());
        ::setenv("LUMETTA_HELD_READ_MARK", heldMark.c_str(), 1);
        ::setenv("LUMETTA_HELD_READ_RUNTIME", std::getenv("XDG_RUNTIME_DIR"), 1);
        std::fflush(stdout);
        pid_t child = 0;
        const int spawned = ::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ);
        ::unsetenv(kChildRole);
        ASSERT_EQ(spawned, 0) << std::strerror(spawned);

        if (system) {
            const auto waitUntil = Clock::now() + std::chrono::seconds(60);
            while (heldHere() < 1 && Clock::now() < waitUntil)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_GE(heldHere(), 1) << "the program reads (or writes) the file";
            std::ofstream(heldMark) << "held";
        }
        // Ended: the process is gone, or all that is left of it is a thread the kernel holds in the read.
        int status = 0;
        bool reaped = false;
        const auto ended = [&] { return roadProgramEnded(child, status, reaped); };
        // Guards against a hang; never a measure of speed.
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (!ended() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool endedInTime = ended();
        EXPECT_TRUE(endedInTime) << "the program ended after Quit";
        if (system) {
            EXPECT_GE(heldHere(), 1) << "its read (or write) still held";
        }
        {
            peru::win32::CGlobalMutexImpl instance{peru::String(kInstanceLock)};
            EXPECT_TRUE(instance.tryLock(0)) << "the next start goes on";
            instance.unlock();
        }
        if (system)
            system->release();
        if (!endedInTime)
            ::kill(child, SIGKILL);
        if (!reaped)
            ::waitpid(child, &status, 0);
        system.reset();
        EXPECT_TRUE(endedInTime && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a normal end, and nothing failed in the program's process";
    }
};

TEST_P(ProgramEndWithAHeldRead, QuitEndsTheProgramAndTheNextStartGoesOn)
{
    if (const char* role = std::getenv(kChildRole)) {
        runTheProgram(role);
        return;
    }
    Stage stage;
    setTheStage(stage);
    if (HasFatalFailure())
        return;
    const std::string &programFolder = stage.programFolder, &media = stage.media, &first = stage.first;
    const std::string local = media + "/held.png";
    kestrel::media::testgen::writePicture(local, kestrel::media::testgen::PictureSpec{});
    std::string picture = local;
    std::unique_ptr<testsupport::CHeldFileSystem> system;
    if (GetParam()) {
        std::string reason;
        system = testsupport::CHeldFileSystem::mount(media, reason);
        if (!system)
            GTEST_SKIP() << reason;
        system->addFile("held.png", testsupport::readFileText(local), true);
        picture = system->pathOf("held.png");
    }
    // The held picture second: the one the window shows first is read, and the held one only by the thumbnail
    // worker.
    const std::string project = media + "/held.sedprj";
    std::ofstream(project) << "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                              "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks><picture filename=\"file://"
                           << first << "\" duration=\"4\"/><picture filename=\"file://" << picture
                           << "\" duration=\"4\"/></tracks></movieeditor>";

    watchTheProgram(GetParam() ? "file system" : "hold", programFolder, media, project, picture, system);
}

// The same with the project file's own read held, during the load that -open starts: Quit ends the load and the
// program.
TEST_P(ProgramEndWithAHeldRead, QuitDuringALoadWhoseProjectFileReadIsHeldEndsTheProgram)
{
    if (const char* role = std::getenv(kChildRole)) {
        runTheProgram(role);
        return;
    }
    Stage stage;
    setTheStage(stage);
    if (HasFatalFailure())
        return;
    const std::string &programFolder = stage.programFolder, &media = stage.media, &first = stage.first;
    const std::string text = onePictureProject(first);
    std::string project = media + "/held.sedprj";
    std::unique_ptr<testsupport::CHeldFileSystem> system;
    if (GetParam()) {
        std::string reason;
        system = testsupport::CHeldFileSystem::mount(media, reason);
        if (!system)
            GTEST_SKIP() << reason;
        system->addFile("held.sedprj", text, true);
        project = system->pathOf("held.sedprj");
    } else {
        std::ofstream(project) << text;
    }
    watchTheProgram(GetParam() ? "project file system" : "project hold", programFolder, media, project, project,
                    system);
}

// The same with every look-up of the project file held from the start (-open's stat of it, then the load's open): the
// window answers, and Quit during the load ends the program.
TEST_P(ProgramEndWithAHeldRead, QuitDuringAStartWhoseProjectFileLookUpIsHeldEndsTheProgram)
{
    if (const char* role = std::getenv(kChildRole)) {
        runTheProgram(role);
        return;
    }
    if (!GetParam())
        GTEST_SKIP() << "a look-up is held only on a file system that holds it";
    Stage stage;
    std::unique_ptr<testsupport::CHeldFileSystem> system = setTheStageOnAHeldShare(stage, "held.sedprj");
    if (!system)
        return;
    system->holdLookupsOf("held.sedprj");
    const std::string project = system->pathOf("held.sedprj");
    watchTheProgram("project lookup file system", stage.programFolder, stage.media, project, project, system);
}

// The same after a Save to a share that holds the making of its new file, stopped with Abort: Quit ends the program
// with that write still held, its settings written.
TEST_P(ProgramEndWithAHeldRead, QuitAfterASaveStoppedInAHeldWriteEndsTheProgram)
{
    if (const char* role = std::getenv(kChildRole)) {
        runTheProgram(role);
        return;
    }
    if (!GetParam())
        GTEST_SKIP() << "a write is held only on a file system that holds it";
    Stage stage;
    std::unique_ptr<testsupport::CHeldFileSystem> system = setTheStageOnAHeldShare(stage, "show.sedprj");
    if (!system)
        return;
    system->holdNewFiles();
    const std::string project = system->pathOf("show.sedprj");
    watchTheProgram("save file system", stage.programFolder, stage.media, project, project, system);
}

INSTANTIATE_TEST_SUITE_P(HeldReads, ProgramEndWithAHeldRead, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnAFileSystemThatHoldsReads" : "BehindTheThumbnailReadersHold";
                         });

// TERM while a thread of the program is held in the kernel, or while the program produces a video: the program ends
// as Quit ends it, without its question, and its windows go with it at once, not when the share lets the thread go. A
// changed project is kept in the autosave; a production ends as its Abort ends it. The program runs in a process of
// its own, which this one signals and watches on the X server.
struct TermRow
{
    const char* name;
    // What holds a thread on the share: a picture's read, the project file's read, the making of the saved file or
    // the look-up of a file dropped on the window. Or no hold: a video being produced.
    enum class Hold { picture, project, save, fileAdd, production } hold;
    // The project is changed before TERM comes, and so kept in the autosave.
    bool changed;
    // TERM comes while the question about the changed project is up.
    bool question;
    // Or INT (Ctrl+C in the terminal) or HUP (the terminal gone), which ask the same.
    int signal = SIGTERM;
    // Where a production is when TERM comes: its encode running, its progress just shown before the encode's first
    // step, or still being made ready once the wizard has been answered.
    enum class Moment { encoding, shown, prepared } moment = Moment::encoding;
};

std::ostream& operator<<(std::ostream& out, const TermRow& row)
{
    return out << row.name;
}

class ProgramEndOnTerm : public HeldShareStage, public testing::WithParamInterface<TermRow>
{
protected:
    static constexpr const char* kChildRow = "LUMETTA_TERM_CHILD";

    // The program as the row has it, with the mark written once it is where TERM should find it.
    static void runTheProgram(const TermRow& row)
    {
        // The single-instance lock is this case's own: another test program's start may hold the one of its folders.
        if (const char* runtime = std::getenv("LUMETTA_TERM_RUNTIME"))
            ::setenv("XDG_RUNTIME_DIR", runtime, 1);
        const std::string programFolder = std::getenv("LUMETTA_TERM_PROGRAM");
        const std::string project = std::getenv("LUMETTA_TERM_PROJECT");
        const std::string ready = std::getenv("LUMETTA_TERM_READY");
        const std::string target = std::getenv("LUMETTA_TERM_TARGET");
        // The production wizard answered for the target; the mark once the production is where the row has it. At a
        // moment between two of the toolkit's events the window's thread stays there until TERM has been sent, and
        // the end is asked right there, as if the program heard TERM at that moment.
        struct Producing : wxModalDialogHook, wxEventFilter
        {
            Producing(med::CSlideshowMovieEditorFrame& frame, std::string target, std::string mark,
                      TermRow::Moment moment)
                : frame(frame), target(std::move(target)), ready(std::move(mark)), moment(moment)
            {
                Register();
                wxEvtHandler::AddFilter(this);
                timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
                    for (wxWindow* window : wxTopLevelWindows)
                        if (auto* status = dynamic_cast<med::CEncodeStatusDialog*>(window);
                            status && status->IsShown() && status->isEncoding()) {
                            std::ofstream(ready) << "producing";
                            timer.Stop();
                        }
                });
                if (moment == TermRow::Moment::encoding)
                    timer.Start(20);
            }
            ~Producing() override
            {
                wxEvtHandler::RemoveFilter(this);
                Unregister();
            }
            int Enter(wxDialog* dialog) override
            {
                if (auto* wizard = dynamic_cast<med::CEncodeWizard*>(dialog))
                    testsupport::answerProductionWizard(*wizard, wxString::FromUTF8(target));
                return wxID_NONE;
            }
            void Exit(wxDialog* dialog) override
            {
                if (moment == TermRow::Moment::prepared && dynamic_cast<med::CEncodeWizard*>(dialog) &&
                    dialog->GetReturnCode() == wxID_OK)
                    askTheEndOnceTermIsSent();
            }
            int FilterEvent(wxEvent& event) override
            {
                if (moment == TermRow::Moment::shown && event.GetEventType() == wxEVT_SHOW &&
                    dynamic_cast<med::CEncodeStatusDialog*>(event.GetEventObject()) &&
                    static_cast<wxShowEvent&>(event).IsShown())
                    askTheEndOnceTermIsSent();
                return Event_Skip;
            }
            void askTheEndOnceTermIsSent()
            {
                if (marked)
                    return;
                marked = true;
                std::ofstream(ready) << "producing";
                // Guards against a hang; never a measure of speed.
                const auto until = Clock::now() + std::chrono::seconds(20);
                while (!testsupport::pathExists(ready + ".sent") && Clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                frame.endWithoutQuestion();
            }
            med::CSlideshowMovieEditorFrame& frame;
            std::string target, ready;
            TermRow::Moment moment;
            bool marked = false;
            wxTimer timer;
        };
        static std::unique_ptr<Producing> production;
        struct QuestionUp : wxModalDialogHook
        {
            explicit QuestionUp(std::string mark) : ready(std::move(mark)) { Register(); }
            ~QuestionUp() override { Unregister(); }
            int Enter(wxDialog* dialog) override
            {
                if (wxDynamicCast(dialog, wxMessageDialog))
                    std::ofstream(ready) << "question";
                return wxID_NONE;
            }
            void Exit(wxDialog*) override {}
            std::string ready;
        };
        static std::unique_ptr<QuestionUp> question;
        const int code = testsupport::runProgramThen(
            programFolder, {"-open", project}, [row, ready, target](med::CSlideshowMovieEditorFrame& frame) {
                if (row.changed)
                    frame.markModified();
                if (row.hold == TermRow::Hold::production) {
                    production = std::make_unique<Producing>(frame, target, ready, row.moment);
                    frame.CallAfter([&frame] {
                        wxCommandEvent produce(wxEVT_MENU, med::CSlideshowMovieEditorFrame::kProduceFirstId);
                        produce.SetEventObject(&frame);
                        frame.ProcessWindowEvent(produce);
                    });
                } else if (row.hold == TermRow::Hold::fileAdd) {
                    std::ofstream(ready) << "adding";
                    frame.CallAfter([&frame, target] {
                        frame.dropFilesOnTrackList(wxArrayString(1, wxString::FromUTF8(target)), wxPoint(-1, -1));
                    });
                } else if (row.hold == TermRow::Hold::save) {
                    wxCommandEvent save(wxEVT_MENU, med::CSlideshowMovieEditorFrame::kSaveProjectId);
                    save.SetEventObject(&frame);
                    frame.ProcessWindowEvent(save);
                } else if (row.question) {
                    question = std::make_unique<QuestionUp>(ready);
                    wxCommandEvent next(wxEVT_MENU, med::CSlideshowMovieEditorFrame::kNewProjectId);
                    next.SetEventObject(&frame);
                    frame.ProcessWindowEvent(next);
                } else {
                    std::ofstream(ready) << "idle";
                }
            });
        EXPECT_EQ(code, med::kExitNormal);
        production.reset();
    }

    // The program's windows on the X server: those that name its process, at any depth (a window manager frames
    // them).
    static int windowsOf(Display* display, pid_t process)
    {
        XSync(display, False);
        // A window gone meanwhile answers with an error, and names no process.
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        int count = 0;
        std::vector<Window> pending{DefaultRootWindow(display)};
        while (!pending.empty()) {
            const Window window = pending.back();
            pending.pop_back();
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                   &data) == Success &&
                data && format == 32 && items == 1 &&
                static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == process)
                ++count;
            if (data)
                XFree(data);
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int number = 0;
            // A window gone meanwhile has no children to walk.
            if (XQueryTree(display, window, &root, &parent, &children, &number) && children) {
                pending.insert(pending.end(), children, children + number);
                XFree(children);
            }
        }
        XSync(display, False);
        XSetErrorHandler(previous);
        return count;
    }
};

TEST_P(ProgramEndOnTerm, TheProgramAndItsWindowsEndWhileAThreadIsHeldOnTheShare)
{
    const TermRow& row = GetParam();
    if (const char* child = std::getenv(kChildRow)) {
        if (row.name == std::string(child))
            runTheProgram(row);
        return;
    }
    Stage stage;
    const char* project = row.hold == TermRow::Hold::save ? "show.sedprj" : "held.sedprj";
    std::unique_ptr<testsupport::CHeldFileSystem> system = setTheStageOnAHeldShare(stage, project);
    if (!system)
        return;
    const testsupport::PrivateUserFolders folders = testsupport::makePrivateUserFolders();
    // An autosave of an earlier case would be offered at the start, before the window could be found idle.
    std::remove(folders.autosaveFile.c_str());
    const std::string projectText = onePictureProject(stage.first);
    std::string projectPath = system->pathOf(project);
    if (row.hold == TermRow::Hold::picture) {
        // The project beside the share, its second picture on it: the thumbnail worker's read is held.
        const std::string local = stage.media + "/local.png";
        kestrel::media::testgen::writePicture(local, kestrel::media::testgen::PictureSpec{});
        system->addFile("held.png", testsupport::readFileText(local), true);
        projectPath = stage.media + "/picture.sedprj";
        std::ofstream(projectPath) << "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                                      "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks><picture "
                                      "filename=\"file://"
                                   << stage.first << "\" duration=\"4\"/><picture filename=\"file://"
                                   << system->pathOf("held.png") << "\" duration=\"4\"/></tracks></movieeditor>";
    } else if (row.hold == TermRow::Hold::project) {
        // A project whose reads are held: the load that -open starts waits in the kernel.
        system->addFile("held2.sedprj", projectText, true);
        projectPath = system->pathOf("held2.sedprj");
    } else if (row.hold == TermRow::Hold::save) {
        system->holdNewFiles();
    } else {
        projectPath = stage.media + "/local.sedprj";
        std::ofstream(projectPath) << projectText;
    }
    std::string target;
    if (row.hold == TermRow::Hold::fileAdd) {
        // A picture dropped on the window from the share: the gathering's look-up of it waits in the kernel.
        const std::string local = stage.media + "/dropped.png";
        kestrel::media::testgen::writePicture(local, kestrel::media::testgen::PictureSpec{});
        system->addFile("dropped.png", testsupport::readFileText(local), false);
        system->holdLookupsOf("dropped.png");
        target = system->pathOf("dropped.png");
    } else if (row.hold == TermRow::Hold::production) {
        // A show long enough that its production is still under way when TERM comes.
        std::ofstream(projectPath) << "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                                      "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks><picture "
                                      "filename=\"file://"
                                   << stage.first << "\" duration=\"36000\"/></tracks></movieeditor>";
        target = stage.media + "/term.wmv";
        std::remove(target.c_str());
    }
    const std::string ready = stage.media + "/ready";
    std::remove(ready.c_str());
    std::remove((ready + ".sent").c_str());

    const testing::TestInfo& info = *testing::UnitTest::GetInstance()->current_test_info();
    std::string self = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=") + info.test_suite_name() + "." + info.name();
    char* argv[] = {self.data(), filter.data(), nullptr};
    ::setenv(kChildRow, row.name, 1);
    ::setenv("LUMETTA_TERM_PROGRAM", stage.programFolder.c_str(), 1);
    ::setenv("LUMETTA_TERM_PROJECT", projectPath.c_str(), 1);
    ::setenv("LUMETTA_TERM_READY", ready.c_str(), 1);
    ::setenv("LUMETTA_TERM_TARGET", target.c_str(), 1);
    ::setenv("LUMETTA_TERM_RUNTIME", std::getenv("XDG_RUNTIME_DIR"), 1);
    std::fflush(stdout);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ);
    ::unsetenv(kChildRow);
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);

    Display* display = XOpenDisplay(nullptr);
    const auto held = [&] {
        switch (row.hold) {
        case TermRow::Hold::save:
            return system->waitingNewFiles() > 0;
        case TermRow::Hold::project:
            return system->waitingReads() > 0;
        case TermRow::Hold::picture:
            return system->waitingReads() > 0 && testsupport::pathExists(ready);
        case TermRow::Hold::fileAdd:
            return system->waitingLookups() > 0 && testsupport::pathExists(ready);
        case TermRow::Hold::production:
            return testsupport::pathExists(ready);
        }
        return false;
    };
    // Guards against a hang; never a measure of speed.
    const auto startedUntil = Clock::now() + std::chrono::seconds(60);
    while (!(held() && display && windowsOf(display, child) > 0) && Clock::now() < startedUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(held()) << "a thread of the program is held on the share, and it waits where TERM should find it";
    const int windowsBefore = display ? windowsOf(display, child) : 0;
    EXPECT_GT(windowsBefore, 0) << "the program's windows are found on the X server";

    int status = 0;
    bool reaped = false;
    const auto ended = [&] { return roadProgramEnded(child, status, reaped); };
    const auto term = Clock::now();
    ::kill(child, row.signal);
    std::ofstream(ready + ".sent") << "sent";
    std::optional<Clock::duration> windowsGone, processEnded;
    const auto until = term + std::chrono::seconds(40);
    while ((!windowsGone || !processEnded) && Clock::now() < until) {
        if (!windowsGone && display && windowsOf(display, child) == 0)
            windowsGone = Clock::now() - term;
        if (!processEnded && ended())
            processEnded = Clock::now() - term;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto ms = [](const std::optional<Clock::duration>& span) {
        return span ? std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*span).count()) + " ms"
                    : std::string("not within 40 s");
    };
    std::printf("%s: windows gone %s, process ended %s\n", row.name, ms(windowsGone).c_str(), ms(processEnded).c_str());
    RecordProperty("windowsGone", ms(windowsGone));
    RecordProperty("processEnded", ms(processEnded));
    EXPECT_TRUE(windowsGone) << "no window of the program is left on the X server";
    EXPECT_TRUE(processEnded) << "the program ended";
    EXPECT_TRUE(held()) << "its thread is still held";
    if (display)
        XCloseDisplay(display);

    system->release();
    if (!processEnded)
        ::kill(child, SIGKILL);
    if (!reaped)
        ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a normal end, and nothing failed in the program";
    const std::string autosave = testsupport::readFileText(folders.autosaveFile);
    if (row.changed) {
        EXPECT_NE(autosave.find(stage.first), std::string::npos) << "the changed project is kept in the autosave";
    } else {
        EXPECT_FALSE(testsupport::pathExists(folders.autosaveFile)) << "nothing changed, nothing kept";
    }
    if (row.hold == TermRow::Hold::save) {
        EXPECT_EQ(testsupport::readFileText(system->pathOf(project)), projectText) << "the old project stays whole";
    }
    if (row.hold == TermRow::Hold::production) {
        // Under its own name or the one it is written under until it is whole.
        std::string left;
        for (const auto& entry : std::filesystem::directory_iterator(stage.media))
            if (entry.path().filename().string().find("term.wmv") != std::string::npos)
                left += " " + entry.path().filename().string();
        EXPECT_EQ(left, "") << "the unfinished video is removed, as Abort removes it";
    }
    system.reset();
    std::remove(folders.autosaveFile.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgramEndOnTerm,
    testing::Values(TermRow{"IdleWithAChangedProject", TermRow::Hold::picture, true, false},
                    TermRow{"DuringALoadWhoseReadIsHeld", TermRow::Hold::project, false, false},
                    TermRow{"DuringASaveWhoseWriteIsHeld", TermRow::Hold::save, true, false},
                    TermRow{"DuringTheQuestionAboutTheChangedProject", TermRow::Hold::picture, true, true},
                    TermRow{"IntIdleWithAChangedProject", TermRow::Hold::picture, true, false, SIGINT},
                    TermRow{"HupIdleWithAChangedProject", TermRow::Hold::picture, true, false, SIGHUP},
                    TermRow{"DuringAFileAddWhoseLookUpIsHeld", TermRow::Hold::fileAdd, false, false},
                    TermRow{"DuringAProduction", TermRow::Hold::production, false, false},
                    TermRow{"AsAProductionsProgressShows", TermRow::Hold::production, false, false, SIGTERM,
                            TermRow::Moment::shown},
                    TermRow{"WhileAProductionIsMadeReady", TermRow::Hold::production, false, false, SIGTERM,
                            TermRow::Moment::prepared}),
    [](const testing::TestParamInfo<TermRow>& info) { return std::string(info.param.name); });

} // namespace
