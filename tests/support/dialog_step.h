#pragma once
// Plays the user in window tests: runs a step on each modal dialog once its loop runs. The step must close the
// dialog; one left open is a failure, and the dialog is ended so the test goes on. Header only: the toolkit comes
// with the test program that includes it.
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/modalhook.h>

namespace testsupport {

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
        dialog->CallAfter([this, dialog] {
            m_step(*dialog);
            if (dialog->IsModal()) {
                ADD_FAILURE() << "the dialog stayed open";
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
