/*
 * Keeps a channel's pages in memory as a queue of segments, each opening with copies of its
 * chain's header pages. Add lets the cutter place each page and then drops whole segments from the
 * front while the cap is exceeded. A reader holds only a cursor, a segment id and a page index, so
 * its segment may be dropped between two calls, and Next then moves it to one still held. One
 * mutex guards the queue, the byte count and the cutter.
 */
#include "stream/PageCache.h"

namespace {

class MemoryCacheReader : public CacheReader {
public:
    explicit MemoryCacheReader(const PageCache* cache) : m_cache(cache), m_cursor(cache->Oldest()) {}

    Step Next(OggPage* page, bool* jump) override
    {
        return m_cache->Next(&m_cursor, page, jump) ? Step::Page : Step::Nothing;
    }

private:
    const PageCache* m_cache; // kept alive by the reader's owner, who holds the cache
    PageCache::Cursor m_cursor;
};

} // namespace

void PageCache::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_segments.clear();
    m_bytes = 0;
    m_cutter.Clear();
}

void PageCache::StartSegment()
{
    Segment segment;
    // Ids rise by one and Clear does not reset them, so a cursor from before a Clear cannot match
    // a later segment by chance.
    segment.id = m_nextId++;
    segment.pages = m_cutter.Headers();
    segment.headerPages = segment.pages.size();
    for (const OggPage& page : segment.pages)
        segment.bytes += page.Size();
    m_bytes += segment.bytes;
    m_segments.push_back(std::move(segment));
}

void PageCache::Break()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_cutter.BreakSegment();
}

void PageCache::Add(const OggPage& page, bool header)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const SegmentCutter::Step step = m_cutter.Next(page, header);
    if (step == SegmentCutter::Step::Skip)
        return;
    if (step == SegmentCutter::Step::StartSegment)
        StartSegment();
    // A segment exists here: after construction or Clear the cutter skips pages until headers
    // come, and then answers StartSegment before any Append.
    Segment& segment = m_segments.back();
    segment.pages.push_back(page);
    segment.bytes += page.Size();
    m_bytes += page.Size();
    // The newest segment stays even when it alone exceeds the cap, as it is still being filled.
    while (m_bytes > m_maxBytes && m_segments.size() > 1) {
        m_bytes -= m_segments.front().bytes;
        m_segments.pop_front();
    }
}

std::size_t PageCache::Bytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes;
}

bool PageCache::HasAudioLocked() const
{
    for (const Segment& segment : m_segments)
        if (segment.pages.size() > segment.headerPages)
            return true;
    return false;
}

bool PageCache::HasAudio() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return HasAudioLocked();
}

std::unique_ptr<CacheReader> PageCache::ReadFromOldest() const
{
    return std::make_unique<MemoryCacheReader>(this);
}

PageCache::Cursor PageCache::Oldest() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    Cursor cursor;
    if (!m_segments.empty())
        cursor.segment = m_segments.front().id;
    return cursor;
}

bool PageCache::Next(Cursor* cursor, OggPage* page, bool* jump) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Also ensures that front and back below have a segment. The lock is held already and is not
    // recursive, so HasAudio would not do here.
    if (!HasAudioLocked())
        return false;
    *jump = false;
    for (int guardCount = 0; guardCount < 2 * static_cast<int>(m_segments.size()) + 2; ++guardCount) {
        // The cursor's segment, or the oldest one if it has gone.
        const Segment* segment = nullptr;
        for (const Segment& s : m_segments)
            if (s.id >= cursor->segment) {
                segment = &s;
                break;
            }
        // With segments 4 to 6 held, a cursor at 2 moves to the start of 4.
        if (!segment || segment->id != cursor->segment) {
            segment = segment ? segment : &m_segments.front();
            cursor->segment = segment->id;
            cursor->page = 0;
            *jump = true;
        }
        if (cursor->page < segment->pages.size()) {
            if (cursor->page == 0)
                *jump = true;
            *page = segment->pages[cursor->page++];
            return true;
        }
        // On to the next segment, or back to the oldest after the newest.
        cursor->segment = segment->id == m_segments.back().id ? m_segments.front().id : segment->id + 1;
        cursor->page = 0;
    }
    return false;
}
