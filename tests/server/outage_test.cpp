// The engine against a real server, in process: a server that keeps sending
// is never taken for gone. The outages themselves (server killed, frozen, its
// source gone, the login removed) are played by the real player, end to end;
// the pace of asking again is the session's own, on a clock its tests move.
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

// The demo stream comes in clumps a second or two apart, so the engine, having
// read all there is, often waits that long for more: that is a server that
// sends, not one that is gone. Several starts, since the server's burst on
// connecting decides how far ahead the engine is.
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
        EXPECT_LT(Milliseconds(timeLine.LongestStandStillSince(playing)), 1000) << "the music stood still";
        player.Stop();
    }
}
