// Editing the week's schedule in its dialogs: the blocks listed by weekday
// and start, a block's input refused with a box naming the fault (and the
// focus put on the field), an overlap naming the block met, Add, Edit and
// Remove, the next change told as the blocks change, and from the window
// menu: OK stored in the settings file at once and followed at once, Cancel
// leaving the old schedule. The clock is the test's, the zone UTC.
#include "platform/detail/WindowQt.h"
#include "platform/detail/WindowTesting.h"
#include "player/ScheduleSettings.h"
#include "player/ScheduleText.h"
#include "tests/support/MainWindowHarness.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestWallClock.h"
#include "tests/support/WindowDriver.h"
#include "ui/ResourceIds.h"
#include "ui/ScheduleBlockDlg.h"
#include "ui/ScheduleDlg.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// A time of Monday 14 December 2026 ("HH:MM"), UTC.
std::time_t Monday(int hour, int minute)
{
    std::tm fields{};
    fields.tm_year = 2026 - 1900;
    fields.tm_mon = 11;
    fields.tm_mday = 14;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    return ::timegm(&fields);
}

const std::vector<std::string> kNames = {"PUB 1",   "PUB 2",  "PUB 3",   "RESTAURANT", "SHOP",
                                         "CHILL 1", "CHILL 2", "FITNESS", "OUTLET",     "XMAS"};

Schedule ScheduleOf(const std::vector<const char*>& lines)
{
    Schedule schedule;
    for (const char* line : lines) {
        const std::optional<ScheduleBlock> block = ParseScheduleBlock(line);
        if (!block || !schedule.Add(*block))
            ADD_FAILURE() << "not a block to add: " << line;
    }
    return schedule;
}

std::vector<std::string> Lines(const Schedule& schedule)
{
    return WriteScheduleLines(schedule);
}

// Runs script on the dialog object that next comes up over the one now on
// top, once it is up. The script ends that dialog.
template <class Dialog>
void OnNextDialog(std::function<void(Dialog&)> script)
{
    QWidget* below = QApplication::activeModalWidget();
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, below, script] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == below || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        auto* dialog = dynamic_cast<Dialog*>(CWnd::FromHandlePermanent(platform::detail::WindowOfWidget(modal)));
        if (!dialog) {
            ADD_FAILURE() << "another dialog came up";
            return;
        }
        script(*dialog);
        if (dialog->ContinueModal()) {
            ADD_FAILURE() << "the script left the dialog open";
            dialog->EndDialog(IDCANCEL);
        }
    });
    poll->start();
}

struct BlockInput {
    std::vector<int> days; // 0 Monday
    const char* start;
    const char* end;
    int channel;
    const char* volume;
};

void Fill(CScheduleBlockDlg& dlg, const BlockInput& input)
{
    for (int day = 0; day < 7; ++day)
        dlg.m_chkDays[day].SetCheck(BST_UNCHECKED);
    for (int day : input.days)
        dlg.m_chkDays[day].SetCheck(BST_CHECKED);
    dlg.m_editStart.SetWindowTextW(FromUtf8(input.start));
    dlg.m_editEnd.SetWindowTextW(FromUtf8(input.end));
    dlg.m_comboChannel.SetCurSel(input.channel);
    dlg.m_editVolume.SetWindowTextW(FromUtf8(input.volume));
}

void Press(CWnd& dialog, int id)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED),
                       reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->GetSafeHwnd()));
}

// The list's rows, each as its columns joined by " | ".
std::vector<std::string> Rows(CListCtrl& list)
{
    std::vector<std::string> rows;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        std::string text;
        for (int column = 0; column < 4; ++column)
            text += (column ? " | " : "") + ToUtf8(list.GetItemText(row, column));
        rows.push_back(text);
    }
    return rows;
}

std::string Focused()
{
    CWnd* focus = CWnd::GetFocus();
    return focus ? std::to_string(focus->GetDlgCtrlID()) : "none";
}

} // namespace

class ScheduleBlockDialogTest : public ::testing::Test {
protected:
    ZoneGuard m_zone{"UTC"};
    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};
    MessageBoxRecorder m_recorder;
};

// What OK takes and what it refuses, with the box's text and the field the
// focus goes to. The schedule beside holds a block past midnight.
TEST_F(ScheduleBlockDialogTest, OkTakesAGoodBlockAndRefusesBadInputNamingTheField)
{
    const Schedule beside = ScheduleOf({"Mon Tue 20:00-02:00 channel 3 volume 60", "Fri 10:00-12:00 channel 1 volume 50"});
    const struct {
        const char* name;
        BlockInput input;
        const char* taken;   // the block OK took, or null when refused
        const char* box;     // the refusal's text
        int focus;
    } cases[] = {
        {"good", {{2, 3}, "9:05", " 17:30 ", 4, "75"}, "Wed Thu 09:05-17:30 channel 5 volume 75", nullptr, 0},
        {"past midnight", {{6}, "23:00", "01:00", 0, "0"}, "Sun 23:00-01:00 channel 1 volume 0", nullptr, 0},
        {"no weekday", {{}, "09:00", "10:00", 0, "50"}, nullptr,
         "Zaznacz co najmniej jeden dzień tygodnia.", IDC_BLOCK_MONDAY},
        {"start unreadable", {{2}, "24:00", "10:00", 0, "50"}, nullptr,
         "Godzina rozpoczęcia \u201E24:00\u201D jest nieczytelna. Wpisz ją jako GG:MM, np. 20:00.", IDC_BLOCK_START},
        {"end unreadable", {{2}, "09:00", "9.30", 0, "50"}, nullptr,
         "Godzina zakończenia \u201E9.30\u201D jest nieczytelna. Wpisz ją jako GG:MM, np. 02:00.", IDC_BLOCK_END},
        {"end equals start", {{2}, "09:00", "09:00", 0, "50"}, nullptr,
         "Godzina zakończenia jest taka sama jak godzina rozpoczęcia. Blok musi trwać co najmniej minutę.",
         IDC_BLOCK_END},
        {"volume too high", {{2}, "09:00", "10:00", 0, "101"}, nullptr,
         "Głośność \u201E101\u201D jest nieczytelna. Wpisz liczbę od 0 do 100.", IDC_BLOCK_VOLUME},
        {"meets a block past midnight", {{2}, "01:00", "03:00", 0, "50"}, nullptr,
         "Ten blok nachodzi na blok \u201EMon Tue 20:00-02:00\u201D. Zmień dni lub godziny jednego z nich.",
         IDC_BLOCK_START},
        {"meets a block within a day", {{4}, "11:59", "13:00", 0, "50"}, nullptr,
         "Ten blok nachodzi na blok \u201EFri 10:00-12:00\u201D. Zmień dni lub godziny jednego z nich.",
         IDC_BLOCK_START},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.boxes.clear();
        CScheduleBlockDlg dlg(ScheduleBlock{}, beside, std::nullopt, kNames);
        std::string focus;
        const INT_PTR result = RunModal(dlg, [&] {
            Fill(dlg, c.input);
            Press(dlg, IDOK);
            if (dlg.ContinueModal()) {
                focus = Focused();
                dlg.EndDialog(IDCANCEL);
            }
        });
        if (c.taken) {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(FormatScheduleBlock(dlg.GetBlock()), c.taken);
            for (const auto& box : m_recorder.boxes)
                ADD_FAILURE() << "refused: " << ToUtf8(CString(box.text.c_str()));
        } else {
            EXPECT_EQ(result, IDCANCEL) << "OK ended the dialog";
            ASSERT_EQ(m_recorder.boxes.size(), 1u);
            EXPECT_EQ(ToUtf8(CString(m_recorder.boxes[0].text.c_str())), c.box);
            EXPECT_EQ(focus, std::to_string(c.focus));
        }
    }
}

// A block being edited does not meet itself: its hours can move within them.
TEST_F(ScheduleBlockDialogTest, AnEditedBlockMayOverlapItsOldSelf)
{
    const Schedule beside = ScheduleOf({"Fri 10:00-12:00 channel 1 volume 50"});
    CScheduleBlockDlg dlg(beside.Blocks()[0], beside, 0, kNames);
    const INT_PTR result = RunModal(dlg, [&] {
        EXPECT_EQ(dlg.m_chkDays[4].GetCheck(), BST_CHECKED);
        EXPECT_EQ(WindowText(dlg.m_editStart), "10:00");
        EXPECT_EQ(WindowText(dlg.m_editEnd), "12:00");
        EXPECT_EQ(dlg.m_comboChannel.GetCurSel(), 0);
        EXPECT_EQ(dlg.m_comboChannel.GetCount(), 10);
        dlg.m_editEnd.SetWindowTextW(u"13:00");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(FormatScheduleBlock(dlg.GetBlock()), "Fri 10:00-13:00 channel 1 volume 50");
    EXPECT_TRUE(m_recorder.boxes.empty());
}

class ScheduleDialogTest : public ScheduleBlockDialogTest {
protected:
    SetClock m_clock;
};

// Rows by first weekday, then start; Add, Edit and Remove (the button and
// Delete on the list) keep that order, and the next change follows them.
TEST_F(ScheduleDialogTest, TheListKeepsWeekdayOrderAndTheNextChangeFollowsTheEdits)
{
    m_clock.Set(Monday(11, 0));
    const Schedule stored = ScheduleOf({"Fri 10:00-12:00 channel 1 volume 50", "Mon 20:00-22:00 channel 2 volume 40",
                                        "Sun Mon 08:00-09:00 channel 3 volume 30", "Sun 01:00-02:00 channel 4 volume 20",
                                        "Tue Wed Thu Sat 18:00-19:00 channel 10 volume 10"});
    CScheduleDlg dlg(stored, kNames, m_clock);
    const INT_PTR result = RunModal(dlg, [&] {
        EXPECT_EQ(Rows(dlg.m_listBlocks), (std::vector<std::string>{
                                              "Mon Sun | 08:00-09:00 | PUB 3 | 30",
                                              "Mon | 20:00-22:00 | PUB 2 | 40",
                                              "Tue-Thu Sat | 18:00-19:00 | XMAS | 10",
                                              "Fri | 10:00-12:00 | PUB 1 | 50",
                                              "Sun | 01:00-02:00 | RESTAURANT | 20",
                                          }));
        EXPECT_EQ(WindowText(dlg.m_lblNext), "Next: Monday 20:00, PUB 2 at 40");

        // Added: a block now, which is the next change no longer; the new row is selected.
        OnNextDialog<CScheduleBlockDlg>([](CScheduleBlockDlg& block) {
            Fill(block, {{0}, "10:30", "12:15", 4, "70"});
            Press(block, IDOK);
        });
        Press(dlg, IDC_SCHEDULE_ADD);
        EXPECT_EQ(Rows(dlg.m_listBlocks)[1], "Mon | 10:30-12:15 | SHOP | 70");
        EXPECT_EQ(dlg.m_listBlocks.GetNextItem(-1, LVNI_SELECTED), 1);
        EXPECT_EQ(WindowText(dlg.m_lblNext), "Next: Monday 12:15, silence");

        // Edited: the selected row's block, moved after the Friday one.
        OnNextDialog<CScheduleBlockDlg>([](CScheduleBlockDlg& block) {
            EXPECT_EQ(WindowText(block.m_editStart), "10:30");
            Fill(block, {{5}, "10:30", "12:15", 4, "70"});
            Press(block, IDOK);
        });
        Press(dlg, IDC_SCHEDULE_EDIT);
        EXPECT_EQ(Rows(dlg.m_listBlocks)[4], "Sat | 10:30-12:15 | SHOP | 70");
        EXPECT_EQ(WindowText(dlg.m_lblNext), "Next: Monday 20:00, PUB 2 at 40");

        // A refused or cancelled block changes nothing.
        OnNextDialog<CScheduleBlockDlg>([](CScheduleBlockDlg& block) {
            Fill(block, {{0}, "21:00", "23:00", 0, "10"});
            Press(block, IDOK);
            EXPECT_TRUE(block.ContinueModal()) << "an overlap was taken";
            Press(block, IDCANCEL);
        });
        Press(dlg, IDC_SCHEDULE_ADD);
        EXPECT_EQ(dlg.m_listBlocks.GetItemCount(), 6);

        // Removed: the Monday evening by the button, then the Tuesday to
        // Saturday one by Delete on the list, which the selection moved to.
        dlg.m_listBlocks.SetItemState(-1, 0, LVIS_SELECTED);
        dlg.m_listBlocks.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Press(dlg, IDC_SCHEDULE_REMOVE);
        EXPECT_EQ(dlg.m_listBlocks.GetNextItem(-1, LVNI_SELECTED), 1);
        PressKey(WidgetOf(dlg.m_listBlocks.GetSafeHwnd()), Qt::Key_Delete);
        EXPECT_EQ(Rows(dlg.m_listBlocks), (std::vector<std::string>{
                                              "Mon Sun | 08:00-09:00 | PUB 3 | 30",
                                              "Fri | 10:00-12:00 | PUB 1 | 50",
                                              "Sat | 10:30-12:15 | SHOP | 70",
                                              "Sun | 01:00-02:00 | RESTAURANT | 20",
                                          }));
        EXPECT_EQ(WindowText(dlg.m_lblNext), "Next: Friday 10:00, PUB 1 at 50");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Lines(dlg.GetSchedule()),
              (std::vector<std::string>{"Fri 10:00-12:00 channel 1 volume 50", "Mon Sun 08:00-09:00 channel 3 volume 30",
                                        "Sun 01:00-02:00 channel 4 volume 20", "Sat 10:30-12:15 channel 5 volume 70"}));
    EXPECT_EQ(m_recorder.boxes.size(), 1u) << "the overlap's box, and only it";
}

TEST_F(ScheduleDialogTest, AnEmptyScheduleTellsNothingIsScheduledAndEditOrRemoveDoNothing)
{
    m_clock.Set(Monday(11, 0));
    CScheduleDlg dlg(Schedule{}, kNames, m_clock);
    const INT_PTR result = RunModal(dlg, [&] {
        EXPECT_EQ(WindowText(dlg.m_lblNext), "Next: nothing is scheduled");
        Press(dlg, IDC_SCHEDULE_EDIT);
        Press(dlg, IDC_SCHEDULE_REMOVE);
        EXPECT_EQ(dlg.m_listBlocks.GetItemCount(), 0);
        Press(dlg, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(dlg.GetSchedule().IsEmpty());
}

// From the window menu: OK stores the schedule at once (a kill right after
// loses nothing) and, while the schedule is followed, plays what it says
// now; Cancel leaves the stored and followed schedule as it was.
class ScheduleEditingTest : public ScheduleDialogTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.RememberLogin(u"klient/9", u"nie@demo"));
        App().WriteProfileInt(u"", u"Follow Schedule", 1);
        App().WriteProfileStringW(u"Schedule", u"1", u"Fri 10:00-12:00 channel 1 volume 50");
        m_clock.Set(Monday(11, 0));
    }

    CWinApp& App() { return m_window.App(); }

    // Opens the window, waits until the schedule has had its say and edits it
    // through the window menu.
    void EditFromMenu(const std::function<void(CScheduleDlg&)>& edit,
                      const std::function<void(TestableQuorvaneDlg&)>& after)
    {
        TestableQuorvaneDlg dlg(m_clock);
        RunModal(dlg, [&] {
            ASSERT_TRUE(WaitUntil([&] { return dlg.m_scheduleTimer != 0; }, 3000)) << "the schedule never began";
            OnNextDialog<CScheduleDlg>(edit);
            dlg.SendMessage(WM_SYSCOMMAND, IDM_SCHEDULE, 0);
            after(dlg);
            // Left without the close command, as at a power cut.
            dlg.EndDialog(IDCANCEL);
        });
    }
};

TEST_F(ScheduleEditingTest, TheMenuItemFollowsFollowTheSchedule)
{
    TestableQuorvaneDlg dlg(m_clock);
    RunModal(dlg, [&] {
        const std::vector<platform::detail::MenuItemRecord> records =
            platform::detail::MenuItems(dlg.GetSystemMenu(FALSE)->m_hMenu);
        std::size_t follow = records.size();
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].id == IDM_FOLLOWSCHEDULE)
                follow = i;
        }
        ASSERT_LT(follow + 1, records.size());
        EXPECT_EQ(records[follow + 1].id, IDM_SCHEDULE);
        EXPECT_EQ(ToUtf8(CString(records[follow + 1].text.c_str())), "Sc&hedule...");
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(ScheduleEditingTest, OkStoresAtOnceAndTheFollowedScheduleActsNow)
{
    EditFromMenu(
        [](CScheduleDlg& schedule) {
            EXPECT_EQ(Rows(schedule.m_listBlocks), std::vector<std::string>{"Fri | 10:00-12:00 | PUB 1 | 50"});
            OnNextDialog<CScheduleBlockDlg>([](CScheduleBlockDlg& block) {
                Fill(block, {{0}, "10:00", "12:00", 2, "40"});
                Press(block, IDOK);
            });
            Press(schedule, IDC_SCHEDULE_ADD);
            Press(schedule, IDOK);
        },
        [&](TestableQuorvaneDlg& dlg) {
            EXPECT_EQ(ToUtf8(App().GetProfileStringW(u"Schedule", u"1")), "Fri 10:00-12:00 channel 1 volume 50");
            EXPECT_EQ(ToUtf8(App().GetProfileStringW(u"Schedule", u"2")), "Mon 10:00-12:00 channel 3 volume 40")
                << m_window.SettingsFileText();
            EXPECT_EQ(dlg.m_scheduleFollower.GetSchedule().Blocks().size(), 2u);
            // Monday 11:00 is in the new block: it plays at once.
            EXPECT_EQ(dlg.m_mediaStatus, MediaState::Status::Playing);
            EXPECT_EQ(SelectedItems(dlg.m_channelList), std::vector<int>{2});
            EXPECT_EQ(dlg.m_sliderVolume.GetPos(), 40);
        });
    // What the file holds is what the next start reads.
    const ScheduleReading reread = ReadScheduleSettings(App());
    EXPECT_EQ(Lines(reread.schedule), (std::vector<std::string>{"Fri 10:00-12:00 channel 1 volume 50",
                                                                "Mon 10:00-12:00 channel 3 volume 40"}));
    EXPECT_TRUE(m_recorder.boxes.empty());
}

// An edit is no boundary: a person's stop within the block stands through it,
// and an edit elsewhere in the week leaves the block's stream as it plays.
TEST_F(ScheduleEditingTest, AnEditUndoesNoPersonsActionAndRestartsNothing)
{
    const auto addBlock = [](int weekday, const char* channelVolume) {
        return [=](CScheduleDlg& schedule) {
            OnNextDialog<CScheduleBlockDlg>([=](CScheduleBlockDlg& block) {
                Fill(block, {{weekday}, "10:00", "12:00", 2, channelVolume});
                Press(block, IDOK);
            });
            Press(schedule, IDC_SCHEDULE_ADD);
            Press(schedule, IDOK);
        };
    };
    EditFromMenu(addBlock(0, "40"), [&](TestableQuorvaneDlg& dlg) {
        ASSERT_EQ(dlg.m_mediaStatus, MediaState::Status::Playing);
        const std::string address = dlg.m_player->Address();
        const void* session = dlg.m_player->SessionIdentity();

        // Wednesday's block added while Monday's plays: the same stream goes on.
        OnNextDialog<CScheduleDlg>(addBlock(2, "60"));
        dlg.SendMessage(WM_SYSCOMMAND, IDM_SCHEDULE, 0);
        EXPECT_EQ(dlg.m_scheduleFollower.GetSchedule().Blocks().size(), 3u);
        EXPECT_EQ(dlg.m_mediaStatus, MediaState::Status::Playing);
        EXPECT_EQ(dlg.m_player->Address(), address);
        EXPECT_EQ(dlg.m_player->SessionIdentity(), session) << "the block's stream was started again";

        // A person's stop, then Thursday's block added: silence stays.
        dlg.OnBnClickedStop();
        OnNextDialog<CScheduleDlg>(addBlock(3, "70"));
        dlg.SendMessage(WM_SYSCOMMAND, IDM_SCHEDULE, 0);
        EXPECT_EQ(dlg.m_scheduleFollower.GetSchedule().Blocks().size(), 4u);
        EXPECT_EQ(dlg.m_mediaStatus, MediaState::Status::Stopped) << "the edit undid the person's stop";
    });
    EXPECT_TRUE(m_recorder.boxes.empty());
}

TEST_F(ScheduleEditingTest, CancelKeepsTheOldScheduleStoredAndFollowed)
{
    const std::string before = m_window.SettingsFileText();
    EditFromMenu(
        [](CScheduleDlg& schedule) {
            schedule.m_listBlocks.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
            Press(schedule, IDC_SCHEDULE_REMOVE);
            EXPECT_EQ(schedule.m_listBlocks.GetItemCount(), 0);
            Press(schedule, IDCANCEL);
        },
        [&](TestableQuorvaneDlg& dlg) {
            EXPECT_EQ(m_window.SettingsFileText(), before);
            EXPECT_EQ(Lines(dlg.m_scheduleFollower.GetSchedule()),
                      std::vector<std::string>{"Fri 10:00-12:00 channel 1 volume 50"});
            EXPECT_EQ(dlg.m_mediaStatus, MediaState::Status::Stopped);
        });
    EXPECT_TRUE(m_recorder.boxes.empty());
}
