#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/richtext/richtextbuffer.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_element_text_replacer.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/paint_context.h"

using namespace graphics;

namespace {

peru::P<CGraphicText> textElement(const wxString& text)
{
    peru::P<CGraphicText> element = peru::adoptPtr(new CGraphicText());
    element->SetSize(100, 40);
    element->SetCenter({50, 20});
    element->SetText(text, false);
    return element;
}

void paint(CGraphicElement& element)
{
    wxBitmap target(120, 60, 24);
    wxMemoryDC dc(target);
    CPaintContext context(&dc, nullptr);
    context.matrix = CMatrix::Identity();
    context.unitMode = 1;
    element.Paint(context);
}

// A language that knows only the theme title.
peru::String germanTitle(const peru::String& key, const peru::String& defaultText)
{
    if (peru::toWxString(key) == "med.theme.inserttitle")
        return peru::fromWxString("Titel hier bearbeiten");
    return defaultText;
}

class LocalizedTexts : public ::testing::Test
{
protected:
    void TearDown() override { peru::setLocalizeHook(m_saved); }
    peru::LocalizeHook m_saved = peru::getLocalizeHook();
};

} // namespace

TEST(TextReplacer, PairsApplyInOrder)
{
    CGraphicElementTextReplacer replacer;
    replacer.Add("P", "A");
    replacer.Add("A", "B");
    EXPECT_EQ(replacer.ReplaceInText("xPyA"), "xByB");
    EXPECT_EQ(replacer.ReplaceInText("p"), "p");
    // Replaced parts are not rescanned by the same pair.
    CGraphicElementTextReplacer doubling;
    doubling.Add("a", "aa");
    EXPECT_EQ(doubling.ReplaceInText("aba"), "aabaa");

    CGraphicElementTextReplacer whole;
    whole.Add("*", "all of it");
    whole.Add("all", "none");
    EXPECT_EQ(whole.ReplaceInText("anything"), "none of it");
    EXPECT_EQ(whole.ReplaceInText(""), "none of it");
}

TEST(TextReplacer, ReachesNestedBoxesAndTables)
{
    CGraphicElementTextReplacer replacer;
    replacer.Add("$$X$$", "done");
    wxRichTextBuffer buffer;
    buffer.AddParagraph("top $$X$$");
    wxRichTextBox* box = new wxRichTextBox();
    box->AddParagraph("boxed $$X$$");
    buffer.GetParagraphAtLine(0)->AppendChild(box);
    auto* table = new wxRichTextTable();
    table->CreateTable(1, 2);
    buffer.AddParagraph("");
    dynamic_cast<wxRichTextParagraph*>(buffer.GetChildren().GetLast()->GetData())->AppendChild(table);
    table->GetCell(0, 1)->AddParagraph("cell $$X$$");
    long end = 0;
    buffer.CalculateRange(0, end);

    EXPECT_TRUE(replacer.ReplaceInBuffer(&buffer));
    EXPECT_NE(buffer.GetText().Find("top done"), wxNOT_FOUND);
    EXPECT_NE(box->GetText().Find("boxed done"), wxNOT_FOUND);
    EXPECT_NE(table->GetCell(0, 1)->GetText().Find("cell done"), wxNOT_FOUND);
}

TEST(TextReplacer, ApplyToTextsAndTables)
{
    CGraphicElementTextReplacer replacer;
    replacer.Add("NAME", "Anna");

    peru::P<CGraphicText> text = textElement("Hello NAME");
    text->GetRichTextBuffer()->AddParagraph("and NAME");
    paint(*text);
    ASSERT_FALSE(text->GetRichTextBuffer()->IsDirty());
    EXPECT_TRUE(replacer.Apply(text.get()));
    EXPECT_TRUE(text->GetRichTextBuffer()->IsDirty());
    EXPECT_EQ(text->GetPlainText(), "Hello Anna and Anna");
    // The name follows the text.
    EXPECT_EQ(text->GetName(), "Hello Anna and Anna");

    // A buffer without text answers false and stays clean.
    peru::P<CGraphicText> blank = textElement("");
    blank->SetName("blank");
    paint(*blank);
    ASSERT_FALSE(blank->GetRichTextBuffer()->IsDirty());
    EXPECT_FALSE(replacer.Apply(blank.get()));
    EXPECT_FALSE(blank->GetRichTextBuffer()->IsDirty());
    EXPECT_EQ(blank->GetName(), "blank");
    peru::P<CGraphicText> empty = peru::adoptPtr(new CGraphicText());
    EXPECT_FALSE(replacer.Apply(empty.get()));

    peru::P<CGraphicTable> table = peru::adoptPtr(new CGraphicTable());
    table->Resize(2, 2);
    wxRichTextBuffer cell;
    cell.AddParagraph("Dear NAME");
    table->GetCell(1, 1)->SetRichTextBuffer(&cell);
    table->SetLayoutDirty(false);
    EXPECT_TRUE(replacer.Apply(table.get()));
    EXPECT_EQ(table->GetCell(1, 1)->GetRichTextBuffer()->GetText(), "Dear Anna");
    EXPECT_TRUE(table->NeedsLayout());

    peru::P<CGraphicElement> image = NewInstance("image");
    EXPECT_FALSE(replacer.Apply(image.get()));
}

TEST_F(LocalizedTexts, ThemePlaceholdersBecomeTheLanguagesTexts)
{
    CGraphicElementTextReplacer replacer;
    med::addThemeTitlePlaceholders(replacer);
    EXPECT_EQ(replacer.ReplaceInText("$$INSERTTITLE$$"), "Click here to edit title");
    peru::setLocalizeHook(&germanTitle);
    CGraphicElementTextReplacer german;
    med::addThemeTitlePlaceholders(german);
    EXPECT_EQ(german.ReplaceInText("$$INSERTTITLE$$"), "Titel hier bearbeiten");
    EXPECT_EQ(german.ReplaceInText("Click here to edit title"), "Titel hier bearbeiten");
    EXPECT_EQ(german.ReplaceInText("$$INSERTSUBTITLE$$"), "Click here to edit subtitle");
}

TEST_F(LocalizedTexts, ProjectTextsOfADocument)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CGraphicText> first = textElement("$$INSERTSUBTITLE$$");
    peru::P<CGraphicText> second = textElement("Intro: $$INSERTSUBTITLE$$");
    document->AddElement(peru::P<CGraphicElement>(first.get()));
    document->AddElement(peru::P<CGraphicElement>(second.get()));
    med::replaceProjectTexts(document.get());
    EXPECT_EQ(first->GetPlainText(), "Click here to edit subtitle");
    EXPECT_EQ(second->GetPlainText(), "Intro: Click here to edit subtitle");

    peru::setLocalizeHook(&germanTitle);
    peru::P<CGraphicText> single = textElement("$$INSERTTITLE$$");
    med::replaceProjectTexts(single.get());
    EXPECT_EQ(single->GetPlainText(), "Titel hier bearbeiten");
}
