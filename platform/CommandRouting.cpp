// How a window object's messages are routed (WindowProc, OnWndMsg, OnCommand,
// OnCmdMsg): the message map first, searched class by class up to CCmdTarget;
// WM_COMMAND and WM_NOTIFY by notify code and control id, after the sending
// control's reflected entry; owner-draw requests back to the control they
// concern; then the window class's procedure (DefWindowProc). The handlers'
// default behaviour passes the message being handled on (Default).
//
// Not supported:
// - routing beyond the window itself: no frame, view, document or application
//   takes part in command routing;
// - update handlers (ON_UPDATE_COMMAND_UI), PreTranslateMessage and
//   accelerators;
// - reflection of messages other than WM_COMMAND, WM_NOTIFY, WM_DRAWITEM and
//   WM_MEASUREITEM (no WM_CTLCOLOR, WM_HSCROLL reflection).
#include "platform/CWnd.h"

#include "platform/detail/WindowQt.h"

#include <vector>

namespace {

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

} // namespace

using namespace platform::detail;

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
