// Sending and posting messages. SendMessage calls the window's procedure at
// once: the attached window object's WindowProc, or else the class's own.
// PostMessage, from any thread, has the window thread's Qt event loop send the
// message later; it is dropped if the window is gone by then.
//
// Not supported:
// - a message queue of our own: GetMessage, PeekMessage, DispatchMessage,
//   TranslateMessage, message hooks; Qt's event loop runs instead;
// - posting to a thread (a null window), broadcasts (HWND_BROADCAST),
//   SendMessageTimeout and SendNotifyMessage;
// - SendMessage from other threads: it must be called on the window thread.
#include "platform/CWnd.h"

#include "platform/detail/WindowQt.h"

#include <QCoreApplication>
#include <QThread>

namespace platform::detail {

void NotifyParent(HWND control, UINT code)
{
    const WindowHandle* handle = LiveWindow(control);
    if (handle && handle->parent)
        SendMessageW(handle->parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(handle->id), code),
                     reinterpret_cast<LPARAM>(control));
}

} // namespace platform::detail

using namespace platform::detail;

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle || !handle->windowClass)
        return 0;
    if (handle->permanent)
        return WindowAccess::WindowProc(handle->permanent, message, wParam, lParam);
    return handle->windowClass->proc(window, message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Any thread may post; the window is looked up on the window thread,
    // where windows are made and destroyed.
    QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread()) {
        QMetaObject::invokeMethod(
            application, [window, message, wParam, lParam] { PostMessageW(window, message, wParam, lParam); },
            Qt::QueuedConnection);
        return TRUE;
    }
    const WindowHandle* handle = LiveWindow(window);
    if (!handle || !handle->widget)
        return FALSE;
    // Dropped with the widget if the window goes first.
    QMetaObject::invokeMethod(
        handle->widget.data(), [window, message, wParam, lParam] { SendMessageW(window, message, wParam, lParam); },
        Qt::QueuedConnection);
    return TRUE;
}
