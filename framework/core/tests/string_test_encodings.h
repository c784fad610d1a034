#pragma once
// The encodings the string operation tables run in, and readable failure output for strings.
#include <gtest/gtest.h>

#include <ostream>

#include "framework/core/text/string_storage.h"

namespace peru {

inline void PrintTo(const String& s, std::ostream* os)
{
    *os << (s.isNull() ? "null" : "\"" + s.str() + "\"");
}

inline void PrintTo(const StringPosition& p, std::ostream* os)
{
    *os << "{" << p.charIndex << ", " << p.unitOffset << "}";
}

} // namespace peru

namespace stringtest {

struct Encoding
{
    const char* name;
    peru::String (*convert)(const peru::String&);
};

// Latin-1 stores one byte a character, UTF-16 pairs of bytes, UTF-8 one to four bytes: every
// table also checks the byte offsets its positions carry.
inline const Encoding kEncodings[] = {
    {"Latin1", peru::toLatin1String},
    {"UTF16", peru::toWCharString},
    {"UTF8", peru::toUTF8String},
};

inline void PrintTo(const Encoding& e, std::ostream* os)
{
    *os << e.name;
}

class InEncoding : public ::testing::TestWithParam<Encoding>
{
protected:
    peru::String make(const char16_t* text) const { return GetParam().convert(peru::String(text)); }
};

inline std::string encodingName(const ::testing::TestParamInfo<Encoding>& info)
{
    return info.param.name;
}

} // namespace stringtest

#define STRING_TEST_IN_ENCODINGS(Suite)                                                                                \
    INSTANTIATE_TEST_SUITE_P(Encodings, Suite, ::testing::ValuesIn(stringtest::kEncodings), stringtest::encodingName)
