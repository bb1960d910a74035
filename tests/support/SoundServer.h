#pragma once
// A PulseAudio daemon of the test's own, on a null sink (nothing is heard),
// in a fresh temporary folder. While it lives, PULSE_SERVER points this
// process and everything it starts at it, so the engine plays into it and
// the test can read what the sound server makes of each stream.
#include "tests/support/SpawnedCommand.h"

#include <memory>
#include <string>
#include <vector>

class SoundServer {
public:
    // Throws std::runtime_error when the daemon does not come up.
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    struct Stream {
        std::string application; // the client's application name
        int volumePercent = -1;  // of its first channel
        bool corked = false;     // paused by the client
    };
    // The streams playing into the sink now (pactl list sink-inputs).
    std::vector<Stream> Streams() const;

private:
    void Shutdown();

    std::string m_dir;
    std::unique_ptr<SpawnedCommand> m_daemon;
    bool m_hadServer = false;
    std::string m_savedServer;
};
