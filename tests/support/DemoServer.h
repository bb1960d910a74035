#pragma once
// The local streaming server of tools/demo-server.sh for one test: Icecast on
// a free loopback port with the ten channel mounts, every one live and closed
// to listeners without the subscriber's credentials. Everything it runs and
// writes stays in a fresh temporary directory, removed on destruction.
#include "tests/support/ChannelPortLock.h"

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// The account the server's processes run as when started by root
// (tools/demo-server.sh makes it), "" when it does not exist yet.
std::string ServerUser();
uid_t ServerUserId(); // (uid_t)-1 when it does not exist yet

class DemoServer {
public:
    // Starts the server on the given port (0: a free one; on the channel port
    // once no other test holds it, kept until destruction), with relays
    // (up to 2) of every mount on 127.0.0.2 and 127.0.0.3, relay fullRelay
    // (when not 0) turning every listener away as full; throws
    // std::runtime_error with the script's own message when it cannot.
    explicit DemoServer(int port = 0, int relays = 0, int fullRelay = 0);
    // Over https alone, sources and admin included (tools/demo-server.sh
    // --tls), with a certificate for 127.0.0.1 made at its start: clients
    // trust it by caFile(). No relays.
    struct Https {};
    explicit DemoServer(Https, int port = 0);
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Takes the server down (Icecast and every source) / brings it back on
    // the same port and directory, subscribers and access log kept.
    void stop();
    void start();
    bool running() const { return m_running; }

    // Icecast stopped where it stands (SIGSTOP) / going on (SIGCONT): its
    // connections stay open and unanswered meanwhile.
    void freeze();
    void thaw();
    bool frozen() const { return m_frozen; }
    // The source client of one mount, e.g. "/pub1.ogg", ended (waited for) /
    // started again as the server starts it.
    void stopSource(const std::string& mountPath);
    void startSource(const std::string& mountPath);

    // Relay k (1 up to relays()) ended / started again as the server starts
    // it, relaying every mount once this returns.
    void stopRelay(int k);
    void startRelay(int k);
    int relays() const { return m_relays; }
    // The address the server (0) or relay k (1, 2) listens on.
    static std::string HostOf(int k);
    // The server and its relays, apart by ';', the server first.
    std::string hosts() const;

    int port() const { return m_port; }
    const std::string& login() const { return m_login; }       // contains '/'
    const std::string& password() const { return m_password; } // contains '@'
    const std::string& directory() const { return m_dir; }
    const std::string& accessLogPath() const { return m_accessLog; }
    // "https" with the TLS listener, else "http".
    std::string scheme() const { return m_tls ? "https" : "http"; }
    // The server's own certificate, its only trust anchor; "" over http.
    const std::string& caFile() const { return m_caFile; }

    // "http(s)://127.0.0.1:<port><mountPath>", without user information.
    std::string url(const std::string& mountPath) const;
    // The same on another of its hosts.
    std::string urlOn(const std::string& host, const std::string& mountPath) const;

    // Subscribers valid on every mount, through the server's admin API.
    void addUser(const std::string& login, const std::string& password);
    void removeUser(const std::string& login);

    // Icecast writes a listener's line when the connection ends, so a test
    // looking for one should wait for it.
    std::vector<std::string> accessLogLines() const;
    // Listener requests (GET) for mountPath, e.g. "/pub1.ogg"; the sources'
    // own SOURCE requests are left out.
    std::vector<std::string> listenerRequests(const std::string& mountPath) const;
    // True once some line of the access log contains every one of needles.
    bool waitForAccessLog(const std::vector<std::string>& needles,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    DemoServer(int port, int relays, int fullRelay, bool tls);
    // Starts the server on port (0: a free one), trying attempts free ports.
    void run(int port, int attempts);
    // Processes of this server whose command line holds every one of parts.
    std::vector<int> pidsOf(const std::vector<std::string>& parts) const;

    std::unique_ptr<ChannelPortLock> m_portLock; // on the channel port only
    std::string m_script;
    std::string m_dir;
    int m_port = 0;
    int m_relays = 0;
    int m_fullRelay = 0;
    bool m_tls = false;
    std::string m_caFile;
    bool m_running = false;
    bool m_frozen = false;
    std::string m_login;
    std::string m_password;
    std::string m_accessLog;
};
