#pragma once
// The main window under test: an application object for the settings, GDI+
// running, and access to the window's handlers. Held by a test beside its
// own user folders.
#include "platform/CWinApp.h"
#include "platform/Gdiplus.h"
#include "tests/support/TempUserFolders.h"
#include "ui/QuorvaneDlg.h"

#include <functional>
#include <string>
#include <vector>

class TestableQuorvaneDlg : public CQuorvaneDlg {
public:
    TestableQuorvaneDlg() = default;
    // The schedule reads this clock.
    explicit TestableQuorvaneDlg(const WallClock& clock) : CQuorvaneDlg(nullptr, &clock) {}

    using CQuorvaneDlg::OnBnClickedNext;
    using CQuorvaneDlg::OnBnClickedPause;
    using CQuorvaneDlg::OnBnClickedPlay;
    using CQuorvaneDlg::OnBnClickedPrevious;
    using CQuorvaneDlg::OnBnClickedStop;
    using CQuorvaneDlg::OnTimer;
    using CQuorvaneDlg::PlayChannel;
};

class MainWindowHarness {
public:
    // The settings go under folders' configuration home.
    explicit MainWindowHarness(const TempUserFolders& folders);
    ~MainWindowHarness();
    MainWindowHarness(const MainWindowHarness&) = delete;
    MainWindowHarness& operator=(const MainWindowHarness&) = delete;

    CWinApp& App();
    std::string SettingsFileText() const;
    // Stores a login and password as "Zapisz" leaves them, the password protected.
    bool RememberLogin(const CString& login, const CString& password);

private:
    const TempUserFolders& m_folders;
    ULONG_PTR m_gdiplusToken = 0;
    Gdiplus::GdiplusStartupInput m_gdiplusInput;
};

std::string WindowText(CWnd& control);
// Whether the item is checked in the window menu as it opens now.
bool WindowMenuItemChecked(CQuorvaneDlg& dlg, UINT id);
int SelectedItem(CListCtrl& list);
std::vector<int> SelectedItems(CListCtrl& list);

// What the window shows when it opens.
struct ShownOnOpening {
    int check = -1;
    std::string login, password, volumeLabel;
    int volume = -1;
    std::vector<int> selected;
};
// Opens the window and reads what it shows; then makes the change and gives
// the close command (which saves), or cancels when there is no change.
ShownOnOpening OpenAndClose(const std::function<void(TestableQuorvaneDlg&)>& change = nullptr);

// Types the login and password into their boxes, as the user would leave them.
void TypeCredentials(CQuorvaneDlg& dlg, const std::string& login, const std::string& password);
// Leaves exactly the given rows of the channel list selected.
void SelectRows(CListCtrl& list, const std::vector<int>& rows);
// The playback watchdog is running: timer 1, one period of 5000 ms.
bool WatchdogArmed(CQuorvaneDlg& dlg);
