#include "app/shell/xrc_help_wizard_page.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/xrc/xmlres.h>

namespace med {

CXrcHelpWizardPage::CXrcHelpWizardPage(common::dialog::wx::CWizard* wizard, const wxString& panelName,
                                       const wxString& helpTopic)
    : CWizardPageBase(wizard), m_owner(wizard), m_panelName(panelName), m_helpTopic(helpTopic)
{}

CXrcHelpWizardPage::~CXrcHelpWizardPage() = default;

wxWindow* CXrcHelpWizardPage::loadPanel(const wxString& firstText, const wxString& secondText, const wxBitmap& icon)
{
    wxPanel* panel = wxXmlResource::Get()->LoadPanel(this, m_panelName);
    // A page without its layout would show nothing and be entered into the page area for nothing.
    if (!panel)
        return nullptr;
    SetSizer(new wxBoxSizer(wxVERTICAL), true);
    if (wxWindow* first = panel->FindWindow(XRCID("FirstTextLabel")))
        first->SetLabel(firstText);
    if (wxWindow* second = panel->FindWindow(XRCID("SecondTextLabel")))
        second->SetLabel(secondText);
    if (auto* picture = wxDynamicCast(panel->FindWindow(XRCID("TopLeftIcon")), wxStaticBitmap))
        picture->SetBitmap(icon);
    GetSizer()->Add(panel, 1, wxEXPAND, 0);
    // A page loaded again is entered once: a window twice in a sizer would leave a dangling entry behind when
    // the page goes.
    wxSizer* pageArea = m_owner->GetPageAreaSizer();
    pageArea->Detach(this);
    pageArea->Add(this, 0, wxEXPAND, 0);
    return panel;
}

} // namespace med
