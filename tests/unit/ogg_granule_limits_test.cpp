// Granule positions near the ends of their 64-bit range, as damaged or hostile
// streams may carry them: the splicer goes on counting from where the stream
// it gave out stands. (An overflow here was found by fuzzing; the sanitizer
// build, QUORVANE_SANITIZE=1, stops at one.)
#include "stream/OggPage.h"
#include "stream/OggStreamSplicer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kSerial = 11;

OggPage Page(std::uint8_t flags, std::int64_t granule, std::uint32_t sequence, const std::string& packet)
{
    std::vector<std::uint8_t> bytes = {'O', 'g', 'g', 'S', 0, flags};
    bytes.resize(OggPage::kHeaderSize, 0);
    bytes[26] = 1;
    bytes.push_back(static_cast<std::uint8_t>(packet.size()));
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    OggPage page(bytes);
    page.SetGranule(granule);
    page.SetSerial(kSerial);
    page.SetSequence(sequence);
    page.UpdateChecksum();
    return page;
}

// An Opus chain's two header pages, then audio pages 960 samples apart.
std::vector<OggPage> Chain(const std::vector<std::int64_t>& granules)
{
    std::vector<OggPage> pages = {
        Page(OggPage::kFirst, 0, 0, std::string("OpusHead\x01\x01\x38\x01\x80\xbb\0\0\0\0\0", 19)),
        Page(0, 0, 1, std::string("OpusTags\0\0\0\0\0\0\0\0", 16)),
    };
    for (std::int64_t granule : granules)
        pages.push_back(Page(0, granule, static_cast<std::uint32_t>(pages.size()), std::string(40, '\xfc')));
    return pages;
}

} // namespace

TEST(OggGranuleLimitsTest, APageAfterAJumpGoesOnFromTheLastPositionWhateverItsOwn)
{
    constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* what;
        std::vector<std::int64_t> before; // audio pages before the jump
        std::int64_t after;               // the page after it
        std::int64_t expected;            // its granule as given out
    } cases[] = {
        {"the lowest position after a jump", {960, 1920}, kLowest, 2880},
        {"the highest position after a jump", {960, 1920}, kHighest, 2880},
        {"a negative position after a jump", {960, 1920}, -2, 2880},
        // Past the highest position the count wraps around, as 64-bit positions do.
        {"the highest position before a jump", {kHighest - 960, kHighest}, 5, kLowest + 959},
        // No step was taken at positions below 0: the stream goes on where it stands.
        {"the lowest position before a jump", {kLowest, kLowest + 960}, kHighest, kLowest + 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OggStreamSplicer splicer;
        std::vector<OggPage> out;
        for (const OggPage& page : Chain(c.before))
            splicer.Add(page, false, &out);
        const std::size_t before = out.size();
        ASSERT_EQ(before, 2 + c.before.size());
        splicer.Add(Page(0, c.after, 99, std::string(40, '\xfc')), true, &out);
        ASSERT_EQ(out.size(), before + 1);
        const OggPage& spliced = out.back();
        EXPECT_EQ(spliced.Granule(), c.expected);
        EXPECT_EQ(spliced.Sequence(), before);
        EXPECT_EQ(spliced.Serial(), splicer.OutputSerial());
        bool invalid = true;
        EXPECT_EQ(OggPage::MeasureAt(spliced.Bytes().data(), spliced.Size(), &invalid), spliced.Size());
    }
}
