// The segment store in memory, as the player keeps it when no cache folder
// can be used: one cap over all channels with the oldest segments first, and
// a channel's reader that plays its segments in order and loops.
#include "stream/SegmentCache.h"
#include "stream/SegmentStore.h"
#include "tests/support/SyntheticOgg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kRate = 44100;
// Large enough that a few pages fill the 8000-byte segments used below.
constexpr std::size_t kAudioBytes = 1500;

// The tables name a channel by its index here.
const std::string kChannels[] = {SegmentStore::ChannelName("http://127.0.0.1/first.ogg"),
                                 SegmentStore::ChannelName("http://127.0.0.1/second.ogg")};

std::size_t SizeOf(const std::vector<OggPage>& pages)
{
    std::size_t size = 0;
    for (const OggPage& page : pages)
        size += page.Size();
    return size;
}

// The marks of the audio pages, in order. Header pages are left out by the first-page flag or a
// granule of 0, so audio in these tests must have a granule above 0. A mark is the sequence number
// the page was made with, and it survives the store's renumbering, so it tells which page came
// back.
std::vector<std::uint32_t> MarksOf(const std::vector<OggPage>& pages)
{
    std::vector<std::uint32_t> marks;
    for (const OggPage& page : pages)
        if (!page.IsFirst() && page.Granule() > 0)
            marks.push_back(AudioMark(page));
    return marks;
}

// The reader's next page, loading its segments as it asks; Nothing when it
// has none to give (or keeps asking for loads, which would be a fault).
CacheReader::Step NextPage(CacheReader& reader, OggPage* page, bool* jump)
{
    // Next only says that a load is due, and Load does it, so each load is followed by another
    // call of Next. The bound turns a reader that asks forever into a failed test instead of a
    // hang.
    for (int load = 0; load < 1000; ++load) {
        const CacheReader::Step step = reader.Next(page, jump);
        if (step != CacheReader::Step::NeedsLoad)
            return step;
        reader.Load();
    }
    return CacheReader::Step::Nothing;
}

TEST(SegmentStoreInMemory, TheCapDropsTheOldestSegmentsOfAllChannelsTogether)
{
    constexpr std::size_t kPagesPerSegment = 2;
    const std::vector<OggPage> headers = VorbisHeaderPages(7, kRate);
    // Each segment carries its own copy of the headers, so they count towards its size. The audio
    // page is made here without a size, so the sum holds only while the default equals
    // kAudioBytes.
    const std::size_t segmentSize = SizeOf(headers) + kPagesPerSegment * VorbisAudioPage(7, 2, 1).Size();
    // In the third case places 0, 1 and 2 go: both segments of channel 0 and the first of channel
    // 1. Age alone decides, with no share reserved for a channel.
    const struct {
        const char* what;
        std::vector<int> played;  // the channel of each segment, oldest first
        std::size_t capSegments;  // whole segments the cap holds
        std::vector<int> kept;    // the segments left, by their place in played
    } cases[] = {
        {"the channels in turn", {0, 1, 0, 1, 0, 1}, 3, {3, 4, 5}},
        {"one channel's run, then the other's", {0, 0, 0, 1, 1}, 3, {2, 3, 4}},
        {"a channel played long ago loses all it had", {0, 0, 1, 1, 1, 1}, 3, {3, 4, 5}},
        {"room for everything", {1, 0, 1}, 4, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SegmentStore::Limits limits;
        // Half a segment of slack: a cap of 3 becomes 3.5 segments, so the third fits and the
        // fourth pushes out the oldest, without depending on an exact fit.
        limits.maxBytes = c.capSegments * segmentSize + segmentSize / 2;
        limits.segmentBytes = segmentSize;
        const std::shared_ptr<SegmentStore> store = SegmentStore::InMemory(limits);
        ASSERT_TRUE(store);
        for (const std::string& channel : kChannels)
            ASSERT_TRUE(store->OpenChannel(channel));

        std::vector<std::uint64_t> ids;
        std::map<std::uint64_t, std::vector<std::uint32_t>> given; // audio marks by segment
        // Runs on through all segments and both channels, so no two audio pages in a case share a
        // mark. It starts at 2 to follow the header pages.
        std::uint32_t sequence = 2;
        for (const int channel : c.played) {
            const std::uint64_t id = store->Begin(kChannels[channel], headers);
            // 0 is the answer for a segment that could not be begun, and so never a valid id.
            ASSERT_NE(id, 0u);
            for (std::size_t i = 0; i < kPagesPerSegment; ++i, ++sequence) {
                ASSERT_TRUE(store->Append(id, VorbisAudioPage(7, sequence, sequence * 1024, kAudioBytes)));
                given[id].push_back(sequence);
            }
            store->End(id);
            ids.push_back(id);
        }

        // The store hands out the ids, so the expected places are turned into ids only now.
        std::map<std::uint64_t, int> expected; // segment -> channel
        for (const int place : c.kept)
            expected[ids[static_cast<std::size_t>(place)]] = c.played[static_cast<std::size_t>(place)];
        // NextSegment with 0 gives a channel's oldest segment, with an id the one after it, and
        // returns 0 at the end. The map therefore holds what each channel can still reach.
        std::map<std::uint64_t, int> left;
        for (int channel = 0; channel < 2; ++channel)
            for (std::uint64_t id = store->NextSegment(kChannels[channel], 0); id != 0;
                 id = store->NextSegment(kChannels[channel], id))
                left[id] = channel;
        EXPECT_EQ(left, expected);
        // Exact, not just below the cap: segments go whole, and a dropped one must no longer be
        // counted.
        EXPECT_EQ(store->TotalBytes(), c.kept.size() * segmentSize);
        EXPECT_EQ(store->Bytes(kChannels[0]) + store->Bytes(kChannels[1]), store->TotalBytes());
        for (int channel = 0; channel < 2; ++channel) {
            // A channel has audio only if one of its segments was kept; in the third case channel
            // 0 must report none.
            bool kept = false;
            for (const auto& [id, owner] : expected)
                kept = kept || owner == channel;
            EXPECT_EQ(store->HasAudio(kChannels[channel]), kept) << "channel " << channel;
        }

        // What is left reads back as it was given, numbered anew from 0; what
        // went reads as nothing.
        for (const std::uint64_t id : ids) {
            std::vector<OggPage> pages;
            const bool read = store->Read(id, &pages);
            EXPECT_EQ(read, expected.count(id) == 1) << "segment " << id;
            if (!read)
                continue;
            // Compared by mark, since the sequence numbers were changed on the way.
            EXPECT_EQ(MarksOf(pages), given[id]);
            for (std::size_t i = 0; i < pages.size(); ++i)
                EXPECT_EQ(pages[i].Sequence(), i);
        }
    }
}

// The newest pages of the stream, twice round: each segment from its headers
// on, the oldest again after the newest, nothing lost or repeated between.
TEST(SegmentStoreInMemory, AChannelsReaderPlaysItsSegmentsInOrderAndLoops)
{
    // The first case fits in one segment. In the second, 24 pages of 1500 bytes are split by the
    // 8000-byte limit but stay far below the cap. In the third, 60 pages make at least 90,000
    // bytes against a cap of 40,000, so the oldest must go.
    const struct {
        const char* what;
        std::size_t audioPages; // given to the cache
        std::size_t maxBytes;
        std::size_t segmentBytes;
        bool oldestDropped;
    } cases[] = {
        {"one segment", 6, 1u << 20, 1u << 20, false},
        {"several segments", 24, 1u << 20, 8000, false},
        {"several segments, the oldest dropped for the cap", 60, 40000, 8000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SegmentStore::Limits limits;
        limits.maxBytes = c.maxBytes;
        limits.segmentBytes = c.segmentBytes;
        const std::shared_ptr<SegmentStore> store = SegmentStore::InMemory(limits);
        ASSERT_TRUE(store && store->OpenChannel(kChannels[0]) && store->OpenChannel(kChannels[1]));
        // The other channel shares the cap, and never shows in this one's loop.
        SegmentCache other(store, kChannels[1]);
        // Serial 9 marks the other channel's pages; the check for serial 7 below would catch one
        // in the loop.
        for (const OggPage& page : VorbisHeaderPages(9, kRate))
            other.Add(page, true);
        other.Add(VorbisAudioPage(9, 2, 1024, kAudioBytes), false);

        const auto cache = std::make_shared<SegmentCache>(store, kChannels[0]);
        for (const OggPage& page : VorbisHeaderPages(7, kRate))
            cache->Add(page, true);
        for (std::uint32_t i = 0; i < c.audioPages; ++i)
            cache->Add(VorbisAudioPage(7, i + 2, (i + 1) * 1024, kAudioBytes), false);
        ASSERT_TRUE(cache->HasAudio());
        // Page i has mark i + 2, so the last of n pages has n + 1: six pages give marks 2 to 7.
        const std::uint32_t newest = static_cast<std::uint32_t>(c.audioPages + 1);
        // Nothing is added after this point, so the count holds for both rounds.
        const std::size_t segments = store->SegmentCount(kChannels[0]);

        const std::unique_ptr<CacheReader> reader = cache->ReadFromOldest();
        std::vector<std::uint32_t> rounds[2];
        std::size_t jumps[2] = {0, 0};
        std::uint32_t expectedSequence = 0;
        for (std::vector<std::uint32_t>& marks : rounds) {
            std::size_t bytes = 0;
            // The reader never says that a round is over, so a round is measured by size: as many
            // bytes as the cache holds. The equality after the loop shows that it ended on a
            // segment's edge.
            while (bytes < cache->Bytes()) {
                OggPage page;
                bool jump = false;
                ASSERT_EQ(NextPage(*reader, &page, &jump), CacheReader::Step::Page);
                // A jump must come with the first page of a segment and nowhere else, the return
                // from the newest segment to the oldest included.
                EXPECT_EQ(jump, page.IsFirst()) << "a jump inside a segment, or a segment without its headers";
                if (jump)
                    expectedSequence = 0;
                EXPECT_EQ(page.Serial(), 7u);
                EXPECT_EQ(page.Sequence(), expectedSequence++);
                // The distance from the array's start is the round's index, 0 or 1.
                jumps[&marks - rounds] += jump ? 1 : 0;
                if (!page.IsFirst() && page.Granule() > 0)
                    marks.push_back(AudioMark(page));
                bytes += page.Size();
            }
            EXPECT_EQ(bytes, cache->Bytes());
        }
        EXPECT_EQ(rounds[0], rounds[1]) << "the second round differs";
        // One jump for each segment. The second round has as many, because going back to the start
        // is a jump even with a single segment.
        EXPECT_EQ(jumps[0], segments);
        EXPECT_EQ(jumps[1], segments);
        ASSERT_FALSE(rounds[0].empty());
        EXPECT_EQ(rounds[0].back(), newest) << "the newest pages are missing";
        // Marks rise by one across segment edges too, so a page lost or doubled at a split shows
        // here.
        for (std::size_t i = 1; i < rounds[0].size(); ++i)
            EXPECT_EQ(rounds[0][i], rounds[0][i - 1] + 1) << "pages lost or repeated at " << i;
        // The first audio page has mark 2; a higher first mark means that the beginning was
        // dropped.
        EXPECT_EQ(rounds[0].front() > 2, c.oldestDropped);
        EXPECT_LE(store->TotalBytes(), c.maxBytes);
    }
}

// A reader goes on past a segment dropped under it, to the oldest one left.
TEST(SegmentStoreInMemory, AReaderGoesOnWhenItsSegmentIsDroppedUnderIt)
{
    SegmentStore::Limits limits;
    limits.maxBytes = 40000;
    limits.segmentBytes = 8000;
    const std::shared_ptr<SegmentStore> store = SegmentStore::InMemory(limits);
    ASSERT_TRUE(store && store->OpenChannel(kChannels[0]));
    const auto cache = std::make_shared<SegmentCache>(store, kChannels[0]);
    std::uint32_t sequence = 2;
    // Continues the numbering from call to call, so after each call the newest mark is sequence -
    // 1.
    const auto add = [&](std::size_t pages) {
        for (std::size_t i = 0; i < pages; ++i, ++sequence)
            cache->Add(VorbisAudioPage(7, sequence, sequence * 1024, kAudioBytes), false);
    };
    for (const OggPage& page : VorbisHeaderPages(7, kRate))
        cache->Add(page, true);
    add(20);

    const std::unique_ptr<CacheReader> reader = cache->ReadFromOldest();
    OggPage page;
    bool jump = false;
    // Taking one page puts the reader inside the oldest segment before anything is dropped.
    ASSERT_EQ(NextPage(*reader, &page, &jump), CacheReader::Step::Page);
    const std::uint64_t first = store->NextSegment(kChannels[0], 0);
    // Enough to drop the segment being read.
    add(12);
    // Checks that the drop really happened; otherwise the rest would pass without testing it. The
    // 32 audio pages make at least 48,000 bytes, over the cap of 40,000.
    ASSERT_NE(store->NextSegment(kChannels[0], 0), first);
    std::vector<std::uint32_t> marks;
    // Reads until the newest page, mark 33 here, has come. The limit of 200 stops a reader that
    // loops without ever reaching it.
    for (int i = 0; i < 200 && (marks.empty() || marks.back() != sequence - 1); ++i) {
        ASSERT_EQ(NextPage(*reader, &page, &jump), CacheReader::Step::Page);
        if (!page.IsFirst() && page.Granule() > 0)
            marks.push_back(AudioMark(page));
    }
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.back(), sequence - 1) << "the newest page never came";
    // The rest of the segment in hand, then on from the oldest one left.
    std::vector<OggPage> oldest;
    ASSERT_TRUE(store->Read(store->NextSegment(kChannels[0], 0), &oldest));
    const std::uint32_t oldestMark = MarksOf(oldest).front();
    // Splits what was read in two: pages of the segment in hand before this point, the segments
    // still stored from here on.
    const auto resumed = std::find(marks.begin(), marks.end(), oldestMark);
    ASSERT_NE(resumed, marks.end()) << "the oldest segment left was skipped";
    // From here the marks must be unbroken. Only the step into the oldest segment left may skip
    // numbers, as the pages between are gone.
    for (auto it = resumed + 1; it != marks.end(); ++it)
        EXPECT_EQ(*it, *(it - 1) + 1) << "pages lost or repeated after the drop";
    // Pages read before the split must all be older, so the reader never went back to dropped
    // audio after newer pages.
    for (auto it = marks.begin(); it != resumed; ++it)
        EXPECT_LT(*it, oldestMark) << "a dropped segment's page after the oldest left";
}

} // namespace
