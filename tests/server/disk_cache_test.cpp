// The stream cache on disk: it outlives the player, it plays when a start
// cannot reach the server, it keeps to its cap over all channels, and whatever
// else lies in its folder is never trusted, followed or allowed to crash it.
#include "stream/OggHeaderPackets.h"
#include "stream/OggPageSplitter.h"
#include "stream/SegmentStore.h"
#include "stream/StreamRequest.h"
#include "player/StreamPlayer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EngineEvents.h"
#include "tests/support/PidFile.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/TempUserFolders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A file that is missing or cannot be opened gives an empty result, not an error, so a caller that
// needs content must check the size itself.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed before chmod runs. chmod sets the mode
// exactly, whatever the umask is. A failed ASSERT leaves only this helper, so the caller goes on
// unless it asks HasFatalFailure().
void WriteBytes(const std::string& path, const Bytes& bytes, mode_t mode = 0600)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// An empty needle counts as not found. std::search would report it at the very start and so find
// it in any file.
bool Contains(const Bytes& haystack, const std::string& needle)
{
    return !needle.empty() &&
           std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// A segment as the player writes one: a chain's header pages, then audio pages.
struct SegmentBytes {
    Bytes bytes;
    // The offset just behind the last header page. Cutting the bytes before it leaves a segment
    // whose headers are incomplete.
    std::size_t headerBytes = 0;
    // Stays 0 when the source gave no audio page, which is how a test can tell that it got more
    // than headers.
    std::size_t firstAudioPageBytes = 0;
};

// Copies whole Ogg pages from the start of the file until the wanted number of audio pages is
// reached or the splitter has no further page. Header pages are not counted, so 3 means the
// headers plus three audio pages. Asking for 0 gives an empty segment without headers.
SegmentBytes MakeSegment(const std::string& oggFile, std::size_t audioPages)
{
    const Bytes file = ReadBytes(oggFile);
    OggPageSplitter splitter;
    splitter.Append(file.data(), file.size());
    SegmentBytes segment;
    OggHeaderPackets headers;
    bool headersComplete = false;
    OggPage page;
    while (audioPages > 0 && splitter.Next(&page)) {
        segment.bytes.insert(segment.bytes.end(), page.Bytes().begin(), page.Bytes().end());
        if (!headersComplete) {
            // Add() returns true with the page that completes the headers. That page still belongs
            // to the headers, so the size is taken after it was appended and the loop moves on
            // without counting it.
            headersComplete = headers.Add(page);
            segment.headerBytes = segment.bytes.size();
            continue;
        }
        if (segment.firstAudioPageBytes == 0)
            segment.firstAudioPageBytes = page.Size();
        --audioPages;
    }
    return segment;
}

// The segment files under a cache folder, by channel folder.
std::map<std::string, std::set<std::string>> SegmentFiles(const std::string& top)
{
    // A channel gets an entry only when a segment file is found in it, so the size of the map is
    // the number of channels that hold segments. A missing top folder gives an empty map, because
    // the iterator reports its error and starts at the end.
    std::map<std::string, std::set<std::string>> files;
    std::error_code error;
    for (const fs::directory_entry& channel : fs::directory_iterator(top, error)) {
        // is_directory() follows links, so a link to a folder would pass that test alone. The
        // second check keeps the listing inside the cache folder.
        if (!channel.is_directory() || channel.is_symlink())
            continue;
        for (const fs::directory_entry& file : fs::directory_iterator(channel.path(), error)) {
            std::uint64_t id = 0;
            if (file.is_regular_file() && SegmentStore::ParseSegmentFileName(file.path().filename(), &id))
                files[channel.path().filename()].insert(file.path().filename());
        }
    }
    return files;
}

std::uintmax_t SizeOfFiles(const std::string& top)
{
    std::uintmax_t total = 0;
    for (const auto& [channel, names] : SegmentFiles(top))
        for (const std::string& name : names) {
            std::error_code error;
            // A running player may remove a file between the listing and this call. On failure
            // file_size returns the largest possible value, which would swamp the sum, so such a
            // file counts as 0.
            const std::uintmax_t size = fs::file_size(top + "/" + channel + "/" + name, error);
            total += error ? 0 : size;
        }
    return total;
}

// One demo server serves the whole suite, while each test gets user folders, and so a cache, of
// its own. A test may stop the server and leave it so, because SetUp starts it again when it is
// not running.
class DiskCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new DemoServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        if (!s_server->running())
            s_server->start();
    }

    std::string CacheTop() const { return m_folders.CacheHome() + "/Quorvane"; }
    // The folder is named from the url that StreamRequest makes of the address, not from the
    // address as typed. Tests that lay out a cache by hand must come through here, or the player
    // would look in another folder.
    std::string ChannelFolder(const std::string& url) const
    {
        return CacheTop() + "/" + SegmentStore::ChannelName(StreamRequest::For(url).url);
    }

    TempUserFolders m_folders;
    static DemoServer* s_server;
};
DemoServer* DiskCacheTest::s_server = nullptr;

} // namespace

// Runs in three stages that build on each other: one player records and is destroyed, its files
// are examined, then a second player opens the same address with the server stopped and later
// started again.
TEST_F(DiskCacheTest, ThePlayerRecordsPrivateSegmentsThatPlayOnTheirOwnAndAFreshPlayerPlaysThemWhileTheServerIsDown)
{
    const std::string mount = "/pub1.ogg";
    const std::string address = ListenerAddress(*s_server, mount, s_server->password());
    StreamPlayer::CacheOptions options;
    // 16 << 10 is 16384 bytes. The recording below waits for more than 60000 bytes, which is over
    // three and a half such segments, so at least three files can be expected.
    options.segmentBytes = 16 << 10; // a few segment files within seconds
    {
        // Declared before the player and so destroyed after it, which keeps the callback's target
        // alive for as long as the player may report. The block itself ends the player before its
        // files are read.
        TimeLine timeLine;
        StreamPlayer player(options);
        ASSERT_TRUE(player.CacheOnDisk());
        player.AttachTimeChanged(TimeLine::Callback, &timeLine);
        player.Open(address.c_str());
        player.Play();
        ASSERT_TRUE(PollUntil([&] { return timeLine.Count() > 0 && player.Live(); }, 8000ms));
        ASSERT_TRUE(PollUntil([&] { return player.CacheBytes() > 60000; }, 30000ms));
    }

    // Folders 0700 and files 0600, nothing but our own names, and neither the
    // login nor the password anywhere.
    EXPECT_EQ(FileMode(CacheTop()), 0700);
    const std::string channel = ChannelFolder(address);
    EXPECT_EQ(FileMode(channel), 0700);
    const auto files = SegmentFiles(CacheTop());
    ASSERT_EQ(files.size(), 1u);
    ASSERT_GE(files.begin()->second.size(), 3u);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(CacheTop())) {
        const std::string name = entry.path().filename();
        std::uint64_t id = 0;
        // The recursive walk yields folders as well as files, so each name has to parse either as
        // a channel or as a segment. A leftover temporary file would fail here.
        EXPECT_TRUE(SegmentStore::IsChannelName(name) || SegmentStore::ParseSegmentFileName(name, &id)) << name;
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(FileMode(entry.path()), 0600);
        const Bytes bytes = ReadBytes(entry.path());
        // Login and password are searched for both plain and in their escaped form, since the
        // address carries them escaped and a copied address would not contain the plain text.
        for (const std::string& secret : {s_server->login(), s_server->password(), EscapeUserInfo(s_server->login()),
                                          EscapeUserInfo(s_server->password())})
            EXPECT_FALSE(Contains(bytes, secret)) << "a credential in a cache file";
        // Each plays on its own: the reference tools find one whole stream.
        const std::string report =
            RunCommand({"ogginfo", entry.path()}, CommandOptions().ErrorsIntoOutput()).output;
        EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
        EXPECT_EQ(report.find("gap"), std::string::npos) << report;
        // With "-o -" the decoder writes the sound to standard output, so the size of the captured
        // output tells how much was decoded.
        const CommandResult decoding = RunCommand({"oggdec", "-Q", "-o", "-", entry.path()});
        const int status = decoding.status;
        const std::string decoded = std::to_string(decoding.output.size());
        EXPECT_EQ(status, 0);
        EXPECT_GT(std::stoll(decoded), 20000) << "too little sound decoded";
    }

    // The server is down: a fresh player plays the channel from its cache
    // within the watchdog's five seconds, and goes on doing so.
    s_server->stop();
    TimeLine timeLine;
    CacheUse cacheUse;
    StreamPlayer player(options);
    player.AttachTimeChanged(TimeLine::Callback, &timeLine);
    player.AttachCacheUseChanged(CacheUse::Callback, &cacheUse);
    // Taken before Open, so the later checks measure from the user's action and not from the first
    // sound.
    const Clock::time_point pressed = Clock::now();
    player.Open(address.c_str());
    player.Play();
    ASSERT_TRUE(PollUntil([&] { return timeLine.Count() >= 3; }, 5000ms)) << "no playback within five seconds";
    EXPECT_TRUE(player.PlayingFromCache());
    EXPECT_EQ(cacheUse.onCache, 1);
    std::this_thread::sleep_for(6s);
    // The look begins three seconds after the press, which leaves the silence of the start itself
    // out of the count. From there on no gap between time reports may reach one second.
    EXPECT_LT(Milliseconds(timeLine.LongestStandStillSince(pressed + 3s)), 1000) << "the music stood still";

    // The server returns: the same subscriber is live again by itself.
    const std::size_t requestsWhileAway = static_cast<std::size_t>(player.Requests());
    s_server->start();
    EXPECT_TRUE(PollUntil([&] { return player.Live() && !player.PlayingFromCache(); }, 20000ms))
        << "not back on the live stream";
    EXPECT_EQ(cacheUse.offCache, 1);
    EXPECT_TRUE(PollUntil([&] { return OnlyListener(*s_server, mount, s_server->login()); }, 10000ms));
    // Playback time must go on after the change back to the live stream, so more than four further
    // reports are awaited from this count.
    const std::size_t atReturn = timeLine.Count();
    EXPECT_TRUE(PollUntil([&] { return timeLine.Count() > atReturn + 4; }, 8000ms));
    EXPECT_GE(requestsWhileAway, 2u) << "the server was not asked again during the outage";
    player.Stop();
}

// The cache never stands in for a subscription that is not valid, and a
// start with nothing cached is reported as before.
TEST_F(DiskCacheTest, ARefusedLoginOrAnEmptyCacheNeverPlaysAtTheStart)
{
    const std::string mount = "/restaurant.ogg";
    {
        StreamPlayer recorder;
        TimeLine timeLine;
        recorder.AttachTimeChanged(TimeLine::Callback, &timeLine);
        recorder.Open(ListenerAddress(*s_server, mount, s_server->password()).c_str());
        recorder.Play();
        ASSERT_TRUE(PollUntil([&] { return recorder.CacheBytes() > 80000; }, 20000ms));
    }
    const struct {
        const char* what;
        // A function rather than a string, so the address, and with it the unused port, is made
        // when its case runs and not when the table is built.
        std::function<std::string()> address;
    } cases[] = {
        {"the server refuses the password (401)",
         [&] { return ListenerAddress(*s_server, mount, "not-the-password"); }},
        {"nothing cached of the channel and its server down",
         [&] { return "http://bar%2F7:pw@127.0.0.1:" + std::to_string(UnusedPort()) + mount; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The server's log runs on over the tests of the suite, so only the growth of this count
        // says something about this player.
        const int refusedBefore = CountRequests(*s_server, s_server->login(), 401, mount);
        TimeLine timeLine;
        CacheUse cacheUse;
        StreamPlayer player;
        player.AttachTimeChanged(TimeLine::Callback, &timeLine);
        player.AttachCacheUseChanged(CacheUse::Callback, &cacheUse);
        player.Open(c.address().c_str());
        player.Play();
        // This wait is meant to run out. Six seconds is longer than the five within which the
        // other tests expect the cache to take over.
        EXPECT_FALSE(PollUntil([&] { return timeLine.Count() > 0; }, 6000ms)) << "something played";
        EXPECT_EQ(cacheUse.onCache, 0);
        EXPECT_LE(player.Requests(), 4);
        player.Stop();
        // The case is picked by its text. Rewording the 401 entry without changing this line would
        // silently drop both checks.
        if (std::string(c.what).find("401") != std::string::npos) {
            EXPECT_TRUE(PollUntil(
                [&] { return CountRequests(*s_server, s_server->login(), 401, mount) > refusedBefore; }, 5000ms));
            // A refused login is final for the start: one request and no retry, where a server
            // that is down may be asked up to four times.
            EXPECT_EQ(player.Requests(), 1);
        }
    }
}

// Records two channels one after the other under one cap and keeps a list of every segment file
// seen. What is missing from the folder at the end must be older than whatever is left, over both
// channels.
TEST_F(DiskCacheTest, TheCapHoldsForAllChannelsTogetherAndTheOldestGoFirst)
{
    // 98304 bytes, room for eight segments of 12288. The waits below ask for 72000 bytes and then
    // 60000, 132000 together, so about 33700 bytes, some three segments, have to go.
    const std::size_t cap = 96 << 10;
    StreamPlayer::CacheOptions options;
    options.maxBytes = cap;
    options.segmentBytes = 12 << 10;
    const std::string first = ListenerAddress(*s_server, "/pub2.ogg", s_server->password());
    const std::string second = ListenerAddress(*s_server, "/shop.ogg", s_server->password());
    // Only the last part of the path, because that is the key under which SegmentFiles lists a
    // channel.
    const std::string firstChannel = fs::path(ChannelFolder(first)).filename();
    const std::string secondChannel = fs::path(ChannelFolder(second)).filename();

    // Every segment file that ever was, by channel.
    std::map<std::string, std::set<std::string>> seen;
    // Adds the files present now and never takes any out. It must run often while recording: a
    // segment that came and went between two looks would be unknown to the later check.
    auto look = [&] {
        for (const auto& [channel, names] : SegmentFiles(CacheTop()))
            seen[channel].insert(names.begin(), names.end());
    };
    {
        StreamPlayer player(options);
        player.Open(first.c_str());
        player.Play();
        // The look sits inside the polled condition, so the folder is listed again at each poll
        // until the amount is reached.
        ASSERT_TRUE(PollUntil([&] { look(); return player.CacheBytes() > 72000; }, 40000ms));
        player.Open(second.c_str());
        player.Play();
        ASSERT_TRUE(PollUntil([&] { look(); return player.CacheBytes() > 60000; }, 40000ms));
        player.Stop();
        // Flushed before the last look, so that segments written only now are in the list too and
        // the comparison for the newer channel is complete.
        player.FlushCache();
        look();
    }

    // Splits the files ever seen into those still there and those gone, compares the two groups
    // and returns the current listing. Both groups must have members, or the comparison of ages
    // would hold for lack of anything to compare.
    auto checkOldestWentFirst = [&](std::uintmax_t limit) {
        const auto present = SegmentFiles(CacheTop());
        EXPECT_LE(SizeOfFiles(CacheTop()), limit);
        std::set<std::string> kept;
        std::set<std::string> removed;
        for (const auto& [channel, names] : seen)
            for (const std::string& name : names)
                (present.count(channel) && present.at(channel).count(name) ? kept : removed).insert(name);
        EXPECT_FALSE(removed.empty());
        EXPECT_FALSE(kept.empty());
        // Names are the segments' ids, which grow with time, in fixed-width hex.
        if (!removed.empty() && !kept.empty()) {
            // The newest removed name against the oldest kept one. With ids 1 to 5, removed {1, 2}
            // and kept {3, 4, 5} compare 2 < 3 and pass; removed {1, 4} and kept {2, 3, 5} compare
            // 4 < 2 and fail. Both channels share one set, so the order holds across them.
            EXPECT_LT(*removed.rbegin(), *kept.begin()) << "a newer segment went before an older one";
        }
        return present;
    };
    const auto present = checkOldestWentFirst(cap);
    // The older channel lost its oldest segments, not all of them; the newer lost none.
    EXPECT_TRUE(present.count(firstChannel) && !present.at(firstChannel).empty());
    EXPECT_LT(present.count(firstChannel) ? present.at(firstChannel).size() : 0, seen[firstChannel].size());
    EXPECT_EQ(present.count(secondChannel) ? present.at(secondChannel) : std::set<std::string>(),
              seen[secondChannel]);

    // A player with a smaller cap makes room as it starts, oldest first again.
    options.maxBytes = 40 << 10;
    // Never opened or played: the constructor alone has to bring the cache from at most 98304
    // bytes down to 40960.
    StreamPlayer smaller(options);
    ASSERT_TRUE(smaller.CacheOnDisk());
    checkOldestWentFirst(options.maxBytes);
}

// An outage longer than what was kept: the cache plays again from its oldest
// page, and the engine's time goes on without a pause.
TEST_F(DiskCacheTest, AnOutageLongerThanTheCacheLoopsIt)
{
    // Three audio pages keep one round short, so that the test can wait for more than two of them.
    const SegmentBytes segment = MakeSegment(s_server->directory() + "/audio/pub1.ogg", 3);
    const std::string address = "http://bar%2F7:pw@127.0.0.1:" + std::to_string(UnusedPort()) + "/pub1.ogg";
    const std::string channel = ChannelFolder(address);
    // mkdir makes one level at a time, so the three folders are created from the top down. They
    // are private, since a folder open to others is not used.
    ASSERT_EQ(::mkdir(m_folders.CacheHome().c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(CacheTop().c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(channel.c_str(), 0700), 0);
    const std::string file = channel + "/" + SegmentStore::SegmentFileName(1);
    WriteBytes(file, segment.bytes);
    // How long the cache sounds, once.
    const std::string wav = m_folders.Root() + "/once.wav";
    const CommandResult decoding = RunCommand({"oggdec", "-Q", "-o", wav, file});
    // When decoding failed, its result is passed on in place of a measurement, so the assertion
    // below shows the decoder's own message.
    const CommandResult measuring = decoding.status == 0 ? RunCommand({"soxi", "-D", wav}) : decoding;
    const int status = measuring.status;
    const std::string duration = measuring.Report();
    ASSERT_EQ(status, 0) << duration;
    const double seconds = std::stod(duration);
    // The bounds keep the test meaningful and quick: below six seconds a round, the sleep further
    // down stays under 2 * 6 + 4 = 16 seconds.
    ASSERT_GT(seconds, 0.5);
    ASSERT_LT(seconds, 6.0);

    TimeLine timeLine;
    StreamPlayer player;
    player.AttachTimeChanged(TimeLine::Callback, &timeLine);
    player.Open(address.c_str());
    player.Play();
    ASSERT_TRUE(PollUntil([&] { return timeLine.Count() > 0; }, 5000ms));
    // Taken at the first time report, so the wait before the cache took over is not counted as a
    // pause.
    const Clock::time_point sounding = Clock::now();
    // For a round of 1.5 seconds this sleeps 7 seconds, and the engine time must then be past 3000
    // ms. That is only possible if playback went over the end of the cache twice and the time did
    // not start again from zero.
    std::this_thread::sleep_for(std::chrono::duration<double>(2 * seconds + 4));
    EXPECT_TRUE(player.PlayingFromCache());
    EXPECT_LT(Milliseconds(timeLine.LongestStandStillSince(sounding)), 1000) << "the loop paused the music";
    EXPECT_GT(timeLine.engineTimeMs.load(), static_cast<long long>(2 * seconds * 1000))
        << "the engine did not play the cache round more than twice";
    player.Stop();
}

// Whatever lies in a channel's folder besides the player's own whole segments
// is skipped: never followed, never a hang or a crash. What is ours and of no
// use is removed; what is not ours is left alone.
TEST_F(DiskCacheTest, DamagedOrForeignEntriesInTheCacheAreSkippedOrRemovedSafely)
{
    const std::string audio = s_server->directory() + "/audio/pub1.ogg";
    const SegmentBytes good = MakeSegment(audio, 40);
    // Makes sure the sample reaches beyond its headers. Without an audio page the cases that
    // should play could not.
    ASSERT_GT(good.firstAudioPageBytes, 0u);
    const std::string address = "http://bar%2F7:pw@127.0.0.1:" + std::to_string(UnusedPort()) + "/pub1.ogg";
    const std::string elsewhere = m_folders.Root() + "/elsewhere";
    const std::string name = SegmentStore::SegmentFileName(0x5a5a5a5a5a5aull);
    // One higher than the other id, so it counts as the newer segment and the damaged one is met
    // first.
    const std::string later = SegmentStore::SegmentFileName(0x5a5a5a5a5a5bull);

    enum class After { Removed, Kept };
    struct Expect {
        std::string path; // inside the channel's folder ("" for the folder itself)
        After after;
    };
    const struct {
        const char* what;
        // Called with the channel folder already made, private and empty. An ASSERT inside it ends
        // only the function, which is why the loop asks for fatal failures afterwards.
        std::function<void(const std::string& channel)> make;
        bool plays;
        std::vector<Expect> expect;
    } cases[] = {
        {"a segment cut short inside its header pages",
         [&](const std::string& channel) {
             // Ten bytes short of the end of the headers, so the last header page is incomplete
             // and no stream can be set up.
             WriteBytes(channel + "/" + name, Bytes(good.bytes.begin(), good.bytes.begin() + good.headerBytes - 10));
         },
         false, {{name, After::Removed}}},
        {"a segment whose first page fails its checksum",
         [&](const std::string& channel) {
             Bytes bytes = good.bytes;
             // The first page of a Vorbis stream is 58 bytes long, so offset 40 lies in its packet
             // data. XOR with a value other than zero is sure to change the byte, and the page's
             // checksum no longer fits.
             bytes[40] ^= 0x55;
             WriteBytes(channel + "/" + name, bytes);
         },
         false, {{name, After::Removed}}},
        {"garbage under a segment's name",
         [&](const std::string& channel) { WriteBytes(channel + "/" + name, Bytes(70000, 0x4f)); }, false,
         {{name, After::Removed}}},
        {"a segment cut short inside an audio page: what is whole plays",
         [&](const std::string& channel) {
             WriteBytes(channel + "/" + name, Bytes(good.bytes.begin(), good.bytes.end() - 100));
         },
         true, {{name, After::Kept}}},
        {"a damaged segment before a good one",
         [&](const std::string& channel) {
             WriteBytes(channel + "/" + name, Bytes(5000, 0));
             WriteBytes(channel + "/" + later, good.bytes);
         },
         true, {{name, After::Removed}, {later, After::Kept}}},
        {"a symbolic link to a good segment elsewhere",
         [&](const std::string& channel) {
             // The target is a whole, private segment, so the link is the only ground for passing
             // it over.
             WriteBytes(elsewhere, good.bytes);
             ASSERT_EQ(::symlink(elsewhere.c_str(), (channel + "/" + name).c_str()), 0);
         },
         false, {{name, After::Kept}}},
        {"a good segment others may read",
         [&](const std::string& channel) { WriteBytes(channel + "/" + name, good.bytes, 0644); }, false,
         {{name, After::Removed}}},
        {"a good segment of another user",
         [&](const std::string& channel) {
             WriteBytes(channel + "/" + name, good.bytes);
             ASSERT_EQ(::chown((channel + "/" + name).c_str(), 65534, 65534), 0);
         },
         false, {{name, After::Kept}}},
        {"a pipe under a segment's name",
         [&](const std::string& channel) { ASSERT_EQ(::mkfifo((channel + "/" + name).c_str(), 0600), 0); }, false,
         {{name, After::Kept}}},
        {"a folder under a segment's name",
         [&](const std::string& channel) { ASSERT_EQ(::mkdir((channel + "/" + name).c_str(), 0700), 0); }, false,
         {{name, After::Kept}}},
        {"a good segment under a name that is not ours",
         [&](const std::string& channel) { WriteBytes(channel + "/notes.ogg", good.bytes); }, false,
         {{"notes.ogg", After::Kept}}},
        {"the channel's folder a symbolic link to a folder with a good segment",
         [&](const std::string& channel) {
             // The link has to take the folder's own name, so the empty folder made by the loop
             // goes first.
             ASSERT_EQ(::rmdir(channel.c_str()), 0);
             ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
             WriteBytes(elsewhere + "/" + name, good.bytes);
             ASSERT_EQ(::symlink(elsewhere.c_str(), channel.c_str()), 0);
         },
         false, {{"", After::Kept}}},
        {"the channel's folder open to others",
         [&](const std::string& channel) {
             WriteBytes(channel + "/" + name, good.bytes);
             // Set by chmod, because the mode given to mkdir is narrowed by the umask. The segment
             // inside is good and private, so only the folder's mode stands against it.
             ASSERT_EQ(::chmod(channel.c_str(), 0777), 0);
         },
         false, {{name, After::Kept}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what).find("another user") != std::string::npos && geteuid() != 0) {
            std::printf("skipped (needs root to give a file away): %s\n", c.what);
            continue;
        }
        std::error_code error;
        // remove_all deletes a symbolic link itself and not what it points to, so the other place,
        // a file in one case and a folder in another, needs its own removal.
        fs::remove_all(m_folders.CacheHome(), error);
        fs::remove_all(elsewhere, error);
        const std::string channel = ChannelFolder(address);
        ASSERT_EQ(::mkdir(m_folders.CacheHome().c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(CacheTop().c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(channel.c_str(), 0700), 0);
        c.make(channel);
        if (HasFatalFailure())
            return;
        // Stays empty unless the case put a plain file there, and the comparison at the end is
        // then left out.
        const Bytes elsewhereBefore = fs::is_regular_file(elsewhere) ? ReadBytes(elsewhere) : Bytes();

        TimeLine timeLine;
        {
            // The player lives only in this block, so it is gone before the folder is examined.
            StreamPlayer player;
            player.AttachTimeChanged(TimeLine::Callback, &timeLine);
            player.Open(address.c_str());
            player.Play();
            if (c.plays) {
                EXPECT_TRUE(PollUntil([&] { return timeLine.Count() >= 3; }, 5000ms)) << "the good part did not play";
                EXPECT_TRUE(player.PlayingFromCache());
            } else {
                EXPECT_FALSE(PollUntil([&] { return timeLine.Count() > 0; }, 6000ms)) << "it played";
                EXPECT_LE(player.Requests(), 4);
            }
            player.Stop();
        }
        for (const Expect& e : c.expect) {
            const std::string path = e.path.empty() ? channel : channel + "/" + e.path;
            struct stat info {};
            // lstat looks at the entry itself. stat would follow a link and tell about its target
            // instead.
            const bool exists = ::lstat(path.c_str(), &info) == 0;
            EXPECT_EQ(exists, e.after == After::Kept) << path;
        }
        if (!elsewhereBefore.empty()) {
            EXPECT_EQ(ReadBytes(elsewhere), elsewhereBefore) << "the link's target was changed";
        }
        if (fs::is_directory(elsewhere)) {
            // The case put exactly one segment there, so any second entry came through the link.
            EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1)
                << "something was written through the link";
        }
    }
}

// A cache folder that is not plainly the user's own is not used: the cache is
// kept in memory as it was before, and outages are played through all the same.
TEST_F(DiskCacheTest, ARefusedCacheFolderLeavesTheCacheInMemory)
{
    const std::string elsewhere = m_folders.Root() + "/elsewhere";
    const struct {
        const char* what;
        std::function<void()> make;
        // Left empty when the obstacle is a plain file and there is no folder to look into.
        std::string untouched; // a folder the player must not write in
    } cases[] = {
        {"a symbolic link in the folder's place",
         [&] {
             ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(elsewhere.c_str(), CacheTop().c_str()), 0);
         },
         elsewhere},
        {"a folder others may write to",
         [&] {
             ASSERT_EQ(::mkdir(CacheTop().c_str(), 0700), 0);
             ASSERT_EQ(::chmod(CacheTop().c_str(), 0777), 0);
         },
         CacheTop()},
        {"a folder of another user",
         [&] {
             ASSERT_EQ(::mkdir(CacheTop().c_str(), 0700), 0);
             ASSERT_EQ(::chown(CacheTop().c_str(), 65534, 65534), 0);
         },
         CacheTop()},
        {"a file in the folder's place", [&] { WriteBytes(CacheTop(), Bytes(10, 1)); }, ""},
    };
    const std::string icecastPid = s_server->directory() + "/run/icecast.pid";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what).find("another user") != std::string::npos && geteuid() != 0) {
            std::printf("skipped (needs root to give a folder away): %s\n", c.what);
            continue;
        }
        std::error_code error;
        fs::remove_all(m_folders.CacheHome(), error);
        fs::remove_all(elsewhere, error);
        // Only the parent is made here. The cache folder's own place stays free for the case to
        // fill.
        ASSERT_EQ(::mkdir(m_folders.CacheHome().c_str(), 0700), 0);
        c.make();
        if (HasFatalFailure())
            return;

        TimeLine timeLine;
        StreamPlayer player;
        // The decision is already made when the constructor returns, before any channel is opened.
        EXPECT_FALSE(player.CacheOnDisk());
        player.AttachTimeChanged(TimeLine::Callback, &timeLine);
        player.Open(ListenerAddress(*s_server, "/outlet.ogg", s_server->password()).c_str());
        player.Play();
        ASSERT_TRUE(PollUntil([&] { return timeLine.Count() > 0 && player.Live(); }, 8000ms));
        ASSERT_TRUE(PollUntil([&] { return player.CacheBytes() > 40000; }, 20000ms));

        // The server freezes: what it sent ahead plays first (its burst on
        // connecting can be 16 s of this stream), then the cache in memory.
        ASSERT_EQ(SignalPidFile(icecastPid, SIGSTOP), 0);
        const Clock::time_point frozen = Clock::now();
        // Up to 16 seconds of burst leave 9 for noticing the silence. This is an EXPECT because
        // returning here would leave the server frozen for the cases that follow.
        EXPECT_TRUE(PollUntil([&] { return player.PlayingFromCache(); }, 25000ms));
        std::this_thread::sleep_for(2s);
        // Counted from the freeze, so it spans the rest of the burst, the change to the cache and
        // two seconds of playing from it.
        EXPECT_LT(Milliseconds(timeLine.LongestStandStillSince(frozen)), 1000) << "the music stood still";
        ASSERT_EQ(SignalPidFile(icecastPid, SIGCONT), 0);
        EXPECT_TRUE(PollUntil([&] { return player.Live() && !player.PlayingFromCache(); }, 20000ms));
        player.Stop();
        if (!c.untouched.empty()) {
            EXPECT_EQ(std::distance(fs::directory_iterator(c.untouched), fs::directory_iterator()), 0)
                << "the player wrote in a folder it refused";
        }
    }
}
