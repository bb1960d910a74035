// The application object's whole run, in this process and as the real
// executable on a virtual X display.
#include "app/QuorvaneApp.h"
#include "platform/detail/GdiplusTracking.h"
#include "platform/detail/WindowTesting.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempUserFolders.h"
#include "tests/support/WindowDriver.h"
#include "ui/QuorvaneDlg.h"

#include <QApplication>
#include <QImage>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// What RunApplication() saw of one run. The WhileOpen fields are sampled once, when the main
// window is first found visible, and keep their defaults if none appears. The result starts as
// TRUE, so a FALSE that a test reads came from InitInstance() itself.
struct AppRun {
    BOOL result = TRUE;
    bool windowShown = false;
    bool mainWindowIsTheDialog = false;
    bool gdiplusStartedWhileOpen = false;
    int liveBitmapsWhileOpen = 0;
    bool timedOut = false;
};

// Runs theApp.InitInstance(); once the main window is up, end is given it.
AppRun RunApplication(const std::function<void(CWnd& mainWindow)>& end)
{
    // Declared before the two timers, whose callbacks write to it by reference, so it outlives
    // them.
    AppRun run;
    // InitInstance() does not return until the dialog has ended, so the window can only be watched
    // and closed from timers that fire inside its modal loop.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        CWnd* main = theApp.m_pMainWnd;
        QWidget* widget = main ? WidgetOf(main->GetSafeHwnd()) : nullptr;
        // The timer keeps ticking every 20 ms until the run ends; windowShown also serves as the
        // latch that lets end run only once.
        if (run.windowShown || !widget || !widget->isVisible())
            return;
        // Set before end is called, so a tick arriving while end processes events cannot enter it
        // again. The samples below also come first, because end usually closes the window they
        // describe.
        run.windowShown = true;
        run.mainWindowIsTheDialog = dynamic_cast<CQuorvaneDlg*>(main) != nullptr;
        run.gdiplusStartedWhileOpen = platform::detail::IsStarted();
        run.liveBitmapsWhileOpen = platform::detail::LiveBitmapCount();
        end(*main);
    });
    poll.start();
    // Guards against a window that never closes: after 10 seconds the dialog is ended, so that
    // InitInstance() returns and the test can report timedOut instead of hanging.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        run.timedOut = true;
        if (auto* dialog = dynamic_cast<CDialog*>(theApp.m_pMainWnd))
            dialog->EndDialog(kTimedOut);
    });
    limit.start(10000);
    run.result = theApp.InitInstance();
    return run;
}

bool AnyWindowVisible()
{
    // Widgets may be hidden and still exist, so visibility is tested rather than whether the list
    // is empty.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            return true;
    }
    return false;
}

} // namespace

class AppTest : public ::testing::Test {
protected:
    // Built from the running program's own name; in this process that gives app_test.conf in the
    // Quorvane folder.
    std::string SettingsFile() const
    {
        return m_folders.ConfigHome() + "/Quorvane/" + ToUtf8(AfxGetAppName()) + ".conf";
    }

    TempUserFolders m_folders;
};

// First of this process's runs: a claimed lock is held until the process ends.
// Where others may change the runtime folder, no lock tells whether a player
// runs: the start says which folder stands in the way and why, and ends
// before any window, without touching the settings or the folder.
TEST_F(AppTest, AStartWithoutASafeFolderForItsLockSaysWhyAndEnds)
{
    ASSERT_EQ(::chmod(m_folders.RuntimeDir().c_str(), 0777), 0);
    std::vector<platform::detail::MessageBoxRecord> boxes;
    // The observer holds a reference to the local boxes, so it is taken off again straight after
    // the run, before any ASSERT can leave the test early.
    platform::detail::SetMessageBoxObserver([&](const platform::detail::MessageBoxRecord& box) {
        boxes.push_back(box);
        return true;
    });
    // Closing is only a fallback here: should a window appear after all, the run ends at once and
    // windowShown tells of it.
    const AppRun run = RunApplication([](CWnd& main) { WidgetOf(main.GetSafeHwnd())->close(); });
    platform::detail::SetMessageBoxObserver(nullptr);
    EXPECT_FALSE(run.windowShown);
    EXPECT_EQ(run.result, FALSE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(ToUtf8(CString(boxes[0].text.c_str())),
              "Nie można bezpiecznie sprawdzić, czy Quorvane już działa, więc program zostanie zamknięty.\n\nPlik: " +
                  m_folders.RuntimeDir() + "\nPrzyczyna: inni użytkownicy mogą zmieniać zawartość folderu.");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    EXPECT_TRUE(std::filesystem::is_empty(m_folders.RuntimeDir()));
}

TEST_F(AppTest, GdiplusStopsOnlyAfterTheWindowAndEveryPictureAreGone)
{
    // The count covers the whole process and other tests also call ExitInstance(), so only the
    // difference from this value is checked.
    const int shutdownsBefore = platform::detail::LastShutdown().shutdowns;
    const AppRun run = RunApplication([](CWnd& main) { WidgetOf(main.GetSafeHwnd())->close(); });
    ASSERT_FALSE(run.timedOut);
    ASSERT_TRUE(run.windowShown);
    EXPECT_TRUE(run.mainWindowIsTheDialog);
    EXPECT_TRUE(run.gdiplusStartedWhileOpen);
    // Logo, covers and button faces were alive while the window was up.
    EXPECT_GT(run.liveBitmapsWhileOpen, 0);
    EXPECT_EQ(run.result, FALSE);

    // The window object is gone with all its pictures; GDI+ is still running.
    EXPECT_EQ(platform::detail::LiveBitmapCount(), 0);
    EXPECT_TRUE(platform::detail::IsStarted());
    EXPECT_EQ(platform::detail::LastShutdown().shutdowns, shutdownsBefore);

    // RunApplication() calls InitInstance() alone; the step that stops GDI+ has to be made here,
    // after the checks that it is still running.
    theApp.ExitInstance();
    EXPECT_FALSE(platform::detail::IsStarted());
    EXPECT_EQ(platform::detail::LastShutdown().shutdowns, shutdownsBefore + 1);
    EXPECT_EQ(platform::detail::LastShutdown().liveBitmapsAtLastShutdown, 0);
}

// By MFC's defaults Escape and Enter end a dialog through IDCANCEL and IDOK. Each case presses its
// key, notes whether the modal loop would go on, and then closes the window the regular way.
TEST_F(AppTest, TheCloseCommandEndsTheApplicationAndEscapeOrEnterDoNot)
{
    // The settings are named after this executable.
    EXPECT_EQ(ToUtf8(AfxGetAppName()), "app_test");
    const struct {
        const char* what;
        std::function<void(CWnd&)> press; // before the close command; null for none
    } cases[] = {
        {"close command alone", nullptr},
        {"Escape", [](CWnd& main) { PressKey(WidgetOf(main.GetSafeHwnd()), Qt::Key_Escape); }},
        {"Enter in the login box",
         [](CWnd& main) {
             auto& dlg = static_cast<CQuorvaneDlg&>(main);
             dlg.m_editLogin.SetFocus();
             PressKey(WidgetOf(dlg.m_editLogin.GetSafeHwnd()), Qt::Key_Return);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each case, so the file found after the run was written by that run and
        // not by the case before it.
        std::filesystem::remove(SettingsFile());
        // Starts as true so that the case without a key passes the check below.
        bool upAfterKey = true;
        const AppRun run = RunApplication([&](CWnd& main) {
            if (c.press) {
                c.press(main);
                // Read before close(), which ends the modal loop itself and would hide what the
                // key did.
                upAfterKey = static_cast<CDialog&>(main).ContinueModal();
            }
            WidgetOf(main.GetSafeHwnd())->close();
        });
        EXPECT_TRUE(upAfterKey) << "the key ended the window";
        EXPECT_FALSE(run.timedOut);
        EXPECT_TRUE(run.windowShown);
        EXPECT_EQ(run.result, FALSE) << "no message loop follows the window";
        EXPECT_FALSE(AnyWindowVisible()) << "no second window follows it";
        EXPECT_TRUE(std::filesystem::exists(SettingsFile())) << "the close command saves";
        theApp.ExitInstance();
    }
}

// The real executable, run on a virtual X display and closed with Alt+F4.
class RealExecutableTest : public ::testing::Test {
protected:
    // Returns the session's exit status for the caller to assert on. A failure is added with the
    // session's output, since a fatal ASSERT cannot be used in a function that returns a value.
    int RunWindowSession(const std::string& executable, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> command = {QUORVANE_WINDOW_SESSION, executable};
        command.insert(command.end(), extra.begin(), extra.end());
        const CommandResult session = RunCommand(command, CommandOptions().ErrorsIntoOutput());
        if (session.status != 0)
            ADD_FAILURE() << "window session failed:\n" << session.output;
        return session.status;
    }

    // Returns the path of the copy. copy_file() throws if the target exists, so a name can be used
    // once per test.
    std::string CopyPlayerAs(const std::string& name)
    {
        const std::filesystem::path bin = std::filesystem::path(m_folders.Root()) / "bin";
        std::filesystem::create_directories(bin);
        const std::filesystem::path copy = bin / name;
        std::filesystem::copy_file(QUORVANE_EXECUTABLE, copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        return copy.string();
    }

    std::string SettingsOf(const std::string& name) const
    {
        return m_folders.ConfigHome() + "/Quorvane/" + name + ".conf";
    }

    // A key that is missing reads as an empty string, which differs from a stored "0".
    static QString Value(const std::string& file, const char* key)
    {
        const QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
        return settings.value(key).toString();
    }

    TempUserFolders m_folders;
};

// The seeded 30 and 4 differ from the defaults 100 and 0, so finding them after the first run
// shows they were read, and finding the defaults in the second file shows that nothing was taken
// from the first.
TEST_F(RealExecutableTest, ACopyUnderAnotherNameReadsAndWritesAnotherSettingsFile)
{
    const std::string player = CopyPlayerAs("Quorvane");
    const std::string other = CopyPlayerAs("QuorvaneBar");
    std::filesystem::create_directories(m_folders.ConfigHome() + "/Quorvane");
    {
        // The inner block closes the stream, so the text is on disk before the player starts. In
        // QSettings' INI format %20 stands for a space in a key, and [General] holds keys without
        // a group.
        std::ofstream seeded(SettingsOf("Quorvane"));
        seeded << "[General]\nSound%20Value=30\nSelected%20Item=4\n";
    }

    ASSERT_EQ(RunWindowSession(player), 0);
    // Read at the start and written back by the close command.
    EXPECT_EQ(Value(SettingsOf("Quorvane"), "Sound Value"), "30");
    EXPECT_EQ(Value(SettingsOf("Quorvane"), "Selected Item"), "4");
    EXPECT_EQ(Value(SettingsOf("Quorvane"), "Zapisz"), "0");
    // Kept whole, to show at the end that the second player left this file unchanged to the byte.
    const std::string afterFirst = ReadWholeFile(SettingsOf("Quorvane"));

    ASSERT_EQ(RunWindowSession(other), 0);
    // The other name started from nothing: its own file, with the defaults.
    ASSERT_TRUE(std::filesystem::exists(SettingsOf("QuorvaneBar")));
    EXPECT_EQ(Value(SettingsOf("QuorvaneBar"), "Sound Value"), "100");
    EXPECT_EQ(Value(SettingsOf("QuorvaneBar"), "Selected Item"), "0");
    EXPECT_EQ(ReadWholeFile(SettingsOf("Quorvane")), afterFirst);
}

TEST_F(RealExecutableTest, ScreenshotOfTheWindow)
{
    const std::string screenshot = std::string(QUORVANE_BUILD_DIR) + "/screenshots/main-window.png";
    // A picture left by an earlier run must not pass for this one.
    std::filesystem::remove(screenshot);
    ASSERT_EQ(RunWindowSession(QUORVANE_EXECUTABLE, {"--screenshot", screenshot}), 0);
    // Both pictures are converted to RGB32, so that alpha plays no part in the pixel comparison.
    // An unreadable file gives a null image, which the size check stops before any pixel is read.
    const QImage shown = QImage(QString::fromStdString(screenshot)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(1920, 1080));
    // Without a window manager the client area stands at the screen's corner,
    // the logo at its top left.
    const QImage logo = QImage(":/PNG/139").convertToFormat(QImage::Format_RGB32);
    // Counts the logo's pixels that differ, each adding one; the match must be exact, so a shift
    // by a single pixel would normally show.
    int differing = 0;
    for (int y = 0; y < logo.height(); ++y) {
        for (int x = 0; x < logo.width(); ++x)
            differing += shown.pixel(x, y) != logo.pixel(x, y);
    }
    EXPECT_EQ(differing, 0);
    std::cout << "screenshot: " << screenshot << "\n";
}
