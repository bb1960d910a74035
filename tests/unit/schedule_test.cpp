// The week's schedule: overlapping blocks refused with the block met named,
// the block in force and the next change, and the text form kept in the
// settings file.
#include "player/Schedule.h"
#include "player/ScheduleText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a block from the text form, so the tables below read like lines of the settings file. The
// tests of the parser itself are further down; here a line that can't be read is a mistake in the
// test.
ScheduleBlock Block(const char* line)
{
    const auto block = ParseScheduleBlock(line);
    // EXPECT rather than ASSERT, because a function that returns a value can't use ASSERT. The
    // test goes on with a default block instead of dereferencing an empty optional.
    EXPECT_TRUE(block) << "cannot read: " << line;
    return block.value_or(ScheduleBlock{});
}

// Mon 08-12, Fri 20-02 (into Saturday), Sun 23-01 (into Monday).
Schedule Week()
{
    Schedule week;
    // The order here fixes the indices the tests rely on: Monday is block 0, Friday block 1 and
    // Sunday block 2. Reordering these lines breaks each expected blockMet and "block N" below.
    for (const char* line : {"Mon 08:00-12:00 channel 1 volume 40", "Fri 20:00-02:00 channel 3 volume 60",
                             "Sun 23:00-01:00 channel 5 volume 70"})
        EXPECT_TRUE(week.Add(Block(line))) << line;
    return week;
}

// Folds weekday, minute and block into one string, so a table row can check a boundary with a
// single comparison. Weekday 4, minute 1200 and block 1 give "Friday 20:00 block 1".
std::string Describe(const std::optional<ScheduleBoundary>& boundary)
{
    if (!boundary)
        return "none";
    // A boundary without a block is the start of silence. The test is on the optional itself and
    // not on its value, since index 0 is a real block.
    return WeekdayName(boundary->weekday) + " " + FormatMinuteOfDay(boundary->minute) + " "
        + (boundary->block ? "block " + std::to_string(*boundary->block) : std::string("silence"));
}

} // namespace

TEST(Schedule, RefusesOverlapsNamingTheBlockMet)
{
    struct Case {
        const char* block;
        ScheduleEdit::Result result;
        // Read only when the result is Overlaps; the 0 in the Done rows is a filler.
        std::size_t met;
    };
    // A block's end minute is not part of it: 11:59-13:00 shares one minute with Monday's
    // 08:00-12:00 and is refused, while 12:00-13:00 only touches it and is accepted. One shared
    // day out of several is enough to refuse. An end before the start falls on the next day, so
    // Thu 23:00-20:01 runs to Friday 20:01, one minute into block 1.
    const Case cases[] = {
        {"Mon 11:59-13:00 channel 2 volume 50", ScheduleEdit::Result::Overlaps, 0},
        {"Mon 12:00-13:00 channel 2 volume 50", ScheduleEdit::Result::Done, 0},
        {"Mon 07:00-08:00 channel 2 volume 50", ScheduleEdit::Result::Done, 0},
        {"Tue,Mon 06:00-08:01 channel 2 volume 50", ScheduleEdit::Result::Overlaps, 0},
        {"Mon 09:00-10:00 channel 2 volume 50", ScheduleEdit::Result::Overlaps, 0},
        {"Mon 06:00-13:00 channel 2 volume 50", ScheduleEdit::Result::Overlaps, 0},
        // A block past midnight counts on the next day too.
        {"Sat 01:59-03:00 channel 2 volume 50", ScheduleEdit::Result::Overlaps, 1},
        {"Sat 02:00-03:00 channel 2 volume 50", ScheduleEdit::Result::Done, 0},
        {"Thu 23:00-20:01 channel 2 volume 50", ScheduleEdit::Result::Overlaps, 1},
        {"Thu 23:00-20:00 channel 2 volume 50", ScheduleEdit::Result::Done, 0},
        // Sunday past midnight is Monday.
        {"Mon 00:59-02:00 channel 2 volume 50", ScheduleEdit::Result::Overlaps, 2},
        {"Mon 01:00-02:00 channel 2 volume 50", ScheduleEdit::Result::Done, 0},
        {"Sun 22:00-23:00 channel 2 volume 50", ScheduleEdit::Result::Done, 0},
        {"Sat 22:00-23:30 channel 2 volume 50", ScheduleEdit::Result::Done, 0},
        {"Sat,Sun 22:00-23:30 channel 2 volume 50", ScheduleEdit::Result::Overlaps, 2},
    };
    for (const Case& c : cases) {
        // A new week for each case, as an accepted block would otherwise stay and collide with
        // later rows.
        Schedule week = Week();
        const ScheduleEdit edit = week.Add(Block(c.block));
        EXPECT_EQ(edit.result, c.result) << c.block;
        if (c.result == ScheduleEdit::Result::Overlaps) {
            EXPECT_EQ(edit.blockMet, c.met) << c.block;
            EXPECT_EQ(week.Blocks().size(), 3u) << "a refused block stays out: " << c.block;
        } else {
            EXPECT_EQ(week.Blocks().size(), 4u) << c.block;
        }
    }
}

TEST(Schedule, RefusesInvalidBlocksAndMissingIndices)
{
    Schedule week = Week();
    // Each of these four starts as a valid block in a free hour and has one field spoiled, so
    // Invalid can't come from anything else. The fields are set directly because the parser
    // already refuses such lines.
    ScheduleBlock empty = Block("Mon 14:00-15:00 channel 1 volume 50");
    // Equal start and end is refused, not taken as a whole day.
    empty.endMinute = empty.startMinute;
    ScheduleBlock noDays = Block("Mon 14:00-15:00 channel 1 volume 50");
    noDays.weekdays = 0;
    ScheduleBlock loud = Block("Mon 14:00-15:00 channel 1 volume 50");
    loud.volume = 101;
    ScheduleBlock eleventh = Block("Mon 14:00-15:00 channel 1 volume 50");
    // The field counts channels from 0 and the text from 1, so 10 here is "channel 11", one past
    // the last.
    eleventh.channel = 10;
    for (const ScheduleBlock& block : {empty, noDays, loud, eleventh})
        EXPECT_EQ(week.Add(block).result, ScheduleEdit::Result::Invalid) << FormatScheduleBlock(block);
    // Three blocks have indices 0 to 2, so 3 is the first that doesn't exist. The block passed is
    // valid and meets nothing, which leaves the index as the only reason to refuse.
    EXPECT_EQ(week.Replace(3, Block("Mon 14:00-15:00 channel 1 volume 50")).result,
              ScheduleEdit::Result::NoSuchBlock);
    EXPECT_EQ(week.Remove(3).result, ScheduleEdit::Result::NoSuchBlock);
    EXPECT_EQ(week.Blocks().size(), 3u);
}

TEST(Schedule, ReplaceIgnoresTheBlockEdited)
{
    Schedule week = Week();
    // The new hours overlap the old 08:00-12:00 of the same block, so this would be refused if
    // Replace compared the block with itself.
    EXPECT_TRUE(week.Replace(0, Block("Mon 07:00-11:00 channel 2 volume 30")));
    EXPECT_EQ(FormatScheduleBlock(week.Blocks()[0]), "Mon 07:00-11:00 channel 2 volume 30");

    // Friday's block lasts until Saturday 02:00, so a start at 01:00 meets it.
    const ScheduleEdit refused = week.Replace(0, Block("Sat 01:00-03:00 channel 2 volume 30"));
    EXPECT_EQ(refused.result, ScheduleEdit::Result::Overlaps);
    EXPECT_EQ(refused.blockMet, 1u);
    // A refused replacement leaves the old block in place, not a gap.
    EXPECT_EQ(FormatScheduleBlock(week.Blocks()[0]), "Mon 07:00-11:00 channel 2 volume 30");

    // Removing block 1 moves Sunday's block from index 2 to 1, so an index kept from before a
    // removal may point at another block.
    EXPECT_TRUE(week.Remove(1));
    ASSERT_EQ(week.Blocks().size(), 2u);
    EXPECT_EQ(FormatScheduleBlock(week.Blocks()[1]), "Sun 23:00-01:00 channel 5 volume 70");
}

TEST(Schedule, BlockInForceAndNextChange)
{
    Schedule week = Week();
    // Starts the minute block 0 ends, and takes index 3: blocks stay in the order they were added,
    // not in order of time.
    ASSERT_TRUE(week.Add(Block("Mon 12:00-14:00 channel 2 volume 50")));
    struct Case {
        int weekday;
        int minute;
        std::optional<std::size_t> inForce;
        const char* next;
    };
    // The next change is strictly later than the time asked: at 08:00 it is already 12:00. Where
    // two blocks touch there is one change, to block 3, with no silence between. Sunday 23:30 and
    // Monday 00:00 both lie in block 2, which shows the week wrapping from weekday 6 to 0.
    const Case cases[] = {
        {0, 7 * 60 + 59, std::nullopt, "Monday 08:00 block 0"},
        {0, 8 * 60, 0, "Monday 12:00 block 3"},
        {0, 11 * 60 + 59, 0, "Monday 12:00 block 3"},
        {0, 12 * 60, 3, "Monday 14:00 silence"},
        {4, 19 * 60, std::nullopt, "Friday 20:00 block 1"},
        {4, 21 * 60, 1, "Saturday 02:00 silence"},
        {5, 1 * 60 + 59, 1, "Saturday 02:00 silence"},
        {5, 2 * 60, std::nullopt, "Sunday 23:00 block 2"},
        {6, 23 * 60 + 30, 2, "Monday 01:00 silence"},
        {0, 0, 2, "Monday 01:00 silence"},
        {0, 1 * 60, std::nullopt, "Monday 08:00 block 0"},
    };
    for (const Case& c : cases) {
        const std::string at = WeekdayName(c.weekday) + " " + FormatMinuteOfDay(c.minute);
        const auto occurrence = week.OccurrenceAt(c.weekday, c.minute);
        EXPECT_EQ(occurrence ? std::optional<std::size_t>(occurrence->block) : std::nullopt, c.inForce) << at;
        EXPECT_EQ(Describe(week.NextBoundary(c.weekday, c.minute)), c.next) << at;
    }
    // With no blocks there is never a change, so the result is empty. Callers must check before
    // dereferencing.
    EXPECT_EQ(Describe(Schedule().NextBoundary(0, 0)), "none");
}

TEST(ScheduleText, NextChangeNamesTheChannel)
{
    const Schedule week = Week();
    // Indexed by the channel field from 0, so "channel 3" in the text is "PUB 3".
    const std::vector<std::string> names = {"PUB 1", "PUB 2", "PUB 3", "RESTAURANT", "SHOP"};
    EXPECT_EQ(FormatNextChange(week, *week.NextBoundary(4, 19 * 60), names), "Next: Friday 20:00, PUB 3 at 60");
    EXPECT_EQ(FormatNextChange(week, *week.NextBoundary(4, 21 * 60), names), "Next: Saturday 02:00, silence");
    // With no name for the channel, its number is shown instead, counted from 1.
    EXPECT_EQ(FormatNextChange(week, *week.NextBoundary(6, 12 * 60), {}), "Next: Sunday 23:00, channel 5 at 70");
}

TEST(ScheduleText, FormatsAndReadsBack)
{
    ScheduleBlock block;
    // Weekdays are a bit mask with Monday as bit 0.
    block.weekdays = schedule::WeekdayBit(0) | schedule::WeekdayBit(1) | schedule::WeekdayBit(4);
    block.startMinute = 20 * 60;
    block.endMinute = 2 * 60;
    block.channel = 2;
    block.volume = 60;
    EXPECT_EQ(FormatScheduleBlock(block), "Mon Tue Fri 20:00-02:00 channel 3 volume 60");

    // Already in the written form, so they must come back unchanged. They also take in the limits:
    // channels 1 and 10, volumes 0 and 100, and a block of one minute that ends at midnight.
    const char* const lines[] = {
        "Mon Tue Fri 20:00-02:00 channel 3 volume 60",
        "Mon Tue Wed Thu Fri Sat Sun 00:00-23:59 channel 10 volume 0",
        "Sun 23:59-00:00 channel 1 volume 100",
    };
    for (const char* line : lines)
        EXPECT_EQ(FormatScheduleBlock(Block(line)), line);

    // Looser input that is still accepted: any letter case, extra spaces and tabs, commas between
    // days, even doubled or trailing, and a one-digit hour. Writing puts days in order from Monday
    // and pads the hour, so "Sun Mon 8:05" becomes "Mon Sun 08:05".
    const struct {
        const char* line;
        const char* read;
    } variants[] = {
        {"fri  20:00-02:00 Channel 3 VOLUME 60", "Fri 20:00-02:00 channel 3 volume 60"},
        {"  Sun Mon 8:05-9:00\tchannel 10 volume 7 ", "Mon Sun 08:05-09:00 channel 10 volume 7"},
        {"Mon,Tue,Fri 20:00-02:00 channel 3 volume 60", "Mon Tue Fri 20:00-02:00 channel 3 volume 60"},
        {"Mon, Tue,,Fri, 20:00-02:00 channel 3 volume 60", "Mon Tue Fri 20:00-02:00 channel 3 volume 60"},
    };
    for (const auto& v : variants)
        EXPECT_EQ(FormatScheduleBlock(Block(v.line)), v.read) << v.line;
}

TEST(ScheduleText, DamagedLinesAreRefused)
{
    // Near misses of the accepted forms. A one-digit hour is read but three digits are not, stray
    // commas are skipped but a comma alone names no day, and a repeated day is refused even in
    // another letter case.
    const char* const damaged[] = {
        "",
        "Mon 20:00-20:00 channel 3 volume 60",
        "Mon 24:00-01:00 channel 3 volume 60",
        "Mon 20:60-21:00 channel 3 volume 60",
        "Mon 20:00-2100 channel 3 volume 60",
        "Mon 20:00 21:00 channel 3 volume 60",
        "Mon 020:00-21:00 channel 3 volume 60",
        "Mon,Mon 20:00-21:00 channel 3 volume 60",
        "Mon Tue mon 20:00-21:00 channel 3 volume 60",
        "Mo 20:00-21:00 channel 3 volume 60",
        "Mon Tue Day 20:00-21:00 channel 3 volume 60",
        "20:00-21:00 channel 3 volume 60",
        ", 20:00-21:00 channel 3 volume 60",
        "Mon 20:00-21:00 channel 0 volume 60",
        "Mon 20:00-21:00 channel 11 volume 60",
        "Mon 20:00-21:00 channel 3 volume 101",
        "Mon 20:00-21:00 channel 3 volume -1",
        "Mon 20:00-21:00 channel 3",
        "Mon 20:00-21:00 channel 3 volume 60 loud",
        "Mon 20:00-21:00 volume 60 channel 3",
        "Mon 20:00-21:00 channel three volume 60",
    };
    // The quotes in the message keep the empty line visible when it fails.
    for (const char* line : damaged)
        EXPECT_FALSE(ParseScheduleBlock(line)) << '"' << line << '"';
}

TEST(ScheduleText, DamagedAndOverlappingLinesAreSkippedAndTold)
{
    const std::vector<std::string> lines = {
        "Mon 08:00-12:00 channel 1 volume 40",
        "Tue 25:00-12:00 channel 1 volume 40",
        "Fri 20:00-02:00 channel 3 volume 60",
        "Mon 11:00-13:00 channel 2 volume 50",
        "Sat 02:00-04:00 channel 4 volume 80",
    };
    const ScheduleReading reading = ReadScheduleLines(lines);
    EXPECT_EQ(WriteScheduleLines(reading.schedule),
              (std::vector<std::string>{lines[0], lines[2], lines[4]}));
    ASSERT_EQ(reading.problems.size(), 2u);
    EXPECT_EQ(reading.problems[0].line, 1u);
    EXPECT_EQ(reading.problems[0].text, lines[1]);
    EXPECT_EQ(reading.problems[0].reason, ScheduleLineProblem::Reason::Unreadable);
    EXPECT_EQ(reading.problems[1].line, 3u);
    EXPECT_EQ(reading.problems[1].text, lines[3]);
    EXPECT_EQ(reading.problems[1].reason, ScheduleLineProblem::Reason::Overlaps);
    EXPECT_EQ(reading.problems[1].lineMet, 0u);

    // Skipped lines aren't written back, so a second reading finds no problems and the same
    // blocks.
    const ScheduleReading again = ReadScheduleLines(WriteScheduleLines(reading.schedule));
    EXPECT_TRUE(again.problems.empty());
    EXPECT_EQ(again.schedule.Blocks(), reading.schedule.Blocks());
}
