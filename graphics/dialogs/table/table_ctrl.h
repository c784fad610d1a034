#pragma once
// The grid window of the table editor: a working copy of one table shown at its true physical size, a current
// cell moved by the keyboard, cell texts edited through the text editor, and every change recorded in an undo
// history of the control's own, apart from the graphic editor's.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/platform/help.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_document_mask.h"
#include "graphics/document/graphic_table.h"
#include "graphics/editor/operation_history.h"
#include "graphics/editor/table_operations.h"
#include "graphics/editor/view.h"

class wxKeyEvent;
class wxBitmap;
class wxMouseCaptureLostEvent;

namespace graphics::components {

class CTableCtrl : public CView
{
public:
    enum { kDefaultId = 107 };

    CTableCtrl(const peru::P<peru::IHelp>& help, wxWindow* parent, int id, const wxPoint& position = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~CTableCtrl() override;

    // Edits a copy of the element, unrotated, shown from its top-left corner.
    void SetTable(CGraphicElement* element);
    peru::P<CGraphicTable> GetTable() const { return m_table; }
    void SetBackground(const peru::P<CGraphicDocument>& document, const peru::P<CGraphicElement>& hiddenElement);
    void SetBackgroundMask(const peru::P<CGraphicDocumentMask>& mask);
    void SetEditMode(int mode) { m_editMode = mode; }

    int GetColumnCount() const;
    int GetRowCount() const;
    peru::P<CGraphicTable::CCol> GetColumn(int index) const { return m_table->GetCol(index); }
    peru::P<CGraphicTable::CRow> GetRow(int index) const { return m_table->GetRow(index); }
    peru::P<CGraphicTable::CCell> GetCell(int column, int row) const { return m_table->GetCell(column, row); }
    // The cell's laid-out rectangle in document millimetres.
    CDoubleRect GetCellRect(const CGraphicTable::CCell& cell) const;
    // Hit tests in document millimetres; null where nothing is.
    peru::P<CGraphicTable::CCol> ColumnAt(double x) const;
    peru::P<CGraphicTable::CRow> RowAt(double y) const;
    peru::P<CGraphicTable::CCell> CellAt(double x, double y) const;
    // The visible column whose right border lies within 4 pixels of the window x, else -1.
    int ColumnBorderAt(int windowX);

    CDoublePoint GetCurrentPosition() const { return m_currentCell; }
    int GetCurrentColumn() const { return static_cast<int>(m_currentCell.x); }
    int GetCurrentRow() const { return static_cast<int>(m_currentCell.y); }
    // Null when the table has no cell there.
    peru::P<CGraphicTable::CCell> GetCurrentCell() const;
    bool IsCellSelected(int column, int row) const;
    double GetPixelsPerMmX() const { return m_pixelsPerMmX; }
    double GetPixelsPerMmY() const { return m_pixelsPerMmY; }

    // Indices are only clamped downwards, to the last row and column.
    void SetCurrentCell(const CDoublePoint& position);
    void SetCurrentCell(int column, int row) { SetCurrentCell(CDoublePoint(column, row)); }
    // Hidden columns are never entered; nothing wraps past the first or the last row.
    void MoveLeft();
    void MoveRight();
    void MoveUp();
    void MoveDown();
    void MoveNext();
    void MovePrevious();
    void SelectAll(bool on);
    void SelectRow(int row, bool on);
    void SelectColumn(int column, bool on);

    // Undoable commands: true when the change was made and recorded.
    bool DeleteColumns(int index, int count);
    bool DeleteRows(int index, int count);
    bool InsertColumns(int index, int count);
    bool InsertRows(int index, int count);
    bool ExchangeRows(int row1, int row2);
    bool ResizeColumn(int column, int width);
    // Opens the text editor on the cell, started with the key when given; true when the user confirmed.
    bool ChangeText(const peru::P<CGraphicTable::CCell>& cell, wxKeyEvent* key,
                    const std::vector<wxKeyEvent>& typedAfter = {});
    bool ExecuteOperation(const peru::P<COperation>& operation);
    void Undo();
    void Redo();
    peru::P<COperation> GetUndoOperation() const { return m_history->GetUndoOperation(); }
    peru::P<COperation> GetRedoOperation() const { return m_history->GetRedoOperation(); }
    const peru::P<COperationHistory>& GetHistory() const { return m_history; }

    // Changes without history, for the structural operation and the dialog's column visibility.
    bool RemoveColumns(int index, int count);
    bool RemoveRows(int index, int count);
    void AddColumns(int index, int count);
    void AddRows(int index, int count);
    void SwapRows(int row1, int row2);
    void SetColumnWidth(int column, int width);
    void SetColumnVisible(int column, bool visible);
    void RefreshTable();
    // Lays the table out at once, so that rectangles and hit tests are current after a change.
    void UpdateLayout();

    // The screen rectangle the text editor is placed on for the cell: the cell's own, 500 to 600 pixels wide.
    wxRect GetTextEditorRect(const CGraphicTable::CCell& cell);
    // How the structural operation reaches the table.
    ITableOperationControl* GetOperationControl();

    // The header-free part of the client area.
    void GetClientArea(CDoubleRect& out) override;

    // The current-cell frame and, while a column is resized, its guide line, both inverting what is under them.
    void PaintCurrentCell(CPaintContext& context);
    bool IsResizingColumn() const { return m_resizeState != 0; }
    int GetColumnHeaderHeight() const { return static_cast<int>(m_columnHeaderHeight); }
    int GetRowHeaderWidth() const { return static_cast<int>(m_rowHeaderWidth); }

protected:
    void PaintBackground(CPaintContext& context, int width, int height) override;
    void PaintContent(CPaintContext& context) override;
    void PaintRulers(CPaintContext& context) override;
    void OnMouseDown(wxMouseEvent& event) override;
    void OnMouseUp(wxMouseEvent& event) override;
    void OnMouseMotion(wxMouseEvent& event) override;
    void OnMouseDoubleClicked(wxMouseEvent& event, CGraphicElement* element) override;
    // The control picks its cursors itself.
    void UpdateCursor(CGraphicElement*) override {}

    void FillPaintContext(CPaintContext& context) override;
    void UpdateTransform() override;
    void SetPaintedExtent(const CDoubleRect& rect) override;

private:
    class COperationControl;

    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    bool runStructural(const char* key, const char* name,
                       void (COperationTableCtrl::*setter)(std::int32_t, std::int32_t), int a, int b);
    void updateContentExtent();
    // The nearest visible column in the direction from the given one (not itself), else -1.
    int visibleColumnFrom(int column, int step) const;
    void refreshWindow() { Refresh(false); }
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void finishResize();
    void trackPointer(const wxPoint& at, bool leftDown);
    void setDragSelection(bool on);
    // The pointer's window position in document millimetres.
    CDoublePoint pointerToDocument(const wxPoint& at);

    peru::P<CGraphicTable> m_table;
    peru::P<peru::IHelp> m_help;
    CDoublePoint m_currentCell;
    double m_pixelsPerMmX = 96 / 25.4;
    double m_pixelsPerMmY = 96 / 25.4;
    double m_columnHeaderHeight = 20;
    double m_rowHeaderWidth = 40;
    peru::P<CGraphicDocument> m_backgroundDocument;
    peru::P<CGraphicElement> m_hiddenElement;
    peru::P<CGraphicDocumentMask> m_backgroundMask;
    peru::P<COperationHistory> m_history;
    std::int32_t m_editMode = 0;
    // The keys typed since a key asked for the cell's editor, which opens once that key's handling is over.
    std::vector<wxKeyEvent> m_typedAhead;
    std::unique_ptr<COperationControl> m_operationControl;
    std::unique_ptr<wxBitmap> m_backgroundCache;
    CDoubleRect m_lastVisibleRect;
    int m_resizeState = 0;
    int m_resizeColumn = -1;
    int m_resizeGuideX = 0;
    bool m_buttonDown = false;
    // Columns and rows of the last drag selection.
    int m_dragLeft = 0, m_dragTop = 0, m_dragWidth = 0, m_dragHeight = 0;

    wxDECLARE_EVENT_TABLE();
};

} // namespace graphics::components
