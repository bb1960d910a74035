#pragma once
#include "stream/ChannelCache.h"
#include "stream/OggPage.h"
#include "stream/SegmentCutter.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// A channel's cache in memory, for when no cache folder can be used. The
// oldest segments go first once the cap is reached. A cursor plays the
// segments in order and starts again at the oldest after the newest.
class PageCache : public ChannelCache {
public:
    struct Cursor {
        std::uint64_t segment = 0;
        std::size_t page = 0;
    };

    explicit PageCache(std::size_t maxBytes = 64u << 20, std::size_t segmentBytes = 1u << 20)
        : m_maxBytes(maxBytes), m_cutter(segmentBytes)
    {
    }

    void Add(const OggPage& page, bool header) override;
    void Break() override;
    void Clear();

    bool HasAudio() const override;
    std::size_t Bytes() const override;
    std::unique_ptr<CacheReader> ReadFromOldest() const override;

    // A cursor at the oldest segment's first page.
    Cursor Oldest() const;
    // The page under the cursor, then moves it on; jump tells that the page
    // does not follow the one given before (a new segment, or the loop).
    bool Next(Cursor* cursor, OggPage* page, bool* jump) const;

private:
    struct Segment {
        std::uint64_t id = 0;
        std::vector<OggPage> pages;
        std::size_t headerPages = 0;
        std::size_t bytes = 0;
    };

    void StartSegment();
    bool HasAudioLocked() const;

    mutable std::mutex m_lock;
    std::size_t m_maxBytes;
    SegmentCutter m_cutter;
    std::deque<Segment> m_segments;
    std::uint64_t m_nextId = 1;
    std::size_t m_bytes = 0;
};
