// The schedule in the settings file: readable lines beside the other values,
// damaged ones skipped and told, and files without a schedule as before.
#include "platform/ProfileStore.h"
#include "player/ScheduleSettings.h"

#include "tests/support/TempUserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Turns valid lines into a schedule for the tests to store. The check on problems does not stop
// the test, so a mistyped line fails it while the blocks that could be read are still returned.
Schedule Read(const std::vector<std::string>& lines)
{
    const ScheduleReading reading = ReadScheduleLines(lines);
    EXPECT_TRUE(reading.problems.empty());
    return reading.schedule;
}

} // namespace

class ScheduleSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store.SetRegistryKey(u"Quorvane", u"Quorvane");
        m_file = ToUtf8(m_store.GetFilePath());
    }

    // Puts exact text where the store keeps its settings, making the folder first because an
    // output stream does not create one. The unnamed stream closes at the end of its statement, so
    // the text is written out before a test reads it.
    void WriteRawFile(const std::string& contents)
    {
        std::filesystem::create_directories(std::filesystem::path(m_file).parent_path());
        std::ofstream(m_file, std::ios::binary) << contents;
    }

    // Declared before the store, so the folders are set up first and removed last.
    TempUserFolders m_folders;
    ProfileStore m_store;
    std::string m_file;
};

TEST_F(ScheduleSettingsTest, StoredAsReadableLinesAndReadBack)
{
    const std::vector<std::string> lines = {
        "Mon Tue Fri 20:00-02:00 channel 3 volume 60",
        "Sun 08:00-12:00 channel 10 volume 0",
    };
    // A value outside the schedule, checked at the end to show that storing the schedule keeps it.
    ASSERT_TRUE(m_store.WriteProfileInt(u"", u"Sound Value", 40));
    ASSERT_TRUE(WriteScheduleSettings(m_store, Read(lines)));

    const std::string file = ReadWholeFile(m_file);
    EXPECT_NE(file.find("[Schedule]\n1=\"Mon Tue Fri 20:00-02:00 channel 3 volume 60\"\n"
                        "2=\"Sun 08:00-12:00 channel 10 volume 0\"\n"),
              std::string::npos)
        << file;

    // A second store has to get the blocks from the file, not from anything the first still holds.
    ProfileStore again;
    again.SetRegistryKey(u"Quorvane", u"Quorvane");
    const ScheduleReading reading = ReadScheduleSettings(again);
    EXPECT_TRUE(reading.problems.empty());
    EXPECT_EQ(WriteScheduleLines(reading.schedule), lines);
    EXPECT_EQ(again.GetProfileIntW(u"", u"Sound Value", 100), 40u);
}

TEST_F(ScheduleSettingsTest, AShorterScheduleLeavesNoOldBlocks)
{
    // Going from three blocks to one must remove entries 2 and 3; left behind, they would be read
    // back as Monday blocks.
    ASSERT_TRUE(WriteScheduleSettings(m_store, Read({"Mon 08:00-09:00 channel 1 volume 10",
                                                      "Mon 09:00-10:00 channel 2 volume 20",
                                                      "Mon 10:00-11:00 channel 3 volume 30"})));
    ASSERT_TRUE(WriteScheduleSettings(m_store, Read({"Tue 08:00-09:00 channel 4 volume 40"})));
    const ScheduleReading reading = ReadScheduleSettings(m_store);
    EXPECT_EQ(WriteScheduleLines(reading.schedule), std::vector<std::string>{"Tue 08:00-09:00 channel 4 volume 40"});
    EXPECT_EQ(ReadWholeFile(m_file).find("2="), std::string::npos) << ReadWholeFile(m_file);

    // An empty schedule must clear entry 1 too.
    ASSERT_TRUE(WriteScheduleSettings(m_store, Schedule()));
    EXPECT_TRUE(ReadScheduleSettings(m_store).schedule.IsEmpty());
}

TEST_F(ScheduleSettingsTest, DamagedEntriesAreSkippedAndToldTheRestStays)
{
    // Entry 1 has no quotes and is still read. Entry 2 has the hour 26, entry 3 shares 11:00-12:00
    // with entry 1, and entry 4 must survive both.
    WriteRawFile("[General]\n"
                 "Sound Value=35\n"
                 "\n"
                 "[Schedule]\n"
                 "1=Mon 08:00-12:00 channel 1 volume 40\n"
                 "2=\"Mon 26:00-12:00 channel 1 volume 40\"\n"
                 "3=\"Mon 11:00-13:00 channel 2 volume 50\"\n"
                 "4=\"Fri 20:00-02:00 channel 3 volume 60\"\n");
    const ScheduleReading reading = ReadScheduleSettings(m_store);
    EXPECT_EQ(WriteScheduleLines(reading.schedule),
              (std::vector<std::string>{"Mon 08:00-12:00 channel 1 volume 40", "Fri 20:00-02:00 channel 3 volume 60"}));
    ASSERT_EQ(reading.problems.size(), 2u);
    EXPECT_EQ(reading.problems[0].line, 1u);
    EXPECT_EQ(reading.problems[0].reason, ScheduleLineProblem::Reason::Unreadable);
    EXPECT_EQ(reading.problems[1].line, 2u);
    EXPECT_EQ(reading.problems[1].reason, ScheduleLineProblem::Reason::Overlaps);
    EXPECT_EQ(m_store.GetProfileIntW(u"", u"Sound Value", 100), 35u);
}

TEST_F(ScheduleSettingsTest, AFileWithoutAScheduleReadsAsBefore)
{
    WriteRawFile("[General]\nSound Value=35\nSelected Item=2\n");
    const ScheduleReading reading = ReadScheduleSettings(m_store);
    EXPECT_TRUE(reading.schedule.IsEmpty());
    EXPECT_TRUE(reading.problems.empty());
    // The fallbacks 100 and 0 differ from the stored 35 and 2, so a lost value would show.
    EXPECT_EQ(m_store.GetProfileIntW(u"", u"Sound Value", 100), 35u);
    EXPECT_EQ(m_store.GetProfileIntW(u"", u"Selected Item", 0), 2u);
}
