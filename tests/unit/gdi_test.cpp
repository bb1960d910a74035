/*
 * Runs the GDI-style calls for fonts, system colours and device contexts and checks what they
 * leave behind in Qt. Font tests read back the QFont or the LOGFONTW behind a handle. Drawing
 * tests paint through the device context of a PaintCanvas, call Finish() for the image and compare
 * its pixels with an expected rectangle. An object selected into a context has to be swapped out
 * again before it can be deleted, so the drawing tests keep the previous object and put it back.
 * The live object count and the application palette are shared by the whole process and are
 * therefore compared with, or restored to, their earlier values.
 */
#include "platform/CDC.h"
#include "platform/CFont.h"
#include "platform/Gdi.h"
#include "platform/Resources.h"

#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/TestResources.h"
#include "tests/support/PaintCanvas.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPalette>

#include <cstring>

namespace {

// The alpha byte is set because results of pixel() are compared with this value directly, alpha
// included.
constexpr QRgb kWhite = 0xFFFFFFFF;

// A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the channels are taken
// apart and rebuilt: RGB(1, 2, 3) is 0x00030201 and becomes 0xFF010203.
QRgb ToRgb(COLORREF color)
{
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

// Pixels that are clearly not the background.
QRect InkBounds(const QImage& image, QRgb background)
{
    // Starts as a null rectangle, which leaves a union unchanged, so an image without ink returns
    // an empty rectangle.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The three channel differences are added up, which ignores pale antialiased edges: on
            // white, a grey of 205 gives 3 x 50 = 150 and is skipped, while 204 gives 153 and
            // counts.
            if (std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                    std::abs(qBlue(p) - qBlue(background)) > 150)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The row font of the channel list.
HFONT CreateArial(int height)
{
    // The sign of height is passed on untouched, since it decides whether the cell or the
    // characters get that size.
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, u"Arial");
}

TEST(Fonts, HeightIsTheCellHeightWhenPositiveAndTheCharacterHeightWhenNegative)
{
    struct Case {
        int height;
        double minCell;
        double maxCell;
        int pixelSize;  // 0: not checked
    };
    // The same number with both signs shows the difference: 18 must give ascent plus descent of
    // about 18, while -18 must give a pixel size of 18 and so a taller cell of about 20.5. The
    // ranges leave one pixel either way, because font metrics seldom fall on whole pixels.
    const Case cases[] = {
        {18, 17.0, 19.0, 0},
        {-18, 19.5, 21.5, 18},
        {40, 39.0, 41.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        HFONT font = CreateArial(c.height);
        const QFont qfont = platform::detail::FontOf(font);
        const QFontMetricsF metrics(qfont);
        EXPECT_GE(metrics.ascent() + metrics.descent(), c.minCell);
        EXPECT_LE(metrics.ascent() + metrics.descent(), c.maxCell);
        if (c.pixelSize != 0) {
            EXPECT_EQ(qfont.pixelSize(), c.pixelSize);
        }
        // QFontInfo reports the font that was really matched, whereas the QFont itself would only
        // repeat the family asked for.
        EXPECT_EQ(QFontInfo(qfont).family(), "Liberation Sans");  // what fontconfig gives for Arial
        EXPECT_EQ(qfont.weight(), QFont::Normal);
        EXPECT_FALSE(qfont.italic());
        EXPECT_TRUE(DeleteObject(font));
    }
}

TEST(Fonts, StyleFieldsReachTheFont)
{
    // After the weight of 700 the three TRUE arguments are italic, underline and strikeout, in
    // that order. All are set at once, so each must arrive in its own property.
    HFONT font = CreateFontW(-12, 0, 0, 0, 700, TRUE, TRUE, TRUE, ANSI_CHARSET, 0, 0, 0, FF_SWISS, u"Arial");
    const QFont qfont = platform::detail::FontOf(font);
    EXPECT_EQ(qfont.weight(), QFont::Bold);
    EXPECT_TRUE(qfont.italic());
    EXPECT_TRUE(qfont.underline());
    EXPECT_TRUE(qfont.strikeOut());
    DeleteObject(font);
}

TEST(Fonts, GetObjectGivesTheLogicalFontAndCopiesNoMoreThanAsked)
{
    CFont font;
    ASSERT_TRUE(font.CreateFontW(18, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, u"Arial"));

    LOGFONTW lf{};
    // 92 bytes are five 4-byte numbers (20), eight single bytes (8) and 32 UTF-16 units of face
    // name (64). A LONG wider than 4 bytes would break this layout.
    EXPECT_EQ(GetObjectW(font, sizeof(LOGFONTW), &lf), 92);
    EXPECT_EQ(lf.lfHeight, 18);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfCharSet, 0);
    // DEFAULT_PITCH adds nothing, so only the family bits of FF_SWISS remain.
    EXPECT_EQ(lf.lfPitchAndFamily, 0x20);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Arial");

    LOGFONTW viaWrapper{};
    EXPECT_EQ(font.GetLogFont(&viaWrapper), 92);
    // The whole structure is compared, including the part of the face name after its terminator,
    // so both ways of asking must fill every byte alike.
    EXPECT_EQ(std::memcmp(&viaWrapper, &lf, sizeof lf), 0);

    // The buffer is longer than the 8 bytes asked for and filled with a pattern, so a write past
    // the limit shows up in byte 8, the first that must stay untouched.
    unsigned char small[12];
    std::memset(small, 0xEE, sizeof small);
    EXPECT_EQ(GetObjectW(font, 8, small), 8);
    EXPECT_EQ(small[8], 0xEE);
    // Without a buffer the call copies nothing and answers with the size needed.
    EXPECT_EQ(GetObjectW(font, 0, nullptr), 92);

    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // A brush handle with a buffer sized for a font yields 0, so a caller can tell that lf was not
    // filled with a font.
    EXPECT_EQ(GetObjectW(brush, sizeof(LOGFONTW), &lf), 0);
    DeleteObject(brush);
}

TEST(Fonts, ALongFaceNameIsCutToTheField)
{
    // The face name field has 32 units and the last is needed for the terminator, so 31 of these
    // 40 characters survive.
    std::u16string face(40, u'x');
    HFONT font = CreateFontW(10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, face.c_str());
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    EXPECT_EQ(std::u16string(lf.lfFaceName), std::u16string(31, u'x'));
    DeleteObject(font);
}

// The palette belongs to the whole application, so a change made here would leak into later tests.
// It is saved when the fixture is constructed, before the test body runs, and TearDown puts it
// back even after a failed assertion.
class SystemColours : public ::testing::Test {
protected:
    void TearDown() override { QApplication::setPalette(m_saved); }
    const QPalette m_saved = QApplication::palette();
};

TEST_F(SystemColours, FollowTheApplicationPalette)
{
    struct Case {
        int index;
        QPalette::ColorRole role;
    };
    const Case cases[] = {
        {COLOR_WINDOW, QPalette::Base},          {COLOR_WINDOWTEXT, QPalette::Text},
        {COLOR_HIGHLIGHT, QPalette::Highlight},  {COLOR_HIGHLIGHTTEXT, QPalette::HighlightedText},
        {COLOR_BTNFACE, QPalette::Button},       {COLOR_BTNSHADOW, QPalette::Dark},
        {COLOR_BTNHIGHLIGHT, QPalette::Light},   {COLOR_3DLIGHT, QPalette::Midlight},
    };
    QPalette palette = m_saved;
    // Every role gets a colour of its own, so two roles mixed up cannot pass: the first is (10,
    // 190, 30), the second (30, 170, 50), and so on up to a shade of 150.
    int shade = 10;
    for (const Case& c : cases) {
        palette.setColor(c.role, QColor(shade, 200 - shade, shade + 20));
        shade += 20;
    }
    QApplication::setPalette(palette);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // setColor without a group set all colour groups, so the Active group holds the colours
        // given above.
        EXPECT_EQ(ToRgb(GetSysColor(c.index)), palette.color(QPalette::Active, c.role).rgb());
    }
    // An index outside the known colours answers black instead of failing.
    EXPECT_EQ(GetSysColor(99), 0u);
}

TEST_F(SystemColours, AlternateRowColoursDiffer)
{
    EXPECT_NE(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_3DLIGHT));

    QPalette flat = m_saved;
    // With both roles set to one colour, a plain lookup would make the two row shades of the
    // channel list identical. GetSysColor must still keep them apart.
    flat.setColor(QPalette::Midlight, flat.color(QPalette::Base));
    QApplication::setPalette(flat);
    EXPECT_NE(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_3DLIGHT));
}

TEST(DeviceContext, PatBltFillsExactlyTheRectangleWithTheSelectedBrush)
{
    // Taken before the canvas exists and compared while it is still alive, so the canvas itself
    // must not add to the count.
    const int objects = platform::detail::LiveGdiObjectCount();
    PaintCanvas canvas(40, 30, kWhite);
    HBRUSH brush = CreateSolidBrush(RGB(10, 120, 230));
    HGDIOBJ previous = SelectObject(canvas.dc(), brush);
    ASSERT_NE(previous, nullptr);
    EXPECT_TRUE(PatBlt(canvas.dc(), 5, 6, 20, 10, PATCOPY));
    // This operation needs a source, which PatBlt does not have, so it is refused. Had it painted
    // anyway, the full canvas rectangle would show up in the mismatch count below.
    EXPECT_FALSE(PatBlt(canvas.dc(), 0, 0, 40, 30, 0x00CC0020 /* copy from a source */));

    EXPECT_FALSE(DeleteObject(brush));  // still selected
    // Selecting the old object back returns the brush, which proves that the refused deletion left
    // it in place. Only now can it be deleted.
    EXPECT_EQ(SelectObject(canvas.dc(), previous), brush);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(platform::detail::LiveGdiObjectCount(), objects);

    // The function gives the colour expected inside the rectangle and kWhite is expected
    // everywhere outside, so both a gap and an overrun are counted.
    EXPECT_EQ(CountMismatches(canvas.Finish(), QRect(5, 6, 20, 10), [](int, int) { return qRgb(10, 120, 230); },
                              kWhite),
              0);
}

TEST(DeviceContext, FillSolidRectSetsTheBackgroundColourAndFills)
{
    PaintCanvas canvas(40, 30, kWhite);
    CDC* dc = CDC::FromHandle(canvas.dc());
    ASSERT_NE(dc, nullptr);
    // Asking twice for the same handle must give the same wrapper object.
    EXPECT_EQ(CDC::FromHandle(canvas.dc()), dc);
    EXPECT_EQ(dc->GetSafeHdc(), canvas.dc());

    // The right and bottom edges are exclusive: 3 to 13 and 4 to 24 make the 10 x 20 pixels
    // checked below.
    RECT rect{3, 4, 13, 24};
    dc->FillSolidRect(&rect, RGB(200, 10, 10));
    // Besides filling, the call leaves its colour as the background colour of the context, visible
    // through the wrapper and the raw handle alike.
    EXPECT_EQ(dc->GetBkColor(), RGB(200, 10, 10));
    EXPECT_EQ(GetBkColor(canvas.dc()), RGB(200, 10, 10));
    EXPECT_EQ(CountMismatches(canvas.Finish(), QRect(3, 4, 10, 20), [](int, int) { return qRgb(200, 10, 10); },
                              kWhite),
              0);
}

// Holds one font and one canvas for the text tests. Each drawing selects the font and takes it out
// again, so the font can be deleted at the end.
class DrawText : public ::testing::Test {
protected:
    // Draws text in black on the canvas's white with the list's font; returns
    // DrawTextW's result.
    int Draw(const char16_t* text, RECT rect, COLORREF background = RGB(255, 255, 255))
    {
        CDC* dc = CDC::FromHandle(m_canvas.dc());
        CFont* previous = dc->SelectObject(&m_font);
        dc->SetTextColor(RGB(0, 0, 0));
        dc->SetBkColor(background);
        // A length of -1 means the text ends at its null character. The rectangle is a copy, so
        // whatever the call does to it never reaches the test.
        const int height = DrawTextW(dc->m_hDC, text, -1, &rect, DT_LEFT | DT_TOP);
        dc->SelectObject(previous);
        return height;
    }
    // Measured from the same font that draws, so the expectations hold without a fixed pixel
    // number.
    int LineHeight() const { return QFontMetrics(platform::detail::FontOf(m_font)).height(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_font.CreateFontW(18, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, u"Arial"));
    }

    CFont m_font;
    PaintCanvas m_canvas{200, 80, kWhite};
};

TEST_F(DrawText, StartsAtTheTopLeftOfTheRectangle)
{
    EXPECT_EQ(Draw(u"HELLO", RECT{20, 10, 190, 70}), LineHeight());
    const QRect ink = InkBounds(m_canvas.Finish(), kWhite);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 20);
    // A few pixels are allowed for the blank space to the left of the H. At the top, the gap above
    // capitals may take up to a third of the line.
    EXPECT_LE(ink.left(), 23);
    EXPECT_GE(ink.top(), 10);
    EXPECT_LE(ink.top(), 10 + LineHeight() / 3);
    EXPECT_LT(ink.bottom(), 10 + LineHeight());
}

TEST_F(DrawText, IsClippedToTheRectangle)
{
    // The rectangle is only 40 pixels wide and 10 high, so the text is too long for it and the 18
    // pixel line too tall.
    Draw(u"CHILLOUT DELICATE", RECT{20, 10, 60, 20});
    const QRect ink = InkBounds(m_canvas.Finish(), kWhite);
    ASSERT_FALSE(ink.isEmpty());
    // QRect::right() names the last column inside, so 59 is the largest value allowed.
    EXPECT_LT(ink.right(), 60);
    EXPECT_LT(ink.bottom(), 20);
}

TEST_F(DrawText, BreaksLinesOnlyAtLineBreaks)
{
    EXPECT_EQ(Draw(u"A\nB", RECT{5, 0, 190, 80}), 2 * LineHeight());
    QImage pixels = m_canvas.Finish();
    // The image is cut into strips one line high. The first two need ink and the remainder down to
    // row 80 must have none.
    const QRect firstLine = InkBounds(pixels.copy(0, 0, 200, LineHeight()), kWhite);
    const QRect secondLine = InkBounds(pixels.copy(0, LineHeight(), 200, LineHeight()), kWhite);
    EXPECT_FALSE(firstLine.isEmpty());
    EXPECT_FALSE(secondLine.isEmpty());
    EXPECT_TRUE(InkBounds(pixels.copy(0, 2 * LineHeight(), 200, 80 - 2 * LineHeight()), kWhite).isEmpty());
}

TEST_F(DrawText, FillsTheTextCellsWithTheBackgroundColour)
{
    Draw(u"M", RECT{10, 10, 190, 70}, RGB(0, 160, 0));
    const QImage& pixels = m_canvas.Finish();
    EXPECT_EQ(pixels.pixel(10, 10), qRgb(0, 160, 0));               // cell corner, no ink there
    EXPECT_EQ(pixels.pixel(10, 10 + LineHeight()), kWhite);        // below the line
    EXPECT_EQ(pixels.pixel(100, 12), kWhite);                      // beyond the text
}

TEST_F(DrawText, AnAmpersandMarksAMnemonicAndTwoShowOne)
{
    // Each text gets a fresh canvas of the same size, so whole images can be compared. The flags
    // are 0, which leaves ampersand handling switched on.
    const auto render = [this](const char16_t* text) {
        PaintCanvas canvas(200, 40, kWhite);
        CDC* dc = CDC::FromHandle(canvas.dc());
        CFont* previous = dc->SelectObject(&m_font);
        RECT rect{0, 0, 200, 40};
        dc->DrawText(text, -1, &rect, 0);
        dc->SelectObject(previous);
        return canvas.Finish();
    };
    // Equal images mean that the ampersand takes no space and that no underline is drawn for the
    // marked letter.
    EXPECT_EQ(render(u"&PUB 1"), render(u"PUB 1"));
    EXPECT_NE(render(u"A&&B"), render(u"AB"));
    EXPECT_GT(InkBounds(render(u"A&&B"), kWhite).width(), InkBounds(render(u"AB"), kWhite).width());
}

TEST(DeviceContext, SelectingAFontGivesBackThePreviousOne)
{
    // Counted before the inner scope, whose end destroys the font, so the comparison after it sees
    // whether everything was given back.
    const int objects = platform::detail::LiveGdiObjectCount();
    PaintCanvas canvas(10, 10, kWhite);
    CDC* dc = CDC::FromHandle(canvas.dc());
    {
        CFont font;
        ASSERT_TRUE(font.CreateFontW(18, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, u"Arial"));
        CFont* previous = dc->SelectObject(&font);
        ASSERT_NE(previous, nullptr);
        EXPECT_FALSE(font.DeleteObject());  // still selected: kept
        EXPECT_NE(font.GetSafeHandle(), nullptr);
        CFont* back = dc->SelectObject(previous);
        ASSERT_NE(back, nullptr);
        // Compared by handle, because the wrapper returned need not be the local font object
        // itself.
        EXPECT_EQ(back->GetSafeHandle(), font.GetSafeHandle());
        EXPECT_EQ(CFont::FromHandle(font), back);

        // Deleting through the handle's own wrapper.
        HFONT other = CreateArial(12);
        EXPECT_TRUE(CFont::FromHandle(other)->DeleteObject());
    }
    EXPECT_EQ(platform::detail::LiveGdiObjectCount(), objects);
}

TEST(DeviceContext, DrawIconPutsTheIconAtItsPlaceAndSize)
{
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(qRgb(220, 0, 0));
    platform::detail::SetTestResource(u"ICON", 128, EncodeImage(red, "PNG"));
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    // The resource is removed before the icon is used, so the icon has to hold its own pixels from
    // loading onwards.
    platform::detail::ResetTestResources();
    ASSERT_NE(icon, nullptr);

    PaintCanvas canvas(60, 60, kWhite);
    EXPECT_TRUE(DrawIcon(canvas.dc(), 10, 12, icon));
    EXPECT_FALSE(DrawIcon(canvas.dc(), 0, 0, nullptr));
    // The 64 x 64 picture must come out at 32 x 32, and the refused null icon must have left the
    // corner at (0, 0) white.
    EXPECT_EQ(CountMismatches(canvas.Finish(), QRect(10, 12, 32, 32), [](int, int) { return qRgb(220, 0, 0); },
                              kWhite),
              0);
    EXPECT_TRUE(DestroyIcon(icon));
}

} // namespace
