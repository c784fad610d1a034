/*
 * Converts between a time value, microseconds since 1900-01-01, and calendar fields, FILETIME and
 * locale texts. Floor division splits a value into whole days and a rest, and the day number goes
 * through Gregorian arithmetic based on 1970, shifted by kUnixEpochDays. The local variants wrap
 * the same UTC code with an offset from the C library. The text methods add no offset and show the
 * value as it stands.
 */
#include "framework/platform/time_manager.h"

#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <utility>

namespace peru::win32 {

namespace {

constexpr std::int64_t kMicrosPerDay = 86400LL * 1000000LL;
// 109207 days of 864000000000 units each.
constexpr std::int64_t kFileTimeEpoch = 94354848000000000LL;

// Rounds toward minus infinity where C++ division rounds toward zero: floorDiv(-1, 7) is -1, not
// 0. Dates before an epoch depend on it.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) noexcept
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct Civil
{
    std::int64_t year;
    std::int32_t month;
    std::int32_t day;
};

// Days since 1970-01-01 to the civil date (proleptic Gregorian calendar).
Civil civilFromUnixDays(std::int64_t z) noexcept
{
    // Counts from 0000-03-01 instead. With years starting in March the leap day comes last, so it
    // shifts no month. Unix day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence
    // 1970-01-01.
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term keeps the era's final day, doe
    // 146096, in year 399; without it the result would be 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Five months from March on hold 153 days; mp 0 is March, 11 is February.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<std::int32_t>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<std::int32_t>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Inverse of civilFromUnixDays. The month must be 1 to 12, which daysFromCivil sees to.
std::int64_t unixDaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) noexcept
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// 70 years of 365 days plus 17 leap days; 1900 was not a leap year.
constexpr std::int64_t kUnixEpochDays = 25567;

// The user's locale for times, as the environment names it now; "C" when it names none we have.
class CUserTimeLocale
{
public:
    CUserTimeLocale()
    {
        // A locale object of its own leaves the process's global locale untouched.
        m_locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
        if (!m_locale)
            m_locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    }
    ~CUserTimeLocale()
    {
        if (m_locale)
            freelocale(m_locale);
    }
    // Each object frees its locale, so a copy would free it twice.
    CUserTimeLocale(const CUserTimeLocale&) = delete;
    CUserTimeLocale& operator=(const CUserTimeLocale&) = delete;
    locale_t get() const noexcept { return m_locale; }

private:
    locale_t m_locale;
};

// The locale's time format without its seconds, as short time texts are.
std::string timeFormatWithoutSeconds(std::string format)
{
    // Both shorthands include seconds that the search for %S below would not find.
    for (const auto& [from, to] : {std::pair<const char*, const char*>{"%T", "%H:%M"}, {"%r", "%I:%M %p"}}) {
        for (auto at = format.find(from); at != std::string::npos; at = format.find(from))
            format.replace(at, 2, to);
    }
    for (auto at = format.find("%S"); at != std::string::npos; at = format.find("%S")) {
        // The separator before the seconds goes with them.
        const std::size_t begin = at > 0 && (format[at - 1] == ':' || format[at - 1] == '.') ? at - 1 : at;
        // In "%H:%M:%S" the match is at 6 and begin is 5, which leaves "%H:%M".
        format.erase(begin, at + 2 - begin);
    }
    return format;
}

String formatFields(const DateTime& fields, const char* format, locale_t locale)
{
    std::tm tm{};
    tm.tm_year = static_cast<int>(fields.year - 1900);
    tm.tm_mon = fields.month - 1;
    tm.tm_mday = fields.day;
    tm.tm_hour = fields.hour;
    tm.tm_min = fields.minute;
    tm.tm_sec = fields.second;
    tm.tm_wday = fields.dayOfWeek;
    char buffer[256];
    const std::size_t n = strftime_l(buffer, sizeof buffer, format, &tm, locale);
    // Zero means the text did not fit, leaving the buffer unspecified, or was empty.
    if (n == 0)
        return String();
    return String(std::string(buffer, n));
}

} // namespace

std::int64_t fileTimeToTime(std::uint64_t fileTime) noexcept
{
    // Drops the last 100 ns digit, so a FILETIME converted there and back can come out up to 900
    // ns earlier.
    return (static_cast<std::int64_t>(fileTime) - kFileTimeEpoch) / 10;
}

std::uint64_t timeToFileTime(std::int64_t time) noexcept
{
    return static_cast<std::uint64_t>((time + kFileTimeEpoch / 10) * 10);
}

std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) noexcept
{
    // Month 14 of 2023 becomes month 2 of 2024, and month 0 becomes December of the year before.
    year += floorDiv(month - 1, 12);
    month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
    // The day is added after the conversion, so one past the month's end runs into the next month.
    return unixDaysFromCivil(year, month, 1) + (day - 1) + kUnixEpochDays;
}

std::int64_t CTimeManager::getCurrentTime()
{
    timespec now{};
    // The wall clock can be set back, so two readings need not be in order.
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000 + kUnixEpochTime;
}

std::int64_t CTimeManager::getCurrentTimeMillis()
{
    return getCurrentTime() / 1000;
}

void CTimeManager::breakDown(DateTime& out, std::int64_t time, bool local)
{
    const std::int64_t offset = local ? getLocalOffset(time) : 0;
    const std::int64_t t = time + offset;
    // One microsecond before 1900 gives day -1 and a rest of 86399999999, which is 23:59:59.999999
    // on 1899-12-31.
    const std::int64_t days = floorDiv(t, kMicrosPerDay);
    std::int64_t rest = t - days * kMicrosPerDay;
    const Civil civil = civilFromUnixDays(days - kUnixEpochDays);
    out.year = static_cast<std::int32_t>(civil.year);
    out.month = civil.month;
    out.day = civil.day;
    out.microsecond = static_cast<std::int32_t>(rest % 1000);
    rest /= 1000;
    out.millisecond = static_cast<std::int32_t>(rest % 1000);
    rest /= 1000;
    out.second = static_cast<std::int32_t>(rest % 60);
    rest /= 60;
    out.minute = static_cast<std::int32_t>(rest % 60);
    out.hour = static_cast<std::int32_t>(rest / 60);
    // 1900-01-01 was a Monday.
    out.dayOfWeek = static_cast<std::int32_t>(days - floorDiv(days + 1, 7) * 7 + 1);
    // The current year's standard offset, whereas appliedOffset is the one in force at the given
    // time.
    out.zoneOffset = local ? getZoneOffset() : 0;
    out.appliedOffset = offset;
}

void CTimeManager::breakDownLocalMillis(DateTime& out, std::int64_t millis)
{
    breakDown(out, millis * 1000, true);
}

void CTimeManager::breakDownLocal(DateTime& out, std::int64_t time)
{
    breakDown(out, time, true);
}

void CTimeManager::breakDownUTCMillis(DateTime& out, std::int64_t millis)
{
    breakDown(out, millis * 1000, false);
}

void CTimeManager::breakDownUTC(DateTime& out, std::int64_t time)
{
    breakDown(out, time, false);
}

std::int64_t CTimeManager::composeUTC(DateTime& fields)
{
    const std::int64_t days = daysFromCivil(fields.year, fields.month, fields.day);
    // Written back to the caller's fields: 0 is Sunday, 6 is Saturday.
    fields.dayOfWeek = static_cast<std::int32_t>(days - floorDiv(days + 1, 7) * 7 + 1);
    return days * kMicrosPerDay +
           ((static_cast<std::int64_t>(fields.hour) * 60 + fields.minute) * 60 + fields.second) * 1000000 +
           static_cast<std::int64_t>(fields.millisecond) * 1000;
}

std::int64_t CTimeManager::composeUTCMillis(DateTime& fields)
{
    // Exact, as composeUTC adds up whole milliseconds only.
    return composeUTC(fields) / 1000;
}

std::int64_t CTimeManager::composeLocal(DateTime fields)
{
    const std::int64_t t = composeUTC(fields);
    return t - getLocalOffset(t);
}

std::int64_t CTimeManager::composeLocalMillis(DateTime fields)
{
    return composeLocal(fields) / 1000;
}

std::int64_t CTimeManager::getZoneOffset()
{
    // The offset of the part of this year without daylight saving.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    long standard = today.tm_gmtoff;
    bool found = today.tm_isdst == 0;
    // January and July lie on opposite sides of the year, so either hemisphere's standard time is
    // met. If neither probe is standard, today's offset stays.
    for (int month : {0, 6}) {
        std::tm probe{};
        probe.tm_year = today.tm_year;
        probe.tm_mon = month;
        probe.tm_mday = 1;
        probe.tm_hour = 12;
        probe.tm_isdst = -1;
        const std::time_t at = timegm(&probe);
        std::tm local{};
        localtime_r(&at, &local);
        if (local.tm_isdst == 0 && !found) {
            standard = local.tm_gmtoff;
            found = true;
        }
    }
    return static_cast<std::int64_t>(standard) * 1000000;
}

std::int64_t CTimeManager::toLocal(std::int64_t time)
{
    // Floors so that a fraction before 1970 falls in the second that contains it.
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(time - kUnixEpochTime, 1000000));
    std::tm local{};
    // With no local time to be had the value stays as it is, which makes getLocalOffset 0.
    if (!localtime_r(&seconds, &local))
        return time;
    return time + static_cast<std::int64_t>(local.tm_gmtoff) * 1000000;
}

std::int64_t CTimeManager::getLocalOffset(std::int64_t time)
{
    return toLocal(time) - time;
}

std::int64_t CTimeManager::toUTC(std::int64_t time)
{
    // The offset in force at the UTC time that this wall-clock time names.
    const std::int64_t guess = getLocalOffset(time);
    // Suppose the offset goes from +1 to +2 hours at 01:00 UTC. For 01:30 on the wall the guess is
    // +2, which leads to 23:30 UTC, where the offset is +1; the result is 00:30 UTC.
    return time - getLocalOffset(time - guess);
}

String CTimeManager::formatDate(std::int64_t time)
{
    DateTime fields;
    breakDownUTC(fields, time);
    const CUserTimeLocale locale;
    // The format text belongs to the locale, which must outlive this call.
    return formatFields(fields, nl_langinfo_l(D_FMT, locale.get()), locale.get());
}

String CTimeManager::formatTime(std::int64_t time)
{
    DateTime fields;
    breakDownUTC(fields, time);
    const CUserTimeLocale locale;
    return formatFields(fields, timeFormatWithoutSeconds(nl_langinfo_l(T_FMT, locale.get())).c_str(), locale.get());
}

String CTimeManager::formatDateTime(std::int64_t time)
{
    const String date = formatDate(time);
    if (date.isEmpty())
        return String();
    const String clock = formatTime(time);
    // Without a time text the date stands alone.
    return clock.isEmpty() ? date : date + " " + clock;
}

} // namespace peru::win32
