#pragma once
#include "stream/OggPage.h"

#include <cstdint>
#include <vector>

// The header packets at the start of an Ogg chain, gathered page by page.
class OggHeaderPackets {
public:
    // Feeds the next page of the chain; true once every header packet is in.
    bool Add(const OggPage& page);
    bool Complete() const;
    // The packets that decide whether two chains decode alike: identification
    // and setup (the comment header changes with the titles and is left out).
    std::vector<std::uint8_t> DecodingKey() const;

    // The rate of the granule positions of a chain, read from its first page
    // (the identification header); 0 for a codec it does not know.
    static std::uint32_t SampleRate(const OggPage& firstPage);

private:
    std::size_t Needed() const;

    std::vector<std::vector<std::uint8_t>> m_packets;
    std::vector<std::uint8_t> m_partial;
};
