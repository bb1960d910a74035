#pragma once
// The schedule as a person reads it in the settings file, one line a block:
//   Mon Tue Fri 20:00-02:00 channel 3 volume 60
// Weekdays by their English three-letter names, the times of day on the
// 24-hour clock (an end at or before the start is on the next day), the
// channel numbered from 1 as the list shows it, the volume 0 to 100. The
// days are parted by blanks: the settings file takes a "," outside quotes
// for a list, so a line typed there by hand without quotes still reads.
// Days parted by "," are read too.
#include "player/Schedule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::string FormatScheduleBlock(const ScheduleBlock& block);
// The block a line describes; none when the line is damaged. Letters in any
// case, blanks of any length between the parts.
std::optional<ScheduleBlock> ParseScheduleBlock(std::string_view line);

// A line left out of the schedule: its position among the lines (from 0),
// its text and why.
struct ScheduleLineProblem {
    enum class Reason { Unreadable, Overlaps };
    std::size_t line = 0;
    std::string text;
    Reason reason = Reason::Unreadable;
    std::size_t lineMet = 0; // with Overlaps: the earlier line it meets
};

struct ScheduleReading {
    Schedule schedule;
    std::vector<ScheduleLineProblem> problems;
};

// Every line that reads and fits beside the earlier ones; the others are
// left out and told.
ScheduleReading ReadScheduleLines(const std::vector<std::string>& lines);
std::vector<std::string> WriteScheduleLines(const Schedule& schedule);

// "Next: Friday 20:00, PUB 2 at 60", or "Next: Saturday 02:00, silence" when
// the change ends the music; channels by their names in list order.
std::string FormatNextChange(const Schedule& schedule, const ScheduleBoundary& next,
                             const std::vector<std::string>& channelNames);

// "Monday" .. "Sunday" for 0..6, and "HH:MM".
std::string WeekdayName(int weekday);
std::string FormatMinuteOfDay(int minute);
