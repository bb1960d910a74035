#include "platform/WinUser.h"

#include "platform/detail/WindowQt.h"

#include <QWidget>

BOOL SetForegroundWindow(HWND window)
{
    WindowHandle* handle = platform::detail::LiveWindow(window);
    if (!handle || !handle->widget)
        return FALSE;
    QWidget* top = handle->widget->window();
    if (top->isMinimized())
        top->showNormal();
    else
        top->show();
    top->raise();
    // On X11 this is a request to the window manager, which decides.
    top->activateWindow();
    return TRUE;
}
