// The rate of a chain's granule positions, from its first page: what tells the
// feed how many seconds of audio it holds.
#include "stream/OggHeaderPackets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a one-packet page by hand. The body must stay under 255 bytes: its size goes into a
// single lacing byte, where 255 would mean the packet goes on.
OggPage Page(std::uint8_t flags, std::int64_t granule, const std::vector<std::uint8_t>& body)
{
    std::vector<std::uint8_t> bytes = {'O', 'g', 'g', 'S', 0, flags};
    // Lowest byte first; the cast to unsigned keeps the shifts plain for negative positions too.
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(granule) >> (8 * i)));
    bytes.insert(bytes.end(), {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); // serial, sequence, checksum
    bytes.push_back(1);
    bytes.push_back(static_cast<std::uint8_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    OggPage page(bytes);
    // Comes last, since the checksum covers the header and the body.
    page.UpdateChecksum();
    return page;
}

std::vector<std::uint8_t> VorbisIdentification(std::uint32_t rate)
{
    // The rate follows at offset 12, lowest byte first: 44100 is 0xAC44, so 44 AC 00 00.
    std::vector<std::uint8_t> body = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 2};
    for (int i = 0; i < 4; ++i)
        body.push_back(static_cast<std::uint8_t>(rate >> (8 * i)));
    body.resize(30, 0);
    return body;
}

std::vector<std::uint8_t> Text(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> Shortened(std::vector<std::uint8_t> bytes, std::size_t size)
{
    // At 14 bytes the cut falls inside the rate, after 44 AC: those two bytes alone would still
    // read as 44100, yet 0 is expected.
    bytes.resize(size);
    return bytes;
}

} // namespace

TEST(OggSampleRateTest, ComesFromTheFirstPageOfTheCodecsWeKnow)
{
    // A rate of 0 means that none could be told from the page.
    const struct {
        const char* what;
        std::vector<std::uint8_t> body;
        std::uint32_t rate;
    } cases[] = {
        {"Vorbis at 44.1 kHz", VorbisIdentification(44100), 44100},
        {"Vorbis at 22.05 kHz", VorbisIdentification(22050), 22050},
        {"Opus, counted at 48 kHz", Text("OpusHead\x01\x02\x38\x01\x80\xbb\0\0\0\0\0"), 48000},
        {"FLAC", Text("\x7f" "FLAC\x01\x00\x00\x01" "fLaC\0\0\0\0\0\0\0\0\0\0\0\0"), 0},
        {"Vorbis cut short", Shortened(VorbisIdentification(44100), 14), 0},
        {"a Vorbis comment header", Text("\x03vorbis and some more bytes"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OggHeaderPackets::SampleRate(Page(OggPage::kFirst, 0, c.body)), c.rate) << c.what;
}
