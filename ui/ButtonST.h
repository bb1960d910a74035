#pragma once
// A flat push button that shows a picture: one device bitmap (optionally a
// second one for the resting state), with a colour key for its see-through
// pixels, drawn on a background colour of its own for each state.
#include "platform/Controls.h"
#include "platform/ImageList.h"

class CButtonST : public CButton {
public:
    // Colour indexes of SetColor: background and caption colour while the
    // pointer is over the button (or it is pressed), while it is elsewhere, and
    // while the button has the focus with the pointer elsewhere.
    enum {
        BTNST_COLOR_BK_IN = 0,
        BTNST_COLOR_FG_IN,
        BTNST_COLOR_BK_OUT,
        BTNST_COLOR_FG_OUT,
        BTNST_COLOR_BK_FOCUS,
        BTNST_COLOR_FG_FOCUS,
        BTNST_MAX_COLORS
    };

    // Results.
    enum {
        BTNST_OK = 0,
        BTNST_INVALIDRESOURCE,
        BTNST_FAILEDMASK,
        BTNST_INVALIDINDEX
    };

    CButtonST();
    ~CButtonST() override;

    // The button takes both bitmaps over: the ones it held before are deleted,
    // and so are these when it goes. bitmapIn is shown in every state unless
    // bitmapOut is given, which is then shown while the pointer is elsewhere.
    // Every pixel of a bitmap's transparent colour shows the background. Null
    // bitmaps remove the pictures.
    DWORD SetBitmaps(HBITMAP bitmapIn, COLORREF transparentIn, HBITMAP bitmapOut = nullptr,
                     COLORREF transparentOut = 0);
    DWORD SetColor(BYTE index, COLORREF color, BOOL repaint = TRUE);
    DWORD GetColor(BYTE index, COLORREF* color) const;
    // Every colour back to the system's button colours.
    DWORD SetDefaultColors(BOOL repaint = TRUE);
    // The tip shown while the pointer rests on the button; it also names a
    // button without a caption.
    void SetTooltipText(LPCWSTR text);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    void PreSubclassWindow() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnSysColorChange();

    DECLARE_MESSAGE_MAP()

private:
    struct Picture {
        HBITMAP bitmap = nullptr;
        HIMAGELIST images = nullptr;
        int width = 0;
        int height = 0;
    };

    void FreeResources();
    void Repaint();

    Picture m_pictures[2]; // in, out
    COLORREF m_crColors[BTNST_MAX_COLORS];
    CToolTipCtrl m_ToolTip;
};
