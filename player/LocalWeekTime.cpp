/*
 * Reads a moment on the local clock as weekday, minute and day number. ReadLocalWeekTime compares
 * the zone's offset with the one three hours earlier; when the clock has gone back in between, it
 * searches for the turn and holds the repeated times at the last minute before it.
 */
#include "player/LocalWeekTime.h"

namespace {

// Longer than any turn of a zone's clock; at most one turn falls in it.
constexpr std::time_t kLongestTurn = 3 * 3600;

// Years run from March here, so a leap day falls at the end, and 400 of them make an era of 146097
// days. 1970-01-01 is day 306 of year 1969, which comes to 719468 and so gives 0.
long long DaysFromCivil(long long year, unsigned month, unsigned dayOfMonth)
{
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + dayOfMonth - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

bool Local(std::time_t moment, std::tm& out)
{
    return localtime_r(&moment, &out) != nullptr;
}

LocalWeekTime FromFields(const std::tm& fields)
{
    LocalWeekTime time;
    // tm_wday starts at Sunday: Sunday's 0 becomes 6, Monday's 1 becomes 0.
    time.weekday = (fields.tm_wday + 6) % 7;
    time.minute = fields.tm_hour * 60 + fields.tm_min;
    time.day = DaysFromCivil(fields.tm_year + 1900LL, static_cast<unsigned>(fields.tm_mon + 1),
                             static_cast<unsigned>(fields.tm_mday));
    return time;
}

} // namespace

std::optional<LocalWeekTime> ReadLocalWeekTime(std::time_t moment)
{
    std::tm now{};
    std::tm before{};
    if (!Local(moment, now) || !Local(moment - kLongestTurn, before))
        return std::nullopt;
    if (before.tm_gmtoff > now.tm_gmtoff) {
        // Find the last second before the turn.
        std::time_t early = moment - kLongestTurn; // before the turn
        std::time_t late = moment;                 // after it
        // early keeps the old offset and late does not, so they end on either side of the turn.
        while (late - early > 1) {
            const std::time_t middle = early + (late - early) / 2;
            std::tm fields{};
            if (!Local(middle, fields))
                return std::nullopt;
            (fields.tm_gmtoff == before.tm_gmtoff ? early : late) = middle;
        }
        // When 03:00 goes back to 02:00, early is 02:59:59; the second 02:30 is not past it and
        // reads as 02:59, minute 179.
        if (moment + now.tm_gmtoff <= early + before.tm_gmtoff) {
            std::tm last{};
            if (!Local(early, last))
                return std::nullopt;
            return FromFields(last);
        }
    }
    return FromFields(now);
}
