#pragma once
#include "stream/OggPage.h"
#include "stream/SegmentStorage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The stream cache of all channels: segments that each play on their own (a
// chain's header pages, then whole audio pages, numbered anew from 0), kept
// in files under one cache folder or, when no folder can be used, in memory.
// Segments are known by an id that grows with time, so the oldest of all
// channels go first once the cap is reached, this run's and earlier runs'
// alike. Adding never makes a caller wait for a disk. Every operation is safe
// from any thread.
class SegmentStore : private SegmentStorage::Listener {
public:
    struct Limits {
        std::size_t maxBytes = 256u << 20; // all channels together
        std::size_t segmentBytes = 1u << 20;
        std::size_t maxPendingBytes = 4u << 20; // waiting to be written to disk
    };

    // The store in the folder at path (made when missing), with what earlier
    // runs left there; null when that folder cannot be used.
    static std::shared_ptr<SegmentStore> Open(const std::string& path, const Limits& limits);
    // The store in memory alone: it starts empty and ends with the process.
    static std::shared_ptr<SegmentStore> InMemory(const Limits& limits);
    // Writes what is still waiting, for a second at most, then returns.
    ~SegmentStore() override;
    SegmentStore(const SegmentStore&) = delete;
    SegmentStore& operator=(const SegmentStore&) = delete;

    // The folder name of a channel, from its address without user information:
    // nothing of the address can be read from it.
    static std::string ChannelName(const std::string& url);
    const Limits& limits() const { return m_limits; }

    // Makes room for the channel's segments (on disk its folder, made when
    // missing and checked); false when there can be none.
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
        bool closed = false;  // complete in the storage
        bool checked = false; // read since it was written, or found playable
        std::uint32_t nextSequence = 0;
    };

    SegmentStore(const Limits& limits, std::unique_ptr<SegmentStorage> storage);
    static std::shared_ptr<SegmentStore> Over(std::unique_ptr<SegmentStorage> storage, const Limits& limits);
    void TakeEarlier();
    void EndLocked(std::uint64_t segment, Record& record);
    void TrimLocked();
    void DropLocked(std::uint64_t segment);

    void Closed(std::uint64_t segment) override;
    void NotMade(std::uint64_t segment) override;
    void NotWritten(std::uint64_t segment) override;

    const Limits m_limits;
    // Called under m_lock (all but Read and Flush), and calls back without it.
    std::unique_ptr<SegmentStorage> m_storage;

    mutable std::mutex m_lock;
    std::set<std::string> m_channels;       // usable
    std::map<std::uint64_t, Record> m_records; // oldest first
    std::size_t m_totalBytes = 0;
    std::uint64_t m_lastId = 0;
};
