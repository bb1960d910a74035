#pragma once
// The owner-drawn channel list: one row per channel with its name and its cover,
// rows alternately shaded, selected rows optionally in the highlight colours.
#include "platform/CArray.h"
#include "platform/CFont.h"
#include "platform/CListCtrl.h"
#include "player/ChannelEntry.h"
#include "ui/Picture.h"

#include <vector>

class CListCtrlEx : public CListCtrl {
public:
    CListCtrlEx();
    ~CListCtrlEx() override;

    // Copies the rows and loads one cover per row ("JPG" resource of the row's
    // image id, shrunk to a thumbnail). Call once, before the window is created.
    void SetChannels(const std::vector<ChannelEntry>& channels);

    // The row's stream address with the login and password (both already
    // prepared for an address) as its user information.
    CString ComposeStreamAddress(int index, const CString& login, const CString& password);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    // Text lines per row for the row height; below 1 counts as 1.
    int m_nRowLines;
    // Gets a copy of every left-button press on the list; not owned.
    CWnd* m_pNotifyWnd;
    // Element i is row i's cover; the list owns the holders.
    CArray<CPicture*, CPicture*> m_pictures;
    std::vector<ChannelEntry> m_channels;
    // Whether selected rows are drawn in the highlight colours.
    bool m_bHighlightSelection;
    // The row text's font, for drawing and for the row height.
    CFont m_font;

protected:
    afx_msg LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
    afx_msg void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);

    void FreePictures();

    DECLARE_MESSAGE_MAP()
};
