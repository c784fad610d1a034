#pragma once
// The render engine's objects held by their owner: the engine hands each object out with one reference, which its
// holder gives back once, on every path. Copies share the object and take a reference of their own.
#include <utility>

#include "engine/include/kestrel_abi.h"

namespace mge::kestrel {

template <class T> class TKestrelRef
{
public:
    TKestrelRef() noexcept = default;
    // Takes over the caller's reference (null holds nothing).
    explicit TKestrelRef(T* object) noexcept : m_object(object) {}
    ~TKestrelRef() { reset(); }
    TKestrelRef(const TKestrelRef& other) noexcept : m_object(other.m_object)
    {
        if (m_object)
            m_object->addRef();
    }
    TKestrelRef(TKestrelRef&& other) noexcept : m_object(other.release()) {}
    TKestrelRef& operator=(TKestrelRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    // A reference of its own to an object the caller only borrows.
    static TKestrelRef share(T* object) noexcept
    {
        if (object)
            object->addRef();
        return TKestrelRef(object);
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    // Hands the reference on: the holder is empty afterwards and gives nothing back.
    T* release() noexcept { return std::exchange(m_object, nullptr); }

    // Gives back what it held and takes over the new reference.
    void reset(T* object = nullptr) noexcept
    {
        if (T* old = std::exchange(m_object, object))
            old->release();
    }

private:
    T* m_object = nullptr;
};

} // namespace mge::kestrel
