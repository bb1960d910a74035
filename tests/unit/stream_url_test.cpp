// A stream address as curl reads it: the origin a redirect is judged by, and
// what is sent, which is the text given with only the user information cut.
#include "stream/StreamHosts.h"
#include "stream/StreamRequest.h"
#include "stream/StreamUrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(StreamUrlTest, TheOriginIsCurlsReadingOfTheText)
{
    const struct {
        const char* address;
        bool valid;
        const char* scheme;
        const char* host;
        int port;
    } cases[] = {
        {"HTTP://U:P@Stream.Example.NET/a.ogg", true, "http", "stream.example.net", 80},
        {"https://h/a.ogg", true, "https", "h", 443},
        {"http://u:p@[::1]:8000/a.ogg", true, "http", "[::1]", 8000},
        {"http://[FE80::1]/a.ogg", true, "http", "[fe80::1]", 80},
        {"http://h:080/a.ogg", true, "http", "h", 80},
        {"http://h:/a.ogg", true, "http", "h", 80},
        {"http://a:b@127.0.0.1:8000/pub1.ogg", true, "http", "127.0.0.1", 8000},
        {"https://h/x?y", true, "https", "h", 443},
        {"http://u:p%40q@[::1]:8080/x", true, "http", "[::1]", 8080},
        // curl refuses these, so nothing is sent to them or taken from them.
        {"http://a@b@evil:81/a.ogg", false, "", "", 0},
        {"http://h/a b.ogg", false, "", "", 0},
        {"http://h:0/a.ogg", false, "", "", 0},
        {"http://h:99999/x", false, "", "", 0},
        {"http://h:8x/x", false, "", "", 0},
        {"http:///x", false, "", "", 0},
        {"icyx://h/a.ogg", false, "", "", 0},
        {"pub1.ogg", false, "", "", 0},
        {"", false, "", "", 0},
        // curl reads the host "h" past the extra slash: not where the text has it.
        {"http:///h/a.ogg", false, "", "", 0},
    };
    for (const auto& c : cases) {
        const StreamUrl url(c.address);
        EXPECT_EQ(url.Valid(), c.valid) << c.address;
        EXPECT_EQ(url.Scheme(), c.scheme) << c.address;
        EXPECT_EQ(url.Host(), c.host) << c.address;
        EXPECT_EQ(url.Port(), c.port) << c.address;
    }
    // curl would read only what comes before the NUL.
    EXPECT_FALSE(StreamUrl(std::string("http://h\0:p@evil/a.ogg", 23)).Valid());
    EXPECT_TRUE(StreamUrl("http://x:y@H:80/a").SameOrigin(StreamUrl("http://h/b")));
    EXPECT_TRUE(StreamUrl("http://[::1]:8000/a").SameOrigin(StreamUrl("http://u@[::1]:8000/b")));
    EXPECT_FALSE(StreamUrl("http://h:443/a").SameOrigin(StreamUrl("https://h/a")));
    EXPECT_FALSE(StreamUrl("http://h:8000/a").SameOrigin(StreamUrl("http://h:8001/a")));
    EXPECT_FALSE(StreamUrl("http://127.0.0.1:8000/a").SameOrigin(StreamUrl("http://127.0.0.2:8000/a")));
    EXPECT_FALSE(StreamUrl("pub1.ogg").SameOrigin(StreamUrl("pub1.ogg")));
}

// curl rebuilding these would add a path, drop the empty port, fold the dot
// segments or lower-case the scheme: the text must go as given.
TEST(StreamUrlTest, TheRequestIsTheTextWithOnlyTheUserInformationCut)
{
    const struct {
        const char* address;
        const char* url;
        bool credentials;
        const char* login;
        std::string password;
    } cases[] = {
        {"http://bar%2F7:pw%40x@h:8000/pub1.ogg?x=1#f", "http://h:8000/pub1.ogg?x=1#f", true, "bar/7", "pw@x"},
        {"HTTP://u:p@Stream.Example.NET:8000", "HTTP://Stream.Example.NET:8000", true, "u", "p"},
        {"http://u:p@h:/a/../b/./c.ogg", "http://h:/a/../b/./c.ogg", true, "u", "p"},
        {"http://u:p@[::1]:8000/a%2Fb.ogg", "http://[::1]:8000/a%2Fb.ogg", true, "u", "p"},
        {"http://a:b:P@h/a.ogg", "http://h/a.ogg", true, "a", "b:P"},
        {"http://u@h/a.ogg", "http://h/a.ogg", true, "u", ""},
        {"http://@h/a.ogg", "http://h/a.ogg", true, "", ""},
        // curl's own decoder refuses a control character; the password keeps it.
        {"http://u:p%0A%00q@h/a.ogg", "http://h/a.ogg", true, "u", std::string("p\n\0q", 4)},
        {"http://h:8000/a.ogg?u@h", "http://h:8000/a.ogg?u@h", false, "", ""},
        // Nothing of an address curl cannot read is sent.
        {"http://u:p@h/a b.ogg", "", false, "", ""},
        {"http://a@b@evil/a.ogg", "", false, "", ""},
    };
    for (const auto& c : cases) {
        const StreamRequest request = StreamRequest::For(c.address);
        EXPECT_EQ(request.url, c.url) << c.address;
        EXPECT_EQ(request.credentials, c.credentials) << c.address;
        EXPECT_EQ(request.login, c.login) << c.address;
        EXPECT_EQ(request.password, c.password) << c.address;
    }
}

TEST(StreamUrlTest, RelaysServeAnIpv6MainHostAndItsUpperCaseSpelling)
{
    const StreamHosts hosts("::1", {"relay1.example.net"});
    std::vector<std::string> addresses = hosts.Addresses("http://[::1]:8000/a.ogg?x", "venue");
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses, (std::vector<std::string>{"http://[::1]:8000/a.ogg?x", "http://relay1.example.net:8000/a.ogg?x"}));
    EXPECT_TRUE(hosts.RedirectAllowed("http://[::1]:8000/a.ogg", "http://relay1.example.net:8000/a.ogg"));
    EXPECT_FALSE(hosts.RedirectAllowed("http://[::1]:8000/a.ogg", "http://[::2]:8000/a.ogg"));

    const StreamHosts named("stream.example.net", {"relay1.example.net"});
    addresses = named.Addresses("http://Stream.Example.NET:8000/a.ogg", "venue");
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses,
              (std::vector<std::string>{"http://Stream.Example.NET:8000/a.ogg", "http://relay1.example.net:8000/a.ogg"}));
}
