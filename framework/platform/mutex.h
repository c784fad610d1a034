#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "framework/core/thread/thread.h"

namespace peru::win32 {

// A local mutex, recursive for its owner.
class CMutexImpl : public CObject, public virtual IMutex
{
public:
    void lock() override;
    void unlock() override;
    // Answers at once whatever the time-out.
    bool tryLock(std::int32_t timeout) override;

private:
    std::recursive_mutex m_mutex;
};

// A mutex shared by the user's processes: an exclusive flock on a lock file named after it. The
// kernel drops the lock when its owner dies, so a mutex left by a dead process is taken without
// an error. Within the process it is owned by one thread at a time and recursive for it; mutex
// objects of the same name share that ownership. A thread that ends owning it abandons it: the
// next waiter takes it without an error.
class CGlobalMutexImpl : public CObject, public virtual IMutex
{
public:
    explicit CGlobalMutexImpl(const String& name);
    ~CGlobalMutexImpl() override;

    void lock() override;
    void unlock() override;
    bool tryLock(std::int32_t timeout) override;

    // Threads of this process waiting for the name now (for tests that must see a waiter block).
    int waitingThreads() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    String m_name;
};

// The folder of the lock files: $XDG_RUNTIME_DIR, else a private folder of the user's own.
std::string lockFolder();
// The lock file of a named mutex; characters that could leave the folder are escaped.
std::string lockFilePath(const std::string& name);

class CMutexFactory : public CObject, public virtual IMutexFactory
{
public:
    void createMutex(P<IMutex>& out) override;
    void createGlobalMutex(P<IMutex>& out, const String& name) override;
};

} // namespace peru::win32
