#pragma once
// One picture from the executable's resources, decoded by GDI+, with the memory
// block it was decoded from.
#include "platform/Gdi.h"
#include "platform/Gdiplus.h"
#include "platform/GlobalMemory.h"
#include "platform/Resources.h"

class CPicture {
public:
    CPicture() = default;
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;
    ~CPicture();

    // Decodes the resource; true when it decoded. Whatever the holder had is
    // released first.
    BOOL Load(HMODULE module, HRSRC resource);
    // Decodes the executable's resource of that id and type ("PNG", "JPG");
    // FALSE, with the holder as it was, when there is no such resource.
    BOOL LoadFromResources(int id, LPCWSTR type);
    // Replaces the bitmap by a copy stretched to 56 x 56; false (holder unchanged)
    // when there is nothing to shrink.
    bool MakeThumbnail();
    // Draws the bitmap stretched into the rectangle; the all-zero rectangle means
    // at the origin at its natural size. Always TRUE.
    BOOL Draw(HDC dc, Gdiplus::Rect rect);
    // -1 while the holder has no bitmap.
    int GetWidth() const;
    int GetHeight() const;
    // A device bitmap of the picture on opaque black, owned by the caller; null
    // when there is none.
    HBITMAP GetHBitmap() const;
    // Releases the bitmap, then the block it was decoded from.
    void Free();

private:
    BOOL m_bUseIcm = FALSE;
    Gdiplus::Bitmap* m_pBitmap = nullptr;
    HGLOBAL m_hBuffer = nullptr;
};
