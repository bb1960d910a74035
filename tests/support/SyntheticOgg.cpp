/*
 * Builds small Ogg pages with Vorbis-like packets for tests. MakeOggPage lays out header, lacing
 * and body, and the page functions feed it packets made of filler bytes. The packets have
 * recognisable starts but hold no decodable sound. VorbisAudioPage stamps each page with its
 * sequence number, and AudioMark reads that back.
 */
#include "tests/support/SyntheticOgg.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes the lowest byte first: 44100 in four bytes becomes 44 AC 00 00 in hex. The caller makes
// sure that bytes reaches to at + count.
void PutLittle(OggBytes& bytes, std::size_t at, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// size must be at least 7, for the type byte and the six letters.
OggBytes Tagged(std::uint8_t type, std::size_t size, std::uint8_t fill)
{
    OggBytes packet(size, fill);
    packet[0] = type;
    std::memcpy(packet.data() + 1, "vorbis", 6);
    return packet;
}

} // namespace

OggPage MakeOggPage(std::uint32_t serial, std::uint32_t sequence, std::int64_t granule, std::uint8_t flags,
                    const std::vector<OggBytes>& packets, bool lastOpen)
{
    OggBytes lacing;
    OggBytes body;
    for (std::size_t p = 0; p < packets.size(); ++p) {
        std::size_t left = packets[p].size();
        // A length is stored as 255s and one smaller value: 300 gives 255, 45, and 255 gives 255,
        // 0.
        while (left >= 255) {
            lacing.push_back(255);
            left -= 255;
        }
        // Leaving out the smaller value marks the packet as continuing on the next page. Its size
        // must then be a multiple of 255, or the body would hold bytes that the lacing does not
        // count.
        if (!(lastOpen && p + 1 == packets.size()))
            lacing.push_back(static_cast<std::uint8_t>(left));
        body.insert(body.end(), packets[p].begin(), packets[p].end());
    }
    OggBytes bytes(OggPage::kHeaderSize, 0);
    std::memcpy(bytes.data(), "OggS", 4);
    bytes[5] = flags;
    PutLittle(bytes, 6, static_cast<std::uint64_t>(granule), 8);
    PutLittle(bytes, 14, serial, 4);
    PutLittle(bytes, 18, sequence, 4);
    // The count is a single byte, so the packets of one page may need at most 255 lacing values.
    bytes[26] = static_cast<std::uint8_t>(lacing.size());
    bytes.insert(bytes.end(), lacing.begin(), lacing.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    OggPage page(std::move(bytes));
    page.UpdateChecksum();
    return page;
}

std::vector<OggPage> VorbisHeaderPages(std::uint32_t serial, std::uint32_t rate, std::uint8_t setupByte)
{
    OggBytes identification = Tagged(1, 30, 0);
    PutLittle(identification, 7, 0, 4); // version
    identification[11] = 2;             // channels
    PutLittle(identification, 12, rate, 4);
    identification[28] = 0xB8;
    identification[29] = 1;
    const OggBytes comment = Tagged(3, 40, 'c');
    const OggBytes setup = Tagged(5, 300, setupByte);
    // The headers take sequence numbers 0 and 1, so audio pages that follow on start at 2.
    return {MakeOggPage(serial, 0, 0, OggPage::kFirst, {identification}),
            MakeOggPage(serial, 1, 0, 0, {comment, setup})};
}

OggPage VorbisAudioPage(std::uint32_t serial, std::uint32_t sequence, std::int64_t granule, std::size_t bytes)
{
    // At least four bytes, to leave room for the mark.
    OggBytes packet(std::max<std::size_t>(bytes, 4), 0x5A);
    // Marked with its sequence number, to be told apart wherever it goes.
    PutLittle(packet, 0, sequence, 4);
    return MakeOggPage(serial, sequence, granule, 0, {packet});
}

OggBytes BytesOf(const std::vector<OggPage>& pages)
{
    OggBytes bytes;
    for (const OggPage& page : pages)
        bytes.insert(bytes.end(), page.Bytes().begin(), page.Bytes().end());
    return bytes;
}

std::uint32_t AudioMark(const OggPage& page)
{
    // A body too short for a mark gives 0, the same as a page marked 0.
    if (page.BodySize() < 4)
        return 0;
    const std::uint8_t* body = page.Body();
    return body[0] | (body[1] << 8) | (body[2] << 16) | (static_cast<std::uint32_t>(body[3]) << 24);
}
