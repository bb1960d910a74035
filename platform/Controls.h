#pragma once
// The dialog's control objects. Each is bound to a window of its class (by
// DDX_Control or Create) and talks to it through the class's messages.
#include "platform/CWnd.h"

class CStatic : public CWnd {
};

// ES_PASSWORD masks what is typed; the window text is exactly what was typed.
class CEdit : public CWnd {
};

class CButton : public CWnd {
public:
    // BM_GETCHECK: BST_CHECKED or BST_UNCHECKED.
    int GetCheck() const;
    // BM_SETCHECK: any non-zero state checks a check box.
    void SetCheck(int check);

    // An owner-draw button (BS_OWNERDRAW) draws itself here when its parent
    // hands WM_DRAWITEM back to it.
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// The trackbar ("msctls_trackbar32"). Every move of the thumb by the user (drag,
// keys, clicks on the channel) sends WM_HSCROLL to the parent; moves made
// through these calls do not.
class CSliderCtrl : public CWnd {
public:
    // The position is kept within the range.
    void SetRangeMin(int minimum, BOOL redraw = FALSE);
    void SetRangeMax(int maximum, BOOL redraw = FALSE);
    void SetPos(int position);
    int GetPos() const;
};

// The combo box ("combobox") as a drop-down list of strings; indexes from 0,
// CB_ERR for none.
class CComboBox : public CWnd {
public:
    int AddString(LPCWSTR text);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    void ResetContent();
};

// Tool tips: the text shown while the pointer rests on a tool (a control).
// There is no tip window of its own: the tips are Qt's, shown by the tools
// themselves, and a tool without text of its own (a picture button) is also
// named by its tip for assistive technology, where the toolkit's reader would
// find no name at all.
class CToolTipCtrl : public CObject {
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    // A tool added again gets the new text.
    BOOL AddTool(CWnd* tool, LPCWSTR text);

private:
    bool m_created = false;
};

// Names control for assistive technology by the text of label, a static
// control beside it (the toolkit's readers take a label's text from the static
// before the control; the templates here do not always put it there).
// The label's mnemonic ('&' and a letter) then puts the focus on control.
BOOL SetAccessibleLabel(CWnd& control, CWnd& label);

// Stands for the control that sent WM_HSCROLL in OnHScroll's signature.
class CScrollBar : public CWnd {
};
