#pragma once
// Small helpers of the dialog tests: bounded waits for the toolkit and synthesised clicks.
#include <functional>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <vector>

namespace dialog_test {

inline bool yieldUntil(const std::function<bool()>& done)
{
    for (int round = 0; round < 2000 && !done(); ++round) {
        wxTheApp->Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    return done();
}

// Lets the toolkit work off what is queued, without waiting for anything in particular.
inline void settle()
{
    for (int round = 0; round < 5; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// A click as the button sends it; nothing happens for a disabled button, as for a user.
inline void click(wxButton* button)
{
    if (!button || !button->IsEnabled())
        return;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// Answers the message boxes: records their texts and ends them with OK.
class CMessageBoxAnswerer : public wxModalDialogHook
{
public:
    CMessageBoxAnswerer() { Register(); }
    ~CMessageBoxAnswerer() override { Unregister(); }

    std::vector<wxString> messages;
    std::vector<wxString> titles;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = wxDynamicCast(dialog, wxMessageDialog);
        if (!box)
            return wxID_NONE;
        messages.push_back(box->GetMessage());
        titles.push_back(box->GetTitle());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

} // namespace dialog_test
