// Window objects (CWnd): a C++ object attached to a window handle for as long
// as the window lives (Create, SubclassWindow), or one standing in for a
// window that has none (FromHandle), and the window operations it offers:
// text, style, rectangles, moving, focus, icons and messages.
//
// Not supported:
// - detaching (Detach, UnsubclassWindow) and attaching without subclassing
//   (Attach);
// - temporary objects that go at idle time: FromHandle's object lives as long
//   as its window;
// - extended styles through the object (CreateEx, ModifyStyleEx); a style
//   change keeps the border (no SWP_FRAMECHANGED);
// - ClientToScreen and MapWindowPoints; ShowWindow and IsZoomed.
#include "platform/CWnd.h"

#include "platform/detail/FrameExtents.h"
#include "platform/detail/RectConversion.h"
#include "platform/detail/WindowQt.h"

#include <QWidget>

#include <algorithm>

using namespace platform::detail;

// An object that still holds a window takes it down with it, so deleting the object is enough to
// close the window.
CWnd::~CWnd()
{
    if (m_hWnd)
        DestroyWindowHandle(m_hWnd);
}

CWnd* CWnd::FromHandle(HWND window)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle)
        return nullptr;
    if (handle->permanent)
        return handle->permanent;
    if (!handle->temporary) {
        handle->temporary = std::make_unique<CWnd>();
        handle->temporary->m_hWnd = window;
    }
    return handle->temporary.get();
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    WindowHandle* handle = LiveWindow(window);
    return handle ? handle->permanent : nullptr;
}

CWnd* CWnd::GetDesktopWindow()
{
    return FromHandle(::GetDesktopWindow());
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // An object holds one window at a time; a second Create fails and leaves the first window
    // alone.
    if (m_hWnd)
        return FALSE;
    const WindowClass* windowClass = FindWindowClass(className);
    HWND parentWindow = parent ? parent->m_hWnd : nullptr;
    return CreateWindowHandle(windowClass, windowName, style, 0, ToQRect(rect), parentWindow, nullptr,
                              static_cast<int>(id), this) != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    return DestroyWindowHandle(m_hWnd);
}

BOOL CWnd::SubclassWindow(HWND window)
{
    WindowHandle* handle = LiveWindow(window);
    // Refuses a window that is not live or already has an object, an object that already holds a
    // window, and the desktop.
    if (!handle || handle->permanent || m_hWnd || window == ::GetDesktopWindow())
        return FALSE;
    m_hWnd = window;
    handle->permanent = this;
    // Comes after both links are set, so an override can already reach the window through this
    // object.
    PreSubclassWindow();
    return TRUE;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    return FromHandle(FindChild(m_hWnd, id));
}

int CWnd::GetDlgCtrlID() const
{
    const WindowHandle* handle = LiveWindow(m_hWnd);
    return handle ? handle->id : 0;
}

CWnd* CWnd::GetParent() const
{
    const WindowHandle* handle = LiveWindow(m_hWnd);
    // A window without a parent reports its owner instead, and null if it has neither.
    return handle ? FromHandle(handle->parent ? handle->parent : handle->owner) : nullptr;
}

DWORD CWnd::GetStyle() const
{
    const WindowHandle* handle = LiveWindow(m_hWnd);
    return handle ? handle->style : 0;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    WindowHandle* handle = LiveWindow(m_hWnd);
    if (!handle)
        return FALSE;
    // Bits are removed before others are added, so a bit in both arguments ends up set. If the
    // style comes out the same, the result is FALSE, just as for a window that is not live.
    const DWORD style = (handle->style & ~remove) | add;
    if (style == handle->style)
        return FALSE;
    handle->style = style;
    if (handle->widget)
        handle->widget->update();
    return TRUE;
}

void CWnd::SetWindowTextW(LPCWSTR text)
{
    ::SendMessageW(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void CWnd::GetWindowTextW(CString& text) const
{
    const auto length = static_cast<std::size_t>(::SendMessageW(m_hWnd, WM_GETTEXTLENGTH, 0, 0));
    // One extra unit holds the terminating NUL: a text of 5 gets a buffer of 6.
    std::u16string buffer(length + 1, u'\0');
    const auto copied = ::SendMessageW(m_hWnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    // Cuts the NUL and any unused tail; a negative result counts as no text.
    buffer.resize(static_cast<std::size_t>(std::max<LRESULT>(0, copied)));
    text = CString(std::move(buffer));
}

void CWnd::GetWindowRect(LPRECT rect) const
{
    const WindowHandle* handle = LiveWindow(m_hWnd);
    // The caller's rectangle is left untouched here, so it should hold a sensible value
    // beforehand.
    if (!handle || !rect)
        return;
    if (handle == ::GetDesktopWindow())
        *rect = ToRect(DesktopRect());
    else if (!handle->widget)
        *rect = RECT{};
    else if (IsTopLevel(handle)) {
        // Qt's geometry() leaves the frame out, so its margins are added. Then belowFrame is taken
        // off, which MoveWindow records when asked for less than the frame needs, so that the size
        // asked for is the size reported.
        const QRect outer = handle->widget->geometry().marginsAdded(FrameExtents(handle->widget));
        *rect = ToRect(QRect(outer.topLeft(), outer.size() - handle->belowFrame));
    }
    else
        *rect = ToRect(QRect(handle->widget->mapToGlobal(QPoint(0, 0)), handle->widget->size()));
}

void CWnd::GetClientRect(LPRECT rect) const
{
    const WindowHandle* handle = LiveWindow(m_hWnd);
    if (!handle || !rect)
        return;
    // Client rectangles start at 0, 0, so only the size is taken.
    if (handle == ::GetDesktopWindow())
        *rect = ToRect(QRect(QPoint(), DesktopRect().size()));
    else
        *rect = ToRect(QRect(QPoint(), ClientRectInWidget(m_hWnd).size()));
}

void CWnd::ScreenToClient(LPPOINT point) const
{
    const WindowHandle* handle = LiveWindow(m_hWnd);
    if (!handle || !point || !handle->widget)
        return;
    // Qt maps to the widget's corner, but client coordinates start inside the non-client border.
    // With a left border of 2, widget x 12 becomes client x 10.
    const QPoint local = handle->widget->mapFromGlobal(QPoint(point->x, point->y)) -
                         QPoint(handle->nonClient.left(), handle->nonClient.top());
    point->x = local.x();
    point->y = local.y();
}

void CWnd::ScreenToClient(LPRECT rect) const
{
    if (!rect)
        return;
    // The corners are converted separately; if the window is not live, both stay as they are and
    // so does the rectangle.
    POINT topLeft{rect->left, rect->top};
    POINT bottomRight{rect->right, rect->bottom};
    ScreenToClient(&topLeft);
    ScreenToClient(&bottomRight);
    *rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    WindowHandle* handle = LiveWindow(m_hWnd);
    if (!handle || !handle->widget)
        return;
    QWidget* widget = handle->widget;
    if (IsTopLevel(handle)) {
        // The rectangle is the frame's, as the toolkit's is: the frame is what
        // the window manager puts around the client area (none without one), so
        // the frame's corner lands on x, y and the client area inside it.
        const QMargins frame = FrameExtents(widget);
        const int frameWidth = frame.left() + frame.right();
        const int frameHeight = frame.top() + frame.bottom();
        const QSize size(std::max(0, width - frameWidth), std::max(0, height - frameHeight));
        // Keeps what the client area, which cannot go below 0, could not absorb. With a frame 10
        // wide and a width of 4, the client width is 0 and 6 is kept, so GetWindowRect reports 10
        // - 6 = 4. The inner minimum caps this at the frame's width when a negative width is asked
        // for.
        handle->belowFrame = QSize(std::max(0, std::min(frameWidth, frameWidth - width)),
                                   std::max(0, std::min(frameHeight, frameHeight - height)));
        // Without WS_THICKFRAME the size is locked against resizing by the user. The lock has to
        // be renewed before setGeometry, which would otherwise be held to the earlier fixed size.
        if (handle->style & WS_THICKFRAME)
            widget->resize(size);
        else
            widget->setFixedSize(size);
        widget->setGeometry(QRect(QPoint(x + frame.left(), y + frame.top()), size));
    } else {
        // x and y count from the parent's client area, while Qt places a child from the parent
        // widget's corner, so the parent's border is added.
        const QMargins& parentBorder = LiveWindow(handle->parent)->nonClient;
        widget->setGeometry(x + parentBorder.left(), y + parentBorder.top(), std::max(0, width), std::max(0, height));
        // The border and client area depend on the widget's size, which has just been set.
        RecalculateNonClient(m_hWnd);
    }
    // The window is looked up again, so that one that ended during the move is not repainted.
    if (repaint && LiveWindow(m_hWnd))
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint)
{
    // Turns edges into a size: left 10 and right 30 give a width of 20. A null rectangle moves
    // nothing.
    if (rect)
        MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase)
{
    ::InvalidateRect(m_hWnd, rect, erase);
}

CWnd* CWnd::SetFocus()
{
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus()
{
    return FromHandle(::GetFocus());
}

BOOL CWnd::IsIconic() const
{
    const WindowHandle* handle = LiveWindow(m_hWnd);
    // A window without a widget counts as not minimised.
    return handle && handle->widget && handle->widget->isMinimized();
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    // The message's result is handed back as an icon handle.
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Returns once the message has been handled, so lParam may point to the caller's local data.
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Returns before the message is handled, so anything lParam points to must live until then.
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}
