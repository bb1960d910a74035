// The desktop's media controls: the main window driven by a real MPRIS client
// (playerctl) over a private session bus, playing from the real stream server.
#include "platform/Resources.h"
#include "platform/detail/WindowQt.h"
#include "tests/support/ChannelServer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/MainWindowHarness.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/SpawnedCommand.h"
#include "tests/support/WindowDriver.h"
#include "ui/ResourceCopy.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

DemoServer*& g_server = ChannelServer();

// The demo loops' titles (tools/demo-server/channels.sh).
constexpr const char* kPub2Title = "Oak and Brass";

CString Wide(const std::string& ascii)
{
    return CString(std::u16string(ascii.begin(), ascii.end()));
}

// Pumps the window's events while waiting: the bus is served on this thread.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Wait(50);
    }
    return true;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

class MediaControlsTest : public ::testing::Test {
protected:
    // One session bus for the whole suite: the process keeps its first
    // connection to the session bus, so a bus per test would leave every
    // later test's window on a bus that is gone.
    static void SetUpTestSuite()
    {
        StartChannelServer();
        char folder[] = "/tmp/quorvane-bus-XXXXXX";
        if (!::mkdtemp(folder))
            return;
        s_busFolder = folder;
        const std::string busFile = s_busFolder + "/bus";
        try {
            // In a session of its own: the bus, its daemon and everything started
            // on it end together with it.
            s_bus = std::make_unique<SpawnedCommand>(
                std::vector<std::string>{"dbus-run-session", "--", "sh", "-c",
                                         "echo \"$DBUS_SESSION_BUS_ADDRESS\" >\"$1.new\" && mv \"$1.new\" \"$1\" "
                                         "&& exec sleep 2147483647",
                                         "bus", busFile},
                CommandOptions().OwnSession().OutputTo("/dev/null"));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return;
        }
        if (PollUntil([&] { return std::filesystem::exists(busFile); }, 20s))
            s_busAddress = Trimmed(ReadWholeFile(busFile));
    }

    static void TearDownTestSuite()
    {
        s_bus.reset();
        if (!s_busFolder.empty())
            std::filesystem::remove_all(s_busFolder);
        s_busAddress.clear();
        s_busFolder.clear();
        EndChannelServer();
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_busAddress.empty()) << "no session bus";
        // The user folders point the bus elsewhere for every test; this suite's tests use its own.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", s_busAddress.c_str(), 1);
    }

    // playerctl against this player; the window keeps serving the bus meanwhile.
    std::string Playerctl(const std::string& arguments)
    {
        // The arguments are written as on a command line, quotes and all.
        auto run = std::async(std::launch::async, [arguments] {
            return RunShell("playerctl -p quorvane " + arguments, CommandOptions().ErrorsIntoOutput());
        });
        EXPECT_TRUE(WaitUntil([&] { return run.wait_for(0s) == std::future_status::ready; }, 30s));
        const CommandResult result = run.get();
        const int status = result.status;
        const std::string& out = result.output;
        EXPECT_EQ(status, 0) << "playerctl " << arguments << ": " << out;
        return Trimmed(out);
    }

    // Sets the Volume property as a desktop does; value as dbus-send reads a double ("1e300", "inf").
    bool SetVolume(const std::string& value)
    {
        auto run = std::async(std::launch::async, [value] {
            return RunCommand({"dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.quorvane",
                               "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Set",
                               "string:org.mpris.MediaPlayer2.Player", "string:Volume", "variant:double:" + value},
                              CommandOptions().ErrorsIntoOutput());
        });
        if (!WaitUntil([&] { return run.wait_for(0s) == std::future_status::ready; }, 30s))
            return false;
        const CommandResult result = run.get();
        EXPECT_EQ(result.status, 0) << "Volume " << value << ": " << result.output;
        return result.status == 0;
    }

    // A property of the player interface, as dbus-send prints it ("boolean true").
    std::string Property(const std::string& name)
    {
        auto run = std::async(std::launch::async, [name] {
            return RunCommand({"dbus-send", "--session", "--print-reply=literal",
                               "--dest=org.mpris.MediaPlayer2.quorvane", "/org/mpris/MediaPlayer2",
                               "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                               "string:" + name},
                              CommandOptions().ErrorsIntoOutput())
                .output;
        });
        EXPECT_TRUE(WaitUntil([&] { return run.wait_for(0s) == std::future_status::ready; }, 30s));
        std::string reply = Trimmed(run.get());
        const auto start = reply.find("variant");
        if (start != std::string::npos)
            reply = reply.substr(start + 7);
        return reply.substr(reply.find_first_not_of(' ') == std::string::npos ? 0 : reply.find_first_not_of(' '));
    }

    // A method of the player interface, called directly.
    void Call(const std::string& method)
    {
        auto run = std::async(std::launch::async, [method] {
            return RunCommand({"dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.quorvane",
                               "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player." + method},
                              CommandOptions().ErrorsIntoOutput());
        });
        EXPECT_TRUE(WaitUntil([&] { return run.wait_for(0s) == std::future_status::ready; }, 30s));
        const CommandResult result = run.get();
        const int status = result.status;
        const std::string& out = result.output;
        EXPECT_EQ(status, 0) << method << ": " << out;
    }

    // playerctl --follow in the background, writing each value it is told to a file.
    std::string Follow(const std::string& what)
    {
        const std::string file = m_folders.Root() + "/follow-" + what;
        m_followers.push_back(std::make_unique<SpawnedCommand>(
            std::vector<std::string>{"playerctl", "-p", "quorvane", "--follow", what},
            CommandOptions().OutputTo(file)));
        return file;
    }

    // The window goes on the bus once its first picture is made.
    static bool OnTheBus(const CQuorvaneDlg& dlg)
    {
        return WaitUntil([&] { return dlg.m_mediaControls && !dlg.m_mediaControls->BusName().empty(); }, 10s);
    }

    bool StatusBecomes(const std::string& status)
    {
        return WaitUntil([&] { return Playerctl("status") == status; }, 10s);
    }

    static bool ListenerOn(const std::string& mount)
    {
        const std::vector<std::string> logins = ListenersOn(*g_server, mount);
        return logins.size() == 1 && logins[0] == g_server->login() && ListenerCount(*g_server) == 1;
    }

    static std::unique_ptr<SpawnedCommand> s_bus;
    static std::string s_busFolder;
    static std::string s_busAddress;

    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};
    MessageBoxRecorder m_recorder;
    RunningChannelServer m_channelServer;
    // Declared last: they end first.
    std::vector<std::unique_ptr<SpawnedCommand>> m_followers;
};

std::unique_ptr<SpawnedCommand> MediaControlsTest::s_bus;
std::string MediaControlsTest::s_busFolder;
std::string MediaControlsTest::s_busAddress;

TEST_F(MediaControlsTest, PlayerctlDrivesTheWindowAndSeesWhatPlays)
{
    TestableQuorvaneDlg dlg;
    std::string statusLog;
    std::string volumeLog;
    const INT_PTR result = RunModal(
        dlg,
        [&] {
            ASSERT_TRUE(OnTheBus(dlg));
            dlg.m_editLogin.SetWindowTextW(Wide(g_server->login()));
            dlg.m_editPassword.SetWindowTextW(Wide(g_server->password()));
            ASSERT_EQ(SelectedItem(dlg.m_channelList), 0);

            EXPECT_EQ(Playerctl("-l"), "quorvane");
            EXPECT_EQ(Playerctl("status"), "Stopped");
            // Stopped on the first row: nowhere to go back to.
            EXPECT_EQ(Playerctl("metadata --format '{{mpris:trackid}}|{{xesam:title}}'"),
                      "'/org/quorvane/channel/0'|PUB 1");
            statusLog = Follow("status");
            volumeLog = Follow("volume");
            ASSERT_TRUE(WaitUntil([&] { return Lines(ReadWholeFile(statusLog)).size() == 1; }, 10s));

            Playerctl("play");
            EXPECT_TRUE(StatusBecomes("Playing"));
            EXPECT_TRUE(WaitUntil([] { return ListenerOn("/pub1.ogg"); }, 30s)) << "play did not reach the server";

            Playerctl("next");
            EXPECT_EQ(SelectedItem(dlg.m_channelList), 1) << "the selection did not follow";
            EXPECT_TRUE(WaitUntil([] { return ListenerOn("/pub2.ogg"); }, 30s)) << "next did not reach the server";
            EXPECT_EQ(Playerctl("status"), "Playing");

            Playerctl("volume 0.4");
            EXPECT_EQ(dlg.m_sliderVolume.GetPos(), 40);
            EXPECT_EQ(WindowText(dlg.m_lblVolumeValue), "40");
            EXPECT_EQ(Playerctl("volume"), "0.400000");

            // The channel, its cover as a private file, and the loop's own title.
            const int coverId = dlg.m_channelList.m_channels[1].imageId;
            const std::string cover =
                m_folders.CacheHome() + "/Quorvane/covers/cover-" + std::to_string(coverId) + ".jpg";
            EXPECT_TRUE(WaitUntil(
                [&] {
                    return Playerctl("metadata --format '{{xesam:title}}|{{xesam:album}}|{{mpris:artUrl}}'") ==
                           std::string(kPub2Title) + "|PUB 2|file://" + cover;
                },
                15s))
                << Playerctl("metadata");
            EXPECT_EQ(Playerctl("metadata mpris:trackid"), "'/org/quorvane/channel/1'");
            struct stat info {};
            ASSERT_EQ(::stat(cover.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u);
            HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(coverId), u"JPG");
            ASSERT_NE(resource, nullptr);
            const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, resource)));
            EXPECT_EQ(ReadWholeFile(cover), std::string(bytes, SizeofResource(nullptr, resource)));

            Playerctl("pause");
            EXPECT_TRUE(StatusBecomes("Paused"));
            Playerctl("play-pause");
            EXPECT_TRUE(StatusBecomes("Playing"));
            EXPECT_TRUE(WaitUntil([] { return ListenerOn("/pub2.ogg"); }, 30s));

            Playerctl("previous");
            EXPECT_EQ(SelectedItem(dlg.m_channelList), 0);
            EXPECT_TRUE(WaitUntil([] { return ListenerOn("/pub1.ogg"); }, 30s));
            // No wrap-around from the first row. playerctl, seeing CanGoPrevious
            // false, would not even ask: ask directly.
            EXPECT_EQ(Property("CanGoPrevious"), "boolean false");
            Call("Previous");
            EXPECT_EQ(SelectedItem(dlg.m_channelList), 0);
            EXPECT_TRUE(ListenerOn("/pub1.ogg"));

            Playerctl("stop");
            EXPECT_TRUE(StatusBecomes("Stopped"));
            EXPECT_TRUE(WaitUntil([] { return ListenerCount(*g_server) == 0; }, 30s)) << "stop left a listener";

            // The trackbar moved by hand is told to the desktop too.
            dlg.m_sliderVolume.SetPos(70);
            dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 70), 0);
            EXPECT_EQ(Playerctl("volume"), "0.700000");

            // Every change was announced, in order, without asking.
            EXPECT_TRUE(WaitUntil(
                [&] {
                    return Lines(ReadWholeFile(statusLog)) ==
                           std::vector<std::string>{"Stopped", "Playing", "Paused", "Playing", "Stopped"};
                },
                10s))
                << ReadWholeFile(statusLog);
            EXPECT_TRUE(WaitUntil(
                [&] {
                    const std::vector<std::string> seen = Lines(ReadWholeFile(volumeLog));
                    return seen.size() >= 3 && seen.front() == "1.000000" && seen[seen.size() - 2] == "0.400000" &&
                           seen.back() == "0.700000";
                },
                10s))
                << ReadWholeFile(volumeLog);

            // Quit as the close command: the settings are saved and the window ends.
            const int status = RunCommand({"dbus-send", "--session", "--type=method_call",
                                           "--dest=org.mpris.MediaPlayer2.quorvane", "/org/mpris/MediaPlayer2",
                                           "org.mpris.MediaPlayer2.Quit"},
                                          CommandOptions().ErrorsIntoOutput())
                                   .status;
            EXPECT_EQ(status, 0);
        },
        180000);
    EXPECT_NE(result, kTimedOut) << "Quit did not end the window";
    const QSettings settings(QString::fromStdString(m_folders.ConfigHome() + "/Quorvane/" + "media_controls_test.conf"),
                             QSettings::IniFormat);
    EXPECT_EQ(settings.value("Sound Value").toString(), "70") << m_window.SettingsFileText();
    EXPECT_EQ(settings.value("Selected Item").toString(), "0");
}

// Whatever a desktop sets the Volume to, the window ends at a volume it has:
// beyond either end at that end, never wrapped round to silence.
TEST_F(MediaControlsTest, AVolumeBeyondEitherEndStopsAtThatEnd)
{
    const struct {
        const char* value;
        int percent;
    } cases[] = {{"1e300", 100}, {"inf", 100}, {"1.5", 100}, {"-0.5", 0}, {"-inf", 0}, {"-1e300", 0}, {"0.3", 30}};
    TestableQuorvaneDlg dlg;
    const INT_PTR result = RunModal(
        dlg,
        [&] {
            ASSERT_TRUE(OnTheBus(dlg));
            for (const auto& c : cases) {
                SCOPED_TRACE(c.value);
                dlg.m_sliderVolume.SetPos(50);
                ASSERT_TRUE(SetVolume(c.value));
                EXPECT_TRUE(WaitUntil([&] { return dlg.m_sliderVolume.GetPos() == c.percent; }, 5s))
                    << "at " << dlg.m_sliderVolume.GetPos();
                EXPECT_EQ(WindowText(dlg.m_lblVolumeValue), std::to_string(c.percent));
            }
            // Not a number: nothing to go by, the volume stays.
            dlg.m_sliderVolume.SetPos(50);
            ASSERT_TRUE(SetVolume("nan"));
            EXPECT_EQ(dlg.m_sliderVolume.GetPos(), 50);
            dlg.EndDialog(IDCANCEL);
        },
        60000);
    EXPECT_NE(result, kTimedOut);
}

// Stopped on the last row there is nowhere further to go; the first row has
// nowhere to go back to; the desktop reads it from the selection as it stands.
TEST_F(MediaControlsTest, NextAndPreviousAreOfferedAsTheSelectionAllows)
{
    TestableQuorvaneDlg dlg;
    RunModal(
        dlg,
        [&] {
            ASSERT_TRUE(OnTheBus(dlg));
            CListCtrl& list = dlg.m_channelList;
            struct Row {
                int selected;
                const char* canGoNext;
                const char* canGoPrevious;
            };
            const Row rows[] = {{0, "true", "false"}, {5, "true", "true"}, {9, "false", "true"}, {-1, "false", "false"}};
            for (const Row& row : rows) {
                SCOPED_TRACE(row.selected);
                for (int i = 0; i < list.GetItemCount(); ++i)
                    list.SetItemState(i, 0, LVIS_SELECTED);
                if (row.selected >= 0)
                    list.SetItemState(row.selected, LVIS_SELECTED, LVIS_SELECTED);
                EXPECT_TRUE(WaitUntil(
                    [&] {
                        return Property("CanGoNext") == std::string("boolean ") + row.canGoNext &&
                               Property("CanGoPrevious") == std::string("boolean ") + row.canGoPrevious;
                    },
                    10s))
                    << Property("CanGoNext") << " " << Property("CanGoPrevious");
                // Previous on the first row, next on the last or with none selected:
                // asked anyway, nothing moves and nothing starts.
                if (row.selected == 5)
                    continue;
                Call(row.selected == 0 ? "Previous" : "Next");
                EXPECT_EQ(SelectedItem(list), row.selected);
                EXPECT_EQ(dlg.m_player->Address(), "");
                EXPECT_EQ(Playerctl("status"), "Stopped");
            }
            dlg.EndDialog(IDCANCEL);
        },
        60000);
}

// What the window tells the media controls, as they ask for it.
class AskedQuorvaneDlg : public TestableQuorvaneDlg {
public:
    int asked = 0;
    MediaState last;
    MediaState MediaStateNow() override
    {
        last = CQuorvaneDlg::MediaStateNow();
        ++asked;
        return last;
    }
};

// A row clicked with the mouse or reached with the keys reaches the desktop
// in the same step, through the list's notification: no timer is waited for.
TEST_F(MediaControlsTest, ARowClickedIsAnnouncedAtOnce)
{
    AskedQuorvaneDlg dlg;
    RunModal(
        dlg,
        [&] {
            ASSERT_TRUE(OnTheBus(dlg));
            ASSERT_NE(dlg.m_mediaControls, nullptr);
            ASSERT_FALSE(dlg.m_mediaControls->BusName().empty()) << "not on the bus";
            CListCtrl& list = dlg.m_channelList;
            CRect row;
            ASSERT_TRUE(list.GetItemRect(4, &row, LVIR_BOUNDS));
            const QRect client = platform::detail::ClientRectInWidget(list.m_hWnd);
            const int before = dlg.asked;
            Click(WidgetOf(list.m_hWnd), QPoint((row.left + row.right) / 2, (row.top + row.bottom) / 2) + client.topLeft());
            ASSERT_EQ(SelectedItem(list), 4);
            EXPECT_GT(dlg.asked, before);
            EXPECT_EQ(dlg.last.track, 4);
            EXPECT_TRUE(dlg.last.canGoPrevious);

            const int beforeKey = dlg.asked;
            PressKey(WidgetOf(list.m_hWnd), Qt::Key_Down);
            ASSERT_EQ(SelectedItem(list), 5);
            EXPECT_GT(dlg.asked, beforeKey);
            EXPECT_EQ(dlg.last.track, 5);
            dlg.EndDialog(IDCANCEL);
        },
        60000);
}

// The window goes on the bus after its first picture, by which time the
// remembered channel may already play: the desktop finds it as it is, without
// another announcement.
TEST_F(MediaControlsTest, AChannelPlayingOnStartIsWhatTheDesktopFindsOnTheBus)
{
    ASSERT_TRUE(m_window.RememberLogin(Wide(g_server->login()), Wide(g_server->password())));
    m_window.App().WriteProfileInt(u"", u"Play On Start", 1);
    m_window.App().WriteProfileInt(u"", u"Selected Item", 2);
    TestableQuorvaneDlg dlg;
    RunModal(
        dlg,
        [&] {
            ASSERT_TRUE(OnTheBus(dlg));
            ASSERT_FALSE(dlg.m_player->Address().empty()) << "did not play on start";
            EXPECT_EQ(Playerctl("status"), "Playing");
            EXPECT_EQ(Playerctl("metadata mpris:trackid"), "'/org/quorvane/channel/2'");
            EXPECT_EQ(Property("CanGoPrevious"), "boolean true");
            EXPECT_TRUE(WaitUntil([] { return ListenerOn("/pub3.ogg"); }, 30s));
            dlg.EndDialog(IDCANCEL);
        },
        60000);
}

class CoverCopyTest : public ::testing::Test {
protected:
    TempUserFolders m_folders;
};

// The desktop is given a cover as a file: made once under the user's cache
// folder, for the user alone; a damaged copy is made again, never half.
TEST_F(CoverCopyTest, WrittenOncePrivateAndWholeAndRemadeWhenDamaged)
{
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(140), u"JPG");
    ASSERT_NE(resource, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, resource)));
    const std::string picture(bytes, SizeofResource(nullptr, resource));
    const std::string expected = m_folders.CacheHome() + "/Quorvane/covers/cover-140.jpg";

    const std::string path = CachedResourceCopy(u"JPG", 140, "Quorvane/covers", "cover-140.jpg");
    ASSERT_EQ(path, expected);
    EXPECT_EQ(ReadWholeFile(path), picture);
    EXPECT_EQ(FileMode(path), 0600);
    EXPECT_EQ(FileMode(m_folders.CacheHome() + "/Quorvane/covers"), 0700);

    struct stat first {};
    ASSERT_EQ(::stat(path.c_str(), &first), 0);
    EXPECT_EQ(CachedResourceCopy(u"JPG", 140, "Quorvane/covers", "cover-140.jpg"), expected);
    struct stat second {};
    ASSERT_EQ(::stat(path.c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino) << "written again";

    {
        std::ofstream damaged(path, std::ios::trunc);
        damaged << "half";
    }
    EXPECT_EQ(CachedResourceCopy(u"JPG", 140, "Quorvane/covers", "cover-140.jpg"), expected);
    EXPECT_EQ(ReadWholeFile(path), picture);
    EXPECT_EQ(FileMode(path), 0600);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folders.CacheHome() + "/Quorvane/covers"),
                            std::filesystem::directory_iterator()),
              1);

    EXPECT_EQ(CachedResourceCopy(u"JPG", 9999, "Quorvane/covers", "none.jpg"), "");
    EXPECT_FALSE(std::filesystem::exists(m_folders.CacheHome() + "/Quorvane/covers/none.jpg"));
}
