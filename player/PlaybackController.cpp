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
    u"Błąd odtwarzania.\nSprawdź połaczenie internetowe oraz wpisany login i hasło";

} // namespace

void TimeChangedCallback(const libvlc_event_t* /*event*/, void* userData)
{
    static_cast<CQuorvaneDlg*>(userData)->m_timeChanged = true;
}

void CacheUseChangedCallback(bool onCache, void* userData)
{
    static_cast<CQuorvaneDlg*>(userData)->PostMessage(WM_CACHE_USE_CHANGED, onCache ? 1 : 0);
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
    HMODULE module = GetModuleHandleW(nullptr);
    if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(imageId), u"PNG"))
        face.Load(module, resource);
    button.SetBitmaps(face.GetHBitmap(), RGB(0, 0, 0));
}

void CQuorvaneDlg::SetPlayButtonFace(int imageId)
{
    CPicture face;
    GiveFace(m_btnPlay, face, imageId);
    face.Free();
}

void CQuorvaneDlg::PlayChannel(int index)
{
    CString login;
    CString password;
    m_editLogin.GetWindowTextW(login);
    m_editPassword.GetWindowTextW(password);

    const CString address = m_channelList.ComposeStreamAddress(index, PrepareLoginForAddress(login),
                                                               PreparePasswordForAddress(password));
    const std::string address8 = AddressTo8Bit(address);

    m_player->Open(address8.c_str());
    m_player->Play();
    m_player->SetVolume(static_cast<int>(m_sliderVolume.SendMessage(TBM_GETPOS)));

    m_timeChanged = false;
    m_watchdogTimer = SetTimer(kWatchdogTimerId, kWatchdogPeriodMs, nullptr);

    CPicture face;
    GiveFace(m_btnPlay, face, IDB_FACE_PLAYING);
    m_channelList.InvalidateRect(nullptr, TRUE);
    face.Free();
}

void CQuorvaneDlg::OnBnClickedPlay()
{
    const int selected = m_channelList.GetNextItem(-1, LVNI_SELECTED);
    if (selected < 0)
        return;
    PlayChannel(selected);
}

void CQuorvaneDlg::OnBnClickedPrevious()
{
    const int selected = m_channelList.GetNextItem(-1, LVNI_SELECTED);
    if (selected < 0 || selected == 0)
        return;
    m_channelList.SetItemState(selected, 0, LVIS_SELECTED);
    m_channelList.SetItemState(selected - 1, LVIS_SELECTED, LVIS_SELECTED);
    PlayChannel(selected - 1);
}

void CQuorvaneDlg::OnBnClickedNext()
{
    const int selected = m_channelList.GetNextItem(-1, LVNI_SELECTED);
    if (selected < 0 || selected + 1 >= m_channelList.GetItemCount())
        return;
    m_channelList.SetItemState(selected, 0, LVIS_SELECTED);
    m_channelList.SetItemState(selected + 1, LVIS_SELECTED, LVIS_SELECTED);
    PlayChannel(selected + 1);
}

void CQuorvaneDlg::OnBnClickedPause()
{
    m_player->Pause();
    SetPlayButtonFace(IDB_FACE_PLAY);
}

void CQuorvaneDlg::OnBnClickedStop()
{
    m_player->Stop();
    SetPlayButtonFace(IDB_FACE_PLAY);
}

void CQuorvaneDlg::OnTimer(UINT_PTR nIDEvent)
{
    KillTimer(m_watchdogTimer);
    if (!m_timeChanged)
        AfxMessageBox(kPlaybackError, MB_OK | MB_ICONERROR);
    CDialogEx::OnTimer(nIDEvent);
}

void CQuorvaneDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    const int position = static_cast<int>(m_sliderVolume.SendMessage(TBM_GETPOS));
    CString text;
    text.Format(u"%d", position);
    m_lblVolumeValue.SetWindowTextW(text);
    m_player->SetVolume(position);
    CDialogEx::OnHScroll(nSBCode, nPos, pScrollBar);
}
