#pragma once
// The table element: a grid of rows and columns in millimetres whose cells each hold an optional
// rich text. Rows, columns and cells may carry content ids that tie them to content supplied from
// outside. Laid-out values (positions, laid-out sizes, cell rectangles) are filled by the layout
// and stale while the table needs layout.
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "framework/core/object/object.h"
#include "graphics/document/geometry.h"
#include "graphics/document/graphic_element.h"

class wxDC;
class wxRichTextBuffer;

namespace graphics {

class CGraphicTable : public CGraphicElement
{
public:
    class CTableObject : public peru::CObject
    {
    public:
        // Copies from another object of the same kind; nothing for other kinds.
        virtual void Assign(const CTableObject* other);
        virtual peru::P<CTableObject> CreateNew() const = 0;
        // A row's height or a column's width.
        virtual void SetSize(double size);

        CDoublePoint GetPosition() const { return m_position; }
        void SetPosition(const CDoublePoint& position) { m_position = position; }
        CGraphicTable* GetTable() const { return m_table; }

    protected:
        explicit CTableObject(CGraphicTable* table) : m_table(table) {}
        void markTable() const;

        CDoublePoint m_position;
        CGraphicTable* m_table;
    };

    class CRow : public CTableObject
    {
    public:
        static peru::P<CRow> Create(CGraphicTable* table);
        void Assign(const CTableObject* other) override;
        peru::P<CTableObject> CreateNew() const override;
        void SetSize(double height) override;

        double GetHeight() const { return m_height; }
        double GetLayoutHeight() const { return m_layoutHeight; }
        void SetLayoutHeight(double height) { m_layoutHeight = height; }
        const wxString& GetContentId() const { return m_contentId; }
        void SetContentId(const wxString& id) { m_contentId = id; }
        std::int32_t GetIndex() const { return m_index; }

    private:
        friend class CGraphicTable;
        explicit CRow(CGraphicTable* table) : CTableObject(table) {}

        double m_height = 10.0;
        double m_layoutHeight = -1;
        wxString m_contentId;
        std::int32_t m_index = -1;
    };

    class CCol : public CTableObject
    {
    public:
        static peru::P<CCol> Create(CGraphicTable* table);
        void Assign(const CTableObject* other) override;
        peru::P<CTableObject> CreateNew() const override;
        void SetSize(double width) override;

        double GetWidth() const { return m_width; }
        bool IsVisible() const { return m_visible; }
        void SetVisible(bool visible);
        bool IsHiddenByTheme() const { return m_hiddenByTheme; }
        void SetHiddenByTheme(bool hidden) { m_hiddenByTheme = hidden; }
        const wxString& GetContentId() const { return m_contentId; }
        void SetContentId(const wxString& id) { m_contentId = id; }
        const wxString& GetName() const { return m_name; }
        void SetName(const wxString& name) { m_name = name; }
        std::int32_t GetIndex() const { return m_index; }
        wxString GetIndexText() const;
        // What the editor calls the column: its index, its name or its content's name.
        wxString GetDisplayName() const;
        double GetLayoutWidth() const { return m_layoutWidth; }
        void SetLayoutWidth(double width) { m_layoutWidth = width; }

    private:
        friend class CGraphicTable;
        explicit CCol(CGraphicTable* table) : CTableObject(table) {}

        double m_width = 0;
        bool m_visible = true;
        bool m_hiddenByTheme = false;
        wxString m_contentId;
        wxString m_name;
        std::int32_t m_index = -1;
        double m_layoutWidth = 0;
    };

    enum VerticalAlign : std::int32_t { kAlignTop = 0, kAlignCenter = 1, kAlignBottom = 2 };

    class CCell : public CTableObject
    {
    public:
        static peru::P<CCell> Create(CGraphicTable* table);
        ~CCell() override;
        void Assign(const CTableObject* other) override;
        peru::P<CTableObject> CreateNew() const override;
        virtual void ClearContent();

        wxRichTextBuffer* GetRichTextBuffer() const { return m_text; }
        // Stores a copy in the normal style and marks the table.
        void SetRichTextBuffer(const wxRichTextBuffer* text);
        bool IsEmpty() const { return m_text == nullptr; }
        double GetMargin() const { return m_margin; }
        void SetMargin(double margin) { m_margin = margin; }
        std::int32_t GetVerticalAlign() const { return m_verticalAlign; }
        // Values other than top, center and bottom become top, so a saved table always loads again.
        void SetVerticalAlign(std::int32_t align);
        const wxString& GetContentId() const { return m_contentId; }
        void SetContentId(const wxString& id) { m_contentId = id; }
        bool IsSelected() const { return m_selected; }
        void SetSelected(bool selected) { m_selected = selected; }
        std::int32_t GetRowIndex() const { return m_rowIndex; }
        std::int32_t GetColIndex() const { return m_colIndex; }
        // The inner rectangle in table coordinates, as last laid out.
        CDoubleRect GetRect() const { return CDoubleRect(m_position.x, m_position.y, m_size.x, m_size.y); }
        CDoublePoint GetCellSize() const { return m_size; }
        void SetCellSize(const CDoublePoint& size) { m_size = size; }
        CDoubleRect GetTextRect() const { return m_textRect; }
        void SetTextRect(const CDoubleRect& rect) { m_textRect = rect; }
        CDoublePoint GetTextSize() const { return m_textSize; }
        void SetTextSize(const CDoublePoint& size) { m_textSize = size; }

    private:
        friend class CGraphicTable;
        explicit CCell(CGraphicTable* table) : CTableObject(table) {}
        void adoptRichTextBuffer(wxRichTextBuffer* text);

        wxRichTextBuffer* m_text = nullptr;
        CDoublePoint m_size;
        CDoubleRect m_textRect;
        CDoublePoint m_textSize;
        double m_margin = 0;
        std::int32_t m_verticalAlign = kAlignTop;
        wxString m_contentId;
        bool m_selected = false;
        std::int32_t m_rowIndex = -1;
        std::int32_t m_colIndex = -1;
    };

    using Rows = std::vector<peru::P<CRow>>;
    using Cols = std::vector<peru::P<CCol>>;
    using CellRow = std::vector<peru::P<CCell>>;

    CGraphicTable();
    static peru::P<CGraphicElement> Create();

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    int GetColCount() const { return static_cast<int>(m_cols.size()); }
    peru::P<CRow> GetRow(int index) const { return m_rows[index]; }
    peru::P<CCol> GetCol(int index) const { return m_cols[index]; }
    peru::P<CCell> GetCell(int col, int row) const { return m_cells[row][col]; }
    const Rows& GetRows() const { return m_rows; }
    const Cols& GetCols() const { return m_cols; }

    // Hit tests in millimetres from the table's top-left corner, valid after a layout.
    peru::P<CCell> CellAt(double x, double y) const;
    peru::P<CCol> ColumnAt(double x) const;
    peru::P<CRow> RowAt(double y) const;

    void Resize(int cols, int rows);
    peru::P<CRow> AppendRow(double height);
    void InsertRows(int index, int count);
    // Widths not clearly above 0 give 20 mm columns.
    void InsertCols(int index, int count, double width);
    void DeleteRows(int index, int count);
    void DeleteCols(int index, int count);
    void SwapRows(int a, int b);
    void CopyTableFrom(const CGraphicTable& other);

    bool NeedsLayout() const { return m_needsLayout; }
    void SetLayoutDirty(bool dirty) { m_needsLayout = dirty; }
    void SetLayoutDirtyAll(bool dirty);
    CDoublePoint GetLayoutSize() const { return m_layoutSize; }
    void SetLayoutSize(const CDoublePoint& size) { m_layoutSize = size; }
    double GetVisibleWidth() const;

    CDoubleSize GetSize() const override;
    // A new width scales every column, hidden ones too, by the ratio to the visible width.
    void SetSize(double width, double height) override;
    bool IsEmpty() const override { return m_rows.empty(); }
    // Lays the table out when it changed, then draws cell texts, selection and, in the table editor, the grid.
    void Paint(CPaintContext& context) override;
    wxString GetHint() const override;
    peru::P<CGraphicElement> Clone() const override;
    void Assign(const CGraphicElement* other) override;
    int GetType() const override { return 5; }
    void ClearContent() override;
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;

private:
    void renumber();
    void changed();
    // Grid in millimetres, texts in unit pixels (cx, cy per millimetre).
    void layout(wxDC& dc, double cx, double cy);

    Rows m_rows;
    Cols m_cols;
    std::vector<CellRow> m_cells;
    bool m_needsLayout = true;
    CDoublePoint m_layoutSize;
};

// The object as that kind of element; null when it is another.
CGraphicTable* AsGraphicTable(peru::IBase* object);

} // namespace graphics
