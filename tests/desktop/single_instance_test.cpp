// A second start of the player while one runs: the real executable twice on
// one virtual display with a window manager, with and without a session bus.
#include "tests/support/PlayerSession.h"
#include "tests/support/TempUserFolders.h"

#include <QSettings>
#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace {

struct SecondStartCase {
    const char* name;
    bool bus;
    // Only a bus carries the request to come forward; the lock alone just ends the second start.
    bool firstComesForward;
};

const SecondStartCase kCases[] = {
    {"session bus", true, true},
    {"no session bus", false, false},
};

} // namespace

class SingleInstanceTest : public ::testing::Test {
protected:
    std::string SettingsFile() const { return m_folders.ConfigHome() + "/Quorvane/Quorvane.conf"; }

    TempUserFolders m_folders;
    PlayerSession m_session{m_folders.Root() + "/session", {"wm"}};
};

TEST_F(SingleInstanceTest, ASecondStartEndsAtOnceAndBringsTheFirstWindowForward)
{
    for (const SecondStartCase& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.bus) {
            ASSERT_TRUE(m_session.Drive({"bus"}));
        }
        std::filesystem::create_directories(m_folders.ConfigHome() + "/Quorvane");
        {
            std::ofstream seeded(SettingsFile());
            seeded << "[General]\nSound%20Value=30\nSelected%20Item=4\n";
        }
        const std::string before = ReadWholeFile(SettingsFile());
        const auto written = std::filesystem::last_write_time(SettingsFile());

        ASSERT_TRUE(m_session.Drive({"launch", QUORVANE_EXECUTABLE}));
        ASSERT_TRUE(m_session.Drive({"active", "10"})) << "the window manager never activated the first window";
        ASSERT_TRUE(m_session.Drive({"blur"}));

        // Within a few seconds, status 0 (the step checks both).
        ASSERT_TRUE(m_session.Drive({"launch-again", QUORVANE_EXECUTABLE, "5"}));
        ASSERT_TRUE(m_session.Drive({"windows"}));
        EXPECT_EQ(std::stoi(m_session.Output()), 1) << "a second window came up";
        if (c.firstComesForward) {
            EXPECT_TRUE(m_session.Drive({"active", "5"}));
        }
        EXPECT_TRUE(m_session.Drive({"alive"})) << "the first player ended";
        EXPECT_EQ(ReadWholeFile(SettingsFile()), before);
        EXPECT_EQ(std::filesystem::last_write_time(SettingsFile()), written) << "the second start wrote the settings";

        // The first one goes on as before: its close command saves as usual.
        ASSERT_TRUE(m_session.Drive({"close", "20"}));
        EXPECT_EQ(QSettings(QString::fromStdString(SettingsFile()), QSettings::IniFormat).value("Zapisz").toString(),
                  QString("0"));

        // Once it has ended, a start is a first start again.
        ASSERT_TRUE(m_session.Drive({"launch", QUORVANE_EXECUTABLE}));
        ASSERT_TRUE(m_session.Drive({"close", "20"}));
        m_session.End();
        ASSERT_TRUE(m_session.Drive({"display", std::to_string(getpid()), "wm"}));
    }
}
