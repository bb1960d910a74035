// The lock that keeps tests on the channel port apart, seen from another
// process as another test would meet it.
#include "tests/support/ChannelPortLock.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempUserFolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

// Whether another process could take the lock now, without waiting.
bool FreeForAnotherProcess()
{
    return RunCommand({"flock", "--nonblock", "--exclusive", ChannelPortLock::Path(), "true"}).status == 0;
}

// Waits for another process to take and release it: it comes free in the end.
bool TakenInTurnByAnotherProcess()
{
    return RunCommand({"flock", "--exclusive", "--timeout", "280", ChannelPortLock::Path(), "true"}).status == 0;
}

} // namespace

TEST(ChannelPortLockTest, AnotherProcessWaitsUntilTheLastHolderOfThisOneHasGone)
{
    auto first = std::make_unique<ChannelPortLock>();
    EXPECT_FALSE(FreeForAnotherProcess());
    // A second holder in the same process shares it instead of waiting for itself.
    auto second = std::make_unique<ChannelPortLock>();
    first.reset();
    EXPECT_FALSE(FreeForAnotherProcess()) << "let go while a holder remained";
    second.reset();
    EXPECT_TRUE(TakenInTurnByAnotherProcess());
}

TEST(ChannelPortLockTest, TheLockFileIsAPrivateFileOfThisUser)
{
    const ChannelPortLock lock;
    EXPECT_EQ(FileMode(ChannelPortLock::Path()) & 022, 0);
    EXPECT_EQ(RunCommand({"stat", "-c", "%u %F", ChannelPortLock::Path()}).output,
              std::to_string(::geteuid()) + " regular empty file\n");
}
