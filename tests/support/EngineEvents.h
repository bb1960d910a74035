#pragma once
// What a test sees of a player in its own process: the engine's time changes
// as they come, and the player's switches between the server and its cache.
#include "tests/support/StandStill.h"

#include <vlc/vlc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// Every time change, with when it came and the playback time it carried.
struct TimeLine {
    using Clock = std::chrono::steady_clock;

    std::mutex lock;
    std::condition_variable reported;
    std::vector<TimeReport<Clock>> reports;
    std::atomic<long long> engineTimeMs{0}; // the last time the engine reported

    static void Callback(const libvlc_event_t* event, void* data)
    {
        auto* self = static_cast<TimeLine*>(data);
        const long long engineMs = event->u.media_player_time_changed.new_time;
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->reports.push_back({Clock::now(), engineMs, 0});
            self->engineTimeMs = engineMs;
        }
        self->reported.notify_all();
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return reports.size();
    }
    // How long the music stood still from `from` until now (see
    // StandStill.h), the end judged by the engine's next report; when none
    // comes within closing, the stretch since the last one counts whole.
    Clock::duration LongestStandStillSince(Clock::time_point from,
                                           Clock::duration closing = std::chrono::seconds(10))
    {
        const Clock::time_point to = Clock::now();
        std::unique_lock<std::mutex> guard(lock);
        reported.wait_for(guard, closing, [&] { return !reports.empty() && reports.back().when > to; });
        return ::LongestStandStill(reports, from, to);
    }
};

// How often the player went over to its cache and back.
struct CacheUse {
    std::atomic<int> onCache{0};
    std::atomic<int> offCache{0};
    static void Callback(bool on, void* data)
    {
        auto* self = static_cast<CacheUse*>(data);
        (on ? self->onCache : self->offCache)++;
    }
};
