// Texts and tables without a display: a show's titles and credits are made, stored and read by programs and tests
// that never start the toolkit's windows.
#include <gtest/gtest.h>

#include <wx/richtext/richtextbuffer.h>
#include <wx/xml/xml.h>

#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/rich_text.h"

using namespace graphics;

namespace {

// Fills one document with a text and a table, checks the font size their buffers start with, then
// saves it to an XML node and a base64 store and loads a second document from that same pair. The
// checks at the end look only at the second document, so they show what survived the round trip.
TEST(TextWithoutADisplay, TextsAndTablesTakeTheNormalStyleAndAreStoredAndReadBack)
{
    const peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    const peru::P<CGraphicElement> text = CGraphicText::Create();
    text->SetSize(100, 20);
    static_cast<CGraphicText&>(*text).SetText("Opening night", true);
    document->AddElement(text);
    const peru::P<CGraphicElement> table = CGraphicTable::Create();
    // Two columns by one row, cells being addressed as column, row. Only (1, 0) gets a buffer; (0,
    // 0) stays untouched so that an empty cell makes the trip too.
    AsGraphicTable(table.get())->Resize(2, 1);
    wxRichTextBuffer cell;
    cell.AddParagraph("Monday");
    AsGraphicTable(table.get())->GetCell(1, 0)->SetRichTextBuffer(&cell);
    document->AddElement(table);

    // New buffers take the style sheet's "Normal" paragraph style.
    const wxRichTextAttr basic = static_cast<CGraphicText&>(*text).GetRichTextBuffer()->GetBasicStyle();
    EXPECT_EQ(basic.GetFontSize(), GetNormalTextStyle().GetFontSize());
    // Pins the number itself: the comparison above would still hold if the style and the buffer
    // changed together.
    EXPECT_EQ(basic.GetFontSize(), 10);
    EXPECT_EQ(AsGraphicTable(table.get())->GetCell(1, 0)->GetRichTextBuffer()->GetBasicStyle().GetFontSize(), 10);

    const peru::P<CBase64Resources> store = CBase64Resources::Create();
    wxXmlNode node(wxXML_ELEMENT_NODE, "document");
    document->SaveXml(&node, store.get());
    const peru::P<CGraphicDocument> back = CGraphicDocument::Create();
    back->LoadXml(&node, store.get());
    // Elements come back in the order they were added, text at 0 and table at 1; a wrong count
    // stops the test before either is fetched.
    ASSERT_EQ(back->GetCount(), 2);
    const auto* readText = dynamic_cast<const CGraphicText*>(back->GetElement(0).get());
    ASSERT_NE(readText, nullptr);
    EXPECT_EQ(readText->GetPlainText(), "Opening night");
    CGraphicTable* readTable = AsGraphicTable(back->GetElement(1).get());
    ASSERT_NE(readTable, nullptr);
    ASSERT_EQ(readTable->GetColCount(), 2);
    EXPECT_TRUE(readTable->GetCell(0, 0)->IsEmpty());
    ASSERT_FALSE(readTable->GetCell(1, 0)->IsEmpty());
    EXPECT_EQ(readTable->GetCell(1, 0)->GetRichTextBuffer()->GetText(), "Monday");
}

} // namespace
