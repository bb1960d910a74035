#pragma once
// Conversion of UTF-16 text to 8-bit text.
#include "platform/WinTypes.h"

constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

// Converts wideLength characters of wide (-1: up to and including its NUL) into
// multi. With multiSize 0, returns the bytes needed; otherwise the bytes written,
// or 0 when multi is too small. Every code page gives UTF-8 here (see the .cpp);
// an unpaired surrogate becomes "?". No copy of the text is made on the way.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength,
                        LPSTR multi, int multiSize, LPCSTR defaultChar, BOOL* usedDefaultChar);
