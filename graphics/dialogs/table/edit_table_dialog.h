#pragma once
// The modal table editor: a copy of one table element in the grid, with menus, a tool bar, side buttons and the
// list of columns. Every change is a step of the grid's own history; only OK writes the result back.
#include <vector>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/richtext/richtextbuffer.h>

#include "framework/platform/help.h"
#include "graphics/dialogs/table/table_ctrl.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_document_mask.h"
#include "graphics/document/graphic_table.h"
#include "graphics/editor/color_combo_box.h"
#include "graphics/editor/modal_frame.h"

namespace graphics::components {

class CEditTableDialog : public CModalFrame
{
public:
    enum {
        kBold = 100,
        kItalic = 101,
        kUnderline = 102,
        kFont = 103,
        kAlignLeft = 104,
        kAlignCentre = 105,
        kAlignRight = 106,
        kTableCtrl = 107,
        kOk = 109,
        kHelp = 110,
        kColour = 111,
        kSelectAll = 112,
        kUndo = 113,
        kRedo = 114,
        kInsertColumns = 115,
        kInsertRow = 116,
        kDeleteColumns = 117,
        kDeleteRows = 118,
        kClearCells = 119,
        kAddRow = 120,
        kColumnList = 124,
        kMoveRowUp = 500,
        kMoveRowDown = 501,
        kCancel = 5101,
    };
    enum { kCodeOk = 5100, kCodeCancel = 5101 };

    CEditTableDialog(const peru::P<peru::IHelp>& help, wxWindow* parent);
    ~CEditTableDialog() override;

    void SetBackground(const peru::P<CGraphicDocument>& document, const peru::P<CGraphicElement>& hiddenElement);
    void SetBackgroundMask(const peru::P<CGraphicDocumentMask>& mask);
    // True when the user confirmed; only then does the table hold the edited content.
    bool RunModal(int editMode, CGraphicTable* table);

    // The selected cells row by row, else the current cell alone.
    std::vector<peru::P<CGraphicTable::CCell>> GetSelectedCells() const;
    // Columns and rows covering the selection, else the current cell.
    wxRect GetSelectionRect() const;
    // The style at the start of the first selected cell with text; false when none has text.
    bool GetSelectionStyle(wxRichTextAttr& attributes) const;
    bool ChangeStyle(const wxRichTextAttr& attributes, int flags);

    CTableCtrl* GetTableCtrl() const { return m_tableCtrl; }
    wxCheckListBox* GetColumnList() const { return m_columnList; }
    CColorComboBox* GetColourCombo() const { return m_colourCombo; }
    wxButton* GetMoveUpButton() const { return m_moveUpButton; }

protected:
    void CreateControls();
    void FillColumnList();

private:
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnBold(wxCommandEvent& event);
    void OnItalic(wxCommandEvent& event);
    void OnUnderline(wxCommandEvent& event);
    void OnAlign(wxCommandEvent& event);
    void OnFont(wxCommandEvent& event);
    void OnColour(wxCommandEvent& event);
    void OnInsertColumns(wxCommandEvent& event);
    void OnInsertRow(wxCommandEvent& event);
    void OnAddRow(wxCommandEvent& event);
    void OnDeleteCols(wxCommandEvent& event);
    void OnDeleteRows(wxCommandEvent& event);
    void OnClearCells(wxCommandEvent& event);
    void OnMoveRow(wxCommandEvent& event);
    void OnCheckboxToggle(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnUpdateUndoRedo(wxUpdateUIEvent& event);
    void OnUpdateMoveUp(wxUpdateUIEvent& event);
    void OnUpdateMoveDown(wxUpdateUIEvent& event);
    void OnUpdateHasCurrentRow(wxUpdateUIEvent& event);
    void OnUpdateFontStyle(wxUpdateUIEvent& event);
    void OnUpdateAlign(wxUpdateUIEvent& event);
    void OnUpdateColour(wxUpdateUIEvent& event);

    CTableCtrl* m_tableCtrl = nullptr;
    CColorComboBox* m_colourCombo = nullptr;
    peru::P<peru::IHelp> m_help;
    bool m_updating = false;
    double m_pixelsPerMmX = 96 / 25.4;
    double m_pixelsPerMmY = 96 / 25.4;
    int m_editMode = 0;
    wxButton* m_moveUpButton = nullptr;
    wxCheckListBox* m_columnList = nullptr;
    peru::P<CGraphicDocument> m_backgroundDocument;
    peru::P<CGraphicElement> m_hiddenElement;
    peru::P<CGraphicDocumentMask> m_backgroundMask;

    wxDECLARE_EVENT_TABLE();
};

} // namespace graphics::components
