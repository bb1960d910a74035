#pragma once
// The main window under test: its own user folders, an application object for
// the settings, GDI+ running, and access to the window's handlers.
#include "platform/CWinApp.h"
#include "platform/Gdiplus.h"
#include "platform/detail/WindowTesting.h"
#include "tests/support/DemoServer.h"
#include "tests/support/TempUserFolders.h"
#include "ui/QuorvaneDlg.h"

#include <functional>
#include <string>
#include <vector>

class TestableQuorvaneDlg : public CQuorvaneDlg {
public:
    using CQuorvaneDlg::OnBnClickedNext;
    using CQuorvaneDlg::OnBnClickedPause;
    using CQuorvaneDlg::OnBnClickedPlay;
    using CQuorvaneDlg::OnBnClickedPrevious;
    using CQuorvaneDlg::OnBnClickedStop;
    using CQuorvaneDlg::OnTimer;
    using CQuorvaneDlg::PlayChannel;
};

class MainWindowTest : public TempUserFolders {
protected:
    void SetUp() override;
    void TearDown() override;

    CWinApp& App();
    std::string SettingsFileText() const;
    static std::string Text(CWnd& control);
    static int SelectedItem(CListCtrl& list);
    static std::vector<int> SelectedItems(CListCtrl& list);

    // What the window shows when it opens.
    struct Shown {
        int check = -1;
        std::string login, password, volumeLabel;
        int volume = -1;
        std::vector<int> selected;
    };
    // Opens the window and reads what it shows; then makes the change and gives
    // the close command (which saves), or cancels when there is no change.
    Shown OpenAndClose(const std::function<void(TestableQuorvaneDlg&)>& change = nullptr);

private:
    ULONG_PTR m_gdiplusToken = 0;
    Gdiplus::GdiplusStartupInput m_gdiplusInput;
};

// Types the login and password into their boxes, as the user would leave them.
void TypeCredentials(CQuorvaneDlg& dlg, const std::string& login, const std::string& password);
// Leaves exactly the given rows of the channel list selected.
void SelectRows(CListCtrl& list, const std::vector<int>& rows);
// The playback watchdog is running: timer 1, one period of 5000 ms.
bool WatchdogArmed(CQuorvaneDlg& dlg);

// The demo server on port 8000, the port the channel addresses name, shared by
// the tests of one suite; null when it could not start.
DemoServer*& ChannelServer();

// Message boxes are recorded in m_boxes instead of shown.
class BoxRecordingTest : public MainWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<platform::detail::MessageBoxRecord> m_boxes;
};

class ChannelServerTest : public BoxRecordingTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Fails the test when the server could not start (a throw from the suite's
    // set-up would only mark the tests skipped), and brings a stopped one back.
    void SetUp() override;
};
