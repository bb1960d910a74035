/*
 * Edits a copy of the week's schedule through a sorted list. Add, Edit and Remove change
 * m_schedule first and then call ShowBlocks, which rebuilds the rows, the selection and the line
 * about the next change. The rows are sorted while the blocks stay where the schedule has them, so
 * m_rowBlocks translates a row into a block index and must be rebuilt after every change. A change
 * the schedule refuses leaves the list as it was.
 */
#include "ui/ScheduleDlg.h"

#include "platform/CRect.h"
#include "player/LocalWeekTime.h"
#include "player/ScheduleText.h"
#include "ui/ResourceIds.h"
#include "ui/ScheduleBlockDlg.h"
#include "ui/ScheduleBlockText.h"

#include <algorithm>
#include <utility>

namespace {

// Days count from Monday as 0. Without any day the result is one past the last, so such a block
// sorts to the end.
int FirstWeekday(const ScheduleBlock& block)
{
    for (int day = 0; day < schedule::kDaysPerWeek; ++day) {
        if (block.weekdays & schedule::WeekdayBit(day))
            return day;
    }
    return schedule::kDaysPerWeek;
}

// A block new to the schedule: no day chosen yet, the usual opening hours.
ScheduleBlock NewBlock()
{
    ScheduleBlock block;
    block.weekdays = 0;
    block.startMinute = 9 * 60;
    block.endMinute = 17 * 60;
    block.channel = 0;
    block.volume = 100;
    return block;
}

enum Column { kDays, kHours, kChannel, kVolume };

} // namespace

// The schedule is copied, so the caller's own stays untouched while editing; the clock is held by
// reference and must outlive the dialog.
CScheduleDlg::CScheduleDlg(const Schedule& schedule, std::vector<std::string> channelNames, const WallClock& clock,
                           CWnd* parent)
    : CDialogEx(IDD_SCHEDULE, parent), m_schedule(schedule), m_channelNames(std::move(channelNames)), m_clock(clock)
{
}

CScheduleDlg::~CScheduleDlg() = default;

void CScheduleDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SCHEDULE_CAPTION, m_lblBlocks);
    DDX_Control(pDX, IDC_SCHEDULE_LIST, m_listBlocks);
    DDX_Control(pDX, IDC_SCHEDULE_ADD, m_btnAdd);
    DDX_Control(pDX, IDC_SCHEDULE_EDIT, m_btnEdit);
    DDX_Control(pDX, IDC_SCHEDULE_REMOVE, m_btnRemove);
    DDX_Control(pDX, IDC_SCHEDULE_NEXT, m_lblNext);
}

BEGIN_MESSAGE_MAP(CScheduleDlg, CDialogEx)
    ON_BN_CLICKED(IDC_SCHEDULE_ADD, &CScheduleDlg::OnBnClickedAdd)
    ON_BN_CLICKED(IDC_SCHEDULE_EDIT, &CScheduleDlg::OnBnClickedEdit)
    ON_BN_CLICKED(IDC_SCHEDULE_REMOVE, &CScheduleDlg::OnBnClickedRemove)
    ON_NOTIFY(NM_DBLCLK, IDC_SCHEDULE_LIST, &CScheduleDlg::OnDblclkBlocks)
    ON_NOTIFY(LVN_KEYDOWN, IDC_SCHEDULE_LIST, &CScheduleDlg::OnKeydownBlocks)
END_MESSAGE_MAP()

BOOL CScheduleDlg::OnInitDialog()
{
    // The base call attaches the controls to their members through DoDataExchange, so the list
    // cannot be filled before it.
    CDialogEx::OnInitDialog();
    SetAccessibleLabel(m_listBlocks, m_lblBlocks);
    CRect client;
    m_listBlocks.GetClientRect(&client);
    const int width = client.Width();
    m_listBlocks.InsertColumn(kDays, u"Days", LVCFMT_LEFT, width * 32 / 100);
    m_listBlocks.InsertColumn(kHours, u"Hours", LVCFMT_LEFT, width * 22 / 100);
    m_listBlocks.InsertColumn(kChannel, u"Channel", LVCFMT_LEFT, width * 32 / 100);
    // The last column takes what the other three leave of 32 + 22 + 32 = 86 percent. A width of
    // 400 gives 128, 88, 128 and 56, and rounding down cannot push the sum past the width.
    m_listBlocks.InsertColumn(kVolume, u"Volume", LVCFMT_LEFT, width - width * 86 / 100);
    ShowBlocks();
    return TRUE;
}

void CScheduleDlg::ShowBlocks(std::optional<std::size_t> selectBlock)
{
    const std::vector<ScheduleBlock>& blocks = m_schedule.Blocks();
    m_rowBlocks.resize(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
        m_rowBlocks[i] = i;
    // Indices are sorted, not blocks. A block on Wednesday and Friday is placed by its Wednesday,
    // and blocks with equal first day and start keep the schedule's order.
    std::stable_sort(m_rowBlocks.begin(), m_rowBlocks.end(), [&](std::size_t a, std::size_t b) {
        const int dayA = FirstWeekday(blocks[a]);
        const int dayB = FirstWeekday(blocks[b]);
        return dayA != dayB ? dayA < dayB : blocks[a].startMinute < blocks[b].startMinute;
    });

    m_listBlocks.DeleteAllItems();
    // The first row is selected unless selectBlock is met below; -1 marks an empty list, where
    // there is nothing to select.
    int selectRow = m_rowBlocks.empty() ? -1 : 0;
    for (std::size_t row = 0; row < m_rowBlocks.size(); ++row) {
        const ScheduleBlock& block = blocks[m_rowBlocks[row]];
        const int item = m_listBlocks.InsertItem(static_cast<int>(row), FromUtf8(BlockDaysText(block)));
        const auto channel = static_cast<std::size_t>(block.channel);
        const std::string name =
            channel < m_channelNames.size() ? m_channelNames[channel] : "channel " + std::to_string(channel + 1);
        m_listBlocks.SetItemText(item, kHours, FromUtf8(BlockHoursText(block)));
        m_listBlocks.SetItemText(item, kChannel, FromUtf8(name));
        m_listBlocks.SetItemText(item, kVolume, FromUtf8(std::to_string(block.volume)));
        // selectBlock counts in the schedule, not in rows, so it is compared with the index behind
        // the row.
        if (selectBlock && m_rowBlocks[row] == *selectBlock)
            selectRow = static_cast<int>(row);
    }
    if (selectRow >= 0) {
        m_listBlocks.SetItemState(selectRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_listBlocks.EnsureVisible(selectRow, FALSE);
    }
    ShowNextChange();
}

// The first text stays when the local time cannot be read or the schedule has no boundary.
// ShowBlocks makes the call, so the line holds as of the last rebuild and does not move on by
// itself while the dialog is open.
void CScheduleDlg::ShowNextChange()
{
    std::string text = "Next: nothing is scheduled";
    if (const auto now = ReadLocalWeekTime(m_clock.Now())) {
        if (const auto next = m_schedule.NextBoundary(now->weekday, now->minute))
            text = FormatNextChange(m_schedule, *next, m_channelNames);
    }
    m_lblNext.SetWindowTextW(FromUtf8(text));
}

// Gives an index into the schedule's blocks, which may differ from the row number because of the
// sort.
std::optional<std::size_t> CScheduleDlg::SelectedBlock() const
{
    const int row = m_listBlocks.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || static_cast<std::size_t>(row) >= m_rowBlocks.size())
        return std::nullopt;
    return m_rowBlocks[static_cast<std::size_t>(row)];
}

void CScheduleDlg::OnBnClickedAdd()
{
    CScheduleBlockDlg dlg(NewBlock(), m_schedule, std::nullopt, m_channelNames, this);
    if (dlg.DoModal() != IDOK)
        return;
    // The new block is taken as the last in Blocks(), and the selection follows it to whichever
    // row the sort gives it.
    if (m_schedule.Add(dlg.GetBlock()))
        ShowBlocks(m_schedule.Blocks().size() - 1);
    m_listBlocks.SetFocus();
}

void CScheduleDlg::OnBnClickedEdit()
{
    const std::optional<std::size_t> index = SelectedBlock();
    if (!index)
        return;
    // The block's dialog refers to m_schedule while it is open, so the schedule is changed only
    // after DoModal returns.
    CScheduleBlockDlg dlg(m_schedule.Blocks()[*index], m_schedule, index, m_channelNames, this);
    if (dlg.DoModal() != IDOK)
        return;
    if (m_schedule.Replace(*index, dlg.GetBlock()))
        ShowBlocks(index);
    m_listBlocks.SetFocus();
}

void CScheduleDlg::OnBnClickedRemove()
{
    const std::optional<std::size_t> index = SelectedBlock();
    if (!index)
        return;
    // The row has to be read before ShowBlocks, which deletes the rows and selects the first.
    const int row = m_listBlocks.GetNextItem(-1, LVNI_SELECTED);
    if (!m_schedule.Remove(*index))
        return;
    ShowBlocks();
    // The row below the removed one, or the new last, keeps the keyboard's place.
    const int rows = m_listBlocks.GetItemCount();
    if (rows > 0) {
        // With three rows and row 2 removed, the smaller of 2 and 1 selects row 1; with row 0
        // removed it stays 0.
        const int next = std::min(row, rows - 1);
        // Index -1 addresses every row, which clears the selection ShowBlocks has just put on the
        // first one.
        m_listBlocks.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        m_listBlocks.SetItemState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

void CScheduleDlg::OnDblclkBlocks(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    // A double click beside the rows carries item -1 and does nothing. Otherwise the edit goes by
    // the list's selection, not by this number.
    if (reinterpret_cast<LPNMITEMACTIVATE>(pNMHDR)->iItem >= 0)
        OnBnClickedEdit();
}

// Delete on the list removes the selected block, as the Remove button.
void CScheduleDlg::OnKeydownBlocks(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    // No selection needs checking here, as OnBnClickedRemove returns without one.
    if (reinterpret_cast<LPNMLVKEYDOWN>(pNMHDR)->wVKey == VK_DELETE)
        OnBnClickedRemove();
}
