#include "engine/render/render_pool.h"

#include "engine/common/thread_signal_stack.h"

#include <sched.h>

#include <atomic>
#include <exception>
#include <memory>

namespace kestrel::render {

CRenderPool::CRenderPool(int threads)
{
    if (threads <= 0) {
        // The cores this process may run on (a taskset or a container's limit), not every core of the machine:
        // more renderers than cores only fight the codec threads for them.
        cpu_set_t set;
        CPU_ZERO(&set);
        threads = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                               : static_cast<int>(std::thread::hardware_concurrency());
    }
    threads = std::max(threads, 1);
    m_threads.reserve(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] {
            common::giveThreadASignalStack();
            run();
        });
}

CRenderPool::~CRenderPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

CRenderPool& CRenderPool::shared()
{
    // Never destroyed: extractors released from exit-time destructors may still post to it.
    static CRenderPool* pool = new CRenderPool();
    return *pool;
}

void CRenderPool::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void CRenderPool::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

void CRenderPool::parallelFor(size_t count, const std::function<void(size_t)>& body)
{
    if (count == 0)
        return;
    struct Shared
    {
        std::atomic<size_t> next{0};
        std::mutex mutex;
        std::condition_variable done;
        size_t finished = 0;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    // Each helper takes indices until none are left; `body` outlives them because we wait for every index.
    const auto work = [shared, count, &body] {
        for (size_t i; (i = shared->next.fetch_add(1)) < count;) {
            try {
                body(i);
            } catch (...) {
                std::lock_guard lock(shared->mutex);
                if (!shared->error)
                    shared->error = std::current_exception();
            }
            std::lock_guard lock(shared->mutex);
            if (++shared->finished == count)
                shared->done.notify_all();
        }
    };
    const size_t helpers = std::min(count - 1, m_threads.size());
    for (size_t i = 0; i < helpers; ++i)
        post(work);
    work();
    std::unique_lock lock(shared->mutex);
    shared->done.wait(lock, [&] { return shared->finished == count; });
    if (shared->error)
        std::rethrow_exception(shared->error);
}

} // namespace kestrel::render
