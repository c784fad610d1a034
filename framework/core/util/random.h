#pragma once
// MT19937 and the natural-order string comparer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A text's place in the natural order, worked out once: the comparer splits both texts at every comparison, and a
// sort of a hundred thousand names makes millions of them.
class CNaturalOrderKey
{
public:
    CNaturalOrderKey(const String& text, bool caseInsensitive);
    // As CNumericBasedStringComparer::compare answers for the two texts (a null text sorts first).
    std::int32_t compare(const CNaturalOrderKey& other) const;

private:
    struct Run
    {
        std::uint32_t at = 0;
        std::uint32_t length = 0;
        bool number = false;
        // Whether the run's text, as compared, lies in m_other rather than in m_whole.
        bool other = false;
    };
    std::u32string_view runText(const Run& run) const;

    bool m_null = false;
    // The text as compared: case folded where it is ignored.
    std::u32string m_whole;
    std::vector<Run> m_runs;
    // The few runs whose text reads otherwise once made a text of its own (code points a text cannot hold).
    std::u32string m_other;
};

} // namespace peru

namespace med {
// The creator of the unique-name generator: a new generator seeded from the time manager.
void createRandomNumberGenerator(peru::P<peru::CMersenneTwisterRandomNumberGenerator>& out);
} // namespace med
