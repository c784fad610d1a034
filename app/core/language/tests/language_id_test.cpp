/*
 * Checks how language identifiers are made from tags, table codes and names, locale numbers and
 * the environment, and how they compare and score. The language and country tables behind them are
 * checked for row counts and order. Locale lookups go through a provider that is global to the
 * process: a fake one installs itself for the length of a test, and without it the user's default
 * comes from the environment variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "app/core/language/iso_tables.h"
#include "app/core/language/language_id.h"

using peru::String;
using zvk_lang::CLanguageID;

namespace {

// A system whose locales the test writes; counts every question.
struct FakeLocales : zvk_lang::ILocaleProvider
{
    // Installs itself for the whole process, so it must exist before the first lookup by locale.
    // The destructor takes it out again, or later tests would ask a dead object.
    FakeLocales() { zvk_lang::setLocaleProvider(this); }
    ~FakeLocales() override { zvk_lang::setLocaleProvider(nullptr); }
    std::uint32_t getUserDefaultLocale() override { return userLocale; }
    // Counts the question before looking it up, so unanswered ones count too. Without an answer,
    // out is left as it was.
    bool getLocaleInfo(std::uint32_t locale, Info info, std::u16string& out) override
    {
        ++questions;
        auto it = answers.find({locale, info});
        if (it == answers.end())
            return false;
        out = it->second;
        return true;
    }
    std::map<std::pair<std::uint32_t, Info>, std::u16string> answers;
    std::uint32_t userLocale = 0;
    int questions = 0;
};

// Validity and parts are checked separately, because an invalid identifier can keep what was
// recognised: "de-XX" is invalid but still German with the tag "de".
struct TagCase
{
    const char* text;
    bool valid;
    const char* language;
    const char* country;
    const char* tag;
};

} // namespace

TEST(LanguageIdTest, TagsParseByTheTableRules)
{
    // Case is normalised and empty parts are skipped, so "DE-de" and "de--DE" both end as "de-DE",
    // while a third part makes the tag invalid. A three-letter code is written back as the
    // two-letter one where there is one: "sqi-AL" becomes "sq-AL", but "ace-ID" stays. For
    // Albanian only "sqi" is accepted, not "alb".
    const TagCase cases[] = {
        {"de", true, "German", "", "de"},
        {"DE-de", true, "German", "Germany", "de-DE"},
        {"alb-AL", false, "", "", ""},
        {"sqi-AL", true, "Albanian", "Albania", "sq-AL"},
        {"de-DE-x", false, "", "", ""},
        {"-de-DE", true, "German", "Germany", "de-DE"},
        {"de--DE", true, "German", "Germany", "de-DE"},
        {"de-XX", false, "German", "", "de"},
        {"ace-ID", true, "Achinese", "Indonesia", "ace-ID"},
        {"qtz", true, "Reserved for local use", "", "qtz"},
        {"", false, "", "", ""},
        {"xx", false, "", "", ""},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.text);
        const CLanguageID id = CLanguageID::fromText(String(c.text), CLanguageID::kTag);
        EXPECT_EQ(id.isValid(), c.valid);
        EXPECT_EQ(id.getLanguageName().str(), c.language);
        EXPECT_EQ(id.getCountryName().str(), c.country);
        EXPECT_EQ(id.toTag().str(), c.tag);
    }
}

TEST(LanguageIdTest, TableLookupsByKind)
{
    // A lookup by kind compares the whole table cell without regard to case. The cell is
    // "ger/deu", so "ger" alone finds nothing.
    EXPECT_FALSE(CLanguageID::fromText(String("ger"), CLanguageID::kLanguageCode3).isValid());
    const CLanguageID german = CLanguageID::fromText(String("GER/deu"), CLanguageID::kLanguageCode3);
    ASSERT_TRUE(german.isValid());
    EXPECT_EQ(german.getThreeLetterCode().str(), "ger/deu");
    // Of a double code, the part after the slash is the effective one.
    EXPECT_EQ(german.getEffectiveThreeLetterCode().str(), "deu");
    EXPECT_FALSE(german.hasCountry());

    EXPECT_EQ(CLanguageID::fromText(String("adyghe; adygei"), CLanguageID::kLanguageName).getTwoLetterCode().str(), "");
    EXPECT_TRUE(CLanguageID::fromText(String("adyghe; adygei"), CLanguageID::kLanguageName).hasThreeLetterCode());
    EXPECT_EQ(CLanguageID::fromText(String("fr"), CLanguageID::kLanguageCode2).getThreeLetterCode().str(), "fre/fra");
    const CLanguageID man = CLanguageID::fromText(String("isle of man"), CLanguageID::kCountryName);
    EXPECT_TRUE(man.isValid());
    // A country without a language is valid too, and its tag is the country code alone.
    EXPECT_FALSE(man.hasLanguage());
    EXPECT_EQ(man.getCountryCode().str(), "IM");
    EXPECT_EQ(man.toTag().str(), "IM");
    EXPECT_EQ(CLanguageID::fromText(String("tw"), CLanguageID::kCountryCode).getCountryName().str(), "Taiwan");
    EXPECT_EQ(CLanguageID::fromText(String("YU"), CLanguageID::kCountryCode).getCountryName().str(), "Yugoslavia");

    // The empty and the neutral identifier have no tag; only the neutral one is valid.
    EXPECT_FALSE(CLanguageID().isValid());
    EXPECT_TRUE(CLanguageID::neutral().isValid());
    EXPECT_EQ(CLanguageID().toTag().str(), "");
    EXPECT_EQ(CLanguageID::neutral().toTag().str(), "");
    // Equality compares language and country but not validity, so these two are equal although
    // only one is valid.
    EXPECT_EQ(CLanguageID(), CLanguageID::neutral());
}

TEST(LanguageIdTest, ComparisonsAndScore)
{
    const auto tag = [](const char* t) { return CLanguageID::fromText(String(t), CLanguageID::kTag); };
    // One point for the same language and one for the same country: en-DE against de-DE gets 1 for
    // the country alone.
    EXPECT_EQ(tag("de-DE").score(tag("de-DE")), 2);
    EXPECT_EQ(tag("de-DE").score(tag("de-AT")), 1);
    EXPECT_EQ(tag("en-DE").score(tag("de-DE")), 1);
    EXPECT_EQ(tag("en-US").score(tag("de-DE")), 0);
    // Two absent countries agree.
    EXPECT_EQ(tag("de").score(tag("deu")), 2);
    EXPECT_NE(tag("de"), tag("de-DE"));
}

TEST(LanguageIdTest, TablesHoldTheListedRowsInOrder)
{
    EXPECT_EQ(zvk_lang::g_languageRowCount, 485);
    int withTwoCodes = 0;
    int withCode2 = 0;
    for (int i = 0; i < zvk_lang::g_languageRowCount; ++i) {
        const std::u16string code = zvk_lang::g_languageRows[i].code3;
        withTwoCodes += code.find(u'/') != std::u16string::npos ? 1 : 0;
        withCode2 += zvk_lang::g_languageRows[i].code2[0] != 0 ? 1 : 0;
        // Strictly ascending codes also rule out duplicate rows. A double code such as "ger/deu"
        // is compared as one string.
        if (i > 0) {
            EXPECT_LT(std::u16string(zvk_lang::g_languageRows[i - 1].code3), code);
        }
    }
    EXPECT_EQ(withTwoCodes, 20);
    EXPECT_EQ(withCode2, 184);

    // The countries are not sorted by code (AF, AX, AL, DZ), so the order is checked against the
    // full list.
    const std::string order =
        "AF AX AL DZ AS AD AO AI AQ AG AR AM AW AU AT AZ BS BH BD BB BY BE BZ BJ BM BT BO BA BW BV BR IO BN BG BF BI "
        "KH CM CA CV KY CF TD CL CN CX CC CO KM CG CD CK CR CI HR CU CY CZ DK DJ DM DO EC EG SV GQ ER EE ET FK FO FJ "
        "FI FR GF PF TF GA GM GE DE GH GI GR GL GD GP GU GT GG GN GW GY HT HM VA HN HK HU IS IN ID IR IQ IE IM IL IT "
        "JM JP JE JO KZ KE KI KP KR KW KG LA LV LB LS LR LY LI LT LU MO MK MG MW MY MV ML MT MH MQ MR MU YT MX FM MD "
        "MC MN ME MS MA MZ MM NA NR NP NL AN NC NZ NI NE NG NU NF MP NO OM PK PW PS PA PG PY PE PH PN PL PT PR QA RE "
        "RO RU RW BL SH KN LC MF PM VC WS SM ST SA SN RS SC SL SG SK SI SB SO ZA GS ES LK SD SR SJ SZ SE CH SY TW TJ "
        "TZ TH TL TG TK TO TT TN TR TM TC TV UG UA AE GB US UM UY UZ VU VE VN VG VI WF EH YE YU ZM ZW";
    std::string actual;
    for (int i = 0; i < zvk_lang::g_countryRowCount; ++i) {
        const std::u16string code = zvk_lang::g_countryRows[i].code;
        // Narrowing each character is harmless for these plain ASCII codes. The first row gets no
        // space before it, to match the list.
        actual += (i ? " " : "") + std::string(code.begin(), code.end());
    }
    EXPECT_EQ(zvk_lang::g_countryRowCount, 247);
    EXPECT_EQ(actual, order);
    // Names are capitalised after an apostrophe as well, hence "People'S".
    EXPECT_EQ(CLanguageID::fromText(String("KP"), CLanguageID::kCountryCode).getCountryName().str(),
              "Korea, Democratic People'S Republic Of");
    EXPECT_EQ(CLanguageID::fromText(String("HM"), CLanguageID::kCountryCode).getCountryName().str(),
              "Heard Island And Mcdonald Islands");
}

TEST(LanguageIdTest, WindowsLocaleRules)
{
    FakeLocales system;
    using Info = zvk_lang::ILocaleProvider;
    system.answers[{1031, Info::kIso639Name}] = u"de";
    system.answers[{1031, Info::kIso3166Name}] = u"DE";
    // Only the abbreviated names: DEU cut to "DE", a three-letter country abbreviation ignored.
    system.answers[{2055, Info::kAbbreviatedLanguageName}] = u"DEU";
    system.answers[{2055, Info::kAbbreviatedCountryName}] = u"CHE";
    system.answers[{3079, Info::kAbbreviatedLanguageName}] = u"DEU";
    system.answers[{3079, Info::kAbbreviatedCountryName}] = u"AT";
    // A code that is in no table row leaves the identifier without a language.
    system.answers[{4000, Info::kIso639Name}] = u"zz";

    EXPECT_EQ(CLanguageID::fromLocale(1031).toTag().str(), "de-DE");
    EXPECT_TRUE(CLanguageID::fromLocale(1031).isValid());
    const CLanguageID swiss = CLanguageID::fromLocale(2055);
    EXPECT_EQ(swiss.getLanguageName().str(), "German");
    // The language is kept, but the dropped country makes the identifier invalid. Locale 3079 has
    // the two-letter abbreviation "AT", which is accepted and gives de-AT.
    EXPECT_FALSE(swiss.isValid());
    EXPECT_FALSE(swiss.hasCountry());
    EXPECT_EQ(CLanguageID::fromLocale(3079).toTag().str(), "de-AT");
    EXPECT_FALSE(CLanguageID::fromLocale(4000).hasLanguage());
    EXPECT_EQ(CLanguageID::fromText(String("1031"), CLanguageID::kLocaleNumber).toTag().str(), "de-DE");

    // The lookups above were counted too, so the counter starts again. Number 999 must be refused
    // before the provider is asked at all.
    system.questions = 0;
    EXPECT_FALSE(CLanguageID::fromLocale(999).isValid());
    EXPECT_FALSE(CLanguageID::fromLocale(999).hasLanguage());
    EXPECT_EQ(system.questions, 0);

    system.userLocale = 3079;
    EXPECT_EQ(CLanguageID::fromUserDefaultLocale().toTag().str(), "de-AT");
}

TEST(LanguageIdTest, EnvironmentLocale)
{
    struct Case
    {
        const char* lcAll;
        const char* lang;
        const char* tag;
    };
    // The codeset and modifier are cut off, so "de_AT.UTF-8@euro" gives de-AT. LC_ALL wins over
    // LANG unless it is empty. "POSIX" in LC_ALL gives no language and does not fall through to
    // the de_DE in LANG.
    const Case cases[] = {
        {"", "de_AT.UTF-8@euro", "de-AT"}, {"fr_CA", "de_AT.UTF-8", "fr-CA"}, {"", "C", ""},
        {"POSIX", "de_DE", ""},            {"", "pt", "pt"},                  {"", "", ""},
    };
    const char* saved[] = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")};
    // The values are copied because setenv may invalidate the pointers from getenv. Afterwards the
    // pointers serve only to tell whether a variable was set.
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    ::unsetenv("LC_MESSAGES");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll) + "|" + c.lang);
        ::setenv("LC_ALL", c.lcAll, 1);
        ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(CLanguageID::fromUserDefaultLocale().toTag().str(), c.tag);
    }
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // A variable that was not set before is removed again, not left behind as an empty one.
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            ::setenv(names[i], keep[i].c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}
