/*
 * Checks how CPicture loads image resources, draws them, shrinks them to a 56 x 56 thumbnail and
 * hands out device bitmaps. A test loads bytes through LoadResourcePicture, either ones it stored
 * itself with SetTestResource or ones found under an id such as 139, draws on a PaintCanvas filled
 * with magenta and compares the finished pixels. PictureTest starts GDI+ and notes the live
 * bitmaps and memory blocks before a test, then compares them afterwards, so a holder has to be
 * gone before TearDown runs. The PictureLifetime tests do without the fixture because they start
 * and stop the library themselves or need it stopped.
 */
#include "ui/Picture.h"

#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/GdiplusTracking.h"
#include "platform/detail/GlobalMemoryTracking.h"
#include "platform/detail/TestResources.h"
#include "tests/support/PaintCanvas.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Opaque magenta as 0xAARRGGBB. A canvas starts out filled with it, so a pixel that still has this
// colour was not painted.
constexpr QRgb kMagenta = 0xFFFF00FF;

// Pictures the tests make themselves, stored under ids the executable does not use.
constexpr int kFixtureId = 7001;

// Every pixel differs from its neighbours, so a shifted or scaled copy shows.
QRgb PatternAt(int x, int y)
{
    // Red starts over after 256 columns, so blue gains 120 from column 256 on to tell the two
    // spans apart. For (300, 10) this gives red 44, green 30 and blue 120 + 310 % 7 * 10 = 140. In
    // a picture 399 wide blue stays at 180 or below, so the pattern never yields magenta, whose
    // blue is 255.
    return qRgb(x % 256, (3 * y) % 256, (x / 256) * 120 + (x + y) % 7 * 10);
}

QImage PatternImage(int width, int height)
{
    // RGB32 carries no transparency, so the background cannot show through the pattern.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, PatternAt(x, y));
    return image;
}

QImage SolidImage(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Looks the resource up the way the callers do and loads it when found.
BOOL LoadResourcePicture(CPicture& picture, LPCWSTR type, int id)
{
    // A null name stands for the running program's own module.
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    // An ASSERT returns without a value and would not compile in a function returning BOOL. The
    // failure is recorded here, and the FALSE below lets the caller's own ASSERT end the test.
    EXPECT_NE(resource, nullptr) << "no resource " << id;
    return resource ? picture.Load(module, resource) : FALSE;
}

// The picture's pixels as a device bitmap made by the holder.
QImage PixelsOf(const CPicture& picture)
{
    HBITMAP bitmap = picture.GetHBitmap();
    // A holder without a picture gives no bitmap; the null image returned then is what callers
    // test with isNull.
    if (!bitmap)
        return QImage();
    QImage pixels = platform::detail::BitmapImage(bitmap)->convertToFormat(QImage::Format_ARGB32);
    // GetHBitmap hands the bitmap over to its caller, so it is deleted here once its pixels have
    // been taken. Without this, each call would leave a GDI object behind.
    DeleteObject(bitmap);
    return pixels;
}

// Runs GDI+ around each test. The counts are compared with those noted in SetUp and not with zero,
// so what existed before a test is not charged to it.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        // A fatal failure in SetUp keeps the test body from running, which would be of no use
        // without the library: nothing decodes before it has started.
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
        m_bitmaps = platform::detail::LiveBitmapCount();
        m_blocks = platform::detail::LiveGlobalBlockCount();
        m_blocksFreedEarly = platform::detail::BlocksFreedUnderLiveStream();
    }

    void TearDown() override
    {
        // Every holder of a test is gone by now: nothing it made may outlive it,
        // and no block may have been freed under its bitmap.
        EXPECT_EQ(platform::detail::LiveBitmapCount(), m_bitmaps);
        EXPECT_EQ(platform::detail::LiveGlobalBlockCount(), m_blocks);
        EXPECT_EQ(platform::detail::BlocksFreedUnderLiveStream(), m_blocksFreedEarly);
        // Tests store resources even under ids that others load as well, such as 159, so these
        // must not carry over into the next test.
        platform::detail::ResetTestResources();
        Gdiplus::GdiplusShutdown(m_token);
    }

    // Compares the live counts with those from SetUp: (1, 1) means one bitmap and one global block
    // more than when the test began. A failure is reported at the lines below, so calls in a loop
    // need a SCOPED_TRACE to show which turn it was.
    void ExpectHeld(int bitmaps, int blocks) const
    {
        EXPECT_EQ(platform::detail::LiveBitmapCount() - m_bitmaps, bitmaps);
        EXPECT_EQ(platform::detail::LiveGlobalBlockCount() - m_blocks, blocks);
    }

    // Filled in by GdiplusStartup and handed back to GdiplusShutdown.
    ULONG_PTR m_token = 0;
    int m_bitmaps = 0;
    int m_blocks = 0;
    int m_blocksFreedEarly = 0;
};

TEST_F(PictureTest, DrawsAtTheGivenRectangleOrAtTheOriginAtNaturalSize)
{
    // At 399 columns the pattern passes column 256, so a copy shifted by a whole red period would
    // still differ in blue.
    platform::detail::SetTestResource(u"PNG", kFixtureId, EncodeImage(PatternImage(399, 111), "PNG"));
    CPicture picture;
    ASSERT_TRUE(LoadResourcePicture(picture, u"PNG", kFixtureId));
    ASSERT_EQ(picture.GetWidth(), 399);
    ASSERT_EQ(picture.GetHeight(), 111);

    struct Case {
        Gdiplus::Rect rect;
        QRect expectedArea;  // empty: nothing drawn
    };
    // Four zeros ask for the natural size at the origin. When just one side is zero nothing is
    // painted, yet Draw still returns TRUE.
    const Case cases[] = {
        {{0, 0, 0, 0}, QRect(0, 0, 399, 111)},
        {{5, 7, 399, 111}, QRect(5, 7, 399, 111)},
        {{0, 0, 0, 1}, QRect()},
        {{0, 0, 1, 0}, QRect()},
        {{10, 10, 0, 50}, QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rectangle " << c.rect.X << ", " << c.rect.Y << ", "
                                        << c.rect.Width << ", " << c.rect.Height);
        // A new canvas for each case, so that paint from one cannot hide a miss in the next. The
        // size leaves a margin where stray paint shows: the second case covers columns 5 to 403
        // and rows 7 to 117.
        PaintCanvas canvas(420, 130, kMagenta);
        EXPECT_TRUE(picture.Draw(canvas.dc(), c.rect));
        // Turns canvas coordinates into picture coordinates: in the second case canvas pixel (5,
        // 7) must show PatternAt(0, 0).
        const QPoint origin = c.expectedArea.topLeft();
        EXPECT_EQ(CountMismatches(
                      canvas.Finish(), c.expectedArea,
                      [&](int x, int y) { return PatternAt(x - origin.x(), y - origin.y()); }, kMagenta),
                  0);
    }
}

TEST_F(PictureTest, TheLogoDrawsAtTheOriginAtItsNaturalSize)
{
    HRSRC resource = FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(139), u"PNG");
    ASSERT_NE(resource, nullptr);
    // The reference is decoded straight from the resource's bytes, without going through CPicture.
    const QImage logo = QImage::fromData(
        static_cast<const uchar*>(LockResource(LoadResource(GetModuleHandleW(nullptr), resource))),
        static_cast<int>(SizeofResource(GetModuleHandleW(nullptr), resource)));

    CPicture picture;
    ASSERT_TRUE(LoadResourcePicture(picture, u"PNG", 139));
    EXPECT_EQ(picture.GetWidth(), 399);
    EXPECT_EQ(picture.GetHeight(), 111);
    PaintCanvas canvas(450, 150, kMagenta);
    picture.Draw(canvas.dc(), Gdiplus::Rect(0, 0, 0, 0));
    EXPECT_EQ(CountMismatches(
                  canvas.Finish(), QRect(0, 0, 399, 111), [&](int x, int y) { return logo.pixel(x, y); },
                  kMagenta),
              0);
}

TEST_F(PictureTest, AnEmptyHolderHasNoSizeNoBitmapAndDrawsNothing)
{
    CPicture picture;
    // The size -1 means that the holder has no bitmap object at all. After a load that failed it
    // is 0 instead.
    EXPECT_EQ(picture.GetWidth(), -1);
    EXPECT_EQ(picture.GetHeight(), -1);
    EXPECT_EQ(picture.GetHBitmap(), nullptr);
    // One rectangle asks for the natural size and one gives a size of its own; neither may paint
    // anything.
    for (const Gdiplus::Rect& rect : {Gdiplus::Rect(0, 0, 0, 0), Gdiplus::Rect(0, 0, 20, 20)}) {
        PaintCanvas canvas(30, 30, kMagenta);
        EXPECT_TRUE(picture.Draw(canvas.dc(), rect));
        EXPECT_EQ(CountMismatches(canvas.Finish(), QRect(), [](int, int) { return kMagenta; }, kMagenta), 0);
    }
    // A refused thumbnail must not create a bitmap object either, which would turn the size from
    // -1 into 0.
    EXPECT_FALSE(picture.MakeThumbnail());
    EXPECT_EQ(picture.GetWidth(), -1);
    ExpectHeld(0, 0);
    // Freeing a holder that has nothing, and freeing it again, must leave it as it was.
    picture.Free();
    picture.Free();
    EXPECT_EQ(picture.GetHeight(), -1);
}

TEST_F(PictureTest, ThumbnailStretchesTheWholePictureTo56By56)
{
    struct Sample {
        int x;
        int y;
        QRgb color;
    };
    struct Case {
        const char* name;
        LPCWSTR type;
        const char* format;
        QImage source;
        // The largest difference accepted between a sampled pixel and its colour. JPEG loses
        // detail, so its case allows 24; PNG keeps the exact pixels, which leaves 8 for the
        // scaling alone.
        int tolerance;
        std::vector<Sample> samples;  // in the 56 x 56 thumbnail
    };

    // A square cover in quadrants, as a progressive JPEG like the real covers.
    QImage quadrants = SolidImage(600, 600, qRgb(255, 0, 0));
    {
        // The braces end the painter, and with it the painting, before the image is copied into
        // the cases. The upper left quadrant keeps the red of the fill.
        QPainter painter(&quadrants);
        painter.fillRect(300, 0, 300, 300, QColor(0, 255, 0));
        painter.fillRect(0, 300, 300, 300, QColor(0, 0, 255));
        painter.fillRect(300, 300, 300, 300, QColor(255, 255, 255));
    }
    // A wide picture in three upright stripes: stretched, each stripe becomes a
    // third of the square and runs from its top to its bottom row.
    QImage stripes = SolidImage(300, 100, qRgb(255, 0, 0));
    {
        QPainter painter(&stripes);
        painter.fillRect(100, 0, 100, 100, QColor(0, 255, 0));
        painter.fillRect(200, 0, 100, 100, QColor(0, 0, 255));
    }
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
    // The samples keep clear of the edges between colours, where scaling blends them. The
    // quadrants meet at 300 * 56 / 600 = 28, and their samples sit at 1, 12, 43 and 54. The
    // stripes meet at 18.7 and 37.3, with samples at 1, 8, 28, 47 and 54. Rows 1 and 54 show that
    // the stripes are stretched: at 3 to 1 the picture would be just 19 rows high.
    const Case cases[] = {
        {"600 x 600 cover", u"JPG", "JPG", quadrants, 24,
         {{12, 12, red}, {43, 12, green}, {12, 43, blue}, {43, 43, qRgb(255, 255, 255)},
          {1, 1, red}, {54, 54, qRgb(255, 255, 255)}}},
        {"300 x 100 picture", u"PNG", "PNG", stripes, 8,
         {{8, 1, red}, {8, 54, red}, {28, 1, green}, {28, 28, green}, {28, 54, green},
          {47, 1, blue}, {47, 54, blue}, {1, 28, red}, {54, 28, blue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::detail::SetTestResource(c.type, kFixtureId, EncodeImage(c.source, c.format));
        CPicture picture;
        ASSERT_TRUE(LoadResourcePicture(picture, c.type, kFixtureId));
        EXPECT_EQ(picture.GetWidth(), c.source.width());

        EXPECT_TRUE(picture.MakeThumbnail());
        EXPECT_EQ(picture.GetWidth(), 56);
        EXPECT_EQ(picture.GetHeight(), 56);
        ExpectHeld(1, 1);  // the copy replaced the decoded picture; the block stays

        PaintCanvas canvas(70, 70, kMagenta);
        picture.Draw(canvas.dc(), Gdiplus::Rect(0, 0, 0, 0));
        const QImage& pixels = canvas.Finish();
        for (const Sample& s : c.samples)
            EXPECT_TRUE(ColorNear(pixels.pixel(s.x, s.y), s.color, c.tolerance)) << "at " << s.x << ", " << s.y;
        // Column 56 and row 56 are the first ones outside the thumbnail and must keep the
        // background.
        EXPECT_EQ(pixels.pixel(56, 20), kMagenta);
        EXPECT_EQ(pixels.pixel(20, 56), kMagenta);
    }
}

// The largest difference of one colour channel between two pixels.
int ChannelDifference(QRgb a, QRgb b)
{
    // Alpha is left out. For (10, 20, 30) and (14, 18, 30) the result is 4.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Each cover's thumbnail shows the cover as a full decode smoothly scaled to
// 56 x 56 does: pixel by pixel within a small mean, and in 4 x 4 blocks
// within a small tolerance everywhere, so that a moved, mirrored, stretched
// or other picture shows. A cover is never decoded at its full size on the way.
TEST_F(PictureTest, ACoverThumbnailLooksLikeTheFullPictureScaledAndIsDecodedSmall)
{
    constexpr double kMeanTolerance = 6.0;
    constexpr int kBlockTolerance = 16;
    // Each of the 14 x 14 blocks stands for 4 x 4 thumbnail pixels.
    const QSize thumbnail(56, 56), blocks(14, 14);
    for (int id = 140; id <= 149; ++id) {
        SCOPED_TRACE(testing::Message() << "cover " << id);
        HMODULE module = GetModuleHandleW(nullptr);
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), u"JPG");
        ASSERT_NE(resource, nullptr);
        const QImage full = QImage::fromData(static_cast<const uchar*>(LockResource(LoadResource(module, resource))),
                                             static_cast<int>(SizeofResource(module, resource)));
        ASSERT_EQ(full.size(), QSize(600, 600));
        const QImage expected = full.scaled(thumbnail, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32);

        // Noted after the reference was decoded and before Load, so that the difference covers
        // what Load and MakeThumbnail decode, and nothing else.
        const long long decodedBefore = platform::detail::DecodedPixelCount();
        CPicture picture;
        ASSERT_TRUE(picture.Load(module, resource));
        // The full size has to be known within the same decoding limit, hence without decoding all
        // of the cover's pixels.
        EXPECT_EQ(picture.GetWidth(), 600);
        ASSERT_TRUE(picture.MakeThumbnail());
        // 75 is 600 / 8, the size at which a JPEG decoder makes one pixel of each 8 x 8 block, and
        // still larger than 56. The limit is 5625 pixels, where a full decode would count 360000.
        EXPECT_LE(platform::detail::DecodedPixelCount() - decodedBefore, 75 * 75) << "decoded larger than needed";

        // Drawn as at the origin at its natural size, the thumbnail fills its square.
        const QRect place(QPoint(0, 0), thumbnail);
        PaintCanvas canvas(70, 70, kMagenta);
        picture.Draw(canvas.dc(), Gdiplus::Rect(0, 0, 0, 0));
        const QImage& pixels = canvas.Finish();
        const QImage drawn = pixels.copy(place).convertToFormat(QImage::Format_ARGB32);
        // Only the place is painted: what lies around it is left as it was.
        EXPECT_EQ(CountMismatches(pixels, place, [&](int x, int y) { return pixels.pixel(x, y); }, kMagenta), 0);

        double total = 0;
        for (int y = 0; y < thumbnail.height(); ++y)
            for (int x = 0; x < thumbnail.width(); ++x)
                total += ChannelDifference(drawn.pixel(x, y), expected.pixel(x, y));
        // The sum runs over 3136 pixels, so it may reach 6 * 3136 = 18816.
        EXPECT_LE(total / (thumbnail.width() * thumbnail.height()), kMeanTolerance);

        // Scaling to blocks evens out differences of single pixels but keeps local ones that the
        // mean would hide. Sixteen pixels that are off by 100 add only about 0.5 to the mean, yet
        // make their block fail.
        const QImage drawnBlocks = drawn.scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage expectedBlocks = expected.scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < blocks.height(); ++y)
            for (int x = 0; x < blocks.width(); ++x)
                EXPECT_LE(ChannelDifference(drawnBlocks.pixel(x, y), expectedBlocks.pixel(x, y)), kBlockTolerance)
                    << "block " << x << ", " << y;
    }
}

TEST_F(PictureTest, LoadingAgainReleasesWhatTheHolderHeld)
{
    // Five faces of different colours, loaded one after another like the
    // transport buttons' faces.
    const QRgb colors[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(200, 200, 0), qRgb(0, 200, 200)};
    // The ids are 159 to 163; TearDown resets them.
    for (int i = 0; i < 5; ++i)
        platform::detail::SetTestResource(u"PNG", 159 + i, EncodeImage(SolidImage(48, 48, colors[i]), "PNG"));

    CPicture picture;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(LoadResourcePicture(picture, u"PNG", 159 + i));
        // Still one bitmap and one block on each turn: if the previous pair stayed, the second
        // turn would already show two of each.
        ExpectHeld(1, 1);
        const QImage pixels = PixelsOf(picture);
        ASSERT_FALSE(pixels.isNull());
        // An exact comparison is possible because PNG is lossless. The colours differ, so a
        // picture left from the turn before would show.
        EXPECT_EQ(pixels.pixel(24, 24), colors[i]);
    }
    // A shrunk picture loaded again: the copy goes too.
    EXPECT_TRUE(picture.MakeThumbnail());
    ASSERT_TRUE(LoadResourcePicture(picture, u"PNG", 159));
    // The thumbnail was 56 wide, so 48 proves that the new picture took its place.
    EXPECT_EQ(picture.GetWidth(), 48);
    ExpectHeld(1, 1);

    picture.Free();
    ExpectHeld(0, 0);
    EXPECT_EQ(picture.GetWidth(), -1);
}

TEST_F(PictureTest, BytesThatAreNoPictureLeaveAnObjectWithoutAPicture)
{
    platform::detail::SetTestResource(u"PNG", kFixtureId, QByteArray("GIF89a? not really a picture at all"));
    {
        // The inner block destroys the holder before the last count, which then shows that the
        // destructor released both objects.
        CPicture picture;
        EXPECT_FALSE(LoadResourcePicture(picture, u"PNG", kFixtureId));
        // 0 and not -1: the holder has a bitmap object, but one without a picture.
        EXPECT_EQ(picture.GetWidth(), 0);
        EXPECT_EQ(picture.GetHeight(), 0);
        ExpectHeld(1, 1);  // the block and the bitmap object stay with the holder

        PaintCanvas canvas(30, 30, kMagenta);
        EXPECT_TRUE(picture.Draw(canvas.dc(), Gdiplus::Rect(0, 0, 20, 20)));
        EXPECT_EQ(CountMismatches(canvas.Finish(), QRect(), [](int, int) { return kMagenta; }, kMagenta), 0);

        EXPECT_FALSE(picture.MakeThumbnail());
        EXPECT_EQ(picture.GetWidth(), 0);
        EXPECT_EQ(picture.GetHBitmap(), nullptr);
        ExpectHeld(1, 1);
    }
    ExpectHeld(0, 0);
}

TEST_F(PictureTest, DeviceBitmapLaysThePictureOnOpaqueBlack)
{
    // Opaque, see-through and half see-through quarters.
    QImage source(40, 40, QImage::Format_ARGB32);
    // The loop assigns nothing where x and y are both 20 or more, so the lower right quarter keeps
    // this transparent black.
    source.fill(qRgba(0, 0, 0, 0));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (x < 20 && y < 20)
                source.setPixel(x, y, qRgba(255, 0, 0, 255));
            else if (x >= 20 && y < 20)
                source.setPixel(x, y, qRgba(0, 255, 0, 128));
            else if (x < 20)
                source.setPixel(x, y, qRgba(255, 255, 255, 0));
        }
    }
    platform::detail::SetTestResource(u"PNG", kFixtureId, EncodeImage(source, "PNG"));
    CPicture picture;
    ASSERT_TRUE(LoadResourcePicture(picture, u"PNG", kFixtureId));

    // Counts GDI objects, which are not the GDI+ bitmaps that the fixture watches. It is noted
    // before GetHBitmap, so that deleting the bitmap must bring the count back.
    const int objects = platform::detail::LiveGdiObjectCount();
    HBITMAP bitmap = picture.GetHBitmap();
    ASSERT_NE(bitmap, nullptr);
    const QImage pixels = platform::detail::BitmapImage(bitmap)->convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(pixels.size(), QSize(40, 40));
    EXPECT_TRUE(ColorNear(pixels.pixel(10, 10), qRgb(255, 0, 0), 0));
    // Green 255 at alpha 128 over black gives 128; the tolerance of 2 leaves room for rounding.
    EXPECT_TRUE(ColorNear(pixels.pixel(30, 10), qRgb(0, 128, 0), 2));
    // These pixels are white with alpha 0, so none of their colour may come through.
    EXPECT_TRUE(ColorNear(pixels.pixel(10, 30), qRgb(0, 0, 0), 0));
    EXPECT_TRUE(ColorNear(pixels.pixel(30, 30), qRgb(0, 0, 0), 0));

    // The caller owns the device bitmap; the holder keeps its own picture.
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(platform::detail::LiveGdiObjectCount(), objects);
    EXPECT_EQ(picture.GetWidth(), 40);
}

TEST(PictureLifetime, TheLibraryStopsOnlyAfterTheLastPicture)
{
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    // Both figures are noted beforehand and compared as differences, because other tests in the
    // same process also start and stop the library.
    const int before = platform::detail::LastShutdown().shutdowns;
    const int bitmaps = platform::detail::LiveBitmapCount();
    {
        CPicture logo;
        // The ten holders are built in place and the vector never grows, so no holder is copied or
        // moved.
        std::vector<CPicture> covers(10);
        ASSERT_TRUE(LoadResourcePicture(logo, u"PNG", 139));
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(LoadResourcePicture(covers[static_cast<std::size_t>(i)], u"JPG", 140 + i));
            EXPECT_TRUE(covers[static_cast<std::size_t>(i)].MakeThumbnail());
        }
        // The logo and ten thumbnails. A decoded cover kept beside its thumbnail would raise the
        // count.
        EXPECT_EQ(platform::detail::LiveBitmapCount() - bitmaps, 11);
    }
    Gdiplus::GdiplusShutdown(token);
    EXPECT_EQ(platform::detail::LastShutdown().shutdowns, before + 1);
    EXPECT_EQ(platform::detail::LastShutdown().liveBitmapsAtLastShutdown, bitmaps);

    // A holder that outlives the library is what the record catches.
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    // Held by pointer so that the test can destroy it after the shutdown.
    auto late = std::make_unique<CPicture>();
    ASSERT_TRUE(LoadResourcePicture(*late, u"PNG", 159));
    Gdiplus::GdiplusShutdown(token);
    EXPECT_EQ(platform::detail::LastShutdown().liveBitmapsAtLastShutdown, bitmaps + 1);
    late.reset();
    // Even a holder destroyed after the shutdown has to give its bitmap back to the count.
    EXPECT_EQ(platform::detail::LiveBitmapCount(), bitmaps);
}

TEST(PictureLifetime, NothingDecodesBeforeTheLibraryStarts)
{
    // Holds only if whatever ran before in this process has shut the library down again.
    ASSERT_FALSE(platform::detail::IsStarted());
    CPicture picture;
    EXPECT_FALSE(LoadResourcePicture(picture, u"PNG", 139));
    // As with bytes that are no picture, the failed load leaves a size of 0 and not the -1 of an
    // untouched holder.
    EXPECT_EQ(picture.GetWidth(), 0);
    EXPECT_FALSE(picture.MakeThumbnail());
}

} // namespace
