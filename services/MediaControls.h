#pragma once
// The desktop's media controls: the player on the session bus as an MPRIS 2
// media player, so media keys, sound menus and remote controls can drive it.
// No Windows counterpart is stood in for here; the desktop service is Linux's own.
#include <memory>
#include <string>

// What the desktop may ask of the player. Every call arrives on the window thread.
class MediaControlsHandler {
public:
    virtual void OnMediaRaise() = 0;
    virtual void OnMediaQuit() = 0;
    virtual void OnMediaPlay() = 0;
    virtual void OnMediaPause() = 0;
    virtual void OnMediaPlayPause() = 0;
    virtual void OnMediaStop() = 0;
    virtual void OnMediaNext() = 0;
    virtual void OnMediaPrevious() = 0;
    // percent: 0 to 100.
    virtual void OnMediaVolume(int percent) = 0;
    // What the desktop is to be shown now (see MediaState).
    virtual struct MediaState MediaStateNow() = 0;

protected:
    ~MediaControlsHandler() = default;
};

// What the desktop is shown.
struct MediaState {
    enum class Status { Stopped, Playing, Paused };
    Status status = Status::Stopped;
    bool canGoNext = false;
    bool canGoPrevious = false;
    int volume = 100;        // 0 to 100
    int track = -1;           // the channel's row, -1: none
    std::u16string channel;   // the channel's name
    std::string nowPlaying;   // UTF-8: the stream's own title of what plays, "" when none
    std::string artFile;      // absolute path of the channel's cover, "" when none
};

class MediaControls {
public:
    // Publishes the player as org.mpris.MediaPlayer2.<name> on the session bus,
    // or, when another process holds that name, under a name of this instance.
    // Without a session bus nothing is published and every call does nothing.
    MediaControls(const char* name, const char16_t* identity, const char* desktopEntry,
                  MediaControlsHandler& handler);
    ~MediaControls();
    MediaControls(const MediaControls&) = delete;
    MediaControls& operator=(const MediaControls&) = delete;

    // The bus name owned, "" when not published.
    std::string BusName() const;

    // Asks the handler for the state now and tells the desktop what changed.
    // The controls never look by themselves: every change is announced here.
    void Refresh();

    // From any thread: a Refresh soon on the window thread, never within this call.
    void RequestRefresh();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
