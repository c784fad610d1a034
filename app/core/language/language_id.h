#pragma once
// Language identifiers: a language of the ISO 639 list and a country of the ISO 3166 list, each a
// row of the compiled tables. The texts point into the tables and are never owned.
#include <cstdint>
#include <string>

#include "framework/core/text/string.h"

namespace zvk_lang {

struct LanguageRow;
struct CountryRow;

// The system's locale questions, asked by locale number; a Windows-style numbering where numbers
// below 1000 are not locales. Replaceable so that tests can play any system.
struct ILocaleProvider
{
    enum Info
    {
        kIso639Name,
        kAbbreviatedLanguageName,
        kIso3166Name,
        kAbbreviatedCountryName,
    };
    virtual ~ILocaleProvider() = default;
    virtual std::uint32_t getUserDefaultLocale() = 0;
    // False when the system cannot answer.
    virtual bool getLocaleInfo(std::uint32_t locale, Info info, std::u16string& out) = 0;
};

// The user's locale from LC_ALL, LC_MESSAGES and LANG ("ll_CC.encoding@modifier"), the first set
// one winning; "C" and "POSIX" name no language. It answers for one number, kUserLocale.
class CEnvironmentLocaleProvider : public ILocaleProvider
{
public:
    static constexpr std::uint32_t kUserLocale = 0x400;
    std::uint32_t getUserDefaultLocale() override;
    bool getLocaleInfo(std::uint32_t locale, Info info, std::u16string& out) override;
};

// The provider in use; null restores the environment's.
void setLocaleProvider(ILocaleProvider* provider);
ILocaleProvider& getLocaleProvider();

class CLanguageID
{
public:
    enum Kind
    {
        kLanguageName = 0,
        kLanguageCode2 = 1,
        kLanguageCode3 = 2,
        kCountryName = 3,
        kCountryCode = 4,
        kTag = 5,
        kLocaleNumber = 6,
    };

    // The empty identifier: not valid, no language, no country.
    CLanguageID() = default;
    static CLanguageID neutral();
    static CLanguageID fromText(const peru::String& text, Kind kind);
    static CLanguageID fromLocale(std::uint32_t locale);
    static CLanguageID fromUserDefaultLocale();

    bool isValid() const { return m_valid; }
    bool hasLanguage() const { return m_language != nullptr; }
    bool hasCountry() const { return m_country != nullptr; }
    bool hasLanguageName() const;
    bool hasTwoLetterCode() const;
    bool hasThreeLetterCode() const;
    bool hasCountryCode() const;
    bool hasCountryName() const;

    // Empty texts when absent.
    peru::String getThreeLetterCode() const;
    peru::String getEffectiveThreeLetterCode() const;
    peru::String getTwoLetterCode() const;
    peru::String getLanguageName() const;
    peru::String getCountryCode() const;
    peru::String getCountryName() const;

    peru::String toTag() const;

    bool sameLanguage(const CLanguageID& other) const;
    bool sameCountry(const CLanguageID& other) const;
    // 0, 1 or 2: one for the same language, one for the same country.
    std::int32_t score(const CLanguageID& other) const;
    bool operator==(const CLanguageID& other) const { return sameLanguage(other) && sameCountry(other); }
    bool operator!=(const CLanguageID& other) const { return !(*this == other); }

private:
    static CLanguageID fromTag(const std::u16string& text);

    bool m_valid = false;
    const LanguageRow* m_language = nullptr;
    const CountryRow* m_country = nullptr;
};

} // namespace zvk_lang
