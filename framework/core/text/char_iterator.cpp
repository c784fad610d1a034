/*
 * Walks a text character by character in either direction, decoding it through its encoding one
 * block at a time. Every constructor ends in init, which keeps a pointer to the bytes, not a copy,
 * so the text must outlive the iterator. next steps m_cursor through the decoded block and calls
 * refill once that is used up. A seek leaves the cursor before its target, so next must return
 * true before position names it. A negative m_length means the characters are not counted yet.
 */
#include <algorithm>
#include <cstring>

#include "framework/core/text/char_encoding.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/string_position.h"

namespace peru {

CharIterator::CharIterator(const IString& s, std::int32_t length, const StringPosition* from, bool forward)
    : m_forward(forward)
{
    // Set before init, which seeks to m_start.
    if (from)
        m_start = *from;
    init(s.data(), s.byteLength(), s.getEncoding().get(), length < 0 ? s.length() : length);
}

CharIterator::CharIterator(const char* latin1)
{
    const std::int32_t n = latin1 ? static_cast<std::int32_t>(std::strlen(latin1)) : 0;
    init(latin1 ? latin1 : "", n, getLatin1Encoding(), n);
}

CharIterator::CharIterator(const char16_t* utf16)
{
    static const char16_t empty[1] = {0};
    std::int32_t n = 0;
    while (utf16 && utf16[n] != 0)
        ++n;
    // A surrogate pair is two units but one character, so n cannot serve as the length; -1 leaves
    // the counting to totalLength or a full forward pass.
    init(utf16 ? utf16 : empty, 2 * n, getUTF16Encoding(), -1);
}

CharIterator::CharIterator(CharRange<char>& range)
{
    const std::int32_t n = range.measure();
    init(range.units ? range.units : "", range.units ? n : 0, getLatin1Encoding(), range.units ? n : 0);
}

CharIterator::CharIterator(CharRange<char16_t>& range)
{
    const std::int32_t n = range.measure();
    init(range.units ? static_cast<const void*>(range.units) : "", range.units ? 2 * n : 0, getUTF16Encoding(),
         range.units ? -1 : 0);
}

CharIterator::CharIterator(CharRange<std::uint32_t>& range)
{
    const std::int32_t n = range.measure();
    init(range.units ? static_cast<const void*>(range.units) : "", range.units ? 4 * n : 0, getUTF32Encoding(),
         range.units ? n : 0);
}

void CharIterator::init(const void* data, std::int32_t size, ICharEncoding* encoding, std::int32_t length)
{
    m_data = data;
    m_size = size;
    m_encoding = encoding;
    m_length = length;
    seek(m_start);
}

std::int32_t CharIterator::totalLength()
{
    if (m_length < 0) {
        // Only the text from the start on is counted, since charIndex already covers what lies
        // before it: a start at 5 with 3 more makes 8.
        if (m_start.charIndex >= 0)
            m_length = m_start.charIndex + m_encoding->countChars(m_data, m_size, m_start.unitOffset);
        else
            m_length = m_encoding->countChars(m_data, m_size, 0);
    }
    return m_length;
}

std::int32_t CharIterator::count()
{
    const std::int32_t total = totalLength();
    if (m_forward)
        return m_start.charIndex < 0 ? 0 : std::max(0, total - m_start.charIndex);
    return m_start.charIndex < 0 ? total : m_start.charIndex;
}

void CharIterator::seek(StringPosition p)
{
    if (p.charIndex < 0) {
        // A forward walk from the end yields nothing and needs no length.
        if (m_forward) {
            m_blockCount = 0;
            m_cursor = -1;
            m_remaining = 0;
            m_blockIndex = m_length < 0 ? 0 : m_length;
            m_nextOffset = m_size;
            return;
        }
        p = {totalLength(), m_size};
    }
    // A target inside the decoded block needs no new decoding. With m_blockIndex 40 and 16
    // characters decoded the block begins at 24, so a seek to 30 sets the cursor to 5 and next
    // steps to 6.
    if (m_forward && p.charIndex >= m_blockIndex - m_blockCount && p.charIndex < m_blockIndex) {
        m_cursor = p.charIndex - (m_blockIndex - m_blockCount) - 1;
        return;
    }
    m_blockIndex = p.charIndex;
    m_nextOffset = p.unitOffset;
    m_blockCount = 0;
    m_cursor = -1;
    if (m_forward)
        m_remaining = m_length < 0 ? -1 : std::max(0, m_length - p.charIndex);
    else
        m_remaining = p.charIndex;
}

bool CharIterator::refill()
{
    std::int32_t n = m_remaining < 0 ? kBlockSize : std::min(m_remaining, kBlockSize);
    std::int32_t decoded = 0;
    if (n >= 1 && m_nextOffset >= 0) {
        if (m_forward) {
            m_nextOffset = m_encoding->decodeForward(m_codes, n, decoded, m_data, m_size, m_nextOffset, m_offsets);
            m_blockIndex += decoded;
        } else {
            m_nextOffset = m_encoding->decodeBackward(m_codes, n, decoded, m_data, m_size, m_nextOffset, m_offsets);
            m_blockIndex -= decoded;
        }
        m_offsets[decoded] = m_nextOffset;
        // -1 stands for an unknown length and must not be counted down; such a walk ends when a
        // decode yields nothing.
        if (m_remaining > 0)
            m_remaining -= decoded;
    }
    m_blockCount = decoded;
    m_cursor = 0;
    if (decoded == 0) {
        // A full forward pass has measured the text.
        if (m_forward && m_length < 0)
            m_length = m_blockIndex;
        m_remaining = 0;
        return false;
    }
    return true;
}

bool CharIterator::next()
{
    if (m_cursor + 1 < m_blockCount) {
        ++m_cursor;
        return true;
    }
    return refill();
}

StringPosition CharIterator::position() const
{
    if (m_cursor < 0 || m_cursor >= m_blockCount)
        return StringPosition::none();
    if (m_forward)
        return {m_blockIndex - m_blockCount + m_cursor, m_offsets[m_cursor]};
    // A backward block holds its highest character first, and m_blockIndex is its lowest index: 4
    // characters decoded back from 10 give 6, so cursor 0 is 9 and cursor 3 is 6.
    return {m_blockIndex + m_blockCount - m_cursor - 1, m_offsets[m_cursor]};
}

} // namespace peru
