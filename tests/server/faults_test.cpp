// Faults the player meets in the field, each survived: the window keeps
// working, nothing crashes or hangs, and nothing the user keeps is lost.
#include "platform/DataProtection.h"
#include "platform/LastError.h"
#include "platform/detail/TestResources.h"
#include "platform/detail/WindowTesting.h"
#include "tests/support/ChannelPortLock.h"
#include "tests/support/ChannelServer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/MainWindowHarness.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/PidFile.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/WindowDriver.h"

#include <QCoreApplication>
#include <QWidget>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using platform::detail::MessageBoxRecord;
using Clock = std::chrono::steady_clock;

namespace {

// The suite's server on port 8000 (see ChannelServer.h).
DemoServer*& g_server = ChannelServer();

// Runs the action on the calling thread and returns whole milliseconds, rounded down. Used on a
// button press, it measures how long the handler kept the window from answering.
long long MillisecondsOf(const std::function<void()>& action)
{
    const auto start = Clock::now();
    action();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A handler that takes longer than this has hung on the network.
constexpr long long kPromptMs = 3000;

// Clicks the widget behind the button instead of calling the handler, so the press takes the way a
// user's press takes.
void ClickButton(CButtonST& button)
{
    Click(WidgetOf(button.GetSafeHwnd()));
}

} // namespace

// The main window against the demo server on port 8000.
class StreamFaultsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartChannelServer(); }
    static void TearDownTestSuite() { EndChannelServer(); }

    void TearDown() override
    {
        // Hidden pictures and the set desktop size are held outside the window and would otherwise
        // carry over into the next test.
        platform::detail::ResetTestResources();
        platform::detail::SetDesktopRect(nullptr);
        // A test that took a mount away leaves a whole server for the next one.
        if (m_serverChanged)
            g_server->stop();
    }

    // Plays and waits until the engine reports playback time and the server
    // shows the listener on the mount.
    static void ExpectPlays(TestableQuorvaneDlg& dlg, const std::string& mount)
    {
        // The flag is only read here, not cleared. A test that needs proof of sound from now on
        // sets it to false first, as the offline loops do.
        EXPECT_TRUE(WaitUntil([&] { return dlg.m_timeChanged.load(); }, 15000)) << "no playback time on " << mount;
        // Playback time alone could also come from the cache. The listener shown by the server
        // proves that the sound is live.
        EXPECT_TRUE(WaitUntil([&] { return OnlyListener(*g_server, mount, g_server->login()); }, 10000))
            << "the server shows no listener on " << mount;
    }

    // Declared before the window harness, which is built from a reference to it, and so destroyed
    // after it.
    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};
    MessageBoxRecorder m_recorder;
    RunningChannelServer m_channelServer;
    // To be set by a test that alters the server beyond starting and stopping it. TearDown then
    // stops the server, so the altered one is not used again.
    bool m_serverChanged = false;
};

// Takes one window through outage, return, a second outage ended by stop, and a new start. The
// steps depend on one another, since each begins in the state the one before left.
TEST_F(StreamFaultsTest, ServerGoneMidStreamTheCachePlaysTheTitleSaysSoAndLiveReturnsByItself)
{
    const std::string offline = "Quorvane \u2013 offline, playing from cache";
    TestableQuorvaneDlg dlg;
    const INT_PTR result = RunModal(
        dlg,
        [&] {
            // Kept from before the first play, so that the later checks can tell that exactly the
            // original title came back.
            const std::string title = WindowText(dlg);
            ASSERT_NE(title, offline);
            TypeCredentials(dlg, g_server->login(), g_server->password());
            ClickButton(dlg.m_btnPlay);
            ExpectPlays(dlg, "/pub1.ogg");
            // The watchdog has looked and found playback.
            ASSERT_TRUE(WaitUntil([&] { return !WatchdogArmed(dlg); }, 7000));

            // The server goes: the music goes on from the cache, the title says
            // so, and no box opens.
            g_server->stop();
            // The change of title may take a while, since the player first plays what it already
            // received.
            EXPECT_TRUE(WaitUntil([&] { return WindowText(dlg) == offline; }, 20000)) << WindowText(dlg);
            for (int second = 0; second < 3; ++second) {
                // Clearing the flag makes each round ask for a new report. Three rounds show that
                // time goes on, where a single look would be satisfied by an old report.
                dlg.m_timeChanged = false;
                EXPECT_TRUE(WaitUntil([&] { return dlg.m_timeChanged.load(); }, 2000)) << "silent while offline";
            }
            EXPECT_TRUE(m_recorder.boxes.empty());

            // It comes back: the same subscriber listens live again, untouched.
            g_server->start();
            ExpectPlays(dlg, "/pub1.ogg");
            EXPECT_TRUE(WaitUntil([&] { return WindowText(dlg) == title; }, 20000)) << WindowText(dlg);

            // Gone again, and stop pressed: the cache ends at once too.
            g_server->stop();
            EXPECT_TRUE(WaitUntil([&] { return WindowText(dlg) == offline; }, 20000)) << WindowText(dlg);
            // Stop must return promptly although the server it was connected to is gone and cannot
            // answer.
            EXPECT_LT(MillisecondsOf([&] { ClickButton(dlg.m_btnStop); }), kPromptMs);
            EXPECT_TRUE(WaitUntil([&] { return WindowText(dlg) == title; }, 2000)) << WindowText(dlg);
            // Half a second for reports already on their way. Only then is the flag cleared, and
            // it must stay false for the next second and a half.
            Wait(500);
            dlg.m_timeChanged = false;
            Wait(1500);
            EXPECT_FALSE(dlg.m_timeChanged) << "still sounding after stop";

            g_server->start();
            // Nothing starts by itself after a stop.
            Wait(1500);
            // The server is back and the player had time to connect, so a count of zero means that
            // stop also ended the attempts to reconnect.
            EXPECT_EQ(ListenerCount(*g_server), 0);
            ClickButton(dlg.m_btnPlay);
            ExpectPlays(dlg, "/pub1.ogg");
            EXPECT_TRUE(WaitUntil([&] { return !WatchdogArmed(dlg); }, 7000));
            EXPECT_TRUE(m_recorder.boxes.empty());
            ClickButton(dlg.m_btnStop);
            dlg.EndDialog(IDCANCEL);
        },
        150000);
    EXPECT_EQ(result, IDCANCEL);
}

// A window opened afresh while the server is down plays the channel from the
// cache an earlier run left: the title says so and no box opens, within the
// watchdog's five seconds; live returns by itself once the server does.
TEST_F(StreamFaultsTest, AFreshWindowWithTheServerDownPlaysTheCacheOfAnEarlierRunWithoutABox)
{
    const std::string offline = "Quorvane \u2013 offline, playing from cache";
    {
        TestableQuorvaneDlg dlg;
        const INT_PTR result = RunModal(
            dlg,
            [&] {
                TypeCredentials(dlg, g_server->login(), g_server->password());
                ClickButton(dlg.m_btnPlay);
                ExpectPlays(dlg, "/pub1.ogg");
                // Waits for a stock of sound before closing, because the second window has to play
                // from it for several seconds while the server is down.
                EXPECT_TRUE(WaitUntil([&] { return dlg.m_player->CacheBytes() > 40000; }, 20000));
                EXPECT_TRUE(dlg.m_player->CacheOnDisk());
                dlg.EndDialog(IDCANCEL);
            },
            40000);
        EXPECT_EQ(result, IDCANCEL);
    }
    g_server->stop();
    TestableQuorvaneDlg dlg;
    const INT_PTR result = RunModal(
        dlg,
        [&] {
            const std::string title = WindowText(dlg);
            TypeCredentials(dlg, g_server->login(), g_server->password());
            ClickButton(dlg.m_btnPlay);
            EXPECT_TRUE(WaitUntil([&] { return WindowText(dlg) == offline; }, 5000)) << WindowText(dlg);
            // The watchdog has looked and found playback.
            ASSERT_TRUE(WaitUntil([&] { return !WatchdogArmed(dlg); }, 7000));
            // This window is new and the server was down since before it opened, so a time report
            // can only come from the cache.
            EXPECT_TRUE(dlg.m_timeChanged.load());
            EXPECT_TRUE(m_recorder.boxes.empty());
            for (int second = 0; second < 3; ++second) {
                dlg.m_timeChanged = false;
                EXPECT_TRUE(WaitUntil([&] { return dlg.m_timeChanged.load(); }, 2000)) << "silent while offline";
            }

            g_server->start();
            ExpectPlays(dlg, "/pub1.ogg");
            EXPECT_TRUE(WaitUntil([&] { return WindowText(dlg) == title; }, 20000)) << WindowText(dlg);
            EXPECT_TRUE(m_recorder.boxes.empty());
            ClickButton(dlg.m_btnStop);
            dlg.EndDialog(IDCANCEL);
        },
        90000);
    EXPECT_EQ(result, IDCANCEL);
}

namespace {

// A server that takes connections and never answers them.
class SilentServer {
public:
    // Fakes a hung server by binding and listening without ever accepting. On the channel port it
    // first takes the port lock, as the members are set up before the constructor's body runs, and
    // it gives the lock back only after the socket is closed.
    explicit SilentServer(int port) : m_portLock(port == kChannelPort ? std::make_unique<ChannelPortLock>() : nullptr)
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        // The real server has just left the port. Without this option, connections still winding
        // down there could make bind fail.
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // No accept() is needed: the system completes connections for a listening socket by itself
        // and queues them, so a client connects and then waits in vain. A failure of either call
        // shows only through listening().
        m_listening = bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      listen(m_socket, 16) == 0;
    }
    ~SilentServer() { close(m_socket); }
    bool listening() const { return m_listening; }

private:
    // Null for other ports, which need no lock.
    std::unique_ptr<ChannelPortLock> m_portLock; // on the channel port only
    int m_socket = -1;
    bool m_listening = false;
};

} // namespace

// Runs the same course for a port that refuses at once and for one that leaves the client waiting.
// The user must see the same in both: one box for each start, and a window that keeps answering.
TEST_F(StreamFaultsTest, UnreachableServerIsReportedOncePerStartAndNothingHangs)
{
    const struct {
        const char* what;
        bool silent;
    } cases[] = {{"nothing listens on the port", false}, {"the port takes connections and never answers", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_recorder.boxes.clear();
        // Nothing cached of the channel, which would play instead (the case
        // before played it).
        std::error_code error;
        std::filesystem::remove_all(m_folders.CacheHome() + "/Quorvane", error);
        ASSERT_FALSE(error) << error.message();
        // Also frees port 8000, which the silent server takes in the second case.
        g_server->stop();
        std::unique_ptr<SilentServer> silent;
        if (c.silent) {
            silent = std::make_unique<SilentServer>(8000);
            ASSERT_TRUE(silent->listening());
        }
        // On the heap, so that the destruction of the window can be started at a chosen moment and
        // timed.
        auto dlg = std::make_unique<TestableQuorvaneDlg>();
        const INT_PTR result = RunModal(
            *dlg,
            [&] {
                TypeCredentials(*dlg, g_server->login(), g_server->password());
                // Two starts, each reported once, five seconds after it.
                for (size_t start = 1; start <= 2; ++start) {
                    SCOPED_TRACE(start);
                    EXPECT_LT(MillisecondsOf([&] { ClickButton(dlg->m_btnPlay); }), kPromptMs);
                    // Compared with the number of the start, so a missing box and a second one for
                    // the same start both fail.
                    EXPECT_TRUE(WaitUntil([&] { return m_recorder.boxes.size() == start; }, 8000));
                    // Once it has reported, the watchdog is off until the next start and cannot
                    // report the same failure again.
                    EXPECT_FALSE(WatchdogArmed(*dlg));
                }
                EXPECT_LT(MillisecondsOf([&] { ClickButton(dlg->m_btnStop); }), kPromptMs);

                // The server comes back: the same window plays.
                silent.reset();
                g_server->start();
                ClickButton(dlg->m_btnPlay);
                ExpectPlays(*dlg, "/pub1.ogg");
                EXPECT_TRUE(WaitUntil([&] { return !WatchdogArmed(*dlg); }, 7000));
                // Still the two boxes of the failed starts: one that succeeds adds none.
                EXPECT_EQ(m_recorder.boxes.size(), 2u);

                // A start that cannot connect, and the window closed at once.
                g_server->stop();
                if (c.silent)
                    silent = std::make_unique<SilentServer>(8000);
                // The window closes 300 ms after this start, long before the watchdog's five
                // seconds, so the connection attempt is still open when the window goes.
                ClickButton(dlg->m_btnNext);
                Wait(300);
                dlg->EndDialog(IDCANCEL);
            },
            90000);
        EXPECT_EQ(result, IDCANCEL);
        // Closing tears the engine down while it still tries to connect.
        EXPECT_LT(MillisecondsOf([&] { dlg.reset(); }), kPromptMs);
        for (const MessageBoxRecord& box : m_recorder.boxes)
            EXPECT_EQ(box.caption, std::u16string(AfxGetAppName()));
        silent.reset();
    }
}

// Ends one channel's source process while the server itself stays up, so a single mount answers
// 404 and the others still play.
TEST_F(StreamFaultsTest, MissingMountIsReportedAndTheOtherChannelsPlay)
{
    // Take the source of "PUB 3" away: its mount is gone from the server.
    const std::string pidFile = g_server->directory() + "/run/ezstream-pub3.pid";
    const pid_t source = PidFrom(pidFile);
    // Needed before the kill: a pid of 0 or below would address a group of processes instead of
    // the one source.
    ASSERT_GT(source, 0) << pidFile;
    // Set before the signal is sent, so TearDown stops the server even if an assertion further
    // down ends the test early.
    m_serverChanged = true;
    ASSERT_EQ(kill(source, SIGTERM), 0);
    // The mount does not vanish at the moment the source is told to end, so the server is asked
    // until it answers 404.
    ASSERT_TRUE(PollUntil(
        [] {
            const std::string code =
                RunCommand({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "3", "-u",
                            g_server->login() + ":" + g_server->password(), g_server->url("/pub3.ogg")})
                    .output;
            return code == "404";
        },
        std::chrono::seconds(15)));
    // The curl requests above used the same login and left 404 entries of their own. The count is
    // taken after them, so any growth comes from the player.
    const int notFoundBefore = CountRequests(*g_server, g_server->login(), 404, "/pub3.ogg");

    TestableQuorvaneDlg dlg;
    RunModal(
        dlg,
        [&] {
            TypeCredentials(dlg, g_server->login(), g_server->password());
            // Rows count from 0, so this is the third channel, /pub3.ogg. Next then leads to row
            // 3, /restaurant.ogg.
            SelectRows(dlg.m_channelList, {2});
            ClickButton(dlg.m_btnPlay);
            EXPECT_TRUE(WaitUntil([&] { return m_recorder.boxes.size() == 1; }, 8000));
            EXPECT_GT(CountRequests(*g_server, g_server->login(), 404, "/pub3.ogg"), notFoundBefore);

            // Next: the neighbour plays, and its start is not reported.
            ClickButton(dlg.m_btnNext);
            ExpectPlays(dlg, "/restaurant.ogg");
            EXPECT_TRUE(WaitUntil([&] { return !WatchdogArmed(dlg); }, 7000));
            EXPECT_EQ(m_recorder.boxes.size(), 1u);
            ClickButton(dlg.m_btnStop);
            dlg.EndDialog(IDCANCEL);
        },
        60000);
}

// Counts what the server logs for a wrong password over three presses of play, both when the box
// appears and three seconds later.
TEST_F(StreamFaultsTest, RefusedCredentialsAreNotRetriedInAStorm)
{
    // A login of its own, so no request of another test can be counted under it.
    const std::string login = "storm/1";
    TestableQuorvaneDlg dlg;
    int refusedAtBox = 0;
    int refusedLater = 0;
    // Marks the present end of the access log, so that the counts below cover only what this test
    // adds.
    const size_t logMark = AccessLogMark(*g_server);
    RunModal(
        dlg,
        [&] {
            TypeCredentials(dlg, login, "wrong@password");
            // Three presses of play within ten seconds.
            for (int press = 0; press < 3; ++press) {
                ClickButton(dlg.m_btnPlay);
                // Shorter than the watchdog's five seconds, so each press comes before the start
                // ahead of it is judged. The presses fall at about 0, 3.5 and 7 seconds, and the
                // single box is due near 12.
                Wait(3500);
            }
            // Only the last start is looked at, five seconds after it.
            EXPECT_TRUE(WaitUntil([&] { return !m_recorder.boxes.empty(); }, 8000));
            refusedAtBox = CountRequests(*g_server, login, 401, "", logMark);
            // And nothing keeps knocking afterwards.
            Wait(3000);
            // Must equal the first count. Any retry within these three seconds would raise it.
            refusedLater = CountRequests(*g_server, login, 401, "", logMark);
            dlg.EndDialog(IDCANCEL);
        },
        60000);
    EXPECT_EQ(m_recorder.boxes.size(), 1u);
    std::printf("refused requests for 3 presses of play: %d\n", refusedAtBox);
    // Every press reaches the server once; a refused login is not asked again.
    EXPECT_EQ(refusedAtBox, 3);
    EXPECT_EQ(refusedLater, refusedAtBox);
    EXPECT_EQ(CountRequests(*g_server, login, 200, "", logMark), 0);
}

// Opens the window three times: with the pictures for reference, then without covers, faces and
// icon, and last without the logo too. Only the last one gives the layout of minus one.
TEST_F(StreamFaultsTest, EveryPictureMissingTheLayoutTakesMinusOneAndPlaybackWorks)
{
    const RECT fullHd{0, 0, 1920, 1080};
    // The layout depends on the size of the desktop, so it is fixed here and the positions below
    // hold on any machine.
    platform::detail::SetDesktopRect(&fullHd);
    // The frame of this kind of window, measured with the pictures present.
    int frameWidth = 0;
    {
        TestableQuorvaneDlg dlg;
        RunModal(dlg, [&] {
            CRect outer, client;
            dlg.GetWindowRect(&outer);
            dlg.GetClientRect(&client);
            // Border widths only, so the expected width of the window without a logo can be worked
            // out from it.
            frameWidth = outer.Width() - client.Width();
            dlg.EndDialog(IDCANCEL);
        });
    }
    ASSERT_GT(frameWidth, 0);

    // Covers, button faces and icon first: the rows and buttons are drawn without them.
    for (int id = 159; id <= 164; ++id)
        platform::detail::HideTestResource(u"PNG", id);
    // Hidden pictures stay hidden for each window opened after this, until TearDown resets them.
    for (int id = 140; id <= 149; ++id)
        platform::detail::HideTestResource(u"JPG", id);
    platform::detail::HideTestResource(u"ICON", 128);
    {
        TestableQuorvaneDlg dlg;
        RunModal(dlg, [&] {
            EXPECT_EQ(dlg.m_channelList.GetItemCount(), 10);
            // grab() renders the widget into an image, which makes the drawing code run here with
            // the pictures missing.
            EXPECT_FALSE(WidgetOf(dlg.GetSafeHwnd())->grab().isNull());
            EXPECT_FALSE(WidgetOf(dlg.m_channelList.GetSafeHwnd())->grab().isNull());
            dlg.EndDialog(IDCANCEL);
        });
    }

    // And the logo: nothing left to draw.
    platform::detail::HideTestResource(u"PNG", 139);
    TestableQuorvaneDlg dlg;
    RunModal(
        dlg,
        [&] {
            // The width reported for a logo that was not loaded. The layout calculates with it as
            // it is, which is where the minus ones below come from.
            EXPECT_EQ(dlg.m_logo.GetWidth(), -1);
            CRect window, list, button;
            dlg.GetWindowRect(&window);
            // The client area is as wide as the logo, so the window is the frame plus -1.
            EXPECT_EQ(window.Width(), frameWidth - 1);
            dlg.m_channelList.GetWindowRect(&list);
            dlg.ScreenToClient(&list);
            EXPECT_EQ(list.top, -1);
            EXPECT_EQ(list.bottom, 640);
            EXPECT_EQ(dlg.m_channelList.GetItemCount(), 10);
            CButtonST* const buttons[] = {&dlg.m_btnPlay, &dlg.m_btnPause, &dlg.m_btnStop, &dlg.m_btnPrevious,
                                          &dlg.m_btnNext};
            for (int i = 0; i < 5; ++i) {
                SCOPED_TRACE(i);
                buttons[i]->GetWindowRect(&button);
                dlg.ScreenToClient(&button);
                // Faces of -1 x -1: (640 - 45) + (810 + 1 - 640) / 2, steps of -1 + 15.
                EXPECT_EQ(button.top, 680);
                // Each step is -1 + 15 = 14, so the five buttons start 37, 51, 65, 79 and 93 to
                // the right of the list's left edge.
                EXPECT_EQ(button.left, list.left + 37 + i * 14);
                EXPECT_EQ(button.Width(), 4);
            }

            // The buttons have no face, and playback does not need one.
            TypeCredentials(dlg, g_server->login(), g_server->password());
            // The handlers are called directly, so playback is tested here apart from clicks on
            // buttons that have no face.
            dlg.OnBnClickedPlay();
            ExpectPlays(dlg, "/pub1.ogg");
            dlg.OnBnClickedPause();
            dlg.OnBnClickedStop();
            dlg.m_sliderVolume.SetPos(25);
            dlg.SendMessage(WM_CLOSE);
        },
        30000);
    // The value read when nothing was saved would be 0, so 25 shows that closing the window stored
    // the slider.
    EXPECT_EQ(static_cast<int>(m_window.App().GetProfileIntW(u"", u"Sound Value", 0)), 25);
    EXPECT_TRUE(m_recorder.boxes.empty());
}

// Compares threads and descriptors of the process before and after the clicks, so a start that is
// never cleaned up shows even if the window still works.
TEST_F(StreamFaultsTest, FiveHundredRapidClicksAcrossTheTransportLeaveAWorkingWindow)
{
    TestableQuorvaneDlg dlg;
    ProcessCounts before, after;
    const INT_PTR result = RunModal(
        dlg,
        [&] {
            TypeCredentials(dlg, g_server->login(), g_server->password());
            // The engine's own threads come with the first stream.
            ClickButton(dlg.m_btnPlay);
            ExpectPlays(dlg, "/pub1.ogg");
            ClickButton(dlg.m_btnStop);
            // The first stream has to be fully gone before counting. Otherwise its threads and
            // sockets would raise the baseline and could hide a leak.
            ASSERT_TRUE(WaitUntil([&] { return ListenerCount(*g_server) == 0; }, 10000));
            before = CountsOfThisProcess();

            CButtonST* const buttons[] = {&dlg.m_btnPlay, &dlg.m_btnPause, &dlg.m_btnStop, &dlg.m_btnPrevious,
                                          &dlg.m_btnNext};
            // A fixed seed gives the same 500 clicks on each run, so a failure can be repeated.
            std::mt19937 pick(500);
            for (int click = 0; click < 500; ++click) {
                ClickButton(*buttons[pick() % 5]);
                // Lets the window handle what a click queued before the next one comes. Without
                // it, posted work would pile up until after the last click.
                QCoreApplication::processEvents();
            }

            // Still one channel selected and the window answering.
            ASSERT_EQ(SelectedItems(dlg.m_channelList).size(), 1u);
            ClickButton(dlg.m_btnStop);
            // The engine winds down what the clicks started.
            EXPECT_TRUE(SettlesBackTo(before, &after, 15000))
                << "threads " << before.threads << " -> " << after.threads << ", descriptors " << before.descriptors
                << " -> " << after.descriptors;

            // The selected channel still plays.
            const int row = SelectedItem(dlg.m_channelList);
            // Indexed by the row of the channel list, so the order must be that of the list. The
            // clicks on previous and next can end on any of the ten rows.
            static const char* const kMounts[] = {"/pub1.ogg", "/pub2.ogg", "/pub3.ogg", "/restaurant.ogg", "/shop.ogg",
                                                  "/chillout_delicate.ogg", "/chillout_lux.ogg", "/fitness.ogg",
                                                  "/outlet.ogg", "/Christmas.ogg"};
            // Guards the index: with no row selected there would be no valid entry to read from
            // the table.
            ASSERT_GE(row, 0);
            ClickButton(dlg.m_btnPlay);
            ExpectPlays(dlg, kMounts[row]);
            ClickButton(dlg.m_btnStop);
            dlg.EndDialog(IDCANCEL);
        },
        120000);
    EXPECT_EQ(result, IDCANCEL);
}

// Faults of the user's files, no server needed.
class UserFileFaultsTest : public ::testing::Test {
protected:
    // The one box that must have come, naming the file and the reason.
    void ExpectOneSaveBox(const std::string& file, DWORD reason)
    {
        // An ASSERT, because the lines below read the first box and must not run without one.
        ASSERT_EQ(m_recorder.boxes.size(), 1u);
        const std::string text = ToUtf8(CString(m_recorder.boxes[0].text));
        // The line break is part of the search, so the path has to end there. A box naming the
        // file inside the folder does not pass when the folder itself is expected.
        EXPECT_NE(text.find("Plik: " + file + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Przyczyna: " + ToUtf8(FormatErrorMessage(reason))), std::string::npos) << text;
        EXPECT_EQ(m_recorder.boxes[0].type, MB_OK | MB_ICONERROR);
        EXPECT_NE(m_recorder.boxes[0].owner, nullptr) << "the box stands over the window";
    }

    std::string SettingsPath() const { return SettingsFolder() + "/" + ToUtf8(AfxGetAppName()) + ".conf"; }
    std::string SettingsFolder() const { return m_folders.ConfigHome() + "/Quorvane"; }

    // Names, kinds, sizes and contents of everything at the settings folder's place.
    std::string Snapshot() const
    {
        const std::string folder = SettingsFolder();
        const CommandOptions joined = CommandOptions().ErrorsIntoOutput();
        // The empty time style leaves times out, so two snapshots differ only by a real change.
        // Errors go into the text as well, so a file that cannot be read gives the same message
        // both times instead of a gap.
        return RunCommand({"ls", "-lRn", "--time-style=+", folder}, joined).output +
               RunCommand({"find", folder, "-type", "f", "-exec", "cat", "{}", "+"}, joined).output;
    }

    // Fills in the window as a user would who wants it remembered. Nothing is stored at this
    // point; the tests rely on closing the window for that.
    static void Remember(TestableQuorvaneDlg& dlg, const char16_t* login, const char16_t* password, int volume,
                         int row)
    {
        dlg.m_chkRemember.SetCheck(1);
        dlg.m_editLogin.SetWindowTextW(login);
        dlg.m_editPassword.SetWindowTextW(password);
        dlg.m_sliderVolume.SetPos(volume);
        // Sets the state of every row, so the row selected before is cleared and exactly one stays
        // selected.
        for (int i = 0; i < dlg.m_channelList.GetItemCount(); ++i)
            dlg.m_channelList.SetItemState(i, i == row ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }

    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};
    MessageBoxRecorder m_recorder;
};

// For each obstacle the window opens three times: once with it in place, once without it to save,
// and once more to read back what was saved.
TEST_F(UserFileFaultsTest, SettingsThatCannotBeReadOrWrittenGiveTheDefaultsAndOneBoxAtClose)
{
    namespace fs = std::filesystem;
    auto folderOf = [](const std::string& file) { return fs::path(file).parent_path().string(); };
    auto storedFile = [&](const std::string& file) {
        fs::create_directories(folderOf(file));
        fs::permissions(folderOf(file), fs::perms::owner_all);
        // Valid settings that differ from the defaults: ticked, login "kept", volume 33. If the
        // window read them in spite of the obstacle, the checks for an empty login and volume 100
        // would fail.
        std::ofstream(file) << "[General]\nZapisz=1\nLogin=kept\nSound%20Value=33\n";
    };
    const struct {
        const char* what;
        // Receives the path the settings file should have. The configuration folder was removed
        // just before, so each case creates the levels it needs.
        std::function<void(const std::string& file)> spoil;
        DWORD reason;
        // Tells which path the box must name: the folder when the folder itself is the trouble,
        // otherwise the file.
        bool namesFolder;
        // Set where the obstacle is a file mode, which does not stop root from reading.
        bool needsNonRoot;
    } cases[] = {
        {"the settings file is a folder",
         [](const std::string& file) {
             fs::create_directories(file);
             std::ofstream(file + "/kept") << "the user's";
         },
         ERROR_NOT_REGULAR_FILE, false, false},
        {"the settings folder is a file",
         [&](const std::string& file) {
             fs::create_directories(fs::path(file).parent_path().parent_path());
             std::ofstream(folderOf(file)) << "the user's";
         },
         ERROR_NOT_REGULAR_FILE, true, false},
        {"the settings file cannot be read",
         [&](const std::string& file) {
             storedFile(file);
             fs::permissions(file, fs::perms::none);
         },
         ERROR_ACCESS_DENIED, false, true},
        {"everyone may write to the settings folder",
         [&](const std::string& file) {
             storedFile(file);
             fs::permissions(folderOf(file), fs::perms::all);
         },
         ERROR_FOLDER_NOT_PRIVATE, true, false},
        {"the settings file is a symbolic link",
         [&](const std::string& file) {
             // The target is a good settings file in a private folder, so nothing but the link can
             // be the reason for refusing it.
             storedFile(file + ".real");
             fs::create_symlink(file + ".real", file);
         },
         ERROR_SYMBOLIC_LINK, false, false},
        {"the settings file holds 34 MB",
         [&](const std::string& file) {
             storedFile(file);
             std::ofstream out(file, std::ios::app);
             // 7 + 1000 + 1 = 1008 bytes a line, and 34000 lines make 34272000 bytes. The file
             // still begins with valid settings, so only its size speaks against it.
             const std::string line = "Filler=" + std::string(1000, 'x') + "\n";
             for (int i = 0; i < 34 * 1000; ++i)
                 out << line;
         },
         ERROR_FILE_TOO_LARGE, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && geteuid() == 0) {
            std::printf("skipped as root, who reads any file: %s\n", c.what);
            continue;
        }
        std::error_code ignored;
        // Gives back the rights an earlier case took away, so that the removal can work. In the
        // first case there is nothing there yet, and the error is ignored.
        fs::permissions(SettingsPath(), fs::perms::owner_all, ignored);
        fs::remove_all(m_folders.ConfigHome(), ignored);
        c.spoil(SettingsPath());
        // Taken after the obstacle is in place and before the window opens, so it records what the
        // window found.
        const std::string before = Snapshot();
        m_recorder.boxes.clear();

        // The returned values are those shown on opening, before the function changes them. The
        // changes give the window something to save at close, which is what brings up the box.
        const ShownOnOpening shown =
            OpenAndClose([](TestableQuorvaneDlg& dlg) { Remember(dlg, u"bar/7", u"pw", 40, 3); });
        EXPECT_EQ(shown.check, 0);
        EXPECT_EQ(shown.login, "");
        EXPECT_EQ(shown.password, "");
        EXPECT_EQ(shown.volume, 100);
        EXPECT_EQ(shown.volumeLabel, "100");
        EXPECT_EQ(shown.selected, std::vector<int>{0});
        // What stood in the way is left as it was, byte for byte, and the user is told once.
        EXPECT_TRUE(Snapshot() == before) << "the settings folder changed";
        ExpectOneSaveBox(c.namesFolder ? SettingsFolder() : SettingsPath(), c.reason);

        // Once the obstacle is gone the settings are kept again, without a word.
        fs::permissions(SettingsPath(), fs::perms::owner_all, ignored);
        fs::remove_all(m_folders.ConfigHome(), ignored);
        m_recorder.boxes.clear();
        OpenAndClose([](TestableQuorvaneDlg& dlg) { Remember(dlg, u"bar/7", u"pw", 40, 3); });
        // Opens without changing anything, so what it shows can only come from the file the window
        // before it wrote.
        const ShownOnOpening again = OpenAndClose();
        EXPECT_EQ(again.login, "bar/7");
        EXPECT_EQ(again.password, "pw");
        EXPECT_EQ(again.volume, 40);
        EXPECT_EQ(again.selected, std::vector<int>{3});
        EXPECT_TRUE(m_recorder.boxes.empty());
    }
}

// The first run stores a password and creates the key. The second changes every setting while the
// key is open to others, and the third shows which of the changes were kept.
TEST_F(UserFileFaultsTest, PasswordThatCannotBeProtectedIsToldOnceAndEverythingElseIsSaved)
{
    OpenAndClose([](TestableQuorvaneDlg& dlg) { Remember(dlg, u"bar/7", u"old@pass", 55, 6); });
    ASSERT_TRUE(m_recorder.boxes.empty());
    const std::string keyFile = ToUtf8(ProtectionKeyPath());
    const std::string storedPassword = ToUtf8(m_window.App().GetProfileStringW(u"", u"Hasło"));
    // Makes sure the stored value really is protected, since the later comparison with the old
    // password would mean little if it were plain text.
    ASSERT_TRUE(IsProtectedText(FromUtf8(storedPassword)));
    // A key others may read no longer protects anything.
    ASSERT_EQ(::chmod(keyFile.c_str(), 0644), 0);
    const std::string key = ReadWholeFile(keyFile);

    // Login, volume and row change together with the password, so the third run can tell what was
    // saved from what was held back.
    OpenAndClose([](TestableQuorvaneDlg& dlg) { Remember(dlg, u"shop/12", u"new@pass", 20, 8); });
    ExpectOneSaveBox(keyFile, ERROR_FILE_NOT_PRIVATE);
    const std::string settings = m_window.SettingsFileText();
    EXPECT_EQ(settings.find("new@pass"), std::string::npos) << "never stored in the clear";
    EXPECT_EQ(ReadWholeFile(keyFile), key);
    EXPECT_EQ(FileMode(keyFile), 0644) << "the key is left as found";

    // Private again, the key can be used, and the password stored in the first run becomes
    // readable.
    ASSERT_EQ(::chmod(keyFile.c_str(), 0600), 0);
    m_recorder.boxes.clear();
    const ShownOnOpening next = OpenAndClose();
    EXPECT_EQ(next.check, 1);
    EXPECT_EQ(next.login, "shop/12");
    EXPECT_EQ(next.volume, 20);
    EXPECT_EQ(next.selected, std::vector<int>{8});
    EXPECT_EQ(next.password, "old@pass") << "the password stored before stays";
    EXPECT_TRUE(m_recorder.boxes.empty());
}

TEST_F(UserFileFaultsTest, PasswordProtectedWithAnotherKeyReadsEmptyAndTheRestStays)
{
    OpenAndClose([](TestableQuorvaneDlg& dlg) { Remember(dlg, u"bar/7", u"demo@pass", 55, 6); });
    const std::string keyFile = ToUtf8(ProtectionKeyPath());
    ASSERT_TRUE(std::filesystem::exists(keyFile));

    // Another key in its place, as after copying the settings from another account.
    std::string otherKey(32, '\0');
    std::random_device random;
    for (char& byte : otherKey)
        byte = static_cast<char>(random());
    // Truncating keeps the file and its mode, so the key stays private and is refused neither for
    // its rights nor for being missing. The temporary stream is closed at the end of the
    // statement, before the file is read back.
    std::ofstream(keyFile, std::ios::binary | std::ios::trunc) << otherKey;
    ASSERT_EQ(ReadWholeFile(keyFile), otherKey);

    // The new password is typed after the opening values were taken, so the empty password checked
    // below is what the window showed by itself.
    const ShownOnOpening shown =
        OpenAndClose([](TestableQuorvaneDlg& dlg) { dlg.m_editPassword.SetWindowTextW(u"typed@again"); });
    EXPECT_EQ(shown.password, "") << "a password that cannot be unprotected is not shown";
    EXPECT_EQ(shown.check, 1);
    EXPECT_EQ(shown.login, "bar/7");
    EXPECT_EQ(shown.volume, 55);
    EXPECT_EQ(shown.selected, std::vector<int>{6});
    // The key found is used, never replaced.
    EXPECT_EQ(ReadWholeFile(keyFile), otherKey);

    // The password typed again is kept with that key.
    const ShownOnOpening next = OpenAndClose();
    // Can only be read back if it was protected with the key now in place, which shows that the
    // exchanged key serves for saving as well as for reading.
    EXPECT_EQ(next.password, "typed@again");
    EXPECT_EQ(next.login, "bar/7");
}
