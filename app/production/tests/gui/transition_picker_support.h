#pragma once
// The dialog tests' program folder and toolkit helpers: the skin drawn beside the test program, the
// dialog layouts of the source tree, and modal runs driven step by step.
#include <functional>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/xrc/xmlres.h>

#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"

namespace effect_dialog_test {

// A new program folder whose skin is the one drawn beside the test program, with its other folders
// made empty; the application object takes it and the layouts are loaded once.
inline wxString makeProgramFolder()
{
    const wxString program = wxFileName::CreateTempFileName(wxS("program"));
    wxRemoveFile(program);
    for (const char* folder : {"", "/skins", "/animations", "/profile", "/filter", "/lang", "/themes"})
        wxFileName::Mkdir(program + wxString::FromUTF8(folder));
    const wxString skin = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + wxS("/skins/default");
    EXPECT_EQ(symlink(skin.utf8_str(), (program + wxS("/skins/default")).utf8_str()), 0);
    med::getMovieEditorApp()->formFolders(wxFileName::DirName(program));
    static const bool loaded = [] {
        wxXmlResource::Get()->InitAllHandlers();
        return wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc");
    }();
    EXPECT_TRUE(loaded);
    return program;
}

inline void settleToolkit()
{
    for (int round = 0; round < 5; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// A click as the button sends it.
inline void clickButton(wxWindow& dialog, const char* name)
{
    auto* button = wxDynamicCast(dialog.FindWindow(XRCID(name)), wxButton);
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// While a dialog runs modally: the steps run inside its loop, then the named button ends it. Message
// boxes are answered with OK and their texts kept.
class CModalRun : public wxModalDialogHook
{
public:
    CModalRun(std::function<void(wxDialog&)> steps, const char* button) : m_steps(std::move(steps)), m_button(button)
    {
        Register();
    }
    ~CModalRun() override { Unregister(); }

    std::vector<wxString> messages;
    std::vector<wxString> captions;
    // Called as each message box opens.
    std::function<void()> onMessage;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = wxDynamicCast(dialog, wxMessageDialog)) {
            messages.push_back(box->GetMessage());
            captions.push_back(box->GetTitle());
            if (onMessage)
                onMessage();
            return wxID_OK;
        }
        dialog->CallAfter([this, dialog] {
            m_steps(*dialog);
            clickButton(*dialog, m_button);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog&)> m_steps;
    const char* m_button;
};

} // namespace effect_dialog_test
