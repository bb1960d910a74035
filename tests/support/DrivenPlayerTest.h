#pragma once
// A test of the real executable against the suite's channel server: a sound
// server of its own, the probe of the engine's time changes, and a driven
// desktop session whose controls are found through accessibility.
#include "tests/support/MainWindowHarness.h"
#include "tests/support/PlayerSession.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TimeChangeProbe.h"

#include <memory>
#include <string>

class DrivenPlayerTest : public ChannelServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the text of the box named box, found by its accessible name, as a person does.
    bool TypeInto(const std::string& box, const std::string& text);

    std::unique_ptr<SoundServer> m_sound;
    std::unique_ptr<TimeChangeProbe> m_probe;
    std::unique_ptr<PlayerSession> m_session;
};
