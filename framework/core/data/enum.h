#pragma once
// The enumeration protocol: every collection hands out its elements through enumerators.
// Reading past the end raises CEndOfEnumError. Enumerators read their collection live and are
// not locked: a collection and its enumerators belong to one thread at a time.
#include <cstdint>

#include "framework/core/object/object.h"

namespace peru {

struct IArray;

// Reads a sequence of elements as const objects.
struct IConstEnum : virtual IBase
{
    virtual bool hasNext() = 0;
    // The number of elements from the start; -1 when the enumerator cannot tell in advance.
    virtual std::int32_t getCount() = 0;
    // The next element, with a reference of its own.
    virtual void next(PC<IBase>& out) = 0;
    virtual void reset() = 0;
};

// Reads the same elements as mutable objects.
struct IEnum : virtual IConstEnum
{
    using IConstEnum::next;
    virtual void next(P<IBase>& out) = 0;
};

class CEmptyEnum : public CObject, public virtual IEnum
{
public:
    bool hasNext() override { return false; }
    std::int32_t getCount() override { return 0; }
    void next(PC<IBase>& out) override;
    void next(P<IBase>& out) override;
    void reset() override {}
};

P<IEnum> newEmptyEnum();

// The concatenation of sub-enumerators. Sub-enumerators are added before the first read; from
// then on the multi-enumerator is locked. reset does not reset the sub-enumerators, so those
// already read to their end stay there.
class CMultiEnum : public CObject, public virtual IEnum
{
public:
    CMultiEnum();
    // The sub-enumerator's count.
    std::int32_t addEnum(const P<IEnum>& sub);

    bool hasNext() override;
    std::int32_t getCount() override;
    void next(PC<IBase>& out) override;
    void next(P<IBase>& out) override;
    void reset() override;

private:
    void advance();

    P<IArray> m_subs;
    P<IEnum> m_current;
    std::int32_t m_subIndex = 0;
    std::int32_t m_total = 0;
    bool m_locked = false;
};

class CConstMultiEnum : public CObject, public virtual IConstEnum
{
public:
    CConstMultiEnum();
    std::int32_t addEnum(const P<IConstEnum>& sub);

    bool hasNext() override;
    std::int32_t getCount() override;
    void next(PC<IBase>& out) override;
    void reset() override;

private:
    void advance();

    P<IArray> m_subs;
    P<IConstEnum> m_current;
    std::int32_t m_subIndex = 0;
    std::int32_t m_total = 0;
    bool m_locked = false;
};

// A typed view on an enumerator: elements that are not a T come out as null.
template <class T> class WEnum
{
public:
    explicit WEnum(const P<IConstEnum>& source) : m_enum(source) {}

    bool hasNext() { return m_enum->hasNext(); }
    // The element as T. The const view's elements are handed out as they are stored.
    P<T> next()
    {
        PC<IBase> element;
        m_enum->next(element);
        return P<T>(dynamic_cast<T*>(const_cast<IBase*>(element.get())));
    }
    const P<IConstEnum>& getEnum() const { return m_enum; }

private:
    P<IConstEnum> m_enum;
};

} // namespace peru
