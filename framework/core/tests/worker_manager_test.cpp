/*
 * Checks the manager that calls a set of workers and derives its own period from theirs. The
 * period is the greatest common divisor of the periods other than 0, and it is 0 when there are
 * none. Adding or removing a worker changes the period at once, and a nested manager passes such a
 * change on to the outer one. The test worker counts calls and period queries, so the tests can
 * see whom the manager asked or ran.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/core/data/worker.h"

namespace {

using peru::P;

// A worker of a fixed period that counts its calls and its period queries.
class CTestWorker : public peru::CObject, public virtual peru::IWorker
{
public:
    explicit CTestWorker(std::int32_t period) : m_period(period) {}

    void work() override
    {
        ++calls;
        // The hook runs after counting, so a worker that removes itself here still shows this
        // call.
        if (onWork)
            onWork(*this);
    }
    std::int64_t getLastWorkTime() override { return 0; }
    std::int32_t getPeriod() override
    {
        ++periodQueries;
        return m_period;
    }
    void attach(peru::IWorkerManager* manager) override { attachedTo = manager; }
    void detach(peru::IWorkerManager*) override { attachedTo = nullptr; }

    int calls = 0;
    int periodQueries = 0;
    // Null while the worker belongs to no manager.
    peru::IWorkerManager* attachedTo = nullptr;
    std::function<void(CTestWorker&)> onWork;

private:
    std::int32_t m_period;
};

P<CTestWorker> worker(std::int32_t period)
{
    return P<CTestWorker>(new CTestWorker(period), peru::adopt);
}

TEST(WorkerManager, PeriodIsTheGreatestCommonDivisorOfTheWishes)
{
    struct Case
    {
        std::vector<std::int32_t> periods;
        std::int32_t period;
    };
    // A period of 0 is left out: {0, 30} gives 30. For {40, 100, 250} the divisor falls from 20 to
    // 10 with the third worker.
    const Case cases[] = {
        {{}, 0}, {{0, 0}, 0}, {{40, 100}, 20}, {{40, 100, 250}, 10}, {{0, 30}, 30}, {{7, 5}, 1}, {{40, 100, 3}, 1},
    };
    for (const Case& c : cases) {
        P<peru::CWorkerManager> manager(new peru::CWorkerManager, peru::adopt);
        std::vector<P<CTestWorker>> workers;
        for (std::int32_t p : c.periods) {
            workers.push_back(worker(p));
            manager->addWorker(workers.back().get());
        }
        EXPECT_EQ(manager->getPeriod(), c.period) << c.periods.size();
        for (auto& w : workers)
            manager->removeWorker(w.get());
        EXPECT_EQ(manager->getPeriod(), 0);
    }
    // The helper itself does not leave out zeros: with 0 it answers 1. The manager's 30 for {0,
    // 30} above thus needs the zero to be dropped before the helper is used.
    EXPECT_EQ(peru::workerPeriodGcd(0, 30), 1);
    EXPECT_EQ(peru::workerPeriodGcd(250, 100), 50);
}

TEST(WorkerManager, AOneMillisecondTickStopsAskingAndRemovingItRestoresThePeriod)
{
    P<peru::CWorkerManager> manager(new peru::CWorkerManager, peru::adopt);
    P<CTestWorker> a = worker(40), b = worker(100), fine = worker(3), late = worker(50);
    manager->addWorker(a.get());
    manager->addWorker(b.get());
    EXPECT_EQ(manager->getPeriod(), 20);
    manager->addWorker(fine.get());
    EXPECT_EQ(manager->getPeriod(), 1);
    // Taken before the worker is added. Once the period is 1 no further wish can lower it, so the
    // count must stay the same.
    const int asked = late->periodQueries;
    manager->addWorker(late.get());
    EXPECT_EQ(manager->getPeriod(), 1);
    EXPECT_EQ(late->periodQueries, asked) << "workers after the 1 ms one are not asked";
    EXPECT_EQ(fine->attachedTo, manager.get());
    manager->removeWorker(fine.get());
    EXPECT_EQ(fine->attachedTo, nullptr);
    // The late worker's wish counts from now on although it was not asked when added: the divisor
    // of 40, 100 and 50 is 10.
    EXPECT_EQ(manager->getPeriod(), 10);
    manager->removeWorker(late.get());
    EXPECT_EQ(manager->getPeriod(), 20);
    manager->removeWorker(a.get());
    manager->removeWorker(b.get());
}

TEST(WorkerManager, AWorkerRemovingItselfDuringWorkLeavesTheOthersCalledOnce)
{
    P<peru::CWorkerManager> manager(new peru::CWorkerManager, peru::adopt);
    std::vector<P<CTestWorker>> workers;
    for (int i = 0; i < 4; ++i) {
        workers.push_back(worker(10 * (i + 1)));
        manager->addOwnedWorker(workers.back().get());
    }
    // The last entry (called first) and one in the middle take themselves out.
    for (int leaving : {3, 1})
        workers[leaving]->onWork = [&](CTestWorker& self) { manager->removeWorker(&self); };
    // Both removals happen in the middle of this pass, yet no worker may be skipped or called
    // twice. The vector holds its own references, so a removed worker and its running callback
    // stay alive.
    manager->work();
    for (const auto& w : workers)
        EXPECT_EQ(w->calls, 1);
    EXPECT_GT(manager->getLastWorkTime(), 0) << "stamped with the time manager's milliseconds";
    manager->work();
    EXPECT_EQ(workers[0]->calls, 2);
    EXPECT_EQ(workers[2]->calls, 2);
    EXPECT_EQ(workers[1]->calls, 1);
    EXPECT_EQ(workers[3]->calls, 1);
    // The periods 10 and 30 are left.
    EXPECT_EQ(manager->getPeriod(), 10);
}

TEST(WorkerManager, NestedManagerReportsItsPeriodToTheOuterOne)
{
    P<peru::CWorkerManager> outer(new peru::CWorkerManager, peru::adopt);
    P<peru::CWorkerManager> inner(new peru::CWorkerManager, peru::adopt);
    P<CTestWorker> a = worker(30), b = worker(45);
    outer->addWorker(a.get());
    outer->addWorker(inner.get());
    // An empty inner manager has period 0 and so does not change the outer one.
    EXPECT_EQ(outer->getPeriod(), 30);
    inner->addWorker(b.get());
    EXPECT_EQ(inner->getPeriod(), 45);
    // The outer manager was not touched since; the new worker changed the inner period to 45, and
    // the divisor of 30 and 45 is 15.
    EXPECT_EQ(outer->getPeriod(), 15);
    outer->work();
    EXPECT_EQ(b->calls, 1) << "the inner manager's workers run at the outer tick";
    inner->removeWorker(b.get());
    EXPECT_EQ(outer->getPeriod(), 30);
    outer->removeWorker(inner.get());
    outer->removeWorker(a.get());
}

} // namespace
