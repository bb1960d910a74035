/*
 * Opens the real main dialog and checks how it restores, shows and saves its settings, and how it
 * answers keys, menu commands and button presses. A test prepares the profile, then gives RunModal
 * a callback that works the controls while the dialog is up and ends the dialog itself. What one
 * opening leaves for the next travels through the profile store in the fixture's user folders, so
 * a test can save with one dialog and read back with another. Checks on live controls therefore
 * sit inside the callback, and checks on saved values come after it.
 */
#include "platform/DataProtection.h"
#include "platform/detail/TestResources.h"
#include "platform/detail/WindowTesting.h"
#include "tests/support/MainWindowHarness.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunCommand.h"
#include "tests/support/WindowDriver.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>

namespace {

// One row of values for SettingsTest::Store, filled by position in the tests, so the order of the
// members matters. -100 and nullptr mean "not written"; -1 and -2 can't serve for that, because
// both are stored as selections under test.
struct StoredSettings {
    int remember = -100; // -100: leave the value out
    const char16_t* login = nullptr;
    const char16_t* storedPassword = nullptr;
    int volume = -100;
    int selected = -100;
};

} // namespace

// The main window, with the test's own user folders.
class MainWindowTest : public ::testing::Test {
protected:
    // Declared before m_window, which is built from it. Members are destroyed in reverse order, so
    // the folders also outlast the window harness.
    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};
};

// The main window's settings, stored beforehand as a former run left them.
class SettingsTest : public ::testing::Test {
protected:
    // Must stay above m_window, for the same reason as in MainWindowTest.
    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};

    // Writes the fields that are set and removes nothing: a field left out keeps whatever the
    // profile already holds from an earlier call in the same test.
    void Store(const StoredSettings& s)
    {
        if (s.remember != -100)
            m_window.App().WriteProfileInt(u"", u"Zapisz", s.remember);
        if (s.login)
            m_window.App().WriteProfileStringW(u"", u"Login", s.login);
        // Written exactly as given, with no protection applied here, so a test can store a
        // protected, a damaged or a clear-text password.
        if (s.storedPassword)
            m_window.App().WriteProfileStringW(u"", u"Hasło", s.storedPassword);
        if (s.volume != -100)
            m_window.App().WriteProfileInt(u"", u"Sound Value", s.volume);
        if (s.selected != -100)
            m_window.App().WriteProfileInt(u"", u"Selected Item", s.selected);
    }
};

// Nothing is stored first, so each value read is missing. A missing selection gives row 0, unlike
// a stored -1, which gives no selection at all.
TEST_F(SettingsTest, FirstRunShowsTheDefaults)
{
    const ShownOnOpening shown = OpenAndClose();
    EXPECT_EQ(shown.check, 0);
    EXPECT_EQ(shown.login, "");
    EXPECT_EQ(shown.password, "");
    EXPECT_EQ(shown.volume, 100);
    EXPECT_EQ(shown.volumeLabel, "100");
    EXPECT_EQ(shown.selected, std::vector<int>{0});
}

TEST_F(SettingsTest, StoredValuesComeBack)
{
    // The table below keeps a bare pointer into this string, so it has to stay alive and unchanged
    // until the loop is done.
    CString protectedPassword;
    ASSERT_TRUE(ProtectText(u"tajne@hasło/1", protectedPassword));
    // Each row pairs stored values with what the window must show. Rows run from 0 to 9, so a
    // selection of 9 is the last valid one and 10 selects nothing. Volume is held to 0..100: 150
    // shows as 100 and -5 as 0, on the label and the trackbar alike. A password starting with
    // "qvp1:" is treated as protected and reads empty when damaged, while "qvp2:" has no special
    // meaning and is shown as it is.
    const struct {
        const char* what;
        StoredSettings stored;
        int check;
        const char* login;
        const char* password;
        const char* label;
        int slider;
        std::vector<int> selected;
    } cases[] = {
        {"remembered", {1, u"bar/7", protectedPassword, 35, 3}, 1, "bar/7", "tajne@hasło/1", "35", 35, {3}},
        {"not remembered: login and password not read", {0, u"bar/7", protectedPassword, 0, 9}, 0, "", "", "0", 0, {9}},
        {"any non-zero remember value counts", {7, u"x", u"clear-text", 100, 0}, 7, "x", "clear-text", "100", 100, {0}},
        {"clear-text password read as it is", {1, u"a", u"qvp2:not-ours", 50, 0}, 1, "a", "qvp2:not-ours", "50", 50, {0}},
        {"tampered protected password reads empty", {1, u"a", u"qvp1:AAAAinvalid", 50, 0}, 1, "a", "", "50", 50, {0}},
        {"no selection stored", {0, nullptr, nullptr, 100, -1}, 0, "", "", "100", 100, {}},
        {"selection past the list", {0, nullptr, nullptr, 100, 10}, 0, "", "", "100", 100, {}},
        {"selection below -1", {0, nullptr, nullptr, 100, -2}, 0, "", "", "100", 100, {}},
        {"volume above range: label and trackbar at its end", {0, nullptr, nullptr, 150, 0}, 0, "", "", "100", 100, {0}},
        {"volume below range", {0, nullptr, nullptr, -5, 0}, 0, "", "", "0", 0, {0}},
        {"volume far out of range", {0, nullptr, nullptr, -2147483647, 0}, 0, "", "", "0", 0, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one profile. Those without a login don't write one, and rely on the
        // remember value 0 to keep both boxes empty whatever is stored.
        Store(c.stored);
        const ShownOnOpening shown = OpenAndClose();
        // Compared as on or off, because a stored 7 has to tick the box without the shown state
        // being 7.
        EXPECT_EQ(shown.check != 0, c.check != 0);
        EXPECT_EQ(shown.login, c.login);
        EXPECT_EQ(shown.password, c.password);
        EXPECT_EQ(shown.volumeLabel, c.label);
        EXPECT_EQ(shown.volume, c.slider);
        EXPECT_EQ(shown.selected, c.selected);
    }
}

TEST_F(SettingsTest, GarbageInEveryValueGivesTheDefaults)
{
    // The file is written by hand because the profile calls can store only well-formed numbers and
    // strings.
    const std::string dir = m_folders.ConfigHome() + "/Quorvane";
    // No settings have been saved in this test yet, so the folder may not exist and fopen would
    // then fail.
    ASSERT_EQ(RunCommand({"mkdir", "-p", dir}).status, 0);
    FILE* file = fopen((dir + "/" + ToUtf8(AfxGetAppName()) + ".conf").c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The keys are the ones Store uses, in the settings file's escaped spelling: %20 is a space
    // and %U0142 is "ł". The values are words where numbers belong, a truncated variant and a
    // rectangle in place of a string. The last line has no equals sign at all.
    fputs("[General]\nZapisz=yes please\nSound%20Value=loud\nSelected%20Item=@Variant(\\0\\0\\0\\x7f)\n"
          "Login=@ByteArray(\\xff)\nHas%U0142o=@Rect(1 2 3 4)\n\x01\x02 garbage line\n",
          file);
    // Closing flushes the text to disk before the dialog reads it.
    fclose(file);
    const ShownOnOpening shown = OpenAndClose();
    EXPECT_EQ(shown.check, 0);
    // Unreadable text counts as a missing value, not as zero: "loud" gives the default 100.
    EXPECT_EQ(shown.volume, 100);
    EXPECT_EQ(shown.volumeLabel, "100");
    EXPECT_EQ(shown.selected, std::vector<int>{0});
}

TEST_F(SettingsTest, CloseCommandSavesAndTheNextStartShowsIt)
{
    {
        // The inner scope destroys this dialog before the file is examined and a second dialog is
        // opened.
        TestableQuorvaneDlg dlg;
        RunModal(dlg, [&] {
            dlg.m_chkRemember.SetCheck(1);
            dlg.m_editLogin.SetWindowTextW(u"bar/7");
            dlg.m_editPassword.SetWindowTextW(u"sekret@1");
            // Row 0 is selected by default on a first run, so it is cleared before row 6 is
            // picked; the save should find one selected row.
            dlg.m_channelList.SetItemState(0, 0, LVIS_SELECTED);
            dlg.m_channelList.SetItemState(6, LVIS_SELECTED, LVIS_SELECTED);
            dlg.m_sliderVolume.SetPos(42);
            dlg.SendMessage(WM_CLOSE);
        });
    }
    // Reads the file's raw text instead of asking the profile, to see the password in the form it
    // has on disk.
    const std::string file = m_window.SettingsFileText();
    EXPECT_EQ(file.find("sekret"), std::string::npos) << "the password must never be stored in clear";
    EXPECT_NE(file.find("qvp1:"), std::string::npos) << file;

    // A fresh dialog must turn the protected text back into the password, which shows that saving
    // and loading agree.
    const ShownOnOpening shown = OpenAndClose();
    EXPECT_NE(shown.check, 0);
    EXPECT_EQ(shown.login, "bar/7");
    EXPECT_EQ(shown.password, "sekret@1");
    EXPECT_EQ(shown.volume, 42);
    EXPECT_EQ(shown.volumeLabel, "42");
    EXPECT_EQ(shown.selected, std::vector<int>{6});
}

TEST_F(SettingsTest, UncheckedBoxAtCloseForgetsLoginAndPassword)
{
    // The clear-text password stands for one already on disk, which closing with the box unticked
    // has to wipe.
    Store({1, u"bar/7", u"old-clear", 80, 2});
    {
        TestableQuorvaneDlg dlg;
        RunModal(dlg, [&] {
            dlg.m_chkRemember.SetCheck(0);
            // Row 2 was restored from the profile; clearing it leaves no selection to save.
            dlg.m_channelList.SetItemState(2, 0, LVIS_SELECTED);
            dlg.SendMessage(WM_CLOSE);
        });
    }
    // The fallbacks 5 and "absent" differ from the expected results, so a value that was merely
    // deleted would fail here. Login and password must be present and empty.
    EXPECT_EQ(m_window.App().GetProfileIntW(u"", u"Zapisz", 5), 0u);
    EXPECT_EQ(ToUtf8(m_window.App().GetProfileStringW(u"", u"Login", u"absent")), "");
    EXPECT_EQ(ToUtf8(m_window.App().GetProfileStringW(u"", u"Hasło", u"absent")), "");
    // The call returns an unsigned number, so the stored -1 comes back as a huge value until it is
    // cast.
    EXPECT_EQ(static_cast<int>(m_window.App().GetProfileIntW(u"", u"Selected Item", 5)), -1);
    const ShownOnOpening shown = OpenAndClose();
    EXPECT_EQ(shown.login, "");
    EXPECT_EQ(shown.password, "");
    // The stored -1 must keep the list unselected; a missing value would have selected row 0.
    EXPECT_TRUE(shown.selected.empty());
}

// Escape and Enter are reflexes, never a way out: the window stays up, nothing
// is saved by them, and what was typed is still there for the close command.
TEST_F(SettingsTest, EscapeAndEnterLeaveTheWindowOpenAndTheCloseCommandSaves)
{
    const struct {
        const char* what;
        Qt::Key key;
        // A function instead of a reference, because each case builds its own dialog and the
        // control doesn't exist yet when the table is made.
        CWnd& (*focus)(TestableQuorvaneDlg&);
    } cases[] = {
        {"Escape in the login box", Qt::Key_Escape, [](TestableQuorvaneDlg& d) -> CWnd& { return d.m_editLogin; }},
        {"Enter in the login box", Qt::Key_Return, [](TestableQuorvaneDlg& d) -> CWnd& { return d.m_editLogin; }},
        {"keypad Enter in the password box", Qt::Key_Enter,
         [](TestableQuorvaneDlg& d) -> CWnd& { return d.m_editPassword; }},
        {"Escape on the list", Qt::Key_Escape, [](TestableQuorvaneDlg& d) -> CWnd& { return d.m_channelList; }},
        {"Enter on the list", Qt::Key_Return, [](TestableQuorvaneDlg& d) -> CWnd& { return d.m_channelList; }},
        {"Enter on the check box", Qt::Key_Return, [](TestableQuorvaneDlg& d) -> CWnd& { return d.m_chkRemember; }},
        {"Enter on the trackbar", Qt::Key_Return, [](TestableQuorvaneDlg& d) -> CWnd& { return d.m_sliderVolume; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Closing the previous case saved "someone", which would make the check for an early save
        // fail. On the first pass there may be no file, so the result is ignored.
        std::remove((m_folders.ConfigHome() + "/Quorvane/" + ToUtf8(AfxGetAppName()) + ".conf").c_str());
        TestableQuorvaneDlg dlg;
        bool stillUp = false;
        std::string savedBeforeClose;
        const INT_PTR result = RunModal(dlg, [&] {
            // No row selected, so that Enter has nothing to start.
            dlg.m_channelList.SetItemState(-1, 0, LVIS_SELECTED);
            dlg.m_chkRemember.SetCheck(1);
            dlg.m_editLogin.SetWindowTextW(u"someone");
            CWnd& focus = c.focus(dlg);
            focus.SetFocus();
            PressKey(WidgetOf(focus.GetSafeHwnd()), c.key);
            // Checks both the modal loop and the widget, since a dialog could be hidden while its
            // loop runs on, or be told to end while still visible.
            stillUp = dlg.ContinueModal() && WidgetOf(dlg.GetSafeHwnd())->isVisible();
            // Has to be read before close() below, which saves the login.
            savedBeforeClose = m_window.SettingsFileText();
            EXPECT_EQ(dlg.m_player->Address(), "") << "nothing selected, nothing started";
            // Closes through the Qt widget, as the window's own close button would, and not
            // through EndDialog. This is the step that must save.
            WidgetOf(dlg.GetSafeHwnd())->close();
        });
        EXPECT_TRUE(stillUp) << "the key ended the window";
        EXPECT_EQ(savedBeforeClose.find("someone"), std::string::npos) << "only the close command saves";
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(m_window.App().GetProfileIntW(u"", u"Zapisz", 0), 1u);
        EXPECT_EQ(ToUtf8(m_window.App().GetProfileStringW(u"", u"Login", u"absent")), "someone");
    }
}

TEST_F(MainWindowTest, OpensWithTheTenChannelsTheStoredSelectionAndNothingPlaying)
{
    // Stored before the dialog is built, so that opening it restores row 3 in place of the default
    // row 0.
    m_window.App().WriteProfileInt(u"", u"Selected Item", 3);
    TestableQuorvaneDlg dlg;
    RunModal(dlg, [&] {
        CListCtrl& list = dlg.m_channelList;
        ASSERT_EQ(list.GetItemCount(), 10);
        EXPECT_EQ(ToUtf8(list.GetItemText(0, 0)), "PUB 1");
        EXPECT_EQ(ToUtf8(list.GetItemText(3, 0)), "RESTAURANT");
        EXPECT_EQ(ToUtf8(list.GetItemText(9, 0)), "CHRISTMAS");
        EXPECT_EQ(SelectedItems(list), std::vector<int>{3});
        // Restored as selected only: no focus state, and nothing started.
        EXPECT_EQ(list.GetItemState(3, LVIS_FOCUSED), 0u);
        // A timer id of 0 means the watchdog isn't running; together with the empty player address
        // it shows that restoring a selection starts no playback.
        EXPECT_EQ(dlg.m_watchdogTimer, 0u);
        EXPECT_FALSE(dlg.m_timeChanged);
        EXPECT_EQ(dlg.m_player->Address(), "");
        dlg.EndDialog(IDCANCEL);
    });
}

// The picture buttons say what they do when the pointer rests on them, and
// their tips name them for assistive technology (read through the accessibility
// bus in accessibility_test).
TEST_F(MainWindowTest, PictureButtonsShowTheirNamesAsTips)
{
    TestableQuorvaneDlg dlg;
    RunModal(dlg, [&] {
        const struct {
            CWnd& button;
            const char* name;
        } buttons[] = {
            {dlg.m_btnPlay, "Play"},
            {dlg.m_btnPause, "Pause"},
            {dlg.m_btnStop, "Stop"},
            {dlg.m_btnPrevious, "Previous channel"},
            {dlg.m_btnNext, "Next channel"},
        };
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.name);
            QWidget* widget = WidgetOf(b.button.GetSafeHwnd());
            ASSERT_NE(widget, nullptr);
            // Tip and accessible name are checked separately, because either could be set without
            // the other.
            EXPECT_EQ(widget->toolTip().toStdString(), b.name);
            EXPECT_EQ(widget->accessibleName().toStdString(), b.name);
            // The caption stays blank: the face alone is drawn.
            EXPECT_EQ(WindowText(b.button), " ");
        }
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(MainWindowTest, WindowMenuEndsWithTheAboutEntryAndItsIdsOpenTheAboutBox)
{
    TestableQuorvaneDlg dlg;
    RunModal(dlg, [&] {
        // FALSE asks for the window's current menu; TRUE would reset it to the system default and
        // drop the added entry.
        CMenu* menu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        const std::vector<platform::detail::MenuItemRecord> items = platform::detail::MenuItems(menu->m_hMenu);
        ASSERT_GE(items.size(), 2u);
        EXPECT_TRUE(items[items.size() - 2].flags & MF_SEPARATOR);
        EXPECT_EQ(items.back().id, 16u);
        EXPECT_EQ(ToUtf8(CString(items.back().text.c_str())), "&About Quorvane...");

        // The system uses the low four bits of a WM_SYSCOMMAND id itself, so they have to be
        // masked off before comparing: 17 and 31 both become 16 under 0xFFF0.
        for (UINT id : {16u, 17u, 31u}) {
            SCOPED_TRACE(id);
            bool aboutShown = false;
            // The About box runs modally inside the handler: close it from the event loop.
            QTimer::singleShot(200, [&] {
                // Another modal window could be the active one, so the title decides whether the
                // About box was really shown.
                QWidget* about = QApplication::activeModalWidget();
                aboutShown = about && about->windowTitle() == "About Quorvane";
                if (about)
                    about->close();
            });
            // Returns after the handler has finished, and the handler waits for the box to close.
            // The timer must therefore be set beforehand, and aboutShown is settled by the next
            // line.
            dlg.SendMessage(WM_SYSCOMMAND, id, 0);
            EXPECT_TRUE(aboutShown);
        }
        dlg.EndDialog(IDCANCEL);
    });
}

namespace {

// Gives 0 when nothing has the focus. No expected list contains 0, so a lost focus shows up as a
// mismatch.
int FocusedId()
{
    CWnd* focus = CWnd::GetFocus();
    return focus ? focus->GetDlgCtrlID() : 0;
}

// Looks up the focus on each call, so repeated Tab presses follow it from control to control.
void PressOnFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    CWnd* focus = CWnd::GetFocus();
    ASSERT_NE(focus, nullptr);
    PressKey(WidgetOf(focus->GetSafeHwnd()), key, modifiers);
}

} // namespace

// With the keyboard alone: the window opens on the list, Tab goes through the
// controls as the window reads (list, transport, volume, login row) and round,
// Shift+Tab goes back, arrows move in the list and on the trackbar, and Space
// presses the focused button.
TEST_F(MainWindowTest, KeyboardReachesEveryControlAndPressesButtonsWithSpace)
{
    TestableQuorvaneDlg dlg;
    const INT_PTR result = RunModal(dlg, [&] {
        EXPECT_EQ(FocusedId(), 1001) << "the window opens with the focus on the list";
        // Control ids in tab order, which isn't numeric order. The start, 1001, comes last, so ten
        // presses prove a full round.
        const std::vector<int> forward = {1004, 1005, 1006, 1007, 1008, 1014, 1009, 1011, 1010, 1001};
        std::vector<int> seen;
        for (std::size_t i = 0; i < forward.size(); ++i) {
            PressOnFocus(Qt::Key_Tab);
            seen.push_back(FocusedId());
        }
        EXPECT_EQ(seen, forward);
        const std::vector<int> backward = {1010, 1011, 1009, 1014, 1008, 1007, 1006, 1005, 1004, 1001};
        seen.clear();
        for (std::size_t i = 0; i < backward.size(); ++i) {
            // Qt reports Shift+Tab as its own key, Backtab, with the Shift modifier still set.
            PressOnFocus(Qt::Key_Backtab, Qt::ShiftModifier);
            seen.push_back(FocusedId());
        }
        EXPECT_EQ(seen, backward);

        // Arrows in the list: the first goes to the first row, the next ones down.
        SelectRows(dlg.m_channelList, {});
        for (int i = 0; i < 3; ++i)
            PressOnFocus(Qt::Key_Down);
        // From no selection, three presses go to rows 0, 1 and 2; Up then leaves row 1 selected,
        // which the play button uses further down.
        EXPECT_EQ(SelectedItems(dlg.m_channelList), std::vector<int>{2});
        PressOnFocus(Qt::Key_Up);
        EXPECT_EQ(SelectedItems(dlg.m_channelList), std::vector<int>{1});

        // Arrows on the trackbar move it, and the label and engine follow.
        for (int i = 0; i < 6; ++i)
            PressOnFocus(Qt::Key_Tab);
        // Six Tabs from the list pass 1004 to 1008 and reach the trackbar.
        ASSERT_EQ(FocusedId(), 1014);
        dlg.m_sliderVolume.SetPos(50);
        PressOnFocus(Qt::Key_Left);
        PressOnFocus(Qt::Key_Left);
        PressOnFocus(Qt::Key_Right);
        // Each arrow moves one step: 50, 49, 48, then back to 49.
        EXPECT_EQ(dlg.m_sliderVolume.GetPos(), 49);
        EXPECT_EQ(WindowText(dlg.m_lblVolumeValue), "49");

        // Space on the play button starts the selected channel.
        for (int i = 0; i < 5; ++i)
            PressOnFocus(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(FocusedId(), 1004);
        // Moving through the list with the arrows must not have started anything, so the address
        // below can come only from Space.
        EXPECT_EQ(dlg.m_player->Address(), "");
        PressOnFocus(Qt::Key_Space);
        // Row 1 is the second channel, hence pub2.
        EXPECT_EQ(dlg.m_player->Address(), "http://127.0.0.1:8000/pub2.ogg");
        EXPECT_TRUE(WatchdogArmed(dlg));
        // And on the stop button stops it: the watchdog goes with it.
        PressOnFocus(Qt::Key_Tab);
        PressOnFocus(Qt::Key_Tab);
        ASSERT_EQ(FocusedId(), 1006);
        PressOnFocus(Qt::Key_Space);
        EXPECT_FALSE(WatchdogArmed(dlg));
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}
