/*
 * Decodes a resource in a chain: its bytes are copied into a global block, a stream is laid over
 * the block, and GDI+ makes a bitmap from the stream. GDI+ may read the source again later, so the
 * block lives as long as the holder's picture. MakeThumbnail swaps in a bitmap with pixels of its
 * own, while the block stays allocated until Free.
 */
#include "ui/Picture.h"

#include <cstring>

namespace {
constexpr int kThumbnailSize = 56;
constexpr Gdiplus::ARGB kOpaqueBlack = 0xFF000000;
} // namespace

CPicture::~CPicture()
{
    Free();
}

BOOL CPicture::LoadFromResources(int id, LPCWSTR type)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    return resource && Load(module, resource);
}

BOOL CPicture::Load(HMODULE module, HRSRC resource)
{
    if (m_pBitmap || m_hBuffer)
        Free();

    const DWORD size = SizeofResource(module, resource);
    HGLOBAL resourceData = LoadResource(module, resource);
    if (!resourceData)
        return FALSE;

    m_hBuffer = GlobalAlloc(GMEM_FIXED, size);
    if (!m_hBuffer)
        return FALSE;
    void* block = GlobalLock(m_hBuffer);
    if (!block) {
        Free();
        return FALSE;
    }
    // Resource memory is read-only and is no GlobalAlloc block, which the stream needs, hence the
    // copy.
    std::memcpy(block, LockResource(resourceData), size);

    // The block stays with the holder when the stream goes: it backs the bitmap.
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(m_hBuffer, FALSE, &stream) != S_OK) {
        GlobalUnlock(m_hBuffer);
        Free();
        return FALSE;
    }

    m_pBitmap = Gdiplus::Bitmap::FromStream(stream, m_bUseIcm);

    GlobalUnlock(m_hBuffer);
    stream->Release();

    // FromStream can return an object although decoding failed, so its status counts too. Such an
    // object stays in the holder until Free or the next Load.
    return m_pBitmap && m_pBitmap->GetLastStatus() == Gdiplus::Ok;
}

bool CPicture::MakeThumbnail()
{
    // Stride 0 and no buffer let GDI+ allocate the pixels itself, so the thumbnail does not depend
    // on the block.
    auto* thumbnail = new Gdiplus::Bitmap(kThumbnailSize, kThumbnailSize, 0, Gdiplus::PixelFormat32bppARGB, nullptr);
    if (!thumbnail)
        return false;
    if (thumbnail->GetLastStatus() != Gdiplus::Ok) {
        delete thumbnail;
        return false;
    }
    Gdiplus::Graphics* graphics = Gdiplus::Graphics::FromImage(thumbnail);
    if (!graphics || graphics->GetLastStatus() != Gdiplus::Ok) {
        delete graphics;
        delete thumbnail;
        return false;
    }

    const Gdiplus::RectF square(0.0f, 0.0f, static_cast<Gdiplus::REAL>(thumbnail->GetWidth()),
                                static_cast<Gdiplus::REAL>(thumbnail->GetHeight()));
    bool replaced = false;
    // A null m_pBitmap makes DrawImage fail, which covers the empty holder. The old bitmap is
    // deleted only after its copy has succeeded.
    if (graphics->DrawImage(m_pBitmap, square) != Gdiplus::Ok) {
        delete thumbnail;
    } else {
        delete m_pBitmap;
        m_pBitmap = thumbnail;
        replaced = true;
    }
    delete graphics;
    return replaced;
}

BOOL CPicture::Draw(HDC dc, Gdiplus::Rect rect)
{
    if (rect.X == 0 && rect.Y == 0 && rect.Width == 0 && rect.Height == 0) {
        rect.Width = GetWidth();
        rect.Height = GetHeight();
    }
    Gdiplus::Graphics graphics(dc);
    graphics.DrawImage(m_pBitmap, rect);
    return TRUE;
}

int CPicture::GetWidth() const
{
    // The -1 also suits CListCtrlEx::MeasureItem, where it can never exceed the row height.
    return m_pBitmap ? static_cast<int>(m_pBitmap->GetWidth()) : -1;
}

int CPicture::GetHeight() const
{
    return m_pBitmap ? static_cast<int>(m_pBitmap->GetHeight()) : -1;
}

HBITMAP CPicture::GetHBitmap() const
{
    HBITMAP bitmap = nullptr;
    if (m_pBitmap)
        m_pBitmap->GetHBITMAP(Gdiplus::Color(kOpaqueBlack), &bitmap);
    return bitmap;
}

void CPicture::Free()
{
    // The bitmap goes first because it may still refer to the block. Clearing both members allows
    // repeated calls, as when the list frees a picture and its destructor then does so again.
    if (m_pBitmap) {
        delete m_pBitmap;
        m_pBitmap = nullptr;
    }
    if (m_hBuffer) {
        GlobalFree(m_hBuffer);
        m_hBuffer = nullptr;
    }
}
