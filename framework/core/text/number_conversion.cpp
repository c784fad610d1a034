/*
 * Formats numbers with snprintf and reads them back with scanners of its own. The integer scans
 * share two templates that work in unsigned arithmetic, the signed one handling the sign and
 * leaving the digits to the unsigned one. The parse functions run the matching scan and fail
 * unless it used up the whole text. scanDouble measures the extent of the number itself before the
 * C library converts it, so the library never decides where a number ends.
 */
#include "framework/core/text/number_conversion.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/text/istring.h"

namespace peru {

namespace {

// The "C" conventions for this thread while it lives, whatever the process locale says.
class CLocaleScope
{
public:
    // uselocale changes the calling thread only and returns what was set before, which the
    // destructor puts back; scopes therefore nest.
    CLocaleScope() : m_previous(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

    static locale_t cLocale()
    {
        // Created once and never freed, since scopes on different threads share it.
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return locale;
    }

private:
    locale_t m_previous;
};

[[noreturn]] void throwIntegerError()
{
    throw CParseError("Error parsing integer.");
}

[[noreturn]] void throwDoubleError()
{
    throw CParseError(localize("peru.CDouble.parseError", "Error parsing floating point value."));
}

// The value of a digit or letter in either case, 'a' and 'A' being 10 and 'z' 35. The 99 for other
// characters exceeds each radix up to 36, so the test in scanUnsigned stops there.
std::int32_t digitValue(std::uint32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::int32_t>(c - '0');
    if (c >= 'A' && c <= 'Z')
        return static_cast<std::int32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'z')
        return static_cast<std::int32_t>(c - 'a' + 10);
    return 99;
}

template <class T> T scanUnsigned(IString* text, StringPosition pos, std::int32_t* count, std::int32_t radix)
{
    // pos may already stand past a sign, so this counts what is left: a lone "-" leaves 0 and
    // fails.
    const std::int32_t n = text->length() - pos.charIndex;
    if (n <= 0)
        throwIntegerError();
    T value = 0;
    std::int32_t used = 0;
    while (used < n) {
        const std::int32_t digit = digitValue(text->nextChar(pos));
        if (digit >= radix)
            break;
        // Unsigned arithmetic wraps without undefined behaviour: for 32 bits "4294967297" gives 1.
        value = static_cast<T>(value * static_cast<T>(radix) + static_cast<T>(digit));
        ++used;
    }
    if (used == 0)
        throwIntegerError();
    if (count)
        *count = used;
    return value;
}

// Reads an optional sign and then the digits, all in the unsigned type U, so that the lowest value
// needs no special case: "-2147483648" is read as 2147483648, and 0 minus that is 0x80000000,
// which scanInt casts to the lowest 32-bit integer.
template <class U> U scanSigned(const String& text, std::int32_t* count, std::int32_t radix)
{
    IString* string = text.get();
    StringPosition pos = StringPosition::start();
    const std::uint32_t first = string->checkedCharAt(0);
    const bool sign = first == '-' || first == '+';
    if (sign)
        string->nextChar(pos);
    U value = scanUnsigned<U>(string, pos, count, radix);
    if (first == '-')
        value = static_cast<U>(U(0) - value);
    // scanUnsigned counted the digits alone. "-12" must report 3, or wholeText would reject it.
    if (sign && count)
        ++*count;
    return value;
}

template <class T>
T wholeText(const String& text, T (*scan)(const String&, std::int32_t*, std::int32_t), std::int32_t radix)
{
    std::int32_t count = 0;
    const T value = scan(text, &count, radix);
    // Both sides count characters, not bytes. "12x" stops at 2 of 3 and fails.
    if (count != text.length())
        throwIntegerError();
    return value;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

String intToString(std::int32_t value)
{
    // The longest result, "-2147483648", needs 11 characters and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    return String::copyLatin1(buffer);
}

String int64ToString(std::int64_t value)
{
    // The longest result has 20 characters, sign included, plus the terminator.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    return String::copyLatin1(buffer);
}

String doubleToString(double value)
{
    char buffer[32];
    {
        // "%g" takes its decimal point from the locale, which "%d" does not use, so only this
        // conversion needs the scope.
        CLocaleScope scope;
        std::snprintf(buffer, sizeof buffer, "%g", value);
    }
    return String::copyLatin1(buffer);
}

std::uint32_t scanUInt(const String& text, std::int32_t* count, std::int32_t radix)
{
    return scanUnsigned<std::uint32_t>(text.get(), StringPosition::start(), count, radix);
}

std::int32_t scanInt(const String& text, std::int32_t* count, std::int32_t radix)
{
    return static_cast<std::int32_t>(scanSigned<std::uint32_t>(text, count, radix));
}

std::uint32_t parseUIntRadix(const String& text, std::int32_t radix)
{
    return wholeText<std::uint32_t>(text, scanUInt, radix);
}

std::int32_t parseInt(const String& text, std::int32_t radix)
{
    return wholeText<std::int32_t>(text, scanInt, radix);
}

std::uint64_t scanUInt64(const String& text, std::int32_t* count, std::int32_t radix)
{
    return scanUnsigned<std::uint64_t>(text.get(), StringPosition::start(), count, radix);
}

std::int64_t scanInt64(const String& text, std::int32_t* count, std::int32_t radix)
{
    return static_cast<std::int64_t>(scanSigned<std::uint64_t>(text, count, radix));
}

std::uint64_t parseUInt64Radix(const String& text, std::int32_t radix)
{
    return wholeText<std::uint64_t>(text, scanUInt64, radix);
}

std::int64_t parseInt64(const String& text, std::int32_t radix)
{
    return wholeText<std::int64_t>(text, scanInt64, radix);
}

double scanDouble(const String& text, std::int32_t* count)
{
    IString* string = text.get();
    const std::uint32_t first = string->checkedCharAt(0);
    if (first == ' ' || first == '\t')
        throwDoubleError();

    // Only the characters a decimal number can hold matter; anything else ends it.
    std::string bytes;
    const std::int32_t n = string->length();
    bytes.reserve(static_cast<std::size_t>(n));
    StringPosition pos = StringPosition::start();
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t c = string->nextChar(pos);
        // One byte per character keeps positions in bytes equal to character counts. Zero and
        // non-ASCII characters become 0x7F, which matches none of the tests below and so ends the
        // number.
        bytes.push_back(c > 0 && c < 128 ? static_cast<char>(c) : '\x7f');
    }

    // The number's extent, measured first so that the conversion reads exactly these characters
    // and no hexadecimal, "inf" or leading-space forms of the C library.
    std::size_t at = 0;
    if (at < bytes.size() && (bytes[at] == '-' || bytes[at] == '+'))
        ++at;
    bool digits = false;
    while (at < bytes.size() && isDigit(bytes[at])) {
        ++at;
        digits = true;
    }
    if (at < bytes.size() && bytes[at] == '.') {
        ++at;
        while (at < bytes.size() && isDigit(bytes[at])) {
            ++at;
            digits = true;
        }
    }
    // A digit on either side of the point will do: "5." and ".5" pass, "." and "+" fail.
    if (!digits)
        throwDoubleError();
    // Where the exponent letter stands, if there is one. For "1.5d3" this is 3 and at ends at 5;
    // the letter at index 3 is then replaced, and "1.5e3" converts to 1500.
    const std::size_t mantissaEnd = at;
    if (at < bytes.size() && (bytes[at] == 'd' || bytes[at] == 'D' || bytes[at] == 'e' || bytes[at] == 'E')) {
        ++at;
        if (at < bytes.size() && (bytes[at] == '-' || bytes[at] == '+'))
            ++at;
        while (at < bytes.size() && isDigit(bytes[at]))
            ++at;
    }

    std::string number = bytes.substr(0, at);
    // "d" marks an exponent as "e" does.
    if (number.size() > mantissaEnd)
        number[mantissaEnd] = 'e';
    // strtod_l is given the locale directly, so the thread's own locale need not be switched.
    const double value = strtod_l(number.c_str(), nullptr, CLocaleScope::cLocale());
    if (count)
        *count = static_cast<std::int32_t>(at);
    return value;
}

double parseDouble(const String& text)
{
    std::int32_t count = 0;
    const double value = scanDouble(text, &count);
    if (count != text.length())
        throwDoubleError();
    return value;
}

} // namespace peru
