#pragma once
// Runs a command to its end and gives back what it wrote and how it ended:
// the one way tests run programs and scripts.
#include "tests/support/CommandOptions.h"

#include <string>
#include <vector>

struct CommandResult {
    int status = -1;    // exit status; -1 when it ended by a signal
    std::string output; // standard output (and error, when joined)
    std::string errors; // standard error
    // Both, for a failure message.
    std::string Report() const;
};

// Runs argv without a shell (argv[0] looked up in PATH) and waits for its end.
// Throws std::runtime_error naming the command and the reason when it cannot
// be started.
CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options = {});

// The same for a shell script (sh -c), for what needs a shell: pipes,
// redirections, commands left running in the background.
CommandResult RunShell(const std::string& script, const CommandOptions& options = {});

// text as one word of a shell script.
std::string ShellQuoted(const std::string& text);
