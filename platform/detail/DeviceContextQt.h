#pragma once
// What lies behind the drawing handles, for the rest of the stand-in and for
// tests that look at pixels.
#include "platform/CDC.h"
#include "platform/CFont.h"
#include "platform/Gdi.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <memory>
#include <optional>

class QPainter;

struct GdiSolidBrush final : GdiObject {
    explicit GdiSolidBrush(COLORREF c) : color(c) {}
    COLORREF color;
};

struct GdiFont final : GdiObject {
    explicit GdiFont(const LOGFONTW& lf) : logFont(lf) {}
    ~GdiFont() override;
    LOGFONTW logFont;
    std::optional<QFont> font;       // made from logFont on first use
    std::unique_ptr<CFont> wrapper;  // what CFont::FromHandle hands out
};

struct GdiImageBitmap final : GdiBitmap {
    explicit GdiImageBitmap(QImage i) : image(std::move(i)) {}
    QImage image;
};

struct GdiIcon {
    QImage image;
};

struct GdiDeviceContext {
    QPainter* painter = nullptr;
    HGDIOBJ brush = nullptr;
    HFONT font = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    CDC wrapper;  // what CDC::FromHandle hands out
};

namespace platform::detail {

// A device context drawing through an active painter (a window being painted, or
// an image). The painter's state is saved here and restored on release; the
// painter must outlive the device context.
HDC CreatePainterDC(QPainter* painter);
void ReleasePainterDC(HDC dc);

// Device bitmaps and icons over images.
HBITMAP CreateBitmapFromImage(QImage image);
// Null for a null handle.
const QImage* BitmapImage(HBITMAP bitmap);
HICON CreateIconFromImage(QImage image);
QImage IconImage(HICON icon);

// The Qt font a font handle draws with; the application font for null.
QFont FontOf(HFONT font);

QColor ToQColor(COLORREF color);
COLORREF FromQColor(const QColor& color);

// Brushes, fonts and bitmaps alive now; stock objects included.
int LiveGdiObjectCount();

} // namespace platform::detail
