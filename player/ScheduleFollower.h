#pragma once
// Decides what the player does while it follows the schedule. It is asked
// each minute and whenever the clock was changed or the machine woke, and
// acts on what the clock says now: at a change of block it plays the new
// block or stops, and boundaries passed unseen (sleep, a clock set forward)
// are never replayed, only the block the clock is in counts. Within one
// block a person's stop, pause, play, channel or volume stands.
#include "player/Schedule.h"
#include "player/WallClock.h"

#include <optional>

struct ScheduleAction {
    enum class Kind { Nothing, Play, Stop };
    Kind kind = Kind::Nothing;
    int channel = 0; // with Play
    int volume = 0;  // with Play
};

class ScheduleFollower {
public:
    explicit ScheduleFollower(const WallClock& clock) : m_clock(clock) {}

    const Schedule& GetSchedule() const { return m_schedule; }
    // A changed schedule: the next Check plays or stops at once when the
    // block in force now changed, unless a person acted within it.
    void SetSchedule(const Schedule& schedule);

    // At start-up and when following is switched on: the block the clock is
    // in plays at once; outside every block the player is silent.
    ScheduleAction Begin();
    // What to do now; nothing before Begin.
    ScheduleAction Check();
    // A person stopped, paused, played, chose another channel or changed the
    // volume: the schedule holds until its next boundary.
    void PersonActed() { m_held = true; }

    // The next change from now, for telling the person.
    std::optional<ScheduleBoundary> NextChange() const;
    // Seconds from now to the next change of the block in force, when it
    // comes within the given seconds; none when it does not. Counted on the
    // clock itself, so a change the zone's turn moves is met where it falls.
    std::optional<int> SecondsToNextChange(int within) const;

private:
    // What the schedule says at one moment: the last boundary at or before
    // it (in minutes of the local calendar) and what plays.
    struct InForce {
        std::optional<long long> boundary;
        std::optional<ScheduleBlock> block;
    };
    std::optional<InForce> At(std::time_t moment) const;
    static ScheduleAction ActionFor(const InForce& state);

    const WallClock& m_clock;
    Schedule m_schedule;
    std::optional<InForce> m_last; // as last acted on or looked at
    std::time_t m_lastMoment = 0;
    bool m_held = false;
};
