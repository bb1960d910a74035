#pragma once
// One block of the week's schedule, to add or to change: its weekdays, start
// and end, channel and volume. OK takes the block only when it reads and
// meets no other block of the schedule; otherwise a box says why and the
// focus goes to the field to mend.
#include "platform/CDialog.h"
#include "platform/Controls.h"
#include "player/Schedule.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class CScheduleBlockDlg : public CDialogEx {
public:
    // The block shown first; schedule holds the blocks it must not meet, the
    // one at editing being the block changed (none when adding).
    CScheduleBlockDlg(const ScheduleBlock& block, const Schedule& schedule, std::optional<std::size_t> editing,
                      std::vector<std::string> channelNames, CWnd* parent = nullptr);
    ~CScheduleBlockDlg() override;

    // The block as OK took it.
    const ScheduleBlock& GetBlock() const { return m_block; }

    CButton m_chkDays[schedule::kDaysPerWeek];
    CStatic m_lblStart;
    CEdit m_editStart;
    CStatic m_lblEnd;
    CEdit m_editEnd;
    CStatic m_lblChannel;
    CComboBox m_comboChannel;
    CStatic m_lblVolume;
    CEdit m_editVolume;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    DECLARE_MESSAGE_MAP()

private:
    // The block the fields describe; none after telling why not.
    std::optional<ScheduleBlock> ReadFields();
    void Refuse(const CString& text, CWnd& field);

    ScheduleBlock m_block;
    const Schedule& m_schedule;
    std::optional<std::size_t> m_editing;
    std::vector<std::string> m_channelNames;
};
