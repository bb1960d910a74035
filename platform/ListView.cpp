// The list view window class ("SysListView32") on Qt's item views: a table
// model holds the rows and columns, a QTreeView scrolls, selects and takes the
// keys, the wheel and the mouse, and a delegate has the list's owner draw and
// measure the rows (WM_DRAWITEM, WM_MEASUREITEM) through the device-context
// bridge.
//
// Not supported; a message of the class's range that is not handled here is
// reported in debug builds:
// - views other than report view; image lists; label editing; sorting; groups;
//   virtual lists; drag and drop; extended list styles;
// - the header control beyond showing the headings (without
//   LVS_NOCOLUMNHEADER): the user cannot resize, move or click columns;
// - notifications other than NM_DBLCLK, LVN_ITEMCHANGED and LVN_KEYDOWN (no
//   LVN_ITEMCHANGING, so no change can be refused; no NM_CLICK, no
//   LVN_DELETEITEM, ...): the parent asks with the messages; LVN_KEYDOWN comes
//   for Delete and Insert only;
// - WM_PAINT and WM_ERASEBKGND: the view paints itself, owner-drawn rows through
//   the delegate, others with Qt's own item painting;
// - deleting columns, the selection mark, the selected count, hit tests
//   and page sizes through messages (nothing here asks for them).
#include "platform/CListCtrl.h"

#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/RectConversion.h"
#include "platform/detail/WindowQt.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::detail {
namespace {

struct ListItem {
    std::vector<std::u16string> texts; // by sub-item; 0 is the item's own text
    LPARAM data = 0;
    int image = 0;

    std::u16string Text(int subItem) const
    {
        return subItem >= 0 && subItem < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(subItem)]
                                                                         : std::u16string();
    }
    void SetText(int subItem, LPCWSTR text)
    {
        if (subItem < 0)
            return;
        if (texts.size() <= static_cast<std::size_t>(subItem))
            texts.resize(static_cast<std::size_t>(subItem) + 1);
        texts[static_cast<std::size_t>(subItem)] = text ? text : u"";
    }
};

struct ListColumn {
    int format = LVCFMT_LEFT;
    int width = 0;
    int subItem = 0;
    std::u16string heading;
};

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

// The rows and the columns. A report view always has the items' own column, so
// the model has one (of no width) before the first column is inserted.
class ListModel final : public QAbstractTableModel {
public:
    std::vector<ListItem> items;
    std::vector<ListColumn> columns;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(items.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : std::max(1, static_cast<int>(columns.size()));
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return QVariant();
        const int subItem = index.column() < static_cast<int>(columns.size())
                                ? columns[static_cast<std::size_t>(index.column())].subItem
                                : 0;
        return QString::fromStdU16String(items[static_cast<std::size_t>(index.row())].Text(subItem));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= static_cast<int>(columns.size()))
            return QVariant();
        return QString::fromStdU16String(columns[static_cast<std::size_t>(section)].heading);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }

    bool ValidRow(int row) const { return row >= 0 && row < static_cast<int>(items.size()); }
    bool ValidColumn(int column) const { return column >= 0 && column < static_cast<int>(columns.size()); }

    void InsertRow(int row, ListItem item)
    {
        beginInsertRows(QModelIndex(), row, row);
        items.insert(items.begin() + row, std::move(item));
        endInsertRows();
    }
    void RemoveRow(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        items.erase(items.begin() + row);
        endRemoveRows();
    }
    void RemoveAllRows()
    {
        beginResetModel();
        items.clear();
        endResetModel();
    }
    void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }
    void InsertColumn(int column, ListColumn info)
    {
        // The first column takes the place of the items' own one.
        const bool grows = !columns.empty();
        if (grows)
            beginInsertColumns(QModelIndex(), column, column);
        columns.insert(columns.begin() + column, std::move(info));
        if (grows)
            endInsertColumns();
        emit headerDataChanged(Qt::Horizontal, column, column);
        if (!items.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
};

class ListView;
ListView* ListOf(HWND window);

// What lies under a point of the client area: the row (-1 for none) and the column.
struct RowHit {
    int item;
    int subItem;
};

// Owner-drawn rows: the parent draws each one (WM_DRAWITEM, handed back to the
// list's object) at the height it answered to WM_MEASUREITEM. Other lists' rows
// are Qt's.
class RowDelegate final : public QStyledItemDelegate {
public:
    explicit RowDelegate(ListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ListView* m_view;
};

class ListView final : public MessageWidget<QTreeView> {
public:
    ListView(HWND window, QWidget* parent);

    ListModel model;
    RowDelegate delegate{this};
    // The height WM_MEASUREITEM answered, for owner-drawn rows.
    int measuredHeight = 1;
    bool created = false;
    // Each row's state as the parent was last told it (LVIS_SELECTED, LVIS_FOCUSED).
    std::vector<UINT> toldStates;
    // While set, state changes are taken as they are without telling the parent.
    bool quiet = false;

    bool OwnerDrawn() const { return m_window && (m_window->style & LVS_OWNERDRAWFIXED); }
    QModelIndex Row(int row) const { return model.index(row, 0); }
    void Settle() { executeDelayedItemsLayout(); }

    void InsertRow(int row, ListItem item);
    // Rows that go are no change of state either; the rows left keep theirs.
    void RemoveRow(int row);
    void RemoveAllRows();
    void InsertColumn(int column, ListColumn info);
    void SetColumnWidth(int column, int width);
    UINT State(int row) const;
    void SetState(int row, UINT state, UINT mask);
    void SetStateOfAll(UINT state, UINT mask);
    QRect RowRect(int row);
    void MeasureRows();
    void UpdateScrollBars();
    RowHit HitTest(QPoint point) const;
    // Tells the parent of every row whose state differs from what it was last
    // told (LVN_ITEMCHANGED), rows losing a state first, as the toolkit's list
    // does; however the change came: mouse, keys or messages.
    void NotifyStateChanges();

    // Mouse events come through the viewport, which is the client area.
    QPoint ClientPoint(QPointF position) const override { return position.toPoint(); }
    // Right of the last column lies no row, as in the toolkit's report view.
    QModelIndex indexAt(const QPoint& point) const override
    {
        if (point.x() >= header()->length() - header()->offset())
            return QModelIndex();
        return QTreeView::indexAt(point);
    }

protected:
    bool OwnerPaints() const override { return false; }
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int ContentHeight();
    void NotifyMoved();
    // False when the window went while the parent handled it.
    bool SendItemChanged(int row, UINT newState, UINT oldState);
};

ListView* ListOf(HWND window)
{
    const WindowHandle* handle = LiveWindow(window);
    return handle ? dynamic_cast<ListView*>(handle->widget.data()) : nullptr;
}

RowDelegate::RowDelegate(ListView* view) : QStyledItemDelegate(view), m_view(view) {}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const HWND window = m_view->m_window;
    if (!m_view->OwnerDrawn()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (!window->parent)
        return;
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_LISTVIEW;
    item.CtlID = static_cast<UINT>(window->id);
    item.itemID = static_cast<UINT>(index.row());
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ((option.state & QStyle::State_Selected) ? ODS_SELECTED : 0) |
                     ((option.state & QStyle::State_HasFocus) ? ODS_FOCUS : 0) |
                     ((option.state & QStyle::State_Enabled) ? 0 : ODS_DISABLED);
    item.hwndItem = window;
    item.rcItem = ToRect(option.rect);
    item.itemData = static_cast<ULONG_PTR>(m_view->model.items[static_cast<std::size_t>(index.row())].data);
    item.hDC = CreatePainterDC(painter);
    SendMessageW(window->parent, WM_DRAWITEM, static_cast<WPARAM>(window->id), reinterpret_cast<LPARAM>(&item));
    ReleasePainterDC(item.hDC);
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_view->OwnerDrawn())
        return QStyledItemDelegate::sizeHint(option, index);
    return QSize(m_view->header()->length(), m_view->measuredHeight);
}

ListView::ListView(HWND window, QWidget* parent) : MessageWidget(window, parent)
{
    setModel(&model);
    setItemDelegate(&delegate);
    setHeaderHidden((window->style & LVS_NOCOLUMNHEADER) != 0);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(0);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->resizeSection(0, 0);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode((window->style & LVS_SINGLESEL) ? SingleSelection : ExtendedSelection);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy((window->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    // The border is the window's own (drawn in event()); the frame keeps its room.
    setFrameStyle(QFrame::Panel | QFrame::Plain);
    setLineWidth(BorderWidth(window));
    // No row has the keyboard until one is given it: a list that gets the focus
    // leaves its rows as they are, and the first arrow goes to the first row.
    setCurrentIndex(QModelIndex());
    QObject::connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { NotifyStateChanges(); });
    QObject::connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { NotifyStateChanges(); });
}

void ListView::NotifyStateChanges()
{
    if (quiet)
        return;
    // Two passes: first the rows that lose a state, then those that only gain.
    for (const bool losing : {true, false}) {
        for (int row = 0; row < static_cast<int>(toldStates.size()) && model.ValidRow(row); ++row) {
            const UINT before = toldStates[static_cast<std::size_t>(row)];
            const UINT now = State(row);
            if (now == before || ((before & ~now) != 0) != losing)
                continue;
            toldStates[static_cast<std::size_t>(row)] = now;
            if (!SendItemChanged(row, now, before))
                return;
        }
    }
}

bool ListView::SendItemChanged(int row, UINT newState, UINT oldState)
{
    const HWND window = m_window;
    if (!window || !window->parent)
        return true;
    NMLISTVIEW change{};
    change.hdr.hwndFrom = window;
    change.hdr.idFrom = static_cast<UINT_PTR>(window->id);
    change.hdr.code = LVN_ITEMCHANGED;
    change.iItem = row;
    change.iSubItem = 0;
    change.uNewState = newState;
    change.uOldState = oldState;
    change.uChanged = LVIF_STATE;
    change.lParam = model.items[static_cast<std::size_t>(row)].data;
    SendMessageW(window->parent, WM_NOTIFY, static_cast<WPARAM>(window->id), reinterpret_cast<LPARAM>(&change));
    return LiveWindow(window) && ListOf(window) == this;
}

bool ListView::event(QEvent* event)
{
    const bool result = QTreeView::event(event);
    if (!m_window)
        return result;
    if (event->type() == QEvent::Paint) {
        QPainter painter(this);
        DrawNonClient(painter, m_window, rect());
    } else if (event->type() == QEvent::Resize && created) {
        NotifyMoved();
    }
    return result;
}

// A move or resize of the window reaches it as WM_WINDOWPOSCHANGED.
void ListView::NotifyMoved()
{
    const QRect rect = WindowRectInParent(m_window);
    WINDOWPOS position{};
    position.hwnd = m_window;
    position.x = rect.x();
    position.y = rect.y();
    position.cx = rect.width();
    position.cy = rect.height();
    position.flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE;
    SendMessageW(m_window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
}

QItemSelectionModel::SelectionFlags ListView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    QItemSelectionModel::SelectionFlags flags = QTreeView::selectionCommand(index, event);
    // Shift without Control selects from the anchor to the row and nothing else,
    // as the toolkit's lists do; Qt keeps what was selected before.
    if (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
        const Qt::KeyboardModifiers modifiers = static_cast<const QInputEvent*>(event)->modifiers();
        if ((modifiers & Qt::ShiftModifier) && !(modifiers & Qt::ControlModifier) &&
            (flags & QItemSelectionModel::Current))
            flags |= QItemSelectionModel::Clear;
    }
    return flags;
}

// The second press selects as the first did, then the parent hears of the
// double click with the row under the pointer (-1 for none).
void ListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    const HWND window = m_window;
    if (event->button() != Qt::LeftButton || !LiveWindow(window) || !window->parent)
        return;
    const QPoint point = event->position().toPoint();
    const RowHit hit = HitTest(point);
    NMITEMACTIVATE activate{};
    activate.hdr.hwndFrom = window;
    activate.hdr.idFrom = static_cast<UINT_PTR>(window->id);
    activate.hdr.code = NM_DBLCLK;
    activate.iItem = hit.item;
    activate.iSubItem = hit.subItem;
    activate.ptAction = POINT{point.x(), point.y()};
    SendMessageW(window->parent, WM_NOTIFY, static_cast<WPARAM>(window->id), reinterpret_cast<LPARAM>(&activate));
}

RowHit ListView::HitTest(QPoint point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return RowHit{-1, 0};
    return RowHit{index.row(), std::max(0, header()->logicalIndexAt(point.x()))};
}

// Delete and Insert are told to the parent (LVN_KEYDOWN) before the view
// takes the key, as the toolkit's list tells every key.
void ListView::keyPressEvent(QKeyEvent* event)
{
    WORD key = 0;
    if (event->key() == Qt::Key_Delete)
        key = VK_DELETE;
    else if (event->key() == Qt::Key_Insert)
        key = VK_INSERT;
    const HWND window = m_window;
    if (key != 0 && window && window->parent) {
        NMLVKEYDOWN down{};
        down.hdr.hwndFrom = window;
        down.hdr.idFrom = static_cast<UINT_PTR>(window->id);
        down.hdr.code = LVN_KEYDOWN;
        down.wVKey = key;
        SendMessageW(window->parent, WM_NOTIFY, static_cast<WPARAM>(window->id), reinterpret_cast<LPARAM>(&down));
        if (!LiveWindow(window) || ListOf(window) != this)
            return;
    }
    QTreeView::keyPressEvent(event);
}

void ListView::RemoveRow(int row)
{
    quiet = true;
    model.RemoveRow(row);
    toldStates.erase(toldStates.begin() + row);
    for (int left = 0; left < static_cast<int>(toldStates.size()); ++left)
        toldStates[static_cast<std::size_t>(left)] = State(left);
    quiet = false;
}

void ListView::RemoveAllRows()
{
    quiet = true;
    model.RemoveAllRows();
    toldStates.clear();
    setCurrentIndex(QModelIndex());
    quiet = false;
}

// A new row is no change of state: the parent hears of none.
void ListView::InsertRow(int row, ListItem item)
{
    quiet = true;
    model.InsertRow(row, std::move(item));
    toldStates.insert(toldStates.begin() + row, State(row));
    quiet = false;
    if (OwnerDrawn())
        setFirstColumnSpanned(row, QModelIndex(), true);
}

void ListView::InsertColumn(int column, ListColumn info)
{
    const int width = info.width;
    model.InsertColumn(column, std::move(info));
    SetColumnWidth(column, width);
}

void ListView::SetColumnWidth(int column, int width)
{
    header()->resizeSection(column, width);
}

UINT ListView::State(int row) const
{
    const QModelIndex index = Row(row);
    return (selectionModel()->isSelected(index) ? LVIS_SELECTED : 0u) |
           (currentIndex().isValid() && currentIndex().row() == row ? LVIS_FOCUSED : 0u);
}

// Only one row has LVIS_FOCUSED: it is the view's current row.
void ListView::SetState(int row, UINT state, UINT mask)
{
    const QModelIndex index = Row(row);
    if (mask & LVIS_SELECTED) {
        selectionModel()->select(index, ((state & LVIS_SELECTED) ? QItemSelectionModel::Select
                                                                  : QItemSelectionModel::Deselect) |
                                            QItemSelectionModel::Rows);
    }
    if (mask & LVIS_FOCUSED) {
        if (state & LVIS_FOCUSED)
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        else if (currentIndex().isValid() && currentIndex().row() == row)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

// Focusing every row at once leaves no row focused in particular.
void ListView::SetStateOfAll(UINT state, UINT mask)
{
    if ((mask & LVIS_SELECTED) && !model.items.empty()) {
        const QItemSelection all(model.index(0, 0), model.index(model.rowCount() - 1, model.columnCount() - 1));
        selectionModel()->select(all, (state & LVIS_SELECTED) ? QItemSelectionModel::Select
                                                              : QItemSelectionModel::Deselect);
    }
    if ((mask & LVIS_FOCUSED) && !(state & LVIS_FOCUSED))
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

// The row's bounds in client coordinates: from the first column's left edge to
// the last one's right edge.
QRect ListView::RowRect(int row)
{
    Settle();
    const QRect place = visualRect(Row(row));
    return QRect(columnViewportPosition(0), place.top(), header()->length(), place.height());
}

int DefaultRowHeight(const WindowHandle* handle)
{
    return QFontMetrics(FontOf(handle->font)).height() + 2;
}

// Owner-drawn rows all have the height the parent answers to WM_MEASUREITEM.
void ListView::MeasureRows()
{
    const HWND window = m_window;
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_LISTVIEW;
    measure.CtlID = static_cast<UINT>(window->id);
    measure.itemHeight = static_cast<UINT>(DefaultRowHeight(window));
    if (OwnerDrawn() && window->parent)
        SendMessageW(window->parent, WM_MEASUREITEM, static_cast<WPARAM>(window->id),
                     reinterpret_cast<LPARAM>(&measure));
    if (ListOf(window) != this)
        return;
    measuredHeight = std::max(1, static_cast<int>(std::min<UINT>(measure.itemHeight, 0x7FFF)));
    doItemsLayout();
}

int ListView::ContentHeight()
{
    Settle();
    return model.items.empty() ? 0 : model.rowCount() * rowHeight(Row(0));
}

// A scroll bar for each direction in which the rows or the columns do not fit
// within the border. The bars stand in the frame wherever the style still has
// WS_VSCROLL or WS_HSCROLL after WM_NCCALCSIZE, which the window's object sees
// first and may take a bar away in.
void ListView::UpdateScrollBars()
{
    const HWND window = m_window;
    const int border = BorderWidth(window);
    const int width = this->width() - 2 * border;
    const int height = this->height() - 2 * border - (isHeaderHidden() ? 0 : header()->sizeHint().height());
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int contentHeight = ContentHeight();
    const int contentWidth = header()->length();
    const bool vertical = contentHeight > height;
    const bool horizontal = contentWidth > width - (vertical ? extent : 0);
    const auto show = [&](bool withVertical, bool withHorizontal) {
        window->style = (window->style & ~(WS_VSCROLL | WS_HSCROLL)) | (withVertical ? WS_VSCROLL : 0) |
                        (withHorizontal ? WS_HSCROLL : 0);
        RecalculateNonClient(window);
        return ListOf(window) == this;
    };
    if (!show(vertical, horizontal))
        return;
    // A horizontal bar that the window let stand takes height from the rows.
    if (!vertical && (window->style & WS_HSCROLL) && contentHeight > height - extent && !show(true, true))
        return;
    setVerticalScrollBarPolicy((window->style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy((window->style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

QWidget* CreateListView(HWND window, QWidget* parent)
{
    return new ListView(window, parent);
}

// The window procedure: a named handler for each message the class handles.

int IndexOf(WPARAM wParam)
{
    return static_cast<int>(static_cast<std::intptr_t>(wParam));
}

LRESULT OnCreate(ListView& list, WPARAM, LPARAM)
{
    const HWND window = list.m_window;
    list.MeasureRows();
    if (ListOf(window) != &list)
        return 0;
    list.created = true;
    list.UpdateScrollBars();
    return 0;
}

LRESULT OnNcCalcSize(ListView& list, WPARAM wParam, LPARAM lParam)
{
    const HWND window = list.m_window;
    CommonWindowProc(window, WM_NCCALCSIZE, wParam, lParam);
    if (auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)) {
        RECT& rect = params->rgrc[0];
        const int extent = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
        if (window->style & WS_VSCROLL)
            rect.right = std::max(rect.left, rect.right - extent);
        if (window->style & WS_HSCROLL)
            rect.bottom = std::max(rect.top, rect.bottom - extent);
    }
    return 0;
}

LRESULT OnWindowPosChanged(ListView& list, WPARAM, LPARAM)
{
    const HWND window = list.m_window;
    if (list.OwnerDrawn())
        list.MeasureRows();
    if (ListOf(window) == &list)
        list.UpdateScrollBars();
    return 0;
}

// Owner-drawn rows keep their height until the next WM_WINDOWPOSCHANGED.
LRESULT OnSetFont(ListView& list, WPARAM wParam, LPARAM lParam)
{
    const HWND window = list.m_window;
    const LRESULT result = CommonWindowProc(window, WM_SETFONT, wParam, lParam);
    if (!list.OwnerDrawn() && ListOf(window) == &list) {
        list.MeasureRows();
        list.UpdateScrollBars();
    }
    return result;
}

// A press takes the focus, as the toolkit's list does, then selects (Qt's handling).
LRESULT OnLButtonDown(ListView& list, WPARAM wParam, LPARAM lParam)
{
    list.setFocus(Qt::MouseFocusReason);
    return CommonWindowProc(list.m_window, WM_LBUTTONDOWN, wParam, lParam);
}

LRESULT OnGetItemCount(ListView& list, WPARAM, LPARAM)
{
    return static_cast<LRESULT>(list.model.items.size());
}

LRESULT OnInsertItem(ListView& list, WPARAM, LPARAM lParam)
{
    const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
    if (!item || item->iSubItem != 0)
        return -1;
    const int row = std::clamp(item->iItem, 0, static_cast<int>(list.model.items.size()));
    ListItem added;
    added.SetText(0, (item->mask & LVIF_TEXT) ? item->pszText : nullptr);
    if (item->mask & LVIF_PARAM)
        added.data = item->lParam;
    if (item->mask & LVIF_IMAGE)
        added.image = item->iImage;
    list.InsertRow(row, std::move(added));
    if (item->mask & LVIF_STATE)
        list.SetState(row, item->state & item->stateMask, item->stateMask);
    list.UpdateScrollBars();
    return row;
}

LRESULT OnDeleteItem(ListView& list, WPARAM wParam, LPARAM)
{
    const int row = IndexOf(wParam);
    if (!list.model.ValidRow(row))
        return FALSE;
    list.RemoveRow(row);
    list.UpdateScrollBars();
    return TRUE;
}

LRESULT OnDeleteAllItems(ListView& list, WPARAM, LPARAM)
{
    list.RemoveAllRows();
    list.UpdateScrollBars();
    return TRUE;
}

LRESULT OnGetItem(ListView& list, WPARAM, LPARAM lParam)
{
    auto* item = reinterpret_cast<LVITEMW*>(lParam);
    if (!item || !list.model.ValidRow(item->iItem))
        return FALSE;
    const ListItem& row = list.model.items[static_cast<std::size_t>(item->iItem)];
    if (item->mask & LVIF_TEXT)
        CopyText(row.Text(item->iSubItem), item->pszText, item->cchTextMax);
    if (item->mask & LVIF_STATE)
        item->state = list.State(item->iItem) & item->stateMask;
    if (item->mask & LVIF_PARAM)
        item->lParam = row.data;
    if (item->mask & LVIF_IMAGE)
        item->iImage = row.image;
    return TRUE;
}

LRESULT OnGetItemText(ListView& list, WPARAM wParam, LPARAM lParam)
{
    auto* item = reinterpret_cast<LVITEMW*>(lParam);
    const int row = IndexOf(wParam);
    if (!item || !list.model.ValidRow(row))
        return 0;
    return CopyText(list.model.items[static_cast<std::size_t>(row)].Text(item->iSubItem), item->pszText,
                    item->cchTextMax);
}

LRESULT OnSetItemText(ListView& list, WPARAM wParam, LPARAM lParam)
{
    const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
    const int row = IndexOf(wParam);
    if (!item || !list.model.ValidRow(row))
        return FALSE;
    list.model.items[static_cast<std::size_t>(row)].SetText(item->iSubItem, item->pszText);
    list.model.RowChanged(row);
    return TRUE;
}

// Row -1 changes every row.
LRESULT OnSetItemState(ListView& list, WPARAM wParam, LPARAM lParam)
{
    const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
    const int row = IndexOf(wParam);
    if (!item || (row != -1 && !list.model.ValidRow(row)))
        return FALSE;
    if (row == -1)
        list.SetStateOfAll(item->state, item->stateMask);
    else
        list.SetState(row, item->state, item->stateMask);
    return TRUE;
}

LRESULT OnGetItemState(ListView& list, WPARAM wParam, LPARAM lParam)
{
    const int row = IndexOf(wParam);
    return list.model.ValidRow(row) ? static_cast<LRESULT>(list.State(row) & static_cast<UINT>(lParam)) : 0;
}

LRESULT OnGetNextItem(ListView& list, WPARAM wParam, LPARAM lParam)
{
    const int start = IndexOf(wParam);
    const auto flags = static_cast<UINT>(lParam);
    const UINT wanted = ((flags & LVNI_SELECTED) ? LVIS_SELECTED : 0u) | ((flags & LVNI_FOCUSED) ? LVIS_FOCUSED : 0u);
    const bool upward = (flags & LVNI_ABOVE) != 0;
    const int step = upward ? -1 : 1;
    for (int row = upward ? start - 1 : std::max(-1, start) + 1; list.model.ValidRow(row); row += step) {
        if ((list.State(row) & wanted) == wanted)
            return row;
    }
    return -1;
}

LRESULT OnInsertColumn(ListView& list, WPARAM wParam, LPARAM lParam)
{
    const auto* info = reinterpret_cast<const LVCOLUMNW*>(lParam);
    if (!info)
        return -1;
    const int column = std::clamp(IndexOf(wParam), 0, static_cast<int>(list.model.columns.size()));
    ListColumn added;
    if (info->mask & LVCF_FMT)
        added.format = info->fmt;
    if (info->mask & LVCF_WIDTH)
        added.width = std::max(0, info->cx);
    if ((info->mask & LVCF_TEXT) && info->pszText)
        added.heading = info->pszText;
    added.subItem = (info->mask & LVCF_SUBITEM) ? info->iSubItem : column;
    list.InsertColumn(column, std::move(added));
    list.UpdateScrollBars();
    return column;
}

LRESULT OnGetColumn(ListView& list, WPARAM wParam, LPARAM lParam)
{
    auto* info = reinterpret_cast<LVCOLUMNW*>(lParam);
    const int index = IndexOf(wParam);
    if (!info || !list.model.ValidColumn(index))
        return FALSE;
    const ListColumn& column = list.model.columns[static_cast<std::size_t>(index)];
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

LRESULT OnGetColumnWidth(ListView& list, WPARAM wParam, LPARAM)
{
    const int index = IndexOf(wParam);
    return list.model.ValidColumn(index) ? list.model.columns[static_cast<std::size_t>(index)].width : 0;
}

LRESULT OnGetItemRect(ListView& list, WPARAM wParam, LPARAM lParam)
{
    auto* rect = reinterpret_cast<RECT*>(lParam);
    const int row = IndexOf(wParam);
    if (!rect || !list.model.ValidRow(row))
        return FALSE;
    *rect = ToRect(list.RowRect(row));
    return TRUE;
}

LRESULT OnEnsureVisible(ListView& list, WPARAM wParam, LPARAM lParam)
{
    const int row = IndexOf(wParam);
    if (!list.model.ValidRow(row))
        return FALSE;
    const bool partialOK = lParam != 0;
    if (!(partialOK && list.RowRect(row).intersects(list.viewport()->rect())))
        list.scrollTo(list.Row(row), QAbstractItemView::EnsureVisible);
    return TRUE;
}

LRESULT OnGetTopIndex(ListView& list, WPARAM, LPARAM)
{
    list.Settle();
    return list.verticalScrollBar()->value();
}

LRESULT ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ListView* list = ListOf(window);
    if (!list)
        return 0;
    switch (message) {
    case WM_CREATE: return OnCreate(*list, wParam, lParam);
    case WM_NCCALCSIZE: return OnNcCalcSize(*list, wParam, lParam);
    case WM_WINDOWPOSCHANGED: return OnWindowPosChanged(*list, wParam, lParam);
    case WM_SETFONT: return OnSetFont(*list, wParam, lParam);
    case WM_LBUTTONDOWN: return OnLButtonDown(*list, wParam, lParam);
    case LVM_GETITEMCOUNT: return OnGetItemCount(*list, wParam, lParam);
    case LVM_INSERTITEMW: return OnInsertItem(*list, wParam, lParam);
    case LVM_DELETEITEM: return OnDeleteItem(*list, wParam, lParam);
    case LVM_DELETEALLITEMS: return OnDeleteAllItems(*list, wParam, lParam);
    case LVM_GETITEMW: return OnGetItem(*list, wParam, lParam);
    case LVM_GETITEMTEXTW: return OnGetItemText(*list, wParam, lParam);
    case LVM_SETITEMTEXTW: return OnSetItemText(*list, wParam, lParam);
    case LVM_SETITEMSTATE: return OnSetItemState(*list, wParam, lParam);
    case LVM_GETITEMSTATE: return OnGetItemState(*list, wParam, lParam);
    case LVM_GETNEXTITEM: return OnGetNextItem(*list, wParam, lParam);
    case LVM_INSERTCOLUMNW: return OnInsertColumn(*list, wParam, lParam);
    case LVM_GETCOLUMNW: return OnGetColumn(*list, wParam, lParam);
    case LVM_GETCOLUMNWIDTH: return OnGetColumnWidth(*list, wParam, lParam);
    case LVM_GETITEMRECT: return OnGetItemRect(*list, wParam, lParam);
    case LVM_ENSUREVISIBLE: return OnEnsureVisible(*list, wParam, lParam);
    case LVM_GETTOPINDEX: return OnGetTopIndex(*list, wParam, lParam);
    default: return UnhandledMessage(window, message, wParam, lParam, LVM_FIRST, LVM_FIRST + 0xFF);
    }
}

} // namespace

void RegisterListViewClass()
{
    RegisterWindowClass({WC_LISTVIEWW, &CreateListView, &ListViewProc});
}

} // namespace platform::detail
