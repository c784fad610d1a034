/*
 * Turns numbers and texts into attribute bytes and back for the TinyXML elements of the
 * description. The setters format a value and store it; the getters fetch the attribute, which is
 * null when missing, and hand it to a scanner or decoder. Texts first try a plain copy that works
 * for pure ASCII, and only the rest go through the string library's conversions. The one piece of
 * shared state is the "C" locale used for scanning numbers.
 */
#include "render/description/xml_values.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "framework/core/text/char_encoding.h"
#include "framework/core/text/istring.h"

namespace kestrel::infilexml::xml {

namespace {

// Made on the first call and kept for the life of the process. Passing it to strtod_l leaves the
// process locale alone; with a decimal comma in force, plain strtod would stop at the point and
// read "2.5" as 2.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// Null and empty strings are caught first, so the copy never starts from a pointer without data.
std::string bytesOf(const peru::String& converted)
{
    const peru::IString* string = converted.get();
    if (string->isNull() || string->byteLength() <= 0)
        return std::string();
    return std::string(static_cast<const char*>(string->data()), std::size_t(string->byteLength()));
}

// The text's bytes where it is ASCII alone (no NUL), which every encoding the description writes gives as they are:
// false for any other, left to the conversions. The parameters' names and most of their values are, and converting
// them took a good part of a long show's save.
template <typename Unit> bool asciiUnits(const void* data, std::int32_t count, std::string& out)
{
    const Unit* units = static_cast<const Unit*>(data);
    // The output is sized before the check, so a false answer leaves it partly filled and callers
    // must drop it. Latin-1 "Aé" stores the A, then stops at 0xE9. A count of 0 succeeds with an
    // empty result.
    out.resize(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        if (units[i] == 0 || units[i] >= 0x80)
            return false;
        out[std::size_t(i)] = char(units[i]);
    }
    return true;
}

// The encoding only decides how wide a unit is. byteLength counts bytes, so "dvd" in UTF-16 has 6
// bytes and is checked as 3 units. Null strings and other encodings answer false and go to the
// conversions.
bool asciiBytesOf(const peru::String& text, std::string& out)
{
    const peru::IString* string = text.get();
    if (string->isNull())
        return false;
    const std::int32_t bytes = string->byteLength();
    switch (string->getEncodingId()) {
    case peru::kUTF8EncodingId:
    case peru::kLatin1EncodingId:
    case peru::kCodePageEncodingId:
        return asciiUnits<unsigned char>(string->data(), bytes, out);
    case peru::kUTF16EncodingId:
        // An odd byte count, say 5, cannot be whole UTF-16 units, so it is refused instead of
        // dropping the last byte.
        return bytes % 2 == 0 && asciiUnits<char16_t>(string->data(), bytes / 2, out);
    case peru::kUTF32EncodingId:
        return bytes % 4 == 0 && asciiUnits<std::uint32_t>(string->data(), bytes / 4, out);
    default:
        return false;
    }
}

} // namespace

std::string formatDouble(double value)
{
    // As doubleToString's "%g" in the C locale, without its locale switch and string objects: a long show's
    // description formats a few numbers for every item.
    char buffer[32];
    // Six digits turn 1234567 into "1.23457e+06" and keep 0.5 as "0.5". The longest results, such
    // as "-1.23457e-308", fit the buffer easily, so the error code is not looked at.
    const std::to_chars_result printed =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    // to_chars writes no terminating NUL, so the end pointer gives the length.
    return std::string(buffer, printed.ptr);
}

bool scanDouble(const char* text, double& out)
{
    if (!text)
        return false;
    char* end = nullptr;
    const double value = strtod_l(text, &end, cLocale());
    // strtod_l leaves end at the start when it finds no number, which tells "abc" or an empty text
    // from a real 0.
    if (end == text)
        return false;
    out = value;
    return true;
}

bool scanInt(const char* text, std::int32_t& out)
{
    if (!text)
        return false;
    char* end = nullptr;
    // Base 10 is fixed, so "010" is 10 and not octal, and "2.5" gives 2. Scanning in 64 bits lets
    // the range check below see the excess: "3000000000" becomes 2147483647. Still longer numbers
    // stop at the 64-bit limits and are clamped the same way.
    const long long value = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    if (value < std::numeric_limits<std::int32_t>::min())
        out = std::numeric_limits<std::int32_t>::min();
    else if (value > std::numeric_limits<std::int32_t>::max())
        out = std::numeric_limits<std::int32_t>::max();
    else
        out = std::int32_t(value);
    return true;
}

void setDouble(TiXmlElement& element, const char* name, double value)
{
    element.SetAttribute(name, formatDouble(value));
}

void setInt(TiXmlElement& element, const char* name, std::int32_t value)
{
    element.SetAttribute(name, std::to_string(value));
}

bool queryDouble(const TiXmlElement& element, const char* name, double& out)
{
    return scanDouble(element.Attribute(name), out);
}

bool queryInt(const TiXmlElement& element, const char* name, std::int32_t& out)
{
    return scanInt(element.Attribute(name), out);
}

std::string toUTF8Bytes(const peru::String& text)
{
    std::string ascii;
    if (asciiBytesOf(text, ascii))
        return ascii;
    return bytesOf(peru::toUTF8String(text));
}

// Shares the ASCII shortcut with toUTF8Bytes because both forms agree below 0x80. They part above
// it: "é" is the two bytes C3 A9 in UTF-8 but the single byte E9 in Latin-1.
std::string toCodePageBytes(const peru::String& text)
{
    std::string ascii;
    if (asciiBytesOf(text, ascii))
        return ascii;
    return bytesOf(peru::toCPString(text));
}

peru::String fromUTF8Bytes(const std::string& bytes)
{
    return peru::fromUTF8Bytes(bytes.data(), std::int32_t(bytes.size()));
}

peru::String fromCodePageBytes(const std::string& bytes)
{
    return peru::String(bytes.data(), std::int32_t(bytes.size()));
}

void setTextU(TiXmlElement& element, const char* name, const peru::String& text)
{
    element.SetAttribute(name, toUTF8Bytes(text));
}

void setTextA(TiXmlElement& element, const char* name, const peru::String& text)
{
    element.SetAttribute(name, toCodePageBytes(text));
}

peru::String getTextU(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    // The null test has to come first, since building a std::string from a null pointer is
    // undefined.
    return value ? fromUTF8Bytes(value) : peru::String();
}

peru::String getTextA(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    return value ? fromCodePageBytes(value) : peru::String();
}

TiXmlElement& addChild(TiXmlElement& parent, const char* name)
{
    auto* child = new TiXmlElement(name);
    // LinkEndChild takes over the heap node itself, where InsertEndChild would store a copy; that
    // is why the returned reference points into the tree and can still be filled.
    parent.LinkEndChild(child);
    return *child;
}

} // namespace kestrel::infilexml::xml
