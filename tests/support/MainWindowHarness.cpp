/*
 * Runs the real dialog class with one static application object that the whole test program
 * shares. A harness points that object's settings at its own key and starts GDI+ for as long as it
 * lives, so it is made before a dialog opens. OpenAndClose runs a dialog modally, reads its
 * controls and closes it; the remaining helpers read or change the controls of a dialog the caller
 * already has open.
 */
#include "tests/support/MainWindowHarness.h"

#include "platform/DataProtection.h"
#include "platform/detail/WindowTesting.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

namespace {
// The one application object of a test program, as in the player itself.
CWinApp g_application;
} // namespace

MainWindowHarness::MainWindowHarness(const TempUserFolders& folders) : m_folders(folders)
{
    g_application.SetRegistryKey(u"Quorvane");
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &m_gdiplusInput, nullptr);
}

MainWindowHarness::~MainWindowHarness()
{
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

CWinApp& MainWindowHarness::App()
{
    return g_application;
}

bool MainWindowHarness::RememberLogin(const CString& login, const CString& password)
{
    CString protectedPassword;
    // The password is protected first, so a failure here returns before any setting is written.
    // The writes below stop at the first that fails, which leaves the earlier ones stored.
    if (!ProtectText(password, protectedPassword))
        return false;
    return App().WriteProfileInt(u"", u"Zapisz", 1) && App().WriteProfileStringW(u"", u"Login", login) &&
           App().WriteProfileStringW(u"", u"Hasło", protectedPassword);
}

std::string MainWindowHarness::SettingsFileText() const
{
    return ReadWholeFile(m_folders.ConfigHome() + "/Quorvane/" + ToUtf8(AfxGetAppName()) + ".conf");
}

std::string WindowText(CWnd& control)
{
    CString text;
    control.GetWindowTextW(text);
    return ToUtf8(text);
}

int SelectedItem(CListCtrl& list)
{
    return list.GetNextItem(-1, LVNI_SELECTED);
}

std::vector<int> SelectedItems(CListCtrl& list)
{
    std::vector<int> selected;
    // Each search starts after the row found last, so the rows come in ascending order and no
    // selection gives an empty vector.
    for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED))
        selected.push_back(i);
    return selected;
}

ShownOnOpening OpenAndClose(const std::function<void(TestableQuorvaneDlg&)>& change)
{
    ShownOnOpening shown;
    TestableQuorvaneDlg dlg;
    const INT_PTR result = RunModal(dlg, [&] {
        shown.check = dlg.m_chkRemember.GetCheck();
        shown.login = WindowText(dlg.m_editLogin);
        shown.password = WindowText(dlg.m_editPassword);
        shown.volumeLabel = WindowText(dlg.m_lblVolumeValue);
        shown.volume = dlg.m_sliderVolume.GetPos();
        shown.selected = SelectedItems(dlg.m_channelList);
        // shown is complete by now, so it keeps the state on opening even when change alters the
        // controls.
        if (change) {
            change(dlg);
            dlg.SendMessage(WM_CLOSE);
        } else {
            dlg.EndDialog(IDCANCEL);
        }
    });
    // A run that timed out or failed in its script marks the test as failed but still returns;
    // check and volume stay -1 if the script did not get to them.
    EXPECT_NE(result, kTimedOut);
    EXPECT_NE(result, kScriptFailed);
    return shown;
}

void TypeCredentials(CQuorvaneDlg& dlg, const std::string& login, const std::string& password)
{
    dlg.m_editLogin.SetWindowTextW(FromUtf8(login));
    dlg.m_editPassword.SetWindowTextW(FromUtf8(password));
}

void SelectRows(CListCtrl& list, const std::vector<int>& rows)
{
    // Clearing all rows first makes the result independent of the earlier selection: with rows 0
    // and 1 selected and {2} asked for, row 2 alone is left.
    for (int i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, 0, LVIS_SELECTED);
    for (int row : rows)
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

bool WatchdogArmed(CQuorvaneDlg& dlg)
{
    UINT period = 0;
    return platform::detail::RunningTimer(dlg.GetSafeHwnd(), dlg.m_watchdogTimer, &period) &&
           dlg.m_watchdogTimer == 1 && period == 5000;
}

bool WindowMenuItemChecked(CQuorvaneDlg& dlg, UINT id)
{
    // Stays false when no item has this id, so a missing item looks the same as an unchecked one.
    bool checked = false;
    bool opened = false;
    platform::detail::SetMenuChooser([&](HWND, const std::vector<platform::detail::MenuItemRecord>& items) {
        opened = true;
        for (const platform::detail::MenuItemRecord& item : items)
            if (item.id == id)
                checked = (item.flags & MF_CHECKED) != 0;
        return static_cast<UINT_PTR>(0);
    });
    ContextMenuKey(WidgetOf(dlg.GetSafeHwnd()));
    // The chooser refers to locals of this function, so it is taken out before they go.
    platform::detail::SetMenuChooser(nullptr);
    EXPECT_TRUE(opened) << "no window menu opened";
    return checked;
}
