// One player per user: the lock lives only in a runtime folder that is plainly
// the user's own. Each claim is made by a process of its own, as each start of
// the player is.
#include "files/FileError.h"
#include "services/SingleInstance.h"
#include "tests/support/TempUserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kName = "quorvane-test";

// A start's claim, made in a child process that holds what it claimed until
// the object ends.
class ClaimingProcess {
public:
    ClaimingProcess()
    {
        int report[2];
        int release[2];
        if (::pipe(report) != 0 || ::pipe(release) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            ::close(release[1]);
            const SingleInstanceClaim claim = ClaimSingleInstance(kName);
            const std::string text = std::to_string(static_cast<int>(claim.outcome)) + " " +
                                     std::to_string(claim.error.value()) + " " + claim.error.category().name() + " " +
                                     claim.path;
            (void)!::write(report[1], text.data(), text.size());
            ::close(report[1]);
            char ignored;
            (void)!::read(release[0], &ignored, 1); // until the parent lets go
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(release[0]);
        m_release = release[1];
        std::string text;
        char buffer[256];
        for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        ::close(report[0]);
        const std::size_t first = text.find(' ');
        const std::size_t second = text.find(' ', first + 1);
        const std::size_t third = text.find(' ', second + 1);
        if (third == std::string::npos)
            return;
        m_outcome = std::stoi(text.substr(0, first));
        m_errorValue = std::stoi(text.substr(first + 1, second - first - 1));
        m_category = text.substr(second + 1, third - second - 1);
        m_path = text.substr(third + 1);
    }

    ~ClaimingProcess() { End(); }

    // Ends the process, and with it its lock.
    void End()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    SingleInstanceClaim::Outcome outcome() const { return static_cast<SingleInstanceClaim::Outcome>(m_outcome); }
    bool ErrorIs(FileError error) const
    {
        return m_category == FileErrorCategory().name() && m_errorValue == static_cast<int>(error);
    }
    const std::string& path() const { return m_path; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    int m_outcome = -1;
    int m_errorValue = 0;
    std::string m_category;
    std::string m_path;
};

std::string UserName()
{
    const passwd* user = ::getpwuid(::geteuid());
    return user ? user->pw_name : std::to_string(::geteuid());
}

} // namespace

class SingleInstanceLockTest : public ::testing::Test {
protected:
    TempUserFolders m_folders;

protected:
    void SetUp() override
    {
        m_savedTmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        m_tmpdir = m_folders.Root() + "/tmp";
        ASSERT_EQ(::mkdir(m_tmpdir.c_str(), 0700), 0);
    }

    void TearDown() override
    {
        if (m_savedTmpdir.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", m_savedTmpdir.c_str(), 1);
    }

    // Without XDG_RUNTIME_DIR the folder's name is known to every user.
    std::string WithoutRuntimeDir()
    {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("TMPDIR", m_tmpdir.c_str(), 1);
        return m_tmpdir + "/runtime-" + UserName();
    }

    std::string m_tmpdir;
    std::string m_savedTmpdir;
};

// The first start claims the lock and holds it while it runs; a second start
// sees another player; once the first has ended a start claims it again.
TEST_F(SingleInstanceLockTest, OneStartHoldsTheLockUntilItEnds)
{
    for (const bool runtimeDirSet : {true, false}) {
        SCOPED_TRACE(runtimeDirSet ? "XDG_RUNTIME_DIR set" : "no XDG_RUNTIME_DIR");
        const std::string folder = runtimeDirSet ? m_folders.RuntimeDir() : WithoutRuntimeDir();
        ClaimingProcess first;
        EXPECT_EQ(first.outcome(), SingleInstanceClaim::Outcome::Claimed) << first.path();
        EXPECT_EQ(FileMode(folder), 0700);
        EXPECT_EQ(FileMode(folder + "/" + kName + ".lock"), 0600);
        {
            ClaimingProcess second;
            EXPECT_EQ(second.outcome(), SingleInstanceClaim::Outcome::HeldByAnother);
        }
        first.End();
        ClaimingProcess again;
        EXPECT_EQ(again.outcome(), SingleInstanceClaim::Outcome::Claimed) << again.path();
    }
}

// A runtime folder another user could have made, or can change, holds no lock:
// the start is told which folder stands in the way and why, and nothing is
// made in it or through it.
TEST_F(SingleInstanceLockTest, ARuntimeFolderThatIsNotPlainlyOursIsRefusedAndReported)
{
    const std::string elsewhere = m_folders.Root() + "/elsewhere";
    const struct {
        const char* name;
        bool runtimeDirSet;
        std::function<void(const std::string& folder)> make;
        FileError error;
        bool needsRoot;
    } cases[] = {
        {"XDG_RUNTIME_DIR is a symbolic link", true,
         [&](const std::string& folder) {
             fs::remove(folder);
             fs::create_directory_symlink(elsewhere, folder);
         },
         FileError::SymbolicLink, false},
        {"the fallback folder is a symbolic link", false,
         [&](const std::string& folder) { fs::create_directory_symlink(elsewhere, folder); },
         FileError::SymbolicLink, false},
        {"everyone may write to the fallback folder", false,
         [&](const std::string& folder) {
             ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
         },
         FileError::OthersMayWrite, false},
        {"the fallback folder is another user's", false,
         [&](const std::string& folder) {
             ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         },
         FileError::NotOurs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("skipped without root, who alone may give folders away: %s\n", c.name);
            continue;
        }
        fs::remove_all(elsewhere);
        ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
        ::setenv("XDG_RUNTIME_DIR", m_folders.RuntimeDir().c_str(), 1);
        const std::string folder = c.runtimeDirSet ? m_folders.RuntimeDir() : WithoutRuntimeDir();
        c.make(folder);

        ClaimingProcess start;
        EXPECT_EQ(start.outcome(), SingleInstanceClaim::Outcome::Unsafe);
        EXPECT_TRUE(start.ErrorIs(c.error));
        EXPECT_EQ(start.path(), folder);
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "a lock was made through the link";
        if (fs::is_directory(fs::symlink_status(folder))) {
            EXPECT_TRUE(fs::is_empty(folder)) << "a lock was made in the folder";
        }

        ::chmod(folder.c_str(), 0700);
        fs::remove(folder);
        if (c.runtimeDirSet) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        }
    }
}
