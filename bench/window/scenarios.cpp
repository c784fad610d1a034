#include "bench/window/scenarios.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <X11/Xlib.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

// The main window's headers hold transitions by pointer and need their class.
#include "app/core/catalogues/plugin_manager.h"

#include "app/production/credits_wizard.h"
#include "app/production/encode_wizard.h"
#include "app/production/kenburns_dialog.h"
#include "app/production/select_file_order_dialog.h"
#include "app/project/main_frame/slideshow_editor_frame_rules.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "graphics/dialogs/text/edit_text_dialog.h"
#include "graphics/dialogs/text/rich_text_ctrl.h"
#include "graphics/editor/editor.h"
#include "render/preview/overlay_panel.h"
#include "tests/support/clipboard_owner.h"
#include "tests/support/drop_files.h"
#include "tests/support/x_keyboard.h"

namespace windowbench {

namespace {

// The photos of the shows the scenarios play and edit.
constexpr int kShowPhotos = 10;

// Whether the frame the preview last handed to the window shows a picture: the player hands black frames while
// it waits for the first one.
bool showsAPicture(kestrel::wx::preview::CwxPreviewPanel& preview)
{
    const wxBitmap frame = preview.getPublishedFrame();
    if (!frame.IsOk())
        return false;
    const wxImage image = frame.ConvertToImage();
    int lit = 0, samples = 0;
    for (int y = image.GetHeight() / 4; y < image.GetHeight() * 3 / 4; y += 4)
        for (int x = image.GetWidth() / 4; x < image.GetWidth() * 3 / 4; x += 4, ++samples)
            lit += image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) > 90 ? 1 : 0;
    return samples > 0 && lit * 2 > samples;
}

// Play pressed in the preview by a real click, the edit marker at the show's start; until the first frame of the
// show is in the window. Either once the thumbnails are made, or as soon as the photos are in the track list,
// while they are being made.
void playToTheFirstFrame(CProgramDriver& driver, bool thumbnailsMade)
{
    med::CSlideshowMovieEditorFrame& frame = driver.frame();
    if (!driver.addPhotos(kShowPhotos, thumbnailsMade))
        return;
    frame.selectTime(0.0, true);
    kestrel::wx::preview::CVideoPlayerPreviewPanel* preview = frame.getPreviewPanel();
    if (!preview || !preview->getSmallPlayButton() || !preview->isStopped()) {
        driver.fail("the preview is not ready to play");
        return;
    }
    // The controls lie in the panel inside its border.
    const wxSize client = preview->GetClientSize();
    const int border = (client.x - preview->getPictureAreaSize().x) / 2;
    const wxRect play = kestrel::wx::preview::controlRect(*preview->getSmallPlayButton(),
                                                          wxRect(0, 0, client.x - 2 * border, client.y - 2 * border));
    driver.movePointerTo(
        preview->ClientToScreen(play.GetPosition() + wxPoint(border + play.width / 2, border + play.height / 2)));
    wxUIActionSimulator user;
    const Clock::time_point pressed = Clock::now();
    user.MouseClick();
    if (!driver.waitFor([preview] { return showsAPicture(*preview); }, 120)) {
        driver.fail(std::string("the preview showed no frame: ") +
                    (preview->isStopped()  ? "stopped"
                     : preview->isPaused() ? "paused"
                                           : "playing") +
                    " at " + std::to_string(preview->getPosition()) + " s, " +
                    (preview->getPublishedFrame().IsOk() ? "a frame" : "no frame") + " handed to the window");
        return;
    }
    wxTheApp->Yield(true);
    driver.figure(thumbnailsMade ? "Play to the first preview frame" : "Play while thumbnails are made",
                  millisSince(pressed));
    preview->stop();
    driver.waitFor([preview] { return preview->isStopped(); }, 30);
}

// The middle of the first picture in the clip editor, as a click on it in the track list puts it there.
bool selectFirstPicture(CProgramDriver& driver)
{
    med::CDynamicRowListBoxRowImpl& row = driver.frame().getTrackList()->getMainRow();
    for (int i = 0; i < row.getItemCount(); ++i)
        if (auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get())) {
            driver.frame().selectTime((picture->getStart() + picture->getEnd()) / 2, true);
            return true;
        }
    driver.fail("no picture in the show");
    return false;
}

// A real click on the fifth picture in the track list, until it is selected and the clip editor shows it.
void selectAPicture(CProgramDriver& driver)
{
    if (!driver.addPhotos(kShowPhotos))
        return;
    med::CSlideshowTrackListBox& list = *driver.frame().getTrackList();
    std::vector<med::CTrackListBoxPictureItem*> pictures;
    med::CDynamicRowListBoxRowImpl& row = list.getMainRow();
    for (int i = 0; i < row.getItemCount(); ++i)
        if (auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get()))
            pictures.push_back(picture);
    if (pictures.size() < 5) {
        driver.fail("too few pictures in the show");
        return;
    }
    med::CTrackListBoxPictureItem& chosen = *pictures[4];
    // A point in the middle of the picture's span that hits it.
    wxPoint at(-1, -1);
    for (const graphics::CDoublePoint& place : list.getTimePositions((chosen.getStart() + chosen.getEnd()) / 2)) {
        const int x = static_cast<int>(place.x);
        std::vector<int> rows;
        for (int y = 0; y < list.GetClientSize().y; ++y) {
            int offsetX = 0, offsetY = 0, index = -1;
            if (list.hitTestItem(x, y, offsetX, offsetY, index).get() == &chosen)
                rows.push_back(y);
        }
        if (!rows.empty()) {
            at = list.ClientToScreen(wxPoint(x, rows[rows.size() / 2]));
            break;
        }
    }
    if (at.x < 0) {
        driver.fail("the fifth picture is not in sight");
        return;
    }
    driver.movePointerTo(at);
    wxUIActionSimulator user;
    const Clock::time_point clicked = Clock::now();
    user.MouseClick();
    const auto selected = [&list, &chosen] {
        const std::vector<peru::P<med::CDynamicRowListBoxRowItem>> selection = list.getSelection();
        return selection.size() == 1 && selection.front().get() == &chosen;
    };
    if (!driver.waitFor(selected, 60)) {
        driver.fail("the click did not select the picture");
        return;
    }
    wxTheApp->Yield(true);
    driver.figure("picture click to the clip editor", millisSince(clicked));
}

void openKenBurns(CProgramDriver& driver)
{
    if (!driver.addPhotos(kShowPhotos) || !selectFirstPicture(driver))
        return;
    const double millis =
        driver.timeModalDialog([](wxDialog& dialog) { return dynamic_cast<med::CKenBurnsDialog*>(&dialog) != nullptr; },
                               [&driver] { driver.command(med::kSlideshowEditKenBurnsId); });
    if (millis < 0)
        driver.fail("the Ken Burns dialog did not come");
    driver.figure("Ken Burns dialog", millis);
}

void openCredits(CProgramDriver& driver)
{
    if (!driver.addPhotos(kShowPhotos))
        return;
    wxWindow* button = driver.frame().FindWindow(XRCID("CreditsButton"));
    if (!button) {
        driver.fail("no credits button");
        return;
    }
    // As for the other clicks, the wait begins at the click: the pointer is on the button before it.
    const wxRect rect = button->GetScreenRect();
    driver.movePointerTo(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2));
    const double millis =
        driver.timeModalDialog([](wxDialog& dialog) { return dynamic_cast<med::CCreditsWizard*>(&dialog) != nullptr; },
                               [&driver] {
                                   wxUIActionSimulator().MouseClick();
                                   // The click comes through the event loop; the wizard runs inside this wait.
                                   driver.waitFor([&driver] { return driver.timedDialogCame(); }, 60);
                               });
    if (millis < 0)
        driver.fail("the credits wizard did not come");
    driver.figure("credits wizard", millis);
}

void openProduction(CProgramDriver& driver)
{
    if (!driver.addPhotos(kShowPhotos))
        return;
    const double millis =
        driver.timeModalDialog([](wxDialog& dialog) { return dynamic_cast<med::CEncodeWizard*>(&dialog) != nullptr; },
                               [&driver] { driver.command(med::CSlideshowMovieEditorFrame::kProduceFirstId); });
    if (millis < 0)
        driver.fail("the production wizard did not come");
    driver.figure("production wizard", millis);
}

// Milliseconds of processor time the program has used, in all its threads.
double processorMillis()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// How long the program is left alone for the processor-time figures.
constexpr int kIdleMillis = 10000;

// The processor time the program uses in ten seconds of nothing happening: its own loop runs meanwhile, and no turn
// of the benchmark's wakes it.
double idleProcessorMillis()
{
    const double from = processorMillis();
    wxGUIEventLoop loop;
    wxTimer end;
    end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    end.StartOnce(kIdleMillis);
    loop.Run();
    return processorMillis() - from;
}

// The text editor, opened by a real click on the clip editor's Text button, left alone for ten seconds with nobody
// owning the clipboard and with another program owning a text on it; the main window alone before.
void idleTextEditor(CProgramDriver& driver)
{
    med::CSlideshowMovieEditorFrame& frame = driver.frame();
    if (!driver.addPhotos(kShowPhotos) || !selectFirstPicture(driver))
        return;
    wxWindow* button = frame.FindWindow(med::CSlideshowMovieEditorFrame::kNewTextId);
    if (!button) {
        driver.fail("no Text button");
        return;
    }
    const std::filesystem::path helper =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumetta_clipboard_owner";
    testsupport::CClipboardOwner owner(helper.string());
    if (!owner.isReady() || !owner.release()) {
        driver.fail("the other program that owns the clipboard did not start: " + helper.string());
        return;
    }
    driver.figure("CPU in 10 s: idle main window", idleProcessorMillis());

    const struct
    {
        const char* figure;
        bool owned;
    } cases[] = {{"CPU in 10 s: idle text editor", false}, {"CPU in 10 s: text editor, text owned", true}};
    for (const auto& c : cases) {
        if (!(c.owned ? owner.offerText("another program's text") : owner.release())) {
            driver.fail("the clipboard's owner did not answer");
            return;
        }
        const wxRect rect = button->GetScreenRect();
        driver.movePointerTo(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2));
        // The editor's run is modal: the measure runs inside it, once the editor is on the screen with the keyboard.
        double millis = -1;
        wxTimer look;
        look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            graphics::components::CEditTextDialog* editor = nullptr;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* found = dynamic_cast<graphics::components::CEditTextDialog*>(window);
                    found && found->IsShown())
                    editor = found;
            if (!editor || !onScreen(*editor) || !editor->IsActive())
                return;
            look.Stop();
            millis = idleProcessorMillis();
            editor->EndModal(wxID_CANCEL);
        });
        look.Start(50);
        wxUIActionSimulator().MouseClick();
        const bool came = driver.waitFor([&] { return millis >= 0; }, 120);
        look.Stop();
        if (!came) {
            driver.fail("the text editor did not come");
            return;
        }
        driver.figure(c.figure, millis);
    }
}

// The text editor on the screen with the keyboard, once the Text button's click has opened it; null while not.
graphics::components::CEditTextDialog* shownTextEditor()
{
    graphics::components::CEditTextDialog* editor = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* found = dynamic_cast<graphics::components::CEditTextDialog*>(window); found && found->IsShown())
            editor = found;
    return editor && onScreen(*editor) && editor->IsActive() ? editor : nullptr;
}

// Kilobytes of a line of /proc/self/status ("VmRSS:", "VmHWM:").
double statusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + field.size());
    return 0;
}

// Asks the window every 20 ms from a thread of its own and keeps the longest it took to answer.
class CWindowPinger
{
public:
    explicit CWindowPinger(wxEvtHandler& window)
        : m_thread([this, &window] {
              while (!m_stop) {
                  const Clock::time_point asked = Clock::now();
                  window.CallAfter([this, asked] { m_longest = std::max(m_longest, millisSince(asked)); });
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {}
    ~CWindowPinger() { stop(); }
    // On the window's thread, once its last ask has been answered.
    double stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_longest;
    }

private:
    std::atomic<bool> m_stop{false};
    double m_longest = 0;
    std::thread m_thread;
};

// Answers the boxes the paste shows, and counts them.
class CPasteBoxes : public wxModalDialogHook
{
public:
    CPasteBoxes() { Register(); }
    ~CPasteBoxes() override { Unregister(); }
    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (!wxDynamicCast(dialog, wxMessageDialog))
            return wxID_NONE;
        ++shown;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// 150,000 names of pictures dropped on the track list, as a file manager hands over a folder's selection (names of no
// file: each is still asked of the file system): how long until the order dialog shows, the longest the window took
// to answer meanwhile, and the peak memory the drop added. The dialog is cancelled.
void dropManyNames(CProgramDriver& driver)
{
    constexpr int kNames = 150000;
    wxArrayString names;
    names.reserve(kNames);
    for (int i = 0; i < kNames; ++i)
        names.Add(wxString::Format("/tmp/lumetta-bench-drop/holiday/IMG_%06d.jpg", kNames - i));
    med::CSlideshowTrackListBox* list = driver.frame().getTrackList();
    const wxPoint inList = list->GetScreenRect().GetPosition() + wxPoint(40, 40);
    wxDropFilesEvent drop = testsupport::dropFilesEvent(names, driver.frame().ScreenToClient(inList));
    const double before = statusKilobytes("VmHWM:");
    CWindowPinger pinger(driver.frame());
    const double shown = driver.timeModalDialog(
        [](wxDialog& dialog) { return dynamic_cast<med::CSelectFileOrderDialog*>(&dialog) != nullptr; },
        [&] {
            driver.frame().GetEventHandler()->ProcessEvent(drop);
            driver.waitFor([&] { return driver.timedDialogCame() && !driver.frame().isAddingFiles(); }, 600);
        });
    driver.figure("drop 150,000 names: until the order dialog shows", shown);
    driver.figure("drop 150,000 names: longest window wait", pinger.stop());
    driver.figure("drop 150,000 names: peak memory added (KB)", statusKilobytes("VmHWM:") - before);
}

// Ctrl+V pressed in the text editor (opened by a real click on the clip editor's Text button) while another program
// holds 1 MB or 200 MB of text, 200 MB of the toolkit's rich text, or holds the clipboard and never answers: the
// longest the window took to answer from the key until the paste is done (or, with the silent owner, over the next
// two seconds), how long the paste took, the peak memory it added, and how long Escape then takes to close the editor.
void pasteIntoTextEditor(CProgramDriver& driver)
{
    med::CSlideshowMovieEditorFrame& frame = driver.frame();
    if (!driver.addPhotos(1) || !selectFirstPicture(driver))
        return;
    wxWindow* button = frame.FindWindow(med::CSlideshowMovieEditorFrame::kNewTextId);
    Display* display = XOpenDisplay(nullptr);
    const std::filesystem::path helper =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumetta_clipboard_owner";
    testsupport::CClipboardOwner owner(helper.string());
    if (!button || !display || !owner.isReady()) {
        driver.fail("no Text button, display or clipboard owner");
        return;
    }
    const std::size_t megabyte = std::size_t(1) << 20;
    const struct
    {
        const char* name;
        std::function<bool()> offer;
        bool silent;
    } cases[] = {
        {"paste 1 MB text", [&] { return owner.offerHuge("UTF8_STRING", megabyte); }, false},
        {"paste 200 MB text", [&] { return owner.offerHuge("UTF8_STRING", 200 * megabyte); }, false},
        {"paste 200 MB rich text", [&] { return owner.offerHuge("wxRichText", 200 * megabyte); }, false},
        {"paste, silent owner", [&] { return owner.offerText("copied before"); }, true},
    };
    for (const auto& c : cases) {
        const std::string name = c.name;
        if (!c.offer()) {
            driver.fail("the clipboard's owner did not answer");
            return;
        }
        const wxRect rect = button->GetScreenRect();
        driver.movePointerTo(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2));
        bool done = false;
        wxTimer look;
        look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            graphics::components::CEditTextDialog* editor = shownTextEditor();
            if (!editor)
                return;
            look.Stop();
            graphics::components::CRichTextCtrl* text = editor->GetTextCtrl();
            if (!driver.waitFor([&] { return editor->GetToolBar()->GetToolEnabled(wxID_PASTE); }, 10)) {
                driver.fail("Paste is not offered");
                editor->EndModal(wxID_CANCEL);
                done = true;
                return;
            }
            if (c.silent && !owner.takeSilently())
                driver.fail("the clipboard's owner did not take it again");
            CPasteBoxes boxes;
            const auto steps = [&] { return text->GetCommandProcessor()->GetCommands().GetCount(); };
            const std::size_t stepsBefore = steps();
            const double memoryBefore = statusKilobytes("VmRSS:");
            std::ofstream("/proc/self/clear_refs") << "5";
            CWindowPinger pinger(*editor);
            const Clock::time_point pressed = Clock::now();
            testsupport::pressWithControl(display, 'v');
            if (c.silent) {
                driver.waitFor([] { return false; }, 2);
                driver.figure(name + ": longest window wait", pinger.stop());
                const Clock::time_point escape = Clock::now();
                testsupport::typeOnKeyboard(display, "\x1b");
                if (driver.waitFor([&] { return !editor->IsShown(); }, 30))
                    driver.figure(name + ": Escape to closed", millisSince(escape));
                else
                    driver.fail("Escape did not close the text editor");
            } else {
                if (driver.waitFor([&] { return !text->IsPasting() && (steps() != stepsBefore || boxes.shown > 0); },
                                   120))
                    driver.figure(name + ": until pasted", millisSince(pressed));
                else
                    driver.fail("the paste did not end");
                driver.figure(name + ": longest window wait", pinger.stop());
            }
            driver.figure(name + ": peak memory added (KB)", std::max(0.0, statusKilobytes("VmHWM:") - memoryBefore));
            if (editor->IsShown())
                editor->EndModal(wxID_CANCEL);
            done = true;
        });
        look.Start(50);
        wxUIActionSimulator().MouseClick();
        const bool came = driver.waitFor([&] { return done; }, 300);
        look.Stop();
        if (!came) {
            driver.fail("the text editor did not come");
            break;
        }
    }
    XCloseDisplay(display);
}

// The graphic editor the window shows, the clip editor's title canvas.
graphics::components::CEditor* shownCanvas(wxWindow& window)
{
    for (wxWindow* child : window.GetChildren()) {
        if (auto* editor = dynamic_cast<graphics::components::CEditor*>(child); editor && editor->IsShownOnScreen())
            return editor;
        if (graphics::components::CEditor* inside = shownCanvas(*child))
            return inside;
    }
    return nullptr;
}

// Ctrl+V pressed on the title canvas of the clip editor (given the keyboard by a real click on it) while another
// program holds 200 MB of text, or tells it holds a text and never hands it over: the longest the window took to
// answer from the key until the paste is done (or, with the silent owner, until it gave up with its box), how long
// that took, the peak memory it added, and with the silent owner how long Ctrl+A took to select meanwhile. Then an
// owner that answers nothing at all: how long until Paste is no longer offered.
void pasteOntoTheCanvas(CProgramDriver& driver)
{
    med::CSlideshowMovieEditorFrame& frame = driver.frame();
    if (!driver.addPhotos(1) || !selectFirstPicture(driver))
        return;
    graphics::components::CEditor* canvas = shownCanvas(frame);
    Display* display = XOpenDisplay(nullptr);
    const std::filesystem::path helper =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumetta_clipboard_owner";
    testsupport::CClipboardOwner owner(helper.string());
    if (!canvas || !display || !owner.isReady()) {
        driver.fail("no canvas, display or clipboard owner");
        return;
    }
    const wxRect rect = canvas->GetScreenRect();
    driver.movePointerTo(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2));
    wxUIActionSimulator().MouseClick();
    if (!driver.waitFor([&] { return canvas->HasFocus(); }, 10))
        canvas->SetFocus();
    const struct
    {
        const char* name;
        std::function<bool()> offer;
        bool stalled;
    } cases[] = {
        {"canvas paste 200 MB text", [&] { return owner.offerHuge("UTF8_STRING", std::size_t(200) << 20); }, false},
        {"canvas paste, owner never hands over", [&] { return owner.takeAndStall(); }, true},
    };
    for (const auto& c : cases) {
        const std::string name = c.name;
        if (!c.offer() ||
            !driver.waitFor([&] { return canvas->IsCommandEnabled(graphics::components::kCmdPaste); }, 10)) {
            driver.fail(name + ": Paste is not offered");
            return;
        }
        CPasteBoxes boxes;
        const double memoryBefore = statusKilobytes("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        CWindowPinger pinger(frame);
        const Clock::time_point pressed = Clock::now();
        testsupport::pressWithControl(display, 'v');
        if (c.stalled) {
            driver.waitFor([&] { return canvas->IsPasting(); }, 5);
            canvas->ClearSelection(false);
            const Clock::time_point all = Clock::now();
            testsupport::pressWithControl(display, 'a');
            if (driver.waitFor([&] { return !canvas->GetSelection().empty(); }, 10))
                driver.figure(name + ": Ctrl+A to selected", millisSince(all));
            else
                driver.fail(name + ": Ctrl+A did not select");
        }
        if (driver.waitFor(
                [&] { return !canvas->IsPasting() && (canvas->GetDocument()->GetCount() > 1 || boxes.shown > 0); },
                120))
            driver.figure(name + (c.stalled ? ": until the box" : ": until pasted"), millisSince(pressed));
        else
            driver.fail(name + ": the paste did not end");
        driver.figure(name + ": longest window wait", pinger.stop());
        driver.figure(name + ": peak memory added (KB)", std::max(0.0, statusKilobytes("VmHWM:") - memoryBefore));
    }
    const Clock::time_point taken = Clock::now();
    if (owner.takeSilently() &&
        driver.waitFor([&] { return !canvas->IsCommandEnabled(graphics::components::kCmdPaste); }, 60))
        driver.figure("silent owner: until Paste is off", millisSince(taken));
    else
        driver.fail("Paste stayed offered after a silent owner took the clipboard");
    XCloseDisplay(display);
}

} // namespace

std::vector<Scenario> scenarios()
{
    return {
        {"start",
         "start the program; the new-project wizard makes a 16:9 project",
         0,
         {{"start to the splash", 0}, {"start to the main window", 1500}, {"start to a usable wizard", 2000}},
         [](CProgramDriver&) {}},
        {"play",
         "add the photos, then Play from the start of the show",
         kShowPhotos,
         {{"Play to the first preview frame", 1000}},
         [](CProgramDriver& driver) { playToTheFirstFrame(driver, true); }},
        {"playearly",
         "add the photos, then Play from the start as soon as they are in, thumbnails still coming",
         kShowPhotos,
         {{"Play while thumbnails are made", 1000}},
         [](CProgramDriver& driver) { playToTheFirstFrame(driver, false); }},
        {"select",
         "add the photos, then click the fifth in the track list",
         kShowPhotos,
         {{"picture click to the clip editor", 0}},
         selectAPicture},
        {"kenburns",
         "add the photos, then open the Ken Burns dialog on the first one",
         kShowPhotos,
         {{"Ken Burns dialog", 500}},
         openKenBurns},
        {"credits",
         "add the photos, then click the credits button",
         kShowPhotos,
         {{"credits wizard", 500}},
         openCredits},
        {"production",
         "add the photos, then ask to produce a video file",
         kShowPhotos,
         {{"production wizard", 500}},
         openProduction},
        {"textidle",
         "add the photos, leave the main window alone for 10 s, then open the text editor with its Text button and "
         "leave it alone for 10 s, with nobody owning the clipboard and with another program owning a text",
         kShowPhotos,
         {{"CPU in 10 s: idle main window", 0},
          {"CPU in 10 s: idle text editor", 0},
          {"CPU in 10 s: text editor, text owned", 0}},
         idleTextEditor},
        {"textpaste",
         "add a photo, open the text editor with its Text button and press Ctrl+V while another program holds 1 MB "
         "or 200 MB of text, 200 MB of rich text, or holds the clipboard and never answers (then Escape)",
         1,
         {{"paste 1 MB text: until pasted", 0},
          {"paste 1 MB text: longest window wait", 0},
          {"paste 1 MB text: peak memory added (KB)", 0},
          {"paste 200 MB text: until pasted", 0},
          {"paste 200 MB text: longest window wait", 0},
          {"paste 200 MB text: peak memory added (KB)", 0},
          {"paste 200 MB rich text: until pasted", 0},
          {"paste 200 MB rich text: longest window wait", 0},
          {"paste 200 MB rich text: peak memory added (KB)", 0},
          {"paste, silent owner: longest window wait", 0},
          {"paste, silent owner: Escape to closed", 0},
          {"paste, silent owner: peak memory added (KB)", 0}},
         pasteIntoTextEditor},
        {"dropnames",
         "drop 150,000 names of pictures on the track list and cancel the order dialog once it shows",
         0,
         {{"drop 150,000 names: until the order dialog shows", 0},
          {"drop 150,000 names: longest window wait", 0},
          {"drop 150,000 names: peak memory added (KB)", 0}},
         dropManyNames},
        {"canvaspaste",
         "add a photo, click its title canvas and press Ctrl+V while another program holds 200 MB of text, or tells "
         "it holds a text and never hands it over (then Ctrl+A); then another program takes the clipboard silently",
         1,
         {{"canvas paste 200 MB text: until pasted", 0},
          {"canvas paste 200 MB text: longest window wait", 0},
          {"canvas paste 200 MB text: peak memory added (KB)", 0},
          {"canvas paste, owner never hands over: Ctrl+A to selected", 0},
          {"canvas paste, owner never hands over: until the box", 0},
          {"canvas paste, owner never hands over: longest window wait", 0},
          {"canvas paste, owner never hands over: peak memory added (KB)", 0},
          {"silent owner: until Paste is off", 0}},
         pasteOntoTheCanvas},
    };
}

} // namespace windowbench
