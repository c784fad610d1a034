#include <gtest/gtest.h>

#include <wx/richtext/richtextbuffer.h>
#include <wx/sstream.h>

#include "framework/core/text/wx_string.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/wx_error.h"
#include "graphics/document/xml_helpers.h"

using namespace graphics;

namespace {

peru::P<CGraphicTable> newTable(int cols, int rows)
{
    peru::P<CGraphicTable> table = peru::adoptPtr(new CGraphicTable());
    table->Resize(cols, rows);
    return table;
}

void tableSetText(CGraphicTable& table, int col, int row, const wxString& text)
{
    wxRichTextBuffer buffer;
    buffer.AddParagraph(text);
    table.GetCell(col, row)->SetRichTextBuffer(&buffer);
}

wxString textOf(CGraphicTable& table, int col, int row)
{
    wxRichTextBuffer* text = table.GetCell(col, row)->GetRichTextBuffer();
    return text ? text->GetText() : wxString("<none>");
}

// Every row, column and cell numbered by its place, and one cell per column in every row.
void expectNumbered(const CGraphicTable& table)
{
    for (int r = 0; r < table.GetRowCount(); ++r) {
        EXPECT_EQ(table.GetRow(r)->GetIndex(), r);
        for (int c = 0; c < table.GetColCount(); ++c) {
            EXPECT_EQ(table.GetCell(c, r)->GetRowIndex(), r);
            EXPECT_EQ(table.GetCell(c, r)->GetColIndex(), c);
        }
    }
    for (int c = 0; c < table.GetColCount(); ++c)
        EXPECT_EQ(table.GetCol(c)->GetIndex(), c);
}

peru::P<CGraphicTable> loadTable(const wxString& xml)
{
    wxStringInputStream in(xml);
    wxXmlDocument document;
    EXPECT_TRUE(document.Load(in));
    peru::P<CGraphicTable> table = peru::adoptPtr(new CGraphicTable());
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    table->Load(document.GetRoot(), store.get());
    return table;
}

} // namespace

TEST(GraphicTable, NewTableAndHint)
{
    peru::P<CGraphicElement> element = NewInstance("table");
    CGraphicTable* table = AsGraphicTable(element.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetType(), kTypeTable);
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_EQ(table->GetFlags() & (kFlagPlaceholder | kFlagClickToEdit), kFlagPlaceholder | kFlagClickToEdit);
    EXPECT_EQ(table->GetHint(), "Double click to edit table");
    table->SetHint("mine");
    EXPECT_EQ(table->GetHint(), "mine");
    EXPECT_EQ(AsGraphicImage(element.get()), nullptr);
    EXPECT_EQ(AsGraphicTable(nullptr), nullptr);
}

TEST(GraphicTable, RowEditing)
{
    peru::P<CGraphicTable> table = newTable(2, 2);
    table->SetLayoutDirty(false);
    table->GetRow(0)->SetSize(7);
    EXPECT_TRUE(table->NeedsLayout());
    table->GetRow(1)->SetSize(12);
    tableSetText(*table, 0, 0, "a");
    tableSetText(*table, 1, 1, "d");

    // At an index: the template is the row found there, and text cells get empty texts in its style.
    table->InsertRows(0, 2);
    ASSERT_EQ(table->GetRowCount(), 4);
    EXPECT_DOUBLE_EQ(table->GetRow(0)->GetHeight(), 7);
    EXPECT_DOUBLE_EQ(table->GetRow(0)->GetLayoutHeight(), 7);
    EXPECT_EQ(textOf(*table, 0, 1), "");
    EXPECT_EQ(textOf(*table, 1, 1), "<none>");
    EXPECT_EQ(textOf(*table, 0, 2), "a");
    // Past the end: the last row is the template.
    table->InsertRows(10, 1);
    ASSERT_EQ(table->GetRowCount(), 5);
    EXPECT_DOUBLE_EQ(table->GetRow(4)->GetHeight(), 12);
    EXPECT_EQ(textOf(*table, 1, 4), "");
    expectNumbered(*table);

    table->SwapRows(2, 3);
    EXPECT_EQ(textOf(*table, 1, 2), "d");
    EXPECT_EQ(textOf(*table, 0, 3), "a");
    EXPECT_DOUBLE_EQ(table->GetRow(2)->GetHeight(), 12);
    expectNumbered(*table);

    table->DeleteRows(1, 3);
    ASSERT_EQ(table->GetRowCount(), 2);
    EXPECT_DOUBLE_EQ(table->GetRow(0)->GetHeight(), 7);
    EXPECT_DOUBLE_EQ(table->GetRow(1)->GetHeight(), 12);
    expectNumbered(*table);

    peru::P<CGraphicTable::CRow> appended = table->AppendRow(3);
    EXPECT_EQ(appended->GetIndex(), 2);
    EXPECT_TRUE(table->GetCell(1, 2)->IsEmpty());

    // Clearing the content keeps the columns.
    table->ClearContent();
    EXPECT_EQ(table->GetRowCount(), 0);
    EXPECT_EQ(table->GetColCount(), 2);
    EXPECT_TRUE(table->IsEmpty());

    // Without any row the new row is 10 high with empty cells.
    table->InsertRows(0, 1);
    EXPECT_DOUBLE_EQ(table->GetRow(0)->GetHeight(), 10);
    EXPECT_TRUE(table->GetCell(0, 0)->IsEmpty());
    EXPECT_TRUE(table->GetCell(1, 0)->IsEmpty());
}

TEST(GraphicTable, ColumnEditing)
{
    const struct
    {
        double width;
        double expected;
    } cases[] = {{-1, 20}, {0.00005, 20}, {0, 20}, {35, 35}};
    for (const auto& c : cases) {
        peru::P<CGraphicTable> table = newTable(1, 2);
        tableSetText(*table, 0, 1, "x");
        table->InsertCols(0, 2, c.width);
        ASSERT_EQ(table->GetColCount(), 3);
        EXPECT_DOUBLE_EQ(table->GetCol(0)->GetWidth(), c.expected) << c.width;
        EXPECT_DOUBLE_EQ(table->GetCol(1)->GetWidth(), c.expected) << c.width;
        EXPECT_DOUBLE_EQ(table->GetCol(2)->GetWidth(), 0);
        EXPECT_EQ(textOf(*table, 2, 1), "x");
        EXPECT_TRUE(table->GetCell(0, 1)->IsEmpty());
        expectNumbered(*table);
    }

    peru::P<CGraphicTable> table = newTable(4, 2);
    tableSetText(*table, 3, 0, "last");
    table->DeleteCols(1, 2);
    ASSERT_EQ(table->GetColCount(), 2);
    EXPECT_EQ(textOf(*table, 1, 0), "last");
    expectNumbered(*table);
}

TEST(GraphicTable, SizeScalesEveryColumn)
{
    peru::P<CGraphicTable> table = newTable(3, 1);
    table->GetCol(0)->SetSize(10);
    table->GetCol(1)->SetSize(30);
    table->GetCol(2)->SetSize(20);
    table->GetCol(2)->SetVisible(false);
    table->CGraphicElement::SetSize(40, 15);
    EXPECT_DOUBLE_EQ(table->GetSize().width, 40);
    EXPECT_DOUBLE_EQ(table->GetSize().height, 15);

    // The same width only sets the height.
    table->SetSize(40.00001, 25);
    EXPECT_DOUBLE_EQ(table->GetCol(0)->GetWidth(), 10);
    EXPECT_DOUBLE_EQ(table->GetSize().height, 25);

    // A new width scales hidden columns by the same factor.
    table->SetLayoutDirty(false);
    table->SetSize(80, 25);
    EXPECT_DOUBLE_EQ(table->GetCol(0)->GetWidth(), 20);
    EXPECT_DOUBLE_EQ(table->GetCol(1)->GetWidth(), 60);
    EXPECT_DOUBLE_EQ(table->GetCol(2)->GetWidth(), 40);
    EXPECT_DOUBLE_EQ(table->GetSize().width, 80);
    EXPECT_TRUE(table->NeedsLayout());

    // Nothing visible to scale from: the widths stay.
    table->GetCol(0)->SetVisible(false);
    table->GetCol(1)->SetVisible(false);
    table->SetSize(50, 25);
    EXPECT_DOUBLE_EQ(table->GetCol(0)->GetWidth(), 20);
    EXPECT_DOUBLE_EQ(table->GetCol(2)->GetWidth(), 40);
    EXPECT_DOUBLE_EQ(table->GetSize().width, 0);
}

TEST(GraphicTable, HitTestsOfTheLaidOutGrid)
{
    peru::P<CGraphicTable> table = newTable(2, 2);
    for (int r = 0; r < 2; ++r) {
        table->GetRow(r)->SetLayoutHeight(10);
        table->GetRow(r)->SetPosition({40, 10.0 * (r + 1)});
        for (int c = 0; c < 2; ++c) {
            table->GetCell(c, r)->SetPosition({20.0 * c, 10.0 * r});
            table->GetCell(c, r)->SetCellSize({20, 10});
        }
    }
    for (int c = 0; c < 2; ++c) {
        table->GetCol(c)->SetLayoutWidth(20);
        table->GetCol(c)->SetPosition({20.0 * (c + 1), 0});
    }
    EXPECT_EQ(table->CellAt(0, 0).get(), table->GetCell(0, 0).get());
    EXPECT_EQ(table->CellAt(20, 9.99).get(), table->GetCell(1, 0).get());
    EXPECT_EQ(table->CellAt(20, 10).get(), table->GetCell(1, 1).get());
    EXPECT_EQ(table->CellAt(40, 5).get(), nullptr);
    EXPECT_EQ(table->ColumnAt(25).get(), table->GetCol(1).get());
    EXPECT_EQ(table->ColumnAt(20).get(), nullptr);
    EXPECT_EQ(table->RowAt(15).get(), table->GetRow(1).get());
    EXPECT_EQ(table->RowAt(25).get(), nullptr);
    table->GetCol(0)->SetVisible(false);
    EXPECT_EQ(table->CellAt(5, 5).get(), nullptr);
    EXPECT_EQ(table->ColumnAt(5).get(), nullptr);
}

TEST(GraphicTable, ColumnNames)
{
    peru::P<CGraphicTable> table = newTable(3, 0);
    table->GetCol(1)->SetName("Role");
    table->GetCol(2)->SetContentId("cast.name");
    EXPECT_EQ(table->GetCol(0)->GetDisplayName(), "0");
    EXPECT_EQ(table->GetCol(1)->GetDisplayName(), "1 (Role)");
    EXPECT_EQ(table->GetCol(2)->GetDisplayName(), "cast.name");
    EXPECT_EQ(table->GetCol(2)->GetIndexText(), "2");
}

TEST(GraphicTable, XmlRoundTripAndClone)
{
    peru::P<CGraphicTable> table = newTable(2, 2);
    table->GetRow(1)->SetSize(14.5);
    table->GetRow(1)->SetContentId("row-id");
    table->GetCol(0)->SetSize(30);
    table->GetCol(1)->SetSize(25);
    table->GetCol(1)->SetName("Name");
    table->GetCol(1)->SetVisible(false);
    table->GetCol(1)->SetHiddenByTheme(true);
    table->GetCol(1)->SetContentId("col-id");
    tableSetText(*table, 1, 0, "Hello");
    table->GetCell(1, 0)->SetMargin(1.5);
    table->GetCell(1, 0)->SetVerticalAlign(CGraphicTable::kAlignBottom);
    table->GetCell(0, 1)->SetVerticalAlign(CGraphicTable::kAlignCenter);
    table->GetCell(0, 1)->SetContentId("cell-id");
    // Out-of-range alignments are kept as top, so what is saved always loads again.
    table->GetCell(1, 1)->SetVerticalAlign(7);
    EXPECT_EQ(table->GetCell(1, 1)->GetVerticalAlign(), CGraphicTable::kAlignTop);

    wxXmlNode node(wxXML_ELEMENT_NODE, "table");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    table->Save(&node, store.get());
    wxXmlNode* cols = FindXmlChild(&node, "cols");
    ASSERT_NE(cols, nullptr);
    EXPECT_FALSE(cols->GetChildren()->HasAttribute("name"));
    EXPECT_FALSE(cols->GetChildren()->HasAttribute("hidden-by-theme"));
    EXPECT_EQ(cols->GetChildren()->GetNext()->GetAttribute("hidden-by-theme"), "true");
    wxXmlNode* cells = FindXmlChild(&node, "cells");
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->GetChildren()->GetAttribute("vertical-align"), "top");
    EXPECT_EQ(cells->GetChildren()->GetNext()->GetAttribute("vertical-align"), "bottom");

    peru::P<CGraphicTable> read = peru::adoptPtr(new CGraphicTable());
    read->Load(&node, store.get());
    peru::P<CGraphicElement> clone = read->Clone();
    for (CGraphicTable* copy : {read.get(), AsGraphicTable(clone.get())}) {
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->GetRowCount(), 2);
        ASSERT_EQ(copy->GetColCount(), 2);
        EXPECT_DOUBLE_EQ(copy->GetRow(1)->GetHeight(), 14.5);
        EXPECT_EQ(copy->GetRow(1)->GetContentId(), "row-id");
        EXPECT_EQ(copy->GetCol(0)->GetName(), "");
        EXPECT_TRUE(copy->GetCol(0)->IsVisible());
        EXPECT_EQ(copy->GetCol(1)->GetName(), "Name");
        EXPECT_FALSE(copy->GetCol(1)->IsVisible());
        EXPECT_TRUE(copy->GetCol(1)->IsHiddenByTheme());
        EXPECT_EQ(copy->GetCol(1)->GetContentId(), "col-id");
        EXPECT_DOUBLE_EQ(copy->GetSize().width, 30);
        EXPECT_EQ(textOf(*copy, 1, 0), "Hello");
        EXPECT_TRUE(copy->GetCell(0, 0)->IsEmpty());
        EXPECT_DOUBLE_EQ(copy->GetCell(1, 0)->GetMargin(), 1.5);
        EXPECT_EQ(copy->GetCell(1, 0)->GetVerticalAlign(), CGraphicTable::kAlignBottom);
        EXPECT_EQ(copy->GetCell(0, 1)->GetVerticalAlign(), CGraphicTable::kAlignCenter);
        EXPECT_EQ(copy->GetCell(0, 1)->GetContentId(), "cell-id");
        EXPECT_TRUE(copy->NeedsLayout());
        expectNumbered(*copy);
    }
    // The clone owns its own texts.
    EXPECT_NE(AsGraphicTable(clone.get())->GetCell(1, 0)->GetRichTextBuffer(),
              read->GetCell(1, 0)->GetRichTextBuffer());

    // Assigning a table without text clears the text; selection is not copied.
    peru::P<CGraphicTable> plain = newTable(2, 2);
    read->GetCell(0, 0)->SetSelected(true);
    read->Assign(plain.get());
    EXPECT_TRUE(read->GetCell(1, 0)->IsEmpty());
    EXPECT_FALSE(read->GetCell(0, 0)->IsSelected());
}

TEST(GraphicTable, LoadingAlignmentsAndUnevenCellLists)
{
    const wxString head = "<table><rows><row height='5'/><row/></rows><cols><col width='20'/><col width='10'/></cols>"
                          "<cells>";
    peru::P<CGraphicTable> table = loadTable(head + "<cell vertical-align='Center'/><cell vertical-align='BOTTOM'/>"
                                                    "<cell vertical-align='top'/></cells></table>");
    ASSERT_EQ(table->GetRowCount(), 2);
    EXPECT_DOUBLE_EQ(table->GetRow(1)->GetHeight(), 10);
    EXPECT_EQ(table->GetCell(0, 0)->GetVerticalAlign(), CGraphicTable::kAlignCenter);
    EXPECT_EQ(table->GetCell(1, 0)->GetVerticalAlign(), CGraphicTable::kAlignBottom);
    EXPECT_EQ(table->GetCell(0, 1)->GetVerticalAlign(), CGraphicTable::kAlignTop);
    // The missing fourth cell is filled in empty.
    ASSERT_NE(table->GetCell(1, 1).get(), nullptr);
    expectNumbered(*table);

    // Cells beyond the grid are dropped.
    table = loadTable(head + "<cell vertical-align='top'/><cell vertical-align='top'/><cell vertical-align='top'/>"
                             "<cell vertical-align='top'/><cell vertical-align='bottom'/></cells></table>");
    EXPECT_EQ(table->GetCell(1, 1)->GetVerticalAlign(), CGraphicTable::kAlignTop);

    for (const char* bad : {"<cell vertical-align='middle'/>", "<cell/>"}) {
        try {
            loadTable(head + bad + "</cells></table>");
            ADD_FAILURE() << bad;
        } catch (const wxutil::CWXError& error) {
            EXPECT_EQ(peru::toWxString(error.getText()), "VerticalAlignFromXml. Unknown Align String");
        }
    }
}

TEST(GraphicTable, DocumentChildrenLoadAsTheirKinds)
{
    wxStringInputStream in("<document><table-content><rows><row/></rows><cols><col/></cols>"
                           "<cells><cell vertical-align='top'/></cells></table-content>"
                           "<Table/><Image/></document>");
    wxXmlDocument xml;
    ASSERT_TRUE(xml.Load(in));
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    document->LoadXml(xml.GetRoot(), store.get());
    ASSERT_EQ(document->GetCount(), 3);
    CGraphicTable* content = AsGraphicTable(document->GetElement(0).get());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->GetRowCount(), 1);
    EXPECT_EQ(document->GetElement(1)->GetType(), kTypeTable);
    EXPECT_EQ(document->GetElement(2)->GetType(), kTypeImage);
}
