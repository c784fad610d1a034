/*
 * Holds a grid of rows, columns and rich-text cells and keeps its parts in step while it is
 * edited, copied, resized, saved and loaded. The cells lie in one list per row, so a cell is found
 * by row first and column second, and each structural edit has to change the row or column list
 * and the cell lists together. Such edits end in changed(), which asks for a new layout and writes
 * the current positions back into the objects. Edits to a single row, column or cell report to the
 * table through markTable() instead. The width of the table is not stored but summed from its
 * visible columns, so resizing it means scaling them.
 */
#include "graphics/document/graphic_table.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <wx/richtext/richtextbuffer.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/element_types.h"
#include "graphics/document/rich_text.h"
#include "graphics/document/wx_error.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

namespace {

// The position in this list is the stored alignment value, so the order must match the alignment
// constants.
const char* const kAlignNames[] = {"top", "center", "bottom"};

// The range check keeps a bad value from indexing past the list of names.
wxString verticalAlignToXml(std::int32_t align)
{
    return align >= 0 && align <= 2 ? wxString(kAlignNames[align]) : wxString("unknown");
}

// Case is ignored, so "Center" gives 1. Text that matches none of the three names throws, which
// also ends a Load in progress.
std::int32_t verticalAlignFromXml(const wxString& text)
{
    for (std::int32_t align = 0; align <= 2; ++align)
        if (text.CmpNoCase(kAlignNames[align]) == 0)
            return align;
    throw wxutil::CWXError(wxString("VerticalAlignFromXml. Unknown Align String"));
}

// Gives null for a null source as well as for one of another kind, which lets the Assign methods
// below leave their object untouched in both cases.
template <class T> const T* sameKind(const CGraphicTable::CTableObject* other)
{
    return other ? peru::interfaceCast<T>(static_cast<const peru::IBase*>(other)) : nullptr;
}

} // namespace

// Objects of a table ----------------------------------------------------------------------------

void CGraphicTable::CTableObject::Assign(const CTableObject*) {}

// The base version drops the value and only asks for a layout; rows and columns have versions that
// store it.
void CGraphicTable::CTableObject::SetSize(double)
{
    markTable();
}

void CGraphicTable::CTableObject::markTable() const
{
    // An object without a table has nobody to notify, so its changes stay local.
    if (m_table)
        m_table->SetLayoutDirty(true);
}

peru::P<CGraphicTable::CRow> CGraphicTable::CRow::Create(CGraphicTable* table)
{
    return peru::adoptPtr(new CRow(table));
}

peru::P<CGraphicTable::CTableObject> CGraphicTable::CRow::CreateNew() const
{
    // The new row gets the same table to report to but is not inserted into it; that is left to
    // the caller.
    return peru::P<CTableObject>(Create(m_table));
}

void CGraphicTable::CRow::Assign(const CTableObject* other)
{
    const CRow* row = sameKind<CRow>(other);
    if (!row)
        return;
    // The table pointer is deliberately not among the copied fields: a row copied from another
    // table goes on reporting to its own. The copied index is only valid until the table
    // renumbers.
    m_height = row->m_height;
    m_contentId = row->m_contentId;
    m_index = row->m_index;
    m_layoutHeight = row->m_layoutHeight;
    m_position = row->m_position;
    markTable();
}

void CGraphicTable::CRow::SetSize(double height)
{
    m_height = height;
    markTable();
}

peru::P<CGraphicTable::CCol> CGraphicTable::CCol::Create(CGraphicTable* table)
{
    return peru::adoptPtr(new CCol(table));
}

peru::P<CGraphicTable::CTableObject> CGraphicTable::CCol::CreateNew() const
{
    return peru::P<CTableObject>(Create(m_table));
}

void CGraphicTable::CCol::Assign(const CTableObject* other)
{
    const CCol* col = sameKind<CCol>(other);
    if (!col)
        return;
    // As with rows, the column stays with its own table. Layout results such as position and
    // layout width come along and hold until the next layout.
    m_width = col->m_width;
    m_visible = col->m_visible;
    m_contentId = col->m_contentId;
    m_index = col->m_index;
    m_name = col->m_name;
    m_hiddenByTheme = col->m_hiddenByTheme;
    m_position = col->m_position;
    m_layoutWidth = col->m_layoutWidth;
    markTable();
}

void CGraphicTable::CCol::SetSize(double width)
{
    m_width = width;
    markTable();
}

void CGraphicTable::CCol::SetVisible(bool visible)
{
    m_visible = visible;
    markTable();
}

wxString CGraphicTable::CCol::GetIndexText() const
{
    return wxString::Format("%d", m_index);
}

wxString CGraphicTable::CCol::GetDisplayName() const
{
    // A content id takes precedence over the plain name. Without an id the label is built from
    // index and name: index 2 with the name "Price" gives "2 (Price)" under the default pattern,
    // and an empty name gives just "2". Indexes count from 0.
    if (m_contentId.empty()) {
        if (m_name.empty())
            return GetIndexText();
        wxString text = peru::toWxString(peru::localize("graphics.CCol.ColumnX", "%INDEX% (%NAME%)"));
        // The index goes in before the name, so a name that happens to contain the index
        // placeholder is shown as written.
        text.Replace("%INDEX%", GetIndexText());
        text.Replace("%NAME%", m_name);
        return text;
    }
    // The id itself is the last resort, used when there is no provider or it returns an empty
    // name.
    if (IContentProvider* provider = GetContentProvider()) {
        const wxString name = provider->GetContent(m_contentId);
        if (!name.empty())
            return name;
    }
    return m_contentId;
}

peru::P<CGraphicTable::CCell> CGraphicTable::CCell::Create(CGraphicTable* table)
{
    return peru::adoptPtr(new CCell(table));
}

CGraphicTable::CCell::~CCell()
{
    // The cell owns its buffer, so each buffer must belong to one cell at most. Deleting null is
    // harmless for empty cells.
    delete m_text;
}

peru::P<CGraphicTable::CTableObject> CGraphicTable::CCell::CreateNew() const
{
    return peru::P<CTableObject>(Create(m_table));
}

void CGraphicTable::CCell::Assign(const CTableObject* other)
{
    const CCell* cell = sameKind<CCell>(other);
    if (!cell || cell == this)
        return;
    // Row and column index are left alone, as they describe where this cell sits in its own table.
    m_margin = cell->m_margin;
    m_contentId = cell->m_contentId;
    m_verticalAlign = cell->m_verticalAlign;
    // The text is duplicated, never shared, because both cells will delete their own buffer. An
    // empty source empties this cell too.
    if (cell->m_text)
        SetRichTextBuffer(cell->m_text);
    else
        ClearContent();
    markTable();
}

void CGraphicTable::CCell::ClearContent()
{
    // Resetting the pointer after the delete keeps the destructor from freeing the buffer a second
    // time. Margin, content id and alignment stay.
    delete m_text;
    m_text = nullptr;
}

void CGraphicTable::CCell::SetRichTextBuffer(const wxRichTextBuffer* text)
{
    // The caller keeps its buffer and the cell receives a copy of it.
    adoptRichTextBuffer(CopyRichTextBuffer(text));
}

void CGraphicTable::CCell::adoptRichTextBuffer(wxRichTextBuffer* text)
{
    // Takes ownership of the buffer. Passing the one already held must return early, or the delete
    // below would destroy the text being kept.
    if (text == m_text)
        return;
    delete m_text;
    m_text = text;
    // Discards the buffer's own layout, which may have been computed for another width. Null is
    // accepted and leaves the cell without text.
    if (m_text)
        m_text->Invalidate(wxRICHTEXT_ALL);
    markTable();
}

void CGraphicTable::CCell::SetVerticalAlign(std::int32_t align)
{
    // A value outside the valid range falls back to top rather than to the nearest limit.
    m_verticalAlign = align >= kAlignTop && align <= kAlignBottom ? align : kAlignTop;
}

// The table -------------------------------------------------------------------------------------

CGraphicTable::CGraphicTable()
{
    AddFlags(kFlagPlaceholder | kFlagClickToEdit);
}

peru::P<CGraphicElement> CGraphicTable::Create()
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicTable()));
}

void CGraphicTable::changed()
{
    m_needsLayout = true;
    renumber();
}

void CGraphicTable::renumber()
{
    // Indexes are stored in the objects as well as implied by their place in the lists, so they
    // must be rewritten after any insertion, removal or swap.
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        m_rows[r]->m_index = static_cast<std::int32_t>(r);
    for (std::size_t c = 0; c < m_cols.size(); ++c)
        m_cols[c]->m_index = static_cast<std::int32_t>(c);
    for (std::size_t r = 0; r < m_cells.size(); ++r)
        for (std::size_t c = 0; c < m_cells[r].size(); ++c) {
            m_cells[r][c]->m_rowIndex = static_cast<std::int32_t>(r);
            m_cells[r][c]->m_colIndex = static_cast<std::int32_t>(c);
        }
}

// Left and top edges belong to a cell, right and bottom edges do not, so a point on a shared
// border hits one cell only. Hidden columns are skipped, and a point outside the grid gives null.
peru::P<CGraphicTable::CCell> CGraphicTable::CellAt(double x, double y) const
{
    for (std::size_t r = 0; r < m_cells.size(); ++r)
        for (std::size_t c = 0; c < m_cells[r].size() && c < m_cols.size(); ++c) {
            if (!m_cols[c]->m_visible)
                continue;
            const CDoubleRect rect = m_cells[r][c]->GetRect();
            if (x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height)
                return m_cells[r][c];
        }
    return {};
}

peru::P<CGraphicTable::CCol> CGraphicTable::ColumnAt(double x) const
{
    for (const auto& col : m_cols) {
        // The stored position is the right edge. With position 50 and layout width 20 the column
        // covers x between 30 and 50, both ends excluded, so a point exactly on a border hits no
        // column.
        const double right = col->m_position.x;
        if (col->m_visible && right - col->m_layoutWidth < x && x < right)
            return col;
    }
    return {};
}

peru::P<CGraphicTable::CRow> CGraphicTable::RowAt(double y) const
{
    for (const auto& row : m_rows) {
        // The same scheme vertically: the stored position is the bottom edge and both borders are
        // excluded.
        const double bottom = row->m_position.y;
        if (bottom - row->m_layoutHeight < y && y < bottom)
            return row;
    }
    return {};
}

// Builds a new grid of empty cells and keeps nothing of the old one. Zero for both counts simply
// empties the table, which is how Load starts.
void CGraphicTable::Resize(int cols, int rows)
{
    m_rows.clear();
    m_cols.clear();
    m_cells.clear();
    for (int c = 0; c < cols; ++c)
        m_cols.push_back(CCol::Create(this));
    for (int r = 0; r < rows; ++r) {
        m_rows.push_back(CRow::Create(this));
        CellRow cells;
        for (int c = 0; c < cols; ++c)
            cells.push_back(CCell::Create(this));
        m_cells.push_back(std::move(cells));
    }
    changed();
}

peru::P<CGraphicTable::CRow> CGraphicTable::AppendRow(double height)
{
    peru::P<CRow> row = CRow::Create(this);
    row->m_height = height;
    m_rows.push_back(row);
    // The row receives one cell per existing column, keeping the grid rectangular.
    CellRow cells;
    for (std::size_t c = 0; c < m_cols.size(); ++c)
        cells.push_back(CCell::Create(this));
    m_cells.push_back(std::move(cells));
    changed();
    return row;
}

// New rows take height and text style, but no text, from the row now at the index. In an empty
// table there is no template and the defaults apply.
void CGraphicTable::InsertRows(int index, int count)
{
    // An index past the end appends, taking the last row as the template.
    index = std::clamp(index, 0, GetRowCount());
    // Inserting at the same index makes each new row the template of the next. Appending two rows
    // to a table of three copies the height of row 2 for the first, and the second then copies it
    // from the first.
    for (int n = 0; n < count; ++n) {
        std::size_t templateRow = m_rows.size();
        if (static_cast<std::size_t>(index) < m_rows.size())
            templateRow = static_cast<std::size_t>(index);
        else if (!m_rows.empty())
            templateRow = m_rows.size() - 1;
        peru::P<CRow> row = CRow::Create(this);
        if (templateRow < m_rows.size())
            row->m_height = m_rows[templateRow]->m_height;
        // Gives the row a usable height until the next layout computes the real one.
        row->m_layoutHeight = row->m_height;
        CellRow cells;
        for (std::size_t c = 0; c < m_cols.size(); ++c) {
            peru::P<CCell> cell = CCell::Create(this);
            if (templateRow < m_rows.size() && c < m_cells[templateRow].size()) {
                // The style is read at the start of the template's text and becomes the default of
                // a fresh buffer, so typing in the new cell continues in the same style. A
                // template cell without text leaves the new cell without a buffer.
                if (wxRichTextBuffer* source = m_cells[templateRow][c]->m_text) {
                    wxRichTextAttr style;
                    source->GetStyle(0, style);
                    cell->m_text = CopyRichTextBuffer(nullptr);
                    cell->m_text->SetDefaultStyle(style);
                }
            }
            cells.push_back(cell);
        }
        m_rows.insert(m_rows.begin() + index, row);
        m_cells.insert(m_cells.begin() + index, std::move(cells));
    }
    changed();
}

void CGraphicTable::InsertCols(int index, int count, double width)
{
    // A zero, negative or nearly zero width would give an unusable column, so 20 is used instead.
    if (std::fabs(width) < 0.0001 || width <= 0)
        width = 20;
    index = std::clamp(index, 0, GetColCount());
    for (int n = 0; n < count; ++n) {
        peru::P<CCol> col = CCol::Create(this);
        col->m_width = width;
        m_cols.insert(m_cols.begin() + index, col);
        // The limit on the insert position covers a cell list shorter than the column list.
        for (CellRow& cells : m_cells)
            cells.insert(cells.begin() + std::min<std::size_t>(index, cells.size()), CCell::Create(this));
    }
    changed();
}

void CGraphicTable::DeleteRows(int index, int count)
{
    // Removal runs from the last row to the first so that the remaining indexes stay valid. The
    // whole range must lie inside the table, as it is not checked; a count of 0 removes nothing.
    for (int r = index + count - 1; r >= index; --r) {
        m_rows.erase(m_rows.begin() + r);
        m_cells.erase(m_cells.begin() + r);
    }
    changed();
}

void CGraphicTable::DeleteCols(int index, int count)
{
    for (int c = index + count - 1; c >= index; --c) {
        m_cols.erase(m_cols.begin() + c);
        // The column's cell has to go from each row as well, or the later cells would slip under
        // the wrong columns.
        for (CellRow& cells : m_cells)
            cells.erase(cells.begin() + c);
    }
    changed();
}

void CGraphicTable::SwapRows(int a, int b)
{
    std::swap(m_rows[a], m_rows[b]);
    // The cells must move with their row. Both indexes have to be valid.
    std::swap(m_cells[a], m_cells[b]);
    changed();
}

void CGraphicTable::ClearContent()
{
    // The columns stay, so the table keeps its width and rows can be appended again.
    m_rows.clear();
    m_cells.clear();
    changed();
}

void CGraphicTable::SetLayoutDirtyAll(bool dirty)
{
    // Clearing the flag touches nothing else. Setting it also invalidates each cell's text, whose
    // line breaks may depend on widths that have changed.
    m_needsLayout = dirty;
    if (!dirty)
        return;
    for (const CellRow& cells : m_cells)
        for (const auto& cell : cells)
            if (cell->m_text)
                cell->m_text->Invalidate(wxRICHTEXT_ALL);
}

// Uses the set widths, not those of the last layout. Widths of 20, 30 (hidden) and 50 give 70.
double CGraphicTable::GetVisibleWidth() const
{
    double sum = 0;
    for (const auto& col : m_cols)
        if (col->m_visible)
            sum += col->m_width;
    return sum;
}

CDoubleSize CGraphicTable::GetSize() const
{
    return {GetVisibleWidth(), m_size.height};
}

void CGraphicTable::SetSize(double width, double height)
{
    const double visible = GetVisibleWidth();
    // A width that matches the current one leaves the columns and the text layout alone, so
    // changing only the height stays cheap.
    if (std::fabs(width - visible) < 0.0001) {
        CGraphicElement::SetSize(width, height);
        return;
    }
    // The stored width is not what GetSize reports, so 0 is passed and the columns carry the new
    // width.
    CGraphicElement::SetSize(0, height);
    // Without visible width there is nothing to scale from: the widths stay.
    if (visible != 0) {
        // Hidden columns are scaled too and keep their proportion when shown again. Visible widths
        // 20 and 40 resized to 90 give a factor of 1.5, so they become 30 and 60, and a hidden 10
        // becomes 15.
        const double factor = width / visible;
        for (const auto& col : m_cols)
            col->m_width *= factor;
    }
    SetLayoutDirtyAll(true);
}

wxString CGraphicTable::GetHint() const
{
    const wxString& own = GetOwnHint();
    if (!own.empty())
        return own;
    return peru::toWxString(peru::localize("graphics.CGraphicElement.ClickToEditTable", "Double click to edit table"));
}

void CGraphicTable::CopyTableFrom(const CGraphicTable& other)
{
    // Resize empties this table first, so copying a table onto itself would lose its content.
    if (&other == this)
        return;
    Resize(other.GetColCount(), other.GetRowCount());
    // Resize has created objects that report to this table; Assign then fills in values only, so
    // nothing refers back to the source.
    for (std::size_t c = 0; c < m_cols.size(); ++c)
        m_cols[c]->Assign(other.m_cols[c].get());
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        m_rows[r]->Assign(other.m_rows[r].get());
        for (std::size_t c = 0; c < m_cells[r].size() && c < other.m_cells[r].size(); ++c)
            m_cells[r][c]->Assign(other.m_cells[r][c].get());
    }
    // Renumbers once more, because the rows and columns have just taken over the indexes of the
    // source.
    changed();
}

void CGraphicTable::Assign(const CGraphicElement* other)
{
    CGraphicElement::Assign(other);
    const auto* table = other ? peru::interfaceCast<CGraphicTable>(static_cast<const peru::IBase*>(other)) : nullptr;
    if (table)
        CopyTableFrom(*table);
}

peru::P<CGraphicElement> CGraphicTable::Clone() const
{
    peru::P<CGraphicElement> copy = Create();
    copy->Assign(this);
    return copy;
}

void CGraphicTable::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicElement::Save(node, store);
    if (!m_rows.empty()) {
        wxXmlNode* rows = NewXmlChild(node, "rows");
        for (const auto& row : m_rows) {
            wxXmlNode* child = NewXmlChild(rows, "row");
            SetXmlDouble(child, "height", row->m_height);
            SetXmlProperty(child, "content-id", row->m_contentId);
        }
    }
    if (!m_cols.empty()) {
        wxXmlNode* cols = NewXmlChild(node, "cols");
        for (const auto& col : m_cols) {
            wxXmlNode* child = NewXmlChild(cols, "col");
            SetXmlDouble(child, "width", col->m_width);
            SetXmlBool(child, "visible", col->m_visible);
            SetXmlProperty(child, "content-id", col->m_contentId);
            SetXmlProperty(child, "name", col->m_name);
            // Written only when set, so its absence stands for the default.
            if (col->m_hiddenByTheme)
                SetXmlBool(child, "hidden-by-theme", true);
        }
    }
    if (m_rows.empty() || m_cols.empty())
        return;
    // The cells form one flat list, row by row, without any indexes. Load depends on this order to
    // put them back.
    wxXmlNode* cells = NewXmlChild(node, "cells");
    for (const CellRow& row : m_cells)
        for (const auto& cell : row) {
            wxXmlNode* child = NewXmlChild(cells, "cell");
            if (cell->m_text)
                store->AddRichText(child, "attachment-richtextbuffer", cell->m_text);
            SetXmlDouble(child, "margin", cell->m_margin);
            SetXmlProperty(child, "content-id", cell->m_contentId);
            SetXmlProperty(child, "vertical-align", verticalAlignToXml(cell->m_verticalAlign));
        }
}

void CGraphicTable::Load(wxXmlNode* node, IResourceInputStore* store)
{
    CGraphicElement::Load(node, store);
    wxXmlNode* rows = FindXmlChild(node, "rows");
    wxXmlNode* cols = FindXmlChild(node, "cols");
    wxXmlNode* cells = FindXmlChild(node, "cells");
    // The old content goes before the new is read, so a document without any of the three lists
    // gives an empty table.
    Resize(0, 0);
    for (wxXmlNode* child = rows ? rows->GetChildren() : nullptr; child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        peru::P<CRow> row = CRow::Create(this);
        GetXmlExtent(child, "height", row->m_height);
        GetXmlProperty(child, "content-id", row->m_contentId);
        m_rows.push_back(row);
        // Each row gets an empty cell list at once, which the cell loop fills later.
        m_cells.emplace_back();
    }
    // Columns must be read before the cells, since their number decides when a row is full.
    for (wxXmlNode* child = cols ? cols->GetChildren() : nullptr; child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        peru::P<CCol> col = CCol::Create(this);
        GetXmlExtent(child, "width", col->m_width);
        GetXmlBool(child, "visible", col->m_visible);
        GetXmlProperty(child, "content-id", col->m_contentId);
        GetXmlProperty(child, "name", col->m_name);
        GetXmlBool(child, "hidden-by-theme", col->m_hiddenByTheme);
        m_cols.push_back(col);
    }
    std::size_t current = 0;
    for (wxXmlNode* child = cells ? cells->GetChildren() : nullptr; child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        // Moves on once the current row has a cell for each column. With 3 columns, the seventh
        // cell goes to row 2. Without columns each row counts as full, so no cell is placed.
        while (current < m_cells.size() && m_cells[current].size() >= m_cols.size())
            ++current;
        peru::P<CCell> cell = CCell::Create(this);
        // The cell takes over the returned buffer and frees it, even when the cell itself is
        // dropped below.
        cell->m_text = store->GetRichText(child, "attachment-richtextbuffer");
        GetXmlExtent(child, "margin", cell->m_margin);
        GetXmlProperty(child, "content-id", cell->m_contentId);
        wxString align;
        GetXmlProperty(child, "vertical-align", align);
        cell->m_verticalAlign = verticalAlignFromXml(align);
        // Cells beyond the grid have no place in it and are dropped.
        if (current < m_cells.size())
            m_cells[current].push_back(cell);
    }
    // A short list leaves the remaining places as empty cells, keeping one cell per column.
    for (CellRow& row : m_cells)
        while (row.size() < m_cols.size())
            row.push_back(CCell::Create(this));
    // Objects were added to the lists directly, so the indexes and the layout flag are brought up
    // to date here.
    changed();
}

CGraphicTable* AsGraphicTable(peru::IBase* object)
{
    return object ? peru::interfaceCast<CGraphicTable>(object) : nullptr;
}

} // namespace graphics
