/*
 * Sizes the main window around its logo, places the controls and paints the background.
 * LayoutControls measures first, then creates the channel list, whose rectangle anchors everything
 * below it. LayoutTransportButtons reads that rectangle back from the list, so it can run only
 * once the list exists. OnEraseBkgnd draws the logo that LayoutControls loaded.
 */
#include "ui/QuorvaneDlg.h"

#include "platform/Resources.h"
#include "ui/ResourceIds.h"

namespace {

constexpr const char16_t* kChannelListName = u"Channels";
// The transport buttons' tips and names, in the order of their faces.
constexpr const char16_t* kTransportNames[] = {u"Play", u"Pause", u"Stop", u"Previous channel", u"Next channel"};

// Moves a control to (x, y), keeping its client-area size as its new size.
CRect PlaceKeepingClientSize(CWnd& control, int x, int y, int width = -1)
{
    CRect own;
    control.GetClientRect(&own);
    // A negative width means the control keeps its own. The result is in the parent's client
    // coordinates, so callers chain the next control from its right edge.
    const CRect placed(x, y, x + (width < 0 ? own.Width() : width), y + own.Height());
    control.MoveWindow(placed.left, placed.top, placed.Width(), placed.Height());
    return placed;
}

} // namespace

void CQuorvaneDlg::LayoutControls()
{
    m_logo.LoadFromResources(IDB_LOGO, u"PNG");

    CRect desktop;
    CWnd::GetDesktopWindow()->GetWindowRect(&desktop);
    CRect client;
    GetClientRect(&client);
    CRect window;
    GetWindowRect(&window);
    const int frameWidth = window.Width() - client.Width();
    const int frameHeight = window.Height() - client.Height();

    // Adding the frame makes the client area exactly as wide as the logo and three quarters of the
    // desktop high: 810 on a 1080-pixel desktop.
    MoveWindow(window.left, window.top, frameWidth + m_logo.GetWidth(), (3 * desktop.Height()) / 4 + frameHeight);

    m_channelList.m_bHighlightSelection = true;
    m_channelList.m_nRowLines = 1;

    // Read again, since the move changed the client area. The list leaves 170 pixels below it:
    // with a client height of 810 it ends at 640, the volume slider starts at 715 and the login
    // row at 760.
    GetClientRect(&client);
    const CRect listRect(frameWidth, m_logo.GetHeight(), client.Width() - frameWidth, client.Height() - 170);
    m_channelList.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED |
                             LVS_NOCOLUMNHEADER,
                         listRect, this, IDC_CHANNEL_LIST);
    m_channelList.InsertColumn(0, u"", LVCFMT_LEFT, listRect.Width() - 120);
    m_channelList.InsertColumn(1, u"", LVCFMT_LEFT, 120);

    LayoutTransportButtons();

    const int listBottom = listRect.bottom;
    const CRect login = PlaceKeepingClientSize(m_lblLogin, 30, listBottom + 120);
    const CRect loginEdit = PlaceKeepingClientSize(m_editLogin, login.right + 5, login.top - 1);
    const CRect password = PlaceKeepingClientSize(m_lblPassword, loginEdit.right + 5, login.top, login.Width());
    const CRect passwordEdit = PlaceKeepingClientSize(m_editPassword, password.right + 5, password.top - 1);
    PlaceKeepingClientSize(m_chkRemember, passwordEdit.right + 7, password.top + 1);
    const CRect slider = PlaceKeepingClientSize(m_sliderVolume, 100, listBottom + 75);
    PlaceKeepingClientSize(m_lblVolumeValue, slider.right, slider.top + 5);

    // What assistive technology reads for the controls that show no text of their own.
    m_channelList.SetWindowTextW(kChannelListName);
    SetAccessibleLabel(m_editLogin, m_lblLogin);
    SetAccessibleLabel(m_editPassword, m_lblPassword);
    SetAccessibleLabel(m_sliderVolume, m_lblVolume);

    // Tab goes through the window as it reads, top to bottom: the list (made
    // last, so otherwise at the end), the transport, the volume, the login row.
    CWnd* const tabOrder[] = {&m_channelList, &m_btnPlay,        &m_btnPause,     &m_btnStop,    &m_btnPrevious,
                              &m_btnNext,     &m_sliderVolume,   &m_editLogin,    &m_editPassword, &m_chkRemember};
    const CWnd* previous = &CWnd::wndTop;
    for (CWnd* control : tabOrder) {
        // Each control goes directly behind the previous one in the Z-order, which Tab follows.
        // The flags make the zero position and size ignored.
        control->SetWindowPos(previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = control;
    }
}

void CQuorvaneDlg::LayoutTransportButtons()
{
    CRect list;
    m_channelList.GetWindowRect(&list);
    // GetWindowRect answers in screen coordinates, while MoveWindow takes a child's position in
    // its parent's client coordinates.
    ScreenToClient(&list);
    CRect client;
    GetClientRect(&client);

    CPicture face;
    face.LoadFromResources(IDB_FACE_PLAY, u"PNG");
    const int faceWidth = face.GetWidth();
    const int faceHeight = face.GetHeight();
    // Centred between list and window bottom, then raised by 45 to leave room for the volume and
    // login rows. With a list bottom of 640, a client height of 810 and a 40-pixel face: 595 + 65
    // = 660.
    const int top = (list.bottom - 45) + (client.Height() - faceHeight - list.bottom) / 2;

    CButtonST* const buttons[] = {&m_btnPlay, &m_btnPause, &m_btnStop, &m_btnPrevious, &m_btnNext};
    for (int i = 0; i < 5; ++i) {
        // The face resources must have consecutive ids in the order of buttons and
        // kTransportNames.
        face.LoadFromResources(IDB_FACE_PLAY + i, u"PNG");
        HBITMAP bitmap = face.GetHBitmap();
        buttons[i]->MoveWindow(list.left + 37 + i * (faceWidth + 15), top, faceWidth + 5, faceHeight);
        buttons[i]->SetBitmaps(bitmap, RGB(0, 0, 0));
        buttons[i]->SetColor(CButtonST::BTNST_COLOR_BK_OUT, RGB(212, 212, 212));
        buttons[i]->SetTooltipText(kTransportNames[i]);
        buttons[i]->InvalidateRect(nullptr, TRUE);
    }
}

BOOL CQuorvaneDlg::OnEraseBkgnd(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));

    m_logo.Draw(pDC->GetSafeHdc(), Gdiplus::Rect(0, 0, 0, 0));
    // TRUE reports the background as erased, so no default erasing follows.
    return TRUE;
}
