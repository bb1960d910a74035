/*
 * Edits one block in a modal dialog: OnInitDialog writes the given block into the fields, and OnOK
 * turns them back into a block with ReadFields, then looks for an overlap with the rest of the
 * schedule. Whatever fails on the way goes through Refuse and leaves the dialog open with the
 * fields as typed. The stored block is replaced only after both checks pass, so after a cancel
 * GetBlock still gives the original. Adding and changing differ in the editing index, which is
 * empty for a new block.
 */
#include "ui/ScheduleBlockDlg.h"

#include "platform/CWinApp.h"
#include "player/ScheduleText.h"
#include "ui/ResourceIds.h"
#include "ui/ScheduleBlockText.h"

#include <cctype>
#include <utility>

namespace {

// Blanks at the ends are dropped and at most three characters may remain, which also keeps the
// number at 999 or below. "100" passes and "007" reads as 7, while "101", "-5", "1 0" and a blank
// field give none.
std::optional<int> ParseVolume(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos || last - first >= 3)
        return std::nullopt;
    int volume = 0;
    for (std::size_t i = first; i <= last; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        volume = volume * 10 + (text[i] - '0');
    }
    if (volume > 100)
        return std::nullopt;
    return volume;
}

// Polish quotation marks show where the typed text begins and ends, so an empty field appears in
// the message as an empty pair.
CString Quoted(const std::string& text)
{
    return CString(u"\u201E") + FromUtf8(text) + CString(u"\u201D");
}

std::string FieldText(CWnd& field)
{
    CString text;
    field.GetWindowTextW(text);
    return ToUtf8(text);
}

} // namespace

// The block and the names become the dialog's own, but the schedule is kept by reference and must
// outlive the dialog.
CScheduleBlockDlg::CScheduleBlockDlg(const ScheduleBlock& block, const Schedule& schedule,
                                     std::optional<std::size_t> editing, std::vector<std::string> channelNames,
                                     CWnd* parent)
    : CDialogEx(IDD_SCHEDULE_BLOCK, parent),
      m_block(block),
      m_schedule(schedule),
      m_editing(editing),
      m_channelNames(std::move(channelNames))
{
}

CScheduleBlockDlg::~CScheduleBlockDlg() = default;

void CScheduleBlockDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    // The boxes are reached by counting up from Monday's id, so the weekdays' ids must stay
    // consecutive and in day order: day 2 is 1033.
    for (int day = 0; day < schedule::kDaysPerWeek; ++day)
        DDX_Control(pDX, IDC_BLOCK_MONDAY + day, m_chkDays[day]);
    DDX_Control(pDX, IDC_BLOCK_START_CAPTION, m_lblStart);
    DDX_Control(pDX, IDC_BLOCK_START, m_editStart);
    DDX_Control(pDX, IDC_BLOCK_END_CAPTION, m_lblEnd);
    DDX_Control(pDX, IDC_BLOCK_END, m_editEnd);
    DDX_Control(pDX, IDC_BLOCK_CHANNEL_CAPTION, m_lblChannel);
    DDX_Control(pDX, IDC_BLOCK_CHANNEL, m_comboChannel);
    DDX_Control(pDX, IDC_BLOCK_VOLUME_CAPTION, m_lblVolume);
    DDX_Control(pDX, IDC_BLOCK_VOLUME, m_editVolume);
}

BEGIN_MESSAGE_MAP(CScheduleBlockDlg, CDialogEx)
END_MESSAGE_MAP()

BOOL CScheduleBlockDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // Each field is named by its caption, whose letter also reaches it.
    SetAccessibleLabel(m_editStart, m_lblStart);
    SetAccessibleLabel(m_editEnd, m_lblEnd);
    SetAccessibleLabel(m_comboChannel, m_lblChannel);
    SetAccessibleLabel(m_editVolume, m_lblVolume);

    for (int day = 0; day < schedule::kDaysPerWeek; ++day)
        m_chkDays[day].SetCheck((m_block.weekdays & schedule::WeekdayBit(day)) ? BST_CHECKED : BST_UNCHECKED);
    m_editStart.SetWindowTextW(FromUtf8(FormatMinuteOfDay(m_block.startMinute)));
    m_editEnd.SetWindowTextW(FromUtf8(FormatMinuteOfDay(m_block.endMinute)));
    // Row order is channel order, because ReadFields takes the selected row as the channel number.
    // A row without a name still gets its entry: row 4 reads "channel 5".
    for (std::size_t row = 0; row < schedule::kChannelCount; ++row) {
        const std::string name =
            row < m_channelNames.size() ? m_channelNames[row] : "channel " + std::to_string(row + 1);
        m_comboChannel.AddString(FromUtf8(name));
    }
    m_comboChannel.SetCurSel(m_block.channel);
    m_editVolume.SetWindowTextW(FromUtf8(std::to_string(m_block.volume)));
    return TRUE;
}

void CScheduleBlockDlg::Refuse(const CString& text, CWnd& field)
{
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    field.SetFocus();
}

// The checks stop at the first field that fails, so a person is told of one problem at a time and
// the focus has one place to go.
std::optional<ScheduleBlock> CScheduleBlockDlg::ReadFields()
{
    ScheduleBlock block;
    for (int day = 0; day < schedule::kDaysPerWeek; ++day) {
        if (m_chkDays[day].GetCheck() == BST_CHECKED)
            block.weekdays |= schedule::WeekdayBit(day);
    }
    if (block.weekdays == 0) {
        Refuse(u"Zaznacz co najmniej jeden dzień tygodnia.", m_chkDays[0]);
        return std::nullopt;
    }
    const std::string start = FieldText(m_editStart);
    const std::optional<int> startMinute = ParseTimeOfDay(start);
    if (!startMinute) {
        Refuse(CString(u"Godzina rozpoczęcia ") + Quoted(start) +
                   CString(u" jest nieczytelna. Wpisz ją jako GG:MM, np. 20:00."),
               m_editStart);
        return std::nullopt;
    }
    const std::string end = FieldText(m_editEnd);
    const std::optional<int> endMinute = ParseTimeOfDay(end);
    if (!endMinute) {
        Refuse(CString(u"Godzina zakończenia ") + Quoted(end) +
                   CString(u" jest nieczytelna. Wpisz ją jako GG:MM, np. 02:00."),
               m_editEnd);
        return std::nullopt;
    }
    // Only equal times are refused. An end before the start is kept, as in 20:00-02:00, which
    // gives 1200 and 120: such a block runs past midnight.
    if (*endMinute == *startMinute) {
        Refuse(u"Godzina zakończenia jest taka sama jak godzina rozpoczęcia. Blok musi trwać co najmniej minutę.",
               m_editEnd);
        return std::nullopt;
    }
    block.startMinute = *startMinute;
    block.endMinute = *endMinute;
    block.channel = m_comboChannel.GetCurSel();
    // With nothing selected GetCurSel gives -1, which the lower bound catches.
    if (block.channel < 0 || block.channel >= schedule::kChannelCount) {
        Refuse(u"Wybierz kanał.", m_comboChannel);
        return std::nullopt;
    }
    const std::string volumeText = FieldText(m_editVolume);
    const std::optional<int> volume = ParseVolume(volumeText);
    if (!volume) {
        Refuse(CString(u"Głośność ") + Quoted(volumeText) + CString(u" jest nieczytelna. Wpisz liczbę od 0 do 100."),
               m_editVolume);
        return std::nullopt;
    }
    block.volume = *volume;
    return block;
}

void CScheduleBlockDlg::OnOK()
{
    const std::optional<ScheduleBlock> block = ReadFields();
    if (!block)
        return;
    // Passing m_editing leaves the block being changed out of the search; otherwise moving
    // 09:00-17:00 to 10:00-18:00 would meet its own stored version.
    if (const auto met = m_schedule.FindOverlap(*block, m_editing)) {
        const ScheduleBlock& other = m_schedule.Blocks()[*met];
        Refuse(CString(u"Ten blok nachodzi na blok ") + Quoted(BlockDaysText(other) + ' ' + BlockHoursText(other)) +
                   CString(u". Zmień dni lub godziny jednego z nich."),
               m_editStart);
        return;
    }
    // Stored before the dialog ends, since the caller reads it through GetBlock once DoModal has
    // returned.
    m_block = *block;
    EndDialog(IDOK);
}
