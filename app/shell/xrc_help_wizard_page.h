#pragma once
// A wizard page whose content is a panel of the dialog layouts, with a help topic the wizard
// shows when the user asks for help on the page.
#include "app/core/dialogs/wizard.h"

namespace med {

class CXrcHelpWizardPage : public common::dialog::wx::CWizardPageBase
{
public:
    CXrcHelpWizardPage(common::dialog::wx::CWizard* wizard, const wxString& panelName, const wxString& helpTopic);
    ~CXrcHelpWizardPage() override;

    wxWizardPage* GetPrev() const override { return m_prev; }
    wxWizardPage* GetNext() const override { return m_next; }
    void SetPrev(wxWizardPage* page) override { m_prev = page; }
    void SetNext(wxWizardPage* page) override { m_next = page; }

    // Loads the panel into the page, sets its two labels and its icon and enters the page into
    // the wizard's page area; null when the layouts have no such panel.
    wxWindow* loadPanel(const wxString& firstText, const wxString& secondText, const wxBitmap& icon);

    wxString getPanelName() const { return m_panelName; }
    wxString getHelpTopic() const { return m_helpTopic; }

private:
    common::dialog::wx::CWizard* m_owner;
    wxString m_panelName;
    wxString m_helpTopic;
    wxWizardPage* m_prev = nullptr;
    wxWizardPage* m_next = nullptr;
};

} // namespace med
