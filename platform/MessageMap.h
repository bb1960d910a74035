#pragma once
// Message maps of our own making: each class has a table of entries that route a
// message (or a command with its notify code and control id) to a handler with
// the toolkit's signature. A message is looked up in the class's own table, then
// in its base class's, and so on; the first entry found handles it.
#include "platform/CDC.h"
#include "platform/WinUser.h"

#define afx_msg

class CCmdTarget;
class CScrollBar;

// Calls the handler on the object, unpacking the message's parameters.
using MessageThunk = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message;
    UINT code;   // notify code of WM_COMMAND entries
    UINT id;     // first and last control id of WM_COMMAND entries
    UINT lastId;
    MessageThunk thunk; // null ends the table
};

struct MessageMap {
    const MessageMap* (*baseMap)(); // null for the root
    const MessageMapEntry* entries;
};

// Reflected messages: what a parent hands back to the child control that sent it.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

class CObject {
public:
    CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    virtual ~CObject() = default;
};

class CCmdTarget : public CObject {
public:
    // Runs the handler of a command (WM_COMMAND's notify code and id); FALSE
    // when this object's map has none.
    virtual BOOL OnCmdMsg(UINT id, int code);

    // The first entry for the message, searching this class's map, then its bases'.
    const MessageMapEntry* FindMessageEntry(UINT message, UINT code, UINT id) const;

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                   \
protected:                                      \
    static const MessageMap* GetThisMessageMap(); \
    const MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const MessageMap* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass = theClass;                                                   \
        using TheBaseClass = baseClass;                                               \
        static_cast<void>(sizeof(ThisClass));                                         \
        static const MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                 \
        {0, 0, 0, 0, nullptr}};                                           \
        static const MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                      \
    }

#define PLATFORM_MSG_ENTRY(message, body)                                          \
    {message, 0, 0, 0, [](CCmdTarget* target, WPARAM wParam, LPARAM lParam) -> LRESULT { \
         ThisClass* self = static_cast<ThisClass*>(target);                       \
         static_cast<void>(wParam);                                               \
         static_cast<void>(lParam);                                               \
         body                                                                     \
     }},

// LRESULT handler(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn) \
    PLATFORM_MSG_ENTRY(message, return (self->*(memberFxn))(wParam, lParam);)

// void handler() for WM_COMMAND with the notify code from the control id.
#define ON_CONTROL(code, id, memberFxn)                                                  \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {                                 \
         (static_cast<ThisClass*>(target)->*(memberFxn))();                              \
         return 0;                                                                       \
     }},
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
// void handler(NMHDR*, LRESULT*) for WM_NOTIFY with the code from the control id.
#define ON_NOTIFY(code, id, memberFxn)                                                  \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* target, WPARAM, LPARAM lParam) -> LRESULT {                         \
         LRESULT result = 0;                                                            \
         (static_cast<ThisClass*>(target)->*(memberFxn))(reinterpret_cast<NMHDR*>(lParam), &result); \
         return result;                                                                 \
     }},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)

// void OnSysCommand(UINT nID, LPARAM lParam)
#define ON_WM_SYSCOMMAND() \
    PLATFORM_MSG_ENTRY(WM_SYSCOMMAND, self->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;)
// void OnInitMenu(CMenu* pMenu): a menu of the window is about to open
#define ON_WM_INITMENU() \
    PLATFORM_MSG_ENTRY(WM_INITMENU, self->OnInitMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam))); return 0;)
// void OnPaint()
#define ON_WM_PAINT() PLATFORM_MSG_ENTRY(WM_PAINT, self->OnPaint(); return 0;)
// HCURSOR OnQueryDragIcon()
#define ON_WM_QUERYDRAGICON() \
    PLATFORM_MSG_ENTRY(WM_QUERYDRAGICON, return reinterpret_cast<LRESULT>(self->OnQueryDragIcon());)
// BOOL OnEraseBkgnd(CDC* pDC)
#define ON_WM_ERASEBKGND()                                                                  \
    PLATFORM_MSG_ENTRY(WM_ERASEBKGND,                                                        \
                       return self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));)
// void OnClose()
#define ON_WM_CLOSE() PLATFORM_MSG_ENTRY(WM_CLOSE, self->OnClose(); return 0;)
// void OnTimer(UINT_PTR nIDEvent)
#define ON_WM_TIMER() PLATFORM_MSG_ENTRY(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;)
// void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar): the control
// that scrolled, as its window object (null for the window's own scroll bar).
#define ON_WM_HSCROLL()                                                                        \
    PLATFORM_MSG_ENTRY(WM_HSCROLL,                                                              \
                       self->OnHScroll(LOWORD(wParam), static_cast<UINT>(static_cast<short>(HIWORD(wParam))), \
                                       reinterpret_cast<CScrollBar*>(                           \
                                           CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))); \
                       return 0;)
// LRESULT OnSetFont(WPARAM hFont, LPARAM redraw)
#define ON_WM_SETFONT() PLATFORM_MSG_ENTRY(WM_SETFONT, return self->OnSetFont(wParam, lParam);)
// void MeasureItem(LPMEASUREITEMSTRUCT), when the parent hands WM_MEASUREITEM back
#define ON_WM_MEASUREITEM_REFLECT()                                                 \
    PLATFORM_MSG_ENTRY(WM_REFLECT_BASE + WM_MEASUREITEM,                             \
                       self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); \
                       return TRUE;)
// void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT): the request as the parent gets it
#define ON_WM_MEASUREITEM()                                                                   \
    PLATFORM_MSG_ENTRY(WM_MEASUREITEM,                                                         \
                       self->OnMeasureItem(static_cast<int>(wParam),                           \
                                           reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); \
                       return TRUE;)
// void OnSysColorChange()
#define ON_WM_SYSCOLORCHANGE() PLATFORM_MSG_ENTRY(WM_SYSCOLORCHANGE, self->OnSysColorChange(); return 0;)
// void OnLButtonDown(UINT nFlags, CPoint point)
#define ON_WM_LBUTTONDOWN()                                                                         \
    PLATFORM_MSG_ENTRY(WM_LBUTTONDOWN,                                                               \
                       self->OnLButtonDown(static_cast<UINT>(wParam),                               \
                                           CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); \
                       return 0;)
// int OnCreate(LPCREATESTRUCT): -1 fails the creation
#define ON_WM_CREATE() \
    PLATFORM_MSG_ENTRY(WM_CREATE, return self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));)
// void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp)
#define ON_WM_NCCALCSIZE()                                                                   \
    PLATFORM_MSG_ENTRY(WM_NCCALCSIZE,                                                         \
                       self->OnNcCalcSize(static_cast<BOOL>(wParam),                          \
                                          reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)); \
                       return 0;)
