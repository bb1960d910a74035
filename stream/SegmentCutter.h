#pragma once
#include "stream/OggPage.h"

#include <cstddef>
#include <vector>

// Decides, page by page, where a channel's pages go in a cache of segments:
// the header pages of a chain are held, the first audio page after them
// begins a segment, and a segment that has grown to its size ends before the
// next page that begins a packet.
class SegmentCutter {
public:
    enum class Step {
        Skip,         // not kept (a header page, or a chain whose headers were never seen)
        Append,       // goes at the end of the current segment
        StartSegment, // begins a new segment: Headers() first, then the page
    };

    explicit SegmentCutter(std::size_t segmentBytes) : m_segmentBytes(segmentBytes) {}

    // header: the page is one of its chain's header pages.
    Step Next(const OggPage& page, bool header);
    // The next audio page begins a new segment (pages were lost in between).
    void BreakSegment() { m_needStart = true; }
    void Clear();
    // The header pages of the current chain.
    const std::vector<OggPage>& Headers() const { return m_headers; }

private:
    std::size_t m_segmentBytes;
    std::size_t m_currentBytes = 0;
    std::vector<OggPage> m_headers;
    bool m_chainOpen = false; // the current segment takes the pages that follow
    bool m_needStart = false; // the next page that begins a packet begins a segment
};
