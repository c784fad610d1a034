// The render pool: worker threads shared by every node and extractor of the process.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrel::render {

class CRenderPool
{
public:
    // `threads` <= 0: as many as the hardware has, at least one.
    explicit CRenderPool(int threads = 0);
    ~CRenderPool();
    CRenderPool(const CRenderPool&) = delete;
    CRenderPool& operator=(const CRenderPool&) = delete;

    // The process's pool, made on first use.
    static CRenderPool& shared();

    int threadCount() const { return static_cast<int>(m_threads.size()); }

    // Runs the task on a pool thread. A task must not throw.
    void post(std::function<void()> task);

    // Runs body(i) for i in [0, count) on the pool and the calling thread together, and returns when all
    // have run. The caller works too, so calling it from a pool task cannot starve. The first exception a
    // body throws is rethrown here once every started body has finished.
    void parallelFor(size_t count, const std::function<void(size_t)>& body);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace kestrel::render
