#pragma once
#include "stream/OggHeaderPackets.h"
#include "stream/OggPage.h"
#include "stream/OggStreamSplicer.h"
#include "stream/ChannelCache.h"

#include <chrono>
#include <functional>
#include <memory>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <sys/types.h>
#include <vector>

// What the engine reads: whole pages handed in by the fetcher, rewritten into
// one logical stream. The engine's read blocks until there is something to
// read and ends only when the feed is told to quit. When the server has sent
// nothing new for a moment and the engine has read everything, the feed goes
// on with the pages kept in the cache, and back to the server's pages once
// several new ones are in. A start that cannot reach the server plays the
// cache the same way, if there is one.
class StreamFeed {
public:
    // Pages not yet read beyond this are dropped oldest first (the engine paused).
    static constexpr std::size_t kMaxQueuedBytes = 1 << 20;

    // The channel's cache, kept by the owner from one start to the next.
    explicit StreamFeed(std::shared_ptr<ChannelCache> cache) : m_cache(std::move(cache)) {}

    // Ready for a new start: nothing queued, the stream begins anew.
    void Reset();
    // Ends every read now and until the next Reset.
    void Quit();
    // A page from the server; jump when it does not follow the previous one.
    void PushLive(OggPage page, bool jump);
    // The server could not be reached (nor refused the login) at a start: the
    // cache plays, if there is one; false when there is none.
    bool OfferCache();
    // The server refused the login at a start: the cache does not play.
    void RefuseCache();

    // Called, under the feed's lock, when the feed goes over to the cache
    // (true) or back to the server (false).
    void SetCacheUseChanged(std::function<void(bool)> callback);
    bool PlayingFromCache() const;
    std::size_t CacheBytes() const;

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
    bool FillFromCacheLocked();
    bool CacheWantedLocked() const;
    bool LeadGatheredLocked();
    void OutputLocked(const std::vector<OggPage>& pages);
    void SetOnCacheLocked(bool onCache);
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

    std::shared_ptr<ChannelCache> m_cache;
    // Only the engine's reading thread makes, uses and drops the reader; it
    // loads from disk without the lock (m_readerLoad).
    std::unique_ptr<CacheReader> m_reader;
    bool m_readerLoad = false;
    bool m_onCache = false;
    bool m_cacheOffered = false;
    bool m_cacheRefused = false;
    int m_livePagesWaiting = 0;
    std::chrono::steady_clock::time_point m_lastLivePage = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_startedAt = std::chrono::steady_clock::now();
    bool m_leadGathered = false;
    std::function<void(bool)> m_cacheUseChanged;

    OggStreamSplicer m_splicer;
    std::vector<std::uint8_t> m_out;
    std::size_t m_outPosition = 0;
    std::uint64_t m_position = 0;
};
