/*
 * Each driver call goes through Run, which passes the session folder and the steps to the script
 * and keeps what it printed in m_output. The constructor and End call Run directly and add no test
 * failure. Drive adds one, and Boxes, NoBoxFor and Screenshot are built on Drive.
 */
#include "tests/support/PlayerSession.h"

#include "tests/support/RunCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#ifndef QUORVANE_SOURCE_DIR
#error "QUORVANE_SOURCE_DIR must name the source tree (tools/drive-player.sh)"
#endif

PlayerSession::PlayerSession(std::string directory, const std::vector<std::string>& steps)
    : m_directory(std::move(directory))
{
    std::vector<std::string> start = {"display", std::to_string(getpid())};
    start.insert(start.end(), steps.begin(), steps.end());
    std::string report;
    if (!Run(start, &report)) {
        // No destructor runs for an object whose constructor throws, so a display that is already
        // up has to be ended here.
        End();
        throw std::runtime_error("the player's session did not start:\n" + report);
    }
}

PlayerSession::~PlayerSession()
{
    End();
}

void PlayerSession::End()
{
    // The outcome is dropped, since this also runs after a failed start, when the session may be
    // only partly up.
    std::string ignored;
    Run({"end"}, &ignored);
}

bool PlayerSession::Run(const std::vector<std::string>& steps, std::string* report)
{
    std::vector<std::string> command = {QUORVANE_SOURCE_DIR "/tools/drive-player.sh", m_directory};
    command.insert(command.end(), steps.begin(), steps.end());
    const CommandResult result = RunCommand(command);
    // Set on failure too, so Output belongs to the latest run, that of End included.
    m_output = result.output;
    *report = result.Report();
    return result.status == 0;
}

bool PlayerSession::Drive(std::initializer_list<std::string> steps)
{
    return Drive(std::vector<std::string>(steps));
}

bool PlayerSession::Drive(const std::vector<std::string>& steps)
{
    std::string report;
    const bool done = Run(steps, &report);
    if (!done)
        ADD_FAILURE() << "drive-player failed:\n" << report;
    return done;
}

int PlayerSession::Boxes()
{
    if (!Drive({"boxes"}))
        return -1;
    // Output that does not begin with a number gives -1, just as a failed step does.
    int count = -1;
    return std::sscanf(m_output.c_str(), "%d", &count) == 1 ? count : -1;
}

bool PlayerSession::NoBoxFor(double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (!Drive({"no-box"}))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < until);
    // The last sleep can run past the deadline, so this look catches a box that came up during it.
    // Even with seconds at 0 there are two looks, 200 ms apart.
    return Drive({"no-box"});
}

std::string PlayerSession::BusAddress() const
{
    std::ifstream file(m_directory + "/bus");
    std::string address;
    std::getline(file, address);
    return address;
}

std::string PlayerSession::Screenshot(const std::string& name)
{
#ifdef QUORVANE_BUILD_DIR
    const std::string folder = std::string(QUORVANE_BUILD_DIR) + "/screenshots";
#else
    const std::string folder = std::filesystem::temp_directory_path().string();
#endif
    const std::string file = folder + "/" + name + ".png";
    std::error_code ignored;
    // A picture left from an earlier run could pass for the new one. The error code form does not
    // throw when the removal fails.
    std::filesystem::remove(file, ignored);
    EXPECT_TRUE(Drive({"screenshot", file}));
    return file;
}
