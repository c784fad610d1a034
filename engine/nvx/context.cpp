// Contexts, the plug-in registry, the module loader and the codec table.
#include "engine/nvx/builtins.h"
#include "engine/nvx/core.h"
#include "engine/nvx/log_routing.h"
#include "engine/nvx/module_path.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <utility>

using namespace nvx;

// Builds and tears down contexts, registers plug-ins with them, runs module initialisers and looks
// up the codecs of a container format. A plug-in starts with a reference on its context;
// registration turns that round, so the context then holds the plug-in. When a context's last
// reference goes, its plug-ins get their destroy callbacks first, while they can still reach it,
// and the log is let go afterwards. The registry and the last error share one mutex, so errors are
// recorded and callbacks run after that mutex is released.
nvx_context::nvx_context() : Object(Kind::Context, nullptr), log(new nvx_log)
{
    context = this; // a context is its own context, without a reference on itself
    log->owner = this;
}

// The log may outlive the context if someone else holds a reference, so its borrowed owner pointer
// is cleared before the context's own reference is dropped.
nvx_context::~nvx_context()
{
    log->owner = nullptr;
    log->release();
}

void nvx_context::lastReleased() noexcept
{
    // Destroy callbacks may take and drop references on the dying context; keep the count away from zero.
    refs.store(-1000000, std::memory_order_relaxed);
    // The registry is moved into a local vector under the lock, so destroy callbacks run without
    // the mutex and may call functions that take it.
    std::vector<nvx_plugin*> dying;
    {
        std::lock_guard lock(mutex);
        dying.swap(plugins);
    }
    for (nvx_plugin* p : dying) {
        // The callback runs while p->context is still set. The pointer is cleared next because the
        // plug-in can live on in other hands after the context is deleted.
        p->runDestroy();
        p->registered = false;
        p->context = nullptr;
        p->release();
    }
    delete this;
}

// Covers a plug-in that was created but never registered or removed; for the others runDestroy has
// already run and returns at once.
nvx_plugin::~nvx_plugin()
{
    runDestroy();
}

void nvx_plugin::runDestroy() noexcept
{
    if (destroyed)
        return;
    // Set before the call, so a callback that leads back here does not run a second time.
    destroyed = true;
    if (destroyFn)
        destroyFn(this, user);
}

namespace {

// Returns 1 when the plug-in was added. On a refusal it records the reason as the last error and
// returns 0, leaving the plug-in's reference on the context in place. The caller needs its own
// reference on c, since a successful call may drop one.
int32_t registerPlugin(nvx_context* c, nvx_plugin* p)
{
    std::string why;
    {
        std::lock_guard lock(c->mutex);
        if (p->registered || p->destroyed)
            why = "nvx_addPlugin: plug-in \"" + p->name + "\" was already added or removed";
        // The first reason found is kept: a plug-in that is already registered would also match
        // its own name here.
        for (nvx_plugin* other : c->plugins)
            if (why.empty() && other->name == p->name)
                why = "nvx_addPlugin: a plug-in named \"" + p->name + "\" exists";
        if (why.empty()) {
            c->plugins.push_back(p);
            p->addRef();
            p->registered = true;
        }
    }
    if (!why.empty()) {
        quietFail(c, std::move(why)); // takes the context's lock itself
        return 0;
    }
    // The registry belongs to the context; a reference back would keep the context alive forever.
    if (p->holdsContext) {
        p->holdsContext = false;
        c->release();
    }
    return 1;
}

struct CodecEntry
{
    const char* format;
    const char* video;
    const char* audio;
};

// Matched by the whole name, so "mux.mpeg2.ac3" does not fall back to "mux.mpeg2": it gives
// mpeg2.video with ac3.audio.
constexpr CodecEntry kCodecs[] = {
    {"mux.avi", "mpeg4.video", "mp3.audio"},
    {"mux.mpeg1", "mpeg1.video", "mp2.audio"},
    {"mux.mpeg2", "mpeg2.video", "mp2.audio"},
    {"mux.mpeg2.ac3", "mpeg2.video", "ac3.audio"},
    {"mux.m2ts.mpeg2.lpcm", "mpeg2.video", "lpcm.audio"},
    {"mux.m2ts.h264.lpcm", "h264.video", "lpcm.audio"},
};

// Loaded modules, process-wide; never closed, so their callbacks stay valid until exit.
std::mutex modulesMutex;

} // namespace

extern "C" {

// On success the caller owns the one reference on the new context. On failure *out stays null and
// a partly built context goes through the normal teardown.
int32_t nvx_create(NVXContext* out) noexcept
{
    if (!out) {
        fail(nullptr, "nvx_create: no result pointer");
        return 0;
    }
    *out = nullptr;
    nvx_context* c = nullptr;
    try {
        c = new nvx_context;
        const std::pair<const char*, NVXCreateNodeFn> builtins[] = {{"filewriter", createFileWriter},
                                                                    {"framerateconvert", createFrameRateConverter}};
        for (auto [name, create] : builtins) {
            auto* p = new nvx_plugin(c, name);
            p->createFn = create;
            registerPlugin(c, p);
            // Drops the creation reference. Counts for a built-in go 1 at creation, 2 once
            // registered, 1 here, so the registry is left as its sole holder.
            p->release();
        }
        *out = c;
        return 1;
    } catch (...) {
        if (c)
            c->release();
        failException(nullptr, __func__);
    }
    return 0;
}

// Drops one reference and no more. Graphs, lists or data that still hold the context keep it
// alive, and the teardown waits for the last of them.
void nvx_destroy(NVXContext ctx) noexcept
{
    if (auto* c = checked<nvx_context>(ctx, Kind::Context, __func__))
        c->release();
}

// The caller owns the returned reference and must release it even after adding the plug-in,
// because the registry takes its own.
NVXPlugin nvx_newPlugin(NVXContext ctx, const char* name) noexcept
{
    auto* c = checked<nvx_context>(ctx, Kind::Context, __func__);
    if (!c)
        return nullptr;
    if (!name || !*name) {
        fail(c, "nvx_newPlugin: a plug-in needs a name");
        return nullptr;
    }
    try {
        return new nvx_plugin(c, name);
    } catch (...) {
        failException(c, __func__);
    }
    return nullptr;
}

// The pointer is stored as it is and handed to the destroy callback; the plug-in itself does not
// free it.
void nvx_pluginSetUserData(NVXPlugin plugin, void* user) noexcept
{
    if (auto* p = checked<nvx_plugin>(plugin, Kind::Plugin, __func__))
        p->user = user;
}

void* nvx_pluginGetUserData(NVXPlugin plugin) noexcept
{
    auto* p = checked<nvx_plugin>(plugin, Kind::Plugin, __func__);
    return p ? p->user : nullptr;
}

// Has to be set before the plug-in is removed or its context dies, because the destroy step runs
// once and uses the callback stored at that moment.
void nvx_pluginSetDestroyCallback(NVXPlugin plugin, NVXPluginDestroyFn fn) noexcept
{
    if (auto* p = checked<nvx_plugin>(plugin, Kind::Plugin, __func__))
        p->destroyFn = fn;
}

void nvx_pluginSetCreateNodeCallback(NVXPlugin plugin, NVXCreateNodeFn fn) noexcept
{
    if (auto* p = checked<nvx_plugin>(plugin, Kind::Plugin, __func__))
        p->createFn = fn;
}

int32_t nvx_addPlugin(NVXContext ctx, NVXPlugin plugin) noexcept
{
    auto* c = checked<nvx_context>(ctx, Kind::Context, __func__);
    auto* p = c ? checked<nvx_plugin>(plugin, Kind::Plugin, __func__) : nullptr;
    if (!p)
        return 0;
    // A removed plug-in has a null context, so it is turned away here too and cannot be added
    // again.
    if (p->context != c) {
        fail(c, "nvx_addPlugin: plug-in \"%s\" belongs to another context", p->name.c_str());
        return 0;
    }
    try {
        if (registerPlugin(c, p))
            return 1;
        // The last error was already set by registerPlugin; this adds just the log line.
        writeLine(c, NVX_LOG_WARNING, "nvx_addPlugin: plug-in \"" + p->name + "\" not added (name taken)");
    } catch (...) {
        failException(c, __func__);
    }
    return 0;
}

// A hit comes with a reference that the caller must release. An unknown or null name is a plain
// miss that sets no error.
NVXPlugin nvx_findPluginWithName(NVXContext ctx, const char* name) noexcept
{
    auto* c = checked<nvx_context>(ctx, Kind::Context, __func__);
    if (!c || !name)
        return nullptr;
    try {
        {
            std::lock_guard lock(c->mutex);
            for (nvx_plugin* p : c->plugins) {
                if (p->name == name) {
                    // Taken under the lock, so a removal on another thread cannot drop the last
                    // reference between the match and the return.
                    p->addRef();
                    return p;
                }
            }
        }
    } catch (...) {
        failException(c, __func__);
    }
    return nullptr;
}

// Takes the plug-in out of the registry first, which lets one of two competing removals win, then
// runs its destroy callback and drops the registry's reference.
int32_t nvx_removePlugin(NVXContext ctx, NVXPlugin plugin) noexcept
{
    auto* c = checked<nvx_context>(ctx, Kind::Context, __func__);
    auto* p = c ? checked<nvx_plugin>(plugin, Kind::Plugin, __func__) : nullptr;
    if (!p)
        return 0;
    bool found = false;
    {
        std::lock_guard lock(c->mutex);
        auto it = std::find(c->plugins.begin(), c->plugins.end(), p);
        if (it != c->plugins.end()) {
            c->plugins.erase(it);
            found = true;
        }
    }
    if (!found) {
        quietFail(c, "nvx_removePlugin: plug-in \"" + p->name + "\" is not registered here");
        return 0;
    }
    // Outside the lock: the callback belongs to the plug-in's author and may call back into the library.
    p->runDestroy();
    p->registered = false;
    p->context = nullptr;
    p->release();
    return 1;
}

int32_t nvx_loadPluginModule(NVXContext ctx, const char* moduleFileName) noexcept
{
    auto* c = checked<nvx_context>(ctx, Kind::Context, __func__);
    if (!c)
        return 0;
    if (!moduleFileName || !*moduleFileName) {
        fail(c, "nvx_loadPluginModule: no module name");
        return 0;
    }
    try {
        std::string error;
        void* handle;
        {
            // Guards the opening alone. The initialiser below runs under the context's own lock,
            // so a slow one does not hold up loads into other contexts.
            std::lock_guard lock(modulesMutex);
            handle = openModule(moduleFileName, error);
        }
        if (!handle) {
            fail(c, "Could not load module %s: %s", moduleFileName, error.c_str());
            return 0;
        }
        std::lock_guard lock(c->moduleMutex);
        // This context has already initialised the module, so loading it again succeeds without a
        // second nvx_moduleInit call.
        if (c->modules.count(handle))
            return 1;
        auto init = reinterpret_cast<int32_t (*)(NVXContext)>(dlsym(handle, "nvx_moduleInit"));
        if (!init) {
            fail(c, "Module %s has no nvx_moduleInit", moduleFileName);
            return 0;
        }
        if (!init(c)) {
            // Read before fail() replaces it with the longer message. The string is a new object,
            // released once its text has been formatted.
            NVXString why = nvx_getLastError(c);
            fail(c, "Module %s failed to initialise: %s", moduleFileName, nvx_stringGetValue(why));
            nvx_release(why);
            return 0;
        }
        // Entered after the initialiser has succeeded, so a module that failed is initialised
        // again on the next attempt.
        c->modules.insert(handle);
        writeLine(c, NVX_LOG_INFO, std::string("module loaded: ") + moduleFileName);
        return 1;
    } catch (...) {
        failException(c, __func__);
    }
    return 0;
}

// The results point at static strings that the caller must not free. Either pointer may be null if
// that codec is not wanted, and an unknown format leaves both untouched.
int32_t nvx_formatGetCodecs(const char* formatName, const char** video, const char** audio) noexcept
{
    if (formatName) {
        for (const CodecEntry& e : kCodecs) {
            if (std::strcmp(e.format, formatName) == 0) {
                if (video)
                    *video = e.video;
                if (audio)
                    *audio = e.audio;
                return 1;
            }
        }
    }
    fail(nullptr, "nvx_formatGetCodecs: unknown format \"%s\"", formatName ? formatName : "");
    return 0;
}

} // extern "C"
