#pragma once
#include "files/AppendingFile.h"
#include "files/CheckedFolder.h"
#include "stream/SegmentStorage.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// Segments in files under one cache folder, a folder per channel. A segment
// file is a plain Ogg stream that plays on its own; its name is the segment's
// id. Writing happens on a thread of the storage's own and never makes a
// caller wait for the disk: what the disk has not taken yet is held up to a
// bound, beyond which nothing more is taken. Only what is plainly ours is
// used: anything else in the folder is left alone and never opened.
class SegmentFiles : public SegmentStorage {
public:
    // The storage in the folder at path (made when missing); null when that
    // folder cannot be used.
    static std::unique_ptr<SegmentFiles> Open(const std::string& path, std::size_t segmentBytes,
                                              std::size_t maxPendingBytes);
    // Writes what is still waiting, for a second at most, then returns.
    ~SegmentFiles() override;

    Earlier Scan() override;
    void Start(Listener* listener) override;
    bool OpenChannel(const std::string& channel) override;

    bool Create(std::uint64_t segment, const std::string& channel, const std::vector<OggPage>& headers) override;
    bool Write(std::uint64_t segment, const OggPage& page, std::uint32_t sequence) override;
    bool Close(std::uint64_t segment) override;
    void Remove(std::uint64_t segment, const std::string& channel) override;

    Reading Read(const std::string& channel, std::uint64_t segment, std::vector<std::uint8_t>* bytes) const override;
    void Flush() override;

private:
    struct Job {
        enum class Kind { Create, Write, Close, Remove } kind;
        std::uint64_t segment;
        std::string channel;
        std::vector<std::uint8_t> bytes; // whole pages
        std::uint32_t sequence = 0;      // of the page in bytes
    };

    SegmentFiles(std::size_t segmentBytes, std::size_t maxPendingBytes)
        : m_largestFile(std::max<std::size_t>(16u << 20, 4 * segmentBytes)), m_maxPendingBytes(maxPendingBytes)
    {
    }
    bool HasRoomLocked(std::size_t bytes) const;
    void PushLocked(Job job);
    void Run();
    bool Do(Job& job);
    void Tell(const Job& job, bool done);

    // A segment file bigger than this is no segment of ours.
    const std::size_t m_largestFile;
    const std::size_t m_maxPendingBytes;
    CheckedFolder m_top;
    Listener* m_listener = nullptr;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    std::size_t m_pendingBytes = 0;
    bool m_busy = false;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_giveUpAt;

    // The writer's own.
    std::map<std::uint64_t, AppendingFile> m_open;
    std::thread m_writer;
};
