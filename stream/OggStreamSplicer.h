#pragma once
#include "stream/OggHeaderPackets.h"
#include "stream/OggPage.h"

#include <cstdint>
#include <vector>

// Rewrites the pages of one or more Ogg sources (live connections one after
// another, pages from the cache) into what the engine sees as one logical
// stream: one serial number, identification and setup headers sent once, page
// numbers and granule positions that go on across every switch. A source whose
// headers differ, or a chain that the source itself ended and began anew, is
// passed on as a new chained stream.
class OggStreamSplicer {
public:
    // jump: the page does not follow the previous one given here (a new
    // connection, pages left out, a switch between sources).
    void Add(OggPage page, bool jump, std::vector<OggPage>* out);
    void Reset() { *this = OggStreamSplicer(); }

    bool Started() const { return m_started; }
    std::uint32_t OutputSerial() const { return m_serial; }

private:
    void FinishHeaders(std::vector<OggPage>* out);
    void Emit(OggPage page, std::vector<OggPage>* out);

    bool m_started = false;
    std::uint32_t m_serial = 0;
    std::uint32_t m_nextSequence = 0;
    std::int64_t m_lastGranule = 0;
    std::int64_t m_lastStep = 0;
    std::int64_t m_offset = 0;
    bool m_lastEndsInsidePacket = false;
    bool m_lastWasEnd = false;
    bool m_pendingJump = false;
    bool m_spliceNext = false;

    std::uint32_t m_inputSerial = 0;
    std::vector<std::uint8_t> m_decodingKey;

    // Header pages of a source being read, held until every header packet is in.
    bool m_collecting = false;
    std::vector<OggPage> m_headerPages;
    OggHeaderPackets m_headerPackets;
};
