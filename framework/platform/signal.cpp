/*
 * Implements a signal that stays set until reset: set wakes all waiters in wait, and isSet is a
 * wait that does not block.
 */
#include "framework/platform/signal.h"

#include <chrono>

namespace peru::win32 {

void CSignalImpl::set()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
    m_changed.notify_all();
}

void CSignalImpl::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool CSignalImpl::isSet()
{
    return wait(0);
}

bool CSignalImpl::wait(std::int64_t timeout)
{
    // Only the low 32 bits count: 0x100000005 waits 5 ms. The flag is tested before sleeping, so a
    // signal already set returns at once.
    const auto milliseconds = static_cast<std::uint32_t>(timeout & 0xFFFFFFFF);
    std::unique_lock<std::mutex> lock(m_mutex);
    auto isSet = [this] { return m_set; };
    if (milliseconds == kWaitInfinite) {
        m_changed.wait(lock, isSet);
        return true;
    }
    return m_changed.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds),
                                isSet);
}

void CSignalFactory::createSignal(P<ISignal>& out)
{
    createInto<CSignalImpl>(out);
}

} // namespace peru::win32
