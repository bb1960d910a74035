// The session's choices (live or cache, when to ask the server again, what
// it keeps in memory) on a clock the test moves, against scripted servers.
// No network, no engine: the engine is a reader that takes every byte queued.
#include "stream/ByteQueue.h"
#include "stream/OggPageSplitter.h"
#include "stream/RefusedAnswer.h"
#include "stream/StreamSession.h"
#include "tests/support/CacheInMemory.h"
#include "tests/support/SyntheticOgg.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TimePoint = StreamSession::TimePoint;
using Duration = std::chrono::milliseconds;

constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kSerial = 77;

// A server as the session meets it, one connection at a time.
class ScriptedServer {
public:
    virtual ~ScriptedServer() = default;
    // The answer to a request made at now: 200, 401, or 0 for none at all.
    virtual long Answer(TimePoint now) = 0;
    // What the connection brings from the last call until now; *closed when
    // the server ends it.
    virtual OggBytes Bytes(TimePoint now, bool* closed) = 0;
    // The status line and body of an answer other than 200.
    virtual std::string AnswerText() const { return {}; }
};

// A live channel: a page every interval, each holding interval of sound,
// sent in clumps of clump (a page leaves once its clump is complete); on
// connecting, the headers and the last burst of pages. While down, requests
// get no answer and connections end.
class LiveChannel : public ScriptedServer {
public:
    LiveChannel(TimePoint origin, Duration interval, Duration clump = Duration(0), Duration burst = 4s)
        : m_origin(origin), m_interval(interval), m_clump(clump), m_burst(burst)
    {
    }

    // Down between from and to; with sourceAgain the channel's source starts
    // again at to from the top of the same file, sending the very pages it
    // sent at first.
    void Down(TimePoint from, TimePoint to, bool sourceAgain = false)
    {
        m_down.push_back({from, to});
        if (sourceAgain)
            m_sourceStarts.push_back(to);
    }

    long Answer(TimePoint now) override
    {
        if (IsDown(now))
            return 0;
        m_sentUpTo = SentBy(std::max(now - m_burst, SourceStart(now)));
        m_headersDue = true;
        return 200;
    }

    OggBytes Bytes(TimePoint now, bool* closed) override
    {
        *closed = IsDown(now);
        if (*closed)
            return {};
        std::vector<OggPage> pages;
        if (std::exchange(m_headersDue, false))
            pages = VorbisHeaderPages(kSerial, kRate);
        const long upTo = SentBy(now);
        for (; m_sentUpTo < upTo; ++m_sentUpTo)
            pages.push_back(Page(m_sentUpTo));
        return BytesOf(pages);
    }

    OggPage Page(long index) const
    {
        const std::int64_t granule = (index + 1) * static_cast<std::int64_t>(kRate) * m_interval.count() / 1000;
        return VorbisAudioPage(kSerial, static_cast<std::uint32_t>(index + 2), granule);
    }

private:
    bool IsDown(TimePoint now) const
    {
        for (const auto& window : m_down)
            if (now >= window.first && now < window.second)
                return true;
        return false;
    }

    TimePoint SourceStart(TimePoint at) const
    {
        TimePoint start = m_origin;
        for (const TimePoint again : m_sourceStarts)
            if (again <= at)
                start = std::max(start, again);
        return start;
    }

    // Pages 0 .. n-1 have left the server by then.
    long SentBy(TimePoint at) const
    {
        const TimePoint origin = SourceStart(at);
        if (at < origin)
            return 0;
        Duration since = std::chrono::duration_cast<Duration>(at - origin);
        if (m_clump.count() > 0)
            since = since / m_clump * m_clump;
        return static_cast<long>(since / m_interval);
    }

    TimePoint m_origin;
    Duration m_interval;
    Duration m_clump;
    Duration m_burst;
    std::vector<std::pair<TimePoint, TimePoint>> m_down;
    std::vector<TimePoint> m_sourceStarts;
    long m_sentUpTo = 0;
    bool m_headersDue = false;
};

// A server of any behaviour, from two functions.
class ServerOf : public ScriptedServer {
public:
    ServerOf(std::function<long(TimePoint)> answer, std::function<OggBytes(TimePoint, bool*)> bytes,
             std::string answerText = {})
        : m_answer(std::move(answer)), m_bytes(std::move(bytes)), m_answerText(std::move(answerText))
    {
    }
    long Answer(TimePoint now) override { return m_answer(now); }
    OggBytes Bytes(TimePoint now, bool* closed) override { return m_bytes(now, closed); }
    std::string AnswerText() const override { return m_answerText; }

private:
    std::function<long(TimePoint)> m_answer;
    std::function<OggBytes(TimePoint, bool*)> m_bytes;
    std::string m_answerText;
};

// The rig's cache as the session sees it: what is given to duringRead runs
// once, in the middle of the session's next read of the cache, as the engine
// on its own thread may act at any moment.
class CacheReadInterrupted : public ChannelCache {
public:
    CacheReadInterrupted(std::shared_ptr<SegmentCache> cache, std::function<void()>* duringRead)
        : m_cache(std::move(cache)), m_duringRead(duringRead)
    {
    }
    void Add(const OggPage& page, bool header) override { m_cache->Add(page, header); }
    void Break() override { m_cache->Break(); }
    bool HasAudio() const override { return m_cache->HasAudio(); }
    std::size_t Bytes() const override { return m_cache->Bytes(); }
    std::unique_ptr<CacheReader> ReadFromOldest() const override
    {
        return std::make_unique<Reader>(m_cache->ReadFromOldest(), m_duringRead);
    }

private:
    class Reader : public CacheReader {
    public:
        Reader(std::unique_ptr<CacheReader> reader, std::function<void()>* duringRead)
            : m_reader(std::move(reader)), m_duringRead(duringRead)
        {
        }
        Step Next(OggPage* page, bool* jump) override
        {
            const Step step = m_reader->Next(page, jump);
            if (*m_duringRead)
                std::exchange(*m_duringRead, nullptr)();
            return step;
        }
        void Load() override { m_reader->Load(); }

    private:
        std::unique_ptr<CacheReader> m_reader;
        std::function<void()>* m_duringRead;
    };

    std::shared_ptr<SegmentCache> m_cache;
    std::function<void()>* m_duringRead;
};

// The session, its engine queue and cache, and the moving clock. With several
// servers, they are the channel's hosts in the order the session tries them.
struct Rig {
    explicit Rig(ScriptedServer* server, StreamTimings timings = StreamTimings()) : Rig(std::vector{server}, timings)
    {
    }

    Rig(std::vector<ScriptedServer*> hosts, StreamTimings timings)
        : servers(std::move(hosts)), server(servers.front()), cache(CacheInMemory(1u << 20, 64u << 10))
    {
        StreamSession::Events events;
        events.cacheUseChanged = [this](bool onCache) { cacheChanges.push_back({now, onCache}); };
        events.refusedForGood = [this] { ++refusedForGood; };
        session.emplace(std::make_shared<CacheReadInterrupted>(cache, &duringCacheRead), &queue, timings, events,
                        servers.size());
        session->Begin(now);
    }

    // The end of an answer, as the session's thread judges it.
    StreamSession::End EndOf(long status) const
    {
        return StreamSession::EndOfAnswer(status, server->AnswerText());
    }

    void Step(Duration step = 50ms)
    {
        now += step;
        // Every host the session would ask at this moment, one after the other.
        for (std::size_t attempt = 0; attempt < servers.size() && !open && session->WantsConnection(now); ++attempt) {
            server = servers[session->Host()];
            requests.push_back(now);
            hosts.push_back(session->Host());
            session->Connected(now);
            const long status = server->Answer(now);
            session->Answered(status);
            if (status == 200)
                open = true;
            else
                session->Ended(EndOf(status), now);
        }
        if (open && !probing && session->WantsProbe(now)) {
            probes.push_back(now);
            session->ProbeStarted(now);
            probing = servers.front()->Answer(now) == 200;
            if (!probing)
                session->ProbeFailed();
        }
        probing = probing && session->Probing();
        if (probing)
            StepProbe();
        if (open) {
            bool closed = false;
            const OggBytes bytes = server->Bytes(now, &closed);
            session->Received(bytes.data(), bytes.size(), now);
            if (closed || session->Stalled(now)) {
                open = false;
                session->Ended(StreamSession::End::Failed, now);
            }
        }
        session->Pump(now);
        if (engineReads)
            Drain();
        heldMost = std::max(heldMost, session->HeldBytes());
    }

    // What the own host's answer brings beside the connection; taken as
    // soon as the session says it serves, as the session's thread does.
    void StepProbe()
    {
        bool closed = false;
        const OggBytes bytes = servers.front()->Bytes(now, &closed);
        const bool kept = session->ProbeReceived(bytes.data(), bytes.size());
        if (closed || (!session->ProbeServes() && session->ProbeStalled(now))) {
            probing = false;
            session->ProbeFailed();
            return;
        }
        if (!session->ProbeServes())
            return;
        probing = false;
        probesTaken.push_back(now);
        server = servers.front();
        session->ProbeTaken(now);
        session->Answered(200);
        if (!kept)
            session->Received(bytes.data(), bytes.size(), now);
    }

    void Run(Duration span, Duration step = 50ms)
    {
        const TimePoint end = now + span;
        while (now < end)
            Step(step);
    }

    // Takes what the engine takes in a step: far more than a live stream
    // sends, far less than the cache could give.
    void Drain()
    {
        unsigned char buffer[4096];
        for (int read = 0; read < 4 && !queue.Empty(); ++read) {
            const ssize_t count = ByteQueue::ReadCallback(&queue, buffer, sizeof buffer);
            engineBytes.insert(engineBytes.end(), buffer, buffer + count);
            lastEngineBytesAt = now;
        }
    }

    // Whether the cache was chosen (true) or left (false) between from and to.
    std::optional<TimePoint> FirstChange(bool onCache) const
    {
        for (const auto& change : cacheChanges)
            if (change.second == onCache)
                return change.first;
        return std::nullopt;
    }

    std::vector<ScriptedServer*> servers;
    ScriptedServer* server;
    TimePoint now = TimePoint() + 1000h;
    ByteQueue queue;
    std::shared_ptr<SegmentCache> cache;
    std::function<void()> duringCacheRead;
    std::optional<StreamSession> session;
    bool open = false;
    bool probing = false;
    bool engineReads = true;
    std::vector<TimePoint> requests;
    std::vector<std::size_t> hosts; // of each request
    std::vector<TimePoint> probes;
    std::vector<TimePoint> probesTaken;
    std::vector<std::pair<TimePoint, bool>> cacheChanges;
    int refusedForGood = 0;
    OggBytes engineBytes;
    TimePoint lastEngineBytesAt{};
    std::size_t heldMost = 0;
};

Duration Since(TimePoint a, TimePoint b)
{
    return std::chrono::duration_cast<Duration>(a - b);
}

std::vector<Duration> Gaps(const std::vector<TimePoint>& times)
{
    std::vector<Duration> gaps;
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back(Since(times[i], times[i - 1]));
    return gaps;
}

std::vector<OggPage> PagesOf(const OggBytes& bytes)
{
    OggPageSplitter splitter;
    splitter.Append(bytes.data(), bytes.size());
    std::vector<OggPage> pages;
    OggPage page;
    while (splitter.Next(&page))
        pages.push_back(page);
    return pages;
}

} // namespace

// When the server goes quiet, the cache takes over 2 s after the engine has
// read everything, not before; a server that sends in clumps of up to 1.5 s,
// or a channel whose pages each hold 4 s of sound, is never taken for gone;
// the server is back after 3 new audio pages.
TEST(StreamSessionTest, TheCacheStandsInOnlyForAServerThatIsGoneAndLiveReturnsAfterThreePages)
{
    const struct {
        const char* what;
        Duration interval;
        Duration clump;
        int drops; // the server goes away for 20 s at 30 s, and again at 75 s
        bool sourceAgain = false; // its source back from the top of the same file
    } cases[] = {
        {"steady pages, then a drop", 500ms, 0ms, 1},
        {"steady pages, dropped twice", 500ms, 0ms, 2},
        {"clumps of 1.5 s", 250ms, 1500ms, 0},
        {"a page every 4 s (a low bit rate)", 4000ms, 0ms, 0},
        {"a page every 4 s, then a drop", 4000ms, 0ms, 1},
        {"a drop, the source back from the top of its file", 500ms, 0ms, 1, true},
        {"dropped twice, the source back from the top each time", 500ms, 0ms, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TimePoint origin = TimePoint() + 1000h - 60s;
        // A server's burst is a size in bytes: at a low bit rate it spans
        // several pages of many seconds.
        LiveChannel server(origin, c.interval, c.clump, std::max<Duration>(4s, c.interval * 3));
        Rig rig(&server);
        std::vector<TimePoint> drops;
        for (int drop = 0; drop < c.drops; ++drop) {
            drops.push_back(rig.now + 30s + drop * 45s);
            server.Down(drops.back(), drops.back() + 20s, c.sourceAgain);
        }
        rig.Run(120s);

        if (drops.empty()) {
            EXPECT_TRUE(rig.cacheChanges.empty()) << "taken for gone";
            EXPECT_EQ(rig.requests.size(), 1u) << "a connection dropped that was sending";
            continue;
        }
        ASSERT_EQ(rig.cacheChanges.size(), 2 * drops.size());
        for (std::size_t drop = 0; drop < drops.size(); ++drop) {
            SCOPED_TRACE("drop " + std::to_string(drop + 1));
            const TimePoint downAt = drops[drop];
            const auto& toCache = rig.cacheChanges[2 * drop];
            const auto& toLive = rig.cacheChanges[2 * drop + 1];
            ASSERT_TRUE(toCache.second && !toLive.second);
            // The last page came just before the drop; once the engine had it
            // all, the server had the limit (2 s, or longer for pages further
            // apart) to send more.
            const Duration limit = std::max<Duration>(2000ms, c.interval + 1000ms);
            EXPECT_GE(Since(toCache.first, downAt - c.interval), limit) << "too early";
            EXPECT_LE(Since(toCache.first, downAt), limit + 200ms) << "too late";
            // Reconnected within the quick pace, then the 3 new pages.
            EXPECT_GE(toLive.first, downAt + 20s);
            EXPECT_LE(Since(toLive.first, downAt + 20s), 5000ms + 3 * c.interval + 200ms);
        }
    }
}

// The engine opens the stream anew at a start and may again while it plays:
// it is given the chain's headers before any audio, live or from the cache,
// and never what the session cut for the stream it read before, which it
// would meet ahead of the headers and give up on.
TEST(StreamSessionTest, TheEngineOpeningTheStreamAnewIsGivenTheHeadersFirst)
{
    enum class Opening {
        BetweenSteps,
        BeforeAFillArrives, // what the session cut for the old stream comes just after
        DuringACacheRead,   // while the session fills from the cache
    };
    const struct {
        const char* what;
        bool serverDown;
        Opening opening;
    } cases[] = {
        {"playing live", false, Opening::BetweenSteps},
        {"playing from the cache", true, Opening::BetweenSteps},
        {"playing live, a fill cut before the opening was seen", false, Opening::BeforeAFillArrives},
        {"playing from the cache, a fill cut before the opening was seen", true, Opening::BeforeAFillArrives},
        {"playing from the cache, opened while the session reads it", true, Opening::DuringACacheRead},
    };
    const std::size_t headers = VorbisHeaderPages(kSerial, kRate).size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LiveChannel server(TimePoint() + 1000h - 60s, 500ms);
        Rig rig(&server);
        if (c.serverDown)
            server.Down(rig.now + 10s, rig.now + 600s);
        rig.Run(20s);
        ASSERT_EQ(!rig.cacheChanges.empty() && rig.cacheChanges.back().second, c.serverDown);

        const auto open = [&rig] {
            void* data = nullptr;
            std::uint64_t size = 0;
            ByteQueue::OpenCallback(&rig.queue, &data, &size);
        };
        if (c.opening == Opening::DuringACacheRead) {
            rig.duringCacheRead = open;
            // The engine takes nothing more until it has opened.
            rig.engineReads = false;
            for (int step = 0; step < 100 && rig.duringCacheRead; ++step)
                rig.Step();
            ASSERT_FALSE(rig.duringCacheRead) << "the session never read the cache";
            rig.engineReads = true;
        } else {
            open();
            if (c.opening == Opening::BeforeAFillArrives)
                rig.queue.Push(BytesOf({server.Page(10)}));
        }
        rig.engineBytes.clear();
        rig.Run(5s);

        const std::vector<OggPage> pages = PagesOf(rig.engineBytes);
        ASSERT_GT(pages.size(), headers + 2);
        EXPECT_TRUE(pages.front().IsFirst()) << "the engine's first page does not begin a stream";
        for (std::size_t i = 0; i < headers; ++i)
            EXPECT_EQ(pages[i].Granule(), 0) << "page " << i << " is not a header";
        for (std::size_t i = headers + 1; i < pages.size(); ++i)
            EXPECT_GT(pages[i].Granule(), pages[i - 1].Granule()) << "page " << i << " goes back";
    }
}

// The engine lets go of the stream (a stop, a switch of channel) while the
// session fills its queue from the cache, which never runs dry: the fill ends
// there, for whoever stops the session waits for it.
TEST(StreamSessionTest, AQuitWhileTheSessionFillsFromTheCacheEndsTheFill)
{
    LiveChannel server(TimePoint() + 1000h - 60s, 500ms);
    Rig rig(&server);
    server.Down(rig.now + 10s, rig.now + 600s);
    rig.Run(20s);
    ASSERT_TRUE(!rig.cacheChanges.empty() && rig.cacheChanges.back().second);

    bool quit = false;
    int readsAfterQuit = 0;
    void* data = nullptr;
    std::uint64_t size = 0;
    std::function<void()> countRead = [&] {
        // A fill that goes on is let out by an opening, so that it fails here
        // rather than hangs.
        if (++readsAfterQuit < 1000)
            rig.duringCacheRead = countRead;
        else
            ByteQueue::OpenCallback(&rig.queue, &data, &size);
    };
    rig.duringCacheRead = [&] {
        rig.queue.Quit();
        quit = true;
        rig.duringCacheRead = countRead;
    };
    rig.engineReads = false;
    for (int step = 0; step < 100 && !quit; ++step)
        rig.Step();
    ASSERT_TRUE(quit) << "the session never read the cache";
    EXPECT_LT(readsAfterQuit, 300) << "the session read on, more than a fill's worth, after the engine had gone";
}

// A start that cannot reach the server plays an earlier run's cache at once;
// one whose server says nothing, after 2 s. Once the server sends, the
// session goes over to it.
TEST(StreamSessionTest, AStartWithoutTheServerPlaysTheCache)
{
    const TimePoint start = TimePoint() + 1000h;
    LiveChannel live(start - 60s, 500ms);
    ServerOf mute([&](TimePoint now) { return now < start + 10s ? 200L : live.Answer(now); },
                  [&](TimePoint now, bool* closed) {
                      *closed = false;
                      return now < start + 10s ? OggBytes() : live.Bytes(now, closed);
                  });
    ServerOf unreachable([&](TimePoint now) { return now < start + 10s ? 0L : live.Answer(now); },
                         [&](TimePoint now, bool* closed) { return live.Bytes(now, closed); });
    const struct {
        const char* what;
        ScriptedServer* server;
        Duration cacheAfter;
    } cases[] = {
        {"unreachable", &unreachable, 50ms},
        {"answers nothing", &mute, 2000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.server);
        // An earlier run's cache.
        for (const OggPage& page : VorbisHeaderPages(kSerial, kRate))
            rig.cache->Add(page, true);
        for (long i = 0; i < 40; ++i)
            rig.cache->Add(live.Page(i), false);
        rig.Run(20s);
        const std::optional<TimePoint> toCache = rig.FirstChange(true);
        ASSERT_TRUE(toCache.has_value());
        EXPECT_GE(Since(*toCache, start), c.cacheAfter);
        EXPECT_LE(Since(*toCache, start), c.cacheAfter + 200ms);
        EXPECT_FALSE(rig.engineBytes.empty());
        EXPECT_TRUE(rig.FirstChange(false).has_value()) << "the server was not taken back";
    }
}

// The pace of requests: quick and then slow at a start that never had audio,
// quick and then slow in an outage, and no quicker after connections that
// close right after their burst; a refused login once a minute, then, after
// the grace period, playing ends and the box is asked for once.
TEST(StreamSessionTest, RequestsArePacedWhateverTheServerDoes)
{
    StreamTimings timings;
    timings.refusedGrace = 5min; // the same rule as a day's, seen sooner

    // Never answers.
    ServerOf silent([](TimePoint) { return 0L; }, [](TimePoint, bool* closed) {
        *closed = true;
        return OggBytes();
    });
    {
        SCOPED_TRACE("a start that never reaches the server");
        Rig rig(&silent, timings);
        rig.Run(100s, 100ms);
        const std::vector<Duration> gaps = Gaps(rig.requests);
        ASSERT_GE(gaps.size(), 4u);
        EXPECT_NEAR(gaps[0].count(), 1000, 100);
        EXPECT_NEAR(gaps[1].count(), 2000, 100);
        EXPECT_NEAR(gaps[2].count(), 30000, 100);
        EXPECT_NEAR(gaps[3].count(), 30000, 100);
    }

    // Headers and one audio page, then the connection ends: over and over.
    const std::vector<OggPage> burst = [] {
        std::vector<OggPage> pages = VorbisHeaderPages(kSerial, kRate);
        pages.push_back(VorbisAudioPage(kSerial, 2, 22050));
        return pages;
    }();
    ServerOf shortLived([](TimePoint) { return 200L; }, [&](TimePoint, bool* closed) {
        *closed = true;
        return BytesOf(burst);
    });
    {
        SCOPED_TRACE("connections that close after their burst");
        Rig rig(&shortLived, timings);
        rig.Run(300s, 100ms);
        // 300 ms, 1, 2, 3 s, then every 5 s for two minutes, then every 20 s:
        // not one request every 0.3 s.
        EXPECT_LE(rig.requests.size(), 36u);
        EXPECT_GE(rig.requests.size(), 20u);
        const std::vector<Duration> gaps = Gaps(rig.requests);
        EXPECT_NEAR(gaps.back().count(), 20000, 200);
        // The same page sent again and again is kept once.
        EXPECT_LE(rig.cache->Bytes(), BytesOf(burst).size());
    }

    // Plays, then the login is refused.
    const TimePoint origin = TimePoint() + 1000h - 60s;
    LiveChannel live(origin, 500ms);
    bool refusing = false;
    ServerOf ending([&](TimePoint now) { return refusing ? 401L : live.Answer(now); },
                    [&](TimePoint now, bool* closed) {
                        if (refusing) {
                            *closed = true;
                            return OggBytes();
                        }
                        return live.Bytes(now, closed);
                    });
    {
        SCOPED_TRACE("a login refused in the middle of playing");
        Rig rig(&ending, timings);
        rig.Run(20s, 100ms);
        refusing = true;
        const std::size_t before = rig.requests.size();
        const TimePoint refusedFrom = rig.now;
        rig.Run(7min, 250ms);
        ASSERT_TRUE(rig.FirstChange(true).has_value()) << "the cache did not play on";
        const std::vector<TimePoint> refused(rig.requests.begin() + static_cast<std::ptrdiff_t>(before),
                                             rig.requests.end());
        ASSERT_GE(refused.size(), 2u);
        // Once a minute, from the first refusal, until the grace period ends.
        for (const Duration gap : Gaps(refused))
            EXPECT_NEAR(gap.count(), 60000, 300);
        EXPECT_LE(Since(refused.back(), refusedFrom), timings.refusedGrace + 61s);
        EXPECT_EQ(rig.refusedForGood, 1);
        EXPECT_TRUE(rig.session->Finished());
        EXPECT_TRUE(rig.queue.Quitting()) << "the music went on after the grace period";
    }
}

// Whatever a server sends, what the session holds stays bounded, and a body
// with no audio in it is an outage: the cache plays and the server is asked
// again at the outage's pace.
TEST(StreamSessionTest, NoServerCanExhaustTheSessionOrSilenceTheCache)
{
    const auto cached = [](Rig& rig) {
        for (const OggPage& page : VorbisHeaderPages(kSerial, kRate))
            rig.cache->Add(page, true);
        for (long i = 0; i < 40; ++i)
            rig.cache->Add(VorbisAudioPage(kSerial, static_cast<std::uint32_t>(i + 2), (i + 1) * 22050), false);
    };
    // A chain whose header packet never ends: endless pages of granule 0.
    std::uint32_t sequence = 0;
    ServerOf endlessHeaders([](TimePoint) { return 200L; }, [&](TimePoint, bool* closed) {
        *closed = false;
        std::vector<OggPage> pages;
        if (sequence == 0)
            pages.push_back(VorbisHeaderPages(kSerial, kRate).front());
        for (int i = 0; i < 4; ++i, ++sequence)
            pages.push_back(MakeOggPage(kSerial, sequence + 1, 0, sequence ? OggPage::kContinued : 0,
                                        {OggBytes(255 * 200, 1)}, true));
        return BytesOf(pages);
    });
    // Endless audio pages at once to an engine that does not read (paused).
    std::uint32_t audioSequence = 2;
    ServerOf flood([](TimePoint) { return 200L; }, [&](TimePoint, bool* closed) {
        *closed = false;
        std::vector<OggPage> pages;
        if (audioSequence == 2)
            pages = VorbisHeaderPages(kSerial, kRate);
        for (int i = 0; i < 4; ++i, ++audioSequence)
            pages.push_back(VorbisAudioPage(kSerial, audioSequence, 0, 50000));
        return BytesOf(pages);
    });
    // An HTML page, a trickle of bytes, pages of a chain begun elsewhere.
    const std::string html = "<html><body>Please log in to the network</body></html>";
    ServerOf portal([](TimePoint) { return 200L; }, [&](TimePoint, bool* closed) {
        *closed = false;
        return OggBytes(html.begin(), html.end());
    });
    ServerOf trickle([](TimePoint) { return 200L; }, [](TimePoint, bool* closed) {
        *closed = false;
        return OggBytes{'O'};
    });
    std::uint32_t strayed = 0;
    ServerOf stray([](TimePoint) { return 200L; }, [&](TimePoint, bool* closed) {
        *closed = false;
        ++strayed;
        return BytesOf({VorbisAudioPage(kSerial + 1, strayed + 100, strayed * 22050)});
    });

    const struct {
        const char* what;
        ScriptedServer* server;
        bool engineReads;
        bool pageless;
    } cases[] = {
        {"endless header pages", &endlessHeaders, true, true},
        {"endless audio to a paused engine", &flood, false, false},
        {"a captive portal's page", &portal, true, true},
        {"a trickle of one byte", &trickle, true, true},
        {"pages of a chain begun elsewhere", &stray, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.server);
        cached(rig);
        rig.engineReads = c.engineReads;
        rig.Run(60s, 100ms);
        EXPECT_LE(rig.heldMost, 3u << 20) << "memory grew without bound";
        if (!c.pageless)
            continue;
        const std::optional<TimePoint> toCache = rig.FirstChange(true);
        ASSERT_TRUE(toCache.has_value()) << "silence instead of the cache";
        EXPECT_LE(Since(*toCache, TimePoint() + 1000h), 2200ms);
        EXPECT_GE(Since(rig.lastEngineBytesAt, TimePoint() + 1000h), 55s) << "the cache stopped playing";
        // Each connection given up after 5 s without audio, then asked again
        // at the outage's pace: 300 ms, 1, 2, 3, 5 s...
        EXPECT_GE(rig.requests.size(), 4u);
        EXPECT_LE(rig.requests.size(), 10u);
    }
}

// A new chain in the middle of the stream (the source restarted) reaches the
// engine as a new chain with its own headers; the same chain sent again on a
// new connection is not repeated, and the pages it had already are skipped.
TEST(StreamSessionTest, ANewChainIsPassedOnAndARepeatedBurstIsTakenOnce)
{
    const TimePoint origin = TimePoint() + 1000h - 60s;
    LiveChannel first(origin, 500ms, 0ms, 10s);
    std::optional<std::vector<OggPage>> second;
    int connection = 0;
    std::uint32_t nextSequence = 2;
    ServerOf server(
        [&](TimePoint now) {
            ++connection;
            return first.Answer(now);
        },
        [&](TimePoint now, bool* closed) {
            if (connection < 3)
                return first.Bytes(now, closed);
            // The third connection: a new source with other headers.
            *closed = false;
            std::vector<OggPage> pages;
            if (nextSequence == 2)
                pages = VorbisHeaderPages(kSerial + 5, kRate, 9);
            pages.push_back(VorbisAudioPage(kSerial + 5, nextSequence, (nextSequence - 1) * 22050));
            ++nextSequence;
            return BytesOf(pages);
        });
    Rig rig(&server);
    rig.Run(20s);
    // The connection ends; the next one sends its 10 s burst again.
    rig.open = false;
    rig.session->Ended(StreamSession::End::Failed, rig.now);
    rig.Run(20s);
    rig.open = false;
    rig.session->Ended(StreamSession::End::Failed, rig.now);
    rig.Run(10s);
    ASSERT_EQ(connection, 3);

    const std::vector<OggPage> pages = PagesOf(rig.engineBytes);
    int chains = 0;
    std::vector<std::uint32_t> firstChain;
    for (const OggPage& page : pages) {
        chains += page.IsFirst() ? 1 : 0;
        if (chains == 1 && page.Granule() > 0)
            firstChain.push_back(AudioMark(page));
    }
    EXPECT_EQ(chains, 2) << "the reconnect began a chain, or the new source did not";
    // Every page of the first source once, in order: 10 s of burst and 40 s live.
    EXPECT_GE(firstChain.size(), 95u);
    for (std::size_t i = 1; i < firstChain.size(); ++i)
        ASSERT_EQ(firstChain[i], firstChain[i - 1] + 1) << "a page played twice or lost, at " << i;
}

namespace {

// Every audio page the engine got, by the mark it carries: each once and in
// order when nothing was lost or repeated.
void ExpectEveryPageOnceInOrder(const OggBytes& engineBytes, std::size_t atLeast)
{
    std::vector<std::uint32_t> marks;
    for (const OggPage& page : PagesOf(engineBytes))
        if (page.Granule() > 0)
            marks.push_back(AudioMark(page));
    EXPECT_GE(marks.size(), atLeast);
    for (std::size_t i = 1; i < marks.size(); ++i)
        ASSERT_EQ(marks[i], marks[i - 1] + 1) << "a page played twice or lost, at " << i;
}

// The first request to a host, if any.
std::optional<TimePoint> FirstRequestTo(const Rig& rig, std::size_t host)
{
    for (std::size_t i = 0; i < rig.requests.size(); ++i)
        if (rig.hosts[i] == host)
            return rig.requests[i];
    return std::nullopt;
}

} // namespace

// The subscriber's own host failing in any way sends the next request to the
// next host at the same moment, without the pause between attempts: a host
// that is gone or full costs no silence; one that stops sending is left as
// the cache would have been called, and the next host plays instead. A 401 is asked of the next host too, as a full channel that asks
// for a login answers so. A login turned away for what it is (in use on
// another venue) is no host's fault: it is not taken elsewhere.
TEST(StreamSessionTest, AFailingHostIsLeftForTheNextAtOnceAndARefusedLoginIsNot)
{
    const TimePoint start = TimePoint() + 1000h;
    const TimePoint failAt = start + 30s;
    LiveChannel ownLive(start - 60s, 500ms);
    LiveChannel unreachable(start - 60s, 500ms);
    unreachable.Down(failAt, failAt + 1000h);
    ServerOf silent([&](TimePoint now) { return now < failAt ? ownLive.Answer(now) : 0L; },
                    [&](TimePoint now, bool* closed) {
                        *closed = false;
                        return now < failAt ? ownLive.Bytes(now, closed) : OggBytes();
                    });
    const auto answering = [](long status, const char* text) {
        return ServerOf([status](TimePoint) { return status; },
                        [](TimePoint, bool* closed) {
                            *closed = true;
                            return OggBytes();
                        },
                        text);
    };
    ServerOf channelFull = answering(403, "HTTP/1.0 403 Forbidden\r\n\r\nmax listeners reached");
    ServerOf serverFull = answering(403, "HTTP/1.0 403 Too many clients connected\r\n\r\n");
    ServerOf loginRefused = answering(401, "HTTP/1.0 401 Authentication Required\r\n\r\nYou need to authenticate\r\n");
    ServerOf loginInUse = answering(403, "HTTP/1.0 403 Forbidden\r\n\r\nAccount already in use");

    const struct {
        const char* what;
        ScriptedServer* own;
        std::optional<TimePoint> nextAskedFrom; // none: never
        Duration nextAskedWithin;
        bool cacheMeanwhile;
    } cases[] = {
        {"gone in the middle of playing", &unreachable, failAt, 50ms, false},
        {"stops sending in the middle of playing", &silent, failAt - 500ms + 2s, 100ms, false},
        {"channel full at the start", &channelFull, start, 50ms, false},
        {"server full at the start", &serverFull, start, 50ms, false},
        {"login unknown to the own host alone", &loginRefused, start, 50ms, false},
        {"login already in use elsewhere", &loginInUse, std::nullopt, 0ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LiveChannel relay1(start - 60s, 500ms);
        LiveChannel relay2(start - 60s, 500ms);
        Rig rig({c.own, &relay1, &relay2}, StreamTimings());
        rig.Run(60s);

        const std::optional<TimePoint> next = FirstRequestTo(rig, 1);
        if (!c.nextAskedFrom) {
            EXPECT_FALSE(next.has_value()) << "a refused login was taken to another host";
            EXPECT_EQ(rig.requests.size(), 1u);
            EXPECT_TRUE(rig.session->Finished());
            continue;
        }
        ASSERT_TRUE(next.has_value()) << "the next host was never asked";
        EXPECT_GE(*next, *c.nextAskedFrom);
        EXPECT_LE(Since(*next, *c.nextAskedFrom), c.nextAskedWithin);
        EXPECT_FALSE(FirstRequestTo(rig, 2).has_value()) << "the second relay asked while the first served";
        EXPECT_TRUE(rig.session->Live());
        EXPECT_FALSE(rig.session->Finished());
        if (!c.cacheMeanwhile) {
            EXPECT_TRUE(rig.cacheChanges.empty()) << "the cache played although the next host served at once";
            ExpectEveryPageOnceInOrder(rig.engineBytes, 100);
        }
    }
}

// A login every host answers with 401 is refused, once: each host is asked at
// the same moment and nothing after; with one host, its own 401 is enough.
TEST(StreamSessionTest, ALoginEveryHostRefusesIsRefusedOnceAfterEachWasAsked)
{
    ServerOf refusing([](TimePoint) { return 401L; },
                      [](TimePoint, bool* closed) {
                          *closed = true;
                          return OggBytes();
                      },
                      "HTTP/1.0 401 Authentication Required\r\n\r\nYou need to authenticate\r\n");
    const TimePoint start = TimePoint() + 1000h;
    LiveChannel live(start - 60s, 500ms);
    const struct {
        const char* what;
        std::vector<ScriptedServer*> hosts;
        std::vector<std::size_t> asked;
        bool refused;
    } cases[] = {
        {"one host", {&refusing}, {0}, true},
        {"three hosts, all refusing", {&refusing, &refusing, &refusing}, {0, 1, 2}, true},
        {"three hosts, the last one serving", {&refusing, &refusing, &live}, {0, 1, 2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.hosts, StreamTimings());
        rig.Run(60s);
        EXPECT_EQ(rig.hosts, c.asked);
        for (const TimePoint request : rig.requests)
            EXPECT_EQ(request, rig.requests.front()) << "the hosts were not asked together";
        EXPECT_EQ(rig.session->Finished(), c.refused);
        EXPECT_EQ(rig.session->Live(), !c.refused);
        EXPECT_TRUE(rig.cacheChanges.empty());
    }
}

// Once on another host, the own host is asked again beside it at the slow
// pace, and taken back as soon as it serves: the music goes on without a page
// lost or repeated, and no other request is made.
TEST(StreamSessionTest, TheOwnHostIsAskedAgainAtTheSlowPaceAndTakenBack)
{
    const TimePoint start = TimePoint() + 1000h;
    LiveChannel own(start - 60s, 500ms);
    own.Down(start, start + 50s);
    LiveChannel relay1(start - 60s, 500ms);
    LiveChannel relay2(start - 60s, 500ms);
    Rig rig({&own, &relay1, &relay2}, StreamTimings());
    rig.Run(120s);

    ASSERT_EQ(rig.hosts, (std::vector<std::size_t>{0, 1})) << "only the own host and the next one are asked";
    EXPECT_EQ(rig.requests[1], rig.requests[0]);
    // At the slow pace from leaving it: 20 s and 40 s (still down), 60 s (back).
    ASSERT_EQ(rig.probes.size(), 3u);
    EXPECT_EQ(Since(rig.probes[0], rig.requests[0]), StreamTimings().outageSlowPace);
    for (const Duration gap : Gaps(rig.probes))
        EXPECT_EQ(gap, StreamTimings().outageSlowPace);
    EXPECT_EQ(rig.session->Host(), 0u);
    EXPECT_EQ(rig.server, &own);
    EXPECT_TRUE(rig.session->Live());
    EXPECT_TRUE(rig.cacheChanges.empty()) << "the move back was heard";
    ExpectEveryPageOnceInOrder(rig.engineBytes, 230);
}

namespace {

// A live channel whose server stops where it stands at frozenAt: its
// connections stay open and bring nothing, new ones are let in and brought
// nothing either.
class FreezingChannel : public ScriptedServer {
public:
    FreezingChannel(TimePoint origin, Duration interval, Duration clump, TimePoint frozenAt)
        : m_live(origin, interval, clump), m_frozenAt(frozenAt)
    {
    }

    long Answer(TimePoint now) override { return now < m_frozenAt ? m_live.Answer(now) : 200L; }

    OggBytes Bytes(TimePoint now, bool* closed) override
    {
        *closed = false;
        return now < m_frozenAt ? m_live.Bytes(now, closed) : OggBytes();
    }

private:
    LiveChannel m_live;
    TimePoint m_frozenAt;
};

} // namespace

// A host that stops sending with another host to go to is left as the cache
// would have been called, and the cache waits for the next host, which plays
// on with no page lost or repeated; a host that sends in clumps with gaps up
// to the silence limit is never left. Alone, or with every host frozen, the
// session does as it does with a single server: the cache at 2 s, the host
// left at the stall.
TEST(StreamSessionTest, AHostThatStopsSendingIsLeftForTheNextBeforeTheCacheIsNeeded)
{
    const TimePoint start = TimePoint() + 1000h;
    const TimePoint freezeAt = start + 30s;
    const TimePoint never = TimePoint::max();
    // Each of a case's hosts: when it freezes, and the clumps it sends in.
    struct HostPlan {
        TimePoint frozenAt;
        Duration clump;
    };
    const struct {
        const char* what;
        std::vector<HostPlan> hosts;
        std::optional<Duration> leftAfter; // the next request, from the last page; none: never
        std::optional<Duration> cacheAfter; // from the last page; none: never used
        std::size_t endsOn; // the host the session is on at the end
    } cases[] = {
        {"own host frozen, two relays", {{freezeAt, 0ms}, {never, 0ms}, {never, 0ms}}, 2000ms, std::nullopt, 1},
        {"own host frozen, one relay", {{freezeAt, 0ms}, {never, 0ms}}, 2000ms, std::nullopt, 1},
        // Dropped at the stall, asked again after the outage's first pause.
        {"own host frozen, alone", {{freezeAt, 0ms}}, 3000ms + StreamTimings().outageRetries[0], 2000ms, 0},
        {"every host frozen", {{freezeAt, 0ms}, {freezeAt, 0ms}, {freezeAt, 0ms}}, 2000ms,
         2000ms + StreamTimings().nextHostGrace, 0},
        {"own host in clumps of 1.5 s", {{never, 1500ms}, {never, 0ms}, {never, 0ms}}, std::nullopt, std::nullopt, 0},
        {"own host in clumps of 1.75 s", {{never, 1750ms}, {never, 0ms}}, std::nullopt, std::nullopt, 0},
        {"own host in clumps of 2 s", {{never, 2000ms}, {never, 0ms}, {never, 0ms}}, std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<FreezingChannel>> channels;
        std::vector<ScriptedServer*> hosts;
        for (const HostPlan& plan : c.hosts) {
            // Pages of 250 ms: clumps of them, every page of a host alike.
            channels.push_back(std::make_unique<FreezingChannel>(start - 60s, 250ms, plan.clump, plan.frozenAt));
            hosts.push_back(channels.back().get());
        }
        Rig rig(hosts, StreamTimings());
        rig.Run(45s);

        // The own host's last page came just before it froze.
        const TimePoint lastPage = freezeAt - 250ms;
        if (!c.leftAfter) {
            EXPECT_EQ(rig.requests.size(), 1u) << "a host that was sending was left";
        } else {
            ASSERT_GE(rig.requests.size(), 2u) << "the frozen host was never left";
            // Asked at the step after the one that dropped it.
            EXPECT_GT(Since(rig.requests[1], lastPage).count(), c.leftAfter->count()) << "left too early";
            EXPECT_LE(Since(rig.requests[1], lastPage).count(), (*c.leftAfter + 100ms).count()) << "left too late";
        }
        if (!c.cacheAfter) {
            EXPECT_TRUE(rig.cacheChanges.empty()) << "the cache played with a host sending";
            ExpectEveryPageOnceInOrder(rig.engineBytes, 170);
            EXPECT_TRUE(rig.session->Live());
        } else {
            const std::optional<TimePoint> toCache = rig.FirstChange(true);
            ASSERT_TRUE(toCache.has_value()) << "no cache in the silence";
            EXPECT_GT(Since(*toCache, lastPage).count(), c.cacheAfter->count()) << "the cache came too early";
            EXPECT_LE(Since(*toCache, lastPage).count(), (*c.cacheAfter + 50ms).count()) << "the cache came too late";
            EXPECT_FALSE(rig.FirstChange(false).has_value()) << "the cache stopped with no host sending";
            EXPECT_GE(Since(rig.lastEngineBytesAt, *toCache), 10s) << "the cache stopped playing";
        }
        EXPECT_EQ(rig.session->Host(), c.endsOn);
    }
}

// A probe of the own host is taken only once the host has sent an audio
// page: one that answers and then sends nothing, or its chain's headers
// alone, is dropped at the first page's time limit and the music stays on
// the relay, asked again at the slow pace; one that answers and takes a
// while is taken when it sends. In
// every case no page is lost or repeated and the cache never plays.
TEST(StreamSessionTest, TheOwnHostIsTakenBackOnlyOnceItSendsAudio)
{
    const TimePoint start = TimePoint() + 1000h;
    const TimePoint backAt = start + 15s; // the own host answers again from here
    const struct {
        const char* what;
        std::optional<Duration> sendsAfter; // from its answer; none: never
        bool takenBack;
        bool headersMeanwhile = false; // the chain's headers with the answer
    } cases[] = {
        {"answers and sends", 0ms, true},
        {"answers and sends 3 s later", 3000ms, true},
        {"answers and sends nothing", std::nullopt, false},
        {"answers and sends the headers alone", std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LiveChannel own(start - 60s, 500ms);
        std::optional<TimePoint> answeredAt;
        bool headersDue = false;
        ServerOf ownHost(
            [&](TimePoint now) {
                if (now < backAt)
                    return 0L;
                answeredAt = now;
                headersDue = c.headersMeanwhile;
                return own.Answer(now);
            },
            [&](TimePoint now, bool* closed) {
                *closed = false;
                if (std::exchange(headersDue, false))
                    return BytesOf(VorbisHeaderPages(kSerial, kRate));
                if (!answeredAt || !c.sendsAfter || now < *answeredAt + *c.sendsAfter)
                    return OggBytes();
                return own.Bytes(now, closed);
            });
        LiveChannel relay1(start - 60s, 500ms);
        LiveChannel relay2(start - 60s, 500ms);
        Rig rig({&ownHost, &relay1, &relay2}, StreamTimings());
        rig.Run(90s);

        ASSERT_EQ(rig.hosts, (std::vector<std::size_t>{0, 1}));
        ASSERT_GE(rig.probes.size(), 1u);
        if (c.takenBack) {
            ASSERT_EQ(rig.probesTaken.size(), 1u);
            EXPECT_EQ(Since(rig.probesTaken[0], rig.probes[0]).count(), c.sendsAfter->count());
            EXPECT_EQ(rig.session->Host(), 0u);
        } else {
            EXPECT_TRUE(rig.probesTaken.empty()) << "taken with nothing sent";
            EXPECT_EQ(rig.session->Host(), 1u);
            EXPECT_EQ(rig.server, &relay1);
            // Each dropped at the first page's limit and asked again at the slow pace.
            ASSERT_EQ(rig.probes.size(), 4u);
            for (const Duration gap : Gaps(rig.probes))
                EXPECT_EQ(gap, StreamTimings().outageSlowPace);
        }
        EXPECT_TRUE(rig.session->Live());
        EXPECT_TRUE(rig.cacheChanges.empty()) << "the cache played while a host was sending";
        ExpectEveryPageOnceInOrder(rig.engineBytes, 170);
    }
}

// With every host gone, each attempt asks them all in turn, the own host
// first, and the attempts keep the pace of a single server's.
TEST(StreamSessionTest, WithEveryHostGoneEachAttemptAsksThemAllAtTheUsualPace)
{
    ServerOf gone([](TimePoint) { return 0L; }, [](TimePoint, bool* closed) {
        *closed = true;
        return OggBytes();
    });
    Rig rig({&gone, &gone, &gone}, StreamTimings());
    rig.Run(100s, 100ms);

    ASSERT_GE(rig.requests.size(), 15u);
    ASSERT_EQ(rig.requests.size() % 3, 0u);
    std::vector<TimePoint> attempts;
    for (std::size_t i = 0; i < rig.requests.size(); i += 3) {
        EXPECT_EQ(rig.hosts[i], 0u);
        EXPECT_EQ(rig.hosts[i + 1], 1u);
        EXPECT_EQ(rig.hosts[i + 2], 2u);
        EXPECT_EQ(rig.requests[i + 2], rig.requests[i]) << "the hosts of one attempt were not asked together";
        attempts.push_back(rig.requests[i]);
    }
    const std::vector<Duration> gaps = Gaps(attempts);
    ASSERT_GE(gaps.size(), 4u);
    EXPECT_NEAR(gaps[0].count(), 1000, 100);
    EXPECT_NEAR(gaps[1].count(), 2000, 100);
    EXPECT_NEAR(gaps[2].count(), 30000, 100);
    EXPECT_NEAR(gaps[3].count(), 30000, 100);
    EXPECT_TRUE(rig.probes.empty());
}
