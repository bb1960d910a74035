// Modal dialogs from the templates: how they open, what they contain, how the
// keyboard, the close command and the window menu end or drive them.
#include "platform/CDialog.h"
#include "platform/CWinApp.h"
#include "platform/Controls.h"
#include "platform/DialogResource.h"
#include "platform/detail/WindowQt.h"
#include "platform/detail/WindowTesting.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempUserFolders.h"
#include "tests/support/WindowDriver.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Window text is turned into UTF-8 so that Google Test compares and prints it as std::string,
// including the Polish letters that some expectations below spell out.
std::string Text(const CString& text)
{
    return ToUtf8(text);
}

// Goes through CString so that an expected literal takes the same conversion as the text read from
// a window.
std::string Text(const std::u16string& text)
{
    return ToUtf8(CString(text));
}

// completeBaseName() cuts at the last dot alone, so a program file "a.b.exe" gives "a.b". The
// application path needs a living QCoreApplication.
std::string ExecutableName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
}

// The main window's template with a handler for what the tests look at.
class MainTemplateDialog : public CDialogEx {
public:
    // 102 is the resource id of the template; the control ids used below must exist in it.
    MainTemplateDialog() : CDialogEx(102) {}

    // Records the order in which handlers run. The overrides for OK, Cancel and close append
    // before they call the base class, because the base call may itself lead to the next handler:
    // a close gives "close" and then "cancel".
    std::vector<std::string> log;
    // Holds the ids exactly as they arrive, with no masking, so a test can see every bit of them.
    std::vector<UINT> sysCommands;
    CEdit m_editLogin;
    CEdit m_editPassword;
    CButton m_chkRemember;
    CSliderCtrl m_slider;
    CStatic m_lblValue;

protected:
    // Ties each member to the window of the control with that id. Once the exchange has run,
    // member and GetDlgItem() refer to the same window.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, 1009, m_editLogin);
        DDX_Control(dx, 1011, m_editPassword);
        DDX_Control(dx, 1010, m_chkRemember);
        DDX_Control(dx, 1014, m_slider);
        DDX_Control(dx, 1016, m_lblValue);
    }
    BOOL OnInitDialog() override
    {
        // The base call comes first because it runs the data exchange; "init" in the log therefore
        // means that the controls are already bound.
        CDialogEx::OnInitDialog();
        log.push_back("init");
        // TRUE leaves the initial focus to the framework, so tests that depend on the focus set it
        // themselves.
        return TRUE;
    }
    void OnOK() override
    {
        log.push_back("ok");
        CDialogEx::OnOK();
    }
    void OnCancel() override
    {
        log.push_back("cancel");
        CDialogEx::OnCancel();
    }
    afx_msg void OnSysCommand(UINT id, LPARAM lParam)
    {
        sysCommands.push_back(id);
        // Default handling must still run: it turns SC_CLOSE into WM_CLOSE and carries out
        // SC_MINIMIZE.
        CDialogEx::OnSysCommand(id, lParam);
    }
    afx_msg void OnClose()
    {
        log.push_back("close");
        // The base handler ends the dialog by way of OnCancel(). Without this call a close would
        // be logged but the dialog would stay open.
        CDialogEx::OnClose();
    }
    // Does not end the dialog, which is why the keyboard test expects a timeout after Enter on
    // this button.
    afx_msg void OnBnClickedPlay() { log.push_back("play"); }

    DECLARE_MESSAGE_MAP()
};

// OnOK() and OnCancel() are virtual overrides and need no entry here; the system command, the
// close message and the click on 1004 are found through this map.
BEGIN_MESSAGE_MAP(MainTemplateDialog, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_CLOSE()
    ON_BN_CLICKED(1004, &MainTemplateDialog::OnBnClickedPlay)
END_MESSAGE_MAP()

class DialogTest : public ::testing::Test {
protected:
    // The hooks belong to no dialog, and some of the installed lambdas capture locals of a test by
    // reference. They are cleared here, which also happens after a failed ASSERT, so that no later
    // test calls into a dead stack frame.
    void TearDown() override
    {
        platform::detail::SetMenuChooser(nullptr);
        platform::detail::SetMessageBoxObserver(nullptr);
    }
};

TEST_F(DialogTest, MainTemplateHasItsControlsTextsAndStyles)
{
    struct Expected {
        int id;
        const char* className;
        const char16_t* text;
        DWORD style;
    };
    // The rows stand in template order, which is also the order of the child windows checked at
    // the end. It does not follow the ids: 1012 comes before 1010, and 1013 before 1011.
    const Expected expected[] = {
        {1004, "button", u" ", WS_TABSTOP | BS_BITMAP},
        {1005, "button", u" ", WS_TABSTOP | BS_BITMAP},
        {1006, "button", u" ", WS_TABSTOP | BS_BITMAP},
        {1007, "button", u" ", WS_TABSTOP | BS_BITMAP},
        {1008, "button", u" ", WS_TABSTOP | BS_BITMAP},
        {1009, "edit", u"", WS_TABSTOP | ES_AUTOHSCROLL},
        {1012, "static", u"Login", WS_GROUP},
        {1010, "button", u"Zapisz", WS_TABSTOP | BS_AUTOCHECKBOX},
        {1013, "static", u"Has\u0142o", WS_GROUP},
        {1011, "edit", u"", WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD},
        {1014, "msctls_trackbar32", u"", WS_TABSTOP | TBS_BOTH | TBS_NOTICKS},
        {1015, "static", u"Volume", WS_GROUP},
        {1016, "static", u"100 %%%%%", WS_GROUP},
    };
    MainTemplateDialog dialog;
    std::vector<int> order;
    // The callback runs while the dialog is open and has to end it. A failed ASSERT inside returns
    // from the lambda alone and skips EndDialog(), so the dialog then stays until RunModal's time
    // limit.
    RunModal(dialog, [&] {
        CString caption;
        dialog.GetWindowTextW(caption);
        EXPECT_EQ(Text(caption), "Quorvane");
        const DWORD style = dialog.GetStyle();
        // Masking before comparing demands that these bits are set and ignores the others; the
        // next check demands that the sizing and maximize bits are clear.
        EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME),
                  WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME);
        EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
        QWidget* window = WidgetOf(dialog.m_hWnd);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "no sizing border";

        for (HWND child : platform::detail::ChildWindows(dialog.m_hWnd))
            order.push_back(CWnd::FromHandle(child)->GetDlgCtrlID());
        for (const Expected& control : expected) {
            SCOPED_TRACE(control.id);
            CWnd* item = dialog.GetDlgItem(control.id);
            ASSERT_NE(item, nullptr);
            CString text;
            item->GetWindowTextW(text);
            EXPECT_EQ(Text(text), Text(std::u16string(control.text)));
            // The mask is the expected value itself, so a missing bit fails while an extra one
            // passes. WS_CHILD and WS_VISIBLE are required of every row and are therefore not
            // repeated in the table.
            EXPECT_EQ(item->GetStyle() & (control.style | WS_CHILD | WS_VISIBLE), control.style | WS_CHILD | WS_VISIBLE);
            EXPECT_EQ(Text(item->m_hWnd->windowClass->name), control.className);
        }
        // What the person sees.
        auto* value = qobject_cast<QLabel*>(WidgetOf(dialog.GetDlgItem(1016)->m_hWnd));
        // qobject_cast gives null for a widget of another type, so this also proves which Qt class
        // stands behind the control.
        ASSERT_NE(value, nullptr);
        // Percent signs must reach the label untouched: a pass through a formatting function would
        // shorten "%%" to "%".
        EXPECT_EQ(value->text().toStdString(), "100 %%%%%");
        auto* password = qobject_cast<QLineEdit*>(WidgetOf(dialog.m_editPassword.m_hWnd));
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(qobject_cast<QLineEdit*>(WidgetOf(dialog.m_editLogin.m_hWnd))->echoMode(), QLineEdit::Normal);
        EXPECT_NE(qobject_cast<QCheckBox*>(WidgetOf(dialog.m_chkRemember.m_hWnd)), nullptr);
        EXPECT_NE(qobject_cast<QSlider*>(WidgetOf(dialog.m_slider.m_hWnd)), nullptr);
        dialog.EndDialog(IDOK);
    });
    const std::vector<int> templateOrder = {1004, 1005, 1006, 1007, 1008, 1009, 1012,
                                            1010, 1013, 1011, 1014, 1015, 1016};
    EXPECT_EQ(order, templateOrder);
}

TEST_F(DialogTest, ControlsAreBoundBeforeInitDialogReturnsAndReleasedAfterwards)
{
    MainTemplateDialog dialog;
    const INT_PTR result = RunModal(dialog, [&] {
        EXPECT_EQ(dialog.log, std::vector<std::string>{"init"});
        ASSERT_NE(dialog.m_editLogin.m_hWnd, nullptr);
        EXPECT_EQ(dialog.m_editLogin.m_hWnd, dialog.GetDlgItem(1009)->m_hWnd);
        // The handle leads back to the member object itself, not to a temporary wrapper, so
        // messages for the control reach the member.
        EXPECT_EQ(CWnd::FromHandle(dialog.m_editLogin.m_hWnd), &dialog.m_editLogin);
        EXPECT_EQ(dialog.m_editLogin.GetParent(), &dialog);
        dialog.EndDialog(1234);
    });
    EXPECT_EQ(result, 1234);
    // The dialog object outlives its window. Dialog and members must let go of their handles, or
    // they would keep pointing at destroyed windows.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(dialog.m_editLogin.m_hWnd, nullptr);
    EXPECT_EQ(dialog.m_slider.m_hWnd, nullptr);
}

TEST_F(DialogTest, ControlsKeepWhatTheyAreGiven)
{
    MainTemplateDialog dialog;
    RunModal(dialog, [&] {
        // Edit boxes give back exactly what was typed, spaces included.
        auto* login = qobject_cast<QLineEdit*>(WidgetOf(dialog.m_editLogin.m_hWnd));
        login->setFocus();
        // Writes into the Qt widget directly, past SetWindowTextW, so the read below shows that
        // the window's text follows what happens in the widget.
        login->insert(QStringLiteral("  jan/kowalski "));
        CString text;
        dialog.m_editLogin.GetWindowTextW(text);
        EXPECT_EQ(Text(text), "  jan/kowalski ");
        dialog.m_editPassword.SetWindowTextW(u"za\u017C\u00F3\u0142\u0107 ");
        dialog.m_editPassword.GetWindowTextW(text);
        EXPECT_EQ(Text(text), "zażółć ");

        // A two-state check box reads any non-zero state back as checked.
        const struct {
            int given;
            int read;
        } checks[] = {{1, BST_CHECKED}, {0, BST_UNCHECKED}, {2, BST_CHECKED}, {-7, BST_CHECKED}, {0, BST_UNCHECKED}};
        // The order of rows matters: the last one leaves the box unchecked, and the click after
        // the loop must turn it to checked.
        for (const auto& check : checks) {
            dialog.m_chkRemember.SetCheck(check.given);
            EXPECT_EQ(dialog.m_chkRemember.GetCheck(), check.read) << check.given;
        }
        // Clicking toggles it.
        Click(WidgetOf(dialog.m_chkRemember.m_hWnd));
        EXPECT_EQ(dialog.m_chkRemember.GetCheck(), BST_CHECKED);

        // The trackbar keeps its position within its range.
        dialog.m_slider.SetRangeMin(0);
        dialog.m_slider.SetRangeMax(100);
        const struct {
            int given;
            int read;
        } positions[] = {{40, 40}, {100, 100}, {250, 100}, {-3, 0}, {0, 0}};
        // Positions outside the range are clamped to the nearer end: 250 becomes 100 and -3
        // becomes 0.
        for (const auto& position : positions) {
            dialog.m_slider.SetPos(position.given);
            EXPECT_EQ(dialog.m_slider.GetPos(), position.read) << position.given;
        }
        dialog.m_slider.SetPos(70);
        // Narrowing the range must also move a position that no longer fits: 70 is pulled back to
        // the new maximum of 50.
        dialog.m_slider.SetRangeMax(50);
        EXPECT_EQ(dialog.m_slider.GetPos(), 50);

        dialog.m_lblValue.SetWindowTextW(u"87");
        EXPECT_EQ(qobject_cast<QLabel*>(WidgetOf(dialog.m_lblValue.m_hWnd))->text().toStdString(), "87");
        dialog.EndDialog(IDOK);
    });
}

// Base units of the dialog font: "MS Shell Dlg" 8 pt at 96 dpi has 6 x 13 on
// the toolkit's own system, and the face standing in for it must match.
TEST_F(DialogTest, DialogUnitsComeFromTheDialogFont)
{
    MainTemplateDialog dialog;
    RunModal(dialog, [&] {
        int baseX = 0;
        int baseY = 0;
        ASSERT_TRUE(platform::detail::DialogBaseUnits(dialog.m_hWnd, &baseX, &baseY));
        const QFontMetrics metrics(WidgetOf(dialog.m_hWnd)->font());
        const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        const QFontMetricsF cell(WidgetOf(dialog.m_hWnd)->font());
        // The average width of the 52 letters, rounded to the nearest pixel by adding half the
        // divisor. A total from 286 to 337 gives 6; 338 gives (338 + 26) / 52 = 7.
        EXPECT_EQ(baseX, (letters + 26) / 52);
        // Ascent and descent are rounded up separately, not as a sum: 10.2 and 2.1 would give 11 +
        // 3 = 14, where rounding up 12.3 would give 13.
        EXPECT_EQ(baseY, static_cast<int>(std::ceil(cell.ascent()) + std::ceil(cell.descent())));
        EXPECT_EQ(baseX, 6);
        EXPECT_EQ(baseY, 13);

        // The window is 520 x 200 dialog units; each control stands where the
        // template puts it: x * baseX / 4, y * baseY / 8, rounded.
        CRect client;
        dialog.GetClientRect(&client);
        // 520 * 6 / 4 = 780 and 200 * 13 / 8 = 325, both without a remainder.
        EXPECT_EQ(client.Width(), 780);
        EXPECT_EQ(client.Height(), 325);
        // Position and size are rounded separately and then added, with halves going up. For 1009
        // the top is 113 * 13 / 8 = 183.625, so 184, and the height 14 * 13 / 8 = 22.75, so 23,
        // which puts the bottom at 207. Rounding the lower edge itself, 127 * 13 / 8 = 206.375,
        // would give 206.
        const struct {
            int id;
            CRect pixels; // left, top, right, bottom
        } controls[] = {
            {1016, CRect(224, 111, 254, 124)},  // 149, 68, 20 x 8
            {1014, CRect(231, 70, 425, 94)},    // 154, 43, 129 x 15
            {1015, CRect(168, 112, 201, 242)},  // 112, 69, 22 x 80
            {1009, CRect(303, 184, 411, 207)},  // 202, 113, 72 x 14
        };
        for (const auto& control : controls) {
            SCOPED_TRACE(control.id);
            CRect rect;
            dialog.GetDlgItem(control.id)->GetWindowRect(&rect);
            // GetWindowRect() answers in screen coordinates, while the table counts from the
            // corner of the client area.
            dialog.ScreenToClient(&rect);
            EXPECT_EQ(rect, control.pixels);
        }
        dialog.EndDialog(IDOK);
    });
}

// How the dialog ends: Escape and Enter are Cancel and OK and never WM_CLOSE;
// Enter on a push button clicks it instead.
TEST_F(DialogTest, KeyboardEndsTheDialogThroughOkAndCancel)
{
    const struct {
        const char* name;
        int focus;
        Qt::Key key;
        // kTimedOut means that nothing ended the dialog within the limit. For Enter on the push
        // button that is the expected outcome, since the click handler leaves the dialog open.
        INT_PTR result;
        std::vector<std::string> log;
    } cases[] = {
        {"Escape in an edit box", 1009, Qt::Key_Escape, IDCANCEL, {"init", "cancel"}},
        {"Escape on a push button", 1005, Qt::Key_Escape, IDCANCEL, {"init", "cancel"}},
        {"Enter in an edit box", 1009, Qt::Key_Return, IDOK, {"init", "ok"}},
        {"keypad Enter in the password box", 1011, Qt::Key_Enter, IDOK, {"init", "ok"}},
        {"Enter on the check box", 1010, Qt::Key_Return, IDOK, {"init", "ok"}},
        {"Enter on the trackbar", 1014, Qt::Key_Return, IDOK, {"init", "ok"}},
        {"Enter on a push button", 1004, Qt::Key_Return, kTimedOut, {"init", "play"}},
    };
    for (const auto& keyCase : cases) {
        SCOPED_TRACE(keyCase.name);
        // A fresh dialog for each row keeps the log and the focus of one case out of the next.
        MainTemplateDialog dialog;
        const INT_PTR result = RunModal(
            dialog,
            [&] {
                QWidget* focus = WidgetOf(dialog.GetDlgItem(keyCase.focus)->m_hWnd);
                focus->setFocus();
                PressKey(focus, keyCase.key);
            },
            // Only the push button's case runs to the limit; the others end at once, even on a slow build.
            keyCase.result == kTimedOut ? 300 : 5000);
        EXPECT_EQ(result, keyCase.result);
        EXPECT_EQ(dialog.log, keyCase.log);
        // The log already shows that no WM_CLOSE came; this shows that no SC_CLOSE was sent before
        // it either.
        EXPECT_TRUE(dialog.sysCommands.empty());
    }
}

// The close command, however given, comes as SC_CLOSE and then WM_CLOSE, whose
// default handling ends the dialog through Cancel.
TEST_F(DialogTest, CloseCommandArrivesAsWmClose)
{
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the dialog under
        // test comes in as the argument.
        void (*give)(MainTemplateDialog&);
    } commands[] = {
        {"title-bar close button", [](MainTemplateDialog& d) { WidgetOf(d.m_hWnd)->close(); }},
        {"Alt+F4", [](MainTemplateDialog& d) { PressKey(WidgetOf(d.m_editLogin.m_hWnd), Qt::Key_F4, Qt::AltModifier); }},
        {"window menu's Close",
         [](MainTemplateDialog& d) {
             // Must be installed before the right click, because the click opens the menu and asks
             // the chooser at once. It ignores the items and always picks Close.
             platform::detail::SetMenuChooser([](HWND, const std::vector<platform::detail::MenuItemRecord>&) {
                 return static_cast<UINT_PTR>(SC_CLOSE);
             });
             RightClick(WidgetOf(d.m_hWnd), QPoint(5, 5));
         }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        MainTemplateDialog dialog;
        const INT_PTR result = RunModal(dialog, [&] { command.give(dialog); });
        EXPECT_EQ(result, IDCANCEL);
        // The exact log fixes the route: one WM_CLOSE, then one Cancel. A second close or a direct
        // EndDialog() would show up here.
        EXPECT_EQ(dialog.log, (std::vector<std::string>{"init", "close", "cancel"}));
        EXPECT_EQ(dialog.sysCommands, std::vector<UINT>{SC_CLOSE});
        platform::detail::SetMenuChooser(nullptr);
    }
}

// The window menu opens from the window's background and the context-menu key,
// not from its controls; its items are the toolkit's commands plus what the
// window appended, and a choice comes as WM_SYSCOMMAND.
TEST_F(DialogTest, WindowMenuOpensFromTheBackgroundAndSendsSystemCommands)
{
    MainTemplateDialog dialog;
    std::vector<std::vector<platform::detail::MenuItemRecord>> opened;
    platform::detail::SetMenuChooser([&](HWND window, const std::vector<platform::detail::MenuItemRecord>& items) {
        EXPECT_EQ(window, dialog.m_hWnd);
        opened.push_back(items);
        // The size is read after the push, so the first opening answers 0x10, the appended item,
        // and later ones 0x1F, which no item has. Windows reserves the low four bits of a system
        // command, and 0x1F & 0xFFF0 is 0x10; the handler must still receive the id unmasked.
        return static_cast<UINT_PTR>(opened.size() == 1 ? 0x10 : 0x1F);
    });
    RunModal(dialog, [&] {
        CString about;
        ASSERT_TRUE(about.LoadStringW(101));
        EXPECT_EQ(Text(about), "&About Quorvane...");
        // FALSE asks for the window's own menu for changing, so what is appended here must appear
        // in the list given to the chooser.
        CMenu* menu = dialog.GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        menu->AppendMenuW(MF_SEPARATOR);
        menu->AppendMenuW(MF_STRING, 0x10, about);

        QWidget* window = WidgetOf(dialog.m_hWnd);
        // On controls: nothing opens.
        for (int id : {1004, 1012, 1010, 1014}) {
            CRect rect;
            dialog.GetDlgItem(id)->GetWindowRect(&rect);
            dialog.ScreenToClient(&rect);
            // Skips a control that begins below the window's height, where the point would lie
            // outside the window. Otherwise the click lands two pixels inside the control's
            // corner.
            if (rect.top < window->height())
                RightClick(window, QPoint(rect.left + 2, rect.top + 2));
        }
        // Has to hold before the two openings below, because the chooser's answer depends on how
        // many menus have been opened so far.
        EXPECT_TRUE(opened.empty());
        RightClick(window, QPoint(10, 10));
        ContextMenuKey(WidgetOf(dialog.GetDlgItem(1005)->m_hWnd));
        dialog.EndDialog(IDOK);
    });
    // Stops the test before opened[0] is read if no menu was recorded.
    ASSERT_EQ(opened.size(), 2u);
    const std::vector<platform::detail::MenuItemRecord>& items = opened[0];
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].id, SC_MINIMIZE);
    EXPECT_EQ(items[1].id, SC_CLOSE);
    EXPECT_EQ(items[2].flags & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(items[3].id, 0x10u);
    EXPECT_EQ(Text(items[3].text), "&About Quorvane...");
    EXPECT_EQ(dialog.sysCommands, (std::vector<UINT>{0x10, 0x1F}));
    EXPECT_EQ(dialog.log, std::vector<std::string>{"init"}) << "ids 16 and 31 are not system commands";
}

TEST_F(DialogTest, MinimizeFromTheWindowMenu)
{
    MainTemplateDialog dialog;
    platform::detail::SetMenuChooser(
        [](HWND, const std::vector<platform::detail::MenuItemRecord>&) { return static_cast<UINT_PTR>(SC_MINIMIZE); });
    RunModal(dialog, [&] {
        EXPECT_FALSE(dialog.IsIconic());
        ContextMenuKey(WidgetOf(dialog.m_hWnd));
        // Checked straight after the key press, so the menu, the choice and the minimizing must
        // all have finished by the time ContextMenuKey() returns.
        EXPECT_TRUE(dialog.IsIconic());
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.sysCommands, std::vector<UINT>{SC_MINIMIZE});
}

// Adds no handlers, so the endings tested with it are those of the base class.
class AboutDialog : public CDialogEx {
public:
    AboutDialog() : CDialogEx(100) {}
};

TEST_F(DialogTest, AboutBoxShowsTheIconAndEndsWithItsDefaultButton)
{
    MainTemplateDialog owner;
    const struct {
        const char* name;
        void (*end)(HWND);
        INT_PTR result;
    } endings[] = {
        {"Enter", [](HWND about) { PressKey(WidgetOf(about), Qt::Key_Return); }, IDOK},
        {"OK button", [](HWND about) { Click(WidgetOf(CWnd::FromHandle(about)->GetDlgItem(IDOK)->m_hWnd)); }, IDOK},
        {"Escape", [](HWND about) { PressKey(WidgetOf(about), Qt::Key_Escape); }, IDCANCEL},
        {"close button", [](HWND about) { WidgetOf(about)->close(); }, IDCANCEL},
    };
    CWinApp* app = AfxGetApp();
    // The check comes before the constructor below, since the test relies on its own CWinApp being
    // the one that AfxGetApp() finds.
    ASSERT_EQ(app, nullptr) << "this test makes the application object";
    CWinApp application;
    // The about box is created without a parent and takes the application's main window as its
    // owner. The owner is declared before the application and so outlives this pointer.
    application.m_pMainWnd = &owner;
    // The about boxes run their modal loops inside the callback of the owner's loop, so the owner
    // stays open through all four endings and is ended last.
    RunModal(owner, [&] {
        for (const auto& ending : endings) {
            SCOPED_TRACE(ending.name);
            AboutDialog about;
            const INT_PTR result = RunModal(about, [&] {
                CString caption;
                about.GetWindowTextW(caption);
                EXPECT_EQ(Text(caption), "About Quorvane");
                // Modal over the main window.
                EXPECT_EQ(about.GetParent(), &owner);
                std::vector<HWND> children = platform::detail::ChildWindows(about.m_hWnd);
                // The indexes used below follow template order: 0 is the icon, 1 the version line
                // and 3 the OK button. The count is asserted first so that they stay in range.
                ASSERT_EQ(children.size(), 4u);
                auto* icon = qobject_cast<QLabel*>(WidgetOf(children[0]));
                ASSERT_NE(icon, nullptr);
                EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
                CString version;
                CWnd::FromHandle(children[1])->GetWindowTextW(version);
                EXPECT_EQ(Text(version), "Quorvane, Version 1.0");
                auto* ok = qobject_cast<QPushButton*>(WidgetOf(children[3]));
                ASSERT_NE(ok, nullptr);
                // Being the default is what lets Enter end the box with IDOK although the key goes
                // to the dialog's window and not to the button.
                EXPECT_TRUE(ok->isDefault());
                EXPECT_EQ(ok->text().toStdString(), "OK");
                ending.end(about.m_hWnd);
            });
            EXPECT_EQ(result, ending.result);
        }
        owner.EndDialog(IDOK);
    });
}

TEST_F(DialogTest, MessageBoxIsModalOverTheDialogAndCaptionedWithTheApplicationName)
{
    MainTemplateDialog dialog;
    std::vector<platform::detail::MessageBoxRecord> boxes;
    // No key or click follows in this test: with the observer in place AfxMessageBox() returns by
    // itself, and the answer is IDOK.
    platform::detail::SetMessageBoxObserver([&](const platform::detail::MessageBoxRecord& box) {
        boxes.push_back(box);
        return true;
    });
    int answer = 0;
    HWND window = nullptr;
    RunModal(dialog, [&] {
        // The handle is kept while the dialog is open. After the end m_hWnd is null, and the owner
        // check below would compare with nothing.
        window = dialog.m_hWnd;
        answer = AfxMessageBox(u"B\u0142\u0105d odtwarzania.\nSprawd\u017A", MB_OK | MB_ICONERROR);
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(answer, IDOK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Text(boxes[0].text), "Błąd odtwarzania.\nSprawdź");
    EXPECT_EQ(Text(boxes[0].caption), ExecutableName());
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(boxes[0].owner, window);
}

TEST_F(DialogTest, MissingTemplateFailsTheDialog)
{
    CDialog dialog(4242);
    // -1 sets a dialog that could not be created apart from one ended with IDOK or IDCANCEL. It
    // returns without opening a window, so no callback is needed to end it.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

class ApplicationTest : public ::testing::Test {
protected:
    // As a fixture member it exists before a test body creates its CWinApp and is destroyed after
    // it, so it covers the whole time in which profile data is written.
    TempUserFolders m_folders;
};

class HelpfulApp : public CWinApp {
    DECLARE_MESSAGE_MAP()
};

// Names the base class handler for ID_HELP, so the command can be handled without any code in this
// class.
BEGIN_MESSAGE_MAP(HelpfulApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

TEST_F(ApplicationTest, NameAndProfileComeFromTheExecutableName)
{
    CWinApp app;
    EXPECT_EQ(Text(CString(AfxGetAppName())), ExecutableName());
    // Has to come before the first write: the key names the folder and the executable names the
    // file in it, as the path in the last check shows. The application name itself does not
    // change.
    app.SetRegistryKey(u"Quorvane");
    EXPECT_EQ(Text(CString(app.m_pszAppName)), ExecutableName());
    EXPECT_TRUE(app.WriteProfileInt(u"", u"Selected Item", -1));
    EXPECT_TRUE(app.WriteProfileStringW(u"", u"Has\u0142o", u"x"));
    // GetProfileIntW() returns an unsigned value, so -1 comes back as 4294967295 and needs the
    // cast. The default of 0 differs from the stored value, so a failed read cannot pass.
    EXPECT_EQ(static_cast<int>(app.GetProfileIntW(u"", u"Selected Item", 0)), -1);
    EXPECT_EQ(Text(app.GetProfileStringW(u"", u"Has\u0142o")), "x");
    // 0600 lets the owner read and write the file and gives group and others nothing; the stored
    // values include a password entry.
    EXPECT_EQ(FileMode(m_folders.ConfigHome() + "/Quorvane/" + ExecutableName() + ".conf"), 0600);
}

TEST_F(ApplicationTest, StartUpServicesAreHarmless)
{
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    // Two 32-bit fields make 8 bytes, as on Windows. With a 64-bit long behind DWORD the size
    // would be 16.
    EXPECT_EQ(sizeof(INITCOMMONCONTROLSEX), 8u);
    EXPECT_TRUE(InitCommonControlsEx(&init));
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
    // Must exist before the dialog runs, because commands that the dialog has no handler for are
    // passed on to the application object.
    HelpfulApp app;
    // Commands the dialog leaves alone reach the application; ID_HELP is handled there.
    EXPECT_TRUE(app.OnCmdMsg(ID_HELP, 0));
    MainTemplateDialog dialog;
    RunModal(dialog, [&] {
        // A zero high word and a zero lParam mark a menu command, not a control's notification.
        // The result tells whether somebody handled it: 1 for ID_HELP by way of the application, 0
        // for 4711, which neither map names.
        EXPECT_EQ(dialog.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0), 1);
        EXPECT_EQ(dialog.SendMessage(WM_COMMAND, MAKEWPARAM(4711, 0), 0), 0);
        dialog.EndDialog(IDOK);
    });
}

} // namespace
