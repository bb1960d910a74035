/*
 * Turns schedule blocks into text lines and back, and words the next change for display. A line is
 * split into words, the first one with a colon fixes where the other parts must stand, and the
 * helpers convert each part or give nothing. Reading a list adds the parsed blocks to a Schedule
 * one by one, so where two lines overlap the earlier one stays, and the refused lines are gathered
 * with their positions. Channels count from 0 in a block and from 1 in the text.
 */
#include "player/ScheduleText.h"

#include <cctype>

using schedule::kDaysPerWeek;
using schedule::kMinutesPerDay;

namespace {

// The index is the weekday number, Monday 0. These names are both written and looked for when
// reading, so changing one makes lines already stored with it unreadable.
constexpr const char* kShortDays[kDaysPerWeek] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kLongDays[kDaysPerWeek] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                 "Friday", "Saturday", "Sunday"};

bool SameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter because std::tolower is undefined for negative values other than EOF,
        // which bytes beyond ASCII become where char is signed.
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
        // Blanks at the end of the line leave start at i, and no empty word is added. The words
        // are views into the line, which must outlive them.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A decimal number of one to three digits, no sign.
std::optional<int> SmallNumber(std::string_view text)
{
    // Three digits keep the value at 999 or less, so it cannot overflow; narrower ranges are
    // checked further on.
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
    // The minutes need exactly two digits: "8:05" passes and becomes 485, "8:5" does not.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    const auto hours = SmallNumber(text.substr(0, colon));
    const auto minutes = SmallNumber(text.substr(colon + 1));
    if (!hours || !minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    return *hours * 60 + *minutes;
}

// Day names, each once, as words or joined by ",".
std::optional<unsigned> Weekdays(const std::vector<std::string_view>& words)
{
    unsigned days = 0;
    for (const std::string_view word : words) {
        std::size_t start = 0;
        while (start <= word.size()) {
            const auto comma = word.find(',', start);
            const std::size_t end = comma == std::string_view::npos ? word.size() : comma;
            const std::string_view name = word.substr(start, end - start);
            // Empty names come from doubled or trailing commas and are skipped, so "Mon, Tue",
            // split into "Mon," and "Tue", still gives two days.
            if (!name.empty()) {
                int day = 0;
                while (day < kDaysPerWeek && !SameLetters(name, kShortDays[day]))
                    ++day;
                // An unknown name or a repeated day spoils the whole line.
                if (day == kDaysPerWeek || (days & schedule::WeekdayBit(day)) != 0)
                    return std::nullopt;
                days |= schedule::WeekdayBit(day);
            }
            start = end + 1;
        }
    }
    if (days == 0)
        return std::nullopt;
    return days;
}

} // namespace

std::string WeekdayName(int weekday)
{
    // A number outside the week gives an empty name instead of reading past the table.
    return weekday >= 0 && weekday < kDaysPerWeek ? kLongDays[weekday] : "";
}

std::string FormatMinuteOfDay(int minute)
{
    // Expects 0..1439, as each part gets just two digits: 485 becomes "08:05".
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
        text += kShortDays[day];
        text += ' ';
    }
    text += FormatMinuteOfDay(block.startMinute) + '-' + FormatMinuteOfDay(block.endMinute);
    text += " channel " + std::to_string(block.channel + 1);
    text += " volume " + std::to_string(block.volume);
    return text;
}

std::optional<ScheduleBlock> ParseScheduleBlock(std::string_view line)
{
    const std::vector<std::string_view> words = Words(line);
    // The days, then the times, then "channel" N "volume" V.
    std::size_t times = 0;
    while (times < words.size() && words[times].find(':') == std::string_view::npos)
        ++times;
    // For "Mon Tue 20:00-02:00 channel 3 volume 60" times is 2 and the count is 7. The count is
    // tested before the words after the times are indexed; a line without a colon leaves times at
    // the word count and fails here too.
    if (times == 0 || words.size() != times + 5 || !SameLetters(words[times + 1], "channel")
        || !SameLetters(words[times + 3], "volume"))
        return std::nullopt;
    const auto days = Weekdays(std::vector<std::string_view>(words.begin(), words.begin() + times));
    // Both times share one word, so blanks around the dash make the line unreadable.
    const auto dash = words[times].find('-');
    if (!days || dash == std::string_view::npos)
        return std::nullopt;
    const auto start = MinuteOfDay(words[times].substr(0, dash));
    const auto end = MinuteOfDay(words[times].substr(dash + 1));
    const auto channel = SmallNumber(words[times + 2]);
    const auto volume = SmallNumber(words[times + 4]);
    if (!start || !end || !channel || !volume || *channel < 1)
        return std::nullopt;
    ScheduleBlock block;
    block.weekdays = *days;
    block.startMinute = *start;
    block.endMinute = *end;
    block.channel = *channel - 1;
    block.volume = *volume;
    // Catches what the number helpers let through: channel 11 (row 10), volume 101, or an end
    // equal to the start.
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
        // The parsed block has already passed IsValid, so an overlap is the one reason left for
        // Add to refuse it.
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
    // The lines keep the order of Blocks(), so reading them back gives the blocks the same
    // indexes.
    for (const ScheduleBlock& block : schedule.Blocks())
        lines.push_back(FormatScheduleBlock(block));
    return lines;
}

std::string FormatNextChange(const Schedule& schedule, const ScheduleBoundary& next,
                             const std::vector<std::string>& channelNames)
{
    std::string text = "Next: " + WeekdayName(next.weekday) + ' ' + FormatMinuteOfDay(next.minute) + ", ";
    // An index beyond this schedule's blocks, possible when next was worked out on another
    // schedule, reads as silence rather than reaching past the list.
    if (!next.block || *next.block >= schedule.Blocks().size())
        return text + "silence";
    const ScheduleBlock& block = schedule.Blocks()[*next.block];
    const auto row = static_cast<std::size_t>(block.channel);
    // A row without a name in the list falls back to its number, counted from 1.
    text += row < channelNames.size() ? channelNames[row] : "channel " + std::to_string(block.channel + 1);
    return text + " at " + std::to_string(block.volume);
}
