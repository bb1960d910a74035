// The image buttons: a template push button bound to the kit draws its picture
// with black see-through in the looks of its four states, reports clicks to its
// parent, and owns the bitmaps it is given.
#include "ui/ButtonST.h"

#include "platform/CDialog.h"
#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/GdiplusTracking.h"
#include "platform/detail/WindowQt.h"
#include "tests/support/PaintCanvas.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/WindowDriver.h"
#include "ui/Picture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

#include <functional>
#include <vector>

namespace {

// The first id belongs to the button a CButtonST is bound to. The second belongs to a plain
// neighbour that mostly serves as a place to park the focus.
constexpr int kButtonId = 1004;
constexpr int kOtherId = 1005;
// The same grey as the RGB(212, 212, 212) the tests hand to SetColor for BTNST_COLOR_BK_OUT; the
// two must change together.
constexpr QRgb kResting = qRgb(212, 212, 212);
constexpr QRgb kBlack = qRgb(0, 0, 0);

// The parent window that receives the clicks. Each handler appends its own id, so the vector tells
// which button was clicked, how often and in what order.
class Host : public CWnd {
public:
    std::vector<int> clicks;

protected:
    void OnClickedButton() { clicks.push_back(kButtonId); }
    void OnClickedOther() { clicks.push_back(kOtherId); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Host, CWnd)
    ON_BN_CLICKED(kButtonId, &Host::OnClickedButton)
    ON_BN_CLICKED(kOtherId, &Host::OnClickedOther)
END_MESSAGE_MAP()

QRgb SysColor(int index)
{
    // COLORREF keeps red in its lowest byte and QRgb keeps it above green and blue, so the
    // channels are taken apart and put together again: 0x00C08040 becomes red 0x40, green 0x80,
    // blue 0xC0.
    const COLORREF color = GetSysColor(index);
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

// A face on black: a red square, a white dot and a dot that is nearly black.
QImage Face()
{
    // The face is as high as the 53 by 48 buttons but five pixels narrower, so at rest it leaves
    // three columns free on the left and two on the right.
    QImage face(48, 48, QImage::Format_RGB32);
    face.fill(kBlack);
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            face.setPixel(x, y, qRgb(220, 30, 40));
    face.setPixel(40, 5, qRgb(255, 255, 255));
    // One step away from the transparent black in each channel: it must still be drawn, which a
    // mask with any tolerance would miss.
    face.setPixel(5, 40, qRgb(1, 1, 1));
    // Dots in two opposite corners pin the picture's place. At offset (3, 0) they land on (3, 0)
    // and (50, 47), so a shift by one pixel shows up as mismatches.
    face.setPixel(0, 0, qRgb(0, 200, 0));
    face.setPixel(47, 47, qRgb(0, 0, 200));
    return face;
}

// What the button should show: the face's non-black pixels at offset, an edge
// if any, the background elsewhere.
struct Look {
    QRgb background;
    bool raised;
    bool sunken;
    QPoint offset;
};

// Works out one pixel from the top layer down: picture first, then edge, then background. The
// picture therefore covers the edge wherever it isn't black.
QRgb Expected(const Look& look, const QImage& face, QSize size, int x, int y)
{
    // Button pixel (13, 10) at offset (3, 0) is face pixel (10, 10), the red square's first. A
    // null image has an empty rectangle that contains no point, so no pixel is read from it.
    const QPoint inFace = QPoint(x, y) - look.offset;
    if (face.rect().contains(inFace) && face.pixel(inFace) != kBlack)
        return face.pixel(inFace);
    if (look.raised || look.sunken) {
        const QRgb light = SysColor(COLOR_BTNHIGHLIGHT);
        const QRgb dark = SysColor(COLOR_BTNSHADOW);
        const QRgb topLeft = look.raised ? light : dark;
        const QRgb bottomRight = look.raised ? dark : light;
        // Right and bottom are asked first, so the shared corners (52, 0) and (0, 47) of a 53 by
        // 48 button take the bottom right colour.
        if (x == size.width() - 1 || y == size.height() - 1)
            return bottomRight;
        if (x == 0 || y == 0)
            return topLeft;
    }
    return look.background;
}

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before any window or bitmap exists, as the baseline TearDown compares with.
        m_gdiObjects = platform::detail::LiveGdiObjectCount();
        ASSERT_TRUE(m_host.Create(u"#32770", u"button host", WS_POPUP | WS_CAPTION, RECT{50, 50, 250, 150}, nullptr, 0));
        // The template's buttons: windows without objects, as a dialog makes them.
        const auto* buttonClass = platform::detail::FindWindowClass(u"button");
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_BITMAP;
        ASSERT_NE(platform::detail::CreateWindowHandle(buttonClass, u" ", style, 0, QRect(10, 10, 53, 48),
                                                       m_host.m_hWnd, nullptr, kButtonId, nullptr),
                  nullptr);
        ASSERT_NE(platform::detail::CreateWindowHandle(buttonClass, u" ", style, 0, QRect(80, 10, 53, 48),
                                                       m_host.m_hWnd, nullptr, kOtherId, nullptr),
                  nullptr);
        // The object comes after the windows, since DDX_Control looks up an existing child by its
        // id and attaches the object to it.
        m_button = std::make_unique<CButtonST>();
        CDataExchange exchange(&m_host, FALSE);
        DDX_Control(&exchange, kButtonId, *m_button);
        QWidget* window = WidgetOf(m_host.m_hWnd);
        window->show();
        // Qt gives a widget the keyboard focus only while its window is active, and several tests
        // move the focus about.
        QApplication::setActiveWindow(window);
    }

    void TearDown() override
    {
        // The button has to go before the count below, or the bitmaps it still holds would be
        // counted as left over.
        m_button.reset();
        m_host.DestroyWindow();
        // Every bitmap handed to the button went with it.
        EXPECT_EQ(platform::detail::LiveGdiObjectCount(), m_gdiObjects);
    }

    QPushButton* Widget() const { return static_cast<QPushButton*>(WidgetOf(m_button->m_hWnd)); }

    // Grabbing paints the widget at once in its present state, with no wait for a paint event. The
    // fixed format gives opaque pixels that compare directly with qRgb values.
    QImage Shown() const { return Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    int Mismatches(const QImage& shown, const Look& look, const QImage& face) const
    {
        return CountMismatches(
            shown, shown.rect(), [&](int x, int y) { return Expected(look, face, shown.size(), x, y); }, 0);
    }

    int m_gdiObjects = 0;
    Host m_host;
    std::unique_ptr<CButtonST> m_button;
};

TEST_F(ButtonTest, BindingMakesTheTemplateButtonDrawItself)
{
    EXPECT_EQ(m_button->GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    // A plain CButton bound in the same way keeps its push button type, so the owner-draw style
    // comes from CButtonST and not from the binding.
    CButton plain;
    CDataExchange exchange(&m_host, FALSE);
    DDX_Control(&exchange, kOtherId, plain);
    EXPECT_EQ(plain.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
}

TEST_F(ButtonTest, EachStateHasItsBackgroundEdgeAndPicturePlace)
{
    const QImage face = Face();
    m_button->SetBitmaps(platform::detail::CreateBitmapFromImage(face), RGB(0, 0, 0));
    m_button->SetColor(CButtonST::BTNST_COLOR_BK_OUT, RGB(212, 212, 212));
    QPushButton* widget = Widget();
    // The offsets in the table below hold for this size only.
    ASSERT_EQ(widget->size(), QSize(53, 48));
    QWidget* other = WidgetOf(m_host.GetDlgItem(kOtherId)->m_hWnd);
    // A focused button shows the face colour instead of the resting one, so the focus must sit
    // elsewhere before the first case.
    other->setFocus();

    // A state to enter and what the button must look like in it. The loop undoes each state
    // afterwards, so the cases don't build on one another.
    struct Case {
        const char* what;
        std::function<void()> enter;
        Look look;
    };
    const QRgb face3d = SysColor(COLOR_BTNFACE);
    const Case cases[] = {
        {"resting", [] {}, {kResting, false, false, QPoint(3, 0)}},
        {"pointer over", [&] { widget->setAttribute(Qt::WA_UnderMouse, true); },
         {face3d, true, false, QPoint(3, 0)}},
        {"pressed",
         [&] {
             widget->setAttribute(Qt::WA_UnderMouse, true);
             // Shows the button as held down without sending a click. The picture moves one pixel
             // right and down, so its last row falls outside the button.
             widget->setDown(true);
         },
         {face3d, false, true, QPoint(4, 1)}},
        {"focused, pointer elsewhere", [&] { widget->setFocus(); }, {face3d, false, false, QPoint(3, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.enter();
        EXPECT_EQ(Mismatches(Shown(), c.look, face), 0);
        // Back to rest: a leftover pointer or pressed flag would give the next case the wrong
        // edge.
        widget->setAttribute(Qt::WA_UnderMouse, false);
        widget->setDown(false);
        other->setFocus();
    }
}

TEST_F(ButtonTest, TheBlackOfARealFaceShowsTheRestingColour)
{
    CPicture picture;
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(159), u"PNG");
    ASSERT_NE(resource, nullptr);
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    ASSERT_TRUE(picture.Load(module, resource));
    // The bitmap outlives both the picture and the GDI+ session: it is taken before Free and
    // handed to the button after the shutdown.
    HBITMAP bitmap = picture.GetHBitmap();
    const QImage face = platform::detail::BitmapImage(bitmap)->convertToFormat(QImage::Format_RGB32);
    picture.Free();
    Gdiplus::GdiplusShutdown(token);
    ASSERT_EQ(face.size(), QSize(48, 48));

    m_button->SetBitmaps(bitmap, RGB(0, 0, 0));
    m_button->SetColor(CButtonST::BTNST_COLOR_BK_OUT, RGB(212, 212, 212));
    WidgetOf(m_host.GetDlgItem(kOtherId)->m_hWnd)->setFocus();
    const QImage shown = Shown();
    int black = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            black += face.pixel(x, y) == kBlack ? 1 : 0;
    // At least a quarter of the 2304 pixels, more than 576, must be black; otherwise the
    // comparison would say little about the see-through parts.
    ASSERT_GT(black, 48 * 48 / 4);
    EXPECT_EQ(Mismatches(shown, {kResting, false, false, QPoint(3, 0)}, face), 0);
}

TEST_F(ButtonTest, AClickReachesTheParentAsClickedWithTheButtonsId)
{
    m_button->SetBitmaps(platform::detail::CreateBitmapFromImage(Face()), RGB(0, 0, 0));
    QPushButton* widget = Widget();
    // The focus starts on the other button, so finding it on this one later proves that the click
    // moved it.
    WidgetOf(m_host.GetDlgItem(kOtherId)->m_hWnd)->setFocus();
    Click(widget);
    EXPECT_EQ(m_host.clicks, std::vector<int>{kButtonId});
    // The button took the focus.
    EXPECT_EQ(WidgetOf(m_host.m_hWnd)->focusWidget(), widget);

    // A double click is two clicks.
    m_host.clicks.clear();
    const QPointF at(widget->rect().center());
    const QPointF global(widget->mapToGlobal(at));
    // Qt reports the second press of a double click as MouseButtonDblClick in place of a press.
    // The button must treat it as a press, or the last release would complete no click.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        // The buttons argument is the state after the event, so a release reports none held.
        QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    EXPECT_EQ(m_host.clicks, (std::vector<int>{kButtonId, kButtonId}));
}

TEST_F(ButtonTest, TheButtonOwnsTheBitmapsItIsGiven)
{
    const int before = platform::detail::LiveGdiObjectCount();
    HBITMAP first = platform::detail::CreateBitmapFromImage(Face());
    m_button->SetBitmaps(first, RGB(0, 0, 0));
    EXPECT_EQ(platform::detail::LiveGdiObjectCount(), before + 1);
    // The same bitmap again stays.
    m_button->SetBitmaps(first, RGB(0, 0, 0));
    // Had the button deleted its old bitmap without comparing handles, the count would be back at
    // the start and the handle dead.
    EXPECT_EQ(platform::detail::LiveGdiObjectCount(), before + 1);
    EXPECT_EQ(platform::detail::BitmapImage(first)->size(), QSize(48, 48));
    // A new one replaces it, and the old one is deleted.
    HBITMAP second = platform::detail::CreateBitmapFromImage(Face());
    m_button->SetBitmaps(second, RGB(0, 0, 0), platform::detail::CreateBitmapFromImage(Face()), RGB(0, 0, 0));
    // The first bitmap is gone, and the second and its companion are held: minus one, plus two.
    EXPECT_EQ(platform::detail::LiveGdiObjectCount(), before + 2);
    m_button->SetBitmaps(nullptr, RGB(0, 0, 0));
    EXPECT_EQ(platform::detail::LiveGdiObjectCount(), before);
    // Without a picture only the background shows.
    WidgetOf(m_host.GetDlgItem(kOtherId)->m_hWnd)->setFocus();
    m_button->SetColor(CButtonST::BTNST_COLOR_BK_OUT, RGB(212, 212, 212));
    // With a null image Expected never finds a picture pixel, so each pixel must have the resting
    // colour.
    EXPECT_EQ(Mismatches(Shown(), {kResting, false, false, QPoint(3, 0)}, QImage()), 0);
    // The one it holds when it goes is deleted with it (checked as the test ends).
    m_button->SetBitmaps(platform::detail::CreateBitmapFromImage(Face()), RGB(0, 0, 0));
}

TEST_F(ButtonTest, ASystemColourChangeResetsEveryColourToTheSystemColours)
{
    const QImage face = Face();
    m_button->SetBitmaps(platform::detail::CreateBitmapFromImage(face), RGB(0, 0, 0));
    // Every slot first gets a colour of its own making, so one that the reset skipped would keep
    // 212 and be noticed.
    for (BYTE index = 0; index < CButtonST::BTNST_MAX_COLORS; ++index)
        EXPECT_EQ(m_button->SetColor(index, RGB(212, 212, 212)), static_cast<DWORD>(CButtonST::BTNST_OK));
    EXPECT_EQ(m_button->SetColor(CButtonST::BTNST_MAX_COLORS, RGB(1, 2, 3)),
              static_cast<DWORD>(CButtonST::BTNST_INVALIDINDEX));

    WidgetOf(m_host.GetDlgItem(kOtherId)->m_hWnd)->setFocus();
    m_button->SendMessage(WM_SYSCOLORCHANGE);
    // In index order, a background and a text colour by turns, for three pairs.
    const COLORREF expected[] = {GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT),
                                 GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT),
                                 GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT)};
    for (BYTE index = 0; index < CButtonST::BTNST_MAX_COLORS; ++index) {
        COLORREF color = 0;
        EXPECT_EQ(m_button->GetColor(index, &color), static_cast<DWORD>(CButtonST::BTNST_OK));
        EXPECT_EQ(color, expected[index]) << "colour " << int(index);
    }
    EXPECT_EQ(Mismatches(Shown(), {SysColor(COLOR_BTNFACE), false, false, QPoint(3, 0)}, face), 0);
}

} // namespace
