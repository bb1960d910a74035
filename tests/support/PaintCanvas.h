#pragma once
// An image to draw on through a device context, and small helpers to make and
// inspect pictures in tests.
#include "platform/Gdi.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <memory>

class QPainter;

class PaintCanvas {
public:
    PaintCanvas(int width, int height, QRgb fill);
    ~PaintCanvas();
    PaintCanvas(const PaintCanvas&) = delete;
    PaintCanvas& operator=(const PaintCanvas&) = delete;

    HDC dc() const { return m_dc; }
    // Ends drawing (releasing the device context) and gives the pixels.
    const QImage& Finish();

private:
    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
    HDC m_dc = nullptr;
};

// The picture encoded as "PNG" or "JPG" (JPEG written progressively).
QByteArray EncodeImage(const QImage& image, const char* format);

// Each of red, green, blue and alpha within tolerance.
::testing::AssertionResult ColorNear(QRgb actual, QRgb expected, int tolerance);

// How many pixels of image inside area differ from expected(x, y), and how many
// outside area differ from outside.
template <typename Expected>
int CountMismatches(const QImage& image, const QRect& area, Expected expected, QRgb outside)
{
    int mismatches = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb want = area.contains(x, y) ? expected(x, y) : outside;
            mismatches += image.pixel(x, y) != want ? 1 : 0;
        }
    }
    return mismatches;
}
