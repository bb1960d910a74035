// The run command (tools/run.sh) and the demo server it starts: however the
// command ends, even killed outright, no server or source of it stays behind.
#include "tests/support/ProcessTable.h"
#include "tests/support/SpawnedCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Tool(const std::string& name)
{
    return std::string(QUORVANE_SOURCE_DIR) + "/tools/" + name;
}

// The server processes whose files lie under folder.
std::vector<ProcessEntry> ServerProcesses(const std::string& folder)
{
    std::vector<ProcessEntry> found;
    for (ProcessEntry& process : RunningProcesses()) {
        if (process.argv.size() < 3)
            continue;
        const std::string program = process.argv[0].substr(process.argv[0].rfind('/') + 1);
        if ((program == "icecast2" || program == "ezstream") && process.argv[2].rfind(folder + "/", 0) == 0)
            found.push_back(std::move(process));
    }
    return found;
}

std::size_t Count(const std::vector<ProcessEntry>& processes, const std::string& program)
{
    std::size_t n = 0;
    for (const ProcessEntry& process : processes)
        n += process.argv[0].substr(process.argv[0].rfind('/') + 1) == program;
    return n;
}

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace

TEST(RunCommandTest, KillingTheRunCommandTakesItsServerAndEverySourceDown)
{
    // The run command's folders go here; when root hands them to the server's user,
    // that user must get through, though not list or read.
    std::string parent = "/tmp/quorvane-run-XXXXXX";
    ASSERT_NE(mkdtemp(parent.data()), nullptr);
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(parent.c_str(), 0711), 0);
    }

    SpawnedCommand port({"bash", Tool("demo-server.sh"), "freeport"}, CommandOptions().ErrorsIntoOutput());
    ASSERT_EQ(port.Wait(10000), 0) << port.output();

    SpawnedCommand run({"bash", Tool("run.sh"), "--server-only", "--port", std::to_string(std::stoi(port.output()))},
                       CommandOptions().Environment({"TMPDIR=" + parent}).ErrorsIntoOutput());
    const bool serving = WaitFor(
        [&] { return run.Running() && run.output().find("Serving until") != std::string::npos; },
        std::chrono::seconds(180));
    ASSERT_TRUE(serving) << run.output();
    const std::vector<ProcessEntry> started = ServerProcesses(parent);
    EXPECT_EQ(Count(started, "icecast2"), 1u);
    EXPECT_EQ(Count(started, "ezstream"), 10u);

    ASSERT_EQ(kill(run.pid(), SIGKILL), 0);
    EXPECT_EQ(run.Wait(5000), -1) << "ended by the signal";
    const auto killed = std::chrono::steady_clock::now();
    const bool gone = WaitFor([&] { return ServerProcesses(parent).empty(); }, std::chrono::seconds(20));
    std::printf("server and sources gone %.1f s after the kill\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count());
    EXPECT_TRUE(gone);

    // Whatever outlived it must not outlive the test.
    for (const ProcessEntry& left : ServerProcesses(parent))
        kill(left.pid, SIGKILL);
    std::error_code ignored;
    std::filesystem::remove_all(parent, ignored);
}
