#include "tests/support/PlayerSession.h"

#include "tests/support/ServerProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

#ifndef QUORVANE_SOURCE_DIR
#error "QUORVANE_SOURCE_DIR must name the source tree (tools/drive-player.sh)"
#endif

PlayerSession::PlayerSession(std::string directory) : m_directory(std::move(directory))
{
    // This process owns the display: should it die, the session goes too.
    EXPECT_TRUE(Drive({"display", std::to_string(getpid())}));
}

PlayerSession::~PlayerSession()
{
    int status = 0;
    CommandOutput(ShellQuoted(QUORVANE_SOURCE_DIR "/tools/drive-player.sh") + " " + ShellQuoted(m_directory) +
                      " end >/dev/null 2>&1",
                  &status);
}

bool PlayerSession::Drive(std::initializer_list<std::string> steps)
{
    return Drive(std::vector<std::string>(steps));
}

bool PlayerSession::Drive(const std::vector<std::string>& steps)
{
    std::string command = ShellQuoted(QUORVANE_SOURCE_DIR "/tools/drive-player.sh") + " " + ShellQuoted(m_directory);
    for (const std::string& step : steps)
        command += " " + ShellQuoted(step);
    int status = 0;
    m_output = CommandOutput(command + " 2>&1", &status);
    if (status != 0)
        ADD_FAILURE() << "drive-player failed:\n" << m_output;
    return status == 0;
}

int PlayerSession::Boxes()
{
    if (!Drive({"boxes"}))
        return -1;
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
    return Drive({"no-box"});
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
    std::filesystem::remove(file, ignored);
    EXPECT_TRUE(Drive({"screenshot", file}));
    return file;
}
