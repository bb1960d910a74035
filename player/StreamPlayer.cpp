#include "player/StreamPlayer.h"

#include "files/UserFolders.h"
#include "platform/SecureMemory.h"
#include "player/ServiceHosts.h"
#include "stream/SegmentCache.h"
#include "stream/SegmentStore.h"
#include "stream/ByteQueue.h"
#include "stream/SessionThread.h"
#include "stream/StreamHosts.h"
#include "stream/StreamRequest.h"
#include "stream/StreamText.h"

#include <iterator>

// What the engine reads for one opened channel: the bytes ready for it, and
// the thread that fetches and chooses them.
struct PlaybackSession {
    PlaybackSession(std::shared_ptr<ChannelCache> channelCache, std::shared_ptr<StreamClock> clock,
                    const StreamTimings& timings)
        : cache(std::move(channelCache)), thread(std::move(clock), timings)
    {
    }

    std::shared_ptr<ChannelCache> cache;
    ByteQueue queue;
    SessionThread thread;
};

namespace {

// The engine's messages may quote what it was given: drop them all.
void DiscardLog(void*, int, const libvlc_log_t*, const char*, va_list) {}

// The address's last path segment: the name the engine gives a media that has
// no title of its own.
std::string LastSegment(const std::string& address)
{
    const std::string::size_type end = address.find_first_of("?#");
    const std::string path = address.substr(0, end);
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The stream's own word for what plays: the engine's now-playing text (ICY
// titles), else the title the stream carries (Ogg's Vorbis comment). The
// engine falls back to a name made from the address for the title, which is
// not the stream's and may hold user information: never taken.
std::string StreamTitle(libvlc_media_t* media, const std::string& address)
{
    std::string title;
    if (char* nowPlaying = libvlc_media_get_meta(media, libvlc_meta_NowPlaying)) {
        title = nowPlaying;
        libvlc_free(nowPlaying);
    }
    if (!title.empty())
        return CleanStreamText(title);
    if (char* own = libvlc_media_get_meta(media, libvlc_meta_Title)) {
        title = own;
        libvlc_free(own);
    }
    if (title == LastSegment(address) || title.find("://") != std::string::npos)
        return {};
    return CleanStreamText(title);
}

// The engine reads ahead only a little of what the session queues, so a switch
// of source is heard soon after it is made.
const char* const kEngineArguments[] = {"-I",
                                        "dumy",
                                        "--ignore-config",
                                        "--plugin-path=./plugins",
                                        "--prefetch-buffer-size=32",
                                        "--prefetch-read-size=8192",
                                        "--no-audio-time-stretch"};

} // namespace

StreamPlayer::StreamPlayer() : StreamPlayer(CacheOptions()) {}

StreamPlayer::StreamPlayer(const CacheOptions& cacheOptions)
    : StreamPlayer(cacheOptions, StreamTimings(), StreamClock::Steady())
{
}

StreamPlayer::StreamPlayer(const CacheOptions& cacheOptions, const StreamTimings& timings,
                           std::shared_ptr<StreamClock> clock)
    : m_hosts(std::make_shared<const StreamHosts>(ServiceHosts())),
      m_timings(std::make_shared<const StreamTimings>(timings)), m_clock(std::move(clock))
{
    m_cacheOptions = cacheOptions;
}

void StreamPlayer::SetHosts(const StreamHosts& hosts)
{
    m_hosts = std::make_shared<const StreamHosts>(hosts);
}

void StreamPlayer::SetCertificateAuthority(const std::string& caFile)
{
    m_caFile = caFile;
}

void StreamPlayer::StartEngine()
{
    if (m_engineTried)
        return;
    m_engineTried = true;
    m_instance = libvlc_new(static_cast<int>(std::size(kEngineArguments)), kEngineArguments);
    if (!m_instance)
        return;
    libvlc_log_set(m_instance, DiscardLog, nullptr);

    m_mediaPlayer = libvlc_media_player_new(m_instance);
    if (!m_mediaPlayer)
        return;
    m_eventManager = libvlc_media_player_event_manager(m_mediaPlayer);
    libvlc_event_attach(m_eventManager, libvlc_MediaPlayerTimeChanged, PlaybackAdvanced, this);
    if (m_volumeForEngine >= 0)
        libvlc_audio_set_volume(m_mediaPlayer, m_volumeForEngine);
    libvlc_video_set_key_input(m_mediaPlayer, 1);
    libvlc_video_set_mouse_input(m_mediaPlayer, 1);
    if (m_timeChangedCallback)
        libvlc_event_attach(m_eventManager, libvlc_MediaPlayerTimeChanged, m_timeChangedCallback,
                            m_timeChangedUserData);
}

StreamPlayer::~StreamPlayer()
{
    EndSession();
    if (m_mediaPlayer)
        libvlc_media_player_release(m_mediaPlayer);
    if (m_media)
        libvlc_media_release(m_media);
    if (m_instance)
        libvlc_release(m_instance);
    ForgetAddress();
}

void StreamPlayer::ForgetAddress()
{
    SecureZeroMemory(m_address.data(), m_address.size());
    m_address.clear();
}

void StreamPlayer::AttachTimeChanged(libvlc_callback_t callback, void* userData)
{
    m_timeChangedCallback = callback;
    m_timeChangedUserData = userData;
    if (m_eventManager)
        libvlc_event_attach(m_eventManager, libvlc_MediaPlayerTimeChanged, callback, userData);
}

void StreamPlayer::EndSession()
{
    // The engine's read returns only once the queue quits; stop waits for it.
    if (!m_session)
        return;
    m_session->queue.Quit();
    m_session->thread.Stop();
}

void StreamPlayer::Open(const char* address)
{
    if (!address)
        return;
    ForgetAddress();
    m_address = address;
    StartEngine();
    if (!m_instance)
        return;
    EndSession();
    auto session =
        std::make_unique<PlaybackSession>(CacheFor(StreamRequest::For(m_address).url), m_clock, *m_timings);
    libvlc_media_t* previous = m_media;
    if (previous)
        libvlc_event_detach(libvlc_media_event_manager(previous), libvlc_MediaMetaChanged, MetaChanged, this);
    m_media = libvlc_media_new_callbacks(m_instance, ByteQueue::OpenCallback, ByteQueue::ReadCallback,
                                         ByteQueue::SeekCallback, ByteQueue::CloseCallback, &session->queue);
    // The session hands the engine whole Ogg pages and nothing else: naming the
    // demuxer spares probing (and loading) a dozen others at every start.
    if (m_media)
        libvlc_media_add_option(m_media, ":demux=ogg");
    bool titleCleared = false;
    {
        std::lock_guard<std::mutex> guard(m_nowPlayingLock);
        m_nowPlayingMedia = m_media;
        m_nowPlayingAddress = StreamRequest::For(m_address).url;
        titleCleared = !m_nowPlaying.empty();
        m_nowPlaying.clear();
    }
    if (titleCleared && m_nowPlayingChanged)
        m_nowPlayingChanged(m_nowPlayingUserData);
    if (m_media)
        libvlc_event_attach(libvlc_media_event_manager(m_media), libvlc_MediaMetaChanged, MetaChanged, this);
    if (m_mediaPlayer)
        libvlc_media_player_set_media(m_mediaPlayer, m_media);
    if (previous)
        libvlc_media_release(previous);
    // The earlier session is out of the engine's hands only now.
    m_session = std::move(session);
}

void StreamPlayer::AttachNowPlayingChanged(void (*callback)(void*), void* userData)
{
    std::lock_guard<std::mutex> guard(m_nowPlayingLock);
    m_nowPlayingChanged = callback;
    m_nowPlayingUserData = userData;
}

std::string StreamPlayer::NowPlaying() const
{
    std::lock_guard<std::mutex> guard(m_nowPlayingLock);
    return m_nowPlaying;
}

void StreamPlayer::MetaChanged(const libvlc_event_t* event, void* data)
{
    static_cast<StreamPlayer*>(data)->RefreshNowPlaying(static_cast<libvlc_media_t*>(event->p_obj));
}

// A title the stream carries in its data reaches the engine's media without a
// meta-changed event: look again as playback advances.
void StreamPlayer::PlaybackAdvanced(const libvlc_event_t*, void* data)
{
    static_cast<StreamPlayer*>(data)->RefreshNowPlaying(nullptr);
}

void StreamPlayer::RefreshNowPlaying(libvlc_media_t* media)
{
    void (*notify)(void*) = nullptr;
    void* userData = nullptr;
    {
        // Held while the media is read: Open swaps it under this lock before
        // releasing the old one.
        std::lock_guard<std::mutex> guard(m_nowPlayingLock);
        if (!media)
            media = m_nowPlayingMedia;
        // Nothing open, or a late word from a media already replaced.
        if (!media || media != m_nowPlayingMedia)
            return;
        const std::string title = StreamTitle(media, m_nowPlayingAddress);
        if (title == m_nowPlaying)
            return;
        m_nowPlaying = title;
        notify = m_nowPlayingChanged;
        userData = m_nowPlayingUserData;
    }
    if (notify)
        notify(userData);
}

void StreamPlayer::Play()
{
    if (!m_mediaPlayer)
        return;
    if (m_session && !m_session->thread.Running()) {
        m_session->queue.Reset();
        StreamSession::Events events;
        events.cacheUseChanged = [this](bool onCache) {
            if (m_cacheUseChanged)
                m_cacheUseChanged(onCache, m_cacheUseData);
        };
        events.refusedForGood = [this] {
            if (m_refusedForGood)
                m_refusedForGood(m_refusedData);
        };
        m_session->thread.SetCertificateAuthority(m_caFile);
        m_session->thread.Start(StreamRequest::For(m_address), *m_hosts, m_session->cache, &m_session->queue,
                                std::move(events));
    }
    libvlc_media_player_play(m_mediaPlayer);
}

void StreamPlayer::Pause()
{
    // The connection stays: a second pause goes on with the live stream.
    if (m_mediaPlayer)
        libvlc_media_player_pause(m_mediaPlayer);
}

void StreamPlayer::Stop()
{
    EndSession();
    if (m_mediaPlayer)
        libvlc_media_player_stop(m_mediaPlayer);
}

void StreamPlayer::SetVolume(int volume)
{
    // A volume set before the first play waits for the engine rather than
    // making one for it.
    if (!m_mediaPlayer) {
        m_volumeForEngine = volume;
        return;
    }
    libvlc_audio_set_volume(m_mediaPlayer, volume);
}

int StreamPlayer::Volume() const
{
    return m_mediaPlayer ? libvlc_audio_get_volume(m_mediaPlayer) : -1;
}

int StreamPlayer::Requests() const
{
    return m_session ? m_session->thread.Requests() : 0;
}

void StreamPlayer::AttachCacheUseChanged(void (*callback)(bool, void*), void* userData)
{
    m_cacheUseChanged = callback;
    m_cacheUseData = userData;
}

void StreamPlayer::AttachRefusedForGood(void (*callback)(void*), void* userData)
{
    m_refusedForGood = callback;
    m_refusedData = userData;
}

bool StreamPlayer::PlayingFromCache() const
{
    return m_session && m_session->thread.OnCache();
}

std::size_t StreamPlayer::CacheBytes() const
{
    return m_session ? m_session->cache->Bytes() : 0;
}

void StreamPlayer::FlushCache()
{
    if (Store())
        m_store->Flush();
}

// The cache folder is opened, and its earlier runs' segments scanned, at the
// first channel opened rather than while the window is being shown.
SegmentStore* StreamPlayer::Store() const
{
    if (!m_storeTried) {
        m_storeTried = true;
        SegmentStore::Limits limits;
        limits.maxBytes = m_cacheOptions.maxBytes;
        limits.segmentBytes = m_cacheOptions.segmentBytes;
        m_store = SegmentStore::Open(
            m_cacheOptions.folder.empty() ? UserCachePath("Quorvane") : m_cacheOptions.folder, limits);
    }
    return m_store.get();
}

std::shared_ptr<ChannelCache> StreamPlayer::CacheFor(const std::string& url)
{
    // The session before ends its segment as it goes, before any page comes here.
    const std::string channel = SegmentStore::ChannelName(url);
    if (Store() && m_store->OpenChannel(channel))
        return std::make_shared<SegmentCache>(m_store, channel);
    // A cache folder that cannot be used leaves the cache in memory.
    if (!m_memoryStore) {
        SegmentStore::Limits limits;
        limits.maxBytes = kMemoryCacheBytes;
        m_memoryStore = SegmentStore::InMemory(limits);
    }
    m_memoryStore->OpenChannel(channel);
    return std::make_shared<SegmentCache>(m_memoryStore, channel);
}

bool StreamPlayer::Live() const
{
    return m_session && m_session->thread.Live();
}
