#include "platform/detail/WindowTesting.h"
#include "tests/support/ChannelServer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/MainWindowHarness.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/SoundServer.h"
#include "tests/support/WindowDriver.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using platform::detail::MessageBoxRecord;

namespace {

constexpr const char16_t* kPlaybackError =
    u"Błąd odtwarzania.\nSprawdź połączenie internetowe oraz wpisany login i hasło";

// The suite's server on port 8000 (see ChannelServer.h).
DemoServer*& g_server = ChannelServer();

// Which face the play button shows, told by the colour of its disc.
int PlayFace(CButtonST& button)
{
    const QImage shown = WidgetOf(button.GetSafeHwnd())->grab().toImage();
    const QImage playing(":/PNG/164");
    const QImage resting(":/PNG/159");
    // The face stands 3 px from the button's left edge, centred vertically.
    const QPoint inFace(10, 24);
    const QPoint onButton(3 + inFace.x(), (shown.height() - 48) / 2 + inFace.y());
    const QColor c = shown.pixelColor(onButton);
    auto distance = [&](const QImage& face) {
        const QColor f = face.pixelColor(inFace);
        return std::abs(c.red() - f.red()) + std::abs(c.green() - f.green()) + std::abs(c.blue() - f.blue());
    };
    return distance(playing) < distance(resting) ? 164 : 159;
}

} // namespace

// The main window against the demo server on port 8000.
class PlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartChannelServer(); }
    static void TearDownTestSuite() { EndChannelServer(); }

    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};
    MessageBoxRecorder m_recorder;
    RunningChannelServer m_channelServer;
};

TEST_F(PlaybackTest, RightCredentialsPlayAndTheWatchdogStaysQuiet)
{
    const size_t logMark = AccessLogMark(*g_server);
    {
        TestableQuorvaneDlg dlg;
        const INT_PTR result = RunModal(
            dlg,
            [&] {
                TypeCredentials(dlg, g_server->login(), g_server->password());
                EXPECT_EQ(PlayFace(dlg.m_btnPlay), 159);
                Click(WidgetOf(dlg.m_btnPlay.GetSafeHwnd()));
                EXPECT_TRUE(WatchdogArmed(dlg));
                EXPECT_EQ(PlayFace(dlg.m_btnPlay), 164);
                ASSERT_TRUE(WaitUntil([&] { return dlg.m_timeChanged.load(); }, 5000));
                // The watchdog fires 5 s after the start and finds the time advancing.
                ASSERT_TRUE(WaitUntil([&] { return !WatchdogArmed(dlg); }, 6000));
                EXPECT_TRUE(m_recorder.boxes.empty());
                dlg.EndDialog(IDCANCEL);
            },
            20000);
        EXPECT_EQ(result, IDCANCEL);
    }
    // The server took the typed login (with its "/") and password (with its "@");
    // it logs the request once the closed window has ended the connection. One
    // start is one request.
    EXPECT_TRUE(PollUntil([&] { return CountRequests(*g_server, "bar/7", 200, "/pub1.ogg", logMark) >= 1; },
                          std::chrono::seconds(10)));
    EXPECT_EQ(CountRequests(*g_server, "bar/7", 200, "/pub1.ogg", logMark), 1);
}

TEST_F(PlaybackTest, FailedStartsShowTheErrorBoxOnce)
{
    const struct {
        const char* what;
        bool serverDown;
        const char* password;
    } cases[] = {{"wrong password", false, "not-the-password"}, {"server down", true, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_recorder.boxes.clear();
        if (c.serverDown)
            g_server->stop();
        TestableQuorvaneDlg dlg;
        HWND window = nullptr;
        const INT_PTR result = RunModal(
            dlg,
            [&] {
                window = dlg.GetSafeHwnd();
                TypeCredentials(dlg, g_server->login(), c.password ? c.password : g_server->password());
                dlg.OnBnClickedPlay();
                ASSERT_TRUE(WatchdogArmed(dlg));
                ASSERT_TRUE(WaitUntil([&] { return !m_recorder.boxes.empty(); }, 7000));
                // Killed when it fired: no second box until the next start.
                EXPECT_FALSE(WatchdogArmed(dlg));
                dlg.EndDialog(IDCANCEL);
            },
            20000);
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(m_recorder.boxes.size(), 1u);
        EXPECT_EQ(m_recorder.boxes[0].text, kPlaybackError);
        EXPECT_EQ(m_recorder.boxes[0].caption, std::u16string(AfxGetAppName()));
        EXPECT_EQ(m_recorder.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_EQ(m_recorder.boxes[0].owner, window);
        if (c.serverDown)
            g_server->start();
    }
}

// Previous and next, row by row: what is selected after the press and which
// channel starts. Checked through the address opened, with no waiting for the stream.
TEST_F(PlaybackTest, PreviousAndNextMoveTheFirstSelectedRow)
{
    enum Press { kPrevious, kNext };
    const struct {
        const char* what;
        std::vector<int> before;
        Press press;
        std::vector<int> after;
        const char* starts; // nullptr: nothing starts
    } cases[] = {
        {"previous, nothing selected", {}, kPrevious, {}, nullptr},
        {"next, nothing selected", {}, kNext, {}, nullptr},
        {"previous on the first row", {0}, kPrevious, {0}, nullptr},
        {"next on the last row", {9}, kNext, {9}, nullptr},
        {"previous from the second row", {1}, kPrevious, {0}, "/pub1.ogg"},
        {"next from the second last row", {8}, kNext, {9}, "/Christmas.ogg"},
        {"next from the first row", {0}, kNext, {1}, "/pub2.ogg"},
        {"previous from the last row", {9}, kPrevious, {8}, "/outlet.ogg"},
        {"next with several selected", {2, 5}, kNext, {3, 5}, "/restaurant.ogg"},
        {"previous with several selected", {2, 3}, kPrevious, {1, 3}, "/pub2.ogg"},
        {"next onto a selected neighbour", {4, 5}, kNext, {5}, "/chillout_delicate.ogg"},
    };
    TestableQuorvaneDlg dlg;
    const INT_PTR result = RunModal(dlg, [&] {
        TypeCredentials(dlg, "bar/7", "pw@1");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // A channel that none of the presses starts, so that any start shows.
            dlg.m_player->Open("http://127.0.0.1:8000/nothing-started.ogg");
            dlg.m_player->Stop();
            SelectRows(dlg.m_channelList, c.before);
            c.press == kPrevious ? dlg.OnBnClickedPrevious() : dlg.OnBnClickedNext();
            EXPECT_EQ(SelectedItems(dlg.m_channelList), c.after);
            const std::string expected = c.starts ? std::string("http://bar%2F7:pw%401@127.0.0.1:8000") + c.starts
                                                  : std::string("http://127.0.0.1:8000/nothing-started.ogg");
            EXPECT_EQ(dlg.m_player->Address(), expected);
        }
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

// The other transport rules, checked through the address opened, the face and
// the watchdog timer, with no waiting for the stream.
TEST_F(PlaybackTest, TransportEdgeCases)
{
    TestableQuorvaneDlg dlg;
    const INT_PTR result = RunModal(dlg, [&] {
        CListCtrl& list = dlg.m_channelList;
        auto opened = [&] { return dlg.m_player->Address(); };
        TypeCredentials(dlg, "bar/7", "pw@1");

        // Play with nothing selected: nothing at all.
        SelectRows(list, {});
        dlg.OnBnClickedPlay();
        EXPECT_EQ(opened(), "");
        EXPECT_FALSE(WatchdogArmed(dlg));
        EXPECT_EQ(PlayFace(dlg.m_btnPlay), 159);

        // Play: the composed address with the login's "/" and the password's "@" escaped.
        SelectRows(list, {4});
        dlg.OnBnClickedPlay();
        EXPECT_EQ(opened(), "http://bar%2F7:pw%401@127.0.0.1:8000/shop.ogg");
        EXPECT_TRUE(WatchdogArmed(dlg));
        EXPECT_FALSE(dlg.m_timeChanged);
        EXPECT_EQ(PlayFace(dlg.m_btnPlay), 164);

        // Fields changed while playing count only from the next start; play again re-arms.
        TypeCredentials(dlg, "other", "x");
        EXPECT_EQ(opened(), "http://bar%2F7:pw%401@127.0.0.1:8000/shop.ogg");
        dlg.m_timeChanged = true;
        dlg.OnBnClickedPlay();
        EXPECT_EQ(opened(), "http://other:x@127.0.0.1:8000/shop.ogg");
        EXPECT_FALSE(dlg.m_timeChanged);
        EXPECT_TRUE(WatchdogArmed(dlg));

        // Pause (twice) and stop put the resting face back and disarm the
        // watchdog: a start the user ended is no failure to report.
        EXPECT_TRUE(WatchdogArmed(dlg));
        dlg.OnBnClickedPause();
        EXPECT_EQ(PlayFace(dlg.m_btnPlay), 159);
        EXPECT_FALSE(WatchdogArmed(dlg));
        EXPECT_EQ(dlg.m_watchdogTimer, 0u);
        EXPECT_FALSE(platform::detail::RunningTimer(dlg.GetSafeHwnd(), 1, nullptr));
        dlg.OnBnClickedPause();
        EXPECT_EQ(PlayFace(dlg.m_btnPlay), 159);
        EXPECT_FALSE(platform::detail::RunningTimer(dlg.GetSafeHwnd(), 1, nullptr));
        dlg.OnBnClickedPlay();
        EXPECT_TRUE(WatchdogArmed(dlg));
        dlg.OnBnClickedStop();
        EXPECT_EQ(PlayFace(dlg.m_btnPlay), 159);
        EXPECT_FALSE(platform::detail::RunningTimer(dlg.GetSafeHwnd(), 1, nullptr));
        EXPECT_EQ(dlg.m_watchdogTimer, 0u);

        // Stop, then play: the selected channel opens anew.
        SelectRows(list, {7});
        dlg.OnBnClickedPlay();
        EXPECT_EQ(opened(), "http://other:x@127.0.0.1:8000/fitness.ogg");
        EXPECT_EQ(PlayFace(dlg.m_btnPlay), 164);

        // The watchdog: a time change seen means no box; none seen means one box.
        dlg.m_timeChanged = true;
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(m_recorder.boxes.empty());
        EXPECT_FALSE(WatchdogArmed(dlg));
        dlg.OnBnClickedPlay();
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_EQ(m_recorder.boxes.size(), 1u);
        EXPECT_FALSE(WatchdogArmed(dlg));

        // The trackbar changes the label whether or not anything plays.
        dlg.m_sliderVolume.SetPos(37);
        dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 37),
                        reinterpret_cast<LPARAM>(dlg.m_sliderVolume.GetSafeHwnd()));
        EXPECT_EQ(WindowText(dlg.m_lblVolumeValue), "37");
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

// A start that the user stops or pauses before its first time change is no
// failure: the watchdog's timer is gone and no box comes, while the same start
// left alone still ends in exactly one box.
TEST_F(PlaybackTest, StopOrPauseBeforeTheFirstTimeChangeShowsNoBox)
{
    const struct {
        const char* what;
        CButtonST& (*button)(TestableQuorvaneDlg&); // null: left alone
        size_t boxes;
    } cases[] = {
        {"stop", [](TestableQuorvaneDlg& d) -> CButtonST& { return d.m_btnStop; }, 0},
        {"pause", [](TestableQuorvaneDlg& d) -> CButtonST& { return d.m_btnPause; }, 0},
        {"left alone", nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_recorder.boxes.clear();
        TestableQuorvaneDlg dlg;
        RunModal(
            dlg,
            [&] {
                // A refused password: no time change can ever come.
                TypeCredentials(dlg, g_server->login(), "not-the-password");
                Click(WidgetOf(dlg.m_btnPlay.GetSafeHwnd()));
                ASSERT_TRUE(WatchdogArmed(dlg));
                if (c.button)
                    Click(WidgetOf(c.button(dlg).GetSafeHwnd()));
                // Past the five seconds: a box, if one is coming, is up by then.
                EXPECT_EQ(WaitUntil([&] { return !m_recorder.boxes.empty(); }, 6500), c.boxes > 0);
                EXPECT_FALSE(dlg.m_timeChanged);
                EXPECT_FALSE(WatchdogArmed(dlg));
                dlg.EndDialog(IDCANCEL);
            },
            20000);
        EXPECT_EQ(m_recorder.boxes.size(), c.boxes);
    }
}

namespace {

// The centre of a row, in the list widget's own coordinates.
QPoint RowCentre(CListCtrl& list, int row)
{
    CRect rect;
    list.GetItemRect(row, &rect, LVIR_BOUNDS);
    CRect outer, client;
    list.GetWindowRect(&outer);
    list.ScreenToClient(&outer);
    return QPoint(rect.left + rect.Width() / 2 - outer.left, rect.top + rect.Height() / 2 - outer.top);
}

} // namespace

// Enter in either box, Enter on a row and a double-click on a row start a
// channel the way the play button does: the address from the boxes, the
// watchdog armed, the playing face, and the started row the one selected.
TEST_F(PlaybackTest, EnterAndDoubleClickStartAChannelAsPlayDoes)
{
    const struct {
        const char* what;
        std::vector<int> selectedBefore;
        std::function<void(TestableQuorvaneDlg&)> act;
        const char* address; // empty: nothing starts
        std::vector<int> selectedAfter;
    } cases[] = {
        {"Enter in the password box", {4},
         [](TestableQuorvaneDlg& d) {
             d.m_editPassword.SetFocus();
             PressKey(WidgetOf(d.m_editPassword.GetSafeHwnd()), Qt::Key_Return);
         },
         "http://bar%2F7:pw%401@127.0.0.1:8000/shop.ogg", {4}},
        {"keypad Enter in the login box", {2},
         [](TestableQuorvaneDlg& d) {
             d.m_editLogin.SetFocus();
             PressKey(WidgetOf(d.m_editLogin.GetSafeHwnd()), Qt::Key_Enter);
         },
         "http://bar%2F7:pw%401@127.0.0.1:8000/pub3.ogg", {2}},
        {"Enter in a box with nothing selected", {},
         [](TestableQuorvaneDlg& d) {
             d.m_editPassword.SetFocus();
             PressKey(WidgetOf(d.m_editPassword.GetSafeHwnd()), Qt::Key_Return);
         },
         "", {}},
        {"arrows then Enter on the list", {0, 6},
         [](TestableQuorvaneDlg& d) {
             QWidget* list = WidgetOf(d.m_channelList.GetSafeHwnd());
             d.m_channelList.SetFocus();
             // The first key on a list without a focused row goes to the first row.
             for (int i = 0; i < 4; ++i)
                 PressKey(list, Qt::Key_Down);
             PressKey(list, Qt::Key_Return);
         },
         "http://bar%2F7:pw%401@127.0.0.1:8000/restaurant.ogg", {3}},
        {"Enter on a focused row that is not selected", {1, 8},
         [](TestableQuorvaneDlg& d) {
             d.m_channelList.SetItemState(5, LVIS_FOCUSED, LVIS_FOCUSED);
             d.m_channelList.SetFocus();
             PressKey(WidgetOf(d.m_channelList.GetSafeHwnd()), Qt::Key_Return);
         },
         "http://bar%2F7:pw%401@127.0.0.1:8000/chillout_delicate.ogg", {5}},
        {"double-click on a row", {0, 7},
         [](TestableQuorvaneDlg& d) {
             DoubleClick(WidgetOf(d.m_channelList.GetSafeHwnd()), RowCentre(d.m_channelList, 3));
         },
         "http://bar%2F7:pw%401@127.0.0.1:8000/restaurant.ogg", {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestableQuorvaneDlg dlg;
        RunModal(dlg, [&] {
            CListCtrl& list = dlg.m_channelList;
            for (int i = 0; i < list.GetItemCount(); ++i)
                list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
            for (int row : c.selectedBefore)
                list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
            TypeCredentials(dlg, "bar/7", "pw@1");
            c.act(dlg);
            EXPECT_TRUE(dlg.ContinueModal()) << "the window stays";
            EXPECT_EQ(dlg.m_player->Address(), c.address);
            EXPECT_EQ(SelectedItems(list), c.selectedAfter);
            const bool started = *c.address != 0;
            EXPECT_EQ(WatchdogArmed(dlg), started);
            EXPECT_EQ(PlayFace(dlg.m_btnPlay), started ? 164 : 159);
            dlg.EndDialog(IDCANCEL);
        });
    }
}

// Starts must not leave threads or descriptors behind.
TEST_F(PlaybackTest, TwoHundredStartsLeaveNothingBehind)
{
    TestableQuorvaneDlg dlg;
    ProcessCounts before, after;
    const INT_PTR result = RunModal(
        dlg,
        [&] {
            TypeCredentials(dlg, g_server->login(), g_server->password());
            // The engine's own threads come with the first stream.
            dlg.PlayChannel(0);
            ASSERT_TRUE(WaitUntil([&] { return dlg.m_timeChanged.load(); }, 5000));
            dlg.OnBnClickedStop();
            ASSERT_TRUE(WaitUntil([&] { return ListenerCount(*g_server) == 0; }, 10000));
            before = CountsOfThisProcess();
            for (int i = 0; i < 200; ++i) {
                dlg.PlayChannel(i % 10);
                QCoreApplication::processEvents();
            }
            // The last start still plays.
            dlg.PlayChannel(3);
            ASSERT_TRUE(WaitUntil([&] { return dlg.m_timeChanged.load(); }, 10000));
            ASSERT_TRUE(WaitUntil([&] { return OnlyListener(*g_server, "/restaurant.ogg", g_server->login()); },
                                  10000));
            dlg.OnBnClickedStop();
            // The engine winds down what the starts began.
            EXPECT_TRUE(SettlesBackTo(before, &after, 15000))
                << "threads " << before.threads << " -> " << after.threads << ", descriptors " << before.descriptors
                << " -> " << after.descriptors;
            dlg.EndDialog(IDCANCEL);
        },
        120000);
    EXPECT_EQ(result, IDCANCEL);
}

// The engine plays into a sound server of the test's own, which shows what
// reaches the speakers: the stream's volume and whether it is paused.
class SoundPlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartChannelServer(); }
    static void TearDownTestSuite() { EndChannelServer(); }

    // The one stream on the sound server, when there is exactly one.
    std::optional<SoundServer::Stream> OnlyStream() const
    {
        const std::vector<SoundServer::Stream> streams = m_sound.Streams();
        if (streams.size() != 1)
            return std::nullopt;
        return streams.front();
    }
    bool StreamAt(int volume) const
    {
        const auto stream = OnlyStream();
        return stream && stream->volumePercent == volume && !stream->corked;
    }

    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};
    MessageBoxRecorder m_recorder;
    RunningChannelServer m_channelServer;
    SoundServer m_sound;
};

// The stored volume at each start and every move of the trackbar reach the
// engine, and through it the sound server.
TEST_F(SoundPlaybackTest, TheStoredVolumeAndTheTrackbarReachTheEngineAndTheSoundServer)
{
    m_window.App().WriteProfileInt(u"", u"Sound Value", 23);
    TestableQuorvaneDlg dlg;
    const INT_PTR result = RunModal(
        dlg,
        [&] {
            TypeCredentials(dlg, g_server->login(), g_server->password());
            dlg.OnBnClickedPlay();
            ASSERT_TRUE(WaitUntil([&] { return dlg.m_timeChanged.load(); }, 10000));
            EXPECT_TRUE(WaitUntil([&] { return dlg.m_player->Volume() == 23; }, 10000));
            ASSERT_TRUE(WaitUntil([&] { return StreamAt(23); }, 10000))
                << "stream volume " << (OnlyStream() ? OnlyStream()->volumePercent : -1);

            // A move of the trackbar while the stream plays.
            dlg.m_sliderVolume.SetPos(61);
            dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 61),
                            reinterpret_cast<LPARAM>(dlg.m_sliderVolume.GetSafeHwnd()));
            // The sound server answers a change a moment later; the engine reports what it answered.
            EXPECT_TRUE(WaitUntil([&] { return dlg.m_player->Volume() == 61; }, 10000));
            EXPECT_TRUE(WaitUntil([&] { return StreamAt(61); }, 10000));

            // The next start takes the trackbar's volume again, whatever the engine had.
            dlg.m_player->SetVolume(5);
            ASSERT_TRUE(WaitUntil([&] { return StreamAt(5); }, 10000));
            dlg.OnBnClickedNext();
            EXPECT_TRUE(WaitUntil([&] { return dlg.m_player->Volume() == 61; }, 10000));
            ASSERT_TRUE(WaitUntil([&] { return OnlyListener(*g_server, "/pub2.ogg", g_server->login()); }, 10000));
            EXPECT_TRUE(WaitUntil([&] { return StreamAt(61); }, 10000));
            dlg.OnBnClickedStop();
            dlg.EndDialog(IDCANCEL);
        },
        60000);
    EXPECT_EQ(result, IDCANCEL);
}

// Pause holds the stream: the connection stays open and the sound server
// shows the stream paused; pause again goes on; play opens the channel
// anew; stop ends the connection.
TEST_F(SoundPlaybackTest, PauseKeepsTheConnectionAndPlayOrStopEndIt)
{
    const std::string login = g_server->login();
    // The one connection listening to the first channel, "" when not exactly one.
    auto connection = [&] {
        const std::vector<std::string> ids = ListenerIds(*g_server, "/pub1.ogg");
        return ids.size() == 1 && ListenerCount(*g_server) == 1 ? ids.front() : std::string();
    };
    auto paused = [&] { return OnlyStream() && OnlyStream()->corked; };
    auto playing = [&] { return OnlyStream() && !OnlyStream()->corked; };
    TestableQuorvaneDlg dlg;
    const INT_PTR result = RunModal(
        dlg,
        [&] {
            TypeCredentials(dlg, login, g_server->password());
            dlg.OnBnClickedPlay();
            ASSERT_TRUE(WaitUntil([&] { return dlg.m_timeChanged.load(); }, 10000));
            ASSERT_TRUE(WaitUntil([&] { return OnlyListener(*g_server, "/pub1.ogg", login); }, 10000));
            ASSERT_TRUE(WaitUntil(playing, 10000));
            const std::string first = connection();
            ASSERT_NE(first, "");

            dlg.OnBnClickedPause();
            ASSERT_TRUE(WaitUntil(paused, 10000)) << "the sound server shows no paused stream";
            // Paused: playback time stands still while the connection stays open.
            dlg.m_timeChanged = false;
            EXPECT_FALSE(WaitUntil([&] { return dlg.m_timeChanged.load() || connection() != first; }, 2500));
            EXPECT_EQ(connection(), first);

            // Pause again: the same connection goes on.
            dlg.OnBnClickedPause();
            EXPECT_TRUE(WaitUntil([&] { return dlg.m_timeChanged.load(); }, 10000));
            EXPECT_TRUE(WaitUntil(playing, 10000));
            EXPECT_EQ(connection(), first);

            // Paused, then play: the channel opens anew and plays.
            dlg.OnBnClickedPause();
            ASSERT_TRUE(WaitUntil(paused, 10000));
            dlg.OnBnClickedPlay();
            EXPECT_TRUE(WaitUntil([&] { return dlg.m_timeChanged.load(); }, 10000));
            EXPECT_TRUE(WaitUntil([&] { return connection() != "" && connection() != first; }, 10000));
            EXPECT_TRUE(WaitUntil(playing, 10000));

            // Stop ends the connection and the stream.
            dlg.OnBnClickedStop();
            EXPECT_TRUE(WaitUntil([&] { return ListenerCount(*g_server) == 0; }, 10000));
            EXPECT_TRUE(WaitUntil([&] { return m_sound.Streams().empty(); }, 10000));
            dlg.EndDialog(IDCANCEL);
        },
        90000);
    EXPECT_EQ(result, IDCANCEL);
}
