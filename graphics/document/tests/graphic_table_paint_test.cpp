#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/settings.h>

#include "graphics/document/graphic_table.h"
#include "graphics/document/paint_context.h"

using namespace graphics;

namespace {

// Columns of the given widths and rows of the given heights, the top-left corner at (10, 10).
peru::P<CGraphicTable> grid(std::initializer_list<double> widths, std::initializer_list<double> heights, double height)
{
    peru::P<CGraphicTable> table = peru::adoptPtr(new CGraphicTable());
    table->Resize(static_cast<int>(widths.size()), static_cast<int>(heights.size()));
    int i = 0;
    for (double w : widths)
        table->GetCol(i++)->SetSize(w);
    i = 0;
    for (double h : heights)
        table->GetRow(i++)->SetSize(h);
    table->SetSize(table->GetVisibleWidth(), height);
    table->SetTopLeft(10, 10);
    return table;
}

void setText(CGraphicTable& table, int col, int row, const wxString& text, const wxColour& colour = *wxRED,
             int points = 20)
{
    wxRichTextBuffer buffer;
    wxRichTextAttr style;
    style.SetTextColour(colour);
    style.SetFontSize(points);
    buffer.SetDefaultStyle(style);
    buffer.InsertTextWithUndo(0, text, nullptr);
    table.GetCell(col, row)->SetRichTextBuffer(&buffer);
    // The cell copy takes the normal style as its base; the runs keep their own.
    table.GetCell(col, row)->GetRichTextBuffer()->SetDefaultStyle(style);
}

// Unit mode 1 at zoom 1: a millimetre is a pixel.
wxImage paint(CGraphicTable& table, int mode, std::uint8_t quality = 1)
{
    wxBitmap target(300, 200, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CPaintContext context(&dc, nullptr);
        context.matrix = CMatrix::Identity();
        context.paintMode = mode;
        context.unitMode = 1;
        context.quality = quality;
        table.Paint(context);
    }
    return target.ConvertToImage();
}

int count(const wxImage& shot, const wxRect& area, bool (*match)(int r, int g, int b))
{
    int n = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (match(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)))
                ++n;
    return n;
}

bool reddish(int r, int g, int b)
{
    return r > 150 && g < 100 && b < 100;
}
bool greyish(int r, int g, int b)
{
    return r < 220 && std::abs(r - g) < 4 && std::abs(g - b) < 4;
}
bool marked(int r, int g, int b)
{
    return r != 255 || g != 255 || b != 255;
}

} // namespace

TEST(TableLayout, RowHeightsGrowOnlyForTallerTexts)
{
    // The height the text needs at this resolution, measured in a roomy row.
    peru::P<CGraphicTable> probe = grid({150}, {100}, 100);
    setText(*probe, 0, 0, "Text", *wxBLACK);
    paint(*probe, 0);
    const double needed = probe->GetCell(0, 0)->GetTextSize().y;
    ASSERT_GT(needed, 4);

    peru::P<CGraphicTable> table = grid({150}, {2, needed + 0.5, needed - 0.5}, 100);
    for (int r = 1; r < 3; ++r) {
        setText(*table, 0, r, "Text", *wxBLACK);
        table->GetCell(0, r)->SetMargin(1);
    }
    paint(*table, 0);
    EXPECT_FALSE(table->NeedsLayout());
    EXPECT_DOUBLE_EQ(table->GetRow(0)->GetLayoutHeight(), 4);
    // Not taller than the full row: the row keeps its height even though the inner area is smaller.
    EXPECT_DOUBLE_EQ(table->GetRow(1)->GetLayoutHeight(), needed + 0.5);
    EXPECT_DOUBLE_EQ(table->GetRow(2)->GetLayoutHeight(), needed + 2);
    EXPECT_DOUBLE_EQ(table->GetRow(2)->GetPosition().y, 4 + needed + 0.5 + needed + 2);
    const CDoubleRect inner = table->GetCell(0, 1)->GetRect();
    EXPECT_DOUBLE_EQ(inner.x, 1);
    EXPECT_DOUBLE_EQ(inner.y, 5);
    EXPECT_DOUBLE_EQ(inner.width, 148);
    EXPECT_DOUBLE_EQ(table->GetLayoutSize().y, table->GetRow(2)->GetPosition().y);
}

TEST(TableLayout, HiddenColumnTakesNoPlace)
{
    peru::P<CGraphicTable> table = grid({20, 30, 40}, {10}, 10);
    paint(*table, 0);
    EXPECT_DOUBLE_EQ(table->GetCol(1)->GetPosition().x, 50);
    table->GetCol(1)->SetVisible(false);
    table->GetCell(1, 0)->SetSelected(true);
    paint(*table, 0);
    EXPECT_DOUBLE_EQ(table->GetLayoutSize().x, 60);
    EXPECT_DOUBLE_EQ(table->GetCol(2)->GetPosition().x, 60);
    EXPECT_DOUBLE_EQ(table->GetCell(2, 0)->GetRect().x, 20);
    // The hidden column keeps its old values and is never hit.
    EXPECT_DOUBLE_EQ(table->GetCol(1)->GetPosition().x, 50);
    EXPECT_DOUBLE_EQ(table->GetCol(1)->GetLayoutWidth(), 30);
    EXPECT_EQ(table->CellAt(25, 5).get(), table->GetCell(2, 0).get());
    EXPECT_EQ(table->ColumnAt(25).get(), table->GetCol(2).get());
    EXPECT_EQ(table->RowAt(5).get(), table->GetRow(0).get());
}

TEST(TablePaint, EditorModeDrawsEveryCellAndTheGrid)
{
    // Two rows of 30, but the element is only 30 high: the second row lies outside it.
    peru::P<CGraphicTable> table = grid({60, 60}, {30, 30}, 30);
    setText(*table, 0, 0, "MM");
    setText(*table, 1, 1, "MM");
    const wxRect firstRow(10, 10, 120, 30), secondRow(10, 41, 120, 29);

    for (int mode : {0, 1}) {
        const wxImage shot = paint(*table, mode);
        EXPECT_GT(count(shot, firstRow, reddish), 0) << mode;
        EXPECT_EQ(count(shot, secondRow, marked), 0) << mode;
        // No grid outside the table editor.
        EXPECT_EQ(count(shot, wxRect(10, 10, 120, 60), greyish), 0) << mode;
    }
    const wxImage shot = paint(*table, 5);
    EXPECT_GT(count(shot, secondRow, reddish), 0);
    // Dotted grid lines along the row bottoms and column edges.
    const int firstBottom = 10 + static_cast<int>(table->GetRow(0)->GetPosition().y);
    const int secondBottom = 10 + static_cast<int>(table->GetRow(1)->GetPosition().y);
    EXPECT_GT(count(shot, wxRect(10, firstBottom, 120, 1), greyish), 20);
    EXPECT_GT(count(shot, wxRect(70, 10, 1, secondBottom - 10), greyish), 10);
    EXPECT_GT(count(shot, wxRect(10, secondBottom, 120, 1), greyish), 20);
}

TEST(TablePaint, ClipsToTheElementOutsideTheEditor)
{
    // A tall text in a row that grows beyond the element's own height.
    peru::P<CGraphicTable> table = grid({100}, {10}, 10);
    setText(*table, 0, 0, "M\nM\nM", *wxRED, 20);
    EXPECT_EQ(count(paint(*table, 0), wxRect(10, 25, 100, 60), reddish), 0);
    table->SetLayoutDirty(true);
    EXPECT_GT(count(paint(*table, 5), wxRect(10, 25, 100, 60), reddish), 0);
}

TEST(TablePaint, GreySelectionAndEmptyTable)
{
    peru::P<CGraphicTable> table = grid({60, 60}, {30}, 30);
    setText(*table, 0, 0, "MM");
    table->GetCell(1, 0)->SetSelected(true);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    wxImage shot = paint(*table, 0);
    EXPECT_GT(count(shot, wxRect(10, 10, 60, 30), reddish), 0);
    EXPECT_EQ(wxColour(shot.GetRed(100, 25), shot.GetGreen(100, 25), shot.GetBlue(100, 25)), highlight);

    table->SetColoured(false);
    shot = paint(*table, 0);
    EXPECT_EQ(count(shot, wxRect(0, 0, 300, 200), reddish), 0);
    EXPECT_GT(count(shot, wxRect(10, 10, 60, 30), greyish), 0);
    const unsigned char grey = shot.GetRed(100, 25);
    EXPECT_EQ(shot.GetGreen(100, 25), grey);
    EXPECT_EQ(shot.GetBlue(100, 25), grey);

    // An empty table: nothing in final output, the frame and hint in the editor.
    table->ClearContent();
    EXPECT_EQ(count(paint(*table, 0), wxRect(0, 0, 300, 200), marked), 0);
    EXPECT_EQ(count(paint(*table, 5), wxRect(0, 0, 300, 200), marked), 0);
    shot = paint(*table, 1);
    EXPECT_GT(count(shot, wxRect(0, 0, 300, 200), marked), 0);
}

TEST(TablePaint, TextsTurnWithTheTable)
{
    // 120 wide and 30 high; turned a quarter it stands 30 wide and 120 high about its centre (70, 25).
    peru::P<CGraphicTable> table = grid({120}, {30}, 30);
    setText(*table, 0, 0, "MMMMMM", *wxRED, 14);
    table->SetCenter({100, 100});
    const wxImage flat = paint(*table, 0);
    EXPECT_GT(count(flat, wxRect(40, 85, 120, 30), reddish), 0);
    table->SetRotation(90);
    const wxImage turned = paint(*table, 0);
    const int inside = count(turned, wxRect(84, 39, 32, 122), reddish);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(count(turned, wxRect(0, 0, 300, 200), reddish), inside);
    // The text runs downwards: it reaches well below the first row's unturned height.
    EXPECT_GT(count(turned, wxRect(84, 120, 32, 41), reddish) + count(turned, wxRect(84, 39, 32, 41), reddish), 0);
}
