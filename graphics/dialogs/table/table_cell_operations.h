#pragma once
// Undoable changes of single table cells in the table editor: clearing their text, styling it and replacing
// it. Each Do keeps copies of the cells it is about to change, so Undo can put them back and a later Do (a redo)
// takes fresh ones.
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/richtext/richtextbuffer.h>

#include "graphics/document/graphic_table.h"
#include "graphics/editor/table_operations.h"

namespace graphics::components {

// What the three cell steps share: the copies of the last Do and the Undo that restores them.
class COperationGraphicTableCellStep : public COperationGraphicTableObject
{
public:
    using COperationGraphicTableObject::COperationGraphicTableObject;

    // Copies every listed object, then changes each in list order; an object that is no cell raises
    // peru::CCastError. An empty list succeeds.
    bool Do() override;
    void Undo() override;

protected:
    virtual void ChangeCell(CGraphicTable::CCell& cell) = 0;

private:
    // Undoing a structural step of the same history gives the table new cell objects; a cell is therefore
    // reached at the place it had when first changed, which in a linear history is its place whenever this
    // step is undone or redone.
    struct CPlace
    {
        peru::P<CGraphicTable> table;
        int column = -1;
        int row = -1;
    };
    peru::P<CGraphicTable::CTableObject> target(int index) const;

    std::vector<peru::P<CGraphicTable::CTableObject>> m_saved;
    std::vector<CPlace> m_places;
};

class COperationGraphicTableCellClear : public COperationGraphicTableCellStep
{
public:
    static peru::P<COperationGraphicTableCellClear> Create(const wxString& name);

protected:
    using COperationGraphicTableCellStep::COperationGraphicTableCellStep;
    void ChangeCell(CGraphicTable::CCell& cell) override;
};

// Applies character or paragraph attributes to the whole text of every listed cell that has text.
class COperationGraphicTableCellSetStyle : public COperationGraphicTableCellStep
{
public:
    // flags: the toolkit's wxRICHTEXT_SETSTYLE_* values.
    static peru::P<COperationGraphicTableCellSetStyle> Create(const wxString& name, const wxRichTextAttr& style,
                                                              std::int32_t flags);
    const wxRichTextAttr& GetStyle() const { return m_style; }
    std::int32_t GetStyleFlags() const { return m_styleFlags; }

protected:
    COperationGraphicTableCellSetStyle(const wxString& name, const wxRichTextAttr& style, std::int32_t flags)
        : COperationGraphicTableCellStep(name), m_style(style), m_styleFlags(flags)
    {}
    void ChangeCell(CGraphicTable::CCell& cell) override;

private:
    wxRichTextAttr m_style;
    std::int32_t m_styleFlags;
};

// Gives every listed cell the same new text.
class COperationGraphicTableCellSetRichTextBuffer : public COperationGraphicTableCellStep
{
public:
    static peru::P<COperationGraphicTableCellSetRichTextBuffer> Create(const wxString& name);

    // Keeps a styled copy; the caller keeps its source.
    void SetRichTextBuffer(const wxRichTextBuffer* source);
    const wxRichTextBuffer* GetRichTextBuffer() const { return m_buffer.get(); }

protected:
    using COperationGraphicTableCellStep::COperationGraphicTableCellStep;
    void ChangeCell(CGraphicTable::CCell& cell) override;

private:
    std::unique_ptr<wxRichTextBuffer> m_buffer;
};

} // namespace graphics::components
