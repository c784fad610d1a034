/*
 * Produces 32-bit pseudo-random numbers and orders strings so that digit runs inside them count as
 * numbers. One generator is shared by the process, and draws for unique names go through a lock,
 * while code that fetches the generator itself gets no locking. The string order exists twice: a
 * comparer that splits both texts at each call, and a key that splits its text once and is then
 * compared with other keys. Both follow the same run rules and share the number comparison, so a
 * change to the rules of one has to be made in the other as well.
 */
#include "framework/core/util/random.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/object/services.h"
#include "framework/core/system/time_manager.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/unicode_case.h"

namespace peru {

CMersenneTwisterRandomNumberGenerator::CMersenneTwisterRandomNumberGenerator()
{
    seed(static_cast<std::uint32_t>(getTimeManager()->getCurrentTimeMillis()));
}

CMersenneTwisterRandomNumberGenerator::CMersenneTwisterRandomNumberGenerator(std::uint32_t seedValue)
{
    seed(seedValue);
}

void CMersenneTwisterRandomNumberGenerator::seed(std::uint32_t s)
{
    m_state[0] = s;
    // Each word is derived from the one before it, and the unsigned product is meant to wrap
    // modulo 2^32.
    for (std::uint32_t i = 1; i < 624; ++i)
        m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + i;
    // 624 marks the block as used up, so the first draw after seeding renews the whole state
    // before it returns anything.
    m_stateIndex = 624;
}

std::uint32_t CMersenneTwisterRandomNumberGenerator::nextInt()
{
    constexpr std::uint32_t upper = 0x80000000u, lower = 0x7fffffffu, matrix = 0x9908b0dfu;
    if (m_stateIndex >= 624) {
        // The renewal works in place and must run upwards: from i = 227 on, (i + 397) % 624 reads
        // words already renewed in this pass, and i = 623 takes its low bits from the new word 0.
        for (int i = 0; i < 624; ++i) {
            const std::uint32_t y = (m_state[i] & upper) | (m_state[(i + 1) % 624] & lower);
            m_state[i] = m_state[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
        }
        m_stateIndex = 0;
    }
    std::uint32_t y = m_state[m_stateIndex++];
    // The mixing changes only the local copy; the stored word must stay raw because the next
    // renewal is computed from it.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

namespace {
std::mutex& uniqueNameGuard()
{
    static std::mutex guard;
    return guard;
}
} // namespace

P<CMersenneTwisterRandomNumberGenerator>& getRandomNumberGenerator()
{
    // Made once, on first use. The caller gets a reference to the shared pointer itself, so
    // assigning through it replaces the generator for later draws too.
    static P<CMersenneTwisterRandomNumberGenerator> generator = [] {
        P<CMersenneTwisterRandomNumberGenerator> created;
        med::createRandomNumberGenerator(created);
        return created;
    }();
    return generator;
}

std::uint32_t nextUniqueNameNumber()
{
    // Unique files and folders are made from worker threads too; one draw at a time keeps the
    // generator's state whole.
    std::lock_guard<std::mutex> lock(uniqueNameGuard());
    return getRandomNumberGenerator()->nextInt();
}

namespace {

struct Token
{
    bool isNumber;
    std::u32string text;
};

// Cuts the text into alternating digit and non-digit tokens: "file10b" becomes "file", "10", "b".
// An empty text gives no tokens.
std::vector<Token> tokenise(const String& s)
{
    std::vector<Token> tokens;
    const std::wstring wide = toWideText(s);
    for (wchar_t c : wide) {
        // Only ASCII 0 to 9 form numbers; digits of other scripts stay part of the text.
        const bool digit = c >= L'0' && c <= L'9';
        if (tokens.empty() || tokens.back().isNumber != digit)
            tokens.push_back({digit, {}});
        tokens.back().text.push_back(static_cast<char32_t>(c));
    }
    return tokens;
}

// Digit runs: by length once leading zeros are gone, then digit by digit. Any length sorts right
// (14-digit date-time names too) and 007 still equals 7.
int compareNumbers(std::u32string_view x, std::u32string_view y)
{
    // A run of nothing but zeros finds no other digit and is moved to its end, so "000" has length
    // 0 and equals "0". For 007 against 10 the remaining lengths are 1 and 2, which gives -1.
    std::size_t i = x.find_first_not_of(U'0'), j = y.find_first_not_of(U'0');
    if (i == std::u32string_view::npos)
        i = x.size();
    if (j == std::u32string_view::npos)
        j = y.size();
    const std::size_t lx = x.size() - i, ly = y.size() - j;
    if (lx != ly)
        return lx < ly ? -1 : 1;
    // Both remainders have the same length here, so one bound serves for both.
    for (; i < x.size(); ++i, ++j)
        if (x[i] != y[j])
            return x[i] < y[j] ? -1 : 1;
    return 0;
}

int compareTexts(const String& a, const String& b, bool caseInsensitive)
{
    // Null sorts before any text, and two nulls are equal.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    const std::int32_t r = caseInsensitive ? a->compareIgnoreCase(*b.get(), 0, -1) : a->compare(*b.get(), 0, -1);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

String textOf(const std::u32string& s)
{
    return String::fromUTF32(reinterpret_cast<const std::uint32_t*>(s.data()), static_cast<std::int32_t>(s.size()));
}

} // namespace

CNumericBasedStringComparer::CNumericBasedStringComparer(bool caseInsensitive) : m_caseInsensitive(caseInsensitive) {}

// Walks both token lists in step until a pair differs. "file9" against "file10" ties on "file",
// then 9 is shorter than 10 and the result is -1.
std::int32_t CNumericBasedStringComparer::compare(const String& a, const String& b)
{
    if (compareTexts(a, b, m_caseInsensitive) == 0)
        return 0;
    const std::vector<Token> ta = tokenise(a), tb = tokenise(b);
    const std::size_t n = std::min(ta.size(), tb.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Token &x = ta[i], &y = tb[i];
        int r;
        if (x.isNumber && y.isNumber)
            r = compareNumbers(x.text, y.text);
        else if (x.isNumber != y.isNumber)
            r = x.isNumber ? 1 : -1;
        else
            r = compareTexts(textOf(x.text), textOf(y.text), m_caseInsensitive);
        if (r != 0)
            return r;
    }
    // With all shared tokens equal, the text with fewer tokens comes first. "a1" and "a01" differ
    // as texts but tie here with two tokens each, so 0 does not mean that the texts are identical.
    return static_cast<std::int32_t>(ta.size()) - static_cast<std::int32_t>(tb.size());
}

IStringComparer& getNaturalNoCaseComparer()
{
    static P<CNumericBasedStringComparer> comparer = adoptPtr(new CNumericBasedStringComparer(true));
    return *comparer;
}

namespace {

// The code points of the text as its comparison reads them.
std::u32string comparedText(const String& text, bool caseInsensitive)
{
    // Folding maps one code point to one, so the result is as long as the wide text; the key's run
    // offsets depend on that.
    const std::wstring wide = toWideText(text);
    std::u32string out;
    out.reserve(wide.size());
    for (const wchar_t c : wide)
        out.push_back(caseInsensitive ? static_cast<char32_t>(unicodeToLower(static_cast<std::uint32_t>(c)))
                                      : static_cast<char32_t>(c));
    return out;
}

int compareCompared(std::u32string_view x, std::u32string_view y)
{
    const int r = x.compare(y);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

} // namespace

// Records each run as an offset and a length, so comparing two keys later needs no splitting and
// no allocation.
CNaturalOrderKey::CNaturalOrderKey(const String& text, bool caseInsensitive)
{
    m_null = text.isNull();
    if (m_null)
        return;
    m_whole = comparedText(text, caseInsensitive);
    // Split as the comparer splits, on the text's own code points.
    const std::wstring wide = toWideText(text);
    for (std::size_t i = 0; i < wide.size();) {
        const auto digit = [&](std::size_t at) { return wide[at] >= L'0' && wide[at] <= L'9'; };
        std::size_t end = i + 1;
        while (end < wide.size() && digit(end) == digit(i))
            ++end;
        // For "ab12" this yields a text run at 0 with length 2 and then a number run at 2 with
        // length 2.
        Run run{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end - i), digit(i), false};
        if (!run.number) {
            // A run of text is compared as a text made of it, which may read otherwise than the run does.
            std::u32string piece;
            for (std::size_t at = i; at < end; ++at)
                piece.push_back(static_cast<char32_t>(wide[at]));
            const std::u32string made = comparedText(textOf(piece), caseInsensitive);
            if (made != std::u32string_view(m_whole).substr(i, end - i)) {
                run.other = true;
                // The offset must be taken before the append below. Runs already stored keep
                // theirs, since m_other only grows at its end.
                run.at = static_cast<std::uint32_t>(m_other.size());
                run.length = static_cast<std::uint32_t>(made.size());
                m_other += made;
            }
        }
        m_runs.push_back(run);
        i = end;
    }
}

std::u32string_view CNaturalOrderKey::runText(const Run& run) const
{
    // Runs hold offsets and not pointers, so they stay right when the key is copied or moved. The
    // view itself is good only while this key lives unchanged.
    return std::u32string_view(run.other ? m_other : m_whole).substr(run.at, run.length);
}

std::int32_t CNaturalOrderKey::compare(const CNaturalOrderKey& other) const
{
    if (m_null || other.m_null)
        return m_null == other.m_null ? 0 : (m_null ? -1 : 1);
    // The counterpart of the comparer's early exit for equal texts.
    if (m_whole == other.m_whole)
        return 0;
    const std::size_t n = std::min(m_runs.size(), other.m_runs.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Run &x = m_runs[i], &y = other.m_runs[i];
        int r;
        if (x.number && y.number) {
            // Digits read the same folded or not.
            r = compareNumbers(runText(x), other.runText(y));
        } else if (x.number != y.number) {
            r = x.number ? 1 : -1;
        } else {
            r = compareCompared(runText(x), other.runText(y));
        }
        if (r != 0)
            return r;
    }
    return static_cast<std::int32_t>(m_runs.size()) - static_cast<std::int32_t>(other.m_runs.size());
}

} // namespace peru

void med::createRandomNumberGenerator(peru::P<peru::CMersenneTwisterRandomNumberGenerator>& out)
{
    peru::createInto<peru::CMersenneTwisterRandomNumberGenerator>(out);
}
