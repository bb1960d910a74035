#include "player/StreamPlayer.h"

#include "player/StreamAddressCredentials.h"

namespace {

// The engine's messages quote addresses, user information included: drop them all.
void DiscardLog(void*, int, const libvlc_log_t*, const char*, va_list) {}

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
    libvlc_log_set(m_instance, DiscardLog, nullptr);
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
    m_address.clear();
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
    const AddressCredentials credentials = CredentialsFromAddress(address);
    {
        std::lock_guard<std::mutex> guard(m_credentialsLock);
        m_credentials.login = credentials.login;
        m_credentials.password = credentials.password;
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
void StreamPlayer::LoginRequested(void* data, libvlc_dialog_id* id, const char*, const char*, const char*, bool)
{
    auto* self = static_cast<StreamPlayer*>(data);
    std::string login;
    std::string password;
    {
        std::lock_guard<std::mutex> guard(self->m_credentialsLock);
        if (self->m_credentials.offered || self->m_credentials.login.empty()) {
            libvlc_dialog_dismiss(id);
            return;
        }
        self->m_credentials.offered = true;
        login = self->m_credentials.login;
        password = self->m_credentials.password;
    }
    libvlc_dialog_post_login(id, login.c_str(), password.c_str(), false);
}
