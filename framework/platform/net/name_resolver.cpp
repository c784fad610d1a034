/*
 * Turns network names into addresses through resolvers that call back into the manager that asked
 * them. A "tcp" name reaches CTCPUDPNameResolver, which rewrites it as a "dns" name and sends that
 * through the same manager; CDNSNameResolver then accepts it and starts a lookup thread. The
 * thread stores its answer under m_guard and announces it with m_done, and the outer resolution
 * adds the port when its address is fetched. A name that no resolver handles gives null from the
 * plain calls and an error from the OrThrow calls.
 */
#include "framework/platform/net/name_resolver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <sys/socket.h>

#include "framework/core/data/worker.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/object/services.h"
#include "framework/core/object/singleton.h"
#include "framework/platform/net/connection.h"
#include "framework/platform/system.h"

namespace peru::net {

// ---- manager ----

CNetNameResolverManager::CNetNameResolverManager()
{
    initMutexMember(m_mutex);
}

std::vector<P<INetNameResolver>> CNetNameResolverManager::snapshot()
{
    // The resolvers are asked outside the lock: a resolver may create services under the
    // singletons' creation lock, which is taken before this one when the manager is made.
    CMutexLocker lock(m_mutex);
    // The reverse iterators put the newest resolver first. The copy holds references, so a
    // resolver removed during a running query can still be asked by that query.
    return std::vector<P<INetNameResolver>>(m_resolvers.rbegin(), m_resolvers.rend());
}

P<INetAddress> CNetNameResolverManager::resolve(const IURI& name)
{
    // A null answer does not tell "not my scheme" from "not found", so the search goes on to the
    // next resolver in both cases. The lock is free here, which lets CTCPUDPNameResolver call this
    // method again for the "dns" name.
    for (const P<INetNameResolver>& resolver : snapshot()) {
        if (P<INetAddress> address = resolver->resolve(name))
            return address;
    }
    return nullptr;
}

P<INetAddress> CNetNameResolverManager::resolveOrThrow(const IURI& name)
{
    P<INetAddress> address = resolve(name);
    if (!address)
        throw CURIError(localize("peru.net.CNetNameResolverManager.CannotResolveName",
                                 "Error resolving the network name '%URI%'."),
                        cloneURI(name));
    return address;
}

P<INetNameResolution> CNetNameResolverManager::startResolution(const IURI& name)
{
    // The first resolver that accepts the name wins. A non-null resolution only means that a
    // lookup was begun; the name may still turn out to have no address.
    for (const P<INetNameResolver>& resolver : snapshot()) {
        if (P<INetNameResolution> resolution = resolver->startResolution(name))
            return resolution;
    }
    return nullptr;
}

P<INetNameResolution> CNetNameResolverManager::startResolutionOrThrow(const IURI& name)
{
    P<INetNameResolution> resolution = startResolution(name);
    if (!resolution)
        throw CURIError(localize("peru.net.CNetNameResolverManager.NamingSchemeNotSupported",
                                 "Error resolving the network name '%URI%'. The naming scheme is not supported."),
                        cloneURI(name));
    return resolution;
}

void CNetNameResolverManager::addResolver(const P<INetNameResolver>& resolver)
{
    CMutexLocker lock(m_mutex);
    m_resolvers.push_back(resolver);
}

// Compares by object identity and removes one entry, the earliest registered. A resolver that was
// added twice therefore stays registered once and needs a second call.
bool CNetNameResolverManager::removeResolver(const P<INetNameResolver>& resolver)
{
    CMutexLocker lock(m_mutex);
    for (auto it = m_resolvers.begin(); it != m_resolvers.end(); ++it) {
        if (it->get() == resolver.get()) {
            m_resolvers.erase(it);
            return true;
        }
    }
    return false;
}

std::int32_t CNetNameResolverManager::getResolverCount()
{
    CMutexLocker lock(m_mutex);
    return static_cast<std::int32_t>(m_resolvers.size());
}

// The index counts in order of registration, the reverse of the order of asking: index 0 is the
// resolver asked last. An index out of range gives null, which also covers a list that shrank
// after getResolverCount().
P<INetNameResolver> CNetNameResolverManager::getResolver(std::int32_t index)
{
    CMutexLocker lock(m_mutex);
    if (index < 0 || index >= static_cast<std::int32_t>(m_resolvers.size()))
        return nullptr;
    return m_resolvers[static_cast<std::size_t>(index)];
}

// ---- "tcp" and "udp" names ----

P<IURI> CTCPUDPNameResolver::dnsNameOf(const IURI& name)
{
    if (!name.isScheme("tcp") && !name.isScheme("udp"))
        return nullptr;
    return createURI(String("dns"), name.getHost(), String::null(), String::null(), String::null(), String::null(),
                     String::null());
}

P<INetAddress> CTCPUDPNameResolver::withPort(const IURI& name, const P<INetAddress>& address)
{
    if (!address || !name.isScheme("tcp"))
        return nullptr;
    // The port is joined to the bare IP in a new CTCPAddress, so the address object that the inner
    // resolver returned is left unchanged.
    IIPAddress* ip = checkedInterfaceCast<IIPAddress>(address.get());
    return P<INetAddress>(adoptPtr(new CTCPAddress(*ip, name.getPort())));
}

P<INetAddress> CTCPUDPNameResolver::resolve(const IURI& name)
{
    P<IURI> dns = dnsNameOf(name);
    if (!dns)
        return nullptr;
    // This enters the manager a second time. The recursion ends there, since this resolver answers
    // null for the "dns" scheme.
    return withPort(name, getNetNameResolverManager()->resolve(*dns));
}

P<INetAddress> CTCPUDPNameResolver::resolveOrThrow(const IURI& name)
{
    P<IURI> dns = dnsNameOf(name);
    // An unsuitable scheme raises its own error type here, while a host that fails to resolve
    // raises the error of the manager's resolveOrThrow().
    if (!dns)
        throw CURITypeNotSupportedError(cloneURI(name));
    return withPort(name, getNetNameResolverManager()->resolveOrThrow(*dns));
}

P<INetNameResolution> CTCPUDPNameResolver::startResolution(const IURI& name)
{
    P<IURI> dns = dnsNameOf(name);
    if (!dns)
        return nullptr;
    P<INetNameResolution> inner = getNetNameResolverManager()->startResolution(*dns);
    if (!inner)
        return nullptr;
    return P<INetNameResolution>(adoptPtr(new CResolution(name, inner)));
}

P<INetNameResolution> CTCPUDPNameResolver::startResolutionOrThrow(const IURI& name)
{
    P<IURI> dns = dnsNameOf(name);
    if (!dns)
        throw CURITypeNotSupportedError(cloneURI(name));
    P<INetNameResolution> inner = getNetNameResolverManager()->startResolutionOrThrow(*dns);
    return P<INetNameResolution>(adoptPtr(new CResolution(name, inner)));
}

CTCPUDPNameResolver::CResolution::CResolution(const IURI& name, const P<INetNameResolution>& inner)
    : m_name(cloneURI(name)), m_inner(inner)
{
}

P<INetAddress> CTCPUDPNameResolver::CResolution::getAddress()
{
    // Only a non-null address is kept. Asking before the inner lookup is done yields null and
    // leaves the next call free to ask again; once found, the same address object is returned each
    // time.
    if (!m_address)
        m_address = withPort(*m_name, m_inner->getAddress());
    return m_address;
}

// ---- "dns" names ----

namespace win32 {

// EAI_SYSTEM means that the real cause is in errno, so the caller has to pass the value saved
// right after getaddrinfo(). For the other codes savedErrno is ignored.
std::int32_t resolverErrorCode(int gaiError, int savedErrno)
{
    switch (gaiError) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    case EAI_ADDRFAMILY:
        return 11001; // host not found
    case EAI_AGAIN:
        return 11002; // try again
    case EAI_SYSTEM:
        return socketErrorFromErrno(savedErrno);
    default:
        return 11003; // unrecoverable
    }
}

CDNSNameResolver::CDNSNameResolver()
{
    initMutexMember(m_mutex);
}

bool CDNSNameResolver::accepts(const IURI& name)
{
    return name.isScheme("dns") && !name.hasAuthority() && !name.hasQuery() && !name.hasFragment() &&
           !name.getPath().isEmpty();
}

P<INetNameResolution> CDNSNameResolver::startResolution(const IURI& name)
{
    if (!accepts(name))
        return nullptr;
    CMutexLocker lock(m_mutex);
    P<CResolution> resolution = adoptPtr(new CResolution(name));
    // start() has to follow the construction: the thread takes a reference to the resolution,
    // which must already be owned by a smart pointer.
    resolution->start();
    return P<INetNameResolution>(resolution);
}

P<INetNameResolution> CDNSNameResolver::startResolutionOrThrow(const IURI& name)
{
    P<INetNameResolution> resolution = startResolution(name);
    if (!resolution)
        throw CURIError(localize("peru.CDNSNameResolver.UnsupportedNamingScheme",
                                 "The network name '%URI%' could not be resolved to an address because the naming "
                                 "scheme is not supported."),
                        cloneURI(name));
    return resolution;
}

// The blocking form is the asynchronous one followed by wait(), so the lookup still runs on the
// helper thread and a GUI thread that calls this can keep working its windows.
P<INetAddress> CDNSNameResolver::resolve(const IURI& name)
{
    P<INetNameResolution> resolution = startResolution(name);
    if (!resolution)
        return nullptr;
    resolution->wait();
    return resolution->getAddress();
}

P<INetAddress> CDNSNameResolver::resolveOrThrow(const IURI& name)
{
    P<INetNameResolution> resolution = startResolutionOrThrow(name);
    resolution->wait();
    P<INetAddress> address = resolution->getAddress();
    // The cast relies on startResolution() above having made a CResolution. After wait() a null
    // address means that the lookup failed, so getError() holds its code.
    if (!address)
        throw CSocketError(checkedInterfaceCast<CResolution>(resolution.get())->getError());
    return address;
}

CDNSNameResolver::CResolution::CResolution(const IURI& name) : m_name(cloneURI(name)), m_host(name.getPath().str())
{
    createSignal(m_done);
}

CDNSNameResolver::CResolution::~CResolution()
{
    cancel();
}

void CDNSNameResolver::CResolution::start()
{
    {
        std::lock_guard<std::mutex> lock(m_guard);
        // Must be set before the thread exists: lookUp() discards its answer when it finds
        // m_pending false, and isDone() would report the end too early.
        m_pending = true;
    }
    try {
        // The thread holds a reference, so an abandoned resolution lives until its lookup ends.
        P<IThread> thread;
        getThreadManager()->createThread(thread, makeThreadFunction(this, &CResolution::lookUp, true));
    } catch (...) {
        // A thread that cannot be created becomes a finished, failed resolution instead of an
        // exception. The signal is set so that a waiter does not hang, and getError() then gives
        // 11003.
        std::lock_guard<std::mutex> lock(m_guard);
        m_pending = false;
        m_error = 11003;
        m_done->set();
    }
}

bool CDNSNameResolver::CResolution::lookUpHost(const std::string& host, std::uint32_t& ip, std::int32_t& error)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo() from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    // Read at once, before another library call can overwrite errno.
    const int savedErrno = errno;
    if (result != 0) {
        error = resolverErrorCode(result, savedErrno);
        return false;
    }
    bool found = false;
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            ip = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
            found = true;
            break;
        }
    }
    ::freeaddrinfo(list);
    if (!found)
        error = 11004; // no address of the wanted family
    return found;
}

void CDNSNameResolver::CResolution::lookUp()
{
    std::uint32_t ip = 0;
    std::int32_t error = 0;
    // Runs without m_guard, because the lookup can block for long and isDone() and cancel() must
    // stay responsive meanwhile.
    const bool found = lookUpHost(m_host, ip, error);
    std::lock_guard<std::mutex> lock(m_guard);
    // A cancelled resolution ignores its late answer.
    if (!m_pending)
        return;
    if (found)
        m_address = adoptPtr(new CIPAddress(ip));
    else
        m_error = error;
    // Cleared under the same lock that stored the result, so whoever sees isDone() return true
    // also finds the address or the error in place.
    m_pending = false;
    m_done->set();
}

bool CDNSNameResolver::CResolution::isDone()
{
    std::lock_guard<std::mutex> lock(m_guard);
    return !m_pending;
}

void CDNSNameResolver::CResolution::wait()
{
    // A resolution that was never started is not pending, so this returns at once. The signal is
    // awaited in short slices to give the loop a chance to run work() between them.
    while (!isDone()) {
        if (m_done->wait(10))
            break;
        // The GUI thread keeps its windows alive while it waits; the toolkit allows that on the
        // GUI thread only, so other threads just wait.
        if (P<ISystem>& system = getSystem()) {
            auto* native = interfaceCast<::peru::win32::CSystem>(system.get());
            if (native && native->onOwnerThread())
                native->work();
        }
    }
}

P<INetAddress> CDNSNameResolver::CResolution::getAddress()
{
    std::lock_guard<std::mutex> lock(m_guard);
    return m_pending ? nullptr : m_address;
}

// Gives up the answer, not the lookup: getaddrinfo() runs on in its thread and lookUp() drops the
// result. Waiters wake up, getAddress() stays null and the error stays 0. After the end of a
// lookup this does nothing, so a finished result is kept.
void CDNSNameResolver::CResolution::cancel()
{
    std::lock_guard<std::mutex> lock(m_guard);
    if (!m_pending)
        return;
    m_pending = false;
    m_done->set();
}

std::int32_t CDNSNameResolver::CResolution::getError()
{
    std::lock_guard<std::mutex> lock(m_guard);
    return m_error;
}

} // namespace win32

// ---- the process-wide manager ----

void createNetNameResolverManager(P<INetNameResolverManager>& out)
{
    out.reset();
    // Filled through a local pointer, so out receives the manager only with both resolvers
    // registered. The DNS resolver is added last and is thus asked first; it declines "tcp" and
    // "udp" names, which then reach the other one.
    P<INetNameResolverManager> manager = adoptPtr(new CNetNameResolverManager());
    manager->addResolver(P<INetNameResolver>(adoptPtr(new CTCPUDPNameResolver())));
    manager->addResolver(P<INetNameResolver>(adoptPtr(new win32::CDNSNameResolver())));
    out = manager;
}

P<INetNameResolverManager>& getNetNameResolverManager()
{
    return singletonInstance<INetNameResolverManager, &createNetNameResolverManager>();
}

} // namespace peru::net
