/*
 * Runs the dialog modally on a 1920 by 1080 desktop and notes where its controls lie in client
 * coordinates. The transport buttons are then moved by the difference between the frame width
 * found here and the one the caller names.
 */
#include "tests/support/PlayerControlPoints.h"

#include "platform/detail/WindowTesting.h"
#include "tests/support/MainWindowHarness.h"
#include "tests/support/WindowDriver.h"

namespace {

QPoint CentreOf(CWnd& window, CWnd& control)
{
    CRect rect;
    control.GetWindowRect(&rect);
    // GetWindowRect gives screen coordinates, so the rectangle is converted before its centre is
    // taken.
    window.ScreenToClient(&rect);
    return QPoint(rect.left + rect.Width() / 2, rect.top + rect.Height() / 2);
}

} // namespace

PlayerControlPoints ControlPointsOnTheDisplay(int frameWidth)
{
    PlayerControlPoints points;
    const RECT fullHd{0, 0, 1920, 1080};
    platform::detail::SetDesktopRect(&fullHd);
    TestableQuorvaneDlg dlg;
    RunModal(dlg, [&] {
        CRect outer, client;
        dlg.GetWindowRect(&outer);
        dlg.GetClientRect(&client);
        // The offscreen platform's own frame is not the display's.
        const QPoint noFrame(outer.Width() - client.Width() - frameWidth, 0);
        points.play = CentreOf(dlg, dlg.m_btnPlay) - noFrame;
        points.pause = CentreOf(dlg, dlg.m_btnPause) - noFrame;
        points.stop = CentreOf(dlg, dlg.m_btnStop) - noFrame;
        points.previous = CentreOf(dlg, dlg.m_btnPrevious) - noFrame;
        points.next = CentreOf(dlg, dlg.m_btnNext) - noFrame;
        points.login = CentreOf(dlg, dlg.m_editLogin);
        points.password = CentreOf(dlg, dlg.m_editPassword);
        // The box itself, at the left end of the check box.
        CRect remember;
        dlg.m_chkRemember.GetWindowRect(&remember);
        dlg.ScreenToClient(&remember);
        points.remember = QPoint(remember.left + 7, remember.top + remember.Height() / 2);
        points.volume = CentreOf(dlg, dlg.m_sliderVolume);
        points.background = QPoint(5, 5);
        dlg.EndDialog(IDCANCEL);
    });
    // Without this the fixed desktop size would outlast the call.
    platform::detail::SetDesktopRect(nullptr);
    return points;
}
