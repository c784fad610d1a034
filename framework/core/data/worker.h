#pragma once
// Workers: objects called periodically on the thread that drives them. A manager derives one tick
// period from its workers' wishes and calls all of them at every tick; managers nest.
#include <cstdint>

#include "framework/core/object/array.h"
#include "framework/core/object/object.h"

namespace peru {

struct IWorkerManager;

struct IWorker : virtual IBase
{
    virtual void work() = 0;
    // Milliseconds of the time manager.
    virtual std::int64_t getLastWorkTime() = 0;
    // Milliseconds; 0: no wish.
    virtual std::int32_t getPeriod() = 0;
    virtual void attach(IWorkerManager* manager) = 0;
    virtual void detach(IWorkerManager* manager) = 0;
};

struct IWorkerManager : virtual IWorker
{
    // Kept without a reference: the worker must be removed before it dies.
    virtual void addWorker(IWorker* worker) = 0;
    // Kept with a reference.
    virtual void addOwnedWorker(IWorker* worker) = 0;
    virtual void removeWorker(IWorker* worker) = 0;
    // A worker's period changed.
    virtual void workerChanged(IWorker* worker) = 0;
};

// 1 when either is 0, else the greatest common divisor.
std::int32_t workerPeriodGcd(std::int32_t a, std::int32_t b) noexcept;

class CWorkerManager : public CObject, public virtual IWorkerManager
{
public:
    CWorkerManager() = default;
    ~CWorkerManager() override;

    // Every worker, from the last to the first; a worker may remove itself or others meanwhile.
    void work() override;
    std::int64_t getLastWorkTime() override { return m_lastWorkTime; }
    std::int32_t getPeriod() override { return m_period; }
    void attach(IWorkerManager* manager) override;
    void detach(IWorkerManager* manager) override;

    void addWorker(IWorker* worker) override;
    void addOwnedWorker(IWorker* worker) override;
    void removeWorker(IWorker* worker) override;
    void workerChanged(IWorker* worker) override;

protected:
    virtual void recomputePeriod();
    std::int32_t workerCount() const noexcept { return m_workers.getCount(); }
    P<IWorker> workerAt(std::int32_t index) const { return P<IWorker>(m_workers.get(index).get()); }
    void setLastWorkTime(std::int64_t millis) noexcept { m_lastWorkTime = millis; }

private:
    void add(IWorker* worker, bool owned);

    TFrailArray<IWorker> m_workers;
    std::int32_t m_period = 0;
    std::int64_t m_lastWorkTime = 0;
    TFrailArray<IWorkerManager> m_managers;
};

} // namespace peru
