// The non-client area of child windows: the border between a window's edge
// and its client area, asked of the window with WM_NCCALCSIZE and drawn here
// (WS_BORDER a line, WS_EX_CLIENTEDGE a sunken edge) before the window paints
// its client area.
//
// Not supported:
// - a top-level window's frame, which is the window manager's (FrameExtents
//   reads it); top-level windows have no border of their own;
// - captions, menu bars and scroll bars in the non-client area; WM_NCPAINT,
//   WM_NCHITTEST and the other WM_NC mouse messages;
// - other edges and frames (WS_EX_STATICEDGE, WS_EX_WINDOWEDGE, WS_DLGFRAME,
//   WS_THICKFRAME on a child).
#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/RectConversion.h"
#include "platform/detail/WindowQt.h"

#include <QPainter>

#include <algorithm>

namespace platform::detail {

QRect WindowRectInParent(const WindowHandle* window)
{
    QRect rect = window->widget->geometry();
    if (const WindowHandle* parent = LiveWindow(window->parent))
        rect.translate(-parent->nonClient.left(), -parent->nonClient.top());
    return rect;
}

void RecalculateNonClient(HWND window)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle || !handle->widget || IsTopLevel(handle))
        return;
    const QRect windowRect = WindowRectInParent(handle);
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = ToRect(windowRect);
    params.rgrc[1] = params.rgrc[0];
    params.rgrc[2] = params.rgrc[0];
    SendMessageW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    handle = LiveWindow(window);
    if (!handle)
        return;
    const RECT& client = params.rgrc[0];
    const RECT outer = ToRect(windowRect);
    handle->nonClient = QMargins(std::max<LONG>(0, client.left - outer.left), std::max<LONG>(0, client.top - outer.top),
                                 std::max<LONG>(0, outer.right - client.right),
                                 std::max<LONG>(0, outer.bottom - client.bottom));
}

int BorderWidth(const WindowHandle* window)
{
    int border = 0;
    if (window->exStyle & WS_EX_CLIENTEDGE)
        border += 2;
    if (window->style & WS_BORDER)
        border += 1;
    return border;
}

// The border of an owner-painted child window: WS_BORDER a plain line, the
// client edge a sunken one.
void DrawNonClient(QPainter& painter, const WindowHandle* window, const QRect& whole)
{
    if (window->nonClient.isNull())
        return;
    QRect rect = whole;
    if (window->exStyle & WS_EX_CLIENTEDGE) {
        const QColor shadow = ToQColor(GetSysColor(COLOR_BTNSHADOW));
        const QColor light = ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        for (int i = 0; i < 2; ++i) {
            painter.setPen(shadow.darker(100 + 40 * i));
            painter.drawLine(rect.topLeft(), rect.topRight());
            painter.drawLine(rect.topLeft(), rect.bottomLeft());
            painter.setPen(i == 0 ? light : ToQColor(GetSysColor(COLOR_3DLIGHT)));
            painter.drawLine(rect.bottomLeft(), rect.bottomRight());
            painter.drawLine(rect.topRight(), rect.bottomRight());
            rect.adjust(1, 1, -1, -1);
        }
    }
    if (window->style & WS_BORDER) {
        painter.setPen(QColor(100, 100, 100));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

QRect ClientRectInWidget(HWND window)
{
    const WindowHandle* handle = LiveWindow(window);
    if (!handle || !handle->widget)
        return QRect();
    const QMargins& nc = handle->nonClient;
    const QSize size = handle->widget->size();
    return QRect(nc.left(), nc.top(), std::max(0, size.width() - nc.left() - nc.right()),
                 std::max(0, size.height() - nc.top() - nc.bottom()));
}

} // namespace platform::detail
