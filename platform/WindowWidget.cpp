// The bridge between a window and its Qt widget: which window a widget
// belongs to, the window going with its widget when a parent widget deletes
// it, the window text shown on the widget, and Qt's left press becoming
// WM_LBUTTONDOWN (whose default handling is Qt's own handling of the press).
//
// Not supported: other mouse messages (the right and middle buttons, moves,
// releases, double clicks, the wheel) and keyboard messages: widgets take those
// as Qt events; mouse capture (SetCapture).
#include "platform/detail/WindowQt.h"

#include <QMouseEvent>

namespace platform::detail {

QPoint WindowWidget::ClientPoint(QPointF position) const
{
    const WindowHandle* handle = LiveWindow(m_window);
    const QPoint origin = handle ? QPoint(handle->nonClient.left(), handle->nonClient.top()) : QPoint();
    return position.toPoint() - origin;
}

void WindowWidget::ShowText()
{
    if (const WindowHandle* handle = LiveWindow(m_window))
        Widget()->setAccessibleName(QString::fromStdU16String(handle->text));
}

HWND WindowOfWidget(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (auto* window = dynamic_cast<WindowWidget*>(widget))
            return LiveWindow(window->m_window);
    }
    return nullptr;
}

WindowWidget::~WindowWidget()
{
    // The widget went away without DestroyWindow (its parent widget was deleted):
    // the window goes with it, without touching the widget any more.
    if (WindowHandle* handle = LiveWindow(m_window)) {
        handle->widget = nullptr;
        handle->windowWidget = nullptr;
        DestroyWindowHandle(m_window);
    }
}

void DeliverMousePress(HWND window, QMouseEvent* event, WindowWidget* widget)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle || event->button() != Qt::LeftButton) {
        widget->NativeMousePress(event);
        return;
    }
    const QPoint point = widget->ClientPoint(event->position());
    UINT flags = MK_LBUTTON;
    if (event->buttons() & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (event->modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    QMouseEvent* outer = handle->pendingPress;
    handle->pendingPress = event;
    SendMessageW(window, WM_LBUTTONDOWN, flags,
                 MAKELPARAM(static_cast<unsigned>(point.x()), static_cast<unsigned>(point.y())));
    if ((handle = LiveWindow(window)))
        handle->pendingPress = outer;
}

} // namespace platform::detail
