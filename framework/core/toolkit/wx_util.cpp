/*
 * Turns text into bitmaps with alpha, converts numbers and lists to and from text, and reads and
 * writes XML attributes, without keeping state between calls. Text pictures are measured, drawn
 * twice at the same places, once in colour and once white on black, and the second drawing then
 * becomes the alpha channel of the first. The number readers differ in how they fail: some fall
 * back to a default, while the XML double reader throws. Path cleaning and the Base64 reader at
 * the end depend on the order of their steps.
 */
#include "framework/core/toolkit/wx_util.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/tokenzr.h>

#include "framework/core/error/error.h"
#include "framework/core/io/base64.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/number_conversion.h"
#include "framework/core/text/wx_string.h"

namespace wxutil {

namespace {

// The lines of a text as the toolkit's tokenizer gives them (empty lines dropped).
wxArrayString linesOf(const wxString& text)
{
    // Delimiters of white space only put the tokenizer in its strtok-like mode, so "a\n\nb" gives
    // just "a" and "b".
    wxArrayString lines;
    wxStringTokenizer tokens(text, "\n");
    while (tokens.HasMoreTokens())
        lines.Add(tokens.GetNextToken());
    return lines;
}

struct TextExtent
{
    wxCoord width = 0;
    wxCoord height = 0;
    wxCoord lineHeight = 0;
};

// A memory context needs a bitmap before it can measure, so a one-pixel one serves; nothing is
// drawn on it.
TextExtent measure(const wxFont& font, const wxString& text)
{
    wxBitmap probe(1, 1, 24);
    wxMemoryDC dc(probe);
    dc.SetFont(font);
    TextExtent extent;
    dc.GetMultiLineTextExtent(text, &extent.width, &extent.height, &extent.lineHeight);
    // An empty text measures zero, but a bitmap must have at least one pixel each way.
    extent.width = std::max<wxCoord>(extent.width, 1);
    extent.height = std::max<wxCoord>(extent.height, 1);
    return extent;
}

// The colour picture with each pixel's alpha the smaller of maxAlpha and the mask's red.
wxBitmap withAlphaFromMask(const wxBitmap& colour, const wxBitmap& mask, unsigned char maxAlpha)
{
    wxImage image = colour.ConvertToImage();
    const wxImage maskImage = mask.ConvertToImage();
    if (!image.HasAlpha())
        image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    // Image data holds three bytes a pixel, so the red of pixel i is at i * 3, while alpha has one
    // byte a pixel. The mask must be as large as the colour picture. With maxAlpha 200, a soft
    // edge of 128 stays 128 and a full 255 becomes 200.
    const unsigned char* red = maskImage.GetData();
    const int pixels = image.GetWidth() * image.GetHeight();
    for (int i = 0; i < pixels; ++i)
        alpha[i] = std::min(maxAlpha, red[i * 3]);
    return wxBitmap(image);
}

// A new bitmap's content is undefined, and whatever stays non-black in a mask would show up as
// opaque. The rectangle reaches past the given size; the part outside the bitmap is clipped.
void blacken(wxMemoryDC& dc, wxCoord width, wxCoord height)
{
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(0, 0, width + 10, height + 10);
}

} // namespace

wxBitmap renderTextToAlphaBitmap(const wxFont& font, const wxColour& colour, unsigned char maxAlpha,
                                 const wxString& text)
{
    const TextExtent extent = measure(font, text);
    wxBitmap picture(extent.width, extent.height, 24);
    wxBitmap mask(extent.width, extent.height, 24);
    const wxArrayString lines = linesOf(text);
    {
        // Both contexts end with this block, which releases the bitmaps before they are converted
        // to images.
        wxMemoryDC pictureDC(picture);
        wxMemoryDC maskDC(mask);
        blacken(pictureDC, extent.width, extent.height);
        blacken(maskDC, extent.width, extent.height);
        pictureDC.SetFont(font);
        maskDC.SetFont(font);
        pictureDC.SetTextForeground(colour);
        maskDC.SetTextForeground(*wxWHITE);
        for (size_t i = 0; i < lines.size(); ++i) {
            // With a line height of 16 the lines start at 1, 17 and 33. The mask has to use the
            // same positions, or the alpha would not fit the letters.
            const wxCoord y = 1 + static_cast<wxCoord>(i) * extent.lineHeight;
            pictureDC.DrawText(lines[i], 1, y);
            maskDC.DrawText(lines[i], 1, y);
        }
    }
    return withAlphaFromMask(picture, mask, maxAlpha);
}

wxBitmap renderOutlinedTextToAlphaBitmap(const wxFont& font, unsigned char maxAlpha, const wxString& text,
                                         const wxColour& textColour, const wxColour& outlineColour)
{
    const TextExtent extent = measure(font, text);
    // One more pixel on each side makes room for the outline.
    const wxCoord width = extent.width + 2;
    const wxCoord height = extent.height + 2;
    wxBitmap picture(width, height, 24);
    wxBitmap mask(width, height, 24);
    const wxArrayString lines = linesOf(text);
    {
        wxMemoryDC pictureDC(picture);
        wxMemoryDC maskDC(mask);
        blacken(pictureDC, width, height);
        blacken(maskDC, width, height);
        pictureDC.SetFont(font);
        maskDC.SetFont(font);
        maskDC.SetTextForeground(*wxWHITE);
        for (size_t i = 0; i < lines.size(); ++i) {
            const wxCoord y = static_cast<wxCoord>(i) * extent.lineHeight;
            // The outline goes down first, since the text in its own colour has to cover the
            // middle of it.
            pictureDC.SetTextForeground(outlineColour);
            for (int dx = 0; dx < 3; ++dx)
                for (int dy = 0; dy < 3; ++dy) {
                    // Nine copies at offsets 0 to 2 surround the final text at offset 1 by one
                    // pixel in every direction. The mask gets them too, otherwise the outline
                    // would be transparent.
                    pictureDC.DrawText(lines[i], dx, y + dy);
                    maskDC.DrawText(lines[i], dx, y + dy);
                }
            pictureDC.SetTextForeground(textColour);
            pictureDC.DrawText(lines[i], 1, 1 + y);
            maskDC.DrawText(lines[i], 1, 1 + y);
        }
    }
    return withAlphaFromMask(picture, mask, maxAlpha);
}

wxBitmap renderTextToAlphaBitmapDefault(const wxFont& font, unsigned char maxAlpha, const wxString& text)
{
    return renderOutlinedTextToAlphaBitmap(font, maxAlpha, text, wxColour(0, 0, 0), wxColour(200, 200, 200));
}

wxBitmap roundCorners(const wxBitmap& bitmap, double radius)
{
    const int width = bitmap.GetWidth();
    const int height = bitmap.GetHeight();
    wxBitmap mask(width, height, 24);
    {
        wxMemoryDC dc(mask);
        blacken(dc, width, height);
        // Only the red of the mask is read later: magenta has 255 there, so the inside of the
        // rectangle keeps its opacity and the black corners lose theirs.
        const wxColour magenta(255, 0, 255);
        dc.SetBrush(wxBrush(magenta, wxBRUSHSTYLE_SOLID));
        dc.SetPen(wxPen(magenta, 1, wxPENSTYLE_SOLID));
        dc.DrawRoundedRectangle(0, 0, width, height, radius);
    }
    wxImage image = bitmap.ConvertToImage();
    const wxImage maskImage = mask.ConvertToImage();
    // Asked before InitAlpha, after which the image has an alpha channel in either case. An
    // existing alpha is scaled by the mask with rounding: 200 under a mask of 128 gives (25600 +
    // 127) / 255 = 100. Without one, the mask's red becomes the alpha.
    const bool hadAlpha = image.HasAlpha();
    if (!hadAlpha)
        image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    const unsigned char* red = maskImage.GetData();
    // Transparency the picture already has stays: the mask only takes the corners away.
    for (int i = 0; i < width * height; ++i)
        alpha[i] = hadAlpha ? static_cast<unsigned char>((alpha[i] * red[i * 3] + 127) / 255) : red[i * 3];
    return wxBitmap(image);
}

long toLong(const wxString& text, long defaultValue)
{
    long value = 0;
    // The whole text must be a number that fits a long: "12px" gives the default, not 12.
    return text.ToLong(&value, 10) ? value : defaultValue;
}

double toDouble(const wxString& text, double defaultValue)
{
    if (text.empty())
        return defaultValue;
    wxString number = text;
    number.Replace(",", ".");
    try {
        const double value = peru::parseDouble(peru::fromWxString(number));
        // An infinity or NaN counts as no number, and whatever the parser throws ends in the
        // default as well, so no exception leaves here.
        return std::isfinite(value) ? value : defaultValue;
    } catch (...) {
        return defaultValue;
    }
}

std::string formatDoubleBytes(double value)
{
    // "%f" in the C locale, without switching the thread's locale: a long show's project formats a few numbers
    // for every item. The largest double takes 309 digits before the point.
    char buffer[512];
    // The longest result is a sign, 309 digits, the point and six decimals, 317 characters in all,
    // so the buffer cannot run out and the error code needs no check. 0.1 gives "0.100000".
    const std::to_chars_result printed =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, printed.ptr);
}

wxString formatDouble(double value)
{
    const std::string text = formatDoubleBytes(value);
    return wxString::FromAscii(text.data(), text.size());
}

wxString getDecimalSeparator()
{
    const char* point = std::localeconv()->decimal_point;
    return point && *point ? wxString::FromUTF8(point) : wxString(".");
}

// 3725 seconds give s = 5, m = 2 and h = 1, so "01:02:05"; 59 seconds give "00:59". Hours are not
// wrapped into days: 360000 seconds give "100:00:00".
wxString formatDuration(int seconds)
{
    const int s = seconds % 60;
    const int m = (seconds / 60) % 60;
    const int h = seconds / 3600;
    wxString text = wxString::Format("%02d%s%02d", m, ":", s);
    if (h >= 1)
        text = wxString::Format("%02d%s", h, ":") + text;
    return text;
}

void splitMultiString(const char16_t* list, wxArrayString& array)
{
    array.Clear();
    if (!list)
        return;
    // Each pass stands at the start of an entry; a zero there is the closing empty text. The list
    // "ab", zero, "cd", zero, zero gives two entries. Without that second zero at the end the loop
    // would read past the list.
    while (*list) {
        const char16_t* end = list;
        while (*end)
            ++end;
        array.Add(peru::toWxString(peru::String(list, static_cast<std::int32_t>(end - list))));
        list = end + 1;
    }
}

void tokenize(const wxString& text, wxArrayString& array, const wxString& delimiters)
{
    array.Clear();
    // The tokenizer's default mode depends on the delimiters: with white space only, empty tokens
    // are dropped, with others they are kept, so "a;;b" split at ";" gives "a", "" and "b".
    wxStringTokenizer tokens(text, delimiters);
    while (tokens.HasMoreTokens())
        array.Add(tokens.GetNextToken());
}

wxString buildWildcardList(const wxArrayString& extensions)
{
    wxString list;
    for (size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0)
            list += ";";
        // The extensions bring their own dot: ".png" and ".jpg" become "*.png;*.jpg".
        list += "*" + extensions[i];
    }
    return list;
}

char* toUTF8CString(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The length counts bytes, not characters: a single "é" needs two and the zero a third. The
    // copy is needed because the scoped buffer ends with this function.
    char* out = new char[utf8.length() + 1];
    std::copy(utf8.data(), utf8.data() + utf8.length(), out);
    out[utf8.length()] = '\0';
    return out;
}

wxString getPropVal(const wxXmlNode* node, const wxString& name, const wxString& defaultValue)
{
    wxString value;
    // An attribute that is present but empty gives the empty text, not the default. A null node
    // counts as a missing attribute.
    return node && node->GetAttribute(name, &value) ? value : defaultValue;
}

bool getBoolAttribute(const wxXmlNode* node, const wxString& name, bool defaultValue)
{
    // The default goes through the same comparison as text. A present value other than "true",
    // such as "1" or "yes", is false even when the default is true.
    return getPropVal(node, name, defaultValue ? "true" : "false").IsSameAs("true", false);
}

int getIntAttribute(const wxXmlNode* node, const wxString& name, int defaultValue)
{
    wxString value;
    if (!node || !node->GetAttribute(name, &value))
        return defaultValue;
    // The view passed on does not own its bytes, so the buffer must stay in a variable while they
    // are read.
    const wxScopedCharBuffer utf8 = value.utf8_str();
    return peru::toLeadingInt32(std::string_view(utf8.data(), utf8.length()));
}

double getDoubleAttribute(const wxXmlNode* node, const wxString& name, double defaultValue)
{
    wxString value;
    if (!node || !node->GetAttribute(name, &value))
        return defaultValue;
    value.Replace(",", ".");
    const double number = peru::parseDouble(peru::fromWxString(value));
    // "1e400" reads as an infinity, which no caller can use.
    if (!std::isfinite(number))
        throw peru::CParseError("Error parsing floating point value.");
    return number;
}

void addBoolProperty(wxXmlNode* node, const wxString& name, bool value)
{
    node->AddAttribute(name, value ? "true" : "false");
}

void addPropertyIfNotEmpty(wxXmlNode* node, const wxString& name, const wxString& value)
{
    // An empty value writes no attribute at all, so getPropVal later gives its caller's default
    // for it.
    if (!value.empty())
        node->AddAttribute(name, value);
}

void appendChild(wxXmlNode* parent, wxXmlNode* child)
{
    // The parent owns the child from here on and deletes it with itself, so the child must come
    // from new and have no other owner.
    parent->AddChild(child);
}

wxXmlNode* findChildElement(const wxXmlNode* node, const wxString& name)
{
    // Looks at direct children only, passing over text and comment nodes; a null node simply has
    // none.
    for (wxXmlNode* child = node ? node->GetChildren() : nullptr; child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name)
            return child;
    return nullptr;
}

void findChildElements(const wxXmlNode* node, const wxString& name, std::vector<wxXmlNode*>& out)
{
    for (wxXmlNode* child = node ? node->GetChildren() : nullptr; child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && (name.empty() || child->GetName() == name))
            out.push_back(child);
}

bool sanitizeFilePath(const wxString& text, wxFileName& fileName)
{
    wxString path = text;
    bool unchanged = true;
    // Backslashes go first, so that "\tmp" already counts as absolute at the check for a leading
    // "/". "C:\a?.xml" becomes "C_/a_.xml" and then lands under the home folder.
    if (path.Replace("\\", "/") > 0)
        unchanged = false;
    for (const char* bad : {"<", ">", "?", "\"", "|", ":"})
        if (path.Replace(bad, "_") > 0)
            unchanged = false;
    if (!path.StartsWith("/")) {
        path = wxFileName::GetHomeDir() + "/" + path;
        unchanged = false;
    }
    // One pass is not enough: "////" becomes "//" and only the next pass makes it "/". Running
    // after the home folder was put in front also covers a doubled "/" at the joint.
    while (path.Replace("//", "/") > 0)
        unchanged = false;
    // The name is assigned in either case; false tells that it differs from what was typed, not
    // that it failed.
    fileName.Assign(path);
    return unchanged;
}

void readStreamToString(wxInputStream& in, wxString& text)
{
    text.clear();
    const wxFileOffset size = in.GetLength();
    std::vector<unsigned char> bytes;
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.Read(bytes.data(), bytes.size());
        // A read may deliver less than the announced size; the rest of the buffer must not be
        // encoded.
        bytes.resize(in.LastRead());
    } else {
        // A stream that cannot tell its size is read to its end.
        unsigned char buffer[4096];
        while (in.Read(buffer, sizeof buffer).LastRead() > 0)
            bytes.insert(bytes.end(), buffer, buffer + in.LastRead());
    }
    // In pieces of whole three-byte groups, so that only the last may end short; that end is written without
    // padding.
    constexpr std::size_t kPiece = 3 * (1 << 20);
    std::string encoded;
    // Four characters for every three bytes begun: 10 bytes reserve 16, of which 14 remain once
    // the padding is gone.
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        // 7000000 bytes go as two pieces of 3145728 and one of 708544, each well within the 32-bit
        // length the encoder takes.
        const std::size_t length = std::min(kPiece, bytes.size() - at);
        encoded += peru::base64Encode(bytes.data() + at, static_cast<std::int32_t>(length)).str();
    }
    while (!encoded.empty() && encoded.back() == '=')
        encoded.pop_back();
    text = wxString::FromAscii(encoded.c_str());
}

} // namespace wxutil
