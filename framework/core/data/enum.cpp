/*
 * Provides an empty enumerator and two enumerators that chain several others into one sequence,
 * one for IEnum and one for IConstEnum. Sub-enumerators are collected with addEnum, which also
 * keeps the running total; the first call to an enumeration method then locks the list. From there
 * hasNext and next both rely on advance to find the sub-enumerator that supplies the next element.
 */
#include "framework/core/data/enum.h"

#include "framework/core/data/array.h"
#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"

namespace peru {

// There is never an element to deliver, so the caller's variable is left untouched.
void CEmptyEnum::next(PC<IBase>&)
{
    throw CEndOfEnumError(this, nullptr);
}

void CEmptyEnum::next(P<IBase>&)
{
    throw CEndOfEnumError(this, nullptr);
}

P<IEnum> newEmptyEnum()
{
    return adoptPtr<IEnum>(new CEmptyEnum);
}

namespace {
// Adds a sub-enumerator's count to the total; one that cannot tell makes the total unknown.
std::int32_t addToTotal(std::int32_t& total, std::int32_t count)
{
    // Unknown is final: counts of 3, -1 and 2 give a total of -1, because the last case skips
    // adding. The value returned is the sub-enumerator's own count, not the total.
    if (count == -1)
        total = -1;
    else if (total != -1)
        total += count;
    return count;
}
} // namespace

CMultiEnum::CMultiEnum() : m_subs(adoptPtr<IArray>(new CArray)) {}

std::int32_t CMultiEnum::addEnum(const P<IEnum>& sub)
{
    // The lock keeps the list and the total fixed while a caller reads. Even getCount sets it, so
    // a reported total cannot grow later through another addEnum.
    if (m_locked)
        throw CInvalidObjectStateError(localize("peru.CMultiEnum.addLocked",
                                                "No more sub enums can be added to a multi enum after one of its "
                                                "IEnum methods has been called."),
                                       this, nullptr);
    m_subs->add(sub.get());
    return addToTotal(m_total, sub->getCount());
}

void CMultiEnum::advance()
{
    // Leaves m_current either on a sub-enumerator that has an element or null with all of them
    // used up. Calling it again without reading changes nothing, so hasNext followed by next skips
    // no element.
    if (m_current && !m_current->hasNext()) {
        m_current.reset();
        ++m_subIndex;
    }
    // Passes over empty sub-enumerators in one go: with sizes 2, 0 and 1, the call after the
    // second element drops the first, tries the second and stops at the third.
    while (!m_current && m_subIndex < m_subs->getCount()) {
        m_current = interfaceCast<IEnum>(m_subs->get(m_subIndex));
        if (!m_current->hasNext()) {
            m_current.reset();
            ++m_subIndex;
        }
    }
}

bool CMultiEnum::hasNext()
{
    m_locked = true;
    advance();
    return bool(m_current);
}

std::int32_t CMultiEnum::getCount()
{
    m_locked = true;
    // The sum of the counts taken when each sub-enumerator was added, whatever has been read
    // since; -1 if one of them was unknown.
    return m_total;
}

void CMultiEnum::next(P<IBase>& out)
{
    m_locked = true;
    advance();
    if (!m_current)
        throw CEndOfEnumError(this, nullptr);
    m_current->next(out);
}

void CMultiEnum::next(PC<IBase>& out)
{
    // Uses the P overload, which does the locking and advancing.
    P<IBase> element;
    next(element);
    out = std::move(element);
}

void CMultiEnum::reset()
{
    m_locked = true;
    m_subIndex = 0;
    m_current.reset();
}

CConstMultiEnum::CConstMultiEnum() : m_subs(adoptPtr<IArray>(new CArray)) {}

std::int32_t CConstMultiEnum::addEnum(const P<IConstEnum>& sub)
{
    if (m_locked)
        throw CInvalidObjectStateError(localize("peru.CConstMultiEnum.addLocked",
                                                "No more sub enums can be added to a multi enum after one of its "
                                                "IConstEnum methods has been called."),
                                       this, nullptr);
    // The sub-enumerator is kept in an IArray as a plain IBase, so advance has to cast it back to
    // IConstEnum.
    m_subs->add(sub.get());
    return addToTotal(m_total, sub->getCount());
}

void CConstMultiEnum::advance()
{
    if (m_current && !m_current->hasNext()) {
        m_current.reset();
        ++m_subIndex;
    }
    while (!m_current && m_subIndex < m_subs->getCount()) {
        m_current = interfaceCast<IConstEnum>(m_subs->get(m_subIndex));
        if (!m_current->hasNext()) {
            m_current.reset();
            ++m_subIndex;
        }
    }
}

bool CConstMultiEnum::hasNext()
{
    m_locked = true;
    advance();
    return bool(m_current);
}

std::int32_t CConstMultiEnum::getCount()
{
    m_locked = true;
    return m_total;
}

void CConstMultiEnum::next(PC<IBase>& out)
{
    m_locked = true;
    advance();
    // After advance, null can only mean that every sub-enumerator is used up.
    if (!m_current)
        throw CEndOfEnumError(this, nullptr);
    m_current->next(out);
}

void CConstMultiEnum::reset()
{
    m_locked = true;
    m_subIndex = 0;
    m_current.reset();
}

} // namespace peru
