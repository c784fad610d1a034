#pragma once
// Files of nested, typed chunks: an 8-byte file type and an 8-byte length, then a list of chunks,
// each a 4-byte identifier, an 8-byte length and a payload that may itself be a list of chunks.
// Integers are little-endian. Views on payloads can also edit in place: writing past a payload's
// end, inserting and removing bytes; every open view and enclosing chunk follows the change, and a
// changed length is written back into its chunk header when the view is released.
//
// Lengths read from a file are checked against the room in their enclosing list, so a damaged or
// hostile file raises CParseError instead of sending a reader far beyond its data.
//
// The library has its own small object model: counts start at 1 and release() deletes at zero.
#include <cstdint>
#include <vector>

#include "framework/core/object/object.h"

namespace chf {

struct IInterface
{
    virtual ~IInterface() = default;
};

struct IStream : virtual IInterface
{
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual std::int64_t getPosition() = 0;
    virtual std::int64_t getSize() = 0;
    virtual void seek(std::int64_t position) = 0;
    virtual void write(const void* bytes, std::int32_t count) = 0;
    // Exactly count bytes.
    virtual void read(void* bytes, std::int32_t count) = 0;
    // Opens count bytes at the position, moving the rest of the stream up.
    virtual void insertSpace(std::int64_t count) = 0;
    // Deletes count bytes at the position, moving the rest down.
    virtual void removeSpace(std::int64_t count) = 0;
};

// at is an offset in the root stream.
struct IChunkSpaceListener : virtual IInterface
{
    virtual void spaceInserted(IStream* source, std::int64_t at, std::int64_t count) = 0;
    virtual void spaceRemoved(IStream* source, std::int64_t at, std::int64_t count) = 0;
};

class CChunkStream;

struct IChunkHolder : virtual IChunkSpaceListener
{
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual void detach(CChunkStream* child) = 0;
};

// Moves bytes for insertSpace and removeSpace in blocks of 64 KB on top of the subclass's
// position, size, seek, read, write, extend and truncate.
class CBaseStream : public IStream
{
public:
    void addRef() override { ++m_refCount; }
    void release() override;
    void insertSpace(std::int64_t count) override;
    void removeSpace(std::int64_t count) override;

    virtual void truncate(std::int64_t newSize) = 0;
    virtual void extend(std::int64_t newSize) = 0;

protected:
    CBaseStream() = default;
    CBaseStream(const CBaseStream&) = delete;
    CBaseStream& operator=(const CBaseStream&) = delete;
    ~CBaseStream() override = default;

private:
    std::int32_t m_refCount = 1;
    std::vector<unsigned char> m_copyBuffer;
    std::int32_t m_copyBufferSize = 65536;
};

// A framework stream as a chunk-file stream.
class CPeruFileStream : public CBaseStream
{
public:
    // Opens the native file path for reading through the stream manager.
    CPeruFileStream(const peru::String& path, std::int32_t share);
    // A stream of the caller's: seekable, and writable where it is to be edited.
    explicit CPeruFileStream(const peru::P<peru::IBase>& stream);

    std::int64_t getPosition() override;
    std::int64_t getSize() override;
    void seek(std::int64_t position) override;
    void write(const void* bytes, std::int32_t count) override;
    void read(void* bytes, std::int32_t count) override;
    // Framework streams cannot be cut shorter, so removing raises before a byte moves.
    void removeSpace(std::int64_t count) override;
    void truncate(std::int64_t newSize) override;
    void extend(std::int64_t newSize) override;

private:
    peru::P<peru::IBase> m_stream;
};

// A view on one chunk's payload.
class CChunkStream : public IStream, public virtual IChunkSpaceListener
{
public:
    // Takes a reference on the holder (may be null) and the root.
    CChunkStream(IChunkHolder* holder, IStream* root, std::int64_t start, std::int64_t length);

    void addRef() override { ++m_refCount; }
    // The last release writes a changed length into the chunk header.
    void release() override;
    std::int64_t getPosition() override { return m_position; }
    std::int64_t getSize() override { return m_length; }
    void seek(std::int64_t position) override { m_position = position; }
    void write(const void* bytes, std::int32_t count) override;
    void read(void* bytes, std::int32_t count) override;
    void insertSpace(std::int64_t count) override;
    void removeSpace(std::int64_t count) override;
    void spaceInserted(IStream* source, std::int64_t at, std::int64_t count) override;
    void spaceRemoved(IStream* source, std::int64_t at, std::int64_t count) override;

    std::int64_t getStart() const { return m_start; }
    bool isRemoved() const { return m_removed; }

protected:
    ~CChunkStream() override;
    // The header rewrite and the unlinking of the last release.
    void finish();
    // Adjusts this view alone.
    void adjustInserted(std::int64_t at, std::int64_t count);
    void adjustRemoved(std::int64_t at, std::int64_t count);
    virtual bool isIterator() const { return false; }

    IChunkHolder* m_holder;
    IStream* m_root;
    std::int64_t m_start;
    std::int64_t m_length;
    std::int64_t m_position = 0;
    std::int64_t m_savedLength;
    std::int32_t m_refCount = 1;

public:
    // The holder's list of open views.
    CChunkStream* m_next = nullptr;
    CChunkStream* m_previous = nullptr;

protected:
    bool m_removed = false;
};

// A view on a payload that is a chunk list, and the holder of the views on its chunks.
class CChunkIterator : public CChunkStream, public IChunkHolder
{
public:
    CChunkIterator(IChunkHolder* holder, IStream* root, std::int64_t start, std::int64_t length);

    void addRef() override { CChunkStream::addRef(); }
    void release() override { CChunkStream::release(); }
    void detach(CChunkStream* child) override;
    void insertSpace(std::int64_t count) override;
    void removeSpace(std::int64_t count) override;
    void spaceInserted(IStream* source, std::int64_t at, std::int64_t count) override;
    void spaceRemoved(IStream* source, std::int64_t at, std::int64_t count) override;

    void rewind();
    // The next chunk; false at the list's end. A length beyond the list raises CParseError.
    bool next();
    // The current identifier as the 32-bit value of its four bytes in file order.
    std::uint32_t getId() const { return m_currentId; }
    std::int64_t getCurrentLength() const { return m_currentLength; }
    // New views on the current chunk's payload, released by the caller. Without a current chunk
    // they raise std::logic_error.
    CChunkStream* openStream();
    CChunkIterator* openIterator();

protected:
    bool isIterator() const override { return true; }

private:
    void checkCurrent() const;

    CChunkStream* m_children = nullptr;
    std::uint32_t m_currentId = 0;
    std::int64_t m_currentLength = 0;
    std::int64_t m_currentOffset = 0;
    bool m_hasCurrent = false;
};

class CChunkFile : public CChunkIterator
{
public:
    // Reads the type and length at the stream's position; a length beyond the stream raises
    // CParseError. The file takes its own reference on the stream.
    static CChunkFile* open(IStream& stream);
    const char* getType() const { return m_type; }

private:
    CChunkFile(IStream* root, std::int64_t start, std::int64_t length, const char* type);
    char m_type[9];
};

// An identifier from its four characters.
constexpr std::uint32_t chunkId(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

// Holds one reference of a chunk-file object and releases it at the end of the scope.
template <class T> class TChunkRef
{
public:
    explicit TChunkRef(T* object = nullptr) noexcept : m_object(object) {}
    ~TChunkRef()
    {
        if (m_object)
            m_object->release();
    }
    TChunkRef(const TChunkRef&) = delete;
    TChunkRef& operator=(const TChunkRef&) = delete;
    void reset(T* object = nullptr) noexcept
    {
        if (m_object)
            m_object->release();
        m_object = object;
    }
    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }

private:
    T* m_object;
};

} // namespace chf
