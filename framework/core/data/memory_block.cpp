/*
 * Manages the size, capacity and content of a growable byte buffer. The base class works on the
 * shared fields and leaves allocation to the virtual reserve: setSize goes through ensureCapacity,
 * which calls reserve only when the capacity is too small. append, readFrom and assign resize
 * first and copy afterwards, because resizing may replace m_data.
 */
#include "framework/core/data/memory_block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/core/error/error.h"
#include "framework/core/io/data_stream.h"

namespace peru {

void CMemoryBlockBase::ensureCapacity(std::int32_t n)
{
    if (m_capacity < n)
        reserve(n);
}

void CMemoryBlockBase::setSize(std::int32_t n)
{
    // Grown before the new size is stored: reserve copies m_size bytes from the old buffer, and a
    // failed allocation leaves the size unchanged.
    ensureCapacity(n);
    m_size = n;
}

void CMemoryBlockBase::fill(std::int32_t value)
{
    makeWritable();
    if (m_size > 0)
        std::memset(m_data, value & 0xFF, static_cast<std::size_t>(m_size));
}

std::int32_t CMemoryBlockBase::compare(const IMemoryBlock& other) const
{
    const std::int32_t otherSize = other.getSize();
    if (m_size != otherSize)
        return m_size - otherSize;
    const auto* theirs = static_cast<const unsigned char*>(other.getData());
    for (std::int32_t i = 0; i < m_size; ++i) {
        if (m_data[i] != theirs[i])
            return m_data[i] < theirs[i] ? -1 : 1;
    }
    return 0;
}

bool CMemoryBlockBase::startsWith(const IMemoryBlock& other) const
{
    const std::int32_t otherSize = other.getSize();
    if (m_size < otherSize)
        return false;
    // An empty prefix matches without memcmp, since an empty block may have a null data pointer.
    return otherSize == 0 || std::memcmp(m_data, other.getData(), static_cast<std::size_t>(otherSize)) == 0;
}

void CMemoryBlockBase::remove(std::int32_t offset, std::int32_t count)
{
    makeWritable();
    // Size 10, offset 2, count 3: the tail is 5, bytes 5 to 9 move to 2 to 6, and the size becomes
    // 7. The ranges can overlap, hence memmove.
    const std::int32_t tail = m_size - offset - count;
    if (tail > 0)
        std::memmove(m_data + offset, m_data + offset + count, static_cast<std::size_t>(tail));
    setSize(m_size - count);
}

void CMemoryBlockBase::append(const void* bytes, std::int32_t n)
{
    const std::int32_t old = m_size;
    setSize(old + n);
    if (n > 0)
        std::memcpy(m_data + old, bytes, static_cast<std::size_t>(n));
}

void CMemoryBlockBase::writeTo(IDataWriter& writer)
{
    writer.writeInt32(m_size);
    if (m_size > 0)
        writer.write(m_data, m_size);
}

bool CMemoryBlockBase::readFrom(IDataReader& reader)
{
    const std::int32_t count = reader.readInt32();
    if (count < 0)
        throw CParseError(String("Negative byte count in a serialised memory block."));
    setSize(count);
    if (count > 0)
        reader.readFully(m_data, count);
    return true;
}

CMemoryBlock::CMemoryBlock(std::int32_t n, const void* bytes)
{
    if (n <= 0)
        return;
    if (bytes)
        assign(bytes, n);
    else
        setSize(n);
}

CMemoryBlock::~CMemoryBlock()
{
    if (m_owned)
        std::free(m_data);
}

void CMemoryBlock::reserve(std::int32_t n)
{
    unsigned char* buffer = nullptr;
    if (n >= 1) {
        buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(n)));
        if (!buffer)
            throw std::bad_alloc();
    }
    // Truncated before the copy, so that no more than n bytes go into the new buffer; with n <= 0
    // the size becomes 0 and the null buffer is not touched.
    if (n < m_size)
        m_size = std::max(n, 0);
    if (m_size > 0)
        std::memcpy(buffer, m_data, static_cast<std::size_t>(m_size));
    if (m_owned)
        std::free(m_data);
    m_data = buffer;
    m_capacity = std::max(n, 0);
    m_owned = true;
    // Released only after the copy, as the foreign bytes may live only through the keeper.
    m_keeper.reset();
}

void CMemoryBlock::assign(const void* bytes, std::int32_t n)
{
    setSize(n);
    if (n > 0)
        std::memmove(m_data, bytes, static_cast<std::size_t>(n));
}

void CMemoryBlock::makeWritable()
{
    // reserve reallocates even at an unchanged capacity, which is what gives the block its own
    // copy.
    if (!m_owned)
        reserve(m_capacity);
}

P<IMemoryBlock> newMemoryBlock(std::int32_t n)
{
    return adoptPtr<IMemoryBlock>(new CMemoryBlock(n, nullptr));
}

void releaseMemory(void* block) noexcept
{
    std::free(block);
}

} // namespace peru
