// The page splitter and the splicer against real Vorbis files from the
// reference encoder, with the reference tools judging what comes out.
#include "stream/OggPage.h"
#include "stream/OggPageSplitter.h"
#include "stream/OggStreamSplicer.h"
#include "stream/PageTagger.h"
#include "stream/StreamSession.h"
#include "tests/support/CacheInMemory.h"
#include "tests/support/RunCommand.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<OggPage>& pages)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const OggPage& page : pages)
        out.write(reinterpret_cast<const char*>(page.Bytes().data()), static_cast<std::streamsize>(page.Size()));
}

std::vector<OggPage> Split(const Bytes& bytes, std::size_t chunk)
{
    OggPageSplitter splitter;
    std::vector<OggPage> pages;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        splitter.Append(bytes.data() + at, std::min(chunk, bytes.size() - at));
        OggPage page;
        while (splitter.Next(&page))
            pages.push_back(page);
    }
    return pages;
}

// The reader's next page, loading its segments as it asks; false when it has
// none to give (or keeps asking for loads, which would be a fault).
bool NextPage(CacheReader& reader, OggPage* page, bool* jump)
{
    for (int load = 0; load < 1000; ++load) {
        const CacheReader::Step step = reader.Next(page, jump);
        if (step != CacheReader::Step::NeedsLoad)
            return step == CacheReader::Step::Page;
        reader.Load();
    }
    return false;
}

// The encoder ends every page with a whole packet; a server's pages need not.
// Each audio page is cut inside its first packet, so that a page ends inside a
// packet and the next begins with the rest of it.
std::vector<OggPage> CutInsidePackets(const std::vector<OggPage>& pages)
{
    std::vector<OggPage> out;
    std::uint32_t sequence = 0;
    auto add = [&](OggPage page) {
        page.SetSequence(sequence++);
        page.UpdateChecksum();
        out.push_back(std::move(page));
    };
    for (const OggPage& page : pages) {
        int cut = 0;
        while (cut < page.SegmentCount() && page.Lacing(cut) == 255)
            ++cut;
        if (page.Granule() <= 0 || cut == 0 || cut >= page.SegmentCount()) {
            add(page);
            continue;
        }
        std::size_t bodyCut = 0;
        for (int i = 0; i < cut; ++i)
            bodyCut += page.Lacing(i);
        const Bytes& bytes = page.Bytes();
        const std::uint8_t* body = page.Body();
        Bytes first(bytes.begin(), bytes.begin() + OggPage::kHeaderSize);
        first[26] = static_cast<std::uint8_t>(cut);
        first.insert(first.end(), bytes.begin() + OggPage::kHeaderSize, bytes.begin() + OggPage::kHeaderSize + cut);
        first.insert(first.end(), body, body + bodyCut);
        Bytes second(bytes.begin(), bytes.begin() + OggPage::kHeaderSize);
        second[26] = static_cast<std::uint8_t>(page.SegmentCount() - cut);
        second.insert(second.end(), bytes.begin() + OggPage::kHeaderSize + cut,
                      bytes.begin() + OggPage::kHeaderSize + page.SegmentCount());
        second.insert(second.end(), body + bodyCut, body + page.BodySize());
        OggPage head(first);
        head.SetGranule(-1);
        head.SetFlags(page.Flags() & ~OggPage::kLast);
        OggPage tail(second);
        tail.SetFlags((page.Flags() | OggPage::kContinued) & ~OggPage::kFirst);
        add(head);
        add(tail);
    }
    return out;
}

// A folder of this process's own: test programs run side by side.
const std::string& WorkDir()
{
    static const std::string dir = [] {
        std::string pattern = testing::TempDir() + "ogg-splice-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        return pattern + "/";
    }();
    return dir;
}

// Noise, so that pages are full and packets cross page boundaries.
std::string Encode(const std::string& name, const char* quality)
{
    const std::string& dir = WorkDir();
    const std::string wav = dir + name + ".wav";
    const std::string ogg = dir + name + ".ogg";
    int status = RunCommand({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", wav, "synth",
                             "30", "pinknoise"})
                     .status;
    if (status == 0)
        status = RunCommand({"oggenc", "-Q", "-q", quality, "-o", ogg, wav}).status;
    EXPECT_EQ(status, 0);
    return ogg;
}

class OggSpliceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_main = new std::vector<OggPage>(Split(ReadFile(Encode("main", "6")), 1 << 20));
        s_cut = new std::vector<OggPage>(CutInsidePackets(*s_main));
        s_other = new std::vector<OggPage>(Split(ReadFile(Encode("other", "1")), 1 << 20));
    }
    static void TearDownTestSuite()
    {
        delete s_main;
        delete s_other;
        delete s_cut;
        std::error_code ignored;
        std::filesystem::remove_all(WorkDir(), ignored);
    }
    static std::vector<OggPage>* s_main;
    static std::vector<OggPage>* s_other;
    static std::vector<OggPage>* s_cut;
};
std::vector<OggPage>* OggSpliceTest::s_cut = nullptr;
std::vector<OggPage>* OggSpliceTest::s_main = nullptr;
std::vector<OggPage>* OggSpliceTest::s_other = nullptr;

// Header pages: the first page and those of granule 0 after it.
std::size_t HeaderCount(const std::vector<OggPage>& pages)
{
    std::size_t count = 1;
    while (count < pages.size() && pages[count].Granule() == 0)
        ++count;
    return count;
}

struct Piece {
    const std::vector<OggPage>* pages;
    bool withHeaders;
    std::size_t from; // audio page index
    std::size_t to;   // past the last audio page, or 0 for the end
    bool jump;
};

} // namespace

TEST_F(OggSpliceTest, SplitterFindsEveryPageWhateverTheChunksAndSkipsDamage)
{
    const Bytes clean = ReadFile(WorkDir() + "main.ogg");
    ASSERT_GT(s_main->size(), 20u);
    std::size_t total = 0;
    for (const OggPage& page : *s_main)
        total += page.Size();
    EXPECT_EQ(total, clean.size());

    Bytes damaged = clean;
    const std::size_t thirdPage = (*s_main)[0].Size() + (*s_main)[1].Size() + (*s_main)[2].Size() / 2;
    damaged[thirdPage + 100] ^= 0x5A;
    Bytes prefixed = {'x', 'O', 'g', 'g', 'S', 0, 1, 2};
    prefixed.insert(prefixed.end(), clean.begin(), clean.end());

    const struct {
        const char* what;
        const Bytes* bytes;
        std::size_t chunk;
        std::size_t expectedPages;
    } cases[] = {
        {"byte by byte", &clean, 1, s_main->size()},
        {"odd chunks", &clean, 777, s_main->size()},
        {"a cut-off start", &prefixed, 4096, s_main->size()},
        {"one damaged page", &damaged, 500, s_main->size() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<OggPage> pages = Split(*c.bytes, c.chunk);
        EXPECT_EQ(pages.size(), c.expectedPages);
        std::set<std::uint32_t> sequences;
        for (const OggPage& page : pages)
            sequences.insert(page.Sequence());
        EXPECT_EQ(sequences.count(2), c.bytes == &damaged ? 0u : 1u);
    }
}

TEST_F(OggSpliceTest, SwitchesBetweenSourcesGiveOneValidStream)
{
    // The cut stream itself is valid to the reference tools.
    const std::string cutPath = WorkDir() + "cut.ogg";
    WriteFile(cutPath, *s_cut);
    const CommandResult cutInfo = RunCommand({"ogginfo", cutPath}, CommandOptions().ErrorsIntoOutput());
    const int cutStatus = cutInfo.status;
    const std::string& cutReport = cutInfo.output;
    ASSERT_EQ(cutStatus, 0) << cutReport;
    ASSERT_EQ(cutReport.find("WARNING"), std::string::npos) << cutReport;

    const std::size_t headers = HeaderCount(*s_cut);
    const std::size_t audio = s_cut->size() - headers;
    ASSERT_GT(audio, 30u);
    // The cut must come after a page whose last packet goes on, and resume on a
    // page that begins with the rest of a packet, or the hard case is not tested.
    std::size_t cut = 10;
    while (cut < audio / 2 && !(*s_cut)[headers + cut - 1].EndsInsidePacket())
        ++cut;
    std::size_t resume = audio / 2;
    while (resume < audio - 5 && !(*s_cut)[headers + resume].IsContinued())
        ++resume;
    ASSERT_TRUE((*s_cut)[headers + cut - 1].EndsInsidePacket());
    ASSERT_TRUE((*s_cut)[headers + resume].IsContinued());

    const struct {
        const char* what;
        std::vector<Piece> pieces;
        int expectedChains;
    } cases[] = {
        {"a new connection: headers again, audio from later on",
         {{s_cut, true, 0, cut, false}, {s_cut, true, resume, 0, true}},
         1},
        {"pages left out, no headers",
         {{s_cut, true, 0, cut, false}, {s_cut, false, resume, 0, true}},
         1},
        {"back to the start of the same stream, twice",
         {{s_cut, true, 0, cut, false}, {s_cut, true, 0, cut, true}, {s_cut, true, resume, 0, true}},
         1},
        {"a source with other headers", {{s_cut, true, 0, cut, false}, {s_other, true, 5, 0, true}}, 2},
        {"the source ends its chain and begins it again", {{s_main, true, 0, 0, false}, {s_main, true, 0, 0, false}}, 2},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OggStreamSplicer splicer;
        std::vector<OggPage> out;
        for (const Piece& piece : c.pieces) {
            const std::size_t headers = HeaderCount(*piece.pages);
            bool first = true;
            if (piece.withHeaders)
                for (std::size_t i = 0; i < headers; ++i, first = false)
                    splicer.Add((*piece.pages)[i], piece.jump && first, &out);
            const std::size_t end = piece.to ? headers + piece.to : piece.pages->size();
            for (std::size_t i = headers + piece.from; i < end; ++i, first = false)
                splicer.Add((*piece.pages)[i], piece.jump && first, &out);
        }

        // Checksums hold, and within each chain granules only grow by sensible
        // steps (a chain may begin anywhere).
        std::vector<std::uint32_t> serials;
        std::int64_t last = -1;
        for (const OggPage& page : out) {
            bool invalid = true;
            EXPECT_EQ(OggPage::MeasureAt(page.Bytes().data(), page.Size(), &invalid), page.Size());
            if (page.IsFirst()) {
                serials.push_back(page.Serial());
                last = -1;
                continue;
            }
            if (page.Granule() <= 0 || page.BodySize() == 0)
                continue;
            if (last >= 0) {
                EXPECT_GT(page.Granule(), last);
                EXPECT_LT(page.Granule() - last, 44100) << "a jump of more than a second";
            }
            last = page.Granule();
        }
        EXPECT_EQ(static_cast<int>(serials.size()), c.expectedChains);
        if (serials.size() == 2) {
            EXPECT_NE(serials[0], serials[1]);
        }

        const std::string path = WorkDir() + "spliced" + std::to_string(index++) + ".ogg";
        WriteFile(path, out);
        const CommandResult info = RunCommand({"ogginfo", path}, CommandOptions().ErrorsIntoOutput());
        int status = info.status;
        const std::string& report = info.output;
        EXPECT_EQ(status, 0) << report;
        EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
        EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
        const CommandResult decoding =
            RunCommand({"oggdec", "-Q", "-o", "/dev/null", path}, CommandOptions().ErrorsIntoOutput());
        status = decoding.status;
        const std::string& decoded = decoding.output;
        EXPECT_EQ(status, 0) << decoded;
    }
}

TEST_F(OggSpliceTest, CacheKeepsTheNewestSegmentsEachWithHeadersAndLoopsAsOneStream)
{
    const std::size_t cap = 120000;
    const std::shared_ptr<SegmentCache> cache = CacheInMemory(cap, 30000);
    // A live stream that has not ended: all but the last page.
    const std::vector<OggPage> live(s_cut->begin(), s_cut->end() - 1);
    std::int64_t liveNewest = -1;
    PageTagger tagger;
    for (const OggPage& page : live) {
        cache->Add(page, tagger.Next(page).kind == PageTagger::Kind::Header);
        liveNewest = std::max(liveNewest, page.Granule());
    }
    ASSERT_TRUE(cache->HasAudio());
    EXPECT_LE(cache->Bytes(), cap + 40000) << "the cap was not kept";

    // Twice round the cache: every segment starts with headers, the newest
    // pages are there, and the loop begins again at the oldest.
    const std::unique_ptr<CacheReader> reader = cache->ReadFromOldest();
    OggStreamSplicer splicer;
    std::vector<OggPage> out;
    std::vector<std::uint32_t> segmentStarts;

    std::int64_t newestGranule = -1;
    for (int round = 0; round < 2; ++round) {
        std::size_t roundBytes = 0;
        do {
            OggPage page;
            bool jump = false;
            ASSERT_TRUE(NextPage(*reader, &page, &jump));
            if (jump) {
                EXPECT_TRUE(page.IsFirst()) << "a segment without its headers";
                segmentStarts.push_back(page.Sequence());
            }
            newestGranule = std::max(newestGranule, page.Granule());
            roundBytes += page.Size();
            splicer.Add(std::move(page), jump, &out);
        } while (roundBytes < cache->Bytes());
        EXPECT_EQ(roundBytes, cache->Bytes());

    }
    EXPECT_GT(segmentStarts.size(), 4u);
    EXPECT_EQ(newestGranule, liveNewest) << "the newest pages are missing";

    // Ended here, as the reference tools want every stream to be.
    std::int64_t lastGranule = 0;
    for (const OggPage& page : out)
        lastGranule = std::max(lastGranule, page.Granule());
    out.push_back(OggPage::Closing(splicer.OutputSerial(), out.back().Sequence() + 1, lastGranule,
                                   out.back().EndsInsidePacket(), true));
    const std::string path = WorkDir() + "looped.ogg";
    WriteFile(path, out);
    const CommandResult info = RunCommand({"ogginfo", path}, CommandOptions().ErrorsIntoOutput());
    const int status = info.status;
    const std::string& report = info.output;
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    int chains = 0;
    for (const OggPage& page : out)
        chains += page.IsFirst() ? 1 : 0;
    EXPECT_EQ(chains, 1) << "the loop began a new stream";
}

// What the engine gets at the start. A server that has run a while sends many
// seconds at once, and the engine starts on them at once, even when they span
// the loop of a file (where the timeline begins anew); a channel that has only
// just begun sends a second or two, and the engine is kept waiting a little for
// more, so that the pauses between the source's clumps do not starve it.
TEST_F(OggSpliceTest, TheFirstReadWaitsOnlyWhenTheServerSentLittle)
{
    const std::vector<OggPage>& file = *s_other;
    const std::size_t headers = HeaderCount(file);
    const double total = static_cast<double>(file.back().Granule()) / 44100;
    // Pages of the file's audio from one moment to another, in seconds.
    const auto audio = [&](double from, double to) {
        std::vector<OggPage> pages;
        for (std::size_t i = headers; i < file.size(); ++i) {
            const double at = static_cast<double>(file[i].Granule()) / 44100;
            if (at > from && at <= to)
                pages.push_back(file[i]);
        }
        return pages;
    };
    const struct {
        const char* what;
        std::vector<std::vector<OggPage>> sent; // header pages and audio, as the server sent them
        bool atOnce;
    } cases[] = {
        {"six seconds", {std::vector<OggPage>(file.begin(), file.begin() + headers), audio(10, 16)}, true},
        {"six seconds across the file's loop",
         {std::vector<OggPage>(file.begin(), file.begin() + headers), audio(total - 3, total),
          std::vector<OggPage>(file.begin(), file.begin() + headers), audio(0, 3)},
         true},
        {"two seconds", {std::vector<OggPage>(file.begin(), file.begin() + headers), audio(10, 12)}, false},
    };
    const StreamTimings timings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteQueue queue;
        StreamSession session(CacheInMemory(64u << 20, 1u << 20), &queue, timings, {});
        const auto start = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
        session.Begin(start);
        session.Connected(start);
        session.Answered(200);
        for (const std::vector<OggPage>& pages : c.sent)
            for (const OggPage& page : pages)
                session.Received(page.Bytes().data(), page.Size(), start);
        session.Pump(start + std::chrono::milliseconds(10));
        if (c.atOnce) {
            EXPECT_FALSE(queue.Empty()) << "the engine was kept waiting";
        } else {
            session.Pump(start + std::chrono::milliseconds(1000));
            EXPECT_TRUE(queue.Empty()) << "the engine started on too little";
            // Not for long: the press of play is answered within seconds.
            session.Pump(start + timings.longestStartWait);
            EXPECT_FALSE(queue.Empty());
        }
    }
}
