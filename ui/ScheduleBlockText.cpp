/*
 * Turns a block's weekday bits and minutes into short text, and reads a typed time back into
 * minutes since midnight. The functions share no state.
 */
#include "ui/ScheduleBlockText.h"

#include "player/ScheduleText.h"

#include <cctype>

std::string BlockDaysText(const ScheduleBlock& block)
{
    // The bound lets the search below ask for the day after Sunday, which ends the run; Sunday and
    // Monday are therefore never joined.
    const auto chosen = [&](int day) {
        return day < schedule::kDaysPerWeek && (block.weekdays & schedule::WeekdayBit(day)) != 0;
    };
    const auto name = [](int day) { return WeekdayName(day).substr(0, 3); };
    std::string text;
    for (int day = 0; day < schedule::kDaysPerWeek; ++day) {
        if (!chosen(day))
            continue;
        int last = day;
        while (chosen(last + 1))
            ++last;
        if (!text.empty())
            text += ' ';
        // Three days or more in a row read as a range.
        if (last - day >= 2) {
            text += name(day) + '-' + name(last);
            // Skips the days just written: for Monday to Wednesday, day goes from 0 to 2 and the
            // loop continues with Thursday.
            day = last;
        } else {
            text += name(day);
        }
    }
    return text;
}

std::string BlockHoursText(const ScheduleBlock& block)
{
    return FormatMinuteOfDay(block.startMinute) + '-' + FormatMinuteOfDay(block.endMinute);
}

std::optional<int> ParseTimeOfDay(std::string_view text)
{
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    const std::size_t colon = text.find(':');
    // One or two characters before the first colon and exactly two after it: "9:05" has its colon
    // at 1 and size 4, and gives 545; "9:5" is refused.
    if (colon == std::string_view::npos || colon < 1 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    int hour = 0;
    int minute = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == colon)
            continue;
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        int& part = i < colon ? hour : minute;
        part = part * 10 + (text[i] - '0');
    }
    // 24:00 is refused, so midnight is typed as 0:00 and gives 0.
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}
