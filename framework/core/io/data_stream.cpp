/*
 * Turns 32-bit integers into four bytes, lowest first, and back, moving all four through the
 * wrapped stream in a single call.
 */
#include "framework/core/io/data_stream.h"

namespace peru {

CDataOutStream::CDataOutStream(const P<IOutStream>& stream) : m_stream(stream) {}

void CDataOutStream::writeInt32(std::int32_t value)
{
    // Shifting the unsigned form is well defined for negatives: -2 becomes 0xFFFFFFFE, stored as
    // FE FF FF FF.
    const auto v = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    m_stream->write(bytes, 4);
}

CDataInStream::CDataInStream(const P<IInStream>& stream) : m_stream(stream) {}

std::int32_t CDataInStream::readInt32()
{
    unsigned char bytes[4];
    m_stream->readFully(bytes, 4);
    // Widened before shifting, since a byte of 0x80 or more shifted by 24 would overflow a signed
    // int.
    return static_cast<std::int32_t>(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                     std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
}

} // namespace peru
