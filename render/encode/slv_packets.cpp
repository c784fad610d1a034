/*
 * Defines the byte format of the worker link and the packets that travel on it. A packet is its
 * type name followed by its own body; readPacket passes the name to a process-wide factory, which
 * makes an empty packet that then reads its body. Integers and length-prefixed texts are the
 * building blocks, so the read and write of a type must handle the same fields in the same order.
 * Function-call parameters travel as text, and the typed getters convert them on demand.
 */
#include "render/encode/slv_packets.h"

#include <string>

#include "framework/core/object/singleton.h"
#include "framework/core/text/number_conversion.h"

namespace mge::slv {

// Lowest byte first, whatever the machine's own order: 258 goes out as 2, 1, 0, 0. The unsigned
// copy makes the shifts plain bit moves for negative values too, so -1 becomes four bytes of 255.
void writeInt32(peru::IOutStream& stream, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                   static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    stream.write(bytes, 4);
}

std::int32_t readInt32(peru::IInStream& stream)
{
    std::uint8_t bytes[4];
    stream.readFully(bytes, 4);
    // The bytes are widened to unsigned before shifting; as plain ints, a top byte of 128 or more
    // shifted by 24 would not fit a signed int.
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                     std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

// The length counts bytes, not characters. An empty text is just the four bytes of its zero
// length.
void writeText(peru::IOutStream& stream, const peru::String& text)
{
    const std::string bytes = text.str();
    writeInt32(stream, static_cast<std::int32_t>(bytes.size()));
    if (!bytes.empty())
        stream.write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

peru::String readText(peru::IInStream& stream)
{
    const std::int32_t length = readInt32(stream);
    // Checked before the buffer is made: a negative length would turn into a huge size, and a
    // corrupt one could ask for far too much memory.
    if (length < 0 || length > kMaxPayloadBytes)
        throw CSlvError(peru::String("String length invalid"));
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (length > 0)
        stream.readFully(bytes.data(), length);
    return peru::String(bytes);
}

namespace {

std::string textOf(const peru::String& text)
{
    return text.str();
}

} // namespace

peru::String CStringPacket::toString() const
{
    return peru::String("<CStringPacket>" + textOf(m_value) + "</CStringPacket>");
}

void CBouncePacket::read(peru::IInStream& stream)
{
    const std::int32_t length = readInt32(stream);
    // No data bytes follow a zero length, so nothing more is read and m_data stays as it is.
    if (length <= 0)
        return;
    if (length > kMaxPayloadBytes)
        throw CSlvError(peru::String("Bounce length invalid"));
    // Filled aside and moved in at the end, so m_data is unchanged if the stream fails midway.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
    stream.readFully(data.data(), length);
    m_data = std::move(data);
}

void CBouncePacket::write(peru::IOutStream& stream) const
{
    writeInt32(stream, static_cast<std::int32_t>(m_data.size()));
    if (!m_data.empty())
        stream.write(m_data.data(), static_cast<std::int32_t>(m_data.size()));
}

peru::String CBouncePacket::toString() const
{
    return peru::String("<bounce length=\"" + std::to_string(m_data.size()) + "\" />");
}

void CFunctionCallPacket::read(peru::IInStream& stream)
{
    const std::int32_t id = readInt32(stream);
    // As unsigned, -1 becomes 4294967295, so the single upper bound rejects negative ids as well.
    // The check comes before the packet is changed.
    if (static_cast<std::uint32_t>(id) > kMaxFunctionId)
        throw CSlvError(peru::String("invalid function call id: " + std::to_string(id)));
    m_id = id;
    m_parameters.clear();
    const std::int32_t count = readInt32(stream);
    for (std::int32_t i = 0; i < count; ++i) {
        // The name is read in a statement of its own because an assignment evaluates its right
        // side first; with both reads in one line the value would be taken before the name. A
        // repeated name keeps the last value.
        peru::String name = readText(stream);
        m_parameters[name] = readText(stream);
    }
}

// The parameter count goes ahead of the pairs, since read() has no end mark and loops by that
// number.
void CFunctionCallPacket::write(peru::IOutStream& stream) const
{
    writeInt32(stream, m_id);
    writeInt32(stream, static_cast<std::int32_t>(m_parameters.size()));
    for (const auto& [name, value] : m_parameters) {
        writeText(stream, name);
        writeText(stream, value);
    }
}

peru::String CFunctionCallPacket::toString() const
{
    std::string text = "<CFunctionCallPacket type=\"" + std::to_string(m_id) + "\">\n  <parameters>\n";
    for (const auto& [name, value] : m_parameters)
        text += "    <param>\n      <name>" + textOf(name) + "</name>\n      <value>" + textOf(value) +
                "</value>\n    </param>\n";
    text += "  </parameters>\n</CFunctionCallPacket>";
    return peru::String(text);
}

// Kept as decimal text, the form in which all parameters are stored and sent; getInt parses it
// back.
void CFunctionCallPacket::setInt(const peru::String& name, std::int32_t value)
{
    m_parameters[name] = peru::intToString(value);
}

void CFunctionCallPacket::setBool(const peru::String& name, bool value)
{
    // Written as digits so that getInt reads the flag back as 1 or 0.
    m_parameters[name] = peru::String(value ? "1" : "0");
}

void CFunctionCallPacket::setDouble(const peru::String& name, double value)
{
    m_parameters[name] = peru::doubleToString(value);
}

// A missing parameter and an empty one look the same to the caller.
peru::String CFunctionCallPacket::getString(const peru::String& name) const
{
    const auto found = m_parameters.find(name);
    return found == m_parameters.end() ? peru::String() : found->second;
}

// Missing or unreadable text gives 0 instead of an error, so a caller cannot tell either from a
// real 0.
std::int32_t CFunctionCallPacket::getInt(const peru::String& name) const
{
    const auto found = m_parameters.find(name);
    if (found == m_parameters.end())
        return 0;
    try {
        return peru::parseInt(found->second);
    } catch (const peru::CException&) {
        return 0;
    }
}

double CFunctionCallPacket::getDouble(const peru::String& name) const
{
    const auto found = m_parameters.find(name);
    if (found == m_parameters.end())
        return 0;
    try {
        return peru::parseDouble(found->second);
    } catch (const peru::CException&) {
        return 0;
    }
}

// Null means the name is not known here, which lets createPacket ask the next factory. The names
// must equal what getTypeName() returns, because writePacket sends that text.
peru::P<IDataPacket> CDefaultTypesFactory::create(const peru::String& typeName)
{
    if (typeName == peru::String("CStringPacket"))
        return peru::adoptPtr<IDataPacket>(new CStringPacket());
    if (typeName == peru::String("CAckPacket"))
        return peru::adoptPtr<IDataPacket>(new CAckPacket());
    if (typeName == peru::String("CBouncePacket"))
        return peru::adoptPtr<IDataPacket>(new CBouncePacket());
    return nullptr;
}

peru::P<IDataPacket> CMgeSlvPacketFactory::create(const peru::String& typeName)
{
    if (typeName == peru::String("CFunctionCallPacket"))
        return peru::adoptPtr<IDataPacket>(new CFunctionCallPacket());
    return nullptr;
}

CDataPacketFactory::CDataPacketFactory()
{
    m_factories.push_back(peru::adoptPtr<IPacketFactory>(new CDefaultTypesFactory()));
    m_factories.push_back(peru::adoptPtr<IPacketFactory>(new CMgeSlvPacketFactory()));
}

// Asks the factories in the order they were added; the first one that knows the name decides.
peru::P<IDataPacket> CDataPacketFactory::createPacket(const peru::String& typeName)
{
    for (const auto& factory : m_factories)
        if (peru::P<IDataPacket> packet = factory->create(typeName))
            return packet;
    return nullptr;
}

namespace {

// Has the form singletonInstance takes as its template argument: it fills the holder it is given
// instead of returning the object.
void createPacketFactory(peru::P<CDataPacketFactory>& out)
{
    out = peru::adoptPtr(new CDataPacketFactory());
}

} // namespace

peru::P<CDataPacketFactory>& getPacketFactory()
{
    return peru::singletonInstance<CDataPacketFactory, &createPacketFactory>();
}

// The name goes first because the reader needs it to choose the class that understands the rest.
void writePacket(peru::IOutStream& stream, const IDataPacket& packet)
{
    writeText(stream, packet.getTypeName());
    packet.write(stream);
}

// An unknown name raises before the body is touched. The format has no overall packet length, so
// the reader could not skip such a body to reach the next packet.
peru::P<IDataPacket> readPacket(peru::IInStream& stream)
{
    const peru::String typeName = readText(stream);
    peru::P<IDataPacket> packet = getPacketFactory()->createPacket(typeName);
    if (!packet)
        throw CSlvError(peru::String("Could not create mge_slv packet with type: ") + typeName);
    packet->read(stream);
    return packet;
}

} // namespace mge::slv
