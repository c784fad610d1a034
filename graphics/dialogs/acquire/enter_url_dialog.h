#pragma once
// The small dialog that asks for the internet address of a picture.
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "framework/platform/help.h"

namespace graphics::components {

// The generated layout: a text box, an example below it, a line, and Help, "&Ok" (5100) and "&Cancel" (5101).
class CEnterURLDialogBaseFB : public wxDialog
{
public:
    CEnterURLDialogBaseFB(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                          const wxSize& size, long style);

protected:
    virtual void OnHelp(wxCommandEvent& event) { event.Skip(); }

    wxTextCtrl* m_urlText;
    wxStaticText* m_hintText;
    wxButton* m_helpButton;
    wxButton* m_okButton;
    wxButton* m_cancelButton;
};

class CEnterURLDialog : public CEnterURLDialogBaseFB
{
public:
    CEnterURLDialog(const peru::P<peru::IHelp>& help, wxWindow* parent);

    // Shows the text and lets the user change it; true (and the text taken over) only after "&Ok".
    bool EnterURL(wxString& text);

    wxTextCtrl* GetTextCtrl() const { return m_urlText; }
    wxButton* GetHelpButton() const { return m_helpButton; }

protected:
    void OnHelp(wxCommandEvent& event) override;

private:
    peru::P<peru::IHelp> m_help;
};

} // namespace graphics::components
