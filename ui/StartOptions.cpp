// The window menu's start options: playing the remembered channel as soon as
// the window opens, following the week's schedule, and being started by the
// desktop at login.
#include "platform/CWinApp.h"
#include "services/DesktopEntryText.h"
#include "services/DesktopStart.h"
#include "platform/LastError.h"
#include "player/FileProblemText.h"
#include "player/StreamAddress.h"
#include "ui/QuorvaneDlg.h"
#include "ui/ResourceIds.h"

namespace {

const DesktopStartEntry kStartEntry{
    u"quorvane", u"Quorvane", u"Plays licensed background music channels for pubs, restaurants, shops and gyms",
    u"quorvane"};

// Why the desktop may not start the executable from where it is: a character
// of its path that a desktop could take for part of a command. Empty when none.
CString UnsafeFolderProblem()
{
    const std::string program = desktop_entry::RunningExecutable();
    const std::optional<char> unsafe = desktop_entry::UnsafeExecCharacter(program);
    if (!unsafe)
        return CString();
    const auto byte = static_cast<unsigned char>(*unsafe);
    CString character;
    if (byte < 0x20 || byte == 0x7F)
        character.Format(u"znak sterujący (kod %u)", static_cast<unsigned>(byte));
    else
        character = CString(u"znak \u201E") + FromUtf8(std::string(1, *unsafe)) + CString(u"\u201D");
    CString text(u"Nie udało się włączyć uruchamiania Quorvane razem z pulpitem.\n\nPlik: ");
    text += FromUtf8(program);
    text += u"\nPrzyczyna: ścieżka zawiera ";
    text += character;
    text += u", którego nie każdy pulpit przekazuje dosłownie: mógłby uruchomić zamiast Quorvane inne polecenie.";
    text += u"\n\nPrzenieś Quorvane do folderu, którego ścieżka nie zawiera znaków \" ' ` $ \\ % "
            u"ani znaków sterujących.";
    return text;
}

} // namespace

// A group of their own above the About entry, which stays last.
void CQuorvaneDlg::AppendStartOptions(CMenu* pSysMenu)
{
    CString playOnStart;
    CString followSchedule;
    CString startWithDesktop;
    playOnStart.LoadStringW(IDS_PLAYONSTART);
    followSchedule.LoadStringW(IDS_FOLLOWSCHEDULE);
    startWithDesktop.LoadStringW(IDS_STARTWITHDESKTOP);
    if (playOnStart.IsEmpty() || followSchedule.IsEmpty() || startWithDesktop.IsEmpty())
        return;
    pSysMenu->AppendMenuW(MF_SEPARATOR);
    pSysMenu->AppendMenuW(MF_STRING, IDM_PLAYONSTART, playOnStart);
    pSysMenu->AppendMenuW(MF_STRING, IDM_FOLLOWSCHEDULE, followSchedule);
    AppendScheduleEditing(pSysMenu);
    pSysMenu->AppendMenuW(MF_STRING, IDM_STARTWITHDESKTOP, startWithDesktop);
}

// The check marks say what is so when the menu opens: the entry may have been
// removed by hand since.
void CQuorvaneDlg::OnInitMenu(CMenu* pMenu)
{
    if (!pMenu)
        return;
    pMenu->CheckMenuItem(IDM_PLAYONSTART, MF_BYCOMMAND | (m_bPlayOnStart ? MF_CHECKED : MF_UNCHECKED));
    pMenu->CheckMenuItem(IDM_FOLLOWSCHEDULE, MF_BYCOMMAND | (m_bFollowSchedule ? MF_CHECKED : MF_UNCHECKED));
    pMenu->CheckMenuItem(IDM_STARTWITHDESKTOP,
                         MF_BYCOMMAND | (IsStartedWithDesktop(kStartEntry) ? MF_CHECKED : MF_UNCHECKED));
}

bool CQuorvaneDlg::RemembersLogin()
{
    if (m_chkRemember.GetCheck() == 0)
        return false;
    CString login;
    CString password;
    m_editLogin.GetWindowTextW(login);
    m_editPassword.GetWindowTextW(password);
    const bool credentials = !login.IsEmpty() && !password.IsEmpty();
    WipeText(password);
    return credentials;
}

bool CQuorvaneDlg::PlaysOnStart()
{
    return m_bPlayOnStart && RemembersLogin() && m_channelList.GetNextItem(-1, LVNI_SELECTED) >= 0;
}

LRESULT CQuorvaneDlg::OnPlayOnStart(WPARAM, LPARAM)
{
    OnBnClickedPlay();
    return 0;
}

void CQuorvaneDlg::ToggleStartWithDesktop()
{
    const bool start = !IsStartedWithDesktop(kStartEntry);
    if (start) {
        if (const CString problem = UnsafeFolderProblem(); !problem.IsEmpty()) {
            AfxMessageBox(problem, MB_OK | MB_ICONERROR);
            return;
        }
    }
    const DesktopStartResult result = SetStartedWithDesktop(kStartEntry, start);
    if (result)
        return;
    SetLastErrorFile(result.error, result.path);
    const DWORD code = GetLastError();
    const CString file = GetLastErrorFile();
    CString text(start ? u"Nie udało się włączyć uruchamiania Quorvane razem z pulpitem."
                       : u"Nie udało się wyłączyć uruchamiania Quorvane razem z pulpitem.");
    AppendFileProblem(text, file, code);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}
