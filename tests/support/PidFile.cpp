/*
 * Ties a pid to its start time, so that a number given to a later process is not taken for the old
 * one. WritePidFile stores the pair, PidFrom checks it against /proc, and SignalPidFile signals
 * what PidFrom returns.
 */
#include "tests/support/PidFile.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

namespace {

// State (field 3) and start time (field 22) of a process; false when there is none.
bool ReadStat(pid_t pid, char* state, std::uint64_t* start)
{
    if (pid <= 0)
        return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return false;
    // The command name may hold spaces and parentheses: the fields go on after the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(close + 1));
    // The first field after the ')' is number 3, the state. The loop drops fields 4 to 21, so the
    // last read lands on field 22.
    std::string skipped;
    fields >> *state;
    for (int field = 4; field < 22; ++field)
        fields >> skipped;
    return static_cast<bool>(fields >> *start);
}

} // namespace

std::uint64_t ProcessStartTime(pid_t pid)
{
    char state = 0;
    std::uint64_t start = 0;
    return ReadStat(pid, &state, &start) ? start : 0;
}

bool ProcessRuns(pid_t pid)
{
    char state = 0;
    std::uint64_t start = 0;
    // A zombie keeps its /proc entry until its parent reaps it, so finding the entry is not
    // enough.
    return ReadStat(pid, &state, &start) && state != 'Z';
}

bool WritePidFile(const std::string& pidFile, pid_t pid)
{
    const std::uint64_t start = ProcessStartTime(pid);
    // Returning before the file is opened leaves an existing pid file as it was.
    if (start == 0)
        return false;
    std::ofstream out(pidFile, std::ios::trunc);
    out << pid << ' ' << start << '\n';
    return static_cast<bool>(out.flush());
}

pid_t PidFrom(const std::string& pidFile)
{
    std::ifstream in(pidFile);
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line);
    long long pid = 0;
    std::uint64_t start = 0;
    // Read as long long so that the cast shows a number too large for a 32-bit pid_t: 4294967297
    // would turn into 1.
    if (!(fields >> pid >> start) || pid <= 0 || pid != static_cast<pid_t>(pid))
        return 0;
    char state = 0;
    std::uint64_t actual = 0;
    if (!ReadStat(static_cast<pid_t>(pid), &state, &actual) || actual != start || state == 'Z')
        return 0;
    return static_cast<pid_t>(pid);
}

int SignalPidFile(const std::string& pidFile, int signal)
{
    const pid_t pid = PidFrom(pidFile);
    if (pid <= 0) {
        errno = ESRCH;
        return -1;
    }
    return ::kill(pid, signal);
}
