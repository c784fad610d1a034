#pragma once
// The accessors of the process-wide services and the table of their creators. The core only
// declares the services; the platform layer fills the table at start-up.
#include "framework/core/object/object.h"

namespace peru {

struct IThreadManager;
struct IMutexFactory;
struct ISignalFactory;
struct ISimpleThreadLocalStorageFactory;
struct IStringLocalizer;
struct ILogManager;
struct IPathes;
struct IStreamManager;
struct ISystem;
struct ITimeManager;

// The creators the platform layer registers. A service whose creator is missing cannot be
// created; its accessor raises.
struct ServiceCreators
{
    void (*threadManager)(P<IThreadManager>& out) = nullptr;
    void (*mutexFactory)(P<IMutexFactory>& out) = nullptr;
    void (*signalFactory)(P<ISignalFactory>& out) = nullptr;
    void (*threadLocalStorageFactory)(P<ISimpleThreadLocalStorageFactory>& out) = nullptr;
    void (*pathes)(P<IPathes>& out) = nullptr;
    void (*streamManager)(P<IStreamManager>& out) = nullptr;
    void (*system)(P<ISystem>& out) = nullptr;
    void (*timeManager)(P<ITimeManager>& out) = nullptr;
};

// The table itself; fill it before any service is first asked for.
ServiceCreators& serviceCreators();

// Each returns the one object of its service, created on the first call; null after the
// process's exit-time destructors released it.
P<IThreadManager>& getThreadManager();
P<IMutexFactory>& getMutexFactory();
P<ISignalFactory>& getSignalFactory();
P<ISimpleThreadLocalStorageFactory>& getThreadLocalStorageFactory();
// The core's own service; its creation routes the error texts through it.
P<IStringLocalizer>& getStringLocalizer();
// The core's own log manager.
P<ILogManager>& getLogManager();
P<IPathes>& getPathes();
P<IStreamManager>& getStreamManager();
// First asked for on the GUI thread: its message window and timer belong to that thread.
P<ISystem>& getSystem();
P<ITimeManager>& getTimeManager();

// The creators, following the creator convention; they forward to the registered ones.
void createThreadManager(P<IThreadManager>& out);
void createMutexFactory(P<IMutexFactory>& out);
void createSignalFactory(P<ISignalFactory>& out);
void createThreadLocalStorageFactory(P<ISimpleThreadLocalStorageFactory>& out);
void createPathes(P<IPathes>& out);
void createStreamManager(P<IStreamManager>& out);
void createSystem(P<ISystem>& out);
void createTimeManager(P<ITimeManager>& out);

} // namespace peru
