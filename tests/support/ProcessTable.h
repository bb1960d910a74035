#pragma once
// The processes of the machine as /proc shows them, and commands run with
// what they read given on their standard input, for tests of the scripts.
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessEntry {
    pid_t pid;
    std::vector<std::string> argv; // as the process's command line shows it
};

// Every process whose command line could be read (kernel threads have none).
std::vector<ProcessEntry> RunningProcesses();

// The command line as one text, arguments separated by spaces.
std::string JoinedArguments(const ProcessEntry& process);

// A command started in the background; what it writes to standard output and
// error is kept. Killed and waited for on destruction if still running.
class SpawnedCommand {
public:
    // input is written to its standard input, which is then closed. Extra
    // environment entries ("NAME=value") are added to this process's.
    SpawnedCommand(const std::vector<std::string>& argv, const std::string& input,
                   const std::vector<std::string>& environment = {});
    ~SpawnedCommand();
    SpawnedCommand(const SpawnedCommand&) = delete;
    SpawnedCommand& operator=(const SpawnedCommand&) = delete;

    pid_t pid() const { return m_pid; }
    // Reads what is there to read without waiting; true while it still runs.
    bool Running();
    // Waits for the end (up to timeoutMs); the exit status, -1 on timeout or
    // when it ended by a signal.
    int Wait(int timeoutMs);
    const std::string& output() const { return m_output; }

private:
    void Drain(int timeoutMs);

    pid_t m_pid = -1;
    int m_outputFd = -1;
    bool m_ended = false;
    int m_status = -1;
    std::string m_output;
};
