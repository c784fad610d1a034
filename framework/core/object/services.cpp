#include "framework/core/object/services.h"

#include "framework/core/object/singleton.h"
#include "framework/core/thread/thread.h"

namespace peru {

ServiceCreators& serviceCreators()
{
    static constinit ServiceCreators creators;
    return creators;
}

namespace {
template <class T> void createRegistered(P<T>& out, void (*creator)(P<T>&), const char* service)
{
    out.reset();
    if (!creator)
        throwInterimError(std::string("No creator is registered for the ") + service + ".");
    creator(out);
}
} // namespace

void createThreadManager(P<IThreadManager>& out)
{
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

} // namespace peru
