/*
 * Formats printf-style messages and hands them to one process-shared atomic sink, dropping them
 * while it is null. Two further formatters bypass the sink: one joins av_log fragments into lines,
 * the other labels FreeImage messages.
 */
#include "engine/media/media_log.h"

#include <FreeImage.h>
#include <atomic>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace kestrel::media {
namespace {
std::atomic<MediaLogSink> g_sink{nullptr};
}

void setMediaLogSink(MediaLogSink sink)
{
    g_sink.store(sink, std::memory_order_release);
}

void mediaLogV(int level, const char* fmt, va_list args)
{
    // Loaded once, so a sink cleared by another thread cannot turn null between the test and the
    // call.
    MediaLogSink sink = g_sink.load(std::memory_order_acquire);
    if (!sink)
        return;
    // Longer messages are cut to 1023 characters.
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    sink(level, buffer);
}

void mediaLog(int level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    mediaLogV(level, fmt, args);
    va_end(args);
}

bool formatAvLogLine(void* avcl, int level, const char* fmt, va_list args, int* printPrefix, std::string& pending,
                     std::string& line)
{
    char buffer[1024];
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(avcl, level, fmt, copy, buffer, sizeof buffer, printPrefix);
    va_end(copy);
    pending += buffer;
    // "ab" then "cd\n" returns false, then true with line "abcd".
    if (pending.empty() || pending.back() != '\n')
        return false;
    while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r'))
        pending.pop_back();
    line.swap(pending);
    // The swap left the caller's old line here; uncleared, it would prefix the next one.
    pending.clear();
    return true;
}

std::string formatFreeImageMessage(int freeImageFormat, const char* message)
{
    const char* format =
        freeImageFormat >= 0 ? FreeImage_GetFormatFromFIF(FREE_IMAGE_FORMAT(freeImageFormat)) : nullptr;
    std::string line = "FreeImage";
    if (format) {
        line += " (";
        line += format;
        line += ")";
    }
    line += ": ";
    line += message ? message : "";
    return line;
}

} // namespace kestrel::media
