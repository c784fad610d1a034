// The clipboard's bytes as the text a paste takes from another program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/document/clipboard_read.h"

using namespace graphics;

namespace {

// The clipboard's bytes as the text a paste puts in: as the owner's format says, each line break of any system once,
// to a zero byte at most, and no further than a title takes.
TEST(ClipboardText, ReadsTheOwnersBytesAsOneTextOfLinesNoLongerThanATitleTakes)
{
    const std::string title(kMaxClipboardTextCharacters, 'x');
    struct Case
    {
        const char* name;
        std::string bytes;
        bool latin1;
        wxString text;
        bool cut;
    };
    const Case cases[] = {
        {"line breaks of Windows, old Macs and Linux", "a\r\nb\rc\nd\r\n", false, "a\nb\nc\nd\n", false},
        {"a zero byte ends the text", std::string("ab\0cd", 5), false, "ab", false},
        {"bytes that are no UTF-8 are left out", "a\xff\xc3(b\xed\xa0\x80", false, "a(b", false},
        {"letters of two to four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", false,
         wxString::FromUTF8("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), false},
        {"Latin-1 of an older program", "caf\xe9", true, wxString::FromUTF8("caf\xc3\xa9"), false},
        // A project file cannot hold them: a title that took one could not be saved.
        {"control characters and non-characters are left out, tabs kept",
         "a\vb\001\037c\td\357\277\276e\357\277\277\r\f\nf", false, "abc\tde\nf", false},
        {"and of Latin-1 too", "caf\xe9\x07\x1b!", true, wxString::FromUTF8("caf\xc3\xa9!"), false},
        {"as long as a title takes", title, false, title, false},
        {"one letter longer", title + "y", false, title, true},
        {"a line break of two bytes counts once", title.substr(1) + "\r\ny", false, title.substr(1) + "\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool cut = false;
        const wxString text = ClipboardText(std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()), c.latin1, cut);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(cut, c.cut);
    }
}

} // namespace
