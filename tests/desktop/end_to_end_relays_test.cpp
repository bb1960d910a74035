// The real player built with relays, against a real server and two relays
// relaying it (tools/demo-server.sh --relays 2), seen from outside: the
// engine's time changes through the probe preloaded into it, who listens
// where through each host's admin interface, the title and message boxes
// through the window list. Nobody touches the player once it plays.
#include "stream/StreamHosts.h"
#include "tests/support/DemoServer.h"
#include "tests/support/DrivenPlayer.h"
#include "tests/support/LoggingHttpServer.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/TempUserFolders.h"
#include "tests/support/TimeChangeProbe.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using WallClock = TimeChangeProbe::Clock;

namespace {

const std::string kMount = "/pub1.ogg"; // the first row, selected on a first start
const std::string kLiveTitle = "Quorvane";
const std::string kOfflineTitle = "Quorvane \u2013 offline, playing from cache";
const std::string kPassword = "relay@pass";

// The hosts the executable under test was built with, in its order.
StreamHosts BuiltHosts()
{
    return StreamHosts(DemoServer::HostOf(0), StreamHosts::ParseList(QUORVANE_TEST_RELAYS));
}

// A login whose own host is hosts.Names()[index].
std::string LoginOwning(const StreamHosts& hosts, std::size_t index)
{
    for (int n = 1;; ++n) {
        const std::string candidate = "venue/" + std::to_string(n);
        if (hosts.PreferredIndex(candidate) == index)
            return candidate;
    }
}

} // namespace

// The server with its relays on the channel port, the subscriber of the case
// added to it, and the player with relays driven against them.
class RelaysEndToEndTest : public ::testing::Test {
protected:
    // Starts the server (relay fullRelay, when not 0, full from the start)
    // and the subscriber whose own host is ownIndex.
    void StartServer(std::size_t ownIndex, int fullRelay = 0)
    {
        ASSERT_EQ(m_hosts.Names().size(), 3u) << "built with relays " << QUORVANE_TEST_RELAYS;
        m_server = std::make_unique<DemoServer>(kChannelPort, 2, fullRelay);
        ASSERT_EQ(m_server->hosts(), "127.0.0.1;127.0.0.2;127.0.0.3");
        m_login = LoginOwning(m_hosts, ownIndex);
        m_server->addUser(m_login, kPassword);
    }

    std::string Host(std::size_t index) const { return m_hosts.Names()[index]; }

    // Whether relay k has turned a request for the mount away as full.
    bool TurnedAwayBy(int k) const
    {
        std::ifstream log(m_server->directory() + "/relay-" + std::to_string(k) + "/log/access.log");
        for (std::string line; std::getline(log, line);)
            if (line.find("\"GET " + kMount + " ") != std::string::npos && line.find("\" 403 ") != std::string::npos)
                return true;
        return false;
    }

    // Whether the subscriber listens on host, once, and on no other host
    // (unasked, when named, is not asked: it would not answer).
    bool ListensOnlyOn(const std::string& host, const std::string& unasked = {}) const
    {
        for (const std::string& each : m_hosts.Names()) {
            if (each == unasked)
                continue;
            const std::vector<std::string> logins = ListenersOn(*m_server, kMount, each);
            const long count = std::count(logins.begin(), logins.end(), m_login);
            if (count != (each == host ? 1 : 0))
                return false;
        }
        return true;
    }

    // Opens the player, types the credentials, presses play on the first row;
    // returns once the subscriber listens on host and the engine has played a while.
    void LaunchAndPlay(const std::string& host)
    {
        ASSERT_TRUE(m_player.Session().Drive({"launch", QUORVANE_EXECUTABLE_WITH_RELAYS}));
        ASSERT_TRUE(m_player.TypeInto("Login", m_login));
        ASSERT_TRUE(m_player.TypeInto("Hasło", kPassword));
        ASSERT_TRUE(m_player.Session().Drive({"click-on", "Play"}));
        ASSERT_TRUE(PollUntil([&] { return ListensOnlyOn(host); }, 30s))
            << m_login << " is not a listener of " << host << " alone";
        // Some seconds of music in the cache before anything breaks.
        const WallClock::time_point listening = WallClock::now();
        ASSERT_TRUE(PollUntil([&] { return m_player.Probe().ChangesSince(listening + 6s) > 0; }, 20s))
            << "no playback time";
        ASSERT_EQ(m_player.Probe().Plays(), 1);
        ASSERT_EQ(Title(), kLiveTitle);
    }

    // The player playing from the subscriber's own relay; the host it is to
    // move to when that relay fails.
    std::string PlayFromOwnRelay(std::size_t own)
    {
        StartServer(own);
        if (!HasFatalFailure())
            LaunchAndPlay(Host(own));
        return m_hosts.Order(m_login)[1];
    }

    std::string Title()
    {
        return m_player.Session().Drive({"title"})
                   ? m_player.Session().Output().substr(0, m_player.Session().Output().find('\n'))
                   : "";
    }

    // Polls condition every 300 ms until it holds; false at once should a
    // message box come up, or when the time runs out. Notes every title seen.
    bool Until(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (!m_player.Session().Drive({"no-box"}))
                return false;
            const std::string title = Title();
            if (title == kOfflineTitle)
                m_offlineSeen = true;
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(300ms);
        }
    }
    bool For(std::chrono::milliseconds span)
    {
        const auto until = WallClock::now() + span;
        return Until([&] { return WallClock::now() >= until; }, span + 10s);
    }

    const StreamHosts m_hosts = BuiltHosts();
    TempUserFolders m_folders;
    std::unique_ptr<DemoServer> m_server;
    std::string m_login;
    bool m_offlineSeen = false;
    DrivenPlayer m_player{m_folders.Root()};
};

// The subscriber's own relay goes: the next host plays on at once, with no
// stop in the engine's time and without the cache. Once it is back, the
// player returns to it by itself at the slow pace, again without a stop.
TEST_F(RelaysEndToEndTest, TheOwnRelayGoesTheNextHostPlaysOnAndTheRelayIsTakenBackWithoutAGap)
{
    const std::size_t own = 1;
    const std::string next = PlayFromOwnRelay(own);
    if (HasFatalFailure())
        return;

    const WallClock::time_point broken = WallClock::now();
    m_server->stopRelay(static_cast<int>(own));
    EXPECT_TRUE(Until([&] { return ListensOnlyOn(next); }, 20s)) << "not a listener of " << next << " alone";
    EXPECT_TRUE(For(5s)) << "a box came up";
    const WallClock::time_point moved = WallClock::now();
    const WallClock::duration failoverStill = m_player.Probe().LongestStandStillSince(broken);
    EXPECT_LT(Milliseconds(failoverStill), 1000) << "the music stood still when " << Host(own) << " went";
    EXPECT_FALSE(m_offlineSeen) << "the cache played with another host there";

    m_server->startRelay(static_cast<int>(own));
    const WallClock::time_point returned = WallClock::now();
    EXPECT_TRUE(Until([&] { return ListensOnlyOn(Host(own)); }, 60s)) << "not back on " << Host(own) << " alone";
    const WallClock::time_point back = WallClock::now();
    // Asked again only at the slow pace (20 s from the move), not at once.
    EXPECT_GE(Milliseconds(back - broken), 18000) << "taken back " << Milliseconds(back - broken) << " ms after the move";
    EXPECT_TRUE(For(5s)) << "a box came up";
    EXPECT_TRUE(ListensOnlyOn(Host(own)));

    const WallClock::duration takeBackStill = m_player.Probe().LongestStandStillSince(moved);
    std::printf("own relay gone: the music stood still at most %lld ms at the move, %lld ms at the take-back; "
                "back on it %lld ms after its return, %lld ms after it went\n",
                Milliseconds(failoverStill), Milliseconds(takeBackStill), Milliseconds(back - returned),
                Milliseconds(back - broken));
    EXPECT_LT(Milliseconds(takeBackStill), 1000) << "the music stood still when " << Host(own) << " was taken back";
    EXPECT_FALSE(m_offlineSeen) << "the title said the music came from the cache";
    EXPECT_EQ(m_player.Probe().Plays(), 1) << "playback was started again";
    ASSERT_TRUE(m_player.Session().Drive({"close", "30"}));
}

namespace {

// Relay k of the server stopped where it stands (SIGSTOP): its connections
// stay open and bring nothing. Let go on (SIGCONT) when this ends, so that
// the server can be stopped.
class FrozenRelay {
public:
    FrozenRelay(const DemoServer& server, int k) : m_pid(RelayPid(server, k))
    {
        if (m_pid <= 0 || kill(m_pid, SIGSTOP) != 0)
            throw std::runtime_error("relay " + std::to_string(k) + " cannot be stopped");
    }
    ~FrozenRelay() { kill(m_pid, SIGCONT); }
    FrozenRelay(const FrozenRelay&) = delete;
    FrozenRelay& operator=(const FrozenRelay&) = delete;

private:
    // From the pid file the server's script keeps for the relay: "pid start-time".
    static pid_t RelayPid(const DemoServer& server, int k)
    {
        std::ifstream file(server.directory() + "/run/relay-" + std::to_string(k) + ".pid");
        long pid = 0;
        file >> pid;
        return static_cast<pid_t>(pid);
    }

    pid_t m_pid;
};

} // namespace

// The subscriber's own relay stops sending but keeps its connection open:
// the next host is asked before the cache is needed and plays on, with no
// stop in the engine's time and a title that never says offline.
TEST_F(RelaysEndToEndTest, TheOwnRelayFreezesAndTheNextHostPlaysOnBeforeTheCacheIsNeeded)
{
    const std::size_t own = 1;
    const std::string next = PlayFromOwnRelay(own);
    if (HasFatalFailure())
        return;

    const WallClock::time_point broken = WallClock::now();
    {
        const FrozenRelay frozen(*m_server, static_cast<int>(own));
        EXPECT_TRUE(Until([&] { return ListensOnlyOn(next, Host(own)); }, 20s))
            << "not a listener of " << next << " alone";
        const WallClock::time_point moved = WallClock::now();
        EXPECT_TRUE(For(8s)) << "a box came up";
        EXPECT_TRUE(ListensOnlyOn(next, Host(own)));
        EXPECT_EQ(Title(), kLiveTitle);
        const WallClock::duration still = m_player.Probe().LongestStandStillSince(broken);
        std::printf("own relay frozen: the music stood still at most %lld ms; a listener of %s %lld ms after\n",
                    Milliseconds(still), next.c_str(), Milliseconds(moved - broken));
        EXPECT_LT(Milliseconds(still), 1000) << "the music stood still when " << Host(own) << " froze";
        EXPECT_FALSE(m_offlineSeen) << "the cache played with another host there";
        EXPECT_EQ(m_player.Probe().Plays(), 1) << "playback was started again";
    }
    ASSERT_TRUE(m_player.Session().Drive({"close", "30"}));
}

// Every host gone: the cache plays, the title says so, and the engine's time
// goes on.
TEST_F(RelaysEndToEndTest, EveryHostGoneTheCachePlays)
{
    StartServer(1);
    if (HasFatalFailure())
        return;
    LaunchAndPlay(Host(1));
    if (HasFatalFailure())
        return;

    const WallClock::time_point broken = WallClock::now();
    m_server->stop();
    EXPECT_TRUE(Until([&] { return Title() == kOfflineTitle; }, 20s)) << "the title never said offline";
    EXPECT_TRUE(For(10s)) << "a box came up";
    const WallClock::duration still = m_player.Probe().LongestStandStillSince(broken);
    std::printf("every host gone: the music stood still at most %lld ms\n", Milliseconds(still));
    EXPECT_LT(Milliseconds(still), 1000) << "the music stood still";
    EXPECT_EQ(m_player.Probe().Plays(), 1);
    ASSERT_TRUE(m_player.Session().Drive({"close", "30"}));
}

// The subscriber's own host does not serve it; the player ends on the host
// the case names, live, without a box, and a host outside the list never
// hears from it.
struct FirstAnswerCase {
    const char* name;
    std::size_t own;       // index of the subscriber's own host
    int fullRelay;         // relay with no room, 0 for none
    const char* redirect;  // where the own host sends every request, "" when it serves itself
    std::size_t playsFrom; // index of the host it plays from
};

void PrintTo(const FirstAnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

class RelayFirstAnswerTest : public RelaysEndToEndTest, public ::testing::WithParamInterface<FirstAnswerCase> {};

TEST_P(RelayFirstAnswerTest, ThePlayerPlaysFromTheHostItMayUse)
{
    const FirstAnswerCase& c = GetParam();
    StartServer(c.own, c.fullRelay);
    if (HasFatalFailure())
        return;
    // A host off the list, on the channel port as the listed ones are: the
    // port is not what keeps it out.
    LoggingHttpServer outsider("127.0.0.9", kChannelPort);
    std::unique_ptr<LoggingHttpServer> redirector;
    if (*c.redirect != '\0') {
        m_server->stopRelay(static_cast<int>(c.own));
        redirector = std::make_unique<LoggingHttpServer>(Host(c.own), kChannelPort);
        redirector->RedirectTo(c.redirect);
    }

    LaunchAndPlay(Host(c.playsFrom));
    if (HasFatalFailure())
        return;
    if (redirector) {
        EXPECT_GE(redirector->Requests().size(), 1u) << "the own host was never asked";
    }
    if (c.fullRelay != 0) {
        EXPECT_TRUE(TurnedAwayBy(c.fullRelay)) << "relay " << c.fullRelay << " never said it was full";
    }
    EXPECT_TRUE(For(5s)) << "a box came up";
    EXPECT_TRUE(ListensOnlyOn(Host(c.playsFrom)));
    EXPECT_EQ(Title(), kLiveTitle);
    EXPECT_FALSE(m_offlineSeen);
    EXPECT_TRUE(outsider.Requests().empty()) << "a host off the list was asked: " << outsider.Requests()[0].requestLine;
    EXPECT_EQ(m_player.Probe().Plays(), 1);
    ASSERT_TRUE(m_player.Session().Drive({"close", "30"}));
}

// Order of the hosts for a subscriber whose own is 2: 127.0.0.3, 127.0.0.1,
// 127.0.0.2; for own 1: 127.0.0.2, 127.0.0.3, 127.0.0.1. A redirect followed
// to 127.0.0.2 is told from moving on, which would reach 127.0.0.1 first.
INSTANTIATE_TEST_SUITE_P(
    Relays, RelayFirstAnswerTest,
    ::testing::Values(FirstAnswerCase{"OwnRelay", 2, 0, "", 2},
                      FirstAnswerCase{"OwnRelayFull", 1, 1, "", 2},
                      FirstAnswerCase{"RedirectOffTheList", 2, 0, "http://127.0.0.9:8000/pub1.ogg", 0},
                      FirstAnswerCase{"RedirectToAListedHost", 2, 0, "http://127.0.0.2:8000/pub1.ogg", 1}),
    [](const ::testing::TestParamInfo<FirstAnswerCase>& info) { return std::string(info.param.name); });
