/*
 * Runs a command to its end and gathers its status, output and errors; RunShell does the same for
 * a script.
 */
#include "tests/support/RunCommand.h"

#include "tests/support/SpawnedCommand.h"

std::string CommandResult::Report() const
{
    return output + (output.empty() || errors.empty() ? "" : "\n") + errors;
}

CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options)
{
    SpawnedCommand command(argv, options);
    CommandResult result;
    result.status = command.Wait();
    result.output = command.output();
    result.errors = command.errors();
    return result;
}

CommandResult RunShell(const std::string& script, const CommandOptions& options)
{
    return RunCommand({"/bin/sh", "-c", script}, options);
}

std::string ShellQuoted(const std::string& text)
{
    // Inside single quotes a quote must close them, add an escaped one and reopen: it's becomes
    // 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
