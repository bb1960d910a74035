#pragma once
// The schedule in the settings file beside the other values, one numbered
// value a block in the group "Schedule", as a person reads it:
//   [Schedule]
//   1="Mon Tue Fri 20:00-02:00 channel 3 volume 60"
// Numbers run from 1 and reading stops at the first one missing. A file
// without the group reads as an empty schedule. Works on the application
// object or the profile store itself, which offer the same operations.
#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "player/ScheduleText.h"

#include <string>
#include <vector>

namespace schedule_settings {

constexpr const char16_t* kSection = u"Schedule";
// What a read gives for a value that is not there: no line holds it.
constexpr const char16_t* kAbsent = u"\x01";

inline CString EntryName(std::size_t number)
{
    return FromUtf8(std::to_string(number));
}

} // namespace schedule_settings

// The stored blocks; damaged ones and ones meeting an earlier block are left
// out and told, each problem's line being its number less one.
template <class Profile>
ScheduleReading ReadScheduleSettings(Profile& profile)
{
    using namespace schedule_settings;
    std::vector<std::string> lines;
    for (std::size_t number = 1;; ++number) {
        const CString text = profile.GetProfileStringW(kSection, EntryName(number), kAbsent);
        if (text.str() == kAbsent)
            break;
        lines.push_back(ToUtf8(text));
    }
    return ReadScheduleLines(lines);
}

// Stores the schedule in place of the one stored; FALSE at the first value
// that cannot be written, with the reason left as the store leaves it.
template <class Profile>
BOOL WriteScheduleSettings(Profile& profile, const Schedule& schedule)
{
    using namespace schedule_settings;
    const std::vector<std::string> lines = WriteScheduleLines(schedule);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!profile.WriteProfileStringW(kSection, EntryName(i + 1), FromUtf8(lines[i])))
            return FALSE;
    }
    // The values of a longer schedule stored before go.
    for (std::size_t number = lines.size() + 1;
         profile.GetProfileStringW(kSection, EntryName(number), kAbsent).str() != kAbsent; ++number) {
        if (!profile.WriteProfileStringW(kSection, EntryName(number), nullptr))
            return FALSE;
    }
    return TRUE;
}
