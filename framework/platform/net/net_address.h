#pragma once
// Network addresses: an IPv4 address, and an IPv4 address with a TCP port. Addresses hold the
// IP in host byte order, the first number of the dotted form in the most significant byte.
#include <cstdint>

#include "framework/core/object/object.h"

namespace peru::net {

struct INetAddress : virtual IBase
{
    virtual P<INetAddress> clone() const = 0;
    virtual bool equals(IBase* other) const = 0;
};

struct IIPAddress : virtual INetAddress
{
    // Dotted text; raises CParseError "Error parsing IP address." for anything else.
    virtual void parseIP(const String& text) = 0;
    virtual void setIP(std::uint32_t ip) = 0;
    virtual std::uint32_t getIP() const = 0;
};

struct ITCPAddress : virtual IIPAddress
{
    // -1: no port.
    virtual void setPort(std::int32_t port) = 0;
    virtual std::int32_t getPort() const = 0;
};

class CIPAddress : public CObject, public virtual IIPAddress
{
public:
    explicit CIPAddress(std::uint32_t ip = 0) : m_ip(ip) {}

    P<INetAddress> clone() const override;
    bool equals(IBase* other) const override;
    void parseIP(const String& text) override;
    void setIP(std::uint32_t ip) override { m_ip = ip; }
    std::uint32_t getIP() const override { return m_ip; }
    String toString() const override;

private:
    std::uint32_t m_ip;
};

class CTCPAddress : public CObject, public virtual ITCPAddress
{
public:
    CTCPAddress(const IIPAddress& address, std::int32_t port) : m_ip(address.getIP()), m_port(port) {}
    CTCPAddress(std::uint32_t ip, std::int32_t port) : m_ip(ip), m_port(port) {}
    CTCPAddress(const ITCPAddress& other) : m_ip(other.getIP()), m_port(other.getPort()) {}

    P<INetAddress> clone() const override;
    bool equals(IBase* other) const override;
    void parseIP(const String& text) override;
    void setIP(std::uint32_t ip) override { m_ip = ip; }
    std::uint32_t getIP() const override { return m_ip; }
    void setPort(std::int32_t port) override { m_port = port; }
    std::int32_t getPort() const override { return m_port; }
    // The dotted IP, then ":" and the port when there is one.
    String toString() const override;

private:
    std::uint32_t m_ip;
    std::int32_t m_port;
};

// The IP of dotted text; raises as IIPAddress::parseIP.
std::uint32_t parseDottedIP(const String& text);
String dottedIPText(std::uint32_t ip);

} // namespace peru::net
