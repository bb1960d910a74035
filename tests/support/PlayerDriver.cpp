/*
 * Builds one shell command from the driver, the session and the steps, each quoted as a single
 * word, and turns a non-zero status into a test failure.
 */
#include "tests/support/PlayerDriver.h"

#include "tests/support/ServerProbe.h"

#include <gtest/gtest.h>

bool DrivePlayer(const std::string& driverPath, const std::string& session,
                 std::initializer_list<std::string> steps, std::string* output)
{
    std::string command = ShellQuoted(driverPath) + " " + ShellQuoted(session);
    for (const std::string& step : steps)
        command += " " + ShellQuoted(step);
    int status = 0;
    *output = CommandOutput(command + " 2>&1", &status);
    if (status != 0)
        ADD_FAILURE() << "drive-player failed:\n" << *output;
    return status == 0;
}
