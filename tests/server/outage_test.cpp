// The engine against a real server, in process: a server that keeps sending
// is never taken for gone, and a login removed during an outage is asked at a
// slow pace while the cache plays. The outages themselves (server killed,
// frozen, its source gone) are played by the real player, end to end.
#include "player/StreamPlayer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EngineEvents.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/SoundServer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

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
