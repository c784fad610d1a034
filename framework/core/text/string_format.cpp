/*
 * Builds a printf-style text one argument at a time. The constructor copies literal text up to the
 * first field; pushInt and pushString then fill the current field, after which advance copies the
 * following literal text and parses the next field. Arguments must come in the order of the
 * format, with a "*" width or precision taking an integer of its own before the value. Output
 * gathers as code points in m_pending and is joined to m_result by flush, and getResult answers
 * only when no field is left open.
 */
#include "framework/core/text/string_format.h"

#include <climits>
#include <cstdio>
#include <locale.h>

#include "framework/core/error/error.h"
#include "framework/core/text/istring.h"

namespace peru {

namespace {

const char* const kInvalidFormat = "CStringFormat: invalid format string.";
const char* const kMismatch = "CStringFormat: argument does not match the field's format specification.";

[[noreturn]] void throwInvalidArg(const char* text, const char* method)
{
    throw CInvalidArgError(text, method, nullptr, &typeid(CStringFormat));
}

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// printf into out in the "C" conventions; the buffer grows to exactly what the field needs.
template <class T> void printC(std::string& out, const std::string& spec, T value)
{
    // The C library takes the decimal point from the thread's locale, so it is switched for the
    // calls and restored before the error check below can throw.
    const locale_t previous = uselocale(cLocale());
    // Offers the whole capacity kept from earlier fields, so the first call usually suffices. The
    // size + 1 passed below counts the string's own terminator.
    out.resize(out.capacity());
    int needed = std::snprintf(out.data(), out.size() + 1, spec.c_str(), value);
    // snprintf reports the full length even when it had to cut the output, so a second call with
    // exactly that room succeeds.
    if (needed >= 0 && static_cast<std::size_t>(needed) > out.size()) {
        out.assign(static_cast<std::size_t>(needed), '\0');
        needed = std::snprintf(out.data(), out.size() + 1, spec.c_str(), value);
    }
    uselocale(previous);
    if (needed < 0)
        throw CError(String("CStringFormat: the field cannot be formatted."), String::null());
    out.resize(static_cast<std::size_t>(needed));
}

// Limits a "*" argument to the range of a width or precision; a negative one becomes 0.
std::int32_t clampToInt32(std::int64_t value)
{
    if (value < 0)
        return 0;
    return value > INT_MAX ? INT_MAX : static_cast<std::int32_t>(value);
}

} // namespace

CStringFormat::CStringFormat(const String& format)
    : m_format(format), m_parsePos(StringPosition::start()), m_result(String::copyWChar(u""))
{
    // Makes literal text at the front available at once, so a format without fields is complete
    // after construction.
    advance();
    flush();
}

void CStringFormat::flush()
{
    if (m_pending.empty())
        return;
    // Concatenation measures every character in the result's encoding; one that UTF-16 cannot
    // hold, a lone surrogate, turns the result into UTF-8, so its length always matches its data.
    m_result += String::fromUTF32(reinterpret_cast<const std::uint32_t*>(m_pending.data()),
                                  static_cast<std::int32_t>(m_pending.size()));
    m_pending.clear();
}

void CStringFormat::appendChar(std::uint32_t c)
{
    // Values beyond the Unicode range become the replacement character U+FFFD.
    m_pending.push_back(c > 0x10FFFF ? U'\xFFFD' : static_cast<char32_t>(c));
}

void CStringFormat::appendCText(const char* text)
{
    // The C library's output is ASCII in the "C" conventions; a %c of 0 ends it.
    for (; *text; ++text)
        m_pending.push_back(static_cast<unsigned char>(*text));
}

// Moves on to the next field: resets the field state, sends literal text to m_pending and parses
// one specification. It must run after the current field has been formatted, because it clears the
// width, precision and flags that formatting reads.
void CStringFormat::advance()
{
    // The format is used up. The kind stays kNone, so a surplus argument is rejected by the push
    // functions.
    if (m_parsePos.isNone())
        return;
    m_fieldKind = kNone;
    m_conversion = 0;
    m_widthPending = m_precisionPending = false;
    // -1 means not given, which differs from an explicit 0.
    m_width = m_precision = -1;
    m_zeroPad = m_leftAlign = m_alternate = m_forceSign = m_spaceSign = false;
    m_spec.clear();
    m_spec.push_back('%');

    IString* format = m_format.get();
    const std::int32_t n = format->length();
    StringPosition pos = m_parsePos;
    // Both answer 0 past the end. A format that stops inside a field, such as a lone "%" at its
    // end, thus reaches the invalid conversion case below.
    auto peek = [&]() -> std::uint32_t { return pos.charIndex < n ? format->charAt(pos) : 0; };
    auto next = [&]() -> std::uint32_t { return pos.charIndex < n ? format->nextChar(pos) : 0; };

    // Literal text, with "%%" standing for one "%".
    for (;;) {
        if (pos.charIndex >= n) {
            m_parsePos = StringPosition::none();
            return;
        }
        const std::uint32_t c = format->nextChar(pos);
        if (c != '%') {
            appendChar(c);
        } else if (peek() == '%') {
            next();
            appendChar('%');
        } else {
            break;
        }
    }
    // m_parsePos changes only when a field or the end has been reached, so it still marks the
    // start during the constructor's call; this picks the method named in errors.
    const char* method = m_parsePos == StringPosition::start() ? "CStringFormat" : "push";

    int flags = 0;
    for (std::uint32_t c = peek(); c == ' ' || c == '#' || c == '+' || c == '-' || c == '0'; c = peek()) {
        // Repeated flags count as well, so a sixth flag fails even if it is the same one.
        if (++flags > 5)
            throwInvalidArg("CStringFormat: too many field flags specified.", method);
        next();
        m_spec.push_back(static_cast<char>(c));
        switch (c) {
        case ' ':
            m_spaceSign = true;
            break;
        case '#':
            m_alternate = true;
            break;
        case '+':
            m_forceSign = true;
            break;
        case '-':
            m_leftAlign = true;
            break;
        default:
            m_zeroPad = true;
            break;
        }
    }

    // Stops growing at INT_MAX. The 64-bit value leaves room for one more digit before the limit
    // is applied, so the multiplication cannot overflow.
    auto readNumber = [&]() {
        std::int64_t value = 0;
        while (peek() >= '0' && peek() <= '9') {
            value = value * 10 + (next() - '0');
            if (value > INT_MAX)
                value = INT_MAX;
        }
        return static_cast<std::int32_t>(value);
    };
    if (peek() == '*') {
        next();
        m_widthPending = true;
    } else if (peek() >= '1' && peek() <= '9') {
        m_width = readNumber();
    }
    if (peek() == '.') {
        next();
        if (peek() == '*') {
            next();
            m_precisionPending = true;
        } else {
            // Without digits this reads 0, so "%.f" has precision 0.
            m_precision = readNumber();
        }
    }

    // Size letters are accepted and dropped, since integers arrive as 64 bits and floating-point
    // values as double whatever the format says.
    switch (peek()) {
    case 'h':
    case 'l': {
        // A second equal letter is taken too, for "hh" and "ll"; "hl" is left to fail as a
        // conversion.
        const std::uint32_t letter = next();
        if (peek() == letter)
            next();
        break;
    }
    case 'L':
    case 'j':
    case 't':
    case 'z':
        next();
        break;
    case 'I':
        next();
        if (next() != '6' || next() != '4')
            throwInvalidArg(kInvalidFormat, method);
        break;
    default:
        break;
    }

    const std::uint32_t conversion = next();
    switch (conversion) {
    case 'c':
    case 'C':
        m_fieldKind = kCharacter;
        break;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        m_fieldKind = kFloat;
        break;
    case 's':
    case 'S':
        m_fieldKind = kString;
        break;
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        m_fieldKind = kInteger;
        break;
    default:
        throwInvalidArg(kInvalidFormat, method);
    }
    m_conversion = static_cast<char>(conversion);
    // Stored only once the field is known to be valid.
    m_parsePos = pos;
}

// Takes an integer for whichever part of the field is still open: width, then precision, then the
// value. With "%*.*d" the arguments 8, 3 and 42 set the width and precision and then give "042"
// behind five blanks.
void CStringFormat::pushInt(std::int64_t value, bool isSigned)
{
    if (m_widthPending) {
        m_width = clampToInt32(value);
        m_widthPending = false;
        return;
    }
    if (m_precisionPending) {
        m_precision = clampToInt32(value);
        m_precisionPending = false;
        return;
    }
    switch (m_fieldKind) {
    case kFloat:
        // Without isSigned the same bits are read as unsigned, so a value with the top bit set
        // becomes a large positive number.
        formatFloat(isSigned ? static_cast<double>(value) : static_cast<double>(static_cast<std::uint64_t>(value)));
        break;
    case kCharacter:
        formatCharacter(static_cast<std::uint32_t>(value));
        break;
    case kInteger:
        formatInteger(static_cast<std::uint64_t>(value), isSigned);
        break;
    default:
        throwInvalidArg(kMismatch, "pushInt");
    }
    // Advancing before the flush joins the field and the literal text after it to the result in
    // one concatenation.
    advance();
    flush();
}

void CStringFormat::pushString(const String& s)
{
    if (m_widthPending)
        throwInvalidArg("CStringFormat: expected integer value (field width).", "pushString");
    if (m_precisionPending)
        throwInvalidArg("CStringFormat: expected integer value (field precision).", "pushString");
    if (m_fieldKind != kString)
        throwInvalidArg(kMismatch, "pushString");
    formatString(s);
    advance();
    flush();
}

String CStringFormat::getResult() const
{
    // Literal text alone leaves the kind at kNone, so only a field still waiting for its argument
    // fails here.
    if (m_fieldKind != kNone || m_widthPending || m_precisionPending)
        throw CInvalidObjectStateError("CStringFormat: not all parameters have been pushed in yet.", nullptr,
                                       &typeid(CStringFormat));
    return m_result;
}

void CStringFormat::formatInteger(std::uint64_t value, bool isSigned)
{
    const char conversion = m_conversion;
    const unsigned base = conversion == 'x' || conversion == 'X' ? 16 : conversion == 'o' ? 8 : 10;
    // Hexadecimal and octal show the 64-bit pattern, so -1 in "%x" gives sixteen f digits. In base
    // 10 isSigned decides, not the letter: a signed -1 prints as "-1" even with "%u".
    const bool signedValue = base == 10 && isSigned;
    const bool negative = signedValue && static_cast<std::int64_t>(value) < 0;
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose magnitude no
    // signed type of that size holds.
    std::uint64_t magnitude = negative ? 0 - value : value;

    char reversed[64];
    std::size_t count = 0;
    const char* letters = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    // Lowest digit first, written out backwards below. Zero yields no digits, so the minimum that
    // follows supplies the "0"; with an explicit precision of 0 it prints none.
    for (; magnitude != 0; magnitude /= base)
        reversed[count++] = letters[magnitude % base];

    std::size_t digits = count;
    if (m_precision < 0)
        digits = digits < 1 ? 1 : digits;
    else if (digits < static_cast<std::size_t>(m_precision))
        digits = static_cast<std::size_t>(m_precision);

    const char* prefix = "";
    if (m_alternate && base == 16)
        prefix = conversion == 'x' ? "0x" : "0X";
    else if (m_alternate && base == 8)
        prefix = "0";
    const std::size_t prefixLength = std::char_traits<char>::length(prefix);

    // The sign stands outside the width.
    std::size_t left = 0, right = 0;
    // Only prefix and digits are measured against the width: "%5d" with -42 has a field of 2, gets
    // 3 blanks and comes out 6 characters long. Left alignment wins over zero padding, which adds
    // to the digits so that the zeros follow the prefix: "%#06x" with 255 gives "0x00ff".
    const std::size_t field = prefixLength + digits;
    if (m_width >= 0 && field < static_cast<std::size_t>(m_width)) {
        const std::size_t fill = static_cast<std::size_t>(m_width) - field;
        if (m_leftAlign)
            right = fill;
        else if (m_zeroPad)
            digits += fill;
        else
            left = fill;
    }

    m_pending.append(left, U' ');
    if (negative)
        m_pending.push_back(U'-');
    else if (signedValue && m_forceSign)
        m_pending.push_back(U'+');
    else if (signedValue && m_spaceSign)
        m_pending.push_back(U' ');
    appendCText(prefix);
    m_pending.append(digits - count, U'0');
    while (count > 0)
        m_pending.push_back(static_cast<unsigned char>(reversed[--count]));
    m_pending.append(right, U' ');
}

// Rebuilds the field for snprintf with "*" already replaced by its number and the size letters
// left out, so the argument type matches the letter. "%+*.2lf" with width 8 becomes "%+8.2f".
std::string CStringFormat::cSpec(char letter) const
{
    std::string spec = m_spec;
    if (m_zeroPad)
        spec.push_back('0');
    if (m_width >= 0)
        spec += std::to_string(m_width);
    if (m_precision >= 0) {
        spec.push_back('.');
        spec += std::to_string(m_precision);
    }
    spec.push_back(letter);
    return spec;
}

void CStringFormat::formatFloat(double value)
{
    printC(m_scratch, cSpec(m_conversion), value);
    appendCText(m_scratch.c_str());
}

void CStringFormat::formatCharacter(std::uint32_t c)
{
    // Characters beyond ASCII are formatted as a one-character string, which counts the width in
    // characters and does not depend on the C locale. Here -1 arrives as 0xFFFFFFFF and becomes
    // U+FFFD.
    if (c > 127) {
        m_fieldKind = kString;
        // A surrogate code point stays itself, as any other character does.
        char32_t text[2] = {c > 0x10FFFF ? U'\xFFFD' : static_cast<char32_t>(c), 0};
        formatString(String::copyUTF32(reinterpret_cast<const std::uint32_t*>(text)));
        return;
    }
    // The letter is 'c' even for a "%C" field, because the argument passed is a plain int.
    printC(m_scratch, cSpec('c'), static_cast<int>(c));
    appendCText(m_scratch.c_str());
}

void CStringFormat::formatString(const String& s)
{
    IString* string = s.get();
    std::int32_t n = string->length();
    std::int32_t pad = 0;
    // Precision and width both count characters. A text that the precision shortens gets no
    // padding: "%5.2s" turns "abc" into "ab", while "%5s" gives two blanks and "abc".
    if (m_precision >= 0 && m_precision < n)
        n = m_precision;
    else if (m_width > n)
        pad = m_width - n;
    const char32_t fill = m_zeroPad ? U'0' : U' ';
    if (!m_leftAlign)
        m_pending.append(static_cast<std::size_t>(pad), fill);
    StringPosition pos = StringPosition::start();
    for (std::int32_t i = 0; i < n; ++i)
        appendChar(string->nextChar(pos));
    if (m_leftAlign)
        m_pending.append(static_cast<std::size_t>(pad), fill);
}

} // namespace peru
