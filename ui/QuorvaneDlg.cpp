#include "ui/QuorvaneDlg.h"

#include "platform/ProcessMemory.h"
#include "platform/Resources.h"
#include "ui/AboutDlg.h"
#include "ui/ResourceIds.h"

CQuorvaneDlg::CQuorvaneDlg(CWnd* /*pParent*/, const WallClock* clock)
    : CDialogEx(IDD_QUORVANE_DIALOG, nullptr),
      m_hIcon(nullptr),
      m_watchdogTimer(0),
      m_player(new StreamPlayer()),
      m_timeChanged(false),
      m_bPlayOnStart(FALSE),
      m_bFollowSchedule(FALSE),
      m_clock(clock ? *clock : m_systemClock),
      m_scheduleFollower(m_clock),
      m_scheduleTimer(0),
      m_mediaControls(nullptr),
      m_mediaStatus(MediaState::Status::Stopped),
      m_mediaChannel(-1),
      m_bPainted(false)
{
    m_hIcon = ::LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

CQuorvaneDlg::~CQuorvaneDlg()
{
    // The engine goes first, so no time-changed callback can reach a half-destroyed window.
    delete m_player;
    m_player = nullptr;
    delete m_mediaControls;
    m_mediaControls = nullptr;
    if (m_hIcon)
        DestroyIcon(m_hIcon);
}

void CQuorvaneDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PLAY, m_btnPlay);
    DDX_Control(pDX, IDC_PAUSE, m_btnPause);
    DDX_Control(pDX, IDC_STOP, m_btnStop);
    DDX_Control(pDX, IDC_PREVIOUS, m_btnPrevious);
    DDX_Control(pDX, IDC_NEXT, m_btnNext);
    DDX_Control(pDX, IDC_LOGIN_CAPTION, m_lblLogin);
    DDX_Control(pDX, IDC_PASSWORD_CAPTION, m_lblPassword);
    DDX_Control(pDX, IDC_LOGIN, m_editLogin);
    DDX_Control(pDX, IDC_PASSWORD, m_editPassword);
    DDX_Control(pDX, IDC_REMEMBER, m_chkRemember);
    DDX_Control(pDX, IDC_VOLUME_CAPTION, m_lblVolume);
    DDX_Control(pDX, IDC_VOLUME, m_sliderVolume);
    DDX_Control(pDX, IDC_VOLUME_VALUE, m_lblVolumeValue);
}

BEGIN_MESSAGE_MAP(CQuorvaneDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_PLAY, &CQuorvaneDlg::OnBnClickedPlay)
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_NEXT, &CQuorvaneDlg::OnBnClickedNext)
    ON_BN_CLICKED(IDC_PREVIOUS, &CQuorvaneDlg::OnBnClickedPrevious)
    ON_BN_CLICKED(IDC_PAUSE, &CQuorvaneDlg::OnBnClickedPause)
    ON_BN_CLICKED(IDC_STOP, &CQuorvaneDlg::OnBnClickedStop)
    ON_WM_TIMER()
    ON_WM_HSCROLL()
    ON_NOTIFY(NM_DBLCLK, IDC_CHANNEL_LIST, &CQuorvaneDlg::OnDblclkChannelList)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_CHANNEL_LIST, &CQuorvaneDlg::OnItemchangedChannelList)
    ON_MESSAGE(WM_CACHE_USE_CHANGED, &CQuorvaneDlg::OnCacheUseChanged)
    ON_MESSAGE(WM_LOGIN_REFUSED_FOR_GOOD, &CQuorvaneDlg::OnLoginRefusedForGood)
    ON_WM_INITMENU()
    ON_MESSAGE(WM_PLAY_ON_START, &CQuorvaneDlg::OnPlayOnStart)
    ON_MESSAGE(WM_WINDOW_PAINTED, &CQuorvaneDlg::OnWindowPainted)
    ON_MESSAGE(WM_BEGIN_SCHEDULE, &CQuorvaneDlg::OnBeginSchedule)
    ON_MESSAGE(WM_SCHEDULE_PROBLEMS, &CQuorvaneDlg::OnScheduleProblems)
END_MESSAGE_MAP()

BOOL CQuorvaneDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();

    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        AppendStartOptions(pSysMenu);
        CString strAboutMenu;
        strAboutMenu.LoadStringW(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenuW(MF_SEPARATOR);
            pSysMenu->AppendMenuW(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    LoadSettings();
    m_player->AttachTimeChanged(TimeChangedCallback, this);
    GetWindowTextW(m_strTitle);
    m_player->AttachCacheUseChanged(CacheUseChangedCallback, this);
    m_player->AttachRefusedForGood(LoginRefusedForGoodCallback, this);
    LoadChannelCatalogue();
    LayoutControls();
    RestoreSelectedChannel();
    // Played once the window is up, as a press of play would. A followed
    // schedule decides alone: outside its blocks the player is silent.
    if (!m_scheduleProblems.empty())
        PostMessage(WM_SCHEDULE_PROBLEMS);
    if (m_bFollowSchedule)
        PostMessage(WM_BEGIN_SCHEDULE);
    if (!FollowsSchedule() && PlaysOnStart())
        PostMessage(WM_PLAY_ON_START);

    return TRUE;
}

void CQuorvaneDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else if ((nID & 0xFFF0) == IDM_PLAYONSTART) {
        m_bPlayOnStart = !m_bPlayOnStart;
        // Saved at once with what it will play: a shop's player is more often
        // switched off with the machine than closed.
        SaveSettings();
    } else if ((nID & 0xFFF0) == IDM_FOLLOWSCHEDULE) {
        ToggleFollowSchedule();
    } else if ((nID & 0xFFF0) == IDM_SCHEDULE) {
        EditSchedule();
    } else if ((nID & 0xFFF0) == IDM_STARTWITHDESKTOP) {
        ToggleStartWithDesktop();
    } else {
        CDialogEx::OnSysCommand(nID, lParam);
    }
}

void CQuorvaneDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialogEx::OnPaint();
    }
    if (!m_bPainted) {
        m_bPainted = true;
        PostMessage(WM_WINDOW_PAINTED);
    }
}

// Out of the way of the window's first picture: the desktop's media controls,
// which ask the window for its state as they go on the bus. The engine is
// made at the first play: a player waiting for its opening hour holds none.
// What the start decoded and freed goes back then: the window may stay idle
// for hours.
LRESULT CQuorvaneDlg::OnWindowPainted(WPARAM, LPARAM)
{
    PublishMediaControls();
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
    return 0;
}

HCURSOR CQuorvaneDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CQuorvaneDlg::OnClose()
{
    SaveSettings();
    // The base's Cancel ends the window; this window's own Cancel does not.
    CDialogEx::OnCancel();
}

void CQuorvaneDlg::OnOK()
{
    // Enter, as in any login form, starts the channel: in the login or password
    // box the selected one, on the list the row the keyboard stands on.
    CWnd* focus = GetFocus();
    const HWND focused = focus ? focus->GetSafeHwnd() : nullptr;
    if (focused && focused == m_channelList.GetSafeHwnd()) {
        int row = m_channelList.GetNextItem(-1, LVNI_FOCUSED);
        if (row < 0)
            row = m_channelList.GetNextItem(-1, LVNI_SELECTED);
        if (row >= 0) {
            PersonActed();
            PlayRow(row);
        }
    } else if (focused && (focused == m_editLogin.GetSafeHwnd() || focused == m_editPassword.GetSafeHwnd())) {
        OnBnClickedPlay();
    }
}

void CQuorvaneDlg::OnCancel()
{
    // Escape is a reflex; ending the window would stop the music and lose what was typed.
}
