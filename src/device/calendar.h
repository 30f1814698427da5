// Calendar date and time of a device time stamp (seconds since 1970-01-01),
// taken as UTC: the device's clock carries no time zone, so the reports show
// its fields without any shift. Pure arithmetic, no system call; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace korvan {

struct CalendarTime {
    std::int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Any value, negative ones included (days before 1970).
CalendarTime utc_calendar(std::int64_t seconds);

// "dd.mm.yyyy" and "hh:mm:ss".
std::string calendar_date_text(const CalendarTime& time);
std::string calendar_time_text(const CalendarTime& time);

}  // namespace korvan
