// The window as assistive technology meets it: the real player on a virtual
// display with a session bus and the desktop's accessibility turned on, read
// and driven through the accessibility bus (AT-SPI) with its Python client, as
// a screen reader does.
#include "platform/CString.h"
#include "player/ChannelCatalogue.h"
#include "tests/support/PlayerSession.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/TempUserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct AccessibleObject {
    int depth = 0;
    std::string role;
    std::string name;
    std::string states; // comma-separated
    std::string value;

    bool Has(const std::string& state) const { return ("," + states + ",").find("," + state + ",") != std::string::npos; }
};

std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, separator))
        fields.push_back(field);
    if (!line.empty() && line.back() == separator)
        fields.emplace_back();
    return fields;
}

const AccessibleObject* Find(const std::vector<AccessibleObject>& tree, const std::string& role,
                             const std::string& name)
{
    for (const AccessibleObject& object : tree) {
        if (object.role == role && object.name == name)
            return &object;
    }
    return nullptr;
}

} // namespace

class AccessibilityTest : public ::testing::Test {
protected:

    // The main window's accessible objects, as the reader lists them; empty
    // when it could not read them.
    std::vector<AccessibleObject> Tree()
    {
        std::vector<AccessibleObject> tree;
        if (!m_session.Drive({"accessible-tree"}))
            return tree;
        std::stringstream lines(m_session.Output());
        std::string line;
        while (std::getline(lines, line)) {
            const std::vector<std::string> fields = Split(line, '\t');
            if (fields.size() != 5)
                continue;
            tree.push_back({std::stoi(fields[0]), fields[1], fields[2], fields[3], fields[4]});
        }
        return tree;
    }

    // The names of the list's rows, top to bottom, and which of them are selected.
    static std::vector<std::string> Rows(const std::vector<AccessibleObject>& tree, std::vector<bool>* selected)
    {
        std::vector<std::string> rows;
        for (const AccessibleObject& object : tree) {
            if (object.role != "table cell" || object.name.empty())
                continue;
            rows.push_back(object.name);
            if (selected)
                selected->push_back(object.Has("selected"));
        }
        return rows;
    }

    TempUserFolders m_folders;
    PlayerSession m_session{m_folders.Root() + "/session", {"bus", "accessibility"}};
};

TEST_F(AccessibilityTest, EveryControlIsNamedTheRowsReadAsChannelsAndNextChannelWorksThroughItsAction)
{
    std::filesystem::create_directories(m_folders.ConfigHome() + "/Quorvane");
    {
        std::ofstream seeded(m_folders.ConfigHome() + "/Quorvane/Quorvane.conf");
        seeded << "[General]\nSound%20Value=35\nSelected%20Item=0\n";
    }
    ASSERT_TRUE(m_session.Drive({"launch", QUORVANE_EXECUTABLE}));
    const std::vector<AccessibleObject> tree = Tree();
    ASSERT_FALSE(tree.empty());

    const struct {
        const char* role;
        const char* name;
    } controls[] = {
        {"push button", "Play"},
        {"push button", "Pause"},
        {"push button", "Stop"},
        {"push button", "Previous channel"},
        {"push button", "Next channel"},
        {"tree", "Channels"},
        {"slider", "Volume"},
        {"text", "Login"},
        {"password text", "Hasło"},
        {"check box", "Zapisz"},
    };
    for (const auto& control : controls) {
        SCOPED_TRACE(control.name);
        EXPECT_NE(Find(tree, control.role, control.name), nullptr) << "no " << control.role << " of that name";
    }
    // The trackbar tells its value, 0 to 100.
    if (const AccessibleObject* volume = Find(tree, "slider", "Volume")) {
        EXPECT_EQ(std::stod(volume->value), 35.0);
    }
    // No control the user can reach goes unnamed.
    for (const AccessibleObject& object : tree) {
        if (object.Has("focusable") && object.role != "table cell") {
            EXPECT_FALSE(object.name.empty()) << "an unnamed " << object.role;
        }
    }

    // Each row reads as its channel's name, in the catalogue's order.
    std::vector<std::string> channels;
    for (const ChannelEntry& channel : BuildChannelCatalogue())
        channels.push_back(ToUtf8(channel.name));
    ASSERT_EQ(channels.size(), 10u);
    std::vector<bool> selected;
    EXPECT_EQ(Rows(tree, &selected), channels);
    EXPECT_EQ(selected, std::vector<bool>({true, false, false, false, false, false, false, false, false, false}));

    // "Next channel" pressed through its action moves the selection to the next row.
    ASSERT_TRUE(m_session.Drive({"press", "Next channel"}));
    std::vector<bool> after;
    const bool moved = PollUntil(
        [&] {
            after.clear();
            Rows(Tree(), &after);
            return after.size() == 10 && !after[0] && after[1];
        },
        10s);
    EXPECT_TRUE(moved) << "the second row was not selected after the press";
    EXPECT_EQ(std::count(after.begin(), after.end(), true), 1);
}
