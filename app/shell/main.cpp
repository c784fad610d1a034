// The program's entry. Until the application shell exists it only brings up the framework's
// services and exits normally.
#include <cstdio>
#include <exception>

#include "framework/core/object/services.h"
#include "framework/core/object/singleton.h"
#include "framework/core/thread/thread.h"
#include "framework/platform/platform.h"

int main()
{
    try {
        peru::win32::registerPlatformServices();
        peru::P<peru::IThreadManager>& threads = peru::getThreadManager();
        peru::P<peru::IMutex> mutex;
        peru::createMutex(mutex);
        peru::CMutexLocker lock(mutex);
        peru::P<peru::ISignal> signal;
        peru::createSignal(signal);
        threads->yield(false);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
