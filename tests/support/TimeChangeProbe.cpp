/*
 * Turns the lines a preloaded library writes into times and counts. The constructor empties the
 * file, and Environment gives the variables that make a player load the library and write there.
 * Each query afterwards parses the file anew, so its answer can grow while the player runs.
 */
#include "tests/support/TimeChangeProbe.h"

#include "tests/support/ServerProbe.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

TimeChangeProbe::TimeChangeProbe(std::string library, std::string file)
    : m_library(std::move(library)), m_file(std::move(file))
{
    std::ofstream(m_file, std::ios::trunc);
}

std::vector<std::string> TimeChangeProbe::Environment() const
{
    // A player built with AddressSanitizer wants its runtime first; the probe comes before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already set stay in front, joined by the colon ASan separates them with:
    // "detect_leaks=0" becomes "detect_leaks=0:verify_asan_link_order=0".
    const std::string asanOptions = (asan && *asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0";
    return {"LD_PRELOAD=" + m_library, "QUORVANE_BENCH_PROBE=" + m_file, "ASAN_OPTIONS=" + asanOptions};
}

namespace {

struct Line {
    char kind = 0;
    long play = 0;
    long long microseconds = 0;
    long long engineMs = 0; // of a time change
};

// Connection lines drop out here too: "C 1700000000000000" fills kind and play, and the read of
// the third field fails.
std::vector<Line> ReadLines(const std::string& file)
{
    std::vector<Line> lines;
    std::ifstream in(file);
    for (std::string text; std::getline(in, text);) {
        std::istringstream fields(text);
        Line line;
        // A line cut short (the player killed while writing) is left out.
        if (!(fields >> line.kind >> line.play >> line.microseconds))
            continue;
        // Only a T line has a fourth field; P and S lines keep engineMs at 0.
        if (line.kind == 'T' && !(fields >> line.engineMs))
            continue;
        lines.push_back(line);
    }
    return lines;
}

// The stamps count microseconds from the Unix epoch, as system_clock does, so they compare
// directly with a Clock::now() taken in the test.
std::vector<TimeChangeProbe::Clock::time_point> Moments(const std::string& file, char kind)
{
    std::vector<TimeChangeProbe::Clock::time_point> moments;
    for (const Line& line : ReadLines(file))
        if (line.kind == kind)
            moments.push_back(TimeChangeProbe::Clock::time_point(std::chrono::microseconds(line.microseconds)));
    // A stamp is taken before its line is written, so lines from different threads can stand in
    // the file out of time order.
    std::sort(moments.begin(), moments.end());
    return moments;
}

} // namespace

std::vector<TimeChangeProbe::Clock::time_point> TimeChangeProbe::Changes() const
{
    return Moments(m_file, 'T');
}

std::vector<TimeChangeProbe::Clock::time_point> TimeChangeProbe::PlayStarts() const
{
    return Moments(m_file, 'P');
}

std::vector<TimeChangeProbe::Clock::time_point> TimeChangeProbe::Stops() const
{
    return Moments(m_file, 'S');
}

int TimeChangeProbe::Plays() const
{
    const std::vector<Line> lines = ReadLines(m_file);
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const Line& l) { return l.kind == 'P'; }));
}

std::size_t TimeChangeProbe::ChangesSince(Clock::time_point moment) const
{
    const std::vector<Clock::time_point> changes = Changes();
    // Strictly later: a change stamped exactly at moment is not counted.
    return static_cast<std::size_t>(
        std::count_if(changes.begin(), changes.end(), [&](Clock::time_point t) { return t > moment; }));
}

TimeChangeProbe::Clock::duration TimeChangeProbe::LongestStandStillSince(Clock::time_point from,
                                                                        std::chrono::milliseconds closing) const
{
    // The end is fixed before the wait, so the time spent waiting for a closing report does not
    // lengthen the range. Running out of time is no error here, hence the discarded result.
    const Clock::time_point to = Clock::now();
    (void)PollUntil([&] { return ChangesSince(to) > 0; }, closing);
    std::vector<TimeReport<Clock>> reports;
    for (const Line& line : ReadLines(m_file))
        if (line.kind == 'T')
            reports.push_back(
                {Clock::time_point(std::chrono::microseconds(line.microseconds)), line.engineMs, line.play});
    // Stable, so reports with the same stamp keep the order they have in the file.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const TimeReport<Clock>& a, const TimeReport<Clock>& b) { return a.when < b.when; });
    return LongestStandStill(reports, from, to);
}
