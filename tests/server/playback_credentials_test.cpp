// What reaches the wire when a channel starts: the typed login and password,
// exactly, to the channel's server and to nobody else, whatever the locale.
#include "platform/detail/WindowTesting.h"
#include "tests/support/LocaleGuard.h"
#include "player/StreamPlayer.h"
#include "tests/support/ChannelServer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/LoggingHttpServer.h"
#include "tests/support/MainWindowHarness.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using platform::detail::MessageBoxRecord;
using namespace std::chrono_literals;

namespace {

constexpr const char* kChannelHost = "127.0.0.1:8000"; // every channel's host and port
constexpr const char* kLocales[] = {"C", "C.UTF-8"};

struct Row {
    std::string what;
    std::string login;    // as typed (UTF-8 here, UTF-16 in the field)
    std::string password; // as typed
    std::string received; // the Basic credentials the server must decode: "login:password"
    bool icecastCanHoldIt = true;
};

// A password of 1,000 characters mixing every kind the encoder treats.
std::string LongPassword()
{
    const std::vector<std::string> pieces = {"a", "\xC5\xBC", "%", "/", "@", ":", "?", "#", " ", "Z",
                                             "\xF0\x9F\x8E\xB5", "~", "+", "%4", "1"};
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += pieces[static_cast<std::size_t>(i) % pieces.size()];
    return text;
}

std::vector<Row> Rows()
{
    const std::string typed[] = {"50%off", "ab%41", "pa%25ss", "%", "100%", "p@ss/w#rd?x",
                                 "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", "pub-krak\xC3\xB3w", "sp ace", "+",
                                 "\"<>\\^`{|}"};
    std::vector<Row> rows;
    for (const std::string& text : typed)
        rows.push_back({"password " + text, "bar/7", text, "bar/7:" + text});
    rows.push_back({"password a:b", "bar/7", "a:b", "bar/7:a:b"});
    rows.push_back({"password of 1,000 characters", "bar/7", LongPassword(), "bar/7:" + LongPassword()});
    // A login keeps an escape typed into it (so "/" can be written "%2F"): "ab%41"
    // and "pa%25ss" arrive decoded. Every other text arrives as typed.
    for (const std::string& text : typed) {
        std::string received = text;
        if (text == "ab%41")
            received = "abA";
        else if (text == "pa%25ss")
            received = "pa%ss";
        rows.push_back({"login " + text, text, "pw", received + ":pw"});
    }
    rows.push_back({"login bar/7", "bar/7", "pw", "bar/7:pw"});
    rows.push_back({"login x%2Fy", "x%2Fy", "pw", "x/y:pw"});
    // Basic credentials end the login at its first ":", so the server sees the
    // same text whichever field the colon was typed in.
    rows.push_back({"login a:b", "a:b", "P", "a:b:P", false});
    return rows;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Wait(20);
    }
    return true;
}

struct Channel {
    int index;
    const char* path;
};
constexpr Channel kChannels[] = {{0, "/pub1.ogg"}, {1, "/pub2.ogg"}};

bool IsRequestFor(const LoggingHttpServer::Request& request, const std::string& path)
{
    return request.requestLine.rfind("GET " + path + " HTTP/", 0) == 0;
}

int AuthorizedCount(const LoggingHttpServer& server, const std::string& path)
{
    int count = 0;
    for (const LoggingHttpServer::Request& request : server.Requests())
        count += request.authorized && IsRequestFor(request, path) ? 1 : 0;
    return count;
}


} // namespace

// The channel's port answers with a login challenge and logs what comes back.
class CredentialsOnTheWireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_channel = std::make_unique<LoggingHttpServer>("127.0.0.1", 8000);
        // Where a mangled address would land: the default port of the channel's
        // host and the next port up.
        m_strays.push_back(std::make_unique<LoggingHttpServer>("127.0.0.1", 80));
        m_strays.push_back(std::make_unique<LoggingHttpServer>("127.0.0.1", 8001));
        platform::detail::SetMessageBoxObserver([this](const MessageBoxRecord&) {
            ++m_boxes;
            return true;
        });
    }
    void TearDown() override
    {
        platform::detail::SetMessageBoxObserver(nullptr);
        m_strays.clear();
        m_channel.reset();
    }

    void ExpectNothingElsewhere()
    {
        for (const auto& stray : m_strays)
            EXPECT_TRUE(stray->Requests().empty()) << "a request reached port " << stray->Port();
    }

    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};
    std::unique_ptr<LoggingHttpServer> m_channel;
    std::vector<std::unique_ptr<LoggingHttpServer>> m_strays;
    int m_boxes = 0;
};

TEST_F(CredentialsOnTheWireTest, ServerReceivesExactlyWhatWasTypedInEveryLocale)
{
    const std::vector<Row> rows = Rows();
    for (const char* locale : kLocales) {
        TestableQuorvaneDlg dlg;
        RunModal(
            dlg,
            [&] {
                // After the window toolkit has set its own locale up.
                LocaleGuard guard(locale);
                ASSERT_TRUE(guard.active()) << locale;
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    const Row& row = rows[i];
                    SCOPED_TRACE(std::string(locale) + ": " + row.what);
                    m_channel->ClearRequests();
                    TypeCredentials(dlg, row.login, row.password);
                    // Neighbouring rows use different channels, so that a request of
                    // the row before, still being logged, is told apart.
                    const Channel channel = kChannels[i % 2];
                    dlg.PlayChannel(channel.index);
                    EXPECT_TRUE(WaitUntil([&] { return AuthorizedCount(*m_channel, channel.path) > 0; }, 5s));
                    dlg.OnBnClickedStop();
                    for (const LoggingHttpServer::Request& request : m_channel->Requests()) {
                        EXPECT_EQ(request.host, kChannelHost);
                        EXPECT_TRUE(IsRequestFor(request, kChannels[0].path) || IsRequestFor(request, kChannels[1].path))
                            << request.requestLine;
                        if (!IsRequestFor(request, channel.path))
                            continue;
                        if (request.authorized) {
                            EXPECT_EQ(request.credentials, row.received);
                        }
                    }
                }
                dlg.EndDialog(IDCANCEL);
            },
            240000);
    }
    ExpectNothingElsewhere();
}

// A start asks the server once, with the typed text; a refusal is not
// answered with a second try (in any locale's reading of the fields).
TEST_F(CredentialsOnTheWireTest, EachStartAsksOnceWithTheTypedCredentials)
{
    const std::vector<Row> rows = Rows();
    TestableQuorvaneDlg dlg;
    RunModal(
        dlg,
        [&] {
            LocaleGuard guard("C");
            ASSERT_TRUE(guard.active());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const Row& row = rows[i];
                SCOPED_TRACE(row.what);
                m_channel->ClearRequests();
                TypeCredentials(dlg, row.login, row.password);
                const Channel channel = kChannels[i % 2];
                dlg.PlayChannel(channel.index);
                EXPECT_TRUE(WaitUntil([&] { return AuthorizedCount(*m_channel, channel.path) >= 1; }, 5s));
                dlg.OnBnClickedStop();
                EXPECT_EQ(AuthorizedCount(*m_channel, channel.path), 1);
                for (const LoggingHttpServer::Request& request : m_channel->Requests())
                    if (request.authorized && IsRequestFor(request, channel.path)) {
                        EXPECT_EQ(request.credentials, row.received);
                    }
            }
            dlg.EndDialog(IDCANCEL);
        },
        120000);
    ExpectNothingElsewhere();
}

// The channel's server sends the player to another address and port, which
// asks for a login: it never gets one (whether it is asked at all or not).
TEST_F(CredentialsOnTheWireTest, RedirectTargetNeverReceivesCredentials)
{
    const struct {
        const char* what;
        const char* scheme;
        const char* address;
    } targets[] = {{"another loopback address", "http", "127.0.0.2"},
                   {"the same address, another port", "http", "127.0.0.1"},
                   {"the engine's streaming-server scheme, another port", "icyx", "127.0.0.1"}};
    for (const auto& target : targets) {
        SCOPED_TRACE(target.what);
        LoggingHttpServer elsewhere(target.address, 0);
        m_channel->ClearRequests();
        m_channel->RedirectTo(std::string(target.scheme) + "://" + target.address + ":" + std::to_string(elsewhere.Port()) +
                              "/pub1.ogg");
        m_boxes = 0;
        TestableQuorvaneDlg dlg;
        RunModal(
            dlg,
            [&] {
                TypeCredentials(dlg, "bar/7", "demo@pass");
                dlg.PlayChannel(0);
                ASSERT_TRUE(WaitUntil([&] { return AuthorizedCount(*m_channel, "/pub1.ogg") >= 1; }, 5s))
                    << "the channel's server was never asked";
                // The watchdog's box comes once the start has had its five seconds:
                // by then every attempt at the other server is over.
                EXPECT_TRUE(WaitUntil([&] { return m_boxes > 0; }, 7s));
                dlg.OnBnClickedStop();
                dlg.EndDialog(IDCANCEL);
            },
            20000);
        for (const LoggingHttpServer::Request& request : elsewhere.Requests())
            EXPECT_FALSE(request.authorized) << request.requestLine << " got " << request.credentials;
        for (const LoggingHttpServer::Request& request : m_channel->Requests())
            EXPECT_EQ(request.host, kChannelHost);
    }
    ExpectNothingElsewhere();
}

// The same rows against the real streaming server: each subscriber it can hold
// plays.
class CredentialsOnTheStreamServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartChannelServer(); }
    static void TearDownTestSuite() { EndChannelServer(); }

    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};
    // A failed start is seen as no time change; its box must not wait for a person.
    MessageBoxRecorder m_recorder;
    RunningChannelServer m_channelServer;
};

TEST_F(CredentialsOnTheStreamServerTest, TypedCredentialsPlay)
{
    DemoServer& server = *ChannelServer();
    TestableQuorvaneDlg dlg;
    RunModal(
        dlg,
        [&] {
            LocaleGuard guard("C");
            ASSERT_TRUE(guard.active());
            for (const Row& row : Rows()) {
                if (!row.icecastCanHoldIt)
                    continue;
                SCOPED_TRACE(row.what);
                const std::size_t colon = row.received.find(':');
                const std::string login = row.received.substr(0, colon);
                const std::string password = row.received.substr(colon + 1);
                // The demo subscriber's login comes back with each password in turn.
                if (login == server.login()) {
                    ASSERT_NO_THROW(server.removeUser(login));
                }
                ASSERT_NO_THROW(server.addUser(login, password));
                TypeCredentials(dlg, row.login, row.password);
                dlg.PlayChannel(0);
                const bool played = WaitUntil([&] { return dlg.m_timeChanged.load(); }, 5s);
                EXPECT_TRUE(played);
                dlg.OnBnClickedStop();
                if (!played)
                    for (const std::string& line : server.listenerRequests("/pub1.ogg"))
                        ADD_FAILURE() << line;
                ASSERT_NO_THROW(server.removeUser(login));
                if (login == server.login()) {
                    ASSERT_NO_THROW(server.addUser(server.login(), server.password()));
                }
            }
            dlg.EndDialog(IDCANCEL);
        },
        240000);
}
