/*
 * Lets the user pick one language of a pack from a list with flags and hands the choice back to
 * the caller instead of switching to it. The base class builds the controls and routes their
 * events to virtual handlers; the derived class sets the localized texts, fills the list and
 * answers those handlers. A run fills the list, shows the window modally and then reads the
 * selected row, whose item data leads back to the file in the pack. Replacement managers have to
 * be set before the run, since filling the list already asks them.
 */
#include "app/core/dialogs/language_dialog.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/core/dialogs/skin_manager.h"
#include "app/core/language/language_manager.h"
#include "app/core/language/toolkit_language.h"
#include "app/core/online/zvk_inet_manager.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"

namespace common::dialog::wx {

namespace {

wxString wx(const peru::String& text)
{
    return wxString::FromUTF8(text.str());
}

wxString information()
{
    return peru::localizeWx(u"common.dialog.wx.CLanguageDialog.Information", u"Information");
}

} // namespace

CLanguageDialogBase::CLanguageDialogBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                         const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    using graphics::components::translateText;
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_headerPicture = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
    column->Add(m_headerPicture);
    column->Add(0, 4);

    auto* promptRow = new wxBoxSizer(wxHORIZONTAL);
    m_flag = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
    promptRow->Add(m_flag, 0, wxTOP | wxBOTTOM | wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
    m_prompt = new wxStaticText(this, wxID_ANY, translateText("Please select a language"));
    promptRow->Add(m_prompt, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    promptRow->AddStretchSpacer();
    column->Add(promptRow, 0, wxEXPAND);

    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
    // The list alone has a proportion, so it takes the height that the other rows leave over.
    column->Add(m_list, 1, wxEXPAND | wxALL, 5);
    m_hyperlink =
        new wxHyperlinkCtrl(this, wxID_ANY, translateText("More languages"), wxS("translation"), wxDefaultPosition,
                            wxDefaultSize, wxHL_ALIGN_LEFT | wxNO_BORDER | wxHL_CONTEXTMENU);
    column->Add(m_hyperlink, 0, wxALL, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    m_okButton = new wxButton(this, wxID_ANY, translateText("OK"));
    buttonRow->Add(m_okButton, 0, wxALL, 5);
    m_cancelButton = new wxButton(this, wxID_ANY, translateText("Cancel"));
    buttonRow->Add(m_cancelButton, 0, wxALL, 5);
    column->Add(buttonRow, 0, wxEXPAND);
    SetSizer(column);

    // These name the base's virtual handlers, so once the dialog is fully constructed an event
    // reaches the derived class's override.
    m_hyperlink->Bind(wxEVT_HYPERLINK, &CLanguageDialogBase::onHyperlink, this);
    m_okButton->Bind(wxEVT_BUTTON, &CLanguageDialogBase::onOK, this);
    m_cancelButton->Bind(wxEVT_BUTTON, &CLanguageDialogBase::onCancel, this);
}

// Skipping leaves the click to the toolkit, which then opens the address in a browser. An override
// that handles the click itself must therefore not skip.
void CLanguageDialogBase::onHyperlink(wxHyperlinkEvent& event)
{
    event.Skip();
}

// ---------------------------------------------------------------------------------------------

CLanguageDialog::CLanguageDialog(wxWindow* parent, const wxBitmap& headerPicture)
    : CLanguageDialogBase(parent, wxID_ANY, graphics::components::translateText("Select Language"), wxDefaultPosition,
                          wxSize(420, 298), wxDEFAULT_DIALOG_STYLE)
{
    if (headerPicture.IsOk())
        m_headerPicture->SetBitmap(headerPicture);
    else
        m_headerPicture->Hide();
    // Replaces the size given to the constructor: a picture 600 wide asks for 600 x 500, and no
    // usable picture for 400 x 500, each before the bound of the screen.
    const int width = headerPicture.IsOk() && headerPicture.GetWidth() > 0 ? headerPicture.GetWidth() : 400;
    // The skin's picture sets the width; the screen bounds it.
    SetSize(peru::fitSizeInto(wxSize(width, 500), peru::displayAreaOf(*this)));

    m_list->InsertColumn(0, peru::localizeWx(u"common.dialog.wx.CLanguageDialog.Language", u"Language"),
                         wxLIST_FORMAT_LEFT, 250);
    m_list->InsertColumn(1, peru::localizeWx(u"common.dialog.wx.CLanguageDialog.NativeName", u"Native Name"),
                         wxLIST_FORMAT_LEFT, 150);
    m_list->InsertColumn(2, peru::localizeWx(u"common.dialog.wx.CLanguageDialog.Comment", u"Comment"),
                         wxLIST_FORMAT_LEFT, 150);
    m_prompt->SetLabel(peru::localizeWx(u"common.dialog.wx.CLanguageDialog.Select_Language",
                                        u"Please select the language you would like to use."));
    m_hyperlink->SetLabel(peru::localizeWx(u"common.dialog.wx.CLanguageDialog.AdditionalLanguage",
                                           u"Is your language not available? Click here!"));
    m_okButton->SetLabel(peru::localizeWx(u"common.dialog.wx.OK", u"OK"));
    m_cancelButton->SetLabel(peru::localizeWx(u"common.dialog.wx.Cancel", u"Cancel"));
    SetTitle(peru::localizeWx(u"common.dialog.wx.CLanguageDialog.Title", u"Select Language"));
    // Escape clicks Cancel: the toolkit looks for a button of its own Cancel id, which this one has not.
    SetEscapeId(m_cancelButton->GetId());

    // SetImageList() leaves the ownership here, unlike AssignImageList(), so this object has to
    // outlive its use by the list control.
    m_images = std::make_unique<wxImageList>(16, 16, true);
    m_list->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
}

// This body runs before m_images is released, while the list control, a child window, is destroyed
// only later by the base class. That gap is why the two are parted here.
CLanguageDialog::~CLanguageDialog()
{
    // The list must not draw with the image list once it is gone.
    m_list->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

// A replacement is a plain pointer that this dialog never deletes, so its owner keeps it alive as
// long as the dialog may use it. Setting null goes back to the process-wide manager.
zvk_lang::CLanguageManager& CLanguageDialog::languages() const
{
    return m_languages ? *m_languages : zvk_lang::CLanguageManager::getInstance();
}

CSkinManager& CLanguageDialog::skins() const
{
    return m_skins ? *m_skins : CSkinManager::getInstance();
}

// Rebuilds the rows and their images from the pack. Row, file index and image number count
// separately: if file 0 has no picture and file 1 is null, file 2 becomes row 1 with item data 2
// and image 0.
void CLanguageDialog::fillList(const peru::String& packName)
{
    m_list->DeleteAllItems();
    m_images->RemoveAll();
    // The image list numbers its images from 0 in the order of adding, so this goes up only when
    // one is added and starts again after RemoveAll().
    int nextImage = 0;
    const zvk_lang::CLanguageID current = languages().getLanguage();
    const std::int32_t count = languages().getFileCount(packName);
    bool currentHasFlag = false;
    long currentItem = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        const peru::P<zvk_lang::CLanguageFile> file = languages().getFile(packName, i);
        if (!file)
            continue;
        const long item =
            m_list->InsertItem(m_list->GetItemCount(), wxString::Format("%s - %s", wx(file->getEnglishLanguageName()),
                                                                        wx(file->getEnglishCountryName())));
        // run() finds the file by this index and not by the row number, which falls behind as soon
        // as a null file is skipped.
        m_list->SetItemData(item, i);
        m_list->SetItem(
            item, 1, wxString::Format("%s - %s", wx(file->getNativeLanguageName()), wx(file->getNativeCountryName())));
        m_list->SetItem(item, 2, wx(file->getComment()));
        const bool isCurrent = file->getLanguageID() == current;
        if (const wxBitmap* flag = skins().getFlagBitmap(file->getLanguageID())) {
            m_images->Add(*flag);
            m_list->SetItemImage(item, nextImage++);
            if (isCurrent) {
                m_flag->SetBitmap(*flag);
                currentHasFlag = true;
            }
        } else {
            // Reached only when neither the language's own flag nor the picture for unknown ones
            // was found; -1 means a row without an image.
            m_list->SetItemImage(item, -1);
        }
        // If two files carry the current language, the later row is the one selected.
        if (isCurrent)
            currentItem = item;
    }
    // The mask names both states, so the rows other than the current one lose them. With no match
    // currentItem stays -1, nothing is selected, and OK will ask for a choice.
    for (long item = 0; item < m_list->GetItemCount(); ++item) {
        const long state = item == currentItem ? (wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED) : 0;
        m_list->SetItemState(item, state, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    }
    if (currentItem >= 0)
        m_list->EnsureVisible(currentItem);
    // Hides a flag left from an earlier fill when the current language has none now; the layout
    // then closes or opens the gap beside the prompt.
    m_flag->Show(currentHasFlag);
    Layout();
}

bool CLanguageDialog::run(const peru::P<zvk_manager2::CZvkInetManager>& online, const peru::String& packName,
                          zvk_lang::CLanguageID& language)
{
    m_online = online;
    m_hyperlink->Show(online != nullptr);
    fillList(packName);
    peru::centreOnOwner(*this);
    // Left to the toolkit, the window is made only as it shows, at the screen's corner, and a window manager keeps
    // it there.
    peru::makeWindowAtItsPlace(*this);
    m_list->SetFocus();
    // Read before the window opens, so the choice is compared with the language that was active
    // then.
    const zvk_lang::CLanguageID current = languages().getLanguage();
    const int result = ShowModal();

    // Ending the modal state only hides the window, so its list can still be read. onOK() does not
    // close without a selected row, so after OK there is one to find.
    const long selected = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (selected >= 0) {
        const peru::P<zvk_lang::CLanguageFile> file =
            languages().getFile(packName, static_cast<std::int32_t>(m_list->GetItemData(selected)));
        // With a row selected, Cancel, a file that is no longer found and the language already in
        // use give the empty identifier. Only a different language is handed on, together with the
        // note about the restart.
        if (result != wxID_OK || !file) {
            language = zvk_lang::CLanguageID();
        } else if (file->getLanguageID() != current) {
            language = file->getLanguageID();
            wxMessageBox(peru::localizeWx(u"CSelectLanguageDialog.NewLanguageAfterRestart",
                                          u"The new language will become active the next time the program is started."),
                         information(), wxOK | wxCENTRE, this);
        } else {
            language = zvk_lang::CLanguageID();
        }
    }
    // The online manager is held only for the time of the run; afterwards a click on the link does
    // nothing.
    m_online = nullptr;
    return result == wxID_OK;
}

void CLanguageDialog::onHyperlink(wxHyperlinkEvent&)
{
    // Never the toolkit's default browser call: the link's address is the key of the link table.
    if (m_online)
        m_online->openLink(peru::String("translation"));
}

// Without a selected row the dialog stays open: the user gets a message and the focus returns to
// the list.
void CLanguageDialog::onOK(wxCommandEvent&)
{
    if (m_list->GetSelectedItemCount() > 0) {
        EndModal(wxID_OK);
        return;
    }
    wxMessageBox(peru::localizeWx(u"common.dialog.wx.CLanguageDialog.PleaseChooseALanguage",
                                  u"Please choose one language from the list"),
                 information(), wxOK | wxCENTRE, this);
    m_list->SetFocus();
}

void CLanguageDialog::onCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

} // namespace common::dialog::wx
