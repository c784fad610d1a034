#pragma once
// MT19937 and the natural-order string comparer.
#include <cstdint>

#include "framework/core/object/object.h"
#include "framework/core/text/string.h"

namespace peru {

// Bit-for-bit the MT19937 reference generator. Not locked: one owner or one thread.
class CMersenneTwisterRandomNumberGenerator : public CObject
{
public:
    // Seeded from the low 32 bits of the time manager's current milliseconds.
    CMersenneTwisterRandomNumberGenerator();
    explicit CMersenneTwisterRandomNumberGenerator(std::uint32_t seedValue);
    void seed(std::uint32_t s);
    std::uint32_t nextInt();

private:
    std::uint32_t m_state[624];
    std::int32_t m_stateIndex = 624;
};

// The unique-name generator shared by the process; draws are serialised.
std::uint32_t nextUniqueNameNumber();
P<CMersenneTwisterRandomNumberGenerator>& getRandomNumberGenerator();

struct IStringComparer : virtual IBase
{
    // Negative: a sorts first; 0: equal; positive: b sorts first.
    virtual std::int32_t compare(const String& a, const String& b) = 0;
};

// Natural order: digit runs compare as numbers (file9 before file10), numbers after other text.
class CNumericBasedStringComparer : public CObject, public virtual IStringComparer
{
public:
    explicit CNumericBasedStringComparer(bool caseInsensitive);
    std::int32_t compare(const String& a, const String& b) override;

private:
    bool m_caseInsensitive;
};

// The process-wide case-insensitive natural-order comparer.
IStringComparer& getNaturalNoCaseComparer();

} // namespace peru

namespace med {
// The creator of the unique-name generator: a new generator seeded from the time manager.
void createRandomNumberGenerator(peru::P<peru::CMersenneTwisterRandomNumberGenerator>& out);
} // namespace med
