#pragma once
// Plays the user in window tests: runs a step on each modal dialog once its loop runs. The step must close the
// dialog; one left open is a failure, and the dialog is ended so the test goes on. A message box or file chooser
// that no test answers would wait for a user who never comes: the guard answers it at once and fails the test.
// Header only: the toolkit comes with the test program that includes it.
#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>

#include <gtest/gtest.h>

#include <wx/colordlg.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/fontdlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace testsupport {

// Message boxes and the file, folder, colour and font choosers are the desktop's own dialogs: only a hook's answer
// ends them, since EndModal does not reach their loop.
inline bool isNativeDialog(wxDialog& dialog)
{
    return dynamic_cast<wxMessageDialogBase*>(&dialog) || dynamic_cast<wxFileDialogBase*>(&dialog) ||
           dynamic_cast<wxDirDialogBase*>(&dialog) || dynamic_cast<wxColourDialog*>(&dialog) ||
           dynamic_cast<wxFontDialog*>(&dialog);
}

// What a failure says of a dialog: its class, its title and, for a message box, its text.
inline std::string describeDialog(wxDialog& dialog)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(dialog).name(), nullptr, nullptr, &status);
    std::string text = status == 0 && demangled ? demangled : typeid(dialog).name();
    std::free(demangled);
    text += " \"" + dialog.GetTitle().utf8_string() + "\"";
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(&dialog))
        text += ": " + box->GetMessage().utf8_string();
    return text;
}

// The last hook a modal dialog reaches (registered before any test's own): a desktop dialog that no test's hook
// answered would wait for a user who never comes. It is reported and answered with Cancel before it shows, and
// the test fails, instead of hanging until the runner's time-out. The toolkit's own dialogs are left to the test,
// which may end them in many ways (a step, a queued click); a step that leaves one open fails (DialogStep).
class UnexpectedDialogGuard : public wxModalDialogHook
{
public:
    UnexpectedDialogGuard() { Register(); }
    ~UnexpectedDialogGuard() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (!isNativeDialog(*dialog))
            return wxID_NONE;
        ADD_FAILURE() << "an unexpected dialog, closed with Cancel: " << describeDialog(*dialog);
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class DialogStep : public wxModalDialogHook
{
public:
    explicit DialogStep(std::function<void(wxDialog&)> step) : m_step(std::move(step)) { Register(); }
    ~DialogStep() override { Unregister(); }
    // How many dialogs came.
    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        ++shown;
        // A step cannot close a desktop dialog: a hook registered before this one answers it, or the guard.
        if (isNativeDialog(*dialog))
            return wxID_NONE;
        dialog->CallAfter([this, dialog] {
            m_step(*dialog);
            if (dialog->IsModal()) {
                ADD_FAILURE() << "the dialog stayed open: " << describeDialog(*dialog);
                dialog->EndModal(wxID_CANCEL);
            }
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog&)> m_step;
};

} // namespace testsupport
