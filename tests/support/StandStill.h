#pragma once
// How long the music stood still, judged from the engine's time reports. The
// engine reports its time only as its input loop turns, and on a live stream
// that is when the server's bytes come: the stretches between reports tell
// how the server sends, not whether the music played. What tells is the
// engine's time falling behind the wall clock.
#include <algorithm>
#include <chrono>
#include <vector>

// A duration in whole milliseconds, as a test prints it.
template <class Rep, class Period>
long long Milliseconds(std::chrono::duration<Rep, Period> duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

template <class Clock>
struct TimeReport {
    typename Clock::time_point when; // when the report came
    long long engineMs = 0;          // the playback time it carried
    long play = 0;                   // the start of playback it belongs to
};

// The most the wall clock gained on the engine's time over any stretch
// between from and to; reports in the order they came. A new start of
// playback counts as standing still from the last report until its own sound
// began. The stretch still open at `to` counts as standing still from the
// last report on, unless a report after `to` closes it: a caller that wants
// the end judged waits for one.
template <class Clock>
typename Clock::duration LongestStandStill(const std::vector<TimeReport<Clock>>& reports,
                                           typename Clock::time_point from, typename Clock::time_point to)
{
    using Duration = typename Clock::duration;
    // When the report's playback time began by the wall clock: it moves later
    // exactly as much as the music stood still.
    const auto soundOrigin = [](const TimeReport<Clock>& report) {
        return report.when - std::chrono::duration_cast<Duration>(std::chrono::milliseconds(report.engineMs));
    };
    const TimeReport<Clock>* last = nullptr;
    typename Clock::time_point earliestOrigin{};
    Duration longest{};
    for (const TimeReport<Clock>& report : reports) {
        const bool newStart = !last || report.play != last->play || report.engineMs < last->engineMs;
        if (report.when >= from) {
            if (newStart) {
                const typename Clock::time_point silentSince = last ? std::max(last->when, from) : from;
                longest = std::max(longest, soundOrigin(report) - silentSince);
            } else {
                longest = std::max(longest, soundOrigin(report) - earliestOrigin);
            }
        }
        if (newStart || report.when < from)
            earliestOrigin = soundOrigin(report);
        else
            earliestOrigin = std::min(earliestOrigin, soundOrigin(report));
        last = &report;
        if (report.when > to)
            return longest;
    }
    const typename Clock::time_point since = last ? std::max(last->when, from) : from;
    return std::max(longest, to - since);
}
