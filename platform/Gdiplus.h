#pragma once
// The picture library: start-up and shutdown, bitmaps decoded from streams or
// made from nothing, drawing surfaces on bitmaps and device contexts, scaled
// drawing, conversion to a device bitmap.
#include "platform/Gdi.h"
#include "platform/GlobalMemory.h"

#include <cstddef>

namespace platform::detail {
struct ImageData;
}

namespace Gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

using REAL = float;
using ARGB = DWORD;
using PixelFormat = int;
// 32 bits per pixel, 8 each for blue, green, red and alpha in memory order, alpha
// not premultiplied. The only format of bitmaps made from nothing.
constexpr PixelFormat PixelFormat32bppARGB = 0x26200A;

struct GdiplusStartupInput {
    explicit GdiplusStartupInput(void* debugEventCallback = nullptr,
                                 BOOL suppressBackgroundThread = FALSE,
                                 BOOL suppressExternalCodecs = FALSE)
        : DebugEventCallback(debugEventCallback),
          SuppressBackgroundThread(suppressBackgroundThread),
          SuppressExternalCodecs(suppressExternalCodecs)
    {
    }
    UINT GdiplusVersion = 1;
    void* DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;
};
struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

// Start-ups nest: the library stops with the shutdown matching the first start-up.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

void* GdipAlloc(std::size_t size);
void GdipFree(void* memory);

// Objects of the library live in its own allocator; a failed allocation gives null.
class GdiplusBase {
public:
    static void* operator new(std::size_t size) noexcept { return GdipAlloc(size); }
    static void operator delete(void* memory) noexcept { GdipFree(memory); }
};

class Color {
public:
    Color() = default;
    Color(BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(a, r, g, b)) {}
    Color(ARGB argb) : m_argb(argb) {}

    ARGB GetValue() const { return m_argb; }
    BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(m_argb); }

    static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b)
    {
        return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
    }

private:
    ARGB m_argb = 0xFF000000;
};

struct Rect {
    Rect() = default;
    Rect(int x, int y, int width, int height) : X(x), Y(y), Width(width), Height(height) {}
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};
struct RectF {
    RectF() = default;
    RectF(REAL x, REAL y, REAL width, REAL height) : X(x), Y(y), Width(width), Height(height) {}
    REAL X = 0;
    REAL Y = 0;
    REAL Width = 0;
    REAL Height = 0;
};

class Image : public GdiplusBase {
public:
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    // 0 for an object that holds no picture.
    UINT GetWidth();
    UINT GetHeight();
    // The status of the last failed operation; reading it resets it to Ok.
    Status GetLastStatus();

protected:
    Image();
    Status SetStatus(Status status);

    platform::detail::ImageData* m_data;
    Status m_lastResult = Ok;

    friend class Graphics;
};

class Bitmap : public Image {
public:
    // Decodes the stream's bytes; with useIcm the picture's embedded colour profile
    // is applied. The bitmap keeps a reference to the stream while it lives.
    Bitmap(IStream* stream, BOOL useIcm = FALSE);
    // A bitmap on the caller's pixels (scan0, stride bytes per row), or with its own
    // zeroed pixels when scan0 is null.
    Bitmap(int width, int height, int stride, PixelFormat format, BYTE* scan0);

    static Bitmap* FromStream(IStream* stream, BOOL useIcm = FALSE);

    // A device bitmap of the picture laid over the background colour; the caller
    // owns it. *bitmap is null on failure.
    Status GetHBITMAP(const Color& background, HBITMAP* bitmap);
};

class Graphics : public GdiplusBase {
public:
    explicit Graphics(HDC dc);
    explicit Graphics(Image* image);
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    ~Graphics();

    static Graphics* FromHDC(HDC dc);
    static Graphics* FromImage(Image* image);

    // Stretches the whole image into the rectangle; a negative width or height
    // mirrors it, a zero one draws nothing.
    Status DrawImage(Image* image, const RectF& rect);
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    Status DrawImage(Image* image, const Rect& rect);
    Status DrawImage(Image* image, int x, int y, int width, int height);

    Status GetLastStatus();

private:
    Status SetStatus(Status status);

    HDC m_dc = nullptr;
    Image* m_target = nullptr;
    Status m_lastResult = Ok;
};

} // namespace Gdiplus
