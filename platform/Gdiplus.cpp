#include "platform/Gdiplus.h"
#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/GdiplusTracking.h"
#include "platform/detail/GlobalMemoryTracking.h"
#include "platform/detail/ImageSignature.h"
#include "platform/detail/ScaledJpeg.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>

// Decoding and drawing are Qt's. An object is used on one thread at a time;
// covers are decoded and drawn beside the window thread.

namespace platform::detail {

// A picture from a stream whose decoder can shrink while it decodes (JPEG)
// is decoded when its pixels are first needed: drawn into a smaller bitmap,
// it is decoded straight at that size and never in full.
struct ImageData {
    QImage image;                // null when the object holds no picture or is not decoded yet
    IStream* source = nullptr;   // kept referenced, as the library reads lazily
    bool useIcm = false;
    bool pending = false;        // the stream's picture is still to be decoded
    QSize pendingSize;           // its size, from its header, while pending

    QSize Size() const { return pending ? pendingSize : image.size(); }
    bool HasPicture() const { return pending || !image.isNull(); }
};

namespace {
int g_startups = 0;
ULONG_PTR g_nextToken = 1;
// Pictures may be decoded and drawn beside the window thread.
std::atomic<int> g_liveBitmaps{0};
ShutdownRecord g_lastShutdown;
std::atomic<long long> g_decodedPixels{0};

// The stream's bytes, not copied; empty when the stream has none to give.
QByteArray BytesOf(IStream* stream)
{
    const BYTE* bytes = nullptr;
    std::size_t size = 0;
    if (!StreamBytes(stream, &bytes, &size))
        return QByteArray();
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
}

// The picture's size read from its header, when its decoder can decode it
// at a smaller size; invalid otherwise.
QSize SizeIfShrinkable(IStream* stream)
{
    QByteArray data = BytesOf(stream);
    const QByteArray format = FormatBySignature(data);
    if (format == "png")
        return QSize();
    if (format == "jpeg") {
        const QSize natural = JpegSize(data);
        if (natural.isValid() && !natural.isEmpty())
            return natural;
    }
    QBuffer buffer(&data);
    QImageReader header(&buffer);
    SetFormatBySignature(&header, data);
    const QSize natural = header.size();
    if (!header.supportsOption(QImageIOHandler::ScaledSize) || !natural.isValid() || natural.isEmpty())
        return QSize();
    return natural;
}

// The stream's picture; at the given size when one is given. Null when the
// bytes do not decode.
QImage Decode(IStream* stream, bool useIcm, QSize scaledSize = QSize())
{
    QByteArray data = BytesOf(stream);
    QImage image = scaledSize.isValid() ? DecodeProgressiveJpegAt(data, scaledSize) : QImage();
    if (image.isNull()) {
        QBuffer buffer(&data);
        QImageReader reader(&buffer);
        SetFormatBySignature(&reader, data);
        if (scaledSize.isValid())
            reader.setScaledSize(scaledSize);
        image = reader.read();
    }
    if (useIcm && !image.isNull() && image.colorSpace().isValid())
        image.convertToColorSpace(QColorSpace::SRgb);
    g_decodedPixels += static_cast<long long>(image.width()) * image.height();
    return image;
}

// The picture in full, decoded now if it was not yet. A picture whose header
// read well but whose body does not decode becomes an object without one.
const QImage& Pixels(ImageData& data)
{
    if (data.pending) {
        data.pending = false;
        data.image = Decode(data.source, data.useIcm);
    }
    return data.image;
}

// The picture to be drawn into a bitmap at that size: a pending one decoded
// at that size when smaller both ways, kept pending for other uses.
QImage PixelsToDrawAt(ImageData& data, QSize target)
{
    if (data.pending && target.width() < data.pendingSize.width() && target.height() < data.pendingSize.height()) {
        QImage scaled = Decode(data.source, data.useIcm, target);
        if (!scaled.isNull())
            return scaled;
    }
    return Pixels(data);
}
} // namespace

long long DecodedPixelCount()
{
    return g_decodedPixels;
}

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
    if (!m_data->HasPicture()) {
        SetStatus(InvalidParameter);
        return 0;
    }
    return static_cast<UINT>(m_data->Size().width());
}

UINT Image::GetHeight()
{
    if (!m_data->HasPicture()) {
        SetStatus(InvalidParameter);
        return 0;
    }
    return static_cast<UINT>(m_data->Size().height());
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
    m_data->useIcm = useIcm;
    m_data->pendingSize = platform::detail::SizeIfShrinkable(stream);
    m_data->pending = m_data->pendingSize.isValid();
    if (!m_data->pending) {
        m_data->image = platform::detail::Decode(stream, useIcm);
        if (m_data->image.isNull()) {
            SetStatus(InvalidParameter);
            return;
        }
    }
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
    const QImage& picture = platform::detail::Pixels(*m_data);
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
    if (!image || platform::detail::Pixels(*image->m_data).isNull())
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
    if (!image || !image->m_data->HasPicture() || (!m_dc && !m_target))
        return SetStatus(InvalidParameter);
    if (m_target && platform::detail::Pixels(*m_target->m_data).isNull())
        return SetStatus(InvalidParameter);
    if (rect.Width == 0 || rect.Height == 0)
        return Ok;

    const QRectF target(std::min(rect.X, rect.X + rect.Width), std::min(rect.Y, rect.Y + rect.Height),
                        std::fabs(rect.Width), std::fabs(rect.Height));
    // Where GDI+ decodes in full and samples bilinearly, this decodes at the smaller size, averaged.
    const QImage pixels = m_target ? platform::detail::PixelsToDrawAt(*image->m_data, target.toAlignedRect().size())
                                   : platform::detail::Pixels(*image->m_data);
    if (pixels.isNull())
        return SetStatus(InvalidParameter);
    const QImage source = pixels.mirrored(rect.Width < 0, rect.Height < 0);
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
