#include "platform/CWinApp.h"
#include "platform/DataProtection.h"
#include "ui/QuorvaneDlg.h"

namespace {
constexpr const char16_t* kSection = u"";
}

void CQuorvaneDlg::LoadSettings()
{
    CWinApp* app = AfxGetApp();
    const int remember = static_cast<int>(app->GetProfileIntW(kSection, u"Zapisz", 0));
    CString login;
    CString password;
    if (remember != 0) {
        login = app->GetProfileStringW(kSection, u"Login");
        // A value in protected form is unprotected; anything else is taken as clear text.
        password = ReadProtectedProfileString(*app, kSection, u"Hasło");
    }
    m_editLogin.SetWindowTextW(login);
    m_editPassword.SetWindowTextW(password);
    m_chkRemember.SetCheck(remember);

    const int volume = static_cast<int>(app->GetProfileIntW(kSection, u"Sound Value", 100));
    m_sliderVolume.SetRangeMin(0, FALSE);
    m_sliderVolume.SetRangeMax(100, FALSE);
    m_sliderVolume.SetPos(volume);
    CString text;
    text.Format(u"%d", volume);
    m_lblVolumeValue.SetWindowTextW(text);
}

void CQuorvaneDlg::RestoreSelectedChannel()
{
    const int index = static_cast<int>(AfxGetApp()->GetProfileIntW(kSection, u"Selected Item", 0));
    const int count = static_cast<int>(m_channelList.SendMessage(LVM_GETITEMCOUNT));
    if (index < count && index >= 0)
        m_channelList.SetItemState(index, LVIS_SELECTED, LVIS_SELECTED);
}

void CQuorvaneDlg::SaveSettings()
{
    CWinApp* app = AfxGetApp();
    const int remember = m_chkRemember.GetCheck();
    app->WriteProfileInt(kSection, u"Zapisz", remember);

    CString login;
    CString password;
    if (remember != 0) {
        m_editLogin.GetWindowTextW(login);
        m_editPassword.GetWindowTextW(password);
    }
    app->WriteProfileStringW(kSection, u"Login", login);
    WriteProtectedProfileString(*app, kSection, u"Hasło", password);

    const int selected = static_cast<int>(
        m_channelList.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    app->WriteProfileInt(kSection, u"Selected Item", selected);
    app->WriteProfileInt(kSection, u"Sound Value", m_sliderVolume.GetPos());
}
