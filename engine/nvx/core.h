// Internal object model of the media-graph library. Every handle of nvx.h points at an Object; the handle
// structs derive from it (single inheritance, so a handle's address is its Object's address).
#pragma once

#include "engine/include/nvx.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace nvx {

enum class Kind : uint32_t { Context, Graph, Table, Value, String, Log, Plugin, List, Node, Data };

const char* kindName(Kind kind);

constexpr uint32_t kMagic = 0x4e565831; // "NVX1"

struct Object
{
    explicit Object(Kind k, nvx_context* ctx);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void addRef() noexcept { refs.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept;
    int32_t refCount() const noexcept { return refs.load(std::memory_order_relaxed); }
    // Called instead of the destructor when the count reaches 0; contexts tear down in steps.
    virtual void lastReleased() noexcept { delete this; }

    uint32_t magic = kMagic;
    Kind kind;
    nvx_context* context;      // see holdsContext
    bool holdsContext = false; // a reference on context, dropped by the destructor
    std::atomic<int32_t> refs{1};
};

// Checked conversion of a handle; nullptr (and the last error set) when the handle is not of that kind.
Object* asObject(const void* p) noexcept;
void badHandle(const void* p, Kind expected, const char* fn) noexcept;

// Last error of the calling thread (and of ctx when given), plus a log line.
void fail(nvx_context* ctx, const char* fmt, ...) noexcept __attribute__((format(printf, 2, 3)));
void failV(nvx_context* ctx, const char* fmt, va_list ap) noexcept;
// Sets the last error without a log line. Ordinary misses (an absent key, a full queue, a name not found) set
// nothing at all: their result says it, and a stale miss must never hide or stand in for a real failure.
void quietFail(nvx_context* ctx, std::string message) noexcept;
// Catch-all for entry points.
void failException(nvx_context* ctx, const char* fn) noexcept;
// The calling thread's own last error ("" when none), and clearing it before a callback so that a stale message is
// never blamed on a node that failed without saying why.
std::string threadError() noexcept;
void clearThreadError() noexcept;

std::string vformat(const char* fmt, va_list ap);
void appendXmlEscaped(std::string& out, const std::string& text);

struct Value
{
    enum Type { Int, Double, Fract, String, Table, Data } type = Int;
    int64_t i = 0; // int, or the whole part of a fract
    int64_t num = 0, den = 1;
    double d = 0.0;
    std::string s;
    Object* obj = nullptr; // table or data, one reference

    Value() = default;
    Value(const Value& o);
    Value& operator=(const Value& o);
    ~Value();
};

struct Log;

} // namespace nvx

struct nvx_string final : nvx::Object
{
    explicit nvx_string(std::string t) : Object(nvx::Kind::String, nullptr), text(std::move(t)) {}
    std::string text;
};

struct nvx_value final : nvx::Object
{
    explicit nvx_value(nvx::Value v) : Object(nvx::Kind::Value, nullptr), value(std::move(v)) {}
    nvx::Value value;
};

struct nvx_table final : nvx::Object
{
    explicit nvx_table(nvx_context* ctx) : Object(nvx::Kind::Table, ctx) {}
    std::vector<std::pair<std::string, nvx::Value>> entries;
    nvx::Value* find(const char* key);
};

struct nvx_data final : nvx::Object
{
    nvx_data(nvx_context* ctx) : Object(nvx::Kind::Data, ctx) {}
    ~nvx_data() override;
    uint8_t* ptr = nullptr;
    size_t size = 0;
    bool owned = false;
    NVXDataFreeFn freeFn = nullptr;
    void* freeUser = nullptr;
};

struct nvx_list final : nvx::Object
{
    nvx_list(nvx_context* ctx, int32_t cap) : Object(nvx::Kind::List, ctx), capacity(cap) {}
    ~nvx_list() override;
    std::mutex mutex;
    std::vector<nvx::Object*> items; // front at index 0; queues stay short
    int32_t capacity;
    bool frozen = false; // format lists once a port holds them
    uint64_t pushed = 0; // the scheduler's measure of progress on connection queues
    uint64_t popped = 0;
};

struct nvx_log final : nvx::Object
{
    nvx_log() : Object(nvx::Kind::Log, nullptr) {}
    void append(int32_t level, const std::string& line);
    std::string text();
    std::mutex mutex;
    std::string buffer;
    nvx_context* owner = nullptr; // borrowed; cleared when the context dies
};

struct nvx_plugin final : nvx::Object
{
    nvx_plugin(nvx_context* ctx, std::string n) : Object(nvx::Kind::Plugin, ctx), name(std::move(n)) {}
    ~nvx_plugin() override;
    void runDestroy() noexcept;
    std::string name;
    void* user = nullptr;
    NVXPluginDestroyFn destroyFn = nullptr;
    NVXCreateNodeFn createFn = nullptr;
    bool destroyed = false;
    bool registered = false;
};

struct nvx_context final : nvx::Object
{
    nvx_context();
    ~nvx_context() override;
    void lastReleased() noexcept override;

    nvx_log* log;
    std::mutex mutex; // registry and last error
    std::vector<nvx_plugin*> plugins;
    std::string lastError;
    std::recursive_mutex moduleMutex; // a module's init may load further modules
    std::set<void*> modules;
};

namespace nvx {
template <class T> T* checked(const void* p, Kind k, const char* fn) noexcept
{
    Object* o = asObject(p);
    if (!o || o->kind != k) {
        badHandle(p, k, fn);
        return nullptr;
    }
    return static_cast<T*>(o);
}
} // namespace nvx
