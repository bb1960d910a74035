// The default handling every window class shares (the toolkit's
// DefWindowProc), a named handler for each message: the window text, font and
// icons, a child's border (WM_NCCALCSIZE), painting that only validates,
// Qt's own handling of a left press, closing, the window menu's commands and
// opening the window menu (WM_CONTEXTMENU). A class's procedure ends here for
// the messages it does not handle itself.
//
// Not supported; every other message answers 0:
// - WM_ERASEBKGND erases nothing: the dialog erases its own background and
//   buttons paint their whole face;
// - WM_NCHITTEST, WM_SETCURSOR, WM_ACTIVATE, WM_MOUSEACTIVATE and keyboard
//   messages (WM_KEYDOWN, WM_SYSKEYDOWN, WM_CHAR);
// - system commands other than SC_CLOSE, SC_MINIMIZE and SC_RESTORE
//   (SC_MAXIMIZE, SC_MOVE, SC_SIZE, SC_KEYMENU do nothing);
// - WM_GETICON and WM_GETMINMAXINFO.
#include "platform/CWnd.h"

#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/WindowQt.h"
#include "platform/detail/WindowTesting.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <functional>

namespace platform::detail {

namespace {

std::function<void(HWND, UINT)>& UnsupportedMessageObserver()
{
    static std::function<void(HWND, UINT)> observer;
    return observer;
}

} // namespace

// The common handling, a named handler for each message.

namespace {

// A child window's border is its non-client area.
LRESULT OnNcCalcSize(HWND window, WPARAM, LPARAM lParam)
{
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
    if (params && !IsTopLevel(window)) {
        RECT& rect = params->rgrc[0];
        const int border = BorderWidth(window);
        rect.left += border;
        rect.top += border;
        rect.right = std::max(rect.left, rect.right - border);
        rect.bottom = std::max(rect.top, rect.bottom - border);
    }
    return 0;
}

LRESULT OnSetText(HWND window, WPARAM, LPARAM lParam)
{
    window->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
    if (window->windowWidget)
        window->windowWidget->ShowText();
    return TRUE;
}

// The text the user can change (an edit box's) or the one the window keeps.
std::u16string CurrentText(const WindowHandle* window)
{
    QString current;
    return window->windowWidget && window->windowWidget->ReadText(&current) ? current.toStdU16String()
                                                                            : window->text;
}

LRESULT OnGetText(HWND window, WPARAM wParam, LPARAM lParam)
{
    const std::u16string text = CurrentText(window);
    auto* buffer = reinterpret_cast<LPWSTR>(lParam);
    if (!buffer || wParam == 0)
        return 0;
    const std::size_t count = std::min<std::size_t>(text.size(), wParam - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = 0;
    return static_cast<LRESULT>(count);
}

LRESULT OnGetTextLength(HWND window, WPARAM, LPARAM)
{
    return static_cast<LRESULT>(CurrentText(window).size());
}

LRESULT OnSetFont(HWND window, WPARAM wParam, LPARAM lParam)
{
    window->font = reinterpret_cast<HFONT>(wParam);
    window->widget->setFont(FontOf(window->font));
    if (lParam)
        window->widget->update();
    return 0;
}

LRESULT OnGetFont(HWND window, WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>(window->font);
}

// Returns the icon set before; a top-level window shows both.
LRESULT OnSetIcon(HWND window, WPARAM wParam, LPARAM lParam)
{
    HICON& slot = wParam == ICON_BIG ? window->bigIcon : window->smallIcon;
    HICON previous = slot;
    slot = reinterpret_cast<HICON>(lParam);
    if (IsTopLevel(window)) {
        QIcon icon;
        for (HICON each : {window->bigIcon, window->smallIcon}) {
            if (each)
                icon.addPixmap(QPixmap::fromImage(IconImage(each)));
        }
        window->widget->setWindowIcon(icon);
    }
    return reinterpret_cast<LRESULT>(previous);
}

// Validates the update: painting begins (erasing) and ends.
LRESULT OnPaint(HWND window, WPARAM, LPARAM)
{
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 0;
}

// The widget's own handling of the press that became the message.
LRESULT OnLButtonDown(HWND window, WPARAM, LPARAM)
{
    if (window->pendingPress && window->windowWidget) {
        QMouseEvent* event = window->pendingPress;
        window->pendingPress = nullptr;
        window->windowWidget->NativeMousePress(event);
    }
    return 0;
}

LRESULT OnClose(HWND window, WPARAM, LPARAM)
{
    DestroyWindowHandle(window);
    return 0;
}

LRESULT OnSysCommand(HWND window, WPARAM wParam, LPARAM)
{
    switch (wParam & 0xFFF0) {
    case SC_CLOSE:
        SendMessageW(window, WM_CLOSE, 0, 0);
        break;
    case SC_MINIMIZE:
        window->widget->showMinimized();
        break;
    case SC_RESTORE:
        window->widget->showNormal();
        break;
    default:
        break;
    }
    return 0;
}

// Linux window managers keep their window menu to themselves, so the window
// menu opens from the window's own background (right click) and from the
// context-menu key instead; its commands arrive as WM_SYSCOMMAND with the
// toolkit's ids. A child passes the request on to its parent.
LRESULT OnContextMenu(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (window->parent) {
        SendMessageW(window->parent, WM_CONTEXTMENU, wParam, lParam);
    } else if (window->style & WS_SYSMENU) {
        const bool keyboard = lParam == -1;
        if (keyboard || reinterpret_cast<HWND>(wParam) == window)
            TrackSystemMenu(window, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), keyboard);
    }
    return 0;
}

} // namespace

LRESULT CommonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WindowHandle* handle = LiveWindow(window);
    if (!handle || !handle->widget)
        return 0;
    switch (message) {
    case WM_NCCALCSIZE: return OnNcCalcSize(window, wParam, lParam);
    case WM_SETTEXT: return OnSetText(window, wParam, lParam);
    case WM_GETTEXT: return OnGetText(window, wParam, lParam);
    case WM_GETTEXTLENGTH: return OnGetTextLength(window, wParam, lParam);
    case WM_SETFONT: return OnSetFont(window, wParam, lParam);
    case WM_GETFONT: return OnGetFont(window, wParam, lParam);
    case WM_SETICON: return OnSetIcon(window, wParam, lParam);
    case WM_PAINT: return OnPaint(window, wParam, lParam);
    case WM_LBUTTONDOWN: return OnLButtonDown(window, wParam, lParam);
    case WM_CLOSE: return OnClose(window, wParam, lParam);
    case WM_SYSCOMMAND: return OnSysCommand(window, wParam, lParam);
    case WM_CONTEXTMENU: return OnContextMenu(window, wParam, lParam);
    default: return 0;
    }
}

LRESULT UnhandledMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT first, UINT last)
{
    if (message >= first && message <= last) {
#ifndef NDEBUG
        const WindowHandle* handle = LiveWindow(window);
        qWarning("window class %s does not support message 0x%04x",
                 handle ? qPrintable(QString::fromStdU16String(handle->windowClass->name)) : "?", message);
#endif
        if (UnsupportedMessageObserver())
            UnsupportedMessageObserver()(window, message);
    }
    return CommonWindowProc(window, message, wParam, lParam);
}

void SetUnsupportedMessageObserver(std::function<void(HWND, UINT)> observer)
{
    UnsupportedMessageObserver() = std::move(observer);
}

} // namespace platform::detail
