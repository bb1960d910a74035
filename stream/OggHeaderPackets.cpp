/*
 * Gathers the header packets of a Vorbis or Opus chain from its pages and derives a key for
 * comparing chains. Add joins segments into packets until Complete, which asks Needed how many the
 * codec has; DecodingKey stays empty until then.
 */
#include "stream/OggHeaderPackets.h"

#include <cstring>

bool OggHeaderPackets::Add(const OggPage& page)
{
    const std::uint8_t* body = page.Body();
    std::size_t position = 0;
    // Stopping at Complete keeps audio packets that share the page with the last header out of the
    // list.
    for (int i = 0; i < page.SegmentCount() && !Complete(); ++i) {
        const std::uint8_t lacing = page.Lacing(i);
        m_partial.insert(m_partial.end(), body + position, body + position + lacing);
        position += lacing;
        // A lacing below 255 ends the packet: 255, 10 is one packet of 265 bytes, and 255, 0 one
        // of exactly 255. Otherwise m_partial carries the start over to the next page.
        if (lacing < 255) {
            m_packets.push_back(std::move(m_partial));
            m_partial.clear();
        }
    }
    return Complete();
}

std::size_t OggHeaderPackets::Needed() const
{
    // Until the first packet has named the codec, at least one more is needed.
    if (m_packets.empty())
        return 1;
    const std::vector<std::uint8_t>& first = m_packets.front();
    if (first.size() >= 7 && first[0] == 1 && std::memcmp(first.data() + 1, "vorbis", 6) == 0)
        return 3;
    if (first.size() >= 8 && std::memcmp(first.data(), "OpusHead", 8) == 0)
        return 2;
    return 1;
}

bool OggHeaderPackets::Complete() const
{
    return !m_packets.empty() && m_packets.size() >= Needed();
}

std::vector<std::uint8_t> OggHeaderPackets::DecodingKey() const
{
    std::vector<std::uint8_t> key;
    if (!Complete())
        return key;
    key = m_packets.front();
    // Three packets mean Vorbis, whose setup header is the third.
    if (Needed() == 3)
        key.insert(key.end(), m_packets[2].begin(), m_packets[2].end());
    return key;
}

std::uint32_t OggHeaderPackets::SampleRate(const OggPage& firstPage)
{
    const std::uint8_t* body = firstPage.Body();
    const std::size_t size = firstPage.BodySize();
    // Vorbis identification header: type 1, "vorbis", version, channels, rate.
    if (size >= 16 && body[0] == 1 && std::memcmp(body + 1, "vorbis", 6) == 0)
        return body[12] | (body[13] << 8) | (body[14] << 16) | (static_cast<std::uint32_t>(body[15]) << 24);
    // Opus counts its granule at 48 kHz whatever the input rate was.
    if (size >= 8 && std::memcmp(body, "OpusHead", 8) == 0)
        return 48000;
    return 0;
}
