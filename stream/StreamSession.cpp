#include "stream/StreamSession.h"

#include "stream/RefusedAnswer.h"

#include <algorithm>
#include <utility>

namespace {

using Duration = StreamTimings::Duration;

// Splicer steps over a cache whose pages would give nothing: no use.
constexpr int kMostCachePagesPerFill = 256;

std::uint32_t PageChecksum(const OggPage& page)
{
    const std::uint8_t* field = page.Bytes().data() + 22;
    return field[0] | (field[1] << 8) | (field[2] << 16) | (static_cast<std::uint32_t>(field[3]) << 24);
}

bool SameChain(const OggChain& a, const OggChain& b)
{
    return a.serial == b.serial && a.decodingKey == b.decodingKey;
}

} // namespace

StreamSession::StreamSession(std::shared_ptr<ChannelCache> cache, ByteQueue* queue, const StreamTimings& timings,
                             Events events, std::size_t hosts)
    : m_cache(std::move(cache)), m_queue(queue), m_timings(timings), m_events(std::move(events)),
      m_hosts(std::max<std::size_t>(hosts, 1))
{
}

void StreamSession::Begin(TimePoint now)
{
    m_startedAt = now;
    m_lastAudioAt = now;
    m_nextAttempt = now;
    m_outageStart = now;
}

bool StreamSession::WantsConnection(TimePoint now) const
{
    return !m_connected && !m_finished && now >= m_nextAttempt;
}

void StreamSession::Connected(TimePoint now)
{
    ++m_requests;
    StartConnection(now);
}

void StreamSession::StartConnection(TimePoint now)
{
    m_connected = true;
    m_connectedAt = now;
    m_connectionDelivered = false;
    m_answerRefusing = false;
    m_splitter.Clear();
    m_tagger.Clear();
    m_nextJumps = true;
    m_catchingUp = m_acceptedChain != nullptr;
    m_connectionPageAt.reset();
}

void StreamSession::Answered(long status)
{
    m_answerRefusing = status == 401 || status == 403;
}

void StreamSession::Received(const std::uint8_t* data, std::size_t size, TimePoint now)
{
    if (!m_connected)
        return;
    m_splitter.Append(data, size);
    OggPage page;
    while (m_splitter.Next(&page)) {
        const PageTagger::Tag tag = m_tagger.Next(page);
        // Headers are taken with their chain's first audio page, once it is
        // known whether the chain is new or the one playing sent again.
        if (tag.kind == PageTagger::Kind::Audio)
            Accept(std::move(page), tag, now);
    }
}

void StreamSession::Accept(OggPage page, const PageTagger::Tag& tag, TimePoint now)
{
    const OggChain& chain = *tag.chain;
    if (tag.chain != m_acceptedChain) {
        if (m_acceptedChain && SameChain(chain, *m_acceptedChain)) {
            m_acceptedChain = tag.chain; // the same chain on a new connection
        } else {
            m_acceptedChain = tag.chain;
            m_catchingUp = false;
            m_cache->Break();
            for (const OggPage& header : chain.headers) {
                m_cache->Add(header, true);
                Queue(Entry{header, std::exchange(m_nextJumps, false), true, chain.sampleRate});
            }
            m_lastGranule = -1;
        }
    }
    const RecentPage recent{page.Sequence(), PageChecksum(page)};
    if (m_catchingUp) {
        // What the server sends again on connecting, and already came. Only
        // its burst, which comes at once, can be that: pages at the stream's
        // own pace are live even when alike, as from a source started again
        // at the top of the same file.
        const bool inBurst =
            !m_connectionPageAt || now - *m_connectionPageAt < std::max<Duration>(Duration(100), m_pageInterval / 2);
        m_connectionPageAt = now;
        if (inBurst && std::find(m_recent.begin(), m_recent.end(), recent) != m_recent.end())
            return;
        m_catchingUp = false;
        // The engine is given a splice all the same: it may have played the
        // cache meanwhile.
        if (page.Sequence() != m_acceptedSequence + 1)
            m_cache->Break();
    }
    m_recent.push_back(recent);
    if (m_recent.size() > kRecentPages)
        m_recent.pop_front();
    // The stream's own page interval, from the time its pages cover: only
    // from one page to the next, never across pages left out.
    const bool follows = page.Sequence() == m_acceptedSequence + 1 && !m_nextJumps;
    m_acceptedSequence = page.Sequence();
    const std::int64_t granule = page.Granule();
    if (follows && granule > 0 && m_lastGranule >= 0 && granule > m_lastGranule && chain.sampleRate > 0) {
        const std::uint64_t step = static_cast<std::uint64_t>(granule) - static_cast<std::uint64_t>(m_lastGranule);
        const std::uint64_t ms = step / chain.sampleRate * 1000 + step % chain.sampleRate * 1000 / chain.sampleRate;
        m_pageInterval = Duration(static_cast<Duration::rep>(
            std::min<std::uint64_t>(ms, static_cast<std::uint64_t>(m_timings.longestPageInterval.count()))));
    }
    if (granule >= 0)
        m_lastGranule = granule;

    m_lastAudioAt = now;
    m_connectionAudioAt = now;
    if (!m_connectionDelivered) {
        m_connectionDelivered = true;
        m_firstConnectionAudioAt = now;
        m_everDelivered = true;
        m_refusedSince.reset();
        m_hostsFailed = 0;
        SetLive(true);
    }
    if (m_onCache)
        ++m_livePagesWaiting;
    m_cache->Add(page, false);
    Queue(Entry{std::move(page), std::exchange(m_nextJumps, false), false, chain.sampleRate});
}

void StreamSession::Queue(Entry entry)
{
    m_pendingBytes += entry.page.Size();
    m_pending.push_back(std::move(entry));
    while (m_pendingBytes > kMaxPendingBytes && m_pending.size() > 1)
        DropOldestPending();
}

void StreamSession::DropOldestPending()
{
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->header)
            continue;
        m_pendingBytes -= it->page.Size();
        auto next = m_pending.erase(it);
        if (next != m_pending.end())
            next->jump = true;
        return;
    }
    m_pendingBytes -= m_pending.front().page.Size();
    m_pending.pop_front();
    if (!m_pending.empty())
        m_pending.front().jump = true;
}

std::size_t StreamSession::HeldBytes() const
{
    return m_pendingBytes + m_tagger.CollectingBytes() + m_splitter.Pending() + m_probeBytes.size() +
           m_probeTagger.CollectingBytes() + m_probeSplitter.Pending();
}

// A stream whose pages each hold seconds of sound sends them seconds apart:
// the limits grow with it.
Duration StreamSession::SilenceLimit() const
{
    return std::max(m_timings.liveSilence, m_pageInterval + m_timings.liveSilence / 2);
}

// With another host of the round still to ask, a connection that stops
// sending is dropped just as the cache would be called, never sooner: the
// next host's burst, not the cache, fills the silence. The last host, or the
// only one, keeps the longer stall.
Duration StreamSession::StallLimit() const
{
    if (HostLeftToTry())
        return SilenceLimit();
    return std::max(m_timings.stallTimeout, m_pageInterval * 2);
}

bool StreamSession::HostLeftToTry() const
{
    return m_hostsFailed + 1 < m_hosts;
}

bool StreamSession::Stalled(TimePoint now) const
{
    if (!m_connected)
        return false;
    if (m_connectionDelivered)
        return now - m_connectionAudioAt > StallLimit();
    return now - m_connectedAt > m_timings.firstPageTimeout;
}

StreamSession::End StreamSession::EndOfAnswer(long status, std::string_view text)
{
    if (status == 401)
        return End::LoginUnknown;
    return LoginRefused(status, text) ? End::Refused : End::Failed;
}

void StreamSession::Ended(End end, TimePoint now)
{
    if (!m_connected)
        return;
    m_connected = false;
    ClearProbe();
    m_answerRefusing = m_answerRefusing && end != End::Failed;
    SetLive(false);
    // Only a connection that lasted ends an outage; a server that closes
    // right after its burst is asked ever more slowly.
    if (m_connectionDelivered && now - m_firstConnectionAudioAt >= m_timings.healthyConnection) {
        m_retry = 0;
        m_outageStart = now;
    }
    if (end != End::Refused) {
        // A round of the hosts begins at the first failure after audio.
        m_roundAllUnknown = (m_hostsFailed == 0 || m_roundAllUnknown) && end == End::LoginUnknown;
        if (MoveToNextHost(now)) {
            m_cacheHeldUntil = now + m_timings.nextHostGrace;
            return;
        }
        end = (m_hosts < 2 ? end == End::LoginUnknown : m_roundAllUnknown) ? End::Refused : End::Failed;
    }
    ScheduleRetry(now, end);
}

// The next host is asked at once, before the cache is needed; only once
// every host has failed in turn does the usual pace apply, from the
// subscriber's own host again.
bool StreamSession::MoveToNextHost(TimePoint now)
{
    if (m_hosts < 2)
        return false;
    if (++m_hostsFailed >= m_hosts) {
        m_hostsFailed = 0;
        m_host = 0;
        return false;
    }
    if (m_host == 0)
        m_nextProbe = now + m_timings.outageSlowPace;
    m_host = (m_host + 1) % m_hosts;
    m_nextAttempt = now;
    return true;
}

bool StreamSession::WantsProbe(TimePoint now) const
{
    return m_connected && m_connectionDelivered && m_host != 0 && !m_probing && !m_finished && now >= m_nextProbe;
}

void StreamSession::ProbeStarted(TimePoint now)
{
    ClearProbe();
    m_probing = true;
    m_probeStartedAt = now;
    m_nextProbe = now + m_timings.outageSlowPace;
    ++m_requests;
}

bool StreamSession::ProbeReceived(const std::uint8_t* data, std::size_t size)
{
    if (!m_probing || m_probeServes)
        return false;
    if (m_probeBytes.size() <= kMaxPendingBytes)
        m_probeBytes.insert(m_probeBytes.end(), data, data + size);
    m_probeSplitter.Append(data, size);
    OggPage page;
    while (!m_probeServes && m_probeSplitter.Next(&page))
        m_probeServes = m_probeTagger.Next(page).kind == PageTagger::Kind::Audio;
    return true;
}

void StreamSession::ProbeTaken(TimePoint now)
{
    if (!m_probing || !m_probeServes)
        return;
    const std::vector<std::uint8_t> brought = std::exchange(m_probeBytes, {});
    ClearProbe();
    m_host = 0;
    m_hostsFailed = 0;
    StartConnection(now);
    Received(brought.data(), brought.size(), now);
}

void StreamSession::ProbeFailed()
{
    ClearProbe();
}

void StreamSession::ClearProbe()
{
    m_probing = false;
    m_probeServes = false;
    m_probeBytes.clear();
    m_probeBytes.shrink_to_fit();
    m_probeSplitter.Clear();
    m_probeTagger.Clear();
}

bool StreamSession::ProbeStalled(TimePoint now) const
{
    return m_probing &&
           (now - m_probeStartedAt > m_timings.firstPageTimeout || m_probeBytes.size() > kMaxPendingBytes);
}

void StreamSession::ScheduleRetry(TimePoint now, End end)
{
    if (end == End::Refused && !m_everDelivered) {
        // A login refused at the start is the subscriber's to correct: the
        // cache does not stand in for a subscription that is not valid.
        m_cacheRefused = true;
        m_cacheOffered = false;
        SetOnCache(false);
        m_finished = true;
        return;
    }
    if (end == End::Refused) {
        if (!m_refusedSince)
            m_refusedSince = now;
        if (now - *m_refusedSince >= m_timings.refusedGrace) {
            m_finished = true;
            m_cacheRefused = true;
            SetOnCache(false);
            m_queue->Quit();
            if (m_events.refusedForGood)
                m_events.refusedForGood();
            return;
        }
    }
    if (!m_everDelivered && !m_cacheOffered && !m_cacheRefused)
        m_cacheOffered = m_cache->CheckAudio();

    Duration delay;
    const std::size_t retry = m_retry++;
    if (m_refusedSince) {
        delay = m_timings.refusedPace;
    } else if (!m_everDelivered && !m_cacheOffered) {
        delay = retry < m_timings.startRetries.size() ? m_timings.startRetries[retry] : m_timings.startSlowPace;
    } else if (now - m_outageStart < m_timings.outageQuickPeriod) {
        // Playing from the cache since the start counts as an outage.
        delay = retry < m_timings.outageRetries.size() ? m_timings.outageRetries[retry] : m_timings.outageQuickPace;
    } else {
        delay = m_timings.outageSlowPace;
    }
    m_nextAttempt = now + delay;
}

void StreamSession::Close()
{
    m_connected = false;
    m_finished = true;
    SetLive(false);
    SetOnCache(false);
}

void StreamSession::SetLive(bool live)
{
    if (m_live == live)
        return;
    m_live = live;
    if (m_events.liveChanged)
        m_events.liveChanged(live);
}

void StreamSession::SetOnCache(bool onCache)
{
    if (m_onCache == onCache)
        return;
    m_onCache = onCache;
    m_livePagesWaiting = 0;
    // The engine plays from here on: no more waiting for a lead.
    m_leadGathered = m_leadGathered || onCache;
    if (!onCache) {
        m_cacheOffered = false;
        m_reader.reset();
        // Back to the server at its newest pages: what it sent on connecting
        // is older than what is live now.
        int audio = 0;
        for (auto it = m_pending.rbegin(); it != m_pending.rend();) {
            if (it->header || audio < m_timings.pagesToRejoin) {
                audio += it->header ? 0 : 1;
                ++it;
                continue;
            }
            m_pendingBytes -= it->page.Size();
            it = std::make_reverse_iterator(m_pending.erase(std::next(it).base()));
        }
        // A new chain among them: the engine goes over at its headers, not
        // into the last moments of the chain before it.
        auto chainStart = std::find_if(m_pending.rbegin(), m_pending.rend(), [](const Entry& e) { return e.header; });
        while (chainStart != m_pending.rend() && std::next(chainStart) != m_pending.rend() &&
               std::next(chainStart)->header)
            ++chainStart;
        if (chainStart != m_pending.rend()) {
            const auto first = std::prev(chainStart.base());
            for (auto it = m_pending.begin(); it != first; ++it)
                m_pendingBytes -= it->page.Size();
            m_pending.erase(m_pending.begin(), first);
        }
        if (!m_pending.empty())
            m_pending.front().jump = true;
    }
    if (m_events.cacheUseChanged)
        m_events.cacheUseChanged(onCache);
}

// Caught up, and the server has gone quiet or could not be reached at all.
bool StreamSession::CacheWanted(TimePoint now) const
{
    if (m_cacheRefused || !m_pending.empty() || !m_queue->Empty() || !m_cache->HasAudio())
        return false;
    if (m_cacheOffered)
        return true;
    return m_splicer.Started() && now - m_lastAudioAt > SilenceLimit() && now >= m_cacheHeldUntil;
}

// A server whose channel has only just begun sends little on connecting, and
// then sends in clumps: the engine starts once the queue holds enough to ride
// those out, or once the start has waited as long as it may.
bool StreamSession::LeadGathered(TimePoint now)
{
    if (now - m_startedAt >= m_timings.longestStartWait)
        return m_leadGathered = true;
    // Summed page by page: a source that loops a file begins a new chain, and
    // its timeline anew, every time round.
    double seconds = 0;
    std::int64_t previous = -1;
    for (const Entry& entry : m_pending) {
        if (entry.header) {
            previous = -1;
            continue;
        }
        const std::int64_t granule = entry.page.Granule();
        if (granule <= 0 || entry.rate == 0)
            continue;
        if (previous >= 0 && granule > previous && granule - previous <= static_cast<std::int64_t>(entry.rate) * 10)
            seconds += static_cast<double>(granule - previous) / entry.rate;
        previous = granule;
    }
    return m_leadGathered = std::chrono::duration<double>(seconds) >= m_timings.startLead;
}

void StreamSession::OutputPages(const std::vector<OggPage>& pages)
{
    std::vector<std::uint8_t> bytes;
    for (const OggPage& page : pages)
        bytes.insert(bytes.end(), page.Bytes().begin(), page.Bytes().end());
    m_queue->Push(bytes);
}

bool StreamSession::FillFromCache()
{
    std::vector<OggPage> pages;
    for (int step = 0; pages.empty() && step < kMostCachePagesPerFill; ++step) {
        OggPage page;
        bool jump = false;
        CacheReader::Step result = m_reader->Next(&page, &jump);
        if (result == CacheReader::Step::NeedsLoad) {
            m_reader->Load();
            continue;
        }
        if (result == CacheReader::Step::Nothing)
            break;
        m_splicer.Add(std::move(page), jump, &pages);
    }
    if (pages.empty()) {
        // Nothing in the cache would play after all.
        m_cacheRefused = m_cacheRefused || !m_splicer.Started();
        SetOnCache(false);
        return false;
    }
    OutputPages(pages);
    return true;
}

void StreamSession::Pump(TimePoint now)
{
    if (m_queue->Quitting())
        return;
    if (m_queue->TakeReopened()) {
        // The engine reads from the start: the current chain's headers first.
        m_splicer.Reset();
        if (m_acceptedChain) {
            const OggChain& chain = *m_acceptedChain;
            for (auto it = chain.headers.rbegin(); it != chain.headers.rend(); ++it) {
                m_pendingBytes += it->Size();
                m_pending.push_front(Entry{*it, false, true, chain.sampleRate});
            }
        }
        if (!m_pending.empty())
            m_pending.front().jump = true;
        if (m_onCache)
            m_reader = m_cache->ReadFromOldest();
    }

    // A start with no audio yet plays what an earlier run kept, meanwhile.
    if (!m_everDelivered && !m_cacheOffered && !m_cacheRefused && !m_answerRefusing &&
        now - m_startedAt >= m_timings.cacheAfterSilence)
        m_cacheOffered = m_cache->CheckAudio();

    if (m_onCache && m_livePagesWaiting >= m_timings.pagesToRejoin)
        SetOnCache(false);
    if (!m_onCache && CacheWanted(now)) {
        m_reader = m_cache->ReadFromOldest();
        SetOnCache(true);
    }

    while (m_queue->Room() > 0) {
        if (m_onCache) {
            if (!FillFromCache())
                break;
            continue;
        }
        if (m_pending.empty() || (!m_leadGathered && !LeadGathered(now)))
            break;
        std::vector<OggPage> pages;
        while (pages.empty() && !m_pending.empty()) {
            Entry entry = std::move(m_pending.front());
            m_pending.pop_front();
            m_pendingBytes -= entry.page.Size();
            m_splicer.Add(std::move(entry.page), entry.jump, &pages);
        }
        OutputPages(pages);
    }
}

StreamSession::TimePoint StreamSession::NextDeadline(TimePoint now) const
{
    TimePoint next = TimePoint::max();
    const auto consider = [&](TimePoint at) {
        if (at > now && at < next)
            next = at;
    };
    if (m_finished)
        return next;
    if (!m_connected)
        consider(m_nextAttempt <= now ? now + Duration(1) : m_nextAttempt);
    else
        consider(m_connectionDelivered ? m_connectionAudioAt + StallLimit() + Duration(1)
                                       : m_connectedAt + m_timings.firstPageTimeout + Duration(1));
    if (m_probing)
        consider(m_probeStartedAt + m_timings.firstPageTimeout + Duration(1));
    else if (m_connected && m_connectionDelivered && m_host != 0)
        consider(m_nextProbe <= now ? now + Duration(1) : m_nextProbe);
    if (!m_onCache && !m_cacheRefused) {
        consider(m_lastAudioAt + SilenceLimit() + Duration(1));
        consider(m_cacheHeldUntil);
    }
    if (!m_leadGathered)
        consider(m_startedAt + m_timings.longestStartWait);
    if (!m_everDelivered && !m_cacheOffered)
        consider(m_startedAt + m_timings.cacheAfterSilence);
    return next;
}
