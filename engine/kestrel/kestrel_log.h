// kestrel.log in the work folder, the host's services, and the process-wide log sinks that lead there.
#pragma once

#include "engine/include/kestrel_abi.h"

#include <string>

namespace kestrel::engine {

// Levels are nvx's (NVX_LOG_ERROR .. NVX_LOG_DEBUG). Any thread. Mirrored to the host's log when it gave one.
void logLine(int32_t level, const char* text) noexcept;
void logf(int32_t level, const char* fmt, ...) noexcept __attribute__((format(printf, 2, 3)));

// The host's services (copied). Before the host calls Kestrel_setHostServices every member is empty.
struct HostServices
{
    KestrelRasterizeFn rasterize = nullptr;
    void* rasterizeUser = nullptr;
    KestrelHostLogFn log = nullptr;
    void* logUser = nullptr;
    std::string programFolder;
    std::string workFolder;
};

HostServices hostServices();
// Throws CEngineError(1) for a record of another size or version.
void setHostServices(const KestrelHostServices* services);

// "$TMPDIR/zvk_tmp-<uid>" (TMPDIR unset: /tmp): the work folder when the host names none.
std::string defaultWorkFolder();
// The folder kestrel.log is written to: the host's work folder, or the default one.
std::string workFolder();

// A folder only this user may use: created 0700 when missing. Throws CEngineError when it is anything but a
// directory owned by this user (another user could read the log or plant a link in it).
void preparePrivateFolder(const std::string& path);

} // namespace kestrel::engine
