#include "framework/platform/mutex.h"

#include "framework/core/error/error.h"
#include "framework/platform/folders.h"
#include "framework/platform/native_paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace peru::win32 {

void CMutexImpl::lock()
{
    m_mutex.lock();
}

void CMutexImpl::unlock()
{
    m_mutex.unlock();
}

bool CMutexImpl::tryLock(std::int32_t)
{
    return m_mutex.try_lock();
}

std::string lockFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        std::string folder = runtime;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (isPrivateFolder(folder))
            return folder;
    }
    // Someone else's folder, or a link planted in its place, must not hold our locks: the next free name serves.
    const char* tmp = std::getenv("TMPDIR");
    return sharedPrivateFolder(tmp && *tmp == '/' ? tmp : "/tmp", "lumetta");
}

std::string lockFilePath(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string file;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '{' || c == '}' ||
            c == '-' || c == '_' || c == '.') {
            file += static_cast<char>(c);
        } else {
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    return lockFolder() + "/lumetta-mutex-" + file + ".lock";
}

// The state of one name within this process: the lock file and which thread owns it how often.
// Owners are told apart by a number no thread ever shares with an earlier one, so a new thread
// that happens to get a dead owner's id never inherits the mutex.
struct CGlobalMutexImpl::Shared
{
    int fd = -1;
    std::mutex guard;
    std::condition_variable released;
    std::uint64_t owner = 0;
    int depth = 0;
    int waiters = 0;

    ~Shared()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Frees the mutex of an owner that is gone or done (guard held).
    void letGo()
    {
        ::flock(fd, LOCK_UN);
        owner = 0;
        depth = 0;
        released.notify_one();
    }
};

namespace {

std::mutex g_namesGuard;
std::map<std::string, std::weak_ptr<CGlobalMutexImpl::Shared>>& names()
{
    static std::map<std::string, std::weak_ptr<CGlobalMutexImpl::Shared>> table;
    return table;
}

std::atomic<std::uint64_t> g_nextOwner{1};

// What a thread owns. When the thread ends still owning a named mutex, the mutex is abandoned: it
// is let go here, so the next waiter takes it without an error, as the system does with a mutex
// whose owning thread died.
struct ThreadOwnership
{
    const std::uint64_t id = g_nextOwner.fetch_add(1);
    std::vector<std::weak_ptr<CGlobalMutexImpl::Shared>> owned;

    ~ThreadOwnership()
    {
        for (const auto& entry : owned) {
            if (auto shared = entry.lock()) {
                std::lock_guard<std::mutex> lock(shared->guard);
                if (shared->owner == id)
                    shared->letGo();
            }
        }
    }

    void forget(const CGlobalMutexImpl::Shared* shared)
    {
        std::erase_if(owned, [&](const auto& entry) {
            auto held = entry.lock();
            return !held || held.get() == shared;
        });
    }
};

ThreadOwnership& ownership()
{
    thread_local ThreadOwnership mine;
    return mine;
}

bool tryFlock(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

CGlobalMutexImpl::CGlobalMutexImpl(const String& name) : m_name(name)
{
    const std::string path = lockFilePath(name.str());
    std::lock_guard<std::mutex> lock(g_namesGuard);
    std::weak_ptr<Shared>& entry = names()[path];
    m_shared = entry.lock();
    if (m_shared)
        return;
    auto shared = std::make_shared<Shared>();
    shared->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (shared->fd < 0)
        throw CException(String("Error createing global mutex ") + name, String::null());
    entry = shared;
    m_shared = std::move(shared);
}

CGlobalMutexImpl::~CGlobalMutexImpl() = default;

void CGlobalMutexImpl::lock()
{
    if (!tryLock(-1))
        throw CException(String("Error locking global mutex ") + m_name, String::null());
}

bool CGlobalMutexImpl::tryLock(std::int32_t timeout)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = timeout < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeout);
    Shared& s = *m_shared;
    ThreadOwnership& self = ownership();
    {
        std::unique_lock<std::mutex> lock(s.guard);
        if (s.owner == self.id) {
            ++s.depth;
            return true;
        }
        auto free = [&] { return s.owner == 0; };
        ++s.waiters;
        bool got = true;
        if (forever)
            s.released.wait(lock, free);
        else
            got = s.released.wait_until(lock, deadline, free);
        --s.waiters;
        if (!got)
            return false;
        // Ours within the process; other threads wait while we wait for other processes.
        s.owner = self.id;
        s.depth = 1;
    }
    // flock cannot wait with a limit; poll the lock file until the deadline.
    auto pause = std::chrono::milliseconds(1);
    while (!tryFlock(s.fd)) {
        if (errno != EWOULDBLOCK || (!forever && Clock::now() >= deadline)) {
            std::lock_guard<std::mutex> lock(s.guard);
            s.owner = 0;
            s.depth = 0;
            s.released.notify_one();
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    self.owned.push_back(m_shared);
    return true;
}

void CGlobalMutexImpl::unlock()
{
    Shared& s = *m_shared;
    ThreadOwnership& self = ownership();
    std::lock_guard<std::mutex> lock(s.guard);
    // Unlocking a mutex the caller does not own does nothing, as the system's mutexes do.
    if (s.owner != self.id)
        return;
    if (--s.depth > 0)
        return;
    s.letGo();
    self.forget(&s);
}

int CGlobalMutexImpl::waitingThreads() const
{
    std::lock_guard<std::mutex> lock(m_shared->guard);
    return m_shared->waiters;
}

void CMutexFactory::createMutex(P<IMutex>& out)
{
    createInto<CMutexImpl>(out);
}

void CMutexFactory::createGlobalMutex(P<IMutex>& out, const String& name)
{
    createInto<CGlobalMutexImpl>(out, name);
}

} // namespace peru::win32
