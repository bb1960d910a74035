// Arbitrary bytes from the network, cut into Ogg pages: every page given out
// is whole and checked, the cut of the input into chunks changes nothing, and
// the page edits the splicer makes keep a page whole.
#include "FuzzCheck.h"
#include "stream/OggPage.h"
#include "stream/OggPageSplitter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool IsWholePage(const OggPage& page)
{
    bool invalid = true;
    return OggPage::MeasureAt(page.Bytes().data(), page.Size(), &invalid) == page.Size() && !invalid;
}

std::vector<OggPage> Split(const std::uint8_t* data, std::size_t size, std::size_t chunk)
{
    OggPageSplitter splitter;
    std::vector<OggPage> pages;
    for (std::size_t at = 0; at < size; at += chunk) {
        splitter.Append(data + at, std::min(chunk, size - at));
        OggPage page;
        while (splitter.Next(&page))
            pages.push_back(page);
        Require(splitter.Pending() <= size);
    }
    return pages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<OggPage> whole = Split(data, size, size == 0 ? 1 : size);
    // The chunk size as a network read might cut it, chosen by the input's length.
    static const std::size_t kChunks[] = {1, 3, 27, 200, 4096};
    const std::vector<OggPage> chunked = Split(data, size, kChunks[size % 5]);
    Require(whole.size() == chunked.size());
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        Require(whole[i].Bytes() == chunked[i].Bytes());
        Require(IsWholePage(whole[i]));
        bytes += whole[i].Size();

        OggPage page = whole[i];
        (void)page.Granule();
        (void)page.Serial();
        (void)page.Sequence();
        (void)page.EndsInsidePacket();
        page.DropContinuedPart();
        page.UpdateChecksum();
        Require(IsWholePage(page));
        Require(!page.IsContinued());
        Require(page.Size() <= whole[i].Size());
        const int segments = page.SegmentCount();
        const bool closed = page.CloseOpenPacket();
        Require(closed == (segments < 255));
        page.UpdateChecksum();
        Require(IsWholePage(page));
    }
    Require(bytes <= size);
    return 0;
}
