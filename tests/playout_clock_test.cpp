// How far ahead of the engine's playing the fed audio reaches, worked out from
// the pages' granule positions and the stream's sample rate.
#include "player/PlayoutClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = PlayoutClock::Clock;

OggPage Page(std::uint8_t flags, std::int64_t granule, const std::vector<std::uint8_t>& body)
{
    std::vector<std::uint8_t> bytes = {'O', 'g', 'g', 'S', 0, flags};
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(granule) >> (8 * i)));
    bytes.insert(bytes.end(), {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); // serial, sequence, checksum
    bytes.push_back(1);
    bytes.push_back(static_cast<std::uint8_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    OggPage page(bytes);
    page.UpdateChecksum();
    return page;
}

std::vector<std::uint8_t> VorbisIdentification(std::uint32_t rate)
{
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
    bytes.resize(size);
    return bytes;
}

OggPage Audio(std::int64_t granule)
{
    return Page(0, granule, std::vector<std::uint8_t>(40, 0x55));
}

long long Milliseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

} // namespace

TEST(PlayoutClockTest, SampleRateComesFromTheFirstPageOfTheCodecsWeKnow)
{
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
        EXPECT_EQ(PlayoutClock::SampleRate(Page(OggPage::kFirst, 0, c.body)), c.rate) << c.what;
}

// Three pages of 22528 samples at 44.1 kHz handed over at once: the first
// page's length is not in the granules and is taken as its successor's.
TEST(PlayoutClockTest, AheadIsTheAudioHandedOverLessTheTimeSinceItBegan)
{
    PlayoutClock clock;
    const Clock::time_point start = Clock::now();
    clock.Fed(Page(OggPage::kFirst, 0, VorbisIdentification(44100)), start);
    clock.Fed(Page(0, 0, Text("\x03vorbis comment")), start);
    EXPECT_FALSE(clock.Known()) << "no audio yet";
    EXPECT_EQ(clock.Ahead(start), Clock::duration::zero());

    // Joined in the middle of the server's timeline.
    const std::int64_t joined = 90000000;
    for (int i = 0; i < 3; ++i)
        clock.Fed(Audio(joined + 22528 * i), start);
    ASSERT_TRUE(clock.Known());
    EXPECT_NEAR(Milliseconds(clock.Ahead(start)), 1533, 2);
    EXPECT_NEAR(Milliseconds(clock.Ahead(start + 1s)), 533, 2);
    EXPECT_NEAR(Milliseconds(clock.Ahead(start + 2s)), -467, 2);

    // Two more pages later on add their own length only.
    clock.Fed(Audio(joined + 22528 * 4), start + 1s);
    EXPECT_NEAR(Milliseconds(clock.Ahead(start + 1s)), 1554, 2);
}

TEST(PlayoutClockTest, JumpsInTheTimelineAndNewChainsAddNoTime)
{
    PlayoutClock clock;
    const Clock::time_point start = Clock::now();
    clock.Fed(Page(OggPage::kFirst, 0, VorbisIdentification(44100)), start);
    clock.Fed(Audio(44100), start);
    clock.Fed(Audio(88200), start); // 1 s, and 1 s taken for the first page
    EXPECT_NEAR(Milliseconds(clock.Ahead(start)), 2000, 2);

    clock.Fed(Audio(88200 + 44100 * 60), start); // a minute forward: not audio
    clock.Fed(Audio(88200 + 44100 * 30), start); // backwards: not audio
    EXPECT_NEAR(Milliseconds(clock.Ahead(start)), 2000, 2);

    // A new chain at another rate: its first page has no predecessor, the rest count at its rate.
    clock.Fed(Page(OggPage::kFirst, 0, VorbisIdentification(22050)), start);
    clock.Fed(Audio(22050), start);
    clock.Fed(Audio(33075), start);
    EXPECT_NEAR(Milliseconds(clock.Ahead(start)), 2500, 2);
}

TEST(PlayoutClockTest, AStreamOfAnUnknownCodecIsNeverKnown)
{
    PlayoutClock clock;
    const Clock::time_point start = Clock::now();
    clock.Fed(Page(OggPage::kFirst, 0, Text("\x7f" "FLAC\x01\x00\x00\x01" "fLaC\0\0\0\0")), start);
    for (int i = 1; i < 5; ++i)
        clock.Fed(Audio(4096 * i), start);
    EXPECT_FALSE(clock.Known());
    EXPECT_EQ(clock.Ahead(start + 1s), Clock::duration::zero());
}
