/*
 * Runs playback from the dialog: channel choice, pause, stop, volume and the report of a failed
 * start. The play, previous and next buttons and a double-click all end in PlayChannel, which
 * composes the address, starts the player and arms a watchdog timer. The engine's time event sets
 * m_timeChanged; if it is still false when the watchdog fires, OnTimer shows the error box. Cache
 * and login news comes through callbacks that post a message to the window, and the handlers here
 * act on it.
 */
#include "platform/CWinApp.h"
#include "platform/Resources.h"
#include "player/StreamAddress.h"
#include "ui/QuorvaneDlg.h"
#include "ui/ResourceIds.h"

namespace {

constexpr UINT_PTR kWatchdogTimerId = 1;
constexpr UINT kWatchdogPeriodMs = 5000;
constexpr const char16_t* kOfflineTitle = u"Quorvane \u2013 offline, playing from cache";
constexpr const char16_t* kPlaybackError =
    u"Błąd odtwarzania.\nSprawdź połączenie internetowe oraz wpisany login i hasło";

} // namespace

// Leaves only a flag behind; OnTimer reads it when the watchdog period is over.
void TimeChangedCallback(const libvlc_event_t* /*event*/, void* userData)
{
    static_cast<CQuorvaneDlg*>(userData)->m_timeChanged = true;
}

// Posting lets the callback return at once; the title changes later, when the window handles the
// message.
void CacheUseChangedCallback(bool onCache, void* userData)
{
    static_cast<CQuorvaneDlg*>(userData)->PostMessage(WM_CACHE_USE_CHANGED, onCache ? 1 : 0);
}

void LoginRefusedForGoodCallback(void* userData)
{
    static_cast<CQuorvaneDlg*>(userData)->PostMessage(WM_LOGIN_REFUSED_FOR_GOOD);
}

// The subscription has ended: the cache played on for a day and stops now,
// and the subscriber is told once, with the same box as a failed start.
LRESULT CQuorvaneDlg::OnLoginRefusedForGood(WPARAM, LPARAM)
{
    // Stopping comes before the box, because AfxMessageBox returns only when it is closed and the
    // music would play on until then.
    StopPlaying();
    SetWindowTextW(m_strTitle);
    AfxMessageBox(kPlaybackError, MB_OK | MB_ICONERROR);
    return 0;
}

// The title says so while the music comes from the cache; no box.
LRESULT CQuorvaneDlg::OnCacheUseChanged(WPARAM wParam, LPARAM)
{
    SetWindowTextW(wParam ? CString(kOfflineTitle) : m_strTitle);
    return 0;
}

// Steps 1 to 3 of a face change; the caller frees the picture.
static void GiveFace(CButtonST& button, CPicture& face, int imageId)
{
    face.LoadFromResources(imageId, u"PNG");
    button.SetBitmaps(face.GetHBitmap(), RGB(0, 0, 0));
}

void CQuorvaneDlg::SetPlayButtonFace(int imageId)
{
    CPicture face;
    GiveFace(m_btnPlay, face, imageId);
    face.Free();
}

// Starts the channel at a list row with the login and password now in the edit boxes. The row's
// selection is the caller's business.
void CQuorvaneDlg::PlayChannel(int index)
{
    CString login;
    CString password;
    m_editLogin.GetWindowTextW(login);
    m_editPassword.GetWindowTextW(password);

    CString preparedLogin = PrepareLoginForAddress(login);
    CString preparedPassword = PreparePasswordForAddress(password);
    // Each text that holds the login or password is wiped once the next form has been made from
    // it; a new step in between has to keep to this, on early returns too.
    WipeText(login);
    WipeText(password);
    CString address = m_channelList.ComposeStreamAddress(index, preparedLogin, preparedPassword);
    WipeText(preparedLogin);
    WipeText(preparedPassword);
    std::string address8 = AddressTo8Bit(address);
    WipeText(address);

    // address8 is wiped on the next line, so Open has to take what it needs before it returns.
    m_player->Open(address8.c_str());
    WipeText(address8);
    m_player->Play();
    m_player->SetVolume(static_cast<int>(m_sliderVolume.SendMessage(TBM_GETPOS)));

    // Cleared for each start, or the progress of an earlier channel would hide this one's failure.
    m_timeChanged = false;
    // The id is the same each time, so a start within five seconds of another replaces the running
    // timer and only the latest start is judged.
    m_watchdogTimer = SetTimer(kWatchdogTimerId, kWatchdogPeriodMs, nullptr);

    CPicture face;
    GiveFace(m_btnPlay, face, IDB_FACE_PLAYING);
    m_channelList.InvalidateRect(nullptr, TRUE);
    face.Free();

    // AnnounceMediaState takes no arguments, so status and channel are set before the call.
    m_mediaStatus = MediaState::Status::Playing;
    m_mediaChannel = index;
    AnnounceMediaState();
}

void CQuorvaneDlg::OnBnClickedPlay()
{
    // Comes before the selection is looked at, so a press counts as the person's act even when no
    // row is selected.
    PersonActed();
    const int selected = m_channelList.GetNextItem(-1, LVNI_SELECTED);
    if (selected < 0)
        return;
    PlayChannel(selected);
}

void CQuorvaneDlg::OnBnClickedPrevious()
{
    PersonActed();
    const int selected = m_channelList.GetNextItem(-1, LVNI_SELECTED);
    // There is no wrapping round: on row 0, or with nothing selected (-1), the press changes
    // nothing.
    if (selected < 0 || selected == 0)
        return;
    m_channelList.SetItemState(selected, 0, LVIS_SELECTED);
    m_channelList.SetItemState(selected - 1, LVIS_SELECTED, LVIS_SELECTED);
    PlayChannel(selected - 1);
}

void CQuorvaneDlg::OnBnClickedNext()
{
    PersonActed();
    const int selected = m_channelList.GetNextItem(-1, LVNI_SELECTED);
    // With ten channels row 8 moves to 9, and row 9 stays since 9 + 1 reaches the count.
    if (selected < 0 || selected + 1 >= m_channelList.GetItemCount())
        return;
    // The old row is cleared as well, because the search from -1 returns the first selected row
    // and would find the old one again.
    m_channelList.SetItemState(selected, 0, LVIS_SELECTED);
    m_channelList.SetItemState(selected + 1, LVIS_SELECTED, LVIS_SELECTED);
    PlayChannel(selected + 1);
}

// Does not call PersonActed; a caller acting for the person does so itself, as the double-click
// handler does.
void CQuorvaneDlg::PlayRow(int index)
{
    // Index -1 addresses all rows, so whatever was selected is cleared.
    m_channelList.SetItemState(-1, 0, LVIS_SELECTED);
    m_channelList.SetItemState(index, LVIS_SELECTED, LVIS_SELECTED);
    PlayChannel(index);
}

void CQuorvaneDlg::OnDblclkChannelList(NMHDR* pNMHDR, LRESULT* pResult)
{
    const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(pNMHDR);
    // iItem is -1 for a double-click beside the rows.
    if (activate->iItem >= 0) {
        PersonActed();
        PlayRow(activate->iItem);
    }
    *pResult = 0;
}

// A start the user ended is no failure to report.
void CQuorvaneDlg::DisarmWatchdog()
{
    if (m_watchdogTimer != 0)
        KillTimer(m_watchdogTimer);
    // Zero means there is no timer to kill, so Stop after Pause skips KillTimer.
    m_watchdogTimer = 0;
}

void CQuorvaneDlg::OnBnClickedPause()
{
    PersonActed();
    m_player->Pause();
    DisarmWatchdog();
    SetPlayButtonFace(IDB_FACE_PLAY);
    // The engine's pause toggles: a second press plays on.
    if (m_mediaStatus == MediaState::Status::Playing)
        m_mediaStatus = MediaState::Status::Paused;
    else if (m_mediaStatus == MediaState::Status::Paused)
        m_mediaStatus = MediaState::Status::Playing;
    // A pause pressed while stopped matches neither branch, so Stopped is announced again.
    AnnounceMediaState();
}

void CQuorvaneDlg::OnBnClickedStop()
{
    PersonActed();
    StopPlaying();
}

// Shared by the Stop button and the refused login. PersonActed stays in the button's handler, as a
// refusal is nobody's press.
void CQuorvaneDlg::StopPlaying()
{
    m_player->Stop();
    DisarmWatchdog();
    SetPlayButtonFace(IDB_FACE_PLAY);
    m_mediaStatus = MediaState::Status::Stopped;
    AnnounceMediaState();
}

void CQuorvaneDlg::OnTimer(UINT_PTR nIDEvent)
{
    // Schedule ticks must leave here, or each would end the watchdog early and might report a
    // failure before the five seconds are up.
    if (nIDEvent == kScheduleTimerId) {
        CheckSchedule();
        CDialogEx::OnTimer(nIDEvent);
        return;
    }
    // The watchdog fires once per start. It is killed before the box opens, since timers go on
    // running under a modal box and would bring up another every five seconds.
    KillTimer(m_watchdogTimer);
    if (!m_timeChanged)
        AfxMessageBox(kPlaybackError, MB_OK | MB_ICONERROR);
    CDialogEx::OnTimer(nIDEvent);
}

void CQuorvaneDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    PersonActed();
    // The position is asked of the slider because nPos carries it only for the thumb's scroll
    // codes, not for keys or clicks on the track.
    const int position = static_cast<int>(m_sliderVolume.SendMessage(TBM_GETPOS));
    CString text;
    text.Format(u"%d", position);
    m_lblVolumeValue.SetWindowTextW(text);
    m_player->SetVolume(position);
    AnnounceMediaState();
    CDialogEx::OnHScroll(nSBCode, nPos, pScrollBar);
}
