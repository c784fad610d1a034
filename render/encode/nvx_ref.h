#pragma once
// The media-graph library's handles held by their owner: each reference the program takes is given back once,
// by its holder, on every path. Contexts are not counted; their holder destroys them.
#include <string>
#include <type_traits>
#include <utility>

#include "engine/include/nvx.h"

namespace mge::kestrel {

template <class Handle> class TNvxRef
{
    static_assert(std::is_pointer_v<Handle>, "a handle of the media-graph library");
    static constexpr bool kCounted = !std::is_same_v<Handle, NVXContext>;

public:
    TNvxRef() noexcept = default;
    // Takes over the caller's reference (null holds nothing).
    explicit TNvxRef(Handle handle) noexcept : m_handle(handle) {}
    ~TNvxRef() { reset(); }
    TNvxRef(const TNvxRef&) = delete;
    TNvxRef& operator=(const TNvxRef&) = delete;
    TNvxRef(TNvxRef&& other) noexcept : m_handle(other.release()) {}
    TNvxRef& operator=(TNvxRef&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    // A reference of its own to a handle the caller only borrows.
    static TNvxRef share(Handle handle) noexcept requires kCounted
    {
        if (handle)
            nvx_addRef(handle);
        return TNvxRef(handle);
    }

    Handle get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }

    // Hands the reference on: the holder is empty afterwards and gives nothing back.
    Handle release() noexcept { return std::exchange(m_handle, nullptr); }

    // Gives back what it held and takes over the new reference.
    void reset(Handle handle = nullptr) noexcept
    {
        const Handle old = std::exchange(m_handle, handle);
        if (!old)
            return;
        if constexpr (kCounted)
            nvx_release(old);
        else
            nvx_destroy(old);
    }

    // For the library's functions that hand a new reference out through a pointer: empties the holder first.
    Handle* put() noexcept
    {
        reset();
        return &m_handle;
    }

private:
    Handle m_handle = nullptr;
};

using CGraphRef = TNvxRef<NVXGraph>;
using CContextRef = TNvxRef<NVXContext>;
using CTableRef = TNvxRef<NVXTable>;
using CStringRef = TNvxRef<NVXString>;
using CLogRef = TNvxRef<NVXLog>;
using CPluginRef = TNvxRef<NVXPlugin>;
using CListRef = TNvxRef<NVXList>;
using CNodeRef = TNvxRef<NVXNode>;
using CDataRef = TNvxRef<NVXData>;

// The text of a library string the caller owns, which is given back; empty for null.
inline std::string takeText(NVXString text)
{
    const CStringRef held(text);
    const char* value = held ? nvx_stringGetValue(held.get()) : nullptr;
    return value ? value : std::string();
}

// The text of the context's log.
inline std::string logText(NVXContext context)
{
    const CLogRef log(nvx_getLog(context));
    return log ? takeText(nvx_logGetText(log.get())) : std::string();
}

} // namespace mge::kestrel
