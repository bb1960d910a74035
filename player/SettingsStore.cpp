#include "platform/CWinApp.h"
#include "platform/DataProtection.h"
#include "platform/LastError.h"
#include "player/FileProblemText.h"
#include "player/ScheduleSettings.h"
#include "ui/QuorvaneDlg.h"

#include <utility>
#include <vector>

namespace {

constexpr const char16_t* kSection = u"";

// The files that could not be written at close, each with its reason, told
// to the user in one box once every value that could be saved is saved.
class SaveProblems {
public:
    // Notes the last error when a save step failed.
    void Check(BOOL saved)
    {
        if (saved)
            return;
        const CString file = GetLastErrorFile();
        for (const auto& problem : m_problems) {
            if (problem.first.str() == file.str())
                return;
        }
        m_problems.emplace_back(file, GetLastError());
    }

    void Tell() const
    {
        if (m_problems.empty())
            return;
        CString text(u"Nie wszystkie ustawienia zostały zapisane.");
        for (const auto& [file, code] : m_problems)
            AppendFileProblem(text, file, code);
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }

private:
    std::vector<std::pair<CString, DWORD>> m_problems;
};

} // namespace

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
    // A stored value out of range shows as the trackbar holds it, the volume the
    // engine will get.
    CString text;
    text.Format(u"%d", m_sliderVolume.GetPos());
    m_lblVolumeValue.SetWindowTextW(text);

    m_bPlayOnStart = app->GetProfileIntW(kSection, u"Play On Start", 0) != 0;
    m_bFollowSchedule = app->GetProfileIntW(kSection, u"Follow Schedule", 0) != 0;
    // What reads of the schedule is kept; the rest is told once and goes at the next save.
    ScheduleReading schedule = ReadScheduleSettings(*app);
    m_scheduleFollower.SetSchedule(schedule.schedule);
    m_scheduleProblems = std::move(schedule.problems);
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
    SaveProblems problems;
    const int remember = m_chkRemember.GetCheck();
    problems.Check(app->WriteProfileInt(kSection, u"Zapisz", remember));

    CString login;
    CString password;
    if (remember != 0) {
        m_editLogin.GetWindowTextW(login);
        m_editPassword.GetWindowTextW(password);
    }
    problems.Check(app->WriteProfileStringW(kSection, u"Login", login));
    // A password that cannot be protected is not stored at all, never in the clear.
    problems.Check(WriteProtectedProfileString(*app, kSection, u"Hasło", password));

    const int selected = static_cast<int>(
        m_channelList.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    problems.Check(app->WriteProfileInt(kSection, u"Selected Item", selected));
    problems.Check(app->WriteProfileInt(kSection, u"Sound Value", m_sliderVolume.GetPos()));
    problems.Check(app->WriteProfileInt(kSection, u"Play On Start", m_bPlayOnStart ? 1 : 0));
    problems.Check(app->WriteProfileInt(kSection, u"Follow Schedule", m_bFollowSchedule ? 1 : 0));
    problems.Check(WriteScheduleSettings(*app, m_scheduleFollower.GetSchedule()));
    problems.Tell();
}
