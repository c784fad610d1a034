#pragma once
// The program's entry and its start-up and shut-down around the main loop.
#include "framework/core/object/object.h"
#include <functional>

#include <wx/filename.h>
#include <wx/string.h>
#include <wx/vector.h>

namespace peru {
struct IURI;
}
namespace wxutil {
class CLogManager;
}

namespace med {

class CMovieEditorApp;
class CSlideshowMovieEditorFrame;
class CSlideshowMovieEditorFrameZvkInetListenerBridge;

// Exit codes: a normal end and a refused second instance 0; a start or run that failed 1; no audio device 255.
constexpr int kExitNormal = 0;
constexpr int kExitFailed = 1;
constexpr int kExitNoAudioDevice = -1;

// What the program is made of beyond its libraries; tests replace parts of it.
struct ProgramParts
{
    // The main window, made without a parent once the application object is ready.
    std::function<CSlideshowMovieEditorFrame*()> createMainFrame;
    // The main window's opening step (autosave offer, "-open" project, wizard): (frame, offer autosave, second
    // flag, project path) -> whether the program goes on.
    std::function<bool(CSlideshowMovieEditorFrame& frame, bool offerAutosave, bool second, const wxString& project)>
        openInitialProject;
    // What opens a problem report page; the system's browser when empty.
    std::function<bool(const peru::IURI& page)> launchProblemReport;
    // The folder of the program's data folders; the executable's folder when empty.
    wxFileName programFolder;
};

// The parts of the real program: the slideshow main window and its own opening step.
ProgramParts defaultProgramParts();

// The main function: one instance, the toolkit, the application object, the crash handler, StartWXApp and the
// error path. argv as given; answers the exit code.
int runProgram(int argc, char** argv, const ProgramParts& parts);

// The start-up, main loop and shut-down; 0 after a normal run, 1 when onInit fails, -1 without audio device.
// Exceptions leave it.
int StartWXApp(CMovieEditorApp& app, const wxString& projectPath, const ProgramParts& parts);

// True when another process holds the single-instance mutex. Throws when the mutex cannot be made.
bool isAnotherInstanceRunning();

// The word after the first "-open" in any case; empty when there is none or it is the last word.
wxString findProjectPath(const wxVector<wxString>& words);

peru::P<wxutil::CLogManager> createLogManager(const wxString& path, const wxString& version);
peru::P<CSlideshowMovieEditorFrameZvkInetListenerBridge> createInetListenerBridge(CSlideshowMovieEditorFrame* frame);

} // namespace med
