/*
 * Parses numbers from text and limits numbers already parsed. The checked conversions share one
 * path: trim, drop a single plus, run std::from_chars, and accept the value only if the whole text
 * was used. toLeadingInt32 reads its digits by hand instead and keeps what it has at the first
 * other character. The number_rule functions that take a double test for NaN and infinities first,
 * because NaN would slip through the range comparisons.
 */
#include "framework/core/text/checked_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace peru {

namespace {

std::string_view checkedTrimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// from_chars reads no "+"; a sign after the "+" would be read twice.
bool checkedTakePlus(std::string_view& text)
{
    // Refuses empty text, a lone plus and a doubled sign; text without a plus passes unchanged.
    // After true the text holds at least one character, which checkedToInteger relies on when it
    // calls front().
    if (text.size() < 2 || text.front() != '+' || text[1] == '-' || text[1] == '+')
        return !text.empty() && text.front() != '+';
    text.remove_prefix(1);
    return true;
}

template <class T> std::optional<T> checkedToInteger(std::string_view text, int radix)
{
    text = checkedTrimmed(text);
    if (radix < 2 || radix > 36 || !checkedTakePlus(text))
        return std::nullopt;
    if constexpr (std::is_unsigned_v<T>)
        if (text.front() == '-')
            return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
    // The parse must reach the end: "12px" stops at the p, and "0x1f" with radix 16 stops at the
    // x, so both are refused.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> toCheckedInt64(std::string_view text, int radix)
{
    return checkedToInteger<std::int64_t>(text, radix);
}

std::optional<std::uint64_t> toCheckedUInt64(std::string_view text, int radix)
{
    return checkedToInteger<std::uint64_t>(text, radix);
}

std::optional<std::int32_t> toCheckedInt32(std::string_view text, int radix)
{
    return checkedToInteger<std::int32_t>(text, radix);
}

std::optional<std::uint32_t> toCheckedUInt32(std::string_view text, int radix)
{
    return checkedToInteger<std::uint32_t>(text, radix);
}

std::optional<double> toCheckedDouble(std::string_view text)
{
    text = checkedTrimmed(text);
    if (!checkedTakePlus(text))
        return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars also reads "inf" and "nan" without an error, so the value itself is tested too.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::int32_t toLeadingInt32(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    std::int64_t value = 0;
    // 2147483648, one past the largest int, is the magnitude of the smallest. Capping at each
    // digit keeps value * 10 far inside 64 bits: "-9999999999" ends at -2147483648, and the same
    // digits without the minus at 2147483647.
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min(value * 10 + (text[at] - '0'), limit);
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, limit - 1));
}

namespace number_rule {

namespace {

double checkedLimitedSeconds(double seconds, double fallback, double maximum)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return fallback;
    return std::min(seconds, maximum);
}

} // namespace

double duration(double seconds, double fallback)
{
    return checkedLimitedSeconds(seconds, fallback, kMaxItemSeconds);
}

double timePosition(double seconds, double fallback)
{
    return checkedLimitedSeconds(seconds, fallback, kMaxTimeSeconds);
}

double degrees(double value)
{
    if (!std::isfinite(value))
        return 0;
    // remainder gives -180 to 180, so 270 becomes -90 here and the next step brings it back to
    // 270.
    double wrapped = std::remainder(value, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    // -0.0 and a tiny negative remainder plus 360 may round to 360 itself.
    return wrapped >= 360.0 || wrapped == 0 ? 0.0 : wrapped;
}

double radians(double value)
{
    if (!std::isfinite(value))
        return 0;
    constexpr double pi = std::numbers::pi;
    double wrapped = std::remainder(value, 2 * pi);
    // remainder can give either end of -pi to pi; <= moves the lower end to pi, so a half turn has
    // one value.
    if (wrapped <= -pi)
        wrapped += 2 * pi;
    return wrapped == 0 ? 0.0 : wrapped;
}

double extent(double value, double fallback)
{
    if (!std::isfinite(value))
        return fallback;
    return std::clamp(value, -kMaxExtent, kMaxExtent);
}

std::int64_t count(std::int64_t value, std::int64_t maximum)
{
    // clamp needs a lower bound not above the upper one, so a negative maximum counts as 0.
    return std::clamp<std::int64_t>(value, 0, std::max<std::int64_t>(maximum, 0));
}

std::optional<std::int64_t> index(std::int64_t value, std::int64_t count)
{
    if (value < 0 || value >= count)
        return std::nullopt;
    return value;
}

std::int32_t fontPoints(double value, std::int32_t fallback)
{
    if (!std::isfinite(value) || value < kMinFontPoints)
        return fallback;
    // Capped before the cast, since converting a double outside the int range is undefined. The
    // cast drops the fraction: 12.9 gives 12.
    if (value >= kMaxFontPoints)
        return kMaxFontPoints;
    return static_cast<std::int32_t>(value);
}

std::uint8_t colourChannel(std::int64_t value)
{
    // Clamped before narrowing, or 256 would wrap to 0 instead of giving 255.
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

std::int32_t autosaveMinutes(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, kMaxAutosaveMinutes));
}

std::optional<std::int32_t> versionOrOrder(std::int64_t value)
{
    // Refused rather than clamped, so 3000000000 does not pass as some other, valid number.
    if (value < 0 || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace number_rule

} // namespace peru
