#include "platform/CWnd.h"
#include "platform/DataExchange.h"
#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/FrameExtents.h"
#include "platform/detail/RectConversion.h"
#include "platform/detail/WindowQt.h"
#include "platform/detail/WindowTesting.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimerEvent>
#include <deque>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>

struct MenuHandle {
    std::vector<platform::detail::MenuItemRecord> items;
    std::unique_ptr<CMenu> wrapper;
};

namespace platform::detail {

// Window timers: one Qt timer per id, sending WM_TIMER until killed.
class TimerTarget : public QObject {
public:
    explicit TimerTarget(HWND window) : m_window(window) {}

    UINT_PTR Set(UINT_PTR id, UINT elapse, TIMERPROC proc)
    {
        Kill(id);
        // The toolkit's shortest period is 10 ms.
        const int qtId = startTimer(static_cast<int>(std::clamp<UINT>(elapse, 10, 0x7FFFFFFF)), Qt::PreciseTimer);
        if (qtId == 0)
            return 0;
        m_timers[id] = {qtId, proc, elapse};
        return id;
    }

    bool Period(UINT_PTR id, UINT* period) const
    {
        const auto it = m_timers.find(id);
        if (it == m_timers.end())
            return false;
        if (period)
            *period = it->second.elapse;
        return true;
    }

    bool Kill(UINT_PTR id)
    {
        const auto it = m_timers.find(id);
        if (it == m_timers.end())
            return false;
        killTimer(it->second.qtId);
        m_timers.erase(it);
        return true;
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        for (const auto& [id, timer] : m_timers) {
            if (timer.qtId != event->timerId())
                continue;
            const UINT_PTR windowsId = id;
            const TIMERPROC proc = timer.proc;
            if (proc)
                proc(m_window, WM_TIMER, windowsId, 0);
            else
                SendMessageW(m_window, WM_TIMER, windowsId, 0);
            return;
        }
    }

private:
    struct Timer {
        int qtId;
        TIMERPROC proc;
        UINT elapse;
    };
    HWND m_window;
    std::map<UINT_PTR, Timer> m_timers;
};

struct PaintContext {
    QPainter* painter;
    QRect update; // client coordinates
    bool erase;
    bool begun = false;
    HDC dc = nullptr;
};

namespace {

std::unordered_set<WindowHandle*>& LiveWindows()
{
    static std::unordered_set<WindowHandle*> windows;
    return windows;
}

WindowHandle& Desktop()
{
    static WindowHandle desktop;
    return desktop;
}

std::optional<QRect>& DesktopOverride()
{
    static std::optional<QRect> rect;
    return rect;
}

std::deque<WindowClass>& Classes()
{
    static std::deque<WindowClass> classes; // windows keep pointers to their class
    return classes;
}

struct CurrentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// The messages being handled, innermost last: what Default() passes on.
std::vector<CurrentMessage>& MessageStack()
{
    static std::vector<CurrentMessage> stack;
    return stack;
}

// BeginPaint outside a paint of the window: drawing goes to a scratch surface.
struct ScratchSurface {
    QImage image;
    QPainter painter;
};
std::map<HDC, std::unique_ptr<ScratchSurface>>& ScratchSurfaces()
{
    static std::map<HDC, std::unique_ptr<ScratchSurface>> surfaces;
    return surfaces;
}

std::function<void(HWND, UINT)>& UnsupportedMessageObserver()
{
    static std::function<void(HWND, UINT)> observer;
    return observer;
}

std::function<UINT_PTR(HWND, const std::vector<MenuItemRecord>&)>& MenuChooser()
{
    static std::function<UINT_PTR(HWND, const std::vector<MenuItemRecord>&)> chooser;
    return chooser;
}

bool IsTopLevel(const WindowHandle* window) { return window->parent == nullptr; }

QRect DesktopRect()
{
    if (DesktopOverride())
        return *DesktopOverride();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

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

namespace {

void ShowSystemMenuDefaults(MenuHandle* menu, DWORD style)
{
    menu->items.clear();
    if (style & WS_MINIMIZEBOX)
        menu->items.push_back({MF_STRING, SC_MINIMIZE, u"Mi&nimize"});
    menu->items.push_back({MF_STRING, SC_CLOSE, u"&Close\tAlt+F4"});
}

void DeleteMenu(HMENU menu)
{
    if (!menu)
        return;
    if (menu->wrapper)
        menu->wrapper->m_hMenu = nullptr;
    delete menu;
}

} // namespace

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

void RegisterWindowClass(const WindowClass& windowClass)
{
    if (!FindWindowClass(windowClass.name.c_str()))
        Classes().push_back(windowClass);
}

void RegisterWindowClasses()
{
    RegisterDialogClass();
    RegisterControlClasses();
    RegisterListViewClass();
}

const WindowClass* FindWindowClass(LPCWSTR name)
{
    if (!name)
        return nullptr;
    const QString wanted = QString::fromUtf16(name);
    for (const WindowClass& windowClass : Classes()) {
        if (QString::fromStdU16String(windowClass.name).compare(wanted, Qt::CaseInsensitive) == 0)
            return &windowClass;
    }
    return nullptr;
}

WindowHandle* LiveWindow(HWND window)
{
    if (window == &Desktop())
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
    if (!handle || handle == &Desktop())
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
    DeleteMenu(handle->systemMenu);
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

void NotifyParent(HWND control, UINT code)
{
    const WindowHandle* handle = LiveWindow(control);
    if (handle && handle->parent)
        SendMessageW(handle->parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(handle->id), code),
                     reinterpret_cast<LPARAM>(control));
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

void DeliverPaint(HWND window, QWidget* widget, QPaintEvent* event)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle)
        return;
    const bool erase = handle->invalidatedWithErase || !handle->invalidatedWithoutErase;
    handle->invalidatedWithErase = false;
    handle->invalidatedWithoutErase = false;

    QPainter painter(widget);
    DrawNonClient(painter, handle, widget->rect());
    const QRect client = ClientRectInWidget(window);
    painter.setClipRect(client);
    painter.translate(client.topLeft());
    PaintContext context{&painter, event->rect().translated(-client.topLeft()).intersected(QRect(QPoint(), client.size())),
                         erase};
    PaintContext* outer = handle->paint;
    handle->paint = &context;
    SendMessageW(window, WM_PAINT, 0, 0);
    if ((handle = LiveWindow(window)))
        handle->paint = outer;
    if (context.dc)
        ReleasePainterDC(context.dc);
}

void TrackSystemMenu(HWND window, QPoint globalPosition, bool keyboard)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle || !handle->widget)
        return;
    CWnd* object = CWnd::FromHandle(window);
    CMenu* menu = object->GetSystemMenu(FALSE);
    if (!menu)
        return;
    // The window may set its items' check marks before they are shown.
    SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu->m_hMenu), 0);
    if (!LiveWindow(window) || !menu->m_hMenu)
        return;
    const std::vector<MenuItemRecord> items = MenuItems(menu->m_hMenu);
    if (keyboard)
        globalPosition = handle->widget->mapToGlobal(QPoint(0, 0));
    UINT_PTR chosen = 0;
    if (MenuChooser()) {
        chosen = MenuChooser()(window, items);
    } else {
        QMenu popup(handle->widget);
        for (const MenuItemRecord& item : items) {
            if (item.flags & MF_SEPARATOR)
                popup.addSeparator();
            else {
                QAction* action = popup.addAction(QString::fromStdU16String(item.text));
                action->setData(QVariant::fromValue<qulonglong>(item.id));
                if (item.flags & MF_CHECKED) {
                    action->setCheckable(true);
                    action->setChecked(true);
                }
            }
        }
        if (const QAction* action = popup.exec(globalPosition))
            chosen = static_cast<UINT_PTR>(action->data().toULongLong());
    }
    if (chosen && LiveWindow(window)) {
        const LPARAM where = keyboard ? 0
                                      : MAKELPARAM(static_cast<unsigned>(globalPosition.x()),
                                                   static_cast<unsigned>(globalPosition.y()));
        SendMessageW(window, WM_SYSCOMMAND, chosen, where);
    }
}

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

void SetMenuChooser(std::function<UINT_PTR(HWND, const std::vector<MenuItemRecord>&)> chooser)
{
    MenuChooser() = std::move(chooser);
}

std::vector<MenuItemRecord> MenuItems(HMENU menu)
{
    return menu ? menu->items : std::vector<MenuItemRecord>();
}

bool RunningTimer(HWND window, UINT_PTR id, UINT* period)
{
    WindowHandle* handle = LiveWindow(window);
    return handle && handle->timers && handle->timers->Period(id, period);
}

void SetDesktopRect(const RECT* rect)
{
    if (rect)
        DesktopOverride() = ToQRect(*rect);
    else
        DesktopOverride().reset();
}

bool DialogBaseUnits(HWND dialog, int* x, int* y)
{
    const WindowHandle* handle = LiveWindow(dialog);
    if (!handle || handle->baseUnitX == 0)
        return false;
    *x = handle->baseUnitX;
    *y = handle->baseUnitY;
    return true;
}

} // namespace platform::detail

using namespace platform::detail;

WindowHandle::WindowHandle() = default;
WindowHandle::~WindowHandle() = default;

// Window handles and messages.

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

BOOL IsWindow(HWND window)
{
    return LiveWindow(window) && window != &Desktop();
}

HWND SetFocus(HWND window)
{
    const HWND previous = GetFocus();
    WindowHandle* handle = LiveWindow(window);
    if (handle && handle->widget && window != &Desktop())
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

HWND GetDesktopWindow()
{
    return &Desktop();
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
        return DesktopRect().width();
    case SM_CYSCREEN:
        return DesktopRect().height();
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle || !paint)
        return nullptr;
    *paint = PAINTSTRUCT{};
    PaintContext* context = handle->paint;
    if (context && !context->begun) {
        context->begun = true;
        context->dc = CreatePainterDC(context->painter);
        paint->hdc = context->dc;
        paint->rcPaint = ToRect(context->update);
        paint->fErase = TRUE;
        if (context->erase)
            paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(context->dc), 0) ? FALSE : TRUE;
        return paint->hdc;
    }
    // Nothing waits to be painted: the drawing reaches no screen.
    const QSize size = handle->widget ? ClientRectInWidget(window).size().expandedTo(QSize(1, 1)) : QSize(1, 1);
    auto surface = std::make_unique<ScratchSurface>();
    surface->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    surface->painter.begin(&surface->image);
    paint->hdc = CreatePainterDC(&surface->painter);
    ScratchSurfaces()[paint->hdc] = std::move(surface);
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return FALSE;
    const auto scratch = ScratchSurfaces().find(paint->hdc);
    if (scratch != ScratchSurfaces().end()) {
        ReleasePainterDC(paint->hdc);
        ScratchSurfaces().erase(scratch);
        return TRUE;
    }
    // The window's own painting: its device context lives until the paint ends.
    static_cast<void>(window);
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle || !handle->widget)
        return FALSE;
    if (erase)
        handle->invalidatedWithErase = true;
    else
        handle->invalidatedWithoutErase = true;
    if (rect)
        handle->widget->update(ToQRect(*rect).translated(handle->nonClient.left(), handle->nonClient.top()));
    else
        handle->widget->update();
    return TRUE;
}

// Window objects.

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
    if (!handle || handle->permanent || m_hWnd || window == ::GetDesktopWindow())
        return FALSE;
    m_hWnd = window;
    handle->permanent = this;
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
    std::u16string buffer(length + 1, u'\0');
    const auto copied = ::SendMessageW(m_hWnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(std::max<LRESULT>(0, copied)));
    text = CString(std::move(buffer));
}

void CWnd::GetWindowRect(LPRECT rect) const
{
    const WindowHandle* handle = LiveWindow(m_hWnd);
    if (!handle || !rect)
        return;
    if (handle == ::GetDesktopWindow())
        *rect = ToRect(DesktopRect());
    else if (!handle->widget)
        *rect = RECT{};
    else if (IsTopLevel(handle)) {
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
    const QPoint local = handle->widget->mapFromGlobal(QPoint(point->x, point->y)) -
                         QPoint(handle->nonClient.left(), handle->nonClient.top());
    point->x = local.x();
    point->y = local.y();
}

void CWnd::ScreenToClient(LPRECT rect) const
{
    if (!rect)
        return;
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
        handle->belowFrame = QSize(std::max(0, std::min(frameWidth, frameWidth - width)),
                                   std::max(0, std::min(frameHeight, frameHeight - height)));
        if (handle->style & WS_THICKFRAME)
            widget->resize(size);
        else
            widget->setFixedSize(size);
        widget->setGeometry(QRect(QPoint(x + frame.left(), y + frame.top()), size));
    } else {
        const QMargins& parentBorder = LiveWindow(handle->parent)->nonClient;
        widget->setGeometry(x + parentBorder.left(), y + parentBorder.top(), std::max(0, width), std::max(0, height));
        RecalculateNonClient(m_hWnd);
    }
    if (repaint && LiveWindow(m_hWnd))
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint)
{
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
    return handle && handle->widget && handle->widget->isMinimized();
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    WindowHandle* handle = LiveWindow(m_hWnd);
    if (!handle || !handle->widget || id == 0)
        return 0;
    if (!handle->timers)
        handle->timers = std::make_unique<TimerTarget>(m_hWnd);
    return handle->timers->Set(id, elapse, proc);
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    WindowHandle* handle = LiveWindow(m_hWnd);
    return handle && handle->timers && handle->timers->Kill(id);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const
{
    WindowHandle* handle = LiveWindow(m_hWnd);
    if (!handle || !handle->widget || !IsTopLevel(handle) || !(handle->style & WS_SYSMENU))
        return nullptr;
    if (!handle->systemMenu)
        handle->systemMenu = new MenuHandle;
    if (revert || handle->systemMenu->items.empty())
        ShowSystemMenuDefaults(handle->systemMenu, handle->style);
    return revert ? nullptr : CMenu::FromHandle(handle->systemMenu);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (control.m_hWnd || !dx || !dx->m_pDlgWnd)
        return;
    if (HWND window = FindChild(dx->m_pDlgWnd->m_hWnd, id))
        control.SubclassWindow(window);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    MessageStack().push_back({message, wParam, lParam});
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    MessageStack().pop_back();
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *result = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        // The control's reflected entry first, then the handler for its code and id.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header)
            return FALSE;
        CWnd* control = FromHandlePermanent(header->hwndFrom);
        if (control && control != this && control->OnChildNotify(message, wParam, lParam, result))
            return TRUE;
        const MessageMapEntry* entry = FindMessageEntry(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
        if (!entry)
            return FALSE;
        *result = entry->thunk(this, wParam, lParam);
        return TRUE;
    }
    if (const MessageMapEntry* entry = FindMessageEntry(message, 0, 0)) {
        *result = entry->thunk(this, wParam, lParam);
        return TRUE;
    }
    // Owner-draw requests go back to the control they concern.
    CWnd* child = nullptr;
    if (message == WM_DRAWITEM && lParam)
        child = FromHandlePermanent(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem);
    else if (message == WM_MEASUREITEM && lParam)
        child = FromHandlePermanent(FindChild(m_hWnd, static_cast<int>(reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID)));
    if (child && child != this)
        return child->OnChildNotify(message, wParam, lParam, result);
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const WindowHandle* handle = LiveWindow(m_hWnd);
    if (!handle || !handle->windowClass)
        return 0;
    return handle->windowClass->proc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    if (MessageStack().empty())
        return 0;
    const CurrentMessage current = MessageStack().back();
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (lParam) {
        CWnd* control = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
        LRESULT result = 0;
        if (control && control != this && control->OnChildNotify(WM_COMMAND, wParam, lParam, &result))
            return TRUE;
    }
    return OnCmdMsg(id, code);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (const MessageMapEntry* entry = FindMessageEntry(WM_REFLECT_BASE + message, 0, 0)) {
        *result = entry->thunk(this, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnPaint() { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnClose() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnMeasureItem(int id, LPMEASUREITEMSTRUCT measure)
{
    CWnd* child = measure ? FromHandlePermanent(FindChild(m_hWnd, id)) : nullptr;
    LRESULT result = 0;
    if (child && child != this &&
        child->OnChildNotify(WM_MEASUREITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(measure), &result))
        return;
    Default();
}

// Message maps.

BOOL CCmdTarget::OnCmdMsg(UINT id, int code)
{
    if (const MessageMapEntry* entry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(code), id)) {
        entry->thunk(this, 0, 0);
        return TRUE;
    }
    return FALSE;
}

const MessageMapEntry* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const
{
    for (const MessageMap* map = GetMessageMap(); map; map = map->baseMap ? map->baseMap() : nullptr) {
        for (const MessageMapEntry* entry = map->entries; entry->thunk; ++entry) {
            if (entry->message != message)
                continue;
            if ((message == WM_COMMAND || message == WM_NOTIFY) &&
                (entry->code != code || id < entry->id || id > entry->lastId))
                continue;
            return entry;
        }
    }
    return nullptr;
}

const MessageMap* CCmdTarget::GetThisMessageMap()
{
    static const MessageMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr)
{
    Attach(BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    EndPaint(m_hWnd, &m_ps);
    Detach();
}

// Menus.

CMenu* CMenu::FromHandle(HMENU menu)
{
    if (!menu)
        return nullptr;
    if (!menu->wrapper) {
        menu->wrapper = std::make_unique<CMenu>();
        menu->wrapper->m_hMenu = menu;
    }
    return menu->wrapper.get();
}

BOOL CMenu::AppendMenuW(UINT flags, UINT_PTR id, LPCWSTR text)
{
    if (!m_hMenu)
        return FALSE;
    if (flags & MF_SEPARATOR) {
        m_hMenu->items.push_back({MF_SEPARATOR, 0, u""});
        return TRUE;
    }
    if (!text)
        return FALSE;
    m_hMenu->items.push_back({flags, id, text});
    return TRUE;
}

UINT CMenu::CheckMenuItem(UINT id, UINT check)
{
    if (!m_hMenu)
        return static_cast<UINT>(-1);
    for (MenuItemRecord& item : m_hMenu->items) {
        if ((item.flags & MF_SEPARATOR) || item.id != id)
            continue;
        const UINT before = item.flags & MF_CHECKED;
        item.flags = (item.flags & ~MF_CHECKED) | (check & MF_CHECKED);
        return before;
    }
    return static_cast<UINT>(-1);
}
