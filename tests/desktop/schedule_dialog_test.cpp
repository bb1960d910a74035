// The schedule's dialogs as a person with a keyboard and a screen reader
// meets them: the real player on a virtual display with a window manager,
// the window menu opened with the context-menu key, a block added with
// mnemonics and typing alone while the accessibility bus tells where the
// focus went, OK, and the player killed at once: started again, the block is
// in the settings file and in the dialog. Every control of both dialogs has
// a role and a name.
#include "player/ChannelCatalogue.h"
#include "tests/support/PlayerSession.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/TempUserFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string FirstLine(const std::string& path)
{
    std::string line;
    std::ifstream file(path);
    std::getline(file, line);
    return line;
}

struct Accessible {
    std::string role, name, states;
};

} // namespace

class ScheduleDialogDesktopTest : public ::testing::Test {
protected:
    std::string SessionDir() const { return m_folders.Root() + "/session"; }

    // What tools/accessible.py says about the window titled title.
    CommandResult Read(const std::string& command, const std::string& title)
    {
        CommandOptions options;
        options.environment = {"DISPLAY=:" + FirstLine(SessionDir() + "/display"),
                               "DBUS_SESSION_BUS_ADDRESS=" + FirstLine(SessionDir() + "/bus")};
        return RunCommand({"/usr/bin/python3", QUORVANE_SOURCE_DIR "/tools/accessible.py", command, title},
                          options);
    }

    std::vector<Accessible> Tree(const std::string& title)
    {
        std::vector<Accessible> tree;
        const CommandResult result = Read("tree", title);
        EXPECT_EQ(result.status, 0) << result.Report();
        std::stringstream lines(result.output);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::stringstream parts(line);
            std::string field;
            while (std::getline(parts, field, '\t'))
                fields.push_back(field);
            fields.resize(4);
            tree.push_back({fields[1], fields[2], fields[3]});
        }
        return tree;
    }

    // The role and name of what has the focus in the window, "role\tname".
    std::string Focused(const std::string& title)
    {
        const CommandResult result = Read("focused", title);
        EXPECT_EQ(result.status, 0) << result.Report();
        std::string text = result.output;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // Every control the keyboard reaches has a role and a name.
    void ExpectEveryControlNamed(const std::string& title, std::size_t atLeast)
    {
        std::size_t controls = 0;
        for (const Accessible& object : Tree(title)) {
            if (object.role == "table cell" || ("," + object.states + ",").find(",focusable,") == std::string::npos)
                continue;
            ++controls;
            EXPECT_FALSE(object.role.empty() || object.role == "unknown") << "a control without a role: " << object.name;
            EXPECT_FALSE(object.name.empty()) << "an unnamed " << object.role << " in " << title;
        }
        EXPECT_GE(controls, atLeast) << title;
    }

    // Opens the schedule's dialog from the window menu, by keyboard alone.
    void OpenSchedule()
    {
        ASSERT_TRUE(m_session.Drive({"key", "Menu"}));
        ASSERT_TRUE(m_session.Drive({"key", "h", "wait-window", "Schedule", "20"}));
    }

    TempUserFolders m_folders;
    PlayerSession m_session{SessionDir(), {"wm", "bus", "accessibility"}};
};

TEST_F(ScheduleDialogDesktopTest, ABlockAddedByKeyboardSurvivesAKillRightAfterOk)
{
    ASSERT_TRUE(m_session.Drive({"launch", QUORVANE_EXECUTABLE}));
    OpenSchedule();
    ExpectEveryControlNamed("Schedule", 6);
    EXPECT_EQ(Focused("Schedule"), "tree\tBlocks of the week\t");

    ASSERT_TRUE(m_session.Drive({"key", "alt+a", "wait-window", "Schedule block", "20"}));
    ExpectEveryControlNamed("Schedule block", 13);
    const std::string firstChannel = ToUtf8(BuildChannelCatalogue()[0].name);
    // Each mnemonic reaches its control, which readers name as the dialog shows it.
    const struct {
        const char* keys;
        std::string focused; // role, name and caption
        const char* typed;   // replaces the field's text; null: nothing typed
    } steps[] = {
        {"alt+m", "check box\tMonday\t", nullptr},
        {"alt+a", "check box\tSaturday\t", nullptr},
        {"alt+s", "text\tStart (HH:MM):\tStart (HH:MM):", "08:15"},
        {"alt+e", "text\tEnd (HH:MM):\tEnd (HH:MM):", "09:45"},
        // Readers name a drop-down list by its choice and read its caption beside.
        {"alt+c", "combo box\t" + firstChannel + "\tChannel:", nullptr},
        {"alt+v", "text\tVolume (0-100):\tVolume (0-100):", "55"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        ASSERT_TRUE(m_session.Drive({"key", step.keys}));
        EXPECT_TRUE(PollUntil([&] { return Focused("Schedule block") == step.focused; }, 10s))
            << "the focus is on " << Focused("Schedule block");
        if (std::string(step.keys) == "alt+c") {
            ASSERT_TRUE(m_session.Drive({"key", "Down"}));
        }
        if (step.typed) {
            ASSERT_TRUE(m_session.Drive({"key", "ctrl+a", "type", step.typed}));
        }
    }
    m_session.Screenshot("schedule-block-dialog");
    // Enter is OK in the block's dialog, then in the schedule's.
    ASSERT_TRUE(m_session.Drive({"key", "Return"}));
    ASSERT_TRUE(PollUntil([&] { return Read("tree", "Schedule block").status != 0; }, 30s))
        << "the block's dialog is still open";
    m_session.Screenshot("schedule-dialog");
    ASSERT_TRUE(m_session.Drive({"key", "Return"}));

    // The player dies the moment the dialog is gone.
    const std::string settings = m_folders.ConfigHome() + "/Quorvane/Quorvane.conf";
    const std::string line = "Mon Sat 08:15-09:45 channel 2 volume 55";
    ASSERT_TRUE(PollUntil([&] { return FileText(settings).find(line) != std::string::npos; }, 20s))
        << FileText(settings);
    ASSERT_TRUE(m_session.Drive({"kill"}));
    EXPECT_NE(FileText(settings).find("[Schedule]"), std::string::npos) << FileText(settings);

    ASSERT_TRUE(m_session.Drive({"launch", QUORVANE_EXECUTABLE}));
    OpenSchedule();
    const std::string channel = ToUtf8(BuildChannelCatalogue()[1].name);
    std::vector<std::string> cells;
    for (const Accessible& object : Tree("Schedule")) {
        if (object.role == "table cell")
            cells.push_back(object.name);
    }
    EXPECT_EQ(cells, (std::vector<std::string>{"Mon Sat", "08:15-09:45", channel, "55"}));
    ASSERT_TRUE(m_session.Drive({"key", "Escape"}));
    ASSERT_TRUE(m_session.Drive({"close", "30"}));
}
