#pragma once
// The engine's time changes in the real player, seen from outside: the probe
// of tests/support/timechange-probe.c preloaded into it writes a line for each start
// of playback and each time change it delivers, with the wall-clock time.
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
    // Time changes after moment.
    std::size_t ChangesSince(Clock::time_point moment) const;
    // The longest stretch without a time change between from and to.
    Clock::duration LongestGap(Clock::time_point from, Clock::time_point to) const;

private:
    std::string m_library;
    std::string m_file;
};
