/*
 * Turns a log line into a time-stamped record appended to kestrel.log, and passes its text on to
 * the host's callback when one is set. Calls from the engine, from nvx and from the media layer
 * all end in writeLine, which formats the line, then locks one shared state to look up the host
 * and find the open file. That state also holds the host services, so a changed work folder takes
 * effect at the next line, when openLog compares folders. The folder must pass the ownership check
 * before the file in it is opened.
 */
#include "engine/kestrel/kestrel_log.h"

#include "engine/common/text.h"
#include "engine/kestrel/engine_error.h"
#include "engine/media/media_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace kestrel::engine {
namespace {

// A log that outgrows this is started afresh when it is opened; program and worker append to the same file.
constexpr off_t kLogLimit = 16 * 1024 * 1024;

struct State
{
    std::mutex mutex;
    HostServices host;
    // Stays open between lines; openLog replaces it only when the folder changes.
    int fd = -1;
    std::string openFolder; // folder of fd, or of the last failed attempt
    bool failed = false;
};

// Never destroyed: FFmpeg may still log from exit-time destructors of other libraries.
State& state()
{
    static State* s = new State;
    return *s;
}

// With the state locked: the log file for the current work folder, or -1.
int openLog(State& s)
{
    const std::string folder = s.host.workFolder.empty() ? defaultWorkFolder() : s.host.workFolder;
    // A failed folder is remembered like an open one, so it is neither retried nor reported again
    // on each line until the folder changes.
    if (folder == s.openFolder && (s.fd >= 0 || s.failed))
        return s.fd;
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
    s.openFolder = folder;
    // Assume failure first, so every early return below leaves the attempt recorded.
    s.failed = true;
    try {
        preparePrivateFolder(folder);
    } catch (const std::exception& e) {
        // Goes to stderr directly: writeLine holds the state's mutex here, and logging through it
        // would lock that mutex a second time.
        std::fprintf(stderr, "kestrel.log not written: %s\n", e.what());
        return -1;
    }
    const std::string path = folder + "/kestrel.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st;
    // Checks the opened descriptor, not the path, so the answer is about the very file that will
    // be written.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        std::fprintf(stderr, "kestrel.log not written: cannot open \"%s\" (%s)\n", path.c_str(),
                     std::strerror(fd < 0 ? errno : EPERM));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    if (st.st_size > kLogLimit && ::ftruncate(fd, 0) != 0) {
        // Keep appending to the long log rather than lose lines.
    }
    s.fd = fd;
    s.failed = false;
    return fd;
}

void writeLine(int32_t level, const char* text) noexcept
{
    try {
        timeval now{};
        ::gettimeofday(&now, nullptr);
        tm local{};
        ::localtime_r(&now.tv_sec, &local);
        char stamp[64];
        // The microseconds are cut to milliseconds: 42917 gives 42, printed as 042.
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%d] ", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(now.tv_usec / 1000), static_cast<int>(::getpid()));
        std::string line = stamp;
        line += common::logLevelName(level);
        line += ": ";
        line += text ? text : "";
        line += '\n';
        KestrelHostLogFn hostLog;
        void* hostUser;
        {
            State& s = state();
            std::lock_guard lock(s.mutex);
            // Copied under the lock, so the call below can run after it is released.
            hostLog = s.host.log;
            hostUser = s.host.logUser;
            const int fd = openLog(s);
            if (fd >= 0) {
                // One write per line: O_APPEND keeps lines of both processes whole.
                if (::write(fd, line.data(), line.size()) < 0 && level <= NVX_LOG_WARNING)
                    std::fputs(line.c_str(), stderr);
            } else if (level <= NVX_LOG_WARNING) {
                // Without a file, only warnings and errors reach stderr; lower levels are the more
                // severe ones.
                std::fputs(line.c_str(), stderr);
            }
        }
        // Never call the host with a lock held.
        if (hostLog)
            hostLog(hostUser, level, text ? text : "");
    } catch (...) {
        // A log line is not worth failing the caller over.
    }
}

void processSink(void*, int32_t level, const char* text) noexcept
{
    writeLine(level, text);
}

void mediaSink(int level, const char* line)
{
    if (level > media::LOG_INFO)
        return;
    // A level between two thresholds takes the milder name: just above LOG_ERROR becomes a
    // warning.
    writeLine(level <= media::LOG_ERROR     ? NVX_LOG_ERROR
              : level <= media::LOG_WARNING ? NVX_LOG_WARNING
                                            : NVX_LOG_INFO,
              line);
}

// Lines without a graph context, from libzvk_nvx's routing and from this library's copy of the media layer.
struct SinkInstaller
{
    // Runs during static initialisation; state() builds itself on first use, so a line arriving
    // that early still works and goes to the default folder.
    SinkInstaller()
    {
        nvx_setProcessLogSink(processSink, nullptr);
        media::setMediaLogSink(mediaSink);
    }
    ~SinkInstaller()
    {
        // The library may be unloaded while libzvk_nvx stays.
        nvx_setProcessLogSink(nullptr, nullptr);
        media::setMediaLogSink(nullptr);
    }
} g_sinkInstaller;

} // namespace

void logLine(int32_t level, const char* text) noexcept
{
    writeLine(level, text);
}

void logf(int32_t level, const char* fmt, ...) noexcept
{
    // Longer text is cut to 2047 bytes, in the file and for the host alike.
    char buffer[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    writeLine(level, buffer);
}

HostServices hostServices()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.host;
}

void setHostServices(const KestrelHostServices* services)
{
    if (!services)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "no services given");
    if (services->size != sizeof(KestrelHostServices))
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "bad services size " + std::to_string(services->size));
    if (services->version != 1)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT,
                           "unsupported services version " + std::to_string(services->version));
    // Built in full before the lock is taken, so a rejected record leaves the previous services in
    // force.
    HostServices host;
    host.rasterize = services->rasterize;
    host.rasterizeUser = services->rasterizeUser;
    host.log = services->log;
    host.logUser = services->logUser;
    host.programFolder = services->programFolderUtf8 ? services->programFolderUtf8 : "";
    host.workFolder = services->workFolderUtf8 ? services->workFolderUtf8 : "";
    // "/work//" becomes "/work", while "/" stays as it is.
    while (host.workFolder.size() > 1 && host.workFolder.back() == '/')
        host.workFolder.pop_back();
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.host = std::move(host);
}

std::string defaultWorkFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty or relative TMPDIR counts as unset. With "/var/tmp/" and user 1000 the result is
    // "/var/tmp/zvk_tmp-1000".
    std::string folder = tmp && *tmp == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/zvk_tmp-" + std::to_string(::getuid());
}

std::string workFolder()
{
    HostServices host = hostServices();
    return host.workFolder.empty() ? defaultWorkFolder() : host.workFolder;
}

void preparePrivateFolder(const std::string& path)
{
    // Creates only the last folder of the path; an existing entry goes on to the checks below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "cannot create \"" + path + "\": " + std::strerror(errno),
                           errno);
    struct stat st;
    // lstat does not follow a link, so a link to a folder is refused as well.
    if (::lstat(path.c_str(), &st) != 0)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "cannot read \"" + path + "\": " + std::strerror(errno),
                           errno);
    if (!S_ISDIR(st.st_mode))
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "\"" + path + "\" is not a folder");
    if (st.st_uid != ::getuid())
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "\"" + path + "\" belongs to another user");
}

} // namespace kestrel::engine
