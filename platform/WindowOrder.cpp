/*
 * Places a child window among its siblings by rewriting the parent's childOrder, which
 * ChildWindows reads when it lists children, then moves or resizes the window through MoveWindow.
 */
#include "platform/CWnd.h"
#include "platform/detail/WindowQt.h"

#include <QWidget>

#include <algorithm>

using namespace platform::detail;

const CWnd CWnd::wndTop;

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags)
{
    WindowHandle* handle = LiveWindow(m_hWnd);
    if (!handle || !handle->widget)
        return FALSE;
    // Only child windows have siblings here. Their order is kept with the
    // parent; Qt's stacking, which decides what covers what, stays as made.
    WindowHandle* parent = LiveWindow(handle->parent);
    if (!(flags & SWP_NOZORDER) && parent) {
        std::vector<HWND> order = ChildWindows(parent);
        // Taken out first so that the window is listed once after the insert.
        order.erase(std::remove(order.begin(), order.end(), m_hWnd), order.end());
        const HWND after = insertAfter ? insertAfter->m_hWnd : nullptr;
        const auto at = std::find(order.begin(), order.end(), after);
        // A null or unlisted predecessor puts the window first: from A, B, C, moving C after A
        // gives A, C, B; after null, C, A, B.
        order.insert(at == order.end() ? order.begin() : at + 1, m_hWnd);
        parent->childOrder = std::move(order);
    }
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        RECT rect{};
        GetWindowRect(&rect);
        // A child is positioned in its parent's client coordinates, so the screen rectangle is
        // converted before a kept position is read from it.
        if (parent)
            GetParent()->ScreenToClient(&rect);
        if (flags & SWP_NOMOVE) {
            x = rect.left;
            y = rect.top;
        }
        if (flags & SWP_NOSIZE) {
            width = rect.right - rect.left;
            height = rect.bottom - rect.top;
        }
        MoveWindow(x, y, width, height, !(flags & SWP_NOREDRAW));
    }
    return TRUE;
}
