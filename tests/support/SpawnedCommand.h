#pragma once
// A command started in the background without a shell: argv[0] is looked up
// in PATH and given argv as it is. What it writes is kept (unless sent to a
// file); it is ended (SIGTERM, then SIGKILL) and waited for on destruction if
// still running.
#include "tests/support/CommandOptions.h"

#include <string>
#include <sys/types.h>
#include <vector>

class SpawnedCommand {
public:
    // Throws std::runtime_error naming the command and the reason when it
    // cannot be started (not found, not executable, ...).
    explicit SpawnedCommand(const std::vector<std::string>& argv, const CommandOptions& options = {});
    ~SpawnedCommand();
    SpawnedCommand(const SpawnedCommand&) = delete;
    SpawnedCommand& operator=(const SpawnedCommand&) = delete;

    pid_t pid() const { return m_pid; }
    // Reads what is there to read without waiting; true while it still runs.
    bool Running();
    // Waits for the end (up to timeoutMs; forever when negative); the exit
    // status, -1 on timeout or when it ended by a signal.
    int Wait(int timeoutMs = -1);
    // The signal that ended it, 0 when it exited or still runs.
    int Signal() const { return m_signal; }
    // Its standard output (with its standard error when they were joined).
    const std::string& output() const { return m_output; }
    const std::string& errors() const { return m_errors; }

private:
    // Reads from the open pipes, waiting up to timeoutMs for something; false when nothing came.
    bool Drain(int timeoutMs);
    void Reap(int options);

    std::string m_name;
    bool m_ownSession = false;
    pid_t m_pid = -1;
    int m_outputFd = -1;
    int m_errorsFd = -1;
    bool m_ended = false;
    int m_status = -1;
    int m_signal = 0;
    std::string m_output;
    std::string m_errors;
};
