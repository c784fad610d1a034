#pragma once
// Names to addresses. Names are URIs: "tcp://host:port" and "udp://host:port" name a host and a
// port, "dns:host" a host alone. The process-wide manager asks its resolvers from the last
// registered to the first; the "tcp"/"udp" resolver turns its name into a "dns" name, which the
// DNS resolver looks up (IPv4 only) on a helper thread of its own.
#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/core/io/uri.h"
#include "framework/core/thread/thread.h"
#include "framework/platform/net/net_address.h"

namespace peru::net {

struct INetNameResolution : virtual IBase
{
    virtual P<IURI> getName() = 0;
    virtual bool isDone() = 0;
    // Returns once the resolution is done.
    virtual void wait() = 0;
    // Null while not done and when the name did not resolve.
    virtual P<INetAddress> getAddress() = 0;
    virtual void cancel() = 0;
};

struct INetNameResolver : virtual IBase
{
    // Blocking; null when this resolver does not handle the name or it does not resolve.
    virtual P<INetAddress> resolve(const IURI& name) = 0;
    virtual P<INetAddress> resolveOrThrow(const IURI& name) = 0;
    // Null when this resolver does not handle the name.
    virtual P<INetNameResolution> startResolution(const IURI& name) = 0;
    virtual P<INetNameResolution> startResolutionOrThrow(const IURI& name) = 0;
};

struct INetNameResolverManager : virtual INetNameResolver
{
    virtual void addResolver(const P<INetNameResolver>& resolver) = 0;
    virtual bool removeResolver(const P<INetNameResolver>& resolver) = 0;
};

class CNetNameResolverManager : public CObject, public virtual INetNameResolverManager
{
public:
    CNetNameResolverManager();

    P<INetAddress> resolve(const IURI& name) override;
    P<INetAddress> resolveOrThrow(const IURI& name) override;
    P<INetNameResolution> startResolution(const IURI& name) override;
    P<INetNameResolution> startResolutionOrThrow(const IURI& name) override;
    void addResolver(const P<INetNameResolver>& resolver) override;
    bool removeResolver(const P<INetNameResolver>& resolver) override;

    std::int32_t getResolverCount();
    P<INetNameResolver> getResolver(std::int32_t index);

private:
    // The resolvers, the last added first.
    std::vector<P<INetNameResolver>> snapshot();

    P<IMutex> m_mutex;
    std::vector<P<INetNameResolver>> m_resolvers;
};

class CTCPUDPNameResolver : public CObject, public virtual INetNameResolver
{
public:
    P<INetAddress> resolve(const IURI& name) override;
    P<INetAddress> resolveOrThrow(const IURI& name) override;
    P<INetNameResolution> startResolution(const IURI& name) override;
    P<INetNameResolution> startResolutionOrThrow(const IURI& name) override;

    class CResolution : public CObject, public virtual INetNameResolution
    {
    public:
        CResolution(const IURI& name, const P<INetNameResolution>& inner);
        P<IURI> getName() override { return m_name; }
        bool isDone() override { return m_inner->isDone(); }
        void wait() override { m_inner->wait(); }
        P<INetAddress> getAddress() override;
        void cancel() override { m_inner->cancel(); }

    private:
        P<IURI> m_name;
        P<INetNameResolution> m_inner;
        P<INetAddress> m_address;
    };

private:
    // The "dns" name of a "tcp"/"udp" name; null for another scheme.
    static P<IURI> dnsNameOf(const IURI& name);
    static P<INetAddress> withPort(const IURI& name, const P<INetAddress>& address);
};

namespace win32 {

class CDNSNameResolver : public CObject, public virtual INetNameResolver
{
public:
    CDNSNameResolver();

    P<INetAddress> resolve(const IURI& name) override;
    P<INetAddress> resolveOrThrow(const IURI& name) override;
    P<INetNameResolution> startResolution(const IURI& name) override;
    P<INetNameResolution> startResolutionOrThrow(const IURI& name) override;

    // A "dns" name without authority, query or fragment, with a non-empty path.
    static bool accepts(const IURI& name);

    // The lookup runs on a thread of its own, which sets the done signal itself: nothing has to
    // be dispatched for the answer to arrive.
    class CResolution : public CObject, public virtual INetNameResolution
    {
    public:
        explicit CResolution(const IURI& name);
        ~CResolution() override;

        void start();
        P<IURI> getName() override { return m_name; }
        bool isDone() override;
        void wait() override;
        P<INetAddress> getAddress() override;
        void cancel() override;
        // The socket error code of the failed lookup; 0 when none.
        std::int32_t getError();

    protected:
        // The blocking lookup of the helper thread: true with the IP, or false with the error.
        virtual bool lookUpHost(const std::string& host, std::uint32_t& ip, std::int32_t& error);

    private:
        void lookUp();

        P<IURI> m_name;
        std::string m_host;
        P<ISignal> m_done;
        std::mutex m_guard;
        bool m_pending = false;
        std::int32_t m_error = 0;
        P<INetAddress> m_address;
    };

private:
    P<IMutex> m_mutex;
};

// getaddrinfo's failure as the resolver error number the error texts use.
std::int32_t resolverErrorCode(int gaiError, int savedErrno);

} // namespace win32

P<INetNameResolverManager>& getNetNameResolverManager();
void createNetNameResolverManager(P<INetNameResolverManager>& out);

} // namespace peru::net
