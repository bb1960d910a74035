#pragma once
// Conversion of UTF-16 text to the 8-bit text of the process's code set.
#include "platform/WinTypes.h"

constexpr UINT CP_THREAD_ACP = 3;

// Converts wideLength characters of wide (-1: up to and including its NUL) into
// multi. With multiSize 0, returns the bytes needed; otherwise the bytes written,
// or 0 when multi is too small. Characters the code set lacks become their
// best-fit substitute or "?".
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength,
                        LPSTR multi, int multiSize, LPCSTR defaultChar, BOOL* usedDefaultChar);
