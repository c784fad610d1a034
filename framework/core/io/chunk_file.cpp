#include "framework/core/io/chunk_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "framework/core/error/error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/stream.h"
#include "framework/core/object/services.h"

namespace chf {

namespace {

constexpr std::int64_t kHeaderSize = 12;
constexpr std::int32_t kBlockSize = 65536;

std::int64_t readInt64(IStream& stream)
{
    unsigned char bytes[8];
    stream.read(bytes, 8);
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return static_cast<std::int64_t>(value);
}

void writeInt64(IStream& stream, std::int64_t value)
{
    unsigned char bytes[8];
    auto v = static_cast<std::uint64_t>(value);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(v);
        v >>= 8;
    }
    stream.write(bytes, 8);
}

[[noreturn]] void throwBadLength()
{
    throw peru::CParseError(peru::String("A chunk's length does not fit in its enclosing list."));
}

} // namespace

// --- base stream ---

void CBaseStream::release()
{
    if (--m_refCount == 0)
        delete this;
}

void CBaseStream::insertSpace(std::int64_t count)
{
    if (count == 0)
        return;
    const std::int64_t p = getPosition();
    const std::int64_t s = getSize();
    const std::int64_t first = std::max(p, s - m_copyBufferSize);
    if (first + count > s)
        extend(first + count);
    m_copyBuffer.resize(static_cast<std::size_t>(m_copyBufferSize));
    // From the end down, so that no byte is overwritten before it has moved.
    for (std::int64_t blockEnd = s; blockEnd > p;) {
        const std::int64_t blockStart = std::max(p, blockEnd - m_copyBufferSize);
        const auto length = static_cast<std::int32_t>(blockEnd - blockStart);
        seek(blockStart);
        read(m_copyBuffer.data(), length);
        seek(blockStart + count);
        write(m_copyBuffer.data(), length);
        blockEnd = blockStart;
    }
    seek(p);
}

void CBaseStream::removeSpace(std::int64_t count)
{
    if (count == 0)
        return;
    const std::int64_t p = getPosition();
    const std::int64_t s = getSize();
    m_copyBuffer.resize(static_cast<std::size_t>(m_copyBufferSize));
    for (std::int64_t from = p + count; from < s;) {
        const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(m_copyBufferSize, s - from));
        seek(from);
        read(m_copyBuffer.data(), length);
        seek(from - count);
        write(m_copyBuffer.data(), length);
        from += length;
    }
    truncate(s - count);
    seek(p);
}

// --- framework stream ---

CPeruFileStream::CPeruFileStream(const peru::String& path, std::int32_t share)
{
    peru::P<peru::IURI> uri;
    peru::pathToURI(uri, path);
    m_stream = peru::getStreamManager()->openSeekableInStream(*uri, share);
}

CPeruFileStream::CPeruFileStream(const peru::P<peru::IBase>& stream) : m_stream(stream) {}

std::int64_t CPeruFileStream::getPosition()
{
    return peru::checkedInterfaceCast<peru::IStreamBase>(m_stream.get())->getPosition();
}

std::int64_t CPeruFileStream::getSize()
{
    return peru::checkedInterfaceCast<peru::IStreamBase>(m_stream.get())->getSize();
}

void CPeruFileStream::seek(std::int64_t position)
{
    auto* seekable = peru::interfaceCast<peru::ISeekableStream>(m_stream.get());
    if (!seekable)
        throw std::runtime_error("chunk file stream cannot seek");
    seekable->seekFromStart(position);
}

void CPeruFileStream::write(const void* bytes, std::int32_t count)
{
    auto* out = peru::interfaceCast<peru::IOutStream>(m_stream.get());
    if (!out)
        throw std::runtime_error("chunk file stream is read-only");
    out->write(bytes, count);
}

void CPeruFileStream::read(void* bytes, std::int32_t count)
{
    auto* in = peru::interfaceCast<peru::IInStream>(m_stream.get());
    if (!in)
        throw std::runtime_error("chunk file stream cannot read");
    in->readFully(bytes, count);
}

void CPeruFileStream::removeSpace(std::int64_t count)
{
    if (count != 0)
        truncate(getSize() - count);
}

void CPeruFileStream::truncate(std::int64_t)
{
    throw std::runtime_error("chunk file stream cannot truncate");
}

void CPeruFileStream::extend(std::int64_t newSize)
{
    const std::int64_t old = getPosition();
    const std::int64_t size = getSize();
    const std::int64_t grow = newSize - size;
    if (grow <= 0 || grow >= (std::int64_t(1) << 32))
        throw std::runtime_error("chunk file stream cannot grow by that much");
    seek(size);
    const std::vector<unsigned char> zeros(static_cast<std::size_t>(std::min<std::int64_t>(grow, kBlockSize)), 0);
    for (std::int64_t left = grow; left > 0;) {
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(left, kBlockSize));
        write(zeros.data(), n);
        left -= n;
    }
    if (getSize() != newSize)
        throw std::runtime_error("chunk file stream did not grow");
    seek(old);
}

// --- payload view ---

CChunkStream::CChunkStream(IChunkHolder* holder, IStream* root, std::int64_t start, std::int64_t length)
    : m_holder(holder), m_root(root), m_start(start), m_length(length), m_savedLength(length)
{
    if (m_holder)
        m_holder->addRef();
    m_root->addRef();
}

CChunkStream::~CChunkStream() = default;

void CChunkStream::release()
{
    if (--m_refCount != 0)
        return;
    finish();
    delete this;
}

void CChunkStream::finish()
{
    if (m_length != m_savedLength && !m_removed) {
        // The last release cannot report a failure; the edits that changed the length already wrote.
        try {
            m_root->seek(m_start - 8);
            writeInt64(*m_root, m_length);
            m_savedLength = m_length;
        } catch (...) {
        }
    }
    if (m_holder) {
        m_holder->detach(this);
        m_holder->release();
        m_holder = nullptr;
    }
    m_root->release();
    m_root = nullptr;
}

void CChunkStream::read(void* bytes, std::int32_t count)
{
    m_root->seek(m_start + m_position);
    m_root->read(bytes, count);
    m_position = std::min(m_position + count, m_length);
}

void CChunkStream::write(const void* bytes, std::int32_t count)
{
    if (m_position + count > m_length) {
        const std::int64_t grow = m_position + count - m_length;
        const std::int64_t at = m_start + m_length;
        m_root->seek(at);
        m_root->insertSpace(grow);
        if (m_holder)
            m_holder->spaceInserted(this, at, grow);
        m_length += grow;
    }
    m_root->seek(m_start + m_position);
    m_root->write(bytes, count);
    m_position += count;
}

void CChunkStream::insertSpace(std::int64_t count)
{
    const std::int64_t at = m_start + m_position;
    m_root->seek(at);
    m_root->insertSpace(count);
    spaceInserted(this, at, count);
    if (!isIterator() && m_holder)
        m_holder->spaceInserted(this, at, count);
}

void CChunkStream::removeSpace(std::int64_t count)
{
    const std::int64_t at = m_start + m_position;
    m_root->seek(at);
    m_root->removeSpace(count);
    spaceRemoved(this, at, count);
    if (!isIterator() && m_holder)
        m_holder->spaceRemoved(this, at, count);
}

void CChunkStream::adjustInserted(std::int64_t at, std::int64_t count)
{
    if (at < m_start)
        m_start += count;
    else if (at <= m_start + m_length)
        m_length += count;
}

void CChunkStream::adjustRemoved(std::int64_t at, std::int64_t count)
{
    if (at >= m_start) {
        if (at <= m_start + m_length)
            m_length -= count;
    } else if (at + count < m_start + m_length) {
        m_start -= count;
    } else {
        m_removed = true;
    }
}

void CChunkStream::spaceInserted(IStream*, std::int64_t at, std::int64_t count)
{
    adjustInserted(at, count);
}

void CChunkStream::spaceRemoved(IStream*, std::int64_t at, std::int64_t count)
{
    adjustRemoved(at, count);
}

// --- chunk list ---

CChunkIterator::CChunkIterator(IChunkHolder* holder, IStream* root, std::int64_t start, std::int64_t length)
    : CChunkStream(holder, root, start, length)
{}

void CChunkIterator::detach(CChunkStream* child)
{
    if (child->m_previous)
        child->m_previous->m_next = child->m_next;
    else if (m_children == child)
        m_children = child->m_next;
    if (child->m_next)
        child->m_next->m_previous = child->m_previous;
    child->m_next = child->m_previous = nullptr;
}

void CChunkIterator::insertSpace(std::int64_t count)
{
    CChunkStream::insertSpace(count);
}

void CChunkIterator::removeSpace(std::int64_t count)
{
    CChunkStream::removeSpace(count);
}

void CChunkIterator::spaceInserted(IStream* source, std::int64_t at, std::int64_t count)
{
    const std::int64_t oldStart = m_start;
    const std::int64_t header = oldStart + m_currentOffset;
    adjustInserted(at, count);
    if (at >= oldStart) {
        if (at <= header)
            m_currentOffset += count;
        else if (m_hasCurrent && at >= header + kHeaderSize && at <= header + kHeaderSize + m_currentLength)
            m_currentLength += count;
    }
    for (CChunkStream* child = m_children; child; child = child->m_next) {
        if (child != source)
            child->spaceInserted(nullptr, at, count);
    }
    if (source && m_holder)
        m_holder->spaceInserted(this, at, count);
}

void CChunkIterator::spaceRemoved(IStream* source, std::int64_t at, std::int64_t count)
{
    const std::int64_t oldStart = m_start;
    const std::int64_t header = oldStart + m_currentOffset;
    adjustRemoved(at, count);
    if (at >= oldStart) {
        if (at + count <= header && at < header)
            m_currentOffset -= count;
        else if (m_hasCurrent && at == header) {
            m_hasCurrent = false;
            m_currentId = 0;
            m_currentLength = 0;
        } else if (m_hasCurrent && at >= header + kHeaderSize && at <= header + kHeaderSize + m_currentLength)
            m_currentLength -= count;
    }
    for (CChunkStream* child = m_children; child; child = child->m_next) {
        if (child != source)
            child->spaceRemoved(nullptr, at, count);
    }
    if (source && m_holder)
        m_holder->spaceRemoved(this, at, count);
}

void CChunkIterator::rewind()
{
    seek(0);
    m_currentOffset = 0;
    m_currentId = 0;
    m_currentLength = 0;
    m_hasCurrent = false;
}

bool CChunkIterator::next()
{
    const std::int64_t offset = m_hasCurrent ? m_currentOffset + kHeaderSize + m_currentLength : m_currentOffset;
    seek(offset);
    m_hasCurrent = false;
    m_currentId = 0;
    m_currentLength = 0;
    m_currentOffset = offset;
    if (offset > m_length - kHeaderSize)
        return false;
    unsigned char id[4];
    read(id, 4);
    std::int64_t length = readInt64(*this);
    // A child that grew has not rewritten its header yet.
    const std::int64_t payload = m_start + offset + kHeaderSize;
    for (CChunkStream* child = m_children; child; child = child->m_next) {
        if (child->getStart() == payload && !child->isRemoved()) {
            length = child->getSize();
            break;
        }
    }
    if (length < 0 || length > m_length - offset - kHeaderSize)
        throwBadLength();
    m_currentId = chunkId({char(id[0]), char(id[1]), char(id[2]), char(id[3]), 0});
    m_currentLength = length;
    m_hasCurrent = true;
    return true;
}

void CChunkIterator::checkCurrent() const
{
    if (!m_hasCurrent)
        throw std::logic_error("no current chunk");
}

CChunkStream* CChunkIterator::openStream()
{
    checkCurrent();
    auto* view = new CChunkStream(this, m_root, m_start + m_currentOffset + kHeaderSize, m_currentLength);
    view->m_next = m_children;
    if (m_children)
        m_children->m_previous = view;
    m_children = view;
    return view;
}

CChunkIterator* CChunkIterator::openIterator()
{
    checkCurrent();
    auto* view = new CChunkIterator(this, m_root, m_start + m_currentOffset + kHeaderSize, m_currentLength);
    view->m_next = m_children;
    if (m_children)
        m_children->m_previous = view;
    m_children = view;
    return view;
}

// --- file ---

CChunkFile::CChunkFile(IStream* root, std::int64_t start, std::int64_t length, const char* type)
    : CChunkIterator(nullptr, root, start, length)
{
    std::memcpy(m_type, type, 8);
    m_type[8] = 0;
}

CChunkFile* CChunkFile::open(IStream& stream)
{
    const std::int64_t position = stream.getPosition();
    char type[8];
    stream.read(type, 8);
    const std::int64_t length = readInt64(stream);
    const std::int64_t start = position + 16;
    if (length < 0 || length > stream.getSize() - start)
        throwBadLength();
    return new CChunkFile(&stream, start, length, type);
}

} // namespace chf
