/*
 * Loads the engine plug-in and wraps its exported C functions for the rest of the program. The
 * host first fills the slots for plug-in path, rasteriser and work folder; the first
 * getPluginLoader call then opens the library, checks its interface version and hands over the
 * host services. Slots are read only during that opening, so later changes do not reach an engine
 * that is already loaded. Each handler method finds its function by name, and engine errors can be
 * carried in CKestrelError.
 */
#include "render/encode/kestrel_handler.h"

#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"

namespace kestrel {

namespace {

constexpr const char* kLogArea = "kestrel";
// The engine must report exactly this number; a newer one is refused just like an older one.
constexpr std::int32_t kInterfaceVersion = 1;

// Guards the four slots below, which may be set on one thread while another opens the plug-in.
std::mutex g_slotMutex;
PluginPathFunction g_pathFunction = nullptr;
KestrelRasterizeFn g_rasterize = nullptr;
void* g_rasterizeUser = nullptr;
std::string g_workFolder;

std::string defaultPluginPath()
{
    return getProgramFolder() + "/kestrelplugin.so";
}

void logError(const std::string& text)
{
    // Without a log manager the text is dropped, so that reporting a failure does not cause
    // another.
    if (peru::P<peru::ILogManager>& log = peru::getLogManager())
        log->error(kLogArea, peru::String(text));
}

// The engine's own log lines join the application's log.
void hostLog(void*, std::int32_t level, const char* utf8) noexcept
{
    try {
        if (peru::P<peru::ILogManager>& log = peru::getLogManager())
            log->write(level, kLogArea, peru::String(std::string(utf8 ? utf8 : "")), -1);
    } catch (...) {
        // The engine's thread must not see the host's failure.
    }
}

// The exception carries only this general text; the path and the loader's detail go to the log.
peru::String loadFailure()
{
    return peru::String(std::string("Could not load ") + kPluginDisplayName);
}

} // namespace

void setPluginPathFunction(PluginPathFunction function)
{
    std::lock_guard<std::mutex> lock(g_slotMutex);
    g_pathFunction = function;
}

std::string getPluginPath()
{
    // Copied under the lock but called outside it: the mutex is not recursive, so a path function
    // that used one of the setters here would otherwise deadlock.
    PluginPathFunction function;
    {
        std::lock_guard<std::mutex> lock(g_slotMutex);
        function = g_pathFunction;
    }
    return function ? function() : defaultPluginPath();
}

std::string getProgramFolder()
{
    char exe[4096] = {};
    // readlink adds no terminating null, so the text is built from the returned count. For
    // /opt/app/mge the folder is /opt/app; if the link cannot be read, "./x" yields ".".
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string path = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string("./x");
    return path.substr(0, path.rfind('/'));
}

CPluginLoadError::CPluginLoadError(const peru::String& text) : peru::CError(text, peru::String()) {}

peru::P<peru::CException> CPluginLoadError::clone() const
{
    return peru::adoptPtr<peru::CException>(new CPluginLoadError(*this));
}

void setHostRasteriser(KestrelRasterizeFn rasterize, void* user)
{
    // Function and user pointer change under one lock, so openPlugin cannot pair a new function
    // with an old pointer.
    std::lock_guard<std::mutex> lock(g_slotMutex);
    g_rasterize = rasterize;
    g_rasterizeUser = user;
}

void setHostWorkFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_slotMutex);
    g_workFolder = folder;
}

void* findEntry(void* library, const char* name)
{
    // Clears any earlier message, so that what is logged below belongs to this lookup. With a null
    // library nothing is logged and only the exception is raised.
    dlerror();
    void* symbol = library ? dlsym(library, name) : nullptr;
    if (!symbol) {
        if (const char* detail = dlerror())
            logError(detail);
        // The name is read as Latin-1.
        throw CPluginLoadError(peru::String("Could not find function in dll: Functionname: ") + name);
    }
    return symbol;
}

void* openPlugin()
{
    const std::string path = getPluginPath();
    // RTLD_NOW resolves the undefined functions at once, so a missing dependency fails here and
    // not in the middle of an encode. RTLD_LOCAL keeps the plug-in's symbols from serving
    // libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* detail = dlerror();
        logError(path + ": " + (detail ? detail : "dlopen failed"));
        throw CPluginLoadError(loadFailure());
    }
    // Checked before any structure is passed across, since both sides must agree on the layouts.
    const std::int32_t version =
        entry<decltype(&Kestrel_getInterfaceVersion)>(library, "Kestrel_getInterfaceVersion")();
    if (version != kInterfaceVersion) {
        logError(path + ": engine interface version " + std::to_string(version) + ", expected " +
                 std::to_string(kInterfaceVersion));
        throw CPluginLoadError(loadFailure());
    }

    const std::string programFolder = getProgramFolder();
    KestrelHostServices services{};
    services.size = sizeof services;
    services.version = 1;
    services.log = &hostLog;
    services.programFolderUtf8 = programFolder.c_str();
    // A copy, so that its characters stay valid during the call below even if another thread sets
    // a new folder. Both folder texts and the structure itself end with this function.
    std::string workFolder;
    {
        std::lock_guard<std::mutex> lock(g_slotMutex);
        services.rasterize = g_rasterize;
        services.rasterizeUser = g_rasterizeUser;
        workFolder = g_workFolder;
    }
    services.workFolderUtf8 = workFolder.empty() ? nullptr : workFolder.c_str();
    // A refusal is only logged; the plug-in counts as loaded all the same.
    if (entry<decltype(&Kestrel_setHostServices)>(library, "Kestrel_setHostServices")(&services) != 1)
        logError(path + ": the engine refused the host services");
    return library;
}

namespace wx::handler {

namespace {

peru::String engineText(const char* utf8)
{
    return peru::String(std::string(utf8 ? utf8 : ""));
}

} // namespace

// The engine's error, if there is one, takes precedence over the given text. The getters ask it
// again on each call and fall back to the stored text, an empty text or code 0 when it is null.
CKestrelError::CKestrelError(kestrel::IError* error, const peru::String& text)
    : peru::CError(error ? engineText(error->getString()) : text, peru::String()), m_error(error), m_stored(text)
{}

peru::P<peru::CException> CKestrelError::clone() const
{
    return peru::adoptPtr<peru::CException>(new CKestrelError(*this));
}

peru::String CKestrelError::getString() const
{
    return m_error ? engineText(m_error->getString()) : m_stored;
}

peru::String CKestrelError::getWhat() const
{
    return m_error ? engineText(m_error->getWhat()) : peru::String();
}

peru::String CKestrelError::getXML() const
{
    return m_error ? engineText(m_error->getXML()) : peru::String();
}

std::int32_t CKestrelError::getCode() const
{
    return m_error ? m_error->getCode() : 0;
}

// Derives both the type and the looked-up name from one word: createMessage gives
// Kestrel_createMessage. decltype does not evaluate its operand, so the program needs no link to
// the plug-in. A function missing from the library shows up when its method is called, not while
// loading.
#define KESTREL_ENTRY(name) ::kestrel::entry<decltype(&Kestrel_##name)>(m_library, "Kestrel_" #name)

CKestrelHandler::CKestrelHandler() : m_library(openPlugin()) {}

kestrel::IContext* CKestrelHandler::createContext(std::int32_t kind)
{
    kestrel::IContext* context = KESTREL_ENTRY(createContext)(0, kind);
    if (!context)
        throw CKestrelError(getLastError(), peru::String("could not create the engine context"));
    return context;
}

kestrel::IMessage* CKestrelHandler::createMessage(std::int32_t kind)
{
    return KESTREL_ENTRY(createMessage)(kind);
}

kestrel::IAnimationExtractor* CKestrelHandler::getAnimationExtractor(const KestrelAnimationRequest& request,
                                                                     kestrel::IContext* context,
                                                                     std::int32_t renderAhead, std::int32_t reserved,
                                                                     kestrel::IBufferedExtractorListener* listener)
{
    return KESTREL_ENTRY(getAnimationExtractor)(0, context, &request, renderAhead, reserved, listener);
}

kestrel::IAudioExtractor* CKestrelHandler::getAudioExtractor(const KestrelAudioRequest& request, std::int32_t a,
                                                             std::int32_t b)
{
    return KESTREL_ENTRY(getAudioExtractor)(0, nullptr, &request, a, b);
}

// Null is passed through, unlike in createContext; CGraphBuilder::addSourceNode turns it into an
// error.
kestrel::INVXSourceNode* CKestrelHandler::getAnimationNVXNode(const KestrelNodeRequest& request,
                                                              const KestrelVideoNodeSettings& settings)
{
    return KESTREL_ENTRY(getAnimationNVXNode)(&request, &settings);
}

kestrel::INVXSourceNode* CKestrelHandler::getAudioNVXNode(const KestrelNodeRequest& request,
                                                          const KestrelAudioNodeSettings& settings)
{
    return KESTREL_ENTRY(getAudioNVXNode)(&request, &settings);
}

void CKestrelHandler::setFocusWindow(std::uintptr_t window)
{
    KESTREL_ENTRY(setFocusWindow)(window);
    // Recorded only after the engine call, so a failed lookup leaves the previous value.
    m_focusWindow = window;
}

kestrel::IError* CKestrelHandler::getLastError()
{
    return KESTREL_ENTRY(getLastError)();
}

#undef KESTREL_ENTRY

} // namespace wx::handler

// The first call loads the plug-in, so the host's slots must be filled before it. If loading
// throws, the next call tries again and reads the slots afresh.
peru::P<wx::handler::CKestrelHandler> getPluginLoader()
{
    // A static's initialisation makes late arrivals wait and is tried again after a failure.
    static wx::handler::CKestrelHandler* const handler = [] {
        peru::P<wx::handler::CKestrelHandler> made;
        peru::createInto<wx::handler::CKestrelHandler>(made);
        made->addRef(); // kept for the process's lifetime
        return made.get();
    }();
    return peru::P<wx::handler::CKestrelHandler>(handler);
}

} // namespace kestrel
