#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/richtext/richtextbuffer.h>

#include "framework/core/error/error.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/paint_context.h"

using namespace graphics;

namespace {

peru::P<CGraphicText> textElement(const wxString& text, double x, double y, double w, double h)
{
    peru::P<CGraphicText> element = peru::adoptPtr(new CGraphicText());
    element->SetSize(w, h);
    element->SetCenter({x + w / 2, y + h / 2});
    if (!text.empty())
        element->SetText(text, false);
    return element;
}

// Paints on white in unit mode 1 (one pixel per millimetre at zoom 1) and gives the picture back.
wxImage paint(CGraphicText& element, int mode, int unitMode = 1, wxSize* ppi = nullptr)
{
    wxBitmap target(300, 200, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CPaintContext context(&dc, nullptr);
        context.matrix = CMatrix::Identity();
        context.paintMode = mode;
        context.unitMode = unitMode;
        if (ppi)
            *ppi = dc.GetPPI();
        element.Paint(context);
    }
    return target.ConvertToImage();
}

bool isRed(const wxImage& shot, int x, int y)
{
    return shot.GetRed(x, y) > 200 && shot.GetGreen(x, y) < 60 && shot.GetBlue(x, y) < 60;
}

int darkPixels(const wxImage& shot, const wxRect& area)
{
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (shot.GetRed(x, y) < 128 && shot.GetGreen(x, y) < 128)
                ++count;
    return count;
}

} // namespace

TEST(GraphicText, ContentAndCopies)
{
    peru::P<CGraphicElement> created = NewInstance("Text");
    auto* text = peru::interfaceCast<CGraphicText>(created.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetType(), kTypeText);
    EXPECT_TRUE(text->IsEmpty());
    EXPECT_EQ(text->GetPlainText(), "");
    EXPECT_EQ(text->GetHint(), "Double click to edit text");

    text->SetName("keep");
    text->ClearContent();
    EXPECT_EQ(text->GetName(), "keep");

    text->SetText("first", true);
    text->GetRichTextBuffer()->AddParagraph("second");
    EXPECT_EQ(text->GetPlainText(), "first second");
    wxRichTextAttr style;
    ASSERT_TRUE(text->GetRichTextBuffer()->GetStyle(1, style));
    EXPECT_EQ(style.GetFontWeight(), wxFONTWEIGHT_BOLD);

    peru::P<CGraphicElement> clone = text->Clone();
    auto* copy = peru::interfaceCast<CGraphicText>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetRichTextBuffer(), text->GetRichTextBuffer());
    EXPECT_EQ(copy->GetPlainText(), "first second");
    // An empty source keeps the receiver's text.
    peru::P<CGraphicText> empty = peru::adoptPtr(new CGraphicText());
    copy->Assign(empty.get());
    EXPECT_EQ(copy->GetPlainText(), "first second");

    text->ClearContent();
    EXPECT_TRUE(text->IsEmpty());
    EXPECT_EQ(text->GetName(), "");

    EXPECT_EQ(castToGraphicText(created.get()), text);
    EXPECT_EQ(castToGraphicText(nullptr), nullptr);
    peru::P<CGraphicElement> image = NewInstance("image");
    EXPECT_THROW(castToGraphicText(image.get()), peru::CCastError);
}

TEST(GraphicText, XmlRoundTrip)
{
    peru::P<CGraphicText> element = textElement("Hello world", 0, 0, 50, 20);
    wxXmlNode node(wxXML_ELEMENT_NODE, "text");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    element->Save(&node, store.get());
    peru::P<CGraphicText> read = peru::adoptPtr(new CGraphicText());
    read->Load(&node, store.get());
    EXPECT_EQ(read->GetPlainText(), "Hello world");
    EXPECT_DOUBLE_EQ(read->GetSize().width, 50);

    peru::P<CGraphicText> none = peru::adoptPtr(new CGraphicText());
    wxXmlNode bare(wxXML_ELEMENT_NODE, "text");
    none->Save(&bare, store.get());
    read->Load(&bare, store.get());
    EXPECT_TRUE(read->IsEmpty());
}

TEST(GraphicText, PaintsTextAndOverflowLineInEditorModes)
{
    // Three lines in a box one line high.
    peru::P<CGraphicText> element = textElement("Overflowing", 20, 20, 200, 8);
    element->GetRichTextBuffer()->AddParagraph("second line");
    element->GetRichTextBuffer()->AddParagraph("third line");
    for (int mode : {0, 1, 2}) {
        const wxImage shot = paint(*element, mode);
        EXPECT_TRUE(element->IsOverflowing());
        EXPECT_GT(darkPixels(shot, wxRect(20, 20, 200, 8)), 0) << mode;
        // Clipped to the box.
        EXPECT_EQ(darkPixels(shot, wxRect(20, 30, 200, 40)), 0) << mode;
        const bool editor = mode != 0;
        EXPECT_EQ(isRed(shot, 100, 28), editor) << mode;
    }
    // A box that holds the text draws no line.
    element->SetSize(200, 60);
    const wxImage shot = paint(*element, 1);
    EXPECT_FALSE(element->IsOverflowing());
    EXPECT_FALSE(isRed(shot, 100, element->GetCenter().y + 30));
}

TEST(GraphicText, LayoutFollowsSizeNotPosition)
{
    peru::P<CGraphicText> element = textElement("Some text", 10, 10, 100, 30);
    paint(*element, 0);
    EXPECT_EQ(element->GetLastLayoutRect(), wxRect(0, 0, 100, 30));
    wxRichTextBuffer* buffer = element->GetRichTextBuffer();
    EXPECT_FALSE(buffer->IsDirty());
    // A stale mark in the laid-out size shows whether the layout ran again.
    buffer->SetCachedSize(wxSize(1, 12345));
    element->SetCenter({80, 60});
    paint(*element, 0);
    EXPECT_EQ(buffer->GetCachedSize().y, 12345);
    element->SetSize(120, 30);
    paint(*element, 0);
    EXPECT_NE(buffer->GetCachedSize().y, 12345);
    EXPECT_EQ(element->GetLastLayoutRect(), wxRect(0, 0, 120, 30));
}

TEST(GraphicText, LayoutWidthFollowsTheTargetResolution)
{
    peru::P<CGraphicText> element = textElement("Wide", 0, 0, 100, 20);
    wxSize ppi;
    paint(*element, 0, 0, &ppi);
    EXPECT_EQ(element->GetLastLayoutRect().width, static_cast<int>(100 * ppi.x / 25.4));
    if (ppi.x == 96) {
        EXPECT_EQ(element->GetLastLayoutRect().width, 377);
    }
}

TEST(GraphicText, WrapsToTheBoxWidth)
{
    peru::P<CGraphicText> narrow = textElement("Wrapping words", 10, 10, 30, 60);
    paint(*narrow, 0);
    peru::P<CGraphicText> wide = textElement("Wrapping words", 10, 10, 250, 60);
    paint(*wide, 0);
    EXPECT_GT(narrow->GetRichTextBuffer()->GetCachedSize().y, wide->GetRichTextBuffer()->GetCachedSize().y);
}

TEST(GraphicText, EmptyElementShowsItsPlaceholderOnlyInEditorModes)
{
    peru::P<CGraphicText> element = textElement("", 20, 20, 200, 150);
    EXPECT_EQ(darkPixels(paint(*element, 0), wxRect(0, 0, 300, 200)), 0);
    const wxImage shot = paint(*element, 1);
    EXPECT_NE(shot.GetRed(20, 100), 255) << "outline";
    int marks = 0;
    for (int y = 25; y < 165; ++y)
        for (int x = 25; x < 215; ++x)
            if (shot.GetRed(x, y) != 255 || shot.GetGreen(x, y) != 255 || shot.GetBlue(x, y) != 255)
                ++marks;
    EXPECT_GT(marks, 0);
}

TEST(GraphicText, GreyWhenNotColoured)
{
    peru::P<CGraphicText> element = textElement("", 10, 10, 200, 60);
    wxRichTextBuffer buffer;
    wxRichTextAttr red;
    red.SetTextColour(*wxRED);
    red.SetFontSize(40);
    buffer.SetDefaultStyle(red);
    buffer.BeginStyle(red);
    buffer.InsertTextWithUndo(0, "MMMM", nullptr);
    element->SetRichTextBuffer(&buffer);
    wxImage shot = paint(*element, 0);
    int reds = 0, greys = 0;
    const auto count = [&]() {
        reds = greys = 0;
        for (int y = 10; y < 70; ++y)
            for (int x = 10; x < 210; ++x) {
                const int r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
                if (r > 150 && g < 80)
                    ++reds;
                else if (r < 200 && std::abs(r - g) < 3 && std::abs(g - b) < 3)
                    ++greys;
            }
    };
    count();
    EXPECT_GT(reds, 0);
    element->SetColoured(false);
    shot = paint(*element, 0);
    count();
    EXPECT_EQ(reds, 0);
    EXPECT_GT(greys, 0);
}
