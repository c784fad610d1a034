#pragma once
// The user of the whole program at the dialogs that every drive of it meets: the new-project wizard answered with a
// new 16:9 project, and a path typed into the toolkit's file chooser. Shared by the road test and the benchmarks
// that drive the program. Header only: the toolkit and the program's libraries come with the program that
// includes it.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/radiobut.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "app/production/new_project_wizard.h"
#include "app/startup/startup.h"

namespace testsupport {

// Runs the whole program from `programFolder`, as started without arguments: its usual opening (the new-project
// wizard, which the caller answers), then `steps` on the main window once the opening is over. A problem report is
// never sent. Gives the program's exit code.
inline int runProgramThen(const std::string& programFolder,
                          std::function<void(med::CSlideshowMovieEditorFrame&)> steps)
{
    med::ProgramParts parts = med::defaultProgramParts();
    parts.programFolder = wxFileName::DirName(wxString::FromUTF8(programFolder));
    const auto opening = parts.openInitialProject;
    parts.openInitialProject = [opening, steps](med::CSlideshowMovieEditorFrame& frame, bool offer, bool second,
                                                const wxString& project) {
        const bool goesOn = opening(frame, offer, second, project);
        frame.CallAfter([steps, &frame] { steps(frame); });
        return goesOn;
    };
    parts.launchProblemReport = [](const peru::IURI&) { return true; };
    char word[] = "lumetta";
    char* argv[] = {word, nullptr};
    return med::runProgram(1, argv, parts);
}

// On the new-project wizard's first page the user presses "Create new project", then takes 16:9; the caller ends
// the wizard with OK ("New project").
inline void chooseNewWideProject(wxDialog& wizard)
{
    if (wxWindow* create = wizard.FindWindow(med::CNewProjectWizard::kCreateButtonId)) {
        wxCommandEvent click(wxEVT_BUTTON, create->GetId());
        click.SetEventObject(create);
        create->GetEventHandler()->ProcessEvent(click);
    }
    if (auto* wide = wxDynamicCast(wizard.FindWindow(XRCID("WidescreenAspectRadio")), wxRadioButton))
        wide->SetValue(true);
}

// Types a path into the toolkit's file chooser, shown for real: the chooser only answers with a path it has taken
// in, and it reads its folder in idle time of its own, so the checks come from a timer that leaves the idle time
// free. The chooser is confirmed once it holds all of the path, and cancelled when it did not within the attempts.
class CFileChooserTyping
{
public:
    // What the chooser held when it was ended, and whether that was the whole path.
    using Ended = std::function<void(bool holds, const wxString& held)>;

    CFileChooserTyping(int periodMs, int attempts) : m_periodMs(periodMs), m_attempts(attempts) {}

    // The chooser comes to the modal hook twice on its way to the screen: true for the one being typed into.
    bool typingInto(const wxDialog* dialog) const { return dialog && dialog == m_into; }

    // From the hook's Enter: types `path` once the chooser's loop runs; `ended` runs just before the chooser is
    // ended. What the hook answers (the chooser stays open).
    int type(wxFileDialog* files, const wxString& path, Ended ended = {})
    {
        m_into = files;
        files->CallAfter([this, files, path, ended = std::move(ended)] { start(files, path, ended); });
        return wxID_NONE;
    }

    // From the hook's Exit: the chooser typed into has closed.
    void exited(const wxDialog* dialog)
    {
        if (dialog == m_into)
            m_into = nullptr;
    }

private:
    void start(wxFileDialog* files, const wxString& path, const Ended& ended)
    {
        files->SetPath(path);
        m_tries = 0;
        m_timer = std::make_unique<wxTimer>();
        m_timer->Bind(wxEVT_TIMER, [this, files, path, ended](wxTimerEvent&) {
            if (m_into != files) {
                m_timer->Stop();
                return;
            }
            wxArrayString chosen;
            if (files->HasFlag(wxFD_MULTIPLE))
                files->GetPaths(chosen);
            else
                chosen.Add(files->GetPath());
            const bool holds = !chosen.empty() && chosen[0] == path;
            if (!holds && ++m_tries < m_attempts) {
                if (m_tries % 10 == 0)
                    files->SetPath(path);
                return;
            }
            m_timer->Stop();
            m_into = nullptr;
            if (ended)
                ended(holds, chosen.empty() ? wxString() : chosen[0]);
            files->EndModal(holds ? wxID_OK : wxID_CANCEL);
        });
        m_timer->Start(m_periodMs);
    }

    int m_periodMs;
    int m_attempts;
    int m_tries = 0;
    std::unique_ptr<wxTimer> m_timer;
    wxFileDialog* m_into = nullptr;
};

} // namespace testsupport
