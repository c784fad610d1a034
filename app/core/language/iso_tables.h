#pragma once
// The ISO 639-2 language and ISO 3166-1 country lists the program knows, compiled in.
namespace zvk_lang {

struct LanguageRow
{
    // Bibliographic and terminology codes joined by "/" where the two differ.
    const char16_t* code3;
    // Empty where the language has no two-letter code.
    const char16_t* code2;
    const char16_t* name;
};

struct CountryRow
{
    const char16_t* code;
    const char16_t* name;
};

// By three-letter code.
extern const LanguageRow g_languageRows[];
extern const int g_languageRowCount;
// By English name.
extern const CountryRow g_countryRows[];
extern const int g_countryRowCount;

} // namespace zvk_lang
