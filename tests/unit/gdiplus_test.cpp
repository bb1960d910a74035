/*
 * Exercises the GDI+ style bitmaps and drawing, from start-up to the last shutdown. Pictures are
 * encoded as PNG into a global memory block, wrapped in a stream, decoded into a Bitmap and drawn
 * through Graphics onto a canvas or into caller memory, where the pixels are checked. Most tests
 * share a fixture that starts the library before the body and stops it afterwards, while the
 * lifetime test does this by hand to watch nesting. Ownership order matters throughout: a decoded
 * bitmap goes before its block, and bitmaps go before the last shutdown unless a test breaks that
 * order on purpose.
 */
#include "platform/Gdiplus.h"

#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/GdiplusTracking.h"
#include "platform/detail/GlobalMemoryTracking.h"
#include "tests/support/PaintCanvas.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <vector>

namespace {

using namespace Gdiplus;

// None of the pictures drawn here contain this colour, so a pixel that still has it was not
// painted.
constexpr QRgb kMagenta = 0xFFFF00FF;

// A stream over a fresh block holding bytes; the caller releases both.
struct StreamOnBytes {
    explicit StreamOnBytes(const QByteArray& bytes)
    {
        // The block has exactly the size of the data, so the stream ends where the picture ends.
        block = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(bytes.size()));
        std::memcpy(GlobalLock(block), bytes.constData(), static_cast<std::size_t>(bytes.size()));
        GlobalUnlock(block);
        // FALSE keeps the block out of the stream's hands: releasing the stream does not free it,
        // and the owner must call GlobalFree.
        CreateStreamOnHGlobal(block, FALSE, &stream);
    }
    HGLOBAL block = nullptr;
    IStream* stream = nullptr;
};

QImage Solid(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Starts the library anew for each test. Bitmaps and graphics are locals of the test body, so they
// are gone before TearDown shuts it down.
class GdiplusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&m_token, &input, nullptr), Ok);
    }
    void TearDown() override { GdiplusShutdown(m_token); }

    // A decoded bitmap of the picture; its block is freed after the bitmap.
    struct Decoded {
        explicit Decoded(const QImage& image) : source(EncodeImage(image, "PNG"))
        {
            bitmap = Bitmap::FromStream(source.stream);
            // Only this reference to the stream is dropped. The bitmap still relies on the block,
            // which is why the destructor deletes it before freeing the memory.
            source.stream->Release();
        }
        ~Decoded()
        {
            delete bitmap;
            GlobalFree(source.block);
        }
        StreamOnBytes source;
        Bitmap* bitmap = nullptr;
    };

    ULONG_PTR m_token = 0;
};

TEST_F(GdiplusTest, ABitmapMadeFromNothingIsTransparentBlack)
{
    // With no pixel pointer and a stride of 0 the bitmap provides its own memory.
    Bitmap bitmap(56, 56, 0, PixelFormat32bppARGB, nullptr);
    ASSERT_EQ(bitmap.GetLastStatus(), Ok);
    EXPECT_EQ(bitmap.GetWidth(), 56u);
    EXPECT_EQ(bitmap.GetHeight(), 56u);

    PaintCanvas canvas(60, 60, kMagenta);
    Graphics graphics(canvas.dc());
    EXPECT_EQ(graphics.DrawImage(&bitmap, Rect(0, 0, 56, 56)), Ok);
    // The empty rectangle makes magenta the expected colour everywhere: drawing the blank bitmap
    // must change nothing, which opaque black would fail.
    EXPECT_EQ(CountMismatches(canvas.Finish(), QRect(), [](int, int) { return kMagenta; }, kMagenta), 0);
}

TEST_F(GdiplusTest, BadArgumentsGiveABitmapWithoutAPicture)
{
    std::vector<BYTE> pixels(16);
    struct Case {
        const char* name;
        int width;
        int height;
        int stride;
        PixelFormat format;
        BYTE* scan0;
    };
    // Each case breaks one argument. In the last, a row of 4 pixels at 4 bytes needs 16 bytes, but
    // the stride gives only 8.
    const Case cases[] = {
        {"no width", 0, 4, 0, PixelFormat32bppARGB, nullptr},
        {"negative height", 4, -1, 0, PixelFormat32bppARGB, nullptr},
        {"other format", 4, 4, 0, 0x21808 /* 24 bits RGB */, nullptr},
        {"stride too small", 4, 1, 8, PixelFormat32bppARGB, pixels.data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap(c.width, c.height, c.stride, c.format, c.scan0);
        EXPECT_EQ(bitmap.GetLastStatus(), InvalidParameter);
        EXPECT_EQ(bitmap.GetLastStatus(), Ok);  // reading cleared it
        // Asking a failed bitmap for its size gives 0 and sets the error again, so the status is
        // no longer Ok on the next read.
        EXPECT_EQ(bitmap.GetWidth(), 0u);
        EXPECT_EQ(bitmap.GetLastStatus(), InvalidParameter);
    }
}

TEST_F(GdiplusTest, DrawingIntoABitmapOnCallerPixelsWritesThem)
{
    std::vector<std::uint32_t> pixels(4 * 3, 0);
    // The stride of 16 is 4 pixels of 4 bytes, so the rows follow each other without padding. The
    // bitmap draws straight into the vector, which must outlive it.
    Bitmap target(4, 3, 16, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(pixels.data()));
    ASSERT_EQ(target.GetLastStatus(), Ok);
    Decoded red(Solid(2, 2, qRgba(255, 0, 0, 255)));

    Graphics* graphics = Graphics::FromImage(&target);
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->DrawImage(red.bitmap, RectF(1, 1, 2, 2)), Ok);
    delete graphics;

    const BYTE* bytes = reinterpret_cast<const BYTE*>(pixels.data());
    // Row 1, column 1 is pixel 5 and therefore starts at byte 20. The bytes of a pixel lie in the
    // order blue, green, red, alpha.
    const std::size_t inside = (1 * 4 + 1) * 4;
    EXPECT_EQ(bytes[inside + 0], 0);    // blue
    EXPECT_EQ(bytes[inside + 1], 0);    // green
    EXPECT_EQ(bytes[inside + 2], 255);  // red
    EXPECT_EQ(bytes[inside + 3], 255);  // alpha
    // The first and the last pixel lie outside the 2 x 2 square drawn at (1, 1) and must keep
    // their zeros.
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[4 * 3 - 1], 0u);
}

TEST_F(GdiplusTest, NegativeSizesMirrorAndZeroSizesDrawNothing)
{
    QImage twoColours = Solid(2, 1, qRgb(255, 0, 0));
    twoColours.setPixel(1, 0, qRgb(0, 0, 255));
    Decoded picture(twoColours);

    PaintCanvas canvas(6, 3, kMagenta);
    Graphics graphics(canvas.dc());
    EXPECT_EQ(graphics.DrawImage(picture.bitmap, 0, 0, 2, 1), Ok);
    // A width of -2 from x = 4 covers columns 2 and 3 and turns the picture round, so red lands in
    // column 3 and blue in column 2.
    EXPECT_EQ(graphics.DrawImage(picture.bitmap, 4, 0, -2, 1), Ok);
    // A size of zero in either direction succeeds but paints nothing, which the magenta pixels of
    // row 2 confirm.
    EXPECT_EQ(graphics.DrawImage(picture.bitmap, 0, 2, 0, 1), Ok);
    EXPECT_EQ(graphics.DrawImage(picture.bitmap, 0, 2, 2, 0), Ok);
    const QImage& pixels = canvas.Finish();
    EXPECT_EQ(pixels.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(pixels.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(pixels.pixel(3, 0), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(0, 2), kMagenta);
    EXPECT_EQ(pixels.pixel(1, 2), kMagenta);
}

TEST_F(GdiplusTest, ScaledDrawingInterpolates)
{
    QImage blackWhite = Solid(2, 1, qRgb(0, 0, 0));
    blackWhite.setPixel(1, 0, qRgb(255, 255, 255));
    Decoded picture(blackWhite);
    PaintCanvas canvas(40, 1, kMagenta);
    // The temporary Graphics is destroyed at the end of this statement, before the canvas is
    // finished. Each source pixel is stretched over 20 columns, which puts the seam at column 20.
    Graphics(canvas.dc()).DrawImage(picture.bitmap, Rect(0, 0, 40, 1));
    const QImage& pixels = canvas.Finish();
    EXPECT_EQ(qRed(pixels.pixel(2, 0)), 0);
    EXPECT_EQ(qRed(pixels.pixel(37, 0)), 255);
    EXPECT_GT(qRed(pixels.pixel(20, 0)), 40);   // a blend at the seam, not a hard step
    EXPECT_LT(qRed(pixels.pixel(20, 0)), 215);
}

TEST_F(GdiplusTest, NothingToDrawIsAnInvalidParameter)
{
    // Bytes that are no picture.
    StreamOnBytes garbage(QByteArray("no picture here"));
    // Undecodable bytes still produce an object, not a null pointer. The failure is found in its
    // status, and the caller has to delete it.
    Bitmap* empty = Bitmap::FromStream(garbage.stream);
    garbage.stream->Release();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetLastStatus(), InvalidParameter);
    EXPECT_EQ(empty->GetHeight(), 0u);

    PaintCanvas canvas(4, 4, kMagenta);
    Graphics graphics(canvas.dc());
    EXPECT_EQ(graphics.DrawImage(nullptr, Rect(0, 0, 4, 4)), InvalidParameter);
    EXPECT_EQ(graphics.DrawImage(empty, Rect(0, 0, 4, 4)), InvalidParameter);
    // The error from drawing stays until it is read once, and the second read then finds Ok.
    EXPECT_EQ(graphics.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(graphics.GetLastStatus(), Ok);

    Graphics onEmpty(empty);
    EXPECT_EQ(onEmpty.GetLastStatus(), InvalidParameter);
    // A non-null starting value makes it visible that the failed call sets the handle to null.
    HBITMAP device = reinterpret_cast<HBITMAP>(1);
    EXPECT_EQ(empty->GetHBITMAP(Color(0xFF000000), &device), InvalidParameter);
    EXPECT_EQ(device, nullptr);

    delete empty;
    GlobalFree(garbage.block);
    EXPECT_EQ(CountMismatches(canvas.Finish(), QRect(), [](int, int) { return kMagenta; }, kMagenta), 0);
}

TEST_F(GdiplusTest, ADecodedBitmapNeedsItsBlockUntilItIsDeleted)
{
    struct Case {
        const char* name;
        bool bitmapFirst;
        int freedUnderStream;
    };
    const Case cases[] = {{"bitmap deleted first", true, 0}, {"block freed first", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs for the whole process, so only its increase is checked.
        const int before = platform::detail::BlocksFreedUnderLiveStream();
        StreamOnBytes source(EncodeImage(Solid(3, 3, 0xFF00FF00), "PNG"));
        Bitmap* bitmap = Bitmap::FromStream(source.stream, FALSE);
        // From here on, only the bitmap can still be holding the stream. Freeing the block before
        // the bitmap is deleted therefore counts once, and the opposite order not at all.
        source.stream->Release();
        ASSERT_EQ(bitmap->GetLastStatus(), Ok);
        if (c.bitmapFirst) {
            delete bitmap;
            GlobalFree(source.block);
        } else {
            GlobalFree(source.block);
            delete bitmap;
        }
        EXPECT_EQ(platform::detail::BlocksFreedUnderLiveStream() - before, c.freedUnderStream);
    }
}

// Uses no fixture, because a start-up held open by one would keep the library running after both
// shutdowns here.
TEST(GdiplusLifetime, StartUpsNestAndTheLastShutdownRecordsLiveBitmaps)
{
    GdiplusStartupInput input;
    EXPECT_EQ(input.GdiplusVersion, 1u);
    EXPECT_EQ(input.DebugEventCallback, nullptr);
    EXPECT_FALSE(input.SuppressBackgroundThread);
    EXPECT_FALSE(input.SuppressExternalCodecs);

    const platform::detail::ShutdownRecord before = platform::detail::LastShutdown();
    const int live = platform::detail::LiveBitmapCount();
    ULONG_PTR outer = 0, inner = 0;
    ASSERT_EQ(GdiplusStartup(&outer, &input, nullptr), Ok);
    ASSERT_EQ(GdiplusStartup(&inner, &input, nullptr), Ok);
    EXPECT_NE(outer, 0u);

    auto* bitmap = new Bitmap(8, 8, 0, PixelFormat32bppARGB, nullptr);
    EXPECT_EQ(platform::detail::LiveBitmapCount(), live + 1);
    // The first of two shutdowns only undoes the nesting: the library stays started and no
    // shutdown is recorded.
    GdiplusShutdown(inner);
    EXPECT_TRUE(platform::detail::IsStarted());
    EXPECT_EQ(platform::detail::LastShutdown().shutdowns, before.shutdowns);
    GdiplusShutdown(outer);
    EXPECT_FALSE(platform::detail::IsStarted());
    EXPECT_EQ(platform::detail::LastShutdown().shutdowns, before.shutdowns + 1);
    // The bitmap was kept alive on purpose, so the last shutdown must record one more than the
    // count at the beginning. It can still be deleted afterwards.
    EXPECT_EQ(platform::detail::LastShutdown().liveBitmapsAtLastShutdown, live + 1);
    delete bitmap;
    EXPECT_EQ(platform::detail::LiveBitmapCount(), live);

    // Stopped: nothing is made or drawn any more.
    Bitmap late(8, 8, 0, PixelFormat32bppARGB, nullptr);
    EXPECT_EQ(late.GetLastStatus(), GdiplusNotInitialized);
    PaintCanvas canvas(4, 4, kMagenta);
    EXPECT_EQ(Graphics(canvas.dc()).DrawImage(&late, Rect(0, 0, 4, 4)), GdiplusNotInitialized);

    // A version other than 1 is turned down, and the failed call must not leave the library
    // started.
    GdiplusStartupInput version2;
    version2.GdiplusVersion = 2;
    ULONG_PTR token = 0;
    EXPECT_EQ(GdiplusStartup(&token, &version2, nullptr), UnsupportedGdiplusVersion);
    EXPECT_FALSE(platform::detail::IsStarted());
}

} // namespace
