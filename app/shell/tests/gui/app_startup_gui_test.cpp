/*
 * Starts the editor application on a throwaway program tree and checks which modal dialogs it
 * raises. The fixture builds the folders and puts a plain object in the engine slot, so construct
 * gets by without a real engine; teardown hands the old creator back. Two hooks register
 * themselves on construction and answer modal dialogs before they are shown, so no test waits for
 * a user. A hook has to be alive around the call that opens the dialog, and the test reads from it
 * afterwards what was asked.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>

#include "app/shell/movie_editor_app.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_element.h"

namespace {

// Answers every modal dialog at once and keeps its message.
class CDialogAnswer : public wxModalDialogHook
{
public:
    CDialogAnswer() { Register(); }
    ~CDialogAnswer() override { Unregister(); }
    // Called by wxWidgets before a dialog is shown; a result other than wxID_NONE becomes the
    // result of ShowModal and the dialog stays closed.
    int Enter(wxDialog* dialog) override
    {
        // Other kinds of dialog get the same OK but leave no message.
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            messages.push_back(std::string(box->GetMessage().utf8_str()));
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

    std::vector<std::string> messages;
};

// An empty engine slot makes construct throw, so this creator fills it with a bare object.
void createStandIn(peru::P<peru::IBase>& out)
{
    peru::createInto<peru::CObject>(out);
}

void writeFile(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

class AppStartupWindows : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[512];
        // mkdtemp writes over the six X, so the pattern sits in a writable array.
        std::snprintf(pattern, sizeof pattern, "%s/onInitXXXXXX", std::getenv("TMPDIR"));
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        // Parents come before their children, as mkdir makes one level at a time.
        for (const char* folder : {"/skins", "/skins/default", "/skins/graphics", "/skins/wxpreview", "/animations",
                                   "/profile", "/filter", "/lang", "/themes"})
            ASSERT_EQ(::mkdir((m_root + folder).c_str(), 0700), 0);
        // Read before the slot is overwritten, for TearDown to put back.
        m_engine = med::getAppServiceCreator(med::AppService::kestrelHandler);
        med::registerAppServiceCreator(med::AppService::kestrelHandler, &createStandIn);
    }
    void TearDown() override { med::registerAppServiceCreator(med::AppService::kestrelHandler, m_engine); }

    std::string m_root;
    med::AppServiceCreator m_engine = nullptr;
};

TEST_F(AppStartupWindows, LoadsTheLayoutsOrSaysItCannot)
{
    writeFile(m_root + "/skins/default/med.xrc", R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="StartupTestPanel"/>
</resource>
)");
    {
        med::CMovieEditorApp app;
        app.construct(wxFileName::DirName(wxString::FromUTF8(m_root)));
        // Made after construct, so it gathers only what onInit raises.
        CDialogAnswer answer;
        EXPECT_TRUE(app.onInit());
        EXPECT_TRUE(answer.messages.empty());
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "layouts");
        // The panel comes from the process-wide resource object, which shows that onInit loaded
        // the file.
        EXPECT_NE(wxXmlResource::Get()->LoadPanel(frame, "StartupTestPanel"), nullptr);
        frame->Destroy();
        EXPECT_NE(graphics::NewInstance("skin-button"), nullptr) << "the skin factory is registered";
        EXPECT_NE(graphics::NewInstance("animation-image"), nullptr);
    }

    // Cut off inside a tag, so parsing fails and onInit returns false after one message.
    writeFile(m_root + "/skins/default/med.xrc", "<resource><object class=");
    med::CMovieEditorApp app;
    app.construct(wxFileName::DirName(wxString::FromUTF8(m_root)));
    CDialogAnswer answer;
    EXPECT_FALSE(app.onInit());
    EXPECT_EQ(answer.messages, (std::vector<std::string>{"Error loading XRC file"}));
}

// Chooses a file in every file dialog, or cancels it.
class CFileDialogAnswer : public wxModalDialogHook
{
public:
    explicit CFileDialogAnswer(wxString choice) : m_choice(std::move(choice)) { Register(); }
    ~CFileDialogAnswer() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        auto* files = dynamic_cast<wxFileDialog*>(dialog);
        if (!files)
            return wxID_CANCEL;
        // Noted before the choice is looked at, so cancelled dialogs count too.
        directories.push_back(files->GetDirectory());
        if (m_choice.empty())
            return wxID_CANCEL;
        files->SetPath(m_choice);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

    std::vector<wxString> directories;

private:
    wxString m_choice;
};

// A cancelled dialog starts in its folder and changes nothing.
TEST_F(AppStartupWindows, CancelledFileDialogsChangeNothing)
{
    med::CMovieEditorApp app;
    const wxString themes = wxString::FromUTF8(m_root + "/themes");
    app.setLastFolder("addFile", wxFileName::DirName(themes));
    CFileDialogAnswer cancel("");
    EXPECT_TRUE(app.runOpenFilesDialog(nullptr, "Open", "*.*", true, "addFile").empty());
    EXPECT_EQ(app.getLastFolder("addFile").GetPath(), themes);
    // A name given beforehand shows that a cancel leaves the output argument as it was.
    wxFileName out("unchanged.txt");
    const wxString lang = wxString::FromUTF8(m_root + "/lang");
    EXPECT_FALSE(app.runFileDialog(nullptr, "Save", "a.txt", wxFileName::DirName(lang), "*.*", wxArrayString(), out));
    EXPECT_EQ(out.GetFullName(), "unchanged.txt");
    // The first dialog opens in the folder remembered under its key, the second in the folder
    // passed to it.
    EXPECT_EQ(cancel.directories, (std::vector<wxString>{themes, lang}));
}

} // namespace
