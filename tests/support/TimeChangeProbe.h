#pragma once
// The engine's time changes in the real player, seen from outside: the probe
// of tests/support/timechange-probe.c preloaded into it writes a line for each start
// and stop of playback and each time change it delivers, with the wall-clock
// time.
#include "tests/support/StandStill.h"

#include <chrono>
#include <string>
#include <vector>

class TimeChangeProbe {
public:
    using Clock = std::chrono::system_clock;

    // The probe's lines go to file, which is emptied.
    TimeChangeProbe(std::string library, std::string file);

    // NAME=VALUE entries that preload the probe into the player.
    std::vector<std::string> Environment() const;

    // When each time change came, in order.
    std::vector<Clock::time_point> Changes() const;
    // Starts of playback (libvlc_media_player_play calls) so far.
    int Plays() const;
    // When each start of playback came, in order.
    std::vector<Clock::time_point> PlayStarts() const;
    // When each stop of playback (libvlc_media_player_stop call) came, in order.
    std::vector<Clock::time_point> Stops() const;
    // Time changes after moment.
    std::size_t ChangesSince(Clock::time_point moment) const;
    // How long the music stood still from `from` until now (see
    // StandStill.h), the end judged by the engine's next report; when none
    // comes within closing, the stretch since the last one counts whole.
    Clock::duration LongestStandStillSince(Clock::time_point from,
                                           std::chrono::milliseconds closing = std::chrono::seconds(10)) const;

private:
    std::string m_library;
    std::string m_file;
};
