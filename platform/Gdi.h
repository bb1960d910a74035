#pragma once
// Handles of the drawing layer and the plain drawing calls. The objects behind
// the handles live in platform/ only.
#include "platform/WinTypes.h"

struct GdiDeviceContext;   // a drawing surface: a window being painted, or a bitmap
struct GdiIcon;

// Brushes, fonts and bitmaps: what SelectObject and DeleteObject take.
struct GdiObject {
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    virtual ~GdiObject();

protected:
    GdiObject();
};

// A device bitmap.
struct GdiBitmap : GdiObject {
protected:
    GdiBitmap() = default;
};

using HDC = GdiDeviceContext*;
using HBITMAP = GdiBitmap*;
using HGDIOBJ = GdiObject*;
using HBRUSH = GdiObject*;
using HFONT = GdiObject*;
using HICON = GdiIcon*;

// System colours.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DLIGHT = 22;

// Colour of a system colour index, taken from the application's palette; 0 for
// an index not listed above.
DWORD GetSysColor(int index);

// Raster operation of PatBlt; the only one supported.
constexpr DWORD PATCOPY = 0x00F00021;

// Logical font.
constexpr int LF_FACESIZE = 32;
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW has the toolkit's layout");

constexpr int FW_NORMAL = 400;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FF_SWISS = 0x20;

// Height > 0 is the character cell height, < 0 the character height (em), 0 a
// default size. Width, escapement, orientation, character set, precisions and
// quality are kept in the LOGFONT but do not change the rendering.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR faceName);
HFONT CreateFontIndirectW(const LOGFONTW* logFont);
// A device bitmap's description (its bits are not reachable: bmBits is null).
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// Copies up to size bytes of a font's LOGFONTW or a bitmap's BITMAP; returns the
// bytes copied (the size needed when buffer is null), 0 for anything else.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);

HBRUSH CreateSolidBrush(COLORREF color);
// Returns the object selected before, or null when either argument is null.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fails (FALSE) while the object is selected into a device context.
BOOL DeleteObject(HGDIOBJ object);

// Fills the rectangle with the selected brush.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);

// DrawTextW formats. Only the left/top layout of format 0 is supported: lines
// break at line breaks only, '&' marks a mnemonic, the text is clipped to the
// rectangle and its character cells are filled with the background colour (the
// background mode is always opaque here). Returns the height of the drawn text.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_TOP = 0x0000;
int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);

// Draws the icon at its own size with its upper left corner at x, y.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DestroyIcon(HICON icon);
