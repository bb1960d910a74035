/*
 * Passes a channel's pages to a segment store and reads them back a segment at a time. Add lets
 * the cutter place each page and remembers the id of the segment being written. The reader works
 * in two steps: Next hands out pages from memory and, when they run out, picks a segment and
 * answers NeedsLoad; the caller must then call Load, or Next has no new pages to give.
 */
#include "stream/SegmentCache.h"

#include "stream/SegmentStore.h"

#include <vector>

namespace {

// Holds one segment in memory at a time, read from the store when the one
// before it has been played.
class SegmentCacheReader : public CacheReader {
public:
    SegmentCacheReader(std::shared_ptr<SegmentStore> store, std::string channel)
        : m_store(std::move(store)), m_channel(std::move(channel))
    {
    }

    Step Next(OggPage* page, bool* jump) override
    {
        if (m_index < m_pages.size()) {
            *jump = m_index == 0;
            *page = m_pages[m_index++];
            return Step::Page;
        }
        // Every segment tried in a row, and none would play.
        if (m_failures > m_store->SegmentCount(m_channel))
            return Step::Nothing;
        m_wanted = m_store->NextSegment(m_channel, m_current);
        if (m_wanted == 0)
            m_wanted = m_store->NextSegment(m_channel, 0); // round again from the oldest
        return m_wanted == 0 ? Step::Nothing : Step::NeedsLoad;
    }

    void Load() override
    {
        m_pages.clear();
        m_index = 0;
        // Moves on even if the read below fails, so the next search goes on from the bad segment
        // instead of from the last good one.
        m_current = m_wanted;
        // One success clears the count. With three segments in the store, the fourth failure in a
        // row makes Next answer Nothing.
        if (m_store->Read(m_wanted, &m_pages))
            m_failures = 0;
        else
            ++m_failures;
    }

private:
    std::shared_ptr<SegmentStore> m_store;
    const std::string m_channel;
    std::vector<OggPage> m_pages;
    std::size_t m_index = 0;
    std::uint64_t m_current = 0;
    std::uint64_t m_wanted = 0;
    std::size_t m_failures = 0;
};

} // namespace

// The cutter's size is read through m_store, as the parameter has been moved from; this needs
// m_store declared before m_cutter.
SegmentCache::SegmentCache(std::shared_ptr<SegmentStore> store, std::string channel)
    : m_store(std::move(store)), m_channel(std::move(channel)), m_cutter(m_store->limits().segmentBytes)
{
}

SegmentCache::~SegmentCache()
{
    if (m_segment)
        m_store->End(m_segment);
}

void SegmentCache::Break()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_cutter.BreakSegment();
}

void SegmentCache::Add(const OggPage& page, bool header)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const SegmentCutter::Step step = m_cutter.Next(page, header);
    if (step == SegmentCutter::Step::Skip)
        return;
    if (step == SegmentCutter::Step::StartSegment) {
        if (m_segment)
            m_store->End(m_segment);
        m_segment = m_store->Begin(m_channel, m_cutter.Headers());
    }
    // What the disk could not take is lost: the next segment begins afresh.
    if (!m_segment || !m_store->Append(m_segment, page)) {
        // With the id at zero, neither the destructor nor the next start ends this segment.
        m_segment = 0;
        m_cutter.BreakSegment();
    }
}

bool SegmentCache::HasAudio() const
{
    return m_store->HasAudio(m_channel);
}

bool SegmentCache::CheckAudio()
{
    return m_store->CheckAudio(m_channel);
}

std::size_t SegmentCache::Bytes() const
{
    return m_store->Bytes(m_channel);
}

std::unique_ptr<CacheReader> SegmentCache::ReadFromOldest() const
{
    // The reader shares ownership of the store, so it may outlive this cache.
    return std::make_unique<SegmentCacheReader>(m_store, m_channel);
}
