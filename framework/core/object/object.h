#pragma once
// The object model: reference-counted objects behind virtual interfaces, the owning smart
// pointers P and PC, the frail pointer of listener lists, and the interface cast.
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "framework/core/text/string.h"

namespace peru {

struct IBase;

// One node of an object's list of aggregated objects whose interfaces count as its own.
struct AggregateNode
{
    IBase* object = nullptr;
    AggregateNode* next = nullptr;
};

// Root of every interface; inherited virtually so an object has one IBase and one count.
struct IBase
{
    virtual ~IBase() = default;
    virtual void addRef() const noexcept = 0;
    virtual void release() const noexcept = 0;
    // Answers the interface cast first. The caller nulls both out-parameters; an object with
    // nothing to report leaves them alone. False refuses every cast of this object.
    virtual bool getInterfaceInfo(const std::type_info& type, IBase*& delegate, AggregateNode*& aggregates) = 0;
    virtual String toString() const = 0;
};

// The intrusive, atomic reference count. Starts at 1; a copy starts at 1 of its own.
class CReferencable
{
public:
    // Held in the count while an object destroys itself, so references taken and dropped by
    // destructors never bring it to zero a second time.
    static constexpr std::int32_t kDestroyingMarker = -1000000;

    CReferencable() noexcept = default;
    CReferencable(const CReferencable&) noexcept {}
    CReferencable& operator=(const CReferencable&) noexcept { return *this; }
    virtual ~CReferencable() = default;

    virtual void addRef() const noexcept { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    virtual void release() const noexcept
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            m_refCount.store(kDestroyingMarker, std::memory_order_relaxed);
            const_cast<CReferencable*>(this)->destroy();
        }
    }
    virtual void destroy() noexcept { delete this; }

    std::int32_t getRefCount() const noexcept { return m_refCount.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<std::int32_t> m_refCount{1};
};

// Base of nearly every class that is not a toolkit window.
class CObject : public CReferencable, public virtual IBase
{
public:
    void addRef() const noexcept override { CReferencable::addRef(); }
    void release() const noexcept override { CReferencable::release(); }
    bool getInterfaceInfo(const std::type_info&, IBase*&, AggregateNode*&) override { return true; }
    // The demangled name of the dynamic type followed by " object".
    String toString() const override;
};

// The demangled name of a type as the run-time type information gives it.
String typeName(const std::type_info& type);

struct AdoptTag
{
};
inline constexpr AdoptTag adopt{};

namespace detail {
// References are taken and dropped through the object's one IBase.
template <class T>
void addRefOf(const T* object) noexcept
{
    if (object)
        static_cast<const IBase*>(object)->addRef();
}
template <class T>
void releaseOf(const T* object) noexcept
{
    if (object)
        static_cast<const IBase*>(object)->release();
}
} // namespace detail

// Owning smart pointer, one pointer wide. P<const T> is the pointer to a const object (PC).
template <class T>
class P
{
    template <class U>
    friend class P;

public:
    using element_type = T;

    P() noexcept = default;
    P(std::nullptr_t) noexcept {}
    P(T* object) noexcept : m_ptr(object) { ref(m_ptr); }
    // Takes over the first reference of a newly created object.
    P(T* object, AdoptTag) noexcept : m_ptr(object) {}
    P(const P& other) noexcept : m_ptr(other.m_ptr) { ref(m_ptr); }
    P(P&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    P(const P<U>& other) noexcept : m_ptr(other.m_ptr)
    {
        ref(m_ptr);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    P(P<U>&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }
    ~P() { reset(); }

    P& operator=(const P& other) noexcept { return assign(other.m_ptr); }
    P& operator=(T* object) noexcept { return assign(object); }
    P& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }
    P& operator=(P&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_ptr, std::exchange(other.m_ptr, nullptr));
            unref(old);
        }
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    P& operator=(const P<U>& other) noexcept
    {
        return assign(other.m_ptr);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    P& operator=(P<U>&& other) noexcept
    {
        T* old = std::exchange(m_ptr, std::exchange(other.m_ptr, nullptr));
        unref(old);
        return *this;
    }

    // Stores a newly created object without adding a reference.
    void adopt(T* object) noexcept
    {
        T* old = std::exchange(m_ptr, object);
        unref(old);
    }
    void reset() noexcept
    {
        T* old = std::exchange(m_ptr, nullptr);
        unref(old);
    }
    // Hands the held reference to the caller.
    [[nodiscard]] T* detach() noexcept { return std::exchange(m_ptr, nullptr); }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    bool isNull() const noexcept { return m_ptr == nullptr; }

    template <class U>
    bool operator==(const P<U>& other) const noexcept
    {
        return m_ptr == other.get();
    }
    bool operator==(std::nullptr_t) const noexcept { return m_ptr == nullptr; }
    bool operator==(const T* other) const noexcept { return m_ptr == other; }

private:
    static void ref(const T* object) noexcept { detail::addRefOf(object); }
    static void unref(const T* object) noexcept { detail::releaseOf(object); }
    P& assign(T* object) noexcept
    {
        ref(object);
        T* old = std::exchange(m_ptr, object);
        unref(old);
        return *this;
    }

    T* m_ptr = nullptr;
};

template <class T>
using PC = P<const T>;

// Wraps a newly created object (count 1) without adding a reference.
template <class T>
P<T> adoptPtr(T* object) noexcept
{
    return P<T>(object, adopt);
}

// The creator convention: out is nulled, the object constructed, and stored by adoption. A
// throwing constructor leaves out null.
template <class T, class U, class... Args>
void createInto(P<U>& out, Args&&... args)
{
    out.reset();
    T* object = new T(std::forward<Args>(args)...);
    out.adopt(object);
}

// A pointer that may or may not hold a reference (listener lists).
template <class T>
class PFrail
{
public:
    PFrail() noexcept = default;
    PFrail(T* object, bool holdsRef) noexcept : m_ptr(object), m_holdsRef(holdsRef)
    {
        if (m_holdsRef)
            ref(m_ptr);
    }
    PFrail(const PFrail& other) noexcept : m_ptr(other.m_ptr), m_holdsRef(other.m_holdsRef)
    {
        if (m_holdsRef)
            ref(m_ptr);
    }
    PFrail& operator=(const PFrail& other) noexcept
    {
        if (other.m_holdsRef)
            ref(other.m_ptr);
        T* old = m_ptr;
        bool oldHolds = m_holdsRef;
        m_ptr = other.m_ptr;
        m_holdsRef = other.m_holdsRef;
        if (oldHolds)
            unref(old);
        return *this;
    }
    ~PFrail() { reset(); }

    // Releases the object when a reference is held; the flag stays as it was.
    void reset() noexcept
    {
        T* old = std::exchange(m_ptr, nullptr);
        if (m_holdsRef)
            unref(old);
    }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    bool holdsRef() const noexcept { return m_holdsRef; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

private:
    static void ref(const T* object) noexcept { detail::addRefOf(object); }
    static void unref(const T* object) noexcept { detail::releaseOf(object); }

    T* m_ptr = nullptr;
    bool m_holdsRef = true;
};

// Raises the cast error for a non-null object that does not offer the requested type.
[[noreturn]] void throwCastError(IBase* object, const std::type_info& target);

namespace detail {
// Runs the cast's steps; tryCast is the language's dynamic cast to the target, as void*.
void* castStep(IBase* object, const std::type_info& type, bool followDelegate, void* (*tryCast)(IBase*));
} // namespace detail

// The interface cast: asks the object's query, follows a delegate (when asked to), tries the
// language's dynamic cast, then the aggregates. Null when the object does not offer T.
template <class T>
T* interfaceCast(IBase* object, bool followDelegate = true)
{
    using Plain = std::remove_const_t<T>;
    auto tryCast = [](IBase* o) -> void* { return dynamic_cast<Plain*>(o); };
    return static_cast<Plain*>(detail::castStep(object, typeid(Plain), followDelegate, tryCast));
}

template <class T>
const T* interfaceCast(const IBase* object, bool followDelegate = true)
{
    return interfaceCast<std::remove_const_t<T>>(const_cast<IBase*>(object), followDelegate);
}

// The checked cast: the same steps; a non-null object that does not offer T raises.
template <class T>
T* checkedInterfaceCast(IBase* object)
{
    T* result = interfaceCast<T>(object, true);
    if (!result && object)
        throwCastError(object, typeid(std::remove_const_t<T>));
    return result;
}

template <class T>
const T* checkedInterfaceCast(const IBase* object)
{
    return checkedInterfaceCast<std::remove_const_t<T>>(const_cast<IBase*>(object));
}

} // namespace peru
