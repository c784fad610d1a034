#pragma once
// The process-wide time service: time values are microseconds since 1900-01-01 00:00:00 UTC
// (millisecond variants on the same epoch).
#include <cstdint>

#include "framework/core/object/object.h"

namespace peru {

struct DateTime
{
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;
    // The part below the millisecond.
    std::int32_t microsecond = 0;
    // 0 = Sunday.
    std::int32_t dayOfWeek = 0;
    // The zone's standard offset (local minus UTC, no daylight saving), microseconds.
    std::int64_t zoneOffset = 0;
    // The offset added to the UTC time to get the fields, microseconds.
    std::int64_t appliedOffset = 0;
};

struct ITimeManager : virtual IBase
{
    virtual std::int64_t getCurrentTimeMillis() = 0;
    virtual std::int64_t getCurrentTime() = 0;
    virtual void breakDownLocalMillis(DateTime& out, std::int64_t millis) = 0;
    virtual void breakDownLocal(DateTime& out, std::int64_t time) = 0;
    virtual void breakDownUTCMillis(DateTime& out, std::int64_t millis) = 0;
    virtual void breakDownUTC(DateTime& out, std::int64_t time) = 0;
    virtual std::int64_t composeLocal(DateTime fields) = 0;
    virtual std::int64_t composeLocalMillis(DateTime fields) = 0;
    // Also set the record's day of the week.
    virtual std::int64_t composeUTCMillis(DateTime& fields) = 0;
    virtual std::int64_t composeUTC(DateTime& fields) = 0;
    virtual std::int64_t getZoneOffset() = 0;
    virtual std::int64_t getLocalOffset(std::int64_t time) = 0;
    virtual std::int64_t toLocal(std::int64_t time) = 0;
    virtual std::int64_t toUTC(std::int64_t time) = 0;
    // Short texts in the user's format of the fields as given (no zone conversion).
    virtual String formatDate(std::int64_t time) = 0;
    virtual String formatTime(std::int64_t time) = 0;
    virtual String formatDateTime(std::int64_t time) = 0;
};

} // namespace peru
