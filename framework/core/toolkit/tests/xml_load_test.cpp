// Reading XML from outside into the toolkit's tree: the same tree as the toolkit's own reader, and texts with one
// very long token read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A parse hears how far it is in the text's bytes, in steps that only go on, and stops when told: the load then fails
// and the document keeps nothing of it.
TEST(XmlLoad, AParseTellsHowFarItIsAndStopsWhenTold)
{
    std::string text = "<r>";
    for (int i = 0; i < 20000; ++i)
        text += "<item n=\"" + std::to_string(i) + "\">text</item>";
    text += "</r>";
    for (const bool stop : {false, true}) {
        std::vector<std::size_t> heard;
        wxXmlDocument document;
        const bool loaded = peru::loadDecodedXmlText(document, text, 0, [&](std::size_t parsed) {
            heard.push_back(parsed);
            return !stop || heard.size() < 3;
        });
        EXPECT_EQ(loaded, !stop);
        EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
        if (stop) {
            EXPECT_EQ(heard.size(), 3u) << "nothing more after the stop";
            EXPECT_EQ(document.GetRoot(), nullptr);
        } else {
            ASSERT_GE(heard.size(), 100u);
            EXPECT_GT(heard.back(), text.size() * 9 / 10);
            EXPECT_LE(heard.back(), text.size());
        }
    }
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

// How far the resident memory grows beyond what it was when `work` starts, in KiB, with `work` run in a child
// process whose peak is reset first (a forked child starts with its parent's peak) and whose large blocks come
// fresh from the system (the parent's freed memory would hide them); -1 when `work` answers false.
long growthFromHereKiB(const std::function<bool()>& work)
{
    const auto peak = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                return std::atol(line.c_str() + 6);
        return 0L;
    };
    int channel[2];
    if (::pipe(channel) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = peak();
        if (!work())
            ::_exit(1);
        const long growth = peak() - before;
        (void)!::write(channel[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(channel[1]);
    long growth = -1;
    if (child < 0 || ::read(channel[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    ::close(channel[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return growth;
}

// White space alone between elements is left out of the tree however long it is, without being held on the way
// (a project padded with a hundred megabytes of spaces): the memory beyond the parser's own copy of the text stays
// small. A text that begins with white space keeps it exactly.
TEST(XmlLoad, WhiteSpaceAloneOfAnyLengthIsLeftOutWithoutBeingHeld)
{
    const std::size_t length = 8u << 20;
    const auto repeated = [length](const std::string& unit) {
        std::string text;
        text.reserve(length);
        while (text.size() < length)
            text += unit;
        return text;
    };
    const struct
    {
        const char* name;
        std::string space;
        long mostKiB;
    } cases[] = {
        {"spaces", repeated(" "), 2 * 1024},
        {"line breaks", repeated("\n"), 2 * 1024},
        // A byte a run: a fifth of the white space.
        {"indented lines", repeated("\n        "), long(length / 1024)},
        // At worst a byte a character.
        {"mixed", repeated(" \t\n"), long(4 * length / 1024)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "<r><a/>" + c.space + "<b/>" + c.space + "</r>";
        const long growth = growthFromHereKiB([&] {
            wxXmlDocument document;
            if (!peru::loadXmlText(document, text))
                return false;
            // Nothing between the elements.
            const wxXmlNode* a = document.GetRoot()->GetChildren();
            return a && a->GetNext() && a->GetNext()->GetName() == "b" && !a->GetNext()->GetNext();
        });
        EXPECT_GT(growth, -1);
        EXPECT_LT(growth, long(text.size() / 1024) + c.mostKiB);

        const std::string led = c.space.substr(0, 1 << 20) + "text";
        wxXmlDocument document;
        ASSERT_TRUE(peru::loadXmlText(document, "<r>" + led + "</r>"));
        EXPECT_EQ(document.GetRoot()->GetNodeContent().utf8_string(), led) << "kept exactly before other text";
    }
}

// Comments can be left out of the tree for readers to which they mean nothing, and then cost nothing beyond the
// parser's own copy of the text however long they are; the rest of the tree is as it was.
TEST(XmlLoad, CommentsCanBeLeftOut)
{
    const std::string text = "<!-- lead --><r a=\"1\"><!--inside--><x>t<!-- in text -->u</x></r><!-- end -->";
    wxXmlDocument without;
    ASSERT_TRUE(peru::loadXmlText(without, text, peru::kXmlLeaveOutComments));
    wxXmlDocument stripped;
    ASSERT_TRUE(peru::loadXmlText(stripped, "<r a=\"1\"><x>tu</x></r>"));
    EXPECT_EQ(dumpDocument(without), dumpDocument(stripped));

    const std::size_t length = 16u << 20;
    const std::string comment = "<r><!--" + std::string(length, 'c') + "--><e/></r>";
    const long growth = growthFromHereKiB([&] {
        wxXmlDocument document;
        return peru::loadXmlText(document, comment, peru::kXmlLeaveOutComments) && document.GetRoot()->GetChildren();
    });
    EXPECT_GT(growth, -1);
    EXPECT_LT(growth, long(comment.size() / 1024) + 4 * 1024);
}

} // namespace

namespace {

std::string utf16Of(const std::u16string& text, bool bigEndian, bool mark)
{
    std::string out;
    const auto put = [&](char16_t unit) {
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    if (mark)
        put(u'\uFEFF');
    for (const char16_t unit : text)
        put(unit);
    return out;
}

} // namespace

// An XML file's bytes are text by the encoding they carry: a byte order mark, else what the declaration names.
TEST(XmlLoad, TextIsDecodedByTheEncodingItCarries)
{
    const std::u16string words = u"Caf\u00e9 M\u00fcller \u20ac";
    const std::u16string utf16Text = u"<?xml version=\"1.0\"?><t n=\"" + words + u"\"/>";
    const auto declared = [](const char* encoding, const std::string& value) {
        return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?><t n=\"" + value + "\"/>";
    };
    const struct
    {
        const char* name;
        std::string bytes;
        std::string value; // of the attribute, as UTF-8; empty when the bytes do not convert
    } cases[] = {
        {"UTF-8", declared("UTF-8", "Caf\xC3\xA9 M\xC3\xBCller \xE2\x82\xAC"),
         "Caf\xC3\xA9 M\xC3\xBCller \xE2\x82\xAC"},
        {"UTF-8, no declaration", "<t n=\"Caf\xC3\xA9\"/>", "Caf\xC3\xA9"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + declared("utf-8", "M\xC3\xBCller"), "M\xC3\xBCller"},
        {"ISO-8859-1", declared("ISO-8859-1", "Caf\xE9 M\xFCller"), "Caf\xC3\xA9 M\xC3\xBCller"},
        {"latin1 in single quotes", "<?xml version='1.0' encoding = 'latin1' ?><t n=\"\xE9\"/>", "\xC3\xA9"},
        {"windows-1252", declared("windows-1252", "\x80 5"), "\xE2\x82\xAC 5"},
        {"UTF-16 little-endian with its mark", utf16Of(utf16Text, false, true),
         "Caf\xC3\xA9 M\xC3\xBCller \xE2\x82\xAC"},
        {"UTF-16 big-endian with its mark", utf16Of(utf16Text, true, true), "Caf\xC3\xA9 M\xC3\xBCller \xE2\x82\xAC"},
        {"UTF-16 little-endian without a mark", utf16Of(utf16Text, false, false),
         "Caf\xC3\xA9 M\xC3\xBCller \xE2\x82\xAC"},
        {"UTF-16 declared in bytes of ASCII", declared("UTF-16", "plain"), "plain"},
        {"Latin-1 bytes declared as UTF-8", declared("UTF-8", "Caf\xE9"), ""},
        {"an encoding nobody knows", declared("x-nothing-42", "Caf\xE9"), ""},
        {"UTF-16 cut in a character", utf16Of(utf16Text, false, true).substr(0, 11), ""},
        {"UTF-16 with a character beyond the first plane",
         utf16Of(u"<?xml version=\"1.0\"?><t n=\"\U0001F600\"/>", true, true), "\xF0\x9F\x98\x80"},
        {"UTF-16 with two low surrogates in a row",
         utf16Of(u"<?xml version=\"1.0\"?><t n=\"\xDDCD\xDDC1\"/>", true, true), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxString text;
        const bool decoded = peru::decodeXmlText(c.bytes, text);
        EXPECT_EQ(decoded, !c.value.empty());
        if (!decoded)
            continue;
        EXPECT_FALSE(text.StartsWith(L"\uFEFF")) << "the mark is not part of the text";
        // Turned back into UTF-8, the text reads as that whatever its declaration says.
        const wxScopedCharBuffer utf8 = text.utf8_str();
        wxXmlDocument document;
        ASSERT_TRUE(peru::loadDecodedXmlText(document, std::string_view(utf8.data(), utf8.length())));
        ASSERT_TRUE(document.GetRoot());
        EXPECT_EQ(document.GetRoot()->GetAttribute("n").utf8_string(), c.value);
    }
}

// A stream over a text that counts what is taken from it and tells its length only when asked to, as a file does
// and an inflating stream does not.
class CCountingInput : public wxInputStream
{
public:
    CCountingInput(std::string text, bool tellsLength) : m_text(std::move(text)), m_tellsLength(tellsLength) {}
    wxFileOffset GetLength() const override { return m_tellsLength ? wxFileOffset(m_text.size()) : wxInvalidOffset; }
    std::size_t taken() const { return m_at; }

protected:
    std::size_t OnSysRead(void* buffer, std::size_t size) override
    {
        const std::size_t n = std::min(size, m_text.size() - m_at);
        std::copy_n(m_text.data() + m_at, n, static_cast<char*>(buffer));
        m_at += n;
        if (n == 0)
            m_lasterror = wxSTREAM_EOF;
        return n;
    }

private:
    std::string m_text;
    bool m_tellsLength;
    std::size_t m_at = 0;
};

// Each reader names its bound: a stream within it loads, one beyond it fails as too large once one byte beyond the
// bound is taken (none when it tells its length), and text within the bound that does not parse is not too large.
TEST(XmlLoad, AStreamIsReadNoFurtherThanItsBound)
{
    const std::string fits = "<r>" + std::string(100000, ' ') + "<e/></r>";
    const std::uint64_t bound = fits.size();
    const struct
    {
        const char* name;
        std::string text;
        bool tellsLength;
        bool loads;
        bool tooLarge;
        std::size_t mostTaken;
    } cases[] = {
        {"just within, told", fits, true, true, false, fits.size()},
        {"just within, untold", fits, false, true, false, fits.size()},
        {"one byte beyond, told", fits + " ", true, false, true, 0},
        {"one byte beyond, untold", fits + " ", false, false, true, fits.size() + 1},
        {"far beyond, untold", fits + std::string(4u << 20, ' '), false, false, true, fits.size() + 1},
        {"within but broken", fits.substr(0, fits.size() - 2), false, false, false, fits.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCountingInput in(c.text, c.tellsLength);
        wxXmlDocument document;
        bool tooLarge = !c.tooLarge;
        EXPECT_EQ(peru::loadXmlWithinNesting(document, in, bound, &tooLarge), c.loads);
        EXPECT_EQ(tooLarge, c.tooLarge);
        EXPECT_LE(in.taken(), c.mostTaken);
        if (c.loads) {
            EXPECT_EQ(document.GetRoot()->GetChildren()->GetName(), "e");
        }
    }

    // A file by its size, before any of it is read.
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/xml_bound_" +
                             std::to_string(::getpid()) + ".xml";
    std::ofstream(path, std::ios::binary) << fits;
    for (const std::uint64_t fileBound : {bound, bound - 1}) {
        wxXmlDocument document;
        bool tooLarge = false;
        EXPECT_EQ(peru::loadXmlFileWithinNesting(document, wxString::FromUTF8(path), fileBound, &tooLarge),
                  fileBound == bound);
        EXPECT_EQ(tooLarge, fileBound != bound);
    }
    std::remove(path.c_str());
}
