// Arbitrary page sequences through the splicer. Bytes between pages stand for
// a jump (a new connection, a switch to the cache), as damage does in a real
// stream. What comes out must be a stream an engine can follow: whole checked
// pages, numbered 0, 1, 2... under each serial number in turn.
#include "FuzzCheck.h"
#include "stream/OggPageSplitter.h"
#include "stream/OggStreamSplicer.h"
#include "MendedChecksums.h"


#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size)
{
    const std::vector<std::uint8_t> mended = WithMendedChecksums(input, size);
    const std::uint8_t* data = mended.data();
    OggPageSplitter splitter;
    splitter.Append(data, size);
    OggStreamSplicer splicer;
    std::vector<OggPage> out;
    OggPage page;
    std::size_t pendingBefore = splitter.Pending();
    while (splitter.Next(&page)) {
        const bool jump = pendingBefore - splitter.Pending() > page.Size();
        pendingBefore = splitter.Pending();
        splicer.Add(page, jump, &out);
    }

    bool started = false;
    std::uint32_t serial = 0;
    std::uint32_t sequence = 0;
    for (const OggPage& emitted : out) {
        bool invalid = true;
        Require(OggPage::MeasureAt(emitted.Bytes().data(), emitted.Size(), &invalid) == emitted.Size());
        if (!started || emitted.Serial() != serial) {
            Require(emitted.Sequence() == 0);
            started = true;
            serial = emitted.Serial();
        } else {
            Require(emitted.Sequence() == sequence + 1);
        }
        sequence = emitted.Sequence();
    }
    if (!out.empty())
        Require(splicer.Started() && splicer.OutputSerial() == out.back().Serial());
    return 0;
}
