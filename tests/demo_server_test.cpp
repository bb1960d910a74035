// The local streaming server the other tests and the demo rely on: it must
// serve every channel to the subscriber, refuse everyone else, log who asked,
// survive a stop and start, and play through the engine with the credentials
// carried in the address.
#include "tests/support/DemoServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Paths are case-sensitive, so the capital in "/Christmas.ogg" matters: the lower-case form is
// expected to give 404.
const char* const kMounts[] = {"/pub1.ogg",         "/pub2.ogg",        "/pub3.ogg",    "/restaurant.ogg",
                               "/shop.ogg",         "/chillout_delicate.ogg", "/chillout_lux.ogg",
                               "/fitness.ogg",      "/outlet.ogg",      "/Christmas.ogg"};

// Packs three bytes into 24 bits and writes them as four 6-bit digits, with "=" for each byte
// lacking at the end: "ab" becomes "YWI=".
std::string Base64(const std::string& in)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size())
            v |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (i + 2 < in.size())
            v |= static_cast<unsigned char>(in[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < in.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? digits[v & 63] : '=';
    }
    return out;
}

// The URL user information form: "/" and "@" escaped.
std::string Escaped(const std::string& text)
{
    // Just these two characters are rewritten; a "%" already in the text passes unchanged.
    std::string out;
    for (char c : text) {
        if (c == '/')
            out += "%2F";
        else if (c == '@')
            out += "%40";
        else
            out += c;
    }
    return out;
}

std::string Lower(std::string text)
{
    // The cast matters: std::tolower is undefined for negative values other than EOF, which a
    // plain char above 0x7F may give.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Keeps its defaults unless a whole header block beginning with "HTTP/" arrived. The headers
// include their closing blank line, and the body may hold more or fewer bytes than were asked for.
struct HttpReply {
    int status = -1; // -1: no connection or no answer
    std::string headers;
    std::string body;
};

// GET with optional Basic credentials ("login:password"); reads the headers
// and at least bodyBytes of the body (a live stream never ends), then hangs up.
HttpReply HttpGet(int port, const std::string& path, const std::string& credentials, size_t bodyBytes)
{
    HttpReply reply;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return reply;
    }
    // HTTP/1.0 has no chunked coding, so the body is the stream's own bytes and can be compared
    // directly.
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: quorvane-test\r\n";
    if (!credentials.empty())
        request += "Authorization: Basic " + Base64(credentials) + "\r\n";
    request += "\r\n";
    // Without MSG_NOSIGNAL, a server that has already hung up would end the whole test program
    // with SIGPIPE.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);

    std::string data;
    size_t headerEnd = std::string::npos;
    // Bounds the whole exchange, so a server that accepts and then stays silent fails the test
    // instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (headerEnd != std::string::npos && data.size() - headerEnd >= bodyBytes)
            break;
        pollfd p{fd, POLLIN, 0};
        // Nothing within 200 ms, or an interrupted wait: go round again so that the deadline is
        // looked at.
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[8192];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // The server hung up or the read failed. What came before is still parsed below, as a
        // refusal may be shorter than bodyBytes.
        if (n <= 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
        if (headerEnd == std::string::npos) {
            // Searches everything received so far, because the blank line may be split between two
            // reads.
            const size_t blank = data.find("\r\n\r\n");
            if (blank != std::string::npos)
                headerEnd = blank + 4;
        }
    }
    close(fd);
    if (headerEnd == std::string::npos || data.compare(0, 5, "HTTP/") != 0)
        return reply;
    // In "HTTP/1.0 200 OK" the first space is at 8, so the three digits are taken from 9 to 11.
    reply.status = std::stoi(data.substr(data.find(' ') + 1, 3));
    reply.headers = data.substr(0, headerEnd);
    reply.body = data.substr(headerEnd);
    return reply;
}

} // namespace

TEST(DemoServerTest, EveryChannelServesOggVorbisToTheSubscriber)
{
    DemoServer server;
    // The other tests lean on these characters: without the "@", the escaped password in the
    // refusal cases could equal the real one and be let in.
    ASSERT_NE(server.login().find('/'), std::string::npos);
    ASSERT_NE(server.password().find('@'), std::string::npos);
    for (const char* mount : kMounts) {
        SCOPED_TRACE(mount);
        const HttpReply reply = HttpGet(server.port(), mount, server.login() + ":" + server.password(), 4096);
        EXPECT_EQ(reply.status, 200);
        // Fatal, unlike the status check, since the looks into the body below mean little on a
        // short reply.
        ASSERT_GE(reply.body.size(), 4096u);
        EXPECT_EQ(reply.body.compare(0, 4, "OggS"), 0);
        // A Vorbis identification header starts with byte 1 and "vorbis". The hex escape stops at
        // the "v", which is no hex digit.
        EXPECT_NE(reply.body.find("\x01vorbis"), std::string::npos);
        // Like a real station: the engine must cope with the ICY path these headers start.
        EXPECT_NE(Lower(reply.headers).find("icy-name"), std::string::npos) << reply.headers;
    }
}

TEST(DemoServerTest, RefusesOtherCredentialsAndUnknownMounts)
{
    DemoServer server;
    const std::string good = server.login() + ":" + server.password();
    // The 401 cases name a mount that exists and spoil the credentials; the 404 cases carry good
    // credentials, so the path alone is at fault.
    const struct {
        const char* what;
        std::string path;
        std::string credentials;
        int status;
    } cases[] = {
        {"wrong password", "/pub1.ogg", server.login() + ":wrong", 401},
        {"password still escaped", "/pub1.ogg", server.login() + ":" + Escaped(server.password()), 401},
        {"no credentials", "/fitness.ogg", "", 401},
        {"unknown login", "/shop.ogg", "nobody/1:" + server.password(), 401},
        {"login without its slash", "/Christmas.ogg", "bar7:" + server.password(), 401},
        {"path in other case", "/christmas.ogg", good, 404},
        {"no such mount", "/pub4.ogg", good, 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply reply = HttpGet(server.port(), c.path, c.credentials, 1);
        EXPECT_EQ(reply.status, c.status);
        // A refusal must not carry audio either, whatever its status says.
        EXPECT_EQ(reply.body.find("OggS"), std::string::npos);
    }
}

TEST(DemoServerTest, AccessLogNamesTheLoginOfEachListenerRequest)
{
    DemoServer server;
    EXPECT_EQ(HttpGet(server.port(), "/pub2.ogg", server.login() + ":" + server.password(), 1024).status, 200);
    EXPECT_EQ(HttpGet(server.port(), "/pub2.ogg", "guest:nothing", 1).status, 401);

    // The space before the login and the " [" after it keep a longer name that contains the login
    // from matching.
    EXPECT_TRUE(server.waitForAccessLog({"\"GET /pub2.ogg ", " " + server.login() + " [", "\" 200 "}));
    EXPECT_TRUE(server.waitForAccessLog({"\"GET /pub2.ogg ", " guest [", "\" 401 "}));
    // Counted after both waits, when both requests have reached the log. The refused one counts
    // too.
    EXPECT_EQ(server.listenerRequests("/pub2.ogg").size(), 2u);
    EXPECT_TRUE(server.listenerRequests("/pub1.ogg").empty());
}

TEST(DemoServerTest, SubscribersAndServiceSurviveStopAndStart)
{
    DemoServer server;
    const int port = server.port();
    server.addUser("shop/12", "s3cret@x");
    // Shows that the added user works before the stop, so that a refusal after the restart would
    // mean the user was lost.
    EXPECT_EQ(HttpGet(port, "/outlet.ogg", "shop/12:s3cret@x", 16).status, 200);

    server.stop();
    EXPECT_FALSE(server.running());
    // With the server stopped nothing answers, and HttpGet leaves the status at -1.
    EXPECT_EQ(HttpGet(port, "/outlet.ogg", "shop/12:s3cret@x", 16).status, -1);

    server.start();
    // The requests below use the port saved before the stop, so a server that came back on another
    // would not be reached.
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(HttpGet(port, "/pub3.ogg", "shop/12:s3cret@x", 16).status, 200);
    EXPECT_EQ(HttpGet(port, "/pub3.ogg", server.login() + ":" + server.password(), 16).status, 200);

    // No restart follows: the removal has to take effect on the running server, for a login that
    // was accepted a moment ago.
    server.removeUser("shop/12");
    EXPECT_EQ(HttpGet(port, "/pub3.ogg", "shop/12:s3cret@x", 16).status, 401);
}
