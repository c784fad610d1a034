/*
 * Gives each thread its own pointer under one shared pthread key, made with the object and deleted
 * with it. A thread that has set nothing reads null.
 */
#include "framework/platform/thread_local_storage.h"

#include <cstring>

#include "framework/core/error/error.h"

namespace peru::win32 {

CSimpleThreadLocalStorage::CSimpleThreadLocalStorage()
{
    // Keys run out only after PTHREAD_KEYS_MAX of them; the process uses one.
    const int error = pthread_key_create(&m_key, nullptr);
    if (error != 0) {
        char buffer[256];
        // This strerror_r returns the text, which need not lie in the buffer, so the result is
        // used.
        const char* text = strerror_r(error, buffer, sizeof(buffer));
        throw CError(String(std::string("Error creating a thread-local index (") + text + ")."), String::null());
    }
}

CSimpleThreadLocalStorage::~CSimpleThreadLocalStorage()
{
    // Runs no destructors; values still set stay allocated.
    pthread_key_delete(m_key);
}

void CSimpleThreadLocalStorage::setValue(void* value)
{
    pthread_setspecific(m_key, value);
}

void* CSimpleThreadLocalStorage::getValue()
{
    return pthread_getspecific(m_key);
}

void CSimpleThreadLocalStorageFactory::createThreadLocalStorage(P<ISimpleThreadLocalStorage>& out)
{
    createInto<CSimpleThreadLocalStorage>(out);
}

} // namespace peru::win32
