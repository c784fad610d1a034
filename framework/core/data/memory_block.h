#pragma once
// The framework's reference-counted, growable byte buffer. Callers read and write the bytes in
// place through getData(); the pointer stays valid until the next operation that may reallocate.
// Growth is exact: every growth beyond the capacity reallocates to the size asked for. A block
// is not locked; it belongs to one thread at a time. Counts and ranges are not checked.
#include <cstddef>
#include <cstdint>

#include "framework/core/data/serializable.h"
#include "framework/core/object/object.h"

namespace peru {

struct IMemoryBlock : virtual IBase, virtual ISerializable
{
    // Reallocates to exactly n bytes, also when n is the capacity; truncates when n < size.
    virtual void reserve(std::int32_t n) = 0;
    virtual void ensureCapacity(std::int32_t n) = 0;
    virtual std::int32_t getCapacity() const = 0;
    // Bytes that become part of the block by growing are not initialised.
    virtual void setSize(std::int32_t n) = 0;
    virtual std::int32_t getSize() const = 0;
    // Every byte set to the low 8 bits of value.
    virtual void fill(std::int32_t value) = 0;
    virtual void* getData() = 0;
    virtual const void* getData() const = 0;
    virtual void assign(const void* bytes, std::int32_t n) = 0;
    // The size difference when the sizes differ, else -1, 0 or +1 by the first differing byte.
    virtual std::int32_t compare(const IMemoryBlock& other) const = 0;
    virtual bool startsWith(const IMemoryBlock& other) const = 0;
    virtual void remove(std::int32_t offset, std::int32_t count) = 0;
    virtual void append(const void* bytes, std::int32_t n) = 0;
    // Gives a block that refers to foreign bytes a buffer of its own before bytes change in place.
    virtual void makeWritable() = 0;
};

// The fields every block shares and every operation that needs no allocation policy.
class CMemoryBlockBase : public CObject, public virtual IMemoryBlock
{
public:
    void ensureCapacity(std::int32_t n) override;
    std::int32_t getCapacity() const override { return m_capacity; }
    void setSize(std::int32_t n) override;
    std::int32_t getSize() const override { return m_size; }
    void fill(std::int32_t value) override;
    void* getData() override { return m_data; }
    const void* getData() const override { return m_data; }
    std::int32_t compare(const IMemoryBlock& other) const override;
    bool startsWith(const IMemoryBlock& other) const override;
    void remove(std::int32_t offset, std::int32_t count) override;
    void append(const void* bytes, std::int32_t n) override;
    // The size as a 32-bit integer, then the bytes.
    void writeTo(IDataWriter& writer) override;
    // A negative count raises CParseError before the block changes; a stream that ends early
    // raises CEndOfStreamError and leaves the block at the announced size.
    bool readFrom(IDataReader& reader) override;

protected:
    CMemoryBlockBase() = default;
    CMemoryBlockBase(const CMemoryBlockBase&) = delete;
    CMemoryBlockBase& operator=(const CMemoryBlockBase&) = delete;

    unsigned char* m_data = nullptr;
    std::int32_t m_capacity = 0;
    std::int32_t m_size = 0;
};

class CMemoryBlock : public CMemoryBlockBase
{
public:
    // n <= 0: an empty block without a buffer. Otherwise n bytes, copied from bytes when given,
    // else not initialised.
    explicit CMemoryBlock(std::int32_t n = 0, const void* bytes = nullptr);
    ~CMemoryBlock() override;

    void reserve(std::int32_t n) override;
    void assign(const void* bytes, std::int32_t n) override;
    void makeWritable() override;

private:
    // Keeps foreign bytes alive while the block does not own them.
    P<IBase> m_keeper;
    bool m_owned = true;
};

P<IMemoryBlock> newMemoryBlock(std::int32_t n);

// Frees a block that the framework's allocator (the C library's malloc) gave out; null is allowed.
void releaseMemory(void* block) noexcept;

} // namespace peru
