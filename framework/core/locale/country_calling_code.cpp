/*
 * Derives a telephone country calling code from the user's locale names. The names come from a
 * replaceable source or, without one, from the environment; the territory is cut out of them and
 * looked up in a fixed table. An unknown or missing territory ends as 0 rather than as an error.
 * Nothing is cached between calls except the table, so a new source takes effect at the next
 * query.
 */
#include "framework/core/locale/country_calling_code.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>

namespace zvk_lang {

namespace {

// An unset variable gives a null pointer, which must not be assigned; its member then stays as
// CLocaleNames made it.
CLocaleNames callingCodeEnvironment()
{
    CLocaleNames names;
    if (const char* measurement = std::getenv("LC_MEASUREMENT"))
        names.measurement = measurement;
    if (const char* lang = std::getenv("LANG"))
        names.lang = lang;
    return names;
}

// Null means the environment is read. Atomic, so the source can be replaced while another thread
// queries.
std::atomic<LocaleNamesSource> callingCodeSource{nullptr};

const std::map<std::string, std::int32_t>& callingCodeTable()
{
    // Built at the first call and constant afterwards. Keys are upper-case territory codes.
    // Several territories may share a code, as US and CA share 1, so a code does not lead back to
    // one territory.
    static const std::map<std::string, std::int32_t> table = {
        // North American Numbering Plan
        {"US", 1},   {"CA", 1},   {"PR", 1},   {"VI", 1},   {"GU", 1},   {"AS", 1},   {"MP", 1},   {"BS", 1},
        {"BB", 1},   {"AG", 1},   {"AI", 1},   {"BM", 1},   {"VG", 1},   {"KY", 1},   {"DM", 1},   {"DO", 1},
        {"GD", 1},   {"JM", 1},   {"MS", 1},   {"KN", 1},   {"LC", 1},   {"VC", 1},   {"TT", 1},   {"TC", 1},
        {"SX", 1},   {"EG", 20},  {"ZA", 27},  {"GR", 30},  {"NL", 31},  {"BE", 32},  {"FR", 33},  {"ES", 34},
        {"HU", 36},  {"IT", 39},  {"VA", 39},  {"RO", 40},  {"CH", 41},  {"AT", 43},  {"GB", 44},  {"DK", 45},
        {"SE", 46},  {"NO", 47},  {"PL", 48},  {"DE", 49},  {"PE", 51},  {"MX", 52},  {"CU", 53},  {"AR", 54},
        {"BR", 55},  {"CL", 56},  {"CO", 57},  {"VE", 58},  {"MY", 60},  {"AU", 61},  {"ID", 62},  {"PH", 63},
        {"NZ", 64},  {"SG", 65},  {"TH", 66},  {"RU", 7},   {"KZ", 7},   {"JP", 81},  {"KR", 82},  {"VN", 84},
        {"CN", 86},  {"TR", 90},  {"IN", 91},  {"PK", 92},  {"AF", 93},  {"LK", 94},  {"MM", 95},  {"IR", 98},
        {"MA", 212}, {"DZ", 213}, {"TN", 216}, {"LY", 218}, {"GM", 220}, {"SN", 221}, {"ML", 223}, {"GN", 224},
        {"CI", 225}, {"BF", 226}, {"NE", 227}, {"TG", 228}, {"BJ", 229}, {"MU", 230}, {"LR", 231}, {"SL", 232},
        {"GH", 233}, {"NG", 234}, {"TD", 235}, {"CF", 236}, {"CM", 237}, {"CV", 238}, {"GA", 241}, {"CG", 242},
        {"CD", 243}, {"AO", 244}, {"SD", 249}, {"RW", 250}, {"ET", 251}, {"SO", 252}, {"DJ", 253}, {"KE", 254},
        {"TZ", 255}, {"UG", 256}, {"BI", 257}, {"MZ", 258}, {"ZM", 260}, {"MG", 261}, {"ZW", 263}, {"NA", 264},
        {"MW", 265}, {"LS", 266}, {"BW", 267}, {"SZ", 268}, {"KM", 269}, {"ER", 291}, {"GI", 350}, {"PT", 351},
        {"LU", 352}, {"IE", 353}, {"IS", 354}, {"AL", 355}, {"MT", 356}, {"CY", 357}, {"FI", 358}, {"BG", 359},
        {"LT", 370}, {"LV", 371}, {"EE", 372}, {"MD", 373}, {"AM", 374}, {"BY", 375}, {"AD", 376}, {"MC", 377},
        {"SM", 378}, {"UA", 380}, {"RS", 381}, {"ME", 382}, {"XK", 383}, {"HR", 385}, {"SI", 386}, {"BA", 387},
        {"MK", 389}, {"CZ", 420}, {"SK", 421}, {"LI", 423}, {"BZ", 501}, {"GT", 502}, {"SV", 503}, {"HN", 504},
        {"NI", 505}, {"CR", 506}, {"PA", 507}, {"HT", 509}, {"BO", 591}, {"GY", 592}, {"EC", 593}, {"PY", 595},
        {"SR", 597}, {"UY", 598}, {"BN", 673}, {"PG", 675}, {"FJ", 679}, {"KP", 850}, {"HK", 852}, {"MO", 853},
        {"KH", 855}, {"LA", 856}, {"BD", 880}, {"TW", 886}, {"MV", 960}, {"LB", 961}, {"JO", 962}, {"SY", 963},
        {"IQ", 964}, {"KW", 965}, {"SA", 966}, {"YE", 967}, {"OM", 968}, {"PS", 970}, {"AE", 971}, {"IL", 972},
        {"BH", 973}, {"QA", 974}, {"BT", 975}, {"MN", 976}, {"NP", 977}, {"TJ", 992}, {"TM", 993}, {"AZ", 994},
        {"GE", 995}, {"KG", 996}, {"UZ", 998},
    };
    return table;
}

} // namespace

void setLocaleNamesSource(LocaleNamesSource source)
{
    callingCodeSource.store(source);
}

std::string territoryOfLocale(const std::string& locale)
{
    // language[_territory][.codeset][@modifier]
    const std::size_t underscore = locale.find('_');
    // Names such as "C" or "POSIX" carry no territory and give an empty text.
    if (underscore == std::string::npos)
        return std::string();
    // In "de_AT.UTF-8@euro" the underscore is at 2 and the first "." or "@" at 5, which leaves
    // "AT".
    const std::size_t end = locale.find_first_of(".@", underscore + 1);
    std::string territory =
        locale.substr(underscore + 1, end == std::string::npos ? std::string::npos : end - underscore - 1);
    // The table's keys are upper case, so "de_at" must become "AT". The unsigned char parameter
    // matters because toupper is undefined for negative values.
    std::transform(territory.begin(), territory.end(), territory.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return territory;
}

std::int32_t callingCodeOfTerritory(const std::string& territory)
{
    const auto& table = callingCodeTable();
    const auto found = table.find(territory);
    // No table entry is 0, so 0 clearly means unknown.
    return found == table.end() ? 0 : found->second;
}

std::int32_t getUserCountryCallingCode()
{
    // Loaded once, so the test and the call below use the same pointer even if it is replaced
    // meanwhile.
    const LocaleNamesSource source = callingCodeSource.load();
    const CLocaleNames names = source ? source() : callingCodeEnvironment();
    std::string territory = territoryOfLocale(names.measurement);
    // LANG counts only when the measurement locale names no territory: "de_AT" with LANG "en_US"
    // gives 43, "C" with it gives 1. A territory missing from the table does not fall back and
    // gives 0.
    if (territory.empty())
        territory = territoryOfLocale(names.lang);
    return callingCodeOfTerritory(territory);
}

// The answer is per code, so territories sharing a code share it: 1 is true for US and JM alike.
// The 0 of an unknown territory is false.
bool isNtscCallingCode(std::int32_t code)
{
    switch (code) {
    case 1:
    case 2:
    case 51:
    case 52:
    case 55:
    case 56:
    case 57:
    case 58:
    case 63:
    case 81:
    case 82:
    case 263:
    case 501:
    case 502:
    case 503:
    case 504:
    case 505:
    case 506:
    case 507:
    case 591:
    case 593:
    case 886:
        return true;
    default:
        return false;
    }
}

} // namespace zvk_lang
