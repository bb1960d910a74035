// The week's schedule in the real player, its wall clock moved by faketime
// to a Monday morning: the player is left alone and plays each block by
// itself at its minute, and stops when the last one ends. Seen from outside:
// the listener through Icecast's admin interface, the engine's starts, stops
// and time changes through the probe preloaded into it (stamped by the
// player's own clock, so on the faked time), the volume shown through the
// desktop's accessibility and the playback state through its media controls.
#include "platform/ProfileStore.h"
#include "tests/support/ChannelServer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/DrivenPlayer.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ServerProbe.h"
#include "tests/support/TempUserFolders.h"
#include "tests/support/TimeChangeProbe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using WallClock = TimeChangeProbe::Clock;

namespace {

DemoServer*& g_server = ChannelServer();

// Blocks of Monday 14 December 2026, in the player's zone, UTC.
const char* const kDay = "2026-12-14";
const char16_t* const kBlocks[] = {u"Mon 08:00-08:01 channel 1 volume 40", u"Mon 08:01-08:02 channel 2 volume 70"};

// A moment of that Monday ("HH:MM:SS") on the player's clock.
WallClock::time_point Monday(const std::string& time)
{
    std::tm fields{};
    if (std::sscanf(time.c_str(), "%d:%d:%d", &fields.tm_hour, &fields.tm_min, &fields.tm_sec) != 3)
        ADD_FAILURE() << "bad time: " << time;
    fields.tm_year = 2026 - 1900;
    fields.tm_mon = 11;
    fields.tm_mday = 14;
    return WallClock::from_time_t(::timegm(&fields));
}

// From a moment of the player's clock on, it plays mount at volume, or is
// silent (no mount).
struct Phase {
    const char* from;
    const char* mount;
    int volume;
};

struct ScheduleCase {
    const char* name;
    // The player's clock as it starts, and what it does from then on.
    const char* start;
    std::vector<Phase> phases;
};

void PrintTo(const ScheduleCase& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace

class FollowedScheduleTest : public ::testing::Test, public ::testing::WithParamInterface<ScheduleCase> {
protected:
    static void SetUpTestSuite() { StartChannelServer(); }
    static void TearDownTestSuite() { EndChannelServer(); }

    // The subscriber's login and password remembered as a person leaves them
    // (typed, "Zapisz" checked, the close command), then the schedule stored
    // and followed.
    void RememberLoginAndStoreSchedule()
    {
        ASSERT_TRUE(m_player.Session().Drive({"launch", QUORVANE_EXECUTABLE}));
        ASSERT_TRUE(m_player.TypeInto("Login", g_server->login()));
        ASSERT_TRUE(m_player.TypeInto("Hasło", g_server->password()));
        ASSERT_TRUE(m_player.Session().Drive({"click-on", "Zapisz", "close", "30"}));
        ProfileStore settings;
        settings.SetRegistryKey(u"Quorvane", u"Quorvane");
        ASSERT_EQ(settings.GetProfileIntW(u"", u"Zapisz", 0), 1u);
        ASSERT_TRUE(settings.WriteProfileInt(u"", u"Follow Schedule", 1));
        for (std::size_t i = 0; i < std::size(kBlocks); ++i)
            ASSERT_TRUE(settings.WriteProfileStringW(u"Schedule", FromUtf8(std::to_string(i + 1)), kBlocks[i]));
    }

    // The player under faketime, its clock starting at start (HH:MM:SS) of
    // the Monday. Only the wall clock is moved: the monotonic clock, on which
    // the window's timers and the engine's own clock run, keeps real time, or
    // the engine's waits would be faked too; file times stay real, or the
    // engine's plug-in cache would look stale.
    void LaunchAt(const std::string& start)
    {
        const std::string script = m_folders.Root() + "/faked-clock-player";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\n"
                << "TZ=UTC NO_FAKE_STAT=1 exec faketime --exclude-monotonic "
                << ShellQuoted(std::string(kDay) + " " + start) << " " << ShellQuoted(QUORVANE_EXECUTABLE) << "\n";
        }
        ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
        m_launched = std::chrono::steady_clock::now();
        m_start = Monday(start);
        ASSERT_TRUE(m_player.Session().Drive({"launch", script}));
    }

    // The player's clock now, or a little ahead of it: it started after the
    // launch began, within the second faketime gave it (the fraction of the
    // real second is kept).
    WallClock::time_point PlayerClockAtMost() const
    {
        return m_start + 1s
            + std::chrono::duration_cast<WallClock::duration>(std::chrono::steady_clock::now() - m_launched);
    }

    // The volume the window shows on its trackbar; -1 when it cannot be read.
    int ShownVolume()
    {
        if (!m_player.Session().Drive({"accessible-tree"}))
            return -1;
        std::istringstream lines(m_player.Session().Output());
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string depth, role, name, states, value;
            if (std::getline(fields, depth, '\t') && std::getline(fields, role, '\t') &&
                std::getline(fields, name, '\t') && std::getline(fields, states, '\t') &&
                std::getline(fields, value) && role == "slider" && name == "Volume")
                return static_cast<int>(std::stod(value));
        }
        return -1;
    }

    // The playback state the desktop's media controls show (playerctl).
    std::string PlaybackStatus()
    {
        const CommandResult result =
            RunCommand({"playerctl", "-p", "quorvane", "status"},
                       CommandOptions().Environment({"DBUS_SESSION_BUS_ADDRESS=" + m_player.Session().BusAddress()}));
        std::string status = result.output;
        while (!status.empty() && (status.back() == '\n' || status.back() == '\r'))
            status.pop_back();
        return result.status == 0 ? status : "";
    }

    TempUserFolders m_folders;
    RunningChannelServer m_channelServer;
    DrivenPlayer m_player{m_folders.Root()};
    std::chrono::steady_clock::time_point m_launched;
    WallClock::time_point m_start;
};

TEST_P(FollowedScheduleTest, BlocksPlayAndStopByThemselvesOnTheirMinute)
{
    const ScheduleCase& c = GetParam();
    const std::string login = g_server->login();
    RememberLoginAndStoreSchedule();
    if (HasFatalFailure())
        return;
    LaunchAt(c.start);
    if (HasFatalFailure())
        return;

    std::size_t plays = 0;
    for (std::size_t i = 0; i < c.phases.size(); ++i) {
        const Phase& phase = c.phases[i];
        SCOPED_TRACE(phase.from);
        const WallClock::time_point from = Monday(phase.from);
        // A boundary is met within a second or two; a start inside a block
        // plays as soon as the window is up.
        const WallClock::duration reach = i == 0 ? WallClock::duration(60s) : WallClock::duration(3s);
        if (phase.mount) {
            ASSERT_TRUE(PollUntil([&] { return OnlyListener(*g_server, phase.mount, login); }, 120s))
                << "nobody listens to " << phase.mount << " as " << login;
            const std::vector<WallClock::time_point> starts = m_player.Probe().PlayStarts();
            ASSERT_EQ(starts.size(), ++plays);
            EXPECT_GE(starts.back(), from);
            EXPECT_LT(starts.back(), from + reach);
            EXPECT_TRUE(PollUntil([&] { return m_player.Probe().ChangesSince(starts.back()) > 0; }, 30s))
                << "no playback time";
            EXPECT_TRUE(PollUntil([&] { return ShownVolume() == phase.volume; }, 10s))
                << "volume shown " << ShownVolume();
            EXPECT_TRUE(PollUntil([&] { return PlaybackStatus() == "Playing"; }, 10s)) << PlaybackStatus();
            continue;
        }
        if (i == 0) {
            // Silent for as long as the player's clock is surely short of the next phase.
            const WallClock::time_point next = Monday(c.phases[1].from);
            bool silent = true;
            ASSERT_TRUE(PollUntil(
                [&] {
                    if (PlayerClockAtMost() >= next)
                        return true;
                    silent = silent && ListenerCount(*g_server) == 0 && m_player.Probe().Plays() == 0;
                    return false;
                },
                60s));
            EXPECT_TRUE(silent) << "played before its block";
        } else {
            EXPECT_TRUE(PollUntil([&] { return ListenerCount(*g_server) == 0; }, 120s)) << "still listened to";
            // It stopped at the boundary, not before it, and played nothing
            // past it. (The engine reports its time as the server's bytes
            // come, so its last report may be seconds before the stop.)
            const std::vector<WallClock::time_point> stops = m_player.Probe().Stops();
            ASSERT_FALSE(stops.empty()) << "playback was never stopped";
            EXPECT_GE(stops.back(), from);
            EXPECT_LT(stops.back(), from + reach);
            const std::vector<WallClock::time_point> changes = m_player.Probe().Changes();
            ASSERT_FALSE(changes.empty());
            EXPECT_LT(changes.back(), from + reach);
        }
        EXPECT_TRUE(PollUntil([&] { return PlaybackStatus() == "Stopped"; }, 10s)) << PlaybackStatus();
        EXPECT_EQ(m_player.Probe().Plays(), static_cast<int>(plays));
    }
    m_player.Session().Screenshot("schedule-" + std::string(c.name));
    EXPECT_TRUE(m_player.Session().NoBoxFor(1));
    ASSERT_TRUE(m_player.Session().Drive({"close", "30"}));
}

INSTANTIATE_TEST_SUITE_P(
    ScheduleCases, FollowedScheduleTest,
    ::testing::Values(ScheduleCase{"StartedBeforeTheBlocks",
                                   "07:59:50",
                                   {{"07:59:50", nullptr, 0},
                                    {"08:00:00", "/pub1.ogg", 40},
                                    {"08:01:00", "/pub2.ogg", 70},
                                    {"08:02:00", nullptr, 0}}},
                      ScheduleCase{"StartedInsideTheLastBlock",
                                   "08:01:35",
                                   {{"08:01:35", "/pub2.ogg", 70}, {"08:02:00", nullptr, 0}}}),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });
