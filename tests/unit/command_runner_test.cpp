// How tests run programs: arguments reach the program as given, what it
// writes and how it ends come back, and a command that cannot run says why.
#include "tests/support/RunCommand.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/SpawnedCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A process that has ended and been reaped, or was never there.
bool Gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // Without a readable stat entry there is no such process.
    if (!std::getline(stat, line))
        return true;
    // The program's name stands in parentheses and may itself hold spaces or a closing one, so the
    // last one counts. In "12 (sh) S 1" it is at index 6 and the state letter at 8.
    const std::size_t state = line.rfind(')') + 2;
    // A zombie counts as gone: it has ended and only waits for its parent to collect it.
    return state < line.size() && (line[state] == 'Z' || line[state] == 'X');
}

// Turns the expected exception into text to compare. The fallback text makes a run that threw
// nothing fail with a readable message; exceptions of other types pass through.
std::string MessageOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

} // namespace

TEST(CommandRunnerTest, ArgumentsReachTheProgramAsGivenWithoutAShell)
{
    // Each word holds something a shell would split, expand or drop. The empty one must still
    // arrive as an argument, giving "[]".
    const std::string arguments[] = {"two words", "$HOME", "a;b|c&d", "'quoted'", "`id`", "", "*", "new\nline"};
    for (const std::string& argument : arguments) {
        SCOPED_TRACE(argument);
        const CommandResult result = RunCommand({"printf", "[%s]", argument});
        EXPECT_EQ(result.status, 0) << result.Report();
        EXPECT_EQ(result.output, "[" + argument + "]");
        // Quoted for a shell, the same word arrives.
        EXPECT_EQ(RunShell("printf '[%s]' " + ShellQuoted(argument)).output, "[" + argument + "]");
    }
}

TEST(CommandRunnerTest, OutputAndErrorsAreKeptApartOrJoinedInTheirOrder)
{
    const std::string script = "echo one; echo two >&2; echo three";
    const CommandResult apart = RunShell(script);
    EXPECT_EQ(apart.output, "one\nthree\n");
    EXPECT_EQ(apart.errors, "two\n");
    // The report puts a line break between the two streams, hence the empty line.
    EXPECT_EQ(apart.Report(), "one\nthree\n\ntwo\n");
    const CommandResult joined = RunShell(script, CommandOptions().ErrorsIntoOutput());
    EXPECT_EQ(joined.output, "one\ntwo\nthree\n");
    EXPECT_EQ(joined.errors, "");
}

TEST(CommandRunnerTest, TheExitStatusComesBackAndAnEndBySignalIsTold)
{
    // 255 is the highest status an exit can carry, as only eight bits come back.
    for (int status : {0, 1, 3, 255}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(RunShell("exit " + std::to_string(status)).status, status);
    }
    // The shell sends the signal to itself. No exit status is negative, so -1 can't be mistaken
    // for one.
    EXPECT_EQ(RunShell("kill -TERM $$").status, -1);
    SpawnedCommand killed({"sh", "-c", "kill -KILL $$"});
    EXPECT_EQ(killed.Wait(), -1);
    EXPECT_EQ(killed.Signal(), SIGKILL);
}

TEST(CommandRunnerTest, InputAndEnvironmentReachTheCommand)
{
    EXPECT_EQ(RunCommand({"cat"}, CommandOptions().Input("secret@pass\n")).output, "secret@pass\n");
    // A command that reads none of a large input: no signal reaches the test.
    const CommandResult unread = RunCommand({"true"}, CommandOptions().Input(std::string(1 << 20, 'x')));
    EXPECT_EQ(unread.status, 0);

    ::setenv("QUORVANE_RUNNER_KEPT", "kept", 1);
    // Environment adds to what the test itself has and replaces what is already set, here HOME;
    // OnlyEnvironment below passes on nothing else.
    const CommandResult added =
        RunShell("echo \"$QUORVANE_RUNNER_KEPT $QUORVANE_RUNNER_ADDED $HOME\"",
                 CommandOptions().Environment({"QUORVANE_RUNNER_ADDED=added", "HOME=/nowhere"}));
    EXPECT_EQ(added.output, "kept added /nowhere\n");
    const CommandResult only = RunCommand({"/usr/bin/env"}, CommandOptions().OnlyEnvironment({"ONLY=this"}));
    EXPECT_EQ(only.output, "ONLY=this\n");
    ::unsetenv("QUORVANE_RUNNER_KEPT");
}

TEST(CommandRunnerTest, ACommandThatCannotRunIsRefusedWithTheReason)
{
    // A bare name is looked up in PATH, while the names with a slash below are taken as paths and
    // fail with the system's own reason.
    EXPECT_EQ(MessageOf([] { RunCommand({"quorvane-no-such-program"}); }),
              "cannot run quorvane-no-such-program: not found in PATH");
    char folder[] = "/tmp/quorvane-runner-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string notExecutable = std::string(folder) + "/plain.txt";
    // A file made by a stream gets no execute permission, so even root is refused.
    std::ofstream(notExecutable) << "echo never\n";
    EXPECT_EQ(MessageOf([&] { RunCommand({notExecutable}); }), "cannot run " + notExecutable + ": Permission denied");
    EXPECT_EQ(MessageOf([&] { RunCommand({std::string(folder) + "/missing"}); }),
              "cannot run " + std::string(folder) + "/missing: No such file or directory");
    EXPECT_EQ(MessageOf([] { RunCommand({}); }), "cannot run an empty command");
    std::filesystem::remove_all(folder);
}

TEST(CommandRunnerTest, OutputCanGoToAFileAndWhatItLeftRunningDoesNotHoldTheCaller)
{
    char folder[] = "/tmp/quorvane-runner-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/log";
    std::ofstream(file) << "before\n";
    const CommandResult logged = RunShell("echo out; echo err >&2", CommandOptions().OutputTo(file));
    EXPECT_EQ(logged.status, 0);
    EXPECT_EQ(logged.output + logged.errors, "");
    std::ifstream in(file);
    // The earlier line is still first: output is appended to the file, not written over it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "before\nout\nerr\n");
    std::filesystem::remove_all(folder);

    // The background sleep keeps both pipes open after the shell has ended.
    const CommandResult left = RunShell("sleep 300 & echo $!");
    ASSERT_EQ(left.status, 0);
    const pid_t sleeper = std::stoi(left.output);
    // Success shows that the sleeper was still running when RunShell returned, and also cleans it
    // up.
    EXPECT_EQ(::kill(sleeper, SIGKILL), 0);
}

TEST(CommandRunnerTest, ACommandStillRunningEndsWithItsObjectAndItsOwnSessionWithIt)
{
    pid_t shell = 0;
    pid_t sleeper = 0;
    {
        // The wait keeps the shell alive beside its child, so both are running when the object
        // goes out of scope.
        SpawnedCommand running({"sh", "-c", "sleep 300 & echo $!; wait"}, CommandOptions().OwnSession());
        shell = running.pid();
        // The line break tells that the whole number has arrived; without it stoi could read a
        // cut-off pid.
        ASSERT_TRUE(PollUntil([&] { return running.Running() && running.output().find('\n') != std::string::npos; },
                              10s));
        sleeper = std::stoi(running.output());
        EXPECT_EQ(::getpgid(sleeper), shell) << "not in the command's own group";
    }
    // The shell must be gone as soon as the object is. The sleeper is not the test's own child and
    // may take a moment to vanish, so it is polled.
    EXPECT_TRUE(Gone(shell));
    EXPECT_TRUE(PollUntil([&] { return Gone(sleeper); }, 10s)) << "the session's other process outlived it";
}
