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
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

using platform::detail::DecodeProgressiveJpegAt;

// An id the executable lacks gives an empty array, which the tests check for before they trust a
// null decode.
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
    // The format is passed on so that a grayscale image makes the JPEG writer produce a
    // one-component file.
    QImage image(width, height, format);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, QColor(250, 180, 20));
    painter.fillRect(image.rect(), gradient);
    // Stripes three pixels wide start every 13 pixels. As 13 is odd, x alternates between even and
    // odd, and the colours between green and red.
    for (int x = 0; x < width; x += 13)
        painter.fillRect(x, 0, 3, height, x % 2 ? Qt::red : Qt::green);
    painter.setPen(Qt::white);
    painter.drawEllipse(QRect(10, 10, width - 20, height - 20));
    return image;
}

// QImageWriter opens the buffer itself. A failed write gives an empty array rather than a partial
// file.
QByteArray Jpeg(const QImage& image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

// One scan of a progressive script: the components by index, the band of
// coefficients, and the bits before and after it.
struct ScanStep {
    std::vector<int> components;
    // The band runs from coefficient 0, the DC, to 63 in zigzag order. A scan with before at 0
    // sends the band for the first time; after is the number of low bits left for later scans. So
    // 1, 63, 0, 1 sends all AC coefficients without their lowest bit, and 1, 63, 1, 0 adds it.
    int from, to, before, after;
};

// A progressive JPEG written by libjpeg with the scans given; Qt's writer
// knows only libjpeg's usual script.
QByteArray JpegWithScans(const QImage& image, const std::vector<ScanStep>& script, unsigned restartInterval = 0)
{
    // RGB888 stores three bytes per pixel in the order JCS_RGB expects.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // libjpeg keeps only a pointer to this array, so it must live until the compression is
    // finished.
    std::vector<jpeg_scan_info> scans;
    for (const ScanStep& step : script) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = static_cast<int>(step.components.size());
        for (std::size_t i = 0; i < step.components.size(); ++i)
            scan.component_index[i] = step.components[i];
        scan.Ss = step.from;
        scan.Se = step.to;
        scan.Ah = step.before;
        scan.Al = step.after;
        scans.push_back(scan);
    }
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The standard handler ends the process on a fatal error, so a script libjpeg rejects stops
    // the test run instead of returning an empty array.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // Given a null buffer and a size of 0, libjpeg allocates the output with malloc and enlarges
    // it as needed; that is why it is released with free once copied.
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the input colour space set before it, and resets the scan script and restart interval,
    // so those are assigned after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
    info.restart_interval = restartInterval;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are taken one at a time because QImage pads each to a multiple of four bytes: 301
        // pixels need 903 bytes but take 904.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
    std::free(out);
    return bytes;
}

// Where the last scan's marker begins.
qsizetype StartOfLastScan(const QByteArray& jpeg)
{
    // Inside coded data libjpeg follows each 0xFF byte with a zero, so these two bytes there can
    // only be a marker. Cutting at this index drops the last scan whole, marker included.
    return jpeg.lastIndexOf(QByteArray("\xff\xda", 2));
}

// The reference: Qt's own reader asked for the same size. The bytes are copied because QBuffer
// wants an array it may change.
QImage QtAt(const QByteArray& bytes, QSize size)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QImageReader reader(&buffer);
    reader.setScaledSize(size);
    return reader.read();
}

// Takes the largest gap in any one colour channel and ignores alpha. Both images must have the
// same size, which callers assert first, as b is read at a's coordinates.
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
    // At 301 by 157, the widths asked for choose the fraction: 301 / 37 is just over 8, 301 / 70
    // over 4 and 301 / 140 over 2, while 301 / 200 is about 1.5 and so is left to Qt.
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
        // An empty array would also decode to a null image, so a fixture that failed to build
        // would make the cases expecting no picture pass for the wrong reason.
        ASSERT_FALSE(std::string(c.what) != "nothing" && c.bytes.isEmpty());
        const QImage image = DecodeProgressiveJpegAt(c.bytes, c.size);
        if (!c.read) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        // Qt gets the same bytes, cut or not, so a shortened file is compared with what Qt makes
        // of that file.
        const QImage expected = QtAt(c.bytes, c.size);
        ASSERT_EQ(image.size(), c.size);
        ASSERT_EQ(expected.size(), c.size);
        // Zero tolerance: one skipped scan that does matter would show up as a difference here.
        EXPECT_EQ(LargestDifference(image, expected), 0);
    }
}

// Scans a thumbnail can do without are found by what they carry and what the
// decoder's small transforms read, not by where libjpeg's usual script puts them.
TEST(ScaledJpegTest, AnyScanScriptGivesQtsPixels)
{
    const QImage picture = Busy(301, 157);
    const std::vector<ScanStep> dcRefinedLast = {
        {{0}, 0, 0, 0, 1},  {{1}, 0, 0, 0, 1},  {{2}, 0, 0, 0, 1}, {{0}, 1, 63, 0, 0}, {{1}, 1, 63, 0, 0},
        {{2}, 1, 63, 0, 0}, {{2}, 0, 0, 1, 0},  {{0}, 0, 0, 1, 0}, {{1}, 0, 0, 1, 0},
    };
    // The chroma's low band is whole before its high one comes.
    const std::vector<ScanStep> fineBandsRefinedWhole = {
        {{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 2, 0, 1}, {{0}, 3, 9, 0, 1},  {{2}, 1, 63, 0, 0},
        {{0}, 10, 63, 0, 1},     {{1}, 1, 5, 0, 0}, {{1}, 6, 63, 0, 0}, {{0}, 1, 63, 1, 0},
    };
    // Luma AC comes in three steps, with 2, 1 and 0 low bits missing. A coefficient of 13 is first
    // sent as 3 and read as 12, stays 12 when the next bit is 0, and becomes 13 with the last bit.
    const std::vector<ScanStep> refinedInSteps = {
        {{0, 1, 2}, 0, 0, 0, 2}, {{0}, 1, 9, 0, 2},      {{1}, 1, 63, 0, 1}, {{2}, 1, 63, 0, 1},
        {{0}, 10, 63, 0, 2},     {{0, 1, 2}, 0, 0, 2, 1}, {{0}, 1, 63, 2, 1}, {{1}, 1, 63, 1, 0},
        {{0, 1, 2}, 0, 0, 1, 0}, {{0}, 1, 63, 1, 0},     {{2}, 1, 63, 1, 0},
    };
    const struct {
        const char* what;
        std::vector<ScanStep> script;
        unsigned restartInterval;
    } scripts[] = {
        {"the DC of each component in a scan of its own, refined after every AC scan", dcRefinedLast, 0},
        {"AC in narrow bands, one refinement over the whole band", fineBandsRefinedWhole, 0},
        {"the same with restart markers in every scan", fineBandsRefinedWhole, 2},
        {"every coefficient refined in two steps", refinedInSteps, 0},
    };
    for (const auto& s : scripts) {
        const QByteArray bytes = JpegWithScans(picture, s.script, s.restartInterval);
        // Confirms that libjpeg wrote one scan for each step, so the script under test is really
        // the one in the file.
        ASSERT_EQ(bytes.count(QByteArray("\xff\xda", 2)), static_cast<qsizetype>(s.script.size())) << s.what;
        // An eighth, a quarter and a half in turn, since each fraction reads different
        // coefficients and so can do without different scans.
        for (const QSize size : {QSize(37, 19), QSize(70, 36), QSize(140, 70)}) {
            SCOPED_TRACE(std::string(s.what) + ", at " + std::to_string(size.width()));
            const QImage image = DecodeProgressiveJpegAt(bytes, size);
            ASSERT_FALSE(image.isNull());
            const QImage expected = QtAt(bytes, size);
            ASSERT_EQ(expected.size(), size);
            EXPECT_EQ(LargestDifference(image, expected), 0);
        }
    }
}

// The size a picture is made pending with, read without Qt's plug-ins.
TEST(ScaledJpegTest, AJpegsSizeIsQtsOrInvalidWhenItsHeaderDoesNotRead)
{
    const QByteArray busy = Jpeg(Busy(301, 157), true);
    ASSERT_FALSE(busy.isEmpty());
    QByteArray png;
    QBuffer pngBuffer(&png);
    ASSERT_TRUE(QImageWriter(&pngBuffer, "png").write(Busy(30, 20)));
    const struct {
        const char* what;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"a cover", Cover(140), true},
        {"progressive", busy, true},
        {"baseline", Jpeg(Busy(17, 300), false), true},
        {"grey", Jpeg(Busy(64, 48, QImage::Format_Grayscale8), true), true},
        {"cut after its header", busy.left(StartOfLastScan(busy)), true},
        {"cut inside its header", busy.left(100), false},
        {"a PNG", png, false},
        {"nothing", QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QSize size = platform::detail::JpegSize(c.bytes);
        if (!c.valid) {
            EXPECT_FALSE(size.isValid());
            continue;
        }
        QByteArray copy = c.bytes;
        QBuffer buffer(&copy);
        // Naming the format keeps Qt from choosing a reader by content, and size() reads the
        // header without decoding the picture.
        const QSize expected = QImageReader(&buffer, "jpeg").size();
        // If Qt read no size either, two invalid sizes would compare equal and the case would
        // prove nothing.
        ASSERT_TRUE(expected.isValid());
        EXPECT_EQ(size, expected);
    }
}
