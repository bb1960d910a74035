#pragma once
// Binding of a window's controls to its control objects (UpdateData,
// DoDataExchange).
#include "platform/CWnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Attaches control to the child window with the id (once; later calls leave
// it bound).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
