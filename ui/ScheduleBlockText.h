#pragma once
// How the schedule's dialogs show a block: its weekdays by their short names,
// three or more in a row as a range ("Mon-Wed Fri"), its hours
// ("20:00-02:00"), and how they read a time of day typed by a person.
#include "player/ScheduleBlock.h"

#include <optional>
#include <string>
#include <string_view>

std::string BlockDaysText(const ScheduleBlock& block);
std::string BlockHoursText(const ScheduleBlock& block);
// "H:MM" or "HH:MM" on the 24-hour clock, blanks around allowed; none for
// anything else.
std::optional<int> ParseTimeOfDay(std::string_view text);
