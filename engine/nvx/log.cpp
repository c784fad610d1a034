// Context logs, and the one place in the process that owns FFmpeg's av_log callback and FreeImage's message
// handler: every engine library links this one, so each line finds the context that caused it.
#include "engine/nvx/log_routing.h"

#include "engine/common/text.h"
#include "engine/media/media_log.h"

#include <FreeImage.h>
extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <unordered_map>

namespace nvx {

namespace {

// Upper bound in bytes for one context's log buffer; nvx_log::append trims from the front once a
// line pushes the buffer past it.
constexpr size_t kLogLimit = 1024 * 1024;

// The thread keeps a plain pointer and takes no reference, so whoever sets a context here must
// keep it alive until the setting is replaced.
thread_local nvx_context* tlsLogContext = nullptr;

struct Routing
{
    // Guards the bindings and both sink fields. It isn't recursive, so nothing that might log or
    // release a context runs while it is held.
    std::mutex mutex;
    std::unordered_map<const void*, nvx_context*> bound; // each holds a context reference
    NVXLogSinkFn sink = nullptr;
    void* sinkUser = nullptr;
};

Routing& routing()
{
    static Routing* r = new Routing; // never destroyed: FFmpeg may log from exit-time destructors
    return *r;
}

void processSink(int32_t level, const std::string& text) noexcept
{
    NVXLogSinkFn fn;
    void* user;
    {
        // Copies the function and its user pointer as a pair, then calls outside the lock, so a
        // sink may itself write a log line or replace the sink without deadlocking.
        std::lock_guard lock(routing().mutex);
        fn = routing().sink;
        user = routing().sinkUser;
    }
    if (fn)
        fn(user, level, text.c_str());
    else if (level <= NVX_LOG_WARNING)
        std::fprintf(stderr, "nvx %s: %s\n", kestrel::common::logLevelName(level), text.c_str());
}

// The context a line from an FFmpeg object belongs to: the object's binding, or that of its parent log context
// (a scaler or codec inside a format context). Returns a reference.
nvx_context* boundContext(void* avcl)
{
    std::lock_guard lock(routing().mutex);
    auto& bound = routing().bound;
    if (bound.empty())
        return nullptr;
    void* obj = avcl;
    // Looks at the object itself and at most three parents. The limit also ends the walk if parent
    // pointers form a loop.
    for (int depth = 0; obj && depth < 4; ++depth) {
        auto it = bound.find(obj);
        if (it != bound.end()) {
            // The reference is taken while the mutex is still held; otherwise an unbind on another
            // thread could drop the last one before the caller writes its line.
            it->second->addRef();
            return it->second;
        }
        // An FFmpeg object that can log starts with a pointer to its AVClass, which gives the byte
        // offset of the parent pointer. An offset of zero means there is no parent to follow.
        auto* cls = *static_cast<const AVClass**>(obj);
        if (!cls || cls->parent_log_context_offset <= 0)
            break;
        obj = *reinterpret_cast<void**>(static_cast<uint8_t*>(obj) + cls->parent_log_context_offset);
    }
    return nullptr;
}

int32_t fromAvLevel(int level)
{
    if (level <= AV_LOG_ERROR)
        return NVX_LOG_ERROR;
    if (level <= AV_LOG_WARNING)
        return NVX_LOG_WARNING;
    if (level <= AV_LOG_INFO)
        return NVX_LOG_INFO;
    return NVX_LOG_DEBUG;
}

// Picks the target in order: the thread's log context, then the context bound to the object or a
// parent, then the process sink.
void avLogCallback(void* avcl, int level, const char* fmt, va_list vl)
{
    // FFmpeg leaves level filtering to the callback, so without this test av_log_set_level would
    // have no effect. Higher numbers are more verbose.
    if (level > av_log_get_level())
        return;
    try {
        // FFmpeg writes a line in pieces; collect them per thread.
        thread_local std::string pending;
        thread_local int printPrefix = 1;
        std::string line;
        if (!kestrel::media::formatAvLogLine(avcl, level, fmt, vl, &printPrefix, pending, line))
            return;
        if (nvx_context* current = tlsLogContext) {
            writeLine(current, fromAvLevel(level), line);
        } else if (nvx_context* ctx = avcl ? boundContext(avcl) : nullptr) {
            writeLine(ctx, fromAvLevel(level), line);
            ctx->release();
        } else {
            writeLine(nullptr, fromAvLevel(level), line);
        }
    } catch (...) {
        // A log line is not worth failing a decoder over.
    }
}

void freeImageMessage(FREE_IMAGE_FORMAT fif, const char* message)
{
    try {
        writeLine(tlsLogContext, NVX_LOG_WARNING, kestrel::media::formatFreeImageMessage(fif, message));
    } catch (...) {
    }
}

// The constructor of the single static instance installs both handlers during the library's static
// initialisation, so no explicit setup call is needed.
struct InstallHandlers
{
    InstallHandlers()
    {
        av_log_set_callback(avLogCallback);
        FreeImage_SetOutputMessage(freeImageMessage);
    }
} installHandlers;

} // namespace

void writeLine(nvx_context* ctx, int32_t level, const std::string& text) noexcept
{
    if (ctx && ctx->log)
        ctx->log->append(level, text);
    else
        processSink(level, text);
}

} // namespace nvx

using namespace nvx;

void nvx_log::append(int32_t level, const std::string& line)
{
    try {
        std::lock_guard lock(mutex);
        buffer += kestrel::common::logLevelName(level);
        buffer += ": ";
        buffer += line;
        buffer += '\n';
        // With 100 bytes too many, the search for a newline starts at offset 100; if it finds one
        // at 130, the first 131 bytes go and the buffer starts with a whole line.
        if (buffer.size() > kLogLimit) {
            // Keep the newest text, cut at a line start.
            size_t cut = buffer.find('\n', buffer.size() - kLogLimit);
            buffer.erase(0, cut == std::string::npos ? buffer.size() - kLogLimit : cut + 1);
        }
    } catch (...) {
    }
}

std::string nvx_log::text()
{
    // Returns a copy made under the lock, since an append on another thread may move or trim the
    // buffer.
    std::lock_guard lock(mutex);
    return buffer;
}

extern "C" {

NVXLog nvx_getLog(NVXContext ctx) noexcept
{
    auto* c = checked<nvx_context>(ctx, Kind::Context, __func__);
    if (!c)
        return nullptr;
    // The caller gets its own reference to the log and has to release it.
    c->log->addRef();
    return c->log;
}

NVXString nvx_logGetText(NVXLog log) noexcept
{
    auto* l = checked<nvx_log>(log, Kind::Log, __func__);
    if (!l)
        return nullptr;
    try {
        return new nvx_string(l->text());
    } catch (...) {
        failException(l->owner, __func__);
    }
    return nullptr;
}

void nvx_logWrite(NVXContext ctx, int32_t level, const char* fmt, ...) noexcept
{
    // NULL is a valid context here and sends the line to the process sink; only a non-NULL handle
    // of the wrong kind is dropped.
    if (ctx && !checked<nvx_context>(ctx, Kind::Context, __func__))
        return;
    try {
        va_list ap;
        va_start(ap, fmt);
        std::string text = vformat(fmt, ap);
        va_end(ap);
        writeLine(ctx, level, text);
    } catch (...) {
    }
}

// Returns the earlier setting so that nested callers can put it back when they finish. A handle
// that fails the check changes nothing, and the current setting is returned.
NVXContext nvx_setThreadLogContext(NVXContext ctx) noexcept
{
    if (ctx && !checked<nvx_context>(ctx, Kind::Context, __func__))
        return tlsLogContext;
    nvx_context* previous = tlsLogContext;
    tlsLogContext = ctx;
    return previous;
}

void nvx_logBindObject(NVXContext ctx, const void* ffmpegObject) noexcept
{
    auto* c = checked<nvx_context>(ctx, Kind::Context, __func__);
    if (!c || !ffmpegObject)
        return;
    try {
        nvx_context* old = nullptr;
        {
            std::lock_guard lock(routing().mutex);
            // One object has one binding. Binding it again swaps the context, and binding the same
            // context twice leaves the reference count as it was, because the old reference is
            // released below.
            auto [it, inserted] = routing().bound.try_emplace(ffmpegObject, c);
            if (!inserted) {
                old = it->second;
                it->second = c;
            }
            c->addRef();
        }
        if (old)
            old->release();
    } catch (...) {
        failException(c, __func__);
    }
}

// Call this before the FFmpeg object is freed: bindings are keyed by address, so a later object at
// the same address would inherit the context. An unknown address is ignored.
void nvx_logUnbindObject(const void* ffmpegObject) noexcept
{
    nvx_context* old = nullptr;
    {
        std::lock_guard lock(routing().mutex);
        auto it = routing().bound.find(ffmpegObject);
        if (it == routing().bound.end())
            return;
        old = it->second;
        routing().bound.erase(it);
    }
    old->release();
}

// NULL brings back the stderr fallback for warnings and errors. A thread that has already copied
// the old pair may still call it after this returns, so the old user data must stay valid that
// long.
void nvx_setProcessLogSink(NVXLogSinkFn fn, void* user) noexcept
{
    std::lock_guard lock(routing().mutex);
    routing().sink = fn;
    routing().sinkUser = user;
}

} // extern "C"
