// A toolkit tree printed straight into bytes: the same bytes as the toolkit's own Save, or nothing where only Save
// knows what to write.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "framework/core/toolkit/xml_load.h"
#include "framework/core/toolkit/xml_print.h"

namespace {

// What the toolkit's Save writes, and whether it says it succeeded.
std::string savedByTheToolkit(const wxXmlDocument& document, int indentStep, bool& saved)
{
    // Silences the toolkit's log until this function returns, so a Save that fails shows up only
    // in `saved`. Callers look at that flag before they trust the bytes.
    wxLogNull quiet;
    wxMemoryOutputStream out;
    saved = document.Save(out, indentStep);
    // The string gets its full size first, because CopyTo fills memory that is already there and
    // does not grow it.
    std::string bytes(std::size_t(out.GetLength()), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// The parent takes ownership of the new node and gets it as its last child, so the order of calls
// is the document order. With a null parent the caller holds the node and has to hand it on, as
// the tests do with SetRoot.
wxXmlNode* element(wxXmlNode* parent, const wxString& name)
{
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    if (parent)
        parent->AddChild(node);
    return node;
}

// Text comes before name here, the reverse of the node's constructor, since only a processing
// instruction needs a name: its target.
void content(wxXmlNode* parent, wxXmlNodeType type, const wxString& text, const wxString& name = wxString())
{
    parent->AddChild(new wxXmlNode(type, name, text));
}

// Characters at both ends of each length of UTF-8, one to four bytes, and one from the middle of each.
const wxString& everyUtf8Length()
{
    static const wxString text = [] {
        wxString out;
        // One byte ends at 0x7F, two run from 0x80 to 0x7FF, three from 0x800 to 0xFFFD and four
        // from 0x10000 to 0x10FFFF. 0xD7FF and 0xE000 are the neighbours of the surrogate range,
        // which is no text by itself. The cast needs a wchar_t of 32 bits; a narrower one would
        // cut off the last three values.
        for (const std::uint32_t c : {0x41u, 0x7Fu, 0x80u, 0xE4u, 0x7FFu, 0x800u, 0x20ACu, 0xD7FFu, 0xE000u, 0xFFFDu,
                                      0x10000u, 0x1F600u, 0x10FFFFu})
            out += wxString(wchar_t(c));
        return out;
    }();
    return text;
}

// Every character the printer writes itself: markup, the escaped ones, white space, one to four bytes of UTF-8.
const wxString& unusualText()
{
    // The literal "&amp;" has to come out with its ampersand escaped again, and "]]>--?>" holds
    // the ends of a section, a comment and an instruction. With those and the control character
    // 0x1 inside, a tree using this text is compared by its bytes only and not read back.
    static const wxString text =
        wxString::FromUTF8("a<b>c&d\"e'f\tg\nh\ri ") + everyUtf8Length() + wxString(wchar_t(0x1)) + wxS("&amp;]]>--?>");
    return text;
}

// The elements in document order, each with its attributes and, where asked, the text directly under it.
std::string describeElements(const wxXmlNode* node, bool withText)
{
    // Walks the node and its following siblings, then goes down into the children, so a null node
    // gives an empty string. Texts of one element are joined ahead of its child elements: `<r
    // a="1"><x/>t</r>` becomes `<r a=[1]>t<x></></>`. Neighbouring text nodes that a parser merges
    // into one, or empty ones it never reports, therefore make no difference. Comments, sections
    // and instructions are skipped.
    std::string out;
    for (; node; node = node->GetNext()) {
        if (node->GetType() != wxXML_ELEMENT_NODE)
            continue;
        out += "<" + node->GetName().utf8_string();
        for (const wxXmlAttribute* a = node->GetAttributes(); a; a = a->GetNext())
            out += " " + a->GetName().utf8_string() + "=[" + a->GetValue().utf8_string() + "]";
        out += ">";
        if (withText)
            for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
                if (child->GetType() == wxXML_TEXT_NODE)
                    out += child->GetContent().utf8_string();
        out += describeElements(node->GetChildren(), withText) + "</>";
    }
    return out;
}

// The caller owns the document, and the document owns the nodes hung into it.
wxXmlDocument* everyKindOfNode()
{
    auto* document = new wxXmlDocument();
    wxXmlNode* root = element(nullptr, "movieeditor");
    root->AddAttribute("plain", "1");
    root->AddAttribute("unusual", unusualText());
    root->AddAttribute("empty", "");
    // The root has to be in place before the next line, which names it as the sibling to insert
    // the comment in front of.
    document->SetRoot(root);
    document->GetDocumentNode()->InsertChild(new wxXmlNode(wxXML_COMMENT_NODE, "", " before "), root);
    document->GetDocumentNode()->AddChild(new wxXmlNode(wxXML_PI_NODE, "after", "data"));
    element(root, "empty");
    // Text on both sides of a child element, then below an element with text only ahead of its
    // child: indentation must not be mixed into such content differently from Save.
    wxXmlNode* mixed = element(root, "mixed");
    content(mixed, wxXML_TEXT_NODE, unusualText());
    element(mixed, "inner")->AddAttribute("v", unusualText());
    content(mixed, wxXML_TEXT_NODE, "tail");
    wxXmlNode* lastElement = element(root, "text-then-element");
    content(lastElement, wxXML_TEXT_NODE, "lead");
    element(lastElement, "x");
    content(element(root, "text-only"), wxXML_TEXT_NODE, unusualText());
    content(root, wxXML_CDATA_SECTION_NODE, wxS(" <cdata> & ") + unusualText());
    content(root, wxXML_COMMENT_NODE, unusualText());
    content(root, wxXML_PI_NODE, "x=1", "target");
    // Each turn hangs the new element under the one before, so level11 ends up twelve levels below
    // the root and the indentation has to grow that far.
    wxXmlNode* deep = root;
    for (int i = 0; i < 12; ++i)
        deep = element(deep, wxString::Format("level%d", i));
    // An element whose only child is an empty text: it has a child, yet nothing to write between
    // its tags.
    content(deep, wxXML_TEXT_NODE, wxString());
    return document;
}

// `change` alters a freshly built tree in place, and `name` labels the case in a failure message.
struct PrintCase
{
    const char* name;
    std::function<void(wxXmlDocument&)> change;
};

TEST(XmlPrint, WritesTheBytesOfTheToolkitsSave)
{
    const std::vector<PrintCase> cases = {
        {"every kind of node", [](wxXmlDocument&) {}},
        {"lower-case encoding name", [](wxXmlDocument& d) { d.SetFileEncoding("utf-8"); }},
        {"another version", [](wxXmlDocument& d) { d.SetVersion("1.1"); }},
        {"DOS line ends", [](wxXmlDocument& d) { d.SetFileType(wxTextFileType_Dos); }},
        {"a root alone", [](wxXmlDocument& d) { d.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "r")); }},
    };
    for (const PrintCase& c : cases) {
        for (const int step : {-1, 0, 1, 2, 4}) {
            // Built anew for every step, because `change` modifies the tree and a second run on
            // the same one would not start from the same state.
            std::unique_ptr<wxXmlDocument> document(everyKindOfNode());
            c.change(*document);
            bool saved = false;
            const std::string expected = savedByTheToolkit(*document, step, saved);
            ASSERT_TRUE(saved) << c.name;
            const std::optional<std::string> printed = peru::printXmlDocument(*document, step);
            // Has to stop the test on an empty result, since the next line dereferences it.
            ASSERT_TRUE(printed) << c.name << ", step " << step;
            EXPECT_EQ(*printed, expected) << c.name << ", step " << step;
        }
    }
}

// Trees of random shape, names and texts drawn from characters that need care.
TEST(XmlPrint, RandomTreesPrintAsTheToolkitSavesThem)
{
    // A fixed seed, so a failing round comes back with the same tree when the same build runs
    // again.
    std::mt19937 random(20131);
    const std::vector<wxString> pieces = {"a",
                                          "Zz",
                                          " ",
                                          "<",
                                          ">",
                                          "&",
                                          "\"",
                                          "'",
                                          "\t",
                                          "\n",
                                          "\r",
                                          "]]>",
                                          wxString(wchar_t(0xDF)),
                                          wxString(wchar_t(0x3042)),
                                          wxString(wchar_t(0x10348)),
                                          everyUtf8Length(),
                                          "1.500000",
                                          "file:///p/a%20b.jpg"};
    // Comments and sections without "]]>", which would end a section early: every tree then reads back.
    const auto text = [&](bool inSection = false) {
        // Joins up to five pieces, or none for an empty text. In a section a drawn "]]>" is
        // dropped rather than drawn again, which only makes the text shorter. No other piece holds
        // a "]" or a "-", so neither the end of a section nor a double hyphen can arise from
        // joining.
        wxString out;
        for (int n = int(random() % 6); n > 0; --n)
            if (const wxString& piece = pieces[random() % pieces.size()]; !inSection || piece != "]]>")
                out += piece;
        return out;
    };
    for (int round = 0; round < 200; ++round) {
        wxXmlDocument document;
        wxXmlNode* root = element(nullptr, "root");
        document.SetRoot(root);
        // Only elements are kept as possible parents. Drawing from all of them so far gives both
        // wide and deep trees.
        std::vector<wxXmlNode*> elements = {root};
        for (int n = int(random() % 40); n > 0; --n) {
            wxXmlNode* parent = elements[random() % elements.size()];
            switch (random() % 5) {
            case 0:
                content(parent, wxXML_TEXT_NODE, text());
                break;
            case 1:
                content(parent, random() % 2 ? wxXML_COMMENT_NODE : wxXML_CDATA_SECTION_NODE, text(true));
                break;
            default: {
                wxXmlNode* child = element(parent, wxString::Format("e%d", int(random() % 9)));
                // Counting down gives a3, a2, a1 at most, so no name occurs twice in one element,
                // which a parser would refuse.
                for (int a = int(random() % 4); a > 0; --a)
                    child->AddAttribute(wxString::Format("a%d", a), text());
                elements.push_back(child);
            }
            }
        }
        // Gives -1 to 2, so about a quarter of the rounds print without indentation and have their
        // texts compared below.
        const int step = int(random() % 4) - 1;
        bool saved = false;
        const std::string expected = savedByTheToolkit(document, step, saved);
        ASSERT_TRUE(saved) << round;
        const std::optional<std::string> printed = peru::printXmlDocument(document, step);
        ASSERT_TRUE(printed) << round;
        ASSERT_EQ(*printed, expected) << round;
        // What was printed opens again as it was: the names and values whole, and without indentation the texts.
        wxXmlDocument read;
        // White space nodes are kept because a random text may be nothing but spaces or line
        // breaks, and would otherwise be missing from the tree that is read back.
        ASSERT_TRUE(peru::loadXmlText(read, *printed, wxXMLDOC_KEEP_WHITESPACE_NODES)) << round << "\n" << *printed;
        EXPECT_EQ(describeElements(read.GetRoot(), step < 0), describeElements(document.GetRoot(), step < 0)) << round;
    }
}

// The starting tree is the one that prints successfully at step 1 in the first test, so an empty
// result here comes from the single change made to it.
TEST(XmlPrint, LeavesToTheToolkitWhatOnlyItsSaveWrites)
{
    const std::vector<PrintCase> cases = {
        {"a lone surrogate",
         [](wxXmlDocument& d) { d.GetRoot()->AddAttribute("s", wxS("x") + wxString(wchar_t(0xD800))); }},
        {"a NUL character", [](wxXmlDocument& d) { content(d.GetRoot(), wxXML_TEXT_NODE, wxString(wxS("a\0b"), 3)); }},
        {"a non-character", [](wxXmlDocument& d) { d.GetRoot()->AddAttribute("s", wxString(wchar_t(0xFFFF))); }},
        {"beyond Unicode", [](wxXmlDocument& d) { d.GetRoot()->AddAttribute("s", wxString(wchar_t(0x110000))); }},
        {"another encoding", [](wxXmlDocument& d) { d.SetFileEncoding("ISO-8859-1"); }},
        {"a doctype", [](wxXmlDocument& d) { d.SetDoctype(wxXmlDoctype("movieeditor", "m.dtd")); }},
        {"text without conversion",
         [](wxXmlDocument& d) {
             // One flagged node, added after all the root's other children, is enough for the
             // whole document to be declined: no partly printed bytes are handed back.
             auto* raw = new wxXmlNode(wxXML_TEXT_NODE, "", "raw");
             raw->SetNoConversion(true);
             d.GetRoot()->AddChild(raw);
         }},
        {"no root", [](wxXmlDocument& d) { delete d.DetachRoot(); }},
    };
    for (const PrintCase& c : cases) {
        std::unique_ptr<wxXmlDocument> document(everyKindOfNode());
        c.change(*document);
        EXPECT_FALSE(peru::printXmlDocument(*document, 1)) << c.name;
    }
}

} // namespace
