#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// Every timing of a stream session in one place. The product uses these
// values; tests shorten them or move the clock themselves.
struct StreamTimings {
    using Duration = std::chrono::milliseconds;

    // Played from the cache once the engine has read everything and no audio
    // page has come for this long (longer when the stream's own pages are
    // further apart); back to the server after pagesToRejoin new audio pages.
    Duration liveSilence{2000};
    int pagesToRejoin = 3;
    // What the engine is given before it starts, unless that would keep it
    // waiting longer than longestStartWait after the start.
    Duration startLead{4000};
    Duration longestStartWait{3000};
    // A connection is dropped when it brings no whole audio page for this long
    // (longer when the stream's own pages are further apart); the first page
    // may take firstPageTimeout.
    Duration stallTimeout{3000};
    Duration firstPageTimeout{5000};
    // With another host of the channel still to ask, a connection that stops
    // sending is dropped instead when the cache would be called (a healthy
    // host's clumps never leave that long a gap), and the cache then waits
    // this long for the next host's first audio page: the engine still holds
    // the seconds the last host sent ahead.
    Duration nextHostGrace{1500};
    long connectTimeoutMs = 3000;
    // A start that has had no audio by then plays the cache meanwhile.
    Duration cacheAfterSilence{2000};

    // Pauses between attempts: at a start that never had audio, in an outage
    // (quick for outageQuickPeriod, then slow), and while the login is refused.
    std::vector<Duration> startRetries{Duration(1000), Duration(2000)};
    Duration startSlowPace{30000};
    std::vector<Duration> outageRetries{Duration(300), Duration(1000), Duration(2000), Duration(3000)};
    Duration outageQuickPace{5000};
    Duration outageQuickPeriod{120000};
    Duration outageSlowPace{20000};
    Duration refusedPace{60000};
    // A login refused in the middle of playing lets the cache play this long.
    Duration refusedGrace{std::chrono::hours(24)};
    // Only a connection that brought this much of the stream's time ends an
    // outage: one that closes right after its burst does not reset the pace.
    Duration healthyConnection{10000};
    // The longest a stream's own page interval may stretch the limits above.
    Duration longestPageInterval{20000};
};

// Where a session takes the time from. Tests move theirs by hand and are
// told to look again through the wake-up set here.
class StreamClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~StreamClock() = default;
    virtual TimePoint Now() const = 0;
    // Called when time moves other than by passing; null to stop.
    virtual void SetMoved(std::function<void()> moved) { (void)moved; }

    static std::shared_ptr<StreamClock> Steady();
};
