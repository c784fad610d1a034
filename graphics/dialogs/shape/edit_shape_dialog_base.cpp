/*
 * Builds the control tree of the shape dialog in one constructor: a row of radio buttons with icon
 * slots, a grid of style controls, a panel for the preview and the button row. The pen, brush and
 * preview panels get a sizer but no content, so a derived class can put its own controls into
 * them. Two local helpers add a radio-and-icon column and an empty grid cell, and the order of
 * their calls fixes both the radio group and the grid positions. The constructor binds the help
 * button's handler and the destructor unbinds it.
 */
#include "graphics/dialogs/shape/edit_shape_dialog_base.h"

#include <wx/sizer.h>
#include <wx/statbox.h>

#include "framework/core/toolkit/glue.h"

namespace graphics::components {

namespace {

// One column of the kinds row: the radio button above its icon.
wxRadioButton* shapeKindColumn(wxWindow* box, wxSizer* row, int id, long style, wxStaticBitmap*& icon)
{
    // The radio button is the return value and the icon comes back through the reference
    // parameter, so one call fills both members of a kind.
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* radio = new wxRadioButton(box, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style);
    column->Add(radio, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // There is no bitmap yet, so the fixed size of 40 by 40 reserves the icon's room in the
    // layout.
    icon = new wxStaticBitmap(box, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxSize(40, 40), 0);
    column->Add(icon, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // Proportion 1 for each column spreads the kinds evenly over the width of the row.
    row->Add(column, 1, wxEXPAND, 5);
    return radio;
}

// A grid sizer places its items in the order they are added, so a cell with nothing to show still
// needs an item; without it the following controls would slide one column to the left. The height
// is the least the spacer takes, 0 unless the caller asks for more.
void shapeStretchCell(wxFlexGridSizer* grid, int height = 0)
{
    grid->Add(0, height, 1, wxEXPAND, 5);
}

} // namespace

CEditShapeDialogBaseFB::CEditShapeDialogBaseFB(wxWindow* parent, wxWindowID id, const wxString& title,
                                               const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    // Default sizes for both bounds set no minimum and no maximum, so code that later grows the
    // dialog is not held back here.
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    auto* bodySizer = new wxBoxSizer(wxHORIZONTAL);
    auto* boxesSizer = new wxBoxSizer(wxVERTICAL);

    // The controls are the dialog's children beside their boxes, not the boxes' own: a box that holds its
    // controls takes the extent they were last laid out over as its best size, and never shrinks again.
    auto* kindsBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxEmptyString), wxHORIZONTAL);
    wxWindow* kinds = this;
    // wxRB_GROUP starts a new group and the radio buttons created after it with style 0 join it.
    // Any kind created before this one would fall outside the group and no longer exclude the
    // others.
    m_pRectangleRadio = shapeKindColumn(kinds, kindsBox, kRectangleRadio, wxRB_GROUP, m_pRectangleIcon);
    m_pRoundedRectangleRadio = shapeKindColumn(kinds, kindsBox, kRoundedRectangleRadio, 0, m_pRoundedRectangleIcon);
    m_pEllipseRadio = shapeKindColumn(kinds, kindsBox, kEllipseRadio, 0, m_pEllipseIcon);
    m_pStarRadio = shapeKindColumn(kinds, kindsBox, kStarRadio, 0, m_pStarIcon);
    m_pTrapezeRadio = shapeKindColumn(kinds, kindsBox, kTrapezeRadio, 0, m_pTrapezeIcon);
    m_pParallelogramRadio = shapeKindColumn(kinds, kindsBox, kParallelogramRadio, 0, m_pParallelogramIcon);
    m_pTriangleRadio = shapeKindColumn(kinds, kindsBox, kTriangleRadio, 0, m_pTriangleIcon);
    boxesSizer->Add(kindsBox, 0, wxEXPAND | wxALL, 5);

    auto* styleBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxEmptyString), wxVERTICAL);
    wxWindow* styles = this;
    // Seven rows of three cells, 21 items in all: label, control and value or spacer. A row added
    // below needs three items and a larger row count.
    auto* grid = new wxFlexGridSizer(7, 3, 0, 0);
    // Only the middle column takes spare width, which lets the expanding panels and sliders widen
    // while the labels keep their size.
    grid->AddGrowableCol(1);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    m_pChangePenLabel = new wxStaticText(styles, wxID_ANY, translateText("m_pChangePenLabel"));
    grid->Add(m_pChangePenLabel, 0, wxALL, 5);
    m_pPenPanel = new wxPanel(styles, wxID_ANY);
    // The sizer is empty on purpose: a control added to it later is laid out with the panel.
    m_pPenPanel->SetSizer(new wxBoxSizer(wxHORIZONTAL));
    grid->Add(m_pPenPanel, 1, wxEXPAND, 5);
    shapeStretchCell(grid);

    shapeStretchCell(grid);
    m_pNoPenCheckbox = new wxCheckBox(styles, kNoPenCheckbox, translateText("m_pNoPenCheckbox"));
    grid->Add(m_pNoPenCheckbox, 0, wxLEFT | wxRIGHT, 5);
    shapeStretchCell(grid);

    m_pChangeBrushLabel = new wxStaticText(styles, wxID_ANY, translateText("m_pChangeBrushLabel"));
    grid->Add(m_pChangeBrushLabel, 0, wxALL, 5);
    m_pBrushPanel = new wxPanel(styles, wxID_ANY);
    m_pBrushPanel->SetSizer(new wxBoxSizer(wxHORIZONTAL));
    grid->Add(m_pBrushPanel, 1, wxEXPAND, 5);
    shapeStretchCell(grid);

    shapeStretchCell(grid);
    m_pNoBrushCheckbox = new wxCheckBox(styles, kNoBrushCheckbox, translateText("m_pNoBrushCheckbox"));
    grid->Add(m_pNoBrushCheckbox, 0, wxLEFT | wxRIGHT, 5);
    // The 10 pixel spacer sets a least height for the row of this check box.
    shapeStretchCell(grid, 10);

    // A row without controls: all three cells are filled so that the transparency label starts
    // again in the first column.
    shapeStretchCell(grid);
    shapeStretchCell(grid);
    shapeStretchCell(grid);

    m_pTransparencyLabel = new wxStaticText(styles, wxID_ANY, translateText("m_pTransparencyLabel"));
    grid->Add(m_pTransparencyLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // The range 0 to 100 can be shown as a percentage directly; 50 is just the position before a
    // shape is loaded.
    m_pTransparencySlider =
        new wxSlider(styles, wxID_ANY, 50, 0, 100, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    grid->Add(m_pTransparencySlider, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);
    m_pTransparencyValueLabel = new wxStaticText(styles, wxID_ANY, translateText("m_pTransparencyLabel"));
    grid->Add(m_pTransparencyValueLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);

    m_pCornerRadiusLabel = new wxStaticText(styles, wxID_ANY, translateText("m_pCornerRadiusLabel"));
    grid->Add(m_pCornerRadiusLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_pCornerRadiusSlider =
        new wxSlider(styles, wxID_ANY, 50, 0, 100, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    grid->Add(m_pCornerRadiusSlider, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);
    m_pCornerRadiusValueLabel = new wxStaticText(styles, wxID_ANY, translateText("m_pCornerRadiusValueLabel"));
    grid->Add(m_pCornerRadiusValueLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);

    styleBox->Add(grid, 1, wxEXPAND, 5);
    // The kinds box has proportion 0 and keeps its own height, so this box takes all the height
    // left over.
    boxesSizer->Add(styleBox, 3, wxEXPAND | wxALL, 5);
    bodySizer->Add(boxesSizer, 2, wxEXPAND, 5);

    m_pPreviewPanel = new wxPanel(this, wxID_ANY);
    m_pPreviewPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
    // Two shares of the width go to the boxes and one to the preview: of 576 pixels about 384 and
    // 192, as far as minimum sizes allow.
    bodySizer->Add(m_pPreviewPanel, 1, wxEXPAND, 5);
    mainSizer->Add(bodySizer, 1, wxEXPAND, 5);

    m_pStaticLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    mainSizer->Add(m_pStaticLine, 0, wxEXPAND, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    // wxID_ANY makes the toolkit generate an id, so users of this button must ask it for the id,
    // as the Bind call below does.
    m_pHelpButton = new wxButton(this, wxID_ANY, translateText("m_pHelpButton"));
    buttonRow->Add(m_pHelpButton, 0, wxALL, 5);
    buttonRow->AddStretchSpacer();
    // With the stock ids wxID_OK and wxID_CANCEL, wxDialog ends the modal run by itself; no
    // handler is bound for them here.
    m_pOKButton = new wxButton(this, wxID_OK, translateText("m_pOKButton"));
    buttonRow->Add(m_pOKButton, 0, wxALL, 5);
    m_pAbortButton = new wxButton(this, wxID_CANCEL, translateText("m_pAbortButton"));
    buttonRow->Add(m_pAbortButton, 0, wxALL, 5);
    mainSizer->Add(buttonRow, 0, wxEXPAND, 5);

    // The dialog takes ownership of the whole sizer tree, so none of the sizers is deleted by
    // hand.
    SetSizer(mainSizer);
    Layout();

    // Caught on the dialog by the button's id, so a command the accelerator table sends with that id arrives too.
    Bind(wxEVT_BUTTON, &CEditShapeDialogBaseFB::OnHelpButton, this, m_pHelpButton->GetId());
}

CEditShapeDialogBaseFB::~CEditShapeDialogBaseFB()
{
    // The arguments must match those of Bind or the handler is not found. The button can still be
    // asked for its id, because the child windows are destroyed by the base class after this body
    // has run.
    Unbind(wxEVT_BUTTON, &CEditShapeDialogBaseFB::OnHelpButton, this, m_pHelpButton->GetId());
}

} // namespace graphics::components
