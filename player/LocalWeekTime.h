#pragma once
// A moment as the schedule sees it on the local clock (TZ, /etc/localtime).
#include <ctime>
#include <optional>

struct LocalWeekTime {
    int weekday = 0;  // 0 Monday .. 6 Sunday
    int minute = 0;   // of the day
    long long day = 0; // days since 1970-01-01 of the local date
};

// While the zone turns the clock back (the night summer time ends), the
// repeated times are read as the last minute before the turn, so that a
// change inside the repeated hour happens once, the first time. Times the
// zone skips never show, so what starts then starts when the skip ends.
std::optional<LocalWeekTime> ReadLocalWeekTime(std::time_t moment);
