#pragma once
#include "platform/CWinApp.h"
#include "platform/Gdiplus.h"

// The application object: platform start-up, the main window, shut-down.
class CQuorvaneApp : public CWinApp {
public:
    CQuorvaneApp();
    ~CQuorvaneApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    Gdiplus::GdiplusStartupInput m_gdiplusStartupInput;
    ULONG_PTR m_gdiplusToken;

protected:
    DECLARE_MESSAGE_MAP()
};

extern CQuorvaneApp theApp;
