// Reading XML from outside into the toolkit's tree: the same tree as the toolkit's own reader, and texts with one
// very long token read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "framework/core/text/xml_nesting.h"
#include "framework/core/toolkit/xml_load.h"
#include "tests/support/crafted_pictures.h"

namespace {

// A tree as one line per node: its type, name, content, attributes in order, line and depth.
void dumpNode(const wxXmlNode* node, int depth, std::string& out)
{
    for (; node; node = node->GetNext()) {
        out += std::string(std::size_t(depth), ' ') + std::to_string(int(node->GetType())) + " " +
               node->GetName().utf8_string() + " [" + node->GetContent().utf8_string() + "] @" +
               std::to_string(node->GetLineNumber());
        for (const wxXmlAttribute* a = node->GetAttributes(); a; a = a->GetNext())
            out += " " + a->GetName().utf8_string() + "=" + a->GetValue().utf8_string();
        out += "\n";
        dumpNode(node->GetChildren(), depth + 1, out);
    }
}

std::string dumpDocument(const wxXmlDocument& document)
{
    std::string out = "version " + document.GetVersion().utf8_string() + ", encoding " +
                      document.GetFileEncoding().utf8_string() + ", doctype " +
                      document.GetDoctype().GetFullString().utf8_string() + "\n";
    if (document.GetDocumentNode())
        dumpNode(document.GetDocumentNode()->GetChildren(), 0, out);
    return out;
}

TEST(XmlLoad, BuildsTheTreeOfTheToolkitsOwnReader)
{
    const std::vector<std::string> texts = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root a=\"1\" b='2' c=\"&amp;&lt;&#x41;&#233;\">text &amp; "
        "more<child/>tail</root>",
        "<!-- lead --><?pi some data?>\n<r><!--inside--><?go now?><x/></r>\n<!-- end -->",
        "<r><![CDATA[ <not> & markup ]]>after<![CDATA[]]><![CDATA[\n]]></r>",
        "<r>\n  <a/>\n  <b> x </b>\n\t<c>one\ntwo\r\nthree</c>\n</r>",
        "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>",
        "<!DOCTYPE r PUBLIC \"-//Maker//Kind\" \"r.dtd\"><r/>",
        "<!DOCTYPE r [<!ENTITY e \"expanded\">]><r>a&e;b<q e=\"&amp;\"/></r>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r t=\"\xe9\">\xe4\xf6</r>",
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r t=\"\x80\">\x93quoted\x94</r>",
        "<?xml version=\"1.1\"?><r>\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\x9e</r>",
        // Thai and Devanagari (three bytes, led by 0xE0) and four-byte characters, in every place a text can be.
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ข้อความ ภาษา=\"हिन्दी 𝄞\"><!--ความเห็น--><?क नमस्ते?>สวัสดี ครับ"
        "<![CDATA[यात्रा 😀]]><ทะเล/>&#x0E01;&#2325;&#x1D11E;</ข้อความ>",
        // The first and last characters of two, three and four bytes, and those around them.
        "<r a=\"\xdf\xbf\xe0\xa0\x80\">\xc2\x80\xdf\xbf\xe0\xa0\x80\xe0\xbf\xbf\xe1\x80\x80\xed\x9f\xbf\xee\x80\x80"
        "\xef\xbf\xbd\xf0\x90\x80\x80\xf0\xbf\xbf\xbd\xf1\x80\x80\x80\xf4\x8f\xbf\xbd</r>",
        "<r xmlns=\"http://example.org/x\" xmlns:p=\"urn:p\"><p:e p:a=\"v\"/></r>",
        // Not well-formed: both refuse.
        "",
        "<r>",
        "<r></x>",
        "<r a=1/>",
        "<r>&undeclared;</r>",
        "<r/><second/>",
        "<r>\xff</r>",
    };
    for (const int flags : {0, int(wxXMLDOC_KEEP_WHITESPACE_NODES)}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text + " flags " + std::to_string(flags));
            wxLogNull quiet;
            wxXmlDocument theirs;
            wxMemoryInputStream in(text.data(), text.size());
            const bool theyRead = theirs.Load(in, "UTF-8", flags);
            wxXmlDocument ours;
            EXPECT_EQ(peru::loadXmlText(ours, text, flags), theyRead);
            if (theyRead)
                EXPECT_EQ(dumpDocument(ours), dumpDocument(theirs));
            else
                EXPECT_FALSE(ours.IsOk());
        }
    }
}

// A text is whole however the parser hands it over: the toolkit's reader kept a text only from its first piece
// that was not white space.
TEST(XmlLoad, ATextStartingWithALineBreakKeepsIt)
{
    wxXmlDocument document;
    ASSERT_TRUE(peru::loadXmlText(document, "<r><t>\n  two lines</t><u>  \n</u></r>"));
    const wxXmlNode* t = document.GetRoot()->GetChildren();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetNodeContent(), "\n  two lines");
    EXPECT_EQ(t->GetNext()->GetChildren(), nullptr) << "white space alone is left out";
}

TEST(XmlLoad, NestingBeyondTheLimitFails)
{
    auto nested = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i)
            text += "<e>";
        for (std::size_t i = 0; i < depth; ++i)
            text += "</e>";
        return text;
    };
    wxXmlDocument document;
    EXPECT_TRUE(peru::loadXmlText(document, nested(peru::kMaxXmlNesting)));
    EXPECT_FALSE(peru::loadXmlText(document, nested(peru::kMaxXmlNesting + 1)));
    EXPECT_FALSE(peru::loadXmlText(document, nested(100000)));
}

// One comment, attribute, text or CDATA section of 8 MiB: the toolkit's reader scanned such a token again with
// every kilobyte it fed the parser (half a minute for this size); here it is read once, whole, in memory that grows
// with its length.
TEST(XmlLoad, OneLongTokenIsReadWholeInMemoryGrowingWithItsLength)
{
    const std::size_t length = 8u << 20;
    const std::string token(length, 'x');
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"comment", "<r><!--" + token + "--><e/></r>"}, {"attribute", "<r><e a=\"" + token + "\"/></r>"},
        {"text", "<r><e>" + token + "</e></r>"},        {"CDATA", "<r><e><![CDATA[" + token + "]]></e></r>"},
        {"element name", "<r><" + token + "/></r>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxXmlDocument document;
        ASSERT_TRUE(peru::loadXmlText(document, c.text));
        const wxXmlNode* e = document.GetRoot()->GetChildren();
        ASSERT_NE(e, nullptr);
        const wxString whole = e->GetType() == wxXML_COMMENT_NODE ? e->GetContent()
                               : e->HasAttribute("a")             ? e->GetAttribute("a")
                               : e->GetChildren()                 ? e->GetChildren()->GetContent()
                                                                  : e->GetName();
        EXPECT_EQ(whole.length(), length);
        // The text, the token as the toolkit's string (four bytes a character) and the parser's own buffers.
        const long growth = testsupport::peakMemoryGrowthKiB([&] {
            wxXmlDocument again;
            if (!peru::loadXmlText(again, c.text))
                throw 1;
        });
        EXPECT_GT(growth, 0);
        EXPECT_LT(growth, long(10 * length / 1024));
    }
}

} // namespace
