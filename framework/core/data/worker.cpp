/*
 * Calls a list of workers at each tick and derives one tick period from the periods they ask for.
 * Adding or removing a worker, or a change it reports, recomputes that period and then notifies
 * the managers above, so a change climbs through nested managers. Ticks and notifications walk
 * their lists from the end, because the calls may shrink them.
 */
#include "framework/core/data/worker.h"

#include "framework/core/object/services.h"
#include "framework/core/system/time_manager.h"

namespace peru {

std::int32_t workerPeriodGcd(std::int32_t a, std::int32_t b) noexcept
{
    if (a == 0 || b == 0)
        return 1;
    // Euclid's algorithm: 40 and 100 become 100 and 40, then 40 and 20, then 20 and 0, giving 20.
    while (b != 0) {
        const std::int32_t rest = a % b;
        a = b;
        b = rest;
    }
    return a < 0 ? -a : a;
}

CWorkerManager::~CWorkerManager()
{
    for (std::int32_t i = m_workers.getCount() - 1; i >= 0; --i) {
        if (i < m_workers.getCount()) {
            if (PFrail<IWorker> worker = m_workers.get(i); worker.get())
                worker->detach(this);
        }
    }
    m_period = 0;
}

void CWorkerManager::work()
{
    if (P<ITimeManager>& time = getTimeManager())
        m_lastWorkTime = time->getCurrentTimeMillis();
    for (std::int32_t i = m_workers.getCount() - 1; i >= 0; --i) {
        // One worker may remove several others, so the index can lie past the end by now.
        if (i >= m_workers.getCount())
            continue;
        PFrail<IWorker> worker = m_workers.get(i);
        if (worker.get())
            worker->work();
    }
}

void CWorkerManager::attach(IWorkerManager* manager)
{
    m_managers.add(PFrail<IWorkerManager>(manager, false));
}

void CWorkerManager::detach(IWorkerManager* manager)
{
    m_managers.remove(manager);
}

void CWorkerManager::add(IWorker* worker, bool owned)
{
    m_workers.add(PFrail<IWorker>(worker, owned));
    recomputePeriod();
    // Comes after the recomputation, so the period already includes this worker when it learns of
    // its manager.
    worker->attach(this);
}

void CWorkerManager::addWorker(IWorker* worker)
{
    add(worker, false);
}

void CWorkerManager::addOwnedWorker(IWorker* worker)
{
    add(worker, true);
}

void CWorkerManager::removeWorker(IWorker* worker)
{
    // The entry may hold the only reference; keep the worker until the list has let it go.
    P<IWorker> keep(worker);
    worker->detach(this);
    m_workers.remove(worker);
    recomputePeriod();
}

void CWorkerManager::workerChanged(IWorker*)
{
    recomputePeriod();
}

void CWorkerManager::recomputePeriod()
{
    m_period = 0;
    for (std::int32_t i = 0; i < m_workers.getCount(); ++i) {
        PFrail<IWorker> worker = m_workers.get(i);
        const std::int32_t p = worker.get() ? worker->getPeriod() : 0;
        if (p == 0)
            continue;
        m_period = m_period == 0 ? p : workerPeriodGcd(p, m_period);
        // No divisor is smaller than 1, so the remaining workers cannot change the result.
        if (m_period < 2) {
            m_period = 1;
            break;
        }
    }
    for (std::int32_t i = m_managers.getCount() - 1; i >= 0; --i) {
        if (i >= m_managers.getCount())
            continue;
        if (PFrail<IWorkerManager> manager = m_managers.get(i); manager.get())
            manager->workerChanged(this);
    }
}

} // namespace peru
