// Window objects: message maps, timers, trackbar notifications, painting,
// controls made in code, and window geometry.
#include "platform/CDialog.h"
#include "platform/CFont.h"
#include "platform/Controls.h"
#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/WindowQt.h"
#include "platform/detail/WindowTesting.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/WindowDriver.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The two fill colours differ, so a sampled pixel tells the dialog's own erase from the probe's
// item drawing.
constexpr COLORREF kEraseColour = RGB(10, 200, 30);
constexpr COLORREF kItemColour = RGB(200, 20, 20);

// COLORREF keeps red in its lowest byte while QRgb keeps it in the third, so the channels are
// taken apart and packed again: kItemColour, 0x1414C8, becomes 0xFFC81414. qRgb sets the alpha
// byte to 0xFF, which is why the pixel comparisons mask both sides with 0xFFFFFF.
QRgb ToRgb(COLORREF colour)
{
    return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

class BaseDialog : public CDialogEx {
public:
    // The dialog is built from template 102. Controls that the tests look up without creating
    // them, such as 1004 and 1014, come with it.
    BaseDialog() : CDialogEx(102) {}
    // Handlers here and in RoutingDialog append to this one list, so its order shows which class
    // handled a message and which ran first.
    std::vector<std::string> log;

protected:
    afx_msg void OnTimer(UINT_PTR id)
    {
        log.push_back("base timer " + std::to_string(id));
        CDialogEx::OnTimer(id);
    }
    afx_msg void OnBnClickedPlay() { log.push_back("base play"); }
    // RoutingDialog has no entry for 1005, so a press on that button falls through to this
    // handler. The one for 1004 is hidden by the derived entry.
    afx_msg void OnBnClickedPause() { log.push_back("base pause"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseDialog, CDialogEx)
    ON_WM_TIMER()
    ON_BN_CLICKED(1004, &BaseDialog::OnBnClickedPlay)
    ON_BN_CLICKED(1005, &BaseDialog::OnBnClickedPause)
END_MESSAGE_MAP()

struct Scroll {
    UINT code;
    // The tests expect this to carry the thumb's position for TB_THUMBTRACK and TB_THUMBPOSITION,
    // and 0 for line, page, top and bottom codes.
    UINT position;
    bool fromSlider;
    // Read from the control while the notification is being handled, so it shows whether the
    // position had changed by then.
    int sliderPos;
};

// A control made in code, with a map of its own: what an owner-drawn list
// control needs from its window.
class ProbeControl : public CButton {
public:
    std::vector<std::string> log;
    // A copy, because the structure passed to WM_CREATE is only good during that message and the
    // test reads the fields later.
    CREATESTRUCT created{};
    // Starts outside any client area, so a press that never arrived cannot pass for one at the
    // origin.
    CPoint pressedAt{-1, -1};
    HFONT fontGiven = nullptr;
    DRAWITEMSTRUCT drawn{};
    int draws = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create)
    {
        log.push_back("create");
        created = *create;
        return CButton::OnCreate(create);
    }
    afx_msg void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params)
    {
        log.push_back("nccalcsize");
        // The base must run first: it takes the border off rgrc[0], and the extra five pixels then
        // come off what remains. A bordered 100 by 50 window goes to 98 by 48 and then to 93 by
        // 48, with the client origin at (6, 1) inside the window.
        CButton::OnNcCalcSize(calcValidRects, params);
        params->rgrc[0].left += 5; // room for something of its own
    }
    afx_msg void OnLButtonDown(UINT flags, CPoint point)
    {
        pressedAt = point;
        CButton::OnLButtonDown(flags, point);
    }
    afx_msg LRESULT OnSetFont(WPARAM font, LPARAM)
    {
        fontGiven = reinterpret_cast<HFONT>(font);
        // Default() passes the current message on to the control's standard handling, which keeps
        // the font. Without it a later WM_GETFONT would not return the handle given here.
        return Default();
    }
    // Runs when the parent reflects WM_MEASUREITEM back to the control. The height of 33 differs
    // from the 10 the test puts in, so the change proves the handler was reached.
    afx_msg void MeasureItem(LPMEASUREITEMSTRUCT measure) { measure->itemHeight = 33; }
    void DrawItem(LPDRAWITEMSTRUCT item) override
    {
        ++draws;
        drawn = *item;
        // rcItem is in client coordinates, so this fill covers the area left by OnNcCalcSize and
        // leaves the border alone.
        CDC::FromHandle(item->hDC)->FillSolidRect(&item->rcItem, kItemColour);
    }

    DECLARE_MESSAGE_MAP()
};

// DrawItem has no entry because it is a virtual override, reached through CButton rather than
// through this map.
BEGIN_MESSAGE_MAP(ProbeControl, CButton)
    ON_WM_CREATE()
    ON_WM_NCCALCSIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_SETFONT()
    ON_WM_MEASUREITEM_REFLECT()
END_MESSAGE_MAP()

class RoutingDialog : public BaseDialog {
public:
    // Bound to the template's control 1014 by DoDataExchange, so it has a window only once the
    // dialog has been initialised.
    CSliderCtrl m_slider;
    // Not part of the data exchange: it has no window until a test calls Create on it.
    ProbeControl m_probe;
    std::vector<Scroll> scrolls;
    int timerCalls = 0;
    // The timer is killed when timerCalls reaches this number. Since the count is raised before
    // the comparison, 0 never matches and switches the kill off.
    int stopAfter = 3;
    bool paintBackground = true;
    // Off by default, so that paints caused by showing the dialog do not add entries to the logs
    // other tests compare exactly.
    bool logPainting = false;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1014, m_slider); }
    afx_msg void OnTimer(UINT_PTR id)
    {
        log.push_back("timer " + std::to_string(id));
        // The test is for equality, so KillTimer is called once, on the call that reaches the
        // limit. WM_TIMER messages sent or posted by hand count as well.
        if (++timerCalls == stopAfter)
            KillTimer(id);
        BaseDialog::OnTimer(id);
    }
    afx_msg void OnBnClickedPlay() { log.push_back("play"); }
    afx_msg void OnBnClickedProbe() { log.push_back("probe clicked"); }
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* scrollBar)
    {
        // WM_HSCROLL hands over the sending control typed as a scroll bar even when it is a
        // trackbar, so the slider's address is cast to that type for the comparison.
        scrolls.push_back({code, position, scrollBar == reinterpret_cast<CScrollBar*>(&m_slider), m_slider.GetPos()});
        BaseDialog::OnHScroll(code, position, scrollBar);
    }
    afx_msg void OnPaint()
    {
        if (logPainting)
            log.push_back("paint");
        // The base call opens the paint device context, and that is what triggers the erase.
        // Logging before it puts "paint" ahead of "erase".
        BaseDialog::OnPaint();
    }
    afx_msg BOOL OnEraseBkgnd(CDC* dc)
    {
        if (logPainting)
            log.push_back("erase");
        if (!paintBackground)
            return BaseDialog::OnEraseBkgnd(dc);
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, kEraseColour);
        // TRUE reports the background as erased, so the default fill does not follow and cover
        // this colour.
        return TRUE;
    }

    DECLARE_MESSAGE_MAP()
};

// 1004 and the timer are mapped here as well as in BaseDialog, and these entries win. The base
// timer handler still runs because OnTimer calls it, while OnBnClickedPlay does not call its base.
BEGIN_MESSAGE_MAP(RoutingDialog, BaseDialog)
    ON_WM_TIMER()
    ON_BN_CLICKED(1004, &RoutingDialog::OnBnClickedPlay)
    ON_BN_CLICKED(2001, &RoutingDialog::OnBnClickedProbe)
    ON_WM_HSCROLL()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CWnd* Item(CWnd& dialog, int id)
{
    return dialog.GetDlgItem(id);
}

// A window's entry wins over its base's; what the window does not handle
// reaches its base's entries, and what no map handles gets the default
// handling.
TEST(MessageMap, DerivedEntriesComeFirstThenTheBaseClassesThenTheDefault)
{
    RoutingDialog dialog;
    // The callback works on the live dialog, so handles and child controls are used inside it.
    // Results kept in members, such as the log, can still be checked after the dialog has closed.
    RunModal(dialog, [&] {
        Click(WidgetOf(Item(dialog, 1005)->m_hWnd));
        // BM_CLICK takes the message route to a button press, where the line before clicks the Qt
        // widget. Both must end in the same kind of map entry.
        Item(dialog, 1004)->SendMessage(BM_CLICK);
        // No timer is set here: the message is sent directly. It gives two log entries because the
        // derived handler calls the base one.
        dialog.SendMessage(WM_TIMER, 5);
        // No map has WM_SETTEXT: the window's own handling sets the caption.
        EXPECT_EQ(dialog.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Routed")), TRUE);
        CString caption;
        dialog.GetWindowTextW(caption);
        EXPECT_EQ(ToUtf8(caption), "Routed");
        EXPECT_EQ(WidgetOf(dialog.m_hWnd)->windowTitle().toStdString(), "Routed");
        // A click on an id nobody handles changes nothing.
        Item(dialog, 1006)->SendMessage(BM_CLICK);
        dialog.EndDialog(IDOK);
    });
    // The exact comparison also covers the click on 1006, which must have added nothing, and the
    // missing "base play".
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"base pause", "play", "timer 5", "base timer 5"}));
}

TEST(MessageMap, PostedMessagesWaitForTheEventLoop)
{
    RoutingDialog dialog;
    // The posted message stands for no real timer, so the handler's kill is switched off.
    dialog.stopAfter = 0;
    RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.PostMessage(WM_TIMER, 8));
        EXPECT_TRUE(dialog.log.empty());
        // Gives the event loop a turn. The log is checked on both sides of it to tell posting from
        // sending.
        Wait(0);
        EXPECT_EQ(dialog.log, (std::vector<std::string>{"timer 8", "base timer 8"}));
        dialog.EndDialog(IDOK);
    });
}

TEST(WindowTimer, RepeatsUntilKilled)
{
    RoutingDialog dialog;
    UINT_PTR armed = 0;
    RunModal(dialog, [&] {
        armed = dialog.SetTimer(7, 15, nullptr);
        // At 15 ms, 400 ms leaves room for about 26 ticks, so a count of exactly 3 shows that the
        // kill took effect.
        Wait(400);
        EXPECT_FALSE(dialog.KillTimer(7)) << "the handler killed it";
        EXPECT_FALSE(dialog.KillTimer(8));
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(armed, 7u);
    EXPECT_EQ(dialog.timerCalls, 3);
}

TEST(WindowTimer, SettingAnIdAgainRestartsIt)
{
    RoutingDialog dialog;
    dialog.stopAfter = 1;
    RunModal(dialog, [&] {
        dialog.SetTimer(1, 150, nullptr);
        for (int i = 0; i < 5; ++i) {
            // Five waits of 50 ms add up to 250 ms, more than the 150 ms period. A timer that kept
            // its first due time would have fired by then, but each new SetTimer starts the period
            // again.
            Wait(50);
            dialog.SetTimer(1, 150, nullptr);
        }
        EXPECT_EQ(dialog.timerCalls, 0) << "re-armed before it was due";
        // Long enough for two periods, so the final count of 1 also shows that the handler's kill
        // stopped the repeat.
        Wait(400);
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.timerCalls, 1);
}

// Every move of the trackbar by the user reaches the parent as WM_HSCROLL, the
// position already changed; moves made in code do not.
TEST(Trackbar, UserMovesNotifyTheParent)
{
    // Each row gives the start position, the move and the first notification expected. With a
    // range of 0 to 100 a line is 1 and a page is 20, so from 50 Page Down gives 70 and Page Up
    // 30. "End at the end" starts at 100 and must notify although the position cannot change.
    const struct {
        const char* name;
        int start;
        void (*move)(QSlider*);
        Scroll expected;
    } moves[] = {
        {"Right", 50, [](QSlider* s) { PressKey(s, Qt::Key_Right); }, {TB_LINEDOWN, 0, true, 51}},
        {"Down", 50, [](QSlider* s) { PressKey(s, Qt::Key_Down); }, {TB_LINEDOWN, 0, true, 51}},
        {"Left", 50, [](QSlider* s) { PressKey(s, Qt::Key_Left); }, {TB_LINEUP, 0, true, 49}},
        {"Page Down", 50, [](QSlider* s) { PressKey(s, Qt::Key_PageDown); }, {TB_PAGEDOWN, 0, true, 70}},
        {"Page Up", 50, [](QSlider* s) { PressKey(s, Qt::Key_PageUp); }, {TB_PAGEUP, 0, true, 30}},
        {"Home", 50, [](QSlider* s) { PressKey(s, Qt::Key_Home); }, {TB_TOP, 0, true, 0}},
        {"End", 50, [](QSlider* s) { PressKey(s, Qt::Key_End); }, {TB_BOTTOM, 0, true, 100}},
        {"End at the end", 100, [](QSlider* s) { PressKey(s, Qt::Key_End); }, {TB_BOTTOM, 0, true, 100}},
        {"drag",
         50,
         [](QSlider* s) {
             // The slider has to be down first: Qt reports a changed position as a drag by the
             // user only while the handle is held.
             s->setSliderDown(true);
             s->setSliderPosition(63);
         },
         {TB_THUMBTRACK, 63, true, 63}},
        {"click right of the thumb",
         50,
         [](QSlider* s) {
             // The style option is filled in by hand because QSlider's initStyleOption is
             // protected. The style needs the range and position to work out where the handle is.
             QStyleOptionSlider option;
             option.initFrom(s);
             option.orientation = Qt::Horizontal;
             option.minimum = s->minimum();
             option.maximum = s->maximum();
             option.sliderPosition = s->sliderPosition();
             option.sliderValue = s->value();
             const QRect handle = s->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, s);
             // With the thumb in the middle of the range, two pixels from the right edge is well
             // past it. The handle's centre supplies a height that lies on the groove.
             Click(s, QPoint(s->width() - 2, handle.center().y()));
         },
         {TB_PAGEDOWN, 0, true, 70}},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        // A new dialog for each row keeps the scrolls of one move out of the next.
        RoutingDialog dialog;
        RunModal(dialog, [&] {
            dialog.m_slider.SetRangeMin(0);
            dialog.m_slider.SetRangeMax(100);
            dialog.m_slider.SetPos(move.start);
            // Setting the range and position from code must have sent nothing, so whatever is
            // recorded below comes from the move.
            EXPECT_TRUE(dialog.scrolls.empty());
            auto* slider = static_cast<QSlider*>(WidgetOf(dialog.m_slider.m_hWnd));
            slider->setFocus();
            move.move(slider);
            dialog.EndDialog(IDOK);
        });
        // An assertion rather than an expectation, because front() on an empty vector is
        // undefined.
        ASSERT_FALSE(dialog.scrolls.empty());
        // Only the first notification is compared; a key press is followed by TB_ENDTRACK, which
        // the next test checks.
        const Scroll& first = dialog.scrolls.front();
        EXPECT_EQ(first.code, move.expected.code);
        EXPECT_EQ(first.position, move.expected.position);
        EXPECT_TRUE(first.fromSlider);
        EXPECT_EQ(first.sliderPos, move.expected.sliderPos);
    }
}

TEST(Trackbar, DragEndsWithThumbPositionAndKeysWithEndTrack)
{
    RoutingDialog dialog;
    std::vector<UINT> dragCodes;
    std::vector<UINT> keyCodes;
    RunModal(dialog, [&] {
        dialog.m_slider.SetPos(10);
        auto* slider = static_cast<QSlider*>(WidgetOf(dialog.m_slider.m_hWnd));
        slider->setSliderDown(true);
        slider->setSliderPosition(20);
        slider->setSliderPosition(25);
        // Letting go produces the closing TB_THUMBPOSITION, which repeats the last tracked
        // position, 25.
        slider->setSliderDown(false);
        for (const Scroll& scroll : dialog.scrolls)
            dragCodes.push_back(scroll.code);
        EXPECT_EQ(dialog.scrolls.back().position, 25u);
        // Cleared so that the key's codes are collected apart from those of the drag.
        dialog.scrolls.clear();
        PressKey(slider, Qt::Key_Right);
        for (const Scroll& scroll : dialog.scrolls)
            keyCodes.push_back(scroll.code);
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dragCodes, (std::vector<UINT>{TB_THUMBTRACK, TB_THUMBTRACK, TB_THUMBPOSITION}));
    EXPECT_EQ(keyCodes, (std::vector<UINT>{TB_LINEDOWN, TB_ENDTRACK}));
}

// Painting: WM_PAINT's device context erases the background first
// (WM_ERASEBKGND) when the update asks for it; the default erase is the button
// face colour.
TEST(Painting, PaintErasesThroughTheMapAndDrawsOnTheWindow)
{
    RoutingDialog dialog;
    RunModal(dialog, [&] {
        QWidget* window = WidgetOf(dialog.m_hWnd);
        dialog.logPainting = true;
        // grab() renders the widget at once, so the paint handlers have run and the log is
        // complete when it returns.
        QImage image = window->grab().toImage();
        EXPECT_EQ(dialog.log, (std::vector<std::string>{"paint", "erase"}));
        EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, ToRgb(kEraseColour) & 0xFFFFFF);

        dialog.paintBackground = false;
        dialog.Invalidate(TRUE);
        image = window->grab().toImage();
        EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, ToRgb(GetSysColor(COLOR_BTNFACE)) & 0xFFFFFF);

        dialog.log.clear();
        // The grab before this used up the pending erase, so the only request left is one that
        // asks for no erasing.
        dialog.Invalidate(FALSE);
        window->grab();
        EXPECT_EQ(dialog.log, std::vector<std::string>{"paint"}) << "invalidated without erasing";

        // Painting outside an update draws nowhere and erases nothing.
        dialog.log.clear();
        dialog.SendMessage(WM_PAINT);
        EXPECT_EQ(dialog.log, std::vector<std::string>{"paint"});
        dialog.EndDialog(IDOK);
    });
}

TEST(ChildControl, MadeInCodeWithItsOwnMap)
{
    RoutingDialog dialog;
    RunModal(dialog, [&] {
        ProbeControl& probe = dialog.m_probe;
        // The rectangle is in the dialog's client coordinates and makes the window 100 by 50.
        // BS_OWNERDRAW is what leads to DrawItem being called.
        ASSERT_TRUE(probe.Create(u"button", u"probe", WS_CHILD | WS_VISIBLE | WS_BORDER | BS_OWNERDRAW,
                                 CRect(10, 12, 110, 62), &dialog, 2001));
        // Attached before its first message; the frame is worked out before WM_CREATE.
        EXPECT_EQ(probe.log, (std::vector<std::string>{"nccalcsize", "create"}));
        EXPECT_EQ(probe.created.cx, 100);
        EXPECT_EQ(probe.created.cy, 50);
        EXPECT_EQ(probe.created.hwndParent, dialog.m_hWnd);
        EXPECT_EQ(dialog.GetDlgItem(2001), &probe);
        EXPECT_EQ(probe.GetDlgCtrlID(), 2001);

        // The client area: the window less its border, less what OnNcCalcSize took.
        CRect client;
        probe.GetClientRect(&client);
        // The width is 100 less 2 for the border and 5 for the extra room, giving 93. The height
        // loses only the border: 50 less 2 is 48.
        EXPECT_EQ(client, CRect(0, 0, 93, 48));
        CRect window;
        probe.GetWindowRect(&window);
        // GetWindowRect answers in screen coordinates, so they are turned into the dialog's own
        // before the comparison with the rectangle given to Create.
        dialog.ScreenToClient(&window);
        EXPECT_EQ(window, CRect(10, 12, 110, 62));

        // Presses come in client coordinates; the default handling clicks it.
        Click(WidgetOf(probe.m_hWnd), QPoint(20, 20));
        // The click is given in widget coordinates, which include the frame. The client origin
        // lies 6 across and 1 down, so (20, 20) arrives as (14, 19).
        EXPECT_EQ(probe.pressedAt, CPoint(20 - 6, 20 - 1));
        EXPECT_EQ(dialog.log.back(), "probe clicked");

        CFont font;
        font.CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, DEFAULT_PITCH, u"DejaVu Sans");
        probe.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), FALSE);
        EXPECT_EQ(probe.fontGiven, static_cast<HFONT>(font));
        EXPECT_EQ(probe.SendMessage(WM_GETFONT), reinterpret_cast<LRESULT>(static_cast<HFONT>(font)));

        // The parent hands owner-draw requests back to the control.
        MEASUREITEMSTRUCT measure{ODT_BUTTON, 2001, 0, 0, 10, 0};
        // Sent to the dialog, not to the probe, as Windows does for owner-drawn controls. The
        // height goes in as 10 and must come back changed by the probe's handler.
        EXPECT_EQ(dialog.SendMessage(WM_MEASUREITEM, 2001, reinterpret_cast<LPARAM>(&measure)), TRUE);
        EXPECT_EQ(measure.itemHeight, 33u);

        const QImage image = WidgetOf(dialog.m_hWnd)->grab().toImage();
        // The number of paints is not fixed, so at least one is required. The assertion also
        // guards the checks of drawn, which stays zeroed until the first draw.
        ASSERT_GE(probe.draws, 1);
        EXPECT_EQ(probe.drawn.CtlType, ODT_BUTTON);
        EXPECT_EQ(probe.drawn.CtlID, 2001u);
        EXPECT_EQ(probe.drawn.hwndItem, probe.m_hWnd);
        EXPECT_EQ(CRect(probe.drawn.rcItem), CRect(0, 0, 93, 48));
        // The point (40, 20) of the probe's client area, moved by the client origin and the
        // probe's place in the dialog, is (56, 33) in the image.
        EXPECT_EQ(image.pixel(10 + 6 + 40, 12 + 1 + 20) & 0xFFFFFF, ToRgb(kItemColour) & 0xFFFFFF) << "client area";
        // Column 10 is the probe's leftmost column, which belongs to the one-pixel border and must
        // not show the item colour.
        EXPECT_EQ(image.pixel(10, 12 + 20) & 0xFFFFFF, qRgb(100, 100, 100) & 0xFFFFFF) << "border";

        // The control is made to let go of the font first, because the local CFont deletes it when
        // the callback ends.
        probe.SendMessage(WM_SETFONT, 0, FALSE);
        EXPECT_TRUE(probe.DestroyWindow());
        EXPECT_EQ(probe.m_hWnd, nullptr);
        EXPECT_EQ(dialog.GetDlgItem(2001), nullptr);
        dialog.EndDialog(IDOK);
    });
}

class Refusing : public CWnd {
public:
    // Tells a creation refused in OnCreate from one that failed before the handler was reached.
    bool asked = false;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT)
    {
        asked = true;
        // Returning -1 from WM_CREATE makes the window be destroyed and Create fail.
        return -1;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Refusing, CWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(ChildControl, UnknownClassOrFailedCreateLeavesNoWindow)
{
    RoutingDialog dialog;
    RunModal(dialog, [&] {
        CWnd unknown;
        EXPECT_FALSE(unknown.Create(u"NoSuchClass", u"", WS_CHILD, CRect(0, 0, 5, 5), &dialog, 3001));
        EXPECT_EQ(unknown.m_hWnd, nullptr);
        Refusing refusing;
        EXPECT_FALSE(refusing.Create(u"static", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), &dialog, 3002));
        EXPECT_TRUE(refusing.asked);
        EXPECT_EQ(refusing.m_hWnd, nullptr);
        // The half-made child must also be gone from the parent, not just detached from its
        // object.
        EXPECT_EQ(dialog.GetDlgItem(3002), nullptr);
        dialog.EndDialog(IDOK);
    });
}

// Window and client rectangles: a top-level window's rectangle is its frame as
// the window manager draws it; a child's client area lies inside its border.
TEST(Geometry, WindowAndClientRectanglesAgree)
{
    RoutingDialog dialog;
    RunModal(dialog, [&] {
        QWidget* widget = WidgetOf(dialog.m_hWnd);
        dialog.MoveWindow(40, 30, 500, 400);
        // The frame's size depends on the platform, so it is measured from the widget instead of
        // being written down as a number. It is 0 where windows have no frame.
        const int frameWidth = widget->frameGeometry().width() - widget->geometry().width();
        const int frameHeight = widget->frameGeometry().height() - widget->geometry().height();
        CRect window;
        dialog.GetWindowRect(&window);
        EXPECT_EQ(window, CRect(40, 30, 540, 430));
        CRect client;
        dialog.GetClientRect(&client);
        EXPECT_EQ(client, CRect(0, 0, 500 - frameWidth, 400 - frameHeight));
        CPoint corner(window.left, window.top);
        dialog.ScreenToClient(&corner);
        // Client coordinates start inside the frame, so the window's corner comes out as zero or
        // negative, by the thickness of the left and top edges.
        EXPECT_EQ(corner, CPoint(widget->frameGeometry().left() - widget->geometry().left(),
                                 widget->frameGeometry().top() - widget->geometry().top()));

        // Children: the edit box's sunken edge takes two pixels each side, so
        // giving it its own client size makes it smaller; a static has no border.
        const struct {
            int id;
            int border;
        } children[] = {{1009, 2}, {1011, 2}, {1012, 0}, {1014, 0}};
        for (const auto& child : children) {
            SCOPED_TRACE(child.id);
            CWnd* control = dialog.GetDlgItem(child.id);
            control->MoveWindow(10, 20, 100, 30);
            CRect rect;
            control->GetWindowRect(&rect);
            dialog.ScreenToClient(&rect);
            EXPECT_EQ(rect, CRect(10, 20, 110, 50));
            control->GetClientRect(&rect);
            EXPECT_EQ(rect, CRect(0, 0, 100 - 2 * child.border, 30 - 2 * child.border));
            // Feeds the client size back in as a window size, so the border is taken off twice.
            // For the edit box 100 gives 96, and a window 96 wide gives a client width of 92,
            // which is 100 less 4 times 2.
            control->MoveWindow(10, 20, rect.Width(), rect.Height());
            control->GetClientRect(&rect);
            EXPECT_EQ(rect.Width(), 100 - 4 * child.border);
        }
        dialog.EndDialog(IDOK);
    });
}

TEST(Geometry, DesktopIsThePrimaryScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    CRect desktop;
    CWnd::GetDesktopWindow()->GetWindowRect(&desktop);
    // QRect's right() and bottom() name the last pixel inside, while a RECT's lie one past it. A
    // screen 1920 wide starting at 0 has right() 1919, hence the added 1.
    EXPECT_EQ(desktop, CRect(screen.left(), screen.top(), screen.right() + 1, screen.bottom() + 1));
    EXPECT_EQ(CWnd::FromHandle(GetDesktopWindow()), CWnd::GetDesktopWindow());

    const RECT fullHd{0, 0, 1920, 1080};
    // Replaces the desktop rectangle for both window and system metric queries, so a fixed size
    // can be checked on a screen of any size.
    platform::detail::SetDesktopRect(&fullHd);
    CWnd::GetDesktopWindow()->GetWindowRect(&desktop);
    EXPECT_EQ(desktop, CRect(0, 0, 1920, 1080));
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    // Null brings the real screen back. The replacement is not tied to a window, so it would
    // otherwise outlast this test. The checks in between are expectations, which do not leave the
    // function before this line.
    platform::detail::SetDesktopRect(nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screen.height());
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
}

TEST(WindowObject, HandlesAndTemporaryObjects)
{
    RoutingDialog dialog;
    HWND stale = nullptr;
    RunModal(dialog, [&] {
        // A control without an object of its own gets one that lives with it.
        CWnd* volume = dialog.GetDlgItem(1015);
        ASSERT_NE(volume, nullptr);
        // The second lookup must return the same object, so a pointer from GetDlgItem can be kept
        // while the control exists.
        EXPECT_EQ(dialog.GetDlgItem(1015), volume);
        // The permanent lookup finds only objects attached by the program, so it is null here,
        // while m_slider, attached through data exchange, is found as itself.
        EXPECT_EQ(CWnd::FromHandlePermanent(volume->m_hWnd), nullptr);
        EXPECT_EQ(CWnd::FromHandle(dialog.m_slider.GetSafeHwnd()), &dialog.m_slider);
        EXPECT_EQ(dialog.GetDlgItem(4711), nullptr);
        // The handle is copied out because the temporary object must not be used once the dialog
        // has closed.
        stale = volume->m_hWnd;
        EXPECT_TRUE(IsWindow(stale));

        HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
        ASSERT_NE(icon, nullptr);
        // SetIcon returns the icon it replaces. The large and small icons have separate slots, so
        // both first calls return null, and clearing the large one gives the handle back.
        EXPECT_EQ(dialog.SetIcon(icon, TRUE), nullptr);
        EXPECT_EQ(dialog.SetIcon(icon, FALSE), nullptr);
        EXPECT_EQ(dialog.SetIcon(nullptr, TRUE), icon);
        // The small icon is still set at this point, so the window must still show one.
        EXPECT_FALSE(WidgetOf(dialog.m_hWnd)->windowIcon().isNull());
        // Both slots are empty before DestroyIcon, so the window is not left holding a destroyed
        // handle.
        dialog.SetIcon(nullptr, FALSE);
        DestroyIcon(icon);
        dialog.EndDialog(IDOK);
    });
    // Closing the dialog destroys its children, so the old handle must be rejected and must no
    // longer lead to the temporary object.
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_EQ(CWnd::FromHandle(stale), nullptr);
}

} // namespace
