/*
 * Runs a two-page wizard that ends with either a new project and its aspect ratio or a project
 * file to open. collectPages must come after construction and before run, because run and
 * getAspectChoice look up controls on the pages it builds. The large buttons record the choice in
 * m_result: onCreate moves on to the aspect page, while onOpen ends the dialog itself once a file
 * is picked. The navigation buttons stay off while the first page shows, and a derived class
 * supplies that page's texts and help topic.
 */
#include "app/production/new_project_wizard.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/wizard.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "graphics/editor/bitmap_button.h"

namespace med {

namespace {

// Each name serves both as the XRC resource to load and as the page name; onPageChanged recognises
// the first page by it.
const wxString kNewProjectFirstPage = wxS("med.NewProjectWizard.1");
const wxString kNewProjectAspectPage = wxS("med.NewProjectWizard.2");

wxBitmap newProjectSkinBitmap(const wxString& name)
{
    return *getSkinManager()->getBitmap(name)->getBitmap();
}

// The picture is a base name from which three skin files are formed: "72x72_newProject" gives
// "72x72_newProject.png", "72x72_newProject_hover.png" and "72x72_newProject_pressed.png". All
// three must exist in the skin. The parent window owns the button.
graphics::components::CBitmapButton* newProjectButton(wxWindow* parent, int id, const wxString& label,
                                                      const wxString& picture)
{
    auto* button = new graphics::components::CBitmapButton(
        parent, id, label, newProjectSkinBitmap(picture + wxS(".png")),
        newProjectSkinBitmap(picture + wxS("_hover.png")), newProjectSkinBitmap(picture + wxS("_pressed.png")),
        wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, wxS("CBitmapButton"));
    button->SetHoverAnimation(true);
    button->SetCenterBitmap(true);
    button->SetMinSize(wxSize(190, 190));
    return button;
}

} // namespace

CNewProjectWizard::CNewProjectWizardPage::CNewProjectWizardPage(CNewProjectWizard* wizard, const wxString& name,
                                                                const wxString& helpTopic, bool finishAllowed)
    : CWizardPageBase(wizard), m_pageName(name), m_helpTopic(helpTopic), m_finishAllowed(finishAllowed)
{}

CNewProjectWizard::CNewProjectWizard(wxWindow* parent, const wxArrayString& fileTypes, const wxString& defaultLocation)
{
    // Must be set before Create, which builds the button row and adds Help only if the style is
    // already there.
    SetExtraStyle(wxWIZARD_EX_HELPBUTTON);
    Create(parent, kWizardId, peru::localizeWx(u"med.CNewProjectWizard.title", u"New project"), wxNullBitmap,
           wxDefaultPosition, wxDEFAULT_DIALOG_STYLE);
    SetBorder(-5);
    setNextLabel(peru::localizeWx(u"med.CNewProjectWizard.nextbutton", u"&Next >"));
    setBackLabel(peru::localizeWx(u"med.CNewProjectWizard.prevbutton", u"< &Back"));
    setHelpLabel(peru::localizeWx(u"med.CNewProjectWizard.helpbutton", u"&Help"));
    setCancelLabel(peru::localizeWx(u"med.CNewProjectWizard.cancelbutton", u"&Cancel"));
    setFinishLabel(peru::localizeWx(u"med.CNewProjectWizard.finishbutton", u"&New project"));
    if (parent)
        centreWindowOn(*parent, *this);
    m_fileTypes = fileTypes;
    m_defaultLocation = defaultLocation;

    // Button clicks are command events and travel up the window hierarchy, so the wizard receives
    // them here although the buttons sit in a panel inside a page. The ids tell the two apart.
    Bind(wxEVT_BUTTON, &CNewProjectWizard::onCreate, this, kCreateButtonId);
    Bind(wxEVT_BUTTON, &CNewProjectWizard::onOpen, this, kOpenButtonId);
    Bind(wxEVT_WIZARD_HELP, &CNewProjectWizard::onWizardHelp, this);
}

// The pages are child windows and go with the wizard.
CNewProjectWizard::~CNewProjectWizard() = default;

// Loads the panel named like the page into it, then fills heading, description and icon. The XRC
// panel must therefore contain controls with the three names looked up below.
CNewProjectWizard::CNewProjectWizardPage* CNewProjectWizard::createPage(const wxString& name, const wxString& helpTopic,
                                                                        const wxString& title,
                                                                        const wxString& description,
                                                                        const wxString& icon, bool finishAllowed)
{
    auto* page = new CNewProjectWizardPage(this, name, helpTopic, finishAllowed);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* panel = wxXmlResource::Get()->LoadPanel(page, name);
    sizer->Add(panel, 1, wxEXPAND);
    page->SetSizer(sizer);
    XRCCTRL(*page, "FirstTextLabel", wxStaticText)->SetLabel(title);
    XRCCTRL(*page, "SecondTextLabel", wxStaticText)->SetLabel(description);
    XRCCTRL(*page, "TopLeftIcon", wxStaticBitmap)->SetBitmap(newProjectSkinBitmap(icon));
    // Adding the page to this sizer makes the wizard large enough for it.
    GetPageAreaSizer()->Add(page, 1, wxEXPAND);
    return page;
}

// Calls the pure virtual getters for the first page's texts, so it cannot be moved into the
// constructor, where the derived class does not exist yet.
void CNewProjectWizard::collectPages()
{
    m_firstPage = createPage(kNewProjectFirstPage, getFirstPageHelpTopic(), getFirstPageTitle(),
                             getFirstPageDescription(), wxS("32x32_create_new_project.png"), false);
    auto* content = XRCCTRL(*m_firstPage, "ContentPanel", wxPanel);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // The stretch spacers on all four sides keep the pair of buttons centred when the page grows.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    column->AddStretchSpacer();
    row->AddStretchSpacer();
    row->Add(newProjectButton(content, kCreateButtonId,
                              peru::localizeWx(u"med.CNewProjectWizard.newproject", u"Create new project"),
                              wxS("72x72_newProject")),
             0, wxALL, 5);
    row->Add(newProjectButton(content, kOpenButtonId,
                              peru::localizeWx(u"med.CNewProjectWizard.openproject", u"Open existing project"),
                              wxS("72x72_openProject")),
             0, wxALL, 5);
    row->AddStretchSpacer();
    column->Add(row, 0, wxEXPAND);
    column->AddStretchSpacer();
    content->SetSizer(column);

    m_aspectPage = createPage(kNewProjectAspectPage, wxS("med_CNewProjectWizardSelectAspect"),
                              peru::localizeWx(u"med.CNewProjectWizard.aspectpage.firsttitle", u"Create new project"),
                              peru::localizeWx(u"med.CNewProjectWizard.aspectpage.secondtitle",
                                               u"Please select the desired aspect ratio for your project."),
                              wxS("32x32_select_aspect_ratio.png"), true);
    XRCCTRL(*m_aspectPage, "WidescreenAspectBitmap", wxStaticBitmap)
        ->SetBitmap(newProjectSkinBitmap(wxS("16_9_icon.png")));
    XRCCTRL(*m_aspectPage, "NormalAspectBitmap", wxStaticBitmap)->SetBitmap(newProjectSkinBitmap(wxS("4_3_icon.png")));

    m_pages.push_back(m_firstPage);
    m_pages.push_back(m_aspectPage);
    // Linked in both directions: onCreate follows the next link, and Back on the aspect page
    // follows the previous one. The first page counts as complete only through its next link, as
    // it does not allow finishing.
    m_firstPage->SetNext(m_aspectPage);
    m_aspectPage->SetPrev(m_firstPage);
}

// Preselects the radio button from the application's current aspect ratio, where 1 means
// widescreen as in getAspectChoice.
int CNewProjectWizard::run(bool cancelDisabled, bool startOnAspectPage)
{
    const bool widescreen = getMovieEditorApp()->getAspectRatio() == 1;
    XRCCTRL(*m_aspectPage, widescreen ? "WidescreenAspectRadio" : "NormalAspectRadio", wxRadioButton)->SetValue(true);
    disableCancel(cancelDisabled);
    wxWizardPage* start = m_aspectPage;
    if (startOnAspectPage) {
        // Starting here skips the button that would record the choice, so the result is set in
        // advance.
        m_result = resultNewProject;
    } else {
        setNavigationOff(true);
        m_result = resultNone;
        start = m_firstPage;
    }
    // m_result counts only if the wizard ended normally. If the user opens the file dialog,
    // dismisses it and then cancels the wizard, m_result still holds resultOpenFile, but the
    // caller gets resultNone.
    return RunWizard(start) ? m_result : resultNone;
}

// Reads the radio button itself, so it can be called after run as long as the wizard exists.
int CNewProjectWizard::getAspectChoice() const
{
    return XRCCTRL(*m_aspectPage, "WidescreenAspectRadio", wxRadioButton)->GetValue() ? 1 : 2;
}

// Flag and base state must change together: onUpdateUI goes by the flag, and would otherwise undo
// or keep the disabled state on idle.
void CNewProjectWizard::setNavigationOff(bool off)
{
    m_navigationOff = off;
    disableNavigation(off);
}

void CNewProjectWizard::onPageChanged(wxWizardEvent& event)
{
    // The base handles the event first, so that setNavigationOff has the last word on the buttons.
    CWizard::onPageChanged(event);
    auto* page = dynamic_cast<CNewProjectWizardPage*>(event.GetPage());
    // Going Back to the first page switches navigation off again; any other page, or none,
    // switches it on.
    setNavigationOff(page && page->getPageName() == kNewProjectFirstPage);
}

void CNewProjectWizard::onUpdateUI(wxUpdateUIEvent& event)
{
    if (m_navigationOff)
        event.Enable(false);
    else
        CWizard::onUpdateUI(event);
}

void CNewProjectWizard::onCreate(wxCommandEvent&)
{
    m_result = resultNewProject;
    // Does the work of the disabled Next button. Showing the next page raises a page change, and
    // onPageChanged then turns navigation back on.
    if (wxWizardPage* page = GetCurrentPage())
        ShowPage(page->GetNext(), true);
}

void CNewProjectWizard::onOpen(wxCommandEvent&)
{
    m_result = resultOpenFile;
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    // The default location serves until a project folder is remembered.
    if (!m_defaultLocation.empty() && app->getLastFolder(wxS("loadProject")).GetPath().empty())
        app->setLastFolder(wxS("loadProject"), wxFileName::DirName(m_defaultLocation));
    // The zero character turns off wxJoin's escaping, which would otherwise put a backslash before
    // each '|' inside an entry. "A|*.a" and "B|*.b" thus become "A|*.a|B|*.b", the form a wx file
    // dialog expects.
    const wxArrayString files = runOpenProjectDialog(wxJoin(m_fileTypes, '|', '\0'));
    // Nothing picked: the wizard stays open on the first page, and the user can still choose
    // either button.
    if (files.empty())
        return;
    m_selectedFile = files[0];
    // EndModal is valid only while the dialog runs modally, and wxID_OK makes RunWizard report
    // success. Otherwise the return code is set and the window hidden by hand.
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        SetReturnCode(wxID_OK);
        Hide();
    }
}

// The "loadProject" key must be the one onOpen checks and seeds, or the default location would
// have no effect on this dialog.
wxArrayString CNewProjectWizard::runOpenProjectDialog(const wxString& wildcard)
{
    return getMovieEditorApp()->runOpenFilesDialog(this, wxString(), wildcard, false, wxS("loadProject"));
}

void CNewProjectWizard::onWizardHelp(wxWizardEvent& event)
{
    // A page of another type, or none, has no help topic and is ignored.
    if (auto* page = dynamic_cast<CNewProjectWizardPage*>(event.GetPage()))
        getMovieEditorApp()->showHelpTopic(page->getHelpTopic());
}

wxString CNewProjectWizardSlideshow::getFirstPageHelpTopic() const
{
    return wxS("med_CNewProjectWizardSlideshow_firstpage");
}

wxString CNewProjectWizardSlideshow::getFirstPageTitle() const
{
    return peru::localizeWx(u"med.CNewProjectWizardSlideshow.firstpage.firsttitle", u"What would you like to do?");
}

wxString CNewProjectWizardSlideshow::getFirstPageDescription() const
{
    return peru::localizeWx(u"med.CNewProjectWizardSlideshow.firstpage.secondtitle",
                            u"You can choose between creating a new project or opening an existing one.");
}

} // namespace med
