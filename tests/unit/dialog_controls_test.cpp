// The stand-in's pieces the schedule's dialogs need: the drop-down list
// ("combobox"), a report list with headings whose rows are removed and which
// tells Delete to its parent, and a caption whose mnemonic names and reaches
// its control.
#include "platform/CListCtrl.h"
#include "platform/Controls.h"
#include "platform/detail/WindowQt.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/WindowDriver.h"

#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kComboId = 7;
constexpr int kListId = 8;

class Host : public CWnd {
public:
    std::vector<WPARAM> commands;
    std::vector<WORD> keys;
    std::vector<NMLISTVIEW> changes;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back(wParam);
        return CWnd::OnCommand(wParam, lParam);
    }
    void OnKeyDown(NMHDR* header, LRESULT* result)
    {
        keys.push_back(reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey);
        *result = 0;
    }
    void OnItemChanged(NMHDR* header, LRESULT* result)
    {
        changes.push_back(*reinterpret_cast<const NMLISTVIEW*>(header));
        *result = 0;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Host, CWnd)
    ON_NOTIFY(LVN_KEYDOWN, kListId, &Host::OnKeyDown)
    ON_NOTIFY(LVN_ITEMCHANGED, kListId, &Host::OnItemChanged)
END_MESSAGE_MAP()

} // namespace

class DialogControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.Create(u"#32770", u"host", WS_POPUP | WS_CAPTION, RECT{50, 50, 450, 450}, nullptr, 0));
        WidgetOf(m_host.m_hWnd)->show();
    }
    void TearDown() override { m_host.DestroyWindow(); }

    Host m_host;
};

// Nothing is chosen at first; CB_SETCURSEL chooses quietly and refuses an
// index out of range; the user's choice by key tells the parent.
TEST_F(DialogControlsTest, TheDropDownListChoosesQuietlyAndTellsTheUsersChoice)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(u"combobox", u"Choices", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
                             RECT{10, 10, 200, 34}, &m_host, kComboId));
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.AddString(u"one"), 0);
    EXPECT_EQ(combo.AddString(u"two"), 1);
    EXPECT_EQ(combo.AddString(u"three"), 2);
    EXPECT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.SetCurSel(1), 1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(combo.SetCurSel(3), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    combo.SetCurSel(0);
    EXPECT_TRUE(m_host.commands.empty());

    auto* widget = static_cast<QComboBox*>(WidgetOf(combo.m_hWnd));
    EXPECT_EQ(widget->view()->accessibleName().toStdString(), "Choices");
    PressKey(widget, Qt::Key_Down);
    EXPECT_EQ(combo.GetCurSel(), 1);
    ASSERT_EQ(m_host.commands.size(), 1u);
    EXPECT_EQ(m_host.commands[0], MAKEWPARAM(kComboId, CBN_SELCHANGE));

    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
}

// Headings show unless LVS_NOCOLUMNHEADER; a removed row takes its state
// with it, the others keep theirs and nobody is told; Delete and Insert are
// told to the parent, other keys not.
TEST_F(DialogControlsTest, AReportListShowsHeadingsRemovesRowsAndTellsDelete)
{
    for (const bool headings : {true, false}) {
        CListCtrl list;
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                            (headings ? 0 : LVS_NOCOLUMNHEADER);
        ASSERT_TRUE(list.Create(style, RECT{10, 40, 300, 300}, &m_host, kListId));
        auto* view = static_cast<QTreeView*>(WidgetOf(list.m_hWnd));
        EXPECT_EQ(view->isHeaderHidden(), !headings);
        list.DestroyWindow();
    }

    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT, RECT{10, 40, 300, 300}, &m_host, kListId));
    list.InsertColumn(0, u"Name", LVCFMT_LEFT, 100);
    list.InsertColumn(1, u"Value", LVCFMT_LEFT, 100);
    for (const char16_t* name : {u"a", u"b", u"c", u"d"}) {
        const int row = list.InsertItem(list.GetItemCount(), name);
        list.SetItemText(row, 1, name);
    }
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_host.changes.clear();

    EXPECT_TRUE(list.DeleteItem(1));
    EXPECT_FALSE(list.DeleteItem(7));
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(ToUtf8(list.GetItemText(1, 1)), "c");
    EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), 0u);
    EXPECT_EQ(list.GetItemState(1, LVIS_SELECTED), 0u);
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_TRUE(m_host.changes.empty());
    // What the parent is told later starts from the states as they are now.
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_EQ(m_host.changes.size(), 1u);
    EXPECT_EQ(m_host.changes[0].iItem, 0);
    EXPECT_EQ(m_host.changes[0].uNewState, static_cast<UINT>(LVIS_SELECTED));

    QWidget* view = WidgetOf(list.m_hWnd);
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_A, Qt::Key_Insert})
        PressKey(view, key);
    EXPECT_EQ(m_host.keys, (std::vector<WORD>{VK_DELETE, VK_INSERT}));

    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
}

// A caption that names a control keeps its mnemonic, for Qt to underline
// and to take Alt with the letter to the control (the desktop test presses
// it); readers name the control by it without the '&'.
TEST_F(DialogControlsTest, ACaptionWithAMnemonicNamesItsControl)
{
    CStatic caption;
    CEdit edit;
    ASSERT_TRUE(caption.Create(u"static", u"&Start:", WS_CHILD | WS_VISIBLE, RECT{10, 10, 80, 24}, &m_host, 1));
    ASSERT_TRUE(edit.Create(u"edit", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{90, 10, 200, 30}, &m_host, 2));
    auto* label = static_cast<QLabel*>(WidgetOf(caption.m_hWnd));
    EXPECT_EQ(label->text().toStdString(), "Start:") << "an unattached caption shows no '&'";
    ASSERT_TRUE(SetAccessibleLabel(edit, caption));
    EXPECT_EQ(label->text().toStdString(), "&Start:");
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(WidgetOf(edit.m_hWnd));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->text(QAccessible::Name).toStdString(), "Start:");

    EXPECT_EQ(label->buddy(), WidgetOf(edit.m_hWnd));
}
