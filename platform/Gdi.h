#pragma once
// Handles of the drawing layer. The objects behind them live in platform/ only.
#include "platform/WinTypes.h"

struct GdiDeviceContext;   // a drawing surface: a window being painted, or a bitmap
struct GdiBitmap;          // a device bitmap
struct GdiObject;          // brushes, fonts (and bitmaps) selectable into a DC
struct GdiIcon;

using HDC = GdiDeviceContext*;
using HBITMAP = GdiBitmap*;
using HGDIOBJ = GdiObject*;
using HBRUSH = GdiObject*;
using HFONT = GdiObject*;
using HICON = GdiIcon*;
