/*
 * Follows one chain at a time. A first page opens a chain and drops the one before, pages with its
 * serial are gathered as headers until the packet counter finds them complete, and the chain then
 * becomes the one that audio pages are matched against.
 */
#include "stream/PageTagger.h"

PageTagger::Tag PageTagger::Next(const OggPage& page)
{
    Tag tag;
    if (page.IsFirst()) {
        m_collecting = std::make_shared<OggChain>();
        m_collecting->serial = page.Serial();
        m_collecting->sampleRate = OggHeaderPackets::SampleRate(page);
        m_packets = OggHeaderPackets();
        m_collectingBytes = 0;
        m_chain.reset();
        tag.chainStart = true;
    }
    if (m_collecting && page.Serial() == m_collecting->serial) {
        m_collectingBytes += page.Size();
        if (m_collectingBytes > kMaxHeaderBytes) {
            // No codec's headers are this large: a damaged or hostile chain.
            m_collecting.reset();
            m_packets = OggHeaderPackets();
            m_collectingBytes = 0;
            return Tag();
        }
        m_collecting->headers.push_back(page);
        tag.kind = Kind::Header;
        tag.chain = m_collecting;
        if (m_packets.Add(page)) {
            m_collecting->decodingKey = m_packets.DecodingKey();
            // Header tags given out earlier share this object, so the decoding key set just above
            // shows through them too.
            m_chain = std::move(m_collecting);
            m_collecting.reset();
            m_packets = OggHeaderPackets();
            m_collectingBytes = 0;
        }
        return tag;
    }
    if (m_chain && page.Serial() == m_chain->serial) {
        tag.kind = Kind::Audio;
        tag.chain = m_chain;
    }
    return tag;
}
