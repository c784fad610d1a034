#pragma once
// Small conversions the framework's tests share: readable text of a possibly null string, a URI parsed from UTF-8
// text, and the bytes of code units in the machine's order.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/io/uri.h"
#include "framework/core/text/string.h"

namespace testsupport {

inline std::string shown(const peru::String& s)
{
    return s.isNull() ? "<null>" : s.str();
}

inline std::string shown(const char* s)
{
    return s ? s : "<null>";
}

inline peru::P<peru::IURI> parsedUri(std::string_view utf8)
{
    return peru::parseURI(peru::String(utf8));
}

inline std::vector<std::uint8_t> units16(std::initializer_list<char16_t> units)
{
    std::vector<std::uint8_t> out(units.size() * 2);
    std::memcpy(out.data(), units.begin(), out.size());
    return out;
}

inline std::vector<std::uint8_t> units32(std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

} // namespace testsupport
