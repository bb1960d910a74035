/*
 * Walks the numeric folders of /proc and splits each command line into its arguments. A process
 * that cannot be read is left out and the walk goes on.
 */
#include "tests/support/ProcessTable.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

std::vector<ProcessEntry> RunningProcesses()
{
    std::vector<ProcessEntry> processes;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return processes;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Names such as "self" give 0, and *end rules out a name that merely starts with digits.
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
            // A NUL ends each argument: "ls\0-l\0" gives "ls" from 0 and "-l" from 3, then start
            // is 6, the size, and the loop stops. A last argument without a NUL runs to the end of
            // the line.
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
