/*
 * Queues Ogg pages from one thread and serves them as a byte stream to the engine's reads on
 * another. PushLive adds pages and wakes a waiting reader; Read drains m_out and has FillLocked
 * refill it from the queue through the splicer. One mutex guards all of this state, and the
 * functions ending in Locked expect it to be held. After Quit, pushes are ignored and reads return
 * 0 until Reset.
 */
#include "player/StreamFeed.h"

#include <chrono>
#include <cstring>

void StreamFeed::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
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
        // Set under the lock, so that a reader cannot check the flag, miss the change and then
        // sleep through the wake-up.
        std::lock_guard<std::mutex> guard(m_lock);
        m_quit = true;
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
            // The first page that is not a header completes the set. Until then m_headers keeps
            // the previous chain's pages, so an engine that opens midway never gets a partial set.
            m_headers.swap(m_collecting);
            m_collecting.clear();
        }
        m_queuedBytes += page.Size();
        m_queue.push_back(Entry{std::move(page), jump, header});
        // The page just pushed can stay even if it alone is over the limit, because the last entry
        // is not dropped.
        while (m_queuedBytes > kMaxQueuedBytes && m_queue.size() > 1)
            DropOldestLocked();
    }
    m_wake.notify_all();
}

void StreamFeed::DropOldestLocked()
{
    // Headers are passed over because the pages after them cannot be decoded without them. The
    // page that follows the gap is marked as a jump, so the splicer learns that it does not
    // continue the one before.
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
    // Walking backwards while pushing to the front keeps the headers in their original order.
    // Their sizes are added because m_queuedBytes must equal the sum over the queue.
    for (auto it = m_headers.rbegin(); it != m_headers.rend(); ++it) {
        m_queuedBytes += it->Size();
        m_queue.push_front(Entry{*it, false, true});
    }
    if (!m_queue.empty())
        m_queue.front().jump = true;
}

bool StreamFeed::FillLocked()
{
    std::vector<OggPage> pages;
    // The splicer may give out nothing for an entry, so keep feeding it until a page comes out or
    // the queue is empty.
    while (pages.empty() && !m_queue.empty()) {
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= entry.page.Size();
        m_splicer.Add(std::move(entry.page), entry.jump, &pages);
    }
    if (pages.empty())
        return false;
    m_out.clear();
    m_outPosition = 0;
    for (const OggPage& page : pages)
        m_out.insert(m_out.end(), page.Bytes().begin(), page.Bytes().end());
    return true;
}

ssize_t StreamFeed::Read(unsigned char* buffer, std::size_t length)
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        if (m_quit)
            return 0;
        // Refill only once m_out is used up, since FillLocked overwrites it. With 5000 bytes ready
        // and a length of 4096, one read returns 4096 and the next 904.
        if (m_outPosition < m_out.size() || FillLocked()) {
            const std::size_t count = std::min(length, m_out.size() - m_outPosition);
            std::memcpy(buffer, m_out.data() + m_outPosition, count);
            m_outPosition += count;
            m_position += count;
            return static_cast<ssize_t>(count);
        }
        // The wait releases the lock, so pages can be pushed meanwhile; on waking, the loop checks
        // everything again.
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
    // Opening sets the position to 0, so a seek to 0 succeeds until the first bytes are read.
    return offset == feed->m_position ? 0 : -1;
}

// Nothing to release: the data pointer is the feed itself, which the engine does not own.
void StreamFeed::CloseCallback(void*) {}
