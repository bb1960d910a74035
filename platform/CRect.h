/*
 * Adds constructors, comparison, sizes and pointer conversions to the plain POINT and RECT
 * structs. No data is added, so a CRect can be passed directly where an LPRECT or LPCRECT is
 * expected.
 */
#pragma once
// Point and rectangle values in the toolkit's manner.
#include "platform/WinTypes.h"

using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

class CPoint : public POINT {
public:
    CPoint() = default;
    CPoint(int x0, int y0)
    {
        x = x0;
        y = y0;
    }
    friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const CPoint& a, const CPoint& b) { return !(a == b); }
};

class CRect : public RECT {
public:
    CRect() = default;
    CRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    CRect(const RECT& rc) : RECT(rc) {}

    // Right is exclusive: left 10 and right 30 give 20. Edges are not put in order, so swapped
    // ones give a negative result.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    friend bool operator==(const CRect& a, const CRect& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    friend bool operator!=(const CRect& a, const CRect& b) { return !(a == b); }
};
