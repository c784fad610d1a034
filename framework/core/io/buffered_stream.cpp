#include "framework/core/io/buffered_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/core/error/error.h"
#include "framework/core/io/stream_error.h"

namespace peru {

void CBufferedIOStream::takeFront(void* buffer, std::int32_t count)
{
    checkStreamCount(count, buffer ? "readFully" : "skipFully");
    if (count > m_size)
        throw CEndOfStreamError();
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        IMemoryBlock& chunk = *m_chunks.front();
        const std::int32_t k = std::min(count, chunk.getSize() - m_readOffset);
        if (out) {
            std::memcpy(out, static_cast<const unsigned char*>(chunk.getData()) + m_readOffset, k);
            out += k;
        }
        m_readOffset += k;
        if (m_readOffset == chunk.getSize()) {
            m_chunks.pop_front();
            m_readOffset = 0;
        }
        m_size -= k;
        count -= k;
    }
}

std::int32_t CBufferedIOStream::readFully(void* buffer, std::int32_t count)
{
    takeFront(buffer, count);
    return count;
}

std::int32_t CBufferedIOStream::read(void* buffer, std::int32_t count)
{
    checkStreamCount(count, "read");
    const std::int32_t k = std::min(count, m_size);
    takeFront(buffer, k);
    return k;
}

void CBufferedIOStream::skipFully(std::int32_t count)
{
    takeFront(nullptr, count);
}

std::int32_t CBufferedIOStream::skip(std::int32_t count)
{
    checkStreamCount(count, "skip");
    const std::int32_t k = std::min(count, m_size);
    takeFront(nullptr, k);
    return k;
}

void CBufferedIOStream::write(const void* buffer, std::int32_t count)
{
    checkStreamCount(count, "write");
    if (count == 0)
        return;
    if (count > std::numeric_limits<std::int32_t>::max() - m_size)
        throw CInvalidArgError("count", "write", nullptr, nullptr);
    m_chunks.push_back(adoptPtr<IMemoryBlock>(new CMemoryBlock(count, buffer)));
    m_size += count;
}

std::int32_t CBufferedIOStream::writeAvailable(const void* buffer, std::int32_t count)
{
    write(buffer, count);
    return count;
}

void CBufferedIOStream::clear()
{
    m_chunks.clear();
    m_size = 0;
    m_readOffset = 0;
}

} // namespace peru
