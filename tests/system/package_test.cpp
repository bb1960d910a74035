// The Debian package as an administrator meets it: built with cpack from this
// build, checked by lintian, installed with apt-get on this machine, started
// from where it installs the player, and removed without a trace.
#include "tests/support/RunCommand.h"
#include "tests/support/TempUserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kPackage = "quorvane";

// What the command wrote, errors joined in; its exit status in *status.
std::string Output(const std::vector<std::string>& argv, int* status, const std::vector<std::string>& environment = {})
{
    const CommandResult result = RunCommand(argv, CommandOptions().Environment(environment).ErrorsIntoOutput());
    *status = result.status;
    return result.output;
}

// The same for what takes a shell: a folder to run in, a pipeline.
std::string Shell(const std::string& script, int* status)
{
    const CommandResult result = RunShell(script, CommandOptions().ErrorsIntoOutput());
    *status = result.status;
    return result.output;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

bool Installed()
{
    return RunCommand({"dpkg-query", "-W", "-f=${Status}", kPackage}).output.find("install ok installed") !=
           std::string::npos;
}

} // namespace

class PackageTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Whatever happened, the machine is left as it was found.
        if (m_installedHere && Installed())
            RunCommand({"apt-get", "purge", "-y", "-o", "DPkg::Lock::Timeout=120", kPackage},
                       CommandOptions().ErrorsIntoOutput());
    }

    TempUserFolders m_folders;
    bool m_installedHere = false;
};

TEST_F(PackageTest, BuildsPassesLintianInstallsRunsAndRemovesCleanly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "installing a package on the machine needs root";
    ASSERT_FALSE(Installed()) << "the package is already installed: this test would remove it";

    int status = 0;
    const std::string out = m_folders.Root() + "/package";
    std::string log = Shell("cd " + ShellQuoted(QUORVANE_BUILD_DIR) + " && cpack -G DEB -B " + ShellQuoted(out), &status);
    ASSERT_EQ(status, 0) << log;
    const std::string deb = out + "/quorvane_" + QUORVANE_VERSION + "_amd64.deb";
    ASSERT_TRUE(std::filesystem::exists(deb)) << log;

    // The libraries the executable links come from the binary itself; the
    // engine's plug-ins and curl, opened at the first play, are named by hand.
    const std::string depends = Output({"dpkg-deb", "-f", deb, "Depends"}, &status);
    ASSERT_EQ(status, 0);
    for (const char* needed :
         {"vlc-plugin-base", "libvlc5", "libqt6widgets6", "libqt6dbus6", "libsodium23", "libjpeg62-turbo",
          "libfontconfig1", "libc6", "libcurl"})
        EXPECT_NE(depends.find(needed), std::string::npos) << needed << " missing from: " << depends;

    const std::string contents = Output({"dpkg-deb", "-c", deb}, &status);
    for (const char* file : {"./usr/bin/Quorvane", "./usr/share/applications/quorvane.desktop",
                             "./usr/share/icons/hicolor/24x24/apps/quorvane.png",
                             "./usr/share/icons/hicolor/256x256/apps/quorvane.png",
                             "./usr/share/man/man1/Quorvane.1.gz", "./usr/share/doc/quorvane/copyright"})
        EXPECT_NE(contents.find(std::string(file) + "\n"), std::string::npos) << file << " missing from:\n" << contents;

    log = Output({"lintian", "--fail-on", "error", deb}, &status);
    EXPECT_EQ(status, 0) << log;
    for (const std::string& line : Lines(log))
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;

    // The files the package brings, for the check after its removal.
    const std::vector<std::string> files = Lines(Shell("dpkg-deb --fsys-tarfile " + ShellQuoted(deb) +
                                                         " | tar -t | sed 's|^\\.||' | grep -v '/$'",
                                                     &status));
    ASSERT_FALSE(files.empty());

    m_installedHere = true;
    log = Output({"apt-get", "install", "-y", "-o", "DPkg::Lock::Timeout=120", deb}, &status,
              {"DEBIAN_FRONTEND=noninteractive"});
    ASSERT_EQ(status, 0) << log;
    ASSERT_TRUE(Installed());
    for (const std::string& file : files)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;

    // Started as the launcher entry starts it: by name, from the PATH.
    log = Output({QUORVANE_WINDOW_SESSION, "Quorvane"}, &status, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(status, 0) << "the installed player's window: " << log;

    log = Output({"apt-get", "purge", "-y", "-o", "DPkg::Lock::Timeout=120", kPackage}, &status,
              {"DEBIAN_FRONTEND=noninteractive"});
    ASSERT_EQ(status, 0) << log;
    EXPECT_FALSE(Installed());
    for (const std::string& file : files)
        EXPECT_FALSE(std::filesystem::exists(file)) << file << " is left after the removal";
    EXPECT_FALSE(std::filesystem::exists("/usr/share/doc/quorvane"));
}
