// Pid files of the test tools ("pid starttime"): a file left behind, a pid
// the system has since given to another process, or a file that names no
// process at all must never make a tool signal a process or a process group
// that is not the one recorded: above all not pid 0, the caller's own group.
#include "tests/support/PidFile.h"
#include "tests/support/SpawnedCommand.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;


void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::trunc) << text;
}

// A process leading a group of its own, as the tools start theirs.
SpawnedCommand* StartLeader()
{
    return new SpawnedCommand({"sleep", "300"}, CommandOptions().OwnSession());
}

// Whether a signal is waiting for process pid (field SigPnd or ShdPnd of its status).
bool SignalPending(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
            line.find_first_not_of("0", line.find_first_not_of(" \t", 7)) != std::string::npos)
            return true;
    return false;
}

// A pid file's contents, from the live process's pid and start time.
struct Contents {
    const char* what;
    std::string (*make)(pid_t pid, std::uint64_t start);
    bool namesTheProcess;
};

const Contents kContents[] = {
    {"the pid and start time of the very process",
     [](pid_t pid, std::uint64_t start) { return std::to_string(pid) + " " + std::to_string(start) + "\n"; }, true},
    {"its pid with another start time: the pid given to another process since",
     [](pid_t pid, std::uint64_t start) { return std::to_string(pid) + " " + std::to_string(start + 1) + "\n"; },
     false},
    {"its pid alone", [](pid_t pid, std::uint64_t) { return std::to_string(pid) + "\n"; }, false},
    {"nothing", [](pid_t, std::uint64_t) { return std::string(); }, false},
    {"pid 0", [](pid_t, std::uint64_t) { return std::string("0\n"); }, false},
    {"pid 0 with a start time",
     [](pid_t, std::uint64_t start) { return "0 " + std::to_string(start) + "\n"; }, false},
    {"its pid negated: a group",
     [](pid_t pid, std::uint64_t start) { return "-" + std::to_string(pid) + " " + std::to_string(start) + "\n"; },
     false},
    {"words", [](pid_t, std::uint64_t) { return std::string("not a pid\n"); }, false},
};

TEST(PidFiles, APidFileNamesOnlyTheVeryProcessRecorded)
{
    TempFolder folder("quorvane-pids");
    const std::string file = folder.path() + "/some.pid";
    std::unique_ptr<SpawnedCommand> process(StartLeader());
    const std::uint64_t start = ProcessStartTime(process->pid());
    ASSERT_NE(start, 0u);
    for (const Contents& c : kContents) {
        SCOPED_TRACE(c.what);
        WriteText(file, c.make(process->pid(), start));
        EXPECT_EQ(PidFrom(file), c.namesTheProcess ? process->pid() : 0);
        // Signal 0 only asks: a pid 0 slipping through would answer 0 here.
        errno = 0;
        EXPECT_EQ(SignalPidFile(file, 0), c.namesTheProcess ? 0 : -1);
        if (!c.namesTheProcess) {
            EXPECT_EQ(errno, ESRCH);
        }
    }
    // Written by the support code itself, and for a process since ended.
    ASSERT_TRUE(WritePidFile(file, process->pid()));
    EXPECT_EQ(PidFrom(file), process->pid());
    process.reset();
    EXPECT_EQ(PidFrom(file), 0);
    fs::remove(file);
    EXPECT_EQ(PidFrom(file), 0);
    EXPECT_EQ(SignalPidFile(file, 0), -1);
}

std::string DrivePlayer()
{
    return std::string(QUORVANE_SOURCE_DIR) + "/tools/drive-player.sh";
}

// The session's pid files and the step of tools/drive-player.sh that ends
// what each names, with the signal it sends.
const struct {
    const char* file;
    const char* step;
    int signal;
} kSessionFiles[] = {
    {"player.pid", "kill", SIGKILL}, {"player.pid", "end", SIGKILL}, {"wm.pid", "end", SIGTERM},
    {"bus.pid", "end", SIGTERM},     {"xvfb.pid", "end", SIGTERM},   {"watch.pid", "end", SIGTERM},
};

TEST(PidFiles, TheDrivingToolEndsOnlyTheProcessesItsPidFilesRecord)
{
    for (const auto& f : kSessionFiles) {
        for (const Contents& c : kContents) {
            SCOPED_TRACE(std::string(f.file) + " (" + f.step + "): " + c.what);
            TempFolder folder("quorvane-pids");
            const std::string session = folder.path() + "/session";
            fs::create_directory(session);
            std::unique_ptr<SpawnedCommand> recorded(StartLeader());
            const std::uint64_t start = ProcessStartTime(recorded->pid());
            ASSERT_NE(start, 0u);
            WriteText(session + "/" + f.file, c.make(recorded->pid(), start));

            // The tool runs in a group of its own beside a bystander, which a
            // signal to the caller's group (pid 0) would reach too.
            const std::string bystander = folder.path() + "/bystander.pid";
            SpawnedCommand tool({"bash", "-c",
                                 "sleep 300 </dev/null >/dev/null 2>&1 & "
                                 "echo \"$! $(cut -d' ' -f22 /proc/$!/stat)\" >\"$0\"; exec \"$1\" \"$2\" \"$3\"",
                                 bystander, DrivePlayer(), session, f.step},
                                CommandOptions().OwnSession().ErrorsIntoOutput());
            EXPECT_EQ(tool.Wait(60000), 0) << tool.output();

            const pid_t bystanderPid = PidFrom(bystander);
            EXPECT_GT(bystanderPid, 0) << "the bystander did not start, or was ended";
            if (bystanderPid > 0) {
                EXPECT_FALSE(SignalPending(bystanderPid)) << "the caller's own group was signalled";
            }
            if (c.namesTheProcess) {
                EXPECT_EQ(recorded->Wait(10000), -1) << "the recorded process was not ended";
                EXPECT_EQ(recorded->Signal(), f.signal);
            } else {
                EXPECT_TRUE(recorded->Running()) << "a process the file does not record was ended";
                EXPECT_FALSE(SignalPending(recorded->pid())) << "a process the file does not record was signalled";
            }
            EXPECT_FALSE(fs::exists(session + "/" + f.file)) << "the pid file was left";
            // The tool's group, bystander included, goes with the tool's object.
        }
    }
}

} // namespace
