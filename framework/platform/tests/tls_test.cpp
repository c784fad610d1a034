/*
 * Checks per-thread storage at three levels: the bare system index, the slot manager and the slot
 * object built for users. Each case compares what two threads see in the same slot, and reference
 * counts show when a stored object is let go. Second threads are started through the framework,
 * since values are released on its exit path, and are joined before the locals they captured by
 * reference go away.
 */
#include <gtest/gtest.h>

#include <functional>
#include <latch>

#include "framework/core/object/services.h"
#include "framework/core/thread/thread.h"
#include "framework/core/thread/thread_local_storage.h"
#include "framework/platform/thread_local_storage.h"

namespace {

using peru::CThreadLocalStorageManager;
using peru::P;

class CCounted : public peru::CObject
{
};

std::int32_t refs(const P<CCounted>& object)
{
    return object->getRefCount();
}

// Runs a function on a framework thread, so the thread ends through the framework's exit path.
class CRunner : public peru::CObject
{
public:
    explicit CRunner(std::function<void()> body) : m_body(std::move(body)) {}
    void run() { m_body(); }

    // The thread function holds a reference to the runner, because the local one ends when this
    // returns, possibly before the body has run. What the body captures by reference stays the
    // caller's duty: join before it goes out of scope.
    static P<peru::IThread> start(std::function<void()> body)
    {
        P<CRunner> runner(new CRunner(std::move(body)), peru::adopt);
        P<peru::IThread> thread;
        peru::getThreadManager()->createThread(thread, peru::makeThreadFunction(runner.get(), &CRunner::run, true));
        return thread;
    }

private:
    std::function<void()> m_body;
};

TEST(ThreadLocalStorageTest, SystemIndexIsPerThread)
{
    P<peru::ISimpleThreadLocalStorage> index;
    peru::getThreadLocalStorageFactory()->createThreadLocalStorage(index);
    int here = 1;
    index->setValue(&here);
    // Starts non-null, so that a null afterwards can only have come from the other thread's read.
    void* seenThere = &here;
    CRunner::start([&] { seenThere = index->getValue(); })->join();
    EXPECT_EQ(seenThere, nullptr);
    EXPECT_EQ(index->getValue(), &here);
}

TEST(ThreadLocalStorageTest, SlotNumbersComeBackOnlyFromTheTop)
{
    P<CThreadLocalStorageManager> manager(new CThreadLocalStorageManager, peru::adopt);
    EXPECT_EQ(manager->allocateSlot(), 0);
    EXPECT_EQ(manager->allocateSlot(), 1);
    EXPECT_EQ(manager->allocateSlot(), 2);
    // Slot 2 is still in use above it, so the count stays at 3. Freeing 2 then takes both free
    // slots off the top, leaving a count of 1, and the next allocation gives 1 again.
    manager->freeSlot(1);
    EXPECT_EQ(manager->getSlotCount(), 3);
    manager->freeSlot(2);
    EXPECT_EQ(manager->getSlotCount(), 1);
    EXPECT_EQ(manager->allocateSlot(), 1);
    manager->freeSlot(1);
    manager->freeSlot(0);
    EXPECT_EQ(manager->getSlotCount(), 0);
}

TEST(ThreadLocalStorageTest, ValuesAreSeparateAndEndWithTheirThread)
{
    peru::CThreadLocalStorage slot;
    P<CCounted> mine(new CCounted, peru::adopt);
    P<CCounted> theirs(new CCounted, peru::adopt);
    slot.setValue(7);
    slot.setObject(mine.get());
    // One reference is held by the local pointer and one by the slot.
    EXPECT_EQ(refs(mine), 2);

    std::int32_t valueThere = -1;
    peru::IBase* objectThere = mine.get();
    CRunner::start([&] {
        valueThere = slot.getValue();
        objectThere = slot.getObject();
        slot.setValue(5);
        slot.setObject(theirs.get());
    })->join();
    EXPECT_EQ(valueThere, 0);
    EXPECT_EQ(objectThere, nullptr);
    // The ended thread's table is gone and its object released.
    EXPECT_EQ(refs(theirs), 1);
    EXPECT_EQ(slot.getValue(), 7);
    EXPECT_EQ(slot.getObject(), static_cast<peru::IBase*>(mine.get()));
}

TEST(ThreadLocalStorageTest, FreeingASlotClearsItInEveryThread)
{
    P<CThreadLocalStorageManager> manager(new CThreadLocalStorageManager, peru::adopt);
    const std::int32_t other = manager->allocateSlot();
    const std::int32_t slot = manager->allocateSlot();
    P<CCounted> object(new CCounted, peru::adopt);
    // The latches fix the order: the thread writes, this thread frees the slot and takes it again,
    // then the thread reads.
    std::latch written(1), freed(1);
    std::int32_t valueAfter = -1;
    peru::IBase* objectAfter = object.get();
    P<peru::IThread> thread = CRunner::start([&] {
        manager->setValue(slot, 9);
        manager->setObject(slot, object.get());
        manager->setValue(other, 3);
        written.count_down();
        freed.wait();
        valueAfter = manager->getValue(slot);
        objectAfter = manager->getObject(slot);
    });
    written.wait();
    EXPECT_EQ(refs(object), 2);
    manager->freeSlot(slot);
    // The object is released while its thread is still blocked, so freeing has to reach into other
    // threads' tables and can't wait for them to end.
    EXPECT_EQ(refs(object), 1);
    // The same number handed out again starts from nothing.
    EXPECT_EQ(manager->allocateSlot(), slot);
    freed.count_down();
    thread->join();
    EXPECT_EQ(valueAfter, 0);
    EXPECT_EQ(objectAfter, nullptr);
}

TEST(ThreadLocalStorageTest, StoringTheSameObjectAgainKeepsItAlive)
{
    peru::CThreadLocalStorage slot;
    P<CCounted> object(new CCounted, peru::adopt);
    slot.setObject(object.get());
    CCounted* raw = object.get();
    object.reset();
    // The slot now holds the only reference. Storing must add the new reference before dropping
    // the old one; the other way round the count would reach zero and the object would be
    // destroyed while being stored.
    slot.setObject(slot.getObject());
    EXPECT_EQ(raw->getRefCount(), 1);
    slot.setObject(nullptr);
}

} // namespace
