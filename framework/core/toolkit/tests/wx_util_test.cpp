/*
 * Holds the toolkit helpers to exact results for numbers, durations, lists, XML attributes, file
 * paths, base64 text and drawn bitmaps. Number texts are tested while the C library uses a decimal
 * comma, if the system offers such a locale, because saved files must not depend on it. Many cases
 * fix what happens to bad input, where the helpers differ on purpose: some return the default,
 * some a partial value, and some throw. Reused output variables show which helpers replace their
 * output and which add to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>

#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/settings.h>

#include "framework/core/error/error.h"
#include "framework/core/toolkit/wx_util.h"

namespace {

// Switches the C library to a locale with a decimal comma while it lives, when the system has one.
class GermanNumbers
{
public:
    // The text returned by setlocale may be overwritten by the next call, so it is copied before
    // anything is changed.
    GermanNumbers() : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        // A name the system doesn't know makes setlocale return null, and one that is known but
        // uses a decimal point is passed over, so the search goes on until a comma is found.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "C.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0)
                return;
        std::setlocale(LC_NUMERIC, m_previous.c_str());
    }
    ~GermanNumbers() { std::setlocale(LC_ALL, m_previous.c_str()); }
    // False when the system has no locale with a comma; checks that need the comma have to ask
    // first.
    bool active() const { return std::strcmp(std::localeconv()->decimal_point, ",") == 0; }

private:
    std::string m_previous;
};

TEST(WxUtil, NumbersAsTextWhateverTheLocale)
{
    {
        // The inner block ends this object's life, so the old locale is back before the separator
        // is checked again below.
        GermanNumbers german;
        EXPECT_EQ(wxutil::formatDouble(1.5), "1.500000");
        EXPECT_EQ(wxutil::formatDouble(-0.25), "-0.250000");
        if (german.active()) {
            EXPECT_EQ(wxutil::getDecimalSeparator(), ",");
        }
        EXPECT_DOUBLE_EQ(wxutil::toDouble("1.25", 0), 1.25);
        // Six decimals as printf writes them in the C locale, the project file's form of every number.
        const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        // Awkward values on purpose: negative zero keeps its sign, the two small numbers ending in
        // 5 lie next to a rounding boundary at the sixth decimal, and the last ones are the
        // largest double and those that are not finite.
        for (const double value :
             {0.0, -0.0, 1.0 / 3, 2.5e-7, 0.0000005, 0.0000015, -2.5e8, 123456.5, 1e300,
              std::numeric_limits<double>::max(), std::nan(""), std::numeric_limits<double>::infinity()}) {
            // The largest double has 309 digits before the point, so with the point and six
            // decimals it needs 316 characters and the closing zero.
            char printed[512];
            // uselocale changes the calling thread alone, and it takes precedence over the comma
            // set for the process while the reference text is printed.
            const locale_t previous = uselocale(c);
            std::snprintf(printed, sizeof printed, "%f", value);
            // Put back before the helpers run, so that they work under the comma locale and not
            // under the plain one.
            uselocale(previous);
            EXPECT_EQ(wxutil::formatDoubleBytes(value), printed);
            EXPECT_EQ(wxutil::formatDouble(value), printed);
        }
        freelocale(c);
    }
    EXPECT_EQ(wxutil::getDecimalSeparator(), ".");
    struct Case
    {
        const char* text;
        double expected;
    };
    // Comma and point are both accepted, but the whole text must be a number: "1.5x" gives the
    // default 7, not 1.5.
    for (const Case& c : {Case{"1,25", 1.25}, Case{"1.25", 1.25}, Case{"", 7}, Case{"abc", 7}, Case{"1.5x", 7}})
        EXPECT_DOUBLE_EQ(wxutil::toDouble(c.text, 7), c.expected) << c.text;
    EXPECT_EQ(wxutil::toLong("42", 1), 42);
    EXPECT_EQ(wxutil::toLong("4x", 1), 1);
}

TEST(WxUtil, DurationsAndLists)
{
    struct Case
    {
        int seconds;
        const char* text;
    };
    // Hours appear from 3600 seconds on: 3725 is 1 * 3600 + 2 * 60 + 5, shown as 01:02:05, while
    // 75 stays at minutes and seconds.
    for (const Case& c :
         {Case{0, "00:00"}, Case{59, "00:59"}, Case{75, "01:15"}, Case{3600, "01:00:00"}, Case{3725, "01:02:05"}})
        EXPECT_EQ(wxutil::formatDuration(c.seconds), c.text) << c.seconds;

    wxArrayString extensions;
    EXPECT_EQ(wxutil::buildWildcardList(extensions), "");
    extensions.Add(".jpg");
    EXPECT_EQ(wxutil::buildWildcardList(extensions), "*.jpg");
    extensions.Add(".png");
    EXPECT_EQ(wxutil::buildWildcardList(extensions), "*.jpg;*.png");

    wxArrayString parts;
    // An old entry, which has to be gone after the split: four parts are expected, not five.
    parts.Add("old");
    // The toolkit's default mode keeps the empty token between two delimiters that are not blanks.
    wxutil::tokenize("a;b;;c", parts, ";");
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[2], "");
    EXPECT_EQ(parts[3], "c");
    // With a blank as the delimiter, a run of them counts as one, so no empty part arises.
    wxutil::tokenize("a  b", parts, " ");
    EXPECT_EQ(parts.size(), 2u);
    // Each string ends with a zero and an empty string ends the list, so the reader has to go on
    // past the first zero.
    const char16_t multi[] = u"one\0tw\u00f6\0\0";
    wxutil::splitMultiString(multi, parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1], wxString::FromUTF8("tw\xc3\xb6"));
    // A null pointer counts as an empty list and still clears the parts of the call before.
    wxutil::splitMultiString(nullptr, parts);
    EXPECT_TRUE(parts.empty());

    // The caller owns the returned array, which must be released with delete[].
    std::unique_ptr<char[]> utf8(wxutil::toUTF8CString(wxString::FromUTF8("\xc3\xa9t\xc3\xa9")));
    EXPECT_STREQ(utf8.get(), "\xc3\xa9t\xc3\xa9");
}

TEST(WxUtil, XmlAttributes)
{
    wxXmlNode node(wxXML_ELEMENT_NODE, "item");
    node.AddAttribute("size", "12px");
    node.AddAttribute("word", "abc");
    node.AddAttribute("yes", "TRUE");
    node.AddAttribute("one", "1");
    node.AddAttribute("ratio", "1,5");
    node.AddAttribute("bad", "x1");
    node.AddAttribute("huge", "99999999999999999999999");
    node.AddAttribute("overflow", "1e400");
    // The integer reader takes the leading digits and ignores the rest. Text without digits gives
    // 0, not the default, which is kept for a missing attribute; a number too large stops at the
    // highest int.
    EXPECT_EQ(wxutil::getIntAttribute(&node, "size", 5), 12);
    EXPECT_EQ(wxutil::getIntAttribute(&node, "huge", 5), 2147483647);
    EXPECT_THROW(wxutil::getDoubleAttribute(&node, "overflow", 0), peru::CParseError);
    EXPECT_EQ(wxutil::toDouble("1e400", 7), 7);
    EXPECT_EQ(wxutil::getIntAttribute(&node, "word", 5), 0);
    EXPECT_EQ(wxutil::getIntAttribute(&node, "missing", 5), 5);
    EXPECT_TRUE(wxutil::getBoolAttribute(&node, "yes", false));
    // Of these values "TRUE" is accepted in any case, but "1" reads as false even with a default
    // of true.
    EXPECT_FALSE(wxutil::getBoolAttribute(&node, "one", true));
    EXPECT_TRUE(wxutil::getBoolAttribute(&node, "missing", true));
    EXPECT_FALSE(wxutil::getBoolAttribute(&node, "missing", false));
    EXPECT_DOUBLE_EQ(wxutil::getDoubleAttribute(&node, "ratio", 0), 1.5);
    EXPECT_DOUBLE_EQ(wxutil::getDoubleAttribute(&node, "missing", 2.5), 2.5);
    EXPECT_THROW(wxutil::getDoubleAttribute(&node, "bad", 0), peru::CParseError);
    EXPECT_EQ(wxutil::getPropVal(&node, "missing", "d"), "d");

    wxutil::addBoolProperty(&node, "flag", false);
    wxutil::addPropertyIfNotEmpty(&node, "empty", "");
    EXPECT_EQ(wxutil::getPropVal(&node, "flag", ""), "false");
    EXPECT_FALSE(node.HasAttribute("empty"));

    wxutil::appendChild(&node, new wxXmlNode(wxXML_ELEMENT_NODE, "a"));
    // A text node with the name searched for, to show that the searches below look at elements
    // alone.
    wxutil::appendChild(&node, new wxXmlNode(wxXML_TEXT_NODE, "a", "text"));
    wxutil::appendChild(&node, new wxXmlNode(wxXML_ELEMENT_NODE, "b"));
    wxutil::appendChild(&node, new wxXmlNode(wxXML_ELEMENT_NODE, "a"));
    EXPECT_EQ(wxutil::findChildElement(&node, "b")->GetName(), "b");
    // Unlike the boolean values, element names are compared with regard to case.
    EXPECT_EQ(wxutil::findChildElement(&node, "A"), nullptr);
    std::vector<wxXmlNode*> found;
    wxutil::findChildElements(&node, "a", found);
    EXPECT_EQ(found.size(), 2u);
    // An empty name matches any element: the three elements a, b and a join the two already found,
    // which makes 5. A caller who wants a fresh list must clear it first.
    wxutil::findChildElements(&node, "", found);
    EXPECT_EQ(found.size(), 5u) << "appended, every element child";
}

TEST(WxUtil, SanitizeFilePath)
{
    const wxString home = wxFileName::GetHomeDir();
    struct Case
    {
        const char* text;
        wxString path;
        bool unchanged;
    };
    // The result is true only when the path came through untouched. Backslashes become slashes,
    // doubled slashes shrink to one and forbidden characters turn into underscores. A relative
    // path goes under the home directory, and so does one with a drive letter, since "C:" becomes
    // the plain folder "C_".
    for (const Case& c :
         {Case{"/videos/a.avi", "/videos/a.avi", true}, Case{"/vid?eos/a.avi", "/vid_eos/a.avi", false},
          Case{"//videos//a.avi", "/videos/a.avi", false}, Case{"\\videos\\a<b>.avi", "/videos/a_b_.avi", false},
          Case{"docs/film.avi", home + "/docs/film.avi", false},
          Case{"C:\\Videos\\a|\".avi", home + "/C_/Videos/a__.avi", false}}) {
        wxFileName name;
        EXPECT_EQ(wxutil::sanitizeFilePath(c.text, name), c.unchanged) << c.text;
        EXPECT_EQ(name.GetFullPath(), c.path) << c.text;
    }
}

TEST(WxUtil, StreamAsBase64)
{
    const char data[] = "hello";
    // The length is given as 5 because the array also holds the closing zero, which must not be
    // encoded.
    wxMemoryInputStream in(data, 5);
    wxString text = "old";
    wxutil::readStreamToString(in, text);
    // Standard base64 would end in "=" for five bytes; here the padding is left off, and the old
    // text is replaced.
    EXPECT_EQ(text, "aGVsbG8");
}

TEST(WxUtil, TextBitmapsKeepTheirAlphaCap)
{
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    for (const wxBitmap& bitmap : {wxutil::renderTextToAlphaBitmap(font, *wxRED, 50, "Ag\nline two"),
                                   wxutil::renderTextToAlphaBitmapDefault(font, 50, "Ag")}) {
        ASSERT_TRUE(bitmap.IsOk());
        const wxImage image = bitmap.ConvertToImage();
        ASSERT_TRUE(image.HasAlpha());
        int highest = 0;
        for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
            highest = std::max<int>(highest, image.GetAlpha()[i]);
        // Equality checks both sides: a blank bitmap would give 0, and a cap that is ignored would
        // give more than 50.
        EXPECT_EQ(highest, 50) << "the text is drawn, and nowhere above the cap";
    }
    const wxImage twoLines = wxutil::renderTextToAlphaBitmap(font, *wxRED, 255, "Ag\nAg").ConvertToImage();
    const wxImage oneLine = wxutil::renderTextToAlphaBitmap(font, *wxRED, 255, "Ag").ConvertToImage();
    EXPECT_GT(twoLines.GetHeight(), oneLine.GetHeight());
    // The default variant makes its bitmap two pixels wider than the plain one for the same font
    // and text.
    EXPECT_EQ(wxutil::renderTextToAlphaBitmapDefault(font, 255, "Ag").GetWidth(), oneLine.GetWidth() + 2);
}

TEST(WxUtil, RoundCornersMakesTheCornersTransparent)
{
    wxImage source(40, 30);
    source.SetRGB(wxRect(0, 0, 40, 30), 10, 200, 30);
    const wxImage image = wxutil::roundCorners(wxBitmap(source), 10).ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    // The last column is 39 and the last row 29, so these are the four outermost pixels.
    for (const wxPoint corner : {wxPoint(0, 0), wxPoint(39, 0), wxPoint(0, 29), wxPoint(39, 29)})
        EXPECT_EQ(image.GetAlpha(corner.x, corner.y), 0) << corner.x << "," << corner.y;
    EXPECT_EQ(image.GetAlpha(20, 15), 255);
    EXPECT_EQ(image.GetAlpha(20, 0), 255) << "the edge between the corners stays";
    EXPECT_EQ(image.GetGreen(20, 15), 200) << "the picture itself is kept";

    // A picture with transparent parts keeps them inside the rounded rectangle.
    source.InitAlpha();
    std::fill_n(source.GetAlpha(), 40 * 30, static_cast<unsigned char>(255));
    // One row fully transparent and one pixel half so, both well inside the rounded rectangle:
    // rounding may lower alpha at the corners but must not make these opaque.
    for (int x = 0; x < 40; ++x)
        source.SetAlpha(x, 15, 0);
    source.SetAlpha(20, 10, 128);
    const wxImage kept = wxutil::roundCorners(wxBitmap(source), 10).ConvertToImage();
    EXPECT_EQ(kept.GetAlpha(20, 15), 0);
    // One step of difference is allowed for rounding in the drawing.
    EXPECT_NEAR(kept.GetAlpha(20, 10), 128, 1);
    EXPECT_EQ(kept.GetAlpha(20, 20), 255);
    EXPECT_EQ(kept.GetAlpha(0, 0), 0);
}

} // namespace
