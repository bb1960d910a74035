#include "stream/StreamFeed.h"

#include <cstring>

namespace {

using namespace std::chrono_literals;

// The server counts as gone once the engine has read everything and no page
// has come for this long: longer than the pauses between the clumps a live
// source sends, shorter than the sound the engine holds beyond what it has
// read. It counts as back after kPagesToRejoin new audio pages.
constexpr auto kLiveSilence = 2000ms;
// What the engine is given before it starts when the server sends less at
// once, unless that would keep it waiting longer than kLongestStartWait after
// the start (the press of play must be answered by sound well within 5 s).
constexpr auto kStartLead = 4000ms;
constexpr auto kLongestStartWait = 3000ms;
constexpr int kPagesToRejoin = 3;

} // namespace

void StreamFeed::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    SetOnCacheLocked(false);
    m_cacheOffered = false;
    m_cacheRefused = false;
    m_lastLivePage = std::chrono::steady_clock::now();
    m_startedAt = std::chrono::steady_clock::now();
    m_leadGathered = false;
    m_quit = false;
    m_queue.clear();
    m_queuedBytes = 0;
    m_headers.clear();
    m_collecting.clear();
    m_inHeaders = false;
    m_splicer.Reset();
    m_out.clear();
    m_outPosition = 0;
    m_position = 0;
}

void StreamFeed::Quit()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_quit = true;
        SetOnCacheLocked(false);
    }
    m_wake.notify_all();
}

void StreamFeed::PushLive(OggPage page, bool jump)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_quit)
            return;
        // Header pages: the first page of a chain and the pages of granule 0 after it.
        bool header = false;
        if (page.IsFirst()) {
            m_collecting.clear();
            m_inHeaders = true;
        }
        if (m_inHeaders && (page.IsFirst() || page.Granule() == 0)) {
            header = true;
            m_collecting.push_back(page);
        } else if (m_inHeaders) {
            m_inHeaders = false;
            m_headers.swap(m_collecting);
            m_collecting.clear();
        }
        m_cache->Add(page);
        m_lastLivePage = std::chrono::steady_clock::now();
        if (m_onCache && !header)
            ++m_livePagesWaiting;
        m_queuedBytes += page.Size();
        m_queue.push_back(Entry{std::move(page), jump, header});
        while (m_queuedBytes > kMaxQueuedBytes && m_queue.size() > 1)
            DropOldestLocked();
    }
    m_wake.notify_all();
}

bool StreamFeed::OfferCache()
{
    // Made sure of without the lock: it may read files.
    if (!m_cache->CheckAudio())
        return false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_quit || m_cacheRefused)
            return false;
        m_cacheOffered = true;
    }
    m_wake.notify_all();
    return true;
}

void StreamFeed::RefuseCache()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_cacheOffered = false;
        m_cacheRefused = true;
        SetOnCacheLocked(false);
    }
    m_wake.notify_all();
}

void StreamFeed::DropOldestLocked()
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->header)
            continue;
        m_queuedBytes -= it->page.Size();
        auto next = m_queue.erase(it);
        if (next != m_queue.end())
            next->jump = true;
        return;
    }
    // Nothing but headers: drop the oldest anyway.
    m_queuedBytes -= m_queue.front().page.Size();
    m_queue.pop_front();
    if (!m_queue.empty())
        m_queue.front().jump = true;
}

std::size_t StreamFeed::QueuedBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queuedBytes;
}

std::uint64_t StreamFeed::BytesRead() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_position;
}

void StreamFeed::Opened()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The engine reads from the start: the current chain's headers come first.
    m_splicer.Reset();
    m_out.clear();
    m_outPosition = 0;
    m_position = 0;
    for (auto it = m_headers.rbegin(); it != m_headers.rend(); ++it) {
        m_queuedBytes += it->Size();
        m_queue.push_front(Entry{*it, false, true});
    }
    if (!m_queue.empty())
        m_queue.front().jump = true;
}

void StreamFeed::SetCacheUseChanged(std::function<void(bool)> callback)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_cacheUseChanged = std::move(callback);
}

bool StreamFeed::PlayingFromCache() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_onCache;
}

std::size_t StreamFeed::CacheBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cache->Bytes();
}

void StreamFeed::SetOnCacheLocked(bool onCache)
{
    if (m_onCache == onCache)
        return;
    m_onCache = onCache;
    m_livePagesWaiting = 0;
    // The engine plays from here on: no more waiting for a lead.
    m_leadGathered = m_leadGathered || onCache;
    if (!onCache) {
        m_cacheOffered = false;
        // Back to the server at its newest pages: what it sent on connecting
        // is older than what is live now.
        std::size_t audio = 0;
        for (auto it = m_queue.rbegin(); it != m_queue.rend();) {
            if (it->header || audio < static_cast<std::size_t>(kPagesToRejoin)) {
                audio += it->header ? 0 : 1;
                ++it;
                continue;
            }
            m_queuedBytes -= it->page.Size();
            it = std::make_reverse_iterator(m_queue.erase(std::next(it).base()));
        }
        if (!m_queue.empty())
            m_queue.front().jump = true;
    }
    if (m_cacheUseChanged)
        m_cacheUseChanged(onCache);
}

// The pages of the cache, spliced; false when there are none now (and
// m_readerLoad when the reader is to load from disk first).
bool StreamFeed::FillFromCacheLocked()
{
    std::vector<OggPage> pages;
    for (int attempt = 0; pages.empty() && attempt < 64; ++attempt) {
        OggPage page;
        bool jump = false;
        const CacheReader::Step step = m_reader->Next(&page, &jump);
        if (step == CacheReader::Step::NeedsLoad) {
            m_readerLoad = true;
            break;
        }
        if (step == CacheReader::Step::Nothing) {
            // Nothing in the cache would play after all.
            m_cacheRefused = m_cacheRefused || !m_splicer.Started();
            SetOnCacheLocked(false);
            return false;
        }
        m_splicer.Add(std::move(page), jump, &pages);
    }
    if (pages.empty())
        return false;
    OutputLocked(pages);
    return true;
}

void StreamFeed::OutputLocked(const std::vector<OggPage>& pages)
{
    m_out.clear();
    m_outPosition = 0;
    for (const OggPage& page : pages)
        m_out.insert(m_out.end(), page.Bytes().begin(), page.Bytes().end());
}

// Caught up, and the server has gone quiet or could not be reached at all:
// time to play what was kept.
bool StreamFeed::CacheWantedLocked() const
{
    if (m_cacheRefused || !m_queue.empty() || !m_cache->HasAudio())
        return false;
    if (m_cacheOffered)
        return true;
    return m_splicer.Started() && std::chrono::steady_clock::now() - m_lastLivePage > kLiveSilence;
}

// A server whose channel has only just begun sends little on connecting, and
// then sends in clumps: the engine starts once the queue holds enough to ride
// those out, or once the start has waited as long as it may.
bool StreamFeed::LeadGatheredLocked()
{
    if (std::chrono::steady_clock::now() - m_startedAt >= kLongestStartWait)
        return m_leadGathered = true;
    const std::vector<OggPage>& headers = m_headers.empty() ? m_collecting : m_headers;
    std::uint32_t rate = headers.empty() ? 0 : OggHeaderPackets::SampleRate(headers.front());
    // Summed page by page: a source that loops a file begins a new chain, and
    // its timeline anew, every time round.
    double seconds = 0;
    std::int64_t previous = -1;
    for (const Entry& entry : m_queue) {
        if (entry.page.IsFirst()) {
            rate = OggHeaderPackets::SampleRate(entry.page);
            previous = -1;
            continue;
        }
        const std::int64_t granule = entry.page.Granule();
        if (entry.header || granule <= 0 || rate == 0)
            continue;
        if (previous >= 0 && granule > previous && granule - previous <= static_cast<std::int64_t>(rate) * 10)
            seconds += static_cast<double>(granule - previous) / rate;
        previous = granule;
    }
    return m_leadGathered = std::chrono::duration<double>(seconds) >= kStartLead;
}

bool StreamFeed::FillLocked()
{
    if (m_onCache) {
        if (m_livePagesWaiting < kPagesToRejoin)
            return FillFromCacheLocked();
        SetOnCacheLocked(false);
    }
    // The reader holds a segment in memory: not kept while the server sends.
    if (!m_onCache && m_reader)
        m_reader.reset();
    if (m_queue.empty()) {
        if (CacheWantedLocked()) {
            m_reader = m_cache->ReadFromOldest();
            SetOnCacheLocked(true);
            return FillFromCacheLocked();
        }
        return false;
    }
    if (!m_leadGathered && !LeadGatheredLocked())
        return false;
    std::vector<OggPage> pages;
    while (pages.empty() && !m_queue.empty()) {
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= entry.page.Size();
        m_splicer.Add(std::move(entry.page), entry.jump, &pages);
    }
    if (pages.empty())
        return false;
    OutputLocked(pages);
    return true;
}

ssize_t StreamFeed::Read(unsigned char* buffer, std::size_t length)
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        if (m_quit)
            return 0;
        if (m_outPosition < m_out.size() || FillLocked()) {
            const std::size_t count = std::min(length, m_out.size() - m_outPosition);
            std::memcpy(buffer, m_out.data() + m_outPosition, count);
            m_outPosition += count;
            m_position += count;
            return static_cast<ssize_t>(count);
        }
        if (m_readerLoad && m_reader) {
            // The file is read without the lock, so the fetcher never waits
            // for the disk; nothing else touches the reader meanwhile.
            m_readerLoad = false;
            CacheReader* reader = m_reader.get();
            guard.unlock();
            reader->Load();
            guard.lock();
            continue;
        }
        m_readerLoad = false;
        m_wake.wait_for(guard, std::chrono::milliseconds(100));
    }
}

int StreamFeed::OpenCallback(void* opaque, void** data, std::uint64_t* size)
{
    auto* feed = static_cast<StreamFeed*>(opaque);
    feed->Opened();
    *data = feed;
    *size = UINT64_MAX;
    return 0;
}

ssize_t StreamFeed::ReadCallback(void* data, unsigned char* buffer, std::size_t length)
{
    return static_cast<StreamFeed*>(data)->Read(buffer, length);
}

// Only a seek to where the engine already is succeeds; a seek callback that
// exists at all keeps the engine from treating the input as a live source.
int StreamFeed::SeekCallback(void* data, std::uint64_t offset)
{
    auto* feed = static_cast<StreamFeed*>(data);
    std::lock_guard<std::mutex> guard(feed->m_lock);
    return offset == feed->m_position ? 0 : -1;
}

void StreamFeed::CloseCallback(void*) {}
