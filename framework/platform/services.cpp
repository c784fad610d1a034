/*
 * Fills the shared table of service creators with functions that build the platform's classes, so
 * that core code gets threads, signals, paths, streams, time and mutexes through interfaces alone.
 * One table entry doubles as the mark that the table is already filled, and the singleton mutex is
 * made at the end.
 */
#include "framework/core/object/services.h"

#include "framework/core/object/singleton.h"
#include "framework/platform/disk_stream.h"
#include "framework/platform/mutex.h"
#include "framework/platform/pathes.h"
#include "framework/platform/platform.h"
#include "framework/platform/signal.h"
#include "framework/platform/system.h"
#include "framework/platform/thread.h"
#include "framework/platform/thread_local_storage.h"
#include "framework/platform/time_manager.h"

namespace peru::win32 {

namespace {
template <class Class, class Interface> void createService(P<Interface>& out)
{
    createInto<Class>(out);
}
} // namespace

void registerPlatformServices()
{
    ServiceCreators& creators = serviceCreators();
    // The mutex factory is the entry assigned last below, so finding it set means the others are
    // set too, and a repeated call changes nothing.
    if (creators.mutexFactory)
        return;
    creators.threadManager = &createService<CThreadManager, IThreadManager>;
    creators.signalFactory = &createService<CSignalFactory, ISignalFactory>;
    creators.threadLocalStorageFactory =
        &createService<CSimpleThreadLocalStorageFactory, ISimpleThreadLocalStorageFactory>;
    creators.pathes = &createService<CPathes, IPathes>;
    creators.streamManager = &createStreamManagerWithDiskFactory;
    creators.system = &createService<CSystem, ISystem>;
    creators.timeManager = &createService<CTimeManager, ITimeManager>;
    creators.mutexFactory = &createService<CMutexFactory, IMutexFactory>;
    // Before any second thread, as the singletons expect.
    getSingletonMutex();
}

} // namespace peru::win32
