// The keyboard focus (SetFocus, GetFocus) on Qt's focus widget; where the
// window system has activated no window (offscreen), the focus a modal dialog
// keeps for itself.
//
// Not supported: WM_SETFOCUS and WM_KILLFOCUS (widgets see Qt's focus
// events), the active window (GetActiveWindow, SetActiveWindow), and focus on
// the desktop window.
#include "platform/WinUser.h"

#include "platform/detail/WindowQt.h"

#include <QApplication>

using namespace platform::detail;

HWND SetFocus(HWND window)
{
    const HWND previous = GetFocus();
    WindowHandle* handle = LiveWindow(window);
    if (handle && handle->widget && window != ::GetDesktopWindow())
        handle->widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

HWND GetFocus()
{
    QWidget* widget = QApplication::focusWidget();
    if (!widget) {
        // Where the window system has not activated the window (offscreen),
        // the focus is the one the modal dialog keeps for itself.
        QWidget* active = QApplication::activeWindow();
        if (!active)
            active = QApplication::activeModalWidget();
        if (active)
            widget = active->focusWidget();
    }
    return WindowOfWidget(widget);
}
