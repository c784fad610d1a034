#pragma once
// The user of the whole program at the dialogs that every drive of it meets: the new-project wizard answered with a
// new 16:9 project, a path typed into the toolkit's file chooser, the production wizard answered with a WMV. Shared
// by the road test and the benchmarks that drive the program. Header only: the toolkit and the program's libraries
// come with the program that includes it.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "app/production/encode_wizard.h"
#include "app/production/new_project_wizard.h"
#include "app/startup/startup.h"

namespace testsupport {

// Runs the whole program from `programFolder`, as started with `arguments` (none: its usual opening, the new-project
// wizard, which the caller answers), then `steps` on the main window once the opening is over; `beforeOpening`, when
// given, runs on the shown main window just before its opening step. A problem report is never sent. Gives the
// program's exit code.
inline int runProgramThen(const std::string& programFolder, const std::vector<std::string>& arguments,
                          std::function<void(med::CSlideshowMovieEditorFrame&)> steps,
                          std::function<void(med::CSlideshowMovieEditorFrame&)> beforeOpening = {})
{
    med::ProgramParts parts = med::defaultProgramParts();
    parts.programFolder = wxFileName::DirName(wxString::FromUTF8(programFolder));
    const auto opening = parts.openInitialProject;
    parts.openInitialProject = [opening, steps, beforeOpening](med::CSlideshowMovieEditorFrame& frame, bool offer,
                                                               bool second, const wxString& project) {
        if (beforeOpening)
            beforeOpening(frame);
        const bool goesOn = opening(frame, offer, second, project);
        frame.CallAfter([steps, &frame] { steps(frame); });
        return goesOn;
    };
    parts.launchProblemReport = [](const peru::IURI&) { return true; };
    std::vector<std::string> words = {"lumetta"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return med::runProgram(static_cast<int>(words.size()), argv.data(), parts);
}

inline int runProgramThen(const std::string& programFolder, std::function<void(med::CSlideshowMovieEditorFrame&)> steps)
{
    return runProgramThen(programFolder, {}, std::move(steps));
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

// A press of the button, as the user's click sends it.
inline void pressButtonOf(wxWindow* button)
{
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// The radio button of a format or profile on the production wizard, chosen.
inline void chooseProductionPanel(med::CEncodeWizard::CProfileFormatSelectionPanelBase* panel)
{
    wxRadioButton* radio = panel->getRadio();
    radio->SetValue(true);
    wxCommandEvent chosen(wxEVT_RADIOBUTTON, radio->GetId());
    chosen.SetEventObject(radio);
    chosen.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(chosen);
    wxTheApp->ProcessPendingEvents();
}

// The user at the production wizard: WMV, its 720p profile, the best quality and `target`, each on its page, then
// Finish once the wizard is on the screen. The wizard may open on the profile page of the format chosen last; another
// format's is left through Back. `atPage` hears of each page as it comes. False when the pages led elsewhere: the
// wizard is then cancelled.
inline bool answerProductionWizard(med::CEncodeWizard& wizard, const wxString& target,
                                   const std::function<void(med::CEncodeWizard&)>& atPage = {})
{
    med::CEncodeWizard::CProfileFormatSelectionPanel* wmv = nullptr;
    for (auto* panel : wizard.getFormatPanels())
        if (auto* format = dynamic_cast<med::CEncodeWizard::CProfileFormatSelectionPanel*>(panel))
            if (format->getFormat() && format->getFormat()->getTextId() == "med.format.wmv")
                wmv = format;
    for (int step = 0; step < 8 && wmv; ++step) {
        if (atPage)
            atPage(wizard);
        wxWizardPage* page = wizard.GetCurrentPage();
        if (page == wizard.getFirstPage()) {
            chooseProductionPanel(wmv);
        } else if (page == wizard.getProfilePage(wmv->getFormat().get())) {
            for (auto* panel : wizard.getProfilePanels(wmv->getFormat().get()))
                if (panel->getProfile() && panel->getProfile()->getTextId() == "med.profile.wmv.hd720")
                    chooseProductionPanel(panel);
        } else if (page == wizard.getQualityPage()) {
            if (auto* slider = wxDynamicCast(wizard.FindWindow(XRCID("QualitySlider")), wxSlider)) {
                slider->SetValue(slider->GetMax());
                wxScrollEvent scroll(wxEVT_SCROLL_THUMBRELEASE, slider->GetId(), slider->GetMax());
                scroll.SetEventObject(slider);
                slider->GetEventHandler()->ProcessEvent(scroll);
            }
        } else if (page == wizard.getFilenamePage()) {
            if (auto* edit = wxDynamicCast(wizard.FindWindow(XRCID("FileEdit")), wxTextCtrl))
                edit->SetValue(target);
            wxButton* finish = wizard.getNextButton();
            auto* click = new wxCommandEvent(wxEVT_BUTTON, finish->GetId());
            click->SetEventObject(finish);
            finish->GetEventHandler()->QueueEvent(click);
            return true;
        } else {
            pressButtonOf(wizard.getBackButton());
            continue;
        }
        pressButtonOf(wizard.getNextButton());
    }
    wizard.CallAfter([&wizard] { wizard.EndModal(wxID_CANCEL); });
    return false;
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
