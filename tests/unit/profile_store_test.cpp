/*
 * Checks ProfileStore, which keeps numbers and texts by section and entry in a file named after
 * the application, inside a Quorvane folder under the config home. The fixture works in temporary
 * user folders. To see what really reached the disk and not what a store remembers,
 * ReadInFreshProcess starts this same program with QUORVANE_PROBE variables; the initializer of
 * g_isProbe notices them before main, prints the values and ends the process. Other tests write or
 * damage the file and its folder directly, then look at the values read, the results of writes,
 * the last error and the state of the folders.
 */
#include "platform/LastError.h"
#include "platform/ProfileStore.h"

#include "tests/support/RunCommand.h"
#include "tests/support/TempUserFolders.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What the probe prints for an entry that has no number. No test stores -7, so it cannot be taken
// for a stored value.
constexpr int kProbeDefault = -7;
// Tells a missing text from a stored empty one, which the probe prints as empty.
constexpr char16_t kProbeAbsent[] = u"(absent)";

// Makes a text one word without spaces or line breaks, so that it fits the probe's line format:
// "Hi" becomes "4869". Empty text becomes "-", because an empty field could not be read back.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: as a negative char, 0xc5 would index before the start of the
    // digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

// Kinds, modes, owners, sizes and link targets of everything under root.
std::string TreeListing(const std::string& root)
{
    std::string listing;
    std::error_code error;
    // The forms that take an error code end the listing where an error occurs instead of throwing;
    // a missing root gives an empty text.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat info {};
        // lstat describes a link itself and not what it points to, so swapping one for its target
        // shows in the listing.
        if (::lstat(it->path().c_str(), &info) != 0)
            continue;
        // Times and contents are not part of a line; the test that uses the listing compares the
        // file's contents separately.
        listing += it->path().string() + " " + std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " "
            + std::to_string(S_ISREG(info.st_mode) ? info.st_size : 0);
        if (S_ISLNK(info.st_mode))
            listing += " -> " + std::filesystem::read_symlink(it->path()).string();
        listing += "\n";
    }
    return listing;
}

// Reverses Hex, including "-" for empty text. std::stoi throws on a pair that does not start with
// a hex digit, so this is for the probe's own output.
std::string Unhex(const std::string& hex)
{
    if (hex == "-")
        return {};
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// When this program is started as a probe, it reads the named values the way a
// later run of the player would, prints them and ends before any test runs.
const bool g_isProbe = [] {
    // Runs while the program's global variables are initialised, before main. In a normal run the
    // variable is not set and the tests go on.
    const char* application = std::getenv("QUORVANE_PROBE_APPLICATION");
    if (!application)
        return false;
    const char* section = std::getenv("QUORVANE_PROBE_SECTION");
    const char* names = std::getenv("QUORVANE_PROBE_NAMES");
    ProfileStore store;
    store.SetRegistryKey(u"Quorvane", FromUtf8(application));
    const CString sectionText = FromUtf8(section ? section : "");
    std::istringstream lines(names ? names : "");
    // Names are separated by line breaks, so a name cannot contain one.
    for (std::string name; std::getline(lines, name);) {
        const CString entry = FromUtf8(name);
        // The store returns an unsigned number; the cast turns UINT_MAX back into -1 for printing.
        const int number = static_cast<int>(store.GetProfileIntW(sectionText, entry, kProbeDefault));
        const CString text = store.GetProfileStringW(sectionText, entry, kProbeAbsent);
        std::printf("%d %s\n", number, Hex(ToUtf8(text)).c_str());
    }
    // _Exit does not flush the standard streams, so without this the lines written to a pipe would
    // be lost.
    std::fflush(stdout);
    std::_Exit(0);
    return true;
}();

struct Probed {
    int number;
    std::string text; // UTF-8
};

// What a fresh process, with nothing cached, reads from the settings file.
std::vector<Probed> ReadInFreshProcess(const std::string& application, const std::string& section,
                                       const std::vector<std::string>& names)
{
    // The child is /proc/self/exe, this program again, and gets its names through the environment,
    // one per line as g_isProbe reads them.
    std::string joined;
    for (const std::string& name : names)
        joined += name + "\n";
    // Standard error stays apart: only the values come on standard output.
    const CommandResult probe = RunCommand(
        {"/proc/self/exe"}, CommandOptions().Environment({"QUORVANE_PROBE_APPLICATION=" + application,
                                                          "QUORVANE_PROBE_SECTION=" + section,
                                                          "QUORVANE_PROBE_NAMES=" + joined}));
    const std::string& output = probe.output;
    // The function returns a value, so ASSERT cannot be used; a failed probe is recorded and the
    // lines it printed are still returned.
    EXPECT_TRUE(probe.status == 0) << "probe status " << probe.status << "\n" << probe.errors;

    std::vector<Probed> results;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Probed probed{};
        std::string hex;
        // Reading by words is enough because Hex leaves no spaces in the text.
        fields >> probed.number >> hex;
        probed.text = Unhex(hex);
        results.push_back(probed);
    }
    // The results can be shorter than the names when the probe fails, so callers check the size
    // first or use at(), which throws instead of reading past the end.
    EXPECT_EQ(results.size(), names.size()) << output;
    return results;
}

// Gives each test a store of its own whose file lies in temporary folders.
class ProfileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store.SetRegistryKey(u"Quorvane", u"Quorvane");
        m_file = ToUtf8(m_store.GetFilePath());
        // Being fatal, this stops a test before it could write to a settings file outside the
        // temporary folders.
        ASSERT_EQ(m_file, m_folders.ConfigHome() + "/Quorvane/Quorvane.conf");
    }

    // Writes the file without the store, cutting off what it held. The folder gets whatever mode
    // the umask leaves, so a test that depends on the mode sets it itself.
    void WriteRawFile(const std::string& contents)
    {
        std::filesystem::create_directories(m_folders.ConfigHome() + "/Quorvane");
        std::ofstream(m_file, std::ios::binary) << contents;
    }

    // Members are built in this order and destroyed in reverse, so the folders are there before
    // the store and outlast it.
    TempUserFolders m_folders;
    ProfileStore m_store;
    std::string m_file;
};

TEST_F(ProfileStoreTest, IntegersComeBackAsStoredInALaterRun)
{
    // Includes both ends of the int range and -1, whose unsigned form is UINT_MAX.
    const int values[] = {0, 1, 100, -1, 10, INT_MIN, INT_MAX};
    std::vector<std::string> names;
    for (int value : values) {
        const std::string name = "Number " + std::to_string(value);
        ASSERT_TRUE(m_store.WriteProfileInt(u"", FromUtf8(name), value));
        names.push_back(name);
    }
    const std::vector<Probed> probed = ReadInFreshProcess("Quorvane", "", names);
    ASSERT_EQ(probed.size(), std::size(values));
    for (std::size_t i = 0; i < probed.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(probed[i].number, values[i]);
        // The default of 5 is none of the values, so a lost entry cannot pass for a stored one.
        EXPECT_EQ(static_cast<int>(m_store.GetProfileIntW(u"", FromUtf8(names[i]), 5)), values[i]);
    }
    // The result is unsigned: a stored -1 arrives as UINT_MAX, and callers who want the sign have
    // to cast.
    EXPECT_EQ(m_store.GetProfileIntW(u"", u"Number -1", 5), UINT_MAX);
}

TEST_F(ProfileStoreTest, TextsAndNonAsciiNamesComeBackAsStoredInALaterRun)
{
    struct Case {
        const char* name;
        const char* text;
    };
    // Many of these hold characters that mean something in an INI file: commas, a leading @,
    // quotes, semicolons, #, =, brackets, backslashes and spaces at the ends. Line breaks appear
    // in a text but in no name, since the probe gets its names one per line.
    const Case cases[] = {
        {"Hasło", "zażółć gęślą jaźń"},
        {"Login", "pub/1 user"},
        {"Sound Value", "a, b"},
        {"Zapisz", "@at the start"},
        {"Środek", "  spaces around  "},
        {"quotes", "say \"hi\"; x=1 # not a comment"},
        {"slashes", "back\\slash and /slash"},
        {"lines", "one\ntwo\tthree"},
        {"[General]", "[Section]"},
        {"emoji 🎵", "🎵 music"},
        {"empty", ""},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        ASSERT_TRUE(m_store.WriteProfileStringW(u"", FromUtf8(c.name), FromUtf8(c.text))) << c.name;
        names.push_back(c.name);
    }
    const std::vector<Probed> probed = ReadInFreshProcess("Quorvane", "", names);
    ASSERT_EQ(probed.size(), std::size(cases));
    for (std::size_t i = 0; i < probed.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(probed[i].text, cases[i].text);
    }
}

TEST_F(ProfileStoreTest, EmptyTextIsStoredAndReplacesTheOldValue)
{
    ASSERT_TRUE(m_store.WriteProfileStringW(u"", u"Login", u"someone"));
    ASSERT_TRUE(m_store.WriteProfileStringW(u"", u"Login", u""));
    // The default would come back if writing an empty text removed the entry; that is what a null
    // value does.
    EXPECT_EQ(ToUtf8(m_store.GetProfileStringW(u"", u"Login", u"absent")), "");
    const std::vector<Probed> probed = ReadInFreshProcess("Quorvane", "", {"Login"});
    ASSERT_EQ(probed.size(), 1u);
    // A missing entry would read as "(absent)" here.
    EXPECT_EQ(probed[0].text, "");
}

TEST_F(ProfileStoreTest, NullValueRemovesTheEntryAndNullEntryTheSection)
{
    ASSERT_TRUE(m_store.WriteProfileStringW(u"", u"Login", u"someone"));
    ASSERT_TRUE(m_store.WriteProfileInt(u"Window", u"Width", 300));
    ASSERT_TRUE(m_store.WriteProfileInt(u"Window", u"Height", 200));

    ASSERT_TRUE(m_store.WriteProfileStringW(u"", u"Login", nullptr));
    EXPECT_EQ(ToUtf8(m_store.GetProfileStringW(u"", u"Login", u"absent")), "absent");
    // Removing a top-level entry must leave the named sections alone.
    EXPECT_EQ(m_store.GetProfileIntW(u"Window", u"Width", 0), 300u);

    // With a null entry the whole section goes, both Width and Height, and the value argument is
    // null too.
    ASSERT_TRUE(m_store.WriteProfileStringW(u"Window", nullptr, nullptr));
    EXPECT_EQ(m_store.GetProfileIntW(u"Window", u"Width", 0), 0u);
    EXPECT_EQ(m_store.GetProfileIntW(u"Window", u"Height", 0), 0u);
    // The top level cannot be removed as a whole.
    EXPECT_FALSE(m_store.WriteProfileStringW(u"", nullptr, nullptr));
}

TEST_F(ProfileStoreTest, EmptySectionIsTheTopLevelAndDistinctFromNamedSections)
{
    // The same entry name in two sections, so a mix-up would show as a 3 in place of a 5 or the
    // other way round.
    ASSERT_TRUE(m_store.WriteProfileInt(u"", u"Selected Item", 3));
    ASSERT_TRUE(m_store.WriteProfileInt(u"Other", u"Selected Item", 5));
    EXPECT_EQ(m_store.GetProfileIntW(u"", u"Selected Item", 0), 3u);
    // A null section means the same as an empty one.
    EXPECT_EQ(m_store.GetProfileIntW(nullptr, u"Selected Item", 0), 3u);
    EXPECT_EQ(m_store.GetProfileIntW(u"Other", u"Selected Item", 0), 5u);
    EXPECT_EQ(m_store.GetProfileIntW(u"Missing", u"Selected Item", 0), 0u);
    const std::vector<Probed> probed = ReadInFreshProcess("Quorvane", "Other", {"Selected Item"});
    ASSERT_EQ(probed.size(), 1u);
    EXPECT_EQ(probed[0].number, 5);
}

TEST_F(ProfileStoreTest, AbsentValuesGiveDefaultsAndReadingCreatesNothing)
{
    EXPECT_EQ(m_store.GetProfileIntW(u"", u"Sound Value", 100), 100u);
    // A default of -1 also comes back as UINT_MAX.
    EXPECT_EQ(m_store.GetProfileIntW(u"", u"Selected Item", -1), UINT_MAX);
    EXPECT_EQ(ToUtf8(m_store.GetProfileStringW(u"", u"Login")), "");
    EXPECT_EQ(ToUtf8(m_store.GetProfileStringW(u"", u"Login", u"fallback")), "fallback");
    // Even the config home is missing still: it is created by the first write and not by building
    // the store or reading.
    EXPECT_FALSE(std::filesystem::exists(m_folders.ConfigHome()));

    // Now a file exists, and entries missing from it must still give their defaults.
    ASSERT_TRUE(m_store.WriteProfileInt(u"", u"Zapisz", 1));
    EXPECT_EQ(m_store.GetProfileIntW(u"", u"Sound Value", 100), 100u);
    EXPECT_EQ(ToUtf8(m_store.GetProfileStringW(u"", u"Hasło", u"fallback")), "fallback");
}

TEST_F(ProfileStoreTest, StoredTextThatIsNoNumberGivesTheDefault)
{
    struct Case {
        const char* stored; // as it stands in the file
        int expected;
    };
    // A number counts when the whole text is decimal and lies between -2147483648 and 4294967295.
    // The part above INT_MAX wraps, so 4294967295 reads as -1. One step beyond either end,
    // 4294967296 and -2147483649 give the default of 55, which no case stores.
    const Case cases[] = {
        {"7", 7},
        {"-1", -1},
        {"4294967295", -1},
        {"-2147483648", INT_MIN},
        {"", 55},
        {"abc", 55},
        {"12abc", 55},
        {"1.5", 55},
        {"0x10", 55},
        {"4294967296", 55},
        {"-2147483649", 55},
        {"99999999999999999999999", 55},
        {"1, 2", 55},
        {"@Rect(1 2 3 4)", 55},
        {"@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x10garbage)", 55},
    };
    // The top level stands under [General] in the file. Case i becomes entry "v" plus i, so the
    // v13 read at the end is the @Rect line; a case added before it would shift that number.
    std::string contents = "[General]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        contents += "v" + std::to_string(i) + "=" + cases[i].stored + "\n";
    WriteRawFile(contents);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].stored);
        const CString name = FromUtf8("v" + std::to_string(i));
        EXPECT_EQ(static_cast<int>(m_store.GetProfileIntW(u"", name, 55)), cases[i].expected);
    }
    // A value that is no text reads as the text default.
    EXPECT_EQ(ToUtf8(m_store.GetProfileStringW(u"", u"v13", u"fallback")), "fallback");
}

TEST_F(ProfileStoreTest, FileOfGarbageGivesDefaultsAndCanBeWrittenAgain)
{
    std::string garbage = "\xff\xfe[broken\n=\x00\x01\x02@Variant(\\xff)\n[[[\n";
    garbage.push_back('\0');
    garbage += "Zapisz\n\x80\x81";
    WriteRawFile(garbage);
    // The word Zapisz does occur in the garbage, but without a value, and must not be taken for a
    // setting.
    EXPECT_EQ(m_store.GetProfileIntW(u"", u"Zapisz", 0), 0u);
    EXPECT_EQ(ToUtf8(m_store.GetProfileStringW(u"", u"Login", u"none")), "none");
    // A file that cannot be understood does not block saving, and the value must be readable by a
    // fresh process afterwards.
    EXPECT_TRUE(m_store.WriteProfileInt(u"", u"Sound Value", 40));
    const std::vector<Probed> probed = ReadInFreshProcess("Quorvane", "", {"Sound Value"});
    ASSERT_EQ(probed.size(), 1u);
    EXPECT_EQ(probed[0].number, 40);
}

TEST_F(ProfileStoreTest, FolderInPlaceOfTheFileGivesDefaultsAndRefusesWrites)
{
    // Puts a folder at the exact path where the store expects its file.
    std::filesystem::create_directories(m_file);
    EXPECT_EQ(m_store.GetProfileIntW(u"", u"Sound Value", 100), 100u);
    EXPECT_EQ(ToUtf8(m_store.GetProfileStringW(u"", u"Login", u"none")), "none");
    EXPECT_FALSE(m_store.WriteProfileInt(u"", u"Sound Value", 40));
    EXPECT_FALSE(m_store.WriteProfileStringW(u"", u"Login", u"x"));
    EXPECT_TRUE(std::filesystem::is_directory(m_file));
}

TEST_F(ProfileStoreTest, UnreadableFileGivesDefaultsAndIsNotReplaced)
{
    ASSERT_TRUE(m_store.WriteProfileStringW(u"", u"Login", u"kept"));
    ASSERT_EQ(::chmod(m_file.c_str(), 0), 0);
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, where file modes do not stop reading";
    // Read by a fresh process, because m_store wrote the file itself and may still remember the
    // value.
    EXPECT_EQ(ReadInFreshProcess("Quorvane", "", {"Login"}).at(0).text, "(absent)");
    // Writing has to fail as well: a new file made without knowing the old contents would lose the
    // Login entry.
    EXPECT_FALSE(m_store.WriteProfileInt(u"", u"Sound Value", 40));
    ASSERT_EQ(::chmod(m_file.c_str(), 0600), 0);
    const std::vector<Probed> probed = ReadInFreshProcess("Quorvane", "", {"Login", "Sound Value"});
    ASSERT_EQ(probed.size(), 2u);
    EXPECT_EQ(probed[0].text, "kept");
    // The refused write left no trace, so the probe reports its own default.
    EXPECT_EQ(probed[1].number, kProbeDefault);
}

TEST_F(ProfileStoreTest, FileIsPrivateToTheUserAndReplacedWhole)
{
    ASSERT_TRUE(m_store.WriteProfileInt(u"", u"Zapisz", 1));
    EXPECT_EQ(FileMode(m_file), 0600);
    EXPECT_EQ(FileMode(m_folders.ConfigHome() + "/Quorvane"), 0700);
    // The config home was missing too, so the store created it and has to keep it private as well.
    EXPECT_EQ(FileMode(m_folders.ConfigHome()), 0700);

    // A file left readable by others is made private by the next write.
    ASSERT_EQ(::chmod(m_file.c_str(), 0644), 0);
    // Keeps the inode number for the comparison after the next write.
    struct stat before {};
    ASSERT_EQ(::stat(m_file.c_str(), &before), 0);
    ASSERT_TRUE(m_store.WriteProfileInt(u"", u"Zapisz", 0));
    EXPECT_EQ(FileMode(m_file), 0600);
    // Saving writes a new file and renames it over the old one.
    struct stat after {};
    ASSERT_EQ(::stat(m_file.c_str(), &after), 0);
    // The old file still exists while the new one is being written, so the two cannot share an
    // inode number. Equal numbers would mean the file was overwritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    // Nothing is left beside it.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_folders.ConfigHome() + "/Quorvane"))
        left.push_back(entry.path().filename().string());
    // A temporary or lock file left by saving would appear in this list.
    EXPECT_EQ(left, std::vector<std::string>{"Quorvane.conf"});
}

TEST_F(ProfileStoreTest, EachApplicationNameHasItsOwnFile)
{
    ProfileStore renamed;
    renamed.SetRegistryKey(u"Quorvane", u"Player2");
    EXPECT_EQ(ToUtf8(renamed.GetFilePath()), m_folders.ConfigHome() + "/Quorvane/Player2.conf");
    ASSERT_TRUE(m_store.WriteProfileInt(u"", u"Sound Value", 10));
    ASSERT_TRUE(renamed.WriteProfileInt(u"", u"Sound Value", 20));
    // Both files are read after both writes, so a value that landed in the other application's
    // file would show.
    EXPECT_EQ(ReadInFreshProcess("Quorvane", "", {"Sound Value"}).at(0).number, 10);
    EXPECT_EQ(ReadInFreshProcess("Player2", "", {"Sound Value"}).at(0).number, 20);
    EXPECT_TRUE(std::filesystem::is_regular_file(m_file));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_folders.ConfigHome() + "/Quorvane/Player2.conf"));
}

TEST_F(ProfileStoreTest, WithoutAUsableKeyReadsGiveDefaultsAndWritesFail)
{
    // Either name may spoil the key: an empty or null one, and one such as ".." or "a/b" that
    // would lead to another folder.
    const char16_t* badNames[][2] = {
        {u"", u"Quorvane"}, {u"Quorvane", u""}, {nullptr, u"Quorvane"}, {u"..", u"Quorvane"}, {u"Quorvane", u"a/b"},
    };
    for (const auto& names : badNames) {
        ProfileStore store;
        store.SetRegistryKey(names[0], names[1]);
        EXPECT_FALSE(store.HasKey());
        EXPECT_EQ(store.GetProfileIntW(u"", u"Sound Value", 100), 100u);
        EXPECT_FALSE(store.WriteProfileInt(u"", u"Sound Value", 1));
        EXPECT_FALSE(store.WriteProfileStringW(u"", u"Login", u"x"));
    }
    // The refused writes must not have created anything, neither directly under the temporary root
    // nor at the config home.
    EXPECT_FALSE(std::filesystem::exists(m_folders.Root() + "/Quorvane"));
    EXPECT_FALSE(std::filesystem::exists(m_folders.ConfigHome()));
}

// Whatever may not be trusted is neither read nor replaced, and a write says
// why and where; the obstacle itself is left exactly as it was.
TEST_F(ProfileStoreTest, UnsafeFolderOrFileIsNeitherReadNorReplaced)
{
    namespace fs = std::filesystem;
    const std::string folder = m_folders.ConfigHome() + "/Quorvane";
    const std::string elsewhere = m_folders.Root() + "/elsewhere";
    // The values differ from the defaults asked for below (0, "none" and 100), so anything taken
    // from the spoiled file shows. In the file the space in "Sound Value" is written as %20.
    const std::string stored = "[General]\nZapisz=1\nLogin=stored\nSound%20Value=33\n";
    const struct {
        const char* what;
        // Turns a good folder and file into the case's obstacle. An ASSERT inside it leaves this
        // function only, and the test goes on.
        std::function<void()> spoil;
        DWORD code;
        // Whether the error has to name the folder; otherwise it has to name the file.
        bool namesFolder;
        // Giving a file to another user needs root, so these cases are skipped for anyone else.
        bool needsRoot;
    } cases[] = {
        {"a folder everyone may write to",
         [&] { ASSERT_EQ(::chmod(folder.c_str(), 0777), 0); }, ERROR_FOLDER_NOT_PRIVATE, true, false},
        {"a folder its group may write to",
         [&] { ASSERT_EQ(::chmod(folder.c_str(), 0770), 0); }, ERROR_FOLDER_NOT_PRIVATE, true, false},
        {"a folder of another user",
         [&] { ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0); }, ERROR_NOT_OWNER_FILE, true, true},
        {"a symbolic link in the folder's place",
         [&] {
             // The good folder is moved and reached through the link, so the link itself is the
             // only thing wrong.
             fs::rename(folder, elsewhere);
             fs::create_directory_symlink(elsewhere, folder);
         },
         ERROR_SYMBOLIC_LINK, true, false},
        {"a symbolic link in the file's place",
         [&] {
             // Here too the target is a valid settings file of the same user, and only the link
             // stands in the way.
             fs::create_directories(elsewhere);
             fs::rename(m_file, elsewhere + "/target.conf");
             fs::create_symlink(elsewhere + "/target.conf", m_file);
         },
         ERROR_SYMBOLIC_LINK, false, false},
        {"a file of another user",
         [&] { ASSERT_EQ(::chown(m_file.c_str(), 65534, 65534), 0); }, ERROR_NOT_OWNER_FILE, false, true},
        {"a file over 1 MiB",
         [&] {
             // The padding alone has kMaxFileSize bytes, so together with the lines before it the
             // file exceeds the limit, while its beginning stays valid.
             std::ofstream out(m_file, std::ios::binary | std::ios::app);
             out << "Padding=\"" << std::string(ProfileStore::kMaxFileSize, 'x') << "\"\n";
         },
         ERROR_FILE_TOO_LARGE, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("skipped without root, who alone may give files away: %s\n", c.what);
            continue;
        }
        std::error_code ignored;
        // An earlier case may have moved the folder to elsewhere and left a link. remove_all
        // deletes a link without following it, so both places are cleared.
        fs::remove_all(m_folders.ConfigHome(), ignored);
        fs::remove_all(elsewhere, ignored);
        WriteRawFile(stored);
        // WriteRawFile leaves the mode to the umask; setting it makes sure that the case's own
        // change is the sole obstacle.
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        c.spoil();
        // Taken after the spoiling, since it is the spoiled state that has to survive the reads
        // and writes.
        const std::string listing = TreeListing(m_folders.Root());
        const std::string contents = ReadWholeFile(m_file);

        // A new store for each case, so nothing remembered from the one before can answer.
        ProfileStore store;
        store.SetRegistryKey(u"Quorvane", u"Quorvane");
        EXPECT_EQ(store.GetProfileIntW(u"", u"Zapisz", 0), 0u);
        EXPECT_EQ(ToUtf8(store.GetProfileStringW(u"", u"Login", u"none")), "none");
        EXPECT_EQ(store.GetProfileIntW(u"", u"Sound Value", 100), 100u);

        ::SetLastError(ERROR_SUCCESS);
        // The last error was cleared just before, so the code checked next must come from this
        // write and not from an earlier call.
        EXPECT_FALSE(store.WriteProfileInt(u"", u"Sound Value", 40));
        EXPECT_EQ(::GetLastError(), c.code) << ToUtf8(FormatErrorMessage(::GetLastError()));
        EXPECT_EQ(ToUtf8(GetLastErrorFile()), c.namesFolder ? folder : m_file);
        EXPECT_FALSE(store.WriteProfileStringW(u"", u"Login", u"other"));
        // An equal listing also means that no temporary file was left and no mode, owner or link
        // was changed.
        EXPECT_EQ(TreeListing(m_folders.Root()), listing);
        EXPECT_TRUE(ReadWholeFile(m_file) == contents) << "the file was changed";
    }
}

TEST_F(ProfileStoreTest, HardLinkedFileIsReplacedAndTheOtherLinkKeepsItsModeAndContents)
{
    const std::string victim = m_folders.Root() + "/victim";
    const std::string victimText = "[General]\nLogin=linked\n";
    std::ofstream(victim, std::ios::binary) << victimText;
    ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
    std::filesystem::create_directories(m_folders.ConfigHome() + "/Quorvane");
    ASSERT_EQ(::chmod((m_folders.ConfigHome() + "/Quorvane").c_str(), 0700), 0);
    // Victim and settings file are now two names for one inode, so a change of mode or contents
    // through one would show through the other.
    ASSERT_EQ(::link(victim.c_str(), m_file.c_str()), 0);

    // A second link does not stop the file from being read.
    EXPECT_EQ(ToUtf8(m_store.GetProfileStringW(u"", u"Login")), "linked");
    ASSERT_TRUE(m_store.WriteProfileStringW(u"", u"Login", u"saved"));

    // The new file must be private, but a chmod on the old one would have changed the victim too,
    // so its mode has to be 0644 still.
    EXPECT_EQ(FileMode(victim), 0644);
    EXPECT_EQ(ReadWholeFile(victim), victimText);
    struct stat victimInfo {}, fileInfo {};
    ASSERT_EQ(::stat(victim.c_str(), &victimInfo), 0);
    ASSERT_EQ(::stat(m_file.c_str(), &fileInfo), 0);
    EXPECT_NE(victimInfo.st_ino, fileInfo.st_ino);
    // Renaming the new file over the settings name took that name from the shared inode, which
    // leaves the victim as its single link.
    EXPECT_EQ(victimInfo.st_nlink, 1u);
    EXPECT_EQ(FileMode(m_file), 0600);
    EXPECT_EQ(ReadInFreshProcess("Quorvane", "", {"Login"}).at(0).text, "saved");
}

TEST_F(ProfileStoreTest, FileIsReadOnceAndAgainOnlyWhenItChanges)
{
    ASSERT_TRUE(m_store.WriteProfileStringW(u"", u"Login", u"first"));
    const std::string written = ReadWholeFile(m_file);
    struct stat before {};
    ASSERT_EQ(::stat(m_file.c_str(), &before), 0);

    // Other bytes of the same length in the same file with its old time: a
    // store that parsed the file again would see them.
    std::string changed = written;
    const auto at = changed.find("first");
    ASSERT_NE(at, std::string::npos);
    // Both words have five letters, so the file's size stays the same.
    changed.replace(at, 5, "other");
    {
        // Opening for reading and writing does not cut the file off or create another one, so the
        // inode stays the same as well.
        std::fstream out(m_file, std::ios::binary | std::ios::in | std::ios::out);
        out.write(changed.data(), static_cast<std::streamsize>(changed.size()));
    }
    // Size, inode and modification time now match the earlier state. The change time cannot be set
    // back this way, so a store that compared it too would read the file again and fail here.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_file.c_str(), times, 0), 0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(ToUtf8(m_store.GetProfileStringW(u"", u"Login")), "first");

    // A file that changed is read again.
    WriteRawFile("[General]\nLogin=\"by hand\"\n");
    // The quotes in the file mark off the text and are not part of the value.
    EXPECT_EQ(ToUtf8(m_store.GetProfileStringW(u"", u"Login")), "by hand");
}

} // namespace
