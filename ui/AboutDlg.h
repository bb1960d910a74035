#pragma once
#include "platform/CDialog.h"

// The About box of the window menu.
class CAboutDlg : public CDialogEx {
public:
    CAboutDlg();
    ~CAboutDlg() override;

protected:
    DECLARE_MESSAGE_MAP()
};
