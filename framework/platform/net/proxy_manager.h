#pragma once
// Whether a request for a scheme and host goes through a proxy, and which one. The settings are
// read anew at every request. They come from the environment (http_proxy and no_proxy, either
// case), translated into the proxy-server and bypass strings of the proxy parser below.
#include <string>

#include "framework/core/io/uri.h"

namespace peru::net {

struct IProxyManager : virtual IBase
{
    // A "tcp" URI of the proxy host and, when the setting names one above 0, its port; null for
    // a direct connection.
    virtual P<IURI> getProxy(const String& scheme, const String& host) = 0;
};

// The user's proxy settings: a fixed proxy, "scheme=host:port" entries (or "host:port" for every
// scheme) separated by ";", and a ";"-separated bypass list of host patterns and "<local>".
struct ProxySettings
{
    bool useProxy = false;
    std::string server;
    std::string bypass;
    // Set when a setting could not be read; getProxy then raises the parse error.
    std::string error;
};

// The answer of the proxy parser for one request; raises the integer-parse error for a port
// that does not start with a digit.
P<IURI> decideProxy(const ProxySettings& settings, const String& scheme, const String& host);

// Whether the bypass list sends the host direct.
bool isBypassed(const std::string& bypass, const std::string& host);

// The settings that the environment values (null: unset) of http_proxy and no_proxy give.
ProxySettings translateProxyEnvironment(const char* httpProxy, const char* noProxy);

namespace win32 {

class CProxyManager : public CObject, public virtual IProxyManager
{
public:
    P<IURI> getProxy(const String& scheme, const String& host) override;

    // The current settings of the environment; nothing is cached.
    static ProxySettings readSettings();
};

} // namespace win32

P<IProxyManager>& getProxyManager();
void createProxyManager(P<IProxyManager>& out);

} // namespace peru::net
