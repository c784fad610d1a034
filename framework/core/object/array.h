#pragma once
// The framework's internal growable arrays of smart pointers and its listener lists. Storing a
// pointer adds a reference, overwriting or vacating a slot releases one. Elements are compared
// by identity. Indices are not checked: callers keep them within 0..count.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "framework/core/object/object.h"

namespace peru {

class CSimpleArrayTemplateBase : public CObject
{
public:
    std::int32_t getCount() const noexcept { return m_count; }
    std::int32_t getCapacity() const noexcept { return m_capacity; }
    std::int32_t getGrowStep() const noexcept { return m_growStep; }

protected:
    explicit CSimpleArrayTemplateBase(std::int32_t growStep) noexcept : m_growStep(growStep > 0 ? growStep : 10) {}
    // The capacity that holds need elements: one step more, or need when that is still short.
    std::int32_t grownCapacity(std::int32_t need) const noexcept { return std::max(m_capacity + m_growStep, need); }

    std::int32_t m_capacity = 0;
    std::int32_t m_count = 0;
    std::int32_t m_growStep;
};

// A simple array never releases what its count leaves behind: slots beyond the count keep their
// references until they are overwritten, the storage is replaced or the array dies.
template <class T> class TSimpleArray : public CSimpleArrayTemplateBase
{
public:
    explicit TSimpleArray(std::int32_t growStep = 10) : CSimpleArrayTemplateBase(growStep) {}
    ~TSimpleArray() override
    {
        m_count = 0;
        if (m_capacity > 0)
            setCapacity(0);
    }

    T& operator[](std::int32_t index) noexcept { return m_items[index]; }
    const T& operator[](std::int32_t index) const noexcept { return m_items[index]; }
    // Slots up to the capacity, also those beyond the count.
    T& slot(std::int32_t index) noexcept { return m_items[index]; }

    void setCapacity(std::int32_t n)
    {
        if (n == m_capacity)
            return;
        const std::int32_t newCount = std::min(m_count, n);
        std::unique_ptr<T[]> items;
        if (n >= 1)
            items.reset(new T[n]);
        for (std::int32_t i = 0; i < newCount; ++i)
            items[i] = m_items[i];
        m_items = std::move(items);
        m_capacity = std::max(n, 0);
        m_count = newCount;
    }

    void ensureCapacity(std::int32_t need)
    {
        if (m_capacity < need)
            setCapacity(grownCapacity(need));
    }

    void add(const T& element)
    {
        ensureCapacity(m_count + 1);
        m_items[m_count] = element;
        ++m_count;
    }

    // Opens n slots at index; they still hold what was there until the caller assigns them.
    void insertSpace(std::int32_t index, std::int32_t n)
    {
        ensureCapacity(m_count + n);
        for (std::int32_t i = m_count - 1; i >= index; --i)
            m_items[i + n] = m_items[i];
        m_count += n;
    }

    // Copies a run inside the array; overlapping runs copy correctly, the source keeps its references.
    void moveBlock(std::int32_t dst, std::int32_t src, std::int32_t n)
    {
        ensureCapacity(dst + n);
        if (dst < src) {
            for (std::int32_t i = 0; i < n; ++i)
                m_items[dst + i] = m_items[src + i];
        } else {
            for (std::int32_t i = n - 1; i >= 0; --i)
                m_items[dst + i] = m_items[src + i];
        }
    }

    std::int32_t indexOf(const T& element) const noexcept
    {
        for (std::int32_t i = 0; i < m_count; ++i) {
            if (identity(m_items[i]) == identity(element))
                return i;
        }
        return -1;
    }

    // In front of the first element identical to reference; at the end when there is none.
    void insertBefore(const T& reference, const T& element)
    {
        std::int32_t index = indexOf(reference);
        if (index < 0)
            index = m_count;
        insertSpace(index, 1);
        m_items[index] = element;
    }

    // The slot just past the end keeps a second reference to the last element until overwritten.
    void move(std::int32_t to, std::int32_t from)
    {
        insertSpace(to, 1);
        if (from >= to)
            ++from;
        m_items[to] = m_items[from];
        moveBlock(from, from + 1, m_count - from - 1);
        --m_count;
    }

    // Moves the element to index when it is in the array, else inserts it there (-1: the end).
    void place(std::int32_t index, const T& element)
    {
        const std::int32_t found = indexOf(element);
        if (found >= 0) {
            move(index, found);
            return;
        }
        if (index == -1)
            index = m_count;
        insertSpace(index, 1);
        m_items[index] = element;
    }

    // The count without releasing anything (the cleaning array releases what it vacates itself).
    void setCountRaw(std::int32_t n) noexcept { m_count = n; }

private:
    static const void* identity(const T& element) noexcept { return element.get(); }

    std::unique_ptr<T[]> m_items;
};

// A cleaning array releases every slot it vacates at once: all slots beyond the count are empty.
template <class T> class TCleaningSimpleArray : public CObject
{
public:
    explicit TCleaningSimpleArray(std::int32_t growStep = 10) : m_items(growStep) {}

    std::int32_t getCount() const noexcept { return m_items.getCount(); }
    std::int32_t getCapacity() const noexcept { return m_items.getCapacity(); }
    T& operator[](std::int32_t index) noexcept { return m_items[index]; }
    const T& operator[](std::int32_t index) const noexcept { return m_items[index]; }
    TSimpleArray<T>& items() noexcept { return m_items; }

    void add(const T& element) { m_items.add(element); }
    void insertBefore(const T& reference, const T& element) { m_items.insertBefore(reference, element); }
    void place(std::int32_t index, const T& element)
    {
        const bool moves = m_items.indexOf(element) >= 0;
        m_items.place(index, element);
        if (moves)
            clean(1);
    }
    void setCapacity(std::int32_t n) { m_items.setCapacity(n); }
    std::int32_t indexOf(const T& element) const noexcept { return m_items.indexOf(element); }

    void setCount(std::int32_t n)
    {
        m_items.ensureCapacity(n);
        const std::int32_t old = m_items.getCount();
        m_items.setCountRaw(n);
        if (n < old)
            emptySlots(n, old);
    }

    // Releases up to k slots from the count on.
    void clean(std::int32_t k)
    {
        const std::int32_t count = m_items.getCount();
        emptySlots(count, count + k);
    }

    void clear()
    {
        const std::int32_t old = m_items.getCount();
        m_items.setCountRaw(0);
        emptySlots(0, old);
    }

    void removeAt(std::int32_t index)
    {
        const std::int32_t count = m_items.getCount();
        m_items.moveBlock(index, index + 1, count - index - 1);
        m_items.setCountRaw(count - 1);
        emptySlots(count - 1, count);
    }

    bool remove(const T& element)
    {
        const std::int32_t index = m_items.indexOf(element);
        if (index < 0)
            return false;
        removeAt(index);
        return true;
    }

    void move(std::int32_t to, std::int32_t from)
    {
        m_items.move(to, from);
        clean(1);
    }

    void compact()
    {
        if (m_items.getCount() < m_items.getCapacity())
            m_items.setCapacity(m_items.getCount());
    }

private:
    void emptySlots(std::int32_t from, std::int32_t to)
    {
        to = std::min(to, m_items.getCapacity());
        for (std::int32_t i = from; i < to; ++i)
            m_items.slot(i) = T();
    }

    TSimpleArray<T> m_items;
};

class CFrailArrayTemplateBase : public CObject
{
};

// A list of listeners of interface I. Each entry keeps its listener alive or only points to it,
// as whoever added it chose; a listener held without a reference removes itself before it dies.
template <class I> class TFrailArray : public CFrailArrayTemplateBase
{
public:
    TFrailArray() : m_storage(new TCleaningSimpleArray<PFrail<IBase>>(10), adopt) {}

    // Stores the listener with a reference.
    void add(I* listener) { m_storage->add(PFrail<IBase>(listener, true)); }
    // Stores the listener with the caller's choice of reference.
    void add(const PFrail<I>& listener) { m_storage->add(PFrail<IBase>(listener.get(), listener.holdsRef())); }
    // Removes the first entry of this listener.
    bool remove(I* listener) { return m_storage->remove(PFrail<IBase>(static_cast<IBase*>(listener), false)); }
    std::int32_t getCount() const noexcept { return m_storage->getCount(); }
    // The entry as I with a reference of its own; null when its object is not an I.
    PFrail<I> get(std::int32_t index) const { return PFrail<I>(dynamic_cast<I*>((*m_storage)[index].get()), true); }

private:
    P<TCleaningSimpleArray<PFrail<IBase>>> m_storage;
};

} // namespace peru
