#include "app/QuorvaneApp.h"

#include "services/MediaControls.h"
#include "ui/QuorvaneDlg.h"

CQuorvaneApp theApp;

namespace {
// How long a second start waits for the first one to answer on the bus.
constexpr int kRaiseWaitMs = 3000;
}

BEGIN_MESSAGE_MAP(CQuorvaneApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CQuorvaneApp::CQuorvaneApp() : m_gdiplusToken(0)
{
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

CQuorvaneApp::~CQuorvaneApp() = default;

BOOL CQuorvaneApp::InitInstance()
{
    // One player at a time: a second start brings the first one's window
    // forward and ends before it reads or writes any settings.
    if (!ClaimSingleInstance(kDesktopName)) {
        RaiseRunningInstance(kDesktopName, kRaiseWaitMs);
        return FALSE;
    }

    INITCOMMONCONTROLSEX initCtrls;
    initCtrls.dwSize = sizeof(initCtrls);
    initCtrls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&initCtrls);

    CWinApp::InitInstance();

    CShellManager* pShellManager = new CShellManager;
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
    SetRegistryKey(u"Quorvane");

    Gdiplus::GdiplusStartup(&m_gdiplusToken, &m_gdiplusStartupInput, nullptr);
    {
        CQuorvaneDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        delete pShellManager;
        m_pMainWnd = nullptr;
    }
    return FALSE;
}

int CQuorvaneApp::ExitInstance()
{
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
    return CWinApp::ExitInstance();
}
