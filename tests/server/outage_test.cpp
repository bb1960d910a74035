// Outages of the stream server while a channel plays: the music goes on from
// the cache without a pause of the engine's time, and the same subscriber is
// back on the live stream once the server is, with nobody touching anything.
#include "player/StreamPlayer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EngineEvents.h"
#include "tests/support/PidFile.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/SoundServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Listener requests of a login with a status, as the server logged them.
int Requests(const DemoServer& server, const std::string& login, const std::string& status)
{
    int count = 0;
    for (const std::string& line : server.accessLogLines())
        if (line.find("- " + login + " [") != std::string::npos && line.find("\"GET ") != std::string::npos &&
            line.find("\" " + status + " ") != std::string::npos)
            ++count;
    return count;
}

class OutageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new DemoServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    // Plays until the cache holds some audio.
    void StartPlaying(StreamPlayer& player, TimeLine& timeLine, const std::string& mount)
    {
        player.AttachTimeChanged(TimeLine::Callback, &timeLine);
        player.Open(ListenerAddress(*s_server, mount, s_server->password()).c_str());
        player.Play();
        ASSERT_TRUE(PollUntil([&] { return timeLine.Count() > 0 && player.Live(); }, 8000ms));
        ASSERT_TRUE(PollUntil([&] { return player.CacheBytes() > 40000; }, 20000ms));
    }

    static DemoServer* s_server;
};
DemoServer* OutageTest::s_server = nullptr;

} // namespace

// The demo stream sends about a page a second, so the engine, having read all
// there is, often waits a second for more: that is a server that sends, not
// one that is gone. Several starts, since the server's burst on connecting
// decides how far ahead the engine is.
TEST_F(OutageTest, AServerThatKeepsSendingIsNeverTakenForGone)
{
    // Time passes as the sound is played, as on a desktop.
    SoundServer sound;
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        TimeLine timeLine;
        CacheUse cacheUse;
        StreamPlayer player;
        player.AttachCacheUseChanged(CacheUse::Callback, &cacheUse);
        player.AttachTimeChanged(TimeLine::Callback, &timeLine);
        player.Open(ListenerAddress(*s_server, "/pub1.ogg", s_server->password()).c_str());
        player.Play();
        ASSERT_TRUE(PollUntil([&] { return timeLine.Count() > 0 && player.Live(); }, 8000ms));
        const Clock::time_point playing = Clock::now();
        std::this_thread::sleep_for(12s);
        EXPECT_EQ(cacheUse.onCache.load(), 0) << "went over to the cache while the server sent";
        EXPECT_LT(timeLine.LongestGap(playing, Clock::now()), 2s);
        player.Stop();
    }
}

TEST_F(OutageTest, ServerGoneFrozenOrWithoutItsSourceTheMusicGoesOnAndLiveReturns)
{
    const std::string mount = "/chillout_lux.ogg";
    const std::string sourcePidFile = s_server->directory() + "/run/ezstream-chillout_lux.pid";
    const struct {
        const char* what;
        std::function<void()> breakIt;
        std::chrono::seconds outage;
        std::function<void()> mendIt;
    } cases[] = {
        {"the server killed and started again 40 s later", [] { s_server->stop(); }, 40s,
         [] { s_server->start(); }},
        {"the server frozen for 20 s",
         [] { ASSERT_EQ(SignalPidFile(s_server->directory() + "/run/icecast.pid", SIGSTOP), 0); }, 20s,
         [] { ASSERT_EQ(SignalPidFile(s_server->directory() + "/run/icecast.pid", SIGCONT), 0); }},
        {"the channel's source killed and started again",
         [&] { ASSERT_EQ(SignalPidFile(sourcePidFile, SIGTERM), 0); }, 10s,
         [&] {
             // Left running in the background, which takes a shell.
             const int status =
                 RunShell("cd " + ShellQuoted(s_server->directory()) + " && setsid " +
                          (geteuid() == 0 ? "setpriv --reuid=" + ServerUser() + " --regid=" + ServerUser() +
                                                " --clear-groups -- "
                                          : std::string()) +
                          "ezstream -c " + ShellQuoted(s_server->directory() + "/ezstream/chillout_lux.xml") +
                          " </dev/null >/dev/null 2>&1 &")
                     .status;
             ASSERT_EQ(status, 0);
         }},
    };
    TimeLine timeLine;
    StreamPlayer player;
    StartPlaying(player, timeLine, mount);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int requestsBefore = player.Requests();
        const Clock::time_point broken = Clock::now();
        c.breakIt();
        // What the server sent ahead plays first.
        EXPECT_TRUE(PollUntil([&] { return player.PlayingFromCache(); }, std::chrono::duration_cast<std::chrono::milliseconds>(c.outage))) << "never went over to the cache";
        std::this_thread::sleep_for(c.outage - (Clock::now() - broken));
        c.mendIt();
        const Clock::time_point mended = Clock::now();
        EXPECT_TRUE(PollUntil([&] { return player.Live() && !player.PlayingFromCache(); }, 20000ms))
            << "not back on the live stream";
        const Clock::time_point back = Clock::now();
        // A few seconds of live playing after the return, too.
        const std::size_t atReturn = timeLine.Count();
        EXPECT_TRUE(PollUntil([&] { return timeLine.Count() > atReturn + 4; }, 8000ms));
        const auto gap = timeLine.LongestGap(broken, Clock::now());
        std::printf("%s: longest gap %lld ms, live again %lld ms after the return, %d requests\n", c.what,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count()),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(back - mended).count()),
                    player.Requests() - requestsBefore);
        EXPECT_LT(gap, 2s) << "the engine's time stood still";
        EXPECT_GE(player.Requests() - requestsBefore, 1);
    }
    player.Stop();
    // Every connection was the subscriber's own.
    EXPECT_TRUE(PollUntil([&] { return Requests(*s_server, s_server->login(), "200") >= 3; }, 10000ms));
}

TEST_F(OutageTest, LoginRemovedDuringAnOutageIsAskedAtASlowPaceAndTheMusicGoesOn)
{
    const std::string login = "pub/owner";
    const std::string password = "pass@word";
    s_server->addUser(login, password);
    TimeLine timeLine;
    StreamPlayer player;
    player.AttachTimeChanged(TimeLine::Callback, &timeLine);
    player.Open(ListenerAddress(*s_server, "/outlet.ogg", password, login).c_str());
    player.Play();
    ASSERT_TRUE(PollUntil([&] { return timeLine.Count() > 0 && player.Live(); }, 8000ms));
    ASSERT_TRUE(PollUntil([&] { return player.CacheBytes() > 40000; }, 20000ms));

    // The subscription ends, and the connection with it.
    s_server->removeUser(login);
    const int refusedBefore = Requests(*s_server, login, "401");
    const Clock::time_point broken = Clock::now();
    s_server->stop();
    s_server->start();
    ASSERT_TRUE(PollUntil([&] { return Requests(*s_server, login, "401") > refusedBefore; }, 15000ms));
    std::this_thread::sleep_for(25s);
    EXPECT_EQ(Requests(*s_server, login, "401"), refusedBefore + 1) << "asked again within 25 s";
    EXPECT_TRUE(player.PlayingFromCache());
    EXPECT_LT(timeLine.LongestGap(broken, Clock::now()), 2s);
    player.Stop();
}
