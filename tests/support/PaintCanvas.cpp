/*
 * Draws into a QImage through a device context laid over a QPainter, and encodes or compares the
 * pixels. Finish releases the context before it ends the painter beneath it; the destructor calls
 * it too, so a test need not.
 */
#include "tests/support/PaintCanvas.h"

#include "platform/detail/DeviceContextQt.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cstdlib>

PaintCanvas::PaintCanvas(int width, int height, QRgb fill)
    : m_image(width, height, QImage::Format_ARGB32)
{
    m_image.fill(fill);
    m_painter = std::make_unique<QPainter>(&m_image);
    m_dc = platform::detail::CreatePainterDC(m_painter.get());
}

PaintCanvas::~PaintCanvas()
{
    Finish();
}

const QImage& PaintCanvas::Finish()
{
    // m_dc also tells whether drawing is still open: a second call skips the block and returns the
    // same image.
    if (m_dc) {
        platform::detail::ReleasePainterDC(m_dc);
        m_dc = nullptr;
        m_painter->end();
    }
    return m_image;
}

QByteArray EncodeImage(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (QByteArray(format) == "JPG") {
        writer.setQuality(95);
        writer.setProgressiveScanWrite(true);
    }
    if (!writer.write(image))
        ADD_FAILURE() << "cannot encode a test picture as " << format;
    return bytes;
}

::testing::AssertionResult ColorNear(QRgb actual, QRgb expected, int tolerance)
{
    // Channels are compared one by one: with tolerance 2, 0xFF102030 and 0xFF122030 are near,
    // though as plain numbers they lie 131072 apart.
    const bool near = std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
                      std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
                      std::abs(qBlue(actual) - qBlue(expected)) <= tolerance &&
                      std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
    if (near)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour #" << std::hex << actual << " is not within " << std::dec << tolerance << " of #"
           << std::hex << expected;
}
