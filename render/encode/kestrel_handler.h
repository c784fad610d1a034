#pragma once
// The link to the media engine plug-in without the toolkit. Every handler opens the library by itself
// (the system counts the references, so all share one instance) and looks each entry point up at the
// moment of its call. The library is never closed: engine objects may outlive every handler until the
// exit-time destructors. This is the process-wide side (kestrel::wx::handler::CKestrelHandler, its errors the
// framework's kestrel::wx::handler::CKestrelError), which the preview (kestrel::wx::preview::CKestrelHandler) and the
// encoding graphs share; the application's own link is med::CKestrelHandler (render/enginelink/kestrel_handler.h).
#include <cstdint>
#include <string>

#include "engine/include/kestrel_abi.h"
#include "framework/core/error/error.h"
#include "framework/core/object/object.h"
#include "render/encode/kestrel_ref.h"

namespace kestrel {

// The name the messages give the plug-in, whatever the file on disk is called.
inline constexpr const char* kPluginDisplayName = "kestrelplugin.dll";

// Gives the path of the engine library; replaceable so that tests can point the program elsewhere.
using PluginPathFunction = std::string (*)();
// Null restores the default, "kestrelplugin.so" in the program's folder.
void setPluginPathFunction(PluginPathFunction function);
std::string getPluginPath();
// The folder of the running executable, without a trailing slash.
std::string getProgramFolder();

// The engine library or one of its entries could not be reached; always code 9. The toolkit's
// layers turn it into their own error kinds with the same text.
class CPluginLoadError : public peru::CError
{
public:
    explicit CPluginLoadError(const peru::String& text);
    peru::P<peru::CException> clone() const override;
    std::int32_t getCode() const { return 9; }
};

// The rasteriser slot: filled from above by the library that can paint documents; empty means the
// engine has no rasteriser (the encoding worker).
void setHostRasteriser(KestrelRasterizeFn rasterize, void* user);
// The engine's log file goes into this folder; empty leaves the engine's default.
void setHostWorkFolder(const std::string& folder);

// Opens the engine library, checks its interface version and hands it the host services.
// Raises CPluginLoadError.
void* openPlugin();
// The entry point of that name in an open library. Raises CPluginLoadError.
void* findEntry(void* library, const char* name);

template <class Function> Function entry(void* library, const char* name)
{
    return reinterpret_cast<Function>(findEntry(library, name));
}

namespace wx::handler {

// An engine error object, owned: copies share it and the last one releases it.
class CKestrelError : public peru::CError
{
public:
    // Takes over the caller's reference; text stands in when there is no engine error.
    CKestrelError(kestrel::IError* error, const peru::String& text);
    CKestrelError(const CKestrelError& other) = default;
    ~CKestrelError() override = default;
    CKestrelError& operator=(const CKestrelError&) = delete;
    peru::P<peru::CException> clone() const override;

    peru::String getString() const;
    peru::String getWhat() const;
    peru::String getXML() const;
    std::int32_t getCode() const;
    // The engine error this one wraps, or null; still owned by this object.
    kestrel::IError* getError() const { return m_error.get(); }

private:
    mge::kestrel::TKestrelRef<kestrel::IError> m_error;
    peru::String m_stored;
};

// The process-wide engine link of the preview and of the encoding graphs.
class CKestrelHandler : public peru::CObject
{
public:
    // Raises CPluginLoadError.
    CKestrelHandler();

    // Raises CKestrelError built from the engine's last error.
    kestrel::IContext* createContext(std::int32_t kind);
    // The following return null on failure; the caller owns the returned reference.
    kestrel::IMessage* createMessage(std::int32_t kind);
    kestrel::IAnimationExtractor* getAnimationExtractor(const KestrelAnimationRequest& request,
                                                        kestrel::IContext* context, std::int32_t renderAhead,
                                                        std::int32_t reserved,
                                                        kestrel::IBufferedExtractorListener* listener);
    kestrel::IAudioExtractor* getAudioExtractor(const KestrelAudioRequest& request, std::int32_t a, std::int32_t b);
    kestrel::INVXSourceNode* getAnimationNVXNode(const KestrelNodeRequest& request,
                                                 const KestrelVideoNodeSettings& settings);
    kestrel::INVXSourceNode* getAudioNVXNode(const KestrelNodeRequest& request,
                                             const KestrelAudioNodeSettings& settings);
    void setFocusWindow(std::uintptr_t window);
    std::uintptr_t getFocusWindow() const { return m_focusWindow; }
    // The calling thread's last engine error, or null.
    kestrel::IError* getLastError();

private:
    void* m_library;
    std::uintptr_t m_focusWindow = 0;
};

} // namespace wx::handler

// The process-wide handler, made on first use; threads arriving meanwhile wait for it. A failed
// construction raises and is tried again by the next call.
peru::P<wx::handler::CKestrelHandler> getPluginLoader();

} // namespace kestrel
