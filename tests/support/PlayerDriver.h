#pragma once
// Runs steps of tools/drive-player.sh (the driver at driverPath) in a session
// folder: the real player on a virtual display, driven from outside.
#include <initializer_list>
#include <string>

// False, with the driver's message added to the running test's failures, when
// a step fails; output gets what the steps printed.
bool DrivePlayer(const std::string& driverPath, const std::string& session,
                 std::initializer_list<std::string> steps, std::string* output);
