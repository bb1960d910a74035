#pragma once
// The week's schedule to edit: its blocks listed by weekday and start, with
// Add, Edit and Remove, and a line telling when what plays next changes. The
// edits stay in the dialog's own copy; the caller takes it after OK.
#include "platform/CDialog.h"
#include "platform/CListCtrl.h"
#include "platform/Controls.h"
#include "player/Schedule.h"
#include "player/WallClock.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class CScheduleDlg : public CDialogEx {
public:
    // The next change is told as of clock's time; channels by their names in
    // list order.
    CScheduleDlg(const Schedule& schedule, std::vector<std::string> channelNames, const WallClock& clock,
                 CWnd* parent = nullptr);
    ~CScheduleDlg() override;

    // The schedule as edited.
    const Schedule& GetSchedule() const { return m_schedule; }

    CStatic m_lblBlocks;
    CListCtrl m_listBlocks;
    CButton m_btnAdd;
    CButton m_btnEdit;
    CButton m_btnRemove;
    CStatic m_lblNext;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnBnClickedAdd();
    afx_msg void OnBnClickedEdit();
    afx_msg void OnBnClickedRemove();
    afx_msg void OnDblclkBlocks(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnKeydownBlocks(NMHDR* pNMHDR, LRESULT* pResult);

    DECLARE_MESSAGE_MAP()

private:
    // Fills the list again, the row of block selected (none: the first).
    void ShowBlocks(std::optional<std::size_t> selectBlock = std::nullopt);
    void ShowNextChange();
    // The block of the selected row; none without one.
    std::optional<std::size_t> SelectedBlock() const;

    Schedule m_schedule;
    std::vector<std::string> m_channelNames;
    const WallClock& m_clock;
    // The block each row shows, in row order.
    std::vector<std::size_t> m_rowBlocks;
};
