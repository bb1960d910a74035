#pragma once
#include "stream/OggHeaderPackets.h"
#include "stream/OggPage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The chain a page belongs to: its serial, its header pages and what they say.
struct OggChain {
    std::uint32_t serial = 0;
    std::vector<OggPage> headers;
    std::vector<std::uint8_t> decodingKey;
    std::uint32_t sampleRate = 0; // of the granule positions; 0 when unknown
};

// The one place that tells header pages from audio: every page the server
// sends is tagged here once, and whatever comes after reads the tags. A page
// is a header while its chain's header packets are incomplete (counted by
// codec); the chain's header pages are bounded, and a chain that goes beyond
// the bound is dropped as damaged until the next chain begins.
class PageTagger {
public:
    static constexpr std::size_t kMaxHeaderBytes = 1u << 20;

    enum class Kind {
        Header, // one of the chain's header pages
        Audio,  // a page of a chain whose headers are all in
        Stray,  // another logical stream, a chain begun elsewhere, or damage
    };

    struct Tag {
        Kind kind = Kind::Stray;
        bool chainStart = false; // the chain's first page
        std::shared_ptr<const OggChain> chain; // set for Header and Audio
    };

    Tag Next(const OggPage& page);
    void Clear() { *this = PageTagger(); }

    // Header bytes held for a chain still collecting.
    std::size_t CollectingBytes() const { return m_collectingBytes; }

private:
    std::shared_ptr<const OggChain> m_chain;
    std::shared_ptr<OggChain> m_collecting;
    OggHeaderPackets m_packets;
    std::size_t m_collectingBytes = 0;
};
