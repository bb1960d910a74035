// The engine against a real server and two relays of it, in process: a
// subscriber plays from its own host, and when that host goes the next one
// takes over at once, with the sound going on and the cache left alone.
#include "player/StreamPlayer.h"
#include "stream/StreamHosts.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EngineEvents.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/SoundServer.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kMount = "/pub1.ogg";

bool ListensOn(const DemoServer& server, const std::string& host, const std::string& login)
{
    const std::vector<std::string> logins = ListenersOn(server, kMount, host);
    return std::count(logins.begin(), logins.end(), login) == 1;
}

// The hosts other than host where login listens.
std::vector<std::string> ListensElsewhere(const DemoServer& server, const StreamHosts& hosts, const std::string& host,
                                          const std::string& login)
{
    std::vector<std::string> found;
    for (const std::string& other : hosts.Names()) {
        const std::vector<std::string> logins = ListenersOn(server, kMount, other);
        if (other != host && std::find(logins.begin(), logins.end(), login) != logins.end())
            found.push_back(other);
    }
    return found;
}

} // namespace

TEST(RelayFailoverTest, TheSubscribersOwnRelayGoneTheNextHostPlaysOnWithoutTheCache)
{
    DemoServer server(0, 2);
    const StreamHosts hosts(DemoServer::HostOf(0), StreamHosts::ParseList(server.hosts()));
    ASSERT_EQ(hosts.Names().size(), 3u);

    // A subscriber whose own host is a relay: the master going would take
    // the relays' source with it.
    std::string login;
    for (int n = 1; login.empty(); ++n) {
        const std::string candidate = "venue/" + std::to_string(n);
        if (hosts.PreferredIndex(candidate) != 0)
            login = candidate;
    }
    const std::string password = "relay@pass";
    server.addUser(login, password);
    const std::size_t own = hosts.PreferredIndex(login);
    const std::string ownHost = hosts.Names()[own];
    const std::string nextHost = hosts.Order(login)[1];

    SoundServer sound;
    TimeLine timeLine;
    CacheUse cacheUse;
    StreamPlayer player;
    player.SetHosts(hosts);
    player.AttachCacheUseChanged(CacheUse::Callback, &cacheUse);
    player.AttachTimeChanged(TimeLine::Callback, &timeLine);
    player.Open(ListenerAddress(server, kMount, password, login).c_str());
    player.Play();

    ASSERT_TRUE(PollUntil([&] { return timeLine.Count() > 0 && player.Live(); }, 20s));
    ASSERT_TRUE(PollUntil([&] { return ListensOn(server, ownHost, login); }, 15s))
        << "not a listener of its own host " << ownHost;
    EXPECT_TRUE(ListensElsewhere(server, hosts, ownHost, login).empty());

    const Clock::time_point stopped = Clock::now();
    const long long timeAtStop = timeLine.engineTimeMs.load();
    server.stopRelay(static_cast<int>(own));

    EXPECT_TRUE(PollUntil([&] { return ListensOn(server, nextHost, login); }, 20s))
        << "not a listener of " << nextHost << " after " << ownHost << " went";
    // Long enough on the next host to hear a gap, had there been one.
    EXPECT_TRUE(PollUntil([&] { return timeLine.engineTimeMs.load() >= timeAtStop + 8000; }, 30s))
        << "the engine's time went from " << timeAtStop << " ms to " << timeLine.engineTimeMs.load() << " ms";
    EXPECT_LT(Milliseconds(timeLine.LongestStandStillSince(stopped)), 1000) << "the music stood still";
    EXPECT_EQ(cacheUse.onCache.load(), 0) << "went over to the cache with another host there";
    EXPECT_FALSE(player.PlayingFromCache());
    EXPECT_TRUE(player.Live());
    const std::vector<std::string> elsewhere = ListensElsewhere(server, hosts, nextHost, login);
    EXPECT_TRUE(elsewhere.empty()) << "also a listener of " << elsewhere.front();
    player.Stop();
}
