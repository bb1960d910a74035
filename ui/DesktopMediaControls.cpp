// The main window as the desktop's media player: media keys, sound menus and
// other remote controls act as the transport buttons and the trackbar would.
#include "platform/WinUser.h"
#include "ui/QuorvaneDlg.h"
#include "ui/ResourceCopy.h"

#include <string>

namespace {

// On an engine thread: the desktop looks again from the window thread.
void NowPlayingChanged(void* userData)
{
    static_cast<MediaControls*>(userData)->RequestRefresh();
}

} // namespace

void CQuorvaneDlg::PublishMediaControls()
{
    if (m_mediaControls)
        return;
    m_mediaControls = new MediaControls(kDesktopName, u"Quorvane", kDesktopName, *this);
    m_player->AttachNowPlayingChanged(NowPlayingChanged, m_mediaControls);
    // A channel may play by now: a title it brought before the line above is told too.
    m_mediaControls->Refresh();
}

void CQuorvaneDlg::AnnounceMediaState()
{
    if (m_mediaControls)
        m_mediaControls->Refresh();
}

// The selection is what play would start and where next and previous lead:
// the desktop hears of a row clicked or reached with the keys at once.
void CQuorvaneDlg::OnItemchangedChannelList(NMHDR* pNMHDR, LRESULT* pResult)
{
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
        AnnounceMediaState();
    *pResult = 0;
}

void CQuorvaneDlg::OnMediaRaise()
{
    ::SetForegroundWindow(m_hWnd);
}

// As the close command: the settings are saved.
void CQuorvaneDlg::OnMediaQuit()
{
    SendMessage(WM_CLOSE);
}

void CQuorvaneDlg::OnMediaPlay()
{
    OnBnClickedPlay();
}

void CQuorvaneDlg::OnMediaPause()
{
    // The engine's pause would resume a paused stream.
    if (m_mediaStatus == MediaState::Status::Playing)
        OnBnClickedPause();
}

void CQuorvaneDlg::OnMediaPlayPause()
{
    if (m_mediaStatus == MediaState::Status::Playing)
        OnBnClickedPause();
    else
        OnBnClickedPlay();
}

void CQuorvaneDlg::OnMediaStop()
{
    OnBnClickedStop();
}

void CQuorvaneDlg::OnMediaNext()
{
    OnBnClickedNext();
}

void CQuorvaneDlg::OnMediaPrevious()
{
    OnBnClickedPrevious();
}

// As a move of the trackbar's thumb: the position, then its label and the engine.
void CQuorvaneDlg::OnMediaVolume(int percent)
{
    m_sliderVolume.SetPos(percent);
    OnHScroll(TB_THUMBPOSITION, static_cast<UINT>(m_sliderVolume.GetPos()), nullptr);
}

MediaState CQuorvaneDlg::MediaStateNow()
{
    MediaState state;
    state.status = m_mediaStatus;
    state.volume = m_sliderVolume.GetPos();
    const int selected = m_channelList.GetNextItem(-1, LVNI_SELECTED);
    const int count = m_channelList.GetItemCount();
    state.canGoPrevious = selected > 0;
    state.canGoNext = selected >= 0 && selected + 1 < count;
    // Stopped, the desktop is shown what play would start.
    const int track = m_mediaStatus == MediaState::Status::Stopped ? selected : m_mediaChannel;
    if (track < 0 || track >= static_cast<int>(m_channelList.m_channels.size()))
        return state;
    const ChannelEntry& channel = m_channelList.m_channels[static_cast<size_t>(track)];
    state.track = track;
    state.channel = channel.name.GetString();
    if (m_mediaStatus != MediaState::Status::Stopped)
        state.nowPlaying = m_player->NowPlaying();
    state.artFile = CachedResourceCopy(u"JPG", channel.imageId, "Quorvane/covers",
                                       ("cover-" + std::to_string(channel.imageId) + ".jpg").c_str());
    return state;
}
