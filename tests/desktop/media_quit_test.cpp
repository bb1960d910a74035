// The desktop's Quit (MPRIS) ends the real player whatever it has open over
// its window, saving its settings as the close command does.
#include "tests/support/PlayerSession.h"
#include "tests/support/TempUserFolders.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

class MediaQuitTest : public ::testing::Test {
protected:
    TempUserFolders m_folders;

protected:
    std::string SettingsFile() const { return m_folders.ConfigHome() + "/Quorvane/Quorvane.conf"; }
};

TEST_F(MediaQuitTest, QuitEndsThePlayerAndSavesWhateverIsOpen)
{
    const struct {
        const char* name;
        // Makes the window menu's item open what stays up; then the steps that wait for it.
        std::string menuKey;
        std::vector<std::string> awaitOpen;
        bool autostartRefused;
    } cases[] = {
        // Writing the autostart entry fails (others may change the folder): a message box.
        {"a message box", "s", {"wait-box", "10"}, true},
        {"the About box", "a", {"wait-window", "About Quorvane", "10"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_folders.ConfigHome());
        if (c.autostartRefused) {
            fs::create_directories(m_folders.ConfigHome() + "/autostart");
            ::chmod((m_folders.ConfigHome() + "/autostart").c_str(), 0777);
        }
        PlayerSession session(m_folders.Root() + "/session-" + c.menuKey);
        ASSERT_TRUE(session.Drive({"window-manager", "bus", "launch", QUORVANE_EXECUTABLE}));
        ASSERT_TRUE(session.Drive({"window-menu", "5", "5", c.menuKey}));
        ASSERT_TRUE(session.Drive(c.awaitOpen));
        ASSERT_FALSE(fs::exists(SettingsFile())) << "saved before Quit";

        ASSERT_TRUE(session.Drive({"mpris", "Quit"}));
        const bool ended = session.Drive({"ended", "30"});
        EXPECT_TRUE(ended) << "Quit left the player running under " << c.name;
        if (!ended)
            continue;
        const QSettings settings(QString::fromStdString(SettingsFile()), QSettings::IniFormat);
        EXPECT_EQ(settings.value("Sound Value").toString(), "100") << "not saved:\n" << ReadWholeFile(SettingsFile());
    }
}
