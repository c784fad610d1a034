#pragma once
// Numbers read from files that come from outside the program (projects, documents, credits,
// themes, templates, language packs, skins, the settings file). A checked conversion takes the
// whole text (blanks around it allowed, "C" conventions, "." as the decimal point) and answers
// nothing for text that is not one number, for a value outside the type, and for NaN and the
// infinities. The caller then keeps its default.
//
// The rules below bring a read value into the range the program can show and produce, one rule
// per kind of value, so that every reader of that kind agrees.
#include <cstdint>
#include <optional>
#include <string_view>

namespace peru {

std::optional<std::int64_t> toCheckedInt64(std::string_view text, int radix = 10);
std::optional<std::uint64_t> toCheckedUInt64(std::string_view text, int radix = 10);
std::optional<std::int32_t> toCheckedInt32(std::string_view text, int radix = 10);
std::optional<std::uint32_t> toCheckedUInt32(std::string_view text, int radix = 10);
// Finite values only; a value too large or too small for a double is refused.
std::optional<double> toCheckedDouble(std::string_view text);
// The C library's atoi reading (leading blanks, an optional sign, the digits up to the first
// other character, 0 without digits) without its undefined overflow: a number past the int
// range stops at the range's end.
std::int32_t toLeadingInt32(std::string_view text);

namespace number_rule {

// Seconds one item lasts (picture, clip, transition, credits, subtitle, fade): a day at most.
inline constexpr double kMaxItemSeconds = 24.0 * 3600.0;
// Seconds of a place in the show or in a clip (start times, cut points, subtitle positions).
inline constexpr double kMaxTimeSeconds = 10.0 * 24.0 * 3600.0;
// Extent of an element or page in document units, either way from the origin.
inline constexpr double kMaxExtent = 1.0e6;
inline constexpr std::int32_t kMinFontPoints = 1;
inline constexpr std::int32_t kMaxFontPoints = 1000;
// The autosave timer counts milliseconds in an int: a day is far below its end.
inline constexpr std::int32_t kMaxAutosaveMinutes = 24 * 60;

// NaN or an infinity gives the fallback; a negative value gives the fallback (no item runs
// backwards); anything longer than kMaxItemSeconds is cut to it.
double duration(double seconds, double fallback);
// As duration, up to kMaxTimeSeconds.
double timePosition(double seconds, double fallback);
// An angle in degrees brought into [0, 360); NaN or an infinity is 0.
double degrees(double value);
// An angle in radians brought into (-pi, pi]; NaN or an infinity is 0.
double radians(double value);
// A coordinate or extent limited to +-kMaxExtent; NaN or an infinity gives the fallback.
double extent(double value, double fallback);
// A number of things limited to 0 .. maximum.
std::int64_t count(std::int64_t value, std::int64_t maximum);
// A position in a list of count entries; anything outside is refused.
std::optional<std::int64_t> index(std::int64_t value, std::int64_t count);
// Font sizes in points: below 1, NaN and the infinities give the fallback; larger ones stop at
// kMaxFontPoints.
std::int32_t fontPoints(double value, std::int32_t fallback);
// A colour channel 0 .. 255.
std::uint8_t colourChannel(std::int64_t value);
// 0 is "off"; negative is off as well; longer intervals stop at kMaxAutosaveMinutes.
std::int32_t autosaveMinutes(std::int64_t value);
// A format version or a stored order number: 0 .. INT32_MAX, anything else refused.
std::optional<std::int32_t> versionOrOrder(std::int64_t value);

} // namespace number_rule

} // namespace peru
