#pragma once
// Modal dialogs built from dialog templates (see platform/DialogResource.h).
#include "platform/CWnd.h"
#include "platform/DataExchange.h"


class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the window from the template, runs it in an event loop of its own
    // until EndDialog, destroys it and returns EndDialog's result; -1 when the
    // window cannot be created. The owner (the parent given, or else the
    // application's main window) takes no input meanwhile.
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    // TRUE while the dialog's modal loop runs and EndDialog has not been called.
    BOOL ContinueModal() const;

    // After the controls exist and before the window is shown. The default binds
    // the controls (UpdateData(FALSE)) and returns TRUE: the focus goes to the
    // first control with WS_TABSTOP.
    virtual BOOL OnInitDialog();

    // Commands of dialogs that this object leaves unhandled go to the application.
    BOOL OnCmdMsg(UINT id, int code) override;

protected:
    // IDOK (Enter) and IDCANCEL (Escape, and the close command through WM_CLOSE).
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    LRESULT HandleInitDialog(WPARAM, LPARAM);

    void* m_modalLoop = nullptr; // the running event loop
    bool m_ended = false;
    int m_nModalResult = -1;

    DECLARE_MESSAGE_MAP()
};

class CDialogEx : public CDialog {
public:
    explicit CDialogEx(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}

    DECLARE_MESSAGE_MAP()
};
