#pragma once
// What the main window's window tests share: the program folder with the built skins and the layouts loaded,
// the window shown and closed, and modal dialogs answered without a user.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/production/new_project_wizard.h"
#include "app/project/dynamic_row_list_box.h"
#include "app/shell/movie_editor_app.h"
#include "graphics/document/skin_manager.h"
#include "render/enginelink/kestrel_handler.h"
#include "tests/support/dialog_step.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"

namespace main_window_test {

// Forms the program folder once per process, points the skins at it and loads the layouts; the engine link is
// given to the application on every call. False when the folder or the layouts could not be made.
inline bool prepareProgram()
{
    static const bool prepared = [] {
        const wxString program = testsupport::formProgramFolderWithBuiltSkin({"default", "graphics", "wxpreview"});
        if (program.empty())
            return false;
        graphics::CSkinManager::GetInstance()->SetArtDirectory(wxFileName::DirName(program + "/skins/graphics"));
        return med::getMovieEditorApp()->loadXrc();
    }();
    if (prepared)
        // The clip editor composes the shown picture at the engine's display size.
        med::getMovieEditorApp()->setService(med::AppService::kestrelHandler, peru::adoptPtr(new med::CKestrelHandler));
    return prepared;
}

inline void releaseProgram()
{
    med::getMovieEditorApp()->setService(med::AppService::kestrelHandler, nullptr);
}

// A main window built and shown as the start-up does.
template <class Frame, class... Args> Frame* openWindow(Args&&... args)
{
    auto* frame = new Frame(std::forward<Args>(args)...);
    frame->initFrame();
    frame->Show();
    wxYield();
    return frame;
}

inline void closeWindow(wxFrame* frame)
{
    if (frame)
        frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

// A click of the pointer at a point of the screen, moved there first as a hand moves it.
inline void clickAt(const wxPoint& screen)
{
    wxUIActionSimulator mouse;
    mouse.MouseMove(screen);
    testsupport::yieldAndPumpUntil([] { return false; }, 5);
    mouse.MouseClick();
    testsupport::yieldAndPumpUntil([] { return false; }, 10);
}

// The screen point of a time of the list, moved by dx pixels, that hits the item (in the middle of the rows that do).
inline wxPoint screenPointOf(med::CDynamicRowListBox& list, const peru::P<med::CDynamicRowListBoxRowItem>& item,
                             double time, int dx = 0)
{
    for (const graphics::CDoublePoint& at : list.getTimePositions(time)) {
        const int x = static_cast<int>(at.x) + dx;
        std::vector<int> rows;
        for (int y = 0; y < list.GetClientSize().y; ++y) {
            int offsetX = 0, offsetY = 0, index = -1;
            if (list.hitTestItem(x, y, offsetX, offsetY, index) == item)
                rows.push_back(y);
        }
        if (!rows.empty())
            return list.ClientToScreen(wxPoint(x, rows[rows.size() / 2]));
    }
    ADD_FAILURE() << "the item is not in sight";
    return wxPoint();
}

// Runs a step on each modal dialog once its loop runs; the step must close it.
using DialogStep = testsupport::DialogStep;

// Answers modal dialogs without showing them, in order (Cancel once the answers are used up), and notes which
// came: "box: <caption>", "file", "wizard" or "other".
class DialogAnswers : public wxModalDialogHook
{
public:
    explicit DialogAnswers(std::vector<int> answers = {}) : m_answers(std::move(answers)) { Register(); }
    ~DialogAnswers() override { Unregister(); }
    std::vector<std::string> seen;
    // Hears the text of each message box.
    std::function<void(const wxString&)> onBox;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            seen.push_back("box: " + box->GetCaption().utf8_string());
            if (onBox)
                onBox(box->GetMessage());
        } else if (dynamic_cast<wxFileDialog*>(dialog))
            seen.push_back("file");
        else if (dynamic_cast<med::CNewProjectWizard*>(dialog))
            seen.push_back("wizard");
        else
            seen.push_back("other");
        const int answer = m_answers.empty() ? wxID_CANCEL : m_answers.front();
        if (!m_answers.empty())
            m_answers.erase(m_answers.begin());
        return answer;
    }
    void Exit(wxDialog*) override {}

private:
    std::vector<int> m_answers;
};

// `count` installed transitions named by `nameFormat` (a number in it), read from descriptor files as the program
// reads them.
inline peru::P<med::CPluginManager> installedTransitions(int count, const char* nameFormat)
{
    const wxString folder = wxFileName::CreateTempFileName("transitions");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder);
    for (int i = 0; i < count; ++i) {
        const wxString name = wxString::Format(nameFormat, i);
        wxFFile(folder + "/transition_" + name + ".xml", "w")
            .Write("<transitionfile><name text=\"" + name + "\"/><sequence src=\"" + name +
                   ".kseq\"/><icon-menu src=\"none.png\"/><params hide=\"false\"/></transitionfile>");
    }
    peru::P<med::CPluginManager> plugins =
        peru::adoptPtr(new med::CPluginManager(wxFileName::DirName(folder), wxFileName()));
    plugins->loadTransitions();
    return plugins;
}

} // namespace main_window_test
