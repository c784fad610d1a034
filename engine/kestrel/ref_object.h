// Reference counting shared by every object the engine hands to the program.
#pragma once

#include <atomic>
#include <cstdint>

namespace kestrel::engine {

template <class Interface> class TRefObject : public Interface
{
public:
    TRefObject() = default;
    TRefObject(const TRefObject&) = delete;
    TRefObject& operator=(const TRefObject&) = delete;

    void addRef() noexcept override { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept override
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

protected:
    virtual ~TRefObject() = default;

private:
    std::atomic<int32_t> m_refs{1};
};

} // namespace kestrel::engine
