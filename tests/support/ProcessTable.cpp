#include "tests/support/ProcessTable.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::vector<ProcessEntry> RunningProcesses()
{
    std::vector<ProcessEntry> processes;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return processes;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        // Read without streams: a process may end while it is read.
        const int fd = open((std::string("/proc/") + entry->d_name + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::string line;
        char buffer[4096];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
            line.append(buffer, static_cast<std::size_t>(got));
        close(fd);
        if (line.empty())
            continue;
        ProcessEntry process{static_cast<pid_t>(pid), {}};
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t nul = line.find('\0', start);
            if (nul == std::string::npos)
                nul = line.size();
            process.argv.push_back(line.substr(start, nul - start));
            start = nul + 1;
        }
        processes.push_back(std::move(process));
    }
    closedir(proc);
    return processes;
}

std::string JoinedArguments(const ProcessEntry& process)
{
    std::string joined;
    for (const std::string& argument : process.argv)
        joined += (joined.empty() ? "" : " ") + argument;
    return joined;
}

SpawnedCommand::SpawnedCommand(const std::vector<std::string>& argv, const std::string& input,
                               const std::vector<std::string>& environment)
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (std::string& argument : arguments)
        args.push_back(argument.data());
    args.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> env;
    for (std::string& variable : variables)
        env.push_back(variable.data());
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(nullptr);
    const int spawned = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_outputFd = out[0];
    if (spawned != 0) {
        close(in[1]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    // Small enough for the pipe's buffer: written whole without waiting.
    if (!input.empty() && write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        close(in[1]);
        throw std::runtime_error("cannot write the input of " + argv[0]);
    }
    close(in[1]);
}

SpawnedCommand::~SpawnedCommand()
{
    if (!m_ended && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_outputFd >= 0)
        close(m_outputFd);
}

void SpawnedCommand::Drain(int timeoutMs)
{
    if (m_outputFd < 0)
        return;
    pollfd p{m_outputFd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return;
    char buffer[4096];
    const ssize_t got = read(m_outputFd, buffer, sizeof buffer);
    if (got > 0) {
        m_output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
        close(m_outputFd);
        m_outputFd = -1;
    }
}

bool SpawnedCommand::Running()
{
    Drain(0);
    if (m_ended)
        return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_ended = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !m_ended;
}

int SpawnedCommand::Wait(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running() && std::chrono::steady_clock::now() < deadline)
        Drain(50);
    // Whatever it wrote last; a child it left running may hold the pipe open.
    for (std::size_t before = m_output.size() + 1; m_ended && m_outputFd >= 0 && before != m_output.size();) {
        before = m_output.size();
        Drain(200);
    }
    return m_ended ? m_status : -1;
}
