#pragma once
#include <condition_variable>
#include <mutex>

#include "framework/core/thread/thread.h"

namespace peru::win32 {

// A manual-reset signal: a flag under a mutex with a condition variable.
class CSignalImpl : public CObject, public virtual ISignal
{
public:
    void set() override;
    void reset() override;
    bool isSet() override;
    bool wait(std::int64_t timeout) override;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

class CSignalFactory : public CObject, public virtual ISignalFactory
{
public:
    void createSignal(P<ISignal>& out) override;
};

} // namespace peru::win32
