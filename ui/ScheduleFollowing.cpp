// Following the week's schedule: its blocks play and stop by themselves, as
// presses of the buttons would, and a person's own press stands until the
// schedule's next boundary.
#include "platform/CWinApp.h"
#include "ui/QuorvaneDlg.h"

#include <optional>

namespace {

CString ProblemLine(const ScheduleLineProblem& problem)
{
    CString line;
    line.Format(u"\nWpis %u: \u201E", static_cast<unsigned>(problem.line + 1));
    line += FromUtf8(problem.text);
    if (problem.reason == ScheduleLineProblem::Reason::Overlaps) {
        CString met;
        met.Format(u"\u201D nachodzi na wpis %u.", static_cast<unsigned>(problem.lineMet + 1));
        line += met;
    } else {
        line += u"\u201D jest nieczytelny.";
    }
    return line;
}

} // namespace

bool CQuorvaneDlg::FollowsSchedule()
{
    return m_bFollowSchedule && RemembersLogin();
}

void CQuorvaneDlg::ToggleFollowSchedule()
{
    m_bFollowSchedule = !m_bFollowSchedule;
    // Saved at once, as "Play on start": the machine may be switched off next.
    SaveSettings();
    if (m_bFollowSchedule) {
        BeginSchedule();
    } else if (m_scheduleTimer != 0) {
        KillTimer(m_scheduleTimer);
        m_scheduleTimer = 0;
    }
}

LRESULT CQuorvaneDlg::OnBeginSchedule(WPARAM, LPARAM)
{
    if (m_bFollowSchedule)
        BeginSchedule();
    return 0;
}

void CQuorvaneDlg::BeginSchedule()
{
    const ScheduleAction action = m_scheduleFollower.Begin();
    ArmScheduleTimer();
    if (FollowsSchedule())
        ActOnSchedule(action);
}

// The follower is asked even without a login to play with, so that a login
// typed later meets the schedule where the clock is, not a stale boundary.
void CQuorvaneDlg::CheckSchedule()
{
    const ScheduleAction action = m_scheduleFollower.Check();
    if (m_scheduleTimer != 0)
        ArmScheduleTimer();
    if (FollowsSchedule())
        ActOnSchedule(action);
}

// The clock is read in whole seconds, so the wait ends on the change's second
// or just after it, never before; a timer that still fired early finds nothing
// changed and waits out the rest.
void CQuorvaneDlg::ArmScheduleTimer()
{
    const std::optional<int> seconds = m_scheduleFollower.SecondsToNextChange(kScheduleLongestWaitSeconds);
    const int wait = seconds ? *seconds : kScheduleLongestWaitSeconds;
    m_scheduleTimer = SetTimer(kScheduleTimerId, static_cast<UINT>(wait) * 1000, nullptr);
}

void CQuorvaneDlg::ActOnSchedule(const ScheduleAction& action)
{
    switch (action.kind) {
    case ScheduleAction::Kind::Nothing:
        break;
    case ScheduleAction::Kind::Play: {
        if (action.channel < 0 || action.channel >= m_channelList.GetItemCount())
            break;
        m_sliderVolume.SetPos(action.volume);
        CString text;
        text.Format(u"%d", m_sliderVolume.GetPos());
        m_lblVolumeValue.SetWindowTextW(text);
        PlayRow(action.channel);
        break;
    }
    case ScheduleAction::Kind::Stop:
        // Silence already: nothing to stop, and no engine to wake for it.
        if (m_mediaStatus != MediaState::Status::Stopped)
            StopPlaying();
        break;
    }
}

void CQuorvaneDlg::PersonActed()
{
    m_scheduleFollower.PersonActed();
}

// One box for all the stored blocks left out.
LRESULT CQuorvaneDlg::OnScheduleProblems(WPARAM, LPARAM)
{
    const std::vector<ScheduleLineProblem> problems = std::move(m_scheduleProblems);
    m_scheduleProblems.clear();
    if (problems.empty())
        return 0;
    CString text(u"Nie wszystkie wpisy harmonogramu dało się odczytać. Pominięto je; "
                 u"reszta harmonogramu obowiązuje.\n\nPlik: ");
    const CString file = AfxGetApp()->GetProfileFilePath();
    text += file.IsEmpty() ? CString(u"(nieznany)") : file;
    for (const ScheduleLineProblem& problem : problems)
        text += ProblemLine(problem);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    return 0;
}
