/*
 * Carries out toolkit-style drawing calls on a QPainter. CreatePainterDC wraps a painter in a
 * device context holding the selected brush, font and colours; the drawing calls read them from
 * there, and ReleasePainterDC gives the painter back as it was. Brushes, fonts and bitmaps enter
 * LiveObjects when constructed and contexts enter LiveDCs, and DeleteObject consults both, so an
 * object must be deselected before it can be deleted. A font becomes a QFont only when first
 * needed. The CGdiObject, CFont and CDC methods at the end are thin wrappers over the plain
 * functions.
 */
#include "platform/detail/DeviceContextQt.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

// Everything here runs on the window thread only.

namespace {

// Filled by GdiObject's constructor and emptied by its destructor, so DeleteObject can look a
// handle up by address before it touches the object.
std::unordered_set<const GdiObject*>& LiveObjects()
{
    static std::unordered_set<const GdiObject*> objects;
    return objects;
}

std::unordered_set<HDC>& LiveDCs()
{
    static std::unordered_set<HDC> dcs;
    return dcs;
}

// What a fresh device context has selected. Never deleted: handles to them may
// be held until the process ends.
HBRUSH StockWhiteBrush()
{
    static GdiSolidBrush* brush = new GdiSolidBrush(RGB(255, 255, 255));
    return brush;
}

// Height 0 and no face name: the application's font. (The toolkit's default is
// its bitmap system font, which has no counterpart here.)
HFONT StockDefaultFont()
{
    static GdiFont* font = new GdiFont(LOGFONTW{});
    return font;
}

bool IsStock(HGDIOBJ object)
{
    return object == StockWhiteBrush() || object == StockDefaultFont();
}

int StockCount()
{
    int count = 0;
    for (const GdiObject* object : LiveObjects())
        count += IsStock(const_cast<GdiObject*>(object)) ? 1 : 0;
    return count;
}

// Searches the live contexts rather than keeping a count in the object, so SelectObject has
// nothing to update besides the slot.
bool IsSelectedAnywhere(HGDIOBJ object)
{
    for (HDC dc : LiveDCs()) {
        if (dc->brush == object || dc->font == object)
            return true;
    }
    return false;
}

QFont MakeFont(const LOGFONTW& lf)
{
    // Starts from the application's font, so whatever the LOGFONT leaves at zero in face, weight
    // or height keeps the application's value.
    QFont font = qGuiApp ? QGuiApplication::font() : QFont();
    std::size_t faceLength = 0;
    // Bounded by the array's size, because a name that fills it need not end in a zero.
    while (faceLength < LF_FACESIZE && lf.lfFaceName[faceLength] != 0)
        ++faceLength;
    if (faceLength > 0)
        font.setFamily(QString::fromUtf16(lf.lfFaceName, static_cast<qsizetype>(faceLength)));
    // The high four bits hold the family; the low ones hold the pitch, which is not used here.
    if ((lf.lfPitchAndFamily & 0xF0) == FF_SWISS)
        font.setStyleHint(QFont::SansSerif);
    // Clamped to the range 100 to 900, so a weight of 1000 is drawn as 900.
    if (lf.lfWeight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);

    if (lf.lfHeight < 0) {
        // The em is given directly: -12 is 12 pixels.
        font.setPixelSize(-lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // A cell height includes the internal leading: scale the em so that
        // ascent plus descent come to the requested height.
        font.setPixelSize(lf.lfHeight);
        // Measured once with the em set to the wanted cell height, then scaled down. For a height
        // of 20 whose cell measures 24, 20 * 20 / 24 is 16.7, so the em becomes 17 pixels.
        const QFontMetricsF metrics(font);
        const qreal cell = metrics.ascent() + metrics.descent();
        if (cell > 0)
            font.setPixelSize(std::max(1, qRound(lf.lfHeight * lf.lfHeight / cell)));
    }
    return font;
}

// "&x" shows x ("&&" shows "&"). The toolkit underlines x; that is left out here.
QString WithoutMnemonics(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            // The character after the mark is taken as it stands, even another '&': "Save &As"
            // gives "Save As" and "A&&B" gives "A&B". A single '&' at the end is dropped.
            ++i;
            if (i == text.size())
                break;
        }
        shown += text[i];
    }
    return shown;
}

// A carriage return, a line feed or the pair of them is one break. There is at least one line,
// even for empty text, and a break at the end adds an empty one: "a\r\n" gives "a" and "".
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << line;
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            line += c;
        }
    }
    lines << line;
    return lines;
}

void FillRect(HDC dc, const QRect& rect, COLORREF color)
{
    dc->painter->fillRect(rect, platform::detail::ToQColor(color));
}

} // namespace

GdiObject::GdiObject()
{
    LiveObjects().insert(this);
}

GdiObject::~GdiObject()
{
    LiveObjects().erase(this);
}

GdiFont::~GdiFont()
{
    // The wrapper must not delete the font that is going away.
    if (wrapper)
        wrapper->m_hObject = nullptr;
}

namespace platform::detail {

// The painter stays the caller's and must outlive the context, since ReleasePainterDC still
// restores it. Each context made here is to be released once.
HDC CreatePainterDC(QPainter* painter)
{
    if (!painter)
        return nullptr;
    auto* dc = new GdiDeviceContext;
    dc->painter = painter;
    dc->brush = StockWhiteBrush();
    dc->font = StockDefaultFont();
    // Lets CDC::FromHandle return a wrapper without allocating; it lives exactly as long as the
    // context.
    dc->wrapper.m_hDC = dc;
    // Paired with the restore in ReleasePainterDC.
    painter->save();
    LiveDCs().insert(dc);
    return dc;
}

void ReleasePainterDC(HDC dc)
{
    // Erasing both tests and removes the handle, so one that is not listed is turned away before
    // it is dereferenced.
    if (!dc || LiveDCs().erase(dc) == 0)
        return;
    dc->painter->restore();
    delete dc;
}

HBITMAP CreateBitmapFromImage(QImage image)
{
    return new GdiImageBitmap(std::move(image));
}

// The image still belongs to the bitmap and goes when the bitmap is deleted. Null for a null
// handle or another kind of bitmap.
const QImage* BitmapImage(HBITMAP bitmap)
{
    auto* image = dynamic_cast<GdiImageBitmap*>(bitmap);
    return image ? &image->image : nullptr;
}

HICON CreateIconFromImage(QImage image)
{
    return new GdiIcon{std::move(image)};
}

QImage IconImage(HICON icon)
{
    return icon ? icon->image : QImage();
}

QFont FontOf(HFONT font)
{
    // The cast gives null for a null handle as well as for a brush or bitmap, and all of these get
    // the application's font.
    auto* gdiFont = dynamic_cast<GdiFont*>(font);
    if (!gdiFont)
        return qGuiApp ? QGuiApplication::font() : QFont();
    // Made once and kept, so a later change of the application's font does not reach a font
    // already in use.
    if (!gdiFont->font)
        gdiFont->font = MakeFont(gdiFont->logFont);
    return *gdiFont->font;
}

QColor ToQColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF FromQColor(const QColor& color)
{
    return RGB(color.red(), color.green(), color.blue());
}

int LiveGdiObjectCount()
{
    return static_cast<int>(LiveObjects().size()) - StockCount();
}

} // namespace platform::detail

using platform::detail::FromQColor;

DWORD GetSysColor(int index)
{
    struct Entry {
        int index;
        QPalette::ColorRole role;
        COLORREF withoutApplication;
    };
    static const Entry table[] = {
        {COLOR_WINDOW, QPalette::Base, RGB(255, 255, 255)},
        {COLOR_WINDOWTEXT, QPalette::Text, RGB(0, 0, 0)},
        {COLOR_HIGHLIGHT, QPalette::Highlight, RGB(0, 120, 215)},
        {COLOR_HIGHLIGHTTEXT, QPalette::HighlightedText, RGB(255, 255, 255)},
        {COLOR_BTNFACE, QPalette::Button, RGB(240, 240, 240)},
        {COLOR_BTNTEXT, QPalette::ButtonText, RGB(0, 0, 0)},
        {COLOR_BTNSHADOW, QPalette::Dark, RGB(160, 160, 160)},
        {COLOR_BTNHIGHLIGHT, QPalette::Light, RGB(255, 255, 255)},
        {COLOR_3DLIGHT, QPalette::Midlight, RGB(227, 227, 227)},
    };
    for (const Entry& entry : table) {
        if (entry.index != index)
            continue;
        if (!qGuiApp)
            return entry.withoutApplication;
        const QPalette palette = QGuiApplication::palette();
        // For COLOR_3DLIGHT the test below calls this function again with COLOR_WINDOW, which
        // skips that test, so the recursion ends after one step.
        COLORREF color = FromQColor(palette.color(QPalette::Active, entry.role));
        // Alternate rows use the window colour and this one: keep them apart even
        // under a palette whose midlight is its base colour.
        if (index == COLOR_3DLIGHT && color == GetSysColor(COLOR_WINDOW))
            color = FromQColor(palette.color(QPalette::Active, QPalette::Base).darker(112));
        return color;
    }
    // Also the value of black, so a caller cannot tell an unknown index from a black entry.
    return 0;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR faceName)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // Stops one short of the array; the last element keeps the zero from the initialisation, so a
    // name of 40 characters is cut to 31.
    for (int i = 0; faceName && faceName[i] != 0 && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = faceName[i];
    return CreateFontIndirectW(&lf);
}

HFONT CreateFontIndirectW(const LOGFONTW* logFont)
{
    if (!logFont)
        return nullptr;
    // Works on a copy, so that the face name can be terminated without changing the caller's
    // structure.
    LOGFONTW lf = *logFont;
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return new GdiFont(lf);
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer)
{
    if (auto* bitmap = dynamic_cast<GdiImageBitmap*>(object)) {
        // Must come before the copy: a negative size would turn into a huge count when cast for
        // memcpy.
        if (size < 0)
            return 0;
        if (!buffer)
            return static_cast<int>(sizeof(BITMAP));
        BITMAP description{};
        description.bmWidth = bitmap->image.width();
        description.bmHeight = bitmap->image.height();
        // Described as 32 bits per pixel whatever format the image has: a width of 10 gives 40
        // bytes a row.
        description.bmWidthBytes = bitmap->image.width() * 4;
        description.bmPlanes = 1;
        description.bmBitsPixel = 32;
        // A smaller buffer receives only the leading bytes of the structure, and the count
        // returned says how many.
        const int copied = std::min(size, static_cast<int>(sizeof(BITMAP)));
        std::memcpy(buffer, &description, static_cast<std::size_t>(copied));
        return copied;
    }
    auto* font = dynamic_cast<GdiFont*>(object);
    if (!font || size < 0)
        return 0;
    if (!buffer)
        return static_cast<int>(sizeof(LOGFONTW));
    const int copied = std::min(size, static_cast<int>(sizeof(LOGFONTW)));
    std::memcpy(buffer, &font->logFont, static_cast<std::size_t>(copied));
    return copied;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    return new GdiSolidBrush(color);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object)
        return nullptr;
    // The object's type decides which slot it takes. The caller keeps the object returned and
    // selects it again when done, or its own object stays in use and DeleteObject refuses it.
    HGDIOBJ* slot = nullptr;
    if (dynamic_cast<GdiSolidBrush*>(object))
        slot = &dc->brush;
    else if (dynamic_cast<GdiFont*>(object))
        slot = &dc->font;
    else
        return nullptr;  // bitmaps are not selected into painter-backed contexts
    return std::exchange(*slot, object);
}

BOOL DeleteObject(HGDIOBJ object)
{
    // Compares addresses only, so nothing is read through the handle until it is known to be live.
    if (!object || LiveObjects().count(object) == 0)
        return FALSE;
    // Stock objects report success but stay, because fresh contexts go on selecting them.
    if (IsStock(object))
        return TRUE;
    if (IsSelectedAnywhere(object))
        return FALSE;
    delete object;
    return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
    if (!dc || rop != PATCOPY)
        return FALSE;
    auto* brush = dynamic_cast<GdiSolidBrush*>(dc->brush);
    if (!brush)
        return FALSE;
    // A negative width or height extends to the left or upwards: x 10 with width -4 starts at 6
    // and is 4 wide.
    FillRect(dc, QRect(std::min(x, x + width), std::min(y, y + height), std::abs(width), std::abs(height)),
             brush->color);
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    // Returns the colour replaced, so the caller can put it back; without a context the answer is
    // 0, which is also black.
    return dc ? std::exchange(dc->textColor, color) : 0;
}

COLORREF GetTextColor(HDC dc)
{
    return dc ? dc->textColor : 0;
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    return dc ? std::exchange(dc->bkColor, color) : 0;
}

COLORREF GetBkColor(HDC dc)
{
    return dc ? dc->bkColor : 0;
}

int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT /*format*/)
{
    if (!dc || !text || !rect)
        return 0;
    // A negative length means the text ends at its zero; otherwise exactly length UTF-16 units are
    // used.
    if (length < 0)
        length = static_cast<int>(std::char_traits<char16_t>::length(text));
    const QStringList lines =
        SplitLines(WithoutMnemonics(QString::fromUtf16(text, length)));

    QPainter* painter = dc->painter;
    // Font, pen and clip are changed below only for this call; the restore at the end undoes all
    // three.
    painter->save();
    painter->setFont(platform::detail::FontOf(dc->font));
    const QFontMetrics metrics = painter->fontMetrics();
    // Intersecting keeps any clip already set on the painter in force, so the text cannot spill
    // out of the area being painted.
    painter->setClipRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                         Qt::IntersectClip);
    painter->setPen(platform::detail::ToQColor(dc->textColor));
    int top = rect->top;
    for (const QString& line : lines) {
        // The background goes down before the line's text and only as wide as that text, so the
        // rest of the rectangle keeps what was there.
        FillRect(dc, QRect(rect->left, top, metrics.horizontalAdvance(line), metrics.height()), dc->bkColor);
        // Qt places text by its baseline, hence the ascent added to the line's top.
        painter->drawText(QPoint(rect->left, top + metrics.ascent()), line);
        top += metrics.height();
    }
    painter->restore();
    return top - rect->top;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
    if (!dc || !icon)
        return FALSE;
    dc->painter->drawImage(QPoint(x, y), icon->image);
    return TRUE;
}

// Icons are not GdiObjects and are not listed in LiveObjects, so the caller must pass a live
// handle, and pass it once.
BOOL DestroyIcon(HICON icon)
{
    if (!icon)
        return FALSE;
    delete icon;
    return TRUE;
}

// --- the toolkit-style wrappers ---

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    // A handle already held is not replaced, since the wrapper would lose track of it; Detach or
    // DeleteObject has to come first.
    if (m_hObject || !object)
        return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    return std::exchange(m_hObject, nullptr);
}

BOOL CGdiObject::DeleteObject()
{
    // Detached before the delete, and put back when the delete is refused, as for a font still
    // selected, so that a later call can try again.
    HGDIOBJ object = Detach();
    if (!object)
        return FALSE;
    // This may be the wrapper of the object being deleted: do not touch *this
    // after a successful delete.
    if (::DeleteObject(object))
        return TRUE;
    m_hObject = object;
    return FALSE;
}

CFont* CFont::FromHandle(HFONT font)
{
    auto* gdiFont = dynamic_cast<GdiFont*>(font);
    if (!gdiFont)
        return nullptr;
    // One wrapper per font, made on first request and owned by the font: repeated calls return the
    // same pointer, which is valid until the font is deleted.
    if (!gdiFont->wrapper) {
        gdiFont->wrapper = std::make_unique<CFont>();
        gdiFont->wrapper->m_hObject = font;
    }
    return gdiFont->wrapper.get();
}

BOOL CFont::CreateFontW(int height, int width, int escapement, int orientation, int weight,
                        BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                        BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                        BYTE pitchAndFamily, LPCWSTR faceName)
{
    // Tested before the font is created; otherwise Attach would refuse the new font and nobody
    // would hold its handle to delete it.
    if (m_hObject)
        return FALSE;
    return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline,
                                strikeOut, charSet, outPrecision, clipPrecision, quality,
                                pitchAndFamily, faceName));
}

BOOL CFont::CreateFontIndirectW(const LOGFONTW* logFont)
{
    if (m_hObject)
        return FALSE;
    return Attach(::CreateFontIndirectW(logFont));
}

CDC* CDC::FromHandle(HDC dc)
{
    return dc ? &dc->wrapper : nullptr;
}

BOOL CDC::Attach(HDC dc)
{
    if (m_hDC || !dc)
        return FALSE;
    m_hDC = dc;
    return TRUE;
}

HDC CDC::Detach()
{
    return std::exchange(m_hDC, nullptr);
}

CFont* CDC::SelectObject(CFont* font)
{
    // A null font selects nothing and returns null. Otherwise the result wraps the font selected
    // before, which in a fresh context is the stock one.
    return CFont::FromHandle(::SelectObject(m_hDC, font ? font->m_hObject : nullptr));
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color)
{
    if (rect)
        FillSolidRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, color);
}

// The colour stays behind as the context's background colour, so a later DrawTextW fills its
// character cells with it.
void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF color)
{
    if (!m_hDC)
        return;
    ::SetBkColor(m_hDC, color);
    FillRect(m_hDC, QRect(x, y, width, height), color);
}
