// The measure the stream tests judge the music by: the engine's time falling
// behind the wall clock, whatever the spacing of its reports.
#include "tests/support/StandStill.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Moments and playback times in milliseconds from an origin.
struct Report {
    int at;
    long long engineMs;
    long play;
};

struct StandStillCase {
    const char* name;
    std::vector<Report> reports;
    int from;
    int to;
    long long stoodStillMs;
};

void PrintTo(const StandStillCase& c, std::ostream* out)
{
    *out << c.name;
}

class StandStillTest : public ::testing::TestWithParam<StandStillCase> {};

} // namespace

TEST_P(StandStillTest, IsHowFarTheWallClockGainedOnTheEnginesTime)
{
    const StandStillCase& c = GetParam();
    const Clock::time_point origin{};
    std::vector<TimeReport<Clock>> reports;
    for (const Report& r : c.reports)
        reports.push_back({origin + std::chrono::milliseconds(r.at), r.engineMs, r.play});
    EXPECT_EQ(Milliseconds(LongestStandStill(reports, origin + std::chrono::milliseconds(c.from),
                                             origin + std::chrono::milliseconds(c.to))),
              c.stoodStillMs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandStillTest,
    ::testing::Values(
        // Reports 2.5 s apart as a server's clumps come, the time keeping pace.
        StandStillCase{"SparseReportsOfMusicThatPlays",
                       {{0, 1000, 1}, {2500, 3500, 1}, {5000, 6000, 1}, {7500, 8500, 1}},
                       1000,
                       7000,
                       0},
        // 1.25 s of wall clock the engine's time did not see, among steady reports.
        StandStillCase{"ATimeThatHeldStill",
                       {{0, 0, 1}, {250, 250, 1}, {500, 500, 1}, {1950, 700, 1}, {2200, 950, 1}, {2450, 1200, 1}},
                       0, 2400, 1250},
        // Short holds with music between them: a stutter adds up.
        StandStillCase{"ShortHoldsAddUp",
                       {{0, 0, 1}, {1000, 600, 1}, {2000, 1600, 1}, {3000, 1900, 1}, {4000, 2900, 1}},
                       0,
                       3900,
                       1100},
        // A time that ran ahead (the start's burst) hides no later hold.
        StandStillCase{"AheadThenHeld", {{0, 0, 1}, {1000, 3000, 1}, {2000, 3000, 1}, {3000, 4000, 1}}, 0, 2900, 1000},
        // Nothing after `to`: from the last report on counts whole.
        StandStillCase{"AnOpenEndCountsWhole", {{0, 0, 1}, {500, 500, 1}}, 0, 3000, 2500},
        // The report after `to` closes the stretch, and nothing past it counts.
        StandStillCase{"AReportAfterTheEndClosesIt", {{0, 0, 1}, {500, 500, 1}, {3500, 3500, 1}, {9000, 3600, 1}},
                       0, 3000, 0},
        // The report before `from` anchors it: a hold across `from` counts.
        StandStillCase{"AHoldAcrossTheStart", {{0, 500, 1}, {3000, 1500, 1}, {3500, 2000, 1}}, 1000, 3400, 2000},
        // Playback started again: silent from the last report until the new sound began.
        StandStillCase{"AStartAgain", {{0, 0, 1}, {1000, 1000, 1}, {4000, 500, 2}, {5000, 1500, 2}}, 0, 4500, 2500},
        // The same, seen by the engine's time going back within one start's reports.
        StandStillCase{"ATimeThatWentBack", {{0, 4000, 0}, {1000, 5000, 0}, {4000, 500, 0}, {5000, 1500, 0}}, 0, 4500,
                       2500},
        // No report at all.
        StandStillCase{"NoReports", {}, 1000, 4000, 3000}),
    [](const ::testing::TestParamInfo<StandStillCase>& info) { return std::string(info.param.name); });
