#pragma once
// Message boxes a test lets the program show: each is answered with OK at once, and its text is kept.
#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace testsupport {

// Answers the message boxes with OK and keeps their texts.
class CMessageBoxes : public wxModalDialogHook
{
public:
    CMessageBoxes() { Register(); }
    ~CMessageBoxes() override { Unregister(); }
    std::vector<std::string> texts;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = wxDynamicCast(dialog, wxMessageDialog);
        if (!box)
            return wxID_NONE;
        texts.push_back(box->GetMessage().utf8_string());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

} // namespace testsupport
