#include "player/StreamPlayer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ServerProbe.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct TimeChanges {
    std::atomic<int> count{0};
    static void Callback(const libvlc_event_t* event, void* data)
    {
        if (event->type == libvlc_MediaPlayerTimeChanged)
            static_cast<TimeChanges*>(data)->count++;
    }
};

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count; GCC ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes the process has allocated and not freed.
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class StreamPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new DemoServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    static DemoServer* s_server;
};
DemoServer* StreamPlayerTest::s_server = nullptr;

} // namespace

TEST_F(StreamPlayerTest, RightCredentialsPlayAndTimeAdvances)
{
    ASSERT_NE(s_server->login().find('/'), std::string::npos) << "the demo login must carry a slash";
    TimeChanges changes;
    StreamPlayer player;
    player.AttachTimeChanged(TimeChanges::Callback, &changes);
    player.Open(ListenerAddress(*s_server, "/pub1.ogg", s_server->password()).c_str());
    player.Play();
    player.SetVolume(40);
    EXPECT_TRUE(PollUntil([&] { return changes.count >= 2; }, 5000ms));
}

TEST_F(StreamPlayerTest, WrongPasswordNeverPlaysAndIsNotRetriedEndlessly)
{
    TimeChanges changes;
    const int refusedBefore = CountRequests(*s_server, s_server->login(), 401, "/pub2.ogg");
    {
        StreamPlayer player;
        player.AttachTimeChanged(TimeChanges::Callback, &changes);
        player.Open(ListenerAddress(*s_server, "/pub2.ogg", "not-the-password").c_str());
        player.Play();
        std::this_thread::sleep_for(6s);
    }
    EXPECT_EQ(changes.count, 0);
    const int refused = CountRequests(*s_server, s_server->login(), 401, "/pub2.ogg") - refusedBefore;
    EXPECT_EQ(refused, 1) << "a refused login was asked again";
}

// The volume is the engine's own, read back from it: one set before any
// stream (and before the engine exists) is the first stream's, then changes
// while one plays, and for the next stream. A sound server answers a change a
// moment later, and the engine reports what it answered.
TEST_F(StreamPlayerTest, VolumeReachesTheEngine)
{
    TimeChanges changes;
    StreamPlayer player;
    player.AttachTimeChanged(TimeChanges::Callback, &changes);
    auto engineHolds = [&](int volume) { return PollUntil([&] { return player.Volume() == volume; }, 5000ms); };
    player.SetVolume(37);

    player.Open(ListenerAddress(*s_server, "/outlet.ogg", s_server->password()).c_str());
    player.Play();
    EXPECT_TRUE(engineHolds(37)) << player.Volume();
    player.SetVolume(23);
    ASSERT_TRUE(PollUntil([&] { return changes.count > 0; }, 5000ms));
    EXPECT_TRUE(engineHolds(23)) << player.Volume();
    for (int volume : {0, 100, 64}) {
        player.SetVolume(volume);
        EXPECT_TRUE(engineHolds(volume)) << player.Volume();
    }

    player.Open(ListenerAddress(*s_server, "/pub1.ogg", s_server->password()).c_str());
    player.Play();
    changes.count = 0;
    ASSERT_TRUE(PollUntil([&] { return changes.count > 0; }, 5000ms));
    EXPECT_TRUE(engineHolds(64)) << player.Volume();
}

// Each Open replaces the media of the one before, which must be released: the
// engine keeps references of its own to a media object, so a leaked one is not
// seen at exit by the sanitizer's leak check, only as a heap that grows with
// every Open.
TEST(StreamPlayerMedia, EveryReplacedMediaIsReleased)
{
    StreamPlayer player;
    auto open = [&](int i) {
        const std::string address = "http://bar%2F7:pw%40" + std::to_string(i) + "@127.0.0.1:9/pub" +
                                    std::to_string(i % 10) + ".ogg";
        player.Open(address.c_str());
    };
    for (int i = 0; i < 50; ++i)
        open(i);
    const size_t before = HeapInUse();
    constexpr int kOpens = 1000;
    for (int i = 0; i < kOpens; ++i)
        open(i);
    const size_t after = HeapInUse();
    const long long perOpen = (static_cast<long long>(after) - static_cast<long long>(before)) / kOpens;
    std::printf("heap growth per Open: %lld bytes\n", perOpen);
    EXPECT_LT(perOpen, 100) << "a media object holds several hundred bytes";
}

TEST_F(StreamPlayerTest, OpenWhilePlayingSwitchesStreams)
{
    TimeChanges changes;
    StreamPlayer player;
    player.AttachTimeChanged(TimeChanges::Callback, &changes);
    const int pub3Closed = CountRequests(*s_server, s_server->login(), 200, "/pub3.ogg");
    player.Open(ListenerAddress(*s_server, "/pub3.ogg", s_server->password()).c_str());
    player.Play();
    ASSERT_TRUE(PollUntil([&] { return changes.count > 0; }, 5000ms));

    player.Open(ListenerAddress(*s_server, "/shop.ogg", s_server->password()).c_str());
    player.Play();
    player.SetVolume(100);
    // The server logs a listener when its connection ends: the first stream has ended.
    EXPECT_TRUE(PollUntil(
        [&] { return CountRequests(*s_server, s_server->login(), 200, "/pub3.ogg") > pub3Closed; }, 5000ms));
    changes.count = 0;
    EXPECT_TRUE(PollUntil([&] { return changes.count > 0; }, 5000ms));
}

// A pause holds the sound, not the subscription: the connection stays, and the
// second pause goes on from it without asking the server again.
TEST_F(StreamPlayerTest, PauseKeepsTheListenerConnectedAndASecondPauseResumes)
{
    TimeChanges changes;
    StreamPlayer player;
    player.AttachTimeChanged(TimeChanges::Callback, &changes);
    const int closedBefore = CountRequests(*s_server, s_server->login(), 200, "/restaurant.ogg");
    player.Open(ListenerAddress(*s_server, "/restaurant.ogg", s_server->password()).c_str());
    player.Play();
    ASSERT_TRUE(PollUntil([&] { return changes.count > 0; }, 5000ms));

    player.Pause();
    // The engine may report a change already on its way; after that, none.
    int paused = -1;
    ASSERT_TRUE(PollUntil(
        [&] {
            const int now = changes.count;
            std::this_thread::sleep_for(1500ms);
            paused = changes.count;
            return paused == now;
        },
        8000ms));
    player.Pause();
    EXPECT_TRUE(PollUntil([&] { return changes.count > paused; }, 5000ms));
    EXPECT_EQ(player.Requests(), 1);
    EXPECT_EQ(CountRequests(*s_server, s_server->login(), 200, "/restaurant.ogg"), closedBefore)
        << "the connection ended";
    player.Stop();
    EXPECT_TRUE(PollUntil(
        [&] { return CountRequests(*s_server, s_server->login(), 200, "/restaurant.ogg") > closedBefore; }, 5000ms));
}

TEST_F(StreamPlayerTest, DestructionWhilePlayingStopsPlaybackAndCallbacks)
{
    TimeChanges changes;
    const int closedBefore = CountRequests(*s_server, s_server->login(), 200, "/fitness.ogg");
    {
        StreamPlayer player;
        player.AttachTimeChanged(TimeChanges::Callback, &changes);
        player.Open(ListenerAddress(*s_server, "/fitness.ogg", s_server->password()).c_str());
        player.Play();
        ASSERT_TRUE(PollUntil([&] { return changes.count > 0; }, 5000ms));
    }
    const int afterDestruction = changes.count;
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(changes.count, afterDestruction);
    EXPECT_TRUE(PollUntil(
        [&] { return CountRequests(*s_server, s_server->login(), 200, "/fitness.ogg") > closedBefore; }, 5000ms));
}

TEST_F(StreamPlayerTest, KeepsTheExactBytesOfTheLastAddress)
{
    StreamPlayer player;
    EXPECT_EQ(player.Address(), "");
    const std::string first = "http://bar%2F7:p@127.0.0.1:1/a.ogg";
    const std::string second = "http://\xC5\x81:\xC3\xB3@127.0.0.1:1/Christmas.ogg";
    player.Open(first.c_str());
    player.Open(second.c_str());
    EXPECT_EQ(player.Address(), second);
}

TEST_F(StreamPlayerTest, OperationsBeforeAnyOpenReturn)
{
    TimeChanges changes;
    StreamPlayer player;
    player.AttachTimeChanged(TimeChanges::Callback, &changes);
    player.Pause();
    player.Stop();
    player.SetVolume(0);
    player.Play();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(changes.count, 0);
}

TEST(StreamPlayerServerDown, NothingPlaysAndEveryCallReturns)
{
    const int port = UnusedPort();
    TimeChanges changes;
    StreamPlayer player;
    player.AttachTimeChanged(TimeChanges::Callback, &changes);
    const auto started = Clock::now();
    player.Open(("http://bar%2F7:pw@127.0.0.1:" + std::to_string(port) + "/pub1.ogg").c_str());
    player.Play();
    player.SetVolume(70);
    player.Pause();
    player.Stop();
    player.Open(("http://bar%2F7:pw@127.0.0.1:" + std::to_string(port) + "/pub2.ogg").c_str());
    player.Play();
    std::this_thread::sleep_for(3s);
    player.Stop();
    // A hang would show as minutes here, not seconds.
    EXPECT_LT(Clock::now() - started, 30s);
    EXPECT_EQ(changes.count, 0);
}

// With no engine plug-ins the engine cannot be created; every call must still return.
TEST(StreamPlayerWithoutEngine, EveryOperationReturns)
{
    if (std::getenv("QUORVANE_CHILD_WITHOUT_PLUGINS")) {
        TimeChanges changes;
        {
            StreamPlayer player;
            player.AttachTimeChanged(TimeChanges::Callback, &changes);
            player.Open("http://bar%2F7:pw@127.0.0.1:9/pub1.ogg");
            player.Play();
            player.SetVolume(50);
            player.Pause();
            player.Stop();
            EXPECT_EQ(player.Address(), "http://bar%2F7:pw@127.0.0.1:9/pub1.ogg");
        }
        EXPECT_EQ(changes.count, 0);
        return;
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "hiding the engine's plug-ins needs a private mount namespace (root)";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string emptyDir = testing::TempDir() + "no-plugins";
    const std::string script =
        "mkdir -p '" + emptyDir + "' && plugins=$(pkg-config --variable=libdir libvlc)/vlc/plugins && "
        "test -d \"$plugins\" && "
        "unshare -m sh -c \"mount --bind '" + emptyDir + "' $plugins && QUORVANE_CHILD_WITHOUT_PLUGINS=1 '" +
        std::string(self) + "' --gtest_filter=StreamPlayerWithoutEngine.EveryOperationReturns\"";
    const CommandResult result = RunShell(script, CommandOptions().ErrorsIntoOutput());
    ASSERT_GE(result.status, 0) << "ended by a signal\n" << result.output;
    EXPECT_EQ(result.status, 0) << result.output;
}

// Serves one file over plain HTTP on loopback to every request, as a server
// without Icecast's station headers does.
class FileServer {
public:
    explicit FileServer(std::string body) : m_body(std::move(body))
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback socket");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FileServer()
    {
        m_stop = true;
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }
    int port() const { return m_port; }

private:
    void Serve()
    {
        while (!m_stop) {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                return;
            char request[4096];
            (void)::recv(client, request, sizeof request, 0);
            const std::string reply =
                "HTTP/1.0 200 OK\r\nContent-Type: application/ogg\r\nContent-Length: " +
                std::to_string(m_body.size()) + "\r\n\r\n" + m_body;
            for (size_t sent = 0; sent < reply.size() && !m_stop;) {
                const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            ::close(client);
        }
    }

    std::string m_body;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string FileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct NowPlayingChanges {
    static void Callback(void* data) { ++static_cast<NowPlayingChanges*>(data)->count; }
    std::atomic<int> count{0};
};

// The demo loops carry their titles as Vorbis comments (tools/demo-server/channels.sh):
// "Oak and Brass" in pub2, "Aisle Seven" in shop. Served plainly, the engine reads
// them; a switch drops the old title at once and the new one follows.
TEST_F(StreamPlayerTest, NowPlayingFollowsTheTitleTheStreamCarries)
{
    const std::string pub2 = FileContents(s_server->directory() + "/audio/pub2.ogg");
    const std::string shop = FileContents(s_server->directory() + "/audio/shop.ogg");
    ASSERT_FALSE(pub2.empty());
    ASSERT_FALSE(shop.empty());
    FileServer first(pub2);
    FileServer second(shop);
    NowPlayingChanges changes;
    StreamPlayer player;
    player.AttachNowPlayingChanged(NowPlayingChanges::Callback, &changes);
    EXPECT_EQ(player.NowPlaying(), "");

    player.Open(("http://127.0.0.1:" + std::to_string(first.port()) + "/pub2.ogg").c_str());
    player.Play();
    ASSERT_TRUE(PollUntil([&] { return player.NowPlaying() == "Oak and Brass"; }, 8000ms))
        << "now playing: \"" << player.NowPlaying() << "\"";
    const int afterFirst = changes.count;
    EXPECT_GE(afterFirst, 1);

    player.Open(("http://127.0.0.1:" + std::to_string(second.port()) + "/shop.ogg").c_str());
    EXPECT_EQ(player.NowPlaying(), "") << "the old stream's title outlived the switch";
    player.Play();
    ASSERT_TRUE(PollUntil([&] { return player.NowPlaying() == "Aisle Seven"; }, 8000ms))
        << "now playing: \"" << player.NowPlaying() << "\"";
    EXPECT_GE(changes.count, afterFirst + 2);
    player.Stop();
}

// A title is the stream's to choose: what reaches the desktop has no control
// characters and no more than 256 characters, however long it was.
TEST_F(StreamPlayerTest, NowPlayingIsCleanedAndBounded)
{
    const std::string path = testing::TempDir() + "long-title.ogg";
    const std::string source = s_server->directory() + "/audio/pub2.ogg";
    const std::string title = "Line\x01One\nTwo\x1b[0m" + std::string(5000, 'x');
    const CommandResult tagged =
        RunCommand({"vorbiscomment", "-w", "-t", "TITLE=" + title, source, path}, CommandOptions().ErrorsIntoOutput());
    ASSERT_EQ(tagged.status, 0) << tagged.output;
    FileServer server(FileContents(path));
    StreamPlayer player;
    player.Open(("http://127.0.0.1:" + std::to_string(server.port()) + "/long.ogg").c_str());
    player.Play();
    const std::string expected = "LineOne Two[0m" + std::string(256 - 14, 'x');
    EXPECT_TRUE(PollUntil([&] { return player.NowPlaying() == expected; }, 8000ms))
        << "now playing (" << player.NowPlaying().size() << " bytes): \"" << player.NowPlaying().substr(0, 40) << "\"";
    player.Stop();
}

// Whatever the engine names a media by is made from its address: it never
// becomes the title, least of all with the credentials in it.
TEST_F(StreamPlayerTest, NowPlayingNeverRepeatsTheAddress)
{
    StreamPlayer player;
    const std::string address = ListenerAddress(*s_server, "/pub3.ogg", s_server->password());
    player.Open(address.c_str());
    player.Play();
    TimeChanges changes;
    player.AttachTimeChanged(TimeChanges::Callback, &changes);
    ASSERT_TRUE(PollUntil([&] { return changes.count >= 2; }, 5000ms));
    const std::string title = player.NowPlaying();
    EXPECT_NE(title, "pub3.ogg");
    EXPECT_EQ(title.find(s_server->password()), std::string::npos);
    EXPECT_EQ(title.find(EscapeUserInfo(s_server->password())), std::string::npos);
    EXPECT_EQ(title.find("://"), std::string::npos);
}
