// The real player through faults of the stream server, seen from outside:
// the engine's time changes through the probe preloaded into it, the listener
// through Icecast's admin interface, message boxes through the window list.
// Nobody touches the player once it plays.
#include "tests/support/ChannelServer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/DrivenPlayer.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/TempUserFolders.h"
#include "tests/support/TimeChangeProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using WallClock = TimeChangeProbe::Clock;

namespace {

DemoServer*& g_server = ChannelServer();

const std::string kMount = "/pub1.ogg"; // the first row, selected on a first start
const std::string kLiveTitle = "Quorvane";
const std::string kOfflineTitle = "Quorvane \u2013 offline, playing from cache";

// Listener requests of login on the mount from the mark on, whatever the answer.
int RequestsOf(const std::string& login, size_t mark)
{
    const std::vector<std::string> lines = g_server->accessLogLines();
    int count = 0;
    for (size_t i = mark; i < lines.size(); ++i)
        if (lines[i].find("- " + login + " [") != std::string::npos &&
            lines[i].find("\"GET " + kMount + " ") != std::string::npos)
            ++count;
    return count;
}

} // namespace

// The driven player against the suite's server, and what these tests do with
// it; a server left frozen is thawed at the end.
class PlayerUnderOutages {
public:
    explicit PlayerUnderOutages(const std::string& folder) : m_player(folder) {}
    ~PlayerUnderOutages()
    {
        if (g_server && g_server->frozen())
            g_server->thaw();
    }

    PlayerSession& Session() { return m_player.Session(); }
    const TimeChangeProbe& Probe() const { return m_player.Probe(); }

    // Opens the player and types the credentials into its boxes.
    void LaunchAndTypeIn(const std::string& login, const std::string& password)
    {
        ASSERT_TRUE(Session().Drive({"launch", QUORVANE_EXECUTABLE}));
        ASSERT_TRUE(m_player.TypeInto("Login", login));
        ASSERT_TRUE(m_player.TypeInto("Hasło", password));
    }

    // Presses play on the row selected (the first, on a first start).
    bool PressPlay() { return Session().Drive({"click-on", "Play"}); }

    // Opens the player, types the credentials and presses play on the first row;
    // returns once the subscriber listens and the engine has played a while.
    void LaunchAndPlay(const std::string& login, const std::string& password)
    {
        LaunchAndTypeIn(login, password);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(PressPlay());
        ASSERT_TRUE(PollUntil([&] { return OnlyListener(*g_server, kMount, login); }, 30s))
            << "nobody listens to " << kMount << " as " << login;
        // Some seconds of music in the cache before anything breaks.
        const WallClock::time_point listening = WallClock::now();
        ASSERT_TRUE(PollUntil([&] { return Probe().ChangesSince(listening + 6s) > 0; }, 20s))
            << "no playback time";
        ASSERT_EQ(Probe().Plays(), 1);
    }

    std::string Title()
    {
        return Session().Drive({"title"}) ? Session().Output().substr(0, Session().Output().find('\n')) : "";
    }

    // Polls condition every 300 ms until it holds; false at once should a
    // message box come up, or when the time runs out.
    bool UntilWithoutBox(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (!Session().Drive({"no-box"}))
                return false;
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(300ms);
        }
    }

private:
    DrivenPlayer m_player;
};

class OutageEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartChannelServer(); }
    static void TearDownTestSuite() { EndChannelServer(); }

    TempUserFolders m_folders;
    RunningChannelServer m_channelServer;
    PlayerUnderOutages m_player{m_folders.Root()};
};

struct OutageCase {
    const char* name;
    std::function<void()> breakIt;
    std::chrono::seconds outage;
    std::function<void()> mendIt;
};

void PrintTo(const OutageCase& c, std::ostream* out)
{
    *out << c.name;
}

class OutageCaseTest : public ::testing::Test, public ::testing::WithParamInterface<OutageCase> {
protected:
    static void SetUpTestSuite() { StartChannelServer(); }
    static void TearDownTestSuite() { EndChannelServer(); }

    TempUserFolders m_folders;
    RunningChannelServer m_channelServer;
    PlayerUnderOutages m_player{m_folders.Root()};
};

// While the server is away the music goes on from the cache and the title says
// so; once it is back the same subscriber listens live again, by itself, and
// the engine's time never stood still for 2 s. No box at any moment.
TEST_P(OutageCaseTest, TheMusicGoesOnAndTheSubscriberIsLiveAgainWithoutABox)
{
    const OutageCase& c = GetParam();
    const std::string login = g_server->login();
    m_player.LaunchAndPlay(login, g_server->password());
    if (HasFatalFailure())
        return;
    ASSERT_EQ(m_player.Title(), kLiveTitle);

    const WallClock::time_point broken = WallClock::now();
    c.breakIt();
    EXPECT_TRUE(m_player.UntilWithoutBox([&] { return m_player.Title() == kOfflineTitle; }, c.outage))
        << "the title never said the music comes from the cache: " << m_player.Title();
    EXPECT_TRUE(m_player.UntilWithoutBox([&] { return WallClock::now() - broken >= c.outage; }, c.outage + 5s))
        << "a box came up during the outage";
    m_player.Session().Screenshot("outage-" + std::string(c.name));
    c.mendIt();
    const WallClock::time_point mended = WallClock::now();

    EXPECT_TRUE(m_player.UntilWithoutBox(
        [&] { return OnlyListener(*g_server, kMount, login) && m_player.Title() == kLiveTitle; }, 30s))
        << "not back live: title " << m_player.Title();
    const WallClock::time_point back = WallClock::now();
    // Live for a few seconds more, still without a box.
    EXPECT_TRUE(m_player.UntilWithoutBox([&] { return WallClock::now() - back >= 5s; }, 10s));
    EXPECT_TRUE(OnlyListener(*g_server, kMount, login));

    const WallClock::duration still = m_player.Probe().LongestStandStillSince(broken);
    std::printf("%s: the music stood still at most %lld ms; live again %lld ms after the mend\n", c.name,
                Milliseconds(still), Milliseconds(back - mended));
    EXPECT_LT(Milliseconds(still), 1000) << "the music stood still";
    EXPECT_EQ(m_player.Probe().Plays(), 1) << "playback was started again";
    ASSERT_TRUE(m_player.Session().Drive({"close", "30"}));
}

INSTANTIATE_TEST_SUITE_P(
    Outages, OutageCaseTest,
    ::testing::Values(OutageCase{"ServerKilledAndBack40sLater", [] { g_server->stop(); }, 40s,
                                 [] { g_server->start(); }},
                      OutageCase{"ServerFrozen20s", [] { g_server->freeze(); }, 20s, [] { g_server->thaw(); }},
                      OutageCase{"SourceKilledAndBack", [] { g_server->stopSource(kMount); }, 10s,
                                 [] { g_server->startSource(kMount); }}),
    [](const ::testing::TestParamInfo<OutageCase>& info) { return std::string(info.param.name); });

// A refused password at the press of play: one box, once, and the player does
// not keep asking the server.
TEST_F(OutageEndToEndTest, AWrongPasswordAtThePressOfPlayGivesOneBoxAndFewRequests)
{
    const std::string login = g_server->login();
    m_player.LaunchAndTypeIn(login, "not-the-password");
    if (HasFatalFailure())
        return;
    const size_t mark = AccessLogMark(*g_server);

    ASSERT_TRUE(m_player.PressPlay());
    ASSERT_TRUE(m_player.Session().Drive({"wait-box", "20"}));
    m_player.Session().Screenshot("outage-wrong-password-box");
    EXPECT_EQ(m_player.Session().Boxes(), 1);
    // Left open a while: no second box joins it.
    std::this_thread::sleep_for(8s);
    EXPECT_EQ(m_player.Session().Boxes(), 1);
    ASSERT_TRUE(m_player.Session().Drive({"close-box", "10", "alive"}));
    EXPECT_TRUE(m_player.Session().NoBoxFor(20)) << "a second box";

    const int requests = RequestsOf(login, mark);
    std::printf("requests after the wrong password: %d\n", requests);
    EXPECT_GE(requests, 1);
    EXPECT_LE(requests, 4);
    EXPECT_EQ(CountRequests(*g_server, login, 200, kMount, mark), 0);
    EXPECT_EQ(ListenerCount(*g_server), 0);
    EXPECT_EQ(m_player.Probe().Plays(), 1);
    EXPECT_TRUE(m_player.Probe().Changes().empty()) << "the engine played without the server's stream";
    ASSERT_TRUE(m_player.Session().Drive({"close", "30"}));
}

// The subscription ends while the channel plays: the server removes the login
// and drops its connection. The music goes on from the cache, no box comes up,
// and the refused login is asked again only at a slow pace.
TEST_F(OutageEndToEndTest, ALoginRemovedMidPlayGivesNoBoxAndASlowPaceOfRequests)
{
    const std::string login = "pub/owner";
    const std::string password = "pass@word";
    g_server->addUser(login, password);
    m_player.LaunchAndPlay(login, password);
    if (HasFatalFailure())
        return;
    const size_t mark = AccessLogMark(*g_server);

    const WallClock::time_point removed = WallClock::now();
    g_server->removeUser(login);
    ASSERT_TRUE(KickListeners(*g_server, kMount));
    EXPECT_TRUE(m_player.UntilWithoutBox([&] { return CountRequests(*g_server, login, 401, kMount, mark) >= 1; }, 20s))
        << "the refused login was never asked again";
    const WallClock::time_point refused = WallClock::now();

    // Forty seconds: the music plays from the cache, nothing more is asked, no box.
    EXPECT_TRUE(m_player.UntilWithoutBox([&] { return WallClock::now() - refused >= 40s; }, 45s)) << "a box came up";
    const int requests = RequestsOf(login, mark);
    std::printf("requests in the %lld s after the login was removed: %d\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(WallClock::now() - removed).count()),
                requests);
    // The dropped connection's own line, then one refusal.
    EXPECT_LE(CountRequests(*g_server, login, 401, kMount, mark), 1) << "asked again within 40 s";
    EXPECT_LE(requests, 2);
    EXPECT_EQ(m_player.Title(), kOfflineTitle);
    EXPECT_EQ(ListenerCount(*g_server), 0);
    const WallClock::duration still = m_player.Probe().LongestStandStillSince(removed);
    std::printf("the music stood still at most %lld ms\n", Milliseconds(still));
    EXPECT_LT(Milliseconds(still), 1000) << "the music stood still";
    EXPECT_EQ(m_player.Probe().Plays(), 1);
    ASSERT_TRUE(m_player.Session().Drive({"close", "30"}));
}
