#pragma once
// Window objects in the toolkit's manner: a C++ object attached to a window
// handle, receiving the window's messages through its message map.
#include "platform/CString.h"
#include "platform/MessageMap.h"
#include "platform/WinUser.h"

class CDataExchange;
class CMenu;

namespace platform::detail {
struct WindowAccess;
}

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    // Destroys the window if it still exists.
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object attached to the window; for a window without one, an object of
    // this class that lives as long as the window. Null for no window.
    static CWnd* FromHandle(HWND window);
    // The attached object only.
    static CWnd* FromHandlePermanent(HWND window);
    static CWnd* GetDesktopWindow();

    // Creates a window of a registered class ("button", "edit", "static",
    // "msctls_trackbar32", ...) and attaches this object to it before its first
    // message (WM_NCCALCSIZE, then WM_CREATE). rect is in the parent's client
    // coordinates.
    virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id);
    // Sends WM_DESTROY to the window and its children, then destroys them; the
    // objects attached to them are detached.
    virtual BOOL DestroyWindow();
    // Attaches this object to an existing window: from now on the window's
    // messages go through this object's map.
    BOOL SubclassWindow(HWND window);

    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    DWORD GetStyle() const;
    // Style bits change without a visible effect except for a button's owner-draw type.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);

    void SetWindowTextW(LPCWSTR text);
    void GetWindowTextW(CString& text) const;

    // Screen coordinates of the whole window; for a top-level window, its frame.
    void GetWindowRect(LPRECT rect) const;
    // 0, 0 and the size of the client area (the window without its frame or border).
    void GetClientRect(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    // Window rectangle in the parent's client coordinates (screen coordinates
    // for a top-level window, whose rectangle includes its frame).
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    // Null for the whole client area.
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void Invalidate(BOOL erase = TRUE) { InvalidateRect(nullptr, erase); }
    BOOL IsIconic() const;
    // The window's place among its siblings, first to last, which is also the
    // order Tab goes through a dialog's controls: it comes right after
    // insertAfter, or first for &wndTop (SWP_NOZORDER leaves it). Position and
    // size change as with MoveWindow unless SWP_NOMOVE and SWP_NOSIZE say not.
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags);
    static const CWnd wndTop;
    // Returns the window that had the focus before, as its object.
    CWnd* SetFocus();
    static CWnd* GetFocus();

    // Window timers: WM_TIMER with the id every elapse milliseconds until
    // killed. Setting an id again restarts it. Returns the id (0 on failure).
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc);
    BOOL KillTimer(UINT_PTR id);

    // Returns the icon set before.
    HICON SetIcon(HICON icon, BOOL bigIcon);
    // The window menu of a top-level window with WS_SYSMENU; null otherwise or
    // when reverting (which restores the standard items).
    CMenu* GetSystemMenu(BOOL revert) const;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Runs DoDataExchange: save TRUE takes values out of the controls, FALSE puts them in.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

protected:
    // The window's messages arrive here: the message map first, then DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The window class's own handling.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // DefWindowProc of the message being handled.
    LRESULT Default();

    // WM_COMMAND: the control's reflection first, then the command handlers.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // A message the parent hands back to this control (WM_COMMAND, WM_DRAWITEM,
    // WM_MEASUREITEM); TRUE when handled. The default looks for a reflected
    // entry (WM_REFLECT_BASE + message) in the map.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Called just before the object is attached to an existing window.
    virtual void PreSubclassWindow() {}
    virtual void DoDataExchange(CDataExchange*) {}

    // The handlers' default behaviour: the window class's own handling.
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* scrollBar);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
    // A control's request goes back to the control (its reflected entry).
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT measure);
    afx_msg void OnSysColorChange();

    friend struct platform::detail::WindowAccess;
};

class CMenu : public CObject {
public:
    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }

    // The object that belongs to the menu for as long as it lives.
    static CMenu* FromHandle(HMENU menu);
    // MF_SEPARATOR, or MF_STRING with a command id and a text whose '&' marks the
    // mnemonic.
    BOOL AppendMenuW(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr);
    // Puts a check mark at the item with the command id (MF_BYCOMMAND) or takes
    // it away: MF_CHECKED or MF_UNCHECKED. Returns the item's check state
    // before, or (UINT)-1 when there is no such item.
    UINT CheckMenuItem(UINT id, UINT check);
};

// The device context of a WM_PAINT handler: painting begins (erasing the
// background when the update asks for it) on construction and ends on destruction.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd;
};
