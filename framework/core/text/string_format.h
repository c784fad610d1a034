#pragma once
// The printf-like formatter. Arguments are pushed one at a time and formatted at once into the
// growing result, so nothing about them is kept: a String, or a 64-bit integer with its
// signedness (32-bit callers sign-extend). A "*" width or precision takes an integer push before
// the field's own argument. Numbers use the "C" conventions whatever the process locale is. The
// result grows by concatenation: UTF-16, unless a lone surrogate turns it into UTF-8.
#include <cstdint>
#include <string>

#include "framework/core/object/object.h"
#include "framework/core/text/string_position.h"

namespace peru {

class CStringFormat : public CObject
{
public:
    // Raises CInvalidArgError when the first field is malformed.
    explicit CStringFormat(const String& format);
    CStringFormat(const CStringFormat&) = delete;
    CStringFormat& operator=(const CStringFormat&) = delete;

    void pushString(const String& s);
    void pushInt(std::int64_t value, bool isSigned);
    CStringFormat& operator<<(const String& s)
    {
        pushString(s);
        return *this;
    }

    // Raises CInvalidObjectStateError while a field still waits for its argument.
    String getResult() const;
    String toString() const override { return getResult(); }

private:
    enum FieldKind : std::uint8_t { kNone, kInteger, kFloat, kCharacter, kString };

    void advance();
    void formatInteger(std::uint64_t value, bool isSigned);
    void formatFloat(double value);
    void formatCharacter(std::uint32_t c);
    void formatString(const String& s);
    // The field as C writes it: width, precision and the conversion letter.
    std::string cSpec(char letter) const;
    void appendCText(const char* text);
    void appendChar(std::uint32_t c);
    // Concatenates what the last step produced to the result.
    void flush();

    String m_format;
    StringPosition m_parsePos;
    String m_result;
    std::u32string m_pending;
    FieldKind m_fieldKind = kNone;
    char m_conversion = 0;
    bool m_widthPending = false;
    bool m_precisionPending = false;
    std::int32_t m_width = -1;
    std::int32_t m_precision = -1;
    bool m_zeroPad = false;
    bool m_leftAlign = false;
    bool m_alternate = false;
    bool m_forceSign = false;
    bool m_spaceSign = false;
    std::string m_spec;
    std::string m_scratch;
};

} // namespace peru
