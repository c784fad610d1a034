/*
 * Builds a whole pack in memory from the inside out: small helpers turn numbers, texts and chunks
 * into bytes, Pack joins them and can put the result into a file. Size fields are taken from bytes
 * already built, so nothing is patched afterwards.
 */
#pragma once
// Writes small language files for the tests, in the chunk layout the resource reader expects.
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace packtest {

// Lowest byte first, whatever the host's own order: le(0x0102, 4) gives 02 01 00 00. bytes may be
// at most 8, the width of value.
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

// id must hold at least four characters, since exactly four are read. The size counts the payload
// alone, not the 12 bytes of id and size before it.
inline std::string chunk(const char* id, const std::string& payload)
{
    return std::string(id, 4) + le(payload.size(), 8) + payload;
}

// ASCII or UTF-16 text: a count of units with the terminator, the units, the terminator.
inline std::string text(const std::u16string& units)
{
    // An empty text still takes 6 bytes: the count 1 and one zero unit.
    std::string out = i32(static_cast<std::int32_t>(units.size() + 1));
    for (char16_t c : units)
        out += le(c, 2);
    return out + le(0, 2);
}

inline std::u16string u16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

struct Pack
{
    using Texts = std::vector<std::pair<std::u16string, std::u16string>>;
    explicit Pack(std::string tag, std::string applicationId = "med", Texts texts = {})
        : tag(std::move(tag)), applicationId(std::move(applicationId)), texts(std::move(texts))
    {
    }

    std::string tag;
    std::string applicationId;
    Texts texts;
    std::string nativeLanguage = "Native";
    std::string nativeCountry = "Land";

    std::string bytes() const
    {
        std::string entries = i32(static_cast<std::int32_t>(texts.size()));
        // Entries are numbered from 1, in the order of texts.
        std::int32_t number = 0;
        for (const auto& [key, value] : texts)
            entries += i32(++number) + text(key) + text(value) + i32(0) + text(u"");
        const std::string chunks =
            chunk("lang", text(u16(tag)) + text(u16(nativeLanguage)) + text(u16(nativeCountry))) +
            chunk("apid", text(u16(applicationId)) + text(u"1.0")) + chunk("cmnt", text(u"test pack")) +
            chunk("xdid", i32(1) + text(u"ZVK_LANG_AUTHOR") + text(u"Tester")) +
            chunk("STMP", chunk("data", entries));
        return std::string("URESFILE", 8) + le(chunks.size(), 8) + chunks;
    }

    void write(const std::string& path) const { std::ofstream(path, std::ios::binary) << bytes(); }
};

} // namespace packtest
