#pragma once
// Image lists: same-sized images kept by the list itself, drawn with their
// transparent parts left out.
#include "platform/Gdi.h"

struct ImageListHandle;
using HIMAGELIST = ImageListHandle*;

// ImageList_Create flags. Every list keeps 32-bit colour; ILC_MASK makes the
// masked colour of ImageList_AddMasked transparent.
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;

// ImageList_Draw styles: both leave the transparent parts of a masked image as
// they were.
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the bitmap (as many images as it is image widths wide), every pixel of
// maskColor transparent; the bitmap stays the caller's. Returns the index of the
// first new image, or -1.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF maskColor);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
