/*
 * Keeps a channel's recent Ogg pages in segments and plays them back in a loop. Add gathers a
 * chain's header pages, opens a segment with a copy of them at the first page after, and drops the
 * oldest segments over the cap. Next walks a caller's cursor through the segments, finding its
 * place again when its segment has been dropped.
 */
#include "player/PageCache.h"

void PageCache::Clear()
{
    // m_nextId is left running, so a cursor from before the clear cannot match a new segment by
    // its id.
    m_segments.clear();
    m_bytes = 0;
    m_headers.clear();
    m_collecting = false;
    m_chainOpen = false;
}

void PageCache::StartSegment()
{
    Segment segment;
    segment.id = m_nextId++;
    segment.pages = m_headers;
    segment.headerPages = m_headers.size();
    for (const OggPage& page : m_headers)
        segment.bytes += page.Size();
    m_bytes += segment.bytes;
    m_segments.push_back(std::move(segment));
}

void PageCache::Add(const OggPage& page)
{
    if (page.IsFirst()) {
        m_headers.clear();
        m_collecting = true;
        m_chainOpen = false;
    }
    // After a chain's first page, a granule of 0 marks a further header; the first page with
    // another value ends the headers.
    if (m_collecting && (page.IsFirst() || page.Granule() == 0)) {
        m_headers.push_back(page);
        return;
    }
    if (m_collecting) {
        m_collecting = false;
        StartSegment();
        m_chainOpen = true;
    }
    // The m_chainOpen test must come first: without an open chain m_headers may be empty.
    if (!m_chainOpen || page.Serial() != m_headers.front().Serial())
        return; // pages of a chain whose headers were never seen
    // A page that continues a packet stays with the page before it, so a segment may grow past
    // m_segmentBytes.
    if (m_segments.back().bytes >= m_segmentBytes && !page.IsContinued())
        StartSegment();
    Segment& segment = m_segments.back();
    segment.pages.push_back(page);
    segment.bytes += page.Size();
    m_bytes += page.Size();
    if (page.IsLast())
        m_chainOpen = false;
    // The newest segment stays even when it alone is over the cap, as back() is used for the pages
    // that follow.
    while (m_bytes > m_maxBytes && m_segments.size() > 1) {
        m_bytes -= m_segments.front().bytes;
        m_segments.pop_front();
    }
}

bool PageCache::HasAudio() const
{
    // A segment can hold headers alone, when the page that opened it was of another stream.
    for (const Segment& segment : m_segments)
        if (segment.pages.size() > segment.headerPages)
            return true;
    return false;
}

PageCache::Cursor PageCache::Oldest() const
{
    Cursor cursor;
    if (!m_segments.empty())
        cursor.segment = m_segments.front().id;
    return cursor;
}

bool PageCache::Next(Cursor* cursor, OggPage* page, bool* jump) const
{
    if (!HasAudio())
        return false;
    *jump = false;
    for (int guard = 0; guard < 2 * static_cast<int>(m_segments.size()) + 2; ++guard) {
        // The cursor's segment, or the oldest one if it has gone.
        const Segment* segment = nullptr;
        for (const Segment& s : m_segments)
            if (s.id >= cursor->segment) {
                segment = &s;
                break;
            }
        // A dropped segment sends the cursor to the oldest one left: with 5 to 9 kept, a cursor at
        // 3 goes to 5, page 0.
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
        // Ids have no gaps, as segments leave only from the front, so id + 1 names the next one.
        cursor->page = 0;
    }
    return false;
}
