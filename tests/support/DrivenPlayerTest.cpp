/*
 * Builds the sound server, the probe and the desktop session on top of the channel server fixture
 * for each test, and takes them down again. The probe's environment goes to the session before a
 * test can launch a player through it.
 */
#include "tests/support/DrivenPlayerTest.h"

#include <gtest/gtest.h>

#include <vector>

void DrivenPlayerTest::SetUp()
{
    ChannelServerTest::SetUp();
    // A fatal failure in the base returns from its SetUp() alone, so it is checked here.
    if (HasFatalFailure())
        return;
    m_sound = std::make_unique<SoundServer>();
    m_probe = std::make_unique<TimeChangeProbe>(QUORVANE_TIMECHANGE_PROBE, m_root + "/time-changes");
    m_session = std::make_unique<PlayerSession>(m_root + "/session");
    // The controls are found through the desktop's accessibility, on a bus of the session's own.
    ASSERT_TRUE(m_session->Drive({"window-manager", "bus", "accessibility"}));
    for (const std::string& variable : m_probe->Environment())
        ASSERT_TRUE(m_session->Drive({"env", variable}));
}

void DrivenPlayerTest::TearDown()
{
    // The session goes before the sound server its players use.
    m_session.reset();
    m_sound.reset();
    ChannelServerTest::TearDown();
}

bool DrivenPlayerTest::TypeInto(const std::string& box, const std::string& text)
{
    std::vector<std::string> steps{"click-on", box, "key", "ctrl+a", "key", "BackSpace"};
    if (!text.empty())
        steps.insert(steps.end(), {"type", text});
    return m_session->Drive(steps);
}
