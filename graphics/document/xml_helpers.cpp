/*
 * Reads and writes numbers, colours, pens, fonts, geometry and file names as XML attributes and
 * child elements. Simple values are attributes that pass through SetXmlProperty() and
 * GetXmlProperty(); compound values get a child element whose attributes hold the parts. The
 * compound readers return false only when that child is missing; a missing or bad part falls back
 * to a default or to what the caller had. Numbers from a file go through range rules before they
 * reach the toolkit or the geometry types.
 */
#include "graphics/document/xml_helpers.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <wx/textctrl.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/number_conversion.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/wx_error.h"

// The file format stores the toolkit's style codes as numbers; these must not move.
static_assert(wxPENSTYLE_SOLID == 100);
static_assert(wxPENSTYLE_DOT == 101);
static_assert(wxBRUSHSTYLE_SOLID == 100);
static_assert(wxBRUSHSTYLE_TRANSPARENT == 106);
static_assert(wxFONTSTYLE_NORMAL == 90 && wxFONTSTYLE_ITALIC == 93 && wxFONTSTYLE_SLANT == 94);

namespace graphics {

namespace {

// The weight codes of the file format, older than the toolkit's 100..1000 scale.
constexpr int kFileWeightNormal = 90;
constexpr int kFileWeightLight = 91;
constexpr int kFileWeightBold = 92;

wxString runtimeDecimalPoint()
{
    const char* point = std::localeconv()->decimal_point;
    return wxString::FromUTF8(point ? point : ".");
}

// "." for the C runtime's decimal point and for every ",".
wxString withDotDecimal(wxString text)
{
    const wxString point = runtimeDecimalPoint();
    // An empty search text cannot be replaced, so an empty decimal point is skipped.
    if (!point.empty() && point != ".")
        text.Replace(point, ".");
    // A comma therefore always means a decimal point, never a thousands separator: "1,234" reads
    // as 1.234.
    text.Replace(",", ".");
    return text;
}

// The start characters of an XML 1.0 name. The gaps at 0xD7 and 0xF7 leave out the multiplication
// and division signs, which sit among the accented letters.
bool isNameStart(wxUniChar ch)
{
    const unsigned c = ch.GetValue();
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Digits, hyphen, full stop and combining marks may follow but not begin a name: "n2" passes, "2n"
// does not.
bool isNameChar(wxUniChar ch)
{
    const unsigned c = ch.GetValue();
    return isNameStart(ch) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Folds the toolkit's scale into three codes, split halfway between light 300, normal 400 and bold
// 700. Weights up to 350 become light and those from 550 become bold, so a medium 500 is stored as
// normal and its exact weight is lost.
int fileWeightOf(const wxFont& font)
{
    const int weight = font.GetNumericWeight();
    if (weight <= (wxFONTWEIGHT_LIGHT + wxFONTWEIGHT_NORMAL) / 2)
        return kFileWeightLight;
    if (weight >= (wxFONTWEIGHT_NORMAL + wxFONTWEIGHT_BOLD) / 2)
        return kFileWeightBold;
    return kFileWeightNormal;
}

// Reads the file codes and the toolkit's numeric weights alike.
int numericWeightOf(int code)
{
    // The two scales cannot collide, because the file codes 90 to 92 lie below the toolkit's
    // lowest weight of 100. Code 90 has no case of its own: it falls through to normal, as do 0
    // and any number out of range.
    switch (code) {
    case kFileWeightLight:
        return wxFONTWEIGHT_LIGHT;
    case kFileWeightBold:
        return wxFONTWEIGHT_BOLD;
    default:
        if (code >= wxFONTWEIGHT_THIN && code <= wxFONTWEIGHT_MAX)
            return code;
        return wxFONTWEIGHT_NORMAL;
    }
}

// An unknown number, including the 0 that stands for a missing attribute, gives the normal style.
wxFontStyle fontStyleOf(int code)
{
    switch (code) {
    case wxFONTSTYLE_ITALIC:
        return wxFONTSTYLE_ITALIC;
    case wxFONTSTYLE_SLANT:
        return wxFONTSTYLE_SLANT;
    default:
        return wxFONTSTYLE_NORMAL;
    }
}

} // namespace

// Looks at direct children only, ignores letter case and returns the first match. Null is
// accepted, so the result of one search can be passed to the next unchecked.
wxXmlNode* FindXmlChild(wxXmlNode* node, const wxString& name)
{
    if (!node)
        return nullptr;
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName().CmpNoCase(name) == 0)
            return child;
    return nullptr;
}

wxXmlNode* NewXmlChild(wxXmlNode* node, const wxString& name)
{
    auto* child = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    // The parent owns the child. An existing child of the same name is not replaced, so writing a
    // compound value twice into one node leaves two, and FindXmlChild() keeps finding the older
    // one.
    node->AddChild(child);
    return child;
}

bool IsValidXmlName(const wxString& name)
{
    // The empty test comes first because both name[0] and begin() + 1 need at least one character.
    if (name.empty() || !isNameStart(name[0]))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [](wxUniChar c) { return isNameChar(c); });
}

// The old attribute is deleted first, as AddAttribute() would add a second one of the same name.
// Empty text only removes the attribute, so a later read reports it as missing rather than empty.
void SetXmlProperty(wxXmlNode* node, const wxString& name, const wxString& text)
{
    node->DeleteAttribute(name);
    if (!text.empty())
        node->AddAttribute(name, text);
}

namespace {

// The characters XML 1.0 permits: tab, line feed and carriage return are the only control
// characters below 0x20, and surrogates, 0xFFFE and 0xFFFF are excluded. Not even an escape may
// carry the others.
bool isXmlCharacter(wxUniChar::value_type c)
{
    return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && (c < 0xD800 || c > 0xDFFF) && c != 0xFFFE &&
           c != 0xFFFF && c <= 0x10FFFF;
}

} // namespace

bool IsXmlText(const wxString& text)
{
    for (const wxUniChar c : text)
        if (!isXmlCharacter(c.GetValue()))
            return false;
    return true;
}

// Drops forbidden characters without a substitute: "a", 0x01, "b" becomes "ab". Text that is
// already valid is returned as it is.
wxString XmlTextOf(const wxString& text)
{
    if (IsXmlText(text))
        return text;
    wxString out;
    for (const wxUniChar c : text)
        if (isXmlCharacter(c.GetValue()))
            out.append(1, c);
    return out;
}

// Attribute names must match exactly, unlike the element names in FindXmlChild(). When the result
// is false, out keeps its value.
bool GetXmlProperty(wxXmlNode* node, const wxString& name, wxString& out)
{
    return node && node->GetAttribute(name, &out);
}

void SetXmlInt(wxXmlNode* node, const wxString& name, int value)
{
    SetXmlProperty(node, name, wxString::Format("%d", value));
}

void SetXmlLong(wxXmlNode* node, const wxString& name, std::int64_t value)
{
    SetXmlProperty(node, name, peru::toWxString(peru::int64ToString(value)));
}

void SetXmlBool(wxXmlNode* node, const wxString& name, bool value)
{
    SetXmlProperty(node, name, value ? "true" : "false");
}

void SetXmlDouble(wxXmlNode* node, const wxString& name, double value)
{
    // The file always holds a dot, whatever the runtime's locale, so a document written under one
    // locale reads under another.
    SetXmlProperty(node, name, withDotDecimal(peru::toWxString(peru::doubleToString(value))));
}

// True only when the whole text is a number in int range. A missing attribute leaves out
// untouched, but bad text still writes to it: "12abc" stores 12 and "5000000000" stores
// 2147483647, both with a false result. Callers that need a default after bad text must set it
// again, as the pen and brush readers do.
bool GetXmlInt(wxXmlNode* node, const wxString& name, int& out)
{
    wxString text;
    if (!GetXmlProperty(node, name, text))
        return false;
    const std::string utf8 = text.utf8_string();
    char* end = nullptr;
    // strtol() sets errno on overflow but never clears it, so an old error would otherwise look
    // like a new one.
    errno = 0;
    const long value = std::strtol(utf8.c_str(), &end, 10);
    out = static_cast<int>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
    return end != utf8.c_str() && *end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX;
}

bool GetXmlLong(wxXmlNode* node, const wxString& name, std::int64_t& out)
{
    wxString text;
    if (!GetXmlProperty(node, name, text))
        return false;
    out = peru::parseInt64(peru::fromWxString(text), 10);
    return true;
}

bool GetXmlBool(wxXmlNode* node, const wxString& name, bool& out)
{
    wxString text;
    if (!GetXmlProperty(node, name, text))
        return false;
    out = text.CmpNoCase("true") == 0;
    // The result is the value itself, so "false" and a missing attribute both return false. They
    // differ only in out, which a missing attribute leaves alone. Any text but "true", in any
    // letter case, counts as false.
    return out;
}

// A missing or empty attribute leaves out as it was, while text that does not parse sets it to 0;
// both return false.
bool GetXmlDouble(wxXmlNode* node, const wxString& name, double& out)
{
    wxString text;
    if (!GetXmlProperty(node, name, text) || text.empty())
        return false;
    return ParseDoubleClamped(text, out);
}

// The range rule runs only after a successful read, so a default the caller put into out survives
// a missing attribute unchanged.
bool GetXmlExtent(wxXmlNode* node, const wxString& name, double& out)
{
    if (!GetXmlDouble(node, name, out))
        return false;
    out = peru::number_rule::extent(out, 0);
    return true;
}

bool ParseDoubleClamped(const wxString& text, double& out, double minimum, double maximum)
{
    try {
        // Accepts a comma or the runtime's decimal point as well, so a user's input and a file's
        // text take the same path.
        out = peru::parseDouble(peru::fromWxString(withDotDecimal(text)));
    } catch (const peru::CParseError&) {
        out = 0;
        return false;
    }
    // "1e400" reads as an infinity: no position, size or angle can use it.
    if (!std::isfinite(out)) {
        out = 0;
        return false;
    }
    // A bound of -1 or less means no bound. With 0 and 100, -5 becomes 0 and 150 becomes 100; with
    // a maximum of -1, 150 stays. A lower limit such as -10 therefore cannot be expressed.
    if (minimum > -1 && out < minimum)
        out = minimum;
    if (maximum > -1 && out > maximum)
        out = maximum;
    return true;
}

double GetTextCtrlDouble(wxTextCtrl* control, double minimum, double maximum)
{
    double value = 0;
    // Unreadable text gives 0 without applying the bounds: with 5 to 10, "3" gives 5 but "abc"
    // gives 0.
    if (!ParseDoubleClamped(control->GetValue(), value, minimum, maximum))
        return 0;
    return value;
}

void SetXmlColour(wxXmlNode* node, const wxString& name, const wxColour& colour)
{
    // An unset colour has no channels to write; leaving the child out keeps it unset on reading.
    if (!colour.IsOk())
        return;
    wxXmlNode* child = NewXmlChild(node, name);
    SetXmlInt(child, "red", colour.Red());
    SetXmlInt(child, "green", colour.Green());
    SetXmlInt(child, "blue", colour.Blue());
    SetXmlInt(child, "alpha", colour.Alpha());
}

bool GetXmlColour(wxXmlNode* node, const wxString& name, wxColour& colour)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return false;
    // A missing channel counts as 0. That includes alpha, so a colour stored without it comes back
    // fully transparent.
    int red = 0, green = 0, blue = 0, alpha = 0;
    GetXmlInt(child, "red", red);
    GetXmlInt(child, "green", green);
    GetXmlInt(child, "blue", blue);
    GetXmlInt(child, "alpha", alpha);
    namespace rule = peru::number_rule;
    // The colour takes byte-sized channels, where a plain conversion would turn 300 into 44; hence
    // each number passes the channel rule first.
    colour.Set(rule::colourChannel(red), rule::colourChannel(green), rule::colourChannel(blue),
               rule::colourChannel(alpha));
    return true;
}

void SetXmlBrush(wxXmlNode* node, const wxString& name, const wxBrush& brush)
{
    // The child is created even for an invalid brush. GetXmlBrush() then finds an element without
    // parts, returns true and uses the solid style.
    wxXmlNode* child = NewXmlChild(node, name);
    if (!brush.IsOk())
        return;
    SetXmlColour(child, "color", brush.GetColour());
    SetXmlInt(child, "style", brush.GetStyle());
}

namespace {

// Pen and brush styles a file may name: those the toolkit draws without a stipple bitmap or a dash list of their
// own, which a file does not hold (the others stop the toolkit with an assertion when drawn). Anything else is solid.
bool isDrawableLineOrFill(int style, bool pen)
{
    // Hatch styles have the same numbers for pens and brushes, so one range test covers both.
    if (style >= wxHATCHSTYLE_FIRST && style <= wxHATCHSTYLE_LAST)
        return true;
    if (style == wxPENSTYLE_SOLID || style == wxPENSTYLE_TRANSPARENT)
        return true;
    // Dotted and dashed styles exist only for pens; a brush with such a number is refused.
    return pen && (style == wxPENSTYLE_DOT || style == wxPENSTYLE_LONG_DASH || style == wxPENSTYLE_SHORT_DASH ||
                   style == wxPENSTYLE_DOT_DASH);
}

} // namespace

bool GetXmlBrush(wxXmlNode* node, const wxString& name, wxBrush& brush)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return false;
    wxColour colour;
    GetXmlColour(child, "color", colour);
    int style = wxBRUSHSTYLE_SOLID;
    // The style is set again because a failed GetXmlInt() may have stored part of a bad number in
    // it.
    if (!GetXmlInt(child, "style", style) || !isDrawableLineOrFill(style, false))
        style = wxBRUSHSTYLE_SOLID;
    brush = wxBrush(colour, static_cast<wxBrushStyle>(style));
    return true;
}

void SetXmlPen(wxXmlNode* node, const wxString& name, const wxPen& pen)
{
    // As with brushes, an invalid pen leaves an empty child, which reads back as a solid pen of
    // width 1.
    wxXmlNode* child = NewXmlChild(node, name);
    if (!pen.IsOk())
        return;
    SetXmlColour(child, "color", pen.GetColour());
    SetXmlInt(child, "style", pen.GetStyle());
    SetXmlInt(child, "width", pen.GetWidth());
}

bool GetXmlPen(wxXmlNode* node, const wxString& name, wxPen& pen)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return false;
    wxColour colour;
    GetXmlColour(child, "color", colour);
    int style = wxPENSTYLE_SOLID;
    if (!GetXmlInt(child, "style", style) || !isDrawableLineOrFill(style, true))
        style = wxPENSTYLE_SOLID;
    int width = 1;
    // Text such as "3px" leaves 3 in width but fails, so the default is restored here.
    if (!GetXmlInt(child, "width", width))
        width = 1;
    // A line is an extent as well; a negative width is none.
    width = static_cast<int>(peru::number_rule::count(width, static_cast<std::int64_t>(peru::number_rule::kMaxExtent)));
    pen = wxPen(colour, width, static_cast<wxPenStyle>(style));
    return true;
}

void SetXmlFont(wxXmlNode* node, const wxString& name, const wxFont& font)
{
    wxXmlNode* child = NewXmlChild(node, name);
    if (!font.IsOk())
        return;
    SetXmlProperty(child, "name", font.GetFaceName());
    SetXmlInt(child, "pointsize", font.GetPointSize());
    SetXmlInt(child, "style", font.GetStyle());
    // Stored as one of the three file codes instead of the toolkit's number; numericWeightOf()
    // turns it back.
    SetXmlInt(child, "weight", fileWeightOf(font));
    SetXmlBool(child, "underlined", font.GetUnderlined());
}

bool GetXmlFont(wxXmlNode* node, const wxString& name, wxFont& font)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return false;
    wxString face;
    GetXmlProperty(child, "name", face);
    // Zero works as "not given" for all three: the normal font's size, the normal style and the
    // normal weight follow from it.
    int pointSize = 0, style = 0, weight = 0;
    bool underlined = false;
    GetXmlInt(child, "pointsize", pointSize);
    GetXmlInt(child, "style", style);
    GetXmlInt(child, "weight", weight);
    GetXmlBool(child, "underlined", underlined);
    // The toolkit has no font of size 0, and a face it cannot list would make the font invalid:
    // the font is built whole, and the text layout picks the nearest face installed.
    // The toolkit's normal font is asked only when needed: reading needs no display otherwise.
    pointSize = peru::number_rule::fontPoints(pointSize, 0);
    if (pointSize == 0)
        pointSize = wxNORMAL_FONT->GetPointSize();
    wxFontInfo info(pointSize);
    // Without a stored face the info names none, and the toolkit chooses its default.
    if (!face.empty())
        info.FaceName(face);
    info.Style(fontStyleOf(style)).Weight(numericWeightOf(weight)).Underlined(underlined);
    font = wxFont(info);
    return true;
}

void SetXmlPoint(wxXmlNode* node, const wxString& name, const wxPoint& point)
{
    wxXmlNode* child = NewXmlChild(node, name);
    SetXmlInt(child, "x", point.x);
    SetXmlInt(child, "y", point.y);
}

bool GetXmlPoint(wxXmlNode* node, const wxString& name, wxPoint& point)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return false;
    // A coordinate missing from the child keeps the caller's value. Both then pass the extent
    // rule, whether they were read or not.
    GetXmlInt(child, "x", point.x);
    GetXmlInt(child, "y", point.y);
    point.x = static_cast<int>(peru::number_rule::extent(point.x, 0));
    point.y = static_cast<int>(peru::number_rule::extent(point.y, 0));
    return true;
}

void SetXmlDoublePoint(wxXmlNode* node, const wxString& name, const CDoublePoint& point)
{
    wxXmlNode* child = NewXmlChild(node, name);
    SetXmlDouble(child, "x", point.x);
    SetXmlDouble(child, "y", point.y);
}

// The point is changed one coordinate at a time, so a caller can preset values for absent
// attributes. Without the child nothing is touched.
bool GetXmlDoublePoint(wxXmlNode* node, const wxString& name, CDoublePoint& point)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return false;
    GetXmlExtent(child, "x", point.x);
    GetXmlExtent(child, "y", point.y);
    return true;
}

void SetXmlRect(wxXmlNode* node, const wxString& name, const CDoubleRect& rect)
{
    wxXmlNode* child = NewXmlChild(node, name);
    SetXmlDouble(child, "x", rect.x);
    SetXmlDouble(child, "y", rect.y);
    SetXmlDouble(child, "width", rect.width);
    SetXmlDouble(child, "height", rect.height);
}

bool GetXmlRect(wxXmlNode* node, const wxString& name, CDoubleRect& rect)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return false;
    // Each side is read on its own: a rectangle with only "width" stored changes the width and
    // keeps the caller's other three values.
    GetXmlExtent(child, "x", rect.x);
    GetXmlExtent(child, "y", rect.y);
    GetXmlExtent(child, "width", rect.width);
    GetXmlExtent(child, "height", rect.height);
    return true;
}

void SetXmlMargins(wxXmlNode* node, const wxString& name, const CMargins& margins)
{
    wxXmlNode* child = NewXmlChild(node, name);
    SetXmlDouble(child, "left", margins.left);
    SetXmlDouble(child, "top", margins.top);
    SetXmlDouble(child, "right", margins.right);
    SetXmlDouble(child, "bottom", margins.bottom);
    // The factors are written unchecked, but GetXmlMargins() clamps each one it reads to 0 to 1.
    SetXmlDouble(child, "left-factor", margins.leftFactor);
    SetXmlDouble(child, "top-factor", margins.topFactor);
    SetXmlDouble(child, "right-factor", margins.rightFactor);
    SetXmlDouble(child, "bottom-factor", margins.bottomFactor);
}

bool GetXmlMargins(wxXmlNode* node, const wxString& name, CMargins& margins)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return false;
    // Absent margins and factors keep the caller's values, so files without the factor attributes
    // still read.
    GetXmlExtent(child, "left", margins.left);
    GetXmlExtent(child, "top", margins.top);
    GetXmlExtent(child, "right", margins.right);
    GetXmlExtent(child, "bottom", margins.bottom);
    // A factor is the margin's share of the extent left inside the fixed parts: none to all of it.
    for (const auto& [factorName, factor] : {std::pair<const char*, double*>{"left-factor", &margins.leftFactor},
                                             {"top-factor", &margins.topFactor},
                                             {"right-factor", &margins.rightFactor},
                                             {"bottom-factor", &margins.bottomFactor}})
        if (GetXmlExtent(child, factorName, *factor))
            *factor = std::clamp(*factor, 0.0, 1.0);
    return true;
}

void SetXmlColourPair(wxXmlNode* node, const wxString& name, const CColourPair& pair)
{
    wxXmlNode* child = NewXmlChild(node, name);
    // SetXmlColour() writes nothing for an unset colour, so "start" or "end" may be absent; the
    // reader then leaves that colour as it was.
    SetXmlColour(child, "start", pair.first);
    SetXmlColour(child, "end", pair.second);
    SetXmlBool(child, "ok", pair.hasSecond);
}

bool GetXmlColourPair(wxXmlNode* node, const wxString& name, CColourPair& pair)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return false;
    GetXmlColour(child, "start", pair.first);
    GetXmlColour(child, "end", pair.second);
    // Read as text so that presence and value stay apart: "false" clears hasSecond, while a
    // missing attribute leaves the caller's setting.
    wxString ok;
    if (GetXmlProperty(child, "ok", ok))
        pair.hasSecond = ok.CmpNoCase("true") == 0;
    return true;
}

void SetXmlFileName(wxXmlNode* node, const wxString& name, const wxFileName& fileName)
{
    wxXmlNode* child = NewXmlChild(node, name);
    // Folder and file name are kept apart, the folder with its volume and in the separators of the
    // platform that writes it. An empty folder writes no "path" at all.
    SetXmlProperty(child, "path", fileName.GetPath(wxPATH_GET_VOLUME, wxPATH_NATIVE));
    SetXmlProperty(child, "name", fileName.GetFullName());
}

bool GetXmlFileName(wxXmlNode* node, const wxString& name, wxFileName& fileName)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return false;
    wxString path, fullName;
    GetXmlProperty(child, "path", path);
    GetXmlProperty(child, "name", fullName);
    // The name is replaced as a whole. If both attributes are absent, the caller gets an empty
    // file name, not its old one.
    fileName = wxFileName(path, fullName);
    return true;
}

// CircleTypeFromXml() compares against these same words, so a changed spelling would no longer
// match texts already stored.
wxString CircleTypeToXml(int kind)
{
    switch (kind) {
    case 0:
        return "convex";
    case 1:
        return "concav";
    default:
        throw wxutil::CWXError(wxString("CircleTypeToXml. Unknwown type"));
    }
}

int CircleTypeFromXml(const wxString& text)
{
    // The limit must match the kinds CircleTypeToXml() knows: it throws on any other number, so a
    // larger limit would raise its error in place of the one below. Letter case is ignored.
    for (int kind = 0; kind < 2; ++kind)
        if (text.CmpNoCase(CircleTypeToXml(kind)) == 0)
            return kind;
    throw wxutil::CWXError(wxString("CircleTypeFromXml. Unknwown type:") + text);
}

// A localized caption for display, found by its key with the English text beside it. It varies
// with the language, so it must not be stored or compared; the number is the lasting form. Numbers
// outside 0 to 5 throw.
wxString ArrangeTypeToStr(int kind)
{
    switch (kind) {
    case 0:
        return peru::localizeWx("graphics.ArrangeType.Center", "Center");
    case 1:
        return peru::localizeWx("graphics.ArrangeType.CenterVertical", "Center (Vertical)");
    case 2:
        return peru::localizeWx("graphics.ArrangeType.CenterHorizontal", "Center (Horizontal)");
    case 3:
        return peru::localizeWx("graphics.ArrangeType.Fitto", "Fit to");
    case 4:
        return peru::localizeWx("graphics.ArrangeType.FittoVertical", "Fit to (Vertical)");
    case 5:
        return peru::localizeWx("graphics.ArrangeType.FittoHorizontal", "Fit to (Horizontal)");
    default:
        throw wxutil::CWXError(wxString("ArrangeTypeToStr. Unknwown arrange type:"));
    }
}

} // namespace graphics
