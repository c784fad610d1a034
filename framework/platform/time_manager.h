#pragma once
#include "framework/core/system/time_manager.h"

namespace peru::win32 {

// Microseconds between 1900-01-01 and 1970-01-01.
inline constexpr std::int64_t kUnixEpochTime = 2208988800LL * 1000000LL;

// FILETIME (100 ns units since 1601) and time values; the two constants are the 1900 epoch in
// each unit.
std::int64_t fileTimeToTime(std::uint64_t fileTime) noexcept;
std::uint64_t timeToFileTime(std::int64_t time) noexcept;

// Days since 1900-01-01 of a civil date (months outside 1..12 carry into the year).
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) noexcept;

// UTC from the civil calendar, local offsets from the C library's zone data; texts in the user's
// locale as the environment names it.
class CTimeManager : public CObject, public virtual ITimeManager
{
public:
    std::int64_t getCurrentTimeMillis() override;
    std::int64_t getCurrentTime() override;
    void breakDownLocalMillis(DateTime& out, std::int64_t millis) override;
    void breakDownLocal(DateTime& out, std::int64_t time) override;
    void breakDownUTCMillis(DateTime& out, std::int64_t millis) override;
    void breakDownUTC(DateTime& out, std::int64_t time) override;
    std::int64_t composeLocal(DateTime fields) override;
    std::int64_t composeLocalMillis(DateTime fields) override;
    std::int64_t composeUTCMillis(DateTime& fields) override;
    std::int64_t composeUTC(DateTime& fields) override;
    std::int64_t getZoneOffset() override;
    std::int64_t getLocalOffset(std::int64_t time) override;
    std::int64_t toLocal(std::int64_t time) override;
    std::int64_t toUTC(std::int64_t time) override;
    String formatDate(std::int64_t time) override;
    String formatTime(std::int64_t time) override;
    String formatDateTime(std::int64_t time) override;

private:
    void breakDown(DateTime& out, std::int64_t time, bool local);
};

} // namespace peru::win32
