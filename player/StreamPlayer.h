#pragma once
#include <vlc/vlc.h>

#include <memory>
#include <mutex>
#include <string>

class ChannelCache;
class SegmentStore;
struct PlaybackSession;
struct StreamTimings;
class StreamClock;
class StreamHosts;

// The player's only contact with the engine: one engine instance and one media
// player for the life of the main window. The stream itself is fetched here
// and handed to the engine, so the credentials go to the stream server alone
// and a dropped connection is taken up again without the engine noticing.
class StreamPlayer {
public:
    // Where and how much of the recent stream is kept, for playing on through
    // outages and for a start while the server cannot be reached.
    struct CacheOptions {
        std::string folder;                      // "": the user's cache folder
        std::size_t maxBytes = 256u << 20;       // all channels together, oldest first
        std::size_t segmentBytes = 1u << 20;     // one file
    };

    StreamPlayer();
    explicit StreamPlayer(const CacheOptions& cacheOptions);
    // Timings and a clock of the caller's: for tests.
    StreamPlayer(const CacheOptions& cacheOptions, const StreamTimings& timings, std::shared_ptr<StreamClock> clock);
    ~StreamPlayer();
    StreamPlayer(const StreamPlayer&) = delete;
    StreamPlayer& operator=(const StreamPlayer&) = delete;

    // The stream server and its relays in place of the build's (for tests):
    // the sessions started from then on go by them.
    void SetHosts(const StreamHosts& hosts);
    // The one certificate authority trusted over https in place of the
    // system's store (for tests, whose server has a certificate of its own):
    // the starts from then on go by it. Verification itself is always on.
    void SetCertificateAuthority(const std::string& caFile);

    // Makes the engine instance and the media player unless made already. It
    // takes the engine a while to load its plug-ins, so the window asks for it
    // once it is on the screen; anything that needs the engine makes it first.
    void StartEngine();

    void AttachTimeChanged(libvlc_callback_t callback, void* userData);
    // Called on an engine thread each time the stream's now-playing title changes.
    void AttachNowPlayingChanged(void (*callback)(void* userData), void* userData);
    void Open(const char* address);
    void Play();
    void Pause();
    void Stop();
    void SetVolume(int volume);

    // The exact bytes of the last address opened.
    const std::string& Address() const { return m_address; }
    // Tells one playback session from the next: every Open makes a new one.
    const void* SessionIdentity() const { return m_session.get(); }
    // The volume the engine itself holds, 0 to 100; -1 while it has no audio output.
    int Volume() const;
    // What the stream says is playing now (UTF-8), "" while it says nothing. Any thread.
    std::string NowPlaying() const;
    // Called on a thread of the engine when playback goes over to the cache
    // (true) or back to the stream server (false).
    void AttachCacheUseChanged(void (*callback)(bool onCache, void* userData), void* userData);
    // Called on the session's thread when the server has refused the login
    // for longer than the grace period and playing has ended.
    void AttachRefusedForGood(void (*callback)(void* userData), void* userData);

    // Requests made to the stream server since the last start.
    int Requests() const;
    bool PlayingFromCache() const;
    // Whether the stream server sends now.
    bool Live() const;
    // What the cache holds of the channel opened last.
    std::size_t CacheBytes() const;
    // Whether the cache is kept on disk (else, in memory only).
    bool CacheOnDisk() const { return Store() != nullptr; }
    // Waits until what the cache has been given is on disk.
    void FlushCache();

private:
    // Without a cache folder, the cache is kept in memory, all channels
    // together under a cap of their own, the oldest first.
    static constexpr std::size_t kMemoryCacheBytes = 64u << 20;

    void EndSession();
    // Wipes and drops the last address.
    void ForgetAddress();
    std::shared_ptr<ChannelCache> CacheFor(const std::string& url);

    libvlc_instance_t* m_instance = nullptr;
    libvlc_media_player_t* m_mediaPlayer = nullptr;
    libvlc_media_t* m_media = nullptr;
    libvlc_event_manager_t* m_eventManager = nullptr;
    libvlc_callback_t m_timeChangedCallback = nullptr;
    void* m_timeChangedUserData = nullptr;
    bool m_engineTried = false;
    int m_volumeForEngine = -1;
    std::string m_address;

    static void MetaChanged(const libvlc_event_t* event, void* data);
    static void PlaybackAdvanced(const libvlc_event_t* event, void* data);
    void RefreshNowPlaying(libvlc_media_t* media);

    // The engine reports meta changes from its own threads.
    mutable std::mutex m_nowPlayingLock;
    libvlc_media_t* m_nowPlayingMedia = nullptr;
    std::string m_nowPlayingAddress;
    std::string m_nowPlaying;
    void (*m_nowPlayingChanged)(void*) = nullptr;
    void* m_nowPlayingUserData = nullptr;

    // The build's stream server and its relays, for the fetcher to spread
    // over and move between.
    std::shared_ptr<const StreamHosts> m_hosts;
    std::string m_caFile; // "": the system's store
    const std::shared_ptr<const StreamTimings> m_timings;
    const std::shared_ptr<StreamClock> m_clock;
    std::unique_ptr<PlaybackSession> m_session;
    SegmentStore* Store() const;
    CacheOptions m_cacheOptions;
    mutable bool m_storeTried = false;
    mutable std::shared_ptr<SegmentStore> m_store;
    std::shared_ptr<SegmentStore> m_memoryStore; // made when first needed
    void (*m_cacheUseChanged)(bool, void*) = nullptr;
    void* m_cacheUseData = nullptr;
    void (*m_refusedForGood)(void*) = nullptr;
    void* m_refusedData = nullptr;
};
