/*
 * Runs a modal table editor around a CTableCtrl, whose table is assigned to the caller's only when
 * the run ends with kCodeOk. RunModal builds the controls, hands over the background, mask, table
 * and mode, fits the frame and shows it, so the background and mask must be set before. Menu, tool
 * bar, buttons and keys share ids and handlers, which work out the selected cells or their
 * bounding rectangle and change the table through the control. Update handlers read the control's
 * state back to enable or tick the commands. The flag m_updating marks the dialog's own changes to
 * the column list and colour box, so that they are not taken for the user's.
 */
#include "graphics/dialogs/table/edit_table_dialog.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/richtext/richtextformatdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "framework/core/toolkit/choice_fit.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "graphics/dialogs/dialog_menus.h"
#include "graphics/dialogs/table/table_cell_operations.h"
#include "graphics/document/skin_manager.h"

namespace graphics::components {

namespace {

wxString editTableLocalized(const char* key, const char* text)
{
    return peru::localizeWx(key, text);
}

void editTableInformation(wxWindow* parent, const char* key, const char* text)
{
    wxMessageBox(editTableLocalized(key, text),
                 editTableLocalized("graphics.CStandAloneWizard.Information", "Information"), wxOK | wxCENTRE, parent);
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CEditTableDialog, CModalFrame)
    EVT_MENU(kUndo, CEditTableDialog::OnUndo)
    EVT_MENU(kRedo, CEditTableDialog::OnRedo)
    EVT_MENU(kSelectAll, CEditTableDialog::OnSelectAll)
    EVT_MENU(kBold, CEditTableDialog::OnBold)
    EVT_MENU(kItalic, CEditTableDialog::OnItalic)
    EVT_MENU(kUnderline, CEditTableDialog::OnUnderline)
    EVT_MENU_RANGE(kAlignLeft, kAlignRight, CEditTableDialog::OnAlign)
    EVT_MENU(kFont, CEditTableDialog::OnFont)
    EVT_COMBOBOX(kColour, CEditTableDialog::OnColour)
    EVT_MENU(kInsertColumns, CEditTableDialog::OnInsertColumns)
    EVT_MENU(kInsertRow, CEditTableDialog::OnInsertRow)
    EVT_MENU(kAddRow, CEditTableDialog::OnAddRow)
    EVT_BUTTON(kAddRow, CEditTableDialog::OnAddRow)
    EVT_MENU(kDeleteColumns, CEditTableDialog::OnDeleteCols)
    EVT_MENU(kDeleteRows, CEditTableDialog::OnDeleteRows)
    EVT_BUTTON(kDeleteRows, CEditTableDialog::OnDeleteRows)
    EVT_MENU(kClearCells, CEditTableDialog::OnClearCells)
    EVT_MENU(kMoveRowUp, CEditTableDialog::OnMoveRow)
    EVT_BUTTON(kMoveRowUp, CEditTableDialog::OnMoveRow)
    EVT_MENU(kMoveRowDown, CEditTableDialog::OnMoveRow)
    EVT_BUTTON(kMoveRowDown, CEditTableDialog::OnMoveRow)
    EVT_CHECKLISTBOX(kColumnList, CEditTableDialog::OnCheckboxToggle)
    EVT_BUTTON(kOk, CEditTableDialog::OnOk)
    EVT_MENU(kOk, CEditTableDialog::OnOk)
    EVT_BUTTON(kCancel, CEditTableDialog::OnCancel)
    EVT_MENU(kCancel, CEditTableDialog::OnCancel)
    EVT_BUTTON(kHelp, CEditTableDialog::OnHelp)
    EVT_MENU(kHelp, CEditTableDialog::OnHelp)
    EVT_CLOSE(CEditTableDialog::OnClose)
    EVT_UPDATE_UI_RANGE(kUndo, kRedo, CEditTableDialog::OnUpdateUndoRedo)
    EVT_UPDATE_UI(kMoveRowUp, CEditTableDialog::OnUpdateMoveUp)
    EVT_UPDATE_UI(kMoveRowDown, CEditTableDialog::OnUpdateMoveDown)
    EVT_UPDATE_UI_RANGE(kDeleteColumns, kClearCells, CEditTableDialog::OnUpdateHasCurrentRow)
    EVT_UPDATE_UI_RANGE(kBold, kUnderline, CEditTableDialog::OnUpdateFontStyle)
    EVT_UPDATE_UI_RANGE(kAlignLeft, kAlignRight, CEditTableDialog::OnUpdateAlign)
    EVT_UPDATE_UI(kColour, CEditTableDialog::OnUpdateColour)
wxEND_EVENT_TABLE()
// clang-format on

CEditTableDialog::CEditTableDialog(const peru::P<peru::IHelp>& help, wxWindow* parent)
    : CModalFrame(parent, wxID_ANY, editTableLocalized("graphics.CEditTableDialog.Title", "Table Editor"),
                  wxDefaultPosition, wxSize(600, 500), wxDEFAULT_DIALOG_STYLE),
      m_help(help)
{
    // The screen resolution gives the scale for lengths: 96 dots per inch are 96 / 25.4, about
    // 3.78 pixels per millimetre. If either value is reported as 0 or less, both factors keep
    // their initial values.
    wxClientDC dc(this);
    const wxSize ppi = dc.GetPPI();
    if (ppi.x > 0 && ppi.y > 0) {
        m_pixelsPerMmX = ppi.x / 25.4;
        m_pixelsPerMmY = ppi.y / 25.4;
    }
}

CEditTableDialog::~CEditTableDialog()
{
    // Releasing the references here fixes their order, which would otherwise follow from the order
    // of the member declarations.
    m_backgroundMask = nullptr;
    m_hiddenElement = nullptr;
    m_backgroundDocument = nullptr;
    m_help = nullptr;
}

void CEditTableDialog::SetBackground(const peru::P<CGraphicDocument>& document,
                                     const peru::P<CGraphicElement>& hiddenElement)
{
    // The values are only kept here; RunModal passes them to the table control, so a call during
    // the run does not reach it.
    m_backgroundDocument = document;
    m_hiddenElement = hiddenElement;
}

void CEditTableDialog::SetBackgroundMask(const peru::P<CGraphicDocumentMask>& mask)
{
    // Kept until RunModal hands it to the table control, like the background.
    m_backgroundMask = mask;
}

// Called by RunModal, not by the constructor, so the table control, column list and colour box do
// not exist before the run. The tool bar is built before the table control, which is why update
// handlers test for that pointer.
void CEditTableDialog::CreateControls()
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    auto* bar = new wxMenuBar;
    auto* edit = new wxMenu;
    appendDialogMenuItem(edit, kUndo, "graphics.CEditTableDialog.Undo", "Undo", "Ctrl+Z", wxITEM_NORMAL,
                        "16x16_Undo.png");
    appendDialogMenuItem(edit, kRedo, "graphics.CEditTableDialog.Redo", "Redo", "Ctrl+Y", wxITEM_NORMAL,
                        "16x16_Redo.png");
    edit->AppendSeparator();
    appendDialogMenuItem(edit, kSelectAll, "graphics.CEditTableDialog.SelectAll", "Select A&ll", "Ctrl+A", wxITEM_NORMAL,
                        nullptr);
    bar->Append(edit, editTableLocalized("graphics.CEditTableDialog.Edit", "&Edit"));

    auto* format = new wxMenu;
    // The ticks of the check items come from OnUpdateFontStyle, which reads the selected text, so
    // a click need not keep them right.
    appendDialogMenuItem(format, kBold, "graphics.CEditTableDialog.Bold", "&Bold", "Ctrl+B", wxITEM_CHECK, nullptr);
    appendDialogMenuItem(format, kItalic, "graphics.CEditTableDialog.Italic", "&Italic", "Ctrl+I", wxITEM_CHECK,
                        nullptr);
    appendDialogMenuItem(format, kUnderline, "graphics.CEditTableDialog.Underline", "&Underline", "Ctrl+U", wxITEM_CHECK,
                        nullptr);
    format->AppendSeparator();
    // These are check items, not radio items; OnUpdateAlign makes them exclusive by comparing one
    // alignment with each id.
    appendDialogMenuItem(format, kAlignLeft, "graphics.CEditTableDialog.LeftAlign", "L&eft Align", nullptr, wxITEM_CHECK,
                        nullptr);
    appendDialogMenuItem(format, kAlignRight, "graphics.CEditTableDialog.RightAlign", "&Right Align", nullptr,
                        wxITEM_CHECK, nullptr);
    appendDialogMenuItem(format, kAlignCentre, "graphics.CEditTableDialog.CenterAlign", "&Center", nullptr, wxITEM_CHECK,
                        nullptr);
    format->AppendSeparator();
    appendDialogMenuItem(format, kFont, "graphics.CEditTableDialog.Font", "&Font...", nullptr, wxITEM_NORMAL,
                        "16x16_font.png");
    bar->Append(format, editTableLocalized("graphics.CEditTableDialog.Format", "F&ormat"));

    // Ctrl+C deletes columns: the table editor has no copy command.
    auto* table = new wxMenu;
    appendDialogMenuItem(table, kInsertColumns, "graphics.CEditTableDialog.InsertCol", "&Insert Columns", nullptr,
                        wxITEM_NORMAL, "16x16_insert_col.png");
    appendDialogMenuItem(table, kInsertRow, "graphics.CEditTableDialog.InsertRow", "&Insert Row", nullptr, wxITEM_NORMAL,
                        "16x16_insert_row.png");
    // The Insert key belongs to Add Row, which appends at the end. Insert Row works at the
    // selection and has no key.
    appendDialogMenuItem(table, kAddRow, "graphics.CEditTableDialog.AddRow", "&Add Row", "Insert", wxITEM_NORMAL,
                        "16x16_add_row.png");
    table->AppendSeparator();
    appendDialogMenuItem(table, kDeleteColumns, "graphics.CEditTableDialog.DeleteCol", "&Delete Column(s)", "Ctrl+C",
                        wxITEM_NORMAL, "16x16_delete_col.png");
    // The Delete key removes whole rows; emptying cells while keeping the rows is the separate
    // command below, without a key.
    appendDialogMenuItem(table, kDeleteRows, "graphics.CEditTableDialog.DeleteRow", "&Delete Row(s)", "Delete",
                        wxITEM_NORMAL, "16x16_delete_row.png");
    appendDialogMenuItem(table, kClearCells, "graphics.CEditTableDialog.DeleteCells", "&Clear Cell(s)", nullptr,
                        wxITEM_NORMAL, "16x16_clear_content.png");
    table->AppendSeparator();
    appendDialogMenuItem(table, kMoveRowUp, "graphics.CEditTableDialog.MoveRowUp", "Move Row up", nullptr, wxITEM_NORMAL,
                        "16x16_up.png");
    appendDialogMenuItem(table, kMoveRowDown, "graphics.CEditTableDialog.MoveRowDown", "Move Row down", nullptr,
                        wxITEM_NORMAL, "16x16_Down.png");
    bar->Append(table, editTableLocalized("graphics.CEditTableDialog.Table", "&Table"));
    SetMenuBar(bar);

    wxToolBar* tools = CreateToolBar();
    addDialogTool(tools, kUndo, "16x16_Undo.png", "graphics.CEditTableDialog.ToolUndo", "Undo", wxITEM_NORMAL);
    addDialogTool(tools, kRedo, "16x16_Redo.png", "graphics.CEditTableDialog.ToolRedo", "Redo", wxITEM_NORMAL);
    tools->AddSeparator();
    addDialogTool(tools, kBold, "16x16_bold.png", "graphics.CEditTableDialog.ToolBold", "Bold", wxITEM_CHECK);
    addDialogTool(tools, kItalic, "16x16_italic.png", "graphics.CEditTableDialog.ToolItalic", "Italic", wxITEM_CHECK);
    addDialogTool(tools, kUnderline, "16x16_underline.png", "graphics.CEditTableDialog.ToolUnderline", "Underline", wxITEM_CHECK);
    tools->AddSeparator();
    addDialogTool(tools, kAlignLeft, "16x16_align_left.png", "graphics.CEditTableDialog.ToolAlignLeft", "Align Left", wxITEM_CHECK);
    addDialogTool(tools, kAlignCentre, "16x16_align_center.png", "graphics.CEditTableDialog.ToolAlignCenter", "Center", wxITEM_CHECK);
    addDialogTool(tools, kAlignRight, "16x16_align_right.png", "graphics.CEditTableDialog.ToolAlignRight", "Align Right", wxITEM_CHECK);
    tools->AddSeparator();
    addDialogTool(tools, kFont, "16x16_font.png", "graphics.CEditTableDialog.ToolFont", "Font", wxITEM_NORMAL);
    // The box is a child of the tool bar, not of the frame, as AddControl requires.
    m_colourCombo = new CColorComboBox(tools, kColour, wxDefaultPosition, wxSize(50, -1));
    // Stays disabled until OnUpdateColour finds a text style in the selection.
    m_colourCombo->Disable();
    tools->AddControl(m_colourCombo);
    tools->AddSeparator();
    addDialogTool(tools, kInsertColumns, "16x16_insert_col.png", "graphics.CEditTableDialog.ToolInsertCol", "Insert columns", wxITEM_NORMAL);
    addDialogTool(tools, kInsertRow, "16x16_insert_row.png", "graphics.CEditTableDialog.ToolInsertRow", "Insert rows", wxITEM_NORMAL);
    addDialogTool(tools, kAddRow, "16x16_add_row.png", "graphics.CEditTableDialog.ToolAddRow", "Add rows", wxITEM_NORMAL);
    tools->AddSeparator();
    addDialogTool(tools, kDeleteColumns, "16x16_delete_col.png", "graphics.CEditTableDialog.ToolDeleteCol", "Delete columns", wxITEM_NORMAL);
    addDialogTool(tools, kDeleteRows, "16x16_delete_row.png", "graphics.CEditTableDialog.ToolDeleteRow", "Delete rows", wxITEM_NORMAL);
    addDialogTool(tools, kClearCells, "16x16_clear_content.png", "graphics.CEditTableDialog.ToolClearCells", "Clear cells", wxITEM_NORMAL);
    // Must follow the last tool: the tool bar takes up the added tools only when it is realized.
    tools->Realize();

    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* work = new wxBoxSizer(wxHORIZONTAL);
    // Small enough never to widen the frame, large enough for the scroll bars to fit from the start.
    m_tableCtrl = new CTableCtrl(m_help, this, kTableCtrl, wxDefaultPosition, wxSize(100, 100));
    // Proportion 1 gives the table control the spare width, while the side column keeps its own.
    work->Add(m_tableCtrl, 1, wxALL | wxEXPAND, 5);
    auto* side = new wxBoxSizer(wxVERTICAL);
    // The button uses the id of the menu command, and the event table maps both event kinds to the
    // same handler.
    side->Add(new wxButton(this, kAddRow, editTableLocalized("graphics.CEditTableDialog.NewRow", "New Row")), 0,
              wxALL | wxEXPAND, 5);
    side->Add(new wxButton(this, kDeleteRows, editTableLocalized("graphics.CEditTableDialog.Remove", "Remove")), 0,
              wxALL | wxEXPAND, 5);
    side->Add(new wxStaticLine(this, wxID_ANY), 0, wxALL | wxEXPAND, 5);
    // Kept in a member because RunModal refreshes this button's state separately before showing
    // the frame.
    m_moveUpButton = new wxButton(this, kMoveRowUp, editTableLocalized("graphics.CEditTableDialog.MoveUp", "Move Up"));
    side->Add(m_moveUpButton, 0, wxALL | wxEXPAND, 5);
    side->Add(new wxButton(this, kMoveRowDown, editTableLocalized("graphics.CEditTableDialog.MoveDown", "Move Down")),
              0, wxALL | wxEXPAND, 5);
    // The stretching spacer takes the spare height, at least 10 pixels, and so pushes the column
    // list to the bottom.
    side->Add(0, 10, 1, wxEXPAND | wxALL, 5);
    side->Add(new wxStaticText(this, wxID_ANY,
                               editTableLocalized("graphics.CEditTableDialog.VisibleColumns", "Visible Columns:")),
              0, wxALL, 5);
    // Starts empty; FillColumnList adds one item for each column once the table is set.
    m_columnList = new wxCheckListBox(this, kColumnList, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    side->Add(m_columnList, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    work->Add(side, 0, 0, 0);
    main->Add(work, 1, wxALL | wxEXPAND, 5);
    main->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND, 0);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Without a help object there is no button, but F1 still sends the command, so OnHelp makes
    // the same test.
    if (m_help)
        buttons->Add(new wxButton(this, kHelp, editTableLocalized("graphics.CEditTableDialog.Help", "&Help")), 0, wxALL,
                     5);
    buttons->Add(0, 0, 1, wxEXPAND | wxALL, 5);
    buttons->Add(new wxButton(this, kOk, editTableLocalized("graphics.CEditTableDialog.Ok", "&Ok")), 0, wxALL, 5);
    buttons->Add(new wxButton(this, kCancel, editTableLocalized("graphics.CEditTableDialog.Cancel", "&Cancel")), 0,
                 wxALL, 5);
    main->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizer(main);
    Layout();
}

// Returns true only for an end with kCodeOk; cancelling or closing gives false and skips the
// assignment. The table must not be null, as its size is read before the frame is shown.
bool CEditTableDialog::RunModal(int editMode, CGraphicTable* table)
{
    wxAcceleratorEntry entries[4];
    entries[0].Set(wxACCEL_NORMAL, WXK_ESCAPE, kCancel);
    // Enter ends the run only together with Ctrl, so the plain key is not taken away from the
    // table control.
    entries[1].Set(wxACCEL_CTRL, WXK_RETURN, kOk);
    entries[2].Set(wxACCEL_ALT, 'S', kOk);
    entries[3].Set(wxACCEL_NORMAL, WXK_F1, kHelp);
    SetAcceleratorTable(wxAcceleratorTable(4, entries));
    m_editMode = editMode;

    // The calls below use the table control, so the controls have to be created first.
    CreateControls();
    m_tableCtrl->SetBackground(m_backgroundDocument, m_hiddenElement);
    m_tableCtrl->SetBackgroundMask(m_backgroundMask);
    m_tableCtrl->SetTable(table);
    m_tableCtrl->SetEditMode(m_editMode);

    // The width in pixels that the table control should have: the table's width in millimetres
    // times the scale, plus 80.
    const double wanted = m_pixelsPerMmX * table->GetSize().width + 80;
    const wxSize frame = GetSize();
    // The frame changes by what the table control lacks. At 96 dpi a 200 mm table wants about
    // 835.9 pixels; with a frame of 600 and a control of 450 that gives 600 + 385.9, cut to 985. A
    // 400 mm table would give about 1741 and is held at 1024. The tool bar's width is compared
    // after this limit, so it may still exceed it.
    int width = std::clamp(static_cast<int>(frame.x + (wanted - m_tableCtrl->GetSize().x)), 600, 1024);
    // Never narrower than the tool bar, which the toolkit would widen it to after it is placed.
    if (const wxToolBar* tools = GetToolBar())
        width = std::max(width, tools->GetBestSize().x + frame.x - GetClientSize().x);
    SetSize(width, frame.y);

    // Reads the columns from the table control, so it has to follow SetTable.
    FillColumnList();
    // The centre depends on the frame's size, so this comes after the last change of size.
    peru::centreOnOwner(*this);
    m_tableCtrl->UpdateLayout();
    // Sets the command states before the frame appears; otherwise they would be brought up to date
    // only in idle time, after it is visible.
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
    m_moveUpButton->UpdateWindowUI();
    m_colourCombo->UpdateWindowUI();

    if (ShowModal() != kCodeOk)
        return false;
    // Reached only after OK; the control still exists, since ending the run does not destroy the
    // dialog.
    table->Assign(m_tableCtrl->GetTable().get());
    return true;
}

// Rebuilds the list so that item c stands for column c, which OnCheckboxToggle relies on. It has
// to run after whatever may change the columns: inserting, deleting, undo and redo.
void CEditTableDialog::FillColumnList()
{
    // While this is set, OnCheckboxToggle ignores events, so filling the list cannot change the
    // visibility of a column.
    m_updating = true;
    m_columnList->Clear();
    // Taken anew at each call, as the list must show the control's table and not the one given to
    // RunModal.
    const peru::P<CGraphicTable> table = m_tableCtrl->GetTable();
    for (int c = 0; c < table->GetColCount(); ++c) {
        const peru::P<CGraphicTable::CCol> column = table->GetCol(c);
        const int item = m_columnList->Append(column->GetDisplayName());
        m_columnList->Check(item, column->IsVisible());
    }
    m_updating = false;
}

// ---- selection ----

std::vector<peru::P<CGraphicTable::CCell>> CEditTableDialog::GetSelectedCells() const
{
    // Collects the selected cells row by row, from left to right. That order matters to
    // GetSelectionStyle, which takes the style of the first suitable cell.
    std::vector<peru::P<CGraphicTable::CCell>> cells;
    for (int row = 0; row < m_tableCtrl->GetRowCount(); ++row)
        for (int column = 0; column < m_tableCtrl->GetColumnCount(); ++column)
            if (m_tableCtrl->IsCellSelected(column, row))
                cells.push_back(m_tableCtrl->GetCell(column, row));
    // Without a selection the current cell stands in, so commands also work with just the cursor
    // in a cell. The result is empty if there are no rows or no current cell.
    if (cells.empty() && m_tableCtrl->GetRowCount() > 0)
        if (const peru::P<CGraphicTable::CCell> current = m_tableCtrl->GetCurrentCell())
            cells.push_back(current);
    return cells;
}

// Gives the smallest rectangle of columns and rows around the selected cells. Cells at column 1,
// row 2 and column 3, row 4 give x 1, y 2, width 3, height 3, so cells between them count although
// they are not selected. Without a selection it is the current cell, 1 by 1.
wxRect CEditTableDialog::GetSelectionRect() const
{
    int left = -1, top = -1, right = -1, bottom = -1;
    for (int row = 0; row < m_tableCtrl->GetRowCount(); ++row)
        for (int column = 0; column < m_tableCtrl->GetColumnCount(); ++column) {
            if (!m_tableCtrl->IsCellSelected(column, row))
                continue;
            // -1 means that nothing was found yet; the first selected cell sets all four edges,
            // which the lines below then widen.
            if (left < 0) {
                left = right = column;
                top = bottom = row;
            }
            left = std::min(left, column);
            right = std::max(right, column);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    if (left < 0)
        return wxRect(m_tableCtrl->GetCurrentColumn(), m_tableCtrl->GetCurrentRow(), 1, 1);
    return wxRect(left, top, right - left + 1, bottom - top + 1);
}

// The first cell that has a text buffer and yields a style at position 0 speaks for the whole
// selection. If there is none, the result is false and the caller's attributes stay as they were.
bool CEditTableDialog::GetSelectionStyle(wxRichTextAttr& attributes) const
{
    for (const peru::P<CGraphicTable::CCell>& cell : GetSelectedCells()) {
        wxRichTextBuffer* buffer = cell->GetRichTextBuffer();
        // A cell without a rich text buffer has no style to give, so the next one is asked.
        if (!buffer)
            continue;
        wxRichTextAttr style;
        if (buffer->GetStyle(0, style)) {
            attributes = style;
            return true;
        }
    }
    return false;
}

// Puts the selected cells into one operation, so that a change to many cells is handed to the
// control as one named step. The attributes say what to change and the flags how the rich text
// code applies it. False means the control did not carry it out, and then nothing is redrawn.
bool CEditTableDialog::ChangeStyle(const wxRichTextAttr& attributes, int flags)
{
    const peru::P<COperationGraphicTableCellSetStyle> operation = COperationGraphicTableCellSetStyle::Create(
        editTableLocalized("graphics.CEditTableDialog.ChangeStyle", "Change style"), attributes, flags);
    for (const peru::P<CGraphicTable::CCell>& cell : GetSelectedCells())
        operation->AddObject(peru::P<CGraphicTable::CTableObject>(cell));
    if (!m_tableCtrl->ExecuteOperation(peru::P<COperation>(operation)))
        return false;
    m_tableCtrl->RefreshTable();
    return true;
}

// ---- commands ----

void CEditTableDialog::OnUndo(wxCommandEvent&)
{
    m_tableCtrl->Undo();
    // The step taken back may have inserted, removed or hidden a column, so the list is built
    // again.
    FillColumnList();
}

void CEditTableDialog::OnRedo(wxCommandEvent&)
{
    m_tableCtrl->Redo();
    // As with undo, the repeated step may have changed the columns.
    FillColumnList();
}

void CEditTableDialog::OnSelectAll(wxCommandEvent&)
{
    m_tableCtrl->SelectAll(true);
    m_tableCtrl->SetFocus();
}

// Toggles by the style of the first cell: with one bold and one normal cell selected, a bold first
// cell makes both normal, and a normal first cell makes both bold. If no style is found, the
// default attributes are not bold, so bold is switched on.
void CEditTableDialog::OnBold(wxCommandEvent&)
{
    wxRichTextAttr current;
    GetSelectionStyle(current);
    wxRichTextAttr change;
    // The flags limit the change to the weight, so font face, size and colour of the text are
    // kept.
    change.SetFlags(wxTEXT_ATTR_FONT_WEIGHT);
    change.SetFontWeight(current.GetFontWeight() == wxFONTWEIGHT_BOLD ? wxFONTWEIGHT_NORMAL : wxFONTWEIGHT_BOLD);
    // OPTIMIZE leaves text alone that already has the style, and CHARACTERS_ONLY keeps the change
    // off the paragraph attributes.
    ChangeStyle(change, wxRICHTEXT_SETSTYLE_OPTIMIZE | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
}

// Works like OnBold: the first cell's style decides for all selected cells which way the toggle
// goes.
void CEditTableDialog::OnItalic(wxCommandEvent&)
{
    wxRichTextAttr current;
    GetSelectionStyle(current);
    wxRichTextAttr change;
    change.SetFlags(wxTEXT_ATTR_FONT_ITALIC);
    change.SetFontStyle(current.GetFontStyle() == wxFONTSTYLE_ITALIC ? wxFONTSTYLE_NORMAL : wxFONTSTYLE_ITALIC);
    ChangeStyle(change, wxRICHTEXT_SETSTYLE_OPTIMIZE | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
}

void CEditTableDialog::OnUnderline(wxCommandEvent&)
{
    wxRichTextAttr current;
    GetSelectionStyle(current);
    wxRichTextAttr change;
    change.SetFlags(wxTEXT_ATTR_FONT_UNDERLINE);
    // The new state is the opposite of the first cell's and goes to all selected cells, so a mixed
    // selection becomes uniform.
    change.SetFontUnderlined(!current.GetFontUnderlined());
    ChangeStyle(change, wxRICHTEXT_SETSTYLE_OPTIMIZE | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
}

void CEditTableDialog::OnAlign(wxCommandEvent& event)
{
    wxRichTextAttr change;
    change.SetFlags(wxTEXT_ATTR_ALIGNMENT);
    const int id = event.GetId();
    // The event table sends a range of ids here; whatever is neither left nor centre is treated as
    // right.
    change.SetAlignment(id == kAlignLeft     ? wxTEXT_ALIGNMENT_LEFT
                        : id == kAlignCentre ? wxTEXT_ALIGNMENT_CENTRE
                                             : wxTEXT_ALIGNMENT_RIGHT);
    // Alignment belongs to the paragraph, so CHARACTERS_ONLY must not be among the flags as it is
    // for the font commands.
    ChangeStyle(change, wxRICHTEXT_SETSTYLE_WITH_UNDO);
    if (id == kAlignRight)
        m_tableCtrl->SetFocus();
}

void CEditTableDialog::OnFont(wxCommandEvent&)
{
    wxRichTextAttr current;
    GetSelectionStyle(current);
    // Only the font page is requested; the other pages of the formatting dialog are not created.
    wxRichTextFormattingDialog dialog(wxRICHTEXT_FORMAT_FONT, this, wxGetTranslation("Formatting"), wxID_ANY,
                                      wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    // The layout is repeated only if a choice control was changed to fit its entries.
    if (peru::fitChoicesToTheirEntries(dialog))
        dialog.LayoutDialog();
    dialog.SetAttributes(current);
    // Unlike the toggles, this applies whatever attributes the dialog returns, not just one of
    // them.
    if (dialog.ShowModal() == wxID_OK)
        ChangeStyle(dialog.GetAttributes(),
                    wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_OPTIMIZE | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    m_tableCtrl->SetFocus();
}

void CEditTableDialog::OnColour(wxCommandEvent&)
{
    // OnUpdateColour selects a colour in the box by itself; without this test that could be
    // written to all selected cells as if the user had chosen it.
    if (m_updating)
        return;
    wxRichTextAttr change;
    change.SetFlags(wxTEXT_ATTR_TEXT_COLOUR);
    change.SetTextColour(m_colourCombo->GetSelectedColour());
    ChangeStyle(change, wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
}

void CEditTableDialog::OnInsertColumns(wxCommandEvent&)
{
    const wxRect selection = GetSelectionRect();
    if (selection.width > 0) {
        // One column is inserted at the index of the leftmost selected column, however many
        // columns are selected.
        m_tableCtrl->InsertColumns(selection.x, 1);
        FillColumnList();
    }
    m_tableCtrl->SetFocus();
}

void CEditTableDialog::OnInsertRow(wxCommandEvent&)
{
    const wxRect selection = GetSelectionRect();
    // One row at the index of the topmost selected row, whatever the height of the selection.
    if (selection.height > 0)
        m_tableCtrl->InsertRows(selection.y, 1);
    m_tableCtrl->SetFocus();
}

void CEditTableDialog::OnAddRow(wxCommandEvent&)
{
    const wxRect selection = GetSelectionRect();
    if (selection.height > 0) {
        // The row count is the index just past the last row, so this appends. With 5 rows the new
        // one gets index 5; the count is then 6, and the next line selects row 6 - 1 = 5.
        m_tableCtrl->InsertRows(m_tableCtrl->GetRowCount(), 1);
        m_tableCtrl->SetCurrentCell(0, m_tableCtrl->GetRowCount() - 1);
    }
    m_tableCtrl->SetFocus();
}

void CEditTableDialog::OnDeleteCols(wxCommandEvent&)
{
    const wxRect selection = GetSelectionRect();
    if (selection.width > 0) {
        // A table keeps at least one column. With 4 columns, a selection 3 wide leaves 1 and is
        // deleted, while one 4 wide leaves 0 and is refused as a whole.
        if (m_tableCtrl->GetColumnCount() - selection.width < 1) {
            editTableInformation(this, "graphics.CEditTableDialog.OnDeleteCols", "You need to have minimum 1 column.");
            return;
        }
        // Deletes the full span of the selection rectangle, so columns between two selected ones
        // go too.
        m_tableCtrl->DeleteColumns(selection.x, selection.width);
        FillColumnList();
    }
    m_tableCtrl->SetFocus();
}

void CEditTableDialog::OnDeleteRows(wxCommandEvent&)
{
    const wxRect selection = GetSelectionRect();
    if (selection.height > 0) {
        // The same rule for rows: 3 selected of 3 would leave 0 and is refused, 2 of 3 leaves 1
        // and goes through.
        if (m_tableCtrl->GetRowCount() - selection.height < 1) {
            editTableInformation(this, "graphics.CEditTableDialog::OnDeleteRows", "You need to have at least one row.");
            return;
        }
        // As with columns, the whole span from the topmost to the lowest selected row is removed.
        m_tableCtrl->DeleteRows(selection.y, selection.height);
    }
    m_tableCtrl->SetFocus();
}

void CEditTableDialog::OnClearCells(wxCommandEvent&)
{
    // All selected cells go into one operation. It works on the cells themselves and not on the
    // rectangle around them, so cells in between that are not selected keep their content.
    const peru::P<COperationGraphicTableCellClear> operation =
        COperationGraphicTableCellClear::Create(editTableLocalized("graphics.CEditTableDialog.Clear", "Clear cells"));
    for (const peru::P<CGraphicTable::CCell>& cell : GetSelectedCells())
        operation->AddObject(peru::P<CGraphicTable::CTableObject>(cell));
    if (m_tableCtrl->ExecuteOperation(peru::P<COperation>(operation))) {
        m_tableCtrl->RefreshTable();
        m_tableCtrl->SetFocus();
    }
}

void CEditTableDialog::OnMoveRow(wxCommandEvent& event)
{
    // Moves the current row, not the selected ones, by exchanging it with its neighbour.
    const int row = m_tableCtrl->GetCurrentRow();
    const int other = event.GetId() == kMoveRowUp ? row - 1 : row + 1;
    // The command is disabled at the table's ends, but a key or a click may still arrive.
    if (row >= 0 && other >= 0 && other < m_tableCtrl->GetRowCount() && m_tableCtrl->ExchangeRows(row, other))
        m_tableCtrl->SetCurrentCell(m_tableCtrl->GetCurrentColumn(), other);
    // After a successful exchange the current cell has followed the row to its new place, so
    // repeating the command carries the same row further.
    m_tableCtrl->SetFocus();
}

void CEditTableDialog::OnCheckboxToggle(wxCommandEvent& event)
{
    if (m_updating)
        return;
    // The event comes after the tick has changed, so the count already includes the user's click.
    int ticked = 0;
    for (unsigned int i = 0; i < m_columnList->GetCount(); ++i)
        if (m_columnList->IsChecked(i))
            ++ticked;
    // The last visible column may not be hidden. The table has not been touched yet, so the ticks
    // are restored from the visibility it still holds.
    if (ticked == 0) {
        editTableInformation(this, "graphics.CEditTableDialog.OnCheckboxToggle",
                             "You need to have minimum 1 column visible.");
        // Restoring the ticks must not be handled as another toggle.
        m_updating = true;
        for (unsigned int i = 0; i < m_columnList->GetCount(); ++i)
            m_columnList->Check(i, m_tableCtrl->GetColumn(static_cast<int>(i))->IsVisible());
        m_updating = false;
    } else {
        // The event carries the item's index, which is also the column's index.
        const int item = event.GetInt();
        if (item >= 0 && item < m_tableCtrl->GetColumnCount()) {
            m_tableCtrl->SetColumnVisible(item, m_columnList->IsChecked(static_cast<unsigned int>(item)));
            const int column = m_tableCtrl->GetCurrentColumn();
            // If the column just hidden held the current cell, the cell moves to the first visible
            // column of the same row. With columns 0 to 2 visible and the cell in column 1, hiding
            // column 1 moves it to column 0.
            if (column >= 0 && column < m_tableCtrl->GetColumnCount() && !m_tableCtrl->GetColumn(column)->IsVisible())
                for (int c = 0; c < m_tableCtrl->GetColumnCount(); ++c)
                    if (m_tableCtrl->GetColumn(c)->IsVisible()) {
                        m_tableCtrl->SetCurrentCell(c, m_tableCtrl->GetCurrentRow());
                        break;
                    }
        }
    }
    m_tableCtrl->RefreshTable();
    // Hit tests and headers follow the new visibility at once.
    m_tableCtrl->UpdateLayout();
}

void CEditTableDialog::OnOk(wxCommandEvent&)
{
    // Only ends the run; RunModal assigns the table after ShowModal has returned this code.
    EndModal(kCodeOk);
}

void CEditTableDialog::OnCancel(wxCommandEvent&)
{
    // With this code RunModal returns false and does not assign the table.
    EndModal(kCodeCancel);
}

void CEditTableDialog::OnHelp(wxCommandEvent&)
{
    if (m_help)
        m_help->showTopic("graphics_edit_table");
}

void CEditTableDialog::OnClose(wxCloseEvent&)
{
    // The owner destroys the dialog after its run; closing only ends the run.
    Hide();
}

// ---- command states ----

void CEditTableDialog::OnUpdateUndoRedo(wxUpdateUIEvent& event)
{
    // One handler serves both commands, and the id decides which step is asked for.
    const bool undo = event.GetId() == kUndo;
    const peru::P<COperation> step = undo ? m_tableCtrl->GetUndoOperation() : m_tableCtrl->GetRedoOperation();
    // Without a step to take back or repeat, the command is disabled and shows its plain name.
    event.Enable(step != nullptr);
    wxString text;
    if (step) {
        text = undo ? editTableLocalized("graphics.CEditTableDialog.UndoName", "Undo: %UNDONAME%")
                    : editTableLocalized("graphics.CEditTableDialog.RedoName", "Redo: %REDONAME%");
        // The step's name replaces the placeholder, so clearing cells can show as "Undo: Clear
        // cells" with the default texts.
        text.Replace(undo ? "%UNDONAME%" : "%REDONAME%", step->GetName());
    } else {
        text = undo ? editTableLocalized("graphics.CEditTableDialog.UndoMenu", "Undo")
                    : editTableLocalized("graphics.CEditTableDialog.RedoMenu", "Redo");
    }
    // SetText replaces the whole label, including the key after the tab, so the key has to be
    // added again each time.
    event.SetText(text + (undo ? "\tCtrl+Z" : "\tCtrl+Y"));
}

void CEditTableDialog::OnUpdateMoveUp(wxUpdateUIEvent& event)
{
    // Row 0 has no row above it, and a negative index means that there is no current row.
    event.Enable(m_tableCtrl && m_tableCtrl->GetCurrentRow() > 0);
}

void CEditTableDialog::OnUpdateMoveDown(wxUpdateUIEvent& event)
{
    // The last row has index count - 1: with 5 rows the command is enabled up to row 3.
    event.Enable(m_tableCtrl && m_tableCtrl->GetCurrentRow() < m_tableCtrl->GetRowCount() - 1);
}

void CEditTableDialog::OnUpdateHasCurrentRow(wxUpdateUIEvent& event)
{
    // Serves the id range from kDeleteColumns to kClearCells, so a command given an id in between
    // follows this rule too.
    event.Enable(m_tableCtrl && m_tableCtrl->GetCurrentRow() >= 0);
}

void CEditTableDialog::OnUpdateFontStyle(wxUpdateUIEvent& event)
{
    wxRichTextAttr style;
    // Reads the same cell's style as the toggle handlers do, so a tick shows what the next click
    // will reverse. Without a style the tick is off.
    const bool found = m_tableCtrl && GetSelectionStyle(style);
    switch (event.GetId()) {
    case kBold:
        event.Check(found && style.GetFontWeight() == wxFONTWEIGHT_BOLD);
        break;
    case kItalic:
        event.Check(found && style.GetFontStyle() == wxFONTSTYLE_ITALIC);
        break;
    // The range ends with underline, the one id left after bold and italic.
    default:
        event.Check(found && style.GetFontUnderlined());
        break;
    }
}

void CEditTableDialog::OnUpdateAlign(wxUpdateUIEvent& event)
{
    wxRichTextAttr style;
    const bool found = m_tableCtrl && GetSelectionStyle(style);
    const int id = event.GetId();
    // Picks the alignment that belongs to the asking id, by the same mapping as OnAlign.
    const wxTextAttrAlignment wanted = id == kAlignLeft     ? wxTEXT_ALIGNMENT_LEFT
                                       : id == kAlignCentre ? wxTEXT_ALIGNMENT_CENTRE
                                                            : wxTEXT_ALIGNMENT_RIGHT;
    // One style is compared with one alignment for each id, so at most one of the three is ticked.
    // None is if no style was found or the text has some other alignment.
    event.Check(found && style.GetAlignment() == wanted);
}

void CEditTableDialog::OnUpdateColour(wxUpdateUIEvent& event)
{
    wxRichTextAttr style;
    const bool found = m_tableCtrl && GetSelectionStyle(style);
    // With no text style in the selection there is no colour to show, and the box is disabled.
    event.Enable(found);
    if (found && m_colourCombo) {
        // The box follows the colour of the selected text. The flag keeps OnColour from writing
        // that colour back to all selected cells if the selection raises an event.
        m_updating = true;
        m_colourCombo->SelectColour(style.GetTextColour());
        m_updating = false;
    }
}

} // namespace graphics::components
