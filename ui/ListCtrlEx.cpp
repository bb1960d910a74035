/*
 * Keeps channels, covers and list items in parallel: index i means the same row in m_channels,
 * m_pictures and the control. SetChannels has to run first, because OnCreate inserts the rows from
 * m_channels and MeasureItem takes the row height from the loaded covers. DrawItem then reads the
 * name back from the control and picks the cover by item index. Code that inserts, removes or
 * sorts items must move the other two along.
 */
#include "ui/ListCtrlEx.h"

#include "player/StreamAddress.h"

#include <cstdlib>
#include <thread>

namespace {
// Includes the terminating null, so at most 255 characters of a name are drawn.
constexpr int kTextBufferLength = 256;
constexpr int kHeightPerLine = 30;
constexpr int kInset = 15;
// Added to the mouse flags of a forwarded press, above the MK_ bits, so the receiver can tell the
// copy from a press on itself.
constexpr WPARAM kCopiedPressMarker = 0x8000;
} // namespace

CListCtrlEx::CListCtrlEx()
    : m_nRowLines(5), m_pNotifyWnd(nullptr), m_bHighlightSelection(false)
{
    m_font.CreateFontW(18, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, u"Arial");
}

CListCtrlEx::~CListCtrlEx()
{
    FreePictures();
    m_font.DeleteObject();
}

BEGIN_MESSAGE_MAP(CListCtrlEx, CListCtrl)
    ON_WM_SETFONT()
    ON_WM_MEASUREITEM_REFLECT()
    ON_WM_MEASUREITEM()
    ON_WM_LBUTTONDOWN()
    ON_WM_CREATE()
    ON_WM_NCCALCSIZE()
END_MESSAGE_MAP()

void CListCtrlEx::SetChannels(const std::vector<ChannelEntry>& channels)
{
    m_channels = channels;
    if (m_channels.empty())
        return;

    // A holder is added even when its picture fails to load; skipping it would shift every later
    // cover to the wrong row.
    for (const ChannelEntry& channel : m_channels) {
        auto* picture = new CPicture;
        picture->LoadFromResources(channel.imageId, u"JPG");
        m_pictures.Add(picture);
    }
    // Decoding the covers is most of the window's own start: a second core
    // takes every other one.
    const INT_PTR count = m_pictures.GetSize();
    // The threads need no lock: one touches only odd elements, the other only even ones, and the
    // array does not change size meanwhile.
    std::thread odd([this, count] {
        for (INT_PTR i = 1; i < count; i += 2)
            m_pictures[i]->MakeThumbnail();
    });
    for (INT_PTR i = 0; i < count; i += 2)
        m_pictures[i]->MakeThumbnail();
    // The thread uses this object and its pictures, so it must end before the caller goes on to
    // create the window or destroy the list.
    odd.join();
}

CString CListCtrlEx::ComposeStreamAddress(int index, const CString& login, const CString& password)
{
    // The index is not checked; it must be that of an existing row.
    return InsertUserInfo(m_channels[static_cast<std::size_t>(index)].address, login, password);
}

int CListCtrlEx::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CListCtrl::OnCreate(lpCreateStruct) == -1)
        return -1;

    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        LVITEMW item{};
        // Only the text is marked valid, so the control ignores the state, image and lParam values
        // set below.
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<LPWSTR>(m_channels[i].name.GetString());
        item.state = 0;
        item.stateMask = 0;
        item.iImage = 0;
        item.lParam = 0;
        InsertItem(&item);
    }
    return 0;
}

void CListCtrlEx::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    int height = 0;
    LOGFONTW lf{};
    if (m_font.GetLogFont(&lf) != 0) {
        if (m_nRowLines < 1)
            m_nRowLines = 1;
        // With the initial 5 lines and the font height of 18 this gives 5 * (18 + 30) = 240. With
        // 1 line it gives 48, and a cover 56 high then raises the row to 56.
        height = m_nRowLines * (std::abs(lf.lfHeight) + kHeightPerLine);
    }
    for (INT_PTR i = 0; i < m_pictures.GetSize(); ++i) {
        CPicture* picture = m_pictures[i];
        if (picture && picture->GetHeight() > height)
            height = picture->GetHeight();
    }
    lpMeasureItemStruct->itemHeight = static_cast<UINT>(height);
}

void CListCtrlEx::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    CRect rcItem(lpDrawItemStruct->rcItem);
    const int nItem = static_cast<int>(lpDrawItemStruct->itemID);

    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH;
    // GetColumn fails past the last column, which ends the loop.
    for (int i = 0; GetColumn(i, &column); ++i) {
        if (i > 0) {
            LVCOLUMNW previous{};
            previous.mask = LVCF_FMT | LVCF_WIDTH;
            GetColumn(i - 1, &previous);
            // Only the left edge advances: with columns 200 and 100 wide the cells start at 0 and
            // 200. Each cell's fill runs to the row's right end, and the next cell paints over it,
            // so the columns must be drawn from left to right.
            rcItem.left += previous.cx;
        }

        WCHAR text[kTextBufferLength] = {};
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = nItem;
        item.iSubItem = i;
        item.pszText = text;
        item.cchTextMax = kTextBufferLength;
        SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));

        CFont* pOldFont = pDC->SelectObject(&m_font);

        if ((lpDrawItemStruct->itemState & ODS_SELECTED) && m_bHighlightSelection) {
            pDC->FillSolidRect(&rcItem, GetSysColor(COLOR_HIGHLIGHT));
            pDC->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            pDC->FillSolidRect(&rcItem, GetSysColor(nItem % 2 == 0 ? COLOR_WINDOW : COLOR_3DLIGHT));
            pDC->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        }

        CRect rcInner(rcItem);
        rcInner.left += kInset;

        if (i == 0) {
            LOGFONTW lf{};
            m_font.GetLogFont(&lf);
            CRect rcText(rcInner);
            // Centres one line of text: in a row 240 high with a font of 18 it starts (240 - 18) /
            // 2 = 111 below the top.
            rcText.top += (rcInner.Height() - std::abs(lf.lfHeight)) / 2;
            pDC->DrawText(text, static_cast<int>(std::char_traits<char16_t>::length(text)), &rcText, 0);
        } else if (i == 1) {
            if (nItem >= 0 && nItem < m_pictures.GetSize() && m_pictures[nItem]) {
                CPicture* picture = m_pictures[nItem];
                const int w = picture->GetWidth();
                const int h = picture->GetHeight();
                picture->Draw(pDC->GetSafeHdc(),
                              Gdiplus::Rect(rcInner.left, rcInner.top + (rcInner.Height() - h) / 2, w, h));
            }
        }

        // The context belongs to the caller, and m_font must not stay selected in it, as a
        // selected font cannot be deleted properly.
        pDC->SelectObject(pOldFont);
    }
}

LRESULT CListCtrlEx::OnSetFont(WPARAM wParam, LPARAM lParam)
{
    CRect rc;
    GetWindowRect(&rc);

    WINDOWPOS wp{};
    wp.hwnd = m_hWnd;
    wp.cx = rc.Width();
    wp.cy = rc.Height();
    wp.flags = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOOWNERZORDER | SWP_NOZORDER;

    static_cast<void>(wParam);
    static_cast<void>(lParam);
    // The control takes the new font first; the message sent next, with the size unchanged, makes
    // an owner-drawn list ask for its row height again.
    const LRESULT result = Default();
    SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return result;
}

void CListCtrlEx::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Sent before the base handles the press, so the receiver runs while the selection is still
    // the old one. The point stays in the list's client coordinates.
    if (m_pNotifyWnd)
        m_pNotifyWnd->SendMessage(WM_LBUTTONDOWN, nFlags | kCopiedPressMarker,
                                  MAKELPARAM(static_cast<unsigned>(point.x), static_cast<unsigned>(point.y)));
    CListCtrl::OnLButtonDown(nFlags, point);
}

void CListCtrlEx::OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp)
{
    // Removed before the base computes the client area, so no room is kept for a horizontal scroll
    // bar, even if the control has turned it on again.
    ModifyStyle(WS_HSCROLL, 0);
    CListCtrl::OnNcCalcSize(bCalcValidRects, lpncsp);
}

void CListCtrlEx::FreePictures()
{
    for (INT_PTR i = 0; i < m_pictures.GetSize(); ++i) {
        CPicture* picture = m_pictures[i];
        if (picture) {
            picture->Free();
            delete picture;
        }
    }
    m_pictures.RemoveAll();
    m_pictures.SetSize(0);
}
