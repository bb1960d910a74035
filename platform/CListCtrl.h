#pragma once
// The list view control ("SysListView32") in report view, and its window object.
// Everything the object does goes through the control's messages, so code that
// holds only the window handle reaches the same rows.
#include "platform/CWnd.h"

// The class's name, for CWnd::Create.
constexpr LPCWSTR WC_LISTVIEWW = u"SysListView32";

// List view styles (besides LVS_REPORT, LVS_OWNERDRAWFIXED and LVS_NOCOLUMNHEADER).
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;

// Messages.
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
constexpr UINT LVM_GETCOLUMNW = LVM_FIRST + 95;
constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;
constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;
constexpr UINT LVM_SETITEMTEXTW = LVM_FIRST + 116;

// LVITEMW::mask, ::state.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;

// LVM_GETNEXTITEM flags.
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr UINT LVNI_ABOVE = 0x0100;
constexpr UINT LVNI_BELOW = 0x0200;

// LVCOLUMNW::mask, ::fmt.
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;

// LVM_GETITEMRECT parts; all of them give the row's bounds here.
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr int LVIR_SELECTBOUNDS = 3;

struct LVITEMW {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
};
using LVITEM = LVITEMW;

struct LVCOLUMNW {
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
    int cchTextMax;
    int iSubItem;
};
using LVCOLUMN = LVCOLUMNW;

// NM_DBLCLK from a list view: the row double-clicked (-1 below the rows) and
// the point in the list's client coordinates.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};
using LPNMITEMACTIVATE = NMITEMACTIVATE*;

// Notifications of the list view (WM_NOTIFY codes).
constexpr UINT LVN_FIRST = 0u - 100u;
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;

// Virtual-key codes of the keys LVN_KEYDOWN tells.
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;

// LVN_KEYDOWN: the key pressed while the list has the focus.
struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
using LPNMLVKEYDOWN = NMLVKEYDOWN*;

// LVN_ITEMCHANGED: the row whose state changed, its states before and after
// (LVIS_SELECTED, LVIS_FOCUSED) and what changed (LVIF_STATE).
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};
using LPNMLISTVIEW = NMLISTVIEW*;

// Where an iteration over the selected items stands (GetFirstSelectedItemPosition).
struct ListPositionTag;
using POSITION = ListPositionTag*;

class CListCtrl : public CWnd {
public:
    using CWnd::Create;
    // A list view child window of parent; rect is in the parent's client coordinates.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Items.
    int GetItemCount() const;
    // The new item's index, or -1.
    int InsertItem(const LVITEMW* item);
    int InsertItem(int index, LPCWSTR text);
    CString GetItemText(int index, int subItem) const;
    // Copies at most length - 1 characters and a terminating NUL; returns the
    // characters copied.
    int GetItemText(int index, int subItem, LPWSTR buffer, int length) const;
    BOOL SetItemText(int index, int subItem, LPCWSTR text);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    // index -1 changes every item.
    BOOL SetItemState(int index, UINT state, UINT mask);
    UINT GetItemState(int index, UINT mask) const;
    // The next item after index (from the first when index is -1) that has the
    // states of flags (LVNI_SELECTED, LVNI_FOCUSED); LVNI_ABOVE searches upward.
    int GetNextItem(int index, int flags) const;
    POSITION GetFirstSelectedItemPosition() const;
    // The selected item at position; position moves on to the next one (null after the last).
    int GetNextSelectedItem(POSITION& position) const;

    // Columns.
    int InsertColumn(int column, const LVCOLUMNW* info);
    int InsertColumn(int column, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    // FALSE for a column that does not exist.
    BOOL GetColumn(int column, LVCOLUMNW* info) const;
    int GetColumnWidth(int column) const;

    // Geometry, in client coordinates.
    BOOL GetItemRect(int index, LPRECT rect, UINT code) const;
    int GetTopIndex() const;
    BOOL EnsureVisible(int index, BOOL partialOK);

    // An owner-drawn list (LVS_OWNERDRAWFIXED) draws each row here when its
    // parent hands WM_DRAWITEM back; the list has asked for the row height with
    // WM_MEASUREITEM beforehand.
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const;
};
