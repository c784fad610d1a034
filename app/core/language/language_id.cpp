/*
 * Turns codes, names, tags and locale numbers into identifiers that point at rows of the compiled
 * language and country tables, and turns identifiers back into texts and tags. Text input goes
 * through fromText, which searches a table column itself or hands over to the tag or locale-number
 * path. The locale path asks the current provider, by default one that reads the environment
 * variables, and looks its answers up in the same tables. An identifier holds just two row
 * pointers and a validity flag, so it can have a language and still not be valid. Comparison and
 * scoring look at the rows and ignore the flag.
 */
#include "app/core/language/language_id.h"

#include <cstdlib>
#include <cwctype>
#include <vector>

#include "app/core/language/iso_tables.h"

namespace zvk_lang {

namespace {

// Where wchar_t has 32 bits, a character above U+FFFF becomes a surrogate pair, so the result can
// be compared with the char16_t tables. U+1F600 leaves 0xF600 after the subtraction, which gives
// 0xD83D and 0xDE00.
std::u16string toUnits(const peru::String& text)
{
    std::u16string out;
    for (wchar_t c : peru::toWideText(text)) {
        if (static_cast<std::uint32_t>(c) < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

// Folds one UTF-16 unit at a time; beyond ASCII the result depends on the C locale in force.
char16_t fold(char16_t c)
{
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

bool equalNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// A string_view must not be built from a null pointer, so a null column becomes an empty view
// here.
std::u16string_view view(const char16_t* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// The three-letter code as written when it has three characters, else its last three ("ger/deu"
// gives deu, "qaa-qtz" gives qtz).
std::u16string_view effectiveCode3(const LanguageRow* row)
{
    if (!row)
        return {};
    std::u16string_view code = row->code3;
    // Seven characters means two three-letter codes and a separator, so the second code starts at
    // index 4. Codes of other lengths are returned whole.
    if (code.size() == 7)
        return code.substr(4);
    return code;
}

// An empty code never names a row.
const LanguageRow* findLanguageByCode2(std::u16string_view code)
{
    // Languages without a two-letter code have an empty column, which would equal an empty code
    // and return an unrelated row.
    if (code.empty())
        return nullptr;
    for (int i = 0; i < g_languageRowCount; ++i) {
        if (equalNoCase(g_languageRows[i].code2, code))
            return &g_languageRows[i];
    }
    return nullptr;
}

const CountryRow* findCountryByCode(std::u16string_view code)
{
    if (code.empty())
        return nullptr;
    for (int i = 0; i < g_countryRowCount; ++i) {
        if (equalNoCase(g_countryRows[i].code, code))
            return &g_countryRows[i];
    }
    return nullptr;
}

peru::String tableText(const char16_t* text)
{
    return text ? peru::String(text) : peru::String();
}

// Borrowed, not owned: whoever sets a provider must keep it alive until it is replaced or reset to
// null.
ILocaleProvider* g_provider = nullptr;

} // namespace

// --- locale providers ---

std::uint32_t CEnvironmentLocaleProvider::getUserDefaultLocale()
{
    std::u16string language;
    // Zero is below the lowest locale number, so fromLocale turns it into the empty identifier
    // when the environment names no language.
    return getLocaleInfo(kUserLocale, kIso639Name, language) ? kUserLocale : 0;
}

bool CEnvironmentLocaleProvider::getLocaleInfo(std::uint32_t locale, Info info, std::u16string& out)
{
    if (locale != kUserLocale || (info != kIso639Name && info != kIso3166Name))
        return false;
    std::string name;
    // A variable that is set but empty is passed over, and the search goes on to the next one.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    // Encoding and modifier go first, so "de_AT.UTF-8@euro" becomes "de_AT" and then splits into
    // "de" and "AT". "C.UTF-8" is likewise cut to "C" and rejected below.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return false;
    const std::size_t underscore = name.find('_');
    // Without an underscore the whole name is the language and the country part is empty, so "de"
    // answers the language question and fails the country one.
    std::string part = info == kIso639Name ? name.substr(0, underscore)
                                           : (underscore == std::string::npos ? std::string() : name.substr(underscore + 1));
    if (part.empty())
        return false;
    out.assign(part.begin(), part.end());
    return true;
}

void setLocaleProvider(ILocaleProvider* provider)
{
    g_provider = provider;
}

ILocaleProvider& getLocaleProvider()
{
    static CEnvironmentLocaleProvider environment;
    return g_provider ? *g_provider : environment;
}

// --- identifier ---

CLanguageID CLanguageID::neutral()
{
    CLanguageID id;
    // The flag alone sets this apart from a default-constructed identifier; operator== treats the
    // two as equal.
    id.m_valid = true;
    return id;
}

CLanguageID CLanguageID::fromText(const peru::String& text, Kind kind)
{
    CLanguageID id;
    if (text.isEmpty())
        return id;
    const std::u16string units = toUnits(text);
    switch (kind) {
    case kLanguageName:
    case kLanguageCode2:
    case kLanguageCode3:
        for (int i = 0; i < g_languageRowCount; ++i) {
            const LanguageRow& row = g_languageRows[i];
            // The three-letter column is compared as written, so "ger/deu" is found only by that
            // whole text. Single codes such as "deu" are matched by fromTag.
            const char16_t* column = kind == kLanguageName ? row.name : kind == kLanguageCode2 ? row.code2 : row.code3;
            if (equalNoCase(column, units)) {
                id.m_language = &row;
                id.m_valid = true;
                break;
            }
        }
        return id;
    case kCountryName:
    case kCountryCode:
        for (int i = 0; i < g_countryRowCount; ++i) {
            const CountryRow& row = g_countryRows[i];
            if (equalNoCase(kind == kCountryName ? row.name : row.code, units)) {
                id.m_country = &row;
                id.m_valid = true;
                break;
            }
        }
        return id;
    case kTag:
        return fromTag(units);
    case kLocaleNumber: {
        const std::string digits = text.str();
        char* end = nullptr;
        const unsigned long number = std::strtoul(digits.c_str(), &end, 10);
        // Rejects text without digits, text with anything after the number, and numbers that do
        // not fit in 32 bits, which the cast below would cut short.
        if (end == digits.c_str() || *end != '\0' || number > 0xFFFFFFFFul)
            return id;
        return fromLocale(static_cast<std::uint32_t>(number));
    }
    }
    return id;
}

CLanguageID CLanguageID::fromTag(const std::u16string& text)
{
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    // Splits at dashes and drops empty pieces. "de-AT" gives "de" with start 3, then "AT" with
    // start 6, which is past the size of 5 and ends the loop.
    while (start <= text.size()) {
        std::size_t dash = text.find(u'-', start);
        if (dash == std::u16string::npos)
            dash = text.size();
        if (dash > start)
            pieces.push_back(text.substr(start, dash - start));
        start = dash + 1;
    }
    CLanguageID id;
    // Only a language, or a language and a country, is accepted; a tag with a script such as
    // "zh-Hans-CN" has three pieces and gives the empty identifier.
    if (pieces.empty() || pieces.size() > 2)
        return id;
    for (int i = 0; i < g_languageRowCount; ++i) {
        const LanguageRow& row = g_languageRows[i];
        if ((!view(row.code2).empty() && equalNoCase(row.code2, pieces[0])) ||
            equalNoCase(effectiveCode3(&row), pieces[0])) {
            id.m_language = &row;
            id.m_valid = true;
            break;
        }
    }
    // A second piece must name a known country. If it doesn't, the language row stays set but the
    // identifier is not valid.
    if (id.m_language && pieces.size() == 2) {
        id.m_valid = false;
        id.m_country = findCountryByCode(pieces[1]);
        id.m_valid = id.m_country != nullptr;
    }
    return id;
}

CLanguageID CLanguageID::fromLocale(std::uint32_t locale)
{
    CLanguageID id;
    if (locale < 1000)
        return id;
    ILocaleProvider& provider = getLocaleProvider();
    std::u16string code;
    // The fallback takes the first two letters of the abbreviated name, so "DEU" becomes "DE" and
    // finds the row for "de", as case is ignored. The text is cleared first in case a failed call
    // left something in it.
    if (!provider.getLocaleInfo(locale, ILocaleProvider::kIso639Name, code)) {
        code.clear();
        if (provider.getLocaleInfo(locale, ILocaleProvider::kAbbreviatedLanguageName, code))
            code = code.substr(0, 2);
        else
            code.clear();
    }
    id.m_language = findLanguageByCode2(code);
    if (!id.m_language)
        return id;
    std::u16string country;
    // Unlike the language, an abbreviated country is not shortened but dropped unless it has
    // exactly two letters: "AUT" cut to "AU" would name Australia instead of Austria.
    if (!provider.getLocaleInfo(locale, ILocaleProvider::kIso3166Name, country)) {
        country.clear();
        if (!provider.getLocaleInfo(locale, ILocaleProvider::kAbbreviatedCountryName, country) || country.size() != 2)
            country.clear();
    }
    id.m_country = findCountryByCode(country);
    // A locale needs both rows to be valid. With LANG set to "de" the language is found and the
    // country is not, so callers see hasLanguage() true and isValid() false.
    id.m_valid = id.m_country != nullptr;
    return id;
}

CLanguageID CLanguageID::fromUserDefaultLocale()
{
    return fromLocale(getLocaleProvider().getUserDefaultLocale());
}

bool CLanguageID::hasLanguageName() const
{
    return m_language && !view(m_language->name).empty();
}

bool CLanguageID::hasTwoLetterCode() const
{
    return m_language && !view(m_language->code2).empty();
}

bool CLanguageID::hasThreeLetterCode() const
{
    return !effectiveCode3(m_language).empty();
}

bool CLanguageID::hasCountryCode() const
{
    return m_country && !view(m_country->code).empty();
}

bool CLanguageID::hasCountryName() const
{
    return m_country && !view(m_country->name).empty();
}

// Gives the column as written, so both codes with the slash where they differ;
// getEffectiveThreeLetterCode gives the single code that tags use.
peru::String CLanguageID::getThreeLetterCode() const
{
    return tableText(m_language ? m_language->code3 : nullptr);
}

peru::String CLanguageID::getEffectiveThreeLetterCode() const
{
    const std::u16string_view code = effectiveCode3(m_language);
    // The view points into the static table row, so pointer and length stay good after this call
    // returns.
    return code.empty() ? peru::String() : peru::String::referWChar(code.data(), static_cast<std::int32_t>(code.size()));
}

peru::String CLanguageID::getTwoLetterCode() const
{
    return tableText(m_language ? m_language->code2 : nullptr);
}

peru::String CLanguageID::getLanguageName() const
{
    return tableText(m_language ? m_language->name : nullptr);
}

peru::String CLanguageID::getCountryCode() const
{
    return tableText(m_country ? m_country->code : nullptr);
}

peru::String CLanguageID::getCountryName() const
{
    return tableText(m_country ? m_country->name : nullptr);
}

peru::String CLanguageID::toTag() const
{
    // The two-letter code is preferred and the three-letter one stands in where it is missing. A
    // country without a language gives its bare code, with no dash.
    const peru::String language = hasTwoLetterCode() ? getTwoLetterCode() : getEffectiveThreeLetterCode();
    if (!language.isEmpty() && hasCountryCode())
        return language + u"-" + getCountryCode();
    if (!language.isEmpty())
        return language;
    return hasCountryCode() ? getCountryCode() : peru::String();
}

bool CLanguageID::sameLanguage(const CLanguageID& other) const
{
    // Two identifiers without a language count as the same; one with and one without do not.
    // sameCountry follows the same rule.
    if (!m_language || !other.m_language)
        return !m_language && !other.m_language;
    return equalNoCase(m_language->name, other.m_language->name) &&
           equalNoCase(view(m_language->code2), view(other.m_language->code2)) &&
           equalNoCase(effectiveCode3(m_language), effectiveCode3(other.m_language));
}

bool CLanguageID::sameCountry(const CLanguageID& other) const
{
    if (!m_country || !other.m_country)
        return !m_country && !other.m_country;
    return equalNoCase(m_country->name, other.m_country->name) && equalNoCase(m_country->code, other.m_country->code);
}

std::int32_t CLanguageID::score(const CLanguageID& other) const
{
    // Absent parts that match count too: "de" scores 2 against "de" but 1 against "de-AT", because
    // only the first pair agrees on having no country.
    return (sameLanguage(other) ? 1 : 0) + (sameCountry(other) ? 1 : 0);
}

} // namespace zvk_lang
