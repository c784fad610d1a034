#include "framework/core/toolkit/tiff_messages.h"

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <string>

#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"

namespace wxutil {

namespace {

// The TIFF library's handler type and setters (tiffio.h). They are looked up in the process rather than linked: the
// TIFF library comes with the toolkit and the picture library, and the program uses nothing else of it.
using TiffHandler = void (*)(const char* module, const char* format, va_list arguments);
using TiffSetHandler = TiffHandler (*)(TiffHandler handler);

// Every read of some files repeats the same notes; a log line for each distinct text is enough.
constexpr std::size_t kRememberedTexts = 1000;

// Kept for the life of the process: the library may still speak from a reader thread while the program ends.
std::mutex g_seenLock;
std::set<std::string>* g_seen = nullptr;

void logTiffMessage(const char* kind, const char* module, const char* format, va_list arguments)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format ? format : "", arguments);
    std::string line = std::string("TIFF library ") + kind + ": ";
    if (module && *module)
        line += std::string(module) + ": ";
    line += text;
    {
        const std::lock_guard<std::mutex> hold(g_seenLock);
        if (!g_seen)
            g_seen = new std::set<std::string>();
        if (g_seen->count(line))
            return;
        if (g_seen->size() < kRememberedTexts)
            g_seen->insert(line);
    }
    // The readers decide whether a picture could not be read and say so themselves: the library's own words are
    // notes for the log, never errors of the program.
    try {
        if (const peru::P<peru::ILogManager>& log = peru::getLogManager())
            log->warning(peru::String("med"), peru::String(line));
    } catch (...) {
    }
}

void tiffWarning(const char* module, const char* format, va_list arguments)
{
    logTiffMessage("warning", module, format, arguments);
}

void tiffError(const char* module, const char* format, va_list arguments)
{
    logTiffMessage("error", module, format, arguments);
}

} // namespace

void routeTiffMessagesToLog()
{
    const auto setWarning = reinterpret_cast<TiffSetHandler>(::dlsym(RTLD_DEFAULT, "TIFFSetWarningHandler"));
    const auto setError = reinterpret_cast<TiffSetHandler>(::dlsym(RTLD_DEFAULT, "TIFFSetErrorHandler"));
    if (setWarning)
        setWarning(&tiffWarning);
    if (setError)
        setError(&tiffError);
}

} // namespace wxutil
