#pragma once
// The real executable as a person meets it, watched from outside: a sound
// server of its own, the probe of the engine's time changes preloaded into
// every player launched, and a session with a window manager whose controls
// are found through the desktop's accessibility.
#include "tests/support/PlayerSession.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TimeChangeProbe.h"

#include <string>

class DrivenPlayer {
public:
    // Everything it writes goes under folder. Throws std::runtime_error when
    // the sound server or the session cannot start.
    explicit DrivenPlayer(const std::string& folder);

    PlayerSession& Session() { return m_session; }
    const TimeChangeProbe& Probe() const { return m_probe; }

    // Replaces the text of the box named box, found by its accessible name, as a person does.
    [[nodiscard]] bool TypeInto(const std::string& box, const std::string& text);

private:
    // Declared in the order they start; the session ends first.
    SoundServer m_sound;
    TimeChangeProbe m_probe;
    PlayerSession m_session;
};
