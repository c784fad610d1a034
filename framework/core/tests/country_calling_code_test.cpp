/*
 * Checks that the user's calling code comes from the territory in the locale names and that the
 * code decides between NTSC and PAL. The first test installs its own source of locale names and
 * changes what it returns for each row. The second needs no locale and checks the list of NTSC
 * codes directly.
 */
#include "framework/core/locale/country_calling_code.h"

#include <gtest/gtest.h>

namespace {

using namespace zvk_lang;

// The names source is a plain function without a context argument, so the current row has to reach
// it through a global.
CLocaleNames g_callingCodeNames;
CLocaleNames callingCodeTestNames()
{
    return g_callingCodeNames;
}

TEST(CountryCallingCode, LocaleTerritoryGivesTheCodeAndTheStandard)
{
    struct Case
    {
        const char* measurement;
        const char* lang;
        std::int32_t code;
        bool ntsc;
    };
    const Case cases[] = {
        {"", "de_DE.UTF-8", 49, false},
        {"", "en_US.UTF-8", 1, true},
        {"", "zh_TW", 886, true},
        {"en_CA.UTF-8", "de_DE.UTF-8", 1, true}, // the measurement locale goes first
        {"C", "ja_JP.eucJP@euro", 81, true},     // without a territory there, LANG decides
        {"", "es_pe.utf8", 51, true},            // territory case does not matter
        {"", "C.UTF-8", 0, false},               // no territory: PAL
        {"", "", 0, false},
        {"", "xx_QQ", 0, false}, // unknown territory: PAL
        {"", "en_GB.UTF-8", 44, false},
    };
    setLocaleNamesSource(&callingCodeTestNames);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.measurement) + " / " + c.lang);
        g_callingCodeNames = {c.measurement, c.lang};
        EXPECT_EQ(getUserCountryCallingCode(), c.code);
        EXPECT_EQ(isNtscCallingCode(getUserCountryCallingCode()), c.ntsc);
    }
    // The source is shared by the whole process; left in place, it would feed the last row's names
    // to later tests.
    setLocaleNamesSource(nullptr);
}

TEST(CountryCallingCode, EveryNtscCodeOfTheListAndNoNeighbour)
{
    for (std::int32_t code :
         {1, 2, 51, 52, 55, 56, 57, 58, 63, 81, 82, 263, 501, 502, 503, 504, 505, 506, 507, 591, 593, 886})
        EXPECT_TRUE(isNtscCallingCode(code)) << code;
    // The values next to listed codes catch a list written as ranges that are too wide, for
    // example 508 after 501 to 507.
    for (std::int32_t code : {0, -1, 3, 49, 53, 54, 59, 500, 508, 592, 594, 885, 887})
        EXPECT_FALSE(isNtscCallingCode(code)) << code;
}

} // namespace
