#pragma once
// The main window: the one dialog of the player, owner of everything that lasts.
#include "platform/CDialog.h"
#include "platform/Controls.h"
#include "services/MediaControls.h"
#include "player/ScheduleFollower.h"
#include "player/ScheduleText.h"
#include "player/StreamPlayer.h"
#include "player/WallClock.h"
#include "ui/ButtonST.h"
#include "ui/ListCtrlEx.h"
#include "ui/Picture.h"

#include <atomic>
#include <string>
#include <vector>

// The name the player goes by on the desktop: its bus name, lock and launcher entry.
constexpr const char* kDesktopName = "quorvane";

// Posted from the engine's thread when playback goes over to the cache
// (wParam 1) or back to the stream server (wParam 0).
constexpr UINT WM_CACHE_USE_CHANGED = WM_APP + 1;
// Posted while the window opens when the remembered channel is to play at once.
constexpr UINT WM_PLAY_ON_START = WM_APP + 2;
// Posted from the stream's thread when the server has refused the login for
// longer than it may and playing has ended.
constexpr UINT WM_LOGIN_REFUSED_FOR_GOOD = WM_APP + 3;
// Posted after the window's first picture: the media controls go on the bus
// and the engine starts then, out of its way.
constexpr UINT WM_WINDOW_PAINTED = WM_APP + 4;
// Posted while the window opens when it follows the schedule: the block in
// force plays at once.
constexpr UINT WM_BEGIN_SCHEDULE = WM_APP + 5;
// Posted while the window opens when stored blocks of the schedule were left
// out: the box comes over the open window.
constexpr UINT WM_SCHEDULE_PROBLEMS = WM_APP + 6;

// The timer that asks the schedule what to do (the watchdog is timer 1). It
// sleeps until the schedule's next change, but never longer than the longest
// wait: the schedule goes by the wall clock, and a clock set or a wake from
// sleep is only seen when the timer fires.
constexpr UINT_PTR kScheduleTimerId = 2;
constexpr int kScheduleLongestWaitSeconds = 60;

class CQuorvaneDlg : public CDialogEx, public MediaControlsHandler {
public:
    // The schedule reads the given clock; the system's without one.
    explicit CQuorvaneDlg(CWnd* pParent = nullptr, const WallClock* clock = nullptr);
    ~CQuorvaneDlg() override;

    HICON m_hIcon;
    CPicture m_logo;
    CListCtrlEx m_channelList;
    CButtonST m_btnPlay;
    CButtonST m_btnPause;
    CButtonST m_btnStop;
    CButtonST m_btnPrevious;
    CButtonST m_btnNext;
    CStatic m_lblLogin;
    CStatic m_lblPassword;
    CEdit m_editLogin;
    CEdit m_editPassword;
    CButton m_chkRemember;
    CStatic m_lblVolume;
    CSliderCtrl m_sliderVolume;
    CStatic m_lblVolumeValue;
    UINT_PTR m_watchdogTimer;
    StreamPlayer* m_player;
    std::atomic<bool> m_timeChanged;
    CString m_strTitle;
    // The window menu's "Play on start": the remembered channel plays once the window is open.
    BOOL m_bPlayOnStart;
    // The window menu's "Follow the schedule": the schedule's blocks play and stop by themselves.
    BOOL m_bFollowSchedule;
    SystemWallClock m_systemClock;
    // The clock the schedule goes by.
    const WallClock& m_clock;
    // Holds the stored schedule, followed or not.
    ScheduleFollower m_scheduleFollower;
    UINT_PTR m_scheduleTimer;
    // The stored blocks left out as the settings were read, until told.
    std::vector<ScheduleLineProblem> m_scheduleProblems;

    // The desktop's media controls, published once the window is open.
    MediaControls* m_mediaControls;
    // What the transport buttons last did, for the desktop: the engine is not asked.
    MediaState::Status m_mediaStatus;
    int m_mediaChannel;
    // Whether the window has been painted once, so WM_WINDOW_PAINTED went out.
    bool m_bPainted;

    void OnMediaRaise() override;
    void OnMediaQuit() override;
    void OnMediaPlay() override;
    void OnMediaPause() override;
    void OnMediaPlayPause() override;
    void OnMediaStop() override;
    void OnMediaNext() override;
    void OnMediaPrevious() override;
    void OnMediaVolume(int percent) override;
    MediaState MediaStateNow() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Enter and Escape never end the window; the close command does.
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnBnClickedPlay();
    afx_msg void OnClose();
    afx_msg void OnBnClickedNext();
    afx_msg void OnBnClickedPrevious();
    afx_msg void OnBnClickedPause();
    afx_msg void OnBnClickedStop();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnDblclkChannelList(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnItemchangedChannelList(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnCacheUseChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLoginRefusedForGood(WPARAM wParam, LPARAM lParam);
    afx_msg void OnInitMenu(CMenu* pMenu);
    afx_msg LRESULT OnPlayOnStart(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnWindowPainted(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnBeginSchedule(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnScheduleProblems(WPARAM wParam, LPARAM lParam);

    void LoadChannelCatalogue();
    void LoadSettings();
    void RestoreSelectedChannel();
    void SaveSettings();
    void LayoutControls();
    void AppendStartOptions(CMenu* pSysMenu);
    // "Remember" checked with a login and a password.
    bool RemembersLogin();
    // A remembered login, password and channel, and "Play on start" checked.
    bool PlaysOnStart();
    void ToggleStartWithDesktop();
    // "Follow the schedule" checked and a remembered login and password.
    bool FollowsSchedule();
    void ToggleFollowSchedule();
    // The window menu's "Schedule..." after "Follow the schedule".
    void AppendScheduleEditing(CMenu* pSysMenu);
    // Opens the schedule's dialog; its OK stores and applies the schedule.
    void EditSchedule();
    // The channels' names in list order.
    std::vector<std::string> ChannelNames() const;
    // Starts the schedule's timer and does what the schedule says now.
    void BeginSchedule();
    // Does what the schedule says now and sleeps until its next change.
    void CheckSchedule();
    void ArmScheduleTimer();
    // Plays or stops as the schedule says, through the same path as the buttons.
    void ActOnSchedule(const ScheduleAction& action);
    // A person pressed a transport button or moved the volume: the schedule
    // holds until its next boundary.
    void PersonActed();
    void StopPlaying();
    void LayoutTransportButtons();
    void PlayChannel(int index);
    // Makes the row the only selected one and plays it.
    void PlayRow(int index);
    void DisarmWatchdog();
    void SetPlayButtonFace(int imageId);
    void PublishMediaControls();
    // Tells the desktop's media controls at once that the playback state changed.
    void AnnounceMediaState();

    DECLARE_MESSAGE_MAP()
};

// Attached to the engine's time-changed event; runs on the engine's thread.
void TimeChangedCallback(const libvlc_event_t* event, void* userData);
// Attached to the player's switches between server and cache; runs on the engine's thread.
void CacheUseChangedCallback(bool onCache, void* userData);
// Attached to the player's end of playing for a login refused for good; runs on the stream's thread.
void LoginRefusedForGoodCallback(void* userData);
