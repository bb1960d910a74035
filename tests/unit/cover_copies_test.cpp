// The covers given to the desktop as files: written only into folders the
// stream cache would use too, never through a link or into a folder others
// may change.
#include "services/CoverCopies.h"
#include "tests/support/TempUserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kPicture = std::string("\xff\xd8\xff\xe0", 4) + "a cover's bytes";

} // namespace

class CoverCopiesTest : public ::testing::Test {
protected:
    TempUserFolders m_folders;

protected:
    std::string CacheTop() const { return m_folders.CacheHome() + "/Quorvane"; }
    std::string Covers() const { return CacheTop() + "/covers"; }

    std::string Copy() const { return CoverCopy(kPicture.data(), kPicture.size(), "Quorvane/covers", "cover-1.jpg"); }
};

TEST_F(CoverCopiesTest, AFreshCopyIsPrivateAndWholeInFoldersMadeForIt)
{
    const std::string path = Copy();
    ASSERT_EQ(path, Covers() + "/cover-1.jpg");
    EXPECT_EQ(ReadWholeFile(path), kPicture);
    EXPECT_EQ(FileMode(path), 0600);
    EXPECT_EQ(FileMode(CacheTop()), 0700);
    EXPECT_EQ(FileMode(Covers()), 0700);
    EXPECT_EQ(CoverCopy(kPicture.data(), 0, "Quorvane/covers", "empty.jpg"), "");
    EXPECT_FALSE(fs::exists(Covers() + "/empty.jpg"));
}

// The player's cache folder, or its covers folder, not plainly the user's own:
// no copy, and nothing written there or where a link leads.
TEST_F(CoverCopiesTest, NoCopyIsWrittenThroughALinkOrIntoAFolderOthersMayChange)
{
    const std::string elsewhere = m_folders.Root() + "/elsewhere";
    const struct {
        const char* name;
        std::function<void()> make;
        std::string untouched; // a folder that must stay empty
    } cases[] = {
        {"the cache folder is a symbolic link",
         [&] { fs::create_directory_symlink(elsewhere, CacheTop()); }, elsewhere},
        {"everyone may write to the cache folder",
         [&] {
             fs::create_directories(CacheTop());
             ::chmod(CacheTop().c_str(), 0777);
         },
         CacheTop()},
        {"the covers folder is a symbolic link",
         [&] {
             fs::create_directories(CacheTop());
             ::chmod(CacheTop().c_str(), 0700);
             fs::create_directory_symlink(elsewhere, Covers());
         },
         elsewhere},
        {"everyone may write to the covers folder",
         [&] {
             fs::create_directories(Covers());
             ::chmod(CacheTop().c_str(), 0700);
             ::chmod(Covers().c_str(), 0777);
         },
         Covers()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_folders.CacheHome());
        fs::remove_all(elsewhere);
        fs::create_directories(m_folders.CacheHome());
        ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
        c.make();
        const int modeBefore = FileMode(c.untouched);

        EXPECT_EQ(Copy(), "");
        EXPECT_TRUE(fs::is_empty(c.untouched)) << "a copy was written";
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "something was written through the link";
        EXPECT_EQ(FileMode(c.untouched), modeBefore) << "the folder was changed";
    }
}
