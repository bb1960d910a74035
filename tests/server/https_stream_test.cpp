// The engine as an https build has it, in process: against a real server
// with a TLS listener the subscriber plays when the server's certificate
// verifies, and when it does not nothing plays and the password never goes
// out in the clear; a plain HTTP server never hears a word from it.
#include "player/StreamPlayer.h"
#include "stream/StreamHosts.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EngineEvents.h"
#include "tests/support/LoggingHttpServer.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kMount = "/pub1.ogg";

std::string Address(const std::string& scheme, const std::string& host, int port, const std::string& login,
                    const std::string& password)
{
    return scheme + "://" + EscapeUserInfo(login) + ":" + EscapeUserInfo(password) + "@" + host + ":" +
           std::to_string(port) + kMount;
}

StreamPlayer::CacheOptions OwnCache(const TempFolder& folder)
{
    StreamPlayer::CacheOptions options;
    options.folder = folder.path();
    return options;
}

} // namespace

TEST(HttpsStreamTest, WithTheServersAuthorityTheSubscriberPlaysOverHttps)
{
    DemoServer server{DemoServer::Https{}};
    ASSERT_EQ(server.scheme(), "https");
    SoundServer sound;
    TempFolder cache;
    TimeLine timeLine;
    StreamPlayer player(OwnCache(cache));
    player.SetHosts(StreamHosts(DemoServer::HostOf(0), {}, "https"));
    player.SetCertificateAuthority(server.caFile());
    player.AttachTimeChanged(TimeLine::Callback, &timeLine);
    player.Open(Address("https", DemoServer::HostOf(0), server.port(), server.login(), server.password()).c_str());
    player.Play();

    EXPECT_TRUE(PollUntil([&] { return timeLine.engineTimeMs.load() >= 2000 && player.Live(); }, 20s))
        << "engine time " << timeLine.engineTimeMs.load() << " ms, live " << player.Live();
    EXPECT_FALSE(player.PlayingFromCache());
    EXPECT_TRUE(PollUntil([&] { return ListenersOn(server, kMount) == std::vector<std::string>{server.login()}; }, 15s))
        << "the subscriber is not the mount's one listener";
    player.Stop();
}

TEST(HttpsStreamTest, ACertificateThatDoesNotVerifyPlaysNothingAndSendsNothing)
{
    DemoServer server{DemoServer::Https{}};
    SoundServer sound;
    const struct {
        const char* what;
        std::string host; // the name the engine asks for
        bool authorityGiven;
    } cases[] = {
        {"no authority: the system's store does not know the server's certificate", DemoServer::HostOf(0), false},
        {"the server's authority, but its certificate is for 127.0.0.1 alone", "localhost", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t logMark = server.accessLogLines().size();
        TempFolder cache;
        TimeLine timeLine;
        StreamPlayer player(OwnCache(cache));
        player.SetHosts(StreamHosts(c.host, {}, "https"));
        if (c.authorityGiven)
            player.SetCertificateAuthority(server.caFile());
        player.AttachTimeChanged(TimeLine::Callback, &timeLine);
        player.Open(Address("https", c.host, server.port(), server.login(), server.password()).c_str());
        player.Play();

        // Each failed connection is followed by another: after three, more
        // waiting would only see the same.
        ASSERT_TRUE(PollUntil([&] { return player.Requests() >= 3; }, 30s)) << player.Requests() << " requests";
        EXPECT_FALSE(player.Live());
        EXPECT_FALSE(player.PlayingFromCache());
        EXPECT_EQ(timeLine.Count(), 0u) << "the engine's time moved";
        EXPECT_EQ(ListenerCount(server), 0) << "no listener, or the server's admin did not answer (-1)";
        player.Stop();
        // No request of the subscriber's reached the server, over https or otherwise.
        const std::vector<std::string> lines = server.accessLogLines();
        for (std::size_t i = logMark; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].find("\"GET " + kMount), std::string::npos) << lines[i];
    }
}

TEST(HttpsStreamTest, AnHttpsEngineNeverSpeaksPlainHttp)
{
    LoggingHttpServer wire("127.0.0.1", 0);
    const std::string login = "bar/7";
    const std::string password = "secret@pass";
    const struct {
        const char* serviceScheme;
        const char* addressScheme;
        bool plainHttpHeard;
    } cases[] = {
        // The wire is heard at all: an http engine's request is recorded.
        {"http", "http", true},
        // An https engine speaks TLS to it, which it never takes for a request.
        {"https", "https", false},
        // Handed an http address, an https engine makes no request of it.
        {"https", "http", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.serviceScheme) + " engine, " + c.addressScheme + " address");
        wire.ClearRequests();
        TempFolder cache;
        StreamPlayer player(OwnCache(cache));
        player.SetHosts(StreamHosts(wire.Address(), {}, c.serviceScheme));
        player.Open(Address(c.addressScheme, wire.Address(), wire.Port(), login, password).c_str());
        player.Play();
        if (c.plainHttpHeard) {
            ASSERT_TRUE(wire.WaitForRequests(1, 20s));
            EXPECT_EQ(wire.Requests().front().requestLine, "GET " + kMount + " HTTP/1.1");
        } else {
            // Two attempts begun: the first one has ended, with whatever it sent.
            ASSERT_TRUE(PollUntil([&] { return player.Requests() >= 2; }, 30s)) << player.Requests() << " requests";
            player.Stop();
            for (const LoggingHttpServer::Request& request : wire.Requests())
                ADD_FAILURE() << "plain http reached the wire: " << request.requestLine
                              << (request.authorized ? " with credentials" : "");
        }
        player.Stop();
    }
}
