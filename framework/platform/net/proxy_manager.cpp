/*
 * Decides which HTTP proxy, if one is set, a connection goes through. The environment variables
 * are translated into a ProxySettings with a server list and a bypass list of host patterns, and
 * decideProxy() then picks the entry for the scheme and checks the host against the bypass list. A
 * null result means no proxy, while a setting that cannot be read travels in the error field and
 * makes decideProxy() throw. The settings are read afresh for each request to getProxy().
 */
#include "framework/platform/net/proxy_manager.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/object/singleton.h"
#include "framework/core/text/number_conversion.h"
#include "framework/platform/system.h"

namespace peru::net {

namespace {

// The pieces of a ";"-separated list; runs of ";" are skipped.
std::vector<std::string> splitList(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        // Without a further separator find() gives npos, which min() turns into the end of the
        // text; at then passes the size and the loop ends.
        const std::size_t end = std::min(text.find(separator, at), text.size());
        if (end > at)
            pieces.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The cast to unsigned char matters, because std::tolower() is undefined for negative values other
// than EOF, which plain char can hold.
unsigned char lower(char c)
{
    return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

// "*" any run (but a "*" with more pattern after it needs some host left), "?" one character.
bool matchPattern(const char* pattern, const char* host)
{
    for (;;) {
        if (*pattern == '\0')
            return *host == '\0';
        if (*pattern == '*') {
            if (pattern[1] == '\0')
                return true;
            // Tries the rest of the pattern at each position of the host, starting with an empty
            // run for the star. "*.lan" against "pc.lan" fails at "pc.lan" and "c.lan", then
            // matches at ".lan".
            for (const char* rest = host; *rest; ++rest) {
                if (matchPattern(pattern + 1, rest))
                    return true;
            }
            return false;
        }
        if (*host == '\0')
            return false;
        if (*pattern != '?' && lower(*pattern) != lower(*host))
            return false;
        ++pattern;
        ++host;
    }
}

std::string trim(const std::string& text)
{
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from])))
        ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1])))
        --to;
    return text.substr(from, to - from);
}

// Empty text is refused as well, so "host:" with nothing after the colon counts as a bad port.
bool allDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "host[:port]" of an http_proxy value, or a reason why it cannot be read.
std::string translateProxyValue(const std::string& raw, std::string& error)
{
    std::string value = trim(raw);
    const std::size_t schemeEnd = value.find("://");
    if (schemeEnd != std::string::npos) {
        if (!equalsIgnoreCase(value.substr(0, schemeEnd), "http")) {
            error = "the scheme is not http";
            return {};
        }
        value = value.substr(schemeEnd + 3);
    }
    // The authority alone: no path, and no user info (the program sends no proxy credentials).
    value = value.substr(0, value.find('/'));
    // The last "@" is the boundary, so an "@" within the user info does not end up in the host.
    if (const std::size_t at = value.rfind('@'); at != std::string::npos)
        value = value.substr(at + 1);
    std::string host = value;
    std::string port;
    if (const std::size_t colon = value.find(':'); colon != std::string::npos) {
        host = value.substr(0, colon);
        port = value.substr(colon + 1);
        if (!allDigits(port)) {
            error = "the port is not a number";
            return {};
        }
    }
    if (host.empty()) {
        error = "it names no host";
        return {};
    }
    return port.empty() ? host : host + ":" + port;
}

} // namespace

// One matching entry is enough. "<local>" is a keyword for host names without a dot and is not
// tried as a pattern.
bool isBypassed(const std::string& bypass, const std::string& host)
{
    for (const std::string& entry : splitList(bypass, ';')) {
        if (entry == "<local>") {
            if (host.find('.') == std::string::npos)
                return true;
            continue;
        }
        if (matchPattern(entry.c_str(), host.c_str()))
            return true;
    }
    return false;
}

P<IURI> decideProxy(const ProxySettings& settings, const String& scheme, const String& host)
{
    // Throwing keeps a broken setting apart from "no proxy", which is the null result below.
    if (!settings.error.empty())
        throw CParseError("Error parsing integer.");
    if (!settings.useProxy)
        return nullptr;
    const std::string wanted = scheme.str();
    std::string proxyHost;
    std::int32_t proxyPort = 0;
    for (const std::string& entry : splitList(settings.server, ';')) {
        std::string name;
        std::string value = entry;
        if (const std::size_t equals = entry.find('='); equals != std::string::npos) {
            name = entry.substr(0, equals);
            value = entry.substr(equals + 1);
        }
        // An entry without "name=" serves as the fallback for each scheme. It is remembered while
        // the search goes on, a later fallback replaces it, and an exact match ends the loop. With
        // "a:3128;http=b:8080", "http" gets b:8080 and "ftp" gets a:3128.
        const bool matches = equalsIgnoreCase(name, wanted);
        if (!matches && !name.empty())
            continue;
        std::int32_t port = 0;
        std::string entryHost = value;
        if (const std::size_t colon = value.find(':'); colon != std::string::npos) {
            entryHost = value.substr(0, colon);
            std::int32_t used = 0;
            port = scanInt(String(value.substr(colon + 1)), &used);
        }
        proxyHost = entryHost;
        proxyPort = port;
        if (matches)
            break;
    }
    // Also reached when the matching entry has an empty value, as in "http=", which thus means a
    // direct connection for that scheme.
    if (proxyHost.empty())
        return nullptr;
    if (isBypassed(settings.bypass, host.str()))
        return nullptr;
    // A port of 0, the value for an entry without one, leaves the port out of the URI.
    return createURI(String("tcp"), String::null(), String(proxyHost),
                     proxyPort > 0 ? intToString(proxyPort) : String::null(), String::null(), String::null(),
                     String::null());
}

ProxySettings translateProxyEnvironment(const char* httpProxy, const char* noProxy)
{
    ProxySettings settings;
    // An unset variable and a blank one both leave the default settings, without an error.
    if (!httpProxy || trim(httpProxy).empty())
        return settings;
    std::string error;
    const std::string server = translateProxyValue(httpProxy, error);
    if (!error.empty()) {
        settings.error = error;
        return settings;
    }
    settings.useProxy = true;
    // The "http=" prefix limits the proxy to that scheme; decideProxy() finds no entry for others.
    settings.server = "http=" + server;
    if (noProxy) {
        for (const std::string& piece : splitList(noProxy, ',')) {
            std::string entry = trim(piece);
            // Address ranges have no counterpart among the host patterns.
            if (entry.empty() || entry.find('/') != std::string::npos)
                continue;
            if (entry == "*") {
                settings.bypass += "*;";
                continue;
            }
            // The leading dot is dropped because both forms are built below: ".lan" and "lan" each
            // give "lan;*.lan;".
            if (entry.front() == '.')
                entry.erase(0, 1);
            if (entry.empty())
                continue;
            // Two patterns are needed, since "*.lan" does not match the bare host "lan".
            settings.bypass += entry + ";*." + entry + ";";
        }
    }
    return settings;
}

namespace win32 {

namespace {
// The lower-case name first, as most programs read it.
const char* environmentValue(const char* lowerName, const char* upperName, const char** used)
{
    // Only an unset variable falls through to the upper-case name. A lower-case variable set to
    // empty text still wins and so switches off an upper-case proxy.
    const char* value = std::getenv(lowerName);
    *used = lowerName;
    if (!value) {
        value = std::getenv(upperName);
        *used = upperName;
    }
    return value;
}
} // namespace

ProxySettings CProxyManager::readSettings()
{
    const char* proxyName = nullptr;
    const char* bypassName = nullptr;
    const char* proxy = environmentValue("http_proxy", "HTTP_PROXY", &proxyName);
    const char* bypass = environmentValue("no_proxy", "NO_PROXY", &bypassName);
    ProxySettings settings = translateProxyEnvironment(proxy, bypass);
    // proxy cannot be null here, because translateProxyEnvironment() returns without an error for
    // a null value. The variable's name is added so that the log shows which one to correct.
    if (!settings.error.empty())
        settings.error = std::string(proxyName) + ": cannot use the proxy setting '" + proxy + "': " + settings.error;
    return settings;
}

P<IURI> CProxyManager::getProxy(const String& scheme, const String& host)
{
    const ProxySettings settings = readSettings();
    // A proxy the user set is never bypassed silently: the request fails, and the log says why.
    if (!settings.error.empty())
        ::peru::win32::logSystemLine(settings.error + ".");
    return decideProxy(settings, scheme, host);
}

} // namespace win32

void createProxyManager(P<IProxyManager>& out)
{
    createInto<win32::CProxyManager>(out);
}

P<IProxyManager>& getProxyManager()
{
    return singletonInstance<IProxyManager, &createProxyManager>();
}

} // namespace peru::net
