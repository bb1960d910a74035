#include "player/ScheduleText.h"

#include <cctype>

using schedule::kDaysPerWeek;
using schedule::kMinutesPerDay;

namespace {

constexpr const char* kShortDays[kDaysPerWeek] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kLongDays[kDaysPerWeek] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                 "Friday", "Saturday", "Sunday"};

bool SameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A decimal number of one to three digits, no sign.
std::optional<int> SmallNumber(std::string_view text)
{
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "H:MM" or "HH:MM", 00:00 to 23:59.
std::optional<int> MinuteOfDay(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    const auto hours = SmallNumber(text.substr(0, colon));
    const auto minutes = SmallNumber(text.substr(colon + 1));
    if (!hours || !minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    return *hours * 60 + *minutes;
}

// Day names joined by ",", each once.
std::optional<unsigned> Weekdays(std::string_view text)
{
    unsigned days = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const std::string_view name =
            text.substr(start, (comma == std::string_view::npos ? text.size() : comma) - start);
        int day = 0;
        while (day < kDaysPerWeek && !SameLetters(name, kShortDays[day]))
            ++day;
        if (day == kDaysPerWeek || (days & schedule::WeekdayBit(day)) != 0)
            return std::nullopt;
        days |= schedule::WeekdayBit(day);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return days;
}

} // namespace

std::string WeekdayName(int weekday)
{
    return weekday >= 0 && weekday < kDaysPerWeek ? kLongDays[weekday] : "";
}

std::string FormatMinuteOfDay(int minute)
{
    const int hours = minute / 60;
    const int minutes = minute % 60;
    std::string text;
    text += static_cast<char>('0' + hours / 10);
    text += static_cast<char>('0' + hours % 10);
    text += ':';
    text += static_cast<char>('0' + minutes / 10);
    text += static_cast<char>('0' + minutes % 10);
    return text;
}

std::string FormatScheduleBlock(const ScheduleBlock& block)
{
    std::string text;
    for (int day = 0; day < kDaysPerWeek; ++day) {
        if ((block.weekdays & schedule::WeekdayBit(day)) == 0)
            continue;
        if (!text.empty())
            text += ',';
        text += kShortDays[day];
    }
    text += ' ' + FormatMinuteOfDay(block.startMinute) + '-' + FormatMinuteOfDay(block.endMinute);
    text += " channel " + std::to_string(block.channel + 1);
    text += " volume " + std::to_string(block.volume);
    return text;
}

std::optional<ScheduleBlock> ParseScheduleBlock(std::string_view line)
{
    const std::vector<std::string_view> words = Words(line);
    if (words.size() != 6 || !SameLetters(words[2], "channel") || !SameLetters(words[4], "volume"))
        return std::nullopt;
    const auto days = Weekdays(words[0]);
    const auto dash = words[1].find('-');
    if (!days || dash == std::string_view::npos)
        return std::nullopt;
    const auto start = MinuteOfDay(words[1].substr(0, dash));
    const auto end = MinuteOfDay(words[1].substr(dash + 1));
    const auto channel = SmallNumber(words[3]);
    const auto volume = SmallNumber(words[5]);
    if (!start || !end || !channel || !volume || *channel < 1)
        return std::nullopt;
    ScheduleBlock block;
    block.weekdays = *days;
    block.startMinute = *start;
    block.endMinute = *end;
    block.channel = *channel - 1;
    block.volume = *volume;
    if (!block.IsValid())
        return std::nullopt;
    return block;
}

ScheduleReading ReadScheduleLines(const std::vector<std::string>& lines)
{
    ScheduleReading reading;
    std::vector<std::size_t> lineOfBlock; // the line each block of the schedule came from
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto block = ParseScheduleBlock(lines[i]);
        if (!block) {
            reading.problems.push_back({i, lines[i], ScheduleLineProblem::Reason::Unreadable});
            continue;
        }
        const ScheduleEdit added = reading.schedule.Add(*block);
        if (!added) {
            reading.problems.push_back(
                {i, lines[i], ScheduleLineProblem::Reason::Overlaps, lineOfBlock[added.blockMet]});
            continue;
        }
        lineOfBlock.push_back(i);
    }
    return reading;
}

std::vector<std::string> WriteScheduleLines(const Schedule& schedule)
{
    std::vector<std::string> lines;
    for (const ScheduleBlock& block : schedule.Blocks())
        lines.push_back(FormatScheduleBlock(block));
    return lines;
}
