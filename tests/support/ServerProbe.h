#pragma once
// Looks at a running demo server from outside, through Icecast's admin
// interface and its access log: who listens where, and what was refused.
#include "tests/support/DemoServer.h"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// The logins listening to mountPath right now, one per connection; on the
// server's relay at host when one is named (DemoServer::HostOf).
std::vector<std::string> ListenersOn(const DemoServer& server, const std::string& mountPath,
                                     const std::string& host = {});
// The server's ids of the connections listening to mountPath right now: a
// connection kept keeps its id, a new one gets another.
std::vector<std::string> ListenerIds(const DemoServer& server, const std::string& mountPath);
// Ends every listener's connection to mountPath through the admin interface,
// as the server's operator would; false when there was none or the server
// did not confirm one.
bool KickListeners(const DemoServer& server, const std::string& mountPath);
// Listeners on every mount together; -1 when the server does not answer.
int ListenerCount(const DemoServer& server);
// login is the one listener on mountPath, and nobody listens anywhere else.
bool OnlyListener(const DemoServer& server, const std::string& mountPath, const std::string& login);

// Lines in the access log so far: a mark to count later requests from. The
// server writes a listener's line when the connection ends, so connections
// still open at the mark count as later ones.
size_t AccessLogMark(const DemoServer& server);
// Access log lines of listener requests (GET) by login with the given status
// (every mount when mountPath is empty), from the mark on.
int CountRequests(const DemoServer& server, const std::string& login, int status,
                  const std::string& mountPath = "", size_t since = 0);

// Polls condition every 100 ms until it holds; false when the time ran out first.
[[nodiscard]] bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// A login or password as user information in a test's own addresses: the
// characters that would end or move it escaped.
std::string EscapeUserInfo(const std::string& text);

// The address of mount with a listener's credentials (the demo login when
// login is empty), as a test hands it to the player.
std::string ListenerAddress(const DemoServer& server, const std::string& mount, const std::string& password,
                            const std::string& login = {});

// A loopback port nobody listens on.
int UnusedPort();
