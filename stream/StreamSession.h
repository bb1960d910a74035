#pragma once
#include "stream/ByteQueue.h"
#include "stream/ChannelCache.h"
#include "stream/OggPageSplitter.h"
#include "stream/OggStreamSplicer.h"
#include "stream/PageTagger.h"
#include "stream/StreamTimings.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <memory>
#include <optional>
#include <vector>

// Everything one playback start decides, driven by what the connections bring
// and by the time it is given; it never waits and never reads a clock. Pages
// from the server are tagged once, recorded in the cache, and spliced into
// the engine's byte queue as room allows; when the server falls silent and
// the engine has read everything, the cache plays instead, and the server
// again once it sends. It also says when to connect and when a connection
// has stalled, and which of the channel's hosts to ask: the subscriber's own
// first, the next one at once when a host fails, and its own again, beside a
// connection to another, at the outage's slow pace. Used by one thread (the
// session's).
class StreamSession {
public:
    using TimePoint = StreamClock::TimePoint;
    // How a connection ended. LoginUnknown is a 401: the login refused, or a
    // full channel that asks for one (Icecast answers both alike), so with
    // several hosts it counts as refused only once every host has said it.
    enum class End { Failed, Refused, LoginUnknown };
    // The end an answer other than the stream makes; text is its status line
    // and the start of its body.
    static End EndOfAnswer(long status, std::string_view text);

    struct Events {
        std::function<void(bool onCache)> cacheUseChanged;
        std::function<void(bool live)> liveChanged;
        // The login was refused for longer than the grace period: playing ends.
        std::function<void()> refusedForGood;
    };

    // Pages waiting for the engine beyond this are dropped, oldest audio
    // first (the engine paused).
    static constexpr std::size_t kMaxPendingBytes = 1u << 20;

    // hosts: how many hosts serve the channel, counted in the order they are
    // tried, the subscriber's own first.
    StreamSession(std::shared_ptr<ChannelCache> cache, ByteQueue* queue, const StreamTimings& timings, Events events,
                  std::size_t hosts = 1);

    void Begin(TimePoint now);

    // Whether to make a request now.
    bool WantsConnection(TimePoint now) const;
    void Connected(TimePoint now);
    // The answer's status, once known.
    void Answered(long status);
    // Body bytes of an answer of 200.
    void Received(const std::uint8_t* data, std::size_t size, TimePoint now);
    // Whether the connection has brought no audio for too long.
    bool Stalled(TimePoint now) const;
    // Failed: the host could not be reached, stopped sending, had no room or
    // answered with an error. Refused: the login was turned away.
    void Ended(End end, TimePoint now);
    // Which host the connection goes to, or the next one will: 0 for the
    // subscriber's own.
    std::size_t Host() const { return m_host; }

    // Whether to ask the subscriber's own host now, beside the connection to
    // another host that sends.
    bool WantsProbe(TimePoint now) const;
    void ProbeStarted(TimePoint now);
    // The body of the own host's answer of 200, kept until it holds a whole
    // audio page. False once it does: the caller holds what follows until
    // the probe is taken.
    bool ProbeReceived(const std::uint8_t* data, std::size_t size);
    // The own host has sent an audio page: the probe may be taken. An answer
    // alone is not enough, as a host may answer and then send nothing.
    bool ProbeServes() const { return m_probeServes; }
    // The own host serves: its connection replaces the current one, which
    // the caller ends without a word to the session, and what the probe
    // brought is received on it.
    void ProbeTaken(TimePoint now);
    // It did not (no answer, no room, an error, a refusal): asked again at
    // the slow pace.
    void ProbeFailed();
    // Whether the own host has kept the probe waiting for its first audio
    // page too long, or sent too much without one.
    bool ProbeStalled(TimePoint now) const;
    bool Probing() const { return m_probing; }

    // Moves what the engine can take into its queue and chooses between the
    // server and the cache; call after every event and at NextDeadline.
    void Pump(TimePoint now);
    // Playing ends (stop, or another channel): neither cache nor server plays.
    void Close();
    // When something changes with no event; TimePoint::max() for never.
    TimePoint NextDeadline(TimePoint now) const;

    // No more requests: the login was refused at the start or for good.
    bool Finished() const { return m_finished; }
    bool Live() const { return m_live; }
    bool OnCache() const { return m_onCache; }
    int Requests() const { return m_requests; }
    // What the session holds in memory for pages not yet in the engine's queue.
    std::size_t HeldBytes() const;

private:
    struct Entry {
        OggPage page;
        bool jump = false;
        bool header = false;
        std::uint32_t rate = 0;
    };

    void Accept(OggPage page, const PageTagger::Tag& tag, TimePoint now);
    void Queue(Entry entry);
    void DropOldestPending();
    void SetOnCache(bool onCache);
    void SetLive(bool live);
    bool CacheWanted(TimePoint now) const;
    bool LeadGathered(TimePoint now);
    bool FillFromCache();
    void OutputPages(const std::vector<OggPage>& pages);
    StreamTimings::Duration SilenceLimit() const;
    StreamTimings::Duration StallLimit() const;
    bool HostLeftToTry() const;
    void ClearProbe();
    void ScheduleRetry(TimePoint now, End end);
    void StartConnection(TimePoint now);
    bool MoveToNextHost(TimePoint now);

    std::shared_ptr<ChannelCache> m_cache;
    ByteQueue* m_queue;
    const StreamTimings m_timings;
    Events m_events;

    PageTagger m_tagger;
    OggPageSplitter m_splitter;
    OggStreamSplicer m_splicer;
    std::deque<Entry> m_pending;
    std::size_t m_pendingBytes = 0;
    std::unique_ptr<CacheReader> m_reader;

    // The chain and page the last accepted audio page belonged to: a
    // reconnect's repeated burst is recognised by them and taken once.
    std::shared_ptr<const OggChain> m_acceptedChain;
    std::uint32_t m_acceptedSequence = 0;
    bool m_catchingUp = false;
    // When the connection's previous audio page came: a burst comes at once.
    std::optional<TimePoint> m_connectionPageAt;
    // The audio pages taken last, by sequence number and checksum.
    struct RecentPage {
        std::uint32_t sequence;
        std::uint32_t checksum;
        bool operator==(const RecentPage& other) const
        {
            return sequence == other.sequence && checksum == other.checksum;
        }
    };
    static constexpr std::size_t kRecentPages = 512;
    std::deque<RecentPage> m_recent;
    bool m_nextJumps = false;

    TimePoint m_startedAt{};
    TimePoint m_connectedAt{};
    TimePoint m_lastAudioAt{};
    TimePoint m_connectionAudioAt{};
    TimePoint m_firstConnectionAudioAt{};
    TimePoint m_nextAttempt{};
    TimePoint m_outageStart{};
    std::optional<TimePoint> m_refusedSince;
    std::int64_t m_lastGranule = -1;
    StreamTimings::Duration m_pageInterval{0};

    bool m_connected = false;
    bool m_connectionDelivered = false;
    bool m_answerRefusing = false;
    // Every host of the round so far answered 401.
    bool m_roundAllUnknown = false;
    bool m_everDelivered = false;
    bool m_finished = false;
    bool m_live = false;
    bool m_onCache = false;
    bool m_cacheOffered = false;
    bool m_cacheRefused = false;
    bool m_leadGathered = false;
    int m_livePagesWaiting = 0;
    int m_requests = 0;
    std::size_t m_retry = 0;

    const std::size_t m_hosts;
    std::size_t m_host = 0;
    // Hosts that failed one after the other with no audio between: once
    // each has, the next attempt waits for the usual pace.
    std::size_t m_hostsFailed = 0;
    bool m_probing = false;
    TimePoint m_probeStartedAt{};
    TimePoint m_nextProbe{};
    // What the probe brought, and whether an audio page was among it.
    std::vector<std::uint8_t> m_probeBytes;
    OggPageSplitter m_probeSplitter;
    PageTagger m_probeTagger;
    bool m_probeServes = false;
    // Moved to the next host: the cache waits for its first page until then.
    TimePoint m_cacheHeldUntil{};
};
