// Window handles: making and destroying windows (what CreateWindowEx and
// DestroyWindow do underneath the window objects), the table of live handles
// that tells a window from a stale pointer, and the tree of parents and
// children. A window is its handle, its Qt widget and its class's procedure.
//
// Not supported:
// - WM_NCCREATE, WM_NCDESTROY and WM_PARENTNOTIFY; creation sends
//   WM_NCCALCSIZE (child windows) and WM_CREATE, destruction WM_DESTROY;
// - changing a window's parent or owner once made (SetParent);
// - windows of other threads: windows are made, used and destroyed on the
//   window thread;
// - telling a destroyed window's handle from a later window's: the memory of
//   a handle may be reused.
#include "platform/CWnd.h"

#include "platform/detail/TimerTarget.h"
#include "platform/detail/WindowQt.h"

#include <algorithm>
#include <unordered_set>

namespace platform::detail {

namespace {

std::unordered_set<WindowHandle*>& LiveWindows()
{
    static std::unordered_set<WindowHandle*> windows;
    return windows;
}

} // namespace

WindowHandle* LiveWindow(HWND window)
{
    if (window == ::GetDesktopWindow())
        return window;
    return window && LiveWindows().count(window) ? window : nullptr;
}

HWND CreateWindowHandle(const WindowClass* windowClass, LPCWSTR text, DWORD style, DWORD exStyle,
                        const QRect& rect, HWND parent, HWND owner, int id, CWnd* object)
{
    if (!windowClass || (parent && !LiveWindow(parent)))
        return nullptr;
    auto* window = new WindowHandle;
    LiveWindows().insert(window);
    window->windowClass = windowClass;
    window->parent = parent;
    window->owner = parent ? nullptr : LiveWindow(owner);
    window->id = id;
    window->style = style;
    window->exStyle = exStyle;
    window->text = text ? text : u"";
    QWidget* parentWidget = parent ? parent->widget.data() : (window->owner ? window->owner->widget.data() : nullptr);
    QWidget* widget = windowClass->createWidget(window, parentWidget);
    window->widget = widget;
    window->windowWidget = dynamic_cast<WindowWidget*>(widget);
    if (object) {
        object->m_hWnd = window;
        window->permanent = object;
    }
    if (parent) {
        widget->setGeometry(rect.translated(parent->nonClient.left(), parent->nonClient.top()));
        RecalculateNonClient(window);
    } else {
        widget->move(rect.topLeft());
        widget->resize(rect.size());
    }
    if (LiveWindow(window) && window->windowWidget)
        window->windowWidget->ShowText();

    if (!LiveWindow(window))
        return nullptr;
    CREATESTRUCTW create{};
    create.hwndParent = parent;
    create.x = rect.x();
    create.y = rect.y();
    create.cx = rect.width();
    create.cy = rect.height();
    create.style = static_cast<LONG>(style);
    create.lpszName = text;
    create.lpszClass = windowClass->name.c_str();
    create.dwExStyle = exStyle;
    if (SendMessageW(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindowHandle(window);
        return nullptr;
    }
    if (!LiveWindow(window))
        return nullptr;
    if (parent)
        widget->setVisible((style & WS_VISIBLE) != 0);
    return window;
}

BOOL DestroyWindowHandle(HWND window)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle || handle == ::GetDesktopWindow())
        return FALSE;
    if (handle->destroying)
        return TRUE;
    handle->destroying = true;
    SendMessageW(window, WM_DESTROY, 0, 0);
    for (HWND child : ChildWindows(window))
        DestroyWindowHandle(child);
    for (WindowHandle* other : std::vector<WindowHandle*>(LiveWindows().begin(), LiveWindows().end())) {
        if (other->owner == window)
            other->owner = nullptr;
    }
    handle->timers.reset();
    if (handle->permanent)
        handle->permanent->m_hWnd = nullptr;
    if (handle->temporary)
        handle->temporary->m_hWnd = nullptr;
    if (handle->ownsFont)
        DeleteObject(handle->font);
    if (handle->ownIcon)
        DestroyIcon(handle->ownIcon);
    DestroyMenuHandle(handle->systemMenu);
    LiveWindows().erase(handle);
    QWidget* widget = handle->widget.data();
    const WindowHandle* parent = LiveWindow(handle->parent);
    const bool deleteWidget = widget && !(parent && parent->destroying);
    if (handle->windowWidget)
        handle->windowWidget->m_window = nullptr;
    delete handle;
    if (deleteWidget)
        delete widget;
    return TRUE;
}

std::vector<HWND> ChildWindows(HWND window)
{
    std::vector<HWND> children;
    const WindowHandle* handle = LiveWindow(window);
    if (!handle)
        return children;
    if (!handle->widget) {
        for (WindowHandle* other : LiveWindows()) {
            if (other->parent == window)
                children.push_back(other);
        }
        return children;
    }
    // In the order the children were made (the template's order), unless
    // SetWindowPos has ordered them since.
    for (QObject* object : handle->widget->children()) {
        const auto* child = dynamic_cast<WindowWidget*>(object);
        if (child && child->m_window && child->m_window->parent == window)
            children.push_back(child->m_window);
    }
    if (!handle->childOrder.empty()) {
        std::vector<HWND> ordered;
        for (HWND child : handle->childOrder) {
            if (std::find(children.begin(), children.end(), child) != children.end())
                ordered.push_back(child);
        }
        for (HWND child : children) {
            if (std::find(ordered.begin(), ordered.end(), child) == ordered.end())
                ordered.push_back(child);
        }
        children = std::move(ordered);
    }
    return children;
}

HWND FindChild(HWND window, int id)
{
    for (HWND child : ChildWindows(window)) {
        if (child->id == id)
            return child;
    }
    return nullptr;
}

HWND TopLevelOf(HWND window)
{
    WindowHandle* handle = LiveWindow(window);
    while (handle && handle->parent)
        handle = LiveWindow(handle->parent);
    return handle;
}

} // namespace platform::detail

using namespace platform::detail;

WindowHandle::WindowHandle() = default;
WindowHandle::~WindowHandle() = default;

BOOL IsWindow(HWND window)
{
    return LiveWindow(window) && window != ::GetDesktopWindow();
}
