#include "player/StreamPlayer.h"

#include "player/PageCache.h"
#include "player/StreamFeed.h"
#include "player/StreamFetcher.h"

namespace {

// The engine's messages may quote what it was given: drop them all.
void DiscardLog(void*, int, const libvlc_log_t*, const char*, va_list) {}

// The engine reads ahead only a little of what the feed holds, so a switch
// of source is heard soon after it is made.
const char* const kEngineArguments[] = {"-I",
                                        "dumy",
                                        "--ignore-config",
                                        "--plugin-path=./plugins",
                                        "--prefetch-buffer-size=32",
                                        "--prefetch-read-size=8192"};

} // namespace

StreamPlayer::StreamPlayer()
{
    m_instance = libvlc_new(static_cast<int>(std::size(kEngineArguments)), kEngineArguments);
    if (!m_instance)
        return;
    libvlc_log_set(m_instance, DiscardLog, nullptr);

    m_mediaPlayer = libvlc_media_player_new(m_instance);
    if (!m_mediaPlayer)
        return;
    m_eventManager = libvlc_media_player_event_manager(m_mediaPlayer);
    libvlc_video_set_key_input(m_mediaPlayer, 1);
    libvlc_video_set_mouse_input(m_mediaPlayer, 1);
}

StreamPlayer::~StreamPlayer()
{
    EndFetch();
    if (m_mediaPlayer)
        libvlc_media_player_release(m_mediaPlayer);
    if (m_media)
        libvlc_media_release(m_media);
    if (m_instance)
        libvlc_release(m_instance);
    m_address.clear();
}

void StreamPlayer::AttachTimeChanged(libvlc_callback_t callback, void* userData)
{
    m_timeChangedCallback = callback;
    if (m_eventManager)
        libvlc_event_attach(m_eventManager, libvlc_MediaPlayerTimeChanged, callback, userData);
}

void StreamPlayer::EndFetch()
{
    // The engine's read returns only once the feed quits; stop waits for it.
    if (m_feed)
        m_feed->Quit();
    if (m_fetcher)
        m_fetcher->Stop();
}

void StreamPlayer::Open(const char* address)
{
    if (!address)
        return;
    m_address = address;
    if (!m_instance)
        return;
    EndFetch();
    auto feed = std::make_unique<StreamFeed>(CacheFor(StreamFetcher::RequestFor(m_address).url));
    feed->SetCacheUseChanged([this](bool onCache) {
        if (m_cacheUseChanged)
            m_cacheUseChanged(onCache, m_cacheUseData);
    });
    libvlc_media_t* previous = m_media;
    m_media = libvlc_media_new_callbacks(m_instance, StreamFeed::OpenCallback, StreamFeed::ReadCallback,
                                         StreamFeed::SeekCallback, StreamFeed::CloseCallback, feed.get());
    if (m_mediaPlayer)
        libvlc_media_player_set_media(m_mediaPlayer, m_media);
    if (previous)
        libvlc_media_release(previous);
    // The earlier feed is out of the engine's hands only now.
    m_fetcher = std::make_unique<StreamFetcher>(feed.get());
    m_feed = std::move(feed);
}

void StreamPlayer::Play()
{
    if (!m_mediaPlayer)
        return;
    if (m_fetcher && !m_fetcher->Running()) {
        m_feed->Reset();
        m_fetcher->Start(StreamFetcher::RequestFor(m_address));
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
    EndFetch();
    if (m_mediaPlayer)
        libvlc_media_player_stop(m_mediaPlayer);
}

void StreamPlayer::SetVolume(int volume)
{
    if (m_mediaPlayer)
        libvlc_audio_set_volume(m_mediaPlayer, volume);
}

int StreamPlayer::Volume() const
{
    return m_mediaPlayer ? libvlc_audio_get_volume(m_mediaPlayer) : -1;
}

int StreamPlayer::Requests() const
{
    return m_fetcher ? m_fetcher->Requests() : 0;
}

void StreamPlayer::AttachCacheUseChanged(void (*callback)(bool, void*), void* userData)
{
    m_cacheUseChanged = callback;
    m_cacheUseData = userData;
}

bool StreamPlayer::PlayingFromCache() const
{
    return m_feed && m_feed->PlayingFromCache();
}

std::size_t StreamPlayer::CacheBytes() const
{
    return m_feed ? m_feed->CacheBytes() : 0;
}

std::shared_ptr<PageCache> StreamPlayer::CacheFor(const std::string& url)
{
    for (auto it = m_caches.begin(); it != m_caches.end(); ++it) {
        if (it->first == url) {
            m_caches.splice(m_caches.begin(), m_caches, it);
            return m_caches.front().second;
        }
    }
    m_caches.emplace_front(url, std::make_shared<PageCache>(kCacheBytesPerChannel));
    if (m_caches.size() > kCachedChannels)
        m_caches.pop_back();
    return m_caches.front().second;
}

bool StreamPlayer::Live() const
{
    return m_fetcher && m_fetcher->Live();
}
