// Being started by the desktop at login: the autostart entry's text for any
// program path (checked by the format's validator and started by a real
// launcher), the safety of writing and removing it, and the real player's
// window menu item that writes and removes it.
#include "services/DesktopStart.h"
#include "platform/LastError.h"
#include "services/DesktopEntryText.h"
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
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform::detail;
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

// Any absolute UTF-8 path: the entry passes the validator without a word, and
// a real launcher (GLib's) starts exactly that program from it.
TEST_F(DesktopEntryTextTest, AnyProgramPathIsWrittenSoTheValidatorPassesAndALauncherStartsIt)
{
    const struct {
        const char* name;
        std::string folder;
        // GLib looks the program up before it undoes the doubled '%', so it
        // cannot start such a path; the entry is still the format's own.
        bool launcherCanStart;
    } cases[] = {
        {"plain", "plain", true},
        {"spaces", "Muzyka w tle/Quorvane 1.0", true},
        {"quotes", "say \"hi\" it's", true},
        {"shell characters", "a;b&c|d<e>f(g)h*i?j#k~", true},
        {"dollar and backquote", "cost $HOME `id`", true},
        {"backslashes", "back\\slash\\\\twice", true},
        {"tab, newline, return", "tab\there\nnew\rline", true},
        {"not ASCII", "Łódź – ścieżka ☕", true},
        {"leading space", " lead", true},
        {"percent", "100% %u %%", false},
    };
    const std::string output = m_folders.Root() + "/started-as";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = m_folders.Root() + "/progs/" + c.folder + "/prog";
        fs::create_directories(fs::path(program).parent_path());
        WriteFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > " + ShellQuoted(output) + "\n", 0755);

        std::string text;
        ASSERT_TRUE(DesktopEntryText({"Quorvane", "A comment \\ with a backslash", "quorvane"}, program, &text));
        const std::string file = m_folders.Root() + "/entry.desktop";
        WriteFile(file, text);
        const Validation validation = Validate(file);
        EXPECT_EQ(validation.status, 0) << validation.output << text;
        EXPECT_EQ(validation.output, "") << text;

        if (!c.launcherCanStart)
            continue;
        fs::remove(output);
        const CommandResult launch = RunCommand({"gio", "launch", file}, CommandOptions().ErrorsIntoOutput());
        const int status = launch.status;
        const std::string& launched = launch.output;
        ASSERT_EQ(status, 0) << launched << text;
        ASSERT_TRUE(PollUntil([&] { return fs::exists(output) && !ReadWholeFile(output).empty(); }, 10s)) << text;
        EXPECT_EQ(ReadWholeFile(output), program) << text;
    }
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
    ASSERT_TRUE(SetStartedWithDesktop(kEntry, TRUE)) << ToUtf8(FormatErrorMessage(GetLastError()));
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
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetStartedWithDesktop(kEntry, TRUE));
        EXPECT_EQ(GetLastError(), c.code) << ToUtf8(FormatErrorMessage(GetLastError()));
        EXPECT_EQ(ToUtf8(GetLastErrorFile()), Folder());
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
    const std::string folder = m_folders.Root() + "/Programy muzyczne/Quorvane (kopia) \"1\"";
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
