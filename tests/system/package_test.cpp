// The Debian package as an administrator meets it: built with cpack from this
// build, checked by lintian, installed with apt-get on this machine, started
// from where it installs the player, and removed without a trace.
#include "tests/support/ServerProbe.h"
#include "tests/support/TempUserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kPackage = "quorvane";

std::string Shell(const std::string& command, int* status)
{
    return CommandOutput(command + " 2>&1", status);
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
    return CommandOutput(std::string("dpkg-query -W -f='${Status}' ") + kPackage + " 2>/dev/null")
               .find("install ok installed") != std::string::npos;
}

} // namespace

class PackageTest : public TempUserFolders {
protected:
    void TearDown() override
    {
        // Whatever happened, the machine is left as it was found.
        if (m_installedHere && Installed())
            CommandOutput(std::string("apt-get purge -y -o DPkg::Lock::Timeout=120 ") + kPackage + " 2>&1");
        TempUserFolders::TearDown();
    }

    bool m_installedHere = false;
};

TEST_F(PackageTest, BuildsPassesLintianInstallsRunsAndRemovesCleanly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "installing a package on the machine needs root";
    ASSERT_FALSE(Installed()) << "the package is already installed: this test would remove it";

    int status = 0;
    const std::string out = m_root + "/package";
    std::string log = Shell("cd " + ShellQuoted(QUORVANE_BUILD_DIR) + " && cpack -G DEB -B " + ShellQuoted(out), &status);
    ASSERT_EQ(status, 0) << log;
    const std::string deb = out + "/quorvane_" + QUORVANE_VERSION + "_amd64.deb";
    ASSERT_TRUE(std::filesystem::exists(deb)) << log;

    // The libraries the executable links come from the binary itself; the
    // engine's plug-ins are named by hand.
    const std::string depends = Shell("dpkg-deb -f " + ShellQuoted(deb) + " Depends", &status);
    ASSERT_EQ(status, 0);
    for (const char* needed : {"vlc-plugin-base", "libvlc5", "libqt6widgets6", "libqt6dbus6", "libsodium23", "libc6"})
        EXPECT_NE(depends.find(needed), std::string::npos) << needed << " missing from: " << depends;

    const std::string contents = Shell("dpkg-deb -c " + ShellQuoted(deb), &status);
    for (const char* file : {"./usr/bin/Quorvane", "./usr/share/applications/quorvane.desktop",
                             "./usr/share/icons/hicolor/24x24/apps/quorvane.png",
                             "./usr/share/icons/hicolor/256x256/apps/quorvane.png",
                             "./usr/share/man/man1/Quorvane.1.gz", "./usr/share/doc/quorvane/copyright"})
        EXPECT_NE(contents.find(std::string(file) + "\n"), std::string::npos) << file << " missing from:\n" << contents;

    log = Shell("lintian --fail-on error " + ShellQuoted(deb), &status);
    EXPECT_EQ(status, 0) << log;
    for (const std::string& line : Lines(log))
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;

    // The files the package brings, for the check after its removal.
    const std::vector<std::string> files = Lines(Shell("dpkg-deb --fsys-tarfile " + ShellQuoted(deb) +
                                                         " | tar -t | sed 's|^\\.||' | grep -v '/$'",
                                                     &status));
    ASSERT_FALSE(files.empty());

    m_installedHere = true;
    log = Shell("DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=120 " +
                  ShellQuoted(deb),
              &status);
    ASSERT_EQ(status, 0) << log;
    ASSERT_TRUE(Installed());
    for (const std::string& file : files)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;

    // Started as the launcher entry starts it: by name, from the PATH.
    log = Shell("PATH=/usr/bin:/bin " + ShellQuoted(QUORVANE_WINDOW_SESSION) + " Quorvane", &status);
    EXPECT_EQ(status, 0) << "the installed player's window: " << log;

    log = Shell("DEBIAN_FRONTEND=noninteractive apt-get purge -y -o DPkg::Lock::Timeout=120 " + std::string(kPackage),
              &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_FALSE(Installed());
    for (const std::string& file : files)
        EXPECT_FALSE(std::filesystem::exists(file)) << file << " is left after the removal";
    EXPECT_FALSE(std::filesystem::exists("/usr/share/doc/quorvane"));
}
