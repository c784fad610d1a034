#pragma once
// The real program, started inside a process of the benchmark's own and driven as a user drives it: its main
// function with the program's parts, a user at the modal dialogs, synthesised clicks, and the moments a user sees
// (a window on the screen and answering, a frame in the preview) written down as figures.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/modalhook.h>

class wxDialog;
class wxWindow;

namespace med {
class CSlideshowMovieEditorFrame;
}

namespace windowbench {

using Clock = std::chrono::steady_clock;

// Milliseconds from `from` to now.
double millisSince(Clock::time_point from);

// A window the user can see and use: shown, mapped by the window manager, and what it asked to paint painted.
bool onScreen(const wxWindow& window);

class CProgramDriver;

// What a child run does once the program is up; it reports its figures through the driver.
using ScenarioBody = std::function<void(CProgramDriver&)>;

// Settings of one child run.
struct DriverOptions
{
    // When the benchmark asked for the process: the origin of the start figures.
    Clock::time_point started;
    // The pictures the scenario may add, in order.
    std::vector<std::string> photos;
    // Where the figures go, one "name<TAB>milliseconds" line each.
    std::string reportFile;
};

class CProgramDriver : public wxModalDialogHook
{
public:
    explicit CProgramDriver(DriverOptions options);
    ~CProgramDriver() override;

    // Runs the program's main function. The opening step's wizard makes a new 16:9 project (the start's figures
    // are taken on the way); then `body` runs in the main loop, and Quit ends the program. The exit code.
    int run(const ScenarioBody& body);

    med::CSlideshowMovieEditorFrame& frame() { return *m_frame; }
    const DriverOptions& options() const { return m_options; }

    // A figure of this run.
    void figure(const std::string& name, double milliseconds);
    // Notes a failure; the run then reports no figures, and the benchmark says why.
    void fail(const std::string& why);
    bool failed() const { return !m_failure.empty(); }

    // Lets the program work until the condition holds; false when it did not within the limit.
    bool waitFor(const std::function<bool()>& condition, double seconds = 60);

    // Drops the first `count` photos on the track list and waits until the pictures are in and, unless told
    // otherwise, every thumbnail is made; false when they did not come.
    bool addPhotos(int count, bool waitForThumbnails = true);

    // Moves the real mouse pointer to the screen point as a hand does: from elsewhere, so that the windows on its
    // way see it come (the pointer may still rest there from the run before).
    void movePointerTo(const wxPoint& screenPoint);
    // A command of the main window, as its menu sends it.
    void command(int id);

    // Milliseconds from `open` until the modal dialog it opens is on the screen and answering; the dialog is then
    // cancelled. `open` returns once the dialog has closed (the modal loop runs inside it). Negative when no
    // dialog of the kind came.
    double timeModalDialog(const std::function<bool(wxDialog&)>& isTheDialog, const std::function<void()>& open);
    // Whether the dialog being timed has come and gone.
    bool timedDialogCame() const { return m_timedMillis >= 0; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    void answerWizard(wxDialog& wizard);
    void writeReport();

    DriverOptions m_options;
    med::CSlideshowMovieEditorFrame* m_frame = nullptr;
    std::vector<std::pair<std::string, double>> m_figures;
    std::string m_failure;
    // Set while a dialog is timed: whether it is the one, and where its time is written.
    std::function<bool(wxDialog&)> m_timedDialog;
    Clock::time_point m_timedFrom;
    double m_timedMillis = -1;
    bool m_splashSeen = false;
};

} // namespace windowbench
