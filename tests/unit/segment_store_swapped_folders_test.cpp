// The cache on disk while a channel plays into it, when its folders are
// swapped under it: a channel's folder, the cache folder or a segment file
// replaced by a symbolic link. Nothing may be written, removed or read through
// the link, and the store goes on (or refuses) without crashing.
#include "stream/OggHeaderPackets.h"
#include "stream/OggPage.h"
#include "stream/OggPageSplitter.h"
#include "stream/SegmentStore.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WritePages(const std::string& path, const std::vector<OggPage>& pages)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const OggPage& page : pages)
        out.write(reinterpret_cast<const char*>(page.Bytes().data()), static_cast<std::streamsize>(page.Size()));
    out.close();
    ::chmod(path.c_str(), 0600);
}

// A segment as a playing channel hands it in: a Vorbis chain's header pages,
// then audio pages, numbered one after another.
struct Segment {
    std::vector<OggPage> headers;
    std::vector<OggPage> audio;

    std::vector<OggPage> All() const
    {
        std::vector<OggPage> pages = headers;
        pages.insert(pages.end(), audio.begin(), audio.end());
        return pages;
    }
};

Segment MakeSegment(std::uint32_t serial, std::size_t audioPages)
{
    const Bytes file = ReadBytes(std::string(QUORVANE_SOURCE_DIR) + "/tests/fuzz/corpus/segment_reader/playable.ogg");
    OggPageSplitter splitter;
    splitter.Append(file.data(), file.size());
    Segment segment;
    OggHeaderPackets packets;
    bool headersComplete = false;
    OggPage page;
    OggPage audio;
    while (splitter.Next(&page)) {
        if (headersComplete) {
            audio = page;
            break;
        }
        headersComplete = packets.Add(page);
        segment.headers.push_back(page);
    }
    if (!headersComplete || audio.Size() == 0)
        throw std::runtime_error("the sample stream has no whole chain");
    // The one audio page again and again, its time going on.
    for (std::size_t i = 0; i < audioPages; ++i) {
        OggPage copy = audio;
        copy.SetFlags(0);
        copy.SetGranule(audio.Granule() * static_cast<std::int64_t>(i + 1));
        segment.audio.push_back(copy);
    }
    std::uint32_t sequence = 0;
    for (std::vector<OggPage>* pages : {&segment.headers, &segment.audio})
        for (OggPage& each : *pages) {
            each.SetSerial(serial);
            each.SetSequence(sequence++);
            each.UpdateChecksum();
        }
    return segment;
}

// Everything under a folder, links not followed: path -> what it is and holds.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string name = fs::relative(it->path(), folder).string();
        struct stat info {};
        ::lstat(it->path().c_str(), &info);
        std::string what = "mode " + std::to_string(info.st_mode) + ": ";
        if (it->is_symlink()) {
            what += "link to " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            // Its size and a hash of its bytes keep a failure's report short.
            const Bytes bytes = ReadBytes(it->path());
            std::uint64_t hash = 14695981039346656037ull;
            for (std::uint8_t byte : bytes)
                hash = (hash ^ byte) * 1099511628211ull;
            what += std::to_string(bytes.size()) + " bytes, hash " + std::to_string(hash);
        }
        found[name] = what;
    }
    return found;
}


// Hands a whole segment to the store as a playing channel does; its id.
std::uint64_t Play(SegmentStore& store, const std::string& channel, const Segment& segment)
{
    const std::uint64_t id = store.Begin(channel, segment.headers);
    for (const OggPage& page : segment.audio)
        store.Append(id, page);
    store.End(id);
    return id;
}

bool SamePages(const std::vector<OggPage>& a, const std::vector<OggPage>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Bytes() != b[i].Bytes())
            return false;
    return true;
}

struct Paths {
    std::string top;       // the cache folder
    std::string channel;   // the playing channel's folder
    std::string elsewhere; // where the links point
    std::string aside;     // where what was swapped out is moved
    std::string segmentFile; // the file of the segment being written
};

TEST(SegmentStoreSwappedFolders, NothingReachesALinksTargetAndTheStoreGoesOn)
{
    const Segment ours = MakeSegment(0x1111, 4);
    // What waits behind each link: a playable segment of another stream.
    const Segment theirs = MakeSegment(0x2222, 4);
    enum class When { BeforeTheSegment, WhileTheSegmentIsWritten };
    const struct {
        const char* what;
        When when;
        std::function<void(const Paths&)> swap;
        bool otherChannelsStillCached; // false: the store has no folder left to use
    } cases[] = {
        {"the channel's folder removed and a link put in its place", When::BeforeTheSegment,
         [](const Paths& p) {
             fs::remove_all(p.channel);
             fs::create_directory_symlink(p.elsewhere, p.channel);
         },
         true},
        {"the channel's folder moved aside and a link put in its place", When::WhileTheSegmentIsWritten,
         [](const Paths& p) {
             fs::rename(p.channel, p.aside);
             fs::create_directory_symlink(p.elsewhere, p.channel);
         },
         true},
        {"the cache folder moved aside and a link put in its place", When::WhileTheSegmentIsWritten,
         [](const Paths& p) {
             fs::rename(p.top, p.aside);
             fs::create_directory_symlink(p.elsewhere, p.top);
         },
         true},
        {"the cache folder removed and a link put in its place", When::BeforeTheSegment,
         [](const Paths& p) {
             fs::remove_all(p.top);
             fs::create_directory_symlink(p.elsewhere, p.top);
         },
         false},
        {"the segment's file replaced by a link to a playable segment", When::WhileTheSegmentIsWritten,
         [](const Paths& p) {
             ASSERT_EQ(::unlink(p.segmentFile.c_str()), 0);
             ASSERT_EQ(::symlink((p.elsewhere + "/theirs.ogg").c_str(), p.segmentFile.c_str()), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root("quorvane-swapped");
        const std::string channel = SegmentStore::ChannelName("http://127.0.0.1:8000/swapped.ogg");
        const std::string other = SegmentStore::ChannelName("http://127.0.0.1:8000/untouched.ogg");
        Paths paths;
        paths.top = root.path() + "/cache";
        paths.channel = paths.top + "/" + channel;
        paths.elsewhere = root.path() + "/elsewhere";
        paths.aside = root.path() + "/aside";
        ASSERT_EQ(::mkdir(paths.elsewhere.c_str(), 0700), 0);
        WritePages(paths.elsewhere + "/theirs.ogg", theirs.All());

        const std::shared_ptr<SegmentStore> store = SegmentStore::Open(paths.top, SegmentStore::Limits{});
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->OpenChannel(channel));

        std::uint64_t first = 0;
        std::map<std::string, std::string> before;
        if (c.when == When::BeforeTheSegment) {
            c.swap(paths);
            if (HasFatalFailure())
                return;
            before = Snapshot(paths.elsewhere);
            first = Play(*store, channel, ours);
        } else {
            first = store->Begin(channel, ours.headers);
            ASSERT_NE(first, 0u);
            ASSERT_TRUE(store->Append(first, ours.audio[0]));
            store->Flush();
            paths.segmentFile = paths.channel + "/" + SegmentStore::SegmentFileName(first);
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(paths.segmentFile)));
            // Theirs also under the very name a read through the link would open.
            WritePages(paths.elsewhere + "/" + SegmentStore::SegmentFileName(first), theirs.All());
            before = Snapshot(paths.elsewhere);
            c.swap(paths);
            if (HasFatalFailure())
                return;
            for (std::size_t i = 1; i < ours.audio.size(); ++i)
                store->Append(first, ours.audio[i]);
            store->End(first);
        }
        // The channel plays on: a new segment makes a new file in its folder.
        const std::uint64_t second = Play(*store, channel, ours);
        store->Flush();

        std::vector<OggPage> pages;
        for (const std::uint64_t segment : {first, second}) {
            if (store->Read(segment, &pages)) {
                EXPECT_TRUE(SamePages(pages, ours.All())) << "segment " << segment << " reads as something else";
            }
        }
        store->CheckAudio(channel);
        store->Flush();
        EXPECT_EQ(Snapshot(paths.elsewhere), before) << "something was written, removed or changed through the link";

        // Another channel, whose folder nobody touched.
        if (c.otherChannelsStillCached) {
            ASSERT_TRUE(store->OpenChannel(other));
            const std::uint64_t segment = Play(*store, other, ours);
            store->Flush();
            ASSERT_TRUE(store->Read(segment, &pages)) << "the store stopped caching";
            EXPECT_TRUE(SamePages(pages, ours.All()));
        } else {
            EXPECT_FALSE(store->OpenChannel(other));
            EXPECT_EQ(store->Begin(other, ours.headers), 0u);
            EXPECT_FALSE(store->HasAudio(channel)) << "segments claimed that are nowhere on disk";
        }
        EXPECT_EQ(Snapshot(paths.elsewhere), before) << "something was written, removed or changed through the link";
    }
}

} // namespace
