#pragma once
// A small HTTP server on loopback that records what reaches the wire: the
// request line, the Host asked for and the decoded Basic credentials. It asks
// for a login (401 with a Basic challenge) or sends every request elsewhere
// (302), and answers a request that carries credentials with 403 so that the
// client stops there.
#include "tests/support/ChannelPortLock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoggingHttpServer {
public:
    struct Request {
        std::string requestLine;   // e.g. "GET /pub1.ogg HTTP/1.1"
        std::string host;          // the Host header, "" when absent
        bool authorized = false;   // an Authorization header came
        std::string credentials;   // its Basic credentials decoded: "login:password"
    };

    // Listens on address:port (port 0: a free one), on the channel port once
    // no other test holds it; throws std::runtime_error when it cannot.
    LoggingHttpServer(const std::string& address, int port);
    ~LoggingHttpServer();
    LoggingHttpServer(const LoggingHttpServer&) = delete;
    LoggingHttpServer& operator=(const LoggingHttpServer&) = delete;

    // From now on every request is answered 302 with this Location.
    void RedirectTo(const std::string& location);

    int Port() const { return m_port; }
    const std::string& Address() const { return m_address; }

    std::vector<Request> Requests() const;
    void ClearRequests();
    // True once at least count requests have come (each is recorded only
    // after its answer has been sent).
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void Serve();
    void Answer(int connection);

    std::unique_ptr<ChannelPortLock> m_portLock; // on the channel port only
    std::string m_address;
    int m_port = 0;
    int m_listener = -1;
    int m_wakeUp[2] = {-1, -1};
    std::thread m_thread;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Request> m_requests;
    std::string m_redirect;
};

// "login:password" of a Basic Authorization value ("Basic <base64>"); "" when
// it is not one.
std::string DecodeBasicCredentials(const std::string& value);
