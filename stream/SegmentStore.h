#pragma once
#include "files/AppendingFile.h"
#include "files/CheckedFolder.h"
#include "stream/OggPage.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The stream cache on disk: under one cache folder, a folder per channel
// holding segment files. A segment file is a plain Ogg stream that plays on
// its own: its chain's header pages, then whole audio pages, numbered anew
// from 0. Segments are known by an id that grows with time, which is also
// their file name, so the oldest of all channels go first once the cap is
// reached, this run's and earlier runs' alike. Writing happens on a thread of
// the store's own and never makes a caller wait for the disk: what the disk
// has not taken yet is held up to a bound, beyond which pages are dropped.
// Every operation is safe from any thread.
class SegmentStore {
public:
    struct Limits {
        std::size_t maxBytes = 256u << 20; // all channels together
        std::size_t segmentBytes = 1u << 20;
        std::size_t maxPendingBytes = 4u << 20; // waiting to be written
    };

    // The store in the folder at path (made when missing); null when that
    // folder cannot be used.
    static std::shared_ptr<SegmentStore> Open(const std::string& path, const Limits& limits);
    // Writes what is still waiting, for a second at most, then returns.
    ~SegmentStore();
    SegmentStore(const SegmentStore&) = delete;
    SegmentStore& operator=(const SegmentStore&) = delete;

    // The folder name of a channel, from its address without user information:
    // nothing of the address can be read from it.
    static std::string ChannelName(const std::string& url);
    const Limits& limits() const { return m_limits; }

    // Makes the channel's folder when missing and checks it; false when it
    // cannot be used.
    bool OpenChannel(const std::string& channel);

    // A new segment of the channel beginning with the header pages; 0 when it
    // cannot be taken now.
    std::uint64_t Begin(const std::string& channel, const std::vector<OggPage>& headers);
    // Adds a page at the segment's end; false when it was dropped, which ends
    // the segment.
    bool Append(std::uint64_t segment, const OggPage& page);
    // No more pages for the segment.
    void End(std::uint64_t segment);

    // The channel's segment after the given one (0: its oldest); 0 when none.
    std::uint64_t NextSegment(const std::string& channel, std::uint64_t after) const;
    std::size_t SegmentCount(const std::string& channel) const;
    bool HasAudio(const std::string& channel) const;
    // Whether one of the channel's segments plays: those of earlier runs are
    // read until one does, those of no use dropped.
    bool CheckAudio(const std::string& channel);
    std::size_t Bytes(const std::string& channel) const;
    std::size_t TotalBytes() const;
    // The whole pages of a segment as far as they make a playable segment.
    // A segment of no use is dropped, its file removed. May read a file.
    bool Read(std::uint64_t segment, std::vector<OggPage>* pages);
    // Waits until everything handed in so far is on disk.
    void Flush();

    // File names, for whoever looks at the folder.
    static std::string SegmentFileName(std::uint64_t segment);
    static bool IsChannelName(const std::string& name);
    static bool ParseSegmentFileName(const std::string& name, std::uint64_t* segment);

private:
    struct Record {
        std::string channel;
        std::size_t bytes = 0;
        bool writing = false;
        bool audio = false;
        bool closed = false; // its file is complete on disk
        bool checked = false; // read since it was written, or found playable
        std::uint32_t nextSequence = 0;
    };
    struct Job {
        enum class Kind { Create, Write, Close, Remove } kind;
        std::uint64_t segment;
        std::string channel;
        std::vector<std::uint8_t> bytes; // whole pages
        std::uint32_t firstSequence = 0; // for the pages in bytes
    };

    SegmentStore(const Limits& limits) : m_limits(limits) {}
    void Scan();
    void TrimLocked();
    void DropLocked(std::uint64_t segment);
    void Run();
    bool Do(Job& job);
    void Settle(const Job& job, bool done);

    const Limits m_limits;
    CheckedFolder m_top;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::set<std::string> m_channels; // folders found usable
    std::map<std::uint64_t, Record> m_records;                       // oldest first
    std::size_t m_totalBytes = 0;
    std::uint64_t m_lastId = 0;
    std::deque<Job> m_jobs;
    std::size_t m_pendingBytes = 0;
    bool m_busy = false;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_giveUpAt;

    // The writer's own.
    std::map<std::uint64_t, AppendingFile> m_open;
    std::thread m_writer;
};
