/*
 * Checks how memory blocks, pictures, rich text and shared elements are written into XML nodes and
 * read back. Most tests write through a CBase64Resources into a fresh node and read the same node
 * again; some change the stored node in between to imitate a damaged or unusual document. The
 * RichTextXml tests leave the store out and call the mending and loading functions directly.
 * Numbers given to shared elements belong to one store object, so tests choose deliberately
 * between reusing a store and creating a new one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/richtext/richtextxml.h>

#include "framework/core/error/error.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_element.h"
#include "graphics/document/rich_text.h"
#include "graphics/document/xml_helpers.h"
#include "tests/support/crafted_pictures.h"

using namespace graphics;

namespace {

// An element that counts its loads, so a test can tell an object handed out again from one read a
// second time. A clone is a new object whose count starts at 0.
class CSharedThing : public CGraphicElement
{
public:
    static peru::P<CSharedThing> Create() { return peru::adoptPtr(new CSharedThing()); }
    peru::P<CGraphicElement> Clone() const override { return Create(); }
    int GetType() const override { return 9; }
    void Load(wxXmlNode* node, IResourceInputStore* store) override
    {
        ++loads;
        CGraphicElement::Load(node, store);
    }
    int loads = 0;
};

std::unique_ptr<wxXmlNode> newNode()
{
    return std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "element");
}

// Has no alpha channel, which is what makes the store choose JPEG for it.
wxBitmap opaqueBitmap()
{
    wxImage image(4, 3);
    image.SetRGB(wxRect(0, 0, 4, 3), 200, 100, 50);
    return wxBitmap(image);
}

// Every one of the 12 pixels gets alpha 77, neither clear nor solid, so a reader that drops or
// flattens transparency is noticed. SetAlpha must come first, because it allocates the array that
// the fill writes to.
wxBitmap alphaBitmap()
{
    wxImage image(4, 3);
    image.SetRGB(wxRect(0, 0, 4, 3), 10, 20, 30);
    image.SetAlpha();
    std::fill(image.GetAlpha(), image.GetAlpha() + 12, 77);
    return wxBitmap(image, 32);
}

} // namespace

TEST(Base64, LengthsAndRoundTrips)
{
    // The first two bytes give the six-bit groups 62, 63 and 60, which are '+', '/' and '8', so
    // both special characters of the alphabet are covered. The zero byte checks that nothing
    // treats the data as a terminated string.
    const unsigned char bytes[] = {0xFB, 0xFF, 0x00, 0x41, 0x80};
    const struct
    {
        std::size_t size;
        const char* text;
    } cases[] = {{0, ""}, {1, "+w"}, {2, "+/8"}, {3, "+/8A"}, {5, "+/8AQYA"}};
    for (const auto& c : cases) {
        const std::string text = Base64Encode(bytes, c.size);
        EXPECT_EQ(text, c.text);
        // The encoder writes no padding, so the length is the bit count divided by six, rounded
        // up: 5 bytes are 40 bits, and 45 / 6 gives 7 characters.
        EXPECT_EQ(text.size(), (8 * c.size + 5) / 6);
        const std::vector<unsigned char> back = Base64Decode(text);
        EXPECT_EQ(back, std::vector<unsigned char>(bytes, bytes + c.size));
    }
    // Other writers' padding and line breaks are skipped.
    EXPECT_EQ(Base64Decode("+/8A\nQYA="), std::vector<unsigned char>(bytes, bytes + 5));
    EXPECT_EQ(Base64Decode("QQ=="), std::vector<unsigned char>{'A'});
}

TEST(Base64Resources, MemoryBlocks)
{
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    auto node = newNode();
    wxMemoryBuffer block;
    // The length is passed explicitly because the block contains a zero byte, at which a string
    // function would stop after "abc".
    block.AppendData("abc\0d", 5);
    store->AddMemory(node.get(), "data", &block);
    wxMemoryBuffer empty;
    store->AddMemory(node.get(), "nothing", &empty);
    wxXmlNode* child = FindXmlChild(node.get(), "data");
    ASSERT_TRUE(child && child->GetChildren());
    EXPECT_EQ(child->GetChildren()->GetType(), wxXML_CDATA_SECTION_NODE);
    EXPECT_EQ(child->GetChildren()->GetContent(), "YWJjAGQ");
    // Written as "data" and asked for as "DATA": child names are matched without regard to case.
    // The caller owns the returned buffer.
    std::unique_ptr<wxMemoryBuffer> back(store->GetMemory(node.get(), "DATA"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetDataLen(), 5u);
    EXPECT_EQ(std::string(static_cast<const char*>(back->GetData()), 5), std::string("abc\0d", 5));
    // An empty block leaves a child node behind but reads back as null, so a caller can't tell it
    // from a missing one by the result of GetMemory.
    EXPECT_TRUE(FindXmlChild(node.get(), "nothing"));
    EXPECT_EQ(store->GetMemory(node.get(), "nothing"), nullptr);
    EXPECT_EQ(store->GetMemory(node.get(), "missing"), nullptr);
}

TEST(Base64Resources, PicturesChooseTheirFormat)
{
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    auto node = newNode();
    const wxBitmap opaque = opaqueBitmap();
    const wxBitmap alpha = alphaBitmap();
    store->AddBitmap(node.get(), "opaque", &opaque, nullptr);
    store->AddBitmap(node.get(), "alpha", &alpha, nullptr);
    EXPECT_EQ(FindXmlChild(node.get(), "opaque")->GetAttribute("extension"), "jpg");
    EXPECT_EQ(FindXmlChild(node.get(), "alpha")->GetAttribute("extension"), "png");

    // The file name is an output as well as an input: the store clears it when the picture comes
    // from embedded data, even though a path was passed in.
    wxFileName file("/somewhere/picture.png");
    std::unique_ptr<wxBitmap> back(store->GetBitmap(node.get(), "alpha", &file));
    ASSERT_TRUE(back);
    EXPECT_FALSE(file.IsOk()); // the picture has no file
    const wxImage image = back->ConvertToImage();
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetAlpha(1, 1), 77);
    std::unique_ptr<wxBitmap> jpeg(store->GetBitmap(node.get(), "opaque", nullptr));
    ASSERT_TRUE(jpeg);
    // JPEG is lossy, so the colour is compared with a tolerance of 8, while the alpha value from
    // the PNG above must be exact.
    EXPECT_NEAR(jpeg->ConvertToImage().GetRed(1, 1), 200, 8);

    // The data stays JPEG and only its label changes, which shows that the reader goes by the
    // extension attribute. The old attribute is deleted first because AddAttribute appends and
    // doesn't replace.
    FindXmlChild(node.get(), "opaque")->DeleteAttribute("extension");
    FindXmlChild(node.get(), "opaque")->AddAttribute("extension", "gif");
    EXPECT_EQ(store->GetBitmap(node.get(), "opaque", nullptr), nullptr);
}

TEST(Base64Resources, UseFiles)
{
    const wxString path = wxFileName::CreateTempFileName("lumetta") + ".png";
    ASSERT_TRUE(alphaBitmap().ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG));
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    store->SetUseFiles(true);
    auto node = newNode();
    // The file holds the alpha picture while the opaque one is passed to the store, so the result
    // shows its source: alpha 77 means the file was read, red near 200 means the embedded data.
    const wxBitmap opaque = opaqueBitmap();
    const wxFileName existing(path);
    const wxFileName missing("/no/such/picture.png");
    // With files in use, a picture whose file exists is not embedded and gets no child node. One
    // whose file is missing is embedded, since its data would otherwise be lost.
    store->AddBitmap(node.get(), "referenced", &opaque, &existing);
    store->AddBitmap(node.get(), "embedded", &opaque, &missing);
    EXPECT_FALSE(FindXmlChild(node.get(), "referenced"));
    ASSERT_TRUE(FindXmlChild(node.get(), "embedded"));

    // The file wins over embedded data; an unreadable file falls back to it.
    wxFileName fromFile(path);
    std::unique_ptr<wxBitmap> read(store->GetBitmap(node.get(), "embedded", &fromFile));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ConvertToImage().GetAlpha(0, 0), 77);
    EXPECT_TRUE(fromFile.IsOk());
    wxFileName gone("/no/such/picture.png");
    std::unique_ptr<wxBitmap> fallback(store->GetBitmap(node.get(), "embedded", &gone));
    ASSERT_TRUE(fallback);
    EXPECT_NEAR(fallback->ConvertToImage().GetRed(0, 0), 200, 8);
    wxRemoveFile(path);
}

TEST(Base64Resources, HugePicturesAreRefusedFromTheirHeader)
{
    // A PNG header claiming 20000 × 20000 pixels.
    unsigned char png[33] = {0x89, 'P', 'N', 'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0, 0, 13, 'I', 'H', 'D',
                             'R',  0,   0,   0x4E, 0x20, 0,    0,    0x4E, 0x20, 8, 6, 0,  0,   0};
    EXPECT_FALSE(IsAcceptablePicture(png, sizeof png));
    // Bytes 16 to 19 hold the width, highest byte first, so 0x4E20 is 20000 and these two bytes
    // reduce it to 16. The height stays 20000, so the limit is not on a single side: 320,000
    // pixels pass where 400 million do not.
    png[18] = 0x00;
    png[19] = 0x10; // 16 wide
    EXPECT_TRUE(IsAcceptablePicture(png, sizeof png));
    EXPECT_FALSE(IsAcceptablePicture(reinterpret_cast<const unsigned char*>("junk"), 4));

    peru::P<CBase64Resources> store = CBase64Resources::Create();
    auto node = newNode();
    png[18] = 0x4E;
    png[19] = 0x20;
    wxMemoryBuffer huge;
    huge.AppendData(png, sizeof png);
    // AddMemory stores the bytes as they are, without looking at them as a picture. With the
    // extension added by hand the node looks like a stored PNG, so the refusal has to come from
    // GetBitmap.
    store->AddMemory(node.get(), "picture", &huge);
    FindXmlChild(node.get(), "picture")->AddAttribute("extension", "png");
    wxLogNull quiet;
    EXPECT_EQ(store->GetBitmap(node.get(), "picture", nullptr), nullptr);
}

TEST(Base64Resources, RichText)
{
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    auto node = newNode();
    wxRichTextBuffer buffer;
    buffer.AddParagraph("Hello");
    buffer.AddParagraph("World");
    store->AddRichText(node.get(), "text", &buffer);
    std::unique_ptr<wxRichTextBuffer> back(store->GetRichText(node.get(), "text"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetText(), buffer.GetText());
    EXPECT_EQ(store->GetRichText(node.get(), "none"), nullptr);
}

TEST(Base64Resources, ElementsAreNumberedInWritingOrderSoEverySaveWritesTheSameText)
{
    // An element's identity is its address: each store numbers elements in the order it first writes them, so the
    // same document saved from other objects (as after a load) gives the same text, and a shared one one number.
    const auto uniques = [](const std::vector<peru::P<CSharedThing>>& things) {
        // A new store for each call makes the numbering start again at 10000000000. Only then can
        // two saves be compared as two separate documents.
        peru::P<CBase64Resources> store = CBase64Resources::Create();
        std::vector<wxString> written;
        for (const auto& thing : things) {
            auto node = newNode();
            store->AddReusable(node.get(), "thing", thing.get());
            written.push_back(node->GetAttribute("unique"));
        }
        return written;
    };
    const peru::P<CSharedThing> a = CSharedThing::Create();
    const peru::P<CSharedThing> b = CSharedThing::Create();
    const std::vector<wxString> first = uniques({a, b, a});
    EXPECT_EQ(first, (std::vector<wxString>{"10000000000", "10000000001", "10000000000"}));
    // The two objects have swapped places, yet the numbers are the same, because they follow the
    // order of writing and not the addresses.
    EXPECT_EQ(uniques({b, a, b}), first);
}

TEST(Base64Resources, RichTextFontSizesOfADamagedDocumentAreBounded)
{
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    // 1000 is the largest size kept, so it must come back unchanged, while 2000000000 is cut down
    // to it.
    const struct
    {
        int stored;
        int read;
    } cases[] = {{12, 12}, {1000, 1000}, {2000000000, 1000}};
    for (const auto& c : cases) {
        auto node = newNode();
        wxRichTextBuffer buffer;
        wxRichTextAttr big;
        big.SetFontPointSize(c.stored);
        // The size is set both in the buffer's basic style and on the paragraph, because the bound
        // has to hold in both places.
        buffer.SetBasicStyle(big);
        buffer.AddParagraph("Hello");
        wxRichTextParagraph* paragraph = buffer.GetParagraphAtLine(0);
        ASSERT_TRUE(paragraph);
        paragraph->GetAttributes().SetFontPointSize(c.stored);
        store->AddRichText(node.get(), "text", &buffer);
        std::unique_ptr<wxRichTextBuffer> back(store->GetRichText(node.get(), "text"));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetText(), "Hello");
        EXPECT_EQ(back->GetParagraphAtLine(0)->GetAttributes().GetFontSize(), c.read) << c.stored;
        // The basic style may come back without a font size, so the bound is checked only when one
        // is present.
        if (back->GetBasicStyle().HasFontSize()) {
            EXPECT_LE(back->GetBasicStyle().GetFontSize(), 1000) << c.stored;
        }
    }
}

// An image in a rich text is decoded whole by the toolkit when the text is laid out, every frame of a GIF: one beyond
// the pixel budget (30 frames of 2000 x 2000 pixels in 120 KB) is taken out as the text is read, in little memory; a
// small one stays.
TEST(Base64Resources, RichTextImagesBeyondTheBudgetAreTakenOut)
{
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    // The small picture is the control: it must survive the same path, or a reader that removed
    // every image would pass.
    for (const bool huge : {false, true}) {
        SCOPED_TRACE(huge ? "huge" : "small");
        auto node = newNode();
        wxRichTextBuffer buffer;
        buffer.AddParagraph("Hello");
        wxImage small(4, 3);
        buffer.AddImage(small);
        store->AddRichText(node.get(), "text", &buffer);
        if (huge) {
            // The image's data in the stored XML replaced by the large picture's.
            wxXmlNode* item = FindXmlChild(node.get(), "text");
            ASSERT_TRUE(item && item->GetChildren());
            const std::vector<unsigned char> stored = Base64Decode(item->GetChildren()->GetContent().ToStdString());
            std::string xml(stored.begin(), stored.end());
            // The type number in the XML must change together with the data, so that the GIF bytes
            // are labelled as GIF. The search relies on the buffer having stored its image as PNG.
            const std::string png = "imagetype=\"" + std::to_string(int(wxBITMAP_TYPE_PNG)) + "\"";
            const std::size_t type = xml.find(png);
            ASSERT_NE(type, std::string::npos);
            xml.replace(type, png.size(), "imagetype=\"" + std::to_string(int(wxBITMAP_TYPE_GIF)) + "\"");
            const std::size_t from = xml.find("<data>"), to = xml.find("</data>");
            ASSERT_NE(from, std::string::npos);
            ASSERT_NE(to, std::string::npos);
            static const char digits[] = "0123456789ABCDEF";
            std::string hex;
            for (const unsigned char byte : testsupport::solidFramesGif(2000, 2000, 30)) {
                hex += digits[byte >> 4];
                hex += digits[byte & 15];
            }
            // The opening tag is 6 characters long, so the replaced range is exactly the text
            // between the tags. The data is hexadecimal there, two digits a byte with the high
            // half first: 0x47 becomes "47".
            xml.replace(from + 6, to - from - 6, hex);
            item->GetChildren()->SetContent(wxString::FromAscii(
                Base64Encode(reinterpret_cast<const unsigned char*>(xml.data()), xml.size()).c_str()));
        }
        // Laying out is part of the measured work because reading alone might not decode the
        // image. The buffer is freed inside the lambda, so the checks further down read the text
        // again.
        const auto readAndLayOut = [&] {
            std::unique_ptr<wxRichTextBuffer> back(store->GetRichText(node.get(), "text"));
            if (back) {
                wxBitmap page(200, 100);
                wxMemoryDC dc(page);
                wxRichTextDrawingContext context(back.get());
                back->Layout(dc, context, wxRect(0, 0, 200, 100), wxRect(0, 0, 200, 100), wxRICHTEXT_FIXED_WIDTH);
            }
        };
        const long grown = testsupport::peakMemoryGrowthKiB(readAndLayOut);
        EXPECT_GE(grown, 0);
        // The limit is 100 MiB, counted in KiB. The GIF's 30 frames come to 120 million pixels,
        // about 114 MiB even at one byte a pixel, so decoding them all can't stay below it.
        EXPECT_LT(grown, 100 * 1024);
        std::unique_ptr<wxRichTextBuffer> back(store->GetRichText(node.get(), "text"));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetText().Left(5), "Hello");
        int images = 0;
        // Images are children of paragraphs and not of the buffer itself, so two levels are
        // walked.
        for (wxRichTextObjectList::compatibility_iterator p = back->GetChildren().GetFirst(); p; p = p->GetNext())
            if (auto* paragraph = dynamic_cast<wxRichTextParagraph*>(p->GetData()))
                for (wxRichTextObjectList::compatibility_iterator c = paragraph->GetChildren().GetFirst(); c;
                     c = c->GetNext())
                    images += dynamic_cast<wxRichTextImage*>(c->GetData()) ? 1 : 0;
        EXPECT_EQ(images, huge ? 0 : 1);
    }
}

// Values the toolkit's rich-text reader would stop on with an assertion are mended before it reads them; others stay.
TEST(RichTextXml, WeightsAndColoursAreMadeDrawable)
{
    // Weights become hundreds: 450 rounds up to 500, 7 is raised to 100, and text that is no
    // number becomes 400. A colour starting with '#' must have six hex digits, which are put in
    // upper case, or it becomes black. Colour names, other attributes such as name, and a value
    // without its closing quote stay as they are. Either quote and spaces around '=' are accepted.
    const struct
    {
        const char* stored;
        const char* drawable;
    } cases[] = {
        {R"(<text fontweight="700"/>)", R"(<text fontweight="700"/>)"},
        {R"(<text fontweight = '450'/>)", R"(<text fontweight = '500'/>)"},
        {R"(<text fontweight="bold"/>)", R"(<text fontweight="400"/>)"},
        {R"(<text textcolor="#1A2b3C" bgcolor="#FFFFFF"/>)", R"(<text textcolor="#1A2B3C" bgcolor="#FFFFFF"/>)"},
        {R"(<text textcolor="#1G2233"/>)", R"(<text textcolor="#000000"/>)"},
        {R"(<text bgcolor="#12"/>)", R"(<text bgcolor="#000000"/>)"},
        {R"(<text textcolor="#"/>)", R"(<text textcolor="#000000"/>)"},
        {R"(<p border-left-colour="#zzzzzz" outline-top-colour='#0'/>)",
         R"(<p border-left-colour="#000000" outline-top-colour='#000000'/>)"},
        {R"(<text textcolor="red" name="#12"/>)", R"(<text textcolor="red" name="#12"/>)"},
        {R"(<text textcolor="#12)", R"(<text textcolor="#12)"},
        {R"(<text fontweight="a=b" bgcolor='#1'/><t fontweight="7">)",
         R"(<text fontweight="400" bgcolor='#000000'/><t fontweight="100">)"},
    };
    for (const auto& c : cases) {
        const std::string stored = c.stored;
        // The bytes are edited in place and the vector may grow, as when "#12" becomes "#000000",
        // so pointers into it must not be kept across the call.
        std::vector<unsigned char> xml(stored.begin(), stored.end());
        MakeRichTextXmlDrawable(xml);
        EXPECT_EQ(std::string(xml.begin(), xml.end()), c.drawable) << c.stored;
    }
}

// Values written with character references are mended as they are read.
TEST(RichTextXml, ValuesWrittenWithCharacterReferencesAreMadeDrawable)
{
    // The references stand for '#' and '7', which a search of the raw text would not see.
    // MakeRichTextXmlDrawable is not called here, so the loader itself has to mend the values once
    // they are decoded.
    const std::string xml = R"(<richtext><paragraphlayout><paragraph textcolor="&#35;1a0b0C" bgcolor="&#35;1G0000" )"
                            R"(fontweight="&#55;"><text>x</text></paragraph></paragraphlayout></richtext>)";
    wxRichTextBuffer buffer;
    ASSERT_TRUE(LoadRichTextXml(buffer, std::vector<unsigned char>(xml.begin(), xml.end())));
    ASSERT_EQ(buffer.GetParagraphCount(), 1);
    const wxRichTextAttr& style = buffer.GetParagraphAtLine(0)->GetAttributes();
    EXPECT_EQ(style.GetTextColour(), wxColour(0x1A, 0x0B, 0x0C));
    EXPECT_EQ(style.GetBackgroundColour(), *wxBLACK);
    EXPECT_EQ(style.GetFontWeight(), 100);
}

// A buffer read back gives the same XML as one the toolkit's own handler reads, styles and images included.
TEST(RichTextXml, ReadsWhatTheToolkitsHandlerReads)
{
    wxRichTextBuffer buffer;
    // The texts cover what a reader can easily lose: spaces at both ends, characters that XML must
    // escape, and UTF-8 characters of two and three bytes.
    buffer.AddParagraph("  leading and trailing spaces  ");
    wxRichTextAttr bold;
    bold.SetFontWeight(wxFONTWEIGHT_BOLD);
    bold.SetTextColour(wxColour(10, 20, 30));
    buffer.AddParagraph("bold & <marked>");
    buffer.GetParagraphAtLine(1)->GetAttributes().Apply(bold);
    wxImage picture(3, 2);
    picture.SetRGB(wxRect(0, 0, 3, 2), 9, 8, 7);
    buffer.AddImage(picture);
    buffer.AddParagraph(wxString::FromUTF8("\xc3\xa4\xe2\x82\xac line"));
    auto xmlOf = [](wxRichTextBuffer& b) {
        wxRichTextXMLHandler handler;
        wxMemoryOutputStream out;
        handler.SaveFile(&b, out);
        std::vector<unsigned char> bytes(out.GetLength());
        out.CopyTo(bytes.data(), bytes.size());
        return bytes;
    };
    const std::vector<unsigned char> written = xmlOf(buffer);

    wxRichTextBuffer theirs;
    wxRichTextXMLHandler handler;
    wxMemoryInputStream in(written.data(), written.size());
    ASSERT_TRUE(handler.LoadFile(&theirs, in));
    wxRichTextBuffer ours;
    ASSERT_TRUE(LoadRichTextXml(ours, written));
    EXPECT_EQ(ours.GetText(), theirs.GetText());
    // Saving both buffers again and comparing the bytes also covers styles and image data, which
    // the comparison of plain text can't see.
    EXPECT_EQ(xmlOf(ours), xmlOf(theirs));

    wxLogNull quiet;
    // The refused inputs are an empty text, a root element that is never closed, and well-formed
    // XML with the wrong root. Each must give false; the log is silenced because parse errors are
    // reported there.
    for (const char* refused : {"", "<richtext>", "<other/>"}) {
        const std::string text = refused;
        EXPECT_FALSE(LoadRichTextXml(ours, std::vector<unsigned char>(text.begin(), text.end()))) << refused;
    }
}

// A text of twenty thousand paragraphs, each with a weight to mend: read whole, each value mended once.
TEST(RichTextXml, LongTextsAreMadeDrawableAndReadWhole)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><richtext version=\"1.0.0.0\" "
                      "xmlns=\"http://www.wxwidgets.org\"><paragraphlayout>";
    const int paragraphs = 20000;
    for (int i = 0; i < paragraphs; ++i)
        xml += "<paragraph fontweight=\"7\"><text>line " + std::to_string(i) + "</text></paragraph>";
    xml += "</paragraphlayout></richtext>";
    std::vector<unsigned char> bytes(xml.begin(), xml.end());
    MakeRichTextXmlDrawable(bytes);
    const std::string drawable(bytes.begin(), bytes.end());
    // Each "7" becomes "100", two characters longer, so the text grows by exactly 40000. Any other
    // size means a value was skipped or mended twice.
    EXPECT_EQ(drawable.size(), xml.size() + 2 * paragraphs);
    EXPECT_EQ(drawable.find("fontweight=\"7\""), std::string::npos);
    wxRichTextBuffer buffer;
    ASSERT_TRUE(LoadRichTextXml(buffer, bytes));
    EXPECT_EQ(buffer.GetParagraphCount(), paragraphs);
    // The last paragraph's text shows that reading went on to the end and kept the order.
    EXPECT_EQ(buffer.GetParagraphText(paragraphs - 1), "line " + std::to_string(paragraphs - 1));
}

TEST(Base64Resources, ReusableRegistry)
{
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    peru::P<CSharedThing> thing = CSharedThing::Create();
    thing->SetName("shared");
    auto first = newNode();
    auto second = newNode();
    store->AddReusable(first.get(), "rectangle", thing.get());
    // The second write finds the element already registered in this store and leaves only a
    // reference with the same number, without name or children. The type differs in case alone and
    // still counts as equal.
    store->AddReusable(second.get(), "Rectangle", thing.get());
    EXPECT_EQ(first->GetAttribute("type"), "rectangle");
    EXPECT_EQ(first->GetAttribute("name"), "shared");
    EXPECT_TRUE(FindXmlChild(first.get(), "center"));
    EXPECT_EQ(second->GetAttribute("unique"), first->GetAttribute("unique"));
    EXPECT_FALSE(second->HasAttribute("name"));
    EXPECT_EQ(second->GetChildren(), nullptr);
    auto clash = newNode();
    // A try block is used instead of EXPECT_THROW because the message is checked too; ADD_FAILURE
    // reports the case where nothing is thrown.
    try {
        store->AddReusable(clash.get(), "image", thing.get());
        ADD_FAILURE();
    } catch (const peru::CException& e) {
        EXPECT_EQ(e.getText(), peru::String("Error adding unique resource. Type not equal"));
    }

    // An empty type name writes the object in full every time, without "type".
    peru::P<CSharedThing> untyped = CSharedThing::Create();
    untyped->SetName("u");
    auto a = newNode();
    auto b = newNode();
    store->AddReusable(a.get(), "", untyped.get());
    store->AddReusable(b.get(), "", untyped.get());
    EXPECT_EQ(b->GetAttribute("name"), "u");
    EXPECT_FALSE(b->HasAttribute("type"));

    // Reading: the same unique twice gives one object; unique 0 or none loads every time.
    peru::P<CBase64Resources> reader = CBase64Resources::Create();
    // The caller supplies the object to load into. It is loaded and returned when its number is
    // new to the reader; otherwise the registered object comes back and the supplied one stays
    // unloaded.
    peru::P<CSharedThing> fresh1 = CSharedThing::Create();
    peru::P<CSharedThing> fresh2 = CSharedThing::Create();
    peru::P<IReusableResource> r1 = reader->GetReusable(first.get(), "rectangle", fresh1);
    // The second node holds no content, so it can be resolved only because the same reader has
    // already read the first node.
    peru::P<IReusableResource> r2 = reader->GetReusable(second.get(), "RECTANGLE", fresh2);
    EXPECT_EQ(r1.get(), r2.get());
    EXPECT_EQ(fresh1->loads, 1);
    EXPECT_EQ(fresh2->loads, 0);
    EXPECT_EQ(fresh1->GetName(), "shared");
    try {
        reader->GetReusable(second.get(), "image", CSharedThing::Create());
        ADD_FAILURE();
    } catch (const peru::CException& e) {
        EXPECT_EQ(e.getText(), peru::String("Error get reuseable resource. Type different"));
    }
    auto zero = newNode();
    zero->AddAttribute("unique", "0");
    peru::P<CSharedThing> z = CSharedThing::Create();
    // The cast gives the element's address as an IReusableResource, the type the reader returns,
    // so that the two pointers can be compared.
    EXPECT_EQ(reader->GetReusable(zero.get(), "rectangle", z).get(), static_cast<IReusableResource*>(z.get()));
    EXPECT_EQ(reader->GetReusable(zero.get(), "rectangle", z).get(), static_cast<IReusableResource*>(z.get()));
    EXPECT_EQ(z->loads, 2);
    auto bad = newNode();
    // A number followed by other characters is a parse error and is not read as 12.
    bad->AddAttribute("unique", "12x");
    EXPECT_THROW(reader->GetReusable(bad.get(), "rectangle", CSharedThing::Create()), peru::CParseError);
    EXPECT_EQ(reader->GetTypeName(first.get()), "rectangle");
}
