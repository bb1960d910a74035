#pragma once
#include "player/OggPage.h"
#include "player/OggStreamSplicer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <sys/types.h>
#include <vector>

// What the engine reads: whole pages handed in by the fetcher, rewritten into
// one logical stream. The engine's read blocks until there is something to
// read and ends only when the feed is told to quit.
class StreamFeed {
public:
    // Pages not yet read beyond this are dropped oldest first (the engine paused).
    static constexpr std::size_t kMaxQueuedBytes = 1 << 20;

    // Ready for a new start: nothing queued, the stream begins anew.
    void Reset();
    // Ends every read now and until the next Reset.
    void Quit();
    // A page from the server; jump when it does not follow the previous one.
    void PushLive(OggPage page, bool jump);

    std::size_t QueuedBytes() const;
    std::uint64_t BytesRead() const;

    // The engine's media callbacks; opaque is the feed.
    static int OpenCallback(void* opaque, void** data, std::uint64_t* size);
    static ssize_t ReadCallback(void* data, unsigned char* buffer, std::size_t length);
    static int SeekCallback(void* data, std::uint64_t offset);
    static void CloseCallback(void* data);

private:
    struct Entry {
        OggPage page;
        bool jump;
        bool header;
    };

    void Opened();
    ssize_t Read(unsigned char* buffer, std::size_t length);
    bool FillLocked();
    void DropOldestLocked();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_quit = false;
    std::deque<Entry> m_queue;
    std::size_t m_queuedBytes = 0;

    // The header pages of the chain the server sends now, for an engine that
    // opens the stream again and must begin with them.
    std::vector<OggPage> m_headers;
    std::vector<OggPage> m_collecting;
    bool m_inHeaders = false;

    OggStreamSplicer m_splicer;
    std::vector<std::uint8_t> m_out;
    std::size_t m_outPosition = 0;
    std::uint64_t m_position = 0;
};
