// The main window's geometry and background, measured on the opened window.
#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/TestResources.h"
#include "platform/detail/WindowTesting.h"
#include "tests/support/MainWindowHarness.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunCommand.h"
#include "tests/support/WindowDriver.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Dialog units to pixels, rounded as the toolkit's MulDiv rounds.
int MulDiv(int value, int numerator, int denominator)
{
    // The product is widened before multiplying so that it cannot overflow an int. Half the
    // denominator is then added away from zero: 129 * 7 / 4 is (903 + 2) / 4 = 226, and -5 * 1 / 2
    // is (-5 - 1) / 2 = -3.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Both sides are added together, so left cannot be told from right here; ReportedFrame gives the
// single sides. It also holds the border of an edit box.
struct Frame {
    int width;  // window width − client width
    int height; // window height − client height
};

// The frame as the window system itself reports it: on X11 the window
// manager's _NET_FRAME_EXTENTS (none without a window manager), elsewhere Qt's.
QMargins ReportedFrame(CWnd& window)
{
    QWidget* widget = WidgetOf(window.GetSafeHwnd());
    // Each difference is taken so that a frame around the client area comes out positive. QRect's
    // right() and bottom() lie one pixel inside the true edge, but in both rectangles alike, so
    // the offset cancels.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QMargins(widget->geometry().left() - widget->frameGeometry().left(),
                        widget->geometry().top() - widget->frameGeometry().top(),
                        widget->frameGeometry().right() - widget->geometry().right(),
                        widget->frameGeometry().bottom() - widget->geometry().bottom());
    const std::string output =
        RunCommand({"xprop", "-id", std::to_string(widget->winId()), "_NET_FRAME_EXTENTS"}).output;
    // The zeros matter: sscanf leaves its targets alone when the text does not match, so a missing
    // property or a failed xprop gives an empty frame.
    int left = 0, right = 0, top = 0, bottom = 0;
    // Left, right, top, bottom; no property, no frame.
    std::sscanf(output.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right, &top, &bottom);
    // QMargins takes left, top, right, bottom, which is not the order of the property.
    return QMargins(left, top, right, bottom);
}

bool UnderAWindowManager()
{
    // A window manager that follows the EWMH standard sets this property on the root window. The
    // platform is tested first, so xprop is not run elsewhere.
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") != std::string::npos;
}

QByteArray PngOf(const QImage& image)
{
    // PNG is lossless, so a colour painted into the image can be looked for exactly after the
    // round trip.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// GoogleTest looks for PrintTo by argument-dependent lookup, which would not find it in the
// unnamed namespace above.
void PrintTo(const CRect& r, std::ostream* out)
{
    *out << "(" << r.left << ", " << r.top << ") - (" << r.right << ", " << r.bottom << ")";
}

// Each test starts with a 1920 by 1080 desktop, changes the desktop or the resources if it needs
// to, and then opens a dialog of its own through WithOpenWindow. The static helpers turn its
// windows into rectangles that can be compared.
class WindowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { SetDesktopHeight(1080); }

    // The desktop rectangle and the test resources are set through free functions and belong to no
    // fixture object, so they are reset here for the next test. TearDown also runs after a failed
    // ASSERT.
    void TearDown() override
    {
        platform::detail::SetDesktopRect(nullptr);
        platform::detail::ResetTestResources();
    }

    // To be called before the window is opened, since the tests read a layout made for the height
    // in force at that moment.
    static void SetDesktopHeight(int height)
    {
        const RECT desktop{0, 0, 1920, height};
        platform::detail::SetDesktopRect(&desktop);
    }

    // Opens the window, runs look on it while it is up, and closes it.
    static void WithOpenWindow(const std::function<void(TestableQuorvaneDlg&)>& look)
    {
        TestableQuorvaneDlg dlg;
        const INT_PTR result = RunModal(dlg, [&] {
            look(dlg);
            // A failed ASSERT inside look returns from look alone, so this line is still reached
            // and the modal loop ends instead of hanging the test.
            dlg.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
    }

    static Frame FrameOf(CWnd& window)
    {
        // The two rectangles have different origins, screen and client, so their sizes are
        // compared and not their edges.
        CRect outer, client;
        window.GetWindowRect(&outer);
        window.GetClientRect(&client);
        return {outer.Width() - client.Width(), outer.Height() - client.Height()};
    }

    static CRect ClientRectOf(CWnd& window)
    {
        CRect client;
        window.GetClientRect(&client);
        return client;
    }

    // A control's window rectangle in the dialog's client coordinates.
    static CRect PlaceOf(CWnd& dialog, CWnd& control)
    {
        // GetWindowRect answers in screen coordinates; converting both corners makes the result
        // independent of where the dialog opened.
        CRect rect;
        control.GetWindowRect(&rect);
        dialog.ScreenToClient(&rect);
        return rect;
    }

    // Template dialog units to pixels of this dialog.
    static CRect DialogUnits(CWnd& dialog, int x, int y, int cx, int cy)
    {
        // Four horizontal units make one base width and eight vertical units one base height; both
        // depend on the dialog's font, so no pixel sizes are written down for them.
        int baseX = 0, baseY = 0;
        EXPECT_TRUE(platform::detail::DialogBaseUnits(dialog.GetSafeHwnd(), &baseX, &baseY));
        const int left = MulDiv(x, baseX, 4);
        const int top = MulDiv(y, baseY, 8);
        // Width and height are rounded on their own and then added to the corner. With a base
        // width of 7, x = 2 and cx = 2 give 4 + 4 = 8, while rounding the right edge directly
        // would give 7.
        return CRect(left, top, left + MulDiv(cx, baseX, 4), top + MulDiv(cy, baseY, 8));
    }

    // Must stay above m_window, which is built from it and is destroyed before it.
    TempUserFolders m_folders;
    MainWindowHarness m_window{m_folders};
};

TEST_F(WindowLayoutTest, EveryControlPlacedForA1080PixelHighDesktop)
{
    WithOpenWindow([&](TestableQuorvaneDlg& dlg) {
        const Frame frame = FrameOf(dlg);
        // The whole frame width, left and right together. The layout uses this sum as the inset on
        // each side of the list.
        const int FW = frame.width;
        // Kept in the test report, because most of the positions below shift with it.
        RecordProperty("FrameWidth", FW);
        // A real frame, as the window system measures it.
        EXPECT_GT(FW, 0);
        EXPECT_GT(frame.height, 0);
        const QMargins reported = ReportedFrame(dlg);
        EXPECT_EQ(FW, reported.left() + reported.right());
        EXPECT_EQ(frame.height, reported.top() + reported.bottom());

        const CRect client = ClientRectOf(dlg);
        // 399 is the width of the logo, and 810 is three quarters of 1080.
        EXPECT_EQ(client.Width(), 399);
        EXPECT_EQ(client.Height(), 810);
        const int CW = client.Width();

        const CRect list = PlaceOf(dlg, dlg.m_channelList);
        // The list starts right under the 111 pixel high logo and ends 170 pixels above the client
        // area's bottom: 810 - 170 = 640.
        EXPECT_EQ(list, CRect(FW, 111, CW - FW, 640));
        // Together the columns fill the list's outer width: 279 - 2 * FW + 120 equals 399 - 2 *
        // FW.
        EXPECT_EQ(dlg.m_channelList.GetColumnWidth(0), 279 - 2 * FW);
        EXPECT_EQ(dlg.m_channelList.GetColumnWidth(1), 120);

        CButtonST* const buttons[] = {&dlg.m_btnPlay, &dlg.m_btnPause, &dlg.m_btnStop, &dlg.m_btnPrevious,
                                      &dlg.m_btnNext};
        // The step is 63 pixels: a button 53 wide and a gap of 10. The first one starts 37 pixels
        // after the frame width.
        const int buttonLefts[] = {FW + 37, FW + 100, FW + 163, FW + 226, FW + 289};
        for (int i = 0; i < 5; ++i) {
            // Labels a failure with the number of the button it belongs to.
            SCOPED_TRACE(1004 + i);
            const CRect button = PlaceOf(dlg, *buttons[i]);
            EXPECT_EQ(button, CRect(buttonLefts[i], 656, buttonLefts[i] + 53, 704));
        }

        const CRect slider = PlaceOf(dlg, dlg.m_sliderVolume);
        // The layout fixes the slider's corner in pixels, while its size still comes from the
        // template; the template's own position is not used.
        const CRect sliderTemplate = DialogUnits(dlg, 154, 43, 129, 15);
        EXPECT_EQ(slider, CRect(100, 715, 100 + sliderTemplate.Width(), 715 + sliderTemplate.Height()));
        const CRect value = PlaceOf(dlg, dlg.m_lblVolumeValue);
        const CRect valueTemplate = DialogUnits(dlg, 149, 68, 20, 8);
        // The value label is tied to the slider's right edge, so it moves along when the font
        // makes the slider wider.
        EXPECT_EQ(value, CRect(slider.right, 720, slider.right + valueTemplate.Width(), 720 + valueTemplate.Height()));

        // The login row: each control follows the one before it.
        const CRect loginCaption = PlaceOf(dlg, dlg.m_lblLogin);
        const CRect loginCaptionTemplate = DialogUnits(dlg, 167, 116, 18, 8);
        // The row hangs from the bottom: 810 - 50 = 760. The edit boxes sit one pixel higher, the
        // check box one pixel lower.
        EXPECT_EQ(loginCaption, CRect(30, 760, 30 + loginCaptionTemplate.Width(), 760 + loginCaptionTemplate.Height()));

        // One template size serves for both edit boxes.
        const CRect editTemplate = DialogUnits(dlg, 202, 113, 72, 14);
        const CRect login = PlaceOf(dlg, dlg.m_editLogin);
        const Frame loginBorder = FrameOf(dlg.m_editLogin);
        EXPECT_GT(loginBorder.width, 0) << "the edit boxes have a border";
        EXPECT_EQ(login.left, loginCaption.right + 5);
        EXPECT_EQ(login.top, 759);
        // Given their client size, the boxes lose their border once.
        EXPECT_EQ(login.Width(), editTemplate.Width() - loginBorder.width);
        EXPECT_EQ(login.Height(), editTemplate.Height() - loginBorder.height);

        const CRect passwordCaption = PlaceOf(dlg, dlg.m_lblPassword);
        const CRect ownPasswordCaption = DialogUnits(dlg, 166, 132, 32, 8);
        EXPECT_EQ(passwordCaption.left, login.right + 5);
        EXPECT_EQ(passwordCaption.top, 760);
        // As wide as the login caption (18 units), not its own 32.
        EXPECT_EQ(passwordCaption.Width(), loginCaptionTemplate.Width());
        // Shows that the two template widths really differ in this font; were they equal, the
        // check above would prove nothing.
        EXPECT_NE(passwordCaption.Width(), ownPasswordCaption.Width());
        EXPECT_EQ(passwordCaption.Height(), ownPasswordCaption.Height());

        const CRect password = PlaceOf(dlg, dlg.m_editPassword);
        const Frame passwordBorder = FrameOf(dlg.m_editPassword);
        EXPECT_GT(passwordBorder.width, 0);
        EXPECT_EQ(password.left, passwordCaption.right + 5);
        EXPECT_EQ(password.top, 759);
        EXPECT_EQ(password.Width(), editTemplate.Width() - passwordBorder.width);
        EXPECT_EQ(password.Height(), editTemplate.Height() - passwordBorder.height);

        const CRect remember = PlaceOf(dlg, dlg.m_chkRemember);
        const CRect rememberTemplate = DialogUnits(dlg, 239, 154, 65, 10);
        // The gap before the check box is 7 pixels, not the 5 used between the other controls of
        // the row.
        EXPECT_EQ(remember, CRect(password.right + 7, 761, password.right + 7 + rememberTemplate.Width(),
                                  761 + rememberTemplate.Height()));

        // The volume caption is left where the template put it.
        EXPECT_EQ(PlaceOf(dlg, dlg.m_lblVolume), DialogUnits(dlg, 112, 69, 22, 80));
    });
}

// Three quarters are taken in whole pixels, rounded down: 1050 gives 787, not 787.5. The width
// stays that of the logo whatever the desktop's height.
TEST_F(WindowLayoutTest, ClientAreaIsTheLogoWideAndThreeQuartersOfTheDesktopHigh)
{
    const struct {
        int desktopHeight;
        int clientHeight;
    } cases[] = {{1080, 810}, {1050, 787}, {1024, 768}, {768, 576}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktopHeight);
        // Replaces the height from SetUp and has to come before the window is opened.
        SetDesktopHeight(c.desktopHeight);
        WithOpenWindow([&](TestableQuorvaneDlg& dlg) {
            const Frame frame = FrameOf(dlg);
            CRect window;
            dlg.GetWindowRect(&window);
            EXPECT_EQ(window.Width(), 399 + frame.width);
            EXPECT_EQ(window.Height(), c.clientHeight + frame.height);
            const CRect client = ClientRectOf(dlg);
            EXPECT_EQ(client.Width(), 399);
            EXPECT_EQ(client.Height(), c.clientHeight);
            // Everything below the list hangs from the client height.
            EXPECT_EQ(PlaceOf(dlg, dlg.m_channelList).bottom, c.clientHeight - 170);
            // On the 768 pixel high desktop the list ends at 576 - 170 = 406 and the login row
            // starts at 576 - 50 = 526.
            EXPECT_EQ(PlaceOf(dlg, dlg.m_lblLogin).top, c.clientHeight - 50);
        });
    }
}

TEST_F(WindowLayoutTest, WithoutTheLogoTheWindowIsNarrowerThanItsFrame)
{
    // The frame of this kind of window, measured where it has a client area.
    Frame frame{};
    // Measured with the logo still present. In the narrow window below the client width stops at
    // 0, so FrameOf would give FW - 1 instead of FW.
    WithOpenWindow([&](TestableQuorvaneDlg& dlg) { frame = FrameOf(dlg); });
    const int FW = frame.width;
    ASSERT_GT(FW, 0);

    // Hidden after the first window has closed, so that only the second one opens without its
    // logo.
    platform::detail::HideTestResource(u"PNG", 139);
    WithOpenWindow([&](TestableQuorvaneDlg& dlg) {
        EXPECT_EQ(dlg.m_logo.GetWidth(), -1);
        CRect window;
        dlg.GetWindowRect(&window);
        // An image that is not loaded reports a width of -1, and that goes into the sum as it is:
        // -1 + FW.
        EXPECT_EQ(window.Width(), FW - 1);
        EXPECT_EQ(window.Height(), 810 + frame.height);
        // The size asked for the client area is -1, but a client rectangle cannot be narrower than
        // nothing.
        EXPECT_EQ(ClientRectOf(dlg).Width(), 0);
        // The list's top is the logo's height, which is 111 when it is loaded and -1 here.
        EXPECT_EQ(PlaceOf(dlg, dlg.m_channelList).top, -1);
        // The rows are there all the same.
        EXPECT_EQ(dlg.m_channelList.GetItemCount(), 10);
    });
}

TEST_F(WindowLayoutTest, WithoutTheFirstFaceTheButtonRowTakesMinusOne)
{
    // The row takes its measures from this one face, so hiding it moves and shrinks all five
    // buttons.
    platform::detail::HideTestResource(u"PNG", 159);
    WithOpenWindow([&](TestableQuorvaneDlg& dlg) {
        const Frame frame = FrameOf(dlg);
        const int CH = ClientRectOf(dlg).Height();
        const CRect list = PlaceOf(dlg, dlg.m_channelList);
        // An ASSERT, since the expected top below is worked out from this edge.
        ASSERT_EQ(list.bottom, 640);
        const int faceWidth = -1, faceHeight = -1;
        // The same formula gives the usual row: with a face 48 high it is 595 + (810 - 48 - 640) /
        // 2 = 656. With -1 it is 595 + 171 / 2 = 680, the half pixel being dropped.
        const int top = (list.bottom - 45) + (CH - faceHeight - list.bottom) / 2;
        EXPECT_EQ(top, 680);
        CButtonST* const buttons[] = {&dlg.m_btnPlay, &dlg.m_btnPause, &dlg.m_btnStop, &dlg.m_btnPrevious,
                                      &dlg.m_btnNext};
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(1004 + i);
            const CRect button = PlaceOf(dlg, *buttons[i]);
            // The step is the face width plus 15, here 14 pixels, and a button is the face width
            // plus 5, here 4. With a face 48 wide these are the 63 and 53 of the normal layout.
            EXPECT_EQ(button.left, frame.width + 37 + i * (faceWidth + 15));
            EXPECT_EQ(button.top, top);
            EXPECT_EQ(button.Width(), faceWidth + 5);
            EXPECT_EQ(button.Height(), 0) << "a negative height is no height";
        }
    });
}

TEST_F(WindowLayoutTest, BackgroundIsButtonFaceWithTheLogoAtItsNaturalSize)
{
    // Both images are brought to the same format without alpha, so that equal colours compare as
    // equal pixel values.
    const QImage logo = QImage(":/PNG/139").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(logo.size(), QSize(399, 111));
    WithOpenWindow([&](TestableQuorvaneDlg& dlg) {
        const QImage shown = WidgetOf(dlg.GetSafeHwnd())->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // This has to hold before pixels are read at fixed places. A grab at a device pixel ratio
        // other than 1 would be larger and stop here.
        ASSERT_EQ(shown.size(), QSize(399, 810));

        // Differences are counted rather than checked one by one: a shifted logo would otherwise
        // fail up to 399 * 111 = 44289 times.
        int differing = 0;
        for (int y = 0; y < logo.height(); ++y) {
            for (int x = 0; x < logo.width(); ++x)
                differing += shown.pixel(x, y) != logo.pixel(x, y);
        }
        EXPECT_EQ(differing, 0) << "the logo stands at 0, 0, unscaled";

        // Strips that no control covers show the button face.
        const QColor face = platform::detail::ToQColor(GetSysColor(COLOR_BTNFACE));
        // The bare strip left of the list is FW wide, so half of it is a column inside the strip.
        const int FW = FrameOf(dlg).width;
        const QPoint bare[] = {
            {FW / 2, 400},    // left of the list
            {399 - 1, 400},   // right of the list
            {200, 648},       // between the list and the buttons
            {3, 780},         // left of the login row
            {200, 806},       // under the login row
        };
        std::vector<CWnd*> controls = {&dlg.m_channelList, &dlg.m_btnPlay, &dlg.m_btnPause, &dlg.m_btnStop,
                                       &dlg.m_btnPrevious, &dlg.m_btnNext, &dlg.m_lblLogin, &dlg.m_lblPassword,
                                       &dlg.m_editLogin, &dlg.m_editPassword, &dlg.m_chkRemember,
                                       &dlg.m_lblVolume, &dlg.m_sliderVolume, &dlg.m_lblVolumeValue};
        // Each point is first shown to lie outside all the listed controls. If the layout moves,
        // the test then stops with the point's coordinates instead of comparing a control's
        // colour. Right and bottom edges count as outside.
        for (const QPoint& point : bare) {
            SCOPED_TRACE(testing::Message() << point.x() << ", " << point.y());
            for (CWnd* control : controls) {
                const CRect place = PlaceOf(dlg, *control);
                ASSERT_FALSE(point.x() >= place.left && point.x() < place.right && point.y() >= place.top &&
                             point.y() < place.bottom);
            }
            // Compared as #rrggbb text, which reads well in a failure message and leaves alpha
            // out.
            EXPECT_EQ(shown.pixelColor(point).name().toStdString(), face.name().toStdString());
        }
    });
}

TEST_F(WindowLayoutTest, MinimizedWindowShowsItsIconInTheMiddle)
{
    // A one-colour icon, so that where it lands can be read off the pixels.
    QImage icon(24, 24, QImage::Format_ARGB32);
    icon.fill(QColor(255, 0, 255));
    // Must be in place before the window is opened, as with the hidden resources in the tests
    // above.
    platform::detail::SetTestResource(u"ICON", 128, PngOf(icon));
    WithOpenWindow([&](TestableQuorvaneDlg& dlg) {
        dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        // SendMessage returns after the command has been handled, so the state can be checked at
        // once.
        ASSERT_TRUE(dlg.IsIconic());
        QWidget* widget = WidgetOf(dlg.GetSafeHwnd());
        QImage painted(widget->size(), QImage::Format_RGB32);
        // Black is neither the icon's colour nor close to it, so places the window leaves
        // unpainted are not taken for the icon.
        painted.fill(Qt::black);
        // The window's own painting only: a minimized window shows no controls.
        widget->render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());

        // Starts empty and grows by each matching pixel, ending as the smallest rectangle around
        // them all.
        QRect found;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                if (painted.pixelColor(x, y) == QColor(255, 0, 255))
                    found |= QRect(x, y, 1, 1);
            }
        }
        const CRect client = ClientRectOf(dlg);
        const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
        // The +1 puts an odd remainder's extra pixel to the left and top.
        EXPECT_EQ(found, QRect((client.Width() - cx + 1) / 2, (client.Height() - cy + 1) / 2, cx, cy));
        // The same place in plain numbers, so that a wrong client or icon size cannot shift both
        // sides of the check above unnoticed.
        EXPECT_EQ(found, QRect(184, 389, 32, 32));
        // Restored before WithOpenWindow closes the dialog.
        dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    });
}

// The window rectangle is the frame's: its corner on the screen, the client
// area inside it by the frame the window system reports, so the title bar is
// on the screen too.
TEST_F(WindowLayoutTest, WindowOpensWhollyOnTheScreenTitleBarIncluded)
{
    WithOpenWindow([&](TestableQuorvaneDlg& dlg) {
        const QMargins reported = ReportedFrame(dlg);
        CRect window;
        dlg.GetWindowRect(&window);
        // The screen's origin in client coordinates is the client area's screen position with its
        // sign turned, so negating it gives that position.
        POINT origin{0, 0};
        dlg.ScreenToClient(&origin);
        const QPoint client(-origin.x, -origin.y);
        CRect desktop;
        CWnd::GetDesktopWindow()->GetWindowRect(&desktop);
        const QRect screen(desktop.left, desktop.top, desktop.Width(), desktop.Height());
        EXPECT_GE(window.left, screen.left());
        EXPECT_GE(window.top, screen.top());
        // QRect's bottom() is the last row inside, while CRect's bottom is the first one outside,
        // hence the +1.
        EXPECT_LE(window.bottom, screen.bottom() + 1);
        EXPECT_EQ(client.x(), window.left + reported.left());
        EXPECT_EQ(client.y(), window.top + reported.top());
        // Leaves room for the whole top margin between the screen's edge and the client area.
        EXPECT_GE(client.y() - screen.top(), reported.top()) << "the title bar is above the screen";
        // Without a window manager the reported margins are all zero on X11, and the two checks
        // inside would fail.
        if (UnderAWindowManager()) {
            // Openbox frames a fixed-size window with a title bar and a thin border.
            EXPECT_GT(reported.top(), reported.bottom());
            EXPECT_GT(reported.left(), 0);
        }
    });
}

namespace {

// Columns of the image with ink: pixels well darker than the background.
std::pair<int, int> InkColumns(const QImage& image, const QColor& background)
{
    // Stays {-1, -1} when no column has ink; callers must tell that apart from a real range.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // Lightness runs from 0 to 255. The threshold of 60 passes over the faint edges of
            // smoothed text, and pixels lighter than the background never count.
            if (background.lightness() - image.pixelColor(x, y).lightness() > 60) {
                if (first < 0)
                    first = x;
                last = x;
                // One dark pixel is enough for a column; the rest of it need not be read.
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

// The password caption, read off the window's pixels, shows the whole word:
// its ink is the ink of the word drawn with room to spare, and the caption's
// last column is clear.
TEST_F(WindowLayoutTest, PasswordCaptionShowsTheWholeWord)
{
    WithOpenWindow([&](TestableQuorvaneDlg& dlg) {
        ASSERT_EQ(WindowText(dlg.m_lblPassword), "Hasło");
        const QImage window = WidgetOf(dlg.GetSafeHwnd())->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const CRect place = PlaceOf(dlg, dlg.m_lblPassword);
        // Cut at the caption's own corner, so column 0 here is column 0 of the drawn word below.
        const QImage caption = window.copy(place.left, place.top, place.Width(), place.Height());
        const QColor face = platform::detail::ToQColor(GetSysColor(COLOR_BTNFACE));

        QWidget* label = WidgetOf(dlg.m_lblPassword.GetSafeHwnd());
        // Three times as wide, so the word has room, but with the same height and left edge, so
        // that column numbers can be compared directly.
        QImage roomy(place.Width() * 3, place.Height(), QImage::Format_RGB32);
        roomy.fill(face);
        {
            // The block ends the painter before the image is read. Font and colour come from the
            // label itself, as another font or pen would move the ink.
            QPainter painter(&roomy);
            painter.setFont(label->font());
            painter.setPen(label->palette().color(QPalette::WindowText));
            painter.drawText(QRect(0, 0, roomy.width(), roomy.height()), Qt::AlignLeft | Qt::AlignTop,
                             QString::fromUtf8("Hasło"));
        }
        const std::pair<int, int> whole = InkColumns(roomy, face);
        const std::pair<int, int> shown = InkColumns(caption, face);
        // With no ink in the reference, an empty caption would match it as {-1, -1} and the
        // comparison would pass.
        ASSERT_GE(whole.first, 0);
        EXPECT_LT(whole.second, place.Width()) << "the word is wider than its caption";
        EXPECT_EQ(shown, whole) << "the caption does not show the whole word";
        // Ink in the last column could be a letter cut off there; a clear column shows that the
        // word ended before the edge.
        EXPECT_LT(shown.second, place.Width() - 1) << "ink reaches the caption's right edge";
    });
}
