/*
 * Paints an owner-drawn push button from two picture slots and a table of six colours. SetBitmaps
 * turns each bitmap into a masked image list, and DrawItem draws from that list, not from the
 * bitmap; slot 0 also serves the resting state while slot 1 has no list. The picture and colour
 * setters work before the window exists, because Repaint then does nothing, but SetTooltipText
 * needs the window. A change of system colours refills the whole colour table.
 */
#include "ui/ButtonST.h"

#include <cstdlib>

namespace {

// A picture stands this far from the left edge when the button has a caption.
constexpr int kImageMargin = 3;

// One-pixel frame: topLeft on the top and left edges, bottomRight on the others.
void Draw3dRect(CDC* dc, const CRect& rect, COLORREF topLeft, COLORREF bottomRight)
{
    // The topLeft edges stop one pixel short, so the two shared corners take bottomRight. In a 10
    // x 10 rectangle at the origin, topLeft covers pixels 0 to 8 of row 0 and column 0, and
    // bottomRight covers all of row 9 and column 9.
    const int width = rect.Width();
    const int height = rect.Height();
    dc->FillSolidRect(rect.left, rect.top, width - 1, 1, topLeft);
    dc->FillSolidRect(rect.left, rect.top, 1, height - 1, topLeft);
    dc->FillSolidRect(rect.right - 1, rect.top, 1, height, bottomRight);
    dc->FillSolidRect(rect.left, rect.bottom - 1, width, 1, bottomRight);
}

// True for an empty text as well. Only the plain space counts as blank; a tab does not.
bool IsBlank(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text.GetAt(i) != u' ')
            return false;
    }
    return true;
}

} // namespace

CButtonST::CButtonST()
{
    // The colour table has no initialiser, so it is filled here, before anything can draw from it.
    SetDefaultColors(FALSE);
}

CButtonST::~CButtonST()
{
    FreeResources();
}

BEGIN_MESSAGE_MAP(CButtonST, CButton)
    ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

void CButtonST::PreSubclassWindow()
{
    // The button draws itself.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
}

void CButtonST::SetTooltipText(LPCWSTR text)
{
    // The tip is created as a child of this button, so a call before the window exists is dropped
    // and its text is not remembered.
    if (!m_hWnd)
        return;
    m_ToolTip.Create(this);
    m_ToolTip.AddTool(this, text);
}

BOOL CButtonST::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // A click takes the focus, then goes on to the parent.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        SetFocus();
        return FALSE;
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
}

void CButtonST::OnSysColorChange()
{
    CButton::OnSysColorChange();
    // This also replaces colours chosen through SetColor; an owner that wants its own has to set
    // them again afterwards.
    SetDefaultColors();
}

void CButtonST::FreeResources()
{
    for (Picture& picture : m_pictures) {
        if (picture.images)
            ImageList_Destroy(picture.images);
        if (picture.bitmap)
            DeleteObject(picture.bitmap);
        // An emptied slot makes a second call harmless and tells DrawItem that there is no
        // picture.
        picture = Picture{};
    }
}

void CButtonST::Repaint()
{
    if (m_hWnd)
        Invalidate();
}

DWORD CButtonST::SetBitmaps(HBITMAP bitmapIn, COLORREF transparentIn, HBITMAP bitmapOut, COLORREF transparentOut)
{
    // Bitmaps handed over again are kept, not deleted.
    for (Picture& picture : m_pictures) {
        // Only the handle is detached here; the slot's image list is still destroyed below and
        // built anew from the bitmap.
        if (picture.bitmap == bitmapIn || picture.bitmap == bitmapOut)
            picture.bitmap = nullptr;
    }
    FreeResources();

    // A failure in one slot does not stop the other from being filled. When both fail, the second
    // slot's code is the one returned.
    DWORD result = BTNST_OK;
    const HBITMAP bitmaps[2] = {bitmapIn, bitmapOut};
    const COLORREF keys[2] = {transparentIn, transparentOut};
    for (int i = 0; i < 2; ++i) {
        Picture& picture = m_pictures[i];
        picture.bitmap = bitmaps[i];
        if (!picture.bitmap)
            continue;
        BITMAP description{};
        if (GetObjectW(picture.bitmap, sizeof description, &description) == 0) {
            result = BTNST_INVALIDRESOURCE;
            continue;
        }
        picture.width = description.bmWidth;
        picture.height = description.bmHeight;
        picture.images = ImageList_Create(picture.width, picture.height, ILC_COLOR32 | ILC_MASK, 1, 0);
        if (!picture.images || ImageList_AddMasked(picture.images, picture.bitmap, keys[i]) < 0)
            result = BTNST_FAILEDMASK;
    }
    Repaint();
    return result;
}

DWORD CButtonST::SetColor(BYTE index, COLORREF color, BOOL repaint)
{
    if (index >= BTNST_MAX_COLORS)
        return BTNST_INVALIDINDEX;
    m_crColors[index] = color;
    if (repaint)
        Repaint();
    return BTNST_OK;
}

DWORD CButtonST::GetColor(BYTE index, COLORREF* color) const
{
    // A null color pointer is reported with the same code as a bad index.
    if (index >= BTNST_MAX_COLORS || !color)
        return BTNST_INVALIDINDEX;
    *color = m_crColors[index];
    return BTNST_OK;
}

DWORD CButtonST::SetDefaultColors(BOOL repaint)
{
    m_crColors[BTNST_COLOR_BK_IN] = GetSysColor(COLOR_BTNFACE);
    m_crColors[BTNST_COLOR_FG_IN] = GetSysColor(COLOR_BTNTEXT);
    m_crColors[BTNST_COLOR_BK_OUT] = GetSysColor(COLOR_BTNFACE);
    m_crColors[BTNST_COLOR_FG_OUT] = GetSysColor(COLOR_BTNTEXT);
    m_crColors[BTNST_COLOR_BK_FOCUS] = GetSysColor(COLOR_BTNFACE);
    m_crColors[BTNST_COLOR_FG_FOCUS] = GetSysColor(COLOR_BTNTEXT);
    if (repaint)
        Repaint();
    return BTNST_OK;
}

void CButtonST::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    const CRect rcItem(lpDrawItemStruct->rcItem);
    const bool pressed = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    const bool focused = (lpDrawItemStruct->itemState & ODS_FOCUS) != 0;
    const bool over = (lpDrawItemStruct->itemState & ODS_HOTLIGHT) != 0 || pressed;

    // Background: flat, one colour per state; no focus rectangle.
    int background = BTNST_COLOR_BK_OUT;
    int foreground = BTNST_COLOR_FG_OUT;
    // Pointer and press win over focus: a focused button under the pointer takes the IN colours,
    // not the FOCUS ones.
    if (over) {
        background = BTNST_COLOR_BK_IN;
        foreground = BTNST_COLOR_FG_IN;
    } else if (focused) {
        background = BTNST_COLOR_BK_FOCUS;
        foreground = BTNST_COLOR_FG_FOCUS;
    }
    pDC->FillSolidRect(&rcItem, m_crColors[background]);

    // Border only under the pointer: raised, or sunken while pressed.
    if (pressed)
        Draw3dRect(pDC, rcItem, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    else if (over)
        Draw3dRect(pDC, rcItem, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));

    CString caption;
    GetWindowTextW(caption);
    // A caption made of spaces counts here, so it moves the picture to the left edge, although no
    // text is drawn for it below.
    const bool hasCaption = !caption.IsEmpty();

    // The picture: 3 pixels from the left edge beside a caption, centred
    // without one; centred vertically; moved by a pixel while pressed.
    const Picture& picture = (!over && m_pictures[1].images) ? m_pictures[1] : m_pictures[0];
    // Without a picture the caption starts kImageMargin from the left edge.
    int imageRight = rcItem.left;
    if (picture.images) {
        // On a button 100 wide at x = 0, a picture 32 wide starts at 3 beside a caption and at
        // (100 - 32) / 2 = 34 without one.
        int x = hasCaption ? rcItem.left + kImageMargin : rcItem.left + (rcItem.Width() - picture.width) / 2;
        int y = rcItem.top + (rcItem.Height() - picture.height) / 2;
        if (pressed) {
            ++x;
            ++y;
        }
        ImageList_Draw(picture.images, 0, pDC->GetSafeHdc(), x, y, ILD_TRANSPARENT);
        imageRight = x + picture.width;
    }

    // The caption, after the picture.
    if (hasCaption && !IsBlank(caption)) {
        LOGFONTW lf{};
        // WM_GETFONT gives null when the control uses the system font; the device context then
        // keeps the font it has, and there is nothing to restore afterwards.
        const HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
        GetObjectW(font, sizeof lf, &lf);
        HGDIOBJ oldFont = font ? pDC->SelectObject(font) : nullptr;
        CRect rcText(imageRight + kImageMargin, rcItem.top + (rcItem.Height() - std::abs(lf.lfHeight)) / 2,
                     rcItem.right, rcItem.bottom);
        // Only the top needs moving beside a picture, since imageRight already includes the
        // pressed pixel: x = 4 and a width of 32 put the text at 36 + 3 = 39 instead of 38.
        if (pressed)
            rcText.top += 1;
        // Text drawn in opaque mode fills its character cells, so the cells must match the state's
        // background.
        pDC->SetBkColor(m_crColors[background]);
        pDC->SetTextColor(m_crColors[foreground]);
        pDC->DrawText(caption, &rcText, DT_LEFT | DT_TOP);
        if (oldFont)
            pDC->SelectObject(oldFont);
    }
}
