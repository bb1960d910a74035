#include "stream/SegmentCutter.h"

void SegmentCutter::Clear()
{
    m_currentBytes = 0;
    m_headers.clear();
    m_chainOpen = false;
    m_needStart = false;
}

SegmentCutter::Step SegmentCutter::Next(const OggPage& page, bool header)
{
    if (header) {
        if (page.IsFirst())
            m_headers.clear();
        m_headers.push_back(page);
        m_chainOpen = true;
        m_needStart = true;
        return Step::Skip;
    }
    if (!m_chainOpen || m_headers.empty() || page.Serial() != m_headers.front().Serial())
        return Step::Skip;
    Step step = Step::Append;
    // A segment begins with a whole packet: never at a continued page.
    if ((m_needStart || m_currentBytes >= m_segmentBytes) && !page.IsContinued())
        step = Step::StartSegment;
    else if (m_needStart)
        return Step::Skip; // the rest of a packet whose start was lost
    if (step == Step::StartSegment) {
        m_needStart = false;
        m_currentBytes = 0;
        for (const OggPage& header : m_headers)
            m_currentBytes += header.Size();
    }
    m_currentBytes += page.Size();
    if (page.IsLast())
        m_chainOpen = false;
    return step;
}
