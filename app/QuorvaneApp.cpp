#include "app/QuorvaneApp.h"

#include "platform/LastError.h"
#include "player/FileProblemText.h"
#include "services/SingleInstance.h"
#include "ui/QuorvaneDlg.h"

CQuorvaneApp theApp;

namespace {
// How long a second start waits for the first one to answer on the bus.
constexpr int kRaiseWaitMs = 3000;

// Without a lock no start can tell whether another player runs: rather than
// risk two players at once, the user is told what stands in the way.
void TellUnsafeLock(const SingleInstanceClaim& claim)
{
    SetLastErrorFile(claim.error, claim.path);
    CString text(u"Nie można bezpiecznie sprawdzić, czy Quorvane już działa, więc program zostanie zamknięty.");
    AppendFileProblem(text, GetLastErrorFile(), GetLastError());
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

} // namespace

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
    const SingleInstanceClaim claim = ClaimSingleInstance(kDesktopName);
    if (claim.outcome == SingleInstanceClaim::Outcome::HeldByAnother) {
        RaiseRunningInstance(kDesktopName, kRaiseWaitMs);
        return FALSE;
    }
    if (claim.outcome == SingleInstanceClaim::Outcome::Unsafe) {
        TellUnsafeLock(claim);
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
