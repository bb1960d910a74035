// The header packets of a chain gathered from arbitrary checked pages, as the
// splicer and the cache's segment reader gather them.
#include "FuzzCheck.h"
#include "stream/OggHeaderPackets.h"
#include "stream/OggPageSplitter.h"
#include "MendedChecksums.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size)
{
    const std::vector<std::uint8_t> mended = WithMendedChecksums(input, size);
    const std::uint8_t* data = mended.data();
    OggPageSplitter splitter;
    splitter.Append(data, size);
    OggHeaderPackets headers;
    OggPage page;
    bool first = true;
    bool complete = false;
    while (splitter.Next(&page)) {
        if (first) {
            const std::uint32_t rate = OggHeaderPackets::SampleRate(page);
            // Opus is counted at 48 kHz whatever it says; Vorbis says its own.
            if (page.BodySize() >= 8 && std::equal(page.Body(), page.Body() + 8, "OpusHead"))
                Require(rate == 48000);
            first = false;
        }
        complete = headers.Add(page);
        Require(complete == headers.Complete());
        if (complete)
            break;
    }
    if (!complete)
        Require(headers.DecodingKey().empty());
    return 0;
}
