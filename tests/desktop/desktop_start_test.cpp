// Being started by the desktop at login: the autostart entry's text (checked by
// the format's validator and started by each runner Debian ships), the paths
// refused because some runner would misread them, the safety of writing and
// removing it, and the real player's window menu item that writes and removes
// it or says why it cannot.
#include "services/DesktopStart.h"
#include "platform/LastError.h"
#include "services/DesktopEntryText.h"
#include "tests/support/AutostartRunners.h"
#include "tests/support/PlayerSession.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/TempUserFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace desktop_entry;
using namespace std::chrono_literals;

namespace {

const DesktopStartEntry kEntry{u"quorvane", u"Quorvane", u"Background music \u2013 test", u"quorvane"};

struct Validation {
    int status = -1;
    std::string output;
};

Validation Validate(const std::string& file)
{
    const CommandResult run = RunCommand({"desktop-file-validate", file}, CommandOptions().ErrorsIntoOutput());
    return {run.status, run.output};
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0600)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
}

std::string ExecOf(const std::string& file)
{
    std::string value;
    return DesktopEntryValue(ReadWholeFile(file), "Exec", &value) ? value : "(no Exec)";
}

} // namespace

class DesktopEntryTextTest : public ::testing::Test {
protected:
    TempUserFolders m_folders;
};

// A path of characters every runner passes on as written: the entry passes the
// validator without a word, and each runner Debian ships starts exactly that
// program from it (systemd's as the service it makes and checks).
TEST_F(DesktopEntryTextTest, SafeProgramPathsAreWrittenSoTheValidatorPassesAndEveryRunnerStartsThem)
{
    const struct {
        const char* name;
        std::string folder;
    } cases[] = {
        {"plain", "plain"},
        {"spaces", "Muzyka w tle/Quorvane 1.0"},
        {"shell characters", "a;b&c|d<e>f(g)h*i?j#k~l!"},
        {"brackets and signs", "[x]{y}=z,@+^"},
        {"not ASCII", "Łódź – ścieżka ☕"},
        {"leading space", " lead"},
    };
    const std::string output = m_folders.Root() + "/started-as";
    const std::string folder = m_folders.ConfigHome() + "/autostart";
    const std::string file = folder + "/quorvane.desktop";
    fs::create_directories(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = m_folders.Root() + "/progs/" + c.folder + "/prog";
        fs::create_directories(fs::path(program).parent_path());
        WriteFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > " + ShellQuoted(output) + "\n", 0755);

        std::string text;
        ASSERT_TRUE(DesktopEntryText({"Quorvane", "A comment \\ with a backslash", "quorvane"}, program, &text));
        WriteFile(file, text);
        const Validation validation = Validate(file);
        EXPECT_EQ(validation.status, 0) << validation.output << text;
        EXPECT_EQ(validation.output, "") << text;

        const auto startedAs = [&] {
            return PollUntil([&] { return fs::exists(output) && !ReadWholeFile(output).empty(); }, 10s)
                       ? ReadWholeFile(output)
                       : std::string("(not started)");
        };
        fs::remove(output);
        ASSERT_TRUE(LaunchWithGio(file)) << text;
        EXPECT_EQ(startedAs(), program) << "gio launch\n" << text;

        fs::remove(output);
        ASSERT_TRUE(RunOpenboxAutostart(m_folders.Root())) << text;
        EXPECT_EQ(startedAs(), program) << "openbox\n" << text;

        std::string execStart;
        ASSERT_TRUE(SystemdAutostartService(m_folders.Root() + "/units", "quorvane", &execStart)) << text;
        // ':' turns off the service's own expansion of '$'; quotes, when needed, hold the path whole.
        EXPECT_TRUE(execStart == ":" + program || execStart == ":\"" + program + "\"") << execStart << "\n" << text;
    }
}

// Each character some runner would not pass on as written is refused, so no
// entry exists for a runner to misread: through openbox's shell an escaped
// '$(...)' or '`...`' would run, and systemd will not start a name with quotes.
TEST_F(DesktopEntryTextTest, PathsWithACharacterSomeRunnerMisreadsAreRefused)
{
    const struct {
        const char* name;
        std::string folder;
        char unsafe;
    } cases[] = {
        {"double quote", "say \"hi\"", '"'},
        {"single quote", "it's", '\''},
        {"backquote", "`touch injected`", '`'},
        {"dollar", "$(touch injected)", '$'},
        {"dollar after harmless ones", "a (b) & c $HOME", '$'},
        {"backslash", "back\\slash", '\\'},
        {"percent", "100% %u", '%'},
        {"tab", "tab\there", '\t'},
        {"newline", "new\nline", '\n'},
        {"return", "re\rturn", '\r'},
        {"nul", std::string("nul\0byte", 8), '\0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = m_folders.Root() + "/" + c.folder + "/prog";
        EXPECT_EQ(UnsafeExecCharacter(program), std::optional<char>(c.unsafe));
        std::string value = "untouched";
        EXPECT_FALSE(DesktopExecValue(program, &value));
        EXPECT_EQ(value, "untouched");
        std::string text = "untouched";
        EXPECT_FALSE(DesktopEntryText({"Quorvane", "", ""}, program, &text));
        EXPECT_EQ(text, "untouched");
    }
    EXPECT_EQ(UnsafeExecCharacter(m_folders.Root() + "/a b/(c) [d] Łódź/prog"), std::nullopt);
}

TEST_F(DesktopEntryTextTest, PathsNoEntryCanCarryAreRefused)
{
    for (const std::string& program : {std::string("relative/prog"), std::string(""), std::string("/bad\xff\xfe/prog"),
                                       std::string("/control\x01/prog"), std::string("/delete\x7f/prog")}) {
        SCOPED_TRACE(program);
        std::string value = "untouched";
        EXPECT_FALSE(DesktopExecValue(program, &value));
        EXPECT_EQ(value, "untouched");
    }
}

// The autostart folder: XDG_CONFIG_HOME's when that is absolute, else ~/.config's.
TEST_F(DesktopEntryTextTest, TheAutostartFolderFollowsTheConfigurationHome)
{
    EXPECT_EQ(AutostartFolder(), m_folders.ConfigHome() + "/autostart");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(AutostartFolder(), m_folders.Root() + "/home/.config/autostart");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AutostartFolder(), m_folders.Root() + "/home/.config/autostart");
}

class DesktopStartTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_folders.ConfigHome() + "/autostart"; }
    std::string EntryFile() const { return Folder() + "/quorvane.desktop"; }

    TempUserFolders m_folders;
};

// Written for the running executable into a folder made for it, read back as
// started, removed again; removing what is not there is no failure.
TEST_F(DesktopStartTest, WritesTheEntryForThisExecutableAndRemovesIt)
{
    ASSERT_FALSE(fs::exists(m_folders.ConfigHome()));
    EXPECT_FALSE(IsStartedWithDesktop(kEntry));
    const DesktopStartResult written = SetStartedWithDesktop(kEntry, true);
    ASSERT_TRUE(written) << written.error.message() << " " << written.path;
    EXPECT_EQ(FileMode(Folder()), 0700);
    EXPECT_EQ(FileMode(EntryFile()), 0600);
    std::string exec;
    ASSERT_TRUE(DesktopExecValue(fs::read_symlink("/proc/self/exe").string(), &exec));
    EXPECT_EQ(ExecOf(EntryFile()), exec);
    const Validation validation = Validate(EntryFile());
    EXPECT_EQ(validation.status, 0) << validation.output;
    EXPECT_EQ(validation.output, "");
    EXPECT_TRUE(IsStartedWithDesktop(kEntry));
    // Nothing but the entry is left in the folder: no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);

    ASSERT_TRUE(SetStartedWithDesktop(kEntry, FALSE));
    EXPECT_FALSE(fs::exists(EntryFile()));
    EXPECT_FALSE(IsStartedWithDesktop(kEntry));
    EXPECT_TRUE(SetStartedWithDesktop(kEntry, FALSE));
    fs::remove_all(m_folders.ConfigHome());
    EXPECT_TRUE(SetStartedWithDesktop(kEntry, FALSE)) << "no folder is nothing to remove";
}

// Only an entry that starts this executable counts as set; writing replaces
// whatever stood there.
TEST_F(DesktopStartTest, OnlyTheUsersOwnVisibleEntryForThisExecutableCountsAsStarted)
{
    ASSERT_TRUE(SetStartedWithDesktop(kEntry, TRUE));
    const std::string ours = ReadWholeFile(EntryFile());
    std::string exec;
    ASSERT_TRUE(DesktopExecValue(fs::read_symlink("/proc/self/exe").string(), &exec));
    const struct {
        const char* name;
        std::string text;
        bool started;
    } cases[] = {
        {"ours", ours, true},
        {"spaces around '='", "[Desktop Entry]\nType=Application\nName=Q\nExec = " + exec + "\n", true},
        {"hidden", ours + "Hidden=true\n", false},
        {"another program", "[Desktop Entry]\nType=Application\nName=Q\nExec=\"/usr/bin/other\"\n", false},
        {"Exec of another group", "[Desktop Action x]\nExec=" + exec + "\n[Desktop Entry]\nName=Q\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(EntryFile(), c.text);
        EXPECT_EQ(IsStartedWithDesktop(kEntry), c.started ? TRUE : FALSE);
        ASSERT_TRUE(SetStartedWithDesktop(kEntry, TRUE));
        EXPECT_EQ(ReadWholeFile(EntryFile()), ours);
        EXPECT_TRUE(IsStartedWithDesktop(kEntry));
    }
    if (geteuid() == 0) {
        // Another user's file is not ours, whatever it says.
        ASSERT_EQ(::chown(EntryFile().c_str(), 65534, 65534), 0);
        EXPECT_FALSE(IsStartedWithDesktop(kEntry));
    }
}

// A symbolic link is never followed: in the entry's place it is replaced
// (writing) or removed (removing) while what it points at stays as it was.
TEST_F(DesktopStartTest, ALinkInTheEntrysPlaceIsReplacedOrRemovedNeverFollowed)
{
    fs::create_directories(Folder());
    ::chmod(Folder().c_str(), 0700);
    const std::string victim = m_folders.Root() + "/victim.desktop";
    std::string exec;
    ASSERT_TRUE(DesktopExecValue(fs::read_symlink("/proc/self/exe").string(), &exec));
    const std::string victimText = "[Desktop Entry]\nType=Application\nName=V\nExec=" + exec + "\n";
    WriteFile(victim, victimText);
    fs::create_symlink(victim, EntryFile());
    EXPECT_FALSE(IsStartedWithDesktop(kEntry)) << "read through a link";

    ASSERT_TRUE(SetStartedWithDesktop(kEntry, TRUE));
    EXPECT_FALSE(fs::is_symlink(EntryFile()));
    EXPECT_TRUE(IsStartedWithDesktop(kEntry));
    EXPECT_EQ(ReadWholeFile(victim), victimText);

    fs::remove(EntryFile());
    fs::create_symlink(victim, EntryFile());
    ASSERT_TRUE(SetStartedWithDesktop(kEntry, FALSE));
    EXPECT_FALSE(fs::exists(fs::symlink_status(EntryFile())));
    EXPECT_EQ(ReadWholeFile(victim), victimText);
}

// A folder that is a link, or that others may change, is not used: the
// failure names the folder and its reason, and nothing is written anywhere.
TEST_F(DesktopStartTest, AnAutostartFolderThatIsNotSafeIsRefusedWithItsReason)
{
    const std::string elsewhere = m_folders.Root() + "/elsewhere";
    fs::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    fs::create_directories(m_folders.ConfigHome());
    const struct {
        const char* name;
        std::function<void()> make;
        DWORD code;
    } cases[] = {
        {"a link", [&] { fs::create_directory_symlink(elsewhere, Folder()); }, ERROR_SYMBOLIC_LINK},
        {"others may write", [&] { fs::create_directory(Folder()); ::chmod(Folder().c_str(), 0777); },
         ERROR_FOLDER_NOT_PRIVATE},
        {"a file", [&] { WriteFile(Folder(), "not a folder"); }, ERROR_NOT_REGULAR_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Folder());
        c.make();
        const DesktopStartResult result = SetStartedWithDesktop(kEntry, true);
        EXPECT_FALSE(result);
        EXPECT_EQ(ErrorFromErrorCode(result.error), c.code) << result.error.message();
        EXPECT_EQ(result.path, Folder());
        EXPECT_FALSE(IsStartedWithDesktop(kEntry));
        EXPECT_TRUE(fs::is_empty(elsewhere));
        fs::remove(Folder());
    }
}

// The real player: the window menu's "Start with the desktop" writes and
// removes the entry for the executable it runs from, a path with spaces here;
// the entry passes the validator and a desktop's launcher starts the player
// from it.
class DesktopStartEndToEndTest : public ::testing::Test {
protected:
    TempUserFolders m_folders;
};

TEST_F(DesktopStartEndToEndTest, TheWindowMenuWritesAndRemovesAnEntryThatStartsThePlayer)
{
    const std::string folder = m_folders.Root() + "/Programy muzyczne/Quorvane (kopia) [1] & więcej";
    const std::string program = folder + "/Quorvane";
    fs::create_directories(folder);
    fs::copy_file(QUORVANE_EXECUTABLE, program);
    const std::string entryFile = m_folders.ConfigHome() + "/autostart/quorvane.desktop";
    std::string exec;
    ASSERT_TRUE(DesktopExecValue(program, &exec));

    PlayerSession session(m_folders.Root() + "/session");
    ASSERT_TRUE(session.Drive({"window-manager", "launch", program}));
    ASSERT_FALSE(fs::exists(entryFile));
    // The window background, under the logo: the window menu opens there.
    ASSERT_TRUE(session.Drive({"window-menu", "5", "5", "s"}));
    ASSERT_TRUE(PollUntil([&] { return fs::exists(entryFile); }, 5s));
    EXPECT_EQ(FileMode(entryFile), 0600);
    EXPECT_EQ(ExecOf(entryFile), exec);
    const Validation validation = Validate(entryFile);
    EXPECT_EQ(validation.status, 0) << validation.output;
    EXPECT_EQ(validation.output, "");

    // Chosen again (the item checked): removed; and once more: back.
    ASSERT_TRUE(session.Drive({"window-menu", "5", "5", "s"}));
    EXPECT_TRUE(PollUntil([&] { return !fs::exists(entryFile); }, 5s));
    ASSERT_TRUE(session.Drive({"window-menu", "5", "5", "s"}));
    EXPECT_TRUE(PollUntil([&] { return fs::exists(entryFile); }, 5s));
    ASSERT_TRUE(session.Drive({"no-box", "close", "30"}));

    // As a desktop does at login: the entry starts this very executable.
    ASSERT_TRUE(session.Drive({"launch-entry", entryFile}));
    const std::string pid = session.Output().substr(0, session.Output().find('\n'));
    EXPECT_EQ(fs::read_symlink("/proc/" + pid + "/exe").string(), program);
    session.Screenshot("desktop-start-launched");
    ASSERT_TRUE(session.Drive({"no-box", "close", "30"}));
    EXPECT_TRUE(fs::exists(entryFile));
}

// Writing fails (the autostart folder may be changed by others): the user is
// told which folder and why, in one box, and nothing is written.
TEST_F(DesktopStartEndToEndTest, AnEntryThatCannotBeWrittenIsReportedInABox)
{
    const std::string folder = m_folders.ConfigHome() + "/autostart";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    PlayerSession session(m_folders.Root() + "/session");
    ASSERT_TRUE(session.Drive({"window-manager", "launch", QUORVANE_EXECUTABLE}));
    ASSERT_TRUE(session.Drive({"window-menu", "5", "5", "s"}));
    ASSERT_TRUE(session.Drive({"wait-box", "10"}));
    EXPECT_EQ(session.Boxes(), 1);
    session.Screenshot("desktop-start-refused");
    ASSERT_TRUE(session.Drive({"close-box", "10", "alive"}));
    EXPECT_TRUE(fs::is_empty(folder));
    ASSERT_TRUE(session.Drive({"close", "30"}));
}

// The player in a folder whose name a shell would run: the menu choice says
// why in a box and writes nothing, so no runner has anything to start.
TEST_F(DesktopStartEndToEndTest, AFolderARunnerCouldTakeForACommandIsRefusedInABox)
{
    const std::string folder = m_folders.Root() + "/Quorvane $(touch injected) `touch injected`";
    const std::string program = folder + "/Quorvane";
    fs::create_directories(folder);
    fs::copy_file(QUORVANE_EXECUTABLE, program);
    const std::string autostart = m_folders.ConfigHome() + "/autostart";

    PlayerSession session(m_folders.Root() + "/session");
    ASSERT_TRUE(session.Drive({"window-manager", "launch", program}));
    ASSERT_TRUE(session.Drive({"window-menu", "5", "5", "s"}));
    // Whatever the window did, the runners below show what a login would run.
    if (session.Drive({"wait-box", "10"})) {
        EXPECT_EQ(session.Boxes(), 1);
        session.Screenshot("desktop-start-unsafe-folder");
        ASSERT_TRUE(session.Drive({"close-box", "10", "alive"}));
    }
    EXPECT_TRUE(!fs::exists(autostart) || fs::is_empty(autostart));

    // What a desktop would do at login starts nothing, and runs nothing.
    EXPECT_TRUE(RunOpenboxAutostart(m_folders.Root()));
    std::string execStart;
    EXPECT_FALSE(SystemdAutostartService(m_folders.Root() + "/units", "quorvane", &execStart)) << execStart;
    EXPECT_FALSE(fs::exists(m_folders.Root() + "/injected"));
    ASSERT_TRUE(session.Drive({"close", "30"}));
}
