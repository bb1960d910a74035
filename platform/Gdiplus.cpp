#include "platform/Gdiplus.h"
#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/GdiplusTracking.h"
#include "platform/detail/GlobalMemoryTracking.h"

#include <QColorSpace>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <utility>

// Decoding and drawing are Qt's. Everything here runs on the window thread only.

namespace platform::detail {

struct ImageData {
    QImage image;                // null when the object holds no picture
    IStream* source = nullptr;   // kept referenced, as the library reads lazily
};

namespace {
int g_startups = 0;
ULONG_PTR g_nextToken = 1;
int g_liveBitmaps = 0;
ShutdownRecord g_lastShutdown;
} // namespace

int LiveBitmapCount()
{
    return g_liveBitmaps;
}

bool IsStarted()
{
    return g_startups > 0;
}

ShutdownRecord LastShutdown()
{
    return g_lastShutdown;
}

} // namespace platform::detail

namespace Gdiplus {

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output)
{
    if (!token || !input)
        return InvalidParameter;
    if (input->GdiplusVersion != 1)
        return UnsupportedGdiplusVersion;
    if (output)
        *output = GdiplusStartupOutput{};
    ++platform::detail::g_startups;
    *token = platform::detail::g_nextToken++;
    return Ok;
}

void GdiplusShutdown(ULONG_PTR /*token*/)
{
    if (platform::detail::g_startups == 0)
        return;
    if (--platform::detail::g_startups == 0) {
        ++platform::detail::g_lastShutdown.shutdowns;
        platform::detail::g_lastShutdown.liveBitmapsAtLastShutdown = platform::detail::g_liveBitmaps;
    }
}

void* GdipAlloc(std::size_t size)
{
    return std::malloc(size);
}

void GdipFree(void* memory)
{
    std::free(memory);
}

// --- Image ---

Image::Image() : m_data(new platform::detail::ImageData)
{
    ++platform::detail::g_liveBitmaps;
}

Image::~Image()
{
    if (m_data->source)
        m_data->source->Release();
    delete m_data;
    --platform::detail::g_liveBitmaps;
}

Status Image::SetStatus(Status status)
{
    if (status != Ok)
        m_lastResult = status;
    return status;
}

Status Image::GetLastStatus()
{
    return std::exchange(m_lastResult, Ok);
}

UINT Image::GetWidth()
{
    if (m_data->image.isNull()) {
        SetStatus(InvalidParameter);
        return 0;
    }
    return static_cast<UINT>(m_data->image.width());
}

UINT Image::GetHeight()
{
    if (m_data->image.isNull()) {
        SetStatus(InvalidParameter);
        return 0;
    }
    return static_cast<UINT>(m_data->image.height());
}

// --- Bitmap ---

Bitmap::Bitmap(IStream* stream, BOOL useIcm)
{
    if (!platform::detail::IsStarted()) {
        SetStatus(GdiplusNotInitialized);
        return;
    }
    const BYTE* bytes = nullptr;
    std::size_t size = 0;
    if (!platform::detail::StreamBytes(stream, &bytes, &size)) {
        SetStatus(InvalidParameter);
        return;
    }
    QImage image = QImage::fromData(bytes, static_cast<int>(size));
    if (image.isNull()) {
        SetStatus(InvalidParameter);
        return;
    }
    if (useIcm && image.colorSpace().isValid())
        image.convertToColorSpace(QColorSpace::SRgb);
    m_data->image = std::move(image);
    stream->AddRef();
    m_data->source = stream;
}

Bitmap::Bitmap(int width, int height, int stride, PixelFormat format, BYTE* scan0)
{
    if (!platform::detail::IsStarted()) {
        SetStatus(GdiplusNotInitialized);
        return;
    }
    if (width <= 0 || height <= 0 || format != PixelFormat32bppARGB || (scan0 && stride < 4 * width)) {
        SetStatus(InvalidParameter);
        return;
    }
    // In memory Qt's ARGB32 is the library's 32bppARGB: B, G, R, A bytes.
    if (scan0) {
        m_data->image = QImage(scan0, width, height, stride, QImage::Format_ARGB32);
    } else {
        m_data->image = QImage(width, height, QImage::Format_ARGB32);
        if (m_data->image.isNull()) {
            SetStatus(OutOfMemory);
            return;
        }
        m_data->image.fill(Qt::transparent);
    }
}

Bitmap* Bitmap::FromStream(IStream* stream, BOOL useIcm)
{
    return new Bitmap(stream, useIcm);
}

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* bitmap)
{
    if (!bitmap)
        return SetStatus(InvalidParameter);
    *bitmap = nullptr;
    const QImage& picture = m_data->image;
    if (picture.isNull())
        return SetStatus(InvalidParameter);
    QImage device(picture.size(), QImage::Format_ARGB32_Premultiplied);
    device.fill(QColor(background.GetR(), background.GetG(), background.GetB(), background.GetA()));
    {
        QPainter painter(&device);
        painter.drawImage(0, 0, picture);
    }
    if (background.GetA() == 255)
        device = device.convertToFormat(QImage::Format_RGB32);
    *bitmap = platform::detail::CreateBitmapFromImage(std::move(device));
    return Ok;
}

// --- Graphics ---

Graphics::Graphics(HDC dc) : m_dc(dc)
{
    if (!dc)
        SetStatus(InvalidParameter);
}

Graphics::Graphics(Image* image) : m_target(image)
{
    if (!image || image->m_data->image.isNull())
        SetStatus(InvalidParameter);
}

Graphics::~Graphics() = default;

Graphics* Graphics::FromHDC(HDC dc)
{
    return new Graphics(dc);
}

Graphics* Graphics::FromImage(Image* image)
{
    return new Graphics(image);
}

Status Graphics::SetStatus(Status status)
{
    if (status != Ok)
        m_lastResult = status;
    return status;
}

Status Graphics::GetLastStatus()
{
    return std::exchange(m_lastResult, Ok);
}

Status Graphics::DrawImage(Image* image, const RectF& rect)
{
    if (!platform::detail::IsStarted())
        return SetStatus(GdiplusNotInitialized);
    if (!image || image->m_data->image.isNull() || (!m_dc && !m_target))
        return SetStatus(InvalidParameter);
    if (m_target && m_target->m_data->image.isNull())
        return SetStatus(InvalidParameter);
    if (rect.Width == 0 || rect.Height == 0)
        return Ok;

    const QImage source = image->m_data->image.mirrored(rect.Width < 0, rect.Height < 0);
    const QRectF target(std::min(rect.X, rect.X + rect.Width), std::min(rect.Y, rect.Y + rect.Height),
                        std::fabs(rect.Width), std::fabs(rect.Height));
    auto draw = [&](QPainter& painter) {
        // The library's default interpolation is bilinear.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(target, source);
    };
    if (m_dc) {
        QPainter& painter = *m_dc->painter;
        painter.save();
        draw(painter);
        painter.restore();
    } else {
        // A fresh painter per call, so that the surface may outlive its bitmap.
        QPainter painter(&m_target->m_data->image);
        draw(painter);
    }
    return Ok;
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height)
{
    return DrawImage(image, RectF(x, y, width, height));
}

Status Graphics::DrawImage(Image* image, const Rect& rect)
{
    return DrawImage(image, RectF(static_cast<REAL>(rect.X), static_cast<REAL>(rect.Y),
                                  static_cast<REAL>(rect.Width), static_cast<REAL>(rect.Height)));
}

Status Graphics::DrawImage(Image* image, int x, int y, int width, int height)
{
    return DrawImage(image, Rect(x, y, width, height));
}

} // namespace Gdiplus
