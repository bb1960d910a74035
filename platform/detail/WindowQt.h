#pragma once
// What lies behind a window handle: the Qt widget, the window class whose
// procedure gives the default handling of messages, and the window's state.
#include "platform/CWnd.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QMouseEvent;
class QPaintEvent;
class QPainter;

namespace platform::detail {

using ClassProc = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WindowClass {
    std::u16string name;
    // Makes the window's widget. parent is the parent's widget for a child
    // window, the owner's (or null) for a top-level one.
    QWidget* (*createWidget)(HWND window, QWidget* parent);
    ClassProc proc;
};

// Classes are found by name without regard to case.
void RegisterWindowClass(const WindowClass& windowClass);
const WindowClass* FindWindowClass(LPCWSTR name);
// Registers the stand-in's own classes: dialogs, the controls, the list view.
// Called once at start-up, before any window is made.
void RegisterWindowClasses();
void RegisterDialogClass();
void RegisterListViewClass();
// The controls: "button", "edit", "static", "combobox" and "msctls_trackbar32".
void RegisterControlClasses();
void RegisterButtonClass();
void RegisterEditClass();
void RegisterStaticClass();
void RegisterComboBoxClass();
void RegisterTrackbarClass();

// The default handling that every class shares.
LRESULT CommonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// What a class's procedure ends with for a message it has no handler for: one
// within the class's own range (first to last) is one it does not support,
// which debug builds report; every message gets the common handling.
LRESULT UnhandledMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT first, UINT last);

// The part of a window's widget that the procedures use.
class WindowWidget {
public:
    explicit WindowWidget(HWND window) : m_window(window) {}
    virtual ~WindowWidget();
    WindowWidget(const WindowWidget&) = delete;
    WindowWidget& operator=(const WindowWidget&) = delete;

    virtual QWidget* Widget() = 0;
    // Qt's own handling of a press, for WM_LBUTTONDOWN's default handling.
    virtual void NativeMousePress(QMouseEvent* event) = 0;
    // The window text changed (WM_SETTEXT); shows it. A window that shows no
    // text (a list, a trackbar) is named by it for assistive technology.
    virtual void ShowText();
    // The text the user can change (an edit box); others keep it in the handle.
    virtual bool ReadText(QString*) const { return false; }
    // A mouse event's position in the window's client coordinates.
    virtual QPoint ClientPoint(QPointF position) const;

    HWND m_window; // null once the window is destroyed
};

// A Qt widget class made into a window: its left presses come as
// WM_LBUTTONDOWN and, when OwnerPaints, its painting as WM_PAINT.
template <class QtBase>
class MessageWidget : public QtBase, public WindowWidget {
public:
    MessageWidget(HWND window, QWidget* parent) : QtBase(parent), WindowWidget(window) {}

    QWidget* Widget() override { return this; }
    void NativeMousePress(QMouseEvent* event) override { QtBase::mousePressEvent(event); }

protected:
    virtual bool OwnerPaints() const { return true; }

    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

void DeliverMousePress(HWND window, QMouseEvent* event, WindowWidget* widget);
void DeliverPaint(HWND window, QWidget* widget, QPaintEvent* event);

template <class QtBase>
void MessageWidget<QtBase>::mousePressEvent(QMouseEvent* event)
{
    DeliverMousePress(m_window, event, this);
}

template <class QtBase>
void MessageWidget<QtBase>::paintEvent(QPaintEvent* event)
{
    if (m_window && OwnerPaints())
        DeliverPaint(m_window, this, event);
    else
        QtBase::paintEvent(event);
}

class TimerTarget;
struct PaintContext;

// Reaches the protected members of window objects.
struct WindowAccess {
    static LRESULT WindowProc(CWnd* object, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return object->WindowProc(message, wParam, lParam);
    }
    static void PreSubclassWindow(CWnd* object) { object->PreSubclassWindow(); }
};

} // namespace platform::detail

struct WindowHandle {
    WindowHandle();
    ~WindowHandle();

    const platform::detail::WindowClass* windowClass = nullptr;
    QPointer<QWidget> widget;
    platform::detail::WindowWidget* windowWidget = nullptr;
    HWND parent = nullptr; // child windows
    // The children's order (SetWindowPos), which Tab follows; empty for the
    // order they were made in. Qt's stacking is left as made.
    std::vector<HWND> childOrder;
    HWND owner = nullptr;  // top-level windows
    CWnd* permanent = nullptr;
    std::unique_ptr<CWnd> temporary;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string text;
    // The border between the widget's edge and the client area (child windows).
    QMargins nonClient;
    // How much narrower and lower than its own frame a top-level window was made
    // (its client area is then empty); Qt has no such size, the window rectangle does.
    QSize belowFrame{0, 0};
    std::unique_ptr<platform::detail::TimerTarget> timers;
    HMENU systemMenu = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    HICON ownIcon = nullptr;   // an icon the window loaded itself (SS_ICON)
    HFONT font = nullptr;
    bool ownsFont = false;     // the dialog font made from the template
    int baseUnitX = 0;         // dialogs: the dialog font's base units
    int baseUnitY = 0;
    platform::detail::PaintContext* paint = nullptr;
    bool invalidatedWithErase = false;
    bool invalidatedWithoutErase = false;
    QMouseEvent* pendingPress = nullptr;
    bool destroying = false;
};

namespace platform::detail {

// The handle when it names a window that exists; null otherwise.
WindowHandle* LiveWindow(HWND window);

inline bool IsTopLevel(const WindowHandle* window) { return window->parent == nullptr; }

// Makes the window and its widget, attaches object (if any) and sends
// WM_NCCALCSIZE and WM_CREATE. rect is in the parent's client coordinates; for a
// top-level window it is the client area in screen coordinates. Null when the
// class is unknown or WM_CREATE fails.
HWND CreateWindowHandle(const WindowClass* windowClass, LPCWSTR text, DWORD style, DWORD exStyle,
                        const QRect& rect, HWND parent, HWND owner, int id, CWnd* object);
BOOL DestroyWindowHandle(HWND window);

std::vector<HWND> ChildWindows(HWND window);
HWND FindChild(HWND window, int id);
// The top-level window a window belongs to.
HWND TopLevelOf(HWND window);

// The client area within the widget.
QRect ClientRectInWidget(HWND window);
// The window's rectangle in its parent's client coordinates.
QRect WindowRectInParent(const WindowHandle* window);
// A child window's border: WS_BORDER a line, WS_EX_CLIENTEDGE a sunken edge.
int BorderWidth(const WindowHandle* window);
void DrawNonClient(QPainter& painter, const WindowHandle* window, const QRect& whole);
// Asks the window (WM_NCCALCSIZE) for its client area within its rectangle
// and keeps the border it answers; top-level windows have none of their own.
void RecalculateNonClient(HWND window);
// The window a widget belongs to: the nearest widget that is a window's.
HWND WindowOfWidget(QWidget* widget);
// Tells the parent (WM_COMMAND) about a control's notification.
void NotifyParent(HWND control, UINT code);

// The window menu: opens it at the global position (keyboard: at the window's
// corner) and sends the chosen command as WM_SYSCOMMAND.
void TrackSystemMenu(HWND window, QPoint globalPosition, bool keyboard);
// Frees the menu; its CMenu object, if any, is left without one.
void DestroyMenuHandle(HMENU menu);

// The desktop window's rectangle: the primary screen's, or the one the tests
// stand in for it.
QRect DesktopRect();

} // namespace platform::detail
