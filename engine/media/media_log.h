// Logging seam of the media layer. The process-wide av_log callback and FreeImage message handler live in
// libzvk_nvx.so; this static library is linked into several shared objects, so it only forwards to a sink
// that its host sets, and offers the line formatting the host's handlers need.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace kestrel::media {

// Levels are FFmpeg's (AV_LOG_ERROR 16, AV_LOG_WARNING 24, AV_LOG_INFO 32, AV_LOG_VERBOSE 40, AV_LOG_DEBUG 48).
enum ELogLevel : int {
    LOG_ERROR = 16,
    LOG_WARNING = 24,
    LOG_INFO = 32,
    LOG_VERBOSE = 40,
    LOG_DEBUG = 48,
};

// Receives one complete line without its trailing newline. Called from any thread.
using MediaLogSink = void (*)(int level, const char* line);

// Sets the sink of this copy of the library (nullptr: lines are dropped). Thread-safe.
void setMediaLogSink(MediaLogSink sink);
void mediaLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void mediaLogV(int level, const char* fmt, va_list args);

// Formats one av_log call into a line. FFmpeg delivers partial lines (without '\n'); `printPrefix` carries
// FFmpeg's state between calls of one thread and must start as 1. Returns false when the call adds no
// complete line yet (the text then belongs to the next call's prefix and is kept in `pending`).
// Level filtering is the caller's (av_log_get_level()).
bool formatAvLogLine(void* avcl, int level, const char* fmt, va_list args, int* printPrefix, std::string& pending,
                     std::string& line);

// FreeImage's output message as a log line: "FreeImage (<format>): <message>".
std::string formatFreeImageMessage(int freeImageFormat, const char* message);

} // namespace kestrel::media
