/*
 * Keeps a private copy of a table in a one-element document and lets the user edit it cell by
 * cell. Structural commands are wrapped into operations and executed by the history; those
 * operations come back through the operation control to the plain changing methods, so recording
 * and changing stay separate. Text edits also go through ExecuteOperation. Cell rectangles come
 * from the last layout, so a change has to be followed by UpdateLayout before anything scrolls to
 * a cell or hit-tests it. Column and row positions are in document millimetres and turn into
 * pixels only through the view transform.
 */
#include "graphics/dialogs/table/table_ctrl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "framework/core/toolkit/glue.h"
#include "graphics/dialogs/table/table_cell_operations.h"
#include "graphics/dialogs/text/edit_text_dialog.h"
#include "graphics/document/matrix.h"
#include "graphics/document/rich_text.h"

namespace graphics::components {

// The structural operation's face of the control: its changes without history.
class CTableCtrl::COperationControl : public ITableOperationControl
{
public:
    // Keeps only a reference to the control. The control owns this object, and may pass itself in
    // while it is still being constructed because nothing is called on it here.
    explicit COperationControl(CTableCtrl& control) : m_control(control) {}

    peru::P<CGraphicElement> GetTable() override { return peru::P<CGraphicElement>(m_control.GetTable()); }
    // Each call goes to the variant without history. Forwarding to the undoable command of the
    // same purpose would start a new operation from inside the one being carried out.
    bool DeleteColumns(int index, int count) override { return m_control.RemoveColumns(index, count); }
    void InsertColumns(int index, int count) override { m_control.AddColumns(index, count); }
    void ResizeColumn(int column, int width) override { m_control.SetColumnWidth(column, width); }
    bool DeleteRows(int index, int count) override { return m_control.RemoveRows(index, count); }
    void InsertRows(int index, int count) override { m_control.AddRows(index, count); }
    void ExchangeRows(int first, int second) override { m_control.SwapRows(first, second); }
    // The grid has no action of its own.
    bool DoTableAction(COperationTableCtrl&) override { return false; }

private:
    CTableCtrl& m_control;
};

// clang-format off
wxBEGIN_EVENT_TABLE(CTableCtrl, CView)
    EVT_KEY_DOWN(CTableCtrl::OnKeyDown)
    EVT_CHAR(CTableCtrl::OnChar)
    EVT_MOUSE_CAPTURE_LOST(CTableCtrl::OnCaptureLost)
wxEND_EVENT_TABLE()
// clang-format on

CTableCtrl::CTableCtrl(const peru::P<peru::IHelp>& help, wxWindow* parent, int id, const wxPoint& position,
                       const wxSize& size)
    : CView(parent, id, position, size, 0), m_help(help), m_operationControl(std::make_unique<COperationControl>(*this))
{
    // History and an empty table exist before the first paint or query, so the counts and
    // GetCurrentCell work before SetTable is called.
    createOperationHistory(m_history);
    m_currentCell = CDoublePoint(0, 0);
    m_table = peru::adoptPtr(new CGraphicTable());
    {
        wxClientDC dc(this);
        const wxSize ppi = dc.GetPPI();
        // A display that reports no resolution keeps the default of 96 pixels per inch. At 96 the
        // result is 96 / 25.4, about 3.78 pixels per millimetre.
        if (ppi.x > 0 && ppi.y > 0) {
            m_pixelsPerMmX = ppi.x / 25.4;
            m_pixelsPerMmY = ppi.y / 25.4;
        }
    }
    ShowRulers(true);
    SetScrollBarMode(3);
}

CTableCtrl::~CTableCtrl()
{
    // The structural operations were given a raw pointer to m_operationControl. The control lets
    // go of its history here, while that object still exists, because members are destroyed only
    // after this body.
    m_history = nullptr;
    m_backgroundMask = nullptr;
    m_hiddenElement = nullptr;
    m_backgroundDocument = nullptr;
    m_help = nullptr;
    m_table = nullptr;
}

ITableOperationControl* CTableCtrl::GetOperationControl()
{
    return m_operationControl.get();
}

// ---- setup ----

void CTableCtrl::SetTable(CGraphicElement* element)
{
    // The caller's element is only read, through Assign; edits land in the new table.
    m_table = peru::adoptPtr(new CGraphicTable());
    m_table->Assign(element);
    m_table->SetRotation(0);
    const peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    // The table is the document's only element, which is why ColumnBorderAt can start at the left
    // edge of the document's bounding box.
    document->AddElement(peru::P<CGraphicElement>(m_table));
    SetDocument(peru::P<CGraphicContainer>(document));
    CDoubleRect content;
    GetDocumentArea(content, true);
    const CDoubleRect bounds = m_table->GetBoundingRect();
    // The visible rectangle is in millimetres, so the pixel size of the area is divided by the
    // scale. An area 756 pixels wide at 3.78 pixels per millimetre shows 200 mm, starting at the
    // table's own corner.
    SetVisibleRect(CDoubleRect(bounds.x, bounds.y, content.width / m_pixelsPerMmX, content.height / m_pixelsPerMmY));
    updateContentExtent();
    UpdateLayout();
    refreshWindow();
}

void CTableCtrl::SetBackground(const peru::P<CGraphicDocument>& document, const peru::P<CGraphicElement>& hiddenElement)
{
    m_backgroundDocument = document;
    m_hiddenElement = hiddenElement;
    // PaintBackground rebuilds its bitmap by itself only when the size or the visible rectangle
    // changes. It can't notice another document or hidden element, so the cached picture has to be
    // dropped here.
    m_backgroundCache.reset();
    refreshWindow();
}

void CTableCtrl::SetBackgroundMask(const peru::P<CGraphicDocumentMask>& mask)
{
    m_backgroundMask = mask;
    // As with a new background document, the cached picture would otherwise go on showing the old
    // mask.
    m_backgroundCache.reset();
    refreshWindow();
}

// ---- queries ----

int CTableCtrl::GetColumnCount() const
{
    return m_table->GetColCount();
}

int CTableCtrl::GetRowCount() const
{
    return m_table->GetRowCount();
}

CDoubleRect CTableCtrl::GetCellRect(const CGraphicTable::CCell& cell) const
{
    // The cell's rectangle is relative to the table, so the table's corner is added. The hit tests
    // below subtract the same corner before they ask the table.
    CDoubleRect rect = cell.GetRect();
    const CDoublePoint topLeft = m_table->GetTopLeft();
    rect.x += topLeft.x;
    rect.y += topLeft.y;
    return rect;
}

peru::P<CGraphicTable::CCol> CTableCtrl::ColumnAt(double x) const
{
    return m_table->ColumnAt(x - m_table->GetTopLeft().x);
}

peru::P<CGraphicTable::CRow> CTableCtrl::RowAt(double y) const
{
    return m_table->RowAt(y - m_table->GetTopLeft().y);
}

peru::P<CGraphicTable::CCell> CTableCtrl::CellAt(double x, double y) const
{
    const CDoublePoint topLeft = m_table->GetTopLeft();
    return m_table->CellAt(x - topLeft.x, y - topLeft.y);
}

int CTableCtrl::ColumnBorderAt(int windowX)
{
    // Walks the columns from the left and adds up their layout widths in document units, mapping
    // each to the window only for the comparison. Hidden columns add no width and can't be hit.
    // The rectangle has no height because only its x and width matter. A border at pixel 200 is
    // hit from 197 to 203, and where two borders are that close together the left one wins.
    if (!GetDocument())
        return -1;
    UpdateTransform();
    const CMatrix transform = GetViewTransform();
    const CDoubleRect box = GetDocument()->GetBoundingBox();
    CDoubleRect rect(box.x, box.y, 0.0, 0.0);
    for (int i = 0; i < m_table->GetColCount(); ++i) {
        const peru::P<CGraphicTable::CCol> column = m_table->GetCol(i);
        if (!column->IsVisible())
            continue;
        rect.width = column->GetLayoutWidth();
        const CDoubleRect mapped = CMatrix::TransformRect(transform, rect);
        if (std::fabs(windowX - (mapped.x + mapped.width)) < 4)
            return i;
        rect.x += rect.width;
    }
    return -1;
}

peru::P<CGraphicTable::CCell> CTableCtrl::GetCurrentCell() const
{
    // The range check also covers an empty table, where clamping leaves an index of -1. Callers
    // therefore test for null instead of testing the indices.
    const int column = GetCurrentColumn();
    const int row = GetCurrentRow();
    if (column < 0 || row < 0 || column >= GetColumnCount() || row >= GetRowCount())
        return {};
    return m_table->GetCell(column, row);
}

bool CTableCtrl::IsCellSelected(int column, int row) const
{
    if (column < 0 || row < 0 || column >= GetColumnCount() || row >= GetRowCount())
        return false;
    return m_table->GetCell(column, row)->IsSelected();
}

// ---- current cell and selection ----

void CTableCtrl::SetCurrentCell(const CDoublePoint& position)
{
    // Clamping to the count minus one gives -1 when there are no columns or rows. Then
    // GetCurrentCell returns null and nothing is scrolled. A negative index passed in is kept as
    // it is.
    m_currentCell = position;
    if (GetColumnCount() <= m_currentCell.x)
        m_currentCell.x = GetColumnCount() - 1;
    if (GetRowCount() <= m_currentCell.y)
        m_currentCell.y = GetRowCount() - 1;
    if (const peru::P<CGraphicTable::CCell> cell = GetCurrentCell()) {
        CDoubleRect rect = GetCellRect(*cell);
        // The rectangle keeps the cell's size but lies one millimetre further right and down, so
        // its far edges reach just past the cell's.
        rect.x += 1;
        rect.y += 1;
        ScrollIntoView(rect);
    }
    refreshWindow();
}

int CTableCtrl::visibleColumnFrom(int column, int step) const
{
    // The start column itself is never tested, so a start just outside the table is allowed: -1
    // with step 1 finds the first visible column, and the column count with step -1 finds the
    // last. With column 1 of 0 to 3 hidden, going right from 0 gives 2.
    for (int i = column + step; i >= 0 && i < GetColumnCount(); i += step)
        if (m_table->GetCol(i)->IsVisible())
            return i;
    return -1;
}

void CTableCtrl::MoveLeft()
{
    const int column = visibleColumnFrom(GetCurrentColumn(), -1);
    if (column >= 0)
        SetCurrentCell(column, GetCurrentRow());
}

void CTableCtrl::MoveRight()
{
    const int column = visibleColumnFrom(GetCurrentColumn(), 1);
    if (column >= 0)
        SetCurrentCell(column, GetCurrentRow());
}

void CTableCtrl::MoveUp()
{
    if (GetCurrentRow() > 0)
        SetCurrentCell(GetCurrentColumn(), GetCurrentRow() - 1);
}

void CTableCtrl::MoveDown()
{
    if (GetCurrentRow() < GetRowCount() - 1)
        SetCurrentCell(GetCurrentColumn(), GetCurrentRow() + 1);
}

void CTableCtrl::MoveNext()
{
    // Tries the rest of the row first, then the first visible column of the next row. On the last
    // row, or when no column is visible, the current cell stays where it is.
    const int column = visibleColumnFrom(GetCurrentColumn(), 1);
    if (column >= 0) {
        SetCurrentCell(column, GetCurrentRow());
        return;
    }
    const int first = visibleColumnFrom(-1, 1);
    if (first >= 0 && GetCurrentRow() < GetRowCount() - 1)
        SetCurrentCell(first, GetCurrentRow() + 1);
}

void CTableCtrl::MovePrevious()
{
    // Mirror of MoveNext: at the first visible column it goes on to the last visible one of the
    // row above, and in row 0 it stays.
    const int column = visibleColumnFrom(GetCurrentColumn(), -1);
    if (column >= 0) {
        SetCurrentCell(column, GetCurrentRow());
        return;
    }
    const int last = visibleColumnFrom(GetColumnCount(), -1);
    if (last >= 0 && GetCurrentRow() > 0)
        SetCurrentCell(last, GetCurrentRow() - 1);
}

void CTableCtrl::SelectAll(bool on)
{
    // Selection is a flag on each cell, kept apart from the current cell, so hidden columns are
    // included and the current cell does not move.
    for (int row = 0; row < GetRowCount(); ++row)
        for (int column = 0; column < GetColumnCount(); ++column)
            m_table->GetCell(column, row)->SetSelected(on);
    refreshWindow();
}

void CTableCtrl::SelectRow(int row, bool on)
{
    // The row must exist; there is no range check here, unlike in IsCellSelected.
    for (int column = 0; column < GetColumnCount(); ++column)
        m_table->GetCell(column, row)->SetSelected(on);
    refreshWindow();
}

void CTableCtrl::SelectColumn(int column, bool on)
{
    for (int row = 0; row < GetRowCount(); ++row)
        m_table->GetCell(column, row)->SetSelected(on);
    refreshWindow();
}

// ---- undoable commands ----

bool CTableCtrl::runStructural(const char* key, const char* name,
                               void (COperationTableCtrl::*setter)(std::int32_t, std::int32_t), int a, int b)
{
    // The setter decides what kind of change the operation makes and what a and b mean: index and
    // count, two rows, or column and width. Nothing changes in the table until the history
    // executes the operation, which then reaches the table through the operation control.
    const peru::P<COperationTableCtrl> operation =
        peru::adoptPtr(new COperationTableCtrl(GetOperationControl(), peru::localizeWx(key, name)));
    (operation.get()->*setter)(a, b);
    // The result is that of the history, so the commands below return false when it did not
    // execute the operation.
    return ExecuteOperation(peru::P<COperation>(operation));
}

bool CTableCtrl::DeleteColumns(int index, int count)
{
    return runStructural("graphics.CTableCtrl.DeleteCols", "Delete columns", &COperationTableCtrl::SetDeleteColumns,
                         index, count);
}

bool CTableCtrl::DeleteRows(int index, int count)
{
    return runStructural("graphics.CTableCtrl.DeleteRows", "Delete rows", &COperationTableCtrl::SetDeleteRows, index,
                         count);
}

bool CTableCtrl::InsertColumns(int index, int count)
{
    return runStructural("graphics.CTableCtrl.InsertCols", "Insert columns", &COperationTableCtrl::SetInsertColumns,
                         index, count);
}

bool CTableCtrl::InsertRows(int index, int count)
{
    return runStructural("graphics.CTableCtrl.InsertRows", "Insert rows", &COperationTableCtrl::SetInsertRows, index,
                         count);
}

bool CTableCtrl::ExchangeRows(int row1, int row2)
{
    return runStructural("graphics.CTableCtrl.ExchangeRows", "Exchange rows", &COperationTableCtrl::SetExchangeRows,
                         row1, row2);
}

bool CTableCtrl::ResizeColumn(int column, int width)
{
    return runStructural("graphics.CTableCtrl.ResizeCol", "Resize column", &COperationTableCtrl::SetResizeColumn,
                         column, width);
}

wxRect CTableCtrl::GetTextEditorRect(const CGraphicTable::CCell& cell)
{
    // Both corners are converted to the window and then to the screen, so the size follows the
    // view's scale. Only the width is limited: a 50 mm cell at 96 pixels per inch is about 189
    // pixels wide and gets 500, a 200 mm cell is about 756 and gets 600. The height stays that of
    // the cell.
    const CDoubleRect rect = GetCellRect(cell);
    const CDoublePoint a = DocumentToWindow(CDoublePoint(rect.x, rect.y));
    const CDoublePoint b = DocumentToWindow(CDoublePoint(rect.x + rect.width, rect.y + rect.height));
    const wxPoint topLeft = ClientToScreen(wxPoint(static_cast<int>(a.x), static_cast<int>(a.y)));
    const wxPoint bottomRight = ClientToScreen(wxPoint(static_cast<int>(b.x), static_cast<int>(b.y)));
    wxRect screen(topLeft, wxSize(bottomRight.x - topLeft.x, bottomRight.y - topLeft.y));
    screen.width = std::clamp(screen.width, 500, 600);
    return screen;
}

bool CTableCtrl::ChangeText(const peru::P<CGraphicTable::CCell>& cell, wxKeyEvent* key,
                            const std::vector<wxKeyEvent>& typedAfter)
{
    if (!cell)
        return false;
    // The editor works on a copy of the cell's text, so cancelling needs no restoring. Only a
    // confirmed text is turned into an operation and reaches the cell through the history. The
    // return value tells whether the user confirmed; OnKeyDown uses it to decide whether to move
    // on.
    auto* dialog =
        new CEditTextDialog(m_help, this, wxRESIZE_BORDER | wxCLOSE_BOX | wxCLIP_CHILDREN, false, true, nullptr);
    // The toolkit deletes the window; this makes sure it is asked to, also when the run throws.
    struct Cleanup
    {
        CEditTextDialog* dialog;
        CTableCtrl* control;
        ~Cleanup()
        {
            // Runs on each way out of the function, after the text copy declared below it has been
            // freed. Focus goes back to the grid so that the keyboard keeps moving the current
            // cell.
            dialog->Destroy();
            control->SetFocus();
        }
    } cleanup{dialog, this};
    const std::unique_ptr<wxRichTextBuffer> buffer(CopyRichTextBuffer(cell->GetRichTextBuffer()));
    const bool confirmed = dialog->Edit(m_editMode, *buffer, GetTextEditorRect(*cell), key, typedAfter);
    if (confirmed) {
        const peru::P<COperationGraphicTableCellSetRichTextBuffer> operation =
            COperationGraphicTableCellSetRichTextBuffer::Create(
                peru::localizeWx("graphics.CTableCtrl.ChangeText", "Change text"));
        // The operation names the cell it applies to and the new text; the cell itself is not
        // touched here directly.
        operation->AddObject(peru::P<CGraphicTable::CTableObject>(cell));
        operation->SetRichTextBuffer(buffer.get());
        ExecuteOperation(peru::P<COperation>(operation));
    }
    return confirmed;
}

bool CTableCtrl::ExecuteOperation(const peru::P<COperation>& operation)
{
    // When the history refuses, the table is as before and needs neither layout nor repaint.
    if (!m_history->Execute(operation))
        return false;
    // A new text can change the height of its row, so the next paint must lay the table out again.
    m_table->SetLayoutDirty(true);
    refreshWindow();
    refreshWindow();
    return true;
}

void CTableCtrl::Undo()
{
    if (!m_history->CanUndo())
        return;
    // Restoring a snapshot builds new cells; the selection is no content of the table and stays with the places.
    std::vector<std::vector<bool>> selected(GetRowCount(), std::vector<bool>(GetColumnCount()));
    // The flags are stored by row and column, not by cell object, because the objects may be
    // replaced during the undo.
    for (int row = 0; row < GetRowCount(); ++row)
        for (int column = 0; column < GetColumnCount(); ++column)
            selected[row][column] = m_table->GetCell(column, row)->IsSelected();
    m_history->Undo();
    // Both the old and the new size limit the loops, as the undo may have added or removed places.
    // Undoing an insert that took 3 rows to 5 restores the flags of rows 0 to 2 and drops the
    // other two. Undoing a delete leaves the regained places as the table made them.
    for (int row = 0; row < GetRowCount() && row < static_cast<int>(selected.size()); ++row)
        for (int column = 0; column < GetColumnCount() && column < static_cast<int>(selected[row].size()); ++column)
            m_table->GetCell(column, row)->SetSelected(selected[row][column]);
    // A cell step may have changed a text's height without the table noticing.
    m_table->SetLayoutDirty(true);
    // Passing the position through SetCurrentCell clamps it again: a current row of 4 becomes 2
    // when only 3 rows are left.
    SetCurrentCell(m_currentCell);
    UpdateLayout();
    updateContentExtent();
    refreshWindow();
}

void CTableCtrl::Redo()
{
    if (!m_history->CanRedo())
        return;
    // The redone step may be a delete that takes away the current row or column, so the position
    // is clamped again below, just as after an undo.
    m_history->Redo();
    m_table->SetLayoutDirty(true);
    SetCurrentCell(m_currentCell);
    UpdateLayout();
    updateContentExtent();
    refreshWindow();
}

// ---- changes without history ----

bool CTableCtrl::RemoveColumns(int index, int count)
{
    // The corner is saved and put back around the change, so the table stays anchored at its top
    // left while its width changes. AddColumns, SetColumnWidth and SetColumnVisible do the same.
    const CDoublePoint topLeft = m_table->GetTopLeft();
    m_table->DeleteCols(index, count);
    m_table->SetTopLeft(topLeft.x, topLeft.y);
    // The current position is an index and does not follow its column. With 5 columns and the
    // current one at 3, deleting column 1 leaves the index at 3, which is now the former column 4.
    if (GetColumnCount() <= m_currentCell.x)
        m_currentCell.x = GetColumnCount() - 1;
    refreshWindow();
    // Layout comes before SetCurrentCell, which scrolls to the cell's rectangle and would
    // otherwise work with the one from before the removal.
    UpdateLayout();
    SetCurrentCell(m_currentCell);
    return true;
}

bool CTableCtrl::RemoveRows(int index, int count)
{
    // The same order as in RemoveColumns: clamp, lay out, then scroll to the current cell.
    m_table->DeleteRows(index, count);
    if (GetRowCount() <= m_currentCell.y)
        m_currentCell.y = GetRowCount() - 1;
    refreshWindow();
    UpdateLayout();
    SetCurrentCell(m_currentCell);
    return true;
}

void CTableCtrl::AddColumns(int index, int count)
{
    // Inserting can't push the current index out of range, so no clamping is needed, and the index
    // stays even when its column moves to the right.
    const CDoublePoint topLeft = m_table->GetTopLeft();
    m_table->InsertCols(index, count, -1);
    m_table->SetTopLeft(topLeft.x, topLeft.y);
    refreshWindow();
    UpdateLayout();
}

void CTableCtrl::AddRows(int index, int count)
{
    // As with columns, the current row index stays while the rows from the insertion point move
    // down.
    m_table->InsertRows(index, count);
    refreshWindow();
    UpdateLayout();
}

void CTableCtrl::SwapRows(int row1, int row2)
{
    // Only the rows trade places; the current cell keeps its position and so shows the other row's
    // content if it was on one of them.
    m_table->SwapRows(row1, row2);
    refreshWindow();
    UpdateLayout();
}

void CTableCtrl::SetColumnWidth(int column, int width)
{
    const CDoublePoint topLeft = m_table->GetTopLeft();
    // The width is in whole document millimetres, as finishResize works it out. The column must
    // exist, as its pointer is used unchecked.
    m_table->GetCol(column)->SetSize(static_cast<double>(width));
    m_table->SetTopLeft(topLeft.x, topLeft.y);
    UpdateLayout();
}

void CTableCtrl::SetColumnVisible(int column, bool visible)
{
    const CDoublePoint topLeft = m_table->GetTopLeft();
    // Neither lays out nor repaints, so several columns can be switched in a row; the caller has
    // to follow with UpdateLayout or RefreshTable.
    m_table->GetCol(column)->SetVisible(visible);
    m_table->SetTopLeft(topLeft.x, topLeft.y);
}

void CTableCtrl::RefreshTable()
{
    // Only marks the layout as outdated and leaves the work to the next paint. Code that needs
    // current rectangles at once calls UpdateLayout instead.
    m_table->SetLayoutDirty(true);
    refreshWindow();
}

void CTableCtrl::UpdateLayout()
{
    const wxSize size = GetClientSize();
    // Layout happens as part of painting, so one full paint goes into a throwaway bitmap. A window
    // not yet sized can report zero, and a bitmap needs at least one pixel each way.
    wxBitmap bitmap(std::max(size.x, 1), std::max(size.y, 1), 24);
    {
        wxMemoryDC dc(bitmap);
        UpdateTransform();
        Paint(dc);
    }
    // Has to follow the paint, since the extent is summed from the row heights which that paint
    // has just laid out.
    updateContentExtent();
}

// ---- the view's geometry ----

void CTableCtrl::GetClientArea(CDoubleRect& out)
{
    const wxSize size = GetClientSize();
    if (!AreRulersShown()) {
        out = CDoubleRect(0, 0, size.x, size.y);
        return;
    }
    // Two pixels are left between each header and the content. With headers of 40 and 20 pixels,
    // an 800 by 600 client area gives a content area at 42, 22 of 758 by 578.
    const double x = m_rowHeaderWidth + 2;
    const double y = m_columnHeaderHeight + 2;
    out = CDoubleRect(x, y, size.x - x, size.y - y);
}

void CTableCtrl::FillPaintContext(CPaintContext& context)
{
    // The base class goes first, so that the mode set below is not overwritten by its values.
    CView::FillPaintContext(context);
    // The table's editor look: dotted grid, highlighted selection.
    context.paintMode = 5;
}

void CTableCtrl::UpdateTransform()
{
    if (!GetDocument())
        return;
    CDoubleRect content;
    GetDocumentArea(content, true);
    const CDoubleRect visible = GetVisibleRect(false);
    CMatrixStack& stack = GetTransformStack();
    // Built anew each time from the current scroll position. A document point is first taken
    // relative to the visible corner, then scaled to pixels, then moved to the content area. With
    // a visible x of 10, a content x of 42 and 3.78 pixels per millimetre, x = 20 lands at 42 + 10
    // * 3.78, about 79.8.
    stack.Reset();
    stack.PushMultiply(CMatrix::Translate(content.x, content.y));
    stack.PushMultiply(CMatrix::Scale(m_pixelsPerMmX, m_pixelsPerMmY));
    stack.PushMultiply(CMatrix::Translate(-visible.x, -visible.y));
}

void CTableCtrl::SetPaintedExtent(const CDoubleRect&)
{
    // The rectangle passed in is ignored, because the scrollable extent follows the table alone. A
    // negative layout height marks a row not laid out yet, and its nominal height counts instead:
    // rows laid out at 8 and at -1 with a nominal 5 give 13.
    CDoubleRect extent = m_table->GetBoundingRect();
    double height = 0;
    for (const auto& row : m_table->GetRows())
        height += row->GetLayoutHeight() >= 0 ? row->GetLayoutHeight() : row->GetHeight();
    extent.height = height;
    CView::SetPaintedExtent(extent);
}

void CTableCtrl::updateContentExtent()
{
    // An empty rectangle will do, as the override above works out the extent itself. The scroll
    // bars are updated after it, from the new extent.
    SetPaintedExtent(CDoubleRect());
    UpdateScrollBars();
}

// ---- keyboard ----

void CTableCtrl::OnKeyDown(wxKeyEvent& event)
{
    // While the cell's editor is about to open, every key typed goes into it.
    if (!m_typedAhead.empty()) {
        // Skipping lets the toolkit go on to produce the character event, which OnChar then
        // collects. Without this check, Tab or an arrow typed quickly would move the current cell
        // before the editor opens on it.
        event.Skip();
        return;
    }
    switch (event.GetKeyCode()) {
    case WXK_TAB:
        if (event.ShiftDown())
            MovePrevious();
        else
            MoveNext();
        break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (const peru::P<CGraphicTable::CCell> cell = GetCurrentCell())
            if (ChangeText(cell, nullptr))
                MoveNext();
        break;
    case WXK_LEFT:
        MoveLeft();
        break;
    case WXK_UP:
        MoveUp();
        break;
    case WXK_RIGHT:
        MoveRight();
        break;
    case WXK_DOWN:
        MoveDown();
        break;
    default:
        // Unhandled keys must be skipped, or no character event would follow and typing could
        // never open the editor.
        event.Skip();
    }
}

void CTableCtrl::OnChar(wxKeyEvent& event)
{
    // A filled list doubles as the sign that an editor is about to open. From then on any
    // character is stored, including those that could not open the editor themselves.
    if (!m_typedAhead.empty()) {
        m_typedAhead.push_back(event);
        return;
    }
    const int code = event.GetKeyCode();
    // Only unaccented letters, digits and Backspace start an edit; other characters go on to the
    // default handling.
    const bool opens = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || (code >= '0' && code <= '9') ||
                       code == WXK_BACK;
    if (!opens || !GetCurrentCell()) {
        event.Skip();
        return;
    }
    // The editor runs modally: run inside this key's handling, it would hold back the display's next events, and the
    // keys typed right after this one would never arrive. So it opens once the handling is over, with every key typed
    // until then.
    m_typedAhead.push_back(event);
    CallAfter([this] {
        std::vector<wxKeyEvent> typed;
        // Emptying the list before the editor runs ends the collecting, so later keys are handled
        // normally again. This also happens when the cell has gone in the meantime and no editor
        // opens.
        typed.swap(m_typedAhead);
        const peru::P<CGraphicTable::CCell> cell = GetCurrentCell();
        if (!cell || typed.empty())
            return;
        // The opening key is passed apart from the rest: typing a, b, c quickly gives a as the
        // first key and b, c as those typed after it. It is a local copy that lives as long as the
        // modal run.
        wxKeyEvent first = typed.front();
        typed.erase(typed.begin());
        ChangeText(cell, &first, typed);
    });
}

} // namespace graphics::components
