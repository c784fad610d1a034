/*
 * Checks the time manager against fixed calendar values: times are signed microsecond counts from
 * the start of 1900, broken down into fields and composed back, in UTC, in local time and as short
 * texts. Zone and locale come from the process environment, so the tests that depend on them first
 * pin it with a scoped guard, which must live until the last call of the test. Expected values are
 * written out by hand, not computed by a second implementation.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <string>

#include "framework/core/object/services.h"
#include "framework/core/system/time_manager.h"
#include "framework/platform/time_manager.h"

namespace {

using peru::DateTime;
using peru::P;

// Times are in microseconds, so 1000000 is one second; the Millis variants of the calls use a
// thousandth of that.
constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kHour = 3600 * kSecond;

// Sets an environment variable for one scope and the zone data along with it.
class CScopedEnv
{
public:
    // Keeps the name pointer without copying it, so the name must outlive the guard; a string
    // literal does.
    CScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before setenv, because the pointer from getenv may no longer be
        // valid once the variable is changed.
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_had = true;
        }
        ::setenv(name, value, 1);
        tzset();
    }
    ~CScopedEnv()
    {
        // A variable that was unset before is removed again instead of being left as an empty
        // string, which m_had tells apart. Guards undo their changes in reverse order of
        // construction.
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
        // Without this the C library could go on using the zone of the test that just ended.
        tzset();
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

P<peru::ITimeManager>& times()
{
    return peru::getTimeManager();
}

// The fields not given here, such as microsecond and dayOfWeek, keep the defaults of DateTime.
DateTime date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0)
{
    DateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    d.millisecond = millisecond;
    return d;
}

TEST(TimeManager, UtcTable)
{
    struct Case
    {
        std::int64_t time;
        int year, month, day, hour, minute, second, millisecond, microsecond, dayOfWeek;
    };
    // Weekdays count from 0 for Sunday, so time 0 is a Monday. 1500 splits into 1 millisecond and
    // 500 microseconds. The row for -1 lies one microsecond before 1900 and must give
    // 23:59:59.999999 of the previous day, so the breakdown has to round down and not toward zero.
    // The last row is a leap day in a year divisible by 400.
    const Case cases[] = {
        {0, 1900, 1, 1, 0, 0, 0, 0, 0, 1},
        {1500, 1900, 1, 1, 0, 0, 0, 1, 500, 1},
        {2208988800LL * kSecond, 1970, 1, 1, 0, 0, 0, 0, 0, 4},
        {peru::win32::kUnixEpochTime + 1356393600LL * kSecond + 12 * kHour + 34 * 60 * kSecond + 56 * kSecond + 789012,
         2012, 12, 25, 12, 34, 56, 789, 12, 2},
        {-1, 1899, 12, 31, 23, 59, 59, 999, 999, 0},
        {peru::win32::kUnixEpochTime + 951782400LL * kSecond, 2000, 2, 29, 0, 0, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        DateTime d;
        times()->breakDownUTC(d, c.time);
        EXPECT_EQ(d.year, c.year) << c.time;
        EXPECT_EQ(d.month, c.month) << c.time;
        EXPECT_EQ(d.day, c.day) << c.time;
        EXPECT_EQ(d.hour, c.hour) << c.time;
        EXPECT_EQ(d.minute, c.minute) << c.time;
        EXPECT_EQ(d.second, c.second) << c.time;
        EXPECT_EQ(d.millisecond, c.millisecond) << c.time;
        EXPECT_EQ(d.microsecond, c.microsecond) << c.time;
        EXPECT_EQ(d.dayOfWeek, c.dayOfWeek) << c.time;
        EXPECT_EQ(d.zoneOffset, 0);
        EXPECT_EQ(d.appliedOffset, 0);
        // Composing gives the time back to the millisecond.
        DateTime again = d;
        // An impossible weekday, so that the check below proves composeUTC wrote the right one
        // back. The microsecond field doesn't take part in composing: 1500 comes back as 1000, and
        // -1, with 999 microseconds, as -1000.
        again.dayOfWeek = -1;
        EXPECT_EQ(times()->composeUTC(again), c.time - d.microsecond) << c.time;
        EXPECT_EQ(again.dayOfWeek, c.dayOfWeek);
    }
    DateTime christmas = date(2013, 12, 24);
    times()->composeUTC(christmas);
    EXPECT_EQ(christmas.dayOfWeek, 2) << "a Tuesday";
    DateTime d;
    times()->breakDownUTCMillis(d, 1500);
    EXPECT_EQ(d.second, 1);
    EXPECT_EQ(d.millisecond, 500);
    DateTime epoch = date(1970, 1, 1);
    EXPECT_EQ(times()->composeUTCMillis(epoch), 2208988800LL * 1000);
    // File times count tenths of a microsecond from an earlier start, so time 0 has a large file
    // time and one microsecond adds 10 to it.
    EXPECT_EQ(peru::win32::fileTimeToTime(94354848000000000ULL), 0);
    EXPECT_EQ(peru::win32::timeToFileTime(1), 94354848000000010ULL);
}

TEST(TimeManager, CurrentTimeIsNearTheSystemClock)
{
    // Read from the same clock as the time manager's: time() follows the kernel's coarse clock, a tick behind it.
    const auto unixMicros = [] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    // One second of slack on both sides absorbs small clock adjustments between the readings.
    const std::int64_t before = unixMicros() - kSecond;
    const std::int64_t now = times()->getCurrentTime() - peru::win32::kUnixEpochTime;
    const std::int64_t after = unixMicros() + kSecond;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    // Milliseconds cut off up to 999 microseconds, which the slack in the lower bound covers.
    EXPECT_GE(times()->getCurrentTimeMillis() * 1000, before + peru::win32::kUnixEpochTime);
}

TEST(TimeManager, BerlinDaylightSaving)
{
    CScopedEnv zone("TZ", "Europe/Berlin");
    DateTime summerNoon = date(2013, 7, 1, 12);
    const std::int64_t summer = times()->composeUTC(summerNoon);
    EXPECT_EQ(times()->getLocalOffset(summer), 2 * kHour);
    // The zone offset leaves daylight saving out and stays at one hour even for a July date; only
    // the offset for a given time includes the extra hour.
    EXPECT_EQ(times()->getZoneOffset(), kHour);
    DateTime local;
    times()->breakDownLocal(local, summer);
    EXPECT_EQ(local.hour, 14);
    EXPECT_EQ(local.zoneOffset, kHour);
    EXPECT_EQ(local.appliedOffset, 2 * kHour);
    EXPECT_EQ(times()->toUTC(times()->toLocal(summer)), summer);
    // 14:00 Berlin summer time minus two hours is 12:00 UTC, the time composed above.
    EXPECT_EQ(times()->composeLocal(date(2013, 7, 1, 14)), summer);

    DateTime winterNoon = date(2013, 1, 15, 12);
    const std::int64_t winter = times()->composeUTC(winterNoon);
    EXPECT_EQ(times()->toLocal(winter), winter + kHour);
    // In January only one hour applies: 13:00 local is 12:00 UTC. The result is in milliseconds,
    // hence the division by 1000.
    EXPECT_EQ(times()->composeLocalMillis(date(2013, 1, 15, 13)), winter / 1000);
    // The switch: 2013-03-31 01:00 UTC is 03:00 summer time, one second earlier 01:59:59 winter time.
    DateTime switchAt = date(2013, 3, 31, 1);
    const std::int64_t change = times()->composeUTC(switchAt);
    EXPECT_EQ(times()->getLocalOffset(change), 2 * kHour);
    EXPECT_EQ(times()->getLocalOffset(change - kSecond), kHour);
}

TEST(TimeManager, ShortTextsInTheCLocale)
{
    // LC_ALL takes precedence over LC_TIME, so a value inherited from the user's environment can't
    // change the expected texts.
    CScopedEnv all("LC_ALL", "C");
    CScopedEnv timeLocale("LC_TIME", "C");
    DateTime fields = date(2013, 12, 24, 18, 5, 42);
    const std::int64_t t = times()->composeUTC(fields);
    EXPECT_EQ(times()->formatDate(t).str(), "12/24/13");
    EXPECT_EQ(times()->formatTime(t).str(), "18:05") << "seconds removed";
    EXPECT_EQ(times()->formatDateTime(t).str(), "12/24/13 18:05");
}

TEST(TimeManager, ShortTextsFollowTheUserLocale)
{
    CScopedEnv all("LC_ALL", "de_DE.UTF-8");
    // Only a probe for whether the locale is installed. Skipping returns from the test, and the
    // guard still restores LC_ALL.
    locale_t german = newlocale(LC_TIME_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (!german)
        GTEST_SKIP() << "no German locale";
    freelocale(german);
    DateTime fields = date(2013, 12, 24, 18, 5, 42);
    const std::int64_t t = times()->composeUTC(fields);
    EXPECT_EQ(times()->formatDate(t).str(), "24.12.2013");
    EXPECT_EQ(times()->formatTime(t).str(), "18:05");
}

} // namespace
