// The channel list: rows drawn by the list's owner (fills, names, covers),
// row heights, selection by mouse and keyboard, scroll bars, and the list view's
// messages; the stream address of each row.
#include "ui/ListCtrlEx.h"

#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/GdiplusTracking.h"
#include "platform/detail/TestResources.h"
#include "platform/detail/WindowQt.h"
#include "platform/detail/WindowTesting.h"
#include "player/ChannelCatalogue.h"
#include "player/StreamAddress.h"
#include "tests/support/PaintCanvas.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The style the main window creates the list with.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED |
                             LVS_NOCOLUMNHEADER;
// Pins the combined number, so a changed style constant stops the build instead of quietly testing
// another kind of list.
static_assert(kListStyle == 0x50814401);
// The message map below, the creation of the list and the measuring request must all use this
// number, or the host would not connect them with the list.
constexpr UINT kListId = 1001;

// The window the list lives in; it records what reaches it.
class Host : public CWnd {
public:
    std::vector<WPARAM> commands;
    std::vector<std::pair<WPARAM, LPARAM>> presses;
    std::vector<NMLISTVIEW> changes;

protected:
    void OnItemChanged(NMHDR* header, LRESULT* result)
    {
        // The structure is copied, because the pointer belongs to the sender and need not stay
        // valid after the call.
        changes.push_back(*reinterpret_cast<const NMLISTVIEW*>(header));
        *result = 0;
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Records the command and then lets the base class handle it as usual.
        commands.push_back(wParam);
        return CWnd::OnCommand(wParam, lParam);
    }
    LRESULT OnPress(WPARAM wParam, LPARAM lParam)
    {
        // The press is recorded and goes no further: returning here keeps it from default
        // handling.
        presses.emplace_back(wParam, lParam);
        return 0;
    }

    DECLARE_MESSAGE_MAP()
};

// Notifications are taken only from the list with kListId. A second list under another number
// leaves the changes untouched.
BEGIN_MESSAGE_MAP(Host, CWnd)
    ON_MESSAGE(WM_LBUTTONDOWN, &Host::OnPress)
    ON_NOTIFY(LVN_ITEMCHANGED, kListId, &Host::OnItemChanged)
END_MESSAGE_MAP()

QRgb SysColor(int index)
{
    // Rebuilds the colour channel by channel, because COLORREF and QRgb store red and blue at
    // opposite ends. The result is opaque and can be compared directly with pixels of an RGB32
    // image.
    const COLORREF color = GetSysColor(index);
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

// A pixel of text (or of anything else) drawn over a fill.
bool Differs(QRgb pixel, QRgb fill)
{
    // Takes the largest difference in one channel, not the sum: a grey 40 steps from the fill is
    // still fill, and 41 steps count as ink. Faint antialiasing therefore does not widen the
    // bounds.
    return std::max({std::abs(qRed(pixel) - qRed(fill)), std::abs(qGreen(pixel) - qGreen(fill)),
                     std::abs(qBlue(pixel) - qBlue(fill))}) > 40;
}

// Where pixels differing from fill lie in area; empty when there are none.
QRect InkIn(const QImage& image, const QRect& area, QRgb fill)
{
    // The right and bottom edges of a QRect are inclusive, hence the <= in both loops. The area
    // must lie within the image.
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Differs(image.pixel(x, y), fill))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

int PixelsOtherThan(const QImage& image, const QRect& area, QRgb fill)
{
    // Counts every deviation, however small, unlike InkIn. It suits places where nothing at all
    // may be drawn.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixel(x, y) != fill ? 1 : 0;
    return count;
}

// The cover of a catalogue row as the list's picture holder makes it.
QImage Thumbnail(int imageId)
{
    // Goes through loading and shrinking with the same picture class as the list, so the expected
    // pixels come from the same scaling. A failed step returns a null image, which the size check
    // in the caller catches.
    CPicture picture;
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(imageId), u"JPG");
    if (!resource || !picture.Load(module, resource) || !picture.MakeThumbnail())
        return QImage();
    HBITMAP bitmap = picture.GetHBitmap();
    // The pixels are taken over into an image of their own before the bitmap handle is deleted.
    QImage pixels = platform::detail::BitmapImage(bitmap)->convertToFormat(QImage::Format_RGB32);
    DeleteObject(bitmap);
    return pixels;
}

// A name cell as the list should draw it: Arial 18 in the window text colour,
// 15 pixels in and 19 down (the middle of a 56 pixel row), on the row's fill.
QImage NameCell(const CString& name, QRgb fill, int width)
{
    // The canvas begins in the row's fill and the text background gets that colour too, so the
    // antialiased edges blend as they do in the list.
    PaintCanvas canvas(width, 56, fill);
    HFONT font = CreateFontW(18, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, u"Arial");
    HGDIOBJ previous = SelectObject(canvas.dc(), font);
    SetTextColor(canvas.dc(), GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(canvas.dc(), RGB(qRed(fill), qGreen(fill), qBlue(fill)));
    // The top of 19 is half of what an 18 pixel font leaves in the row: (56 - 18) / 2.
    RECT cell{15, 19, width, 56};
    DrawTextW(canvas.dc(), name, name.GetLength(), &cell, DT_LEFT | DT_TOP);
    // The font has to leave the context first, as a selected font cannot be deleted.
    SelectObject(canvas.dc(), previous);
    DeleteObject(font);
    return canvas.Finish().convertToFormat(QImage::Format_RGB32);
}

ChannelEntry Channel(const char16_t* name, int imageId)
{
    ChannelEntry entry;
    entry.name = name;
    // The tests that use this entry look only at its name and cover, so a fixed address will do.
    entry.address = MakeChannelAddress(u"/test.ogg");
    entry.imageId = imageId;
    return entry;
}

void PressAt(HWND window, QPoint clientPoint, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Callers count from the list's client area, while the widget also contains the border. Adding
    // the client origin turns one into the other.
    const QRect client = platform::detail::ClientRectInWidget(window);
    Click(WidgetOf(window), clientPoint + client.topLeft(), modifiers);
}

// Starts the graphics library, creates a visible host window and checks after each test that no
// bitmap is left. A test calls MakeList for its list and then looks at it through Client,
// RowHeight, Measured and Selected.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
        // Taken before a list exists, so TearDown can tell the list's covers from bitmaps that
        // were there already.
        m_bitmaps = platform::detail::LiveBitmapCount();
        ASSERT_TRUE(m_host.Create(u"#32770", u"list host", WS_POPUP | WS_CAPTION, RECT{50, 50, 450, 750}, nullptr, 0));
        WidgetOf(m_host.m_hWnd)->show();
    }

    void TearDown() override
    {
        // The order matters: the list is a child of the host and goes first, then the covers are
        // counted, and only then does the library shut down.
        m_list.reset();
        m_host.DestroyWindow();
        platform::detail::ResetTestResources();
        // The list took its covers with it.
        EXPECT_EQ(platform::detail::LiveBitmapCount(), m_bitmaps);
        Gdiplus::GdiplusShutdown(m_token);
    }

    // The list as the main window makes it: rows, options, window, columns.
    void MakeList(const std::vector<ChannelEntry>& rows, const std::vector<int>& columns = {240, 120},
                  RECT rect = RECT{0, 0, 360, 600}, bool highlight = true, int rowLines = 1)
    {
        // Rows and options are set before Create, because the list inserts its rows and is asked
        // for their height while its window is being created. A value set later would miss that
        // moment. The columns can only follow once the window exists.
        m_list = std::make_unique<CListCtrlEx>();
        m_list->SetChannels(rows);
        m_list->m_bHighlightSelection = highlight;
        m_list->m_nRowLines = rowLines;
        ASSERT_TRUE(m_list->Create(kListStyle, rect, &m_host, kListId));
        for (std::size_t i = 0; i < columns.size(); ++i)
            ASSERT_EQ(m_list->InsertColumn(static_cast<int>(i), u"", LVCFMT_LEFT, columns[i]), static_cast<int>(i));
    }

    // The list's client area as it paints it.
    QImage Client() const
    {
        // The whole widget is grabbed and then cut to the client area, so pixel coordinates in the
        // tests start inside the border.
        const QImage whole = WidgetOf(m_list->m_hWnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return whole.copy(platform::detail::ClientRectInWidget(m_list->m_hWnd));
    }

    int RowHeight() const
    {
        // Reads the first row, so the list must have at least one.
        CRect row;
        EXPECT_TRUE(m_list->GetItemRect(0, &row, LVIR_BOUNDS));
        return row.Height();
    }

    // What the list answers when its parent hands it WM_MEASUREITEM.
    UINT Measured()
    {
        // The structure starts at zero, so a request that never reaches the list shows up as a
        // height of 0.
        MEASUREITEMSTRUCT measure{};
        measure.CtlType = ODT_LISTVIEW;
        measure.CtlID = kListId;
        // The message goes to the host, not to the list, which also covers the way it is passed on
        // to the control named by kListId.
        m_host.SendMessage(WM_MEASUREITEM, kListId, reinterpret_cast<LPARAM>(&measure));
        return measure.itemHeight;
    }

    std::vector<int> Selected() const
    {
        // The search begins at -1, before the first row, and each call continues after the row
        // just found, so the result is in ascending order.
        std::vector<int> rows;
        for (int i = m_list->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list->GetNextItem(i, LVNI_SELECTED))
            rows.push_back(i);
        return rows;
    }

    ULONG_PTR m_token = 0;
    int m_bitmaps = 0;
    // Declared before the list, so members are destroyed list first, even if TearDown did not get
    // that far.
    Host m_host;
    std::unique_ptr<CListCtrlEx> m_list;
};

TEST_F(ListTest, ConstructedWithItsOptionsAndArialEighteen)
{
    // No window is created here, so these values come from the constructor alone. MakeList
    // overrides the 5 row lines with 1 unless told otherwise.
    CListCtrlEx list;
    EXPECT_EQ(list.m_nRowLines, 5);
    EXPECT_EQ(list.m_pNotifyWnd, nullptr);
    EXPECT_EQ(list.m_pictures.GetSize(), 0);
    EXPECT_TRUE(list.m_channels.empty());
    EXPECT_FALSE(list.m_bHighlightSelection);
    LOGFONTW lf{};
    ASSERT_EQ(list.m_font.GetLogFont(&lf), static_cast<int>(sizeof(LOGFONTW)));
    EXPECT_EQ(lf.lfHeight, 18);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(lf.lfPitchAndFamily, DEFAULT_PITCH | FF_SWISS);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Arial");
}

TEST_F(ListTest, CreationInsertsOneRowPerChannelWithOneCoverEach)
{
    const std::vector<ChannelEntry> catalogue = BuildChannelCatalogue();
    MakeList(catalogue);
    ASSERT_EQ(m_list->GetItemCount(), 10);
    ASSERT_EQ(m_list->m_pictures.GetSize(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(m_list->GetItemText(i, 0), catalogue[static_cast<std::size_t>(i)].name);
        // The covers are held at the size they are drawn in, so painting does not have to scale
        // them.
        EXPECT_EQ(m_list->m_pictures[i]->GetWidth(), 56);
        EXPECT_EQ(m_list->m_pictures[i]->GetHeight(), 56);
    }
    // Other code reaches the same rows through the list view's messages.
    EXPECT_EQ(::SendMessageW(m_list->m_hWnd, LVM_GETITEMCOUNT, 0, 0), 10);
    // Inserting rows selects none of them.
    EXPECT_EQ(m_list->GetItemState(3, LVIS_SELECTED), 0u);
}

TEST_F(ListTest, RowsAreShadedAlternatelyWithTheNameFifteenPixelsInAndTheCoverAtItsOwnSize)
{
    const std::vector<ChannelEntry> catalogue = BuildChannelCatalogue();
    MakeList(catalogue);
    ASSERT_EQ(RowHeight(), 56);
    const QImage client = Client();
    // All ten rows of 56 pixels must be visible, since the loop below reads pixels down to row
    // 559.
    ASSERT_GE(client.height(), 560);
    // Setting this environment variable saves a picture of the list for looking at; the checks are
    // the same with or without it.
    if (const char* path = std::getenv("QUORVANE_LIST_SCREENSHOT"))
        WidgetOf(m_list->m_hWnd)->grab().save(QString::fromLocal8Bit(path));

    for (int row = 0; row < 10; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        // Counting from 0, even rows have the window colour and odd rows the other shade.
        const QRgb fill = SysColor(row % 2 == 0 ? COLOR_WINDOW : COLOR_3DLIGHT);
        const int top = row * 56;
        // The inset before the name and the inset before the cover hold the fill only.
        EXPECT_EQ(PixelsOtherThan(client, QRect(0, top, 15, 56), fill), 0);
        // The second column starts at 240 and its cover at 240 + 15 = 255, ending before 255 + 56
        // = 311.
        EXPECT_EQ(PixelsOtherThan(client, QRect(240, top, 15, 56), fill), 0);
        // The name starts 15 pixels in, its top at the row's vertical middle for an 18 pixel font.
        const QRect name = InkIn(client, QRect(0, top, 240, 56), fill);
        // The checks that follow need ink: the bounds of an empty rectangle would say nothing
        // about the place of the name.
        ASSERT_FALSE(name.isEmpty());
        EXPECT_GE(name.left(), 15);
        EXPECT_LE(name.left(), 20);
        EXPECT_GE(name.top(), top + 19);
        EXPECT_LE(name.bottom(), top + 19 + 18);
        const QImage expectedName = NameCell(catalogue[static_cast<std::size_t>(row)].name, fill, 240);
        // The rectangle covers the entire copy, so the outside colour of 0 is never compared.
        EXPECT_EQ(CountMismatches(
                      client.copy(0, top, 240, 56), QRect(0, 0, 240, 56),
                      [&](int x, int y) { return expectedName.pixel(x, y); }, 0),
                  0);
        // The cover: 56 x 56 pixels, unscaled, from x = 255 and the row's top.
        const QImage cover = Thumbnail(catalogue[static_cast<std::size_t>(row)].imageId);
        ASSERT_EQ(cover.size(), QSize(56, 56));
        int mismatches = 0;
        // A difference of up to 3 is tolerated in each cover pixel, while the name and the fills
        // must match exactly.
        for (int y = 0; y < 56; ++y)
            for (int x = 0; x < 56; ++x)
                mismatches += ColorNear(client.pixel(255 + x, top + y), cover.pixel(x, y), 3) ? 0 : 1;
        EXPECT_EQ(mismatches, 0);
        // After the cover, the fill runs to the end of the row.
        EXPECT_EQ(PixelsOtherThan(client, QRect(311, top, client.width() - 311, 56), fill), 0);
    }
}

TEST_F(ListTest, SelectedRowsAreHighlightedOnlyWhenHighlightingIsOn)
{
    for (const bool highlight : {true, false}) {
        SCOPED_TRACE(highlight ? "highlighting on" : "highlighting off");
        MakeList(BuildChannelCatalogue(), {240, 120}, RECT{0, 0, 360, 600}, highlight);
        // The selected rows are one odd and one even, so the highlight has to replace both shades.
        // Their neighbours 2 and 5 must keep theirs.
        m_list->SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
        m_list->SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
        const QImage client = Client();
        for (int row = 2; row <= 5; ++row) {
            SCOPED_TRACE(testing::Message() << "row " << row);
            const bool selected = row == 3 || row == 4;
            const QRgb fill = selected && highlight ? SysColor(COLOR_HIGHLIGHT)
                                                    : SysColor(row % 2 == 0 ? COLOR_WINDOW : COLOR_3DLIGHT);
            const QRgb text = selected && highlight ? SysColor(COLOR_HIGHLIGHTTEXT) : SysColor(COLOR_WINDOWTEXT);
            EXPECT_EQ(PixelsOtherThan(client, QRect(0, row * 56, 15, 56), fill), 0);
            EXPECT_EQ(PixelsOtherThan(client, QRect(240, row * 56, 15, 56), fill), 0);
            // The darkest or lightest stroke of the name is the text colour.
            const QRect name = InkIn(client, QRect(0, row * 56, 240, 56), fill);
            ASSERT_FALSE(name.isEmpty());
            // Most pixels of a stroke are blended with the fill, so it is enough to find a single
            // one within 8 of the pure text colour.
            bool found = false;
            for (int y = name.top(); y <= name.bottom() && !found; ++y)
                for (int x = name.left(); x <= name.right() && !found; ++x)
                    found = ColorNear(client.pixel(x, y), text, 8);
            EXPECT_TRUE(found);
        }
        // The next round builds a new list under the same number, so this one is destroyed first.
        m_list.reset();
    }
}

TEST_F(ListTest, ANameWiderThanItsColumnIsCutWhereTheCoverColumnBegins)
{
    // Thirty wide letters far exceed the 60 pixel column, so the name is certain to reach the
    // edge.
    MakeList({Channel(u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 140)}, {60, 120, 100});
    const QImage client = Client();
    const QRgb fill = SysColor(COLOR_WINDOW);
    // The name reaches the column's last pixel and not one pixel further.
    const QRect name = InkIn(client, QRect(0, 0, 60, 56), fill);
    ASSERT_FALSE(name.isEmpty());
    // The last pixel column is 59. Two pixels of slack are left because a gap between letters may
    // fall on the edge.
    EXPECT_GE(name.right(), 57);
    EXPECT_EQ(PixelsOtherThan(client, QRect(60, 0, 15, 56), fill), 0);
}

TEST_F(ListTest, ARowWithoutItsCoverShowsOnlyItsFillAndKeepsTheHeight)
{
    // Must happen before the list is made, as the covers are loaded during creation.
    platform::detail::HideTestResource(u"JPG", 142);
    MakeList(BuildChannelCatalogue(), {200, 90, 60});
    ASSERT_EQ(m_list->m_pictures.GetSize(), 10);
    // The missing cover keeps its place as an empty picture with a height of -1. Without that
    // entry, every later row would show the cover of its neighbour.
    EXPECT_EQ(m_list->m_pictures[2]->GetHeight(), -1);
    EXPECT_EQ(RowHeight(), 56);
    // Texts of the other columns are never drawn.
    for (int row = 0; row < 10; ++row) {
        m_list->SetItemText(row, 1, u"WWWWWWWW");
        m_list->SetItemText(row, 2, u"WWWWWWWW");
    }
    const QImage client = Client();
    // The three columns add up to 200 + 90 + 60 = 350 pixels, all of which are read below.
    ASSERT_GE(client.width(), 350);
    // Row 2 is even, so its empty cover cell must hold nothing but the window colour, even though
    // the cell was given a text.
    EXPECT_EQ(PixelsOtherThan(client, QRect(200, 2 * 56, 90, 56), SysColor(COLOR_WINDOW)), 0);
    for (int row = 0; row < 10; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        const QRgb fill = SysColor(row % 2 == 0 ? COLOR_WINDOW : COLOR_3DLIGHT);
        // The third column shows the row's fill only.
        EXPECT_EQ(PixelsOtherThan(client, QRect(290, row * 56, 60, 56), fill), 0);
        // The other rows keep their covers, 15 pixels into the second column.
        if (row != 2) {
            EXPECT_EQ(PixelsOtherThan(client, QRect(200, row * 56, 15, 56), fill), 0);
            // A cover may contain some pixels in the fill colour, so more than half of its area,
            // 1568 pixels, is enough to show that it is there.
            EXPECT_GT(PixelsOtherThan(client, QRect(215, row * 56, 56, 56), fill), 56 * 56 / 2);
        }
    }
}

TEST_F(ListTest, OnlyColumnZeroGivesNamesWithoutCovers)
{
    // The covers belong to the second column, so with a single column there is no place to draw
    // them.
    MakeList(BuildChannelCatalogue(), {200}, RECT{0, 0, 360, 600});
    const QImage client = Client();
    for (int row = 0; row < 10; ++row) {
        const QRgb fill = SysColor(row % 2 == 0 ? COLOR_WINDOW : COLOR_3DLIGHT);
        EXPECT_FALSE(InkIn(client, QRect(0, row * 56, 200, 56), fill).isEmpty()) << "row " << row;
        // Right of the only column lies the list's own background.
        EXPECT_EQ(PixelsOtherThan(client, QRect(200, row * 56, client.width() - 200, 56), SysColor(COLOR_WINDOW)), 0)
            << "row " << row;
    }
}

TEST_F(ListTest, RowHeightComesFromTheFontTheLinesAndTheCovers)
{
    struct Case {
        const char* what;
        bool covers;
        int rowLines;
        UINT height;
        int linesAfter;
    };
    // A line takes the font height plus 30, so 18 + 30 = 48, and five lines take 240. A cover
    // raises the row to at least 56, which matters for one line but not for five. Line counts
    // below 1 are corrected to 1.
    const Case cases[] = {
        {"one line, covers", true, 1, 56, 1},
        {"one line, no rows", false, 1, 48, 1},
        {"five lines, covers", true, 5, 240, 5},
        {"no lines, covers", true, 0, 56, 1},
        {"negative lines, no rows", false, -3, 48, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeList(c.covers ? BuildChannelCatalogue() : std::vector<ChannelEntry>(), {240, 120}, RECT{0, 0, 360, 600},
                 true, c.rowLines);
        EXPECT_EQ(m_list->m_nRowLines, c.linesAfter);
        // Asking again after creation must give the same answer as the measuring that fixed the
        // row height.
        EXPECT_EQ(Measured(), c.height);
        // The rows are as high as the list measured while it was created.
        if (!c.covers)
            m_list->InsertItem(0, u"added");
        EXPECT_EQ(RowHeight(), static_cast<int>(c.height));
        m_list.reset();
    }
}

TEST_F(ListTest, AnotherFontMakesTheListMeasureAgainWithArialEighteen)
{
    MakeList(BuildChannelCatalogue());
    ASSERT_EQ(RowHeight(), 56);
    // Changing the field alone has no effect on the rows, and neither does repainting: the height
    // is kept until the list is measured again.
    m_list->m_nRowLines = 5;
    // Nothing asks for the height by itself.
    InvalidateRect(m_list->m_hWnd, nullptr, TRUE);
    EXPECT_EQ(RowHeight(), 56);

    CFont big;
    ASSERT_TRUE(big.CreateFontW(40, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, u"Arial"));
    m_list->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(big.GetSafeHandle()), TRUE);
    // 5 x (18 + 30): measured again, and with the list's own font.
    EXPECT_EQ(RowHeight(), 240);
    // The list still reports the font it was given, although it measures with its own.
    EXPECT_EQ(reinterpret_cast<HFONT>(m_list->SendMessage(WM_GETFONT)), big.GetSafeHandle());
    // The list is destroyed here because the font it was given is a local object and would
    // otherwise go first.
    m_list.reset();
}

TEST_F(ListTest, ClicksSelectLikeAMultipleSelectionListAndStartNothing)
{
    MakeList(BuildChannelCatalogue());
    struct Step {
        const char* what;
        int row;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> selected;
    };
    // The steps build on each other. A plain or control click sets the row from which the next
    // shift click counts, and the shift range replaces the selection: after the control click on
    // 6, a shift click on 9 gives 6 to 9 and drops 5.
    const Step steps[] = {
        {"click", 4, Qt::NoModifier, {4}},
        {"another click", 6, Qt::NoModifier, {6}},
        {"control click adds", 8, Qt::ControlModifier, {6, 8}},
        {"shift click selects from the last click", 5, Qt::ShiftModifier, {5, 6, 7, 8}},
        {"control click removes", 6, Qt::ControlModifier, {5, 7, 8}},
        {"shift click selects from there", 9, Qt::ShiftModifier, {6, 7, 8, 9}},
        {"plain click again", 1, Qt::NoModifier, {1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The point lies 20 pixels below the top of the row, well inside it: row 4 is pressed at y
        // = 244.
        PressAt(m_list->m_hWnd, QPoint(100, step.row * 56 + 20), step.modifiers);
        EXPECT_EQ(Selected(), step.selected);
        // The focus goes to the clicked row even when a control click has just removed its
        // selection.
        EXPECT_EQ(m_list->GetNextItem(-1, LVNI_FOCUSED), step.row);
    }
    // A click below the rows clears the selection.
    PressAt(m_list->m_hWnd, QPoint(100, 590));
    // The ten rows end at 560, so a press at 590 hits none of them.
    EXPECT_TRUE(Selected().empty());
    // Nothing but selection: the parent heard no command.
    EXPECT_TRUE(m_host.commands.empty());
    // If the host is not the active window, the list cannot hold the real focus. It is then enough
    // that the host would give it the focus.
    EXPECT_TRUE(WidgetOf(m_list->m_hWnd)->hasFocus() ||
                WidgetOf(m_host.m_hWnd)->focusWidget() == WidgetOf(m_list->m_hWnd));
}

TEST_F(ListTest, EverySelectedRowIsDrawnHighlighted)
{
    MakeList(BuildChannelCatalogue());
    PressAt(m_list->m_hWnd, QPoint(100, 2 * 56 + 20));
    PressAt(m_list->m_hWnd, QPoint(100, 7 * 56 + 20), Qt::ControlModifier);
    const QImage client = Client();
    for (int row = 0; row < 10; ++row) {
        const bool selected = row == 2 || row == 7;
        const QRgb fill = selected ? SysColor(COLOR_HIGHLIGHT) : SysColor(row % 2 == 0 ? COLOR_WINDOW : COLOR_3DLIGHT);
        EXPECT_EQ(PixelsOtherThan(client, QRect(0, row * 56, 15, 56), fill), 0) << "row " << row;
    }
    // Playback takes the first of them.
    POSITION position = m_list->GetFirstSelectedItemPosition();
    // The position is a cursor passed by reference: each call returns a row and moves on to the
    // next selected one, and it becomes null after the last.
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(m_list->GetNextSelectedItem(position), 2);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(m_list->GetNextSelectedItem(position), 7);
    EXPECT_EQ(position, nullptr);
}

TEST_F(ListTest, ArrowKeysMoveTheSelectionAndScrollItIntoView)
{
    // Five rows fit: the rest is reached by scrolling.
    MakeList(BuildChannelCatalogue(), {240, 120}, RECT{0, 0, 360, 5 * 56 + 2 + 20});
    // The window has 5 x 56 pixels for rows, 2 for the border and 20 spare, so part of a sixth row
    // shows. The press selects row 0 as the starting point.
    PressAt(m_list->m_hWnd, QPoint(100, 20));
    QWidget* widget = WidgetOf(m_list->m_hWnd);
    for (int i = 1; i <= 9; ++i)
        PressKey(widget, Qt::Key_Down);
    EXPECT_EQ(Selected(), std::vector<int>{9});
    // Rows 5 to 9 fill the view. The partly visible row below them does not count, or the list
    // would have stopped at 4.
    EXPECT_EQ(m_list->GetTopIndex(), 5);
    // On the last row the key has nowhere to go, and the selection does not wrap round to the
    // first.
    PressKey(widget, Qt::Key_Down);
    EXPECT_EQ(Selected(), std::vector<int>{9});
    // The first press moves to row 8. With shift, the second extends the selection to row 7
    // instead of moving it.
    PressKey(widget, Qt::Key_Up);
    PressKey(widget, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{7, 8}));
    // The focus is on row 7 after the extension, so seven presses end on row 0.
    for (int i = 0; i < 7; ++i)
        PressKey(widget, Qt::Key_Up);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    EXPECT_EQ(m_list->GetTopIndex(), 0);

    // The scrolled rows are drawn where they now stand.
    m_list->EnsureVisible(9, FALSE);
    const QImage client = Client();
    const QRgb oddFill = SysColor(COLOR_3DLIGHT);
    // Row 9 now stands in the fifth place from the top, and it is shaded by its own odd number,
    // not by its even position 4. It is not selected, so no highlight interferes.
    EXPECT_EQ(PixelsOtherThan(client, QRect(0, 4 * 56, 15, 56), oddFill), 0);
}

// Every change of a row's state reaches the parent as LVN_ITEMCHANGED at once,
// however it came (mouse, keys, LVM_SETITEMSTATE), the row losing its selection
// before the one gaining it; a step that changes nothing sends nothing.
TEST_F(ListTest, EveryChangeOfARowsStateIsNotifiedToTheParent)
{
    MakeList(BuildChannelCatalogue());
    QWidget* widget = WidgetOf(m_list->m_hWnd);
    // A selection change: the row and whether it is selected now.
    using Selection = std::pair<int, bool>;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<Selection> selections;
        std::vector<int> focused; // rows whose focus changed, in order
    };
    // Each step starts from the state the last one left. After the control click, rows 1 and 6 are
    // selected; removing 6 and adding 8 leaves 1 and 8 for the last step, where row -1 stands for
    // all rows.
    const std::vector<Step> steps = {
        {"click on row 2", [&] { PressAt(m_list->m_hWnd, QPoint(100, 2 * 56 + 20)); }, {{2, true}}, {2}},
        {"click on row 2 again", [&] { PressAt(m_list->m_hWnd, QPoint(100, 2 * 56 + 20)); }, {}, {}},
        {"click on row 5", [&] { PressAt(m_list->m_hWnd, QPoint(100, 5 * 56 + 20)); }, {{2, false}, {5, true}}, {2, 5}},
        {"down arrow", [&] { PressKey(widget, Qt::Key_Down); }, {{5, false}, {6, true}}, {5, 6}},
        {"control-click on row 1", [&] { PressAt(m_list->m_hWnd, QPoint(100, 56 + 20), Qt::ControlModifier); },
         {{1, true}}, {6, 1}},
        {"row 6 deselected by message", [&] { m_list->SetItemState(6, 0, LVIS_SELECTED); }, {{6, false}}, {}},
        {"row 6 deselected again", [&] { m_list->SetItemState(6, 0, LVIS_SELECTED); }, {}, {}},
        {"row 8 selected by message", [&] { m_list->SetItemState(8, LVIS_SELECTED, LVIS_SELECTED); }, {{8, true}}, {}},
        {"every row deselected", [&] { m_list->SetItemState(-1, 0, LVIS_SELECTED); }, {{1, false}, {8, false}}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Cleared before each step, so that only its own notifications are compared.
        m_host.changes.clear();
        step.act();
        std::vector<Selection> selections;
        std::vector<int> focused;
        std::map<int, UINT> told; // the last state each row was told of
        for (const NMLISTVIEW& change : m_host.changes) {
            EXPECT_EQ(change.hdr.hwndFrom, m_list->m_hWnd);
            EXPECT_EQ(change.hdr.idFrom, kListId);
            EXPECT_EQ(change.uChanged, LVIF_STATE);
            EXPECT_EQ(change.iSubItem, 0);
            // A notification without a difference would break the rule that unchanged rows are not
            // reported.
            EXPECT_NE(change.uNewState, change.uOldState);
            told[change.iItem] = change.uNewState;
            // The exclusive or leaves just the bits that changed. One notification can carry both
            // a selection and a focus change, so the two are tested separately.
            if ((change.uNewState ^ change.uOldState) & LVIS_SELECTED)
                selections.emplace_back(change.iItem, (change.uNewState & LVIS_SELECTED) != 0);
            if ((change.uNewState ^ change.uOldState) & LVIS_FOCUSED)
                focused.push_back(change.iItem);
        }
        EXPECT_EQ(selections, step.selections);
        EXPECT_EQ(focused, step.focused);
        // The last word on each row is what the list answers when asked.
        for (const auto& [row, state] : told)
            EXPECT_EQ(state, m_list->GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED)) << "row " << row;
    }
}

TEST_F(ListTest, AVerticalScrollBarWhenRowsDoNotFitAndNeverAHorizontalOne)
{
    struct Case {
        const char* what;
        int height;
        bool vertical;
    };
    const Case cases[] = {
        {"all rows fit", 10 * 56 + 2, false},
        {"rows do not fit", 300, true},
    };
    // The width of a scroll bar depends on the style in use, so it is asked for and not written as
    // a number.
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The columns are as wide as the whole window, wider than its client area.
        MakeList(BuildChannelCatalogue(), {240, 120}, RECT{0, 0, 360, c.height});
        CRect client;
        m_list->GetClientRect(&client);
        // The border takes 2 of the 360 pixels. The columns need all 360 and are thus always too
        // wide, yet this list must not show a horizontal bar.
        EXPECT_EQ(client.Width(), 358 - (c.vertical ? extent : 0));
        EXPECT_EQ(client.Height(), c.height - 2);
        EXPECT_EQ((m_list->GetStyle() & WS_VSCROLL) != 0, c.vertical);
        EXPECT_EQ(m_list->GetStyle() & WS_HSCROLL, 0u);
        m_list.reset();
    }

    // A plain list view with the same columns does show a horizontal one.
    CListCtrl plain;
    // Leaving out the owner-drawn style and using the plain class shows that the missing bar is
    // particular to the channel list and not a general trait of list views.
    ASSERT_TRUE(plain.Create(kListStyle & ~LVS_OWNERDRAWFIXED, RECT{0, 0, 360, 300}, &m_host, 1002));
    plain.InsertColumn(0, u"", LVCFMT_LEFT, 240);
    plain.InsertColumn(1, u"", LVCFMT_LEFT, 120);
    CRect client;
    plain.GetClientRect(&client);
    EXPECT_NE(plain.GetStyle() & WS_HSCROLL, 0u);
    // The horizontal bar takes its height from the client area: 300 less 2 for the border, less
    // the bar.
    EXPECT_EQ(client.Height(), 298 - extent);
}

TEST_F(ListTest, StateAndColumnsThroughTheListViewMessages)
{
    MakeList(BuildChannelCatalogue());
    HWND window = m_list->m_hWnd;
    LVITEMW state{};
    state.state = LVIS_SELECTED;
    state.stateMask = LVIS_SELECTED;
    // Row 5 is selected before row 2, so the searches below show that rows are found in list order
    // and not in the order of selection.
    EXPECT_TRUE(::SendMessageW(window, LVM_SETITEMSTATE, 5, reinterpret_cast<LPARAM>(&state)));
    EXPECT_TRUE(::SendMessageW(window, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state)));
    EXPECT_EQ(::SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    EXPECT_EQ(::SendMessageW(window, LVM_GETNEXTITEM, 2, LVNI_SELECTED), 5);
    EXPECT_EQ(::SendMessageW(window, LVM_GETNEXTITEM, 5, LVNI_SELECTED), -1);
    // Selecting by message sets only the bit named in the mask and does not move the focus.
    EXPECT_EQ(m_list->GetItemState(5, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED);
    // Deselecting every row at once.
    state.state = 0;
    EXPECT_TRUE(m_list->SetItemState(-1, 0, LVIS_SELECTED));
    EXPECT_EQ(m_list->GetNextItem(-1, LVNI_SELECTED), -1);
    // With ten rows the last index is 9, so 10 is refused.
    EXPECT_FALSE(m_list->SetItemState(10, LVIS_SELECTED, LVIS_SELECTED));

    LVCOLUMNW column{};
    // The mask names the fields wanted, here the format and the width.
    column.mask = LVCF_FMT | LVCF_WIDTH;
    ASSERT_TRUE(m_list->GetColumn(0, &column));
    EXPECT_EQ(column.cx, 240);
    EXPECT_EQ(column.fmt, LVCFMT_LEFT);
    ASSERT_TRUE(m_list->GetColumn(1, &column));
    EXPECT_EQ(column.cx, 120);
    EXPECT_FALSE(m_list->GetColumn(2, &column));
    EXPECT_FALSE(m_list->GetColumn(-1, &column));

    // The text and parameter of an item in a caller's buffer.
    WCHAR text[6] = {};
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 5;
    item.pszText = text;
    // The limit includes the terminator, so five characters of the name fit.
    item.cchTextMax = 6;
    // The 77 must be overwritten: the rows carry a parameter of 0, and an untouched value would
    // show that it was never filled in.
    item.lParam = 77;
    ASSERT_TRUE(::SendMessageW(window, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::u16string(text), u"CHILL");
    EXPECT_EQ(item.lParam, 0);
    item.iItem = 10;
    EXPECT_FALSE(::SendMessageW(window, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

TEST_F(ListTest, MessagesOfTheListRangeItDoesNotSupportAreReported)
{
    MakeList(BuildChannelCatalogue());
    std::vector<std::pair<HWND, UINT>> reported;
    // The observer refers to the local vector, so it has to be removed before the test ends.
    platform::detail::SetUnsupportedMessageObserver(
        [&](HWND window, UINT message) { reported.emplace_back(window, message); });
    constexpr UINT kSetBackgroundColour = LVM_FIRST + 1;
    constexpr UINT kSortItems = LVM_FIRST + 48;
    const struct {
        const char* what;
        UINT message;
        bool reported;
    } cases[] = {
        {"background colour", kSetBackgroundColour, true},
        {"sorting", kSortItems, true},
        {"item count, handled", LVM_GETITEMCOUNT, false},
        {"a message outside the range", WM_USER + 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Creating the list and the earlier cases may have reported something, so each case starts
        // from an empty record.
        reported.clear();
        m_list->SendMessage(c.message, 0, 0);
        if (c.reported)
            EXPECT_EQ(reported, (std::vector<std::pair<HWND, UINT>>{{m_list->m_hWnd, c.message}}));
        else
            EXPECT_TRUE(reported.empty());
    }
    platform::detail::SetUnsupportedMessageObserver(nullptr);
    // The list is unharmed.
    EXPECT_EQ(m_list->GetItemCount(), 10);
}

TEST_F(ListTest, PressesAreCopiedToTheNotifyWindowWithTheMarker)
{
    MakeList(BuildChannelCatalogue());
    // The notify window is a plain pointer that the list does not own; here the host plays that
    // part.
    m_list->m_pNotifyWnd = &m_host;
    PressAt(m_list->m_hWnd, QPoint(30, 2 * 56 + 10), Qt::ControlModifier);
    ASSERT_EQ(m_host.presses.size(), 1u);
    // The copy carries the usual button and key flags plus the bit 0x8000, by which the receiver
    // can tell it from a press of its own.
    EXPECT_EQ(m_host.presses[0].first, static_cast<WPARAM>(MK_LBUTTON | MK_CONTROL | 0x8000));
    // The position is relative to the client area of the list and is not converted to that of the
    // receiver.
    EXPECT_EQ(m_host.presses[0].second, MAKELPARAM(30, 2 * 56 + 10));
    // And the list still selects.
    EXPECT_EQ(Selected(), std::vector<int>{2});
}

TEST_F(ListTest, EveryRowComposesItsOwnAddressWithTheUserInformation)
{
    const std::vector<ChannelEntry> catalogue = BuildChannelCatalogue();
    MakeList(catalogue);
    // Login and password are encoded beforehand, so that characters with a meaning in an address
    // cannot split it: the slash becomes %2F, the at sign %40 and the space %20.
    const CString login = PrepareLoginForAddress(u"bar/7");
    const CString password = PreparePasswordForAddress(u"p@ss word");
    const std::u16string host = StreamServerHost();
    for (int row = 0; row < 10; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        const std::u16string address = catalogue[static_cast<std::size_t>(row)].address.str();
        ASSERT_EQ(address.rfind(u"http://" + host + u":8000/", 0), 0u);
        const std::u16string rest = address.substr(7);
        EXPECT_EQ(m_list->ComposeStreamAddress(row, login, password).str(),
                  u"http://bar%2F7:p%40ss%20word@" + rest);
        // Both parts are needed: if either is empty, the address stays as it is, without any user
        // information.
        EXPECT_EQ(m_list->ComposeStreamAddress(row, u"", password).str(), address);
        EXPECT_EQ(m_list->ComposeStreamAddress(row, login, u"").str(), address);
    }
    // The address comes from the list's own copy of the rows.
    m_list->m_channels[3].address = u"http://elsewhere:8000/x.ogg";
    // Texts given directly are inserted unchanged, and the new address shows that the list does
    // not look into the catalogue again.
    EXPECT_EQ(m_list->ComposeStreamAddress(3, u"a", u"b"), CString(u"http://a:b@elsewhere:8000/x.ogg"));
}

TEST_F(ListTest, DestroyingTheListFreesEveryCover)
{
    MakeList(BuildChannelCatalogue());
    // Exactly one bitmap per row is alive: whatever was loaded on the way to the small covers must
    // already be gone.
    EXPECT_EQ(platform::detail::LiveBitmapCount() - m_bitmaps, 10);
    m_list.reset();
    EXPECT_EQ(platform::detail::LiveBitmapCount(), m_bitmaps);
}

} // namespace
