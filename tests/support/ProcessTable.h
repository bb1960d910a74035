#pragma once
// The processes of the machine as /proc shows them.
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
