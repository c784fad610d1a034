#pragma once
// The user's country as its international telephone code, read from the territory of the system
// locale. The TV standard chosen automatically for the user follows from it.
#include <cstdint>
#include <string>

namespace zvk_lang {

// The locale texts the territory is read from: LC_MEASUREMENT, else LANG (for example "en_US.UTF-8").
struct CLocaleNames
{
    std::string measurement;
    std::string lang;
};
using LocaleNamesSource = CLocaleNames (*)();
// Null restores the process environment. For tests.
void setLocaleNamesSource(LocaleNamesSource source);

// The upper-case ISO 3166 territory of a locale name ("en_US.UTF-8" gives "US"); empty without one.
std::string territoryOfLocale(const std::string& locale);
// The telephone code of an ISO 3166 territory, 0 when unknown.
std::int32_t callingCodeOfTerritory(const std::string& territory);
// The user's telephone code, 0 when the locale names no known territory.
std::int32_t getUserCountryCallingCode();
// Whether a country of that telephone code uses NTSC; every other code, 0 included, uses PAL.
bool isNtscCallingCode(std::int32_t code);

} // namespace zvk_lang
