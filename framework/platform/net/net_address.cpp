/*
 * Converts IPv4 addresses between dotted text and a 32-bit number, and implements copying,
 * comparing and printing for the plain and the TCP address. Both classes share parseDottedIP() and
 * dottedIPText(), which are inverse to each other for text without leading zeros.
 */
#include "framework/platform/net/net_address.h"

#include <string>

#include "framework/core/error/error.h"
#include "framework/core/text/number_conversion.h"

namespace peru::net {

namespace {
[[noreturn]] void throwIPError()
{
    throw CParseError("Error parsing IP address.");
}
} // namespace

std::uint32_t parseDottedIP(const String& text)
{
    const std::string bytes = text.str();
    std::size_t at = 0;
    std::uint32_t ip = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= bytes.size() || bytes[at] != '.')
                throwIPError();
            ++at;
        }
        if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9')
            throw CParseError("Error parsing integer.");
        std::uint32_t value = 0;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
            // Numbers are decimal even with leading zeros, so "010" is 10. Checking after each
            // digit stops "256" at its third digit and keeps value from overflowing on long input.
            value = value * 10 + static_cast<std::uint32_t>(bytes[at] - '0');
            if (value > 255)
                throwIPError();
            ++at;
        }
        ip = (ip << 8) + value;
    }
    if (at != bytes.size())
        throwIPError();
    return ip;
}

String dottedIPText(std::uint32_t ip)
{
    return intToString(static_cast<std::int32_t>(ip >> 24)) + "." +
           intToString(static_cast<std::int32_t>((ip >> 16) & 0xFF)) + "." +
           intToString(static_cast<std::int32_t>((ip >> 8) & 0xFF)) + "." +
           intToString(static_cast<std::int32_t>(ip & 0xFF));
}

P<INetAddress> CIPAddress::clone() const
{
    return P<INetAddress>(adoptPtr(new CIPAddress(m_ip)));
}

bool CIPAddress::equals(IBase* other) const
{
    const IIPAddress* address = interfaceCast<IIPAddress>(other);
    // Only the IP counts, so an ITCPAddress with the same IP is equal whatever its port.
    return address && address->getIP() == m_ip;
}

void CIPAddress::parseIP(const String& text)
{
    m_ip = parseDottedIP(text);
}

String CIPAddress::toString() const
{
    return dottedIPText(m_ip);
}

P<INetAddress> CTCPAddress::clone() const
{
    return P<INetAddress>(adoptPtr(new CTCPAddress(m_ip, m_port)));
}

bool CTCPAddress::equals(IBase* other) const
{
    const ITCPAddress* address = interfaceCast<ITCPAddress>(other);
    return address && address->getIP() == m_ip && address->getPort() == m_port;
}

void CTCPAddress::parseIP(const String& text)
{
    // A parse error leaves the old IP in place, since the assignment is not reached. The port is
    // not touched.
    m_ip = parseDottedIP(text);
}

String CTCPAddress::toString() const
{
    // Only -1 hides the port; port 0 is printed as ":0".
    if (m_port == -1)
        return dottedIPText(m_ip);
    return dottedIPText(m_ip) + ":" + intToString(m_port);
}

} // namespace peru::net
