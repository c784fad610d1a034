// Objects, reference counts, last errors, strings, values, data and lists.
#include "engine/nvx/core.h"
#include "engine/nvx/log_routing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace nvx {

namespace {

// Implements the shared behaviour of library objects: reference counts, handle checks, error
// reporting, and the string, value, data and list types. Entry points turn a handle into an object
// through its magic number and kind, and a mismatch becomes an error. Failures are formatted,
// logged and then stored twice, for the calling thread and for the context. A reader gets the
// thread's message first if it concerns the context asked about, and the context's own otherwise.
// Exceptions are caught at the C boundary and turned into such errors.
struct ThreadError
{
    nvx_context* context = nullptr; // compared only, never dereferenced
    std::string message;
};
thread_local ThreadError tlsError;

} // namespace

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Context:
        return "context";
    case Kind::Graph:
        return "graph";
    case Kind::Table:
        return "table";
    case Kind::Value:
        return "value";
    case Kind::String:
        return "string";
    case Kind::Log:
        return "log";
    case Kind::Plugin:
        return "plugin";
    case Kind::List:
        return "list";
    case Kind::Node:
        return "node";
    case Kind::Data:
        return "data";
    }
    return "object";
}

// An object made with a context keeps that context alive until its own destructor runs. Strings,
// logs and contexts pass null and hold nothing.
Object::Object(Kind k, nvx_context* ctx) : kind(k), context(ctx)
{
    if (ctx) {
        ctx->addRef();
        holdsContext = true;
    }
}

// Runs after the derived destructor, so a list has released its items and a plug-in has had its
// callback before the context reference goes. That release may be the last one and tear the
// context down.
Object::~Object()
{
    magic = 0;
    if (holdsContext && context)
        context->release();
}

void Object::release() noexcept
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes writes by other former holders visible before the object is
    // destroyed.
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        lastReleased();
}

// Sets no error, so callers can probe a handle quietly. A non-null pointer must be readable,
// because its magic number is read.
Object* asObject(const void* p) noexcept
{
    if (!p)
        return nullptr;
    auto* o = static_cast<Object*>(const_cast<void*>(p));
    return o->magic == kMagic ? o : nullptr;
}

// Distinguishes a missing handle, a live object of another kind and something that is no object. A
// string passed as a list gives "a string was given where a list is expected", recorded on the
// string's context if it has one.
void badHandle(const void* p, Kind expected, const char* fn) noexcept
{
    if (!p)
        fail(nullptr, "%s: no %s given", fn, kindName(expected));
    else if (Object* o = asObject(p))
        fail(o->context, "%s: a %s was given where a %s is expected", fn, kindName(o->kind), kindName(expected));
    else
        fail(nullptr, "%s: invalid %s handle", fn, kindName(expected));
}

std::string vformat(const char* fmt, va_list ap)
{
    va_list copy;
    // The first pass uses up its argument list, so it works on a copy and leaves ap for a possible
    // second pass.
    va_copy(copy, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt ? fmt : "", copy);
    va_end(copy);
    if (n < 0)
        return fmt ? fmt : "";
    // n leaves out the terminator: 255 characters fit the 256-byte buffer, while 256 need the
    // second pass.
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n), '\0');
    // The extra byte lets vsnprintf write its terminator over the one std::string keeps. A null
    // fmt gives n = 0 and has returned above.
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    return out;
}

// Locks the context's mutex, which is not recursive, so a caller must not hold it. Holding a
// list's mutex is fine.
void quietFail(nvx_context* ctx, std::string message) noexcept
{
    try {
        if (ctx) {
            std::lock_guard lock(ctx->mutex);
            ctx->lastError = message;
        }
        tlsError.context = ctx;
        tlsError.message = std::move(message);
    } catch (...) {
        // Out of memory while recording an error: the result code still says it failed.
    }
}

std::string threadError() noexcept
{
    try {
        return tlsError.message;
    } catch (...) {
        return {};
    }
}

// Leaves the context's last error alone, so nvx_getLastError with a context can still return that
// one.
void clearThreadError() noexcept
{
    tlsError.context = nullptr;
    tlsError.message.clear();
}

void failV(nvx_context* ctx, const char* fmt, va_list ap) noexcept
{
    try {
        std::string message = vformat(fmt, ap);
        // Logged first, because the next call moves the text away.
        writeLine(ctx, NVX_LOG_ERROR, message);
        quietFail(ctx, std::move(message));
    } catch (...) {
    }
}

void fail(nvx_context* ctx, const char* fmt, ...) noexcept
{
    va_list ap;
    va_start(ap, fmt);
    failV(ctx, fmt, ap);
    va_end(ap);
}

// Must be called from inside a catch block: the bare throw rethrows the current exception to find
// its type, and with none active it would end the process.
void failException(nvx_context* ctx, const char* fn) noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        fail(ctx, "%s: out of memory", fn);
    } catch (const std::exception& e) {
        fail(ctx, "%s: %s", fn, e.what());
    } catch (...) {
        fail(ctx, "%s: unexpected failure", fn);
    }
}

// Tables and data are shared, not cloned: the copy points at the same object and adds a reference.
Value::Value(const Value& o) : type(o.type), i(o.i), num(o.num), den(o.den), d(o.d), s(o.s), obj(o.obj)
{
    if (obj)
        obj->addRef();
}

Value& Value::operator=(const Value& o)
{
    if (this != &o) {
        // Copying first means a failed string allocation leaves this value unchanged. After the
        // swaps the temporary carries the old contents and releases the old object.
        Value copy(o);
        std::swap(type, copy.type);
        std::swap(i, copy.i);
        std::swap(num, copy.num);
        std::swap(den, copy.den);
        std::swap(d, copy.d);
        std::swap(s, copy.s);
        std::swap(obj, copy.obj);
    }
    return *this;
}

Value::~Value()
{
    if (obj)
        obj->release();
}

} // namespace nvx

using namespace nvx;

// Memory from nvx_newData is freed here. Wrapped memory is left to the callback, which receives
// the user pointer, not the data pointer; without a callback nothing is freed.
nvx_data::~nvx_data()
{
    if (owned)
        std::free(ptr);
    else if (freeFn)
        freeFn(freeUser);
}

nvx_list::~nvx_list()
{
    for (Object* o : items)
        o->release();
}

extern "C" {

int32_t nvx_getVersion(void) noexcept
{
    return NVX_VERSION;
}

const char* nvx_codecLicense(void) noexcept
{
    const char* licence = avcodec_license();
    return licence ? licence : "";
}

void nvx_addRef(const void* object) noexcept
{
    if (Object* o = asObject(object))
        o->addRef();
    else if (object)
        badHandle(object, Kind::Context, __func__);
}

void nvx_release(const void* object) noexcept
{
    if (Object* o = asObject(object))
        o->release();
    else if (object)
        badHandle(object, Kind::Context, __func__);
}

// The result is borrowed: no reference is added. Strings and values have no context and give null,
// without an error.
NVXContext nvx_objectGetContext(const void* object) noexcept
{
    Object* o = asObject(object);
    if (!o) {
        fail(nullptr, "nvx_objectGetContext: invalid handle");
        return nullptr;
    }
    if (o->kind == Kind::Context)
        return static_cast<nvx_context*>(o);
    // A log holds no reference on its context; its owner pointer becomes null once the context is
    // gone.
    if (o->kind == Kind::Log)
        return static_cast<nvx_log*>(o)->owner;
    return o->context;
}

// Returns the same object under another handle type without adding a reference, so it must not be
// released separately.
NVXValue nvx_asValue(NVXObject object) noexcept
{
    Object* o = asObject(object);
    if (o && (o->kind == Kind::Table || o->kind == Kind::Data || o->kind == Kind::Value))
        return reinterpret_cast<NVXValue>(o);
    fail(o ? o->context : nullptr, "nvx_asValue: only tables, data and values are values");
    return nullptr;
}

// The text belongs to the string and is valid until that is released. Null gives "" without an
// error, so a failed nvx_getLastError can be passed straight in.
const char* nvx_stringGetValue(NVXString str) noexcept
{
    if (!str)
        return "";
    auto* s = checked<nvx_string>(str, Kind::String, __func__);
    return s ? s->text.c_str() : "";
}

// Returns a new string the caller must release, empty when there is no error and null when memory
// runs out.
NVXString nvx_getLastError(NVXContext ctx) noexcept
{
    try {
        std::string text;
        // An error recorded without a context, or for another one, does not match a given ctx; the
        // search then moves on to that context's stored error.
        if (!tlsError.message.empty() && (!ctx || tlsError.context == ctx)) {
            text = tlsError.message;
        } else if (ctx && asObject(ctx) && asObject(ctx)->kind == Kind::Context) {
            std::lock_guard lock(ctx->mutex);
            text = ctx->lastError;
        }
        return new nvx_string(std::move(text));
    } catch (...) {
        return nullptr;
    }
}

void nvx_setLastError(NVXContext ctx, const char* fmt, ...) noexcept
{
    va_list ap;
    va_start(ap, fmt);
    failV(ctx, fmt, ap);
    va_end(ap);
}

NVXData nvx_newData(NVXContext ctx, size_t size) noexcept
{
    try {
        if (ctx && !checked<nvx_context>(ctx, Kind::Context, __func__))
            return nullptr;
        // Rounds up to a multiple of 64, as aligned_alloc wants: 100 becomes 163 / 64 * 64 = 128.
        // Near the top of size_t the sum wraps to a small number, which the next test catches.
        size_t rounded = (size + 63) / 64 * 64;
        if (rounded < size) {
            fail(ctx, "nvx_newData: size %zu too large", size);
            return nullptr;
        }
        // Size 0 still gets a 64-byte block, so the data pointer is not null.
        void* p = std::aligned_alloc(64, rounded ? rounded : 64);
        if (!p) {
            fail(ctx, "nvx_newData: out of memory (%zu bytes)", size);
            return nullptr;
        }
        std::memset(p, 0, rounded ? rounded : 64);
        auto* d = new (std::nothrow) nvx_data(ctx);
        if (!d) {
            std::free(p);
            fail(ctx, "nvx_newData: out of memory");
            return nullptr;
        }
        d->ptr = static_cast<uint8_t*>(p);
        // The size asked for, not the rounded one; the padding behind it is zeroed but not
        // reported.
        d->size = size;
        d->owned = true;
        return d;
    } catch (...) {
        failException(ctx, __func__);
    }
    return nullptr;
}

// On success freeFn runs when the last reference goes. On failure it is not called and the memory
// stays with the caller.
NVXData nvx_wrapData(NVXContext ctx, void* ptr, size_t size, NVXDataFreeFn freeFn, void* user) noexcept
{
    try {
        if (ctx && !checked<nvx_context>(ctx, Kind::Context, __func__))
            return nullptr;
        if (!ptr && size) {
            fail(ctx, "nvx_wrapData: no memory given for %zu bytes", size);
            return nullptr;
        }
        auto* d = new nvx_data(ctx);
        d->ptr = static_cast<uint8_t*>(ptr);
        d->size = size;
        d->freeFn = freeFn;
        d->freeUser = user;
        return d;
    } catch (...) {
        failException(ctx, __func__);
    }
    return nullptr;
}

uint8_t* nvx_dataGetPointer(NVXData data) noexcept
{
    auto* d = checked<nvx_data>(data, Kind::Data, __func__);
    return d ? d->ptr : nullptr;
}

size_t nvx_dataGetSize(NVXData data) noexcept
{
    auto* d = checked<nvx_data>(data, Kind::Data, __func__);
    return d ? d->size : 0;
}

// A capacity of -1 means no limit, while 0 makes a list that refuses each push.
NVXList nvx_newList(NVXContext ctx, int32_t capacity) noexcept
{
    try {
        if (ctx && !checked<nvx_context>(ctx, Kind::Context, __func__))
            return nullptr;
        if (capacity < -1) {
            fail(ctx, "nvx_newList: invalid capacity %d", capacity);
            return nullptr;
        }
        return new nvx_list(ctx, capacity);
    } catch (...) {
        failException(ctx, __func__);
    }
    return nullptr;
}

// The list adds its own reference, so the caller keeps the one it had. A frozen list sets an
// error; a full one returns 0 silently, which callers treat as "try again later".
int32_t nvx_listPushBack(NVXList list, NVXObject object) noexcept
{
    auto* l = checked<nvx_list>(list, Kind::List, __func__);
    if (!l)
        return 0;
    Object* o = asObject(object);
    if (!o) {
        fail(l->context, "nvx_listPushBack: not an nvx object");
        return 0;
    }
    try {
        std::lock_guard lock(l->mutex);
        if (l->frozen) {
            quietFail(l->context, "nvx_listPushBack: the list belongs to a port and is frozen");
            return 0;
        }
        if (l->capacity >= 0 && static_cast<int64_t>(l->items.size()) >= l->capacity)
            return 0; // back-pressure, a miss
        // Stored before the reference is added: if the vector cannot grow, the count has not
        // changed.
        l->items.push_back(o);
        o->addRef();
        ++l->pushed;
        return 1;
    } catch (...) {
        failException(l->context, __func__);
    }
    return 0;
}

// The list's reference passes to the caller, who must release it. An empty list gives null without
// an error.
NVXObject nvx_listPopFront(NVXList list) noexcept
{
    auto* l = checked<nvx_list>(list, Kind::List, __func__);
    if (!l)
        return nullptr;
    std::lock_guard lock(l->mutex);
    if (l->items.empty())
        return nullptr;
    Object* o = l->items.front();
    l->items.erase(l->items.begin());
    ++l->popped;
    return o;
}

// No reference is added, so the object may vanish once it is popped and released elsewhere.
NVXObject nvx_listPeekFront(NVXList list) noexcept
{
    auto* l = checked<nvx_list>(list, Kind::List, __func__);
    if (!l)
        return nullptr;
    std::lock_guard lock(l->mutex);
    return l->items.empty() ? nullptr : l->items.front();
}

int32_t nvx_listGetCount(NVXList list) noexcept
{
    auto* l = checked<nvx_list>(list, Kind::List, __func__);
    if (!l)
        return 0;
    std::lock_guard lock(l->mutex);
    return static_cast<int32_t>(l->items.size());
}

int32_t nvx_listGetCapacity(NVXList list) noexcept
{
    auto* l = checked<nvx_list>(list, Kind::List, __func__);
    if (!l)
        return 0;
    std::lock_guard lock(l->mutex);
    return l->capacity;
}

// Lowering the limit drops nothing. With 5 items and a new capacity of 3, pushes are refused until
// the count is down to 2.
void nvx_listSetCapacity(NVXList list, int32_t capacity) noexcept
{
    auto* l = checked<nvx_list>(list, Kind::List, __func__);
    if (!l)
        return;
    if (capacity < -1) {
        fail(l->context, "nvx_listSetCapacity: invalid capacity %d", capacity);
        return;
    }
    std::lock_guard lock(l->mutex);
    l->capacity = capacity;
}

// Borrowed, like a peek. An index outside the list is a miss and sets no error.
NVXObject nvx_listGetAt(NVXList list, int32_t index) noexcept
{
    auto* l = checked<nvx_list>(list, Kind::List, __func__);
    if (!l)
        return nullptr;
    std::lock_guard lock(l->mutex);
    if (index < 0 || static_cast<size_t>(index) >= l->items.size())
        return nullptr;
    return l->items[static_cast<size_t>(index)];
}

} // extern "C"
