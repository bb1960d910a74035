/*
 * Runs tools/demo-server.sh as a child command for each server operation and reads the result from
 * its exit status and its "KEY=value" output lines. The constructors make a temporary directory
 * and hand over to run(), which fills in the port, the credentials, the log path and the
 * certificate path that the other methods use. That directory ties the pieces together: it is the
 * --dir of the script calls and part of the command lines by which pidsOf() finds processes to
 * signal. Freezing and ending a source go straight to those processes with signals, without the
 * script.
 */
#include "tests/support/DemoServer.h"

#include "tests/support/ProcessTable.h"
#include "tests/support/RunCommand.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#ifndef QUORVANE_SOURCE_DIR
#error "QUORVANE_SOURCE_DIR must name the source tree (tools/demo-server.sh)"
#endif

namespace {

constexpr int kPortInUse = 3; // the script's exit status when the port is taken

// Value of the line "key=value" in the script's output, "" when absent.
std::string OutputValue(const std::string& output, const std::string& key)
{
    // The "=" belongs to the prefix, so the key "PORT" does not match a line "PORTS=1". With
    // "PORT=8001\nLOGIN=a/b\n" and the key "LOGIN", the first line ends at 9, the second starts at
    // 10, and the 3 characters from 16 on are returned: "a/b". The first matching line wins.
    const std::string prefix = key + "=";
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // A last line without a newline still counts; start then moves past the end of the text
        // and the loop finishes.
        if (end == std::string::npos)
            end = output.size();
        if (output.compare(start, prefix.size(), prefix) == 0)
            return output.substr(start + prefix.size(), end - start - prefix.size());
        start = end + 1;
    }
    return "";
}

std::string TempBase()
{
    // An empty TMPDIR is treated like an unset one, or the directory would be made directly under
    // "/".
    const char* tmp = std::getenv("TMPDIR");
    return (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
}

// The account's own cache folder, found from the account rather than the
// environment, which tests point at folders of their own.
std::string UserCacheBase()
{
    // Without an absolute home folder the result is "", on which run() leaves --audio-cache out.
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/')
        return std::string(user->pw_dir) + "/.cache";
    return "";
}

} // namespace

// A fixed name: the account is not looked up here, which is what ServerUserId() does.
std::string ServerUser()
{
    return "quorvane-demo";
}

uid_t ServerUserId()
{
    const passwd* user = getpwnam(ServerUser().c_str());
    return user != nullptr ? user->pw_uid : static_cast<uid_t>(-1);
}

DemoServer::DemoServer(Https, int port) : DemoServer(port, 0, 0, true) {}

DemoServer::DemoServer(int port, int relays, int fullRelay) : DemoServer(port, relays, fullRelay, false) {}

// The other constructors delegate to this one. On the channel port the lock is taken before
// anything is started; as the first member it is also released last, after the destructor's body
// has stopped the server.
DemoServer::DemoServer(int port, int relays, int fullRelay, bool tls)
    : m_portLock(port == kChannelPort ? std::make_unique<ChannelPortLock>() : nullptr),
      m_script(std::string(QUORVANE_SOURCE_DIR) + "/tools/demo-server.sh"), m_relays(relays), m_fullRelay(fullRelay),
      m_tls(tls)
{
    // mkdtemp() writes the chosen name over the X's in place, so it needs this writable string,
    // which afterwards holds the real path.
    std::string dirTemplate = TempBase() + "/quorvane-demo-XXXXXX";
    if (mkdtemp(dirTemplate.data()) == nullptr)
        throw std::runtime_error("cannot create a directory for the demo server");
    m_dir = dirTemplate;
    // Another run may take a free port between choosing and binding it.
    if (port > 0)
        run(port, 1);
    else
        run(0, 5);
}

DemoServer::~DemoServer()
{
    // An exception leaving a destructor would end the whole test process, so a failed stop is
    // swallowed here. The stop comes before the removal because the script is given the directory
    // to find the server.
    try {
        stop();
    } catch (...) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

// Does nothing while the server runs. m_port still holds the port of the first start, so a restart
// gets the same one, in a single attempt.
void DemoServer::start()
{
    if (!m_running)
        run(m_port, 1);
}

// With port 0 each attempt asks the script for another free port. Another attempt follows only the
// exit status kPortInUse; with any other failure, or once the attempts are used up, the script's
// last output goes into the exception.
void DemoServer::run(int port, int attempts)
{
    const CommandOptions joined = CommandOptions().ErrorsIntoOutput();
    std::string lastOutput;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::vector<std::string> command = {m_script, "start", "--port"};
        if (port > 0) {
            command.push_back(std::to_string(port));
        } else {
            const CommandResult freePort = RunCommand({m_script, "freeport"}, joined);
            if (freePort.status != 0)
                throw std::runtime_error("no free port: " + freePort.output);
            // The round trip through a number drops the newline after the printed port: "8123\n"
            // becomes "8123".
            command.push_back(std::to_string(std::stoi(freePort.output)));
        }
        // Gone with this process, should a test crash before stopping it.
        command.insert(command.end(), {"--dir", m_dir, "--watch-pid", std::to_string(getpid())});
        if (m_relays > 0)
            command.insert(command.end(), {"--relays", std::to_string(m_relays)});
        if (m_tls)
            command.push_back("--tls");
        if (m_fullRelay > 0)
            command.insert(command.end(), {"--full-relay", std::to_string(m_fullRelay)});
        // The channel audio is made once per user and recipe, then shared; with
        // no cache folder to be had it is made for this server alone.
        if (const std::string cacheBase = UserCacheBase(); !cacheBase.empty())
            command.insert(command.end(), {"--audio-cache", cacheBase + "/quorvane-demo-audio"});
        const CommandResult result = RunCommand(command, joined);
        if (result.status == 0) {
            // Read again on each start, since the script reports the port and credentials in its
            // output. std::stoi throws when there is no PORT line.
            m_port = std::stoi(OutputValue(result.output, "PORT"));
            m_login = OutputValue(result.output, "LOGIN");
            m_password = OutputValue(result.output, "PASSWORD");
            m_accessLog = OutputValue(result.output, "ACCESS_LOG");
            m_caFile = OutputValue(result.output, "TLS_CA");
            if (m_tls && m_caFile.empty())
                throw std::runtime_error("demo server started without its certificate: " + result.output);
            m_running = true;
            return;
        }
        lastOutput = result.output;
        if (result.status != kPortInUse)
            break;
    }
    throw std::runtime_error("demo server did not start: " + lastOutput);
}

void DemoServer::stop()
{
    // A process held by SIGSTOP does not act on a termination request until it is continued, so a
    // frozen server is thawed before it is asked to stop.
    if (m_frozen)
        thaw();
    if (!m_running)
        return;
    const CommandResult result = RunCommand({m_script, "stop", "--dir", m_dir}, CommandOptions().ErrorsIntoOutput());
    if (result.status != 0)
        throw std::runtime_error("demo server did not stop: " + result.output);
    // Reached only after the script succeeded: after a failed stop m_running stays true, and a
    // later call, such as the destructor's, tries again.
    m_running = false;
}

std::string DemoServer::url(const std::string& mountPath) const
{
    return urlOn(HostOf(0), mountPath);
}

std::string DemoServer::urlOn(const std::string& host, const std::string& mountPath) const
{
    return scheme() + "://" + host + ":" + std::to_string(m_port) + mountPath;
}

std::string DemoServer::HostOf(int k)
{
    return "127.0.0." + std::to_string(k + 1);
}

std::string DemoServer::hosts() const
{
    std::string list = HostOf(0);
    for (int k = 1; k <= m_relays; ++k)
        list += ";" + HostOf(k);
    return list;
}

void DemoServer::stopRelay(int k)
{
    const CommandResult result = RunCommand({m_script, "stop-relay", "--dir", m_dir, std::to_string(k)},
                                            CommandOptions().ErrorsIntoOutput());
    if (result.status != 0)
        throw std::runtime_error("relay " + std::to_string(k) + " did not stop: " + result.output);
}

void DemoServer::startRelay(int k)
{
    const CommandResult result = RunCommand({m_script, "start-relay", "--dir", m_dir, std::to_string(k)},
                                            CommandOptions().ErrorsIntoOutput());
    if (result.status != 0)
        throw std::runtime_error("relay " + std::to_string(k) + " did not start: " + result.output);
}

void DemoServer::addUser(const std::string& login, const std::string& password)
{
    // On its standard input: a secret is never on a command line.
    const CommandResult result = RunCommand({m_script, "adduser", "--dir", m_dir, "--login", login},
                                            CommandOptions().Input(password + "\n").ErrorsIntoOutput());
    if (result.status != 0)
        throw std::runtime_error("cannot add subscriber: " + result.output);
}

void DemoServer::removeUser(const std::string& login)
{
    const CommandResult result =
        RunCommand({m_script, "deluser", "--dir", m_dir, "--login", login}, CommandOptions().ErrorsIntoOutput());
    if (result.status != 0)
        throw std::runtime_error("cannot remove subscriber: " + result.output);
}

// Reads the whole file anew on each call, so lines added since the last call are seen. A log that
// cannot be opened gives an empty list, not an error.
std::vector<std::string> DemoServer::accessLogLines() const
{
    std::vector<std::string> lines;
    std::ifstream in(m_accessLog);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> DemoServer::listenerRequests(const std::string& mountPath) const
{
    // The opening quote and the space after the path make the match exact: "/pub1.ogg" finds
    // neither "/pub1.ogg.m3u" nor a path that merely ends in it.
    const std::string request = "\"GET " + mountPath + " ";
    std::vector<std::string> matching;
    for (const std::string& line : accessLogLines()) {
        if (line.find(request) != std::string::npos)
            matching.push_back(line);
    }
    return matching;
}

// The needles must all stand in the same line; spread over several lines they do not count. The
// log is read before the deadline is checked, so even a timeout of zero looks once.
bool DemoServer::waitForAccessLog(const std::vector<std::string>& needles,
                                  std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (const std::string& line : accessLogLines()) {
            bool all = true;
            for (const std::string& needle : needles)
                all = all && line.find(needle) != std::string::npos;
            if (all)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Looks through all running processes and matches parts anywhere in the joined command line.
// Callers pass a path under m_dir, which keeps the servers of other tests out.
std::vector<int> DemoServer::pidsOf(const std::vector<std::string>& parts) const
{
    std::vector<int> pids;
    for (const ProcessEntry& process : RunningProcesses()) {
        const std::string line = JoinedArguments(process);
        bool all = true;
        for (const std::string& part : parts)
            all = all && line.find(part) != std::string::npos;
        if (all)
            pids.push_back(process.pid);
    }
    return pids;
}

void DemoServer::freeze()
{
    const std::vector<int> pids = pidsOf({"icecast", m_dir + "/icecast.xml"});
    // Anything but one match means the wrong process could be stopped, or none, so nothing is
    // signalled then.
    if (pids.size() != 1)
        throw std::runtime_error("not exactly one Icecast to freeze");
    if (kill(pids[0], SIGSTOP) != 0)
        throw std::runtime_error("cannot stop Icecast");
    // Set once the signal was sent, so that stop() knows it has to thaw first.
    m_frozen = true;
}

void DemoServer::thaw()
{
    // SIGCONT does nothing to stop or disturb a process that is already running, so this may be
    // called without a freeze before it.
    for (int pid : pidsOf({"icecast", m_dir + "/icecast.xml"}))
        kill(pid, SIGCONT);
    m_frozen = false;
}

namespace {

// Gives the name the source's config and log files carry: "/pub1.ogg" becomes "pub1". Only the
// last extension goes, and without a slash or a dot that step leaves the text as it is.
std::string MountName(const std::string& mountPath)
{
    std::string name = mountPath.substr(mountPath.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

void DemoServer::stopSource(const std::string& mountPath)
{
    const std::string config = m_dir + "/ezstream/" + MountName(mountPath) + ".xml";
    const std::vector<int> pids = pidsOf({"ezstream", config});
    if (pids.empty())
        throw std::runtime_error("no source runs for " + mountPath);
    // SIGTERM only asks the source to end, so the process table is then polled every 50 ms until
    // no match is left, for about 10 seconds at most. On return a startSource() for the same mount
    // does not overlap with the old process.
    for (int pid : pids)
        kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pidsOf({"ezstream", config}).empty()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the source of " + mountPath + " did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The config path on the command line is also what stopSource() searches for, so the two must
// build it alike. Input and output are redirected so that the background process does not hold on
// to the streams of the shell that started it.
void DemoServer::startSource(const std::string& mountPath)
{
    const std::string name = MountName(mountPath);
    // As the script starts it: in the server's folder, in a session of its own,
    // as the server's user when we are root; the script's stop finds it by its config.
    const std::string runAs = geteuid() == 0 ? "setpriv --reuid=\"$(id -u " + ServerUser() + ")\" --regid=\"$(id -g " + ServerUser() + ")\" --clear-groups -- " : "";
    // Left running in the background, which takes a shell.
    const CommandResult result =
        RunShell("cd " + ShellQuoted(m_dir) + " && setsid " + runAs + "ezstream -c " +
                     ShellQuoted(m_dir + "/ezstream/" + name + ".xml") + " </dev/null >>" +
                     ShellQuoted(m_dir + "/log/ezstream-" + name + ".log") + " 2>&1 &",
                 CommandOptions().ErrorsIntoOutput());
    // This is the status of the shell, which returns as soon as the job is in the background; a
    // caller that needs the mount live has to wait for that itself.
    if (result.status != 0)
        throw std::runtime_error("cannot start the source of " + mountPath + ": " + result.output);
}
