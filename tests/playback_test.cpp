#include "platform/detail/WindowTesting.h"
#include "tests/support/DemoServer.h"
#include "tests/support/MainWindowHarness.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/WindowDriver.h"

#include <QImage>
#include <QWidget>
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

using platform::detail::MessageBoxRecord;

namespace {

constexpr const char16_t* kPlaybackError =
    u"Błąd odtwarzania.\nSprawdź połaczenie internetowe oraz wpisany login i hasło";

// Channel addresses point at port 8000, so the server of these tests runs there.
// The suite's server on port 8000 (see ChannelServerTest).
DemoServer*& g_server = ChannelServer();

bool WaitUntil(const std::function<bool()>& condition, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Wait(50);
    }
    return true;
}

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

int CountEntries(const char* path)
{
    int count = 0;
    if (DIR* dir = opendir(path)) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

} // namespace

class PlaybackTest : public ChannelServerTest {
protected:
    void SetUp() override
    {
        ChannelServerTest::SetUp();
        if (HasFatalFailure())
            return;
        platform::detail::SetMessageBoxObserver([this](const MessageBoxRecord& box) {
            m_boxes.push_back(box);
            return true;
        });
    }
    void TearDown() override
    {
        platform::detail::SetMessageBoxObserver(nullptr);
        MainWindowTest::TearDown();
    }

    void TypeCredentials(TestableQuorvaneDlg& dlg, const std::string& login, const std::string& password)
    {
        dlg.m_editLogin.SetWindowTextW(FromUtf8(login));
        dlg.m_editPassword.SetWindowTextW(FromUtf8(password));
    }

    static bool WatchdogArmed(TestableQuorvaneDlg& dlg)
    {
        UINT period = 0;
        return platform::detail::RunningTimer(dlg.GetSafeHwnd(), dlg.m_watchdogTimer, &period) &&
               dlg.m_watchdogTimer == 1 && period == 5000;
    }

    std::vector<MessageBoxRecord> m_boxes;
};

TEST_F(PlaybackTest, RightCredentialsPlayAndTheWatchdogStaysQuiet)
{
    TestableQuorvaneDlg dlg;
    RunModal(
        dlg,
        [&] {
            TypeCredentials(dlg, g_server->login(), g_server->password());
            EXPECT_EQ(PlayFace(dlg.m_btnPlay), 159);
            Click(WidgetOf(dlg.m_btnPlay.GetSafeHwnd()));
            EXPECT_TRUE(WatchdogArmed(dlg));
            EXPECT_EQ(PlayFace(dlg.m_btnPlay), 164);
            EXPECT_TRUE(WaitUntil([&] { return dlg.m_timeChanged.load(); }, 5000));
            // The watchdog fires 5 s after the start and finds the time advancing.
            EXPECT_TRUE(WaitUntil([&] { return !WatchdogArmed(dlg); }, 6000));
            EXPECT_TRUE(m_boxes.empty());
            dlg.EndDialog(IDCANCEL);
        },
        20000);
    // The server took the typed login (with its "/") and password (with its "@").
    EXPECT_TRUE(g_server->waitForAccessLog({"- bar/7 [", "GET /pub1.ogg", "\" 200 "}));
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
        m_boxes.clear();
        if (c.serverDown)
            g_server->stop();
        TestableQuorvaneDlg dlg;
        HWND window = nullptr;
        RunModal(
            dlg,
            [&] {
                window = dlg.GetSafeHwnd();
                TypeCredentials(dlg, g_server->login(), c.password ? c.password : g_server->password());
                dlg.OnBnClickedPlay();
                ASSERT_TRUE(WatchdogArmed(dlg));
                EXPECT_TRUE(WaitUntil([&] { return !m_boxes.empty(); }, 7000));
                // Killed when it fired: no second box until the next start.
                EXPECT_FALSE(WatchdogArmed(dlg));
                dlg.EndDialog(IDCANCEL);
            },
            20000);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, kPlaybackError);
        EXPECT_EQ(m_boxes[0].caption, std::u16string(AfxGetAppName()));
        EXPECT_EQ(m_boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_EQ(m_boxes[0].owner, window);
        if (c.serverDown)
            g_server->start();
    }
}

// The transport's rules, checked through the address opened, the selection, the
// face and the watchdog timer, with no waiting for the stream.
TEST_F(PlaybackTest, TransportEdgeCases)
{
    TestableQuorvaneDlg dlg;
    RunModal(dlg, [&] {
        CListCtrl& list = dlg.m_channelList;
        auto select = [&](std::vector<int> rows) {
            for (int i = 0; i < list.GetItemCount(); ++i)
                list.SetItemState(i, 0, LVIS_SELECTED);
            for (int row : rows)
                list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        };
        auto opened = [&] { return dlg.m_player->Address(); };
        TypeCredentials(dlg, "bar/7", "pw@1");

        // Play with nothing selected: nothing at all.
        select({});
        dlg.OnBnClickedPlay();
        EXPECT_EQ(opened(), "");
        EXPECT_FALSE(WatchdogArmed(dlg));
        EXPECT_EQ(PlayFace(dlg.m_btnPlay), 159);

        // Previous or next with nothing selected, previous on the first row, next on the last.
        for (auto [rows, press] : std::vector<std::pair<std::vector<int>, int>>{{{}, 0}, {{}, 1}, {{0}, 0}, {{9}, 1}}) {
            select(rows);
            press == 0 ? dlg.OnBnClickedPrevious() : dlg.OnBnClickedNext();
            EXPECT_EQ(opened(), "");
            EXPECT_EQ(SelectedItems(list), rows);
        }

        // Play: the composed address with the login's "/" and the password's "@" escaped.
        select({4});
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

        // Several rows selected: next moves the first one only.
        select({2, 5});
        dlg.OnBnClickedNext();
        EXPECT_EQ(SelectedItems(list), (std::vector<int>{3, 5}));
        EXPECT_EQ(opened(), "http://other:x@127.0.0.1:8000/restaurant.ogg");
        select({2, 3});
        dlg.OnBnClickedPrevious();
        EXPECT_EQ(SelectedItems(list), (std::vector<int>{1, 3}));
        EXPECT_EQ(opened(), "http://other:x@127.0.0.1:8000/pub2.ogg");

        // Pause (twice) and stop put the resting face back and leave the watchdog alone.
        dlg.OnBnClickedPause();
        EXPECT_EQ(PlayFace(dlg.m_btnPlay), 159);
        dlg.OnBnClickedPause();
        EXPECT_EQ(PlayFace(dlg.m_btnPlay), 159);
        EXPECT_TRUE(WatchdogArmed(dlg));
        dlg.OnBnClickedStop();
        EXPECT_EQ(PlayFace(dlg.m_btnPlay), 159);
        EXPECT_TRUE(WatchdogArmed(dlg));

        // Stop, then play: the selected channel opens anew.
        select({7});
        dlg.OnBnClickedPlay();
        EXPECT_EQ(opened(), "http://other:x@127.0.0.1:8000/fitness.ogg");

        // The watchdog: a time change seen means no box; none seen means one box.
        dlg.m_timeChanged = true;
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_FALSE(WatchdogArmed(dlg));
        dlg.OnBnClickedPlay();
        dlg.OnBnClickedStop();
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_EQ(m_boxes.size(), 1u);

        // The trackbar changes the label whether or not anything plays.
        dlg.m_sliderVolume.SetPos(37);
        dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 37),
                        reinterpret_cast<LPARAM>(dlg.m_sliderVolume.GetSafeHwnd()));
        EXPECT_EQ(Text(dlg.m_lblVolumeValue), "37");
        dlg.EndDialog(IDCANCEL);
    });
}

// Starts must not leave threads or descriptors behind.
TEST_F(PlaybackTest, TwoHundredStartsLeaveNothingBehind)
{
    TestableQuorvaneDlg dlg;
    int threadsBefore = 0, fdsBefore = 0, threadsAfter = 0, fdsAfter = 0;
    RunModal(
        dlg,
        [&] {
            TypeCredentials(dlg, g_server->login(), g_server->password());
            dlg.PlayChannel(0);
            WaitUntil([&] { return dlg.m_timeChanged.load(); }, 5000);
            dlg.OnBnClickedStop();
            Wait(500);
            threadsBefore = CountEntries("/proc/self/task");
            fdsBefore = CountEntries("/proc/self/fd");
            for (int i = 0; i < 200; ++i) {
                dlg.PlayChannel(i % 10);
                Wait(10);
            }
            dlg.PlayChannel(3);
            WaitUntil([&] { return dlg.m_timeChanged.load(); }, 5000);
            dlg.OnBnClickedStop();
            Wait(1000);
            threadsAfter = CountEntries("/proc/self/task");
            fdsAfter = CountEntries("/proc/self/fd");
            dlg.EndDialog(IDCANCEL);
        },
        120000);
    EXPECT_LE(threadsAfter, threadsBefore + 2);
    EXPECT_LE(fdsAfter, fdsBefore + 4);
}
