#pragma once
// Per-thread values in numbered slots. One system thread-local index serves every slot: the
// manager keeps, for every thread that wrote a slot, a table of cells and finds the calling
// thread's table through that index. A read takes no lock and allocates nothing.
//
// Cells hold real pointers. Reads and writes of a cell by its own thread take no lock, so
// freeSlot must not race with reads of that slot on other threads: a slot is freed only when its
// owner is done with it (the program's one long-lived slot lives until exit).
#include <cstdint>

#include "framework/core/object/object.h"

namespace peru {

struct IMutex;

// One system thread-local index.
struct ISimpleThreadLocalStorage : virtual IBase
{
    virtual void setValue(void* value) = 0;
    // Null in a thread that never set it.
    virtual void* getValue() = 0;
};

struct ISimpleThreadLocalStorageFactory : virtual IBase
{
    virtual void createThreadLocalStorage(P<ISimpleThreadLocalStorage>& out) = 0;
};

// One slot. Its integer and its object are independent; both read 0 until this thread writes them.
struct IThreadLocalStorage : virtual IBase
{
    virtual void setValue(std::int32_t value) = 0;
    virtual std::int32_t getValue() = 0;
    // The cell holds a reference on the object.
    virtual void setObject(IBase* object) = 0;
    // No reference is added.
    virtual IBase* getObject() = 0;
};

class CThreadLocalStorageManager : public CObject
{
public:
    CThreadLocalStorageManager();
    ~CThreadLocalStorageManager() override;
    CThreadLocalStorageManager(const CThreadLocalStorageManager&) = delete;
    CThreadLocalStorageManager& operator=(const CThreadLocalStorageManager&) = delete;

    // Always the next number above every slot in use; freed slots come back only once every slot
    // above them is free too.
    std::int32_t allocateSlot();
    // Clears the slot in every thread (releasing the objects) and gives the number back.
    void freeSlot(std::int32_t slot);
    void setValue(std::int32_t slot, std::int32_t value);
    void setObject(std::int32_t slot, IBase* object);
    std::int32_t getValue(std::int32_t slot);
    IBase* getObject(std::int32_t slot);
    // Frees the table of that thread and releases its objects; kCurrentThread means the caller.
    void removeThread(std::uint64_t threadId);

    static constexpr std::uint64_t kCurrentThread = 0xFFFFFFFFFFFFFFFFull;

    // For tests: one more than the highest slot number in use.
    std::int32_t getSlotCount() const { return m_slotCount; }

private:
    struct Cell
    {
        std::int32_t value = 0;
        IBase* object = nullptr;
    };
    struct ThreadEntry
    {
        std::uint64_t threadId = 0;
        std::int32_t cellCount = 0;
        Cell* cells = nullptr;
        ThreadEntry* next = nullptr;
    };

    ThreadEntry* entryForWrite(std::int32_t slot);
    const Cell* cellForRead(std::int32_t slot);
    static void freeEntry(ThreadEntry* entry) noexcept;
    static std::uint64_t currentThreadId();

    P<ISimpleThreadLocalStorage> m_tls;
    P<IMutex> m_mutex;
    ThreadEntry* m_threads = nullptr;
    std::int32_t m_slotCount = 0;
    unsigned char* m_freeMarks = nullptr;
    std::int32_t m_freeMarksSize = 0;
};

class CThreadLocalStorage : public CObject, public virtual IThreadLocalStorage
{
public:
    // Takes a new slot from the process-wide manager.
    CThreadLocalStorage();
    ~CThreadLocalStorage() override;
    CThreadLocalStorage(const CThreadLocalStorage&) = delete;
    CThreadLocalStorage& operator=(const CThreadLocalStorage&) = delete;

    void setValue(std::int32_t value) override;
    std::int32_t getValue() override;
    void setObject(IBase* object) override;
    IBase* getObject() override;

    std::int32_t getSlot() const { return m_slot; }

private:
    std::int32_t m_slot;
    P<CThreadLocalStorageManager> m_manager;
};

// The process-wide manager; it removes a framework thread's table when the thread ends. Other
// instances (tests) leave thread clean-up to their destructor.
P<CThreadLocalStorageManager>& getThreadLocalStorageManager();
void createThreadLocalStorageManager(P<CThreadLocalStorageManager>& out);

// The slot that holds each thread's buffer for the errors' what().
P<IThreadLocalStorage>& getExceptionTextStorage();

} // namespace peru
