#pragma once
// How a test starts a command: what it is given and where its output goes.
// Set through the chained setters: CommandOptions().Input("x").ErrorsIntoOutput().
#include <string>
#include <vector>

struct CommandOptions {
    // Written to its standard input, which is then closed. Small texts only:
    // it is written whole before the command is waited for.
    std::string input;
    // "NAME=value" entries added to this process's environment, replacing
    // entries of the same name; with replaceEnvironment, its whole environment.
    std::vector<std::string> environment;
    bool replaceEnvironment = false;
    // Standard error joins standard output in one text, in the order written.
    bool errorsIntoOutput = false;
    // Standard output and error appended to this file instead of kept.
    std::string outputFile;
    // Sent SIGTERM should this process end first, however it ends.
    bool endsWithThisProcess = false;
    // Leads a session of its own; signals go to its whole process group.
    bool ownSession = false;

    CommandOptions& Input(std::string text)
    {
        input = std::move(text);
        return *this;
    }
    CommandOptions& Environment(std::vector<std::string> entries)
    {
        environment = std::move(entries);
        return *this;
    }
    CommandOptions& OnlyEnvironment(std::vector<std::string> entries)
    {
        environment = std::move(entries);
        replaceEnvironment = true;
        return *this;
    }
    CommandOptions& ErrorsIntoOutput()
    {
        errorsIntoOutput = true;
        return *this;
    }
    CommandOptions& OutputTo(std::string file)
    {
        outputFile = std::move(file);
        return *this;
    }
    CommandOptions& EndsWithThisProcess()
    {
        endsWithThisProcess = true;
        return *this;
    }
    CommandOptions& OwnSession()
    {
        ownSession = true;
        return *this;
    }
};
