/*
 * Builds one form of four number rows for two dialog classes, which differ here only in type and
 * default size. buildValueRowsForm creates the controls as children of the dialog and stores them
 * in the form part of the same object. Each constructor calls it first and then binds the help
 * button, and each destructor undoes that binding.
 */
#include "graphics/dialogs/shape/move_resize_dialog_base.h"

#include <wx/sizer.h>

#include "framework/core/toolkit/glue.h"

namespace graphics::components {

namespace {

// Both layouts are the same form.
void buildValueRowsForm(wxDialog& dialog, CValueRowsForm& form)
{
    dialog.SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    // A spacer of 4 pixels keeps the header off the upper edge.
    mainSizer->Add(0, 4, 0, wxEXPAND, 5);

    form.m_pHeaderLabel = new wxStaticText(&dialog, wxID_ANY, translateText("m_pHeaderLabel"));
    mainSizer->Add(form.m_pHeaderLabel, 0, wxALL, 5);

    // The four rows match the length of the control arrays in CValueRowsForm; the loop below fills
    // three cells in each pass.
    auto* grid = new wxFlexGridSizer(4, 3, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    for (int row = 0; row < 4; ++row) {
        form.m_pRowLabels[row] = new wxStaticText(&dialog, wxID_ANY, translateText("m_pRowLabel"));
        grid->Add(form.m_pRowLabels[row], 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        // The box is 60 pixels wide, and -1 leaves the height to the toolkit.
        form.m_pRowTexts[row] = new wxTextCtrl(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
        grid->Add(form.m_pRowTexts[row], 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        form.m_pUnitLabels[row] = new wxStaticText(&dialog, wxID_ANY, translateText("m_pUnitLabel"));
        grid->Add(form.m_pUnitLabels[row], 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    }
    // The only item with a proportion: it takes the spare height and so keeps the line and the
    // buttons at the bottom.
    mainSizer->Add(grid, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);

    form.m_pStaticLine = new wxStaticLine(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    mainSizer->Add(form.m_pStaticLine, 0, wxEXPAND | wxALL, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    // The id is generated by the toolkit, so the binding and the accelerator table both ask the
    // button for it.
    form.m_pHelpButton = new wxButton(&dialog, wxID_ANY, translateText("m_pHelpButton"));
    buttonRow->Add(form.m_pHelpButton, 0, wxALL, 5);
    buttonRow->AddStretchSpacer();
    // wxDialog itself ends the modal run for the stock ids of this button and the next, so neither
    // needs a handler.
    form.m_pOKButton = new wxButton(&dialog, wxID_OK, translateText("m_pOKButton"));
    buttonRow->Add(form.m_pOKButton, 0, wxALL, 5);
    form.m_pAbortButton = new wxButton(&dialog, wxID_CANCEL, translateText("m_pAbortButton"));
    buttonRow->Add(form.m_pAbortButton, 0, wxALL, 5);
    mainSizer->Add(buttonRow, 0, wxEXPAND, 5);

    // From here the dialog owns the sizers and deletes them.
    dialog.SetSizer(mainSizer);
    dialog.Layout();
}

} // namespace

// Help is caught on the dialog by the button's id, so the command the accelerator table sends with that id
// arrives there too.
CMoveResizeDialogBaseFB::CMoveResizeDialogBaseFB(wxWindow* parent, wxWindowID id, const wxString& title,
                                                 const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    // Must come before Bind: the help button's pointer is null until the form is built.
    buildValueRowsForm(*this, *this);
    Bind(wxEVT_BUTTON, &CMoveResizeDialogBaseFB::OnHelp, this, m_pHelpButton->GetId());
}

CMoveResizeDialogBaseFB::~CMoveResizeDialogBaseFB()
{
    // The same id, method and object as in Bind are needed to find the entry. The button still
    // exists, as child windows go only with the base class.
    Unbind(wxEVT_BUTTON, &CMoveResizeDialogBaseFB::OnHelp, this, m_pHelpButton->GetId());
}

CScaleMarginsDialogBaseFB::CScaleMarginsDialogBaseFB(wxWindow* parent, wxWindowID id, const wxString& title,
                                                     const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    // As in the other dialog, the form has to exist before its help button can be asked for an id.
    buildValueRowsForm(*this, *this);
    Bind(wxEVT_BUTTON, &CScaleMarginsDialogBaseFB::OnHelp, this, m_pHelpButton->GetId());
}

CScaleMarginsDialogBaseFB::~CScaleMarginsDialogBaseFB()
{
    // Runs while the help button is still alive, since the base class destroys the children later.
    Unbind(wxEVT_BUTTON, &CScaleMarginsDialogBaseFB::OnHelp, this, m_pHelpButton->GetId());
}

} // namespace graphics::components
