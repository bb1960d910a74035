// What the player does while it follows the schedule, on the local clock of
// Warsaw: start-up, boundaries, blocks past midnight, both nights the clock
// turns, a clock set by hand, waking from sleep and a person's own actions.
#include "player/ScheduleFollower.h"
#include "player/ScheduleText.h"

#include "tests/support/TestWallClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// "2026-10-25 02:30 +02": a local time with the zone's offset from UTC
// then, which tells the two passes of a repeated hour apart.
std::time_t At(const std::string& text)
{
    // Zeroed so that the seconds, which the text does not carry, stay 0: At gives whole minutes,
    // and a test that needs seconds adds them to the result.
    std::tm fields{};
    int offset = 0;
    // %d reads decimal, so "08" is 8 and not a bad octal number, and it takes the sign of "+02"
    // itself. The dashes in the format are matched as plain characters, so "-10" in the date gives
    // month 10. A text with fewer than six numbers is recorded as a failure, yet the function goes
    // on with what was read.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d %d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                    &fields.tm_hour, &fields.tm_min, &offset)
        != 6)
        ADD_FAILURE() << "bad time: " << text;
    // std::tm counts years from 1900 and months from 0: 2026-10 becomes 126 and 9.
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // timegm takes the fields as UTC whatever the zone in force, so taking the offset away gives
    // the true instant: 02:30 +02 is 00:30 UTC, and 02:30 +01 is 01:30 UTC, an hour later. The
    // offset is not checked against the zone; a step written with the wrong one lands on another
    // instant.
    return ::timegm(&fields) - offset * 3600;
}

// Turns an action into text so that a table can hold it and a failure can show it. The channel is
// told as a row counted from 0, while schedule lines count from 1: "channel 3 volume 60" is
// expected as "play row 2 at 60".
std::string Describe(const ScheduleAction& action)
{
    // Channel and volume are read for Play alone; a Stop or Nothing carrying other values there
    // compares the same.
    switch (action.kind) {
    case ScheduleAction::Kind::Nothing: return "-";
    case ScheduleAction::Kind::Stop: return "stop";
    case ScheduleAction::Kind::Play:
        return "play row " + std::to_string(action.channel) + " at " + std::to_string(action.volume);
    }
    // Reached by a kind the switch does not list. No expected text is "?", so such an action fails
    // the comparison.
    return "?";
}

// Parses schedule lines for the tests. An empty list is a valid input, used for the cases with no
// blocks.
Schedule Read(const std::vector<std::string>& lines)
{
    const ScheduleReading reading = ReadScheduleLines(lines);
    // The message after << is evaluated when the expectation fails, that is when problems is not
    // empty, so front() has an element to give.
    EXPECT_TRUE(reading.problems.empty()) << reading.problems.front().text;
    return reading.schedule;
}

// One step: "begin" or "check" at a time, expecting an action, or "person"
// (a person's own stop, play, channel or volume).
struct Step {
    // Any text but "person" and "begin" is run as a check.
    const char* op;
    // Read by At for "begin" and "check"; a person's step leaves it empty and happens at the time
    // of the step before.
    const char* when;
    // Compared with the text from Describe, where "-" means the follower asks for nothing; unused
    // for a person's step.
    const char* expected;
};

// The steps of a case run in order on one follower, so what a step expects depends on those before
// it: a check gives "-" within a block because an earlier step already played it.
struct FollowCase {
    const char* what;
    std::vector<std::string> schedule;
    std::vector<Step> steps;
};

// Two Mondays, 2026-10-19 and 2026-10-26, around summer time's end.
const std::vector<std::string> kMonday = {
    "Mon 08:00-12:00 channel 1 volume 40",
    "Mon 12:00-16:00 channel 5 volume 70",
    "Mon 18:00-20:00 channel 7 volume 20",
};

} // namespace

// The cases together set the rule that a block acts once per occurrence, not per weekday. Set back
// from 09:00 to 08:30 the clock is in the same occurrence, and a person's stop stands; moved a
// week either way into the same Monday block it is in another one, which plays again.
TEST(ScheduleFollower, FollowsTheLocalClock)
{
    // Schedule lines name a weekday and hour with no offset, while the clock is set to absolute
    // instants. The expected actions therefore hold only while local time is Warsaw's.
    const ZoneGuard zone("Europe/Warsaw");
    // On 2026-03-29 the minute after 01:59 +01 is 03:00 +02, so a start at 02:30 falls to 03:00,
    // and a block of 02:30-02:45 is never played. On 2026-10-25 the minute after 02:59 +02 is
    // 02:00 +01: a boundary at 02:30 acts at 02:30 +02 and gives "-" at 02:30 +01, while one at
    // 03:00 waits for 03:00 +01, after both passes.
    const FollowCase cases[] = {
        {"start-up inside a block plays it at once",
         {"Fri 20:00-02:00 channel 3 volume 60"},
         {{"begin", "2026-10-23 21:00 +02", "play row 2 at 60"}, {"check", "2026-10-23 21:01 +02", "-"}}},
        {"start-up outside every block is silent until a block starts",
         {"Fri 20:00-02:00 channel 3 volume 60"},
         {{"begin", "2026-10-23 19:00 +02", "stop"},
          {"check", "2026-10-23 19:59 +02", "-"},
          {"check", "2026-10-23 20:00 +02", "play row 2 at 60"},
          {"check", "2026-10-23 23:00 +02", "-"}}},
        {"a boundary switches channel and volume, the last end stops",
         kMonday,
         {{"begin", "2026-10-19 11:59 +02", "play row 0 at 40"},
          {"check", "2026-10-19 12:00 +02", "play row 4 at 70"},
          {"check", "2026-10-19 15:59 +02", "-"},
          {"check", "2026-10-19 16:00 +02", "stop"},
          {"check", "2026-10-19 16:01 +02", "-"}}},
        {"a block past midnight ends the next day",
         {"Fri 20:00-02:00 channel 3 volume 60"},
         {{"begin", "2026-10-23 20:00 +02", "play row 2 at 60"},
          {"check", "2026-10-24 00:00 +02", "-"},
          {"check", "2026-10-24 01:59 +02", "-"},
          {"check", "2026-10-24 02:00 +02", "stop"}}},
        {"start-up in the part past midnight plays",
         {"Fri 20:00-02:00 channel 3 volume 60"},
         {{"begin", "2026-10-24 01:00 +02", "play row 2 at 60"}, {"check", "2026-10-24 02:00 +02", "stop"}}},
        {"Sunday past midnight runs into Monday",
         {"Sun 22:00-01:00 channel 2 volume 30"},
         {{"begin", "2026-10-19 00:30 +02", "play row 1 at 30"}, {"check", "2026-10-19 01:00 +02", "stop"}}},
        {"spring forward: a block starting in the skipped hour starts when it ends",
         {"Sun 02:30-05:00 channel 2 volume 50"},
         {{"begin", "2026-03-29 01:00 +01", "stop"},
          {"check", "2026-03-29 01:59 +01", "-"},
          {"check", "2026-03-29 03:00 +02", "play row 1 at 50"},
          {"check", "2026-03-29 04:59 +02", "-"},
          {"check", "2026-03-29 05:00 +02", "stop"}}},
        {"spring forward: a block ending in the skipped hour ends when it ends",
         {"Sun 00:00-02:30 channel 4 volume 30", "Sun 02:30-02:45 channel 6 volume 90"},
         {{"begin", "2026-03-29 01:30 +01", "play row 3 at 30"},
          {"check", "2026-03-29 01:59 +01", "-"},
          {"check", "2026-03-29 03:00 +02", "stop"}}},
        {"fall back: a start in the repeated hour acts once, the first time",
         {"Sun 02:30-04:00 channel 2 volume 50"},
         {{"begin", "2026-10-25 01:00 +02", "stop"},
          {"check", "2026-10-25 02:29 +02", "-"},
          {"check", "2026-10-25 02:30 +02", "play row 1 at 50"},
          {"check", "2026-10-25 02:59 +02", "-"},
          {"check", "2026-10-25 02:00 +01", "-"},
          {"check", "2026-10-25 02:30 +01", "-"},
          {"check", "2026-10-25 03:00 +01", "-"},
          {"check", "2026-10-25 04:00 +01", "stop"}}},
        {"fall back: an end in the repeated hour acts once, the first time",
         {"Sun 01:00-02:30 channel 4 volume 30"},
         {{"begin", "2026-10-25 01:30 +02", "play row 3 at 30"},
          {"check", "2026-10-25 02:30 +02", "stop"},
          {"check", "2026-10-25 02:00 +01", "-"},
          {"check", "2026-10-25 02:10 +01", "-"},
          {"check", "2026-10-25 02:59 +01", "-"},
          {"check", "2026-10-25 03:00 +01", "-"}}},
        {"fall back: a start at the end of the repeated hour waits for its second pass",
         {"Sun 03:00-05:00 channel 6 volume 90"},
         {{"begin", "2026-10-25 02:30 +02", "stop"},
          {"check", "2026-10-25 02:00 +01", "-"},
          {"check", "2026-10-25 02:59 +01", "-"},
          {"check", "2026-10-25 03:00 +01", "play row 5 at 90"}}},
        {"fall back: starting up in the second pass sees the block begun in the first",
         {"Sun 02:30-04:00 channel 2 volume 50"},
         {{"begin", "2026-10-25 02:10 +01", "play row 1 at 50"}, {"check", "2026-10-25 02:40 +01", "-"}}},
        {"clock set back within the block leaves a person's stop",
         kMonday,
         {{"begin", "2026-10-19 09:00 +02", "play row 0 at 40"},
          {"person", "", ""},
          {"check", "2026-10-19 08:30 +02", "-"},
          {"check", "2026-10-19 07:00 +02", "stop"},
          {"check", "2026-10-19 08:00 +02", "play row 0 at 40"}}},
        {"clock set back a week into the same block plays it again",
         kMonday,
         {{"begin", "2026-10-26 09:00 +01", "play row 0 at 40"},
          {"person", "", ""},
          {"check", "2026-10-19 09:00 +02", "play row 0 at 40"}}},
        {"clock set forward acts on the block it lands in",
         kMonday,
         {{"begin", "2026-10-19 07:00 +02", "stop"},
          {"check", "2026-10-19 13:00 +02", "play row 4 at 70"},
          {"check", "2026-10-19 17:00 +02", "stop"}}},
        {"waking after several boundaries plays only the block the clock is in",
         kMonday,
         {{"begin", "2026-10-19 09:00 +02", "play row 0 at 40"},
          {"check", "2026-10-19 19:00 +02", "play row 6 at 20"},
          {"check", "2026-10-19 19:01 +02", "-"},
          {"check", "2026-10-19 20:00 +02", "stop"}}},
        {"waking between blocks silences what a person played before sleeping",
         kMonday,
         {{"begin", "2026-10-19 07:00 +02", "stop"},
          {"person", "", ""},
          {"check", "2026-10-19 17:00 +02", "stop"},
          {"check", "2026-10-19 17:01 +02", "-"}}},
        {"waking in the same block a week later plays it",
         kMonday,
         {{"begin", "2026-10-19 09:00 +02", "play row 0 at 40"},
          {"person", "", ""},
          {"check", "2026-10-26 09:00 +01", "play row 0 at 40"}}},
        {"a person's stop holds until the next boundary",
         kMonday,
         {{"begin", "2026-10-19 09:00 +02", "play row 0 at 40"},
          {"person", "", ""},
          {"check", "2026-10-19 09:01 +02", "-"},
          {"check", "2026-10-19 11:59 +02", "-"},
          {"check", "2026-10-19 12:00 +02", "play row 4 at 70"}}},
        {"a person's channel holds until the block ends",
         kMonday,
         {{"begin", "2026-10-19 12:30 +02", "play row 4 at 70"},
          {"person", "", ""},
          {"check", "2026-10-19 15:59 +02", "-"},
          {"check", "2026-10-19 16:00 +02", "stop"}}},
        {"a person playing between blocks plays on until the next block",
         kMonday,
         {{"begin", "2026-10-19 16:30 +02", "stop"},
          {"person", "", ""},
          {"check", "2026-10-19 17:59 +02", "-"},
          {"check", "2026-10-19 18:00 +02", "play row 6 at 20"}}},
        {"following switched on again plays the block at once despite a person",
         kMonday,
         {{"begin", "2026-10-19 09:00 +02", "play row 0 at 40"},
          {"person", "", ""},
          {"begin", "2026-10-19 09:30 +02", "play row 0 at 40"}}},
        {"an empty schedule is silent and stays so",
         {},
         {{"begin", "2026-10-19 09:00 +02", "stop"},
          {"person", "", ""},
          {"check", "2026-10-26 09:00 +01", "-"}}},
    };
    // Each case gets its own clock and follower, so neither a person's action nor a block played
    // carries over to the next case.
    for (const FollowCase& c : cases) {
        SetClock clock;
        // The follower is built on the clock before any time is set and must see every later Set
        // through it, so the clock is declared first and outlives it.
        ScheduleFollower follower(clock);
        follower.SetSchedule(Read(c.schedule));
        for (const Step& step : c.steps) {
            // Held as a std::string so that == compares the text and not the addresses of two
            // literals.
            const std::string op = step.op;
            // No action is returned to compare, and the step must skip the rest of the loop: At
            // would record a failure for its empty time.
            if (op == "person") {
                follower.PersonActed();
                continue;
            }
            // The clock jumps straight to the step's time, backwards too, with no check in
            // between. That is how sleep and a clock set by hand are played out.
            clock.Set(At(step.when));
            // Begin answers for the present moment even when following has already begun: after a
            // person acted at 09:00, a second begin at 09:30 plays the block again, where a check
            // would give "-".
            const ScheduleAction action = op == "begin" ? follower.Begin() : follower.Check();
            EXPECT_EQ(Describe(action), step.expected) << c.what << ": " << op << " at " << step.when;
        }
    }
}

// 09:00 lies inside the 08:00-12:00 block, so a check that asks for nothing shows that following
// has not begun. That early check must not use up the block either: Begin still plays it.
TEST(ScheduleFollower, NothingBeforeFollowingBegins)
{
    const ZoneGuard zone("Europe/Warsaw");
    SetClock clock;
    clock.Set(At("2026-10-19 09:00 +02"));
    ScheduleFollower follower(clock);
    follower.SetSchedule(Read(kMonday));
    EXPECT_EQ(Describe(follower.Check()), "-");
    EXPECT_EQ(Describe(follower.Begin()), "play row 0 at 40");
}

// The edit comes in the middle of a block, with no boundary near, so what the next check asks for
// can come only from comparing the new schedule with what is in force.
TEST(ScheduleFollower, AnEditOfTheBlockInForceAppliesUnlessAPersonActed)
{
    const ZoneGuard zone("Europe/Warsaw");
    // The block in force keeps its hours and channel and goes from volume 40 to 90.
    const std::vector<std::string> louder = {
        "Mon 08:00-12:00 channel 1 volume 90",
        "Mon 12:00-16:00 channel 5 volume 70",
    };
    // The block in force ends at 13:00 instead of 12:00 but sounds the same at 09:00. The second
    // block moves to Tuesday, since on Monday the two would overlap from 12:00 to 13:00.
    const std::vector<std::string> longer = {
        "Mon 08:00-13:00 channel 1 volume 40",
        "Tue 12:00-16:00 channel 5 volume 70",
    };
    struct Case {
        const char* what;
        // Whether a person acts after the block began and before the edit.
        bool person;
        std::vector<std::string> edited;
        const char* expected;
    };
    const Case cases[] = {
        {"new volume plays at once", false, louder, "play row 0 at 90"},
        {"a person's action stands", true, louder, "-"},
        {"a longer end changes nothing that plays", false, longer, "-"},
        {"the block removed stops", false, {"Mon 12:00-16:00 channel 5 volume 70"}, "stop"},
        {"the block removed after a person acted stays as the person left it", true,
         {"Mon 12:00-16:00 channel 5 volume 70"}, "-"},
        {"other blocks edited change nothing", false, {"Mon 08:00-12:00 channel 1 volume 40"}, "-"},
    };
    for (const Case& c : cases) {
        SetClock clock;
        clock.Set(At("2026-10-19 09:00 +02"));
        ScheduleFollower follower(clock);
        follower.SetSchedule(Read(kMonday));
        // Puts the 08:00 block in force first; without it the later check would give "-" for want
        // of a Begin.
        EXPECT_EQ(Describe(follower.Begin()), "play row 0 at 40") << c.what;
        if (c.person)
            follower.PersonActed();
        // Replaces the schedule of a follower already running, with no second Begin, which would
        // play the block whatever the person did.
        follower.SetSchedule(Read(c.edited));
        // The clock has not moved since Begin, so the action is due to the edit alone.
        EXPECT_EQ(Describe(follower.Check()), c.expected) << c.what;
        // A minute later no boundary has passed, so a "-" shows that the edit acted once and is
        // not repeated at each check.
        clock.Set(At("2026-10-19 09:01 +02"));
        EXPECT_EQ(Describe(follower.Check()), "-") << c.what << ", a minute later";
    }
}

// Begin is not called here: the next change is worked out from the schedule and the clock, whether
// or not following is on.
TEST(ScheduleFollower, NextChangeIsFromNow)
{
    const ZoneGuard zone("Europe/Warsaw");
    SetClock clock;
    ScheduleFollower follower(clock);
    follower.SetSchedule(Read(kMonday));
    // 12:30 is inside the 12:00-16:00 block, and the next block starts at 18:00, so the change is
    // an end.
    clock.Set(At("2026-10-19 12:30 +02"));
    auto next = follower.NextChange();
    // Ends the test when there is no next change, before next is dereferenced below.
    ASSERT_TRUE(next);
    EXPECT_EQ(WeekdayName(next->weekday) + " " + FormatMinuteOfDay(next->minute), "Monday 16:00");
    // No block means that silence follows the change.
    EXPECT_FALSE(next->block);
    // Past Monday's last end at 20:00 the search must go round the week to the following Monday's
    // first start.
    clock.Set(At("2026-10-19 20:30 +02"));
    next = follower.NextChange();
    ASSERT_TRUE(next);
    EXPECT_EQ(WeekdayName(next->weekday) + " " + FormatMinuteOfDay(next->minute), "Monday 08:00");
    // The index of the block that starts, here the first of kMonday.
    EXPECT_EQ(next->block, std::optional<std::size_t>(0));
}

// The wait to the next change, in seconds of the clock: a boundary within
// reach is met on its very second, one beyond it is not told, and on the
// nights the clock turns the change falls where the clock puts it.
TEST(ScheduleFollower, SecondsToNextChangeCountTheClocksOwnSeconds)
{
    const ZoneGuard zone("Europe/Warsaw");
    struct Case {
        const char* what;
        std::vector<std::string> schedule;
        const char* when;
        // Added to the time from At, which knows only whole minutes.
        int secondsIn; // past the minute of when
        // The farthest wait, in seconds, that is still told, the limit itself included: from
        // 11:59:00 to 12:00:00 is 60 and is told, from 11:58:59 it is 61 and is told with 120 but
        // not with 60.
        int within;
        // nullopt when no change comes within the limit, be it too far off or absent.
        std::optional<int> expected;
    };
    // The waits are in elapsed seconds, not in the difference of local hours: from 01:59:40 +01 to
    // a start at 02:30 that the spring turn skips is 20, as 03:00 +02 follows 01:59:59. In autumn
    // 02:29:30 +02 is 30 seconds before the start, but 02:29:30 +01 is past it, and the block's
    // end at 05:00 is beyond the limit.
    const Case cases[] = {
        {"a start 25 s away", kMonday, "2026-10-19 07:59 +02", 35, 60, 25},
        {"an end 1 s away", kMonday, "2026-10-19 19:59 +02", 59, 60, 1},
        {"a change exactly at the limit", kMonday, "2026-10-19 11:59 +02", 0, 60, 60},
        {"a change just past the limit", kMonday, "2026-10-19 11:58 +02", 59, 60, std::nullopt},
        {"a farther limit reaches farther", kMonday, "2026-10-19 11:58 +02", 59, 120, 61},
        {"on the boundary itself the next one counts", kMonday, "2026-10-19 12:00 +02", 0, 60, std::nullopt},
        {"an empty schedule never changes", {}, "2026-10-19 07:59 +02", 35, 60, std::nullopt},
        {"a start the spring turn skips comes as the skip ends", {"Sun 02:30-05:00 channel 2 volume 50"},
         "2027-03-28 01:59 +01", 40, 60, 20},
        {"a start in the repeated hour comes on its first pass", {"Sun 02:30-05:00 channel 2 volume 50"},
         "2026-10-25 02:29 +02", 30, 60, 30},
        {"and not again on the second", {"Sun 02:30-05:00 channel 2 volume 50"}, "2026-10-25 02:29 +01", 30, 60,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SetClock clock;
        clock.Set(At(c.when) + c.secondsIn);
        ScheduleFollower follower(clock);
        follower.SetSchedule(Read(c.schedule));
        // Compares two optionals, so a missing value matches nullopt and differs from a wait of 0.
        EXPECT_EQ(follower.SecondsToNextChange(c.within), c.expected) << c.what;
    }
}
