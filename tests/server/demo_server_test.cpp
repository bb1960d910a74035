// The local streaming server the other tests and the demo rely on: it must
// serve every channel to the subscriber, refuse everyone else, log who asked,
// survive a stop and start, and play through the engine with the credentials
// carried in the address.
#include "tests/support/DemoServer.h"
#include "tests/support/ProcessTable.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/SpawnedCommand.h"
#include "tests/support/TempUserFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <pwd.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Spelling counts down to the case: the refusal test expects "/christmas.ogg" to get 404 although
// "/Christmas.ogg" is served.
const char* const kMounts[] = {"/pub1.ogg",         "/pub2.ogg",        "/pub3.ogg",    "/restaurant.ogg",
                               "/shop.ogg",         "/chillout_delicate.ogg", "/chillout_lux.ogg",
                               "/fitness.ogg",      "/outlet.ogg",      "/Christmas.ogg"};

// Encodes the credentials for the Authorization header. Three bytes at a time are packed into 24
// bits and cut into four 6-bit digits; bytes missing at the end count as zero and their digits
// become "=". "ab" packs to 0x616200, whose digits are 24, 22 and 8, so the result is "YWI=".
// Empty input gives an empty string.
std::string Base64(const std::string& in)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        // Where char is signed, a byte of 0x80 or more would be widened with its sign bits, and
        // those of the second or third byte would overwrite the bits of the bytes before it. The
        // casts prevent that.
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
    // Only these two characters are replaced; the rest goes through as it is, "%" included.
    // "a@b/1" becomes "a%40b%2F1".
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

// Header names may come in either case, so a search for one runs on the lowered text.
std::string Lower(std::string text)
{
    // tolower takes the value of an unsigned char or EOF; a negative char would be undefined
    // behaviour.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The headers include the status line and the blank line that ends them; the body starts right
// after. It may hold more than was asked for, since whatever the last read brought is kept. Both
// strings stay empty while the status is -1.
struct HttpReply {
    int status = -1; // -1: no connection or no answer
    std::string headers;
    std::string body;
};

// GET with optional Basic credentials ("login:password"); reads the headers
// and at least bodyBytes of the body (a live stream never ends), then hangs up.
HttpReply HttpGet(int port, const std::string& path, const std::string& credentials, size_t bodyBytes,
                  const std::string& host = "127.0.0.1")
{
    // Returned untouched, with status -1, when the connection fails, when no complete header block
    // arrives, or when the answer doesn't begin with "HTTP/".
    HttpReply reply;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    // A failed connection is a result and not an error here: the tests look for -1 once a server
    // or a relay has been stopped.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return reply;
    }
    // With HTTP/1.0 the body comes without chunk sizes in between, so its first bytes can be
    // compared with "OggS" directly.
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\nUser-Agent: quorvane-test\r\n";
    // Empty credentials leave the header out altogether, which is what the "no credentials" cases
    // need.
    if (!credentials.empty())
        request += "Authorization: Basic " + Base64(credentials) + "\r\n";
    request += "\r\n";
    // If the server has already hung up, MSG_NOSIGNAL turns the SIGPIPE that would end the whole
    // test program into a plain error.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);

    std::string data;
    size_t headerEnd = std::string::npos;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Only bytes after the blank line count. With headers of 300 bytes and 4096 wanted,
        // reading goes on until 4396 bytes have come.
        if (headerEnd != std::string::npos && data.size() - headerEnd >= bodyBytes)
            break;
        // Waits in steps of 200 ms, so that the deadline is looked at even when the server sends
        // nothing.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[8192];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Closed by the server or failed: either way what has arrived is still evaluated below, so
        // a short 401 page gives a normal reply.
        if (n <= 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
        // The whole data is searched, not just the last piece, because the blank line's four bytes
        // may be split between two reads. Adding 4 puts headerEnd on the first byte of the body.
        if (headerEnd == std::string::npos) {
            const size_t blank = data.find("\r\n\r\n");
            if (blank != std::string::npos)
                headerEnd = blank + 4;
        }
    }
    close(fd);
    if (headerEnd == std::string::npos || data.compare(0, 5, "HTTP/") != 0)
        return reply;
    // In "HTTP/1.0 200 OK" the first space is at 8, so the three characters from 9 on are "200".
    reply.status = std::stoi(data.substr(data.find(' ') + 1, 3));
    reply.headers = data.substr(0, headerEnd);
    reply.body = data.substr(headerEnd);
    return reply;
}

// Folders a test's server may use when root hands it to its own user: the
// parent must let that user through without letting anyone list or read it.
class PrivateParent {
public:
    PrivateParent()
    {
        // mkdtemp writes the name it chose over the X's, so the string must be writable and holds
        // the real path afterwards. It creates the folder with mode 0700, which would shut out a
        // server that root runs under another account; 0711 lets that account pass through without
        // listing.
        std::string pattern = "/tmp/quorvane-private-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        if (geteuid() == 0)
            chmod(m_path.c_str(), 0711);
    }
    ~PrivateParent()
    {
        // The error_code form keeps remove_all from throwing out of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

std::string Script()
{
    return std::string(QUORVANE_SOURCE_DIR) + "/tools/demo-server.sh";
}

int FreePort()
{
    // Errors go into the output so that the exception can say what went wrong. On success the
    // output must begin with the number; stoi ignores the line end after it.
    SpawnedCommand freeport({"bash", Script(), "freeport"}, CommandOptions().ErrorsIntoOutput());
    if (freeport.Wait(10000) != 0)
        throw std::runtime_error("no free port: " + freeport.output());
    return std::stoi(freeport.output());
}

// Lies outside the folders the tests remove, so its contents outlast a run. The home folder comes
// from the account database and not from HOME; a user without an entry there gets /tmp.
std::string AudioCache()
{
    const passwd* user = getpwuid(getuid());
    return std::string(user ? user->pw_dir : "/tmp") + "/.cache/quorvane-demo-audio";
}

// The text between the first open and the next close: empty when open is missing, everything up to
// the end when close is. The first match wins even inside a longer word: "PASSWORD=" is also found
// in "ADMIN_PASSWORD=", so reading the subscriber's password relies on its line being printed
// before the admin's.
std::string ValueOf(const std::string& text, const std::string& open, const std::string& close)
{
    const auto start = text.find(open);
    if (start == std::string::npos)
        return "";
    const auto end = text.find(close, start + open.size());
    return text.substr(start + open.size(), end == std::string::npos ? std::string::npos : end - start - open.size());
}

// Looks, again and again while the command runs, at every file of folder and
// at every process's command line.
struct Watch {
    std::set<std::string> problems;     // files others could read, or that are not the server's
    std::set<std::string> commandLines; // every one seen

    void Look(const std::string& folder)
    {
        // Under root the server has an account of its own, so files may belong either to it or to
        // the user running the test.
        const uid_t server = geteuid() == 0 ? ServerUserId() : geteuid();
        std::error_code error;
        // The folder is being changed while it is walked. A folder not made yet, or an entry that
        // vanishes, sets the error and ends this walk quietly; the next look starts afresh.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            // lstat describes a link itself, not its target, so links can be noticed at all.
            struct stat info {};
            if (lstat(it->path().c_str(), &info) != 0)
                continue; // gone meanwhile
            const std::string name = it->path().string();
            if (S_ISLNK(info.st_mode))
                problems.insert(name + " is a symbolic link");
            // Any permission for group or others is a problem: 0640 & 077 leaves 040 and is
            // reported, 0600 & 077 leaves 0.
            if ((info.st_mode & 077) != 0)
                problems.insert(name + " has mode " + std::to_string(info.st_mode & 0777));
            if (info.st_uid != geteuid() && info.st_uid != server)
                problems.insert(name + " belongs to uid " + std::to_string(info.st_uid));
        }
        for (const ProcessEntry& process : RunningProcesses())
            commandLines.insert(JoinedArguments(process));
    }

    // The last look comes after the loop, so even a command that ends at once is followed by one,
    // and the state it leaves behind is checked. On a timeout this returns with the command still
    // running; the caller's Wait must notice that.
    void While(SpawnedCommand& command, const std::string& folder, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (command.Running() && std::chrono::steady_clock::now() < deadline)
            Look(folder);
        Look(folder);
    }

    bool Saw(const std::string& part) const
    {
        for (const std::string& line : commandLines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

TEST(DemoServerPrivacyTest, NothingItWritesIsOpenToOthersAndNoPasswordIsOnACommandLine)
{
    const PrivateParent parent;
    const std::string dir = parent.path() + "/server";
    const int port = FreePort();
    const std::string subscriberPassword = "Sub-s3cret@pw";
    const std::string addedPassword = "Added-s3cret#2";
    Watch watch;

    // The password goes in through standard input, since as an argument it would show up in the
    // very command lines being watched.
    SpawnedCommand start({"bash", Script(), "start", "--port", std::to_string(port), "--dir", dir, "--login",
                          "probe/1", "--password-stdin", "--watch-pid", std::to_string(getpid()),
                          "--audio-cache", AudioCache()},
                         CommandOptions().Input(subscriberPassword + "\n").ErrorsIntoOutput());
    watch.While(start, dir, 180000);
    ASSERT_EQ(start.Wait(1000), 0) << start.output();
    EXPECT_EQ(ValueOf(start.output(), "PASSWORD=", "\n"), subscriberPassword);
    EXPECT_EQ(HttpGet(port, "/pub1.ogg", "probe/1:" + subscriberPassword, 16).status, 200);

    SpawnedCommand add({"bash", Script(), "adduser", "--dir", dir, "--login", "added/2"},
                       CommandOptions().Input(addedPassword + "\n").ErrorsIntoOutput());
    watch.While(add, dir, 30000);
    EXPECT_EQ(add.Wait(1000), 0) << add.output();
    EXPECT_EQ(HttpGet(port, "/pub2.ogg", "added/2:" + addedPassword, 16).status, 200);

    const std::string adminPassword = ValueOf(start.output(), "ADMIN_PASSWORD=", "\n");
    const std::string sourcePassword =
        ValueOf(ReadWholeFile(dir + "/icecast.xml"), "<source-password>", "</source-password>");
    SpawnedCommand stop({"bash", Script(), "stop", "--dir", dir}, CommandOptions().ErrorsIntoOutput());
    watch.While(stop, dir, 30000);
    EXPECT_EQ(stop.Wait(1000), 0) << stop.output();

    // The message is only evaluated when the check fails, so begin() is never dereferenced on an
    // empty set.
    EXPECT_TRUE(watch.problems.empty()) << *watch.problems.begin();
    // The look at command lines saw the server and its sources, so it would have seen a password.
    EXPECT_TRUE(watch.Saw("icecast2 -c " + dir));
    EXPECT_TRUE(watch.Saw("ezstream -c " + dir));
    // An empty secret would be found in every line and a very short one by chance, so the search
    // below means something only for values that were really read.
    ASSERT_GE(adminPassword.size(), 16u);
    ASSERT_GE(sourcePassword.size(), 16u);
    for (const std::string& secret : {subscriberPassword, addedPassword, adminPassword, sourcePassword}) {
        for (const std::string& line : watch.commandLines)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST(DemoServerTest, EveryChannelServesOggVorbisToTheSubscriber)
{
    DemoServer server;
    // These characters have a meaning of their own in an address, so the credentials must contain
    // them for the tests to exercise that.
    ASSERT_NE(server.login().find('/'), std::string::npos);
    ASSERT_NE(server.password().find('@'), std::string::npos);
    for (const char* mount : kMounts) {
        SCOPED_TRACE(mount);
        const HttpReply reply = HttpGet(server.port(), mount, server.login() + ":" + server.password(), 4096);
        EXPECT_EQ(reply.status, 200);
        ASSERT_GE(reply.body.size(), 4096u);
        // A listener joins a running stream, yet must get the codec's identification header first:
        // "OggS" begins an Ogg page, and "\x01vorbis" begins the header packet without which
        // nothing can be decoded.
        EXPECT_EQ(reply.body.compare(0, 4, "OggS"), 0);
        EXPECT_NE(reply.body.find("\x01vorbis"), std::string::npos);
        // Like a real station: the engine must cope with the ICY path these headers start.
        EXPECT_NE(Lower(reply.headers).find("icy-name"), std::string::npos) << reply.headers;
    }
}

TEST(DemoServerTest, RefusesOtherCredentialsAndUnknownMounts)
{
    DemoServer server;
    const std::string good = server.login() + ":" + server.password();
    // Wrong credentials are tried on mounts that exist and wrong paths with good credentials, so
    // each status has a single cause.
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
        EXPECT_EQ(reply.body.find("OggS"), std::string::npos);
    }
}

TEST(DemoServerTest, AccessLogNamesTheLoginOfEachListenerRequest)
{
    DemoServer server;
    EXPECT_EQ(HttpGet(server.port(), "/pub2.ogg", server.login() + ":" + server.password(), 1024).status, 200);
    EXPECT_EQ(HttpGet(server.port(), "/pub2.ogg", "guest:nothing", 1).status, 401);

    // Both entries are waited for before they are counted, so the count of two isn't taken too
    // early. The refused login must be named as well.
    EXPECT_TRUE(server.waitForAccessLog({"\"GET /pub2.ogg ", " " + server.login() + " [", "\" 200 "}));
    EXPECT_TRUE(server.waitForAccessLog({"\"GET /pub2.ogg ", " guest [", "\" 401 "}));
    EXPECT_EQ(server.listenerRequests("/pub2.ogg").size(), 2u);
    EXPECT_TRUE(server.listenerRequests("/pub1.ogg").empty());
}

TEST(DemoServerTest, SubscribersAndServiceSurviveStopAndStart)
{
    DemoServer server;
    const int port = server.port();
    server.addUser("shop/12", "s3cret@x");
    EXPECT_EQ(HttpGet(port, "/outlet.ogg", "shop/12:s3cret@x", 16).status, 200);

    server.stop();
    EXPECT_FALSE(server.running());
    EXPECT_EQ(HttpGet(port, "/outlet.ogg", "shop/12:s3cret@x", 16).status, -1);

    server.start();
    EXPECT_EQ(server.port(), port);
    // Neither the added subscriber nor the first one may be lost by the restart.
    EXPECT_EQ(HttpGet(port, "/pub3.ogg", "shop/12:s3cret@x", 16).status, 200);
    EXPECT_EQ(HttpGet(port, "/pub3.ogg", server.login() + ":" + server.password(), 16).status, 200);

    server.removeUser("shop/12");
    // The removal must take effect on the running server, without another restart.
    EXPECT_EQ(HttpGet(port, "/pub3.ogg", "shop/12:s3cret@x", 16).status, 401);
}

// Started by root, the server runs as an account of its own: what it keeps
// (passwords of the subscribers, the admin and the sources) is closed to
// every other account, "nobody" too, which other services share.
TEST(DemoServerPrivacyTest, ItsFilesAreClosedToTheUserOthersShare)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the server runs as an account of its own only when started by root";
    const DemoServer server;
    // As the account with its own group ("nobody"'s is not named alike).
    const auto readsAs = [&](const std::string& user, const std::string& file) {
        // A missing account throws, as otherwise it would look like a file that cannot be read.
        const passwd* account = getpwnam(user.c_str());
        if (account == nullptr)
            throw std::runtime_error("no account " + user);
        // Dropping root's supplementary groups matters as much as changing the ids: a group kept
        // by mistake could open the file.
        return RunCommand({"setpriv", "--reuid=" + std::to_string(account->pw_uid),
                           "--regid=" + std::to_string(account->pw_gid), "--clear-groups", "--", "cat", file})
                   .status == 0;
    };
    for (const char* file : {"/icecast.xml", "/run/server.env", "/users", "/ezstream/pub1.xml"}) {
        SCOPED_TRACE(file);
        // Shows first that the file exists and the command works, so that the failure for "nobody"
        // can only come from its permissions.
        EXPECT_TRUE(readsAs(ServerUser(), server.directory() + file)) << "the server itself cannot read it";
        EXPECT_FALSE(readsAs("nobody", server.directory() + file));
    }
}

// Killed outright, the launcher runs no clean-up of its own; the server's
// watcher stops the server and takes the folder it made along.
TEST(DemoServerTest, ALauncherKilledOutrightLeavesNoFolderBehind)
{
    const PrivateParent parent;
    // TMPDIR sends the launcher's folder into a parent that is empty at first, so whatever appears
    // there is its own.
    SpawnedCommand run({"bash", std::string(QUORVANE_SOURCE_DIR) + "/tools/run.sh", "--server-only", "--port",
                        std::to_string(FreePort())},
                       CommandOptions().Environment({"TMPDIR=" + parent.path()}).ErrorsIntoOutput());
    const auto entries = [&] {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(parent.path(), error))
            names.push_back(entry.path().filename().string());
        return names;
    };
    ASSERT_TRUE(PollUntil([&] { return run.Running() && run.output().find("Serving until") != std::string::npos; },
                          std::chrono::seconds(180)))
        << run.output();
    // Without this the final check for an empty parent would also pass if the folder had been made
    // elsewhere.
    ASSERT_EQ(entries().size(), 1u) << "the server's folder is not where the launcher was told";

    // SIGKILL cannot be caught, so no exit handler of the launcher gets to run.
    ASSERT_EQ(kill(run.pid(), SIGKILL), 0);
    EXPECT_EQ(run.Wait(5000), -1);
    // Polled, because another process does the removal some time after the launcher has died.
    EXPECT_TRUE(PollUntil([&] { return entries().empty(); }, std::chrono::seconds(30)))
        << "left behind: " << entries().size() << " entries";
}

// Each relay serves every mount to the master's subscribers, those added
// later included, and to no one else; one stopped leaves the rest serving,
// and comes back on the same address; nothing of them outlives the stop.
TEST(DemoServerTest, RelaysServeTheSameSubscribersAndStopAndStartApart)
{
    DemoServer server(0, 2);
    // The master comes first, then the two relays; all share one port and differ only in their
    // loopback address.
    ASSERT_EQ(server.hosts(), "127.0.0.1;127.0.0.2;127.0.0.3");
    server.addUser("late/1", "late@pass");
    const std::string subscriber = server.login() + ":" + server.password();
    const struct {
        const char* what;
        const char* mount;
        std::string credentials;
        int status;
    } cases[] = {
        {"subscriber", "/pub1.ogg", subscriber, 200},
        {"subscriber, last mount", "/Christmas.ogg", subscriber, 200},
        {"added after the start", "/shop.ogg", "late/1:late@pass", 200},
        {"wrong password", "/pub1.ogg", server.login() + ":wrong", 401},
        {"no credentials", "/fitness.ogg", "", 401},
        {"no such mount", "/pub4.ogg", subscriber, 404},
    };
    // Starts at 1 because these cases are about the relays; host 0 is the master.
    for (int k = 1; k <= 2; ++k) {
        for (const auto& c : cases) {
            SCOPED_TRACE(DemoServer::HostOf(k) + ": " + c.what);
            const HttpReply reply = HttpGet(server.port(), c.mount, c.credentials, 4096, DemoServer::HostOf(k));
            EXPECT_EQ(reply.status, c.status);
            // Checks both directions: audio must come with a 200 and must not come with a refusal.
            EXPECT_EQ(reply.body.compare(0, 4, "OggS") == 0, c.status == 200);
        }
    }

    server.stopRelay(1);
    EXPECT_EQ(HttpGet(server.port(), "/pub1.ogg", subscriber, 1, DemoServer::HostOf(1)).status, -1);
    // The master and the other relay must not notice that relay 1 is gone.
    for (int k : {0, 2})
        EXPECT_EQ(HttpGet(server.port(), "/pub1.ogg", subscriber, 4096, DemoServer::HostOf(k)).status, 200) << k;
    server.startRelay(1);
    EXPECT_EQ(HttpGet(server.port(), "/pub3.ogg", subscriber, 4096, DemoServer::HostOf(1)).status, 200);

    server.stop();
    for (const ProcessEntry& process : RunningProcesses()) {
        const std::string line = JoinedArguments(process);
        // Matching on this server's own folder leaves out servers that other tests may be running.
        EXPECT_FALSE(line.find("icecast2 -c " + server.directory()) != std::string::npos) << line;
    }
}
