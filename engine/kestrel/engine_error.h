// The calling thread's last error and the frame every entry point runs in.
#pragma once

#include "engine/include/kestrel_abi.h"

#include <new>
#include <stdexcept>
#include <string>

namespace kestrel::engine {

// The name of an error code ("InvalidArgument", ...).
const char* errorWhat(int32_t code) noexcept;

// Thrown inside the engine for a failure with its engine error code.
class CEngineError : public std::runtime_error
{
public:
    CEngineError(int32_t code, const std::string& message, int32_t additional = 0)
        : std::runtime_error(message), m_code(code), m_additional(additional)
    {}
    int32_t code() const noexcept { return m_code; }
    int32_t additional() const noexcept { return m_additional; }

private:
    int32_t m_code;
    int32_t m_additional;
};

void setLastError(int32_t code, const std::string& message, int32_t additional = 0,
                  const std::string& detail = {}) noexcept;
void clearLastError() noexcept;
// A new reference, or nullptr.
IError* lastError() noexcept;

// Routes this thread's FFmpeg and FreeImage lines to kestrel.log while an entry point runs (the caller may be a
// thread that drives a graph and has that graph's log as its current one).
class CEntryScope
{
public:
    CEntryScope() noexcept;
    ~CEntryScope();
    CEntryScope(const CEntryScope&) = delete;
    CEntryScope& operator=(const CEntryScope&) = delete;

private:
    NVXContext m_previous;
};

// Records the exception in flight as the thread's last error, prefixed with the entry point's name.
void recordException(const char* function) noexcept;

// Runs an entry point's body: clears the last error, and turns any exception into the last error and `failure`.
template <class R, class F> R guarded(const char* function, R failure, F&& body) noexcept
{
    clearLastError();
    CEntryScope scope;
    try {
        return body();
    } catch (...) {
        recordException(function);
    }
    return failure;
}

template <class F> void guardedVoid(const char* function, F&& body) noexcept
{
    clearLastError();
    CEntryScope scope;
    try {
        body();
    } catch (...) {
        recordException(function);
    }
}

} // namespace kestrel::engine
