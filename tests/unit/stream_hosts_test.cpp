// The hosts a subscriber's stream is fetched from: the spread of logins over
// them, the order they are tried in, and which addresses a redirect may reach.
#include "stream/StreamHosts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

const StreamHosts kThree("stream.example.net", {"relay1.example.net", "relay2.example.net"});

} // namespace

TEST(StreamHostsTest, LoginsSpreadEvenlyAndEachKeepsItsHost)
{
    std::vector<int> perHost(3, 0);
    for (int venue = 0; venue < 10000; ++venue) {
        const std::string login = "venue" + std::to_string(venue);
        const std::size_t host = kThree.PreferredIndex(login);
        ASSERT_LT(host, 3u);
        ++perHost[host];
        // A restart, or another machine: the same host.
        const StreamHosts again("stream.example.net", {"relay1.example.net", "relay2.example.net"});
        ASSERT_EQ(again.PreferredIndex(login), host) << login;
    }
    for (std::size_t host = 0; host < 3; ++host) {
        EXPECT_GE(perHost[host], 3000) << "host " << host;
        EXPECT_LE(perHost[host], 3700) << "host " << host;
    }
    // The hash is FNV-1a's, fixed for good: known values, not the library's.
    EXPECT_EQ(StreamHosts::LoginHash(""), 2166136261u);
    EXPECT_EQ(StreamHosts::LoginHash("a"), 0xe40c292cu);
    EXPECT_EQ(StreamHosts::LoginHash("foobar"), 0xbf9cf968u);
}

TEST(StreamHostsTest, TheLoginsOwnHostComesFirstThenTheRestInListOrder)
{
    std::string onRelay1;
    for (int venue = 0; onRelay1.empty(); ++venue)
        if (kThree.PreferredIndex("bar" + std::to_string(venue)) == 1)
            onRelay1 = "bar" + std::to_string(venue);
    EXPECT_EQ(kThree.Order(onRelay1),
              (std::vector<std::string>{"relay1.example.net", "relay2.example.net", "stream.example.net"}));
    EXPECT_EQ(kThree.Addresses("http://stream.example.net:8000/pub3.ogg?x=1", onRelay1),
              (std::vector<std::string>{"http://relay1.example.net:8000/pub3.ogg?x=1",
                                        "http://relay2.example.net:8000/pub3.ogg?x=1",
                                        "http://stream.example.net:8000/pub3.ogg?x=1"}));

    // No relays, or an address of another server: that address alone, as given.
    const StreamHosts one("stream.example.net", {});
    EXPECT_EQ(one.Addresses("http://Stream.example.net:8000/a.ogg", "x"),
              std::vector<std::string>{"http://Stream.example.net:8000/a.ogg"});
    EXPECT_EQ(kThree.Addresses("http://elsewhere.example.org:8000/a.ogg", onRelay1),
              std::vector<std::string>{"http://elsewhere.example.org:8000/a.ogg"});
    EXPECT_EQ(StreamHosts().Addresses("http://h:8000/a.ogg", "x"), std::vector<std::string>{"http://h:8000/a.ogg"});
}

TEST(StreamHostsTest, TheBuildsListIsReadLeniently)
{
    EXPECT_EQ(StreamHosts::ParseList(""), std::vector<std::string>{});
    EXPECT_EQ(StreamHosts::ParseList(" relay1.example.net ; relay2.example.net;;"),
              (std::vector<std::string>{"relay1.example.net", "relay2.example.net"}));
    EXPECT_EQ(StreamHosts::ParseList("a,b"), (std::vector<std::string>{"a", "b"}));
    // The main host listed again among the relays counts once.
    EXPECT_EQ(StreamHosts("Main", {"main", "r"}).Names(), (std::vector<std::string>{"main", "r"}));
}

TEST(StreamHostsTest, ARedirectReachesOnlyListedHostsOnTheSamePortAndScheme)
{
    const std::string from = "http://stream.example.net:8000/pub1.ogg";
    const struct {
        const char* to;
        bool followed;
    } cases[] = {
        {"http://stream.example.net:8000/other.ogg", true},
        {"http://RELAY2.example.net:8000/pub1.ogg", true},
        {"http://relay1.example.net:8001/pub1.ogg", false},
        {"https://relay1.example.net:8000/pub1.ogg", false},
        {"http://evil.example.org:8000/pub1.ogg", false},
        {"http://relay1.example.net.evil.example.org:8000/pub1.ogg", false},
        {"http://relay1.example.net@evil.example.org:8000/pub1.ogg", false},
        {"not an address", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kThree.RedirectAllowed(from, c.to), c.followed) << c.to;
    // Without relays, only the same origin, as ever.
    EXPECT_FALSE(StreamHosts("stream.example.net", {}).RedirectAllowed(from, "http://relay1.example.net:8000/a"));
    EXPECT_TRUE(StreamHosts().RedirectAllowed(from, "http://stream.example.net:8000/a"));
}

TEST(StreamHostsTest, EveryHostIsAskedInTheServicesScheme)
{
    const std::string venue = "venue7";
    const struct {
        const char* scheme;
        const char* address;
        std::vector<std::string> expected;
    } cases[] = {
        {"https", "https://stream.example.net:8000/pub1.ogg",
         {"https://stream.example.net:8000/pub1.ogg", "https://relay1.example.net:8000/pub1.ogg",
          "https://relay2.example.net:8000/pub1.ogg"}},
        {"http", "http://stream.example.net:8000/pub1.ogg",
         {"http://stream.example.net:8000/pub1.ogg", "http://relay1.example.net:8000/pub1.ogg",
          "http://relay2.example.net:8000/pub1.ogg"}},
        // An address in another scheme is not the service's: the relays are
        // not offered it, and the fetcher refuses its scheme.
        {"https", "http://stream.example.net:8000/pub1.ogg", {"http://stream.example.net:8000/pub1.ogg"}},
        {"http", "https://stream.example.net:8000/pub1.ogg", {"https://stream.example.net:8000/pub1.ogg"}},
    };
    for (const auto& c : cases) {
        const StreamHosts hosts("stream.example.net", {"relay1.example.net", "relay2.example.net"}, c.scheme);
        EXPECT_EQ(hosts.Scheme(), c.scheme);
        // The order is the login's, as above; here only which addresses.
        std::vector<std::string> addresses = hosts.Addresses(c.address, venue);
        std::vector<std::string> expected = c.expected;
        std::sort(addresses.begin(), addresses.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(addresses, expected) << c.scheme << " " << c.address;
    }
    EXPECT_EQ(StreamHosts("h", {}, "HTTPS").Scheme(), "https");
    EXPECT_EQ(StreamHosts().Scheme(), "http");
}

TEST(StreamHostsTest, OverHttpsARedirectStaysOnHttpsToListedHostsOnTheSamePort)
{
    const StreamHosts https("stream.example.net", {"relay1.example.net", "relay2.example.net"}, "https");
    const struct {
        const char* from;
        const char* to;
        bool followed;
    } cases[] = {
        {"https://stream.example.net:8000/pub1.ogg", "https://stream.example.net:8000/other.ogg", true},
        {"https://stream.example.net:8000/pub1.ogg", "https://relay1.example.net:8000/pub1.ogg", true},
        // Never down to plain http, not even on the same host and port.
        {"https://stream.example.net:8000/pub1.ogg", "http://stream.example.net:8000/pub1.ogg", false},
        {"https://stream.example.net:8000/pub1.ogg", "http://relay1.example.net:8000/pub1.ogg", false},
        {"https://stream.example.net:8000/pub1.ogg", "HTTP://stream.example.net:8000/pub1.ogg", false},
        {"https://stream.example.net:8000/pub1.ogg", "https://relay1.example.net:443/pub1.ogg", false},
        {"https://stream.example.net:8000/pub1.ogg", "https://evil.example.org:8000/pub1.ogg", false},
        {"https://stream.example.net:8000/pub1.ogg", "ftp://stream.example.net:8000/pub1.ogg", false},
        // An address outside the service's scheme is never the start of one.
        {"http://stream.example.net:8000/pub1.ogg", "http://stream.example.net:8000/other.ogg", false},
        {"http://stream.example.net:8000/pub1.ogg", "https://stream.example.net:8000/pub1.ogg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(https.RedirectAllowed(c.from, c.to), c.followed) << c.from << " -> " << c.to;
    // An http service does not follow a redirect up to https either: another scheme, another service.
    EXPECT_FALSE(kThree.RedirectAllowed("http://stream.example.net:8000/pub1.ogg",
                                        "https://stream.example.net:8000/pub1.ogg"));
}

TEST(StreamHostsTest, TheHostIsReplacedAndNothingElse)
{
    EXPECT_EQ(WithStreamHost("http://a.example:8000/p%2F.ogg#f", "b.example"), "http://b.example:8000/p%2F.ogg#f");
    EXPECT_EQ(WithStreamHost("http://a.example/p", "b"), "http://b/p");
    EXPECT_EQ(WithStreamHost("http://[::1]:8000/p", "b"), "http://b:8000/p");
    EXPECT_EQ(WithStreamHost("http://a:8000/p", "::1"), "http://[::1]:8000/p");
    EXPECT_EQ(WithStreamHost("http://a:8000", "b"), "http://b:8000");
}
