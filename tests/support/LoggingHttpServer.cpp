/*
 * A small HTTP server that answers on one background thread, one connection after another, and
 * records what was asked. A request gets a redirect when one is set, otherwise 401 without
 * credentials and 403 with them, so none succeeds. The test's thread and the server's share the
 * redirect and the recorded requests under m_lock, and m_changed signals each new record. A pipe
 * wakes the thread when the server is destroyed.
 */
#include "tests/support/LoggingHttpServer.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Maps a character of the Base64 alphabet to its 6 bits, for example 'Y' to 24; -1 marks a
// character outside it.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::string Lowercase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Trimmed(const std::string& text)
{
    // A text of blanks alone has no first character to keep and gives "".
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

void SendAll(int connection, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        // send() may take just part of the text, hence the loop. MSG_NOSIGNAL turns a client that
        // has hung up into an error return, where SIGPIPE would end the test process.
        const ssize_t n = send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

// Returns the decoded "user:password", or "" for another scheme or a character outside the
// alphabet. The scheme is compared without regard to case.
std::string DecodeBasicCredentials(const std::string& value)
{
    const std::string scheme = "basic ";
    if (Lowercase(value.substr(0, scheme.size())) != scheme)
        return "";
    std::string decoded;
    unsigned bits = 0;
    int held = 0;
    for (char c : Trimmed(value.substr(scheme.size()))) {
        if (c == '=')
            break;
        const int v = Base64Value(c);
        if (v < 0)
            return "";
        // Each character adds 6 bits, and a byte is taken off the top once 8 are held. For "YTpi",
        // 24 and 19 make 1555 with 12 bits held; shifted right by the 4 left over that is 97, 'a'.
        // The full result is "a:b". Older bits may run out of the top, as they were already used.
        bits = (bits << 6) | static_cast<unsigned>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            decoded.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    return decoded;
}

LoggingHttpServer::LoggingHttpServer(const std::string& address, int port)
    : m_portLock(port == kChannelPort ? std::make_unique<ChannelPortLock>() : nullptr), m_address(address)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        throw std::runtime_error("no socket");
    const int on = 1;
    // Allows binding again to a port whose earlier connections are still in TIME_WAIT.
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
        bind(m_listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(m_listener, 16) != 0) {
        close(m_listener);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                                 std::strerror(errno));
    }
    socklen_t length = sizeof where;
    // With port 0 the system picks the port, so the real number is read back from the socket.
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&where), &length);
    m_port = ntohs(where.sin_port);
    if (pipe2(m_wakeUp, O_CLOEXEC) != 0) {
        close(m_listener);
        throw std::runtime_error("no pipe");
    }
    // Started last, because Serve() uses the listener and the pipe at once.
    m_thread = std::thread([this] { Serve(); });
}

LoggingHttpServer::~LoggingHttpServer()
{
    // The byte ends the poll() in Serve(). The descriptors are closed after the join, since the
    // thread may still be using them; a request in progress is finished first.
    const char stop = 1;
    (void)!write(m_wakeUp[1], &stop, 1);
    m_thread.join();
    close(m_listener);
    close(m_wakeUp[0]);
    close(m_wakeUp[1]);
}

void LoggingHttpServer::RedirectTo(const std::string& location)
{
    // Applies to requests answered from now on; an empty location switches the redirect off again.
    std::lock_guard<std::mutex> guard(m_lock);
    m_redirect = location;
}

std::vector<LoggingHttpServer::Request> LoggingHttpServer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

void LoggingHttpServer::ClearRequests()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.clear();
}

bool LoggingHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Counts all requests recorded since the last ClearRequests(), including those that came
    // before this call.
    return m_changed.wait_for(guard, timeout, [&] { return m_requests.size() >= count; });
}

void LoggingHttpServer::Serve()
{
    for (;;) {
        pollfd waiting[2] = {{m_listener, POLLIN, 0}, {m_wakeUp[0], POLLIN, 0}};
        if (poll(waiting, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the listener, so a stop wins over connections still waiting.
        if (waiting[1].revents != 0)
            return;
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        Answer(connection);
        close(connection);
    }
}

// One request per connection: read its head, answer, record it.
void LoggingHttpServer::Answer(int connection)
{
    std::string head;
    char buffer[4096];
    // The head may arrive in pieces, so it is collected until the empty line that ends it, or
    // until it reaches 1 MiB.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1u << 20)) {
        pollfd readable{connection, POLLIN, 0};
        // A client silent for 5 seconds is dropped with neither an answer nor a record, so that it
        // cannot hold up the single thread for good.
        if (poll(&readable, 1, 5000) <= 0)
            return;
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(n));
    }

    Request request;
    std::size_t lineStart = 0;
    for (bool first = true;; first = false) {
        const std::size_t lineEnd = head.find("\r\n", lineStart);
        // A line end right at the start of a line is the empty line after the headers.
        if (lineEnd == std::string::npos || lineEnd == lineStart)
            break;
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            request.requestLine = line;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = Lowercase(line.substr(0, colon));
        const std::string value = Trimmed(line.substr(colon + 1));
        if (name == "host") {
            request.host = value;
        } else if (name == "authorization") {
            request.authorized = true;
            request.credentials = DecodeBasicCredentials(value);
        }
    }

    std::string redirect;
    {
        // Copied under the lock, which is then released, so that a slow client does not block the
        // test's calls while the answer is sent.
        std::lock_guard<std::mutex> guard(m_lock);
        redirect = m_redirect;
    }
    if (!redirect.empty())
        SendAll(connection, "HTTP/1.1 302 Found\r\nLocation: " + redirect +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    else if (!request.authorized)
        SendAll(connection, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Quorvane\"\r\n"
                            "Content-Length: 0\r\nConnection: close\r\n\r\n");
    else
        SendAll(connection, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

    // Recorded after the answer was sent: a client can have its reply before Requests() shows the
    // request, so a test should use WaitForRequests() first.
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.push_back(request);
    m_changed.notify_all();
}
