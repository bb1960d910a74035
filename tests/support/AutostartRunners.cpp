/*
 * Runs the desktop autostart tools as child processes and turns their exit status and output into
 * gtest results. Each runner first looks its tool up in the installed package's file list, so that
 * a missing tool fails with the package to install. The openbox and systemd runners also point the
 * system-wide configuration at an empty folder, while the user's own folder still comes from the
 * environment of the test process.
 */
#include "tests/support/AutostartRunners.h"

#include "tests/support/RunCommand.h"
#include "tests/support/TempUserFolders.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Where the program of a package lies, or "" when the package is not installed.
std::string InstalledFile(const std::string& package, const std::string& nameEnd)
{
    const std::string listed = RunCommand({"dpkg", "-L", package}).output;
    std::size_t start = 0;
    while (start < listed.size()) {
        std::size_t end = listed.find('\n', start);
        if (end == std::string::npos)
            end = listed.size();
        const std::string line = listed.substr(start, end - start);
        // After the last line this passes the end of the text, which ends the loop.
        start = end + 1;
        // The length is compared first, as the subtraction would wrap round on a line shorter than
        // nameEnd. The slash that callers put in front makes whole names match: "/bin/gio" fits
        // /usr/bin/gio but not /usr/bin/mygio.
        if (line.size() >= nameEnd.size() && line.compare(line.size() - nameEnd.size(), nameEnd.size(), nameEnd) == 0 &&
            fs::is_regular_file(line))
            return line;
    }
    return {};
}

testing::AssertionResult Missing(const std::string& what, const std::string& package)
{
    return testing::AssertionFailure() << what << " is not installed: tools/install-deps.sh installs " << package;
}

// Only the user's own entries: the system's folder is an empty one.
CommandOptions WithoutSystemEntries(const std::string& workFolder)
{
    const std::string empty = workFolder + "/no-system-entries";
    fs::create_directories(empty);
    // The entry is added to the inherited environment, so XDG_CONFIG_HOME as set by the test still
    // reaches the runner.
    return CommandOptions().Environment({"XDG_CONFIG_DIRS=" + empty}).ErrorsIntoOutput();
}

} // namespace

testing::AssertionResult LaunchWithGio(const std::string& file)
{
    if (InstalledFile("libglib2.0-bin", "/bin/gio").empty())
        return Missing("gio", "libglib2.0-bin");
    const CommandResult run = RunCommand({"gio", "launch", file}, CommandOptions().ErrorsIntoOutput());
    if (run.status != 0)
        return testing::AssertionFailure() << "gio launch ended with status " << run.status << ": " << run.output;
    return testing::AssertionSuccess();
}

testing::AssertionResult RunOpenboxAutostart(const std::string& workFolder)
{
    const std::string runner = InstalledFile("openbox", "/openbox-xdg-autostart");
    if (runner.empty())
        return Missing("openbox's autostart runner", "openbox");
    if (InstalledFile("python3-xdg", "/xdg/DesktopEntry.py").empty())
        return Missing("pyxdg, which openbox's autostart runner needs,", "python3-xdg");
    // Its children keep the output open: read to its end, it waits for them.
    const CommandResult run =
        RunShell("cd " + ShellQuoted(workFolder) + " && exec " + ShellQuoted(runner), WithoutSystemEntries(workFolder));
    if (run.status != 0)
        return testing::AssertionFailure() << runner << " ended with status " << run.status << ": " << run.output;
    // The output travels in the success message, where a test can read what the started entries
    // printed.
    return testing::AssertionSuccess() << run.output;
}

testing::AssertionResult SystemdAutostartService(const std::string& unitFolder, const std::string& id,
                                                 std::string* execStart)
{
    const std::string generator = InstalledFile("systemd", "/systemd-xdg-autostart-generator");
    if (generator.empty())
        return Missing("systemd's autostart generator", "systemd");
    // Cleared first, so that a service found below was made by this run and not left by an earlier
    // one.
    fs::remove_all(unitFolder);
    fs::create_directories(unitFolder);
    // A generator takes three output folders, for normal, early and late priority; with the same
    // one given three times, the service is found whichever it picks.
    const CommandResult generated =
        RunCommand({generator, unitFolder, unitFolder, unitFolder}, WithoutSystemEntries(unitFolder));
    if (generated.status != 0)
        return testing::AssertionFailure() << "the generator ended with status " << generated.status << ": "
                                           << generated.output;
    const std::string unit = unitFolder + "/app-" + id + "@autostart.service";
    if (!fs::exists(unit))
        return testing::AssertionFailure() << "no service was made: " << generated.output;
    const std::string text = ReadWholeFile(unit);
    // The newline in front ties the key to the start of a line; the value then begins 11
    // characters after the match.
    const std::string key = "\nExecStart=";
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        return testing::AssertionFailure() << "no ExecStart in " << text;
    const std::size_t valueStart = at + key.size();
    *execStart = text.substr(valueStart, text.find('\n', valueStart) - valueStart);
    // The time limit turns a checker that hangs into a failure. *execStart is already set by now,
    // so it holds the value even when the checker refuses the service.
    const CommandResult verified =
        RunCommand({"timeout", "60", "systemd-analyze", "verify", "--man=no", unit}, CommandOptions().ErrorsIntoOutput());
    if (verified.status != 0)
        return testing::AssertionFailure() << "systemd-analyze verify refused the service: " << verified.output << text;
    return testing::AssertionSuccess();
}
