#include "stream/OggStreamSplicer.h"

namespace {

// A step between pages that no real stream takes (ten seconds at 48 kHz).
constexpr std::int64_t kLargestStep = 480000;
constexpr std::int64_t kDefaultStep = 1024;

// Granule positions come from the network and may hold anything: moving one
// wraps around as 64-bit positions do rather than overflow.
std::int64_t Sum(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

std::int64_t Difference(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

} // namespace

void OggStreamSplicer::Add(OggPage page, bool jump, std::vector<OggPage>* out)
{
    if (jump)
        m_pendingJump = true;

    if (page.IsFirst()) {
        m_collecting = true;
        m_pendingJump = false;
        m_inputSerial = page.Serial();
        m_headerPages.clear();
        m_headerPackets = OggHeaderPackets();
    }
    if (page.Serial() != m_inputSerial)
        return; // another logical stream multiplexed in, or a stray page
    if (m_collecting) {
        const bool complete = m_headerPackets.Add(page);
        m_headerPages.push_back(std::move(page));
        if (complete)
            FinishHeaders(out);
        return;
    }
    if (!m_started)
        return; // joined a stream in its middle: wait for its headers

    if (m_pendingJump) {
        m_spliceNext = true;
        m_pendingJump = false;
    }
    if (m_spliceNext) {
        if (page.IsContinued())
            page.DropContinuedPart();
        if (page.Granule() == -1 || page.SegmentCount() == 0)
            return; // no packet ends here: wait for one that does
        // A packet that the last page left open is closed, cut short.
        if (m_lastEndsInsidePacket && !page.CloseOpenPacket())
            out->push_back(OggPage::Closing(m_serial, m_nextSequence++, m_lastGranule, true, false));
        m_lastEndsInsidePacket = false;
        m_offset = Difference(Sum(m_lastGranule, m_lastStep), page.Granule());
        m_spliceNext = false;
    }
    Emit(std::move(page), out);
}

void OggStreamSplicer::FinishHeaders(std::vector<OggPage>* out)
{
    m_collecting = false;
    const std::vector<std::uint8_t> key = m_headerPackets.DecodingKey();
    // After an end of stream only a new chain may follow.
    const bool interrupted = m_started && !m_lastWasEnd;
    if (interrupted && key == m_decodingKey) {
        // The same stream again: its headers were sent already.
        m_headerPages.clear();
        m_spliceNext = true;
        return;
    }
    // A new chain, under a serial number of its own: a chain that follows
    // an ended one under the same number would pass for it.
    std::uint32_t serial = m_headerPages.front().Serial();
    if (m_started && serial == m_serial)
        ++serial;
    if (interrupted)
        out->push_back(OggPage::Closing(m_serial, m_nextSequence++, m_lastGranule, m_lastEndsInsidePacket, true));
    m_started = true;
    m_serial = serial;
    m_nextSequence = 0;
    m_offset = 0;
    m_lastGranule = 0;
    m_lastStep = 0;
    m_spliceNext = false;
    m_decodingKey = key;
    for (OggPage& header : m_headerPages)
        Emit(std::move(header), out);
    m_headerPages.clear();
}

void OggStreamSplicer::Emit(OggPage page, std::vector<OggPage>* out)
{
    page.SetSerial(m_serial);
    page.SetSequence(m_nextSequence++);
    if (page.Granule() != -1) {
        const std::int64_t granule = Sum(page.Granule(), m_offset);
        const std::int64_t step = Difference(granule, m_lastGranule);
        if (granule > 0)
            m_lastStep = (step > 0 && step <= kLargestStep) ? step : (m_lastStep > 0 ? m_lastStep : kDefaultStep);
        m_lastGranule = granule;
        page.SetGranule(granule);
    }
    m_lastEndsInsidePacket = page.EndsInsidePacket();
    m_lastWasEnd = page.IsLast();
    page.UpdateChecksum();
    out->push_back(std::move(page));
}
