#pragma once
// The wizard shown at start without a project and on New: two large buttons create a project,
// which leads to the choice of the aspect ratio, or open a project file.
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "app/core/dialogs/wizard.h"

class wxCommandEvent;
class wxUpdateUIEvent;
class wxWizardEvent;

namespace med {

class CNewProjectWizard : public common::dialog::wx::CWizard
{
public:
    static constexpr int kWizardId = 6243;
    static constexpr int kCreateButtonId = 6244;
    static constexpr int kOpenButtonId = 6245;

    // What run() returns.
    enum Result { resultNone = 0, resultNewProject = 1, resultOpenFile = 2 };

    class CNewProjectWizardPage : public common::dialog::wx::CWizardPageBase
    {
    public:
        CNewProjectWizardPage(CNewProjectWizard* wizard, const wxString& name, const wxString& helpTopic,
                              bool finishAllowed);

        bool isFinishAllowed() const { return m_finishAllowed; }
        const wxString& getPageName() const { return m_pageName; }
        const wxString& getHelpTopic() const { return m_helpTopic; }
        // The last page may end the wizard only when it allows finishing.
        bool isComplete() override { return GetNext() != nullptr || m_finishAllowed; }

    private:
        wxString m_pageName;
        wxString m_helpTopic;
        bool m_finishAllowed;
    };

    // fileTypes: the open dialog's filter entries ("description|pattern"); defaultLocation: the folder
    // it starts in until a project folder is remembered.
    CNewProjectWizard(wxWindow* parent, const wxArrayString& fileTypes, const wxString& defaultLocation);
    ~CNewProjectWizard() override;

    // Builds both pages; once, after construction.
    void collectPages();
    // A Result; resultNone when the wizard was cancelled.
    int run(bool cancelDisabled, bool startOnAspectPage);
    // 1 for 16:9, 2 for 4:3.
    int getAspectChoice() const;
    wxString getSelectedFile() const { return m_selectedFile; }

    CNewProjectWizardPage* getFirstPage() const { return m_firstPage; }
    CNewProjectWizardPage* getAspectPage() const { return m_aspectPage; }

protected:
    virtual wxString getFirstPageHelpTopic() const = 0;
    virtual wxString getFirstPageTitle() const = 0;
    virtual wxString getFirstPageDescription() const = 0;

    // The application's open dialog over the wizard, starting in the remembered project folder.
    virtual wxArrayString runOpenProjectDialog(const wxString& wildcard);

    void onPageChanged(wxWizardEvent& event) override;
    void onUpdateUI(wxUpdateUIEvent& event) override;

private:
    CNewProjectWizardPage* createPage(const wxString& name, const wxString& helpTopic, const wxString& title,
                                      const wxString& description, const wxString& icon, bool finishAllowed);
    void setNavigationOff(bool off);
    void onCreate(wxCommandEvent& event);
    void onOpen(wxCommandEvent& event);
    void onWizardHelp(wxWizardEvent& event);

    CNewProjectWizardPage* m_firstPage = nullptr;
    CNewProjectWizardPage* m_aspectPage = nullptr;
    int m_result = resultNone;
    std::vector<CNewProjectWizardPage*> m_pages;
    wxArrayString m_fileTypes;
    wxString m_defaultLocation;
    wxString m_selectedFile;
    // The base's own flag is not readable, and its Next button would otherwise come back on idle.
    bool m_navigationOff = false;
};

class CNewProjectWizardSlideshow : public CNewProjectWizard
{
public:
    CNewProjectWizardSlideshow(wxWindow* parent, const wxArrayString& fileTypes, const wxString& defaultLocation)
        : CNewProjectWizard(parent, fileTypes, defaultLocation)
    {}

protected:
    wxString getFirstPageHelpTopic() const override;
    wxString getFirstPageTitle() const override;
    wxString getFirstPageDescription() const override;
};

} // namespace med
