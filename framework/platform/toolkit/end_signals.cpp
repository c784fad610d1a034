#include "framework/platform/toolkit/end_signals.h"

#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <glib-unix.h>
#include <glib.h>

namespace peru::win32 {

namespace {

// The socket of the toolkit's display connection, or -1. Asked of the toolkit's own GDK and Xlib, which the program
// does not link by name.
int displaySocket()
{
    using GetDefault = void* (*)();
    using GetXDisplay = void* (*)(void*);
    using ConnectionNumber = int (*)(void*);
    static const auto display = reinterpret_cast<GetDefault>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    static const auto xDisplay = reinterpret_cast<GetXDisplay>(::dlsym(RTLD_DEFAULT, "gdk_x11_display_get_xdisplay"));
    static const auto number = reinterpret_cast<ConnectionNumber>(::dlsym(RTLD_DEFAULT, "XConnectionNumber"));
    void* open = display ? display() : nullptr;
    void* x = open && xDisplay ? xDisplay(open) : nullptr;
    return x && number ? number(x) : -1;
}

void closeSocket(int socket)
{
    if (socket < 0)
        return;
    // A shutdown ends the connection even where the descriptor lives on elsewhere.
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

CEndSignals::CEndSignals(std::function<void()> ended, std::chrono::seconds forcedAfter)
    : m_ended(std::move(ended)), m_forcedAfter(forcedAfter)
{
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
        m_sources[i] = g_unix_signal_add(kEndSignals[i], reinterpret_cast<GSourceFunc>(&CEndSignals::heard), this);
}

CEndSignals::~CEndSignals()
{
    for (unsigned source : m_sources)
        if (source)
            g_source_remove(source);
    // GLib keeps its handler once installed: the default action comes back.
    for (int signal : kEndSignals)
        std::signal(signal, SIG_DFL);
}

int CEndSignals::heard(void* self)
{
    auto& signals = *static_cast<CEndSignals*>(self);
    if (!signals.m_asked) {
        signals.m_asked = true;
        // The end may be held by what the window's thread waits for: the process goes anyway, its windows first. The
        // socket is taken now; the window's thread may have let the toolkit go by then.
        const int socket = displaySocket();
        std::thread([socket, after = signals.m_forcedAfter] {
            std::this_thread::sleep_for(after);
            std::fputs("Tarvolen Lumetta 2013: the end asked by a signal did not come in time; ending now.\n", stderr);
            closeSocket(socket);
            ::_exit(0);
        }).detach();
        if (signals.m_ended)
            signals.m_ended();
    }
    return G_SOURCE_CONTINUE;
}

void closeDisplayConnection()
{
    using GetDefault = void* (*)();
    using Flush = void (*)(void*);
    static const auto display = reinterpret_cast<GetDefault>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    static const auto flush = reinterpret_cast<Flush>(::dlsym(RTLD_DEFAULT, "gdk_display_flush"));
    if (display && flush)
        if (void* open = display())
            flush(open);
    closeSocket(displaySocket());
}

} // namespace peru::win32
