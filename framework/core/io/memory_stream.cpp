/*
 * Keeps one position in a memory block, shared by reading and writing. Reads and skips go through
 * take, which stops at the block's size, and the Fully variants turn a short result into
 * CEndOfStreamError. Writes grow the block as needed, and seeks end in seekFromStart, which holds
 * the range check. Methods call each other while holding m_mutex, so that mutex must let its owner
 * lock it again.
 */
#include "framework/core/io/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/core/error/error.h"
#include "framework/core/io/stream_error.h"
#include "framework/core/object/singleton.h"

namespace peru {

CMemoryIOStream::CMemoryIOStream(const P<IMemoryBlock>& block, const IURI* uri)
    : m_block(block ? block : adoptPtr<IMemoryBlock>(new CMemoryBlock(0, nullptr))),
      m_uri(uri ? uri->clone() : P<IURI>())
{
    initMutexMember(m_mutex);
}

void CMemoryIOStream::checkOpen()
{
    if (m_closed)
        throw CStreamClosedError(m_uri);
}

std::int64_t CMemoryIOStream::getPosition()
{
    CMutexLocker lock(m_mutex);
    return m_position;
}

std::int64_t CMemoryIOStream::getSize()
{
    CMutexLocker lock(m_mutex);
    return m_block->getSize();
}

bool CMemoryIOStream::isClosed()
{
    CMutexLocker lock(m_mutex);
    return m_closed;
}

void CMemoryIOStream::close()
{
    CMutexLocker lock(m_mutex);
    // Only the flag changes: the block stays, so size and position can still be queried after
    // closing.
    m_closed = true;
}

P<IURI> CMemoryIOStream::getURI()
{
    CMutexLocker lock(m_mutex);
    return m_uri;
}

std::int32_t CMemoryIOStream::take(void* buffer, std::int32_t count)
{
    const std::int64_t size = m_block->getSize();
    // The block may have shrunk behind the stream's back.
    const std::int64_t left = std::max<std::int64_t>(0, size - m_position);
    // With size 10 and position 7, a count of 5 gives 3. The result never exceeds count, so the
    // cast is lossless.
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, left));
    if (buffer && n > 0)
        std::memcpy(buffer, static_cast<const unsigned char*>(m_block->getData()) + m_position, n);
    m_position += n;
    return n;
}

std::int32_t CMemoryIOStream::read(void* buffer, std::int32_t count)
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    checkStreamCount(count, "read");
    return take(buffer, count);
}

std::int32_t CMemoryIOStream::readFully(void* buffer, std::int32_t count)
{
    CMutexLocker lock(m_mutex);
    // A short read has already moved the position to the end when the error is thrown; it is not
    // put back.
    if (read(buffer, count) < count)
        throw CEndOfStreamError(m_uri);
    return count;
}

std::int32_t CMemoryIOStream::skip(std::int32_t count)
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    checkStreamCount(count, "skip");
    return take(nullptr, count);
}

void CMemoryIOStream::skipFully(std::int32_t count)
{
    CMutexLocker lock(m_mutex);
    if (skip(count) < count)
        throw CEndOfStreamError(m_uri);
}

bool CMemoryIOStream::isAtEnd()
{
    CMutexLocker lock(m_mutex);
    return m_position == m_block->getSize();
}

void CMemoryIOStream::write(const void* buffer, std::int32_t count)
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    checkStreamCount(count, "write");
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    // Summed in 64 bits, so the limit test cannot itself overflow; it runs before the block or
    // position is touched.
    const std::int64_t end = m_position + count;
    if (end > kLimit)
        throw CInvalidArgError("count", "write", nullptr, nullptr);
    // Doubling keeps a stream written in small pieces to a logarithmic number of reallocations.
    if (end >= m_block->getCapacity())
        m_block->ensureCapacity(
            static_cast<std::int32_t>(std::min<std::int64_t>(2 * std::int64_t{m_block->getSize()}, kLimit)));
    // Needed when doubling falls short: an empty block doubles to 0, whatever the count.
    m_block->ensureCapacity(static_cast<std::int32_t>(end));
    if (count > 0)
        std::memcpy(static_cast<unsigned char*>(m_block->getData()) + m_position, buffer, count);
    m_position = end;
    // Overwriting inside the block leaves its size alone: at position 2 of 10, writing 3 bytes
    // ends at 5 and the size stays 10.
    if (m_position > m_block->getSize())
        m_block->setSize(static_cast<std::int32_t>(m_position));
}

std::int32_t CMemoryIOStream::writeAvailable(const void* buffer, std::int32_t count)
{
    write(buffer, count);
    return count;
}

void CMemoryIOStream::flush()
{
    CMutexLocker lock(m_mutex);
    checkOpen();
}

P<IStreamMarker> CMemoryIOStream::createMarker()
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    return adoptPtr<IStreamMarker>(new CMarker(m_position));
}

void CMemoryIOStream::resetTo(IStreamMarker& marker)
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    IMarker* own = checkedInterfaceCast<IMarker>(&marker);
    // The range is checked again here, because the block may have become smaller since the marker
    // was made.
    seekFromStart(own->getPosition());
}

void CMemoryIOStream::seekFromStart(std::int64_t offset)
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    // An offset equal to the size is valid: reads there return 0 and writes append.
    if (offset < 0 || offset > m_block->getSize())
        throw CInvalidArgError(String(), String(), nullptr, nullptr);
    m_position = offset;
}

void CMemoryIOStream::seekFromEnd(std::int64_t offset)
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    // The offset is added, so it must be zero or negative: -3 in a block of 10 leads to 7.
    seekFromStart(m_block->getSize() + offset);
}

void CMemoryIOStream::seekRelative(std::int64_t offset)
{
    CMutexLocker lock(m_mutex);
    checkOpen();
    seekFromStart(m_position + offset);
}

} // namespace peru
