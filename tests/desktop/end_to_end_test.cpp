// The built player as its users meet it: the real executable on a virtual X
// display, driven with the mouse and keyboard from outside, checked from
// outside through the streaming server and the settings it leaves behind.
#include "tests/support/ChannelServer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/PlayerSession.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempUserFolders.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSettings>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Channel addresses point at port 8000, so the server of these tests runs there
// (see ChannelServer.h).
DemoServer*& g_server = ChannelServer();

// Where to click, in client coordinates of the main window on the display.
struct ControlPoints {
    QPoint play, stop, previous, next;
    QPoint login, password, remember, volume;
    QPoint restaurant;    // the RESTAURANT row's name
    QRect passwordCaption;
    int listLeft = 0;     // the list's left edge: the frame width
};

} // namespace

class EndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartChannelServer(); }
    static void TearDownTestSuite() { EndChannelServer(); }

    // A screenshot of the whole display under the build folder.
    std::string Screenshot(const std::string& name) { return m_session.Screenshot("e2e-" + name); }

    // Where the controls stand in the running window, found by their names
    // for assistive technology.
    ControlPoints FindControls()
    {
        ControlPoints at;
        at.play = Centre("Play");
        at.stop = Centre("Stop");
        at.previous = Centre("Previous channel");
        at.next = Centre("Next channel");
        at.login = Centre("Login");
        at.password = Centre("Hasło");
        at.remember = Centre("Zapisz");
        at.volume = Centre("Volume");
        at.restaurant = Centre("RESTAURANT");
        at.passwordCaption = Locate("label", "Hasło");
        at.listLeft = Locate("tree", "Channels").x();
        return at;
    }

    QPoint Centre(const std::string& name)
    {
        int x = -1, y = -1;
        if (m_session.Drive({"centre", name}))
            std::sscanf(m_session.Output().c_str(), "%d %d", &x, &y);
        return QPoint(x, y);
    }

    QRect Locate(const std::string& role, const std::string& name)
    {
        int x = -1, y = -1, width = 0, height = 0;
        if (m_session.Drive({"locate", role, name}))
            std::sscanf(m_session.Output().c_str(), "%d %d %d %d", &x, &y, &width, &height);
        return QRect(x, y, width, height);
    }

    static std::string At(int coordinate) { return std::to_string(coordinate); }

    bool Click(const QPoint& at) { return m_session.Drive({"click", At(at.x()), At(at.y())}); }

    // Replaces the text of an edit box the way a person does.
    bool TypeInto(const QPoint& box, const std::string& text)
    {
        return m_session.Drive({"click", At(box.x()), At(box.y()), "key", "ctrl+a", "type", text});
    }

    static bool WaitForListener(const std::string& mount, const std::string& login)
    {
        return PollUntil([&] { return OnlyListener(*g_server, mount, login); }, 30s);
    }

    // The volume of the player's one stream on the sound server; -1 unless there is exactly one.
    int StreamVolume() const
    {
        const std::vector<SoundServer::Stream> streams = m_sound.Streams();
        return streams.size() == 1 && !streams[0].corked ? streams[0].volumePercent : -1;
    }

    bool WaitForStreamVolume(int volume) const
    {
        return PollUntil([&] { return StreamVolume() == volume; }, 10s);
    }

    static bool WaitForNoListener()
    {
        return PollUntil([] { return ListenerCount(*g_server) == 0; }, 30s);
    }

    // No message box shows up until the time is up.
    bool NoBoxUntil(std::chrono::steady_clock::time_point until)
    {
        while (std::chrono::steady_clock::now() < until) {
            if (!m_session.Drive({"no-box"}))
                return false;
            std::this_thread::sleep_for(200ms);
        }
        return m_session.Drive({"no-box"});
    }

    std::string SettingsFile() const { return m_folders.ConfigHome() + "/Quorvane/Quorvane.conf"; }

    QString Stored(const char* key) const
    {
        const QSettings settings(QString::fromStdString(SettingsFile()), QSettings::IniFormat);
        return settings.value(key).toString();
    }

    // The window manager's frame around the main window and where its client
    // area stands on the screen.
    struct FrameReport {
        int left = -1, right = -1, top = -1, bottom = -1;
        int clientX = -1, clientY = -1;
    };

    FrameReport ReadFrame()
    {
        FrameReport frame;
        if (m_session.Drive({"frame"}))
            std::sscanf(m_session.Output().c_str(), "%d %d %d %d %d %d", &frame.left, &frame.right, &frame.top,
                        &frame.bottom, &frame.clientX, &frame.clientY);
        return frame;
    }

    TempUserFolders m_folders;
    RunningChannelServer m_channelServer;
    // The player plays into a sound server of the test's own.
    SoundServer m_sound;
    // The controls are found through the desktop's accessibility, on a bus of the session's own.
    PlayerSession m_session{m_folders.Root() + "/session", {"bus", "accessibility"}};
};

namespace {

// Columns of the image with ink: pixels well darker than its first column's top.
std::vector<int> InkColumns(const QImage& image)
{
    const int background = image.pixelColor(0, 0).lightness();
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (background - image.pixelColor(x, y).lightness() > 60) {
                columns.push_back(x);
                break;
            }
        }
    }
    return columns;
}

} // namespace

// On a desktop with a window manager: the window opens framed and wholly on
// the screen, the list inset by the frame, the password caption whole; Enter
// in the password box plays, Escape ends nothing, a double-click plays its
// row, and a start stopped at once brings no error box.
TEST_F(EndToEndTest, UnderAWindowManagerEnterAndADoubleClickPlayAndNoKeyEndsTheWindow)
{
    const std::string login = g_server->login();
    const std::string password = g_server->password();
    ASSERT_TRUE(m_session.Drive({"window-manager", "launch", QUORVANE_EXECUTABLE}));
    const FrameReport frame = ReadFrame();
    // Openbox's frame: a title bar and a thin border.
    EXPECT_GT(frame.top, frame.bottom);
    EXPECT_GT(frame.left, 0);
    EXPECT_GT(frame.right, 0);
    // The title bar is on the screen: the client area is at least its height down.
    EXPECT_GE(frame.clientY, frame.top);
    EXPECT_GE(frame.clientX, frame.left);
    const int FW = frame.left + frame.right;
    const ControlPoints at = FindControls();
    {
        const QImage shown(QString::fromStdString(Screenshot("21-framed")));
        ASSERT_FALSE(shown.isNull());
        const QPoint client(frame.clientX, frame.clientY);
        // The list's border line stands FW in from the client area's left edge.
        EXPECT_EQ(at.listLeft, FW);
        const QPoint border = client + QPoint(at.listLeft, 300);
        EXPECT_EQ(QColor(shown.pixel(border)), QColor(100, 100, 100));
        EXPECT_NE(QColor(shown.pixel(border - QPoint(1, 0))), QColor(100, 100, 100));
        // "Hasło" whole: ink in the caption, none in its last column.
        const QImage caption = shown.copy(at.passwordCaption.translated(client));
        const std::vector<int> ink = InkColumns(caption);
        ASSERT_FALSE(ink.empty());
        EXPECT_LT(ink.back(), caption.width() - 1) << "the caption's right edge cuts a letter";
    }

    // The password, then Enter: the selected channel plays, the window stays.
    ASSERT_TRUE(TypeInto(at.login, login));
    ASSERT_TRUE(TypeInto(at.password, password));
    ASSERT_TRUE(m_session.Drive({"key", "Return"}));
    EXPECT_TRUE(WaitForListener("/pub1.ogg", login));
    ASSERT_TRUE(m_session.Drive({"alive"}));

    // Escape: nothing ends, the music goes on.
    ASSERT_TRUE(m_session.Drive({"key", "Escape"}));
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(m_session.Drive({"alive"})) << "Escape ended the player";
    EXPECT_TRUE(OnlyListener(*g_server, "/pub1.ogg", login));
    Screenshot("22-after-escape");

    // A double-click on RESTAURANT plays it.
    ASSERT_TRUE(m_session.Drive({"double-click", At(at.restaurant.x()), At(at.restaurant.y())}));
    EXPECT_TRUE(WaitForListener("/restaurant.ogg", login));
    Screenshot("23-double-clicked");

    // A start that can never play, stopped at once: no error box after six seconds.
    ASSERT_TRUE(TypeInto(at.password, "not-the-password"));
    const auto played = std::chrono::steady_clock::now();
    ASSERT_TRUE(Click(at.play));
    ASSERT_TRUE(Click(at.stop));
    EXPECT_LT(std::chrono::steady_clock::now() - played, 2s);
    EXPECT_TRUE(NoBoxUntil(played + 6500ms)) << "a start the user stopped was reported";
    EXPECT_TRUE(WaitForNoListener());

    // Left alone, the same start still ends in the box.
    ASSERT_TRUE(Click(at.play));
    ASSERT_TRUE(m_session.Drive({"wait-box", "20"}));
    Screenshot("24-error-box");
    ASSERT_TRUE(m_session.Drive({"close-box", "10", "alive"}));

    ASSERT_TRUE(m_session.Drive({"close", "30"}));
    EXPECT_EQ(Stored("Selected Item"), "3");
}

// No mouse at all: Tab to the boxes, the credentials typed, Tab round to the
// list, arrows to RESTAURANT and Enter play it; Space on the stop button stops.
TEST_F(EndToEndTest, UnderAWindowManagerTheKeyboardAlonePlaysAndStops)
{
    const std::string login = g_server->login();
    const std::string password = g_server->password();
    ASSERT_TRUE(m_session.Drive({"window-manager", "launch", QUORVANE_EXECUTABLE}));
    // The focus starts on the list; seven Tabs past the transport and the
    // volume reach the login box, one more the password box, two more go
    // past the check box round to the list.
    ASSERT_TRUE(
        m_session.Drive({"repeat", "7", "Tab", "type", login, "key", "Tab", "type", password, "repeat", "2", "Tab"}));
    ASSERT_TRUE(m_session.Drive({"repeat", "4", "Down", "key", "Return"}));
    EXPECT_TRUE(WaitForListener("/restaurant.ogg", login));
    Screenshot("25-keyboard-playing");
    // Three Tabs from the list: play, pause, stop.
    ASSERT_TRUE(m_session.Drive({"repeat", "3", "Tab", "key", "space"}));
    EXPECT_TRUE(WaitForNoListener());
    ASSERT_TRUE(m_session.Drive({"close", "30"}));
    EXPECT_EQ(Stored("Selected Item"), "3");
}


TEST_F(EndToEndTest, PlaysNextPreviousStopRefusesAWrongPasswordAndRemembersOverARestart)
{
    const std::string login = g_server->login();       // "bar/7"
    const std::string password = g_server->password(); // "demo@pass"
    const size_t logMark = AccessLogMark(*g_server);

    // First start, with no settings at all.
    ASSERT_TRUE(m_session.Drive({"launch", QUORVANE_EXECUTABLE}));
    ControlPoints at = FindControls();
    {
        const QImage shown(QString::fromStdString(Screenshot("01-opened")));
        ASSERT_FALSE(shown.isNull());
        // The window stands at the display's corner, client area first: the
        // logo's corner pixel, and the edit boxes where the layout puts them.
        const QImage logo(":/PNG/139");
        EXPECT_EQ(shown.pixel(5, 5) & 0xffffff, logo.pixel(5, 5) & 0xffffff);
        EXPECT_EQ(QColor(shown.pixel(at.login)), QColor(Qt::white));
        EXPECT_EQ(QColor(shown.pixel(at.password)), QColor(Qt::white));
    }

    // Login, password, remember, and the volume down to 40 with the keyboard.
    ASSERT_TRUE(TypeInto(at.login, login));
    ASSERT_TRUE(TypeInto(at.password, password));
    ASSERT_TRUE(Click(at.remember));
    ASSERT_TRUE(
        m_session.Drive({"click", At(at.volume.x()), At(at.volume.y()), "key", "Home", "repeat", "40", "Right"}));
    Screenshot("02-typed");

    // Play: the first channel, with the typed credentials, heard at the volume set.
    ASSERT_TRUE(Click(at.play));
    EXPECT_TRUE(WaitForListener("/pub1.ogg", login)) << "nobody listens to /pub1.ogg as " << login;
    EXPECT_TRUE(WaitForStreamVolume(40)) << "stream volume " << StreamVolume();
    Screenshot("03-playing-pub1");

    // The trackbar moved while the stream plays, and back.
    ASSERT_TRUE(
        m_session.Drive({"click", At(at.volume.x()), At(at.volume.y()), "key", "Home", "repeat", "75", "Right"}));
    EXPECT_TRUE(WaitForStreamVolume(75)) << "stream volume " << StreamVolume();
    ASSERT_TRUE(m_session.Drive({"key", "Home", "repeat", "40", "Right"}));
    EXPECT_TRUE(WaitForStreamVolume(40)) << "stream volume " << StreamVolume();

    // Next: the listener moves to the second channel.
    ASSERT_TRUE(Click(at.next));
    EXPECT_TRUE(WaitForListener("/pub2.ogg", login));
    // The first stream's connection ends a moment after the new one starts.
    EXPECT_TRUE(PollUntil([] { return ListenersOn(*g_server, "/pub1.ogg").empty(); }, 10s));
    Screenshot("04-next-pub2");

    // Previous: back to the first; no message box follows a working start.
    const auto previousPressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(Click(at.previous));
    EXPECT_TRUE(WaitForListener("/pub1.ogg", login));
    Screenshot("05-previous-pub1");
    EXPECT_TRUE(NoBoxUntil(previousPressed + 6500ms)) << "a working stream must not be reported";

    // Stop: the server loses its listener.
    ASSERT_TRUE(Click(at.stop));
    EXPECT_TRUE(WaitForNoListener());
    Screenshot("06-stopped");
    EXPECT_GE(CountRequests(*g_server, login, 200, "/pub1.ogg", logMark), 2);
    EXPECT_GE(CountRequests(*g_server, login, 200, "/pub2.ogg", logMark), 1);

    // A wrong password: next starts the second channel, the server refuses,
    // and the error box comes up over the window.
    const int refusedBefore = CountRequests(*g_server, login, 401, "/pub2.ogg");
    ASSERT_TRUE(TypeInto(at.password, "not-the-password"));
    ASSERT_TRUE(Click(at.next));
    ASSERT_TRUE(m_session.Drive({"wait-box", "20"}));
    Screenshot("07-error-box");
    EXPECT_GT(CountRequests(*g_server, login, 401, "/pub2.ogg"), refusedBefore);
    EXPECT_EQ(ListenerCount(*g_server), 0);
    ASSERT_TRUE(m_session.Drive({"close-box", "10", "alive"}));
    Screenshot("08-error-box-closed");

    // The right password again, then the close command.
    ASSERT_TRUE(TypeInto(at.password, password));
    ASSERT_TRUE(m_session.Drive({"close", "30"}));
    EXPECT_EQ(Stored("Zapisz"), "1");
    EXPECT_EQ(Stored("Login").toStdString(), login);
    const QString storedPassword = Stored("Hasło");
    EXPECT_TRUE(storedPassword.startsWith("qvp1:")) << storedPassword.toStdString();
    EXPECT_EQ(ReadWholeFile(SettingsFile()).find(password), std::string::npos) << "never stored in clear";
    EXPECT_EQ(Stored("Sound Value"), "40");
    EXPECT_EQ(Stored("Selected Item"), "1");

    // Second start: play without typing anything. The server sees the
    // remembered login and password on the remembered channel.
    ASSERT_TRUE(m_session.Drive({"launch", QUORVANE_EXECUTABLE}));
    at = FindControls();
    Screenshot("09-restarted");
    ASSERT_TRUE(Click(at.play));
    EXPECT_TRUE(WaitForListener("/pub2.ogg", login));
    EXPECT_TRUE(WaitForStreamVolume(40)) << "the remembered volume is not heard: " << StreamVolume();
    Screenshot("10-playing-remembered");
    ASSERT_TRUE(Click(at.stop));
    EXPECT_TRUE(WaitForNoListener());

    // Closed again untouched: what was shown is what was read, the volume included.
    ASSERT_TRUE(m_session.Drive({"close", "30"}));
    EXPECT_EQ(Stored("Zapisz"), "1");
    EXPECT_EQ(Stored("Login").toStdString(), login);
    EXPECT_TRUE(Stored("Hasło").startsWith("qvp1:"));
    EXPECT_EQ(Stored("Sound Value"), "40");
    EXPECT_EQ(Stored("Selected Item"), "1");
}

// A broken installation: the engine's plug-ins gone, or curl, which the player
// opens at the first play. The player still opens, play ends in the error box
// (no engine; no connection), and the player closes normally.
TEST_F(EndToEndTest, WithoutTheEnginePluginsOrCurlPlayShowsTheErrorBoxAndNothingCrashes)
{
    const auto libdir = [](const char* package) {
        const std::string output = RunCommand({"pkg-config", "--variable=libdir", package}).output;
        return output.substr(0, output.find('\n'));
    };
    const struct {
        const char* what;
        std::string hidden;
    } cases[] = {{"no-plugins", libdir("libvlc") + "/vlc/plugins"},
                 {"no-curl", libdir("libcurl") + "/" + QUORVANE_CURL_SONAME}};
    const int status = RunCommand({"unshare", "--mount", "--propagation", "private", "true"}).status;
    if (geteuid() != 0 || status != 0)
        GTEST_SKIP() << "covering a part of the installation needs a private mount namespace (root)";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(std::filesystem::exists(c.hidden)) << c.hidden;
        std::filesystem::remove(SettingsFile()); // each close writes its own
        const size_t logMark = AccessLogMark(*g_server);
        ASSERT_TRUE(m_session.Drive({"launch-hiding", c.hidden, QUORVANE_EXECUTABLE}));
        const ControlPoints at = FindControls();
        Screenshot(std::string("11-") + c.what + "-opened");
        ASSERT_TRUE(TypeInto(at.login, g_server->login()));
        ASSERT_TRUE(TypeInto(at.password, g_server->password()));
        for (int press = 0; press < 2; ++press) {
            SCOPED_TRACE(press);
            ASSERT_TRUE(Click(at.play));
            ASSERT_TRUE(m_session.Drive({"wait-box", "20"}));
            if (press == 0)
                Screenshot(std::string("12-") + c.what + "-error-box");
            ASSERT_TRUE(m_session.Drive({"close-box", "10", "alive"}));
        }
        EXPECT_EQ(ListenerCount(*g_server), 0);
        EXPECT_EQ(CountRequests(*g_server, g_server->login(), 200, "", logMark), 0)
            << "nothing can have fetched the stream";
        ASSERT_TRUE(m_session.Drive({"close", "30"}));
        // The close command saved as always.
        EXPECT_EQ(Stored("Selected Item"), "0");
        EXPECT_EQ(Stored("Sound Value"), "100");
    }
}
