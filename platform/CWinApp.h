#pragma once
// The application object and the start-up services around it.
#include "platform/CWnd.h"
#include "platform/ProfileStore.h"

constexpr UINT ID_HELP = 0xE146;
constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

class CWinApp : public CCmdTarget {
public:
    // The one application object; its name, null here, becomes the executable's
    // file name without its extension.
    explicit CWinApp(LPCWSTR appName = nullptr);
    ~CWinApp() override;

    // The whole run of the application: TRUE goes on to the event loop until the
    // application quits, FALSE ends it. Either way ExitInstance follows.
    virtual BOOL InitInstance();
    // The process's exit code.
    virtual int ExitInstance();

    // From here on the profile operations store under company\<application name>.
    void SetRegistryKey(LPCWSTR company);
    UINT GetProfileIntW(LPCWSTR section, LPCWSTR entry, int defaultValue);
    CString GetProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue = nullptr);
    BOOL WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value);
    BOOL WriteProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR value);
    // The file the profile operations store in ("" before SetRegistryKey).
    CString GetProfileFilePath() const { return m_profile.GetFilePath(); }

    // The executable's icon resource at the standard icon size.
    HICON LoadIconW(UINT id) const;

    // ID_HELP's handler. There is no help to show.
    afx_msg void OnHelp() {}

    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_pszRegistryKey = nullptr;
    CWnd* m_pMainWnd = nullptr;
    // Kept for the record: Linux has no restart manager to register with.
    DWORD m_dwRestartManagerSupportFlags = 0;

private:
    CString m_appName;
    CString m_registryKey;
    ProfileStore m_profile;
};

CWinApp* AfxGetApp();
// The application's name (the executable's file name without its extension).
LPCWSTR AfxGetAppName();

// The entry point: makes the Qt application, runs the application object's
// InitInstance and ExitInstance and returns the exit code.
int AfxWinMain(int argc, char** argv);

// A modal message box over the active window, captioned with the application's
// name. Only MB_OK, with or without MB_ICONERROR, is offered. Returns IDOK.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);

// The shell manager, the visual manager and common-controls initialisation have
// nothing to do on Linux: Qt draws every control and needs no registration.
class CShellManager : public CObject {
};

struct CRuntimeClass {
    const char* m_lpszClassName;
};
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

class CMFCVisualManager : public CObject {
public:
    static void SetDefaultManager(CRuntimeClass* visualManager);
};

class CMFCVisualManagerWindows : public CMFCVisualManager {
public:
    static CRuntimeClass classCMFCVisualManagerWindows;
};

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
