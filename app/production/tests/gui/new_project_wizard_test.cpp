/*
 * Runs the new project wizard in its real modal loop with a scripted user, and checks the result
 * code, the aspect ratio and the chosen file. A modal hook queues the user's steps when the wizard
 * opens, and the steps click buttons by sending command events. The open dialog is replaced by a
 * subclass that returns prepared answers, and the help by an object that records topics. The suite
 * first builds a program folder with a skin, which has to exist before a wizard is made.
 */
#include "app/production/new_project_wizard.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/xrc/xmlres.h>

#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "framework/platform/help.h"

namespace {

using Wizard = med::CNewProjectWizard;

// The wizard with its open dialog replaced: answers with the next prepared file (an empty one
// cancels) and notes what the dialog was asked for.
class CFakeOpenWizard : public med::CNewProjectWizardSlideshow
{
public:
    CFakeOpenWizard(const wxArrayString& types, const wxString& defaultLocation, std::vector<wxString> answers)
        : CNewProjectWizardSlideshow(nullptr, types, defaultLocation), m_answers(std::move(answers))
    {}

    // One entry in each of these two for every time the open dialog is asked for, so their size
    // also counts the calls.
    std::vector<wxString> wildcards;
    std::vector<wxString> startFolders;

protected:
    wxArrayString runOpenProjectDialog(const wxString& wildcard) override
    {
        wildcards.push_back(wildcard);
        // Read at the moment of the call. make() clears the remembered folder, so finding the
        // default location here shows that the wizard set it before asking.
        startFolders.push_back(med::getMovieEditorApp()->getLastFolder(wxS("loadProject")).GetPath());
        wxArrayString files;
        // An empty answer and a used-up list both give an empty array, which the wizard takes as a
        // cancelled dialog.
        if (!m_answers.empty()) {
            if (!m_answers.front().empty())
                files.Add(m_answers.front());
            m_answers.erase(m_answers.begin());
        }
        return files;
    }

private:
    std::vector<wxString> m_answers;
};

// Notes the topics the help is asked to show.
std::vector<wxString> g_helpTopics;

// Topics go to a global because the toolkit creates this object through a plain function pointer
// and the test gets no handle on it.
class CRecordingHelp : public peru::CObject, public virtual peru::IHelp
{
public:
    void showTopic(const peru::String& topic) override { g_helpTopics.push_back(wxString::FromUTF8(topic.str())); }
};

// Has the signature of the toolkit's createBookHelp pointer; the address of the help book is
// ignored.
void createRecordingHelp(peru::P<peru::IHelp>& out, const peru::IURI&)
{
    peru::createInto<CRecordingHelp>(out);
}

// Plays the user: runs the steps once the wizard's modal loop is running.
class CNewProjectUser : public wxModalDialogHook
{
public:
    // The hook is active from construction to destruction, so the object must be made before run()
    // and outlive it; the queued steps also use its members.
    explicit CNewProjectUser(std::function<void(Wizard&)> steps) : m_steps(std::move(steps)) { Register(); }
    ~CNewProjectUser() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        // Enter() is called before the modal loop starts, where clicks would come too early.
        // CallAfter() puts the steps in the wizard's queue, and they run once the loop handles
        // events. Dialogs of another type pass without steps.
        if (auto* wizard = dynamic_cast<Wizard*>(dialog))
            wizard->CallAfter([this, wizard] { m_steps(*wizard); });
        // wxID_NONE tells wxWidgets to go on and show the dialog; another value would be taken as
        // its result.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(Wizard&)> m_steps;
};

void clickNewProject(wxWindow& window, int id)
{
    wxWindow* button = window.FindWindow(id);
    // This assert leaves only the helper: the remaining steps of the script still run, so a later
    // click can end the wizard.
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

// The Next and Back buttons as the user sees them once the idle updates have run.
std::pair<bool, bool> navigation(Wizard& wizard)
{
    // The enabled states are brought up to date by update events, for child windows too. Without
    // this call a button could still show the state of the page before.
    wizard.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    return {wizard.getNextButton()->IsEnabled(), wizard.getBackButton()->IsEnabled()};
}

class NewProjectWizard : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A program folder whose skin holds the drawn art; picture buttons not drawn in this build
        // get plain stand-ins.
        const wxString program = wxFileName::CreateTempFileName(wxS("program"));
        // CreateTempFileName() leaves a real file behind, which must go before a folder of the
        // same name can be made.
        wxRemoveFile(program);
        // Parents come before children, as each call makes a single level: the empty entry is the
        // program folder itself, and "/skins" precedes "/skins/default".
        for (const char* folder :
             {"", "/skins", "/skins/default", "/animations", "/profile", "/filter", "/lang", "/themes"})
            wxFileName::Mkdir(program + wxString::FromUTF8(folder));
        const wxString drawn = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + wxS("/skins/default");
        const wxString skin = program + wxS("/skins/default/");
        wxDir folder(drawn);
        wxString name;
        for (bool more = folder.GetFirst(&name); more; more = folder.GetNext(&name))
            ASSERT_EQ(symlink((drawn + wxS("/") + name).utf8_str(), (skin + name).utf8_str()), 0);
        for (const char* picture : {"newProject", "openProject"})
            for (const char* state : {"", "_hover", "_pressed"}) {
                // Two pictures in three states make six names, such as
                // 72x72_openProject_hover.png. One that is already linked is kept.
                const wxString file = skin + wxString::Format(wxS("72x72_%s%s.png"), picture, state);
                if (!wxFileName::FileExists(file)) {
                    ASSERT_TRUE(wxImage(72, 72).SaveFile(file, wxBITMAP_TYPE_PNG));
                }
            }
        med::getMovieEditorApp()->formFolders(wxFileName::DirName(program));
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
    }
    // Gives each test a plain wizard. A test that needs other answers or another aspect calls
    // TearDown() and then make() again, so the first wizard isn't leaked.
    void SetUp() override { make(1, {}); }
    // A wizard over the stored aspect kind, with no project folder remembered yet.
    void make(int storedAspect, std::vector<wxString> answers)
    {
        med::getMovieEditorApp()->setAspectRatio(storedAspect);
        // An empty name clears the folder left by an earlier wizard; otherwise the start folder
        // seen by the open dialog would depend on the order of the tests.
        med::getMovieEditorApp()->setLastFolder(wxS("loadProject"), wxFileName());
        wxArrayString types;
        types.Add(wxS("Projects (*.lmproj)|*.lmproj"));
        types.Add(wxS("All files (*.*)|*.*"));
        m_wizard = new CFakeOpenWizard(types, wxS("/projects"), std::move(answers));
        // Makes the pages available without run(), as the test of texts and pictures needs.
        m_wizard->collectPages();
    }
    void TearDown() override
    {
        m_wizard->Destroy();
        // Destroy() may defer the deletion, so pending events and idle handling run a few times
        // before the next wizard is built.
        for (int round = 0; round < 3; ++round) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }

    CFakeOpenWizard* m_wizard = nullptr;
};

// The pages carry their texts and skin pictures, and the first page's two buttons.
TEST_F(NewProjectWizard, PagesShowTheirTextsAndPictures)
{
    EXPECT_EQ(m_wizard->GetId(), Wizard::kWizardId);
    EXPECT_EQ(m_wizard->GetTitle(), wxS("New project"));
    ASSERT_NE(m_wizard->getHelpButton(), nullptr);
    Wizard::CNewProjectWizardPage* first = m_wizard->getFirstPage();
    Wizard::CNewProjectWizardPage* aspect = m_wizard->getAspectPage();
    EXPECT_EQ(first->getHelpTopic(), wxS("med_CNewProjectWizardSlideshow_firstpage"));
    EXPECT_EQ(aspect->getHelpTopic(), wxS("med_CNewProjectWizardSelectAspect"));
    EXPECT_EQ(XRCCTRL(*first, "FirstTextLabel", wxStaticText)->GetLabel(), wxS("What would you like to do?"));
    EXPECT_EQ(XRCCTRL(*aspect, "SecondTextLabel", wxStaticText)->GetLabel(),
              wxS("Please select the desired aspect ratio for your project."));
    EXPECT_EQ(XRCCTRL(*first, "TopLeftIcon", wxStaticBitmap)->GetBitmap().GetSize(), wxSize(32, 32));
    // The pictures have the proportions they stand for: 96 by 54 is 16:9, and 72 by 54 below is
    // 4:3.
    EXPECT_EQ(XRCCTRL(*aspect, "WidescreenAspectBitmap", wxStaticBitmap)->GetBitmap().GetSize(), wxSize(96, 54));
    EXPECT_EQ(XRCCTRL(*aspect, "NormalAspectBitmap", wxStaticBitmap)->GetBitmap().GetSize(), wxSize(72, 54));
    for (int id : {Wizard::kCreateButtonId, Wizard::kOpenButtonId}) {
        wxWindow* button = first->FindWindow(id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetName(), wxS("CBitmapButton"));
        EXPECT_GE(button->GetMinSize().GetWidth(), 190);
    }
    // Checks the link in both directions, since Next and Back each follow their own.
    EXPECT_EQ(first->GetNext(), aspect);
    EXPECT_EQ(aspect->GetPrev(), first);
}

// Results are 0 for cancelled, 1 for a new project and 2 for a project to open. The entries in
// files are the answers of the open dialog, one per expected call, and selectedFile is empty
// unless a project was picked.
struct RunCase
{
    const char* name;
    int storedAspect;
    std::vector<wxString> files;
    int result;
    int aspect;
    const char* selectedFile;
    std::function<void(Wizard&)> steps;
};

// Every way out of the wizard: cancelled, a new project with its aspect ratio, a project to open.
TEST_F(NewProjectWizard, RunReturnsWhatTheUserChose)
{
    // clang-format off
    const std::vector<RunCase> cases = {
        {"cancel on the first page", 1, {}, 0, 1, "", [](Wizard& w) { clickNewProject(w, wxID_CANCEL); }},
        {"open cancelled, then create and finish", 1, {wxString()}, 1, 1, "",
         [](Wizard& w) {
             // The prepared answer is empty, so the dialog counts as cancelled and the wizard must
             // stay on its first page.
             clickNewProject(w, Wizard::kOpenButtonId);
             EXPECT_EQ(w.GetCurrentPage(), w.getFirstPage());
             clickNewProject(w, Wizard::kCreateButtonId);
             EXPECT_EQ(w.GetCurrentPage(), w.getAspectPage());
             EXPECT_EQ(navigation(w), std::make_pair(true, true));
             EXPECT_EQ(w.getNextButton()->GetLabel(), wxS("&New project"));
             // The aspect page is the last one, so Next ends the wizard here with result 1.
             clickNewProject(w, wxID_FORWARD);
         }},
        {"stored 4:3 is preselected", 2, {}, 1, 2, "",
         [](Wizard& w) {
             // Checked before any click: the stored value 2 has to select the 4:3 button while the
             // page is still hidden.
             EXPECT_TRUE(XRCCTRL(*w.getAspectPage(), "NormalAspectRadio", wxRadioButton)->GetValue());
             clickNewProject(w, Wizard::kCreateButtonId);
             clickNewProject(w, wxID_FORWARD);
         }},
        {"open a file", 1, {wxS("/projects/holiday.lmproj")}, 2, 1, "/projects/holiday.lmproj",
         [](Wizard& w) { clickNewProject(w, Wizard::kOpenButtonId); }},
        {"created, then cancelled on the aspect page", 1, {}, 0, 1, "",
         [](Wizard& w) {
             // Having asked for a new project doesn't count once the user cancels; the result goes
             // back to 0.
             clickNewProject(w, Wizard::kCreateButtonId);
             clickNewProject(w, wxID_CANCEL);
         }},
    };
    // clang-format on
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand to remove the wizard of SetUp() or of the previous case. The last case's
        // wizard is left to the framework's own call.
        TearDown();
        make(c.storedAspect, c.files);
        CNewProjectUser user(c.steps);
        EXPECT_EQ(m_wizard->run(false, false), c.result);
        EXPECT_EQ(m_wizard->getAspectChoice(), c.aspect);
        // The choices are read after run() has returned, which works because the wizard exists
        // until Destroy() is called.
        EXPECT_EQ(m_wizard->getSelectedFile(), wxString::FromUTF8(c.selectedFile));
        // The open dialog gets the file types and starts at the default location.
        EXPECT_EQ(m_wizard->wildcards.size(), c.files.size());
        for (const wxString& wildcard : m_wizard->wildcards)
            EXPECT_EQ(wildcard, wxS("Projects (*.lmproj)|*.lmproj|All files (*.*)|*.*"));
        for (const wxString& folder : m_wizard->startFolders)
            EXPECT_EQ(folder, wxS("/projects"));
    }
}

// Started on the aspect page the wizard means a new project; Back leads to the first page, which is
// left only through its two buttons.
TEST_F(NewProjectWizard, StartedOnTheAspectPage)
{
    // Filled in by the steps through references and compared after run(), when the wizard has
    // closed.
    std::pair<bool, bool> onAspect, onFirst;
    CNewProjectUser user([&](Wizard& w) {
        EXPECT_EQ(w.GetCurrentPage(), w.getAspectPage());
        onAspect = navigation(w);
        // Going back shows the first page with Next and Back both disabled; its Create button then
        // leads to the aspect page again.
        clickNewProject(w, wxID_BACKWARD);
        EXPECT_EQ(w.GetCurrentPage(), w.getFirstPage());
        onFirst = navigation(w);
        clickNewProject(w, Wizard::kCreateButtonId);
        clickNewProject(w, wxID_FORWARD);
    });
    // The second argument starts the wizard on the aspect page; the first, used in the next test,
    // disables Cancel.
    EXPECT_EQ(m_wizard->run(false, true), 1);
    EXPECT_EQ(onAspect, std::make_pair(true, true));
    EXPECT_EQ(onFirst, std::make_pair(false, false));
}

// Cancel can be taken away; the wizard then still ends through its choices.
TEST_F(NewProjectWizard, CancelDisabledOnRequest)
{
    TearDown();
    make(1, {wxS("/projects/a.lmproj")});
    // This and the pair below start with the opposite of the expected values, so the test fails if
    // the steps don't run.
    bool cancelEnabled = true;
    std::pair<bool, bool> onFirst{true, true};
    CNewProjectUser user([&](Wizard& w) {
        cancelEnabled = w.getCancelButton()->IsEnabled();
        onFirst = navigation(w);
        // The prepared file makes Open end the wizard with result 2, so the loop finishes although
        // Cancel is disabled.
        clickNewProject(w, Wizard::kOpenButtonId);
    });
    EXPECT_EQ(m_wizard->run(true, false), 2);
    EXPECT_FALSE(cancelEnabled);
    EXPECT_EQ(onFirst, std::make_pair(false, false));
    EXPECT_EQ(m_wizard->getSelectedFile(), wxS("/projects/a.lmproj"));
}

// Help shows the topic of the page the user is on.
TEST_F(NewProjectWizard, HelpShowsThePageTopic)
{
    auto& toolkit = peru::win32::helpToolkit();
    // Kept so that the real help can be put back; the toolkit is shared by the whole program.
    const auto previous = toolkit.createBookHelp;
    toolkit.createBookHelp = &createRecordingHelp;
    // Called after the factory is swapped so that the application takes up the recording help, and
    // again after the factory is restored so that it doesn't keep it.
    med::getMovieEditorApp()->updateHelpFile();
    g_helpTopics.clear();
    CNewProjectUser user([](Wizard& w) {
        // Help is clicked once on each page, and the topics must come in that order: the first
        // page's, then the aspect page's.
        clickNewProject(w, wxID_HELP);
        clickNewProject(w, Wizard::kCreateButtonId);
        clickNewProject(w, wxID_HELP);
        clickNewProject(w, wxID_CANCEL);
    });
    EXPECT_EQ(m_wizard->run(false, false), 0);
    toolkit.createBookHelp = previous;
    med::getMovieEditorApp()->updateHelpFile();
    EXPECT_EQ(g_helpTopics,
              (std::vector<wxString>{"med_CNewProjectWizardSlideshow_firstpage", "med_CNewProjectWizardSelectAspect"}));
}

} // namespace
