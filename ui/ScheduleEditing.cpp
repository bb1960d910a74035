// The window menu's "Schedule...": the week's blocks edited in a dialog of
// their own. OK stores the schedule at once, as "Play on start" is stored,
// since a shop's machine is more often switched off than the player closed;
// a followed schedule then plays what it now says, unless that is what
// already plays or a person has acted within the block: an edit is no
// boundary. Cancel leaves the schedule as it was.
#include "player/ScheduleText.h"
#include "ui/QuorvaneDlg.h"
#include "ui/ResourceIds.h"
#include "ui/ScheduleDlg.h"

void CQuorvaneDlg::AppendScheduleEditing(CMenu* pSysMenu)
{
    CString text;
    if (text.LoadStringW(IDS_SCHEDULE))
        pSysMenu->AppendMenuW(MF_STRING, IDM_SCHEDULE, text);
}

std::vector<std::string> CQuorvaneDlg::ChannelNames() const
{
    std::vector<std::string> names;
    for (const ChannelEntry& channel : m_channelList.m_channels)
        names.push_back(ToUtf8(channel.name));
    return names;
}

void CQuorvaneDlg::EditSchedule()
{
    CScheduleDlg dlg(m_scheduleFollower.GetSchedule(), ChannelNames(), m_clock, this);
    if (dlg.DoModal() != IDOK)
        return;
    m_scheduleFollower.SetSchedule(dlg.GetSchedule());
    SaveSettings();
    if (m_bFollowSchedule)
        CheckSchedule();
}
