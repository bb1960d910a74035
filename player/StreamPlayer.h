#pragma once
#include "player/StreamAddressCredentials.h"

#include <vlc/vlc.h>

#include <mutex>
#include <string>

// The player's only contact with the engine: one engine instance and one media
// player for the life of the main window.
class StreamPlayer {
public:
    StreamPlayer();
    ~StreamPlayer();
    StreamPlayer(const StreamPlayer&) = delete;
    StreamPlayer& operator=(const StreamPlayer&) = delete;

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
    // The volume the engine itself holds, 0 to 100; -1 while it has no audio output.
    int Volume() const;
    // What the stream says is playing now (UTF-8), "" while it says nothing. Any thread.
    std::string NowPlaying() const;

private:
    struct Credentials {
        AddressOrigin origin; // of the address opened: the only server they go to
        std::string login;
        std::string password;
        bool offered = false;
    };

    // Wipes and drops the last address and its credentials.
    void ForgetAddress();
    static void LoginRequested(void* data, libvlc_dialog_id* id, const char* title, const char* text,
                               const char* defaultUser, bool askStore);

    libvlc_instance_t* m_instance = nullptr;
    libvlc_media_player_t* m_mediaPlayer = nullptr;
    libvlc_media_t* m_media = nullptr;
    libvlc_event_manager_t* m_eventManager = nullptr;
    libvlc_callback_t m_timeChangedCallback = nullptr;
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

    // The engine asks for credentials from its own threads.
    std::mutex m_credentialsLock;
    Credentials m_credentials;
};
