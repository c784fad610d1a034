/*
 * Runs two modal dialogs that share one form of four number rows. Each constructor replaces the
 * placeholder texts from a table and sets up help and size. Edit then copies the caller's values,
 * hands pointers to four fields of the copy to editValueRows, and assigns the copy back only after
 * OK. The mode decides how a row is written and read, so both directions must use the same one.
 */
#include "graphics/dialogs/shape/move_resize_dialog.h"

#include <wx/accel.h>

#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "graphics/dialogs/shape/fit_dialog.h"
#include "graphics/document/units.h"
#include "graphics/document/xml_helpers.h"

namespace graphics::components {

namespace {

// Upper bound for what is read from a text box in either mode. A row the user leaves alone is not
// held to it.
constexpr double kLargestValue = 999;

// Key and default text belong together by index, and setValueRowsTexts picks them by fixed
// positions. A text inserted in the middle must go into both arrays and shifts the positions used
// there.
struct CValueRowsTexts
{
    const char* keys[9];
    const char* defaults[9];
};

// Title, header, the four rows, OK, Abort, Help.
void setValueRowsTexts(wxDialog& dialog, CValueRowsForm& form, const CValueRowsTexts& texts)
{
    const auto text = [&](int i) { return peru::localizeWx(texts.keys[i], texts.defaults[i]); };
    dialog.SetTitle(text(0));
    form.m_pHeaderLabel->SetLabel(text(1));
    // Row 0 takes text 2 and row 3 takes text 5, which is why the OK text follows at 6.
    for (int row = 0; row < 4; ++row)
        form.m_pRowLabels[row]->SetLabel(text(2 + row));
    form.m_pOKButton->SetLabel(text(6));
    form.m_pAbortButton->SetLabel(text(7));
    form.m_pHelpButton->SetLabel(text(8));
}

// Must run after the texts are set, because the fit measures the labels as they are at that
// moment.
void prepareValueRowsDialog(wxDialog& dialog, CValueRowsForm& form, bool withHelp)
{
    // Comes before the fit, as a sizer leaves hidden windows out of its size.
    form.m_pHelpButton->Show(withHelp);
    // F1 sends the help button's id even when the button is hidden, so the help handlers still
    // have to test for a missing help object.
    wxAcceleratorEntry help(wxACCEL_NORMAL, WXK_F1, form.m_pHelpButton->GetId());
    dialog.SetAcceleratorTable(wxAcceleratorTable(1, &help));
    GrowToFitContent(dialog);
    peru::keepContentWhole(dialog);
}

// For a mode other than these two the text box and the unit label stay as they were.
void fillValueRow(CValueRowsForm& form, int row, int mode, double value)
{
    if (mode == CMoveResizeDialog::kModeMillimetres)
        SetLengthText(value, form.m_pRowTexts[row], form.m_pUnitLabels[row]);
    else if (mode == CMoveResizeDialog::kModePixels)
        FormatMeasure(value, form.m_pRowTexts[row], form.m_pUnitLabels[row]);
}

// For a mode other than these two the value is left unchanged, matching fillValueRow.
void readValueRow(CValueRowsForm& form, int row, int mode, double& value)
{
    if (mode == CMoveResizeDialog::kModeMillimetres)
        value = ParseLengthInUnit(form.m_pRowTexts[row], 0, kLargestValue);
    else if (mode == CMoveResizeDialog::kModePixels)
        value = GetTextCtrlDouble(form.m_pRowTexts[row], 0, kLargestValue);
}

// Fills the rows from the four values, runs the dialog and, on OK, reads back the rows the user changed. A row
// left as shown keeps its value exactly: the text is rounded and clamped to the range, so reading it back would
// move an element that lies partly off the page or whose place has more decimals than the text shows.
bool editValueRows(wxDialog& dialog, CValueRowsForm& form, int mode, double* const (&values)[4])
{
    // The texts are taken back from the controls after filling, so the later comparison is with
    // exactly what the user saw.
    wxString shown[4];
    for (int row = 0; row < 4; ++row) {
        fillValueRow(form, row, mode, *values[row]);
        shown[row] = form.m_pRowTexts[row]->GetValue();
    }
    // The unit labels' texts came only now.
    GrowToFitContent(dialog);
    // Leaving here on anything but OK means that no value has been written.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    // In pixels, for example, a width of 1200 that is left alone stays 1200, while one retyped as
    // 1300 is read as 999.
    for (int row = 0; row < 4; ++row)
        if (form.m_pRowTexts[row]->GetValue() != shown[row])
            readValueRow(form, row, mode, *values[row]);
    return true;
}

// The four row texts must stand in the order in which Edit lists its fields: x, y, width, height.
const CValueRowsTexts kMoveResizeTexts = {
    {"CMoveResizeDialog.Title", "CMoveResizeDialog.DefinePositionAndSize", "CMoveResizeDialog.Left",
     "CMoveResizeDialog.Top", "CMoveResizeDialog.Width", "CMoveResizeDialog.Height", "CMoveResizeDialog.OK",
     "CMoveResizeDialog.Abort", "CMoveResizeDialog.Help"},
    {"Move or Resize", "Define position and size", "Left:", "Top:", "Width:", "Height:", "OK", "Abort", "Help"},
};

// Here the rows are left, top, right, bottom, again in the order of the pointers in Edit.
const CValueRowsTexts kScaleMarginsTexts = {
    {"CScaleMarginsDialog.Title", "CScaleMarginsDialog.DefineScaleMargins", "CScaleMarginsDialog.Left",
     "CScaleMarginsDialog.Top", "CScaleMarginsDialog.Right", "CScaleMarginsDialog.Bottom", "CScaleMarginsDialog.OK",
     "CScaleMarginsDialog.Abort", "CScaleMarginsDialog.Help"},
    {"Change Scale Margins", "Define the margins for scaling", "Left:", "Top:", "Right:", "Bottom:", "OK", "Abort",
     "Help"},
};

} // namespace

CMoveResizeDialog::CMoveResizeDialog(const peru::P<peru::IHelp>& help, wxWindow* parent)
    : CMoveResizeDialogBaseFB(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(359, 191),
                              wxDEFAULT_DIALOG_STYLE),
      m_help(help)
{
    // The dialog is passed twice because it is both the window and, by its second base class, the
    // form with the controls.
    setValueRowsTexts(*this, *this, kMoveResizeTexts);
    prepareValueRowsDialog(*this, *this, m_help != nullptr);
}

CMoveResizeDialog::~CMoveResizeDialog() = default;

bool CMoveResizeDialog::Edit(int mode, CDoubleRect& rect)
{
    m_mode = mode;
    // The row code works on this copy through the pointers below, so the caller's rectangle
    // changes in a single assignment.
    CDoubleRect edited = rect;
    double* const values[4] = {&edited.x, &edited.y, &edited.width, &edited.height};
    if (!editValueRows(*this, *this, m_mode, values))
        return false;
    rect = edited;
    return true;
}

void CMoveResizeDialog::OnHelp(wxCommandEvent&)
{
    // The help object may be null, and F1 arrives here even then.
    if (m_help)
        m_help->showTopic(peru::String("graphics_move_resize"));
}

CScaleMarginsDialog::CScaleMarginsDialog(const peru::P<peru::IHelp>& help, wxWindow* parent)
    : CScaleMarginsDialogBaseFB(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(347, 203),
                                wxDEFAULT_DIALOG_STYLE),
      m_help(help)
{
    setValueRowsTexts(*this, *this, kScaleMarginsTexts);
    prepareValueRowsDialog(*this, *this, m_help != nullptr);
}

CScaleMarginsDialog::~CScaleMarginsDialog() = default;

bool CScaleMarginsDialog::Edit(CMargins& margins)
{
    CMargins edited = margins;
    double* const values[4] = {&edited.left, &edited.top, &edited.right, &edited.bottom};
    // The margins are in pixels whatever the user's unit, so the mode is fixed.
    if (!editValueRows(*this, *this, CMoveResizeDialog::kModePixels, values))
        return false;
    // The whole structure is assigned, but only the four fields behind the pointers can differ
    // from before.
    margins = edited;
    return true;
}

void CScaleMarginsDialog::OnHelp(wxCommandEvent&)
{
    if (m_help)
        m_help->showTopic(peru::String("graphics_scale_margins"));
}

} // namespace graphics::components
