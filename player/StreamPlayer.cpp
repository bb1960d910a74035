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
    // The address is a network location, not a file path.
    m_media = m_instance ? libvlc_media_new_location(m_instance, address) : nullptr;
    if (m_media)
        libvlc_media_add_option(m_media, ":keystore=memory");
    if (m_mediaPlayer)
        libvlc_media_player_set_media(m_mediaPlayer, m_media);
    if (previous)
        libvlc_media_release(previous);
    m_address = address;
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
