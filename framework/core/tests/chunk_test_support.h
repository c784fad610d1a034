#pragma once
// Builds chunk files byte by byte for the chunk and language file tests.
#include <cstdint>
#include <string>

namespace chunktest {

inline std::string le(std::uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

inline std::string i32(std::int32_t value)
{
    return le(static_cast<std::uint32_t>(value), 4);
}

inline std::string i64(std::int64_t value)
{
    return le(static_cast<std::uint64_t>(value), 8);
}

inline std::string chunk(const char* id, const std::string& payload)
{
    return std::string(id, 4) + i64(static_cast<std::int64_t>(payload.size())) + payload;
}

// A chunk whose header states a length of its own.
inline std::string chunkWithLength(const char* id, std::int64_t length, const std::string& payload)
{
    return std::string(id, 4) + i64(length) + payload;
}

inline std::string file(const char* type, const std::string& payload)
{
    return std::string(type, 8) + i64(static_cast<std::int64_t>(payload.size())) + payload;
}

// A text as the language files store it: a count of UTF-16 units with the terminator, the units.
inline std::string text(const std::u16string& units)
{
    std::string out = i32(static_cast<std::int32_t>(units.size() + 1));
    for (char16_t c : units)
        out += le(c, 2);
    return out + le(0, 2);
}

inline std::string absentText()
{
    return i32(0);
}

} // namespace chunktest
