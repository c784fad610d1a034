#pragma once
// Hexadecimal text of byte data, the line splitter, the zero-terminated text helpers and ASCII case folding.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/data/enum.h"
#include "framework/core/data/memory_block.h"
#include "framework/core/object/object.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/string.h"

namespace peru {

// Two lower-case digits per byte, high digit first.
String hexEncode(const void* bytes, std::int32_t n);
// Resizes the block to offset + length / 2 and writes the bytes from offset on; an odd last
// character is ignored. A non-digit raises CParseError; the bytes before it stay written.
void hexDecode(const String& text, IMemoryBlock& block, std::int32_t offset);

// The non-empty lines of a text; a line ends at a carriage return, a line feed or both. Reads its
// own copy of the text.
class CStringLineTokenizerEnum : public CObject, public virtual IEnum
{
public:
    explicit CStringLineTokenizerEnum(const String& text);
    bool hasNext() override;
    std::int32_t getCount() override { return -1; }
    void next(PC<IBase>& out) override;
    void next(P<IBase>& out) override;
    void reset() override { m_position = 0; }
    // The next line; null once only line breaks were left.
    P<IString> nextLine();

private:
    std::vector<char16_t> m_buffer;
    std::size_t m_position = 0;
};

// A-Z folded only, the low 8 bits compared as signed bytes; -1, 0 or +1.
std::int32_t compareNoCaseAscii(const char16_t* a, const char16_t* b);
// Unicode lower-case folding, compared as unsigned 16-bit units; -1, 0 or +1.
std::int32_t compareNoCaseUnicode(const char16_t* a, const char16_t* b);
std::int32_t cStringLength(const char* text);
// A-Z folded to a-z; every other byte stays as it is.
std::string lowerAscii(std::string text);

} // namespace peru
