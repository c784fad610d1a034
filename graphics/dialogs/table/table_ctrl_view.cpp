// How the table grid paints itself (background with the page around the table, headers, current-cell frame)
// and how it answers the mouse (selection by clicks and drags, column resizing in the header).
#include <algorithm>
#include <cmath>

#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "framework/core/toolkit/mouse_capture.h"
#include "graphics/dialogs/table/table_ctrl.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/matrix.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/toolkit_helpers.h"

namespace graphics::components {

namespace {

bool tableViewRectsDiffer(const CDoubleRect& a, const CDoubleRect& b)
{
    // Visible rectangles are in millimetres, so the tolerance is a tiny fraction of a pixel.
    // Rounding noise below it does not cost a rebuild of the background.
    constexpr double tolerance = 0.001;
    return std::fabs(a.x - b.x) > tolerance || std::fabs(a.y - b.y) > tolerance ||
           std::fabs(a.width - b.width) > tolerance || std::fabs(a.height - b.height) > tolerance;
}

void tableViewSetCursor(wxWindow* window, int stock)
{
    // The skin may have no cursor of this kind and then returns null; the standard arrow is used
    // instead.
    const wxCursor* cursor = CSkinManager::GetInstance()->GetCursor(stock);
    window->SetCursor(cursor ? *cursor : *wxSTANDARD_CURSOR);
}

void tableViewCentredText(wxDC& dc, const wxString& text, int x, int y, int width, int height)
{
    // A text of 12 pixels in a width of 40 starts 14 pixels in. A text wider than its box starts
    // left of it and overhangs on both sides, so the callers set a clipping region first.
    const wxSize extent = dc.GetTextExtent(text);
    dc.DrawText(text, x + (width - extent.x) / 2, y + (height - extent.y) / 2);
}

// Shows the element again however painting the background ends.
struct CTableViewHidden
{
    explicit CTableViewHidden(CGraphicElement* element) : element(element)
    {
        // A null element is allowed and makes both the constructor and the destructor do nothing.
        if (element)
            element->SetVisible(false);
    }
    ~CTableViewHidden()
    {
        if (element)
            element->SetVisible(true);
    }
    CGraphicElement* element;
};

} // namespace

// ---- painting ----

void CTableCtrl::PaintBackground(CPaintContext& context, int width, int height)
{
    // The background is drawn once into a bitmap and then only copied, since the guide line of a
    // resize or a drag selection repaints the window over and over. It is rebuilt when the visible
    // rectangle or the window size changes, or after a setter has dropped it.
    const CDoubleRect visible = GetVisibleRect(false);
    if (tableViewRectsDiffer(visible, m_lastVisibleRect)) {
        m_backgroundCache.reset();
        m_lastVisibleRect = visible;
    }
    if (!m_backgroundCache || m_backgroundCache->GetWidth() != width || m_backgroundCache->GetHeight() != height) {
        m_backgroundCache = std::make_unique<wxBitmap>(width, height, 24);
        CEffectBitmapDC dc(*m_backgroundCache);
        const wxColour grey(210, 210, 210);
        const wxColour white(255, 255, 255);
        // A checkerboard of 8-pixel squares fills the whole bitmap and shows wherever the page
        // paints nothing. The square at 0, 0 is grey and the one at 8, 0 white, alternating with
        // the sum of row and column.
        for (int y = 0, row = 0; y < height; y += 8, ++row)
            for (int x = 0, column = 0; x < width; x += 8, ++column) {
                const wxColour& colour = (row + column) % 2 == 0 ? grey : white;
                dc.SetPen(wxPen(colour));
                dc.SetBrush(wxBrush(colour));
                dc.DrawRectangle(x, y, 8, 8);
            }
        if (m_backgroundDocument) {
            // The matrix copied into the local context must match the current scroll position, or
            // the page would be drawn shifted against the table.
            UpdateTransform();
            CPaintContext local = context.CloneFor(&dc, this);
            local.matrix = GetViewTransform();
            local.deviceRect = CDoubleRect(0, 0, width, height);
            // Keeps the given element out of the background picture; it is shown again at the end
            // of this block, also when painting throws.
            const CTableViewHidden hidden(m_hiddenElement.get());
            if (m_backgroundMask)
                m_backgroundDocument->PaintMasked(local, m_backgroundMask.get());
            else
                m_backgroundDocument->Paint(local);
        }
    }
    // The drawing context of the cache ended with the block above, so the bitmap is no longer
    // being drawn into when it is copied.
    context.target->DrawBitmap(*m_backgroundCache, 0, 0);
}

void CTableCtrl::PaintContent(CPaintContext& context)
{
    // The frame inverts the pixels beneath it, so the cells have to be painted first.
    CView::PaintContent(context);
    PaintCurrentCell(context);
}

void CTableCtrl::PaintCurrentCell(CPaintContext& context)
{
    wxDC& dc = *context.target;
    // Under cairo XOR is Porter-Duff's and blackens; inverting is what keeps the frame visible on any colour.
    dc.SetLogicalFunction(wxINVERT);
    const wxColour white(255, 255, 255);
    if (const peru::P<CGraphicTable::CCell> cell = GetCurrentCell()) {
        // Uses the matrix of the context it paints with, so the frame lands where the cells were
        // just drawn.
        const CDoubleRect rect = CMatrix::TransformRect(context.matrix, GetCellRect(*cell));
        const int x = static_cast<int>(std::lround(rect.x));
        const int y = static_cast<int>(std::lround(rect.y));
        // A rectangle of width w ends at pixel x + w - 1, so one is added to put the far edge on
        // the cell's border: x = 42 with a width of 100 gives 101 and an edge at 142.
        const int w = static_cast<int>(std::lround(rect.width)) + 1;
        const int h = static_cast<int>(std::lround(rect.height)) + 1;
        dc.SetPen(wxPen(white, 2, wxPENSTYLE_SOLID));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(x, y, w, h);
    }
    // The guide is 0 from the press until the pointer first moves, and no line is drawn during
    // that time.
    if (m_resizeState == 1 && m_resizeGuideX > 0) {
        CDoubleRect area;
        GetClientArea(area);
        dc.SetPen(wxPen(white, 1, wxPENSTYLE_SOLID));
        dc.DrawLine(m_resizeGuideX, static_cast<int>(area.y), m_resizeGuideX, static_cast<int>(area.y + area.height));
    }
    // The context is used for further painting after this, which would come out inverted if the
    // function were left set.
    dc.SetLogicalFunction(wxCOPY);
}

void CTableCtrl::PaintRulers(CPaintContext& context)
{
    wxDC& dc = *context.target;
    const wxSize client = GetClientSize();
    const int rowWidth = static_cast<int>(m_rowHeaderWidth);
    const int columnHeight = static_cast<int>(m_columnHeaderHeight);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxPen shadow(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 1, wxPENSTYLE_SOLID);
    dc.SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Liberation Sans"));
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

    // The headers are drawn in window pixels but follow the table's scroll position, so both take
    // their edges from the same transform as the cells.
    UpdateTransform();
    const CMatrix transform = GetViewTransform();
    CDoubleRect content;
    GetDocumentArea(content, true);
    const CDoublePoint topLeft = m_table->GetTopLeft();
    const CDoublePoint tableWindow = CMatrix::TransformPoint(transform, topLeft);

    // Row header.
    dc.SetPen(wxPen(face));
    dc.SetBrush(wxBrush(face));
    // The row header's strip runs the full height, including the corner; the column header is
    // painted later and covers the corner again.
    dc.DrawRectangle(1, 1, rowWidth, client.y - 2);
    dc.SetPen(shadow);
    const int tableTop = static_cast<int>(tableWindow.y);
    dc.DrawLine(1, tableTop, 1 + rowWidth, tableTop);
    // Rows scrolled partly out at the top would otherwise draw their numbers and lines into the
    // column header.
    dc.SetClippingRegion(1, static_cast<int>(content.y), rowWidth + 1, static_cast<int>(content.height));
    // The position adds up in millimetres and each edge is converted separately, so rounding does
    // not pile up. Rows of 5 mm at 3.78 pixels per millimetre end at 18, 37 and 56 pixels below
    // the top, not at 18, 36 and 54.
    double top = topLeft.y;
    for (int r = 0; r < GetRowCount(); ++r) {
        const peru::P<CGraphicTable::CRow> row = m_table->GetRow(r);
        // Rows not laid out yet report a negative height; the nominal one stands in, as in
        // SetPaintedExtent, so header and scroll range agree.
        const double height = row->GetLayoutHeight() >= 0 ? row->GetLayoutHeight() : row->GetHeight();
        const CDoubleRect mapped = CMatrix::TransformRect(transform, CDoubleRect(topLeft.x, top, 1.0, height));
        const int y = static_cast<int>(mapped.y);
        const int bottom = static_cast<int>(mapped.y + mapped.height);
        tableViewCentredText(dc, wxString::Format("%d", r), 1, y, rowWidth, bottom - y);
        dc.DrawLine(1, bottom, 1 + rowWidth, bottom);
        top += height;
    }
    dc.DestroyClippingRegion();

    // Column header: hidden columns take no room.
    dc.SetPen(wxPen(face));
    dc.SetBrush(wxBrush(face));
    dc.DrawRectangle(1, 1, client.x - 2, columnHeight);
    dc.SetPen(shadow);
    // Keeps the names and lines of columns scrolled to the left out of the corner above the row
    // header.
    dc.SetClippingRegion(static_cast<int>(content.x) - 2, 1, static_cast<int>(content.width), columnHeight + 1);
    const int tableLeft = static_cast<int>(tableWindow.x);
    dc.DrawLine(tableLeft, 1, tableLeft, 1 + columnHeight);
    double left = topLeft.x;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const peru::P<CGraphicTable::CCol> column = m_table->GetCol(c);
        if (!column->IsVisible())
            continue;
        const double width = column->GetLayoutWidth();
        const CDoubleRect mapped = CMatrix::TransformRect(transform, CDoubleRect(left, topLeft.y, width, 1.0));
        const int x = static_cast<int>(mapped.x);
        const int right = static_cast<int>(mapped.x + mapped.width);
        tableViewCentredText(dc, column->GetDisplayName(), x, 1, right - x, columnHeight);
        dc.DrawLine(right, 1, right, 1 + columnHeight);
        // Reached only for visible columns, which keeps this sum in step with the one in
        // ColumnBorderAt; the border drawn is the border that can be grabbed.
        left += width;
    }
    dc.DestroyClippingRegion();

    // The lines that separate the headers from the cells come last, after clipping has ended, so
    // neither header strip paints over them.
    dc.SetPen(shadow);
    dc.DrawLine(1 + rowWidth, 1 + columnHeight, client.x - 1, 1 + columnHeight);
    dc.DrawLine(1 + rowWidth, 1 + columnHeight, 1 + rowWidth, client.y - 1);
}

// ---- mouse ----

CDoublePoint CTableCtrl::pointerToDocument(const wxPoint& at)
{
    // The transform is rebuilt first, so the point is converted with the scroll position of this
    // moment and not that of the last paint.
    UpdateTransform();
    return WindowToDocument(CDoublePoint(at.x, at.y));
}

void CTableCtrl::OnMouseDown(wxMouseEvent& event)
{
    // Remembers that the press happened in this window. trackPointer requires it before it selects
    // by dragging, so a button pressed elsewhere and moved in here selects nothing.
    m_buttonDown = true;
    SetFocus();
    if (!GetDocument())
        return;
    const wxPoint at = event.GetPosition();
    const bool ctrl = event.ControlDown();
    const int columnHeight = static_cast<int>(m_columnHeaderHeight);
    const int rowWidth = static_cast<int>(m_rowHeaderWidth);
    // The corner is tested first because it lies within both headers. The current cell decides the
    // direction: if it is selected, everything is deselected, otherwise, or if there is no current
    // cell, everything is selected.
    if (at.y < columnHeight && at.x < rowWidth) {
        const peru::P<CGraphicTable::CCell> current = GetCurrentCell();
        SelectAll(!current || !current->IsSelected());
        return;
    }
    const CDoublePoint document = pointerToDocument(at);
    if (at.y < columnHeight) {
        // Without Ctrl the old selection goes first, so the toggle below finds the first cell
        // unselected and selects the column. With Ctrl the other columns stay and a second click
        // on the same one deselects it.
        if (!ctrl)
            SelectAll(false);
        const int border = ColumnBorderAt(at.x);
        if (border >= 0) {
            // With the mouse captured, the drag goes on outside the window and its release still
            // arrives here. finishResize gives the capture back.
            peru::captureMouse(*this);
            m_resizeColumn = border;
            m_resizeGuideX = 0;
            m_resizeState = 1;
            refreshWindow();
            return;
        }
        const peru::P<CGraphicTable::CCol> column = ColumnAt(document.x);
        // The cell in row 0 stands for the whole column when toggling, so there must be at least
        // one row.
        if (column && GetRowCount() > 0) {
            const auto& columns = m_table->GetCols();
            // The hit test returns the column object while the selection needs its index, so the
            // object is looked up in the table's list.
            const int index = static_cast<int>(std::find(columns.begin(), columns.end(), column) - columns.begin());
            SelectColumn(index, !m_table->GetCell(index, 0)->IsSelected());
        }
        return;
    }
    if (at.x < rowWidth) {
        if (!ctrl)
            SelectAll(false);
        const peru::P<CGraphicTable::CRow> row = RowAt(document.y);
        // Works like the column header, with the cell in column 0 deciding for the whole row.
        if (row && GetColumnCount() > 0) {
            const auto& rows = m_table->GetRows();
            const int index = static_cast<int>(std::find(rows.begin(), rows.end(), row) - rows.begin());
            SelectRow(index, !m_table->GetCell(0, index)->IsSelected());
        }
        return;
    }
    if (!ctrl)
        SelectAll(false);
    const peru::P<CGraphicTable::CCell> cell = CellAt(document.x, document.y);
    if (!cell)
        return;
    // With Ctrl the cell joins the selection and the current cell stays. A plain click has already
    // cleared the selection and now moves the current cell, which also becomes the fixed corner of
    // a following drag.
    if (ctrl) {
        cell->SetSelected(true);
        refreshWindow();
    } else {
        SetCurrentCell(cell->GetColIndex(), cell->GetRowIndex());
    }
}

void CTableCtrl::OnMouseMotion(wxMouseEvent& event)
{
    CView::OnMouseMotion(event);
    trackPointer(event.GetPosition(), event.LeftIsDown());
}

void CTableCtrl::trackPointer(const wxPoint& at, bool leftDown)
{
    // A running resize takes precedence over all zones: wherever the pointer is, only the guide
    // line moves. The column keeps its width until finishResize.
    if (m_resizeState == 1) {
        m_resizeGuideX = ScreenToClient(GetPointerPosition()).x;
        tableViewSetCursor(this, wxCURSOR_SIZEWE);
        refreshWindow();
        return;
    }
    // The same zones as in OnMouseDown, so the cursor announces what a press there would do:
    // resize near a border, select elsewhere in a header.
    if (at.y < m_columnHeaderHeight) {
        tableViewSetCursor(this, ColumnBorderAt(at.x) >= 0 ? wxCURSOR_SIZEWE : wxCURSOR_HAND);
        return;
    }
    if (at.x < m_rowHeaderWidth) {
        tableViewSetCursor(this, wxCURSOR_HAND);
        return;
    }
    SetCursor(*wxSTANDARD_CURSOR);
    if (!leftDown || !m_buttonDown || m_currentCell.x < 0 || m_currentCell.y < 0 || !GetDocument())
        return;
    const CDoublePoint document = pointerToDocument(at);
    const peru::P<CGraphicTable::CCell> cell = CellAt(document.x, document.y);
    // While the pointer stays in the current cell nothing is selected, so a slightly shaky click
    // does not turn into a selection.
    if (!cell || cell == GetCurrentCell())
        return;
    // The block of the previous step is cleared before its bounds are overwritten; otherwise cells
    // would stay selected when the drag shrinks.
    setDragSelection(false);
    const int column = cell->GetColIndex();
    const int row = cell->GetRowIndex();
    // The block spans from the current cell to the one under the pointer, in either direction.
    // With the current cell in column 3, row 1 and the pointer in column 1, row 2, it starts at 1,
    // 1 and is 3 wide and 2 high.
    m_dragLeft = std::min(column, GetCurrentColumn());
    m_dragTop = std::min(row, GetCurrentRow());
    m_dragWidth = std::max(column, GetCurrentColumn()) - m_dragLeft + 1;
    m_dragHeight = std::max(row, GetCurrentRow()) - m_dragTop + 1;
    setDragSelection(true);
    refreshWindow();
}

void CTableCtrl::setDragSelection(bool on)
{
    // The bounds outlive the drag, and rows or columns may have been deleted since, so each place
    // is checked against the present table. Before the first drag the size is zero and nothing is
    // touched.
    for (int row = m_dragTop; row < m_dragTop + m_dragHeight; ++row)
        for (int column = m_dragLeft; column < m_dragLeft + m_dragWidth; ++column)
            if (row >= 0 && column >= 0 && row < GetRowCount() && column < GetColumnCount())
                m_table->GetCell(column, row)->SetSelected(on);
}

void CTableCtrl::OnMouseUp(wxMouseEvent& event)
{
    m_buttonDown = false;
    if (m_resizeState != 0) {
        finishResize();
        // The resize state is cleared by now, so this call sets the cursor for the zone the
        // pointer was released in.
        trackPointer(event.GetPosition(), event.LeftIsDown());
    }
    CView::OnMouseUp(event);
}

void CTableCtrl::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Losing the capture ends the drag like releasing the button does: the width at the last guide
    // position is applied, not discarded.
    if (m_resizeState != 0)
        finishResize();
}

void CTableCtrl::finishResize()
{
    peru::releaseMouse(*this);
    if (m_resizeColumn >= 0 && m_resizeColumn < GetColumnCount()) {
        // Only the x of the guide is used, converted to millimetres like the column's position;
        // the y of 0 has no effect.
        const double guide = pointerToDocument(wxPoint(m_resizeGuideX, 0)).x;
        const peru::P<CGraphicTable::CCol> column = m_table->GetCol(m_resizeColumn);
        // The column's position is taken as its right edge relative to the table. With a position
        // of 50, a width of 20 and the table at 10, the left edge is 40; a guide at 75.6 then
        // gives 35.6, cut to 35.
        const double left = column->GetPosition().x - column->GetLayoutWidth() + m_table->GetTopLeft().x;
        if (guide > left) {
            const int width = static_cast<int>(guide - left);
            // Widths are whole millimetres, so a guide less than 1 mm right of the column's left
            // edge changes nothing. A valid width goes through the undoable command, so one drag
            // makes one history step.
            if (width > 0)
                ResizeColumn(m_resizeColumn, width);
        }
    }
    // Reset whether or not a width was set, so the guide line disappears and the pointer selects
    // again.
    m_resizeState = 0;
    m_resizeGuideX = 0;
    refreshWindow();
}

void CTableCtrl::OnMouseDoubleClicked(wxMouseEvent& event, CGraphicElement*)
{
    if (!GetDocument())
        return;
    const CDoublePoint document = pointerToDocument(event.GetPosition());
    // A double-click beside the table finds no cell and opens nothing. No key is passed, so the
    // editor starts with the cell's text and no typed character.
    if (const peru::P<CGraphicTable::CCell> cell = CellAt(document.x, document.y))
        ChangeText(cell, nullptr);
}

} // namespace graphics::components
