#pragma once
#include "player/OggPage.h"

#include <cstdint>
#include <deque>
#include <vector>

// The recent pages of one channel, in segments cut at page boundaries, each
// beginning with a copy of its chain's header pages so that it plays on its
// own. The oldest segments go first once the cap is reached. A cursor plays
// the segments in order and starts again at the oldest after the newest.
class PageCache {
public:
    struct Cursor {
        std::uint64_t segment = 0;
        std::size_t page = 0;
    };

    explicit PageCache(std::size_t maxBytes = 64u << 20, std::size_t segmentBytes = 1u << 20)
        : m_maxBytes(maxBytes), m_segmentBytes(segmentBytes)
    {
    }

    // Every page as the server sent it, in order.
    void Add(const OggPage& page);
    void Clear();

    // True when there is audio to play.
    bool HasAudio() const;
    std::size_t Bytes() const { return m_bytes; }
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

    std::size_t m_maxBytes;
    std::size_t m_segmentBytes;
    std::deque<Segment> m_segments;
    std::uint64_t m_nextId = 1;
    std::size_t m_bytes = 0;

    std::vector<OggPage> m_headers;
    bool m_collecting = false;
    bool m_chainOpen = false; // the newest segment takes the pages that follow
};
