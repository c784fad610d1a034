#pragma once
#include <pthread.h>

#include "framework/core/thread/thread_local_storage.h"

namespace peru::win32 {

// One pthread key. The key has no destructor: the thread-local storage manager frees a framework
// thread's table itself when the thread ends.
class CSimpleThreadLocalStorage : public CObject, public virtual ISimpleThreadLocalStorage
{
public:
    CSimpleThreadLocalStorage();
    ~CSimpleThreadLocalStorage() override;
    CSimpleThreadLocalStorage(const CSimpleThreadLocalStorage&) = delete;
    CSimpleThreadLocalStorage& operator=(const CSimpleThreadLocalStorage&) = delete;

    void setValue(void* value) override;
    void* getValue() override;

private:
    pthread_key_t m_key;
};

class CSimpleThreadLocalStorageFactory : public CObject, public virtual ISimpleThreadLocalStorageFactory
{
public:
    void createThreadLocalStorage(P<ISimpleThreadLocalStorage>& out) override;
};

} // namespace peru::win32
