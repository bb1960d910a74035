#include "platform/CListCtrl.h"

#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/WindowQt.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <string>
#include <vector>

namespace platform::detail {
namespace {

constexpr char16_t kListViewClass[] = u"SysListView32";

struct ListItem {
    std::vector<std::u16string> texts; // by sub-item; 0 is the item's own text
    UINT state = 0;
    LPARAM data = 0;
    int image = 0;
    int indent = 0;
};

struct ListColumn {
    int format = LVCFMT_LEFT;
    int width = 0;
    int subItem = 0;
    std::u16string heading;
};

// The report view. There is no header control (every list here has
// LVS_NOCOLUMNHEADER): columns are widths and texts only, and they cannot be
// resized or reordered by the user.
// Of the notifications to the parent only NM_DBLCLK is sent (LVN_ITEMCHANGED,
// NM_CLICK and the like are not): the parent learns about the rows by asking
// with the list view's messages.
// Keys are handled by the widget itself and never arrive as window messages.
class ListViewWidget : public MessageWidget<QWidget> {
public:
    ListViewWidget(HWND window, QWidget* parent);

    std::vector<ListItem> items;
    std::vector<ListColumn> columns;
    int rowHeight = 1;
    int topIndex = 0;
    int horizontalOffset = 0;
    int selectionMark = -1;
    bool created = false;
    QScrollBar* vertical;
    QScrollBar* horizontal;
    QWidget* corner;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

ListViewWidget* ListOf(HWND window)
{
    const WindowHandle* handle = LiveWindow(window);
    return handle ? dynamic_cast<ListViewWidget*>(handle->widget.data()) : nullptr;
}

RECT ToRect(const QRect& rect)
{
    return RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

QRect ToQRect(const RECT& rect)
{
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

int ScrollBarExtent()
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

int BorderOf(const WindowHandle* handle)
{
    return ((handle->style & WS_BORDER) ? 1 : 0) + ((handle->exStyle & WS_EX_CLIENTEDGE) ? 2 : 0);
}

bool IsOwnerDrawFixed(const WindowHandle* handle)
{
    return (handle->style & LVS_OWNERDRAWFIXED) != 0;
}

int TotalWidth(const ListViewWidget* list)
{
    int width = 0;
    for (const ListColumn& column : list->columns)
        width += column.width;
    return width;
}

bool ValidIndex(const ListViewWidget* list, int index)
{
    return index >= 0 && index < static_cast<int>(list->items.size());
}

std::u16string TextOf(const ListItem& item, int subItem)
{
    if (subItem < 0 || subItem >= static_cast<int>(item.texts.size()))
        return std::u16string();
    return item.texts[static_cast<std::size_t>(subItem)];
}

void SetText(ListItem& item, int subItem, LPCWSTR text)
{
    if (subItem < 0)
        return;
    if (item.texts.size() <= static_cast<std::size_t>(subItem))
        item.texts.resize(static_cast<std::size_t>(subItem) + 1);
    item.texts[static_cast<std::size_t>(subItem)] = text ? text : u"";
}

// Copies at most capacity - 1 characters and a NUL; returns the characters copied.
int CopyText(const std::u16string& text, LPWSTR buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    const int count = std::min(static_cast<int>(text.size()), capacity - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = 0;
    return count;
}

QRect ClientRect(HWND window)
{
    return QRect(QPoint(), ClientRectInWidget(window).size());
}

// The row's bounds in client coordinates: from the first column's left edge to
// the last one's right edge.
QRect ItemRect(const ListViewWidget* list, int index)
{
    return QRect(-list->horizontalOffset, (index - list->topIndex) * list->rowHeight, TotalWidth(list),
                 list->rowHeight);
}

int RowsPerPage(HWND window, const ListViewWidget* list)
{
    return std::max(1, ClientRect(window).height() / list->rowHeight);
}

void InvalidateItem(HWND window, int index)
{
    const ListViewWidget* list = ListOf(window);
    if (!list || !ValidIndex(list, index))
        return;
    const RECT rect = ToRect(ItemRect(list, index));
    InvalidateRect(window, &rect, TRUE);
}

void InvalidateAll(HWND window)
{
    InvalidateRect(window, nullptr, TRUE);
}

// Changes the masked state bits of one item; only one item has LVIS_FOCUSED.
void ChangeState(HWND window, int index, UINT state, UINT mask)
{
    ListViewWidget* list = ListOf(window);
    if (!list || !ValidIndex(list, index))
        return;
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
        for (int i = 0; i < static_cast<int>(list->items.size()); ++i) {
            if (i != index && (list->items[static_cast<std::size_t>(i)].state & LVIS_FOCUSED)) {
                list->items[static_cast<std::size_t>(i)].state &= ~LVIS_FOCUSED;
                InvalidateItem(window, i);
            }
        }
    }
    ListItem& item = list->items[static_cast<std::size_t>(index)];
    const UINT changed = (item.state & ~mask) | (state & mask);
    if (changed != item.state) {
        item.state = changed;
        InvalidateItem(window, index);
    }
}

int FocusedItem(const ListViewWidget* list)
{
    for (int i = 0; i < static_cast<int>(list->items.size()); ++i) {
        if (list->items[static_cast<std::size_t>(i)].state & LVIS_FOCUSED)
            return i;
    }
    return -1;
}

// Selects the items from first to last (either order); keepOthers leaves the
// selection of the other items as it is, otherwise they are deselected.
void SelectRange(HWND window, int first, int last, bool keepOthers)
{
    ListViewWidget* list = ListOf(window);
    if (!list)
        return;
    const int low = std::min(first, last);
    const int high = std::max(first, last);
    for (int i = 0; i < static_cast<int>(list->items.size()); ++i) {
        const bool inside = i >= low && i <= high;
        if (inside)
            ChangeState(window, i, LVIS_SELECTED, LVIS_SELECTED);
        else if (!keepOthers)
            ChangeState(window, i, 0, LVIS_SELECTED);
    }
}

void ScrollTo(HWND window, int top)
{
    ListViewWidget* list = ListOf(window);
    if (!list)
        return;
    const int last = std::max(0, static_cast<int>(list->items.size()) - RowsPerPage(window, list));
    top = std::clamp(top, 0, last);
    if (top == list->topIndex)
        return;
    list->topIndex = top;
    const QSignalBlocker block(list->vertical);
    list->vertical->setValue(top);
    InvalidateAll(window);
}

BOOL EnsureItemVisible(HWND window, int index, bool partialOK)
{
    ListViewWidget* list = ListOf(window);
    if (!list || !ValidIndex(list, index))
        return FALSE;
    const int perPage = RowsPerPage(window, list);
    if (index < list->topIndex) {
        ScrollTo(window, index);
    } else if (index >= list->topIndex + perPage) {
        const QRect row = ItemRect(list, index);
        const bool partlyShown = row.top() < ClientRect(window).height();
        if (!(partialOK && partlyShown))
            ScrollTo(window, index - perPage + 1);
    }
    return TRUE;
}

// Sends WM_NCCALCSIZE (which the window's object sees first) and takes the
// client area it answers; the scroll bars stand in the frame wherever the style
// still has WS_VSCROLL or WS_HSCROLL after the message.
void RecalculateFrame(HWND window)
{
    WindowHandle* handle = LiveWindow(window);
    ListViewWidget* list = ListOf(window);
    if (!handle || !list)
        return;
    QRect outer = list->geometry();
    if (const WindowHandle* parent = LiveWindow(handle->parent))
        outer.translate(-parent->nonClient.left(), -parent->nonClient.top());
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = ToRect(outer);
    params.rgrc[1] = params.rgrc[0];
    params.rgrc[2] = params.rgrc[0];
    SendMessageW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    if (!(handle = LiveWindow(window)) || !(list = ListOf(window)))
        return;
    const RECT& client = params.rgrc[0];
    const RECT whole = ToRect(outer);
    handle->nonClient = QMargins(std::max<LONG>(0, client.left - whole.left), std::max<LONG>(0, client.top - whole.top),
                                 std::max<LONG>(0, whole.right - client.right),
                                 std::max<LONG>(0, whole.bottom - client.bottom));

    const bool showVertical = (handle->style & WS_VSCROLL) != 0;
    const bool showHorizontal = (handle->style & WS_HSCROLL) != 0;
    const int border = BorderOf(handle);
    const int extent = ScrollBarExtent();
    const QSize size = list->size();
    list->vertical->setGeometry(size.width() - border - extent, border, extent,
                                std::max(0, size.height() - 2 * border - (showHorizontal ? extent : 0)));
    list->horizontal->setGeometry(border, size.height() - border - extent,
                                  std::max(0, size.width() - 2 * border - (showVertical ? extent : 0)), extent);
    list->corner->setGeometry(size.width() - border - extent, size.height() - border - extent, extent, extent);
    list->vertical->setVisible(showVertical);
    list->horizontal->setVisible(showHorizontal);
    list->corner->setVisible(showVertical && showHorizontal);

    const QRect area = ClientRect(window);
    const int perPage = RowsPerPage(window, list);
    const int lastTop = std::max(0, static_cast<int>(list->items.size()) - perPage);
    list->topIndex = std::clamp(list->topIndex, 0, lastTop);
    const int lastOffset = showHorizontal ? std::max(0, TotalWidth(list) - area.width()) : 0;
    list->horizontalOffset = std::clamp(list->horizontalOffset, 0, lastOffset);
    {
        const QSignalBlocker blockVertical(list->vertical);
        list->vertical->setRange(0, lastTop);
        list->vertical->setPageStep(perPage);
        list->vertical->setValue(list->topIndex);
        const QSignalBlocker blockHorizontal(list->horizontal);
        list->horizontal->setRange(0, lastOffset);
        list->horizontal->setPageStep(std::max(1, area.width()));
        list->horizontal->setSingleStep(std::max(1, QFontMetrics(list->font()).averageCharWidth()));
        list->horizontal->setValue(list->horizontalOffset);
    }
    list->update();
}

// Shows a scroll bar for each direction in which the rows or the columns do
// not fit the area inside the border.
void UpdateScrollBars(HWND window)
{
    WindowHandle* handle = LiveWindow(window);
    ListViewWidget* list = ListOf(window);
    if (!handle || !list)
        return;
    const int border = BorderOf(handle);
    const int width = list->width() - 2 * border;
    const int height = list->height() - 2 * border;
    const int extent = ScrollBarExtent();
    const int contentHeight = static_cast<int>(list->items.size()) * list->rowHeight;
    const int contentWidth = TotalWidth(list);
    const bool vertical = contentHeight > height;
    const bool horizontal = contentWidth > width - (vertical ? extent : 0);
    const auto show = [&](bool withVertical, bool withHorizontal) {
        handle->style = (handle->style & ~(WS_VSCROLL | WS_HSCROLL)) | (withVertical ? WS_VSCROLL : 0) |
                        (withHorizontal ? WS_HSCROLL : 0);
        RecalculateFrame(window);
    };
    show(vertical, horizontal);
    // A horizontal bar that the window let stand takes height from the rows.
    if (!vertical && horizontal && (handle = LiveWindow(window)) && (handle->style & WS_HSCROLL) &&
        contentHeight > height - extent)
        show(true, true);
}

int DefaultRowHeight(const WindowHandle* handle)
{
    return QFontMetrics(FontOf(handle->font)).height() + 2;
}

// Owner-drawn rows all have the height the parent answers to WM_MEASUREITEM.
void MeasureRows(HWND window)
{
    const WindowHandle* handle = LiveWindow(window);
    ListViewWidget* list = ListOf(window);
    if (!handle || !list)
        return;
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_LISTVIEW;
    measure.CtlID = static_cast<UINT>(handle->id);
    measure.itemHeight = static_cast<UINT>(DefaultRowHeight(handle));
    if (IsOwnerDrawFixed(handle) && handle->parent)
        SendMessageW(handle->parent, WM_MEASUREITEM, static_cast<WPARAM>(handle->id),
                     reinterpret_cast<LPARAM>(&measure));
    if ((list = ListOf(window)))
        list->rowHeight = std::max(1, static_cast<int>(std::min<UINT>(measure.itemHeight, 0x7FFF)));
}

UINT DrawState(HWND window, const ListViewWidget* list, int index)
{
    const UINT state = list->items[static_cast<std::size_t>(index)].state;
    UINT drawState = (state & LVIS_SELECTED) ? ODS_SELECTED : 0;
    if ((state & LVIS_FOCUSED) && list->hasFocus())
        drawState |= ODS_FOCUS;
    if (!list->isEnabled() || (LiveWindow(window)->style & WS_DISABLED))
        drawState |= ODS_DISABLED;
    return drawState;
}

void FillWith(HDC dc, const QRect& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ previous = SelectObject(dc, brush);
    PatBlt(dc, rect.x(), rect.y(), rect.width(), rect.height(), PATCOPY);
    SelectObject(dc, previous);
    DeleteObject(brush);
}

void DrawRowPlainly(HWND window, const DRAWITEMSTRUCT* item);
LRESULT HitTest(HWND window, LVHITTESTINFO* info);

void PaintRows(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const WindowHandle* handle = LiveWindow(window);
    const ListViewWidget* list = ListOf(window);
    if (!dc || !handle || !list) {
        EndPaint(window, &paint);
        return;
    }
    const QRect update = ToQRect(paint.rcPaint);
    const int clientHeight = ClientRect(window).height();
    const int id = handle->id;
    const HWND parent = handle->parent;
    const bool ownerDraw = IsOwnerDrawFixed(handle);
    for (int index = list->topIndex; ValidIndex(list, index); ++index) {
        const QRect row = ItemRect(list, index);
        if (row.top() >= clientHeight)
            break;
        if (!row.intersects(update))
            continue;
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTVIEW;
        item.CtlID = static_cast<UINT>(id);
        item.itemID = static_cast<UINT>(index);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = DrawState(window, list, index);
        item.hwndItem = window;
        item.hDC = dc;
        item.rcItem = ToRect(row);
        item.itemData = static_cast<ULONG_PTR>(list->items[static_cast<std::size_t>(index)].data);
        if (ownerDraw && parent) {
            SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
            // The row's drawing may have destroyed the list.
            if (!(handle = LiveWindow(window)) || !(list = ListOf(window)))
                break;
        } else {
            DrawRowPlainly(window, &item);
        }
    }
    EndPaint(window, &paint);
}

// A row the way a list that is not owner-drawn shows it: the texts of the
// columns, each 2 pixels in and always left-aligned, on the window or the
// highlight colour.
void DrawRowPlainly(HWND window, const DRAWITEMSTRUCT* item)
{
    const WindowHandle* handle = LiveWindow(window);
    const ListViewWidget* list = ListOf(window);
    if (!handle || !list || !item || !item->hDC || !ValidIndex(list, static_cast<int>(item->itemID)))
        return;
    HDC dc = item->hDC;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const COLORREF oldText = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillWith(dc, ToQRect(item->rcItem), GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    HGDIOBJ oldFont = handle->font ? SelectObject(dc, handle->font) : nullptr;
    const ListItem& row = list->items[item->itemID];
    int left = item->rcItem.left;
    for (const ListColumn& column : list->columns) {
        RECT cell{left + 2, item->rcItem.top, left + column.width - 2, item->rcItem.bottom};
        const std::u16string text = TextOf(row, column.subItem);
        if (cell.right > cell.left)
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &cell, DT_LEFT | DT_TOP);
        left += column.width;
    }
    if (oldFont)
        SelectObject(dc, oldFont);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
}

void ClickSelect(HWND window, UINT flags, QPoint point)
{
    ListViewWidget* list = ListOf(window);
    const WindowHandle* handle = LiveWindow(window);
    if (!list || !handle)
        return;
    list->setFocus(Qt::MouseFocusReason);
    int hit = -1;
    if (point.y() >= 0 && point.x() < TotalWidth(list) - list->horizontalOffset) {
        const int index = list->topIndex + point.y() / list->rowHeight;
        if (ValidIndex(list, index))
            hit = index;
    }
    const bool control = (flags & MK_CONTROL) != 0;
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool single = (handle->style & LVS_SINGLESEL) != 0;
    if (hit < 0) {
        // A click below the rows clears the selection unless it extends it.
        if (!control && !shift)
            SelectRange(window, -1, -1, false);
        return;
    }
    if (single || (!control && !shift)) {
        SelectRange(window, hit, hit, false);
        list->selectionMark = hit;
    } else if (shift) {
        const int anchor = ValidIndex(list, list->selectionMark) ? list->selectionMark : hit;
        SelectRange(window, anchor, hit, control);
    } else {
        const bool selected = (list->items[static_cast<std::size_t>(hit)].state & LVIS_SELECTED) != 0;
        ChangeState(window, hit, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        list->selectionMark = hit;
    }
    ChangeState(window, hit, LVIS_FOCUSED, LVIS_FOCUSED);
    EnsureItemVisible(window, hit, false);
}

ListViewWidget::ListViewWidget(HWND window, QWidget* parent)
    : MessageWidget(window, parent), vertical(new QScrollBar(Qt::Vertical, this)),
      horizontal(new QScrollBar(Qt::Horizontal, this)), corner(new QWidget(this))
{
    // The list erases and paints all of its client area itself (WM_ERASEBKGND, WM_PAINT).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy((window->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    for (QWidget* part : {static_cast<QWidget*>(vertical), static_cast<QWidget*>(horizontal), corner}) {
        part->setFocusPolicy(Qt::NoFocus);
        part->hide();
    }
    corner->setAutoFillBackground(true);
    vertical->setSingleStep(1);
    connect(vertical, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_window)
            ScrollTo(m_window, value);
    });
    connect(horizontal, &QScrollBar::valueChanged, this, [this](int value) {
        horizontalOffset = value;
        if (m_window)
            InvalidateAll(m_window);
    });
}

void ListViewWidget::keyPressEvent(QKeyEvent* event)
{
    HWND window = m_window;
    const WindowHandle* handle = LiveWindow(window);
    const int count = static_cast<int>(items.size());
    if (!handle || count == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int focus = FocusedItem(this);
    const int perPage = RowsPerPage(window, this);
    int target = focus;
    switch (event->key()) {
    case Qt::Key_Up:
        target = focus - 1;
        break;
    case Qt::Key_Down:
        target = focus + 1;
        break;
    case Qt::Key_PageUp:
        target = focus - std::max(1, perPage - 1);
        break;
    case Qt::Key_PageDown:
        target = focus + std::max(1, perPage - 1);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    case Qt::Key_Space:
        if (focus >= 0) {
            const bool toggle = (event->modifiers() & Qt::ControlModifier) != 0;
            const bool selected = (items[static_cast<std::size_t>(focus)].state & LVIS_SELECTED) != 0;
            ChangeState(window, focus, toggle && selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
            selectionMark = focus;
        }
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // The first key press on a list without a focused row goes to the first row.
    target = focus < 0 ? 0 : std::clamp(target, 0, count - 1);
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    const bool single = (handle->style & LVS_SINGLESEL) != 0;
    if (shift && !single) {
        const int anchor = ValidIndex(this, selectionMark) ? selectionMark : (focus < 0 ? target : focus);
        selectionMark = anchor;
        SelectRange(window, anchor, target, control);
    } else if (!control || single) {
        SelectRange(window, target, target, false);
        selectionMark = target;
    }
    ChangeState(window, target, LVIS_FOCUSED, LVIS_FOCUSED);
    EnsureItemVisible(window, target, false);
    event->accept();
}

void ListViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press selects as the first did, then the parent hears of the
    // double click with the row under the pointer.
    QWidget::mouseDoubleClickEvent(event);
    const WindowHandle* handle = LiveWindow(m_window);
    if (event->button() != Qt::LeftButton || !handle || !handle->parent)
        return;
    const QPoint point = event->position().toPoint() - QPoint(handle->nonClient.left(), handle->nonClient.top());
    LVHITTESTINFO hit{};
    hit.pt = POINT{point.x(), point.y()};
    HitTest(m_window, &hit);
    NMITEMACTIVATE activate{};
    activate.hdr.hwndFrom = m_window;
    activate.hdr.idFrom = static_cast<UINT_PTR>(handle->id);
    activate.hdr.code = NM_DBLCLK;
    activate.iItem = hit.iItem;
    activate.iSubItem = hit.iSubItem;
    activate.ptAction = hit.pt;
    SendMessageW(handle->parent, WM_NOTIFY, static_cast<WPARAM>(handle->id), reinterpret_cast<LPARAM>(&activate));
}

void ListViewWidget::wheelEvent(QWheelEvent* event)
{
    // Three rows a notch, the toolkit's default.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0 && m_window)
        ScrollTo(m_window, topIndex - 3 * notches);
    event->accept();
}

void ListViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!created || !m_window)
        return;
    // A move or resize of the window reaches it as WM_WINDOWPOSCHANGED.
    const WindowHandle* handle = LiveWindow(m_window);
    QRect rect = geometry();
    if (const WindowHandle* parent = LiveWindow(handle->parent))
        rect.translate(-parent->nonClient.left(), -parent->nonClient.top());
    WINDOWPOS position{};
    position.hwnd = m_window;
    position.x = rect.x();
    position.y = rect.y();
    position.cx = rect.width();
    position.cy = rect.height();
    position.flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE;
    SendMessageW(m_window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
}

void ListViewWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_window)
        InvalidateItem(m_window, FocusedItem(this));
}

void ListViewWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_window)
        InvalidateItem(m_window, FocusedItem(this));
}

QWidget* CreateListView(HWND window, QWidget* parent)
{
    return new ListViewWidget(window, parent);
}

LRESULT InsertItem(HWND window, const LVITEMW* item)
{
    ListViewWidget* list = ListOf(window);
    if (!list || !item || item->iSubItem != 0)
        return -1;
    const int index = std::clamp(item->iItem, 0, static_cast<int>(list->items.size()));
    ListItem row;
    SetText(row, 0, (item->mask & LVIF_TEXT) ? item->pszText : nullptr);
    if (item->mask & LVIF_PARAM)
        row.data = item->lParam;
    if (item->mask & LVIF_IMAGE)
        row.image = item->iImage;
    row.indent = item->iIndent;
    const UINT state = (item->mask & LVIF_STATE) ? (item->state & item->stateMask) : 0;
    list->items.insert(list->items.begin() + index, row);
    if (list->selectionMark >= index)
        ++list->selectionMark;
    if (state)
        ChangeState(window, index, state, state);
    UpdateScrollBars(window);
    return index;
}

LRESULT DeleteItems(HWND window, int index)
{
    ListViewWidget* list = ListOf(window);
    if (!list)
        return FALSE;
    if (index < 0) {
        list->items.clear();
        list->selectionMark = -1;
        list->topIndex = 0;
    } else {
        if (!ValidIndex(list, index))
            return FALSE;
        list->items.erase(list->items.begin() + index);
        if (list->selectionMark == index)
            list->selectionMark = -1;
        else if (list->selectionMark > index)
            --list->selectionMark;
    }
    UpdateScrollBars(window);
    InvalidateAll(window);
    return TRUE;
}

LRESULT GetItem(HWND window, LVITEMW* item)
{
    const ListViewWidget* list = ListOf(window);
    if (!list || !item || !ValidIndex(list, item->iItem))
        return FALSE;
    const ListItem& row = list->items[static_cast<std::size_t>(item->iItem)];
    if (item->mask & LVIF_TEXT)
        CopyText(TextOf(row, item->iSubItem), item->pszText, item->cchTextMax);
    if (item->mask & LVIF_STATE)
        item->state = row.state & item->stateMask;
    if (item->mask & LVIF_PARAM)
        item->lParam = row.data;
    if (item->mask & LVIF_IMAGE)
        item->iImage = row.image;
    return TRUE;
}

LRESULT SetItem(HWND window, const LVITEMW* item)
{
    ListViewWidget* list = ListOf(window);
    if (!list || !item || !ValidIndex(list, item->iItem))
        return FALSE;
    ListItem& row = list->items[static_cast<std::size_t>(item->iItem)];
    if (item->mask & LVIF_TEXT)
        SetText(row, item->iSubItem, item->pszText);
    if (item->iSubItem == 0) {
        if (item->mask & LVIF_PARAM)
            row.data = item->lParam;
        if (item->mask & LVIF_IMAGE)
            row.image = item->iImage;
        if (item->mask & LVIF_STATE)
            ChangeState(window, item->iItem, item->state, item->stateMask);
    }
    InvalidateItem(window, item->iItem);
    return TRUE;
}

LRESULT GetNextItem(HWND window, int start, UINT flags)
{
    const ListViewWidget* list = ListOf(window);
    if (!list)
        return -1;
    UINT wanted = 0;
    if (flags & LVNI_SELECTED)
        wanted |= LVIS_SELECTED;
    if (flags & LVNI_FOCUSED)
        wanted |= LVIS_FOCUSED;
    const int count = static_cast<int>(list->items.size());
    const bool upward = (flags & LVNI_ABOVE) != 0;
    const int step = upward ? -1 : 1;
    for (int i = upward ? start - 1 : std::max(-1, start) + 1; i >= 0 && i < count; i += step) {
        if ((list->items[static_cast<std::size_t>(i)].state & wanted) == wanted)
            return i;
    }
    return -1;
}

LRESULT InsertColumn(HWND window, int index, const LVCOLUMNW* info)
{
    ListViewWidget* list = ListOf(window);
    if (!list || !info)
        return -1;
    index = std::clamp(index, 0, static_cast<int>(list->columns.size()));
    ListColumn column;
    if (info->mask & LVCF_FMT)
        column.format = info->fmt;
    if (info->mask & LVCF_WIDTH)
        column.width = std::max(0, info->cx);
    if ((info->mask & LVCF_TEXT) && info->pszText)
        column.heading = info->pszText;
    column.subItem = (info->mask & LVCF_SUBITEM) ? info->iSubItem : index;
    list->columns.insert(list->columns.begin() + index, column);
    UpdateScrollBars(window);
    InvalidateAll(window);
    return index;
}

LRESULT GetColumn(HWND window, int index, LVCOLUMNW* info)
{
    const ListViewWidget* list = ListOf(window);
    if (!list || !info || index < 0 || index >= static_cast<int>(list->columns.size()))
        return FALSE;
    const ListColumn& column = list->columns[static_cast<std::size_t>(index)];
    if (info->mask & LVCF_FMT)
        info->fmt = column.format;
    if (info->mask & LVCF_WIDTH)
        info->cx = column.width;
    if (info->mask & LVCF_TEXT)
        CopyText(column.heading, info->pszText, info->cchTextMax);
    if (info->mask & LVCF_SUBITEM)
        info->iSubItem = column.subItem;
    return TRUE;
}

LRESULT SetColumn(HWND window, int index, const LVCOLUMNW* info)
{
    ListViewWidget* list = ListOf(window);
    if (!list || !info || index < 0 || index >= static_cast<int>(list->columns.size()))
        return FALSE;
    ListColumn& column = list->columns[static_cast<std::size_t>(index)];
    if (info->mask & LVCF_FMT)
        column.format = info->fmt;
    if (info->mask & LVCF_WIDTH)
        column.width = std::max(0, info->cx);
    if (info->mask & LVCF_TEXT)
        column.heading = info->pszText ? info->pszText : u"";
    if (info->mask & LVCF_SUBITEM)
        column.subItem = info->iSubItem;
    UpdateScrollBars(window);
    InvalidateAll(window);
    return TRUE;
}

LRESULT HitTest(HWND window, LVHITTESTINFO* info)
{
    const ListViewWidget* list = ListOf(window);
    if (!list || !info)
        return -1;
    info->iItem = -1;
    info->iSubItem = 0;
    info->flags = LVHT_NOWHERE;
    const QPoint point(info->pt.x, info->pt.y);
    if (point.y() < 0 || point.x() < -list->horizontalOffset)
        return -1;
    const int index = list->topIndex + point.y() / list->rowHeight;
    if (!ValidIndex(list, index))
        return -1;
    int left = -list->horizontalOffset;
    for (int column = 0; column < static_cast<int>(list->columns.size()); ++column) {
        const int width = list->columns[static_cast<std::size_t>(column)].width;
        if (point.x() < left + width) {
            info->iItem = index;
            info->iSubItem = column;
            info->flags = LVHT_ONITEM;
            return index;
        }
        left += width;
    }
    return -1;
}

LRESULT ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowHandle* handle = LiveWindow(window);
    ListViewWidget* list = ListOf(window);
    if (!handle || !list)
        return 0;
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    switch (message) {
    case WM_CREATE:
        MeasureRows(window);
        if ((list = ListOf(window))) {
            list->created = true;
            UpdateScrollBars(window);
        }
        return 0;
    case WM_NCCALCSIZE: {
        CommonWindowProc(window, message, wParam, lParam);
        auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
        if (params) {
            RECT& rect = params->rgrc[0];
            const int extent = ScrollBarExtent();
            if (handle->style & WS_VSCROLL)
                rect.right = std::max(rect.left, rect.right - extent);
            if (handle->style & WS_HSCROLL)
                rect.bottom = std::max(rect.top, rect.bottom - extent);
        }
        return 0;
    }
    case WM_WINDOWPOSCHANGED:
        if (IsOwnerDrawFixed(handle))
            MeasureRows(window);
        UpdateScrollBars(window);
        InvalidateAll(window);
        return 0;
    case WM_SETFONT: {
        const LRESULT result = CommonWindowProc(window, message, wParam, lParam);
        // Owner-drawn rows keep their height until the next WM_WINDOWPOSCHANGED.
        if (!IsOwnerDrawFixed(handle)) {
            MeasureRows(window);
            UpdateScrollBars(window);
        }
        return result;
    }
    case WM_ERASEBKGND: {
        FillWith(reinterpret_cast<HDC>(wParam), ClientRect(window), GetSysColor(COLOR_WINDOW));
        return 1;
    }
    case WM_PAINT:
        PaintRows(window);
        return 0;
    case WM_LBUTTONDOWN:
        if (QMouseEvent* press = handle->pendingPress) {
            handle->pendingPress = nullptr;
            press->accept();
        }
        ClickSelect(window, static_cast<UINT>(wParam), QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;

    case LVM_GETITEMCOUNT:
        return static_cast<LRESULT>(list->items.size());
    case LVM_INSERTITEMW:
        return InsertItem(window, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_DELETEITEM:
        return index < 0 ? FALSE : DeleteItems(window, index);
    case LVM_DELETEALLITEMS:
        return DeleteItems(window, -1);
    case LVM_GETITEMW:
        return GetItem(window, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMW:
        return SetItem(window, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMTEXTW: {
        auto* item = reinterpret_cast<LVITEMW*>(lParam);
        if (!item || !ValidIndex(list, index))
            return 0;
        return CopyText(TextOf(list->items[static_cast<std::size_t>(index)], item->iSubItem), item->pszText,
                        item->cchTextMax);
    }
    case LVM_SETITEMTEXTW: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        if (!item || !ValidIndex(list, index))
            return FALSE;
        SetText(list->items[static_cast<std::size_t>(index)], item->iSubItem, item->pszText);
        InvalidateItem(window, index);
        return TRUE;
    }
    case LVM_SETITEMSTATE: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        if (!item)
            return FALSE;
        if (index == -1) {
            // Every item; focusing them all leaves no item focused in particular.
            const UINT mask = item->stateMask & ~((item->state & LVIS_FOCUSED) ? LVIS_FOCUSED : 0u);
            for (int i = 0; i < static_cast<int>(list->items.size()); ++i)
                ChangeState(window, i, item->state, mask);
            return TRUE;
        }
        if (!ValidIndex(list, index))
            return FALSE;
        ChangeState(window, index, item->state, item->stateMask);
        return TRUE;
    }
    case LVM_GETITEMSTATE:
        return ValidIndex(list, index) ? static_cast<LRESULT>(list->items[static_cast<std::size_t>(index)].state &
                                                              static_cast<UINT>(lParam))
                                       : 0;
    case LVM_GETNEXTITEM:
        return GetNextItem(window, index, static_cast<UINT>(lParam));
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(list->items.begin(), list->items.end(),
                             [](const ListItem& item) { return (item.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK:
        return list->selectionMark;
    case LVM_SETSELECTIONMARK: {
        const int previous = list->selectionMark;
        list->selectionMark = static_cast<int>(lParam);
        return previous;
    }
    case LVM_INSERTCOLUMNW:
        return InsertColumn(window, index, reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_DELETECOLUMN:
        if (index < 0 || index >= static_cast<int>(list->columns.size()))
            return FALSE;
        list->columns.erase(list->columns.begin() + index);
        UpdateScrollBars(window);
        InvalidateAll(window);
        return TRUE;
    case LVM_GETCOLUMNW:
        return GetColumn(window, index, reinterpret_cast<LVCOLUMNW*>(lParam));
    case LVM_SETCOLUMNW:
        return SetColumn(window, index, reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_GETCOLUMNWIDTH:
        return index >= 0 && index < static_cast<int>(list->columns.size())
                   ? list->columns[static_cast<std::size_t>(index)].width
                   : 0;
    case LVM_SETCOLUMNWIDTH: {
        // Explicit widths only: the automatic sizes (negative widths) are refused.
        LVCOLUMNW info{};
        info.mask = LVCF_WIDTH;
        info.cx = static_cast<int>(lParam);
        return info.cx < 0 ? FALSE : SetColumn(window, index, &info);
    }
    case LVM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect || !ValidIndex(list, index))
            return FALSE;
        *rect = ToRect(ItemRect(list, index));
        return TRUE;
    }
    case LVM_HITTEST:
        return HitTest(window, reinterpret_cast<LVHITTESTINFO*>(lParam));
    case LVM_ENSUREVISIBLE:
        return EnsureItemVisible(window, index, lParam != 0);
    case LVM_GETTOPINDEX:
        return list->topIndex;
    case LVM_GETCOUNTPERPAGE:
        return ClientRect(window).height() / list->rowHeight;
    default:
        return CommonWindowProc(window, message, wParam, lParam);
    }
}

void RegisterListViewClass()
{
    RegisterWindowClass({kListViewClass, &CreateListView, &ListViewProc});
}

// Registered before any window exists.
const bool g_listViewRegistered = (RegisterListViewClass(), true);

} // namespace
} // namespace platform::detail

using namespace platform::detail;

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    RegisterListViewClass();
    return CWnd::Create(kListViewClass, nullptr, style, rect, parent, id);
}

LRESULT CListCtrl::Send(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

namespace {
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
    item.pszText = const_cast<LPWSTR>(text);
    return InsertItem(&item);
}

BOOL CListCtrl::DeleteItem(int index)
{
    return static_cast<BOOL>(Send(LVM_DELETEITEM, IndexParam(index), 0));
}

BOOL CListCtrl::DeleteAllItems()
{
    return static_cast<BOOL>(Send(LVM_DELETEALLITEMS, 0, 0));
}

BOOL CListCtrl::GetItem(LVITEMW* item) const
{
    return static_cast<BOOL>(Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CListCtrl::SetItem(const LVITEMW* item)
{
    return static_cast<BOOL>(Send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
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

LPARAM CListCtrl::GetItemData(int index) const
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    return GetItem(&item) ? item.lParam : 0;
}

BOOL CListCtrl::SetItemData(int index, LPARAM data)
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    item.lParam = data;
    return SetItem(&item);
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

UINT CListCtrl::GetSelectedCount() const
{
    return static_cast<UINT>(Send(LVM_GETSELECTEDCOUNT, 0, 0));
}

int CListCtrl::GetSelectionMark() const
{
    return static_cast<int>(Send(LVM_GETSELECTIONMARK, 0, 0));
}

int CListCtrl::SetSelectionMark(int index)
{
    return static_cast<int>(Send(LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(index)));
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    const int index = GetNextItem(-1, LVNI_SELECTED);
    return index < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::intptr_t>(index) + 1);
}

int CListCtrl::GetNextSelectedItem(POSITION& position) const
{
    const int index = static_cast<int>(reinterpret_cast<std::intptr_t>(position)) - 1;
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

BOOL CListCtrl::DeleteColumn(int column)
{
    return static_cast<BOOL>(Send(LVM_DELETECOLUMN, IndexParam(column), 0));
}

BOOL CListCtrl::GetColumn(int column, LVCOLUMNW* info) const
{
    return static_cast<BOOL>(Send(LVM_GETCOLUMNW, IndexParam(column), reinterpret_cast<LPARAM>(info)));
}

BOOL CListCtrl::SetColumn(int column, const LVCOLUMNW* info)
{
    return static_cast<BOOL>(Send(LVM_SETCOLUMNW, IndexParam(column), reinterpret_cast<LPARAM>(info)));
}

int CListCtrl::GetColumnWidth(int column) const
{
    return static_cast<int>(Send(LVM_GETCOLUMNWIDTH, IndexParam(column), 0));
}

BOOL CListCtrl::SetColumnWidth(int column, int width)
{
    return static_cast<BOOL>(Send(LVM_SETCOLUMNWIDTH, IndexParam(column), static_cast<LPARAM>(width)));
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT code) const
{
    if (!rect)
        return FALSE;
    rect->left = static_cast<LONG>(code);
    return static_cast<BOOL>(Send(LVM_GETITEMRECT, IndexParam(index), reinterpret_cast<LPARAM>(rect)));
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const
{
    LVHITTESTINFO info{};
    info.pt = point;
    const int index = static_cast<int>(Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    if (flags)
        *flags = info.flags;
    return index;
}

int CListCtrl::GetTopIndex() const
{
    return static_cast<int>(Send(LVM_GETTOPINDEX, 0, 0));
}

int CListCtrl::GetCountPerPage() const
{
    return static_cast<int>(Send(LVM_GETCOUNTPERPAGE, 0, 0));
}

BOOL CListCtrl::EnsureVisible(int index, BOOL partialOK)
{
    return static_cast<BOOL>(Send(LVM_ENSUREVISIBLE, IndexParam(index), partialOK));
}

void CListCtrl::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    platform::detail::DrawRowPlainly(m_hWnd, drawItem);
}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
}
