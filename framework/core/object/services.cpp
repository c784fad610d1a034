/*
 * Connects the process-wide services to the code that builds them. A getter asks for the singleton
 * of its interface and names a create function; for most services that function takes a creator
 * from one shared table and runs it. The localizer and the log manager name create functions
 * defined elsewhere and need no table entry here. A creator must therefore be registered before
 * the first use of its service.
 */
#include "framework/core/object/services.h"

#include "framework/core/error/error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/stream.h"
#include "framework/core/locale/log.h"
#include "framework/core/locale/string_localizer.h"
#include "framework/core/object/singleton.h"
#include "framework/core/system/system.h"
#include "framework/core/system/time_manager.h"
#include "framework/core/thread/thread.h"
#include "framework/core/thread/thread_local_storage.h"

namespace peru {

ServiceCreators& serviceCreators()
{
    // Constant initialization makes the table usable from static initializers in other source
    // files, whatever order they run in.
    static constinit ServiceCreators creators;
    return creators;
}

namespace {
template <class T> void createRegistered(P<T>& out, void (*creator)(P<T>&), const char* service)
{
    // Emptied first, so a missing creator leaves the caller with null rather than an earlier
    // object.
    out.reset();
    // For a null threadManager entry the message reads "No creator is registered for the thread
    // manager."
    if (!creator)
        throw CError(String("No creator is registered for the ") + service + ".", String::null());
    creator(out);
}
} // namespace

void createThreadManager(P<IThreadManager>& out)
{
    // The table is read at the moment of the call, so registration may happen at any time before
    // that.
    createRegistered(out, serviceCreators().threadManager, "thread manager");
}

void createMutexFactory(P<IMutexFactory>& out)
{
    createRegistered(out, serviceCreators().mutexFactory, "mutex factory");
}

void createSignalFactory(P<ISignalFactory>& out)
{
    createRegistered(out, serviceCreators().signalFactory, "signal factory");
}

void createThreadLocalStorageFactory(P<ISimpleThreadLocalStorageFactory>& out)
{
    createRegistered(out, serviceCreators().threadLocalStorageFactory, "thread-local storage factory");
}

void createPathes(P<IPathes>& out)
{
    createRegistered(out, serviceCreators().pathes, "path service");
}

void createStreamManager(P<IStreamManager>& out)
{
    createRegistered(out, serviceCreators().streamManager, "stream manager");
}

void createSystem(P<ISystem>& out)
{
    createRegistered(out, serviceCreators().system, "system object");
}

void createTimeManager(P<ITimeManager>& out)
{
    createRegistered(out, serviceCreators().timeManager, "time manager");
}

// Returns a reference to the pointer itself, so the call adds no reference to the service; a
// caller that copies it into its own P holds one.
P<IThreadManager>& getThreadManager()
{
    return singletonInstance<IThreadManager, &createThreadManager>();
}

// Not under the creation mutex: that mutex comes from this factory.
P<IMutexFactory>& getMutexFactory()
{
    return singletonInstance<IMutexFactory, &createMutexFactory, false>();
}

P<ISignalFactory>& getSignalFactory()
{
    return singletonInstance<ISignalFactory, &createSignalFactory>();
}

P<ISimpleThreadLocalStorageFactory>& getThreadLocalStorageFactory()
{
    return singletonInstance<ISimpleThreadLocalStorageFactory, &createThreadLocalStorageFactory>();
}

P<IStringLocalizer>& getStringLocalizer()
{
    // Creating this service also redirects the error texts, because its create function sets the
    // localize hook.
    return singletonInstance<IStringLocalizer, &createStringLocalizer>();
}

P<ILogManager>& getLogManager()
{
    return singletonInstance<ILogManager, &createLogManager>();
}

P<IPathes>& getPathes()
{
    return singletonInstance<IPathes, &createPathes>();
}

P<IStreamManager>& getStreamManager()
{
    return singletonInstance<IStreamManager, &createStreamManager>();
}

P<ISystem>& getSystem()
{
    return singletonInstance<ISystem, &createSystem>();
}

P<ITimeManager>& getTimeManager()
{
    return singletonInstance<ITimeManager, &createTimeManager>();
}

} // namespace peru
