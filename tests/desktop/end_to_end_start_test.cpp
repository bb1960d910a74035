// "Play on start" in the real player: set up once through its window as a
// user does (login, password, remember, the window menu), then the player is
// started again and left alone. Seen from outside: the listener through
// Icecast's admin interface, the engine's starts and time changes through the
// probe preloaded into it, message boxes through the window list.
#include "tests/support/ChannelServer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/DrivenPlayer.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/TempUserFolders.h"
#include "tests/support/TimeChangeProbe.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using WallClock = TimeChangeProbe::Clock;

namespace {

DemoServer*& g_server = ChannelServer();

const std::string kMount = "/pub1.ogg"; // the first row, selected on a first start

struct StartCase {
    const char* name;
    const char* password; // typed before closing: null the subscriber's own, "" none
    bool remember;
    int playOnStartChoices; // how often "Play on start" is chosen in the menu
    // What the second start does by itself.
    bool plays;
    bool box;
    // The first start ends as at a power cut (killed) instead of by the close command.
    bool cutOff = false;
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace

class PlayOnStartTest : public ::testing::Test, public ::testing::WithParamInterface<StartCase> {
protected:
    static void SetUpTestSuite() { StartChannelServer(); }
    static void TearDownTestSuite() { EndChannelServer(); }

    std::string Stored(const char* key) const
    {
        const QSettings settings(QString::fromStdString(m_folders.ConfigHome() + "/Quorvane/Quorvane.conf"),
                                 QSettings::IniFormat);
        return settings.value(key).toString().toStdString();
    }

    TempUserFolders m_folders;
    RunningChannelServer m_channelServer;
    DrivenPlayer m_player{m_folders.Root()};
};

TEST_P(PlayOnStartTest, TheSecondStartPlaysByItselfOnlyWithEverythingRemembered)
{
    const StartCase& c = GetParam();
    const std::string login = g_server->login();
    const std::string password = !c.password ? g_server->password() : std::string(c.password);

    // First start: set up through the window, nothing played, the close command saves.
    ASSERT_TRUE(m_player.Session().Drive({"launch", QUORVANE_EXECUTABLE}));
    ASSERT_TRUE(m_player.TypeInto("Login", login));
    ASSERT_TRUE(m_player.TypeInto("Hasło", password));
    if (c.remember) {
        ASSERT_TRUE(m_player.Session().Drive({"click-on", "Zapisz"}));
    }
    for (int choice = 0; choice < c.playOnStartChoices; ++choice) {
        // The bare window background under the logo, where the window menu opens.
        ASSERT_TRUE(m_player.Session().Drive({"window-menu", "5", "5", "p"}));
    }
    if (c.cutOff) {
        // The menu is gone before its command has run: the power cut comes
        // once the choice is in the file, which is what it is meant to find.
        const std::string playOnStart = c.playOnStartChoices % 2 == 1 ? "1" : "0";
        const std::string remember = c.remember ? "1" : "0";
        ASSERT_TRUE(PollUntil([&] { return Stored("Play On Start") == playOnStart && Stored("Zapisz") == remember; },
                              20s))
            << "the choice was not saved";
        ASSERT_TRUE(m_player.Session().Drive({"kill"}));
    } else {
        ASSERT_TRUE(m_player.Session().Drive({"close", "30"}));
    }
    EXPECT_EQ(Stored("Play On Start"), c.playOnStartChoices % 2 == 1 ? "1" : "0");
    EXPECT_EQ(Stored("Zapisz"), c.remember ? "1" : "0");
    ASSERT_EQ(m_player.Probe().Plays(), 0) << "the first start played";
    ASSERT_EQ(ListenerCount(*g_server), 0);

    // Second start, left alone.
    const size_t mark = AccessLogMark(*g_server);
    const WallClock::time_point launched = WallClock::now();
    ASSERT_TRUE(m_player.Session().Drive({"launch", QUORVANE_EXECUTABLE}));
    if (c.plays) {
        EXPECT_TRUE(PollUntil([&] { return OnlyListener(*g_server, kMount, login); }, 20s))
            << "nobody listens to " << kMount << " as " << login;
        EXPECT_TRUE(PollUntil([&] { return m_player.Probe().ChangesSince(launched) > 0; }, 15s)) << "no playback time";
        m_player.Session().Screenshot("play-on-start-" + std::string(c.name));
        // Past the watchdog's look: no box for a working start.
        EXPECT_TRUE(m_player.Session().NoBoxFor(7));
        EXPECT_EQ(m_player.Probe().Plays(), 1);
    } else if (c.box) {
        // A start that cannot play is reported exactly as after a press of play.
        ASSERT_TRUE(m_player.Session().Drive({"wait-box", "20"}));
        EXPECT_EQ(m_player.Session().Boxes(), 1);
        m_player.Session().Screenshot("play-on-start-" + std::string(c.name));
        ASSERT_TRUE(m_player.Session().Drive({"close-box", "10", "alive"}));
        EXPECT_TRUE(m_player.Session().NoBoxFor(10)) << "a second box";
        EXPECT_EQ(m_player.Probe().Plays(), 1);
        const int requests = CountRequests(*g_server, login, 401, kMount, mark);
        EXPECT_GE(requests, 1);
        EXPECT_LE(requests, 4);
        EXPECT_EQ(ListenerCount(*g_server), 0);
    } else {
        // Well past the watchdog's five seconds: nothing started, nothing reported.
        EXPECT_TRUE(m_player.Session().NoBoxFor(8));
        EXPECT_EQ(m_player.Probe().Plays(), 0);
        EXPECT_EQ(ListenerCount(*g_server), 0);
        EXPECT_EQ(CountRequests(*g_server, login, 401, "", mark) + CountRequests(*g_server, login, 200, "", mark), 0);
    }
    ASSERT_TRUE(m_player.Session().Drive({"close", "30"}));
}

INSTANTIATE_TEST_SUITE_P(
    StartCases, PlayOnStartTest,
    ::testing::Values(StartCase{"EverythingRemembered", nullptr, true, 1, true, false},
                      StartCase{"ChosenThenPowerCut", nullptr, true, 1, true, false, true},
                      StartCase{"PlayOnStartCheckedThenUnchecked", nullptr, true, 2, false, false},
                      StartCase{"NoRememberedPassword", "", true, 1, false, false},
                      StartCase{"NothingRemembered", nullptr, false, 1, false, false},
                      StartCase{"WrongRememberedPassword", "not-the-password", true, 1, false, true}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });
