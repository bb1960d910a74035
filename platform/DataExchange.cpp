// Dialog data exchange: UpdateData runs the window object's DoDataExchange,
// and DDX_Control attaches a control object to the dialog's child window of
// that id.
//
// Not supported: the exchange of values (DDX_Text, DDX_Check, ...) and
// validation (DDV_ functions); UpdateData always succeeds.
#include "platform/CWnd.h"
#include "platform/DataExchange.h"

#include "platform/detail/WindowQt.h"

using namespace platform::detail;

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (control.m_hWnd || !dx || !dx->m_pDlgWnd)
        return;
    if (HWND window = FindChild(dx->m_pDlgWnd->m_hWnd, id))
        control.SubclassWindow(window);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}
