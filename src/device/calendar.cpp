/*
 * Converts a signed count of seconds into calendar fields. It splits the count into whole days and
 * the time of day, then turns the day count into a date. Two formatters print the fields with zero
 * padding.
 */
#include "device/calendar.h"

#include <cstdio>

namespace korvan {

CalendarTime utc_calendar(std::int64_t seconds) {
    constexpr std::int64_t kDay = 86400;
    std::int64_t days = seconds / kDay;
    std::int64_t rest = seconds % kDay;
    // Division truncates toward zero, so a borrowed day moves a negative remainder into 0..86399.
    // For example, -1 gives day -1 at 23:59:59.
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    CalendarTime time;
    time.hour = static_cast<int>(rest / 3600);
    time.minute = static_cast<int>(rest / 60 % 60);
    time.second = static_cast<int>(rest % 60);

    // Civil date from a day count: eras of 400 years starting on 1 March 0000,
    // so that the leap day falls at the end of each shifted year.
    days += 719468;
    // 719468 moves day 0 from 1970-01-01 to 1 March 0000, and 146097 is the number of days in 400
    // years. For 0 seconds, era is 4, day_of_era 135080, year_of_era 369 and day_of_year 306,
    // giving 1 January 1970.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    time.day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    time.month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    time.year = year_of_era + era * 400 + (time.month <= 2 ? 1 : 0);
    return time;
}

std::string calendar_date_text(const CalendarTime& time) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d.%02d.%04lld", time.day, time.month,
                  static_cast<long long>(time.year));
    return text;
}

std::string calendar_time_text(const CalendarTime& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    return text;
}

}  // namespace korvan
