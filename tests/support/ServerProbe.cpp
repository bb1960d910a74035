/*
 * Asks a running server about its listeners by fetching admin pages with curl, and about past
 * requests by searching its access log. AdminPage gets the page, Elements cuts the wanted texts
 * out of its XML, and the public functions turn those into logins, ids and counts. A failed
 * request comes back as an empty page, which looks like a mount without listeners; ListenerCount
 * tells the two apart. Nothing is kept between calls, so each answer holds for the moment of its
 * own request.
 */
#include "tests/support/ServerProbe.h"

#include "tests/support/RunCommand.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fstream>
#include <thread>

namespace {

// The prefix takes in the equals sign, so a key is not mistaken for a longer one that begins with
// it. The first matching line wins and its value is taken as it stands; a missing file or key
// gives "".
std::string EnvValue(const DemoServer& server, const std::string& key)
{
    std::ifstream in(server.directory() + "/run/server.env");
    const std::string prefix = key + "=";
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    }
    return "";
}

// Body of an admin page, "" when the server does not answer; on one of its
// relays when host names one (they share its admin login).
std::string AdminPage(const DemoServer& server, const std::string& pathAndQuery, const std::string& host = {})
{
    const std::string credentials = EnvValue(server, "ADMIN_USER") + ":" + EnvValue(server, "ADMIN_PASSWORD");
    // --fail makes curl end with a non-zero status on an HTTP error, so an error page is not taken
    // for an answer. --max-time keeps a hanging server from holding the test for more than five
    // seconds.
    std::vector<std::string> command = {"curl", "-sS", "--fail", "--max-time", "5", "-u", credentials};
    // A server with a certificate of its own is asked over https, trusting that one.
    if (!server.caFile().empty())
        command.insert(command.end(), {"--proto", "=https", "--cacert", server.caFile()});
    command.push_back(host.empty() ? server.url(pathAndQuery) : server.urlOn(host, pathAndQuery));
    const CommandResult page = RunCommand(command);
    return page.status == 0 ? page.output : "";
}

// Texts between every <tag> and </tag>.
std::vector<std::string> Elements(const std::string& xml, const std::string& tag)
{
    std::vector<std::string> found;
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    // The closing bracket in the opening tag keeps "listener" from matching "listeners". An
    // element that is never closed ends the search with what was found before it.
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
        at += open.size();
        const size_t end = xml.find(close, at);
        if (end == std::string::npos)
            break;
        found.push_back(xml.substr(at, end - at));
    }
    return found;
}

} // namespace

std::vector<std::string> ListenersOn(const DemoServer& server, const std::string& mountPath, const std::string& host)
{
    const std::string page = AdminPage(server, "/admin/listclients?mount=" + mountPath, host);
    std::vector<std::string> logins;
    for (const std::string& listener : Elements(page, "listener")) {
        const std::vector<std::string> names = Elements(listener, "username");
        // A listener without a username still gets an entry, an empty one, so the size stays the
        // number of connections.
        logins.push_back(names.empty() ? "" : names.front());
    }
    return logins;
}

std::vector<std::string> ListenerIds(const DemoServer& server, const std::string& mountPath)
{
    const std::string page = AdminPage(server, "/admin/listclients?mount=" + mountPath);
    std::vector<std::string> ids;
    for (const std::string& listener : Elements(page, "listener")) {
        const std::vector<std::string> id = Elements(listener, "ID");
        ids.push_back(id.empty() ? "" : id.front());
    }
    return ids;
}

bool KickListeners(const DemoServer& server, const std::string& mountPath)
{
    const std::vector<std::string> ids = ListenerIds(server, mountPath);
    // Starts false when nobody listens, so a kick that reached no one is not reported as done.
    bool all = !ids.empty();
    for (const std::string& id : ids) {
        const std::string reply = AdminPage(server, "/admin/killclient?mount=" + mountPath + "&id=" + id);
        // The request goes out before this test, so one refusal does not spare the listeners after
        // it.
        all = all && reply.find("<return>1</return>") != std::string::npos;
    }
    return all;
}

int ListenerCount(const DemoServer& server)
{
    // Each mount's own count, kept with its list of clients (the server-wide
    // statistics follow it later).
    const std::string page = AdminPage(server, "/admin/listmounts");
    // The root element shows that a real reply came: a server without mounts gives 0, not -1.
    if (page.find("<icestats>") == std::string::npos)
        return -1;
    int total = 0;
    for (const std::string& count : Elements(page, "listeners"))
        total += std::stoi(count);
    return total;
}

bool OnlyListener(const DemoServer& server, const std::string& mountPath, const std::string& login)
{
    const std::vector<std::string> logins = ListenersOn(server, mountPath);
    // The total catches a listener on another mount; a server that stops answering gives -1 there
    // and so false.
    return logins.size() == 1 && logins[0] == login && ListenerCount(server) == 1;
}

size_t AccessLogMark(const DemoServer& server)
{
    return server.accessLogLines().size();
}

int CountRequests(const DemoServer& server, const std::string& login, int status, const std::string& mountPath,
                  size_t since)
{
    // The three pieces are matched separately, each with its delimiters: for login ann, mount
    // /live and status 200 they are "- ann [", "GET /live " after a quote, and " 200 " after a
    // quote. The space after the mount keeps /live from matching /live2.
    const std::string who = "- " + login + " [";
    const std::string request = "\"GET " + (mountPath.empty() ? std::string() : mountPath + " ");
    const std::string result = "\" " + std::to_string(status) + " ";
    const std::vector<std::string> lines = server.accessLogLines();
    int count = 0;
    for (size_t i = since; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.find(who) != std::string::npos && line.find(request) != std::string::npos &&
            line.find(result) != std::string::npos)
            ++count;
    }
    return count;
}

bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tried before the clock is read, so even a zero timeout gives it one chance,
    // and it gets a last try after the final sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string EscapeUserInfo(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        // The percent sign is escaped too, or a literal %40 in a password would be read back as @.
        // For example, a@b% becomes a%40b%25.
        if (c == '/' || c == '@' || c == '?' || c == '#' || c == '%' || c == ':') {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", static_cast<unsigned char>(c));
            escaped += buffer;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

int UnusedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address leaves the port at 0, which lets the kernel choose a free one;
    // getsockname then tells which.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::string ListenerAddress(const DemoServer& server, const std::string& mount, const std::string& password,
                            const std::string& login)
{
    // Both parts are escaped before the separators are added, so a colon or @ inside them cannot
    // move the host. mount must bring its own leading slash.
    return "http://" + EscapeUserInfo(login.empty() ? server.login() : login) + ":" + EscapeUserInfo(password) +
           "@127.0.0.1:" + std::to_string(server.port()) + mount;
}

