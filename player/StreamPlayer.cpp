#include "player/StreamPlayer.h"

#include "platform/SecureMemory.h"
#include "player/StreamAddressCredentials.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Scheme, host and port of the address the engine last began to fetch on this thread.
thread_local AddressOrigin t_fetchedOrigin;

// The engine's messages quote addresses, user information included: none is kept.
// It names every address it begins to fetch, the targets of redirects included,
// and asks for a login on that same thread: that tells which server asks.
void WatchLog(void*, int, const libvlc_log_t*, const char* format, va_list arguments)
{
    static constexpr char kCreatingAccess[] = "creating access: ";
    constexpr std::size_t kPrefixLength = sizeof kCreatingAccess - 1;
    if (!format || std::strncmp(format, kCreatingAccess, kPrefixLength) != 0)
        return;
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0) {
        t_fetchedOrigin = AddressOrigin();
        return;
    }
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    std::string_view address = std::string_view(text.data(), static_cast<std::size_t>(length)).substr(kPrefixLength);
    // A streaming server's answer makes the engine hand the address over from one
    // HTTP access to another as "icyx://" (user information dropped): the same
    // HTTP to the same host and port.
    static constexpr std::string_view kIcyScheme = "icyx://";
    const bool icy = address.compare(0, kIcyScheme.size(), kIcyScheme) == 0;
    if (icy)
        address.remove_prefix(kIcyScheme.size());
    t_fetchedOrigin = OriginOfAddress(icy ? "http://" + std::string(address) : address);
    SecureZeroMemory(text.data(), text.size());
}

void IgnoreError(void*, const char*, const char*) {}

void DismissQuestion(void*, libvlc_dialog_id* id, const char*, const char*, libvlc_dialog_question_type,
                     const char*, const char*, const char*)
{
    libvlc_dialog_dismiss(id);
}
void IgnoreProgress(void*, libvlc_dialog_id*, const char*, const char*, bool, float, const char*) {}
void DismissCancelled(void*, libvlc_dialog_id* id)
{
    libvlc_dialog_dismiss(id);
}
void IgnoreProgressUpdate(void*, libvlc_dialog_id*, float, const char*) {}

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
        return title;
    if (char* own = libvlc_media_get_meta(media, libvlc_meta_Title)) {
        title = own;
        libvlc_free(own);
    }
    if (title == LastSegment(address) || title.find("://") != std::string::npos)
        return {};
    return title;
}

const char* const kEngineArguments[] = {"-I", "dumy", "--ignore-config", "--plugin-path=./plugins"};

} // namespace

StreamPlayer::StreamPlayer()
{
    m_instance = libvlc_new(4, kEngineArguments);
    if (!m_instance)
        return;
    libvlc_log_set(m_instance, WatchLog, nullptr);
    static const libvlc_dialog_cbs dialogCallbacks = {
        IgnoreError, LoginRequested, DismissQuestion, IgnoreProgress, DismissCancelled, IgnoreProgressUpdate,
    };
    libvlc_dialog_set_callbacks(m_instance, &dialogCallbacks, this);

    m_mediaPlayer = libvlc_media_player_new(m_instance);
    if (!m_mediaPlayer)
        return;
    m_eventManager = libvlc_media_player_event_manager(m_mediaPlayer);
    libvlc_event_attach(m_eventManager, libvlc_MediaPlayerTimeChanged, PlaybackAdvanced, this);
    libvlc_video_set_key_input(m_mediaPlayer, 1);
    libvlc_video_set_mouse_input(m_mediaPlayer, 1);
}

StreamPlayer::~StreamPlayer()
{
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
    std::lock_guard<std::mutex> guard(m_credentialsLock);
    SecureZeroMemory(m_credentials.login.data(), m_credentials.login.size());
    SecureZeroMemory(m_credentials.password.data(), m_credentials.password.size());
    m_credentials = Credentials();
}

void StreamPlayer::AttachTimeChanged(libvlc_callback_t callback, void* userData)
{
    m_timeChangedCallback = callback;
    if (m_eventManager)
        libvlc_event_attach(m_eventManager, libvlc_MediaPlayerTimeChanged, callback, userData);
}

void StreamPlayer::Open(const char* address)
{
    if (!address)
        return;
    ForgetAddress();
    AddressCredentials credentials = CredentialsFromAddress(address);
    {
        std::lock_guard<std::mutex> guard(m_credentialsLock);
        m_credentials.origin = OriginOfAddress(address);
        m_credentials.login.swap(credentials.login);
        m_credentials.password.swap(credentials.password);
        m_credentials.offered = false;
    }
    libvlc_media_t* previous = m_media;
    if (previous)
        libvlc_event_detach(libvlc_media_event_manager(previous), libvlc_MediaMetaChanged, MetaChanged, this);
    // The address is a network location, not a file path.
    m_media = m_instance ? libvlc_media_new_location(m_instance, address) : nullptr;
    bool titleCleared = false;
    {
        std::lock_guard<std::mutex> guard(m_nowPlayingLock);
        m_nowPlayingMedia = m_media;
        m_nowPlayingAddress = address;
        titleCleared = !m_nowPlaying.empty();
        m_nowPlaying.clear();
    }
    if (titleCleared && m_nowPlayingChanged)
        m_nowPlayingChanged(m_nowPlayingUserData);
    if (m_media) {
        libvlc_media_add_option(m_media, ":keystore=memory");
        libvlc_event_attach(libvlc_media_event_manager(m_media), libvlc_MediaMetaChanged, MetaChanged, this);
    }
    if (m_mediaPlayer)
        libvlc_media_player_set_media(m_mediaPlayer, m_media);
    if (previous)
        libvlc_media_release(previous);
    m_address = address;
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
    if (m_mediaPlayer)
        libvlc_media_player_play(m_mediaPlayer);
}

void StreamPlayer::Pause()
{
    if (m_mediaPlayer)
        libvlc_media_player_pause(m_mediaPlayer);
}

void StreamPlayer::Stop()
{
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

// Icecast's answer sends the engine through a module that drops the address's user
// information and asks for a login instead: answer once per Open with the
// credentials of that address, and refuse any retry so wrong ones end the attempt.
// Only the server of that address gets them: a login asked for by any other
// scheme, host or port (a redirect's target) is refused.
void StreamPlayer::LoginRequested(void* data, libvlc_dialog_id* id, const char*, const char*, const char*, bool)
{
    auto* self = static_cast<StreamPlayer*>(data);
    std::string login;
    std::string password;
    {
        std::lock_guard<std::mutex> guard(self->m_credentialsLock);
        if (self->m_credentials.offered || self->m_credentials.login.empty() ||
            !SameOrigin(t_fetchedOrigin, self->m_credentials.origin)) {
            libvlc_dialog_dismiss(id);
            return;
        }
        self->m_credentials.offered = true;
        login = self->m_credentials.login;
        password = self->m_credentials.password;
    }
    libvlc_dialog_post_login(id, login.c_str(), password.c_str(), false);
    SecureZeroMemory(login.data(), login.size());
    SecureZeroMemory(password.data(), password.size());
}
