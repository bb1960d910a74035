// The main window following the week's schedule: its window menu item and
// stored flag, what plays at start-up and at the boundaries (the row
// selected, the trackbar moved and the channel started as a press of play),
// a person's press standing until the next boundary, and a damaged stored
// block told once. The clock is the test's, the zone UTC; no server answers.
#include "platform/detail/WindowTesting.h"
#include "tests/support/MainWindowHarness.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/WindowDriver.h"

#include "tests/support/TestWallClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using platform::detail::MenuItemRecord;

namespace {

constexpr UINT kFollowSchedule = 0x40;

// A time of Monday 14 December 2026 ("HH:MM" or "HH:MM:SS"), UTC.
std::time_t Monday(const char* time)
{
    std::tm fields{};
    fields.tm_year = 2026 - 1900;
    fields.tm_mon = 11;
    fields.tm_mday = 14;
    if (std::sscanf(time, "%d:%d:%d", &fields.tm_hour, &fields.tm_min, &fields.tm_sec) < 2)
        ADD_FAILURE() << "bad time: " << time;
    return ::timegm(&fields);
}

// The schedule timer's period in milliseconds; none when it is not running.
std::optional<UINT> ScheduleWait(CQuorvaneDlg& dlg)
{
    UINT period = 0;
    if (!platform::detail::RunningTimer(dlg.GetSafeHwnd(), kScheduleTimerId, &period))
        return std::nullopt;
    return period;
}

// Channel numbers as the list shows them: "channel 3" is row 2, pub3.ogg.
std::string AddressOfChannel(int number)
{
    static const char* const kMounts[] = {"pub1",   "pub2",           "pub3",         "restaurant", "shop",
                                          "chillout_delicate", "chillout_lux", "fitness",    "outlet", "Christmas"};
    return std::string("http://klient%2F9:nie%40demo@" QUORVANE_STREAM_HOST ":8000/") + kMounts[number - 1] + ".ogg";
}

} // namespace

class ScheduleFollowingTest : public ::testing::Test {
protected:
    // A remembered login that no server takes (another test's server may
    // listen on port 8000), the first row selected and the volume at 100.
    void SetUp() override
    {
        ASSERT_TRUE(m_window.RememberLogin(u"klient/9", u"nie@demo"));
        App().WriteProfileInt(u"", u"Selected Item", 0);
        App().WriteProfileInt(u"", u"Sound Value", 100);
    }

    CWinApp& App() { return m_window.App(); }

    void StoreSchedule(const std::vector<const char16_t*>& lines, bool follow = true)
    {
        App().WriteProfileInt(u"", u"Follow Schedule", follow ? 1 : 0);
        for (std::size_t i = 0; i < lines.size(); ++i)
            App().WriteProfileStringW(u"Schedule", FromUtf8(std::to_string(i + 1)), lines[i]);
    }

    // Opens the window at the clock's time, waits until the schedule has had
    // its say at start-up and runs the script.
    void Open(const std::function<void(TestableQuorvaneDlg&)>& script)
    {
        TestableQuorvaneDlg dlg(m_clock);
        const INT_PTR result = RunModal(dlg, [&] {
            ASSERT_TRUE(WaitUntil([&] { return dlg.m_scheduleTimer != 0; }, 3000)) << "the schedule never began";
            script(dlg);
            dlg.EndDialog(IDCANCEL);
        });
        EXPECT_NE(result, kTimedOut);
    }

    void Tick(TestableQuorvaneDlg& dlg, const char* time)
    {
        m_clock.Set(Monday(time));
        dlg.OnTimer(kScheduleTimerId);
    }

    static void ExpectPlaying(TestableQuorvaneDlg& dlg, int number, int volume)
    {
        EXPECT_EQ(dlg.m_mediaStatus, MediaState::Status::Playing);
        EXPECT_EQ(SelectedItems(dlg.m_channelList), std::vector<int>{number - 1});
        EXPECT_EQ(dlg.m_sliderVolume.GetPos(), volume);
        EXPECT_EQ(WindowText(dlg.m_lblVolumeValue), std::to_string(volume));
        EXPECT_EQ(dlg.m_player->Address(), AddressOfChannel(number));
        EXPECT_TRUE(WatchdogArmed(dlg));
    }

    static void ExpectStopped(TestableQuorvaneDlg& dlg)
    {
        EXPECT_EQ(dlg.m_mediaStatus, MediaState::Status::Stopped);
        EXPECT_EQ(dlg.m_watchdogTimer, 0u);
    }

    ZoneGuard m_zone{"UTC"};
    SetClock m_clock;
    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};
    MessageBoxRecorder m_recorder;
};

// Inside a block the window opens playing its channel at its volume, as a
// press of play; outside every block it stays silent, "Play on start" too.
TEST_F(ScheduleFollowingTest, StartUpPlaysTheBlockInForceAndOnlyIt)
{
    App().WriteProfileInt(u"", u"Play On Start", 1);
    StoreSchedule({u"Mon 10:00-12:00 channel 3 volume 40", u"Mon Tue 20:00-02:00 channel 7 volume 65"});
    const struct {
        const char* time;
        int number; // 0: silent
        int volume;
    } cases[] = {
        {"10:00", 3, 40},
        {"11:59", 3, 40},
        {"23:30", 7, 65},
        {"12:00", 0, 100},
        {"09:59", 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        m_clock.Set(Monday(c.time));
        Open([&](TestableQuorvaneDlg& dlg) {
            if (c.number != 0) {
                ExpectPlaying(dlg, c.number, c.volume);
            } else {
                ExpectStopped(dlg);
                EXPECT_EQ(dlg.m_player->Address(), "");
                EXPECT_EQ(dlg.m_sliderVolume.GetPos(), 100);
            }
        });
    }
    EXPECT_TRUE(m_recorder.boxes.empty());
}

// Without a remembered login, or with following off, the schedule plays nothing.
TEST_F(ScheduleFollowingTest, NothingPlaysWithoutTheItemOrARememberedLogin)
{
    m_clock.Set(Monday("11:00"));
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow);
        StoreSchedule({u"Mon 10:00-12:00 channel 3 volume 40"}, follow);
        App().WriteProfileInt(u"", u"Zapisz", follow ? 0 : 1);
        TestableQuorvaneDlg dlg(m_clock);
        RunModal(dlg, [&] {
            EXPECT_FALSE(WaitUntil([&] { return !dlg.m_player->Address().empty(); }, 1500));
            Tick(dlg, "12:00");
            Tick(dlg, "12:01");
            ExpectStopped(dlg);
            EXPECT_EQ(dlg.m_player->Address(), "");
            dlg.EndDialog(IDCANCEL);
        });
    }
}

// At a block's end the music stops, unless the next block starts then; a
// tick within a block changes nothing.
TEST_F(ScheduleFollowingTest, BoundariesPlayTheNextBlockOrStop)
{
    StoreSchedule({u"Mon 10:00-12:00 channel 3 volume 40", u"Mon 12:00-13:00 channel 5 volume 70"});
    m_clock.Set(Monday("11:58"));
    Open([&](TestableQuorvaneDlg& dlg) {
        ExpectPlaying(dlg, 3, 40);
        Tick(dlg, "11:59");
        ExpectPlaying(dlg, 3, 40);
        Tick(dlg, "12:00");
        ExpectPlaying(dlg, 5, 70);
        Tick(dlg, "13:00");
        ExpectStopped(dlg);
        // Asleep over a whole block and woken after it: still silent.
        Tick(dlg, "23:00");
        ExpectStopped(dlg);
    });
    EXPECT_TRUE(m_recorder.boxes.empty());
}

// A person's stop, pause, play, previous, next or volume stands until the
// next boundary, even when the block in force is changed meanwhile; without
// one the changed block plays at once.
TEST_F(ScheduleFollowingTest, APersonsPressStandsUntilTheNextBoundary)
{
    StoreSchedule({u"Mon 10:00-12:00 channel 3 volume 40", u"Mon 12:00-13:00 channel 5 volume 70"});
    const struct {
        const char* name;
        std::function<void(TestableQuorvaneDlg&)> press;
    } cases[] = {
        {"nobody", nullptr},
        {"stop", [](TestableQuorvaneDlg& dlg) { dlg.OnBnClickedStop(); }},
        {"pause", [](TestableQuorvaneDlg& dlg) { dlg.OnBnClickedPause(); }},
        {"play", [](TestableQuorvaneDlg& dlg) { dlg.OnBnClickedPlay(); }},
        {"previous", [](TestableQuorvaneDlg& dlg) { dlg.OnBnClickedPrevious(); }},
        {"next", [](TestableQuorvaneDlg& dlg) { dlg.OnBnClickedNext(); }},
        {"volume", [](TestableQuorvaneDlg& dlg) { dlg.OnMediaVolume(25); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_clock.Set(Monday("10:30"));
        Open([&](TestableQuorvaneDlg& dlg) {
            ExpectPlaying(dlg, 3, 40);
            if (c.press)
                c.press(dlg);
            const MediaState::Status status = dlg.m_mediaStatus;
            const std::string address = dlg.m_player->Address();
            const int volume = dlg.m_sliderVolume.GetPos();

            // The block in force now plays channel 6 at 90.
            Schedule edited;
            ASSERT_TRUE(edited.Add(*ParseScheduleBlock("Mon 10:00-12:00 channel 6 volume 90")));
            ASSERT_TRUE(edited.Add(*ParseScheduleBlock("Mon 12:00-13:00 channel 5 volume 70")));
            dlg.m_scheduleFollower.SetSchedule(edited);
            Tick(dlg, "10:31");
            if (!c.press) {
                ExpectPlaying(dlg, 6, 90);
                return;
            }
            EXPECT_EQ(dlg.m_mediaStatus, status);
            EXPECT_EQ(dlg.m_player->Address(), address);
            EXPECT_EQ(dlg.m_sliderVolume.GetPos(), volume);
            Tick(dlg, "11:59");
            EXPECT_EQ(dlg.m_mediaStatus, status);
            EXPECT_EQ(dlg.m_player->Address(), address);

            Tick(dlg, "12:00");
            ExpectPlaying(dlg, 5, 70);
        });
    }
    EXPECT_TRUE(m_recorder.boxes.empty());
}

// The item is stored at once, with the other values (the machine may be
// switched off next), and comes back checked; switched on inside a block it
// plays that block at once, switched off it leaves the music alone.
TEST_F(ScheduleFollowingTest, TheMenuItemIsStoredAtOnceAndBeginsTheSchedule)
{
    StoreSchedule({u"Mon 10:00-12:00 channel 3 volume 40"}, false);
    m_clock.Set(Monday("11:00"));
    {
        TestableQuorvaneDlg dlg(m_clock);
        RunModal(dlg, [&] {
            EXPECT_FALSE(WindowMenuItemChecked(dlg, kFollowSchedule));
            EXPECT_EQ(dlg.m_player->Address(), "");
            dlg.SendMessage(WM_SYSCOMMAND, kFollowSchedule, 0);
            EXPECT_EQ(static_cast<int>(App().GetProfileIntW(u"", u"Follow Schedule", -1)), 1)
                << m_window.SettingsFileText();
            EXPECT_TRUE(WindowMenuItemChecked(dlg, kFollowSchedule));
            ExpectPlaying(dlg, 3, 40);
            // Left without the close command, as at a power cut.
            dlg.EndDialog(IDCANCEL);
        });
    }
    Open([&](TestableQuorvaneDlg& dlg) {
        EXPECT_TRUE(WindowMenuItemChecked(dlg, kFollowSchedule));
        ExpectPlaying(dlg, 3, 40);
        dlg.SendMessage(WM_SYSCOMMAND, kFollowSchedule, 0);
        EXPECT_EQ(static_cast<int>(App().GetProfileIntW(u"", u"Follow Schedule", -1)), 0);
        EXPECT_FALSE(WindowMenuItemChecked(dlg, kFollowSchedule));
        EXPECT_EQ(dlg.m_scheduleTimer, 0u);
        ExpectPlaying(dlg, 3, 40);
        Tick(dlg, "12:00");
        ExpectPlaying(dlg, 3, 40);
    });
    // The schedule itself stays stored.
    EXPECT_EQ(ToUtf8(App().GetProfileStringW(u"Schedule", u"1")), "Mon 10:00-12:00 channel 3 volume 40");
    EXPECT_TRUE(m_recorder.boxes.empty());
}

// Damaged or overlapping stored blocks are left out and told in one box
// naming the settings file; the others are followed, and the next save
// stores only them, so the box comes once.
TEST_F(ScheduleFollowingTest, DamagedBlocksAreToldOnceInOneBoxNamingTheFile)
{
    StoreSchedule({u"Mon 10:00-12:00 channel 3 volume 40", u"Mon 25:00-26:00 channel 1 volume 10",
                   u"Mon 11:00-11:30 channel 2 volume 50", u"Mon 12:00-13:00 channel 5 volume 70"});
    const std::string file = ToUtf8(App().GetProfileFilePath());
    m_clock.Set(Monday("12:30"));
    {
        TestableQuorvaneDlg dlg(m_clock);
        RunModal(dlg, [&] {
            ASSERT_TRUE(WaitUntil([&] { return dlg.m_scheduleTimer != 0; }, 3000));
            ExpectPlaying(dlg, 5, 70);
            EXPECT_EQ(dlg.m_scheduleFollower.GetSchedule().Blocks().size(), 2u);
            dlg.SendMessage(WM_CLOSE);
        });
    }
    ASSERT_EQ(m_recorder.boxes.size(), 1u);
    EXPECT_EQ(ToUtf8(CString(m_recorder.boxes[0].text.c_str())),
              "Nie wszystkie wpisy harmonogramu dało się odczytać. Pominięto je; reszta harmonogramu obowiązuje."
              "\n\nPlik: " + file +
                  "\nWpis 2: \u201EMon 25:00-26:00 channel 1 volume 10\u201D jest nieczytelny."
                  "\nWpis 3: \u201EMon 11:00-11:30 channel 2 volume 50\u201D nachodzi na wpis 1.");
    EXPECT_EQ(m_recorder.boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(ToUtf8(App().GetProfileStringW(u"Schedule", u"2")), "Mon 12:00-13:00 channel 5 volume 70");
    EXPECT_EQ(ToUtf8(App().GetProfileStringW(u"Schedule", u"3", u"none")), "none");

    Open([&](TestableQuorvaneDlg& dlg) { EXPECT_EQ(dlg.m_scheduleFollower.GetSchedule().Blocks().size(), 2u); });
    EXPECT_EQ(m_recorder.boxes.size(), 1u);
}

// While following, the timer sleeps until the schedule's next change, a
// minute at most, so that a clock set by hand is still seen within a minute;
// it is armed again at each tick, for the rest of the wait when it fired early.
TEST_F(ScheduleFollowingTest, TheTimerSleepsUntilTheNextChangeAMinuteAtMost)
{
    StoreSchedule({u"Mon 10:00-12:00 channel 3 volume 40", u"Mon 12:00-13:00 channel 5 volume 70"});
    m_clock.Set(Monday("09:59:35"));
    Open([&](TestableQuorvaneDlg& dlg) {
        EXPECT_EQ(ScheduleWait(dlg), 25000u) << "opened 25 s before a block";
        ExpectStopped(dlg);
        const struct {
            const char* time;
            UINT wait;
            int number; // playing now, at volume; 0: silent
            int volume;
        } ticks[] = {
            {"09:59:59", 1000, 0, 0},   // fired a second early
            {"10:00:00", 60000, 3, 40}, // the block begins
            {"10:00:01", 60000, 3, 40}, // its next change far off
            {"11:59:20", 40000, 3, 40}, // the next block within the minute
            {"12:00:00", 60000, 5, 70}, // and met on its second
            {"12:59:59", 1000, 5, 70},
            {"13:00:00", 60000, 0, 0},  // nothing more until next Monday
            {"09:59:50", 10000, 0, 0},  // the clock set back
            {"11:30:00", 60000, 3, 40}, // and forward into a block
        };
        for (const auto& tick : ticks) {
            SCOPED_TRACE(tick.time);
            Tick(dlg, tick.time);
            EXPECT_EQ(ScheduleWait(dlg), tick.wait);
            if (tick.number != 0)
                ExpectPlaying(dlg, tick.number, tick.volume);
            else
                ExpectStopped(dlg);
        }
    });
}

// Not following, no timer runs: neither at start-up nor after a tick left
// over; the menu item starts it and stops it.
TEST_F(ScheduleFollowingTest, NoTimerRunsWhileNotFollowing)
{
    StoreSchedule({u"Mon 10:00-12:00 channel 3 volume 40"}, false);
    m_clock.Set(Monday("09:59:35"));
    TestableQuorvaneDlg dlg(m_clock);
    RunModal(dlg, [&] {
        EXPECT_FALSE(WaitUntil([&] { return ScheduleWait(dlg).has_value(); }, 1500));
        Tick(dlg, "10:00");
        EXPECT_EQ(ScheduleWait(dlg), std::nullopt);
        EXPECT_EQ(dlg.m_player->Address(), "");

        dlg.SendMessage(WM_SYSCOMMAND, kFollowSchedule, 0);
        ExpectPlaying(dlg, 3, 40);
        EXPECT_EQ(ScheduleWait(dlg), 60000u);
        dlg.SendMessage(WM_SYSCOMMAND, kFollowSchedule, 0);
        EXPECT_EQ(ScheduleWait(dlg), std::nullopt);
        Tick(dlg, "11:59:30");
        EXPECT_EQ(ScheduleWait(dlg), std::nullopt);
        dlg.EndDialog(IDCANCEL);
    });
}
