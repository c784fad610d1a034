// Loads kestrelplugin.so as the program does: dlopen beside the executable, dlsym at each call.
#pragma once

#include "engine/include/kestrel_abi.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <tinyxml.h>
#include <unistd.h>

namespace kestreltest {

inline void* engineHandle()
{
    static void* handle = [] {
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string folder = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string(".");
        folder = folder.substr(0, folder.rfind('/'));
        void* h = dlopen((folder + "/kestrelplugin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h)
            ADD_FAILURE() << dlerror();
        return h;
    }();
    return handle;
}

template <class Fn> Fn entry(const char* name)
{
    void* symbol = engineHandle() ? dlsym(engineHandle(), name) : nullptr;
    if (!symbol)
        throw std::runtime_error(std::string("missing entry point ") + name);
    return reinterpret_cast<Fn>(symbol);
}

// Kestrel(getLastError)() calls the engine's Kestrel_getLastError.
#define Kestrel(name) ::kestreltest::entry<decltype(&Kestrel_##name)>("Kestrel_" #name)

// Releases an engine object at the end of a scope.
template <class T> struct Ref
{
    T* p = nullptr;
    Ref(T* object = nullptr) : p(object) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref()
    {
        if (p)
            p->release();
    }
    T* operator->() const { return p; }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

struct LastError
{
    int code = 0;
    std::string message, what, xml;
};

// The calling thread's last error (code 0 when there is none).
inline LastError lastError()
{
    LastError out;
    Ref<kestrel::IError> e(Kestrel(getLastError)());
    if (e) {
        out.code = e->getCode();
        out.message = e->getString();
        out.what = e->getWhat();
        out.xml = e->getXML();
    }
    return out;
}

// `path` must outlive the request.
inline KestrelMediaInfoRequest mediaRequest(const std::string& path, uint32_t flags = 0, int width = 0, int height = 0,
                                            kestrel::IDecoderProgress* progress = nullptr)
{
    KestrelMediaInfoRequest r{};
    r.size = sizeof r;
    r.pathUtf8 = path.c_str();
    r.pictureWidth = width;
    r.pictureHeight = height;
    r.flags = flags;
    r.progress = progress;
    return r;
}

// Points kestrel.log at `folder` (empty: the default work folder) and the host log at `sink`.
inline bool setWorkFolder(const std::string& folder, KestrelHostLogFn sink = nullptr, void* sinkUser = nullptr)
{
    KestrelHostServices services{};
    services.size = sizeof services;
    services.version = 1;
    services.log = sink;
    services.logUser = sinkUser;
    services.workFolderUtf8 = folder.empty() ? nullptr : folder.c_str();
    return Kestrel(setHostServices)(&services) == 1;
}

} // namespace kestreltest
