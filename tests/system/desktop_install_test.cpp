// Installing the build into a prefix must give a Linux desktop what it needs to
// list and launch the player: the executable under bin/, a launcher entry under
// share/applications/ whose Exec and Icon name the installed files, and icons
// of the sizes their hicolor folders promise.
#include "tests/support/RunCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The shell's own lookup answers this: command -v exits with 0 when it finds the name.
bool OnPath(const std::string& program)
{
    return RunShell("command -v " + ShellQuoted(program)).status == 0;
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> ReadEntry(const fs::path& file)
{
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // A later group such as [Desktop Action Next] switches reading off again, so its Name
            // and Exec do not replace those of the main entry.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        // Split at the first equals sign, so later ones stay in the value: "Exec=player
        // --volume=5" gives the key "Exec" and the value "player --volume=5".
        const auto equals = line.find('=');
        if (inEntry && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

std::vector<std::string> SplitList(const std::string& value)
{
    std::vector<std::string> items;
    std::stringstream stream(value);
    std::string item;
    // Lists in desktop entries usually end with a semicolon; empty items are dropped, so
    // "Audio;Player;" gives two.
    while (std::getline(stream, item, ';'))
        if (!item.empty())
            items.push_back(item);
    return items;
}

// Width and height from a PNG's header chunk; zeros when it is not a PNG.
std::pair<unsigned, unsigned> PngSize(const fs::path& file)
{
    // Just enough for the size: 8 bytes of signature, 4 of chunk length, 4 of chunk type, then
    // width at offset 16 and height at 20. A shorter file makes the read fail and counts as no
    // PNG.
    unsigned char header[24] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(header), sizeof header);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!in || std::memcmp(header, kSignature, 8) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0)
        return {0, 0};
    // PNG stores numbers with the highest byte first: 00 00 01 00 is 256. Each byte is widened to
    // unsigned before the shift, so that a high bit does not land in the sign of an int.
    auto big = [&](int at) {
        return (unsigned(header[at]) << 24) | (unsigned(header[at + 1]) << 16) | (unsigned(header[at + 2]) << 8) |
               unsigned(header[at + 3]);
    };
    return {big(16), big(20)};
}

// The install runs once for the whole suite and its outcome is kept in static members; SetUp then
// checks it and reads the entry again for each test. The tests share the installed tree, so none
// of them may change it.
class DesktopInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Test executables are built at the top of the build tree.
        const fs::path buildDir = fs::read_symlink("/proc/self/exe").parent_path();
        // An array rather than a pointer to the literal, because mkdtemp writes the chosen name
        // into it.
        char pattern[] = "/tmp/quorvane-install.XXXXXX";
        if (!mkdtemp(pattern))
            return;
        s_prefix = pattern;
        if (!fs::exists(buildDir / "cmake_install.cmake")) {
            // The reason goes into output, which SetUp prints when its status check fails.
            s_install.output = "no cmake_install.cmake in " + buildDir.string();
            return;
        }
        // --prefix overrides the prefix the build was configured with, so the files go into the
        // temporary folder and not into the system.
        s_install = RunCommand({"cmake", "--install", buildDir.string(), "--prefix", s_prefix.string()},
                               CommandOptions().ErrorsIntoOutput());
    }

    static void TearDownTestSuite()
    {
        std::error_code ignored;
        // This also runs when no folder was made; the prefix is then still empty and there is
        // nothing to remove.
        if (!s_prefix.empty())
            fs::remove_all(s_prefix, ignored);
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // m_entry having been read from an existing file.
        ASSERT_EQ(s_install.status, 0) << s_install.output;
        m_entryFile = s_prefix / "share/applications/quorvane.desktop";
        ASSERT_TRUE(fs::is_regular_file(m_entryFile)) << s_install.output;
        m_entry = ReadEntry(m_entryFile);
    }

    static fs::path s_prefix;
    static CommandResult s_install;
    fs::path m_entryFile;
    std::map<std::string, std::string> m_entry;
};

fs::path DesktopInstall::s_prefix;
CommandResult DesktopInstall::s_install;

TEST_F(DesktopInstall, EntryDescribesTheApplication)
{
    const std::pair<const char*, const char*> expected[] = {
        {"Type", "Application"}, {"Name", "Quorvane"}, {"Icon", "quorvane"}, {"Terminal", "false"},
    };
    // operator[] adds an empty value for a missing key, so an absent key fails the comparison
    // under its own name. The map belongs to this one test, so the addition reaches no other.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(m_entry[key], value) << key;
    EXPECT_FALSE(m_entry["Comment"].empty());

    const std::vector<std::string> categories = SplitList(m_entry["Categories"]);
    // Order does not matter and further categories are allowed.
    for (const char* category : {"AudioVideo", "Audio", "Player"})
        EXPECT_NE(std::find(categories.begin(), categories.end(), category), categories.end()) << category;
}

TEST_F(DesktopInstall, EntryLaunchesTheInstalledExecutable)
{
    // Exec names a program found on the PATH: the one installed into bin/.
    const std::string exec = m_entry["Exec"];
    ASSERT_FALSE(exec.empty());
    // Arguments are cut off: "Quorvane %U" gives "Quorvane". Without a space find returns npos and
    // the whole text is taken.
    const std::string program = exec.substr(0, exec.find(' '));
    EXPECT_EQ(program.find('/'), std::string::npos) << "Exec must not name a build folder: " << exec;
    const fs::path installed = s_prefix / "bin" / program;
    ASSERT_TRUE(fs::is_regular_file(installed)) << installed;
    EXPECT_EQ(access(installed.c_str(), X_OK), 0) << installed;
}

TEST_F(DesktopInstall, IconsHaveTheSizeTheirFolderNames)
{
    // Icon holds a bare theme name, so the extension is added here: "quorvane" becomes
    // "quorvane.png".
    const std::string iconFile = m_entry["Icon"] + ".png";
    const fs::path themeDir = s_prefix / "share/icons/hicolor";
    std::vector<std::string> sizes;
    // directory_iterator throws on a missing folder. With this test sizes just stays empty, and
    // the check at the end reports the failure.
    if (fs::is_directory(themeDir)) {
        for (const auto& sizeDir : fs::directory_iterator(themeDir)) {
            const fs::path icon = sizeDir.path() / "apps" / iconFile;
            if (!fs::exists(icon))
                continue;
            const std::string folder = sizeDir.path().filename().string();
            sizes.push_back(folder);
            const auto [width, height] = PngSize(icon);
            // An image of 256 by 256 pixels must lie in the folder 256x256. A file that is not a
            // PNG yields "0x0" and so fails in a folder named for a real size.
            EXPECT_EQ(std::to_string(width) + "x" + std::to_string(height), folder) << icon;
        }
    }
    // The window's own 24 x 24 icon is always among them.
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), "24x24"), sizes.end()) << "no 24x24 " << iconFile;
}

TEST_F(DesktopInstall, EntryPassesTheDesktopValidator)
{
    if (!OnPath("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
    const CommandResult result =
        RunCommand({"desktop-file-validate", m_entryFile.string()}, CommandOptions().ErrorsIntoOutput());
    EXPECT_EQ(result.status, 0) << result.output;
    // The validator can exit with 0 and still print warnings or hints, so the output has to be
    // empty as well.
    EXPECT_EQ(result.output, "") << "warnings or hints from the validator";
}

} // namespace
