// A progressive JPEG drawn small decodes only the scans its size needs, and
// gives the very pixels Qt's reader gives at that size.
#include "platform/Resources.h"
#include "platform/detail/ScaledJpeg.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using platform::detail::DecodeProgressiveJpegAt;

QByteArray Cover(int id)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), u"JPG");
    if (!resource)
        return {};
    return QByteArray(static_cast<const char*>(LockResource(LoadResource(module, resource))),
                      static_cast<qsizetype>(SizeofResource(module, resource)));
}

// Sharp coloured edges and thin lines, where a missing coefficient shows.
QImage Busy(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, QColor(250, 180, 20));
    painter.fillRect(image.rect(), gradient);
    for (int x = 0; x < width; x += 13)
        painter.fillRect(x, 0, 3, height, x % 2 ? Qt::red : Qt::green);
    painter.setPen(Qt::white);
    painter.drawEllipse(QRect(10, 10, width - 20, height - 20));
    return image;
}

QByteArray Jpeg(const QImage& image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

// Where the last scan's marker begins.
qsizetype StartOfLastScan(const QByteArray& jpeg)
{
    return jpeg.lastIndexOf(QByteArray("\xff\xda", 2));
}

QImage QtAt(const QByteArray& bytes, QSize size)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QImageReader reader(&buffer);
    reader.setScaledSize(size);
    return reader.read();
}

int LargestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

} // namespace

TEST(ScaledJpegTest, ADecodeAtAFractionGivesQtsPixelsOrLeavesThePictureToQt)
{
    const QByteArray busy = Jpeg(Busy(301, 157), true);
    ASSERT_FALSE(busy.isEmpty());
    const struct {
        const char* what;
        QByteArray bytes;
        QSize size;
        bool read; // false: left to the usual decode
    } cases[] = {
        {"a cover as a row's thumbnail (an eighth)", Cover(140), QSize(56, 56), true},
        {"another cover, stretched", Cover(149), QSize(56, 30), true},
        {"an eighth of an odd size", busy, QSize(37, 19), true},
        {"a quarter", busy, QSize(70, 36), true},
        {"a half", busy, QSize(140, 70), true},
        {"cut before its last scan, which an eighth does not need", busy.left(StartOfLastScan(busy)), QSize(37, 19),
         true},
        {"cut inside its last scan, which an eighth does not need", busy.left(StartOfLastScan(busy) + 40),
         QSize(37, 19), true},
        {"cut before its last scan, which a half needs", busy.left(StartOfLastScan(busy)), QSize(140, 70), false},
        {"cut short inside its first scan", busy.left(busy.size() / 8), QSize(37, 19), false},
        {"not smaller by half", busy, QSize(200, 100), false},
        {"baseline", Jpeg(Busy(301, 157), false), QSize(37, 19), false},
        {"grey", Jpeg(Busy(301, 157, QImage::Format_Grayscale8), true), QSize(37, 19), false},
        {"cut inside its header", busy.left(100), QSize(37, 19), false},
        {"not a JPEG", QByteArray(5000, 'x'), QSize(37, 19), false},
        {"nothing", QByteArray(), QSize(37, 19), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(std::string(c.what) != "nothing" && c.bytes.isEmpty());
        const QImage image = DecodeProgressiveJpegAt(c.bytes, c.size);
        if (!c.read) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        const QImage expected = QtAt(c.bytes, c.size);
        ASSERT_EQ(image.size(), c.size);
        ASSERT_EQ(expected.size(), c.size);
        EXPECT_EQ(LargestDifference(image, expected), 0);
    }
}
