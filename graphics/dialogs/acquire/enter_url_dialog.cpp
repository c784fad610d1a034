/*
 * Runs a small modal dialog for one line of text and hands the text back only on the confirming
 * result. The base constructor creates and lays out the controls; the derived one then hides Help
 * when there is no help object and ties F1 to the same handler. EnterURL is the one place where
 * the caller's string is read and written.
 */
#include "graphics/dialogs/acquire/enter_url_dialog.h"

#include <wx/accel.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"

namespace graphics::components {

CEnterURLDialogBaseFB::CEnterURLDialogBaseFB(wxWindow* parent, wxWindowID id, const wxString& title,
                                             const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(8);
    m_urlText = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
    column->Add(m_urlText, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    m_hintText = new wxStaticText(this, wxID_ANY, translateText("Example: http://www.example.com/picture.jpg"));
    column->Add(m_hintText, 0, wxALL, 8);
    column->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_helpButton = new wxButton(this, wxID_ANY, translateText("Help"));
    buttons->Add(m_helpButton, 0, wxALL, 5);
    buttons->AddStretchSpacer();
    m_okButton = new wxButton(this, 5100, translateText("&Ok"));
    buttons->Add(m_okButton, 0, wxALL, 5);
    m_cancelButton = new wxButton(this, 5101, translateText("&Cancel"));
    buttons->Add(m_cancelButton, 0, wxALL, 5);
    column->Add(buttons, 0, wxEXPAND | wxALL, 3);
    SetSizer(column);
    Layout();
    // OnHelp is virtual, so a click reaches the derived override although the base class's member
    // is bound here.
    m_helpButton->Bind(wxEVT_BUTTON, &CEnterURLDialogBaseFB::OnHelp, this);
}

CEnterURLDialog::CEnterURLDialog(const peru::P<peru::IHelp>& help, wxWindow* parent)
    : CEnterURLDialogBaseFB(parent, wxID_ANY, translateText("Enter the internet address"), wxDefaultPosition,
                            wxSize(368, 138), wxDEFAULT_DIALOG_STYLE),
      m_help(help)
{
    m_helpButton->Show(m_help != nullptr);
    // F1 presses Help.
    wxAcceleratorEntry f1(wxACCEL_NORMAL, WXK_F1, m_helpButton->GetId());
    SetAcceleratorTable(wxAcceleratorTable(1, &f1));
    Bind(wxEVT_MENU, &CEnterURLDialog::OnHelp, this, m_helpButton->GetId());
    // The base class laid out the row before Help could be hidden, so the sizers run again.
    Layout();
    peru::keepContentWhole(*this);
}

bool CEnterURLDialog::EnterURL(wxString& text)
{
    peru::centreOnOwner(*this);
    // Filled on each call, so a reused dialog does not show the text of an earlier call.
    m_urlText->SetValue(text);
    if (ShowModal() != 5100)
        return false;
    // Reached with result 5100 alone; any other result leaves the caller's string as it was.
    text = m_urlText->GetValue();
    return true;
}

void CEnterURLDialog::OnHelp(wxCommandEvent&)
{
    // F1 stays bound while the button is hidden, so the help object can be null here.
    if (m_help)
        m_help->showTopic(peru::fromWxString("graphics_enter_url"));
}

} // namespace graphics::components
