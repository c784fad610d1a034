/*
 * Checks that values survive the trip into XML attributes and child elements and back, and pins
 * the exact text written. Simple values sit in attributes of a node; colours, pens, fonts,
 * rectangles and the like sit in a named child element. Tests either write into the fixture's own
 * root and read it again, or parse a fragment to try input the writers would not produce. Most
 * readers return whether they found something and work on a caller's variable, so the tests preset
 * that variable to see whether it was overwritten, reset or kept.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <clocale>
#include <memory>
#include <string>

#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "framework/core/error/error.h"
#include "graphics/document/wx_error.h"
#include "graphics/document/xml_helpers.h"

using namespace graphics;

namespace {

class XmlHelpers : public testing::Test
{
protected:
    wxXmlNode* root() { return m_root.get(); }

    // Parses a fragment as the children of a fresh root.
    wxXmlNode* parse(const wxString& xml)
    {
        wxStringInputStream in("<root>" + xml + "</root>");
        // The new document replaces the previous one, which owned the nodes returned earlier.
        // Pointers from an earlier parse call are therefore dead after the next one.
        m_document = std::make_unique<wxXmlDocument>();
        EXPECT_TRUE(m_document->Load(in));
        return m_document->GetRoot();
    }

    // Separate from the parsed document: writers fill this root, and it lasts for the whole test.
    std::unique_ptr<wxXmlNode> m_root = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "root");
    std::unique_ptr<wxXmlDocument> m_document;
};

// Switches the C runtime's numbers to German for one scope.
class GermanNumbers
{
public:
    GermanNumbers()
    {
        // Copied into a string at once, because the next setlocale call may overwrite the buffer
        // behind the returned pointer.
        m_old = std::setlocale(LC_NUMERIC, nullptr);
        m_active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~GermanNumbers() { std::setlocale(LC_NUMERIC, m_old.c_str()); }
    bool active() const { return m_active; }

private:
    std::string m_old;
    bool m_active = false;
};

} // namespace

TEST_F(XmlHelpers, PropertiesAreNeverWrittenEmpty)
{
    SetXmlProperty(root(), "a", "1");
    SetXmlProperty(root(), "a", "2");
    EXPECT_EQ(root()->GetAttribute("a"), "2");
    // Setting an empty value removes the attribute, so a later read finds nothing and leaves its
    // output alone.
    SetXmlProperty(root(), "a", "");
    EXPECT_FALSE(root()->HasAttribute("a"));
    wxString out = "kept";
    EXPECT_FALSE(GetXmlProperty(root(), "a", out));
    EXPECT_EQ(out, "kept");
}

TEST_F(XmlHelpers, DoublesUseADotWhateverTheLocale)
{
    GermanNumbers german;
    if (!german.active())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // Values are written with six significant digits, so 12.3456789 becomes 12.3457 and 1234567
    // turns to exponent form. Large or very precise numbers do not come back exactly.
    const struct
    {
        double value;
        const char* text;
    } written[] = {{0.1, "0.1"}, {2.5, "2.5"}, {12.3456789, "12.3457"}, {-3, "-3"}, {1234567, "1.23457e+06"}};
    for (const auto& w : written) {
        SetXmlDouble(root(), "v", w.value);
        EXPECT_EQ(root()->GetAttribute("v"), w.text);
    }
    // Reading takes a comma as well as a dot. A leading blank is refused, and text that cannot be
    // read sets the value to 0.
    const struct
    {
        const char* text;
        double value;
        bool ok;
    } read[] = {{"2,5", 2.5, true},       {"2.5", 2.5, true}, {"1.23457e+006", 1234570, true},
                {"1.5e-3", 0.0015, true}, {"abc", 0, false},  {" 1", 0, false}};
    for (const auto& r : read) {
        // AddAttribute appends without looking for an existing name, so the old one must go first.
        // It is used in place of SetXmlProperty because it can also store empty text.
        root()->DeleteAttribute("v");
        root()->AddAttribute("v", r.text);
        double value = 99;
        EXPECT_EQ(GetXmlDouble(root(), "v", value), r.ok) << r.text;
        EXPECT_DOUBLE_EQ(value, r.value) << r.text;
    }
    double untouched = 7;
    root()->DeleteAttribute("v");
    // Empty text counts as missing here: the call fails and the 7 stays, unlike "abc", which
    // resets the value to 0.
    root()->AddAttribute("v", "");
    EXPECT_FALSE(GetXmlDouble(root(), "v", untouched));
    EXPECT_FALSE(GetXmlDouble(root(), "missing", untouched));
    EXPECT_EQ(untouched, 7);
}

TEST_F(XmlHelpers, ParseDoubleClampedBounds)
{
    // A bound of exactly -1 means no bound, while other negative bounds count. So -5 with both at
    // -1 stays -5, but with a minimum of -0.5 it is raised to -0.5. In the last row -0.9 is above
    // a maximum of -1 and still passes.
    const struct
    {
        const char* text;
        double minimum, maximum, expected;
    } cases[] = {
        {"5", 10, 20, 10},      {"25", 10, 20, 20},    {"15", 10, 20, 15},     {"-5", -1, -1, -5},
        {"-5", -0.5, -1, -0.5}, {"500", -1, 100, 100}, {"-0.9", -2, -1, -0.9},
    };
    for (const auto& c : cases) {
        double out = 0;
        EXPECT_TRUE(ParseDoubleClamped(c.text, out, c.minimum, c.maximum)) << c.text;
        EXPECT_DOUBLE_EQ(out, c.expected) << c.text << " " << c.minimum << " " << c.maximum;
    }
    double out = 3;
    EXPECT_FALSE(ParseDoubleClamped("x", out, 10, 20));
    // On failure the result is 0 and not the minimum of 10, so callers must look at the return
    // value.
    EXPECT_EQ(out, 0);
}

TEST_F(XmlHelpers, IntegersAndBooleans)
{
    // The flag tells whether the whole text was a number. "12px" still delivers its leading 12 but
    // returns false, and empty text sets 0, where GetXmlDouble would keep the old value.
    const struct
    {
        const char* text;
        int value;
        bool whole;
    } ints[] = {{"12", 12, true}, {"12px", 12, false}, {"px", 0, false}, {"-7", -7, true}, {"", 0, false}};
    for (const auto& c : ints) {
        root()->DeleteAttribute("i");
        root()->AddAttribute("i", c.text);
        int value = 99;
        EXPECT_EQ(GetXmlInt(root(), "i", value), c.whole) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    // The number does not fit in 32 bits, so this fails if any step on the way narrows it.
    SetXmlLong(root(), "l", -9000000000LL);
    EXPECT_EQ(root()->GetAttribute("l"), "-9000000000");
    std::int64_t big = 0;
    EXPECT_TRUE(GetXmlLong(root(), "l", big));
    EXPECT_EQ(big, -9000000000LL);
    SetXmlProperty(root(), "l", "12px");
    // GetXmlLong is stricter than GetXmlInt: trailing text throws instead of returning the leading
    // digits.
    EXPECT_THROW(GetXmlLong(root(), "l", big), peru::CParseError);

    const struct
    {
        const char* text;
        bool result;
    } bools[] = {{"TRUE", true}, {"true", true}, {"false", false}, {"yes", false}};
    for (const auto& c : bools) {
        SetXmlProperty(root(), "b", c.text);
        // Starting from the opposite value proves that the call writes its output for false as
        // well as for true. The return value is the boolean itself and does not say whether the
        // text was valid: "yes" simply reads as false.
        bool value = !c.result;
        EXPECT_EQ(GetXmlBool(root(), "b", value), c.result);
        EXPECT_EQ(value, c.result);
    }
    SetXmlBool(root(), "b", false);
    EXPECT_EQ(root()->GetAttribute("b"), "false");
}

TEST_F(XmlHelpers, ChildrenAreFoundIgnoringCase)
{
    wxXmlNode* first = NewXmlChild(root(), "Color");
    // NewXmlChild adds a second element although the names differ just in case; lookup then
    // returns the earlier one.
    NewXmlChild(root(), "color");
    EXPECT_EQ(FindXmlChild(root(), "COLOR"), first);
    EXPECT_EQ(FindXmlChild(root(), "none"), nullptr);
    EXPECT_EQ(root()->GetChildren()->GetNext()->GetName(), "color");
}

TEST_F(XmlHelpers, ColourForms)
{
    SetXmlColour(root(), "c", wxColour(1, 2, 3, 4));
    wxXmlNode* child = FindXmlChild(root(), "c");
    ASSERT_TRUE(child);
    const wxXmlAttribute* a = child->GetAttributes();
    // The attributes are joined into one string so that their order is checked along with their
    // values.
    std::string order;
    for (; a; a = a->GetNext())
        order += a->GetName().utf8_string() + "=" + a->GetValue().utf8_string() + " ";
    EXPECT_EQ(order, "red=1 green=2 blue=3 alpha=4 ");

    wxXmlNode* parsed = parse("<c red='10' green='20' blue='30'/><d/>");
    wxColour colour;
    ASSERT_TRUE(GetXmlColour(parsed, "c", colour));
    // A missing alpha reads as 0, not as wxColour's usual opaque 255, and missing colour channels
    // read as 0 too. An element with no attributes is therefore still a valid colour, whereas a
    // missing element leaves the output untouched.
    EXPECT_EQ(colour, wxColour(10, 20, 30, 0));
    ASSERT_TRUE(GetXmlColour(parsed, "d", colour));
    EXPECT_EQ(colour, wxColour(0, 0, 0, 0));
    wxColour untouched(*wxRED);
    EXPECT_FALSE(GetXmlColour(parsed, "e", untouched));
    EXPECT_EQ(untouched, *wxRED);
}

TEST_F(XmlHelpers, PensAndBrushes)
{
    SetXmlPen(root(), "pen", wxPen(wxColour(9, 8, 7), 3, wxPENSTYLE_DOT));
    SetXmlBrush(root(), "brush", wxBrush(wxColour(1, 2, 3), wxBRUSHSTYLE_TRANSPARENT));
    wxPen pen;
    wxBrush brush;
    ASSERT_TRUE(GetXmlPen(root(), "pen", pen));
    ASSERT_TRUE(GetXmlBrush(root(), "brush", brush));
    EXPECT_EQ(pen.GetColour(), wxColour(9, 8, 7));
    EXPECT_EQ(pen.GetWidth(), 3);
    EXPECT_EQ(pen.GetStyle(), wxPENSTYLE_DOT);
    EXPECT_EQ(brush.GetStyle(), wxBRUSHSTYLE_TRANSPARENT);
    // The style is stored as the toolkit's own number, 101 for a dotted pen, so files depend on
    // these enum values.
    EXPECT_EQ(FindXmlChild(root(), "pen")->GetAttribute("style"), "101");

    // No "style" reads as solid, no "width" as 1.
    wxXmlNode* parsed = parse("<pen><color red='1' green='1' blue='1' alpha='255'/></pen><brush/>");
    ASSERT_TRUE(GetXmlPen(parsed, "pen", pen));
    EXPECT_EQ(pen.GetStyle(), wxPENSTYLE_SOLID);
    EXPECT_EQ(pen.GetWidth(), 1);
    ASSERT_TRUE(GetXmlBrush(parsed, "brush", brush));
    EXPECT_EQ(brush.GetStyle(), wxBRUSHSTYLE_SOLID);
    // The element exists, so the read succeeds, but without a colour child the brush ends up with
    // an invalid colour.
    EXPECT_FALSE(brush.GetColour().IsOk());

    // Styles that need a stipple bitmap or dash list, which a file does not hold, and unknown numbers read as
    // solid; hatches and the plain dashes stay.
    const struct
    {
        int style, pen, brush;
    } styles[] = {
        {wxPENSTYLE_LONG_DASH, wxPENSTYLE_LONG_DASH, wxBRUSHSTYLE_SOLID},
        {wxHATCHSTYLE_CROSS, wxHATCHSTYLE_CROSS, wxHATCHSTYLE_CROSS},
        {wxPENSTYLE_TRANSPARENT, wxPENSTYLE_TRANSPARENT, wxBRUSHSTYLE_TRANSPARENT},
        {wxPENSTYLE_STIPPLE, wxPENSTYLE_SOLID, wxBRUSHSTYLE_SOLID},
        {wxPENSTYLE_STIPPLE_MASK_OPAQUE, wxPENSTYLE_SOLID, wxBRUSHSTYLE_SOLID},
        {wxPENSTYLE_USER_DASH, wxPENSTYLE_SOLID, wxBRUSHSTYLE_SOLID},
        {-1, wxPENSTYLE_SOLID, wxBRUSHSTYLE_SOLID},
        {0, wxPENSTYLE_SOLID, wxBRUSHSTYLE_SOLID},
        {99999, wxPENSTYLE_SOLID, wxBRUSHSTYLE_SOLID},
    };
    // The same number goes through both readers because pens and brushes accept different sets. A
    // long dash is kept by the pen and turns solid for the brush, while a cross hatch is valid for
    // both.
    for (const auto& c : styles) {
        const std::string style = std::to_string(c.style);
        wxXmlNode* read = parse("<pen style='" + style + "' width='2'/><brush style='" + style + "'/>");
        ASSERT_TRUE(GetXmlPen(read, "pen", pen));
        ASSERT_TRUE(GetXmlBrush(read, "brush", brush));
        EXPECT_EQ(pen.GetStyle(), c.pen) << c.style;
        EXPECT_EQ(brush.GetStyle(), c.brush) << c.style;
    }
}

TEST_F(XmlHelpers, FontRoundTripInBothWeightForms)
{
    wxFont bold(wxFontInfo(14).FaceName("DejaVu Sans").Bold().Italic().Underlined());
    SetXmlFont(root(), "font", bold);
    wxXmlNode* child = FindXmlChild(root(), "font");
    // Weight and style are written as old toolkit codes, 90 normal, 91 light, 92 bold and 93
    // italic, and not as numeric weights such as 700.
    EXPECT_EQ(child->GetAttribute("weight"), "92");
    EXPECT_EQ(child->GetAttribute("style"), "93");
    EXPECT_EQ(child->GetAttribute("pointsize"), "14");
    EXPECT_EQ(child->GetAttribute("underlined"), "true");
    wxFont read;
    ASSERT_TRUE(GetXmlFont(root(), "font", read));
    EXPECT_EQ(read.GetFaceName(), "DejaVu Sans");
    EXPECT_EQ(read.GetPointSize(), 14);
    EXPECT_EQ(read.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(read.GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_TRUE(read.GetUnderlined());

    // The toolkit's numeric weights read as they stand; other weights write the nearest code.
    const struct
    {
        const char* weight;
        int numeric;
        const char* written;
    } weights[] = {{"91", 300, "91"}, {"90", 400, "90"}, {"600", 600, "92"}, {"200", 200, "91"}, {"0", 400, "90"}};
    // Each weight is read, then written again from the resulting font. Text "600" gives weight
    // 600, which lies closer to bold's 700 than to normal's 400 and is written as 92, so
    // in-between weights are not kept on a round trip. An unusable 0 reads as the normal 400.
    for (const auto& w : weights) {
        wxXmlNode* parsed =
            parse(wxString::Format("<font name='DejaVu Serif' pointsize='9' style='90' weight='%s'/>", w.weight));
        wxFont font;
        ASSERT_TRUE(GetXmlFont(parsed, "font", font));
        EXPECT_EQ(font.GetNumericWeight(), w.numeric) << w.weight;
        EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
        EXPECT_FALSE(font.GetUnderlined());
        wxXmlNode out(wxXML_ELEMENT_NODE, "out");
        SetXmlFont(&out, "font", font);
        EXPECT_EQ(FindXmlChild(&out, "font")->GetAttribute("weight"), w.written) << w.weight;
    }

    // Sizes from a damaged document: in range kept, too large stopped, none at all the normal size.
    const struct
    {
        const char* size;
        int points;
    } sizes[] = {{"12", 12},
                 {"1000", 1000},
                 {"2147483647", 1000},
                 {"99999999999999", 1000},
                 {"-5", wxNORMAL_FONT->GetPointSize()},
                 {"x", wxNORMAL_FONT->GetPointSize()}};
    for (const auto& c : sizes) {
        wxFont font;
        // The upper limit is 1000 points, also for digits that overflow an integer. A negative or
        // unreadable size falls back to the normal font's size, and the read still succeeds.
        ASSERT_TRUE(GetXmlFont(parse(wxString::Format("<font pointsize='%s'/>", c.size)), "font", font));
        EXPECT_EQ(font.GetPointSize(), c.points) << c.size;
    }
}

TEST_F(XmlHelpers, PointRectangleAndMarginForms)
{
    SetXmlPoint(root(), "ip", wxPoint(-3, 4));
    CMargins margins;
    // The arguments run left, top, right, bottom, as the reads of top and right below confirm.
    margins.Set(1, 2, 3, 4);
    margins.bottomFactor = 0.5;
    SetXmlMargins(root(), "m", margins);
    SetXmlRect(root(), "r", CDoubleRect(0.5, 1.25, 10.0, 20.0));
    EXPECT_EQ(FindXmlChild(root(), "m")->GetAttribute("bottom-factor"), "0.5");
    EXPECT_FALSE(FindXmlChild(root(), "m")->GetAttribute("left").empty());

    wxPoint ip;
    CMargins m;
    CDoubleRect r;
    ASSERT_TRUE(GetXmlPoint(root(), "ip", ip));
    ASSERT_TRUE(GetXmlMargins(root(), "m", m));
    ASSERT_TRUE(GetXmlRect(root(), "r", r));
    EXPECT_EQ(ip, wxPoint(-3, 4));
    EXPECT_EQ(m.top, 2);
    EXPECT_EQ(m.right, 3);
    EXPECT_EQ(m.bottomFactor, 0.5);
    EXPECT_EQ(r.y, 1.25);

    // Missing or empty keep the old value, unreadable becomes 0.
    wxXmlNode* parsed = parse("<p x='' /><r x='bad' width='2,5'/>");
    CDoublePoint p(7, 8);
    ASSERT_TRUE(GetXmlDoublePoint(parsed, "p", p));
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 8);
    CDoubleRect rr(1, 2, 3, 4);
    ASSERT_TRUE(GetXmlRect(parsed, "r", rr));
    EXPECT_EQ(rr.x, 0);
    EXPECT_EQ(rr.y, 2);
    EXPECT_EQ(rr.width, 2.5);
    EXPECT_EQ(rr.height, 4);
}

// Positions and sizes keep to the extent rule (at most 1e6 either way), margins' factors to 0 .. 1, colour channels to
// 0 .. 255 and line widths to 0 .. 1e6, whatever a file says; what is no finite number reads as 0.
TEST_F(XmlHelpers, CraftedNumbersInTheFormsAreHeldToTheirRange)
{
    struct Case
    {
        const char* text;
        // Expected for values read as doubles. Finite numbers are clamped, so -1e300 becomes -1e6,
        // while 1e400 overflows to infinity and counts as no finite number, giving 0.
        double extent;
        // Expected for wxPoint, read as a whole number. Reading stops at the first character that
        // is no digit, so 1e400 yields 1 here although it is 0 as a double.
        int point;
        int channel;
        // A plain -5 is raised to 0, but nan and -1e300 end at 1, the width of a pen without the
        // attribute.
        int penWidth;
    };
    const Case cases[] = {
        {"12", 12, 12, 12, 12},
        {"1e7", 1e6, 1, 1, 1}, // whole numbers read their leading digits
        {"-1e300", -1e6, -1, 0, 1},
        {"1e400", 0, 1, 1, 1},
        {"nan", 0, 0, 0, 1},
        {"-inf", 0, 0, 0, 1},
        {"2147483647", 1e6, 1000000, 255, 1000000},
        {"-99999999999", -1e6, -1000000, 0, 1},
        {"-5", -5, -5, 0, 0},
        {"300", 300, 300, 255, 300},
    };
    for (const Case& c : cases) {
        const wxString v = c.text;
        // One text goes into every form at once, so each row shows how the different readers treat
        // the same input.
        wxXmlNode* parsed = parse("<r x='" + v + "' y='1' width='" + v + "' height='" + v + "'/><p x='" + v + "' y='" +
                                  v + "'/><m left='" + v + "' bottom-factor='" + v + "'/><c red='" + v + "' alpha='" +
                                  v + "'/><pen width='" + v + "'><color red='1'/></pen>");
        CDoubleRect rect;
        ASSERT_TRUE(GetXmlRect(parsed, "r", rect));
        EXPECT_EQ(rect.x, c.extent) << c.text;
        EXPECT_EQ(rect.width, c.extent) << c.text;
        EXPECT_EQ(rect.height, c.extent) << c.text;
        CDoublePoint point;
        ASSERT_TRUE(GetXmlDoublePoint(parsed, "p", point));
        EXPECT_EQ(point.y, c.extent) << c.text;
        wxPoint whole;
        ASSERT_TRUE(GetXmlPoint(parsed, "p", whole));
        EXPECT_EQ(whole.x, c.point) << c.text;
        CMargins margins;
        ASSERT_TRUE(GetXmlMargins(parsed, "m", margins));
        EXPECT_EQ(margins.left, c.extent) << c.text;
        // The factor follows from the extent column: 12 is cut to 1, -5 is raised to 0 and nan
        // stays 0.
        EXPECT_EQ(margins.bottomFactor, std::clamp(c.extent, 0.0, 1.0)) << c.text << ": a share of the room left";
        wxColour colour;
        ASSERT_TRUE(GetXmlColour(parsed, "c", colour));
        EXPECT_EQ(colour.Red(), c.channel) << c.text;
        EXPECT_EQ(colour.Alpha(), c.channel) << c.text;
        wxPen pen;
        ASSERT_TRUE(GetXmlPen(parsed, "pen", pen));
        EXPECT_EQ(pen.GetWidth(), c.penWidth) << c.text;
    }
}

TEST_F(XmlHelpers, ColourPairForm)
{
    SetXmlColourPair(root(), "g", CColourPair(*wxRED, *wxBLUE, 2));
    wxXmlNode* child = FindXmlChild(root(), "g");
    EXPECT_EQ(child->GetAttribute("ok"), "true");
    EXPECT_TRUE(FindXmlChild(child, "start"));
    CColourPair pair;
    ASSERT_TRUE(GetXmlColourPair(root(), "g", pair));
    EXPECT_EQ(pair.first, *wxRED);
    EXPECT_EQ(pair.second, *wxBLUE);
    EXPECT_TRUE(pair.hasSecond);
    EXPECT_EQ(pair.mode, 0); // the kind of fill is not stored

    // An empty element is found, so the call returns true, but without its parts the first colour
    // and the hasSecond flag stay as they were.
    CColourPair kept(*wxGREEN, *wxGREEN, 1);
    ASSERT_TRUE(GetXmlColourPair(parse("<g/>"), "g", kept));
    EXPECT_EQ(kept.first, *wxGREEN);
    EXPECT_TRUE(kept.hasSecond);
}

TEST_F(XmlHelpers, FileNameForm)
{
    SetXmlFileName(root(), "f", wxFileName("/home/user/pictures", "a b.png"));
    wxXmlNode* child = FindXmlChild(root(), "f");
    EXPECT_EQ(child->GetAttribute("path"), "/home/user/pictures");
    EXPECT_EQ(child->GetAttribute("name"), "a b.png");
    wxFileName read;
    ASSERT_TRUE(GetXmlFileName(root(), "f", read));
    EXPECT_EQ(read.GetFullPath(), "/home/user/pictures/a b.png");

    SetXmlFileName(root(), "bare", wxFileName("only.jpg"));
    // With no directory the path is empty, and empty properties are not written.
    EXPECT_FALSE(FindXmlChild(root(), "bare")->HasAttribute("path"));
    // The variable still holds the path from the read above, so this also shows that the old
    // directory does not linger.
    ASSERT_TRUE(GetXmlFileName(root(), "bare", read));
    EXPECT_EQ(read.GetFullPath(), "only.jpg");
}

TEST_F(XmlHelpers, KindNames)
{
    EXPECT_EQ(CircleTypeToXml(0), "convex");
    // The spelling "concav" is what files contain; changing it would break reading of stored
    // documents. Reading ignores case, as the next check shows.
    EXPECT_EQ(CircleTypeToXml(1), "concav");
    EXPECT_EQ(CircleTypeFromXml("CONCAV"), 1);
    try {
        CircleTypeFromXml("round");
        // Reached when nothing was thrown, so a silently accepted name fails the test. The try
        // block is used instead of EXPECT_THROW because the message text is compared as well.
        ADD_FAILURE();
    } catch (const wxutil::CWXError& e) {
        EXPECT_EQ(e.getText(), peru::String("CircleTypeFromXml. Unknwown type:round"));
    }
    try {
        CircleTypeToXml(2);
        ADD_FAILURE();
    } catch (const wxutil::CWXError& e) {
        EXPECT_EQ(e.getText(), peru::String("CircleTypeToXml. Unknwown type"));
    }
    EXPECT_EQ(ArrangeTypeToStr(1), "Center (Vertical)");
    EXPECT_EQ(ArrangeTypeToStr(5), "Fit to (Horizontal)");
    EXPECT_THROW(ArrangeTypeToStr(6), peru::CError);
}

TEST(XmlNames, Validity)
{
    // Digits, dots and hyphens are allowed inside a name, but a digit or hyphen cannot start one;
    // an underscore can. A colon passes, so prefixed names are valid.
    const struct
    {
        const char* name;
        bool valid;
    } cases[] = {{"page", true}, {"_x-1.a", true}, {"1abc", false}, {"", false},
                 {"a b", false}, {"a<b", false},   {"-a", false},   {"ns:tag", true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidXmlName(c.name), c.valid) << c.name;
    // Letters outside ASCII count as name characters too. The name is given as UTF-8 bytes, which
    // keeps the check independent of the source file's encoding.
    EXPECT_TRUE(IsValidXmlName(wxString::FromUTF8("\xc3\xa9t\xc3\xa9")));
}
