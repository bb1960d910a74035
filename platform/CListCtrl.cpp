/*
 * Drives a list-view window purely by messages: the wrapper methods pack their arguments into an
 * LVM_ message, pass it through Send to m_hWnd and cast the LRESULT back. No items, columns or
 * selection are cached here, so answers come from the control at the time of the call. In the
 * other direction, OnChildNotify turns a WM_DRAWITEM notification into a call to DrawItem.
 */
#include "platform/CListCtrl.h"

#include <cstdint>
#include <string>

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(WC_LISTVIEWW, nullptr, style, rect, parent, id);
}

LRESULT CListCtrl::Send(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

namespace {
// Widens through a signed type, so that -1, the "before the first item" index of GetNextItem,
// arrives as all one bits and reads back as -1.
WPARAM IndexParam(int index)
{
    return static_cast<WPARAM>(static_cast<std::intptr_t>(index));
}
} // namespace

int CListCtrl::GetItemCount() const
{
    return static_cast<int>(Send(LVM_GETITEMCOUNT, 0, 0));
}

int CListCtrl::InsertItem(const LVITEMW* item)
{
    return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item)));
}

int CListCtrl::InsertItem(int index, LPCWSTR text)
{
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    // The cast only satisfies LVITEMW, whose one text pointer serves both reading and writing; an
    // insertion reads the text.
    item.pszText = const_cast<LPWSTR>(text);
    return InsertItem(&item);
}

int CListCtrl::GetItemText(int index, int subItem, LPWSTR buffer, int length) const
{
    LVITEMW item{};
    item.iSubItem = subItem;
    item.pszText = buffer;
    item.cchTextMax = length;
    return static_cast<int>(Send(LVM_GETITEMTEXTW, IndexParam(index), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int index, int subItem) const
{
    std::u16string buffer(256, u'\0');
    for (;;) {
        const int copied = GetItemText(index, subItem, buffer.data(), static_cast<int>(buffer.size()));
        // A copy that fills the buffer up to its terminator may have been cut short, so it is
        // repeated with twice the room. With 256 characters, a result of 254 is accepted, while
        // 255 leads to another try with 512, even if the text was exactly that long.
        if (copied < static_cast<int>(buffer.size()) - 1) {
            buffer.resize(static_cast<std::size_t>(copied));
            return CString(std::move(buffer));
        }
        buffer.assign(buffer.size() * 2, u'\0');
    }
}

BOOL CListCtrl::SetItemText(int index, int subItem, LPCWSTR text)
{
    LVITEMW item{};
    item.iSubItem = subItem;
    item.pszText = const_cast<LPWSTR>(text);
    return static_cast<BOOL>(Send(LVM_SETITEMTEXTW, IndexParam(index), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::DeleteItem(int index)
{
    return static_cast<BOOL>(Send(LVM_DELETEITEM, IndexParam(index), 0));
}

BOOL CListCtrl::DeleteAllItems()
{
    return static_cast<BOOL>(Send(LVM_DELETEALLITEMS, 0, 0));
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask)
{
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    return static_cast<BOOL>(Send(LVM_SETITEMSTATE, IndexParam(index), reinterpret_cast<LPARAM>(&item)));
}

UINT CListCtrl::GetItemState(int index, UINT mask) const
{
    return static_cast<UINT>(Send(LVM_GETITEMSTATE, IndexParam(index), static_cast<LPARAM>(mask)));
}

int CListCtrl::GetNextItem(int index, int flags) const
{
    return static_cast<int>(Send(LVM_GETNEXTITEM, IndexParam(index), static_cast<LPARAM>(flags)));
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    const int index = GetNextItem(-1, LVNI_SELECTED);
    // A POSITION holds the index plus one, which keeps item 0 distinct from the null that ends the
    // iteration.
    return index < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::intptr_t>(index) + 1);
}

int CListCtrl::GetNextSelectedItem(POSITION& position) const
{
    const int index = static_cast<int>(reinterpret_cast<std::intptr_t>(position)) - 1;
    // The following item is looked up before this one is returned. With items 0 and 3 selected,
    // position goes 1, 4, null while the calls return 0 and 3. Deleting the returned item inside
    // the loop shifts the later indexes, but not the stored position.
    const int next = GetNextItem(index, LVNI_SELECTED);
    position = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::intptr_t>(next) + 1);
    return index;
}

int CListCtrl::InsertColumn(int column, const LVCOLUMNW* info)
{
    return static_cast<int>(Send(LVM_INSERTCOLUMNW, IndexParam(column), reinterpret_cast<LPARAM>(info)));
}

int CListCtrl::InsertColumn(int column, LPCWSTR heading, int format, int width, int subItem)
{
    LVCOLUMNW info{};
    info.mask = LVCF_FMT | LVCF_TEXT;
    info.fmt = format;
    info.pszText = const_cast<LPWSTR>(heading);
    // A width or subItem of -1 means "not given": its mask bit stays clear and the control ignores
    // the field. A width of 0 is still passed on.
    if (width != -1) {
        info.mask |= LVCF_WIDTH;
        info.cx = width;
    }
    if (subItem != -1) {
        info.mask |= LVCF_SUBITEM;
        info.iSubItem = subItem;
    }
    return InsertColumn(column, &info);
}

BOOL CListCtrl::GetColumn(int column, LVCOLUMNW* info) const
{
    return static_cast<BOOL>(Send(LVM_GETCOLUMNW, IndexParam(column), reinterpret_cast<LPARAM>(info)));
}

int CListCtrl::GetColumnWidth(int column) const
{
    return static_cast<int>(Send(LVM_GETCOLUMNWIDTH, IndexParam(column), 0));
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT code) const
{
    if (!rect)
        return FALSE;
    // LVM_GETITEMRECT takes the wanted part of the item in the left field and overwrites it with
    // the result, so the rectangle's earlier contents are lost.
    rect->left = static_cast<LONG>(code);
    return static_cast<BOOL>(Send(LVM_GETITEMRECT, IndexParam(index), reinterpret_cast<LPARAM>(rect)));
}

int CListCtrl::GetTopIndex() const
{
    return static_cast<int>(Send(LVM_GETTOPINDEX, 0, 0));
}

BOOL CListCtrl::EnsureVisible(int index, BOOL partialOK)
{
    return static_cast<BOOL>(Send(LVM_ENSUREVISIBLE, IndexParam(index), partialOK));
}

// Draws nothing by default, yet OnChildNotify still reports the message as handled.
void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    // For WM_DRAWITEM, lParam carries the DRAWITEMSTRUCT pointer; result is left untouched.
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
}
