#pragma once
// The packets of the encoding worker's link. Both the program and the worker link these classes, so
// they use the framework's streams only. Every integer is int32 little endian; a text is its byte
// count followed by UTF-8; a packet is its type name (as a text) followed by its payload.
#include <cstdint>
#include <map>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/io/stream.h"
#include "framework/core/object/object.h"

namespace mge::slv {

// Texts, bounce buffers and pictures read from the peer are refused above this size, before
// anything is allocated for them.
inline constexpr std::int64_t kMaxPayloadBytes = std::int64_t{64} << 20;

// Function ids of CFunctionCallPacket.
enum FunctionId : std::int32_t {
    kResult = 1,
    kCreateWmfBuilder = 2,
    kCreateFfmpegBuilder = 3,
    kCreateBlurayBuilder = 4,
    kSetMetadataUri = 5,
    kDeleteOutputFiles = 7,
    kCreateEncoder = 8,
    kSetLogFileUri = 9,
    kRun = 10,
    kGraphWork = 11,
    kProgress = 12,
    kAbortQuestion = 13,
    kPicture = 14,
    kMaxFunctionId = 14,
};

class CSlvError : public peru::CError
{
public:
    explicit CSlvError(const peru::String& text) : peru::CError(text, peru::String("mge_slv error")) {}
    peru::P<peru::CException> clone() const override { return peru::adoptPtr<peru::CException>(new CSlvError(*this)); }
};

// The payload primitives; reads raise CSlvError for lengths out of range.
void writeInt32(peru::IOutStream& stream, std::int32_t value);
std::int32_t readInt32(peru::IInStream& stream);
void writeText(peru::IOutStream& stream, const peru::String& text);
peru::String readText(peru::IInStream& stream);

struct IDataPacket : public virtual peru::IBase
{
    virtual peru::String getTypeName() const = 0;
    virtual void read(peru::IInStream& stream) = 0;
    virtual void write(peru::IOutStream& stream) const = 0;
};

class CStringPacket : public IDataPacket, public peru::CObject
{
public:
    CStringPacket() = default;
    explicit CStringPacket(const peru::String& value) : m_value(value) {}
    peru::String getTypeName() const override { return peru::String("CStringPacket"); }
    void read(peru::IInStream& stream) override { m_value = readText(stream); }
    void write(peru::IOutStream& stream) const override { writeText(stream, m_value); }
    peru::String toString() const override;

    const peru::String& getValue() const { return m_value; }
    void setValue(const peru::String& value) { m_value = value; }

private:
    peru::String m_value;
};

class CAckPacket : public IDataPacket, public peru::CObject
{
public:
    peru::String getTypeName() const override { return peru::String("CAckPacket"); }
    void read(peru::IInStream&) override {}
    void write(peru::IOutStream&) const override {}
    peru::String toString() const override { return peru::String("<CAckPacket />"); }
};

class CBouncePacket : public IDataPacket, public peru::CObject
{
public:
    peru::String getTypeName() const override { return peru::String("CBouncePacket"); }
    // A length of 0 or less reads nothing more and leaves the packet as it was.
    void read(peru::IInStream& stream) override;
    void write(peru::IOutStream& stream) const override;
    peru::String toString() const override;

    const std::vector<std::uint8_t>& getData() const { return m_data; }
    void setData(std::vector<std::uint8_t> data) { m_data = std::move(data); }

private:
    std::vector<std::uint8_t> m_data;
};

class CFunctionCallPacket : public IDataPacket, public peru::CObject
{
public:
    CFunctionCallPacket() = default;
    explicit CFunctionCallPacket(std::int32_t id) : m_id(id) {}

    peru::String getTypeName() const override { return peru::String("CFunctionCallPacket"); }
    void read(peru::IInStream& stream) override;
    // Parameters go out in name order.
    void write(peru::IOutStream& stream) const override;
    peru::String toString() const override;

    std::int32_t getId() const { return m_id; }
    void setId(std::int32_t id) { m_id = id; }
    // Each replaces a parameter of the same name.
    void setString(const peru::String& name, const peru::String& value) { m_parameters[name] = value; }
    void setInt(const peru::String& name, std::int32_t value);
    void setBool(const peru::String& name, bool value);
    void setDouble(const peru::String& name, double value);
    // Empty when absent.
    peru::String getString(const peru::String& name) const;
    // 0 when absent or not a number.
    std::int32_t getInt(const peru::String& name) const;
    double getDouble(const peru::String& name) const;
    const std::map<peru::String, peru::String>& getParameters() const { return m_parameters; }

private:
    std::int32_t m_id = 0;
    std::map<peru::String, peru::String> m_parameters;
};

struct IPacketFactory : public virtual peru::IBase
{
    // Null for a type name it does not know.
    virtual peru::P<IDataPacket> create(const peru::String& typeName) = 0;
};

class CDefaultTypesFactory : public IPacketFactory, public peru::CObject
{
public:
    peru::P<IDataPacket> create(const peru::String& typeName) override;
};

class CMgeSlvPacketFactory : public IPacketFactory, public peru::CObject
{
public:
    peru::P<IDataPacket> create(const peru::String& typeName) override;
};

class CDataPacketFactory : public peru::CObject
{
public:
    CDataPacketFactory();
    // Asks the factories in turn; null when none knows the name.
    peru::P<IDataPacket> createPacket(const peru::String& typeName);

private:
    std::vector<peru::P<IPacketFactory>> m_factories;
};

peru::P<CDataPacketFactory>& getPacketFactory();

// The type name, then the payload.
void writePacket(peru::IOutStream& stream, const IDataPacket& packet);
// Raises CSlvError for an unknown type name or a malformed payload.
peru::P<IDataPacket> readPacket(peru::IInStream& stream);

} // namespace mge::slv
