#pragma once
// What a test sees of a player in its own process: the engine's time changes
// as they come, and the player's switches between the server and its cache.
#include <vlc/vlc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

// Every time change, with when it came.
struct TimeLine {
    using Clock = std::chrono::steady_clock;

    std::mutex lock;
    std::vector<Clock::time_point> changes;
    std::atomic<long long> engineTimeMs{0}; // the last time the engine reported

    static void Callback(const libvlc_event_t* event, void* data)
    {
        auto* self = static_cast<TimeLine*>(data);
        std::lock_guard<std::mutex> guard(self->lock);
        self->changes.push_back(Clock::now());
        self->engineTimeMs = event->u.media_player_time_changed.new_time;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return changes.size();
    }
    // The longest stretch without a change between two moments.
    Clock::duration LongestGap(Clock::time_point from, Clock::time_point to)
    {
        std::lock_guard<std::mutex> guard(lock);
        Clock::time_point last = from;
        Clock::duration longest{};
        for (Clock::time_point t : changes) {
            if (t < from || t > to)
                continue;
            longest = std::max(longest, t - last);
            last = t;
        }
        return std::max(longest, to - last);
    }
    Clock::duration LongestGapSince(Clock::time_point from) { return LongestGap(from, Clock::now()); }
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
