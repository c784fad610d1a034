/*
 * Applies one change to a list of table cells: the shared Do copies each cell before handing it to
 * the subclass's ChangeCell, and Undo assigns the copies back. The first Do also records where
 * each cell sits, and later runs look the cells up there. Object list, copies and places share one
 * index, so the list must keep its order between runs.
 */
#include "graphics/dialogs/table/table_cell_operations.h"

#include "graphics/document/rich_text.h"

namespace graphics::components {

peru::P<CGraphicTable::CTableObject> COperationGraphicTableCellStep::target(int index) const
{
    if (static_cast<std::size_t>(index) < m_places.size()) {
        const CPlace& place = m_places[index];
        // Bounds come from the table as it is now: row 3 in a table cut to 3 rows fails 3 < 3, and
        // the listed object is used instead.
        if (place.table && place.row >= 0 && place.column >= 0 && place.row < place.table->GetRowCount() &&
            place.column < place.table->GetColCount())
            return peru::P<CGraphicTable::CTableObject>(place.table->GetCell(place.column, place.row));
    }
    return GetObject(index);
}

bool COperationGraphicTableCellStep::Do()
{
    m_saved.clear();
    // Read once before the loop, which fills m_places; testing it per cell would record only the
    // first place.
    const bool first = m_places.empty();
    for (int i = 0; i < GetObjectCount(); ++i) {
        const peru::P<CGraphicTable::CTableObject> object = first ? GetObject(i) : target(i);
        peru::P<CGraphicTable::CTableObject> copy = object->CreateNew();
        copy->Assign(object.get());
        m_saved.push_back(copy);
        auto* cell = peru::checkedInterfaceCast<CGraphicTable::CCell>(static_cast<peru::IBase*>(object.get()));
        if (first)
            m_places.push_back({peru::P<CGraphicTable>(cell->GetTable()), cell->GetColIndex(), cell->GetRowIndex()});
        ChangeCell(*cell);
    }
    return true;
}

void COperationGraphicTableCellStep::Undo()
{
    // Before any Do m_saved is empty, so nothing is changed.
    for (std::size_t i = 0; i < m_saved.size() && static_cast<int>(i) < GetObjectCount(); ++i)
        target(static_cast<int>(i))->Assign(m_saved[i].get());
}

peru::P<COperationGraphicTableCellClear> COperationGraphicTableCellClear::Create(const wxString& name)
{
    return peru::adoptPtr(new COperationGraphicTableCellClear(name));
}

void COperationGraphicTableCellClear::ChangeCell(CGraphicTable::CCell& cell)
{
    cell.ClearContent();
}

peru::P<COperationGraphicTableCellSetStyle>
COperationGraphicTableCellSetStyle::Create(const wxString& name, const wxRichTextAttr& style, std::int32_t flags)
{
    return peru::adoptPtr(new COperationGraphicTableCellSetStyle(name, style, flags));
}

void COperationGraphicTableCellSetStyle::ChangeCell(CGraphicTable::CCell& cell)
{
    wxRichTextBuffer* text = cell.GetRichTextBuffer();
    if (!text)
        return;
    text->SetStyle(text->GetOwnRange(), m_style, m_styleFlags);
    // Marks the layout as stale, so the restyled text is measured again.
    text->Invalidate(wxRICHTEXT_ALL);
}

peru::P<COperationGraphicTableCellSetRichTextBuffer>
COperationGraphicTableCellSetRichTextBuffer::Create(const wxString& name)
{
    return peru::adoptPtr(new COperationGraphicTableCellSetRichTextBuffer(name));
}

void COperationGraphicTableCellSetRichTextBuffer::SetRichTextBuffer(const wxRichTextBuffer* source)
{
    m_buffer.reset(CopyRichTextBuffer(source));
}

void COperationGraphicTableCellSetRichTextBuffer::ChangeCell(CGraphicTable::CCell& cell)
{
    // The step still owns m_buffer, so one buffer serves every listed cell and a redo.
    cell.SetRichTextBuffer(m_buffer.get());
}

} // namespace graphics::components
