// The window menu's start options in the main window: "Play on start" and
// "Start with the desktop" above the About entry, their check marks as the
// menu opens, the stored "Play On Start" value, and when the remembered
// channel plays by itself.
#include "platform/DataProtection.h"
#include "services/DesktopStart.h"
#include "platform/detail/WindowTesting.h"
#include "tests/support/MainWindowHarness.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/WindowDriver.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using platform::detail::MenuItemRecord;

namespace {

constexpr UINT kPlayOnStart = 0x20;
constexpr UINT kStartWithDesktop = 0x30;

const DesktopStartEntry kEntry{u"quorvane", u"Quorvane", u"", u""};

// The items as the menu shows them, in order: text and check mark.
struct MenuEntry {
    std::string text;
    bool checked;
    bool operator==(const MenuEntry& o) const { return text == o.text && checked == o.checked; }
};

void PrintTo(const MenuEntry& shown, std::ostream* out)
{
    *out << (shown.checked ? "[x] " : "[ ] ") << shown.text;
}

} // namespace

class StartOptionsTest : public ::testing::Test {
protected:
    void TearDown() override { platform::detail::SetMenuChooser(nullptr); }

    // Opens the window menu with the context-menu key as the user would and
    // returns what the menu shows; chooses nothing.
    static std::vector<MenuEntry> OpenWindowMenu(CQuorvaneDlg& dlg)
    {
        std::vector<MenuEntry> shown;
        bool seen = false;
        QTimer::singleShot(100, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            seen = true;
            for (const QAction* action : menu->actions())
                shown.push_back({action->isSeparator() ? "-" : action->text().toStdString(), action->isChecked()});
            menu->close();
        });
        ContextMenuKey(WidgetOf(dlg.GetSafeHwnd()));
        EXPECT_TRUE(seen) << "no window menu opened";
        return shown;
    }

    std::string EntryFile() const { return m_folders.ConfigHome() + "/autostart/quorvane.desktop"; }

    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};
    MessageBoxRecorder m_recorder;
};

// Above the About entry, which stays last after its separator; each check mark
// says what is so when the menu opens, the entry's even if it was removed by
// hand meanwhile.
TEST_F(StartOptionsTest, TheWindowMenuShowsBothOptionsCheckedAsTheyStandWhenItOpens)
{
    TestableQuorvaneDlg dlg;
    RunModal(dlg, [&] {
        const auto menu = [](bool playOnStart, bool withDesktop) {
            return std::vector<MenuEntry>{{"Mi&nimize", false},
                                      {"&Close\tAlt+F4", false},
                                      {"-", false},
                                      {"&Play on start", playOnStart},
                                      {"&Follow the schedule", false},
                                      {"Sc&hedule...", false},
                                      {"&Start with the desktop", withDesktop},
                                      {"-", false},
                                      {"&About Quorvane...", false}};
        };
        EXPECT_EQ(OpenWindowMenu(dlg), menu(false, false));

        dlg.SendMessage(WM_SYSCOMMAND, kPlayOnStart, 0);
        EXPECT_EQ(OpenWindowMenu(dlg), menu(true, false));

        dlg.SendMessage(WM_SYSCOMMAND, kStartWithDesktop, 0);
        EXPECT_TRUE(fs::exists(EntryFile()));
        EXPECT_EQ(OpenWindowMenu(dlg), menu(true, true));

        // Removed by hand: unchecked on the next opening.
        fs::remove(EntryFile());
        EXPECT_EQ(OpenWindowMenu(dlg), menu(true, false));
        // Put back by someone else for this executable: checked again.
        ASSERT_TRUE(SetStartedWithDesktop(kEntry, TRUE));
        EXPECT_EQ(OpenWindowMenu(dlg), menu(true, true));

        // Both chosen again: off, and the entry gone.
        dlg.SendMessage(WM_SYSCOMMAND, kPlayOnStart, 0);
        dlg.SendMessage(WM_SYSCOMMAND, kStartWithDesktop, 0);
        EXPECT_FALSE(fs::exists(EntryFile()));
        EXPECT_EQ(OpenWindowMenu(dlg), menu(false, false));
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(m_recorder.boxes.empty());
}

// "Play On Start" is stored, with the other values, as soon as it is chosen
// (a shop's machine is switched off more often than the player is closed), and
// comes back with them.
TEST_F(StartOptionsTest, PlayOnStartIsSavedWhenChosenAndComesBack)
{
    for (const int wanted : {1, 0}) {
        SCOPED_TRACE(wanted);
        {
            TestableQuorvaneDlg dlg;
            RunModal(dlg, [&] {
                ASSERT_NE(WindowMenuItemChecked(dlg, kPlayOnStart), wanted != 0);
                dlg.m_chkRemember.SetCheck(1);
                dlg.m_editLogin.SetWindowTextW(u"bar/7");
                dlg.m_editPassword.SetWindowTextW(u"demo@pass");
                dlg.SendMessage(WM_SYSCOMMAND, kPlayOnStart, 0);
                EXPECT_EQ(static_cast<int>(m_window.App().GetProfileIntW(u"", u"Play On Start", -1)), wanted)
                    << m_window.SettingsFileText();
                EXPECT_EQ(static_cast<int>(m_window.App().GetProfileIntW(u"", u"Zapisz", -1)), 1);
                EXPECT_EQ(WindowText(dlg.m_editLogin), "bar/7");
                // Left without the close command, as at a power cut.
                dlg.EndDialog(IDCANCEL);
            });
        }
        TestableQuorvaneDlg dlg;
        RunModal(dlg, [&] {
            EXPECT_EQ(WindowMenuItemChecked(dlg, kPlayOnStart), wanted != 0);
            EXPECT_EQ(WindowText(dlg.m_editLogin), "bar/7");
            EXPECT_EQ(WindowText(dlg.m_editPassword), "demo@pass");
            dlg.EndDialog(IDCANCEL);
        });
    }
    EXPECT_TRUE(m_recorder.boxes.empty());
}

// The remembered channel starts by itself, as a press of play (the address
// composed from the remembered login and password, the watchdog armed), only
// with "Play on start" checked and a remembered login, password and channel.
TEST_F(StartOptionsTest, TheRememberedChannelPlaysOnlyWithEverythingRemembered)
{
    // Not the demo server's subscriber: another test's server on port 8000 refuses it.
    CString password;
    ASSERT_TRUE(ProtectText(u"nie@demo", password));
    const struct {
        const char* name;
        int playOnStart, remember;
        const char16_t* login;
        const char16_t* password;
        int selected;
        bool plays;
    } cases[] = {
        {"everything remembered", 1, 1, u"klient/9", password, 2, true},
        {"play on start unchecked", 0, 1, u"klient/9", password, 2, false},
        {"login and password not remembered", 1, 0, u"klient/9", password, 2, false},
        {"no login", 1, 1, u"", password, 2, false},
        {"no password", 1, 1, u"klient/9", u"", 2, false},
        {"a password that cannot be read", 1, 1, u"klient/9", u"qvp1:AAAAinvalid", 2, false},
        {"no channel", 1, 1, u"klient/9", password, -1, false},
        {"a channel past the list", 1, 1, u"klient/9", password, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_window.App().WriteProfileInt(u"", u"Play On Start", c.playOnStart);
        m_window.App().WriteProfileInt(u"", u"Zapisz", c.remember);
        m_window.App().WriteProfileStringW(u"", u"Login", c.login);
        m_window.App().WriteProfileStringW(u"", u"Hasło", c.password);
        m_window.App().WriteProfileInt(u"", u"Selected Item", c.selected);
        TestableQuorvaneDlg dlg;
        RunModal(dlg, [&] {
            const bool played = WaitUntil([&] { return !dlg.m_player->Address().empty(); }, 1500);
            EXPECT_EQ(played, c.plays);
            if (c.plays) {
                EXPECT_EQ(dlg.m_player->Address(), "http://klient%2F9:nie%40demo@" QUORVANE_STREAM_HOST ":8000/pub3.ogg");
                EXPECT_TRUE(WatchdogArmed(dlg));
            } else {
                EXPECT_EQ(dlg.m_watchdogTimer, 0u);
            }
            dlg.EndDialog(IDCANCEL);
        });
    }
    EXPECT_TRUE(m_recorder.boxes.empty());
}

// The entry cannot be written (others may change the autostart folder): one
// box says so, naming the folder and the reason; the check mark stays off.
TEST_F(StartOptionsTest, AnEntryThatCannotBeWrittenIsToldInOneBox)
{
    const std::string folder = m_folders.ConfigHome() + "/autostart";
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    TestableQuorvaneDlg dlg;
    RunModal(dlg, [&] {
        dlg.SendMessage(WM_SYSCOMMAND, kStartWithDesktop, 0);
        EXPECT_FALSE(WindowMenuItemChecked(dlg, kStartWithDesktop));
        dlg.EndDialog(IDCANCEL);
    });
    ASSERT_EQ(m_recorder.boxes.size(), 1u);
    EXPECT_EQ(ToUtf8(CString(m_recorder.boxes[0].text.c_str())),
              "Nie udało się włączyć uruchamiania Quorvane razem z pulpitem.\n\nPlik: " + folder +
                  "\nPrzyczyna: inni użytkownicy mogą zmieniać zawartość folderu.");
    EXPECT_EQ(m_recorder.boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_TRUE(fs::is_empty(folder));
}
