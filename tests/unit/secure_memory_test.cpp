#include "platform/SecureMemory.h"
#include "player/StreamAddress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a child that then aborts in a fresh folder with core files
// allowed; true when the system reports a core dumped.
bool AbortDumpsCore(void (*body)())
{
    char folder[] = "/tmp/quorvane-core-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder) != 0)
            _exit(2);
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &unlimited);
        body();
        std::abort();
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return WIFSIGNALED(status) && WCOREDUMP(status);
}

} // namespace

TEST(SecureMemory, WipesEveryByteAndNothingAround)
{
    char block[16];
    std::memset(block, 'x', sizeof block);
    SecureZeroMemory(block + 4, 8);
    EXPECT_EQ(std::string(block, 4), "xxxx");
    EXPECT_EQ(std::string(block + 4, 8), std::string(8, '\0'));
    EXPECT_EQ(std::string(block + 12, 4), "xxxx");
    SecureZeroMemory(nullptr, 4); // nothing to wipe: returns
}

TEST(SecureMemory, WipedTextsAreEmptyAndTheirBytesZero)
{
    std::string narrow = "sekret-has\xC5\x82o-1234567890";
    const char* narrowBytes = narrow.data();
    const std::size_t narrowSize = narrow.size();
    WipeText(narrow);
    EXPECT_TRUE(narrow.empty());
    // The buffer stays the string's own after clear(): it can be looked at.
    EXPECT_EQ(std::string(narrowBytes, narrowSize), std::string(narrowSize, '\0'));

    CString wide = u"sekret-hasło-1234567890";
    const std::size_t wideLength = static_cast<std::size_t>(wide.GetLength());
    const char16_t* wideChars = wide.GetBuffer();
    WipeText(wide);
    EXPECT_TRUE(wide.IsEmpty());
    EXPECT_EQ(std::u16string(wideChars, wideLength), std::u16string(wideLength, u'\0'));
}

// A process that has protected its memory leaves no core file behind, where
// the same crash without the protection does.
TEST(SecureMemory, ProtectedProcessDumpsNoCore)
{
    if (!AbortDumpsCore([] {}))
        GTEST_SKIP() << "this system writes no core files at all";
    EXPECT_FALSE(AbortDumpsCore([] { ProtectProcessMemory(); }));
}
