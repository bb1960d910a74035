// Arbitrary bytes as a segment file found in the cache folder, as an earlier
// run (or damage, or anyone) may have left it: the store reads back only what
// makes a playable segment, a prefix of the file's whole pages, and drops a
// segment of no use.
#include "FuzzCheck.h"
#include "files/AppendingFile.h"
#include "files/CheckedFolder.h"
#include "stream/SegmentStore.h"
#include "MendedChecksums.h"


#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kSegment = 0x5eed;
const std::string kChannel = "channel-0123456789abcdef";

// A folder of this process's own under TMPDIR, made on first use.
const std::string& CacheFolder()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-segment-fuzz-XXXXXX";
        Require(::mkdtemp(base.data()) != nullptr);
        return base + "/cache";
    }();
    return path;
}

// Whether pages, one after another, are the start of the file.
bool ArePrefix(const std::vector<OggPage>& pages, const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    for (const OggPage& page : pages) {
        if (page.Size() > size - at || std::memcmp(page.Bytes().data(), data + at, page.Size()) != 0)
            return false;
        at += page.Size();
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size)
{
    const std::vector<std::uint8_t> mended = WithMendedChecksums(input, size);
    const std::uint8_t* data = mended.data();
    CheckedFolder top;
    Require(!top.Open(CacheFolder(), true));
    CheckedFolder channel;
    Require(!channel.OpenChild(top, kChannel, true));
    {
        AppendingFile file;
        Require(!file.Create(channel, SegmentStore::SegmentFileName(kSegment)));
        if (size > 0)
            Require(!file.Append(data, size));
    }
    {
        const std::shared_ptr<SegmentStore> store = SegmentStore::Open(CacheFolder(), SegmentStore::Limits{});
        Require(store != nullptr);
        const std::uint64_t found = store->NextSegment(kChannel, 0);
        // An empty file is no segment of ours.
        Require(found == (size == 0 ? 0 : kSegment));
        if (found) {
            std::vector<OggPage> pages;
            const bool playable = store->Read(found, &pages);
            Require(playable == !pages.empty());
            Require(ArePrefix(pages, data, size));
            if (playable) {
                Require(pages.size() >= 2 && pages.front().IsFirst());
                for (const OggPage& page : pages)
                    Require(page.Serial() == pages.front().Serial());
            }
            // Kept while it plays, dropped when it does not.
            Require((store->NextSegment(kChannel, 0) == kSegment) == playable);
            Require(store->CheckAudio(kChannel) == playable);
        }
    }
    const std::error_code removed = channel.RemoveFile(SegmentStore::SegmentFileName(kSegment));
    Require(!removed || removed == std::errc::no_such_file_or_directory);
    return 0;
}
