/*
 * Builds a modal dialog from an XRC layout, fills it with picture buttons and reports which one
 * was pressed. The constructor loads the layout first, since the later lookups search the loaded
 * controls, then gives the content panel its grid and adds the buttons through addButton. Each
 * button's handler stores its action code in m_action and ends the dialog with wxID_OK. The Close
 * button ends it with wxID_CLOSE instead, and run uses that difference to choose between the
 * stored action and kActionNone.
 */
#include "app/production/finished_encoding_dialog.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "graphics/editor/bitmap_button.h"

namespace med {

namespace {

wxBitmap finishedEncodingSkinBitmap(const wxString& name)
{
    return *getSkinManager()->getBitmap(name)->getBitmap();
}

} // namespace

CFinishedEncodingDialog::CFinishedEncodingDialog(wxWindow* parent, const wxString& uploadedAddress)
{
    wxXmlResource::Get()->LoadDialog(this, parent, wxS("med.FinishedEncodingDialog"));
    XRCCTRL(*this, "FirstTextLabel", wxStaticText)
        ->SetLabel(peru::localizeWx(u"med.CFinishedEncodingDialog.title1", u"Finished encoding"));
    XRCCTRL(*this, "SecondTextLabel", wxStaticText)
        ->SetLabel(peru::localizeWx(u"med.CFinishedEncodingDialog.title2",
                                    u"The encoding was finished successfully. What would you like to do now?"));
    XRCCTRL(*this, "TopLeftIcon", wxStaticBitmap)
        ->SetBitmap(finishedEncodingSkinBitmap(wxS("32x32_slideshow_settings.png")));

    const bool withAddress = !uploadedAddress.empty();
    auto* content = XRCCTRL(*this, "ContentPanel", wxPanel);
    // Must be set before the first addButton call, which adds to the panel's sizer. Four buttons
    // fill two rows of two; with an address, five buttons take three columns and leave the last
    // cell empty.
    content->SetSizer(new wxGridSizer(2, withAddress ? 3 : 2, 0, 0));
    // The grid fills row by row: with an address, play, folder and address make the first row.
    addButton(kPlayButtonId, kActionPlayFile,
              peru::localizeWx(u"med.CFinishedEncodingDialog.playfile", u"Play the produced video file"),
              wxS("72x72_finishedEncoding_play"));
    addButton(kOpenFolderButtonId, kActionOpenFolder,
              peru::localizeWx(u"med.CFinishedEncodingDialog.openfolder", u"Open the target folder"),
              wxS("72x72_openfolder"));
    if (withAddress)
        addButton(kOpenAddressButtonId, kActionOpenAddress,
                  peru::localizeWx(u"med.CFinishedEncodingDialog.openbrowser", u"Open uploaded url in browser"),
                  wxS("72x72_openweb"));
    addButton(kNewProjectButtonId, kActionNewProject,
              peru::localizeWx(u"med.CFinishedEncodingDialog.newproject", u"Create a new Project"),
              wxS("72x72_newProject"));
    addButton(kOpenProjectButtonId, kActionOpenProject,
              peru::localizeWx(u"med.CFinishedEncodingDialog.openproject", u"Open another project"),
              wxS("72x72_openProject"));

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); }, XRCID("CloseButton"));
    // Escape presses Close: the dialog has no Cancel button for the toolkit to find.
    SetEscapeId(XRCID("CloseButton"));
    // Lays out after the last button is in; the dialog is then fitted to its content before being
    // centred, because centring depends on the final size.
    content->Layout();
    if (GetSizer())
        GetSizer()->Fit(this);
    Layout();
    if (parent)
        centreWindowOn(*parent, *this);
}

// picture is a base name that gives three skin images: 72x72_openweb becomes 72x72_openweb.png,
// 72x72_openweb_hover.png and 72x72_openweb_pressed.png. The id must be unique within the dialog,
// because the click travels up from the panel and is matched by id alone.
void CFinishedEncodingDialog::addButton(int id, std::int32_t action, const wxString& label, const wxString& picture)
{
    auto* content = XRCCTRL(*this, "ContentPanel", wxPanel);
    auto* button = new graphics::components::CBitmapButton(
        content, id, label, finishedEncodingSkinBitmap(picture + wxS(".png")),
        finishedEncodingSkinBitmap(picture + wxS("_hover.png")),
        finishedEncodingSkinBitmap(picture + wxS("_pressed.png")), wxDefaultPosition, wxDefaultSize, 0,
        wxDefaultValidator, wxS("CBitmapButton"));
    button->SetHoverAnimation(true);
    button->SetCenterBitmap(true);
    content->GetSizer()->Add(button, 1, wxEXPAND | wxALL, 5);
    Bind(
        wxEVT_BUTTON,
        [this, action](wxCommandEvent&) {
            // Stored before the modal loop ends, so run finds it once ShowModal returns.
            m_action = action;
            EndModal(wxID_OK);
        },
        id);
}

std::int32_t CFinishedEncodingDialog::run()
{
    return ShowModal() == wxID_OK ? m_action : kActionNone;
}

} // namespace med
